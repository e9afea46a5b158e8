// The optimiser sweep: all sixteen technicals over every parameter on 500 day bars (Pmax 165)
// and on 5,440 one-minute bars with N = 2000 (Pmax 660), and each series routine at p = 660.
// Reported per bar and rule (ns_per_bar_rule) so growth is visible; "pumps" counts the event-loop
// turns the sweep served (one per backtest).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "simulation/engine/Optimiser.h"
#include "simulation/engine/ResultLists.h"

using namespace qv;
using namespace qv::sim;

namespace {

// Keeps one day and one minute set and rebuilds a set only when its bar count changes, so repeated
// benchmarks don't pay for generation. A call with another count rewrites the same object, and
// references handed out earlier then see the new bars.
const TSimBars& barsOf(int count, bool intraday)
{
    static TSimBars day, minute;
    TSimBars& b = intraday ? minute : day;
    if (b.n == count)
        return b;
    // Seeding with the count makes the bars the same in each run of the program.
    std::mt19937 rng(count);
    std::normal_distribution<double> step(0, 12);
    double price = 2500;
    // Bars are stored from index 1. The walk starts at index count and ends at index 1, and each
    // open is the close of the bar one index higher.
    for (int k = count; k >= 1; --k) {
        const double o = price;
        // A random step plus a wave of about 6.7 either way that repeats roughly every 57 bars, so
        // the rules meet turns as well as noise. The floor of 100 keeps prices positive.
        price = std::max(100.0, price + step(rng) + 60 * std::sin(k / 9.0) / 9.0);
        const int32_t c = static_cast<int32_t>(price);
        const int32_t op = static_cast<int32_t>(o);
        const int32_t key = intraday ? 100000 + k : 20000000 + k;
        // High and low lie 3 beyond the body: an open of 2500 and a close of 2510 give 2513 and
        // 2497.
        b.Bars[static_cast<size_t>(k)] = TCalcBar{
            key, op, std::max(op, c) + 3, std::min(op, c) - 3, c, 1000 + static_cast<int32_t>(rng() % 5000), NoSplit,
            0,   0};
    }
    b.finish(count);
    return b;
}

// Times whole sweeps over bars built beforehand. The input only points to the bars, which are
// static and so outlast the runs.
void sweep(benchmark::State& state, int count, TBarKind kind, int period)
{
    const TSimBars& bars = barsOf(count, IsIntraday(kind));
    TOptimiser opt;
    int64_t pumps = 0;
    opt.Pump = [&] { ++pumps; };
    TOptimiserInput in;
    in.Bars = &bars;
    in.PeriodBars = period;
    in.AvailableBars = count;
    in.Kind = kind;
    in.Unit = 100;
    for (auto _ : state) {
        // Reset for each iteration, so the counter shows the turns of one sweep and not their sum.
        pumps = 0;
        benchmark::DoNotOptimize(opt.RunOptimalDiagnosis(in));
    }
    // Parameters start at 3, hence Pmax - 2 of them for each of the 16 technicals: 16 * 163 =
    // 2,608 rules at Pmax 165 and 16 * 658 = 10,528 at 660. Pmax is read after the loop because
    // the optimiser is given its input only there.
    const double rules = 16.0 * (opt.Pmax() - 2);
    state.counters["Pmax"] = opt.Pmax();
    state.counters["pumps"] = static_cast<double>(pumps);
    // Seconds per bar and rule, shown with an SI prefix ("25n" = 25 ns).
    state.counters["per_bar_rule"] = benchmark::Counter(
        rules * opt.N(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SweepDay500(benchmark::State& s) { sweep(s, 500, TBarKind::Day, 500); }
// Sweeps a period of 2,000 bars with 5,440 available, unlike the day case, where both are 500. One
// iteration is one whole sweep.
void BM_SweepMinute5440(benchmark::State& s) { sweep(s, 5440, TBarKind::Min1, 2000); }
BENCHMARK(BM_SweepDay500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SweepMinute5440)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One technical's series (or start state) at p = 660 on 5,440 one-minute bars with N = 2000.
void BM_Series660(benchmark::State& state)
{
    const int r = static_cast<int>(state.range(0));
    const TSimBars& bars = barsOf(5440, true);
    TSignalSeries s;
    for (auto _ : state) {
        // One entry more than the 2,000 bars asked for below. The reset is inside the timed loop,
        // so its cost counts.
        s.reset(2001);
        // Technicals 11, 12 and 15 run at 20, 102 and 30 instead of 660.
        benchmark::DoNotOptimize(
            PrepareTechnical(s, bars, r, r == 12 ? 102 : (r == 11 ? 20 : (r == 15 ? 30 : 660)), 2000));
    }
    state.counters["per_bar"] =
        benchmark::Counter(2000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Series660)->DenseRange(1, 16)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

namespace {

// 10,528 results (16 technicals x p = 3..660) with ten trades each, as a full minute sweep leaves them.
struct TResultFixture {
    // Results use slots from 1, with slot 0 left empty, hence the extra element. The trade lists
    // are indexed from 0 instead.
    std::vector<RuleResult> work = std::vector<RuleResult>(kResultSlots + 1);
    std::vector<TradeList> trades = std::vector<TradeList>(kResultSlots);
    TResultFixture()
    {
        std::mt19937 rng(7);
        size_t slot = 0;
        for (int p = 3; p <= kMaxParameter; ++p)
            for (int t = 1; t <= kTechnicals; ++t) {
                RuleResult& r = work[++slot];
                r.Technical = static_cast<uint16_t>(t);
                r.Parameter = static_cast<uint16_t>(p);
                r.RealisedProfit = static_cast<float>(static_cast<int>(rng() % 20000) - 10000) * 10;
                r.GrossProfit = static_cast<float>(rng() % 50000);
                r.GrossLoss = static_cast<float>(rng() % 50000);
                // Between 4 and 43 trades, so neither the modulo for the wins nor the division for
                // the win rate meets zero.
                r.TradeCount = static_cast<uint16_t>(4 + rng() % 40);
                r.WinCount = static_cast<uint16_t>(rng() % r.TradeCount);
                r.LossCount = static_cast<uint16_t>(r.TradeCount - r.WinCount);
                r.WinRate = 100.0f * r.WinCount / r.TradeCount;
                r.PayoffRatio = r.LossCount == 0 ? 2147483648.0f : 1.2f;
                // One block of kMaxParameter lists per technical: technical 2 with p = 3 lands at
                // 660 + 2 = 662. The largest index is 15 * 660 + 659 = 10559, so kResultSlots must
                // be at least 10,560.
                TradeList& tl = trades[static_cast<size_t>((t - 1) * kMaxParameter + (p - 1))];
                for (int k = 0; k < 10; ++k)
                    tl.Trades.push_back({k, 250000 + k, k + 1, 251000 + k});
            }
        OrderRuleResults(work);
    }
    // Must use the same index formula as the constructor. Both arguments count from 1.
    const TradeList& of(int t, int p) const { return trades[static_cast<size_t>((t - 1) * kMaxParameter + (p - 1))]; }
};

// Builds each row's texts and adds up their lengths, so the caller has a result that depends on
// every text. It starts at 1 and skips empty slots.
int fillTexts(const std::vector<RuleResult>& list, const TListTextContext& ctx)
{
    int chars = 0;
    for (size_t k = 1; k < list.size(); ++k)
        if (!list[k].empty())
            for (const QString& t : ResultRowTexts(list[k], true, list[k].ProfitRate, ctx))
                chars += static_cast<int>(t.size());
    return chars;
}

} // namespace

// ShowOptimiserResults' record work (compaction, ranks within every technical) and the row texts
// of FillResultList over 10,528 results.
void BM_ShowResults10528(benchmark::State& state)
{
    const TResultFixture f;
    // The explicit return type matters: a deduced one would return a copy of the trade list
    // instead of a reference to it.
    const TTradeLookup lookup = [&f](int t, int p) -> const TradeList& { return f.of(t, p); };
    for (auto _ : state) {
        // Both lists are copied afresh because the steps below change them in place, and the
        // copying is part of the time. Only list is compacted; the technical ranks come from the
        // full work list and must be in st before PrepareResultList uses it.
        std::vector<RuleResult> work = f.work, list = f.work;
        RankRuleResults(list);
        TResultViewState st;
        CompactResults(list);
        ComputeTechnicalRanks(work, st.TechRanks);
        PrepareResultList(list, work, lookup, st);
        benchmark::DoNotOptimize(fillTexts(list, TListTextContext{}));
    }
}
BENCHMARK(BM_ShowResults10528)->Unit(benchmark::kMillisecond)->UseRealTime();

// One header sort with its tie passes and the refill.
void BM_HeaderSortAndRefill10528(benchmark::State& state)
{
    const TResultFixture f;
    const TTradeLookup lookup = [&f](int t, int p) -> const TradeList& { return f.of(t, p); };
    std::vector<RuleResult> work = f.work, list = f.work;
    RankRuleResults(list);
    TResultViewState st;
    ComputeTechnicalRanks(work, st.TechRanks);
    PrepareResultList(list, work, lookup, st);
    // Flipping the direction each time gives the sort a list in the opposite order, not one it has
    // just sorted.
    bool descending = true;
    for (auto _ : state) {
        SortResultListByColumn(list, st.ResultRows, kKeyWinRate, descending);
        descending = !descending;
        PrepareResultList(list, work, lookup, st);
        benchmark::DoNotOptimize(fillTexts(list, TListTextContext{}));
    }
}
BENCHMARK(BM_HeaderSortAndRefill10528)->Unit(benchmark::kMillisecond)->UseRealTime();
