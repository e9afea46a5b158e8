#include "quoteviews/engine/TableColumns.h"

#include "platform/text/Format.h"

#include <algorithm>
#include <cstddef>

namespace qv {

namespace {

// The list table, one row a column; adding a column is adding its row (and its stored count).
constexpr std::array<TListColumnDef, kTableColumns> listColumns()
{
    using C = TListColumn;
    using T = TCellTone;
    return {{
        {C::Code, u"ｺｰﾄﾞ", 4, SlotCode, T::CodeName},
        {C::Name, u"銘柄名", 12, SlotName, T::CodeName},
        {C::Market, u"市場", 4, SlotMarket},
        {C::Time, u"時刻", 6, SlotTime},
        {C::Open, u"始 値", 8, SlotOpen},
        {C::High, u"高 値", 8, SlotHigh},
        {C::Low, u"安 値", 8, SlotLow},
        {C::Current, u"現在値", 8, SlotCurrent},
        {C::Change, u"前日比", 8, SlotChange, T::Sign},
        {C::Volume, u"出来高", 8, SlotVolume},
        {C::VolumeChange, u"出来高比", 8, SlotVolumeChange, T::Sign},
        {C::Ask, u"売気配", 8, SlotAsk, T::AskSide},
        {C::Bid, u"買気配", 8, SlotBid, T::BidSide},
        {C::AskSize, u"売数量", 6, SlotAskSize, T::AskSide},
        {C::BidSize, u"買数量", 6, SlotBidSize, T::BidSide},
        {C::UpperAlarm, u"上限値", 10, SlotUpperAlarm},
        {C::LowerAlarm, u"下限値", 10, SlotLowerAlarm},
        {C::ItemNo, u"項 番", 4, SlotItemNo},
        {C::ChangeRate, u"前日比率", 7, SlotChangeRate, T::Sign},
        {C::TradeValue, u"売買代金", 8, SlotTradeValue},
        {C::TradeCount, u"約定数", 5, SlotTradeCount},
        {C::Vwap, u"VWap", 10, SlotVwap},
        {C::Per, u"PER", 6, SlotPer},
        {C::Pbr, u"PBR", 6, SlotPbr},
        {C::Roe, u"ROE", 6, SlotRoe},
        {C::DividendYield, u"配当利回", 7, SlotDividendYield},
        {C::OpenRate, u"始値％", 7, SlotOpenRate, T::Sign},
        {C::PrevClose, u"前日終値", 8, SlotPrevClose},
        {C::MarketCap, u"時価総額", 10, SlotMarketCap},
    }};
}
constexpr std::array<TListColumnDef, kTableColumns> kListColumns = listColumns();

constexpr bool listRowsInOrder()
{
    for (int k = 0; k < kTableColumns; ++k)
        if (ColumnId(kListColumns[size_t(k)].Column) != k)
            return false;
    return true;
}
static_assert(listRowsInOrder(), "a list column's row sits at its column number");
static_assert(kListColumns.size() == size_t(ColumnId(TListColumn::MarketCap) + 1), "every list column has its row");

// A view's columns: its rows in stored order, the rest of the 29 left empty.
using TViewColumns = std::array<TTableColumnDef, kTableColumns>;

constexpr TViewColumns listView()
{
    TViewColumns v{};
    for (size_t k = 0; k < kListColumns.size(); ++k)
        v[k] = {kListColumns[k].Field, kListColumns[k].Title, kListColumns[k].Chars, kListColumns[k].Tone};
    return v;
}

// The other views, one row a column named by its field; adding a column is adding its row (and
// its stored count).
using T = TCellTone;
constexpr TViewColumns kRanking = {{
    {SlotRank, u"順", 3},
    {SlotCode, u"ｺｰﾄﾞ", 4, T::CodeName},
    {SlotName, u"銘柄名", 12, T::CodeName},
    {SlotTime, u"時刻", 6},
    {SlotCurrent, u"現在値", 8},
    {SlotChange, u"前日比", 8, T::Sign},
    {SlotChangeRate, u"前日比率", 7, T::Sign},
    {SlotOpen, u"始 値", 8},
    {SlotOpenRate, u"始 値％", 7, T::Sign},
    {SlotVolume, u"出来高", 8},
    {SlotRankVolumeChange, u"出来高比", 8, T::Sign},
    {SlotRankVolumeRate, u"出来高率", 7, T::Sign},
    {SlotAsk, u"売気配", 8},
    {SlotAskRate, u"売気配率", 8},
    {SlotAskSize, u"売数量", 7},
    {SlotBid, u"買気配", 8},
    {SlotBidRate, u"買気配率", 8},
    {SlotBidSize, u"買数量", 7},
    {SlotTradeValue, u"売買代金", 8},
    {SlotTradeCount, u"約定数", 5},
    {SlotMarketCap, u"時価総額", 10},
    {SlotHigh, u"高 値", 8},
    {SlotLow, u"安 値", 8},
    {SlotItemNo, u"項 番", 5},
    {SlotPrevClose, u"前日終値", 8},
    {SlotMarket, u"市場", 4},
}};
// A view's columns from its parts in order.
template <size_t... N>
constexpr TViewColumns joined(const TTableColumnDef (&... parts)[N])
{
    TViewColumns v{};
    size_t n = 0;
    ((std::copy(parts, parts + N, v.begin() + std::ptrdiff_t(n)), n += N), ...);
    return v;
}

// The market-status lists share their first and last columns.
constexpr TTableColumnDef kStatusHead[] = {
    {SlotCode, u"ｺｰﾄﾞ", 4, T::CodeName},
    {SlotName, u"銘柄名", 12, T::CodeName},
    {SlotMarket, u"市場", 4},
};
constexpr TTableColumnDef kStatusTail[] = {
    {SlotTradeValue, u"売買代金", 8}, {SlotTradeCount, u"約定数", 5},        {SlotMarketCap, u"時価総額", 10},
    {SlotItemNo, u"項 番", 5},        {SlotOpenRate, u"始値％", 7, T::Sign}, {SlotChangeRate, u"前日比率", 8, T::Sign},
    {SlotPrevClose, u"前日終値", 8},
};
constexpr TTableColumnDef kSpecialBody[] = {
    {SlotTime, u"時間", 6},      {SlotAsk, u"売気配", 8},
    {SlotBid, u"買気配", 8},     {SlotAskSize, u"売数量", 6},
    {SlotBidSize, u"買数量", 6}, {SlotOpen, u"始 値", 8},
    {SlotHigh, u"高 値", 8},     {SlotLow, u"安 値", 8},
    {SlotCurrent, u"現在値", 8}, {SlotChange, u"前日比", 7, T::Sign},
    {SlotVolume, u"出来高", 8},  {SlotVolumeChange, u"出来高比", 8, T::Sign},
};
constexpr TTableColumnDef kHighLowBody[] = {
    {SlotTime, u"時刻", 6},
    {SlotOpen, u"始 値", 8},
    {SlotHigh, u"高 値", 8},
    {SlotLow, u"安 値", 8},
    {SlotCurrent, u"現在値", 8},
    {SlotChange, u"前日比", 8, T::Sign},
    {SlotVolume, u"出来高", 8},
    {SlotVolumeChange, u"出来高比", 8, T::Sign},
    {SlotPrevHighDate, u"前高値日付", 10},
    {SlotPrevHigh, u"前最高値", 8},
    {SlotPrevLowDate, u"前安値日付", 10},
    {SlotPrevLow, u"前最安値", 8},
};
// The stop list's volume change carries no sign colour.
constexpr TTableColumnDef kStopBody[] = {
    {SlotTime, u"時刻", 6},      {SlotOpen, u"始 値", 8},
    {SlotHigh, u"高 値", 8},     {SlotLow, u"安 値", 8},
    {SlotCurrent, u"現在値", 8}, {SlotChange, u"前日比", 8, T::Sign},
    {SlotVolume, u"出来高", 8},  {SlotVolumeChange, u"出来高比", 8},
};
constexpr TViewColumns kSpecial = joined(kStatusHead, kSpecialBody, kStatusTail);
constexpr TViewColumns kHighLow = joined(kStatusHead, kHighLowBody, kStatusTail);
constexpr TViewColumns kStop = joined(kStatusHead, kStopBody, kStatusTail);

// The index lists: the sector list adds its volume after the prices.
constexpr TTableColumnDef kIndexHead[] = {
    {SlotCode, u"ｺｰﾄﾞ", 4, T::CodeName},
    {SlotName, u"銘柄名", 12, T::CodeName},
    {SlotTime, u"時刻", 6},
    {SlotCurrent, u"現在値", 8},
    {SlotChange, u"前日比", 8, T::Sign},
    {SlotChangeRate, u"前日比率", 8, T::Sign},
    {SlotOpen, u"始 値", 8},
    {SlotHigh, u"高 値", 8},
    {SlotLow, u"安 値", 8},
};
constexpr TTableColumnDef kIndexVolume[] = {{SlotVolume, u"出来高", 9}};
constexpr TTableColumnDef kIndexFigures[] = {
    {SlotYearHigh, u"年初来高値", 9},          {SlotYearLow, u"年初来安値", 9},
    {SlotRangePosition, u"250日現在位置", 12}, {SlotDeviation25, u"25日ｶｲﾘ率", 9},
    {SlotDeviation75, u"75日ｶｲﾘ率", 9},        {SlotDeviation200, u"200日ｶｲﾘ率", 9},
    {SlotPsychological, u"ｻｲｺﾛ12日", 9},       {SlotRsi, u"RSI14日", 9},
    {SlotStochasticK, u"SRV%K9日", 9},         {SlotStochasticD, u"SRV%D25日", 9},
    {SlotNewPriceBars, u"新値足3日", 9},       {SlotPrevClose, u"前日終値", 8},
};

constexpr TViewColumns kList = listView();
constexpr TViewColumns kMainIndex = joined(kIndexHead, kIndexFigures);
constexpr TViewColumns kSectorIndex = joined(kIndexHead, kIndexVolume, kIndexFigures);

constexpr std::array<const TViewColumns*, kTableViewCount> kCatalog = {&kList, &kRanking,   &kSpecial,    &kHighLow,
                                                                       &kStop, &kMainIndex, &kSectorIndex};

// Each view's titled columns come first and number as many as its stored layout holds; a field
// fills at most one column of a view.
constexpr bool countsMatchLayouts()
{
    for (int v = 0; v < kTableViewCount; ++v) {
        const TViewColumns& cols = *kCatalog[size_t(v)];
        for (int id = 0; id < kTableColumns; ++id) {
            if ((cols[size_t(id)].Title != nullptr) != (id < kTableColumnCounts[v]))
                return false;
            for (int other = 0; other < id && cols[size_t(id)].Title; ++other)
                if (cols[size_t(other)].Field == cols[size_t(id)].Field)
                    return false;
        }
    }
    return true;
}
static_assert(countsMatchLayouts(), "a view's columns match its stored column count, one column a field");

const TTableColumnDef* ColumnDef(int view, int id)
{
    if (view < 0 || view >= kTableViewCount || id < 0 || id >= kTableColumns)
        return nullptr;
    const TTableColumnDef& d = (*kCatalog[size_t(view)])[size_t(id)];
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

int DefaultVisibleColumns(int view)
{
    static constexpr int kVisible[kTableViewCount] = {17, 19, 15, 17, 13, 20, 21};
    return view >= 0 && view < kTableViewCount ? kVisible[view] : 0;
}

std::array<uint8_t, kTableColumns> DefaultColumnOrder(int view)
{
    std::array<uint8_t, kTableColumns> order{};
    for (int p = 0; p < kTableColumns; ++p)
        order[p] = ColumnDef(view, p) ? uint8_t(p) : kNoColumn;
    return order;
}

int TableColumnOf(const QStringList& headers, int view, int id)
{
    if (id == -1)
        return -1;
    const QString title = TableColumnTitle(view, id);
    for (int p = 0; p < kTableColumns - 1 && p < headers.size(); ++p)
        if (headers[p] == title)
            return p;
    return kTableColumns - 1;
}

const std::array<TListColumnDef, kTableColumns>& ListColumns() { return kListColumns; }

int TableColumnTitled(int view, const QString& title)
{
    for (int id = 0; id < kTableColumns && !title.isEmpty(); ++id)
        if (const TTableColumnDef* d = ColumnDef(view, id); d && title == QStringView(d->Title))
            return id;
    return -1;
}

int ListColumnTitled(const QString& title) { return TableColumnTitled(0, title); }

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

std::array<uint8_t, kFieldSlots> TableFieldSlots(int view)
{
    std::array<uint8_t, kFieldSlots> s;
    s.fill(kNoColumn);
    for (int id = 0; id < kTableColumns; ++id)
        if (const TTableColumnDef* d = ColumnDef(view, id))
            s[d->Field] = uint8_t(id);
    return s;
}

std::array<uint8_t, kFieldSlots> ListFieldSlots()
{
    std::array<uint8_t, kFieldSlots> s = TableFieldSlots(0);
    for (uint8_t& id : s)
        if (id == kNoColumn)
            id = 0;
    return s;
}

void FillTableColors(TTableColors& c, int view, int scheme)
{
    // Rows of the built-in colours; -1 leaves the colour as it was.
    struct TRow {
        int32_t ListDark, ListLight, RankDark, OtherDark, OtherLight;
    };
    static constexpr TRow kRows[kTableColumns] = {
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
    for (int k = 0; k < kTableColumns; ++k) {
        const TRow& r = kRows[k];
        int32_t v;
        if (view == 0)
            v = scheme == 0 ? r.ListDark : r.ListLight;
        else if (scheme == 0)
            v = view == 1 ? r.RankDark : r.OtherDark;
        else
            v = (k == 28) ? (view == 1 ? 0x008000 : -1) : r.OtherLight;
        if (v >= 0)
            c[k] = v;
    }
}

} // namespace qv
