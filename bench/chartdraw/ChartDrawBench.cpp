// PaintChart with a set of about twenty indicator entries covering every family, over a full
// minute chart (20 days x 1440 minutes = 28,800 bars) and a 500-bar day chart, at 1920x1080.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/chart/ChartBench.h"

using namespace qv;
using namespace qv::bench;

namespace {

// Stored codes of the day catalogue; intraday sets name codes from 20 on one lower.
// only > 0 keeps the price and entry number only of the set.
void indicatorSet(TRirarDraw& e, bool intraday, int only = 0)
{
    const int s = intraday ? 1 : 0;
    const TTechEntry set[] = {
        {1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}},          // price (peak labels on)
        {2, 2, 0, {0, 1, 0, 0, 0, 0}, {0, 2}},                      // volume
        {9, 1, 1, {0, 25, 20, 2, 0, 0}, {0, 6, 3}},                 // Bollinger
        {10, 1, 1, {0, 26, 9, 26, 52, 26}, {0, 1, 2, 3, 4, 6}},     // cloud
        {11, 3, 0, {0, 14, 9, 9, 1, 1}, {0, 1, 2, 3, 6}},           // DMI
        {12, 4, 0, {0, 12, 26, 9, 1, 1}, {0, 1, 2, 3, 5, 6}},       // MACD with frames
        {5, 5, 0, {0, 9, 0, 0, 0, 0}, {0, 3}},                      // RCI
        {8, 6, 0, {0, 9, 3, 3, 0, 0}, {0, 3}},                      // slow stochastics
        {16, 7, 0, {0, 10, 5, 1, 0, 0}, {0, 1, 2, 5, 6}},           // vector
        {17, 1, 1, {0, 20, 20, 0, 0, 0}, {0, 3, 6}},                // SAR
        {55 - s, 1, 1, {0, 22, 12, 0, 0, 0}, {0, 3, 6}},            // Fibonacci
        {24 - s, 1, 1, {0, 25, 5, -51, 4, 0}, {0, 3}},              // shifted average
        {33 - s, 8, 0, {0, 52, 26, 26, 13, 1}, {0, 1, 2, 3, 4, 5}}, // Shinohara C
        {30 - s, 8, 1, {0, 20, 1, 0, 0, 0}, {0, 6}},                // windowed OBV
        {42 - s, 1, 1, {0, 60, 2, 0, 0, 0}, {0, 3}},                // regression bands
        {43 - s, 1, 1, {0, 1, 1, 1, 0, 0}, {0, 3, 6, 2, 4}},        // pivots
        {46 - s, 1, 1, {0, 20, 0, 0, 0, 0}, {0, 3, 6, 2}},          // high-low band
        {50 - s, 1, 1, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}},     // heikin-ashi
        {22 - s, 8, 1, {0, 14, 3, 0, 0, 0}, {0, 3, 6}},             // O/R ratios
        {41 - s, 8, 1, {0, 1, 1, 0, 0, 0}, {0, 3, 6}},              // kagi
    };
    e.TechCount = 0;
    int k = 0;
    for (const TTechEntry& t : set)
        if (++k == 1 || only == 0 || k == only) e.TechList[++e.TechCount] = t;
    e.TrendColsCount = 27; // every series in the data window
    e.ShowHighLowValues = true;
    e.ShowLatestValues = true;
    e.Hatching = true;
}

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
