/*
 * Ranks, sorts and formats two kinds of tables: rule results, held in vectors whose slot 0 is
 * unused, and signal rankings, held as raw byte records in ordinary vectors but addressed from 1.
 * For rule results, the profit ranks are computed first, the Prepare functions then fill in
 * investments, ranks and maxima through the shared TResultViewState, and the column sorts and row
 * texts work on the outcome. PrepareTechnicalList relies on the row count that PrepareResultList
 * leaves in that state. Sort keys follow the column positions of the row texts, directly for the
 * full result list and through mapping functions for the other two tables. Column sorts break ties
 * by sorting runs of equal neighbours again, so the order of the passes decides the final order.
 */
#include "simulation/engine/ResultLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/vocabulary/MarketDigit.h"
#include "core/numbers/NumberText.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "simulation/engine/SimMath.h"

namespace qv::sim {

namespace {

constexpr double kMarker = 2147483647.0;

// The one-technical table has no technical name column, so its keys from 3 up sit one below those
// of ResultSortValue: key 21 becomes 22, the payoff ratio. Keys 2 and 8 are the painted icon and
// bar columns there; they have no value of their own and fall back to realised profit, as does a
// key out of range.
int technicalToResultKey(int key)
{
    if (key == 0)
        return kKeyRank;
    if (key == 1)
        return kKeyParameter;
    if (key >= 3 && key <= 23 && key != 8)
        return key + 1;
    return kKeyRealised;
}

// Both bounds are slot numbers and inclusive. They are clamped so that slot 0 stays in place and a
// range past the end is cut; an empty list gives last = -1 and returns. std::sort does not keep
// the order of equal values, so callers that care about ties must sort the tied runs afterwards.
template <class Value>
void sortRange(std::vector<RuleResult>& list, int first, int last, bool descending, Value value)
{
    first = std::max(first, 1);
    last = std::min(last, static_cast<int>(list.size()) - 1);
    if (last <= first)
        return;
    const auto b = list.begin() + first, e = list.begin() + last + 1;
    if (descending)
        std::sort(b, e, [&](const RuleResult& x, const RuleResult& y) { return value(x) > value(y); });
    else
        std::sort(b, e, [&](const RuleResult& x, const RuleResult& y) { return value(x) < value(y); });
}

// Sorts every run of consecutive slots 1..count that `same` holds for by `key` of the table.
template <class Same, class Sort>
void sortRuns(std::vector<RuleResult>& list, int count, Same same, Sort sort)
{
    // A slot is compared with the first slot of its run, not with its neighbour. The loop reads
    // slot j + 1 up to count, so count must not exceed the last slot of the list. Sorting i..j is
    // harmless to the scan, which goes on at j + 1. With values 7 7 5 3 3 it sorts slots 1..2 and
    // 4..5 and skips the single 5.
    int i = 1;
    while (i < count) {
        int j = i;
        while (j < count && same(list[static_cast<size_t>(i)], list[static_cast<size_t>(j + 1)]))
            ++j;
        if (j > i)
            sort(i, j);
        i = j + 1;
    }
}

// Two values stand for a payoff ratio that is not a real number, so both have to be kept out of
// the numeric order.
bool isRatioMarker(double v) { return FloatEq(v, kNoLossRatio) || FloatEq(v, kMarker); }

// Payoff markers behind every other record; both groups keep their order.
void ratioMarkersLast(std::vector<RuleResult>& list, int count, double (*value)(const RuleResult&, int), int key)
{
    // Starts at begin() + 1, so the list must have its slot 0; both callers have made sure that
    // count is at least 1. The partition ignores the sort direction, which keeps the markers at
    // the end for ascending and descending alike.
    const auto b = list.begin() + 1, e = list.begin() + 1 + std::min(count, static_cast<int>(list.size()) - 1);
    std::stable_partition(b, e, [&](const RuleResult& r) { return !isRatioMarker(value(r, key)); });
}

QString money(const TListTextContext& c, double v)
{
    return FormatYenAmount(c.Held, c.Shown, v) + QStringLiteral("円");
}

// The marker 2147483647 held in a single-precision field reads back as 2147483648, so values
// from the marker up count as the marker.
QString dashesOrMoney(const TListTextContext& c, double v)
{
    if (FloatEq(v, kMarker) || v >= kMarker)
        return Format(u"%13s", {QStringLiteral("----------")});
    return Format(u"%13s", {money(c, v)});
}

} // namespace

// The key is the column position in ResultRowTexts with the technical column present, so moving a
// column there means renumbering here. Column 5, realised profit, has no case and is served by the
// default, together with the painted columns 3 and 9 and unknown keys.
double ResultSortValue(const RuleResult& r, int key)
{
    switch (key) {
    case 0:
        return r.Rank;
    case 1:
        return r.Technical;
    case 2:
        return r.Parameter;
    case 4:
        return r.AvgInvestment;
    case 6:
        return r.GrossProfit;
    case 7:
        return r.GrossLoss;
    case 8:
        return r.ProfitRate;
    case 10:
        return r.TradeCount;
    case 11:
        return r.WinCount;
    case 12:
        return r.LossCount;
    case 13:
        return r.WinRate;
    case 14:
        return r.TechRank;
    case 15:
        return r.AvgRise;
    case 16:
        return r.AvgFall;
    case 17:
        return r.AvgChange;
    case 18:
        return r.LargestGain;
    case 19:
        return r.LargestLoss;
    case 20:
        return r.AvgGain;
    case 21:
        return r.AvgLoss;
    case 22:
        return r.PayoffRatio;
    case 23:
        return r.AvgHoldWins;
    case 24:
        return r.AvgHoldLosses;
    default:
        return r.RealisedProfit;
    }
}

double TechnicalSortValue(const RuleResult& r, int key) { return ResultSortValue(r, technicalToResultKey(key)); }

void SortResultList(std::vector<RuleResult>& list, int first, int last, int key, bool descending)
{
    sortRange(list, first, last, descending, [key](const RuleResult& r) { return ResultSortValue(r, key); });
}

void SortTechnicalList(std::vector<RuleResult>& list, int first, int last, int key, bool descending)
{
    SortResultList(list, first, last, technicalToResultKey(key), descending);
}

// Afterwards the used records fill slots 1 to the returned count in their old order, and the slots
// behind them are reset to a default record. The list must have its slot 0, because the work
// starts at begin() + 1.
int CompactResults(std::vector<RuleResult>& list)
{
    const auto end =
        std::stable_partition(list.begin() + 1, list.end(), [](const RuleResult& r) { return !r.empty(); });
    const int used = static_cast<int>(end - (list.begin() + 1));
    for (auto it = end; it != list.end(); ++it)
        *it = RuleResult{};
    return used;
}

// Refines the order of the records that tie for the best profit and leaves later ties as the
// profit sort put them. Each stage sorts just the leading run still tied: by win rate, then win
// count, both descending, then parameter ascending. With profits 500 500 500 300 and win rates 60
// 60 40, slots 1..3 are sorted by rate and slots 1..2 go on to the win count.
void OrderLeadingGroup(std::vector<RuleResult>& list, int count, bool technicalKeys)
{
    count = std::min(count, static_cast<int>(list.size()) - 1);
    if (count < 1)
        return;
    (void)technicalKeys; // both tables name the same fields here
    SortResultList(list, 1, count, kKeyRealised, true);
    // Gives the length of the run of equal neighbours that starts at slot 1; a result of 1 means
    // the first record stands alone and nothing is left to settle.
    const auto lead = [&](auto same) {
        int k = 1;
        while (k < count && same(list[static_cast<size_t>(k)], list[static_cast<size_t>(k + 1)]))
            ++k;
        return k;
    };
    const auto eqProfit = [](const RuleResult& a, const RuleResult& b) {
        return FloatEq(a.RealisedProfit, b.RealisedProfit);
    };
    // Includes the profit test, so that the run cannot reach past the profit tie into a record
    // that happens to share the win rate; eqWins builds on this in the same way.
    const auto eqRate = [&](const RuleResult& a, const RuleResult& b) {
        return eqProfit(a, b) && FloatEq(a.WinRate, b.WinRate);
    };
    const auto eqWins = [&](const RuleResult& a, const RuleResult& b) {
        return eqRate(a, b) && a.WinCount == b.WinCount;
    };
    const int run1 = lead(eqProfit);
    if (run1 < 2)
        return;
    SortResultList(list, 1, run1, kKeyWinRate, true);
    const int run2 = lead(eqRate);
    if (run2 < 2)
        return;
    SortResultList(list, 1, run2, kKeyWinCount, true);
    const int run3 = lead(eqWins);
    if (run3 < 2)
        return;
    SortResultList(list, 1, run3, kKeyParameter, false);
}

// Sorts work itself, so slot numbers taken from it earlier no longer hold after this call.
// Matching records land in techList from slot 1 in order of falling profit. A techList of size 5
// takes at most 4 of them, the best ones, and the slots left over are cleared.
int SelectTechnicalResults(std::vector<RuleResult>& work, int t, std::vector<RuleResult>& techList)
{
    SortResultList(work, 1, static_cast<int>(work.size()) - 1, kKeyRealised, true);
    size_t n = 0;
    for (size_t k = 1; k < work.size(); ++k)
        if (!work[k].empty() && work[k].Technical == t && n + 1 < techList.size())
            techList[++n] = work[k];
    for (size_t k = n + 1; k < techList.size(); ++k)
        techList[k] = RuleResult{};
    return static_cast<int>(n);
}

// Gives equal profits the same rank and skips the ranks they use up. For profits 500, 500, 300 of
// one technical, the first adds run 1 to rank 0 and gets 1, the second raises run to 2 and keeps
// 1, and the third adds 2 and gets 3. Work is left reordered.
void ComputeTechnicalRanks(std::vector<RuleResult>& work, TTechnicalRankTable& table)
{
    const int last = static_cast<int>(work.size()) - 1;
    // One sort serves every technical: ranks read only the profits, which ties share.
    SortResultList(work, 1, last, kKeyRealised, true);
    std::array<double, kTechnicals + 1> previous;
    // No ordinary profit equals this start value, so the first record of a technical takes the
    // branch that moves its rank from 0 to 1.
    previous.fill(-kMarker);
    std::array<int, kTechnicals + 1> rank{}, run;
    run.fill(1);
    for (int k = 1; k <= last; ++k) {
        const RuleResult& r = work[static_cast<size_t>(k)];
        const int t = r.Technical;
        if (r.empty() || t < 1 || t > kTechnicals)
            continue;
        if (FloatEq(r.RealisedProfit, previous[static_cast<size_t>(t)])) {
            ++run[static_cast<size_t>(t)];
        } else {
            rank[static_cast<size_t>(t)] += run[static_cast<size_t>(t)];
            run[static_cast<size_t>(t)] = 1;
        }
        previous[static_cast<size_t>(t)] = r.RealisedProfit;
        // A record with a parameter beyond the table still counts towards the ranks of those after
        // it; it just gets no entry. The cap keeps the rank inside 16 bits.
        if (r.Parameter <= kMaxParameter)
            table[static_cast<size_t>(t)][r.Parameter] =
                static_cast<uint16_t>(std::min(rank[static_cast<size_t>(t)], 65535));
    }
    // The technical lists start from the order that one sort per technical leaves. Sorting a
    // sorted list moves its ties the same way each time, so that order is the one move of the
    // second sort, made once on the keys and repeated on indices.
    if (last < 2)
        return;
    std::vector<float> keys(static_cast<size_t>(last));
    for (int k = 0; k < last; ++k)
        keys[static_cast<size_t>(k)] = work[static_cast<size_t>(k + 1)].RealisedProfit;
    std::vector<int> step(static_cast<size_t>(last));
    for (int k = 0; k < last; ++k)
        step[static_cast<size_t>(k)] = k;
    // Must stay std::sort with the same comparison on the same values as SortResultList: the index
    // order stands for the moves that function would make, and a stable sort would leave ties
    // where they are.
    std::sort(step.begin(), step.end(), [&](int x, int y) {
        return double(keys[static_cast<size_t>(x)]) > double(keys[static_cast<size_t>(y)]);
    });
    std::vector<int> from = step, next(static_cast<size_t>(last));
    // Composes the single move with itself. The sort at the top was the first one and from already
    // holds the second, so the loop adds the remaining kTechnicals - 2. If step swaps two tied
    // records, one more round puts them back.
    for (int repeat = 2; repeat < kTechnicals; ++repeat) {
        for (int k = 0; k < last; ++k)
            next[static_cast<size_t>(k)] = from[static_cast<size_t>(step[static_cast<size_t>(k)])];
        from.swap(next);
    }
    std::vector<RuleResult> sorted(static_cast<size_t>(last));
    // from holds positions counted from 0, hence the + 1 for the unused slot. The records go
    // through a second vector because copying in place would overwrite some that are still to be
    // read.
    for (int k = 0; k < last; ++k)
        sorted[static_cast<size_t>(k)] = work[static_cast<size_t>(from[static_cast<size_t>(k)] + 1)];
    std::copy(sorted.begin(), sorted.end(), work.begin() + 1);
}

// Works on the finished text: takes off the sign, groups the whole part, then joins sign, whole
// part and fraction again. The text -1234567.50 becomes ▲1,234,567.50.
QString FormatYenAmount(int held, int shown, double value)
{
    const QString text = FormatScaledFloat(held, shown, value).trimmed();
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot);
    const bool negative = whole.startsWith(u'-');
    // The minus has to go before the grouping, which counts characters: -123 would otherwise
    // become -,123.
    if (negative)
        whole.remove(0, 1);
    // Goes from right to left, so that an inserted comma does not shift the positions still to
    // come: 1234567 gets one at 4, then one at 1.
    for (qsizetype k = whole.size() - 3; k > 0; k -= 3)
        whole.insert(k, u',');
    return (negative ? QStringLiteral("▲") : QString()) + whole + fraction;
}

