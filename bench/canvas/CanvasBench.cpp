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

void ensureApp()
{
    static int argc = 1;
    static char name[] = "qv_bench_canvas";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv); // kept for the whole run
    }
}

// A quote board refresh: 600 short texts on solid cells. Arguments: 0 draws every text anew with
// the painter (the way before texts were kept), 1 the kept way; then 0 for the same texts at
// every refresh, 1 for texts that all change (nothing kept is met again).
void BM_BoardTexts(benchmark::State& state)
{
    ensureApp();
    qv::TCanvas::SetTextCaching(state.range(0) != 0);
    qv::TCanvas c(1920, 1080, qv::clBlack);
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Height = -12;
    c.Brush.Color = qv::clNavy;
    c.Font.Color = qv::clAqua;
    int refresh = 0;
    for (auto _ : state) {
        const int base = state.range(1) ? 1301 + 600 * refresh++ : 1301;
        for (int i = 0; i < 600; ++i)
            c.TextOut(20 + (i % 20) * 90, 20 + (i / 20) * 16, QStringLiteral("%1 +12.5").arg(base + i));
    }
    qv::TCanvas::SetTextCaching(true);
    state.SetItemsProcessed(state.iterations() * 600);
}
BENCHMARK(BM_BoardTexts)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

// The texts of one chart paint: axis labels of five panes, a legend per entry and time labels,
// about a hundred short texts measured and drawn, the face changing between them. Argument 0
// draws every text anew with the painter (the way before texts were kept), 1 the kept way;
// compare the two lines for the ratio.
void BM_ChartLabels(benchmark::State& state)
{
    ensureApp();
    qv::TCanvas::SetTextCaching(state.range(0) != 0);
    qv::TCanvas c(1920, 1080, qv::clBlack);
    struct Face {
        const char* name;
        int height;
        qv::TFontStyles style;
        qv::TColor colour;
    };
    const Face faces[] = {{"ＭＳ ゴシック", -12, 0, qv::clWhite},
                          {"ＭＳ Ｐゴシック", -12, 0, qv::clYellow},
                          {"ＭＳ Ｐゴシック", -10, qv::fsBold, qv::clAqua},
                          {"ＭＳ ゴシック", -14, 0, qv::clLime}};
    const auto face = [&](int k) {
        c.Font.Name = QString::fromUtf8(faces[k].name);
        c.Font.Height = faces[k].height;
        c.Font.Style = faces[k].style;
        c.Font.Color = faces[k].colour;
    };
    int texts = 0;
    for (auto _ : state) {
        texts = 0;
        c.Brush.Style = qv::bsClear;
        for (int pane = 0; pane < 5; ++pane) {
            face(0);
            for (int k = 0; k < 8; ++k, ++texts) { // price axis
                const QString label = QString::number(2400 + pane * 100 + k * 12.5, 'f', 1);
                c.TextOut(1900 - c.TextWidth(label), 20 + pane * 210 + k * 24, label);
            }
            face(pane % 2 ? 1 : 2);
            for (int k = 0; k < 6; ++k, ++texts) { // legend
                const QString label = QStringLiteral("移動平均%1 %2").arg(5 * (k + 1)).arg(2450.5 + k);
                c.TextOut(10 + k * 150, 4 + pane * 210, label);
            }
            face(3);
            for (int k = 0; k < 4; ++k, ++texts) // peaks
                c.TextOut(300 + k * 380, 60 + pane * 210, QString::number(2511 + k * 7));
        }
        face(0);
        c.Brush.Style = qv::bsSolid;
        c.Brush.Color = qv::clBlack;
        for (int k = 0; k < 20; ++k, ++texts) // time labels
            c.TextOut(40 + k * 92, 1064, QStringLiteral("%1/%2").arg(11 + k / 10).arg(1 + k % 28));
        benchmark::DoNotOptimize(c.image()->constBits());
    }
    qv::TCanvas::SetTextCaching(true);
    state.SetItemsProcessed(state.iterations() * texts);
}
BENCHMARK(BM_ChartLabels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
