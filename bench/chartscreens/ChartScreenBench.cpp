// The main chart's tick path at its largest: a 65,000-tick reply through BuildTickList and the
// value grid filled row by row. "per_row" is the time per tick row; the update benchmark adds
// 100 ticks to a filled grid and reports its share of a full fill ("share_of_full_pct", which
// should stay under 2: only the new rows are written).
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chartscreens/engine/ValueGrid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

using namespace qv;

namespace {

constexpr int kTicks = 65000;

// Writes the header and the tick records straight into the engine instead of parsing a reply. The
// fixed seed gives every benchmark the same ticks.
std::unique_ptr<TRirarDraw> tickEngine(int count)
{
    auto e = std::make_unique<TRirarDraw>();
    uint8_t* h = EngineState(*e).ChartHeader().data();
    EngineState(*e).ChartHeader().fill(0);
    h[5] = 1;
    // Low byte first: 0x1C23 is 7203.
    h[6] = 0x23;
    h[7] = 0x1C; // 7203
    const int32_t prevClose = 2500;
    // Copied bytewise because the header offsets need not be aligned for the type.
    std::memcpy(h + 54, &prevClose, 4);
    const int32_t prevVolume = 12000000;
    std::memcpy(h + 58, &prevVolume, 4);
    // The exponent byte alone makes 1.0, as the fill above left the other bytes zero.
    h[78] = 129; // 6-byte real 1.0
    const uint16_t step = 100;
    std::memcpy(h + 125, &step, 2);
    h[374] = 4;
    EngineState(*e).ChartMode() = 0;
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    int32_t price = 2500, cum = 0;
    // Records start at index 1; slot 0 is not written.
    for (int i = 1; i <= count; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        TTickRecord& t = EngineState(*e).TickRecords()[i];
        // Spreads the ticks evenly from 10800 to 28800, several sharing one value. The largest
        // product, 65000 * 18000, still fits an int.
        t.Time = uint16_t(10800 + i * 18000 / kTicks);
        t.Seq = int16_t(i);
        price = std::max(1, price + int(seed % 5) - 2);
        t.Price = price;
        t.Quote1 = price + 1;
        t.Quote2 = price - 1;
        // Rises by 100 to 2,000 per tick, so the total stays within 130,000,000 and fits 32 bits.
        cum += 100 * int(1 + seed % 20);
        t.CumVolume = cum;
        t.AskQty = 100 * int(seed % 90);
        t.BidQty = 100 * int(seed % 70);
        t.Flags = uint8_t(seed % 2 ? 4 : 8);
    }
    // Nothing has counted the records written by hand, so the count is set before the derived
    // columns are worked out.
    EngineState(*e).TickRecordCount() = count;
    e->FillTimeColumns(false, 0, count);
    e->CalcTickVolumes();
    return e;
}

void BM_BuildTickList(benchmark::State& state)
{
    auto e = tickEngine(kTicks);
    for (auto _ : state)
        benchmark::DoNotOptimize(e->BuildTickList());
    state.counters["per_row"] =
        benchmark::Counter(double(kTicks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildTickList)->Unit(benchmark::kMillisecond);

void BM_FillValueGridFull(benchmark::State& state)
{
    auto e = tickEngine(kTicks);
    TValueGridFill fill;
    fill.FullRefill = true;
    for (auto _ : state) {
        // A new grid each time, so every fill starts from an empty table; creating and destroying
        // it is part of the measured time.
        TTextTable grid(11);
        benchmark::DoNotOptimize(FillValueGrid(*e, grid, fill));
    }
    state.counters["per_row"] =
        benchmark::Counter(double(kTicks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillValueGridFull)->Unit(benchmark::kMillisecond);

// Times one full fill as the yardstick, then repeatedly takes the last 100 ticks away and times
// only the fill that adds them back.
void BM_FillValueGridUpdate100(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    auto e = tickEngine(kTicks);
    TValueGridFill full;
    full.FullRefill = true;
    TTextTable grid(11);
    EngineState(*e).TickRecordCount() = kTicks - 100;
    const auto f0 = Clock::now();
    FillValueGrid(*e, grid, full);
    // The grid was filled with 64,900 rows, so the time is scaled up to 65,000.
    const double fullSeconds = std::chrono::duration<double>(Clock::now() - f0).count() * kTicks / (kTicks - 100);
    TValueGridFill update;
    double total = 0;
    for (auto _ : state) {
        // Tick count and grid rows are both set back before the clock starts; otherwise later
        // iterations would find no new rows to add.
        EngineState(*e).TickRecordCount() = kTicks - 100;
        grid.SetRowCount(kTicks - 100);
        EngineState(*e).TickRecordCount() = kTicks;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(FillValueGrid(*e, grid, update));
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    // Mean update time as a percentage of the full fill: 0.5 ms against 50 ms gives 1.
    state.counters["share_of_full_pct"] = 100.0 * (total / double(state.iterations())) / fullSeconds;
}
BENCHMARK(BM_FillValueGridUpdate100)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