QString FormatYenAmount(double value) { return FormatYenAmount(0, 0, value); }

QString BarUnitWord(TBarKind kind)
{
    switch (kind) {
    case TBarKind::Day:
        return QStringLiteral("日");
    case TBarKind::Week:
        return QStringLiteral("週");
    case TBarKind::Month:
        return QStringLiteral("月");
    default:
        return QStringLiteral("本");
    }
}

// Turns the stored whole-number parameter into the value it stands for. Technical 8 counts in
// fifths of a percent, so 15 reads 3.00％, with a minus in mode 0; technical 12 counts in steps of
// 0.02 from 2, so 12 reads 0.200. The 8 case trims first so that the minus sits next to the
// digits.
QString ParameterText(int t, int p, int mode)
{
    switch (t) {
    case 8: {
        QString s = Format(u"%7.2f", {p / 5.0}).trimmed();
        if (mode == 0)
            s = u'-' + s;
        return Format(u"%7s", {s}) + QStringLiteral("％");
    }
    case 11:
        return Format(u"%7d", {p}) + QStringLiteral("本");
    case 12:
        return Format(u"%7.3f", {(p - 2) * 0.02});
    case 15:
        return Format(u"%7d", {p}) + QStringLiteral("％");
    default:
        return Format(u"%7d", {p});
    }
}

