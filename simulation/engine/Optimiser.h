#pragma once
// The optimiser sweep ("売買最適診断"): every technical with every parameter p = 3..Pmax on one
// stock's bars, the ordering of the results with their overall ranks, and the helpers of the
// ranking detail run.

#include <functional>
#include <vector>

#include <QString>

#include "simulation/engine/RuleBacktest.h"

namespace qv::sim {

struct TOptimiserInput {
    const TSimBars* Bars = nullptr; // finished (TSimBars::finish)
    int PeriodBars = 0;             // the period box's number of bars
    int AvailableBars = 0;          // day kinds: the engine's bar count; minute kinds: minute bars / interval
    TBarKind Kind = TBarKind::Day;
    TTradeMode Mode = TTradeMode::BuyFirst;
    int UpDownPos = 10;
    int32_t Unit = 1;
};

enum class TRunStatus {
    Done,     // results ordered and ranked
    TooShort, // Pmax below 3 ("保有期間が足りない為検索出来ません.")
    NoBars,   // n = 0
    Stopped,  // the stop flag ended the sweep
    NoResult, // no pair had more trades than the minimum
};

// Keys of the one record sort; the lists of the result views add theirs.
enum class TRuleSortKey { RealisedProfit, WinRate, WinCount, Parameter };

// Sorts res[first..last] (1-based indices into the array) by the key, in place.
void SortRuleResults(std::vector<RuleResult>& res, int first, int last, TRuleSortKey key, bool descending);
// The ordering of a run: all res by realised profit (descending); only the leading group of
// equal profit is refined by win rate (desc), then win count (desc), then parameter (asc).
void OrderRuleResults(std::vector<RuleResult>& res);
// Competition ranks by realised profit over the used res in list order (1, 1, 3, ...).
void RankRuleResults(std::vector<RuleResult>& res);

// First technical whose name contains the trimmed text; 2147483647 when none does.
int FindRuleByName(const QString& text);
// The parameter of a ranking row's parameter column for a technical (0: not a parameter).
int ParseRankingParameter(int technical, const QString& text);
// Money as the lists show it without decimals: thousands separators, "▲" before a negative amount.
QString FormatYenAmount(double value);
// Period text of the summary, from the keys of the oldest and the newest diagnosed bar.
QString DiagnosisPeriodText(TBarKind kind, int32_t startKey, int32_t endKey);

class TOptimiser {
public:
    TOptimiser();

    // Called once per backtest before it starts (the window processes its messages here).
    std::function<void()> Pump;
    // Called once per parameter value: p and Pmax.
    std::function<void(int, int)> Progress;
    void requestStop() { stop_ = true; }
    bool stopped() const { return stop_; }

    // The sweep; on Done, resultList() holds the ordered and ranked copy.
    TRunStatus RunOptimalDiagnosis(const TOptimiserInput& in);
    // One backtest of one technical and parameter on daily bars (N = 500, minimum 1 trade,
    // next-open execution).
    TRunStatus RunRankingDetailDiagnosis(const TSimBars& bars, int technical, int p, TTradeMode mode, int upDownPos,
                                         int32_t unit);

    int N() const { return n_; }
    int Pmax() const { return pmax_; }
    int barCount() const { return bars_; }
    int slotCount() const { return slots_; }
    // Slots 1..10,560; slot 16 x (p - 3) + r of the sweep.
    const std::vector<RuleResult>& working() const { return work_; }
    const std::vector<RuleResult>& resultList() const { return list_; }
    // The result views reorder and annotate both arrays.
    std::vector<RuleResult>& workingMutable() { return work_; }
    std::vector<RuleResult>& resultListMutable() { return list_; }
    const TradeList& trades(int r, int p) const;
    // Used results of the ordered list (parameter other than 0).
    int resultCount() const;
    // Releases every trade list of the last diagnosis.
    void FreeTradeLists();
    // Clears every result slot of the working array and the ordered list.
    void ClearResults();

private:
    TradeList& tradesOf(int r, int p);
    void clearResults();

    std::vector<RuleResult> work_, list_;
    std::vector<TradeList> trades_;
    bool stop_ = false;
    bool noValid_ = true;
    int n_ = 0, pmax_ = 0, bars_ = 0, slots_ = 0;
};

} // namespace qv::sim
