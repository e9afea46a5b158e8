/*
 * Carries the stock rows of a page's four grids from wire bytes to cell text. A condition payload
 * replaces a grid's rows; a later quote payload fills in prices for the rows it finds there. Quote
 * records are paired with the page's request list by position, so that list must be the one the
 * quotes answer. Cell texts are computed from the row on demand, and sorting compares those same
 * texts. The value kEmpty marks a missing price, and Rows and Trail are parallel arrays, so
 * whatever moves a row has to move its trail.
 */
#include "adviser/engine/AdviserPages.h"

#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"
#include "core/vocabulary/MarketDigit.h"

#include <cmath>

namespace qv::adv {

namespace {

QString fieldText(const char* p, int n) { return fromSjis(QByteArray(p, n)).trimmed(); }

struct KindRow {
    const char* title0;
    const char* title1;
    int width;
};
// The position in this table is the kind number that CellText, TitleVariants and the default
// column orders use, so a row cannot be moved or inserted without changing them too. The second
// title serves the ratio form of a column; kinds without one repeat the first.
constexpr KindRow kKinds[kColumnKinds] = {
    {"No", "No", 1},
    {"市場", "市場", 4},
    {"ｺｰﾄﾞ", "ｺｰﾄﾞ", 5},
    {"銘柄名", "銘柄名", 25},
    {"印", "印", 2},
    {"始 値", "始 値", 13},
    {"前日比", "前日比率", 10},
    {"前場比", "前場比率", 10},
    {"30分前比", "30分比率", 10},
    {"5分前比", "5分比率", 13},
    {"現在値", "現在値", 14},
    {"出来高", "出来高", 10},
    {"抽出時株", "抽出時株", 13},
    {"抽出後比", "抽出後比", 10},
    {"抽出後率", "抽出後率", 10},
};

QString priceText(const TAdviserStockDataRec& r, int32_t v)
{
    if (v == kEmpty)
        return QStringLiteral("--");
    return Format("%8s", {FormatScaledPrice(r.DecimalsHeld, r.DecimalsShown, v)});
}

QString changeText(const TAdviserStockDataRec& r, int32_t current, int32_t base, bool ratio)
{
    // An empty result means that one of the two prices is missing, which is different from a
    // change of 0.
    const TChange c = CalcAdjustedChange(current, base, r.Ratio);
    if (c.empty)
        return QStringLiteral("--");
    if (ratio) {
        if (c.change == 0)
            return QStringLiteral("0.00");
        // A minus sign comes from the number itself, a plus sign has to be added: 1050 against
        // 1000 gives "+5.00".
        const QString t = Format("%3.2f", {c.percent});
        return c.percent > 0 ? u'+' + t : t;
    }
    // The difference is in the same scaled units as the prices, so it is formatted with the row's
    // own decimals.
    return priceText(r, static_cast<int32_t>(c.change));
}

} // namespace

// Reads up to offset 25 without a length check; the caller must hand over a whole 40-byte record.
TConditionHitRec ParseConditionHit(const char* p)
{
    TConditionHitRec h;
    h.CodeNo = le::u16(p, 0);
    h.Name = fieldText(p + 2, 12);
    h.Market = static_cast<uint8_t>(p[14]);
    h.Section = static_cast<uint8_t>(p[15]);
    h.State = static_cast<uint8_t>(p[16]);
    h.ExtractPrice = le::i32(p, 17);
    h.New = static_cast<uint8_t>(p[21]);
    h.Code = fieldText(p + 22, 4);
    return h;
}

TConditionFileHead ParseConditionHead(const char* p)
{
    TConditionFileHead h;
    h.DataTime = le::f64(p, 0);
    h.NextUpdate = le::u16(p, 8);
    return h;
}

int DataTimeHhmm(double dataTime)
{
    // NaN and infinity have no time of day, and rounding them to an integer below would give no
    // defined value.
    if (!std::isfinite(dataTime))
        return 0;
    const double frac = dataTime - std::floor(dataTime);
    int64_t seconds = static_cast<int64_t>(std::llround(frac * 86400.0));
    // A time within half a second of midnight rounds up to 86400, which would come out as 2400; it
    // wraps to 0 instead. A fraction of 0.75 gives 64800 seconds and so 1800.
    if (seconds >= 86400)
        seconds = 0;
    return static_cast<int>(seconds / 3600 * 100 + seconds % 3600 / 60);
}

TAdviceQuoteRec ParseAdviceQuote(const char* p)
{
    TAdviceQuoteRec a;
    a.TickerValue0 = le::i32(p, 0);
    a.Value16 = le::u16(p, 4);
    a.Market = static_cast<uint8_t>(p[6]);
    a.Name = fieldText(p + 7, 12);
    a.State = static_cast<uint8_t>(p[21]);
    // The ratio is a six-byte Real48 at offsets 24 to 29, not an eight-byte double; the decimals
    // follow directly at 30.
    a.Ratio = real48ToDouble(p + 24);
    a.DecimalsHeld = static_cast<uint8_t>(p[30]);
    a.DecimalsShown = static_cast<uint8_t>(p[31]);
    a.PrevClose = le::i32(p, 32);
    a.Value41 = le::u16(p, 41);
    a.UpdateByte = static_cast<uint8_t>(p[45]);
    a.Session = static_cast<uint8_t>(p[40]);
    for (int i = 0; i < 5; ++i)
        a.Values[static_cast<size_t>(i)] = le::i32(p, 52 + 4 * static_cast<size_t>(i));
    a.Price5Min = le::i32(p, 72);
    a.Price30Min = le::i32(p, 76);
    a.MorningClose = le::i32(p, 80);
    a.Code = fieldText(p + 92, 4);
    return a;
}

void MergeAdviceIntoTicker(TTickerQuote& q, const TAdviceQuoteRec& a)
{
    q.CodeNo = uint16_t(CodeTextToNumber(a.Code));
    q.Market = a.Market;
    q.Market2 = a.Market;
    q.Name = a.Name;
    // Values holds open, price 2, price 3, current and volume in that order, so index 3 is the
    // current price.
    q.Price = a.Values[3];
    q.PrevClose = a.PrevClose;
    q.Time = a.Value41;
    q.Session = a.Session;
    q.Ratio = a.Ratio;
    q.DecimalsHeld = a.DecimalsHeld;
    q.DecimalsShown = a.DecimalsShown;
    q.TimeFlags = 255;
    q.Code = a.Code;
}

bool StoreConditionHits(TAdviserPage& page, int grid, const QByteArray& payload, int* dataHhmm, const TraceFn& trace)
{
    // Checked before anything is stored, so a refused payload leaves the page as it was. A payload
    // of just the 16-byte head is accepted and empties the grid.
    if (grid < 1 || grid > 4 || payload.size() < kConditionHeadSize)
        return false;
    const TConditionFileHead head = ParseConditionHead(payload.constData());
    const int t = DataTimeHhmm(head.DataTime);
    page.Schedule[1] = static_cast<uint16_t>(t);
    page.Schedule[static_cast<size_t>(1 + grid)] = static_cast<uint16_t>(t);
    page.Schedule[0] = head.NextUpdate;
    if (dataHhmm)
        *dataHhmm = t;
    // The division drops an incomplete last record: 16 + 95 bytes give two hits.
    int n = static_cast<int>((payload.size() - kConditionHeadSize) / kConditionHitSize);
    if (n > kRowsPerGrid) {
        if (trace)
            trace(QStringLiteral("【エラー】条件ファイルの銘柄数が100を超えています ( %1 )").arg(n));
        n = kRowsPerGrid;
    }
    TGridRows& g = page.grid(grid);
    const auto oldTrail = g.Trail;
    // Every row goes back to its defaults, including those past the new count. The quote prices
    // are therefore empty until ApplyAdviceQuotes runs again, and selection, search and focus
    // marks are gone.
    g.Rows.fill(TAdviserStockDataRec{});
    g.Count = n;
    for (int i = 1; i <= n; ++i) {
        const TConditionHitRec h = ParseConditionHit(payload.constData() + kConditionHeadSize +
                                                     static_cast<qsizetype>(i - 1) * kConditionHitSize);
        TAdviserStockDataRec& r = g.Rows[static_cast<size_t>(i - 1)];
        r.CodeNo = h.CodeNo;
        r.Name = h.Name;
        r.Market = h.Market;
        r.Section = h.Section;
        r.State = h.State;
        r.ExtractPrice = h.ExtractPrice;
        r.New = h.New;
        r.Code = h.Code;
        // Records the file order, which SortRows needs to undo a sort.
        r.RowNo = i;
    }
    CarryRowQuoteTrail(g, oldTrail);
    return true;
}

// Finds each old trail's stock among the new rows by code and market, since a new file may list it
// elsewhere: a stock that moves from row 5 to row 2 has its trail moved from index 4 to index 1.
// Trails of stocks no longer listed are dropped, and newly listed stocks start with an empty one.
void CarryRowQuoteTrail(TGridRows& g, const std::array<TRowQuoteTrailRec, kRowsPerGrid>& oldTrail)
{
    // Built apart from the grid's own array, so that no trail is overwritten before it has been
    // carried over.
    std::array<TRowQuoteTrailRec, kRowsPerGrid> fresh{};
    for (const TRowQuoteTrailRec& t : oldTrail) {
        if (t.Value32 == kEmpty)
            continue;
        for (int i = 0; i < g.Count; ++i) {
            const TAdviserStockDataRec& r = g.Rows[static_cast<size_t>(i)];
            if (r.Code == t.Code && r.Market == t.Market) {
                fresh[static_cast<size_t>(i)] = t;
                break;
            }
        }
    }
    g.Trail = fresh;
}

void ApplyAdviceQuotes(TAdviserPage& page, const QByteArray& payload, const std::function<bool(int)>& gridEnabled,
                       std::vector<TAdviceQuoteRec>* ticker)
{
    if (ticker)
        ticker->clear();
    const int n = static_cast<int>(payload.size() / kAdviceQuoteSize);
    // A record without a request entry has no known grid, and an entry without a record has no
    // data; both are left alone.
    const int m = std::min<int>(n, static_cast<int>(page.RequestList.size()));
    for (int k = 0; k < m; ++k) {
        const TRequestEntry& e = page.RequestList[static_cast<size_t>(k)];
        const TAdviceQuoteRec a = ParseAdviceQuote(payload.constData() + static_cast<qsizetype>(k) * kAdviceQuoteSize);
        if (e.Grid == 0) {
            if (ticker)
                ticker->push_back(a);
            continue;
        }
        // The range check protects grid(), which indexes with the number minus 1. An empty
        // gridEnabled lets every grid through.
        if (e.Grid < 1 || e.Grid > 4 || (gridEnabled && !gridEnabled(e.Grid)))
            continue;
        TGridRows& g = page.grid(e.Grid);
        for (int i = 0; i < g.Count; ++i) {
            TAdviserStockDataRec& r = g.Rows[static_cast<size_t>(i)];
            // The code alone is not enough, because rows with the same code but different markets
            // count as different stocks.
            if (r.Code != a.Code || r.Market != a.Market)
                continue;
            TRowQuoteTrailRec& t = g.Trail[static_cast<size_t>(i)];
            // Must come before the assignments below, which overwrite the prices it keeps.
            t.Previous = {r.Open, r.Price2, r.Price3, r.Current, r.Volume};
            r.Name = a.Name;
            r.State = a.State;
            r.Open = a.Values[0];
            r.Price2 = a.Values[1];
            r.Price3 = a.Values[2];
            r.Current = a.Values[3];
            r.Volume = a.Values[4];
            r.Price5Min = a.Price5Min;
            r.Price30Min = a.Price30Min;
            r.MorningClose = a.MorningClose;
            r.PrevClose = a.PrevClose;
            r.Ratio = a.Ratio;
            r.DecimalsHeld = a.DecimalsHeld;
            r.DecimalsShown = a.DecimalsShown;
            t.Latest = a.Values;
            t.Value16 = a.Value16;
            t.Value32 = a.TickerValue0;
            t.Market = a.Market;
            t.Code = a.Code;
            break;
        }
    }
}

// Divides the base by the ratio before comparing: 520 against 1000 with ratio 2 compares with 500
// and gives a change of 20 and 4 percent. A ratio of practically 1 or 0 means no adjustment, which
// also avoids dividing by zero.
TChange CalcAdjustedChange(int32_t current, int32_t base, double ratio)
{
    TChange c;
    if (current == kEmpty || base == kEmpty)
        return c;
    c.empty = false;
    double b = base;
    if (std::fabs(ratio - 1.0) <= 0.00001 || std::fabs(ratio) < 0.00001) {
        // Widened first, because the difference of two 32-bit prices can exceed 32 bits.
        c.change = static_cast<int64_t>(current) - base;
    } else {
        b = base / ratio;
        c.change = DelphiRound(current - b);
    }
    // The percentage refers to the adjusted base, and a base of zero yields 0 rather than a
    // division by zero.
    c.percent = (c.change == 0 || std::fabs(b) < 0.00001) ? 0.0 : double(c.change) / b * 100.0;
    return c;
}

bool IsTargetReached(const FileGroupRec& item, int32_t current, int32_t extraction)
{
    // Both 0 and the default 255 stand for no target, and an extraction price of 0 could not be
    // divided by.
    if (item.TargetPct == 0 || item.TargetPct == 255 || current == kEmpty || extraction == kEmpty || extraction == 0)
        return false;
    double x = (double(current) - extraction) / extraction * 100.0;
    // A fall is turned into a positive number so that one comparison serves both directions: with
    // a target of 5 and an extraction price of 1000, a rise is reached at 1050 and a fall at 950.
    if (item.Direction == 1)
        x = -x;
    else if (item.Direction != 0)
        return false;
    return x >= item.TargetPct;
}

QString MarketLabel(int market, int section)
{
    switch (market) {
    case MarketNumber(TMarketDigit::Index):
        return QStringLiteral("指数");
    case MarketNumber(TMarketDigit::Tokyo): {
        // Section numbers are read per market: 12 is one letter here and another under Nagoya. An
        // unlisted section leaves the market's character alone.
        const QString s = section == 11   ? QStringLiteral("Ｐ")
                          : section == 12 ? QStringLiteral("Ｓ")
                          : section == 17 ? QStringLiteral("Ｇ")
                          : section == 18 ? QStringLiteral("他")
                                          : QString();
        return QStringLiteral("東") + s;
    }
    case MarketNumber(TMarketDigit::Nagoya): {
        const QString s = section == 11   ? QStringLiteral("Ｐ")
                          : section == 12 ? QStringLiteral("Ｍ")
                          : section == 17 ? QStringLiteral("Ｎ")
                                          : QString();
        return QStringLiteral("名") + s;
    }
    default:
        return QStringLiteral("----");
    }
}

QString KindTitle(int kind, int variant)
{
    if (kind < 0 || kind >= kColumnKinds)
        return QString();
    return QString::fromUtf8(variant ? kKinds[kind].title1 : kKinds[kind].title0);
}

int KindWidth(int kind) { return kind >= 0 && kind < kColumnKinds ? kKinds[kind].width : 0; }

const std::array<int, 12> kDefaultColumnsA = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The entries are kind numbers in display order. Pages B and C leave out the opening price, kind
// 5, and add the three extraction columns, 12 to 14.
const std::array<int, 14> kDefaultColumnsBC = {0, 1, 2, 3, 4, 10, 6, 12, 13, 14, 11, 7, 8, 9};

int KindOfTitle(const QString& title, const std::array<int, kColumnKinds>& variants)
{
    const QString t = title.trimmed();
    // Only the title of the active variant matches: "前日比率" is kind 6 while variants[6] is nonzero
    // and -1 otherwise, so the variants must be those the header was drawn with.
    for (int k = 0; k < kColumnKinds; ++k)
        if (t == KindTitle(k, variants[static_cast<size_t>(k)]))
            return k;
    return -1;
}

std::array<int, kColumnKinds> TitleVariants(const std::array<int32_t, 4>& ratioInfo)
{
    std::array<int, kColumnKinds> v{};
    v[6] = ratioInfo[0];
    v[7] = ratioInfo[1];
    // The last two elements cross over: {0, 0, 1, 0} switches kind 9, the five-minute column, to
    // its ratio and leaves kind 8 as a difference.
    v[9] = ratioInfo[2];
    v[8] = ratioInfo[3];
    return v;
}

QString CellText(const TAdviserStockDataRec& r, int kind, const TCellContext& ctx, int position)
{
    // The range is tested before the array is indexed; an unknown kind then falls to the default
    // case and gives an empty text.
    const bool ratio = kind >= 0 && kind < kColumnKinds && ctx.variants[static_cast<size_t>(kind)] != 0;
    switch (kind) {
    case 0:
        return Format("%2.2d", {position});
    case 1:
        return MarketLabel(r.Market, r.Section);
    case 2:
        return r.Code.isEmpty() ? QStringLiteral("--") : r.Code;
    case 3: {
        QString name = r.Name;
        // A reached target takes precedence, so a new row that has reached it shows only that
        // mark.
        if (ctx.tasseiFlag && ctx.item && IsTargetReached(*ctx.item, r.Current, r.ExtractPrice))
            name += QStringLiteral(" (達成!)");
        else if (ctx.newFlag && r.New == 1)
            name += QStringLiteral(" (New!)");
        return name;
    }
    case 4: {
        QString mark = QStringLiteral("0");
        const TChange c = CalcAdjustedChange(r.Current, r.PrevClose, r.Ratio);
        if (!c.empty) {
            const double p = c.percent;
            // The limits are not symmetric in the comparison signs but are in effect: 5 gives 2, 1
            // gives 1, -1 gives -1 and -5 gives -2. A row without prices keeps "0".
            mark = p >= 5   ? QStringLiteral("2")
                   : p >= 1 ? QStringLiteral("1")
                   : p > -1 ? QStringLiteral("0")
                   : p > -5 ? QStringLiteral("-1")
                            : QStringLiteral("-2");
        }
        return Format("%8s", {mark});
    }
    case 5:
        return priceText(r, r.Open);
    case 6:
        return changeText(r, r.Current, r.PrevClose, ratio);
    case 7:
        return ctx.afternoon ? changeText(r, r.Current, r.MorningClose, ratio) : QStringLiteral("--");
    case 8:
        return changeText(r, r.Current, r.Price30Min, ratio);
    case 9:
        return changeText(r, r.Current, r.Price5Min, ratio);
    case 10:
        return priceText(r, r.Current);
    case 11:
        return r.Volume == kEmpty ? QStringLiteral("--") : Format("%9s", {Format("%9d", {r.Volume})});
    case 12:
        return priceText(r, r.ExtractPrice);
    case 13:
        return changeText(r, r.Current, r.ExtractPrice, false);
    case 14:
        return changeText(r, r.Current, r.ExtractPrice, true);
    default:
        return QString();
    }
}

void SortRows(TGridRows& g, int kind, int state, const TCellContext& ctx)
{
    const int n = g.Count;
    if (n < 2)
        return;
    auto swapRows = [&g](int a, int b) {
        std::swap(g.Rows[static_cast<size_t>(a)], g.Rows[static_cast<size_t>(b)]);
        std::swap(g.Trail[static_cast<size_t>(a)], g.Trail[static_cast<size_t>(b)]);
    };
    if (state == 0) {
        // Places up to p - 1 are already settled, so the search for row p starts there. File rows
        // 3, 1, 2 become 1, 3, 2 after the first step and 1, 2, 3 after the second.
        for (int p = 1; p <= n; ++p)
            for (int i = p - 1; i < n; ++i)
                if (g.Rows[static_cast<size_t>(i)].RowNo == p) {
                    if (i != p - 1)
                        swapRows(i, p - 1);
                    break;
                }
        return;
    }
    const bool textKind = kind == 1 || kind == 2 || kind == 3;
    const bool realKind = kind == 6 || kind == 7 || kind == 8 || kind == 9 || kind == 10 || kind == 11 || kind == 12 ||
                          kind == 13 || kind == 14;
    // Cells such as "--" do not parse and get the largest value when ascending and the smallest
    // when descending, which puts them last either way.
    const double missing = state == 1 ? 2147483647.0 : -2147483647.0;
    auto valueOf = [&](int i) {
        // Taking the value from the cell text makes a change column sort by ratio or by
        // difference, whichever it shows.
        const QString t = CellText(g.Rows[static_cast<size_t>(i)], kind, ctx, i + 1).trimmed();
        if (realKind) {
            double v = 0;
            // The volume and prices carry no separators; a "+" sign is part of a ratio.
            return TryStrToFloat(t, v) ? v : missing;
        }
        int v = 0;
        return TryStrToInt(t, v) ? double(v) : missing;
    };
    for (int i = 0; i < n - 1; ++i)
        for (int k = i + 1; k < n; ++k) {
            bool exchange;
            if (textKind) {
                // Names, codes and markets compare by their Shift-JIS bytes, not by Unicode order.
                const QByteArray a = toSjis(CellText(g.Rows[static_cast<size_t>(i)], kind, ctx, i + 1));
                const QByteArray b = toSjis(CellText(g.Rows[static_cast<size_t>(k)], kind, ctx, k + 1));
                exchange = state == 1 ? b < a : a < b;
            } else {
                // Row i is evaluated again for each k, because an exchange may just have put
                // another row there.
                const double a = valueOf(i), b = valueOf(k);
                exchange = state == 1 ? b < a : a < b;
            }
            if (exchange)
                swapRows(i, k);
        }
}

} // namespace qv::adv