// Uses the same scaling as ParameterText but mostly narrower fields; a change to a technical's
// scale has to be made in both.
QString BestParameterText(int t, int p, int mode)
{
    switch (t) {
    case 8: {
        const QString s = mode == 0 ? u'-' + Format(u"%7.2f", {p / 5.0}) : Format(u"%5.2f", {p / 5.0});
        return Format(u"%7s", {s}) + QStringLiteral("％");
    }
    case 11:
        return Format(u"%5d", {p}) + QStringLiteral("本");
    case 12:
        return Format(u"%7.3f", {(p - 2) * 0.02});
    case 15:
        return Format(u"%5d", {p}) + QStringLiteral("％");
    default:
        return Format(u"%5d", {p});
    }
}

// The rate is the profit as a percentage of the average entry amount: entries of 100000 and 300000
// average 200000, and a profit of 10000 gives 5. Without trades the default result is returned,
// which also avoids dividing by zero; an average of 0 gives rate 0.
TInvestment AverageInvestment(const TradeList& trades, double realised)
{
    TInvestment out;
    if (trades.count() == 0)
        return out;
    double sum = 0;
    for (const TradeEntry& e : trades.Trades)
        sum += e.EntryAmount;
    out.Average = sum / trades.count();
    out.Rate = out.Average != 0 ? realised / out.Average * 100 : 0;
    return out;
}

