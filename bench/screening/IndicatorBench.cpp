// ComputeIndicator per indicator id over a 500-bar day series with side data: one value at each
// of the 500 bars per iteration, so a search's time can be attributed to its kernels.
#include "screening/engine/QVSCalc.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace qv::scr;

namespace {

// Builds the series on the first call and hands the same object to each benchmark. The fixed seed
// 11 gives every indicator the same bars, so timings can be compared between ids.
const TStockSeries& series()
{
    static const TStockSeries s = [] {
        TStockSeries x;
        std::mt19937 g(11);
        int32_t c = 250000;
        x.Count = kMaxBars;
        x.Decimals = 1;
        x.Divisor = 10;
        x.ShownDecimals = 1;
        // The walk starts at the last index and ends at index 0, each open drawn from the close
        // one index higher.
        for (int k = kMaxBars; k >= 1; --k) {
            const int32_t o = c + int32_t(g() % 2001) - 1000;
            c = std::max<int32_t>(1000, o + int32_t(g() % 3001) - 1500);
            // Elements in braces are evaluated left to right, so the draws from g come in a fixed
            // order.
            x.Bars[size_t(k - 1)] = {
                20240000 + k,         o, std::max(o, c) + int32_t(g() % 500), std::min(o, c) - int32_t(g() % 500), c,
                double(g() % 1000000)};
            x.Raw[size_t(k - 1)] = x.Bars[size_t(k - 1)];
            x.Margin[size_t(k - 1)] = {20240000 + k, double(g() % 100000), double(g() % 100000)};
        }
        x.MarginCount = kMaxBars;
        x.HasSideData = 1;
        x.Kessan.Marker = 0;
        for (int k = 0; k < 5; ++k) {
            TSettlementEntry& e = x.Kessan.Annual[size_t(k)];
            // The low five bits hold 15 and the rest (24 - k) * 13 + 5, so k = 0 gives 317 << 5 |
            // 15 = 10159, and each further entry is 416 lower.
            e.Update = uint16_t(((24 - k) * 13 + 5) << 5 | 15);
            e.Period = uint16_t(((24 - k) * 13 + 3) << 5 | 31);
            e.Flag = 0;
            e.Sales = 100000 + k;
            e.Ordinary = 9000;
            e.Net = 4000;
            e.Eps = 12345;
            e.Dividend = 500;
        }
        for (int n = 6; n <= 23; ++n)
            x.Zaimu.Items[size_t(n - 1)] = {1000 * n, uint16_t((24 * 13 + 1) << 5 | 10)};
        // Called once bars and side data are in place, because callers only get a const reference.
        x.PrepareKernelBars();
        return x;
    }();
    return s;
}

void BM_ComputeIndicator(benchmark::State& state)
{
    const TStockSeries& s = series();
    TConditionRow row;
    row.IndicatorId = uint8_t(state.range(0));
    row.CriterionId = 1;
    row.BarCount = {14, 26, 9, 3, 5, 6, 65535, 65535};
    if (row.IndicatorId == 29)
        row.BarCount = {20, 20, 65535, 65535, 65535, 65535, 65535, 65535};
    row.Mode1 = 4;
    row.Mode2 = 1;
    for (auto _ : state) {
        double sum = 0;
        // The position passed in counts from 1, while Bars is filled from index 0.
        for (int i = 1; i <= kMaxBars; ++i)
            sum += ComputeIndicator(i, row, s);
        benchmark::DoNotOptimize(sum);
    }
    // Counts bars as items, so the reported rate is single indicator values per second.
    state.SetItemsProcessed(state.iterations() * kMaxBars);
}

void ids(benchmark::internal::Benchmark* b)
{
    // The three ranges give 47 + 1 + 39 = 87 benchmarks.
    for (int id = 1; id <= 47; ++id)
        b->Arg(id);
    b->Arg(121);
    for (int id = 201; id <= 239; ++id)
        b->Arg(id);
}

} // namespace

BENCHMARK(BM_ComputeIndicator)->Apply(ids)->Unit(benchmark::kMicrosecond);
