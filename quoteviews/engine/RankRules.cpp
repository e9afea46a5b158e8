/*
 * Rules for the ranking view and the three stock list views: choice texts and codes, titles,
 * record decoding, cell texts and the choice of list records. ReadRankRec unpacks a raw record
 * into TRankFields; RankRowRecord derives the table row from it, and RankCellTexts needs both to
 * produce the texts. SelectListRecords works on the decoded fields and returns indexes into them.
 * The view number, 1 for the ranking and 2 to 4 for the lists, decides how some bytes are read and
 * which cells are set.
 */
#include "quoteviews/engine/RankRules.h"

#include "chart/model/RirarDraw.h"
#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "platform/text/Format.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"
#include "quoteviews/engine/QuoteStatus.h"
#include "core/vocabulary/MarketDigit.h"

#include <cmath>
#include <set>
#include <utility>

namespace qv {

namespace {

struct TChoice {
    const char16_t* Text;
    int Code;
};
// The position is the line number in the choice list and the code is a separate number, so
// reordering entries changes what a stored line means.
constexpr TChoice kRankMarkets[kRankMarketLines] = {
    {u"全市場", 19},         {u"東証(ﾌﾟﾗｲﾑ)", 2},     {u"東証(ｽﾀﾝﾀﾞｰﾄﾞ)", 3}, {u"東証(ｸﾞﾛｰｽ)", 16},
    {u"東証(全)", 1},        {u"名証(全)", 11},       {u"名証(ﾌﾟﾚﾐｱ)", 12},   {u"名証(ﾒｲﾝ)", 13},
    {u"225ｵﾌﾟｼｮﾝ(ﾌﾟｯﾄ)", 9}, {u"225ｵﾌﾟｼｮﾝ(ｺｰﾙ)", 10}, {u"日経２２５", 17},
};
constexpr TChoice kRankItems[kRankItemLines] = {
    {u"値上げ率", 3},     {u"値上げ幅", 2},     {u"値下げ率", 5},        {u"値下げ幅", 4},        {u"出来高上位", 6},
    {u"出来高上げ率", 8}, {u"出来高上げ幅", 7}, {u"売買代金", 9},        {u"約定回数", 10},       {u"始値後上昇", 11},
    {u"始値後下降", 12},  {u"時価総額", 13},    {u"買い気配値上率", 14}, {u"売り気配値下率", 15},
};
constexpr TChoice kListMarkets[kListMarketLines] = {
    {u"全市場", 0},    {u"東証(ﾌﾟﾗｲﾑ)", 2},  {u"東証(ｽﾀﾝﾀﾞｰﾄﾞ)", 3}, {u"東証(ｸﾞﾛｰｽ)", 16}, {u"東証(全)", 1},
    {u"名証(全)", 11}, {u"名証(ﾌﾟﾚﾐｱ)", 12}, {u"名証(ﾒｲﾝ)", 13},     {u"日経２２５", 17},
};

// N is taken from the table, so the range check follows when entries are added. A line outside it
// gives an empty text here and -1 in codeOf.
template <size_t N>
QString textOf(const TChoice (&t)[N], int line)
{
    return line >= 0 && line < int(N) ? QString::fromUtf16(t[line].Text) : QString();
}
template <size_t N>
int codeOf(const TChoice (&t)[N], int line)
{
    return line >= 0 && line < int(N) ? t[line].Code : -1;
}

QString padS(int n, const QString& s) { return sjisPadLeft(s, n); }
// Builds the format first: width 8 turns into "%8d", which then right-aligns the number.
QString padD(int n, int64_t v) { return Format(QStringLiteral("%%1d").arg(n), {v}); }
QString dash(int n, const char16_t* text = u"----") { return PadText(n, QString::fromUtf16(text)); }

// "%3.2f" of a percent ("   0.00" without a change), "+" in front when above 0.
QString percentText(double percent, bool changed)
{
    // Only the plus sign is added by hand, as the format writes a minus itself.
    QString t = changed ? Format("%3.2f", {percent}) : QStringLiteral("   0.00");
    if (percent > 0)
        t.prepend(u'+');
    return t;
}

// Appends exp zeros, so 12 with 3 gives 12000. An exponent of 0 or below leaves v as it is, and
// one above 18 counts as 18.
int64_t scaled(int64_t v, int exp)
{
    for (int i = 0; i < std::min(exp, 18); ++i)
        v *= 10;
    return v;
}

} // namespace

// The functions below do not touch this shared state; they take what they need as arguments.
TRankListState RankListState;

QString RankMarketText(int line) { return textOf(kRankMarkets, line); }
int RankMarketCode(int line) { return codeOf(kRankMarkets, line); }
QString RankItemText(int line) { return textOf(kRankItems, line); }
int RankItemCode(int line) { return codeOf(kRankItems, line); }
QString ListMarketText(int line) { return textOf(kListMarkets, line); }
int ListMarketCode(int line) { return codeOf(kListMarkets, line); }

// marketLine is looked up in the ranking's market table for view 1 and in the lists' table for
// views 2 to 4. Views 5 and 6 ignore both lines, and any other view gives an empty title.
QString TableCodeListTitle(int view, int marketLine, int itemLine)
{
    static const char16_t* const kLists[3] = {u"特別気配", u"新高安値", u"ｽﾄｯﾌﾟ高安"};
    if (view == 1)
        return RankMarketText(marketLine) + u'[' + RankItemText(itemLine) + u']';
    if (view >= 2 && view <= 4)
        return ListMarketText(marketLine) + u'[' + QString::fromUtf16(kLists[view - 2]) + u']';
    if (view == 5)
        return QStringLiteral("主要株価指数一覧");
    if (view == 6)
        return QStringLiteral("業績指標一覧");
    return QString();
}

// A size number outside 0 to 3 gives 30 rows.
int RankRowsOf(int sizeNo)
{
    static constexpr int kRows[4] = {15, 30, 50, 100};
    return sizeNo >= 0 && sizeNo < 4 ? kRows[sizeNo] : 30;
}

QString RankTitle(int marketLine, int itemLine, int rows)
{
    // An item that already reads "...上位" is not given a second one.
    const QString item = RankItemText(itemLine);
    const QString top = item.endsWith(u"上位") ? QString() : QStringLiteral("上位");
    return RankMarketText(marketLine) + item + top + QString::number(rows) + QStringLiteral("位");
}

QString RankTimeLabel(const TRankRec& first, const QString& rankTime, const QString& current)
{
    // The first four bytes of the first record tell whether there is a time at all: 0 and 65535
    // both give the dashes.
    const int32_t lead = first.i32(0);
    if (lead == 0 || lead == 65535)
        return QStringLiteral("--:-- 現在");
    if (rankTime.size() < 4 || rankTime.left(2).trimmed().isEmpty())
        return current;
    bool ok = false;
    // The hour may be padded with a blank: " 930" is read as 9 and printed as "09:30". If the text
    // is too short, its hour is blank or it is no number, the caller's current label is returned.
    const int hour = rankTime.left(2).trimmed().toInt(&ok);
    if (!ok)
        return current;
    return QString::asprintf("%.2d", hour) + u':' + rankTime.mid(2, 2) + QStringLiteral(" 現在");
}

std::array<uint8_t, kFieldSlots> RankFieldSlots(int view)
{
    // Views outside 1 to 4 have no ranking columns, so each slot is marked as having none.
    if (view < 1 || view > 4) {
        std::array<uint8_t, kFieldSlots> none;
        none.fill(kNoColumn);
        return none;
    }
    return TableFieldSlots(view);
}

// Decodes by fixed byte offsets. Some bytes mean different things by view, so the view must match
// the list the record came from; fields that belong to another view keep their defaults.
TRankFields ReadRankRec(const TRankRec& r, int view)
{
    TRankFields f;
    f.Market = r.b[5];
    f.CodeNo = r.u16(6);
    // Read as signed. RankCellTexts raises a negative exponent to 0 before scaling.
    f.VolumeExp = int8_t(r.b[8]);
    f.CodeText = r.text(9, 4);
    f.Time = r.u16(13);
    f.Status = int16_t(r.u16(15));
    f.Open = r.i32(17);
    f.High = r.i32(21);
    f.Low = r.i32(25);
    f.Current = r.i32(29);
    f.Sell = r.i32(33);
    f.Buy = r.i32(37);
    f.Volume = r.i32(41);
    f.SellQty = r.i32(45);
    f.BuyQty = r.i32(49);
    f.StopFlags = r.b[53];
    f.PrevClose = r.i32(54);
    f.PrevVolume = r.i32(58);
    f.Name = r.text(62, 12);
    f.Section = r.b[76];
    // A six-byte real, bytes 78 to 83, directly followed by the previous volume's exponent.
    f.SplitRatio = real48ToDouble(r.b.data() + 78);
    f.PrevVolumeExp = int8_t(r.b[84]);
    f.Turnover = r.i32(89);
    f.Shares = r.i32(119);
    f.Held = r.b[123];
    f.Shown = r.b[124];
    f.VolumeStep = int16_t(r.u16(125));
    f.Lending = r.b[128];
    f.HighLow = r.b[145];
    // The ranking has its trade count as 32 bits at 133. View 3 keeps the previous high there, and
    // the lists take a 16-bit count at 87.
    if (view == 1) {
        f.Rank = r.u16(85);
        f.Trades = r.i32(133);
    } else {
        f.Trades = r.u16(87);
    }
    // SelectListRecords tells the two sides of the view 2 list apart by this value.
    if (view == 2)
        f.Side = r.i32(129);
    if (view == 3) {
        f.PrevHighDate = r.i32(129);
        f.PrevHigh = r.i32(133);
        f.PrevLowDate = r.i32(137);
        f.PrevLow = r.i32(141);
    }
    return f;
}

// Carries over what the table row needs. The market may be replaced here, and RankCellTexts prints
// the market from this row rather than from the raw fields.
TTableRow RankRowRecord(const TRankFields& f, int view, int pos)
{
    TTableRow row;
    // Derivatives are only looked for in the ranking; in the list views the flag stays off.
    const bool deriv = view == 1 && IsDerivative(f.CodeNo, f.Section, 0, 0);
    // A derivative takes the day-session market number. A Jasdaq stock takes the hand-off number
    // except in view 4, and other markets pass unchanged.
    row.Market =
        deriv ? MarketNumber(TMarketDigit::DerivativeDay)
              : (f.Market == TMarketDigit::Jasdaq && view != 4 ? MarketNumber(TMarketDigit::JasdaqHandOff) : f.Market);
    row.Field26 = deriv ? 1 : 0; // the derivative flag
    row.CodeNo = int16_t(f.CodeNo);
    row.FillPosition = pos;
    row.Lending = f.Lending;
    row.HighLow1 = f.HighLow;
    row.High = f.High;
    row.Low = f.Low;
    row.Current = f.Current;
    row.HighLow2 = f.StopFlags;
    row.Name = f.Name;
    row.CodeText = f.CodeText;
    return row;
}

// Percentage by which a quote lies above or below the current price or, without one, the previous
// close. On false, out is left untouched and the caller shows dashes.
bool RankQuoteRatio(const TRankFields& f, int32_t quote, double& out)
{
    if (!HasValue(quote) || (!HasValue(f.Current) && !HasValue(f.PrevClose)))
        return false;
    double base = HasValue(f.Current) ? f.Current : f.PrevClose;
    // Only the previous close is adjusted, as the current price is already on the new basis. With
    // a close of 200, a ratio of 2 and a quote of 105, the base is 100 and the result 5. A ratio
    // of zero is passed over because it cannot divide.
    if (!HasValue(f.Current) && !FloatEq(f.SplitRatio, 1.0) && !FloatIsZero(f.SplitRatio))
        base = f.PrevClose / f.SplitRatio;
    if (FloatIsZero(base))
        return false; // no base: shown as missing
    out = (quote - base) / base * 100.0;
    return true;
}

// Builds the texts of one row, padded to the widths in chars. Has records the slots set for this
// view; Always additionally marks the market, prices that have a value, and ask and bid sizes that
// have one.
TRankCells RankCellTexts(const TRankFields& f, const TTableRow& row, int view,
                         const std::array<int, kFieldSlots>& chars, int itemMethod)
{
    TRankCells c;
    auto n = [&](int slot) { return chars[size_t(slot)]; };
    auto set = [&](int slot, const QString& text, bool always = false) {
        c.Text[size_t(slot)] = text;
        c.Has.set(size_t(slot));
        if (always)
            c.Always.set(size_t(slot));
    };
    auto priceText = [&](int64_t v) { return FormatScaledPrice(f.Held, f.Shown, v); };
    auto priceCell = [&](int slot, int32_t v) {
        if (HasValue(v))
            set(slot, padS(n(slot), priceText(v)), true);
        else
            set(slot, dash(n(slot)));
    };
    auto volumeText = [&](int64_t v) { return FormatFixed10(0, f.VolumeStep, v).trimmed(); };

    if (view == 1)
        set(SlotRank, padD(3, f.Rank));
    set(SlotCode, padS(4, f.CodeText));
    set(SlotName, f.Name);
    set(SlotMarket, MarketText(row.Market, f.Section), true);
    set(SlotTime, f.Time == 65535 ? QStringLiteral("--:--") : FormatInternalTime(f.Time, false));

    // Change and change percent against the previous close.
    if (HasValue(f.Current) && HasValue(f.PrevClose)) {
        int64_t change = 0;
        double percent = 0;
        // The split ratio goes in because the previous close may predate a split. The change from
        // the open further down is within one day and uses 1.0.
        CalcChange(f.Current, f.PrevClose, f.SplitRatio, change, percent);
        QString t = priceText(change);
        if (change > 0)
            t.prepend(u'+');
        set(SlotChange, padS(n(SlotChange), t));
        set(SlotChangeRate, padS(n(SlotChangeRate), percentText(percent, change != 0)));
    } else {
        set(SlotChange, dash(n(SlotChange)));
        set(SlotChangeRate, dash(n(SlotChangeRate)));
    }
    if (HasValue(f.Current) && HasValue(f.Open)) {
        int64_t change = 0;
        double percent = 0;
        CalcChange(f.Current, f.Open, 1.0, change, percent);
        set(SlotOpenRate, padS(n(SlotOpenRate), percentText(percent, change != 0)));
    } else {
        set(SlotOpenRate, dash(n(SlotOpenRate), view == 1 ? u"----" : u"-.--"));
    }
    set(SlotVolume, HasValue(f.Volume) ? padS(n(SlotVolume), volumeText(f.Volume)) : dash(n(SlotVolume)));
    const bool volumes = HasValue(f.Volume) && HasValue(f.PrevVolume);
    if (view == 1) {
        // The two volumes may have different exponents, so both are scaled before they are
        // compared: 50 with 3 and 400 with 2 are 50000 and 40000, a change of 10000 or +25.00
        // percent. The other views subtract the figures as received.
        const int64_t now = scaled(f.Volume, std::max<int>(f.VolumeExp, 0));
        const int64_t prev = scaled(f.PrevVolume, std::max<int>(f.PrevVolumeExp, 0));
        set(SlotRankVolumeChange,
            volumes ? padS(n(SlotRankVolumeChange), volumeText(now - prev)) : dash(n(SlotRankVolumeChange)));
        // A previous volume of zero cannot be divided by and shows 0.00; only a missing volume
        // shows dashes.
        if (!volumes) {
            set(SlotRankVolumeRate, dash(n(SlotRankVolumeRate)));
        } else if (prev == 0) {
            set(SlotRankVolumeRate, padS(n(SlotRankVolumeRate), QStringLiteral("   0.00")));
        } else {
            const double percent = double(now - prev) / double(prev) * 100.0;
            QString t = Format("%3.2f", {percent});
            // The small threshold keeps a plus sign off a rounding remainder that prints as zero.
            if (percent > 1e-9)
                t.prepend(u'+');
            set(SlotRankVolumeRate, padS(n(SlotRankVolumeRate), t));
        }
    } else {
        set(SlotVolumeChange, volumes ? padS(n(SlotVolumeChange), volumeText(int64_t(f.Volume) - int64_t(f.PrevVolume)))
                                      : dash(n(SlotVolumeChange)));
    }
    set(SlotTradeValue, HasValue(f.Turnover) ? padD(n(SlotTradeValue), f.Turnover) : dash(n(SlotTradeValue)));
    set(SlotTradeCount, padD(n(SlotTradeCount), f.Trades));
    if (view == 1 || view == 2) {
        priceCell(SlotAsk, f.Sell);
        set(SlotAskSize, HasValue(f.SellQty) ? padD(n(SlotAskSize), f.SellQty) : dash(n(SlotAskSize)),
            HasValue(f.SellQty));
        priceCell(SlotBid, f.Buy);
        set(SlotBidSize, HasValue(f.BuyQty) ? padD(n(SlotBidSize), f.BuyQty) : dash(n(SlotBidSize)),
            HasValue(f.BuyQty));
    }
    if (view == 3) {
        auto dateCell = [&](int slot, int32_t d) {
            if (!HasValue(d)) {
                set(slot, dash(n(slot), u"----.--.--"));
                return;
            }
            // Splits an eight-digit number after the fourth and the sixth digit and joins the
            // pieces with dots.
            const QString t = QString::number(d);
            set(slot, padS(n(slot), t.left(4) + u'.' + t.mid(4, 2) + u'.' + t.mid(6, 2)));
        };
        dateCell(SlotPrevHighDate, f.PrevHighDate);
        priceCell(SlotPrevHigh, f.PrevHigh);
        dateCell(SlotPrevLowDate, f.PrevLowDate);
        priceCell(SlotPrevLow, f.PrevLow);
    }
    priceCell(SlotOpen, f.Open);
    priceCell(SlotHigh, f.High);
    priceCell(SlotLow, f.Low);
    priceCell(SlotCurrent, f.Current);
    if (view == 1) {
        double ratio = 0;
        if (!HasValue(f.Current) && !HasValue(f.PrevClose)) {
            set(SlotBidRate, dash(n(SlotBidRate)));
            set(SlotAskRate, dash(n(SlotAskRate)));
        } else {
            // The bid is measured into SlotBidRate and the ask into SlotAskRate. Each is judged by
            // itself, so one may show dashes while the other has a figure.
            for (auto [slot, quote] : {std::pair{SlotBidRate, f.Buy}, std::pair{SlotAskRate, f.Sell}}) {
                if (RankQuoteRatio(f, quote, ratio)) {
                    QString t = Format("%3.2f", {ratio});
                    if (ratio > 1e-9)
                        t.prepend(u'+');
                    set(slot, padS(n(slot), t));
                } else {
                    set(slot, dash(n(slot)));
                }
            }
        }
    }
    // Market capitalisation: the product in reals, the share count scaled in 64 bits.
    int32_t price = f.Current;
    // A stock without a trade today is valued at its previous close.
    if (!HasValue(price) || price == 0)
        price = f.PrevClose;
    if (HasValue(f.Shares) && HasValue(price)) {
        // Powers of ten by f.Held, which take the implied decimals out of the integer price; above
        // 4 the last one is used.
        static constexpr int64_t kDivisor[5] = {1, 10, 100, 1000, 10000};
        const int64_t shares = scaled(f.Shares, std::max<int>(f.VolumeExp, 0));
        // A price of 12345 with Held 1 and 2000000 shares gives 1234.5 * 2000000 / 100000 = 24690.
        // Reals are used because the product of price and share count can exceed 64 bits.
        const double cap = double(price) * double(shares) / double(kDivisor[std::min<int>(f.Held, 4)]) / 100000.0;
        set(SlotMarketCap, Format(QStringLiteral("%%1.2f").arg(n(SlotMarketCap)), {cap}));
    } else {
        set(SlotMarketCap, view == 3 || view == 4 ? QString(n(SlotMarketCap), u' ') : dash(n(SlotMarketCap)));
    }
    set(SlotItemNo, StatusCellText(f.CodeNo, f.Market, f.Status, f.Section, itemMethod));
    priceCell(SlotPrevClose, f.PrevClose);
    return c;
}

// Returns indexes into recs in display order. Filter 1 or 2 picks one side in a single pass;
// filter 0 makes two passes so that the whole first side comes before the second. With flags 2, 3,
// 1 in view 3 or 4 and now = 0, filter 0 gives 1, 2, 0.
std::vector<int> SelectListRecords(const std::vector<TRankFields>& recs, int view, int filter, int now)
{
    std::vector<int> out;
    std::set<std::pair<int, int>> seen; // (code number, market): any code and market, cleared per fill
    const int passes = filter == 0 ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
        for (int i = 0; i < int(recs.size()); ++i) {
            const TRankFields& r = recs[size_t(i)];
            bool take = false;
            int flag = 0;
            // View 2 marks its sides with 3 and 4 and ignores now. In the other views 1 and 2 are
            // the sides and 3 means both.
            if (view == 2) {
                flag = r.Side;
                take = (filter == 1 && flag == 3) || (filter == 2 && flag == 4) ||
                       (filter == 0 && ((pass == 1 && flag == 3) || (pass == 2 && flag == 4)));
            } else {
                flag = view == 3 ? r.HighLow : r.StopFlags;
                const std::pair<int, int> key{r.CodeNo, r.Market};
                // A record with flag 3 fits either pass, so seen keeps it from being listed twice.
                // The key is code and market, as one code may appear in several markets.
                take = (filter == 1 && flag == 1) || (filter == 2 && flag == 2) ||
                       (filter == 0 && ((pass == 1 && flag == 1) || (pass == 2 && flag == 2))) ||
                       (flag == 3 && !seen.count(key));
                if (take && now != 0) {
                    const bool atHigh = r.Current == r.High && (flag == 1 || flag == 3) && (filter == 0 || filter == 1);
                    const bool atLow = r.Current == r.Low && (flag == 2 || flag == 3) && (filter == 0 || filter == 2);
                    // With now = 1 only records whose current price equals the high or low of the
                    // wanted side remain; any other non-zero value drops them all.
                    take = now == 1 && (atHigh || atLow);
                }
                // Noted only once the record is really taken, so one refused by the price test
                // does not block a later record with the same key.
                if (take && flag == 3)
                    seen.insert(key);
            }
            if (take)
                out.push_back(i);
        }
    }
    return out;
}

QString ListCountText(int count)
{
    // A negative count stands for an unknown number and gives dashes, while 0 is printed as a
    // number, right-aligned to five characters.
    if (count < 0)
        return QStringLiteral(" ---- 銘柄");
    return QString::number(count).rightJustified(5, u' ') + QStringLiteral(" 銘柄");
}

} // namespace qv