// 3 wins and 1 loss give 75%. Losses without a win give -100 rather than 0, which keeps them apart
// from the case with no trades at all.
QString BestWinPercentText(int w, int l)
{
    double v = 0;
    if (w > 0 && l > 0)
        v = double(w) / (w + l) * 100;
    else if (w > 0)
        v = 100;
    else if (l > 0)
        v = -100;
    return Format(u"%5.0f", {v}) + u'%';
}

// Builds 25 texts, or 24 when the technical name is left out. Painted columns still get an empty
// string, because the positions serve as sort keys in ResultSortValue and, one lower from the
// parameter on, in TechnicalSortValue.
QStringList ResultRowTexts(const RuleResult& r, bool all, double rate, const TListTextContext& c)
{
    QStringList s;
    s.reserve(25);
    s << Format(u"%4d", {r.Rank});
    if (all)
        s << TechnicalName(r.Technical);
    s << ParameterText(r.Technical, r.Parameter, c.Mode);
    s << QString(); // the chart icon is painted
    // Rounds to whole yen by printing without decimals and reading the number back, so the amount
    // shown has no fraction of its own.
    const int32_t average = StrToIntZero(Format(u"%.0f", {double(r.AvgInvestment)}));
    s << Format(u"%13s", {money(c, average)});
    const char16_t* wide = all ? u"%14s" : u"%13s";
    s << Format(wide, {money(c, r.RealisedProfit)});
    s << Format(wide, {money(c, r.GrossProfit)});
    // The loss is handled as a positive amount, so the ▲ is added here; a loss of zero goes
    // without it.
    s << Format(u"%13s",
                {FloatIsZero(r.GrossLoss) ? money(c, r.GrossLoss) : QStringLiteral("▲") + money(c, r.GrossLoss)});
    s << Format(u"%5.1f", {rate}) + u'%';
    s << QString(); // the bar is painted
    s << Format(u"%6d", {r.TradeCount}) << Format(u"%6d", {r.WinCount}) << Format(u"%6d", {r.LossCount});
    s << Format(all ? u"%5.2f" : u"%5.1f", {double(r.WinRate)});
    s << Format(u"%4d", {r.TechRank});
    s << Format(u"%6.2f", {double(r.AvgRise)}) << Format(u"%6.2f", {double(r.AvgFall)})
      << Format(u"%6.2f", {double(r.AvgChange)});
    s << dashesOrMoney(c, r.LargestGain) << dashesOrMoney(c, r.LargestLoss);
    s << dashesOrMoney(c, r.AvgGain) << dashesOrMoney(c, r.AvgLoss);
    s << (r.PayoffRatio >= kMarker || FloatEq(r.PayoffRatio, kMarker) ? Format(u"%6s", {QStringLiteral("----")})
                                                                      : Format(u"%6.2f", {double(r.PayoffRatio)}));
    const QString unit = BarUnitWord(c.Kind);
    s << Format(u"%6d", {r.AvgHoldWins}) + unit << Format(u"%6d", {r.AvgHoldLosses}) + unit;
    return s;
}

namespace {

// The caller sets both maxima to 0 first, so negative values do not count. Marker values are left
// out, because a single one would dwarf the real amounts.
void widenMaxima(const RuleResult& r, double& maxProfit, double& maxLoss)
{
    const auto counts = [](double v) { return !FloatEq(v, kMarker) && !FloatEq(v, -kMarker); };
    if (r.GrossProfit > maxProfit && counts(r.GrossProfit))
        maxProfit = r.GrossProfit;
    if (r.GrossLoss > maxLoss && counts(r.GrossLoss))
        maxLoss = r.GrossLoss;
}

// Slot of each (technical, parameter) in a list: the first match of slots 1..last; 0 for none.
std::vector<int> slotIndex(const std::vector<RuleResult>& list, int last)
{
    std::vector<int> index(static_cast<size_t>((kTechnicals + 1) * (kMaxParameter + 1)), 0);
    last = std::min(last, static_cast<int>(list.size()) - 1);
    // Runs backwards so that the lowest slot is written last and wins when a rule occurs twice. 0
    // can mean "none" because slot 0 holds no record.
    for (int k = last; k >= 1; --k) {
        const RuleResult& r = list[static_cast<size_t>(k)];
        if (r.Technical >= 1 && r.Technical <= kTechnicals && r.Parameter >= 1 && r.Parameter <= kMaxParameter)
            index[static_cast<size_t>(r.Technical * (kMaxParameter + 1) + r.Parameter)] = k;
    }
    return index;
}

// Repeats the range test of slotIndex; without it a record with an odd technical or parameter
// would read a wrong cell or leave the table.
int indexOf(const std::vector<int>& index, const RuleResult& r)
{
    if (r.Technical < 1 || r.Technical > kTechnicals || r.Parameter < 1 || r.Parameter > kMaxParameter)
        return 0;
    return index[static_cast<size_t>(r.Technical * (kMaxParameter + 1) + r.Parameter)];
}

} // namespace

