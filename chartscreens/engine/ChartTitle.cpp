/*
 * Formats the title line, order book, execution rows and detail panel size from values read out of
 * the chart engine. ChartTitleOf gathers the header fields and leaves the assembly to
 * ChartTitleText. For the tick list, ListedTicks copies raw entries newest first and TickListRow
 * turns one into texts, either at once through TickListRows or later, when TTickListSource::Row is
 * asked for it. PlanTickList works out how much of the grid a refresh covers, and ListedTicksShift
 * how far the rows already shown have moved down.
 */
#include "chartscreens/engine/ChartTitle.h"

#include "chart/model/RirarDraw.h"
#include "core/vocabulary/ChartMode.h"
#include "core/protocol/ChartReplyLayout.h"
#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"

#include <algorithm>

namespace qv {

QString IntervalCaption(int kind, int index)
{
    static const char16_t* const minutes[6] = {u"１分", u"３分", u"５分", u"10分", u"15分", u"30分"};
    static const char16_t* const counts[6] = {u"30", u"60", u"90", u"150", u"300", u"500"};
    index = std::clamp(index, 0, 5);
    switch (kind) {
    case 0:
        // Tick charts put the single-trade view first, so the minute captions sit one place later:
        // index 1 gives １分 and index 5 gives 15分.
        return index == 0 ? QStringLiteral("歩み") : QString::fromUtf16(minutes[index - 1]);
    case 1:
        return QString::fromUtf16(minutes[index]);
    case 2:
        return QString::fromUtf16(counts[index]) + QStringLiteral("日");
    case 3:
        return QString::fromUtf16(counts[index]) + QStringLiteral("週");
    case 4:
        return QString::fromUtf16(counts[index]) + QStringLiteral("月");
    default:
        return QString();
    }
}

QString ChartKindLabel(int mode) { return FindChartMode(mode) ? ChartModeBoxName(mode) : QStringLiteral("    "); }

QString ChartTitleText(const QString& code, const QString& name, int lending, int market, int section, bool member225,
                       int sessionKind)
{
    QString t = Format("%.4s %s [", {PadZeroLeft(code, 4), name});
    if (lending == 1)
        t += QLatin1Char('*');
    t += MarketLabel(market);
    t += SectionName(market, section, QStringLiteral("ｵﾌﾟｼｮﾝ"));
    t += QLatin1Char(']');
    // The 225 mark needs both the membership flag and a session kind of 0 or 1; for other kinds
    // the flag is ignored.
    if (sessionKind < 2 && member225)
        t += QStringLiteral("[225]");
    return t;
}

TChartTitle ChartTitleOf(const TRirarDraw& e)
{
    const int code = e.HeaderCodeNumber();
    const int sk = GetSessionKind(
        code, GetEffectiveMarket(code, uint8_t(e.MarketByte()), e.SessionCode(), e.MarketFlags() == 1 ? 1 : 0));
    TChartTitle t;
    const QString codeText = fromSjisZ(reinterpret_cast<const char*>(e.HeadAt(ChartHeadAt::CodeText)), 4);
    const QString name = sjisPadRight(fromSjisZ(reinterpret_cast<const char*>(e.HeadAt(ChartHeadAt::Name)), 12), 12);
    const int mark = e.HeadByte(ChartHeadAt::LendingMark);
    t.Lending = mark == 1;
    t.Text = ChartTitleText(codeText, name, mark, e.HeadByte(ChartHeadAt::MarketDigit), e.SessionCode(),
                            (e.MarketByte() & 1) != 0, sk);
    t.DaySession = sk == 2 || sk == 7;
    t.Kind = ChartKindLabel(e.ChartMode());
    // Once a daily, weekly or monthly chart has a view start, the caption tells the number of bars
    // in view instead of the preset period of the interval radio.
    if (e.ChartMode() >= TChartMode::Day && e.ChartMode() <= TChartMode::Month && e.ViewStart() > 0) {
        t.Interval =
            QStringLiteral("(") + QString::number(e.ViewCount()) + ChartModeUnit(e.ChartMode()) + QStringLiteral(")");
    } else {
        t.Interval = QStringLiteral("(") + IntervalCaption(e.ChartMode(), e.IntervalKind()) + QStringLiteral(")");
    }
    return t;
}

std::array<TOrderBookLevel, 5> OrderBookLevels(const TRirarDraw& e)
{
    std::array<TOrderBookLevel, 5> b{};
    b[0] = {e.HeadI32(ChartHeadAt::BestSell), e.HeadI32(ChartHeadAt::BestSellQty), e.HeadI32(ChartHeadAt::BestBuy),
            e.HeadI32(ChartHeadAt::BestBuyQty)};
    // Levels 2-5 hold sell, sell quantity, buy and buy quantity in that order.
    for (int l = 1; l < 5; ++l) {
        // The best level has header fields of its own, so this block begins with level 2: l = 1
        // reads at offset 0 of it and l = 4 at three level sizes.
        const int o = ChartHeadAt::BookLevels + (l - 1) * ChartHeadAt::BookLevelSize;
        b[size_t(l)] = {e.HeadI32(o + ChartHeadAt::LevelSell), e.HeadI32(o + ChartHeadAt::LevelSellQty),
                        e.HeadI32(o + ChartHeadAt::LevelBuy), e.HeadI32(o + ChartHeadAt::LevelBuyQty)};
    }
    return b;
}

TOrderBookCell OrderBookCell(bool index, int32_t price, int32_t qty, int held, int shown)
{
    if (index || price == kEmpty)
        return {QString(8, QLatin1Char(' ')), QString(9, QLatin1Char(' '))};
    return {qty == kEmpty ? QString(8, QLatin1Char(' ')) : Format("%9d", {qty}),
            Format("%9s", {FormatScaledPrice(held, shown, price)})};
}

TOrderBookColours OrderBookCellColours(int level, bool sell, bool changed, bool newTrades)
{
    const int side = sell ? 42 : 43;
    // A changed value alone keeps its plain colours; new trades must have come in as well.
    const bool standsOut = newTrades && changed;
    if (level == 1)
        return standsOut ? TOrderBookColours{36, side} : TOrderBookColours{side, -1};
    return {standsOut ? side : 45, -1};
}

// Entries are 1-based with the newest at the count, so the walk goes down from there. Skipped
// entries do not use up the limit: with 10 entries, a limit of 3 and entry 9 unused, the list
// holds 10, 8 and 7.
void ListedTicks(const TRirarDraw& e, int limit, int firstEntry, std::vector<TListedTick>& out)
{
    out.clear();
    const int count = std::clamp(e.TickListCount(), 0, kMaxTickList);
    const int n = limit > 0 ? std::min(limit, count) : count;
    out.reserve(size_t(n));
    for (int i = count; i >= std::max(firstEntry, 1) && int(out.size()) < n; --i) {
        const TTickListEntry& t = e.TickList()[i];
        // A time of 0 or 65535 marks an entry without an execution, which gets no row.
        if (t.Time == 0 || t.Time == 65535)
            continue;
        out.push_back({t, e.TickListTime()[i]});
    }
}

TTickListRow TickListRow(const TTickRowFormat& f, const TListedTick& l)
{
    const TTickListEntry& t = l.Entry;
    TTickListRow r;
    // Bit 3 is tested first, so an entry with both bits set (flags 12) gets mark 2.
    r.Mark = (t.Flags & 8) ? 2 : ((t.Flags & 4) ? 1 : 0);
    r.Time = FormatInternalTime(l.Time, true);
    r.Price = Format("%9s", {t.Price == kEmpty ? QString() : FormatScaledPrice(f.Held, f.Shown, t.Price)});
    r.Volume = f.IndexLike ? Format("%9s%10d", {QStringLiteral("-"), r.Mark}) : Format("%9d%10d", {t.Volume, r.Mark});
    return r;
}

TTickListRow TickListRow(const TRirarDraw& e, const TListedTick& l, bool indexLike)
{
    return TickListRow(TTickRowFormat{e.PriceDecimals(), e.DisplayDecimals(), indexLike}, l);
}

// Spans stay sorted by their last row. A new list of 8 over spans ending at 5 and 20 drops the
// first and leaves spans ending at 8 and 20, so rows 9 to 20 still come from the older list. A
// null or empty list changes nothing. The lists are shared, not copied, and live as long as a span
// refers to them.
TTickListSource TTickListSource::Over(const TTickListSource& below,
                                      std::shared_ptr<const std::vector<TListedTick>> list, const TTickRowFormat& f)
{
    TTickListSource s;
    const int n = list ? int(list->size()) : 0;
    if (n > 0)
        s.spans_.push_back({n, std::move(list), f});
    for (const Span& span : below.spans_)
        if (span.Last > n)
            s.spans_.push_back(span); // its rows above n are the new list's now
    return s;
}

std::optional<TTickListRow> TTickListSource::Row(int r) const
{
    if (r < 1)
        return std::nullopt;
    // Finds the first span whose last row is not before r, which relies on the ascending order
    // Over keeps. As Last equals the size of the span's list, r - 1 is a valid entry there.
    const auto span =
        std::lower_bound(spans_.begin(), spans_.end(), r, [](const Span& s, int row) { return s.Last < row; });
    if (span == spans_.end())
        return std::nullopt;
    return TickListRow(span->Format, (*span->List)[size_t(r - 1)]);
}

std::vector<TTickListRow> TickListRows(const TRirarDraw& e, int limit, bool indexLike, int firstEntry)
{
    std::vector<TListedTick> listed;
    ListedTicks(e, limit, firstEntry, listed);
    std::vector<TTickListRow> rows;
    rows.reserve(listed.size());
    for (const TListedTick& t : listed)
        rows.push_back(TickListRow(e, t, indexLike));
    return rows;
}

// With A B C shown and X A B C listed now, the answer is 1. Equal executions in a row are told
// apart by comparing the whole overlap, not just the first row: A A B against A A A B fails at 0
// and fits at 1.
int ListedTicksShift(const std::vector<TListedTick>& shown, const std::vector<TListedTick>& now)
{
    if (shown.empty())
        return -1;
    for (size_t k = 0; k < now.size(); ++k) {
        if (!(now[k] == shown[0]))
            continue;
        // Rows that fell off the end of the new list are left out of the comparison.
        const size_t n = std::min(shown.size(), now.size() - k);
        if (std::equal(shown.begin(), shown.begin() + std::ptrdiff_t(n), now.begin() + std::ptrdiff_t(k)))
            return int(k);
    }
    return -1;
}

TTickListPlan PlanTickList(int count, int limit, int rowCount, int visibleRows, bool atTop, bool fullRefill,
                           int fillState, bool tickChart)
{
    TTickListPlan p;
    count = std::max(count, 0);
    const int n = limit > 0 ? std::min(limit, count) : count;
    if (atTop || fillState == 2) {
        // One row is for the heading. An empty list still keeps a second row, which is cleared
        // instead of removed.
        p.RowCount = n == 0 ? 2 : n + 1;
        p.ClearRow1 = n == 0;
        // The limits below must use the row count the grid is about to get, not its present one.
        rowCount = p.RowCount;
    }
    if (count == 0)
        return p;
    const bool whole = fullRefill || fillState == 2 || !tickChart;
    const int first = whole ? 1 : std::max(count - visibleRows, 1);
    p.Write = fullRefill || fillState == 2 || atTop;
    // With 500 entries, no limit, 20 visible rows and a tick chart at its top, first is 480 and
    // the grid has 501 rows, so writing starts from entry 480. A full refill with a limit of 100
    // has 101 rows and starts from entry 400, while MaxRows holds it to 100 rows.
    p.FirstEntry = std::max(first, count - rowCount + 1);
    p.MaxRows = std::max(rowCount - 1, 0);
    // Skipped entries can leave fewer rows than planned, so the grid may shrink when the write
    // reaches back to entry 1 and the limit cuts nothing off.
    p.Shrink = first == 1 && (limit > 0 ? limit : count) >= count;
    return p;
}

// A zero in the order means the item is not shown. Items 1, 14, 23 and 24 take 9 + 3 + 3 + 2 = 17
// lines.
int InfoPanelLines(const TDetailItemOrder& order)
{
    int lines = 0;
    bool groupSeen = false;
    for (int k = 1; k <= kDetailItemCount; ++k) {
        if (order[size_t(k)] == 0)
            continue;
        if (k == 1) {
            lines += 9;
        } else if (k == 14 || k == 15 || k == 17 || k == 18) {
            lines += 3;
        } else if (k >= 23 && k <= 29) {
            lines += groupSeen ? 2 : 3;
            groupSeen = true;
        } else {
            lines += 2;
        }
    }
    return lines;
}

int InfoPanelHeight(int blankHeight, const TDetailItemOrder& order)
{
    // Computed in 64 bits so that a large font cannot overflow before the cap applies; 17 lines of
    // 16 pixels give 276.
    const int64_t h = 4 + int64_t(std::max(blankHeight, 0)) * InfoPanelLines(order);
    return int(std::min<int64_t>(h, 32767));
}

} // namespace qv
