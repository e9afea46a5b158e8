/*
 * Keeps the choice and order of the detail items and turns each item into coloured text lines. An
 * order is a table from item number to column position, where 0 hides the item; it can be written
 * to and read back from a string with two characters per item. TDetailChooser edits it as two
 * lists of names, and its Save turns the lists back into positions. DetailDrawOrder inverts the
 * table into a list of items, and DetailItemLines builds the lines of one item from the quote row
 * and the raw chart record. Missing figures become dashes padded to the column width.
 */
#include "chartscreens/engine/DetailItems.h"

#include "core/protocol/ChartReplyLayout.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockTables.h"
#include "core/vocabulary/MarketDigit.h"
#include "platform/text/Format.h"

#include <algorithm>

namespace qv {

namespace {

// Indexed by item number, with slot 0 blank so that items count from 1. TDetailChooser::Save finds
// an item by this text, so the names must stay unique, or one list entry would give its position
// to two items.
const char16_t* const kNames[kDetailItemCount + 1] = {
    u"",           u"４本値・出来高", u"売買代金",     u"ＶＷＡＰ",
    u"約定回数",   u"売り約定回数",   u"買い約定回数", u"前日終値",
    u"前日出来高", u"ＰＥＲ",         u"ＰＢＲ",       u"ＲＯＥ",
    u"配当利回り", u"単位株数",       u"売り残高",     u"買い残高",
    u"取組比率",   u"年初来高値",     u"年初来安値",   u"売り出来高",
    u"買い出来高", u"買出来－売出来", u"銘柄名",       u"融資新規",
    u"融資返済",   u"融資残高",       u"貸株新規",     u"貸株返済",
    u"貸株残高",   u"当日品貸料率",   u"始値比率",     u"出来高比率",
    u"発行株数",   u"時価総額",
};

// Column position by item number, 0 for hidden. Slot 22 holds 1 and slot 1 holds 2, so item 22
// comes first and item 1 second; the positions run from 1 to 21 without a gap.
const int kDefaults[kDetailItemCount + 1] = {
    0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3, 15, 16, 17, 18, 19, 20, 21, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

QString padLeft(const QString& text, int n) { return Format("%*s", {n, text}); }

} // namespace

QString DetailItemName(int item)
{
    return item >= 1 && item <= kDetailItemCount ? QString::fromUtf16(kNames[item]) : QString();
}

TDetailItemOrder DefaultDetailItemOrder()
{
    TDetailItemOrder o{};
    for (int k = 1; k <= kDetailItemCount; ++k)
        o[size_t(k)] = kDefaults[k];
    return o;
}

// The defaults start " 2 4 5 6". ParseDetailItemOrder relies on the fixed width of two characters,
// so positions must stay below 100.
QString FormatDetailItemOrder(const TDetailItemOrder& order)
{
    QString s;
    for (int k = 1; k <= kDetailItemCount; ++k)
        s += Format("%2d", {order[size_t(k)]});
    return s;
}

// Starts from the defaults, so a text that ends early leaves the remaining items at their default
// positions.
TDetailItemOrder ParseDetailItemOrder(const QString& text)
{
    TDetailItemOrder o = DefaultDetailItemOrder();
    for (int k = 1; k <= kDetailItemCount; ++k) {
        const qsizetype at = qsizetype(k - 1) * 2;
        if (at + 2 > text.size())
            break;
        bool ok = false;
        const int v = text.mid(at, 2).trimmed().toInt(&ok);
        // A field that is no number or is out of range hides its item; it does not fall back to
        // the default position.
        o[size_t(k)] = ok && v >= 0 && v <= kDetailItemCount ? v : 0;
    }
    return o;
}

// Inverts the table from item-to-position into items sorted by position. Positions nobody holds
// are skipped, so gaps close up.
std::vector<int> DetailDrawOrder(const TDetailItemOrder& order)
{
    std::vector<int> items;
    for (int p = 1; p <= kDetailItemCount; ++p) {
        // The inner loop runs on after a match, so if two items share a position the higher item
        // number is taken.
        int found = 0;
        for (int k = 1; k <= kDetailItemCount; ++k)
            if (order[size_t(k)] == p)
                found = k;
        if (found)
            items.push_back(found);
    }
    return items;
}

TDetailChooser::TDetailChooser(const TDetailItemOrder& active) : Work(active) { FillItemLists(); }

// Rebuilds both lists from Work: hidden names by item number, shown names by position. Moves made
// in the lists since the last Save are lost.
void TDetailChooser::FillItemLists()
{
    Shown.clear();
    Hidden.clear();
    for (int k = 1; k <= kDetailItemCount; ++k)
        if (Work[size_t(k)] < 1 || Work[size_t(k)] > kDetailItemCount)
            Hidden << DetailItemName(k);
    for (int p = 1; p <= kDetailItemCount; ++p)
        for (int k = 1; k <= kDetailItemCount; ++k)
            if (Work[size_t(k)] == p)
                Shown << DetailItemName(k);
}

// Returns the selection for the shown list after the move: the same row, the new last row if the
// last one was taken, or -1 once the list is empty. Only the lists change; Work keeps the old
// order until Save.
int TDetailChooser::MoveToHidden(int sel)
{
    if (sel < 0 || sel >= Shown.size())
        return sel;
    Hidden << Shown.takeAt(sel);
    Changed = true;
    if (Shown.isEmpty())
        return -1;
    return std::min<int>(sel, int(Shown.size()) - 1);
}

// Inserts before the selected shown row, or appends when no valid row is selected.
void TDetailChooser::MoveToShown(int hiddenSel, int shownSel)
{
    if (hiddenSel < 0 || hiddenSel >= Hidden.size())
        return;
    const QString name = Hidden.takeAt(hiddenSel);
    if (shownSel >= 0 && shownSel < Shown.size())
        Shown.insert(shownSel, name);
    else
        Shown << name;
    Changed = true;
}

// Swaps the row with its neighbour and returns its new index, so the selection can follow it. At
// either end nothing moves and Changed stays as it was.
int TDetailChooser::MoveShown(int sel, bool down)
{
    if (sel < 0 || sel >= Shown.size())
        return sel;
    const int other = down ? sel + 1 : sel - 1;
    if (other < 0 || other >= Shown.size())
        return sel;
    Shown.swapItemsAt(sel, other);
    Changed = true;
    return other;
}

// Unlike the moves, this overwrites Work at once, without waiting for Save.
void TDetailChooser::Reset()
{
    Work = DefaultDetailItemOrder();
    FillItemLists();
    Changed = true;
}

// Clears every position first, so names left in Hidden end up as 0. Shown rows count from 0 and
// positions from 1, hence i + 1.
TDetailItemOrder TDetailChooser::Save()
{
    Work.fill(0);
    for (int i = 0; i < Shown.size(); ++i)
        for (int k = 1; k <= kDetailItemCount; ++k)
            if (DetailItemName(k) == Shown[i])
                Work[size_t(k)] = i + 1;
    Changed = false;
    return Work;
}

// The ratio comes in hundredths, so 1234 prints as 12.34; 2147483647 marks an empty value. A zero
// prints as infinity for items 9 and 10 and as no dividend for item 12, while other items show
// 0.00.
QString DetailRatioText(int item, int32_t ratio100)
{
    if (ratio100 == 2147483647)
        return QStringLiteral("      ---- ");
    if (ratio100 == 0 && (item == 9 || item == 10))
        return QStringLiteral("         ∞");
    if (ratio100 == 0 && item == 12)
        return QStringLiteral("      無配 ");
    return Format("%11.2f", {ratio100 / 100.0});
}

// Count with its share of the total: 150 of 400 gives "150(37.5%)", padded to 12 characters. A
// full share drops the decimal and reads 100%.
QString DetailTradeShareText(int64_t sideCount, int64_t totalCount)
{
    if (sideCount < 1 || totalCount < 1)
        return QStringLiteral(" ----(--.--)");
    const double share = double(sideCount) / double(totalCount) * 100.0;
    const QString s = sideCount == totalCount ? Format("%3.0f", {share}) : Format("%3.1f", {share});
    return padLeft(QString::number(sideCount) + u'(' + s + QStringLiteral("%)"), 12);
}

// From January to March the label says the range began last year; for other months it says this
// year.
QString DetailYearLabel(bool high, int serverMonth)
{
    const bool lastYear = serverMonth >= 1 && serverMonth <= 3;
    return QStringLiteral("[") + (lastYear ? QStringLiteral("昨年来") : QStringLiteral("年初来")) +
           (high ? QStringLiteral("高値]") : QStringLiteral("安値]"));
}

QString DetailUnitText(uint16_t unit)
{
    if (unit == 0 || unit == 65535)
        return QStringLiteral("      ---- ");
    return Format("%11d", {int(unit)});
}

// Price times shares in thousands, scaled to yen and shown in a unit that suits its size. Price
// 2500 without decimals and 100000 thousand shares give 250000000000 yen, 12 digits, so "2500.00"
// with 億円. An empty Unit tells the caller there is no amount.
TCapitalText MarketCapitalText(int64_t price, int heldDecimals, int64_t sharesThousands)
{
    if (price == 0 || price == 2147483647 || sharesThousands < 0 || sharesThousands == 4294967295LL ||
        sharesThousands == 2147483647)
        return {QStringLiteral("       -- "), {}};
    // 128-bit product: no share count or price can overflow it.
    __int128 v = static_cast<__int128>(price) * sharesThousands;
    __int128 div = 1;
    for (int i = 0; i < std::clamp(heldDecimals, 0, 9); ++i)
        div *= 10;
    // Dividing by ten to the held decimals leaves thousands of yen; the three zeros appended below
    // turn that into yen.
    const long double q = static_cast<long double>(v) / static_cast<long double>(div);
    const int64_t base = static_cast<int64_t>(DelphiRound(static_cast<double>(q)));
    const QString digits = QString::number(base) + QStringLiteral("000");
    // Counts digits without the minus sign, since the unit is picked by the number of digits.
    const int n = int(digits.size()) - (base < 0 ? 1 : 0);
    const double value = digits.toDouble();
    // Takes the first k digits, so the larger units are cut off and not rounded. With 15 digits,
    // lead(7) leaves out the last 8, which gives units of 億.
    auto lead = [&](int k) { return Format("%9.0f", {digits.left(k + (base < 0 ? 1 : 0)).toDouble()}); };
    if (n <= 4)
        return {Format("%9.0f", {value}), QStringLiteral("円")};
    if (n <= 7)
        return {Format("%9.2f", {value / 1e4}), QStringLiteral("万円")};
    if (n <= 13)
        return {Format("%9.2f", {value / 1e8}), QStringLiteral("億円")};
    if (n == 14)
        return {Format("%9.1f", {value / 1e8}), QStringLiteral("億円")};
    if (n <= 16)
        return {lead(n - 8), QStringLiteral("億円")};
    if (n <= 20)
        return {lead(n - 12), QStringLiteral("兆円")};
    if (n <= 24)
        return {lead(n - 16), QStringLiteral("京円")};
    if (n <= 28)
        return {lead(n - 20), QStringLiteral("垓円")};
    return {Format("%9s", {QStringLiteral("--")}), {}};
}

// Change from b to a in percent: 1050 against 1000 gives 5.00. A zero b gives dashes, which avoids
// dividing by it.
QString DetailPercentText(int64_t a, int64_t b, bool aEmpty, bool bEmpty)
{
    if (aEmpty || bEmpty || b == 0)
        return Format("%11s", {QStringLiteral("-----")});
    return Format("%11.2f", {(double(a) - double(b)) / double(b) * 100.0});
}

} // namespace qv

namespace qv {

namespace {

// Fields of the chart record beyond the quote row (the row keeps the rest); the finance figures
// are items 23-29.
using At = ChartHeadAt;
constexpr int32_t kEmpty32 = 2147483647;
constexpr uint32_t kEmptyU32 = 4294967295u;

// Puts the value together from bytes, lowest first, so the offset needs no alignment and the
// host's byte order does not matter.
int32_t i32At(const uint8_t* r, int o)
{
    return int32_t(uint32_t(r[o]) | uint32_t(r[o + 1]) << 8 | uint32_t(r[o + 2]) << 16 | uint32_t(r[o + 3]) << 24);
}
uint32_t u32At(const uint8_t* r, int o) { return uint32_t(i32At(r, o)); }

const QString kDash12 = QStringLiteral("       ---- ");

TDetailPiece label(const QString& t) { return {t, 37, true, false, 0}; }
TDetailPiece value(const QString& t, int colour = 38) { return {t, colour, false, false, 0}; }
TDetailPiece unit(const QString& t) { return {t, 37, true, true, 1}; }

QString pad(const QString& t, int n) { return Format("%*s", {n, t}); }

QString signedText(int64_t v) { return v > 0 ? QStringLiteral("+") + QString::number(v) : QString::number(v); }
int signColour(int64_t v) { return v < 0 ? 41 : v > 0 ? 40 : 38; }

// Padding to eight digits keeps the month and day at fixed places: 20240305 becomes " 3/05".
QString monthDay(int32_t date)
{
    const QString d = Format("%.8d", {date});
    return Format("%2d", {d.mid(4, 2).toInt()}) + u'/' + Format("%2s", {d.mid(6, 2)});
}

} // namespace

QString DetailFinanceHeading(const TDetailSource& src)
{
    const int32_t date = src.Record ? i32At(src.Record, At::FinanceDate) : kEmpty32;
    const bool present = date != kEmpty32 && date > 0;
    return QStringLiteral("[日証金 ") + (present ? monthDay(date) : QStringLiteral("--/--")) + u']';
}

// Returns no lines when the row or record is null, and none for items without a case here: 1, 7 to
// 12 and 22.
std::vector<TDetailLine> DetailItemLines(int item, const TDetailSource& src)
{
    std::vector<TDetailLine> out;
    if (!src.Row || !src.Record)
        return out;
    const TBoardRow& row = *src.Row;
    const uint8_t* rec = src.Record;
    auto line = [&](std::initializer_list<TDetailPiece> pieces) { out.emplace_back(pieces); };
    auto name = QStringLiteral("[") + DetailItemName(item) + u']';
    switch (item) {
    case 2:
        line({label(QStringLiteral("[売買代金]"))});
        line({value(row.Value89 == kEmpty32 ? QStringLiteral("    ---- ") : Format("%9d", {row.Value89})),
              unit(QStringLiteral("百万"))});
        break;
    case 3:
        line({value(QStringLiteral("[VWAP]"), 37)});
        line({value(row.SecondReal > 0.000000001 ? Format("%12.3f", {row.SecondReal}) : kDash12)});
        break;
    case 4: {
        // A stock code counts Amount alone, other codes add SecondAmount. Items 5 and 6 use the
        // same total as the base of their share, so both places must change together.
        const int64_t trades = src.StockCode ? int64_t(row.Amount) : int64_t(row.Amount) + row.SecondAmount;
        line({label(QStringLiteral("[約定回数]"))});
        line({value(trades < 1 || src.IndexCode ? kDash12 : Format("%12d", {trades}))});
        break;
    }
    case 5:
    case 6: {
        const int64_t trades = src.StockCode ? int64_t(row.Amount) : int64_t(row.Amount) + row.SecondAmount;
        line({label(item == 5 ? QStringLiteral("[売り約定回数]") : QStringLiteral("[買い約定回数]"))});
        line({value(DetailTradeShareText(i32At(rec, item == 5 ? At::SellTrades : At::BuyTrades), trades))});
        break;
    }
    case 13:
        line({label(QStringLiteral("[単位株数]"))});
        line({value(DetailUnitText(row.Value125)), unit(QStringLiteral("株"))});
        break;
    case 14:
    case 15: {
        const bool sell = item == 14;
        const int32_t date = i32At(rec, At::MarginDate);
        const QString side = sell ? QStringLiteral("売残") : QStringLiteral("買残");
        if (date == kEmpty32 || date <= 0) {
            line({label(QStringLiteral("[----") + side + QStringLiteral("--/--]"))});
            line({value(kDash12)});
            line({value(kDash12)});
            break;
        }
        // Four unsigned values lie in a row: sell balance, previous sell, buy balance, previous
        // buy.
        const uint32_t balance = u32At(rec, At::MarginBalances + (sell ? 0 : 8));
        const uint32_t previous = u32At(rec, At::MarginBalances + (sell ? 4 : 12));
        if (balance == kEmptyU32)
            break; // left out of the column this pass
        const QString kind = rec[At::LendingFlag] == 1 ? QStringLiteral("貸借") : QStringLiteral("信用");
        line({label(u'[' + kind + side + monthDay(date) + u']')});
        line({value(Format("%12d", {int64_t(balance)}))});
        if (previous == kEmptyU32) {
            line({value(kDash12)});
        } else {
            // The difference is taken in 64 bits because unsigned subtraction would wrap on a
            // fall: 1200 after 1500 must give -300.
            const int64_t diff = int64_t(balance) - int64_t(previous);
            line({value(pad(signedText(diff), 12), signColour(diff))});
        }
        break;
    }
    case 16: {
        const int32_t date = i32At(rec, At::MarginDate);
        const uint32_t sell = u32At(rec, At::MarginBalances), buy = u32At(rec, At::MarginBalances + 8);
        line({label(QStringLiteral("[取組比率]"))});
        // Buy balance divided by sell balance, so a zero sell must be caught here; a zero buy also
        // shows dashes.
        const bool none =
            date == kEmpty32 || date <= 0 || sell == 0 || buy == 0 || sell == kEmptyU32 || buy == kEmptyU32;
        line({value(none ? kDash12 : Format("%12.2f", {double(buy) / double(sell)}))});
        break;
    }
    case 17:
    case 18: {
        const bool high = item == 17;
        const int32_t date = i32At(rec, high ? At::YearHighDate : At::YearLowDate);
        const int32_t price = i32At(rec, high ? At::YearHigh : At::YearLow);
        line({label(DetailYearLabel(high, (src.ServerDate / 100) % 100))});
        if (date == 0 || date == kEmpty32 || price == kEmpty32) {
            line({value(kDash12)});
            line({value(kDash12)});
            break;
        }
        // A high or low dated on the server date gets its own colour, 49 or 50, on both the date
        // and price lines.
        const int colour = date == src.ServerDate ? (high ? 49 : 50) : 38;
        const QString d = Format("%.8d", {date});
        line({value(pad(d.left(4) + u'.' + d.mid(4, 2) + u'.' + d.mid(6, 2), 12), colour)});
        line({value(Format("%12s", {FormatScaledPrice(row.DecimalsHeld, row.DecimalsShown, price)}), colour)});
        break;
    }
    case 19:
    case 20: {
        const int32_t v = i32At(rec, item == 19 ? At::SellVolume : At::BuyVolume);
        line({label(item == 19 ? QStringLiteral("[売り出来高]") : QStringLiteral("[買い出来高]"))});
        line({value(v < 1 || v == kEmpty32 ? kDash12 : Format("%12d", {v}))});
        // The share needs a positive total volume as well as a valid side volume; 2000 of 8000
        // gives 25.0%.
        const bool share = row.Volume > 0 && v >= 1 && v != kEmpty32;
        line({value(share ? Format("%12s", {Format("%3.1f", {double(v) / double(row.Volume) * 100.0}) + u'%'})
                          : QStringLiteral("       --.-%"))});
        break;
    }
    case 21: {
        const int32_t sell = i32At(rec, At::SellVolume), buy = i32At(rec, At::BuyVolume);
        line({label(QStringLiteral("[買出来－売出来]"))});
        if (sell < 1 || buy < 1 || sell == kEmpty32 || buy == kEmpty32) {
            line({value(kDash12)});
        } else {
            const int64_t d = int64_t(buy) - int64_t(sell);
            line({value(pad(QString::number(d), 12), signColour(d))});
        }
        break;
    }
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29: {
        const int32_t date = i32At(rec, At::FinanceDate);
        // Items 23 to 29 map to seven consecutive 4-byte figures, so their item numbers must stay
        // in record order.
        const int32_t figure = i32At(rec, At::FinanceFigures + 4 * (item - 23));
        // Figures appear only if the charted market is also the lending market and is Tokyo or
        // Jasdaq. Here -1 marks an empty figure, not kEmpty32.
        const bool shown =
            rec[At::MarketDigit] == rec[At::LendingMarket] &&
            (rec[At::MarketDigit] == TMarketDigit::Tokyo || rec[At::MarketDigit] == TMarketDigit::Jasdaq) &&
            date != kEmpty32 && date > 0 && figure != -1;
        line({label(name)});
        if (!shown)
            line({value(Format("%12s", {QStringLiteral("---")}))});
        else if (item == 29)
            line({value(Format("%12.2f", {figure / 100.0}))});
        else
            line({value(Format("%12d", {figure}))});
        break;
    }
    case 30:
    case 31: {
        const bool open = item == 30;
        const int64_t a = open ? int64_t(row.Prices[3]) : row.Volume;
        const int64_t b = open ? int64_t(row.Prices[0]) : row.PrevVolume;
        const bool aEmpty = open ? row.Prices[3] == kEmpty32 : row.Volume < 0;
        const bool bEmpty = open ? row.Prices[0] == kEmpty32 : row.PrevVolume < 0;
        line({label(name)});
        const QString t = DetailPercentText(a, b, aEmpty, bEmpty);
        // Used only to pick the colour; it repeats the empty and zero checks of DetailPercentText
        // so that dashes stay neutral.
        const double v = aEmpty || bEmpty || b == 0 ? 0 : double(a) - double(b);
        line({value(t, v > 0 ? 40 : v < 0 ? 41 : 38), {QStringLiteral("%"), 38, false, true, 0}});
        break;
    }
    case 32:
        line({label(QStringLiteral("[発行株数]"))});
        line({value(row.Shares == kEmpty32 || row.Shares < 0 ? QStringLiteral("      ---- ")
                                                             : Format("%9d", {row.Shares})),
              unit(QStringLiteral("千株"))});
        break;
    case 33: {
        // Without a current price the previous close is used.
        const int32_t price = (row.Prices[3] == 0 || row.Prices[3] == kEmpty32) ? row.PrevClose : row.Prices[3];
        // An empty share count is passed as 4294967295, one of the values MarketCapitalText
        // answers with dashes and no unit.
        const TCapitalText cap = MarketCapitalText(price, row.DecimalsHeld,
                                                   row.Shares == kEmpty32 ? int64_t(kEmptyU32) : int64_t(row.Shares));
        line({label(QStringLiteral("[時価総額]"))});
        if (cap.Unit.isEmpty())
            line({value(cap.Value)});
        else
            line({value(cap.Value), unit(cap.Unit)});
        break;
    }
    default:
        break;
    }
    return out;
}

} // namespace qv