// Fills in what the result list shows beyond the raw results, and leaves the row count and the
// counts per technical in st. st.TechRanks must be filled beforehand, since missing ranks are
// taken from it. Empty slots are skipped, not removed.
void PrepareResultList(std::vector<RuleResult>& list, std::vector<RuleResult>& work, const TTradeLookup& trades,
                       TResultViewState& st)
{
    st.ListMaxProfit = st.ListMaxLoss = 0;
    // One table lookup per record replaces a search through work. The slots stay valid because
    // work is not reordered in this function.
    const std::vector<int> index = slotIndex(work, static_cast<int>(work.size()) - 1);
    int rows = 0;
    for (size_t k = 1; k < list.size(); ++k) {
        RuleResult& r = list[k];
        if (r.empty())
            continue;
        widenMaxima(r, st.ListMaxProfit, st.ListMaxLoss);
        ++rows;
        const TInvestment inv = AverageInvestment(trades(r.Technical, r.Parameter), r.RealisedProfit);
        r.AvgInvestment = static_cast<float>(inv.Average);
        r.ProfitRate = static_cast<float>(inv.Rate);
        // Copies the investment figures back to the same rule in work, so that records later
        // picked from work carry them too.
        if (const int slot = indexOf(index, r)) {
            work[static_cast<size_t>(slot)].AvgInvestment = r.AvgInvestment;
            work[static_cast<size_t>(slot)].ProfitRate = r.ProfitRate;
        }
        if (r.TechRank == 0 && r.Technical <= kTechnicals && r.Parameter <= kMaxParameter)
            r.TechRank = st.TechRanks[r.Technical][r.Parameter];
    }
    st.ResultRows = rows;
    st.TechnicalResultCounts.fill(0);
    for (size_t k = 1; k < work.size(); ++k)
        if (!work[k].empty() && work[k].Technical >= 1 && work[k].Technical <= kTechnicals)
            ++st.TechnicalResultCounts[work[k].Technical];
}

// Call it after PrepareResultList: st.ResultRows limits the part of resultList that is indexed,
// which also means its records must lie in slots 1 to ResultRows without gaps.
void PrepareTechnicalList(const std::vector<RuleResult>& resultList, const TTradeLookup& trades, TResultViewState& st)
{
    CompactResults(st.TechnicalList);
    st.OneMaxProfit = st.OneMaxLoss = 0;
    const std::vector<int> index = slotIndex(resultList, st.ResultRows);
    int rows = 0;
    for (size_t k = 1; k < st.TechnicalList.size(); ++k) {
        RuleResult& r = st.TechnicalList[k];
        if (r.empty())
            continue;
        widenMaxima(r, st.OneMaxProfit, st.OneMaxLoss);
        ++rows;
        r.AvgInvestment =
            static_cast<float>(AverageInvestment(trades(r.Technical, r.Parameter), r.RealisedProfit).Average);
        // TechRank has the opposite meaning in this list. Here it takes the rule's Rank among all
        // results, while PrepareResultList fills it with the rank within the technical. A rule not
        // found in resultList keeps 0.
        if (r.TechRank == 0)
            if (const int slot = indexOf(index, r))
                r.TechRank = resultList[static_cast<size_t>(slot)].Rank;
    }
    st.TechnicalRows = rows;
}

// Puts the rank within technical t into Rank before sorting. The sort reads profit, win rate, win
// count and parameter but not Rank, so the two steps do not affect each other; a t out of range
// just leaves the ranks as they were.
void OrderTechnicalResults(int t, TResultViewState& st)
{
    for (size_t k = 1; k < st.TechnicalList.size(); ++k) {
        RuleResult& r = st.TechnicalList[k];
        if (!r.empty() && t >= 1 && t <= kTechnicals && r.Parameter <= kMaxParameter)
            r.Rank = st.TechRanks[static_cast<size_t>(t)][r.Parameter];
    }
    // Empty slots sort among the rest; the filler drops them keeping the order.
    OrderLeadingGroup(st.TechnicalList, static_cast<int>(st.TechnicalList.size()) - 1, true);
}

// Tags 0 to 3 cap the list at 10, 30, 50 or 100, other tags show everything. The count is one more
// than the results shown and at least 2: tag 1 with 12 results gives 13, no results give 2.
int ResultListRowCount(int tag, int results)
{
    static constexpr int kLimits[4] = {10, 30, 50, 100};
    const int n = tag >= 0 && tag < 4 ? kLimits[tag] : results;
    return std::max(2, std::min(n, results) + 1);
}

// Leaves out 3 and 9, the painted icon and bar. The technical table below lacks the name column,
// so its gaps are 2 and 8.
bool ResultListColumnSorts(int c) { return (c >= 0 && c <= 2) || (c >= 4 && c <= 8) || (c >= 10 && c <= 24); }

bool TechnicalListColumnSorts(int c) { return c == 0 || c == 1 || (c >= 3 && c <= 7) || (c >= 9 && c <= 23); }

// Sorts by the chosen column, then settles ties by technical and after that by parameter, both
// ascending whatever the direction. On column 10, three rules with 12 trades each, (5, 3), (2, 9)
// and (2, 4) as technical and parameter, end up as (2, 4), (2, 9), (5, 3).
void SortResultListByColumn(std::vector<RuleResult>& list, int count, int column, bool descending)
{
    // The clamp also protects sortRuns, which reads slots up to count without a check of its own.
    count = std::min(count, static_cast<int>(list.size()) - 1);
    if (count < 1)
        return;
    SortResultList(list, 1, count, column, descending);
    const auto byParameter = [&](int i, int j) { SortResultList(list, i, j, kKeyParameter, false); };
    const auto byTechnical = [&](int i, int j) { SortResultList(list, i, j, kKeyTechnical, false); };
    if (column == 1)
        sortRuns(
            list, count, [](const RuleResult& a, const RuleResult& b) { return a.Technical == b.Technical; },
            byParameter);
    // Has to come before the tie passes, since it changes which records are neighbours and so
    // where the runs lie.
    if (column == kKeyPayoff)
        ratioMarkersLast(list, count, ResultSortValue, column);
    // Columns 0 to 2 look for ties in the realised profit instead of in the column itself.
    const int field = column <= 2 ? kKeyRealised : column;
    sortRuns(
        list, count,
        [field](const RuleResult& a, const RuleResult& b) {
            return FloatEq(ResultSortValue(a, field), ResultSortValue(b, field));
        },
        byTechnical);
    if (column == 2 || column == kKeyTechRank)
        return;
    const int field2 = column <= 1 ? kKeyRealised : column;
    // The runs now need the same technical as well, so this pass orders parameters without undoing
    // the technical order just made.
    sortRuns(
        list, count,
        [field2](const RuleResult& a, const RuleResult& b) {
            return a.Technical == b.Technical && FloatEq(ResultSortValue(a, field2), ResultSortValue(b, field2));
        },
        byParameter);
}

