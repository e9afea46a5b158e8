#pragma once
// One backtest: one technical with one parameter on the bars of one stock. It computes the
// technical's series, scans the diagnosis window for entry and exit signals in the trade mode,
// books every trade and condenses them into a RuleResult and the pair's TradeList.

#include <cstdint>
#include <functional>

#include "simulation/engine/RuleResult.h"
#include "simulation/engine/SignalRules.h"

namespace qv::sim {

// Bar kinds: the six minute kinds (intraday), then daily, weekly, monthly.
enum class TBarKind : uint8_t { Min1, Min3, Min5, Min10, Min15, Min30, Day, Week, Month };
constexpr bool IsIntraday(TBarKind k) { return static_cast<int>(k) < 6; }
// Minutes of a minute kind; 0 for the daily kinds.
int BarKindMinutes(TBarKind k);

// Sums of one scan pass; the accumulator always holds long-trade figures.
struct ResultAccumulator {
    uint16_t TradeCount = 0; // counted trades only
    float ReturnSum = 0;
    float RiseSum = 0, FallSum = 0, EndSum = 0;
    float GrossGain = 0, GrossLoss = 0;
    uint16_t WinCount = 0, LossCount = 0;
    float LargestGain = 0, LargestLoss = 0;
    int32_t HoldWins = 0, HoldLosses = 0;
    uint8_t EndState = 2;
};

// What stays the same for every backtest of a run.
struct TBacktestSetup {
    const TSimBars* Bars = nullptr;
    int N = 0; // DiagnosisBars
    TTradeMode Mode = TTradeMode::BuyFirst;
    int MinTrades = 3;  // 3 in the optimiser run, 1 in a detail run
    int UpDownPos = 10; // bars of the rise/fall excursion
    int32_t Unit = 1;   // shares per trading unit
    TBarKind Kind = TBarKind::Day;
    bool DetailRun = false;                      // a ranking detail run (ranking kind other than 0)
    std::array<bool, kTechnicals + 1> Enabled{}; // [1..16]
};

class TRuleBacktest {
public:
    explicit TRuleBacktest(const TBacktestSetup& setup) : setup_(setup) {}

    // BacktestRuleParameter: r, p. Fills `result` (cleared first by the caller) when the
    // counted trades exceed the minimum, and `trades` with every booked trade. True when a
    // result was written.
    bool run(int r, int p, RuleResult& result, TradeList& trades);

    // EvaluateRuleSignals: rule code 1-16 runs the entry test alone (up to the first entry
    // signal), 17-32 the trade scan of technical code - 16.
    void EvaluateRuleSignals(int code, int p, ResultAccumulator& acc, TradeList& trades);

    // The scan of EvaluateRuleSignals for technical R.
    template <int R>
    void scanRule(bool entryPass, int p, ResultAccumulator& acc, TradeList& trades);

    TSignalSeries& series() { return series_; }
    const TBacktestSetup& setup() const { return setup_; }
    void setSetup(const TBacktestSetup& s) { setup_ = s; }

private:
    void recordTrade(bool provisional, int i, int e, int64_t a, int64_t b, ResultAccumulator& acc,
                     TradeList& trades) const;
    bool nextOpenExecution() const { return !IsIntraday(setup_.Kind) || setup_.DetailRun; }

    TBacktestSetup setup_;
    TSignalSeries series_;
};

// Fills the RuleResult from an accumulator (the sell-first mode mirrored).
void FillRuleResult(int r, int p, TTradeMode mode, const ResultAccumulator& acc, RuleResult& out);

} // namespace qv::sim
