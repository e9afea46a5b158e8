// PaintChart with a set of about twenty indicator entries covering every family, over a full
// minute chart (20 days x 1440 minutes = 28,800 bars) and a 500-bar day chart, at 1920x1080.
#include <benchmark/benchmark.h>
#include "chart/model/EngineState.h"

#include <memory>

#include "bench/chart/ChartBench.h"

using namespace qv;
using namespace qv::bench;

namespace {

// Paints every iteration and reports the bars, the series and the entries that failed.
void paintCounted(benchmark::State& state, TRirarDraw& e)
{
    int failures = 0;
    EngineState(e).TraceLog() = [&](const QString&) { ++failures; };
    for (auto _ : state)
        e.PaintChart(0);
    EngineState(e).TraceLog() = nullptr;
    state.counters["bars"] = e.BarCount();
    state.counters["series"] = e.InfoSeriesCount();
    state.counters["failed_entries"] = failures;
}

void paintMinuteChart(benchmark::State& state, int only)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    e->StoreMinuteReply(BuildMinuteReply(header(6), twentyMinuteDays(3)), 20);
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 1;
    EngineState(*e).IntervalKind() = 0;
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
    e->StoreDayReply(BuildDayReply(header(1), fiveHundredDays()));
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 2;
    e->CalcPriceRange();
    indicatorSet(*e, false);
    paintCounted(state, *e);
}
BENCHMARK(BM_PaintDayChartTwentyEntries)->Unit(benchmark::kMillisecond);

} // namespace