// The list holds one technical, so the parameter alone settles ties, ascending in both directions.
// When the parameter is the sorted column itself there is nothing left to settle.
void SortTechnicalListByColumn(std::vector<RuleResult>& list, int count, int column, bool descending)
{
    count = std::min(count, static_cast<int>(list.size()) - 1);
    if (count < 1)
        return;
    SortTechnicalList(list, 1, count, column, descending);
    if (column == kOneKeyPayoff)
        ratioMarkersLast(list, count, TechnicalSortValue, column);
    if (column == 1)
        return;
    // Keys here are numbered for the technical table and must be read through TechnicalSortValue.
    // The tie sort below goes to SortResultList directly and therefore takes a key of the other
    // numbering.
    const int field = column == 0 ? kOneKeyRealised : column;
    sortRuns(
        list, count,
        [field](const RuleResult& a, const RuleResult& b) {
            return FloatEq(TechnicalSortValue(a, field), TechnicalSortValue(b, field));
        },
        [&](int i, int j) { SortResultList(list, i, j, kKeyParameter, false); });
}

// ---- signal rankings ----

int32_t SignalRankingRecord::i32(int off) const { return le::get<int32_t>(Bytes.data(), off); }
// Offsets count bytes within the record. Several fields, such as the floats at 18 and 22, do not
// lie on a multiple of four, so they are read through le::get instead of a cast pointer.
uint16_t SignalRankingRecord::u16(int off) const { return le::get<uint16_t>(Bytes.data(), off); }
float SignalRankingRecord::f32(int off) const { return le::get<float>(Bytes.data(), off); }
void SignalRankingRecord::setI32(int off, int32_t v) { le::put<int32_t>(Bytes.data(), off, v); }
void SignalRankingRecord::setU16(int off, uint16_t v) { le::put<uint16_t>(Bytes.data(), off, v); }
void SignalRankingRecord::setF32(int off, float v) { le::put<float>(Bytes.data(), off, v); }

QString SignalRankingRecord::CodeText() const { return fromSjis(reinterpret_cast<const char*>(Bytes.data() + 128), 4); }

QString SignalRankingRecord::FileName() const
{
    // Drops blanks and control bytes anywhere in the 12-byte field, not just at its end. This
    // cannot split a double-byte character, because the second byte in Shift-JIS is 0x40 or
    // higher.
    QByteArray kept;
    for (int k = 114; k < 126; ++k)
        if (Bytes[static_cast<size_t>(k)] > 0x20)
            kept.append(static_cast<char>(Bytes[static_cast<size_t>(k)]));
    return fromSjis(kept);
}

QByteArray SignalRankingRecord::ShownName() const
{
    // The length byte is capped at the 12 bytes of the field, so a larger value cannot pull in
    // bytes after 144.
    const int n = std::min<int>(Bytes[132], 12);
    return QByteArray(reinterpret_cast<const char*>(Bytes.data() + 133), n);
}

void SignalRankingRecord::setShownName(const QString& name)
{
    const QByteArray b = toSjis(name).left(12);
    // Clears the length byte and all 12 name bytes first, so a shorter name leaves no rest of the
    // old one: a 10-byte name sets the length to 10 and leaves bytes 143 and 144 at zero.
    std::fill(Bytes.begin() + 132, Bytes.begin() + 145, uint8_t{0});
    Bytes[132] = static_cast<uint8_t>(b.size());
    std::memcpy(Bytes.data() + 133, b.constData(), static_cast<size_t>(b.size()));
}

// Steps down by 5 per item: item 1 gives 95, item 4 gives 80, item 18 gives 10. Kind 6 gets the
// negative of that. Item 0 and items out of range give 0.
int RankingWinRateThreshold(int kind, int item)
{
    if (item < 0 || item > 18)
        return 0;
    const int v = item == 0 ? 0 : 100 - 5 * item;
    return kind == 6 ? -v : v;
}

// Item 0 lists everything of a valid kind. Otherwise the win rate must reach the threshold, and
// kinds 5 and 6 have a second way in. With item 4, kind 5 also accepts a value of 80 or more at
// offset 54, and kind 6 a value of -80 or less at offset 58.
bool RankingRecordListed(int kind, int item, const SignalRankingRecord& r)
{
    if (kind < 1 || kind > kRankingKinds)
        return false;
    if (item == 0)
        return true;
    const int t = RankingWinRateThreshold(kind, item);
    const double winRate = r.f32(44);
    // The threshold is negative for this kind, so the win rate is held against its absolute value
    // while the fall is compared with it as it stands.
    if (kind == 6) // mirrors kind 5: the falls are negative
        return FloatGE(winRate, std::abs(t)) || FloatLE(r.f32(58), t);
    return FloatLE(t, winRate) || (kind == 5 && FloatLE(t, r.f32(54)));
}

