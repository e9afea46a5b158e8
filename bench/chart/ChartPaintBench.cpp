// PaintChart of a full minute chart (20 days x 1440 minutes = 28,800 bars) at 1920x1080,
// and of a 65,000-tick chart with quote lines.
#include <benchmark/benchmark.h>
#include "chart/model/EngineState.h"

#include <memory>

#include "bench/chart/ChartBench.h"

using namespace qv;
using namespace qv::bench;

namespace {

void priceAndVolume(TRirarDraw& e)
{
    EngineState(e).TechCount() = 2;
    EngineState(e).TechList()[1] = TTechEntry{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
    EngineState(e).TechList()[2] = TTechEntry{2, 2, 0, {0, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}};
}

void BM_PaintMinuteChart28800(benchmark::State& state)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    e->StoreMinuteReply(BuildMinuteReply(header(6), twentyMinuteDays(0)), 20);
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 1;
    EngineState(*e).IntervalKind() = 0;
    priceAndVolume(*e);
    for (auto _ : state)
        e->PaintChart(0);
    state.counters["bars"] = e->BarCount();
}
BENCHMARK(BM_PaintMinuteChart28800)->Unit(benchmark::kMillisecond);

// The same chart with the twenty entries of the side-by-side paint comparison.
void BM_PaintMinuteChart28800Entries(benchmark::State& state)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    e->StoreMinuteReply(BuildMinuteReply(header(6), twentyMinuteDays(3)), 20);
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 1;
    EngineState(*e).IntervalKind() = 0;
    indicatorSet(*e, true);
    for (auto _ : state)
        e->PaintChart(0);
    state.counters["bars"] = e->BarCount();
}
BENCHMARK(BM_PaintMinuteChart28800Entries)->Unit(benchmark::kMillisecond);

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
    EngineState(*e).ChartMode() = 0;
    EngineState(*e).IntervalKind() = static_cast<int>(state.range(0));
    EngineState(*e).ShowQuotes() = 1;
    e->CalcPriceRange();
    priceAndVolume(*e);
    for (auto _ : state)
        e->PaintChart(0);
}
BENCHMARK(BM_PaintTickChart65000Quotes)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_FindTimeSlot(benchmark::State& state)
{
    auto e = std::make_unique<TRirarDraw>();
    EngineState(*e).ChartHeader() = header(12);
    EngineState(*e).ChartHeader()[ChartHeadAt::SessionCode] = 23;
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

// Making an engine (about 5 MB of tables), as the main window does at start.
void BM_MakeEngine(benchmark::State& state)
{
    for (auto _ : state) {
        auto e = std::make_unique<TRirarDraw>();
        benchmark::DoNotOptimize(e.get());
    }
}
BENCHMARK(BM_MakeEngine)->Unit(benchmark::kMillisecond);

// One entry of the twenty (its number in the set) over price alone, for profiling what it costs.
void BM_PaintMinuteChart28800OneEntry(benchmark::State& state)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    std::vector<TMinuteDay> d = twentyMinuteDays(3);
    doubleToReal48(2.0, d[7].SplitRatioRaw.data());
    e->StoreMinuteReply(BuildMinuteReply(header(6), d), 20);
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 1;
    EngineState(*e).IntervalKind() = 0;
    indicatorSet(*e, true, static_cast<int>(state.range(0)));
    for (auto _ : state)
        e->PaintChart(0);
    state.counters["code"] = e->TechList()[e->TechCount()].TechCode;
}
BENCHMARK(BM_PaintMinuteChart28800OneEntry)->DenseRange(1, 20)->Unit(benchmark::kMillisecond);
