// One chart paint: 28,800 candle bodies and wicks on a full-HD image, and the XOR cursor cross.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QGuiApplication>

#include "platform/canvas/Canvas.h"

namespace {

struct Bar {
    int left, right, centre, open, high, low, close;
};

std::vector<Bar> makeBars(int count, int width, int height)
{
    std::vector<Bar> bars;
    uint32_t s = 7;
    auto rnd = [&](int n) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % uint32_t(n));
    };
    int price = height / 2;
    for (int i = 0; i < count; ++i) {
        const int x = int(int64_t(i) * (width - 8) / count);
        const int open = price, close = std::clamp(price + rnd(41) - 20, 10, height - 10);
        const int high = std::max(open, close) - rnd(15), low = std::min(open, close) + rnd(15);
        bars.push_back({x, x + 4, x + 2, open, std::max(high, 0), std::min(low, height - 1), close});
        price = close;
    }
    return bars;
}

void BM_CandlePaint(benchmark::State& state)
{
    const int count = int(state.range(0));
    qv::TCanvas c(1920, 1080, qv::clBlack);
    const std::vector<Bar> bars = makeBars(count, 1920, 1080);
    for (auto _ : state) {
        c.Brush.Color = qv::clBlack;
        c.FillRect(qv::Rect(0, 0, 1920, 1080));
        for (const Bar& b : bars) {
            const bool up = b.open <= b.close;
            c.Pen.Color = up ? qv::clRed : qv::clAqua;
            c.Brush.Color = up ? qv::clBlack : qv::clAqua;
            c.Rectangle(b.left, std::min(b.open, b.close), b.right, std::max(b.open, b.close) + 1);
            c.MoveTo(b.centre, b.high);
            c.LineTo(b.centre, std::min(b.open, b.close));
            c.MoveTo(b.centre, std::max(b.open, b.close));
            c.LineTo(b.centre, b.low);
        }
        benchmark::DoNotOptimize(c.image()->constBits());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CandlePaint)->Arg(28800)->Unit(benchmark::kMillisecond);

void BM_XorCursorCross(benchmark::State& state)
{
    qv::TCanvas c(1920, 1080, qv::clBlack);
    c.Pen.Mode = qv::pmXor;
    c.Pen.Color = qv::clWhite;
    c.Pen.Style = qv::psDot;
    c.Brush.Style = qv::bsClear;
    int x = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            c.MoveTo(0, 540);
            c.LineTo(1920, 540);
            c.MoveTo(x, 0);
            c.LineTo(x, 1080);
        }
        x = (x + 7) % 1920;
    }
}
BENCHMARK(BM_XorCursorCross)->Unit(benchmark::kMicrosecond);

// A quote board refresh: 600 short texts on solid cells.
void BM_BoardTexts(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "qv_bench_canvas";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv); // kept for the whole run
    }
    qv::TCanvas c(1920, 1080, qv::clBlack);
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Height = -12;
    c.Brush.Color = qv::clNavy;
    c.Font.Color = qv::clAqua;
    for (auto _ : state)
        for (int i = 0; i < 600; ++i)
            c.TextOut(20 + (i % 20) * 90, 20 + (i / 20) * 16, QStringLiteral("%1 +12.5").arg(1301 + i));
    state.SetItemsProcessed(state.iterations() * 600);
}
BENCHMARK(BM_BoardTexts)->Unit(benchmark::kMillisecond);

} // namespace
