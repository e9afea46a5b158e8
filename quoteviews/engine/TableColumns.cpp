/*
 * Keeps the columns of the seven table views as compile-time data and answers lookups on them by
 * view and column id, field or title. A column's id is the position of its row in its view, so the
 * row order fixes the ids the lookups take and return. Shared parts are joined into fixed-size
 * arrays, the catalogue points at these, and static asserts check it while the stored grids are
 * derived from it. Most lookups go through one bounds-checked accessor, so a bad view or id gives
 * a neutral answer. The built-in colours are separate: they are written into a table the caller
 * owns.
 */
#include "quoteviews/engine/TableColumns.h"

#include "platform/text/Format.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace qv {

namespace {

// The list table, one row a column; adding a column is adding its row.
using S = TColumnSort;
using T = TCellTone;
constexpr TSlotPin kPinned = TSlotPin::Pinned;
constexpr TSlotPin kFree = TSlotPin::Free;

// The row position becomes the column id of view 0, so a new column goes at the end together with
// its TListColumn value. Inserting one in the middle renumbers the columns after it. Titles are
// matched as exact text, including the space inside "始 値".
constexpr TListColumnDef kListColumns[] = {
    {TListColumn::Code, u"ｺｰﾄﾞ", 4, SlotCode, S::Text, T::CodeName},
    {TListColumn::Name, u"銘柄名", 12, SlotName, S::Text, T::CodeName},
    {TListColumn::Market, u"市場", 4, SlotMarket, S::Text},
    {TListColumn::Time, u"時刻", 6, SlotTime, S::Text},
    {TListColumn::Open, u"始 値", 8, SlotOpen, S::Decimal},
    {TListColumn::High, u"高 値", 8, SlotHigh, S::Decimal},
    {TListColumn::Low, u"安 値", 8, SlotLow, S::Decimal},
    {TListColumn::Current, u"現在値", 8, SlotCurrent, S::Decimal},
    {TListColumn::Change, u"前日比", 8, SlotChange, S::Decimal, T::Sign},
    {TListColumn::Volume, u"出来高", 8, SlotVolume, S::Decimal},
    {TListColumn::VolumeChange, u"出来高比", 8, SlotVolumeChange, S::Decimal, T::Sign},
    {TListColumn::Ask, u"売気配", 8, SlotAsk, S::Decimal, T::AskSide},
    {TListColumn::Bid, u"買気配", 8, SlotBid, S::Decimal, T::BidSide},
    {TListColumn::AskSize, u"売数量", 6, SlotAskSize, S::Decimal, T::AskSide},
    {TListColumn::BidSize, u"買数量", 6, SlotBidSize, S::Decimal, T::BidSide},
    {TListColumn::UpperAlarm, u"上限値", 10, SlotUpperAlarm},
    {TListColumn::LowerAlarm, u"下限値", 10, SlotLowerAlarm},
    {TListColumn::ItemNo, u"項 番", 4, SlotItemNo, S::ItemNo},
    {TListColumn::ChangeRate, u"前日比率", 7, SlotChangeRate, S::Decimal, T::Sign},
    {TListColumn::TradeValue, u"売買代金", 8, SlotTradeValue},
    {TListColumn::TradeCount, u"約定数", 5, SlotTradeCount},
    {TListColumn::Vwap, u"VWap", 10, SlotVwap, S::Decimal},
    {TListColumn::Per, u"PER", 6, SlotPer, S::Decimal},
    {TListColumn::Pbr, u"PBR", 6, SlotPbr, S::Decimal},
    {TListColumn::Roe, u"ROE", 6, SlotRoe, S::Decimal},
    {TListColumn::DividendYield, u"配当利回", 7, SlotDividendYield, S::Decimal},
    {TListColumn::OpenRate, u"始値％", 7, SlotOpenRate, S::Decimal, T::Sign},
    {TListColumn::PrevClose, u"前日終値", 8, SlotPrevClose, S::Decimal, T::Plain, kPinned},
    {TListColumn::MarketCap, u"時価総額", 10, SlotMarketCap, S::Decimal},
};
constexpr int kListColumnCount = int(std::size(kListColumns));
static_assert(kListColumnCount <= kTableColumns, "the list table shows at most the stored layout's slots");


// Compares each row's position with its enum number; swapping the Code and Name rows, for example,
// fails at k = 0. It can't notice a missing last row, because the remaining rows still match, so
// the count is asserted separately below.
constexpr bool listRowsInOrder()
{
    for (int k = 0; k < kListColumnCount; ++k)
        if (ColumnId(kListColumns[size_t(k)].Column) != k)
            return false;
    return true;
}
static_assert(listRowsInOrder(), "a list column's row sits at its column number");
static_assert(kListColumnCount == ColumnId(TListColumn::MarketCap) + 1, "every list column has its row");

// A view's columns: its rows in stored order, the rest of the slots left empty.
using TViewColumns = std::array<TTableColumnDef, kTableColumns>;

// Drops the enum member and keeps the position, which is only right because listRowsInOrder has
// held for the same rows.
constexpr TViewColumns listView()
{
    // Value initialisation leaves the slots after the last row with a null title, and that null is
    // what marks a slot as having no column.
    TViewColumns v{};
    for (size_t k = 0; k < std::size(kListColumns); ++k)
        v[k] = {kListColumns[k].Field, kListColumns[k].Title, kListColumns[k].Chars,
                kListColumns[k].Sort,  kListColumns[k].Tone,  kListColumns[k].Pin};
    return v;
}

// The other views, one row a column named by its field; adding a column is adding its row.
constexpr TViewColumns kRanking = {{
    {SlotRank, u"順", 3},
    {SlotCode, u"ｺｰﾄﾞ", 4, S::Text, T::CodeName},
    {SlotName, u"銘柄名", 12, S::Text, T::CodeName},
    {SlotTime, u"時刻", 6, S::Text},
    {SlotCurrent, u"現在値", 8, S::Decimal},
    {SlotChange, u"前日比", 8, S::Decimal, T::Sign},
    {SlotChangeRate, u"前日比率", 7, S::Decimal, T::Sign},
    {SlotOpen, u"始 値", 8, S::Decimal},
    {SlotOpenRate, u"始 値％", 7, S::Decimal, T::Sign},
    {SlotVolume, u"出来高", 8, S::Decimal},
    {SlotRankVolumeChange, u"出来高比", 8, S::Decimal, T::Sign},
    {SlotRankVolumeRate, u"出来高率", 7, S::Decimal, T::Sign},
    {SlotAsk, u"売気配", 8, S::Decimal},
    {SlotAskRate, u"売気配率", 8, S::Decimal},
    {SlotAskSize, u"売数量", 7, S::Decimal},
    {SlotBid, u"買気配", 8, S::Decimal},
    {SlotBidRate, u"買気配率", 8, S::Decimal},
    {SlotBidSize, u"買数量", 7, S::Decimal},
    {SlotTradeValue, u"売買代金", 8},
    {SlotTradeCount, u"約定数", 5},
    {SlotMarketCap, u"時価総額", 10, S::Decimal},
    {SlotHigh, u"高 値", 8, S::Decimal},
    {SlotLow, u"安 値", 8, S::Decimal},
    {SlotItemNo, u"項 番", 5, S::ItemNo},
    {SlotPrevClose, u"前日終値", 8, S::Decimal, T::Plain, kPinned},
    {SlotMarket, u"市場", 4, S::Text},
}};
// A view's columns from its parts in order.
template <size_t... N>
constexpr TViewColumns joined(const TTableColumnDef (&... parts)[N])
{
    // The fold runs the parts from left to right and advances n by each part's size, so every part
    // starts where the one before ended. It is evaluated in constexpr initialisers, so parts that
    // add up to more than kTableColumns stop the build instead of writing past the array.
    TViewColumns v{};
    size_t n = 0;
    ((std::copy(parts, parts + N, v.begin() + std::ptrdiff_t(n)), n += N), ...);
    return v;
}

// The market-status lists share their first and last columns; the stop list's open rate came
// with the first layouts stored for it, in the other two it came later.
constexpr TTableColumnDef kStatusHead[] = {
    {SlotCode, u"ｺｰﾄﾞ", 4, S::Text, T::CodeName},
    {SlotName, u"銘柄名", 12, S::Text, T::CodeName},
    {SlotMarket, u"市場", 4, S::Text},
};
constexpr TTableColumnDef kStatusTrade[] = {
    {SlotTradeValue, u"売買代金", 8},
    {SlotTradeCount, u"約定数", 5},
    {SlotMarketCap, u"時価総額", 10, S::Decimal},
    {SlotItemNo, u"項 番", 5, S::ItemNo},
};
// Differs from kStopOpenRate only in its pin, which storedGrids copies into the Pinned flags;
// merging the two would change the stored grid of one of the lists.
constexpr TTableColumnDef kStatusOpenRate[] = {{SlotOpenRate, u"始値％", 7, S::Decimal, T::Sign, kPinned}};
constexpr TTableColumnDef kStopOpenRate[] = {{SlotOpenRate, u"始値％", 7, S::Decimal, T::Sign, kFree}};
constexpr TTableColumnDef kStatusRates[] = {
    {SlotChangeRate, u"前日比率", 8, S::Decimal, T::Sign, kPinned},
    {SlotPrevClose, u"前日終値", 8, S::Decimal, T::Plain, kPinned},
};
constexpr TTableColumnDef kSpecialBody[] = {
    {SlotTime, u"時間", 6, S::Text},         {SlotAsk, u"売気配", 8, S::Decimal},
    {SlotBid, u"買気配", 8, S::Decimal},     {SlotAskSize, u"売数量", 6, S::Decimal},
    {SlotBidSize, u"買数量", 6, S::Decimal}, {SlotOpen, u"始 値", 8, S::Decimal},
    {SlotHigh, u"高 値", 8, S::Decimal},     {SlotLow, u"安 値", 8, S::Decimal},
    {SlotCurrent, u"現在値", 8, S::Decimal}, {SlotChange, u"前日比", 7, S::Decimal, T::Sign},
    {SlotVolume, u"出来高", 8, S::Decimal},  {SlotVolumeChange, u"出来高比", 8, S::Decimal, T::Sign},
};
// The previous highs and lows take the quote slots; their dates sort as texts.
constexpr TTableColumnDef kHighLowBody[] = {
    {SlotTime, u"時刻", 6, S::Text},
    {SlotOpen, u"始 値", 8, S::Decimal},
    {SlotHigh, u"高 値", 8, S::Decimal},
    {SlotLow, u"安 値", 8, S::Decimal},
    {SlotCurrent, u"現在値", 8, S::Decimal},
    {SlotChange, u"前日比", 8, S::Decimal, T::Sign},
    {SlotVolume, u"出来高", 8, S::Decimal},
    {SlotVolumeChange, u"出来高比", 8, S::Decimal, T::Sign},
    {SlotPrevHighDate, u"前高値日付", 10, S::Text},
    {SlotPrevHigh, u"前最高値", 8, S::Decimal},
    {SlotPrevLowDate, u"前安値日付", 10, S::Text},
    {SlotPrevLow, u"前最安値", 8, S::Decimal},
};
// The stop list's volume change carries no sign colour.
constexpr TTableColumnDef kStopBody[] = {
    {SlotTime, u"時刻", 6, S::Text},         {SlotOpen, u"始 値", 8, S::Decimal},
    {SlotHigh, u"高 値", 8, S::Decimal},     {SlotLow, u"安 値", 8, S::Decimal},
    {SlotCurrent, u"現在値", 8, S::Decimal}, {SlotChange, u"前日比", 8, S::Decimal, T::Sign},
    {SlotVolume, u"出来高", 8, S::Decimal},  {SlotVolumeChange, u"出来高比", 8, S::Decimal},
};
// The sizes 3 + 12 + 4 + 1 + 2 give 22 columns, with the open rate at id 19. A row added to a
// shared part moves the ids after it in all three lists.
constexpr TViewColumns kSpecial = joined(kStatusHead, kSpecialBody, kStatusTrade, kStatusOpenRate, kStatusRates);
constexpr TViewColumns kHighLow = joined(kStatusHead, kHighLowBody, kStatusTrade, kStatusOpenRate, kStatusRates);
// The shorter body gives 3 + 8 + 4 + 1 + 2 = 18 columns, so the open rate is id 15 here and not
// 19. Ids therefore can't be carried from one view to another; go through the field instead.
constexpr TViewColumns kStop = joined(kStatusHead, kStopBody, kStatusTrade, kStopOpenRate, kStatusRates);

// The index lists: the sector list adds its volume after the prices.
constexpr TTableColumnDef kIndexHead[] = {
    {SlotCode, u"ｺｰﾄﾞ", 4, S::Text, T::CodeName},
    {SlotName, u"銘柄名", 12, S::Text, T::CodeName},
    {SlotTime, u"時刻", 6, S::Text},
    {SlotCurrent, u"現在値", 8, S::Decimal},
    {SlotChange, u"前日比", 8, S::Decimal, T::Sign},
    {SlotChangeRate, u"前日比率", 8, S::Decimal, T::Sign},
    {SlotOpen, u"始 値", 8, S::Decimal},
    {SlotHigh, u"高 値", 8, S::Decimal},
    {SlotLow, u"安 値", 8, S::Decimal},
};
constexpr TTableColumnDef kIndexVolume[] = {{SlotVolume, u"出来高", 9, S::Decimal}};
constexpr TTableColumnDef kIndexFigures[] = {
    {SlotYearHigh, u"年初来高値", 9, S::Decimal},
    {SlotYearLow, u"年初来安値", 9, S::Decimal},
    {SlotRangePosition, u"250日現在位置", 12, S::Decimal},
    {SlotDeviation25, u"25日ｶｲﾘ率", 9, S::Decimal},
    {SlotDeviation75, u"75日ｶｲﾘ率", 9, S::Decimal},
    {SlotDeviation200, u"200日ｶｲﾘ率", 9, S::Decimal},
    {SlotPsychological, u"ｻｲｺﾛ12日", 9, S::Decimal},
    {SlotRsi, u"RSI14日", 9, S::Decimal},
    {SlotStochasticK, u"SRV%K9日", 9, S::Decimal},
    {SlotStochasticD, u"SRV%D25日", 9, S::Decimal},
    {SlotNewPriceBars, u"新値足3日", 9, S::Text},
    {SlotPrevClose, u"前日終値", 8, S::Decimal, T::Plain, kPinned},
};

constexpr TViewColumns kList = listView();
constexpr TViewColumns kMainIndex = joined(kIndexHead, kIndexFigures);
// The volume takes id 9, so each figure sits one id higher than in the main index list: the year
// high is 9 there and 10 here.
constexpr TViewColumns kSectorIndex = joined(kIndexHead, kIndexVolume, kIndexFigures);

// A view: its columns, how many of them show after "初期状態に戻す", and a stored slot past its
// columns that is pinned all the same (the ranking's older layouts kept one there; -1 for none).
struct TViewDef {
    // Points at one of the constant arrays above and owns nothing; the array must have static
    // storage for the catalogue to be a constant expression.
    const TViewColumns* Columns;
    int Visible;
    // When set, it must lie past the titled columns, because a real column states its pin in its
    // own row.
    int PinnedPastColumns = -1;
};
// The index is the view number that callers pass, so entries can't be reordered. Where ids follow
// the default order, the visible counts end at the lower alarm for the list (17 of 29) and at the
// trade value for the ranking (19 of 26).
constexpr std::array<TViewDef, kTableViewCount> kCatalog = {{
    {&kList, 17},
    {&kRanking, 19, 26},
    {&kSpecial, 15},
    {&kHighLow, 17},
    {&kStop, 13},
    {&kMainIndex, 20},
    {&kSectorIndex, 21},
}};

// Counts up to the first slot without a title, so a gap would hide the columns after it;
// viewsWellFormed rejects such a gap. The bound is tested first, which lets a completely filled
// view end at kTableColumns.
constexpr int columnCount(const TViewColumns& cols)
{
    int n = 0;
    while (n < kTableColumns && cols[size_t(n)].Title)
        ++n;
    return n;
}

// Each view's titled columns come first; a field fills at most one column of a view.
constexpr bool viewsWellFormed()
{
    for (const TViewDef& view : kCatalog) {
        const TViewColumns& cols = *view.Columns;
        const int n = columnCount(cols);
        // The ranking has 26 columns, ids 0 to 25, and its extra pinned slot is 26, so it passes.
        // A 27th ranking column would take that slot and fail the build here.
        if (view.Visible > n || (view.PinnedPastColumns >= 0 && view.PinnedPastColumns < n))
            return false;
        for (int id = 0; id < kTableColumns; ++id) {
            if ((cols[size_t(id)].Title != nullptr) != (id < n))
                return false;
            // Compares each pair of columns once. Empty slots are skipped through the title test,
            // since they share the same default field and would count as duplicates.
            for (int other = 0; other < id && cols[size_t(id)].Title; ++other)
                if (cols[size_t(other)].Field == cols[size_t(id)].Field)
                    return false;
        }
    }
    return true;
}
static_assert(viewsWellFormed(), "a view's columns come first, one column a field");

// Derives widths and pins from the catalogue, so a changed row reaches the stored grids without a
// second table to edit.
constexpr TStoredGrids storedGrids()
{
    TStoredGrids grids{};
    for (int v = 0; v < kTableViewCount; ++v) {
        const TViewDef& view = kCatalog[size_t(v)];
        TStoredGrid& g = grids[size_t(v)];
        g.Columns = columnCount(*view.Columns);
        for (int id = 0; id < g.Columns; ++id) {
            g.Widths[size_t(id)] = (*view.Columns)[size_t(id)].Chars;
            g.Pinned[size_t(id)] = (*view.Columns)[size_t(id)].Pin == TSlotPin::Pinned;
        }
        // This flag lies outside the range counted by Columns: the ranking has Columns = 26 and
        // Pinned[26] set, so a loop that stops at Columns doesn't see it.
        if (view.PinnedPastColumns >= 0)
            g.Pinned[size_t(view.PinnedPastColumns)] = true;
    }
    return grids;
}
constexpr TStoredGrids kStoredGrids = storedGrids();

// The common gate for the lookups below: null for a view or id out of range and also for an empty
// slot. Otherwise the pointer leads into constant data and stays valid for the whole run.
const TTableColumnDef* ColumnDef(int view, int id)
{
    if (view < 0 || view >= kTableViewCount || id < 0 || id >= kTableColumns)
        return nullptr;
    const TTableColumnDef& d = (*kCatalog[size_t(view)].Columns)[size_t(id)];
    return d.Title ? &d : nullptr;
}

} // namespace

