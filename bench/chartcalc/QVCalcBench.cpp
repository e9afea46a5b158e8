// Every indicator routine over a full chart of 28,800 bars at a short and a long period.
// The "per_bar" counter is the time per bar written.
#include "chart/calc/QVCalc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

using namespace qv;

namespace {

// Built on the first call and shared by every benchmark. The fixed seed makes the bars the same in
// each run, so timings can be compared.
const std::vector<TCalcBar>& chartBars()
{
    static const std::vector<TCalcBar> bars = [] {
        std::vector<TCalcBar> v(MaxChartBars);
        uint64_t seed = 0x2545F4914F6CDD1DULL;
        // Xorshift step yielding 0 to 999. The state must not be zero, because zero would only
        // produce zeros.
        const auto next = [&seed] {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return static_cast<int>(seed % 1000);
        };
        int close = 20000;
        // Index 0 is the newest bar, and each bar opens at the close of the next older one.
        for (int i = MaxChartBars - 1; i >= 0; --i) { // oldest first
            TCalcBar& b = v[static_cast<size_t>(i)];
            b.Open = close;
            // A step of -50 to +49: a draw of 999 gives 99 - 50 = 49. The floor of 100 also keeps
            // lows positive, since at most 19 is taken off below.
            close = std::max(100, close + next() / 10 - 50);
            b.Close = close;
            b.High = std::max(b.Open, b.Close) + next() / 50;
            b.Low = std::min(b.Open, b.Close) - next() / 50;
            b.Volume = 10000 + next() * 100;
            b.Key = i;
        }
        v[5000].SplitFactor = 200000; // one split, as real daily histories have
        return v;
    }();
    return bars;
}

// The output series is allocated once before the loop, so the timing covers the routine and not
// the allocation. The callback returns how many bars it wrote.
void run(benchmark::State& state, const std::function<int(const CalcBars&, int, Series&)>& f)
{
    const CalcBars bars = calcBars(chartBars());
    const int n = static_cast<int>(state.range(0));
    Series out = makeSeries();
    int written = 0;
    for (auto _ : state) {
        written = f(bars, n, out);
        // The pointer escapes here and the clobber then counts as a read of memory, so the
        // compiler can't drop the writes to the series.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Inverting the rate gives seconds per bar: 28,775 bars in 1 ms show as about 35 ns.
    state.counters["per_bar"] = benchmark::Counter(
        static_cast<double>(written), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Leaves out the oldest bars that lack a full window: period 26 needs 25 older bars, so 28,800 -
// 25 = 28,775 are asked for.
int full(const CalcBars& b, int extra) { return b.count - extra; }

// The body is variadic so that commas inside it survive the preprocessor. It can use b, n and o.
#define QV_CALC_BENCH(name, ...)                                                                                 \
    void BM_##name(benchmark::State& state) { run(state, [](const CalcBars& b, int n, Series& o) __VA_ARGS__); } \
    BENCHMARK(BM_##name)->Arg(26)->Arg(1000)->Unit(benchmark::kMicrosecond)

QV_CALC_BENCH(PriceAverage, { return PriceAverage(b, n, 4, full(b, n - 1), true, o); });
QV_CALC_BENCH(PriceAverageMid, { return PriceAverage(b, n, 5, full(b, n - 1), true, o); });
QV_CALC_BENCH(VolumeAverage, { return VolumeAverage(b, n, full(b, n - 1), true, o); });
QV_CALC_BENCH(VolumeDeviation, { return VolumeDeviation(b, n, full(b, n - 1), true, o); });
QV_CALC_BENCH(RciSeries, { return RciSeries(b, n, full(b, n - 1), true, o); });
QV_CALC_BENCH(StochasticK, { return StochasticK(b, n, full(b, n - 1), o, 0); });
// Two windows stack here: (n - 1) + (3 - 1) = n + 1 bars are left out.
QV_CALC_BENCH(StochasticD, { return StochasticD(b, n, 3, full(b, n + 1), o); });
QV_CALC_BENCH(MidpointSeries, { return MidpointSeries(b, n, full(b, n - 1), o); });
QV_CALC_BENCH(EmaSeries, { return EmaSeries(b, n, b.count, o); });
QV_CALC_BENCH(VolumeRatioSeries, { return VolumeRatioSeries(b, n, full(b, n), true, o); });
QV_CALC_BENCH(RsiSeries, { return RsiSeries(b, n, full(b, n), true, o); });
QV_CALC_BENCH(VolumeRsiSeries, { return VolumeRsiSeries(b, n, full(b, n), true, o); });
QV_CALC_BENCH(VwmaSeries, { return VwmaSeries(b, n, full(b, n - 1), true, o); });
QV_CALC_BENCH(RocSeries, { return RocSeries(b, n, full(b, n - 1), true, o); });
// No series is written, so one level goes into the output to keep the work observable. Returning n
// makes "per_bar" the time divided by the period, not by the chart length.
QV_CALC_BENCH(FibonacciLevels, {
    std::array<double, FibonacciLevelCount> lv;
    FibonacciLevels(b, 2, 3, 1, n, true, lv);
    o[1] = lv[0];
    return n;
});
QV_CALC_BENCH(BollingerSigma, { return BollingerSigma(b, n, full(b, n - 1), o); });
QV_CALC_BENCH(SlowStochasticD, { return SlowStochasticD(b, n, 3, 3, MaxChartBars, o); });
QV_CALC_BENCH(PsychologicalSeries, { return PsychologicalSeries(b, n, full(b, n), o); });
// The signal series is static so that it is allocated once, not in every iteration. Argument 26
// gives periods 13, 26 and 9.
QV_CALC_BENCH(MacdSeries, {
    static Series signal = makeSeries();
    return MacdSeries(b, n / 2, n, 9, o, signal).count;
});
QV_CALC_BENCH(VectorSlopeSeries, { return VectorSlopeSeries(b, n, full(b, n), o); });
// The result lives in a static, outside the buffer that run() watches, so one value is copied
// there.
QV_CALC_BENCH(DirectionalMovementModified, {
    static DmiSeries d;
    DirectionalMovement(b, n, n, n, true, MaxChartBars, d);
    o[1] = d.adx[1];
    return d.diCount;
});
QV_CALC_BENCH(DirectionalMovementPlain, {
    static DmiSeries d;
    DirectionalMovement(b, n, n, n, false, MaxChartBars, d);
    o[1] = d.adx[1];
    return d.diCount;
});
QV_CALC_BENCH(ParabolicSar, {
    static SarSeries s;
    ParabolicSar(b, n, 20, s);
    o[1] = s.sar[1];
    return s.count;
});

} // namespace