QString RankingTimingText(int technical, int which)
{
    // Rows follow the technical numbers from 1, so technical 3 uses row 2, and which picks the
    // column. RankingRowTexts puts its own texts in place of row 13 for technical 14 in mode 1.
    static const char16_t* kTexts[16][2] = {
        {u"株価が移動平均超える", u"株価が移動平均割れる"}, {u"ＲＳＩが30％以下    ", u"ＲＳＩが80％以上    "},
        {u"株価が基準線超える  ", u"株価が基準線割れる  "}, {u"ＳＲＶ％Ｋが20％以下", u"ＳＲＶ％Ｋが80％以上"},
        {u"ＳＲＶ％Ｄが20％以下", u"ＳＲＶ％Ｄが80％以上"}, {u"ＲＣＩが－80％以下  ", u"ＲＣＩが80％以上    "},
        {u"株価が＋2σ超える   ", u"株価が中心線割れる  "},  {u"株価が5日線割れる   ", u"株価が5日線超える   "},
        {u"+DIが-DIを超える    ", u"+DIが-DIを割れる    "}, {u"ＶＲが50％以下      ", u"ＶＲが200％以上     "},
        {u"新値足が陽転        ", u"新値足が陰転        "}, {u"パラボリックが陽転  ", u"パラボリックが陰転  "},
        {u"株価がEMAを超える   ", u"株価がEMAを割れる   "}, {u"株価がHバンド超える ", u"株価が中間線割れる  "},
        {u"％カギ足の陽転      ", u"％カギ足の陰転      "}, {u"サイコロが25％以下  ", u"サイコロが75％以上  "},
    };
    if (technical < 1 || technical > 16 || which < 0 || which > 1)
        return {};
    return QString::fromUtf16(kTexts[technical - 1][which]);
}

// Maps a key to a field of the raw record. Whole numbers and floats alike fit a double exactly, so
// one comparison serves them all. Key 2, the name, has no number and is handled in
// SortRankingRecords before this is reached; here it would fall to the default field at 22.
double RankingSortValue(const SignalRankingRecord& r, int key)
{
    switch (key) {
    case 0:
        return r.i32(4);
    case 1:
        return r.i32(8);
    case 3:
        return r.u16(12);
    case 4:
        return r.u16(14);
    case 5:
        return r.u16(16);
    case 7:
        return r.f32(18);
    case 9:
        return r.f32(30);
    case 10:
        return r.f32(26);
    case 11:
        return r.f32(34);
    case 13:
        return r.u16(38);
    case 14:
        return r.u16(40);
    case 15:
        return r.u16(42);
    case 16:
        return r.f32(44);
    case 17:
        return r.u16(48);
    case 18:
        return r.f32(54);
    case 19:
        return r.f32(58);
    case 20:
        return r.f32(62);
    case 21:
        return r.f32(66);
    case 22:
        return r.f32(70);
    case 23:
        return r.f32(74);
    case 24:
        return r.f32(78);
    case 25:
        return r.f32(82);
    case 26:
        return r.i32(86);
    case 27:
        return r.i32(90);
    case 28:
        return r.u8(95);
    case 29:
        return r.i32(0);
    case 30:
        return r.f32(96);
    case 31:
        return r.f32(100);
    case 32:
        return r.f32(104);
    case 33:
        return r.f32(108);
    case 34:
        return r.u16(112);
    default:
        return r.f32(22);
    }
}