QString TableColumnTitle(int view, int id)
{
    const TTableColumnDef* d = ColumnDef(view, id);
    return d ? QString::fromUtf16(d->Title) : QString();
}

int TableColumnChars(int view, int id)
{
    const TTableColumnDef* d = ColumnDef(view, id);
    return d ? d->Chars : 0;
}

// Checks the view itself because it reads the catalogue without going through ColumnDef; an
// unknown view shows 0 columns.
int DefaultVisibleColumns(int view) { return view >= 0 && view < kTableViewCount ? kCatalog[size_t(view)].Visible : 0; }

// The reference is to a compile-time constant, so callers may keep it.
const TStoredGrids& StoredTableGrids() { return kStoredGrids; }

// Position p holds column id p as long as the view has that column, and kNoColumn after that. For
// the ranking, positions 0 to 25 are filled; an unknown view gives kNoColumn throughout.
std::array<uint8_t, kTableColumns> DefaultColumnOrder(int view)
{
    std::array<uint8_t, kTableColumns> order{};
    for (int p = 0; p < kTableColumns; ++p)
        order[p] = ColumnDef(view, p) ? uint8_t(p) : kNoColumn;
    return order;
}

// Turns a column id into its present position by looking for its title among the headers, so it
// still works after columns have been moved. Only positions below kUnmatchedSlot are searched,
// which keeps that value free to mean not found.
int TableColumnOf(const QStringList& headers, int view, int id)
{
    // -1 is handed back as it came, so a caller's "no column" stays distinct from a column whose
    // title is not among the headers.
    if (id == -1)
        return -1;
    const QString title = TableColumnTitle(view, id);
    for (int p = 0; p < kUnmatchedSlot && p < headers.size(); ++p)
        if (headers[p] == title)
            return p;
    return kUnmatchedSlot;
}

