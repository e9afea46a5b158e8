// PaintChart with a set of about twenty indicator entries covering every family, over a full
// minute chart (20 days x 1440 minutes = 28,800 bars) and a 500-bar day chart, at 1920x1080.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/chart/ChartBench.h"

using namespace qv;
using namespace qv::bench;

namespace {

// Paints every iteration and reports the bars, the series and the entries that failed.
void paintCounted(benchmark::State& state, TRirarDraw& e)
{
    int failures = 0;
    e.TraceLog = [&](const QString&) { ++failures; };
    for (auto _ : state)
        e.PaintChart(0);
    e.TraceLog = nullptr;
    state.counters["bars"] = e.BarCount;
    state.counters["series"] = e.InfoSeriesCount;
    state.counters["failed_entries"] = failures;
}

void paintMinuteChart(benchmark::State& state, int only)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    e->StoreMinuteReply(BuildMinuteReply(header(6), twentyMinuteDays(3)), 20);
    Images img;
    img.bind(*e);
    e->ChartMode = 1;
    e->IntervalKind = 0;
    indicatorSet(*e, true, only);
    paintCounted(state, *e);
}
void BM_PaintMinuteChartTwentyEntries(benchmark::State& state) { paintMinuteChart(state, 0); }
BENCHMARK(BM_PaintMinuteChartTwentyEntries)->Unit(benchmark::kMillisecond);
// The price and one entry of the set (argument: its place in the set, 2..20).
void BM_PaintMinuteChartOneEntry(benchmark::State& state) { paintMinuteChart(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_PaintMinuteChartOneEntry)->DenseRange(2, 20)->Unit(benchmark::kMillisecond);

void BM_PaintDayChartTwentyEntries(benchmark::State& state)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    std::vector<TDayBar> bars;
    int price = 2500;
    for (int j = 0; j < 500; ++j) {
        TDayBar b;
        const int day = 500 - j;
        b.Date = 20240000 + (day / 336) * 10000 + (day / 28 % 12 + 1) * 100 + day % 28 + 1; // 28-day months
        b.Open = price;
        price += (j * 37 % 11) - 5;
        b.Close = price;
        b.High = std::max(b.Open, b.Close) + 6;
        b.Low = std::min(b.Open, b.Close) - 6;
        b.Volume = 10000 + (j * 7919 % 5000);
        b.Count = 1;
        bars.push_back(b);
    }
    e->StoreDayReply(BuildDayReply(header(1), bars));
    Images img;
    img.bind(*e);
    e->ChartMode = 2;
    e->CalcPriceRange();
    indicatorSet(*e, false);
    paintCounted(state, *e);
}
BENCHMARK(BM_PaintDayChartTwentyEntries)->Unit(benchmark::kMillisecond);

} // namespace
