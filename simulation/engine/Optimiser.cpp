/*
 * Runs backtests of technical and parameter pairs and turns their outcomes into an ordered, ranked
 * list. The sweep fills the working array slot by slot, sorts it, copies it and ranks the copy;
 * the detail run puts a single pair into slot 1. Trade lists are stored by pair rather than by
 * slot, so sorting the results does not disturb their lookup. The callbacks run inside the sweep
 * and can end it through the stop flag.
 */
#include "simulation/engine/Optimiser.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Format.h"
#include "simulation/engine/ResultLists.h"
#include "simulation/engine/SimMath.h"

namespace qv::sim {

namespace {

int keyNumber(TRuleSortKey key)
{
    switch (key) {
    case TRuleSortKey::WinRate:
        return kKeyWinRate;
    case TRuleSortKey::WinCount:
        return kKeyWinCount;
    case TRuleSortKey::Parameter:
        return kKeyParameter;
    default:
        return kKeyRealised;
    }
}

} // namespace

void SortRuleResults(std::vector<RuleResult>& res, int first, int last, TRuleSortKey key, bool descending)
{
    SortResultList(res, first, last, keyNumber(key), descending);
}

// Slot 0 is unused, so the last index is the array size less one.
void OrderRuleResults(std::vector<RuleResult>& res) { OrderLeadingGroup(res, static_cast<int>(res.size()) - 1, false); }

// Needs the list already ordered by profit, because each used result is compared only with the
// used one before it. With profits 500, 500, 300, shared reaches 2 at the second entry, so the
// third gets rank 1 + 2 = 3.
void RankRuleResults(std::vector<RuleResult>& res)
{
    int rank = 0, shared = 0;
    double previous = 0;
    bool first = true;
    for (size_t k = 1; k < res.size(); ++k) {
        RuleResult& r = res[k];
        if (r.empty())
            continue;
        if (first) {
            rank = 1;
            shared = 1;
            first = false;
        } else if (FloatEq(r.RealisedProfit, previous)) {
            ++shared;
        } else {
            rank += shared;
            shared = 1;
        }
        // Rank is stored in 16 bits, hence the cap.
        r.Rank = static_cast<uint16_t>(std::min(rank, 65535));
        previous = r.RealisedProfit;
    }
}

int FindRuleByName(const QString& text)
{
    const QString t = text.trimmed();
    // Every name contains an empty string, so blank text would otherwise match technical 1.
    if (t.isEmpty())
        return kNoRule;
    for (int r = 1; r <= kTechnicals; ++r)
        if (TechnicalName(r).contains(t))
            return r;
    return kNoRule;
}

int ParseRankingParameter(int technical, const QString& text)
{
    QString t = text.trimmed();
    bool ok = false;
    switch (technical) {
    case 8: {
        t.remove(u'％');
        // The column shows a fifth of the parameter and its sign is dropped: "2.0％" and "-2.0％"
        // both give 10.
        const double v = t.trimmed().toDouble(&ok);
        return ok ? static_cast<int>(std::abs(Trunc(v * 5))) : 0;
    }
    case 11: {
        t.remove(u'本');
        const int v = t.trimmed().toInt(&ok);
        return ok ? v : 0;
    }
    case 12: {
        // The grid shows the step (p - 2) x 0.02; rounding gives back the p it was made from.
        const double v = t.toDouble(&ok);
        // "0.06" gives 3 + 2 = 5; the division may land just under 3, which truncation would turn
        // into 2.
        return ok ? static_cast<int>(std::llround(v / 0.02)) + 2 : 0;
    }
    case 15: {
        t.remove(u'％');
        const int v = t.trimmed().toInt(&ok);
        return ok ? v : 0;
    }
    default: {
        const int v = t.toInt(&ok);
        return ok ? v : 0;
    }
    }
}

QString DiagnosisPeriodText(TBarKind kind, int32_t startKey, int32_t endKey)
{
    if (!IsIntraday(kind)) {
        const QString s = Format(u"%8d", {startKey}), e = Format(u"%8d", {endKey});
        // Day keys are YYYYMMDD and the century is left out: 20240315 becomes "24年 03月 15", with
        // the closing 日 added below.
        const auto part = [](const QString& k) {
            return k.mid(2, 2) + QStringLiteral("年 ") + k.mid(4, 2) + QStringLiteral("月 ") + k.mid(6, 2);
        };
        return QStringLiteral("（") + part(s) + QStringLiteral("日～") + part(e) + QStringLiteral("日）");
    }
    // Minute keys DDHHMM: a day before the 10th keeps its leading zero.
    const QString s = Format(u"%.6d", {startKey}), e = Format(u"%.6d", {endKey});
    const auto part = [](const QString& k) {
        const QString d = k.right(6);
        return d.mid(0, 2) + QStringLiteral("日") + d.mid(2, 2) + QStringLiteral("時") + d.mid(4, 2) +
               QStringLiteral("分");
    };
    return QStringLiteral("（") + part(s) + QStringLiteral("～") + part(e) + QStringLiteral("）");
}

TOptimiser::TOptimiser() : work_(kResultSlots + 1), list_(kResultSlots + 1), trades_(static_cast<size_t>(kResultSlots))
{
}

// Does no range check, so callers must keep r and p within their limits. Each technical owns a
// block of kMaxParameter lists.
TradeList& TOptimiser::tradesOf(int r, int p)
{
    return trades_[static_cast<size_t>((r - 1) * kMaxParameter + (p - 1))];
}

const TradeList& TOptimiser::trades(int r, int p) const
{
    // A static empty list keeps the returned reference valid for a pair out of range.
    static const TradeList none;
    if (r < 1 || r > kTechnicals || p < 1 || p > kMaxParameter)
        return none;
    return trades_[static_cast<size_t>((r - 1) * kMaxParameter + (p - 1))];
}

void TOptimiser::FreeTradeLists()
{
    for (TradeList& t : trades_)
        if (t.Allocated)
            t = TradeList{};
}

// Resets the working array only. The ordered list keeps the previous run's results until a new run
// gets far enough to replace it.
void TOptimiser::clearResults()
{
    for (RuleResult& r : work_)
        r.clear();
}

void TOptimiser::ClearResults()
{
    for (RuleResult& r : work_)
        r = RuleResult{};
    for (RuleResult& r : list_)
        r = RuleResult{};
}

int TOptimiser::resultCount() const
{
    return static_cast<int>(
        std::count_if(list_.begin() + 1, list_.end(), [](const RuleResult& r) { return !r.empty(); }));
}

TRunStatus TOptimiser::RunOptimalDiagnosis(const TOptimiserInput& in)
{
    clearResults();
    noValid_ = true;
    stop_ = false;
    slots_ = 0;
    const TSimBars& bars = *in.Bars;
    const bool intraday = IsIntraday(in.Kind);
    n_ = std::min(in.PeriodBars, in.AvailableBars);
    // For day kinds the limit comes from the available bars, not the chosen period: 10 bars give
    // 3.3, so 3, while 9 give 2.97, so 2, which is too short.
    pmax_ = intraday ? kMaxParameter : static_cast<int>(Trunc(in.AvailableBars * 0.33));
    pmax_ = std::min(pmax_, kMaxParameter);
    if (pmax_ < 3)
        return TRunStatus::TooShort;
    bars_ = bars.n;
    if (bars.n == 0)
        return TRunStatus::NoBars;
    // Bars beyond the oldest valid one are never diagnosed.
    n_ = std::min(n_, bars.n);

    TBacktestSetup setup;
    setup.Bars = &bars;
    setup.N = n_;
    setup.Mode = in.Mode;
    setup.MinTrades = 3;
    setup.UpDownPos = in.UpDownPos;
    setup.Unit = in.Unit;
    setup.Kind = in.Kind;
    setup.DetailRun = false;
    setup.Enabled.fill(true);
    TRuleBacktest backtest(setup);
    backtest.series().resetDi();
    // Parameters form the outer loop, so slots fill with all technicals for p = 3, then all for p
    // = 4, and so on.
    for (int p = 3; p <= pmax_ && !stop_; ++p) {
        if (Progress)
            Progress(p, pmax_);
        for (int r = 1; r <= kTechnicals; ++r) {
            const int slot = ++slots_;
            if (Pump)
                Pump();
            // Pump may have called requestStop(), so the flag is tested before the backtest
            // starts. The break leaves the inner loop and the outer condition ends the sweep; the
            // slot just counted stays without a result.
            if (stop_)
                break;
            if (backtest.run(r, p, work_[static_cast<size_t>(slot)], tradesOf(r, p)))
                noValid_ = false;
        }
    }
    // A stopped sweep leaves its partial results unsorted in the working array and the ordered
    // list untouched.
    if (stop_)
        return TRunStatus::Stopped;
    OrderRuleResults(work_);
    // The copy must follow the sort and precede the ranking, which writes ranks into the list
    // alone.
    list_ = work_;
    RankRuleResults(list_);
    return noValid_ ? TRunStatus::NoResult : TRunStatus::Done;
}

TRunStatus TOptimiser::RunRankingDetailDiagnosis(const TSimBars& bars, int technical, int p, TTradeMode mode,
                                                 int upDownPos, int32_t unit)
{
    clearResults();
    noValid_ = true;
    stop_ = false;
    slots_ = 0;
    // Guards the unchecked index in tradesOf().
    if (technical < 1 || technical > kTechnicals || p < 1 || p > kMaxParameter)
        return TRunStatus::NoResult;
    bars_ = bars.n;
    if (bars.n == 0)
        return TRunStatus::NoBars;
    n_ = std::min(500, bars.n);
    TBacktestSetup setup;
    setup.Bars = &bars;
    setup.N = n_;
    setup.Mode = mode;
    setup.MinTrades = 1;
    setup.UpDownPos = upDownPos;
    setup.Unit = unit;
    setup.Kind = TBarKind::Day;
    setup.DetailRun = true;
    // Only the requested technical is switched on here, whereas the sweep enables them all.
    setup.Enabled[static_cast<size_t>(technical)] = true;
    TRuleBacktest backtest(setup);
    backtest.series().resetDi();
    slots_ = 1;
    if (backtest.run(technical, p, work_[1], tradesOf(technical, p)))
        noValid_ = false;
    // One result needs no ordering or ranking, so the array is copied as it stands; pmax_ still
    // holds the last sweep's value.
    list_ = work_;
    return noValid_ ? TRunStatus::NoResult : TRunStatus::Done;
}

} // namespace qv::sim