// A view of the constant rows, in column id order; nothing is copied.
std::span<const TListColumnDef> ListColumns() { return kListColumns; }

// The reverse of TableColumnTitle, by exact text: "始 値％" finds id 8 in the ranking, while the list
// writes it "始値％". The first match wins, and the static checks compare fields, not titles, so a
// title repeated within a view would hide the later column.
int TableColumnTitled(int view, const QString& title)
{
    for (int id = 0; id < kTableColumns && !title.isEmpty(); ++id)
        if (const TTableColumnDef* d = ColumnDef(view, id); d && title == QStringView(d->Title))
            return id;
    return -1;
}

int ListColumnTitled(const QString& title) { return TableColumnTitled(0, title); }

// At most one column can match, as viewsWellFormed guarantees. The same field has different ids by
// view: SlotOpenRate is 26 in the list, 8 in the ranking and 15 in the stop list.
int TableColumnOfField(int view, TFieldSlot field)
{
    for (int id = 0; id < kTableColumns; ++id)
        if (const TTableColumnDef* d = ColumnDef(view, id); d && d->Field == field)
            return id;
    return -1;
}

TFieldSlot TableColumnField(int view, int id)
{
    const TTableColumnDef* d = ColumnDef(view, id);
    return d ? d->Field : SlotNone;
}

