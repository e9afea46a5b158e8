// PaintChart of a full minute chart (20 days x 1440 minutes = 28,800 bars) at 1920x1080,
// and of a 65,000-tick chart with quote lines.
#include <benchmark/benchmark.h>

#include <memory>

#include <QGuiApplication>

#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/LittleEndian.h"

using namespace qv;

namespace {

QGuiApplication* app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    return a;
}

std::array<uint8_t, kChartHeaderSize> header(int kind)
{
    std::array<uint8_t, kChartHeaderSize> h{};
    le::put<uint16_t>(h.data(), 6, 7203);
    le::put<int32_t>(h.data(), 54, 2500);
    h[76] = 15;
    h[194] = 1;
    h[374] = static_cast<uint8_t>(kind);
    return h;
}

struct Images {
    TCanvas chart{1920, 1080}, time{1920, 20}, scale{90, 1080};
    void bind(TRirarDraw& e) { e.ChartImage = &chart; e.TimeImage = &time; e.ScaleImage = &scale; }
};

void priceAndVolume(TRirarDraw& e)
{
    e.TechCount = 2;
    e.TechList[1] = TTechEntry{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
    e.TechList[2] = TTechEntry{2, 2, 0, {0, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}};
}

void BM_PaintMinuteChart28800(benchmark::State& state)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    std::vector<TMinuteDay> days(20);
    for (int d = 0; d < 20; ++d) {
        TMinuteDay& day = days[static_cast<size_t>(d)];
        day.Date = 20261220 - d;
        doubleToReal48(1.0, day.SplitRatioRaw.data());
        for (int m = 1; m <= 1440; ++m) {
            const int p = 2500 + (m * 37 + d * 11) % 40;
            day.Bars[static_cast<size_t>(m)] = {p, p + 3, p - 3, p + 1, m * 100};
        }
        day.FilledCount = 1440;
    }
    e->StoreMinuteReply(BuildMinuteReply(header(6), days), 20);
    Images img;
    img.bind(*e);
    e->ChartMode = 1;
    e->IntervalKind = 0;
    priceAndVolume(*e);
    for (auto _ : state)
        e->PaintChart(0);
    state.counters["bars"] = e->BarCount;
}
BENCHMARK(BM_PaintMinuteChart28800)->Unit(benchmark::kMillisecond);

void BM_PaintTickChart65000Quotes(benchmark::State& state)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    std::vector<TTickRecord> ticks(65000);
    for (int i = 0; i < 65000; ++i) {
        TTickRecord& t = ticks[static_cast<size_t>(i)];
        const int clock = 32400 + static_cast<int>(i * (21600.0 / 65000));
        t.Time = static_cast<uint16_t>(clock - 21600);
        t.Price = 2500 + (i * 31 % 50);
        t.Quote1 = t.Price + 1;
        t.Quote2 = t.Price - 1;
        t.CumVolume = 100 * (i + 1);
    }
    e->StoreTickReply(BuildTickReply(header(2), ticks));
    Images img;
    img.bind(*e);
    e->ChartMode = 0;
    e->IntervalKind = static_cast<int>(state.range(0));
    e->ShowQuotes = 1;
    e->CalcPriceRange();
    priceAndVolume(*e);
    for (auto _ : state)
        e->PaintChart(0);
}
BENCHMARK(BM_PaintTickChart65000Quotes)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_FindTimeSlot(benchmark::State& state)
{
    auto e = std::make_unique<TRirarDraw>();
    e->ChartHeader = header(12);
    e->ChartHeader[76] = 23;
    e->BuildTickSlots();
    int t = 57600, sum = 0;
    for (auto _ : state) {
        sum += e->FindTimeSlot(t);
        t = t >= 110000 ? 57600 : t + 7;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FindTimeSlot);

} // namespace
