#pragma once
// Texts of the chart screen's live displays: the title line, the interval radios' captions, the
// five-level order book and the tick list of recent executions.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chart/model/ChartRecords.h"
#include "chartscreens/engine/DetailItems.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv {

class TRirarDraw;

// Captions of the interval radios RdButton1-6 for a chart kind.
QString IntervalCaption(int chartKind, int index /*0-5*/);
// Chart kind label ("テｨｯク", "分足", "日足", "週足", "月足"; "    " otherwise).
QString ChartKindLabel(int chartMode);

// The parts of the title line.
struct TChartTitle {
    QString Text;            // code, name and the market bracket, with "[225]"
    bool Lending = false;    // aqua title
    bool DaySession = false; // "日中" after the title (session kinds 2 and 7)
    QString Kind;            // the bar kind
    QString Interval;        // "(...)"
};
// From the engine's chart record and interval state.
TChartTitle ChartTitleOf(const TRirarDraw& e);
// The title text from its fields: code text, 12-character name, lending flag, market digit,
// section, the 225 flag and the session kind.
QString ChartTitleText(const QString& code, const QString& name, int lending, int market, int section, bool member225,
                       int sessionKind);

// One order-book level: sell price and quantity, buy price and quantity (2147483647 empty).
struct TOrderBookLevel {
    int32_t Sell = 2147483647, SellQty = 2147483647, Buy = 2147483647, BuyQty = 2147483647;
};
std::array<TOrderBookLevel, 5> OrderBookLevels(const TRirarDraw& e);
inline const char16_t* kOrderBookHeading = u"売り数量     値段  買い数量";
// One half-line: the quantity text (9 characters, or 8 blanks when empty) and the price text
// (9 characters); both blank for an index or an empty price.
struct TOrderBookCell {
    QString Qty;
    QString Price;
};
TOrderBookCell OrderBookCell(bool index, int32_t price, int32_t qty, int held, int shown);

// Colours (entries of the chart colours) of one order-book cell: its text, and the box behind it
// (-1: the panel's colour). A value that changed since the previous refresh while new trades came
// in stands out: the best level on a box of its side's colour, deeper levels in that colour.
struct TOrderBookColours {
    int Text = 45;
    int Box = -1;
};
TOrderBookColours OrderBookCellColours(int level /*1-5*/, bool sell, bool changed, bool newTrades);

// One row of the tick list: time, price ("%9s"), volume with the side mark ("%9d%10d").
struct TTickListRow {
    QString Time, Price, Volume;
    int Mark = 0; // 1 bit 2 of the flags, 2 bit 3
};
// The rows of the tick list, newest first: at most `limit` (0 = every entry) of the engine's
// tick list, from entry `firstEntry` on.
std::vector<TTickListRow> TickListRows(const TRirarDraw& e, int limit, bool indexLike, int firstEntry = 1);

// One listed execution as its row shows it: the entry and its internal time.
struct TListedTick {
    TTickListEntry Entry;
    int32_t Time = 0;
    bool operator==(const TListedTick& o) const
    {
        return Time == o.Time && Entry.Time == o.Entry.Time && Entry.Price == o.Entry.Price &&
               Entry.Volume == o.Entry.Volume && Entry.Flags == o.Entry.Flags;
    }
};
// The executions TickListRows lists, in the same order, without their texts.
void ListedTicks(const TRirarDraw& e, int limit, int firstEntry, std::vector<TListedTick>& out);
// The number format of the tick list's rows: the held and the shown price decimals, and whether
// the code lists no volumes.
struct TTickRowFormat {
    int Held = 0, Shown = 0;
    bool IndexLike = false;
};
// The row of one listed execution.
TTickListRow TickListRow(const TRirarDraw& e, const TListedTick& t, bool indexLike);
TTickListRow TickListRow(const TTickRowFormat& f, const TListedTick& t);

// Where the tick list's rows get their texts while they wait to be made: each row from the list
// last written over it, in that write's format. A write of n executions covers rows 1 .. n and
// leaves the rows below as they were, so those keep what the writes before gave them.
class TTickListSource {
public:
    // The rows as they stand after `list` is written over rows 1 .. list.size() of `below`.
    static TTickListSource Over(const TTickListSource& below, std::shared_ptr<const std::vector<TListedTick>> list,
                                const TTickRowFormat& f);
    // Row r's texts (r from 1); none for a row no write covered.
    std::optional<TTickListRow> Row(int r) const;

private:
    // Rows from the end of the span before to Last come from List (row r is entry r - 1).
    struct Span {
        int Last = 0;
        std::shared_ptr<const std::vector<TListedTick>> List;
        TTickRowFormat Format;
    };
    std::vector<Span> spans_;
};
// How many rows came on top of the rows `shown` when the list now lists `now`: the smallest k
// for which the rows from k + 1 on are the shown ones moved down by k (as far as both reach).
// -1 when there is none or nothing was shown: the list is written whole then.
int ListedTicksShift(const std::vector<TListedTick>& shown, const std::vector<TListedTick>& now);

// What a refresh of the tick list writes. A refresh of a tick chart rewrites nothing while the
// list is scrolled away from its top and only the newest rows that fill the visible ones at its
// top; a new chart, the redraw after the first scroll (fill state 2) and other chart kinds
// write the whole list.
struct TTickListPlan {
    int RowCount = -1; // the grid's new row count; -1 keeps it
    bool ClearRow1 = false;
    bool Write = false;
    int FirstEntry = 1;  // the oldest tick-list entry that may be written
    int MaxRows = 0;     // rows below the heading that may be written
    bool Shrink = false; // the row count becomes the rows written + 1
};
TTickListPlan PlanTickList(int count, int limit, int rowCount, int visibleRows, bool atTop, bool fullRefill,
                           int fillState, bool tickChart);

// Text lines the detail panel takes with the items of order shown (an estimate for its first
// fill): 9 for the quote item, 3 for each margin balance and year high/low item, 3 for the first
// shown item of 23-29 and 2 for each further one, 2 for any other item.
int InfoPanelLines(const TDetailItemOrder& order);
// The detail panel's height for a font whose blank is blankHeight pixels high.
int InfoPanelHeight(int blankHeight, const TDetailItemOrder& order);

} // namespace qv