TCellTone TableColumnTone(int view, int id)
{
    const TTableColumnDef* d = ColumnDef(view, id);
    return d ? d->Tone : TCellTone::Plain;
}

// Falls back to Whole for a slot without a column, as the tone falls back to Plain and the field
// to SlotNone.
TColumnSort TableColumnSort(int view, int id)
{
    const TTableColumnDef* d = ColumnDef(view, id);
    return d ? d->Sort : TColumnSort::Whole;
}

// Inverts a view's columns into an array indexed by field, for filling a row without a search per
// cell. In the ranking, SlotCode maps to 1 and SlotCurrent to 4.
std::array<uint8_t, kFieldSlots> TableFieldSlots(int view)
{
    std::array<uint8_t, kFieldSlots> s;
    // The array starts uninitialised, and 0 is a real column id, so fields without a column need
    // their own mark.
    s.fill(kNoColumn);
    for (int id = 0; id < kTableColumns; ++id)
        if (const TTableColumnDef* d = ColumnDef(view, id))
            s[d->Field] = uint8_t(id);
    return s;
}

// Unlike TableFieldSlots, fields without a list column come back as 0, which is also the id of the
// code column. Use TableFieldSlots(0) where the two must be told apart.
std::array<uint8_t, kFieldSlots> ListFieldSlots()
{
    std::array<uint8_t, kFieldSlots> s = TableFieldSlots(0);
    for (uint8_t& id : s)
        if (id == kNoColumn)
            id = 0;
    return s;
}

