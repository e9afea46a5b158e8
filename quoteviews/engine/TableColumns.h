#pragma once
// The column catalogue of the seven table views (0 list table, 1 ranking, 2 special quotes,
// 3 new highs and lows, 4 stop high and stop low, 5 main indices, 6 sector indices), the
// column-position lookup by header text, the field-slot map of the list table, the colour
// schemes (the grids' font steps are core/settings/GridFont.h). A column's row holds all that
// column is: title, width, field, sort kind, tone and whether its stored slot is pinned.

#include "core/settings/TableLayouts.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr int kTableViewCount = kTableCount;
// Column ids and grid positions both run through the stored layout's slots: a view shows at
// most that many columns.
inline constexpr int kTableColumns = kTableSlots;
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

// How a column's cells compare when its header is clicked; ItemNo: as texts when the view shows
// its item numbers as texts, else as whole numbers.
enum class TColumnSort : uint8_t { Whole, Decimal, Text, ItemNo };

// Pinned: the column's stored slot takes it back when stored empty (the column came after the
// first stored layouts).
enum class TSlotPin : bool { Free, Pinned };

// One column of the list table: its title, width in characters, the field slot that fills it, how
// it sorts, the tone of its text before the price marks and whether its slot is pinned.
struct TListColumnDef {
    TListColumn Column;
    const char16_t* Title;
    int Chars;
    TFieldSlot Field;
    TColumnSort Sort = TColumnSort::Whole;
    TCellTone Tone = TCellTone::Plain;
    TSlotPin Pin = TSlotPin::Free;
};
// The list table's columns in column order.
std::span<const TListColumnDef> ListColumns();
// The list column whose title is `title`; -1 for none.
int ListColumnTitled(const QString& title);

// One column of a table view, named by the field slot that fills it: its title, width in
// characters, how it sorts, the tone of its text and whether its slot is pinned. A view's columns
// are its rows in stored order.
struct TTableColumnDef {
    TFieldSlot Field = SlotNone;
    const char16_t* Title = nullptr;
    int Chars = 0;
    TColumnSort Sort = TColumnSort::Whole;
    TCellTone Tone = TCellTone::Plain;
    TSlotPin Pin = TSlotPin::Free;
};
// The column id of view v that the field fills; -1 when the view has no column for it.
int TableColumnOfField(int view, TFieldSlot field);
// The field that fills column id of view v; SlotNone when the id does not exist there.
TFieldSlot TableColumnField(int view, int id);
// The tone of column id's text in view v before any marks.
TCellTone TableColumnTone(int view, int id);
// How column id of view v sorts (whole numbers when the id does not exist there).
TColumnSort TableColumnSort(int view, int id);
// The column id of view v titled `title`; -1 for none.
int TableColumnTitled(int view, const QString& title);
// The field-slot map of view v (slot -> column id; kNoColumn where the view has no column).
std::array<uint8_t, kFieldSlots> TableFieldSlots(int view);

// The title of column id in view v; empty when the id does not exist there.
QString TableColumnTitle(int view, int id);
// The width in characters of id in view v (0 when it does not exist).
int TableColumnChars(int view, int id);
// Positions visible after "初期状態に戻す".
int DefaultVisibleColumns(int view);
// Identity for the ids that exist, 127 for the rest.
std::array<uint8_t, kTableColumns> DefaultColumnOrder(int view);

// The first position before kUnmatchedSlot whose header equals the title of id in view v;
// kUnmatchedSlot when none does (that position is never compared); -1 for id -1.
int TableColumnOf(const QStringList& headers, int view, int id);

// The field-slot map of the list table (slot -> column id; unfilled slots 0).
std::array<uint8_t, kFieldSlots> ListFieldSlots();

// The colour roles of a view's grid; the last one colours the ranking's rank numbers.
inline constexpr int kTableColorCount = 29;
inline constexpr int kRankNoColor = 28;
// Colours (0x00BBGGRR) of one view's grid, by role.
using TTableColors = std::array<int32_t, kTableColorCount>;
// Fills the colours of view v for scheme 0 (dark) or 1 (light); entries a scheme leaves alone keep
// their value.
void FillTableColors(TTableColors& colors, int view, int scheme);

// The views' columns as their stored layouts need them; hand them to UseStoredGrids before the
// settings are loaded.
const TStoredGrids& StoredTableGrids();

} // namespace qv