namespace {

QByteArray nameKey(const SignalRankingRecord& r)
{
    // An empty name sorts as twelve dashes, which puts it before names that begin with a digit, a
    // Latin letter or a double-byte character.
    const QByteArray n = r.ShownName();
    return n.isEmpty() ? QByteArray("------------") : n;
}

bool nameLess(const QByteArray& a, const QByteArray& b)
{
    // Compares the bytes as unsigned. Where char is signed, Shift-JIS lead bytes from 0x81 up
    // would be negative and come before plain ASCII.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

} // namespace

// first and last count from 1, but this vector has no unused slot: record 1 is element 0. Sorting
// by name uses the bytes that RankingRowTexts stores in the record, so the rows should be built
// before names are sorted.
void SortRankingRecords(std::vector<SignalRankingRecord>& records, int first, int last, int key, bool descending)
{
    first = std::max(first, 1);
    last = std::min(last, static_cast<int>(records.size()));
    if (last <= first)
        return;
    const auto b = records.begin() + (first - 1), e = records.begin() + last;
    if (key == 2) {
        // Swapping the two sides for descending, rather than negating the result, keeps this a
        // valid ordering, and equal names keep their order in both directions.
        std::stable_sort(b, e, [descending](const SignalRankingRecord& x, const SignalRankingRecord& y) {
            return descending ? nameLess(nameKey(y), nameKey(x)) : nameLess(nameKey(x), nameKey(y));
        });
        return;
    }
    std::sort(b, e, [key, descending](const SignalRankingRecord& x, const SignalRankingRecord& y) {
        return descending ? RankingSortValue(x, key) > RankingSortValue(y, key)
                          : RankingSortValue(x, key) < RankingSortValue(y, key);
    });
}

// Builds 22 texts whose positions RankingColumnKey maps to sort keys, so the two must change
// together. It also writes to the record: the shown name is stored there for the name sort.
QStringList RankingRowTexts(SignalRankingRecord& r, int mode, const std::function<QString(int)>& nameOf)
{
    QStringList s;
    s.reserve(22);
    QString market = ScreeningMarketName(r.MarketDigit());
    if (market.isEmpty())
        market = QStringLiteral("    ");
    s << Format(u"%5s", {market});
    s << Format(u"%5s", {r.CodeText()});
    // The lookup gets the low 16 bits of the code. Without a lookup function, or when it gives an
    // empty name, the name from the record itself is used.
    QString name = nameOf ? nameOf(r.CodeNumber() & 0xFFFF) : QString();
    if (name.isEmpty())
        name = r.FileName();
    const QString shown = Format(u"%13s", {name});
    r.setShownName(shown);
    s << shown;
    const RuleResult rr = r.Result();
    s << Format(u"%15s", {TechnicalName(rr.Technical)});
    s << ParameterText(rr.Technical, rr.Parameter, mode);
    s << QString();
    s << (r.Signal() == 1 ? Format(u"%5s", {QStringLiteral("●")}) : QStringLiteral("待ち"));
    for (int off : {44, 54, 58, 62})
        s << Format(u"%7.2f", {double(r.f32(off))});
    for (int off : {38, 40, 42})
        s << Format(u"%5d", {r.u16(off)});
    const double ratio = r.f32(82);
    s << (ratio >= kMarker || FloatEq(ratio, kMarker) ? Format(u"%5s", {QStringLiteral("----")})
                                                      : Format(u"%5.2f", {ratio}));
    const int d = r.Decimals();
    // arg() replaces the lowest numbered marker, so %1 takes the number of decimals while %9
    // survives as the field width: d = 2 gives %9.2f.
    s << Format(QStringLiteral("%9.%1f").arg(d), {double(r.f32(100))});
    s << Format(QStringLiteral("%6.%1f").arg(d), {double(r.f32(104))});
    s << Format(u"%9.0f", {double(r.f32(108))});
    s << Format(u"%6d", {r.u16(112)});
    const double current = r.f32(96);
    s << (current >= kMarker || FloatEq(current, kMarker) ? Format(u"%5s", {QStringLiteral("----")})
                                                          : Format(u"%10.2f", {current}));
    if (mode == 1 && rr.Technical == 14) {
        s << QStringLiteral(" 株価が中間線越える  ") << QStringLiteral(" 株価がLバンドを割込");
    } else {
        s << Format(u"%21s", {RankingTimingText(rr.Technical, 0)});
        s << Format(u"%21s", {RankingTimingText(rr.Technical, 1)});
    }
    return s;
}

// Joins code and market digit as text: code 7203 with digit 1 gives 72031. A result above 99999,
// such as 130001 from code 13000, gives -1, as does a negative code. The 64-bit type holds such
// longer results until they are rejected.
int RankingHighlightKey(const SignalRankingRecord& r)
{
    if (r.CodeNumber() < 0)
        return -1;
    const qlonglong key = (QString::number(r.CodeNumber()) + QString::number(r.MarketDigit())).toLongLong();
    return key >= 0 && key <= 99999 ? static_cast<int>(key) : -1;
}

QString RankingCountLabel(int32_t date, int count)
{
    // Padding to eight characters keeps month and day at positions 4 and 6: 20240315 with 12
    // records starts with 03月15日 and ends with the count, four wide.
    const QString d = Format(u"%8d", {date});
    return d.mid(4, 2) + QStringLiteral("月") + d.mid(6, 2) + QStringLiteral("日大引") + Format(u"%4d", {count}) +
           QStringLiteral("件");
}

// Translates a column of RankingRowTexts into a key of RankingSortValue. The two timing texts
// depend on the technical, so columns 20 and 21 share key 4 with column 3. Columns 4, 5 and 19
// give -1, which SortRankingByColumn takes as "leave the order alone".
int RankingColumnKey(int column)
{
    switch (column) {
    case 0:
        return 1;
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
    case 20:
    case 21:
        return 4;
    case 6:
        return 28;
    case 7:
        return 16;
    case 8:
        return 18;
    case 9:
        return 19;
    case 10:
        return 20;
    case 11:
        return 13;
    case 12:
        return 14;
    case 13:
        return 15;
    case 14:
        return 25;
    case 15:
        return 31;
    case 16:
        return 32;
    case 17:
        return 33;
    case 18:
        return 34;
    default:
        return -1;
    }
}

void SortRankingByColumn(std::vector<SignalRankingRecord>& records, int column, bool descending)
{
    const int key = RankingColumnKey(column);
    const int n = static_cast<int>(records.size());
    if (key < 0 || n < 2)
        return;
    SortRankingRecords(records, 1, n, key, descending);
    // Ties get settled for the win rate alone; on the other number columns the order of equal
    // records is whatever std::sort leaves.
    if (key != 16)
        return;
    // Tie passes of the win rate: each over the runs equal in every key before it.
    struct Pass {
        int key;
        bool descending;
    };
    // The first four passes put the larger value first whatever the direction, while the last two,
    // on the fields at 14 and 16, follow the direction of the chosen column.
    const Pass passes[] = {{13, true}, {14, true}, {15, true}, {25, true}, {4, descending}, {5, descending}};
    std::vector<int> equalKeys = {16};
    for (const Pass& p : passes) {
        int i = 1;
        while (i < n) {
            int j = i;
            // Positions count from 1 as in SortRankingRecords, hence the - 1. Two records belong
            // together when they agree in the win rate and in the keys of the passes already done.
            const auto same = [&](int a, int b) {
                for (int k : equalKeys)
                    if (!FloatEq(RankingSortValue(records[static_cast<size_t>(a - 1)], k),
                                 RankingSortValue(records[static_cast<size_t>(b - 1)], k)))
                        return false;
                return true;
            };
            while (j < n && same(i, j + 1))
                ++j;
            if (j > i)
                SortRankingRecords(records, i, j, p.key, p.descending);
            i = j + 1;
        }
        // Added after its pass, not before: the pass has to see records that still differ in this
        // key, and the next one must stay within those that agree in it.
        equalKeys.push_back(p.key);
    }
}

} // namespace qv::sim
