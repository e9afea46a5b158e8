#pragma once
// The column catalogue of the seven table views (0 list table, 1 ranking, 2 special quotes,
// 3 new highs and lows, 4 stop high and stop low, 5 main indices, 6 sector indices), the
// column-position lookup by header text, the field-slot map of the list table, the 29-colour
// schemes (the grids' font steps are core/settings/GridFont.h).

#include "core/settings/TableLayouts.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int kTableViewCount = kTableCount;
// Column ids run through the list table's columns, the most any view has.
inline constexpr int kTableColumns = kTableColumnCounts[TblTable];
inline constexpr uint8_t kNoColumn = kEmptySlot;
inline constexpr int kFieldSlots = 48;

// The field slots the views fill their rows by; a slot means the same in every view that has it,
// but the new highs and lows view puts its previous highs and lows in the quote slots 10-13.
enum TFieldSlot : uint8_t {
    SlotTime = 0,
    SlotCode = 1,
    SlotName = 2,
    SlotMarket = 3,
    SlotCurrent = 4,
    SlotChange = 5,
    SlotChangeRate = 6,
    SlotOpenRate = 7,
    SlotVolume = 8,
    SlotVolumeChange = 9,
    SlotAsk = 10,
    SlotPrevHighDate = 10,
    SlotAskSize = 11,
    SlotBid = 12,
    SlotPrevLowDate = 12,
    SlotBidSize = 13,
    SlotPrevHigh = 11,
    SlotPrevLow = 13,
    SlotOpen = 14,
    SlotHigh = 15,
    SlotLow = 16,
    SlotTradeCount = 17,
    SlotUpperAlarm = 18,
    SlotLowerAlarm = 19,
    SlotRank = 20,
    SlotRankVolumeChange = 21,
    SlotRankVolumeRate = 22,
    SlotTradeValue = 23,
    SlotMarketCap = 24,
    SlotVwap = 25,
    SlotPer = 26,
    SlotPbr = 27,
    SlotRoe = 28,
    SlotDividendYield = 29,
    SlotItemNo = 30,
    SlotPrevClose = 31,
    SlotAskRate = 32,
    SlotBidRate = 33,
    SlotYearHigh = 34, // the index views' figures run from here to the new-price bars
    SlotYearLow = 35,
    SlotRangePosition = 36,
    SlotDeviation25 = 37,
    SlotDeviation75 = 38,
    SlotDeviation200 = 39,
    SlotPsychological = 40,
    SlotRsi = 41,
    SlotStochasticK = 42,
    SlotStochasticD = 43,
    SlotNewPriceBars = 44,
    SlotNone = 255,
};

// The list table's columns, in their stored order: a column's number is its place here.
enum class TListColumn : uint8_t {
    Code,
    Name,
    Market,
    Time,
    Open,
    High,
    Low,
    Current,
    Change,
    Volume,
    VolumeChange,
    Ask,
    Bid,
    AskSize,
    BidSize,
    UpperAlarm,
    LowerAlarm,
    ItemNo,
    ChangeRate,
    TradeValue,
    TradeCount,
    Vwap,
    Per,
    Pbr,
    Roe,
    DividendYield,
    OpenRate,
    PrevClose,
    MarketCap,
};
constexpr int ColumnId(TListColumn c) { return int(c); }

// What colours a table cell; the screen and the print each give the tones their colours.
enum class TCellTone { Plain, CodeName, Lending, Sign, AskSide, BidSide, NewHigh, NewLow, StopHigh, StopLow, RankNo };

// One column of the list table: its title, width in characters, the field slot that fills it (the
// field also gives its sort kind) and the tone of its text before the price marks.
struct TListColumnDef {
    TListColumn Column;
    const char16_t* Title;
    int Chars;
    TFieldSlot Field;
    TCellTone Tone = TCellTone::Plain;
};
// The list table's columns in column order.
const std::array<TListColumnDef, kTableColumns>& ListColumns();
// The list column whose title is `title`; -1 for none.
int ListColumnTitled(const QString& title);

// One column of a table view, named by the field slot that fills it: its title, width in
// characters and the tone of its text. A view's columns are its rows in stored order.
struct TTableColumnDef {
    TFieldSlot Field = SlotNone;
    const char16_t* Title = nullptr;
    int Chars = 0;
    TCellTone Tone = TCellTone::Plain;
};
// The column id of view v that the field fills; -1 when the view has no column for it.
int TableColumnOfField(int view, TFieldSlot field);
// The field that fills column id of view v; SlotNone when the id does not exist there.
TFieldSlot TableColumnField(int view, int id);
// The tone of column id's text in view v before any marks.
TCellTone TableColumnTone(int view, int id);
// The column id of view v titled `title`; -1 for none.
int TableColumnTitled(int view, const QString& title);
// The field-slot map of view v (slot -> column id; kNoColumn where the view has no column).
std::array<uint8_t, kFieldSlots> TableFieldSlots(int view);

// The title of column id (0-28) in view v; empty when the id does not exist there.
QString TableColumnTitle(int view, int id);
// The width in characters of id in view v (0 when it does not exist).
int TableColumnChars(int view, int id);
// Positions visible after "初期状態に戻す".
int DefaultVisibleColumns(int view);
// Identity for the ids that exist, 127 for the rest.
std::array<uint8_t, kTableColumns> DefaultColumnOrder(int view);

// The first position 0-27 whose header equals the title of id in view v; 28 when none does
// (position 28 is never compared); -1 for id -1.
int TableColumnOf(const QStringList& headers, int view, int id);

// The field-slot map of the list table (slot -> column id; unfilled slots 0).
std::array<uint8_t, kFieldSlots> ListFieldSlots();

// Colours (0x00BBGGRR) of one view's grid.
using TTableColors = std::array<int32_t, kTableColumns>;
// Fills the colours of view v for scheme 0 (dark) or 1 (light); entries a scheme leaves alone keep
// their value.
void FillTableColors(TTableColors& colors, int view, int scheme);

} // namespace qv