// Scheme 0 picks the dark colours and any other value the light ones. Entries marked -1 are not
// written, so the caller's table must already hold usable values. For colour 1, view 2 gets
// 0x3E2E09 in the dark scheme and 0xFFFFFF in the light one.
void FillTableColors(TTableColors& c, int view, int scheme)
{
    // Rows of the built-in colours; -1 leaves the colour as it was.
    struct TRow {
        int32_t ListDark, ListLight, RankDark, OtherDark, OtherLight;
    };
    // The row position is the colour index. A row left off the end would be filled with zeros and
    // set 0x000000, not leave the colour alone, so a larger kTableColorCount needs its rows here.
    static constexpr TRow kRows[kTableColorCount] = {
        {0x000000, 0xD0FFFF, 0x000000, 0x060226, 0xD0FFFF}, // 0
        {0x363636, 0xFFFFFF, 0x152815, 0x3E2E09, 0xFFFFFF}, // 1
        {0x808080, 0x80FFFF, 0x808080, 0x808080, 0x80FFFF}, // 2
        {0xFFFF00, 0xFF0000, 0xFFFF00, 0xFFFF00, 0xFF0000}, // 3
        {0x00FFFF, 0x000000, 0x00FFFF, 0x00FFFF, 0x000000}, // 4
        {0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF}, // 5
        {0xFF8000, 0xFF0000, 0xFF8000, 0xFF8000, 0xFF0000}, // 6
        {0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}, // 7
        {0x00FFFF, 0x008000, 0x00FFFF, 0x00FFFF, 0x008000}, // 8
        {0xFFFF00, 0x008000, 0xFFFF00, 0xFFFF00, 0xFF0000}, // 9
        {0x00FF00, 0x008000, 0x00FF00, 0x00FF00, 0x008000}, // 10
        {0x00FFFF, 0x000000, 0x00FFFF, 0x00FFFF, 0x000000}, // 11
        {0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}, // 12
        {0x00FFFF, 0x008000, 0x00FFFF, 0x00FFFF, 0x008000}, // 13
        {0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF}, // 14
        {0xCECE00, 0xFF8000, 0xCECE00, 0xCECE00, 0xFF8000}, // 15
        {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}, // 16
        {0x000000, 0x000000, 0x000000, 0x000000, 0x000000}, // 17
        {0x3939A8, 0xFFC1FF, -1, -1, -1},                   // 18
        {0x74570C, 0xFFE8D0, -1, -1, -1},                   // 19
        {0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF}, // 20
        {0x67F807, 0x3A7906, 0x67F807, 0x67F807, 0x3A7906}, // 21
        {0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF, 0x0088FF}, // 22
        {0x67F807, 0x3A7906, 0x67F807, 0x67F807, 0x3A7906}, // 23
        {0xFF80FF, 0xFF80FF, 0xFF80FF, 0xFF80FF, 0xFF80FF}, // 24
        {0xFF8000, 0xFF8000, 0xFF8000, 0xFF8000, 0xFF8000}, // 25
        {0xFF80FF, 0xFF80FF, 0xFF80FF, 0xFF80FF, 0xFF80FF}, // 26
        {0xCECE00, 0xCECE00, 0xCECE00, 0xCECE00, 0xCECE00}, // 27
        {-1, -1, 0x00FF00, -1, -1},                         // 28
    };
    for (int k = 0; k < kTableColorCount; ++k) {
        const TRow& r = kRows[k];
        int32_t v;
        if (view == 0)
            v = scheme == 0 ? r.ListDark : r.ListLight;
        else if (scheme == 0)
            v = view == 1 ? r.RankDark : r.OtherDark;
        else
            v = (k == kRankNoColor) ? (view == TblRanking ? 0x008000 : -1) : r.OtherLight;
        // Zero is a real colour, black, so the test admits it and skips only the negative mark.
        if (v >= 0)
            c[k] = v;
    }
}

} // namespace qv
