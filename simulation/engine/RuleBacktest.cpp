/*
 * Replays one technical with one parameter over a stock's bars and condenses the trades into a
 * result record. Bars are numbered from 1, the newest, so the scans count down and bar i - 1 is
 * the one that follows bar i. run() prepares the series and calls EvaluateRuleSignals twice; that
 * picks the technical's own scan loop, which books its trades through recordTrade. The sums are
 * kept as if every trade were bought first, and FillRuleResult swaps gains and losses for the
 * sell-first mode.
 */
#include "simulation/engine/RuleBacktest.h"

#include <algorithm>
#include <array>
#include <utility>

#include "simulation/engine/SignalTests.h"
#include "simulation/engine/SimMath.h"

namespace qv::sim {

int BarKindMinutes(TBarKind k)
{
    static constexpr int minutes[] = {1, 3, 5, 10, 15, 30};
    return IsIntraday(k) ? minutes[static_cast<int>(k)] : 0;
}

bool TRuleBacktest::run(int r, int p, RuleResult& result, TradeList& trades)
{
    trades.Technical = static_cast<uint16_t>(r);
    trades.Parameter = static_cast<uint16_t>(p);
    trades.EntryOnNewest = 0;
    trades.ExitOnNewest = 0;
    // The list is reset before the checks below, so a refused pair leaves an empty list and not
    // the trades of an earlier call.
    trades.Trades.clear();
    trades.Allocated = true;

    const TSimBars& bars = *setup_.Bars;
    if (r < 1 || r > kTechnicals || !setup_.Enabled[static_cast<size_t>(r)] || !ParameterHolds(r, p, bars.n))
        return false;
    series_.resetFor(r, setup_.N + 1);
    if (!PrepareTechnical(series_, bars, r, p, setup_.N))
        return false;
    ResultAccumulator acc;
    // The entry-only pass leaves technicals 11 and 15 in the state the trade pass starts from.
    EvaluateRuleSignals(r, p, acc, trades);
    EvaluateRuleSignals(r + kTechnicals, p, acc, trades);
    // The test is strict: with MinTrades at 3 a pair needs four counted trades. The trade list
    // stays filled even when no result is written.
    if (acc.TradeCount <= setup_.MinTrades)
        return false;
    FillRuleResult(r, p, setup_.Mode, acc, result);
    return true;
}

namespace {

using TScan = void (TRuleBacktest::*)(bool, int, ResultAccumulator&, TradeList&);

template <int... R>
constexpr std::array<TScan, sizeof...(R)> scanTable(std::integer_sequence<int, R...>)
{
    // Slot 0 holds the scan of technical 1, hence the r - 1 at the lookup.
    return {&TRuleBacktest::scanRule<R + 1>...};
}
constexpr auto kScans = scanTable(std::make_integer_sequence<int, kTechnicals>{});

} // namespace

void TRuleBacktest::EvaluateRuleSignals(int code, int p, ResultAccumulator& acc, TradeList& trades)
{
    const bool entryPass = code <= kTechnicals;
    const int r = entryPass ? code : code - kTechnicals;
    // Both passes start from zero sums; what the entry-only pass hands on lies in series_.
    acc = ResultAccumulator{};
    if (r < 1 || r > kTechnicals)
        return;
    // The technical is chosen once: each one scans with its own loop.
    (this->*kScans[static_cast<size_t>(r - 1)])(entryPass, p, acc, trades);
}

template <int R>
void TRuleBacktest::scanRule(bool entryPass, int p, ResultAccumulator& acc, TradeList& trades)
{
    const TSimBars& bars = *setup_.Bars;
    const auto& b = bars.Bars;
    const int64_t unit = setup_.Unit;
    const bool nextOpen = nextOpenExecution();
    const bool buy = setup_.Mode == TTradeMode::BuyFirst;
    const int N = setup_.N;
    bool entry = false, exit = false;
    for (int i = (R == 12 ? N - 4 : N - 1); i >= 1; --i) {
        // After a closed trade exit is still set, which drops the old entry so that a new signal
        // is looked for.
        if (exit)
            entry = false;
        if (entry)
            exit = false;
        if (!entry && bars.valid(i))
            entry = EntryOf<R>(series_, bars, buy, p, N, i);
        if (!entry)
            continue;
        if (entryPass)
            return;
        // Entry price and the excursion over UpDownPos bars from the execution bar.
        int k0 = 0;
        double price = bars.C(i);
        // With next-open execution a signal on bar i is dealt at the open of bar i - 1. Bar 1 has
        // no following bar, so its own close is used.
        if (nextOpen && i > 1) {
            k0 = 1;
            price = bars.O(i - 1);
        }
        double hm = 0, lm = 2147483647, ce = 0;
        // The window ends at bar 1 if fewer bars are left. With i = 20, next-open execution and
        // UpDownPos 10 it covers bars 19 to 10, and ce ends as the close of bar 10.
        for (int j = i - k0; j >= 1 && j > i - k0 - setup_.UpDownPos; --j) {
            hm = std::max(hm, bars.H(j));
            lm = std::min(lm, bars.L(j));
            ce = bars.C(j);
        }
        if (price > 0) {
            acc.RiseSum = AddF(acc.RiseSum, (hm - price) / price);
            acc.FallSum = AddF(acc.FallSum, (lm - price) / price);
            acc.EndSum = AddF(acc.EndSum, (ce - price) / price);
        }
        exit = false;
        int e = i - 1;
        // The search starts one bar after the entry signal, so a trade cannot close on the bar
        // that opened it.
        for (; e >= 1; --e)
            if (ExitOf<R>(series_, bars, buy, p, e)) {
                exit = true;
                break;
            }
        if (!exit) {
            // A position still open at the newest bar, valued at its close.
            acc.EndState = 0;
            const int64_t last = b[1].Close * unit;
            int64_t a = last;
            // An entry signal on bar 1 has nothing to run on yet: both amounts are the newest
            // close and the trade shows no gain or loss.
            if (i > 1)
                a = (nextOpen ? b[static_cast<size_t>(i - 1)].Open : b[static_cast<size_t>(i)].Close) * unit;
            recordTrade(true, i, 0, a, last, acc, trades);
            return;
        }
        if (!nextOpen) {
            ++acc.TradeCount;
            recordTrade(false, i, e, b[static_cast<size_t>(i)].Close * unit, b[static_cast<size_t>(e)].Close * unit,
                        acc, trades);
        } else {
            // An exit signal on bar 1 cannot be dealt at a next open either. It is valued at the
            // newest close, booked as provisional and left out of TradeCount.
            const int64_t exitAmount = (e == 1 ? b[1].Close : b[static_cast<size_t>(e - 1)].Open) * unit;
            const int64_t entryAmount = (i == 1 ? b[1].Close : b[static_cast<size_t>(i - 1)].Open) * unit;
            const bool counted = i > 1 && e > 1;
            recordTrade(!counted, i, e, entryAmount, exitAmount, acc, trades);
            if (counted)
                ++acc.TradeCount;
        }
        if (e == 1 && (!IsIntraday(setup_.Kind) || (buy && setup_.DetailRun)))
            acc.EndState = 1;
        // The loop's own decrement follows, so after an exit on bar 7 the next entry is tested on
        // bar 6.
        i = e;
    }
}

void TRuleBacktest::recordTrade(bool provisional, int i, int e, int64_t a, int64_t b, ResultAccumulator& acc,
                                TradeList& trades) const
{
    // Amounts are formed in 64 bits; one beyond the 32-bit range books nothing.
    const auto outside = [](int64_t v) { return v <= -2147483647 || v >= 2147483647; };
    // A zero entry amount is refused too, since the return below divides by it.
    if (outside(a) || outside(b) || a == 0)
        return;
    acc.ReturnSum = AddF(acc.ReturnSum, static_cast<double>(b - a) / static_cast<double>(a));
    if (b > a) {
        const double gain = static_cast<double>(b - a);
        acc.GrossGain = AddF(acc.GrossGain, gain);
        // A provisional trade adds to the amounts and the holding bars but not to the win or loss
        // counts. Equal amounts count as neither.
        if (!provisional)
            ++acc.WinCount;
        if (gain > acc.LargestGain)
            acc.LargestGain = static_cast<float>(gain);
        if (i - e > 0)
            acc.HoldWins += i - e;
    } else if (b < a) {
        const double loss = static_cast<double>(a - b);
        acc.GrossLoss = AddF(acc.GrossLoss, loss);
        if (!provisional)
            ++acc.LossCount;
        if (loss > acc.LargestLoss)
            acc.LargestLoss = static_cast<float>(loss);
        if (i - e > 0)
            acc.HoldLosses += i - e;
    }
    const TSimBars& bars = *setup_.Bars;
    // Trades beyond the capacity still enter the sums; they are just not listed. An open position
    // comes with e = 0 and takes the key of bar 1 as its exit key.
    if (trades.count() < TradeList::kCapacity)
        trades.Trades.push_back(TradeEntry{bars.Bars[static_cast<size_t>(i)].Key, static_cast<int32_t>(a),
                                           bars.Bars[static_cast<size_t>(std::max(e, 1))].Key,
                                           static_cast<int32_t>(b)});
    if (i == 1)
        trades.EntryOnNewest = 1;
    // An open position (e = 0) does not set this flag, which tells it apart from a real exit
    // signal on bar 1.
    if (e == 1)
        trades.ExitOnNewest = 1;
}

void FillRuleResult(int r, int p, TTradeMode mode, const ResultAccumulator& acc, RuleResult& out)
{
    const bool buy = mode == TTradeMode::BuyFirst;
    const int k = acc.TradeCount;
    out.Technical = static_cast<uint16_t>(r);
    out.Parameter = static_cast<uint16_t>(p);
    out.TradeCount = static_cast<uint16_t>(k);
    const double gg = acc.GrossGain, gl = acc.GrossLoss;
    out.RealisedProfit = static_cast<float>(buy ? gg - gl : gl - gg);
    out.GrossProfit = buy ? acc.GrossGain : acc.GrossLoss;
    out.GrossLoss = buy ? acc.GrossLoss : acc.GrossGain;
    out.WinCount = buy ? acc.WinCount : acc.LossCount;
    out.LossCount = buy ? acc.LossCount : acc.WinCount;
    out.AvgReturn = buy && k > 0 ? static_cast<float>(static_cast<double>(acc.ReturnSum) / k) : 0.0f;
    // Without counted trades these three fields keep what the caller put there, so the record has
    // to be cleared beforehand.
    if (k > 0) {
        out.AvgRise = static_cast<float>(static_cast<double>(acc.RiseSum) / k * 100);
        out.AvgFall = static_cast<float>(static_cast<double>(acc.FallSum) / k * 100);
        out.AvgChange = static_cast<float>(static_cast<double>(acc.EndSum) / k * 100);
    }
    out.LargestGain = buy ? acc.LargestGain : acc.LargestLoss;
    out.LargestLoss = buy ? acc.LargestLoss : acc.LargestGain;
    const int wins = out.WinCount, losses = out.LossCount;
    out.AvgGain = wins > 0 ? static_cast<float>(static_cast<double>(out.GrossProfit) / wins) : 0.0f;
    out.AvgLoss = losses > 0 ? static_cast<float>(static_cast<double>(out.GrossLoss) / losses) : 0.0f;
    const int32_t holdWins = buy ? acc.HoldWins : acc.HoldLosses;
    const int32_t holdLosses = buy ? acc.HoldLosses : acc.HoldWins;
    // Whole-number division: 17 bars held over 3 wins give 5.
    out.AvgHoldWins = wins > 0 ? holdWins / wins : 0;
    out.AvgHoldLosses = losses > 0 ? holdLosses / losses : 0;
    out.EndState = acc.EndState;
    const double g = out.AvgGain, l = out.AvgLoss;
    if (FloatGE(g, 0) && FloatLE(g, 2147483647.0) && FloatGE(l, 0) && FloatLE(l, 2147483647.0))
        out.PayoffRatio = FloatIsZero(l) ? static_cast<float>(kNoLossRatio) : static_cast<float>(g / l);
    else if (FloatIsZero(g))
        out.PayoffRatio = -100;
    else if (FloatIsZero(l))
        out.PayoffRatio = 100;
    else
        out.PayoffRatio = static_cast<float>(kNoLossRatio);
    // Trades that broke even are left out of the base: 3 wins, 1 loss and 1 even trade give 75.
    out.WinRate =
        k > 0 && wins + losses > 0 ? static_cast<float>(static_cast<double>(wins) / (wins + losses) * 100) : 0.0f;
}

} // namespace qv::sim
