/*
 * Turns one board record into the texts and tones of a list table row. ListCellTexts first settles
 * whether the stock has data, from its name and market text, because most later cells show dashes
 * without it. ListCellTone gathers the marks of one cell separately, and Final reduces them to the
 * single tone to draw. Prices holds open, high, low and current in that order, and both the texts
 * and the tones rely on it.
 */
#include "quoteviews/engine/TableRowsList.h"

#include "core/numbers/NumberText.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "quoteviews/engine/BoardRules.h"
#include "quoteviews/engine/QuoteStatus.h"
#include "quoteviews/engine/TableRows.h"
#include "core/vocabulary/MarketDigit.h"

#include <cmath>
#include <utility>

namespace qv {

namespace {

// Zero is a real volume; negative values and 4294967295 count as absent.
bool volumePresent(int64_t v) { return v >= 0 && v != 4294967295LL; }

QString fmtS(int n, const QString& s) { return sjisPadLeft(s, n); }
// The width is put into the pattern first: arg replaces only the %1, so n = 8 gives "%8d".
QString fmtD(int n, int64_t v) { return Format(QStringLiteral("%%1d").arg(n), {v}); }

// An unchanged price prints 0.00 without consulting percent. Only the plus sign is added here,
// before padding, so that it counts towards the width n.
QString plusPercent(double percent, int64_t change, int n)
{
    QString t = change != 0 ? Format("%3.2f", {percent}) : QStringLiteral("   0.00");
    if (percent > 0)
        t.prepend(u'+');
    return fmtS(n, t);
}

} // namespace

// Returns false and leaves out untouched when the share count is absent or neither price is
// usable.
bool ListMarketCap(const TBoardRow& b, double& out)
{
    if (!HasValue(b.Shares))
        return false;
    int64_t price = b.Prices[3];
    // Before the first trade there is no current price, so the previous close stands in for it.
    if (!HasValue(b.Prices[3]) || b.Prices[3] == 0)
        price = b.PrevClose;
    if (!HasValue(int32_t(price)) || price == 0)
        return false;
    // The exponent is a signed byte: a negative one divides the share count.
    double shares = double(b.Shares);
    const int exponent = int8_t(b.VolumePower);
    for (int i = 0; i < std::min(std::abs(exponent), 18); ++i)
        shares = exponent > 0 ? shares * 10 : shares / 10;
    static constexpr int64_t kDivisor[5] = {1, 10, 100, 1000, 10000};
    const int64_t divisor = kDivisor[std::min<int>(b.DecimalsHeld, 4)];
    // The divisor removes the decimals held in the integer price. A price of 12345 with one
    // decimal and 2000 shares at exponent 0 gives 12345 * 2000 / 10 / 100000 = 24.69.
    out = double(price) * shares / double(divisor) / 100000.0;
    return true;
}

// Stop marks outrank new-price marks, and within each pair low outranks high, the same precedence
// as in TableCellTone.
TCellTone TListCellTone::Final() const
{
    if (StopLow)
        return TCellTone::StopLow;
    if (StopHigh)
        return TCellTone::StopHigh;
    if (NewLow)
        return TCellTone::NewLow;
    if (NewHigh)
        return TCellTone::NewHigh;
    return Text;
}

TListCellTone ListCellTone(TListColumn column, const TBoardRow& b)
{
    using C = TListColumn;
    TListCellTone t;
    // The column id is used as an index, so the rows of ListColumns must stay in the order of
    // TListColumn.
    t.Text = ListColumns()[size_t(ColumnId(column))].Tone;
    if (t.Text == TCellTone::CodeName && b.Bytes[1] == 1)
        t.Text = TCellTone::Lending;
    const bool current = column == C::Current;
    // The current cell takes a new-price mark only while the current price equals the high or low
    // that carries it.
    t.NewHigh = HighSide(b.ExtraByte) && (column == C::High || (current && b.Prices[3] == b.Prices[1]));
    t.NewLow = LowSide(b.ExtraByte) && (column == C::Low || (current && b.Prices[3] == b.Prices[2]));
    // The stop flags mark the high and low cells, the stop-at-current flag the current cell.
    t.StopHigh = (column == C::High && HighSide(b.Flags)) || (current && HighSide(b.HighLowMark));
    t.StopLow = (column == C::Low && LowSide(b.Flags)) || (current && LowSide(b.HighLowMark));
    return t;
}

TListCellTexts ListCellTexts(const TListCellInput& in)
{
    TListCellTexts o;
    // Without a board record the texts stay as default-constructed, and NoData is not evaluated.
    if (!in.Board)
        return o;
    const TBoardRow& b = *in.Board;
    using C = TListColumn;
    auto n = [&](C c) { return in.CharsOf(c); };
    auto dash = [&](C c) { return PadText(n(c), QStringLiteral("----")); };
    auto dashDec = [&](C c) { return PadText(n(c), QStringLiteral("-.--")); };
    auto price = [&](int64_t v) { return FormatScaledPrice(b.DecimalsHeld, b.DecimalsShown, v); };

    QString code = b.CodeText;
    // Short codes are filled with leading zeros, so "57" shows as "0057" and an empty code as
    // "0000".
    while (code.size() < 4)
        code.prepend(u'0');
    o[C::Code] = fmtS(4, code);
    o[C::Name] = b.Name;
    if (NoDataName(b.Name))
        o.NoData = true;
    o[C::Market] = MarketText(b.ReplyMarket, b.Kind);
    if (TrimText(o[C::Market]).isEmpty())
        o.NoData = true;
    // Read only after both the name and the market text have had their chance to set NoData; the
    // lambdas and cells below depend on the final value.
    const bool data = !o.NoData;
    o[C::Time] = int16_t(b.RawTime) == -1 ? QStringLiteral("--:--") : BoardTimeText(b.Time);

    const int32_t cur = b.Prices[3];
    if (HasValue(cur) && HasValue(b.PrevClose) && data) {
        int64_t change = 0;
        double percent = 0;
        CalcChange(cur, b.PrevClose, b.FirstReal, change, percent);
        QString t = price(change);
        if (change >= 1)
            t.prepend(u'+');
        o[C::Change] = fmtS(n(C::Change), t);
        o[C::ChangeRate] = plusPercent(percent, change, n(C::ChangeRate));
    } else {
        o[C::Change] = dash(C::Change);
        o[C::ChangeRate] = dashDec(C::ChangeRate);
    }
    // Volumes in thousands of shares, with the decimals the stock's volume step needs (its trade
    // unit); the row's volume is already scaled by its exponent.
    const auto volumeText = [&](int64_t v) { return FormatFixed10(0, int16_t(b.Value125), v).trimmed(); };
    o[C::Volume] = volumePresent(b.Volume) && data ? fmtS(n(C::Volume), volumeText(b.Volume)) : dash(C::Volume);
    // The difference needs both volumes, since an absent marker on either side would otherwise
    // enter the subtraction as a number.
    o[C::VolumeChange] = volumePresent(b.Volume) && volumePresent(b.PrevVolume) && data
                             ? fmtS(n(C::VolumeChange), volumeText(b.Volume - b.PrevVolume))
                             : dash(C::VolumeChange);

    // Best level: sell price, sell quantity, buy price, buy quantity; then the four prices.
    struct TBook {
        C column;
        int32_t v;
        bool isPrice;
    };
    // One table drives eight cells that share the same presence test; isPrice decides between the
    // stock's decimal formatting and a plain whole number.
    const TBook book[] = {{C::Ask, b.FourValues[0], true}, {C::AskSize, b.FourValues[1], false},
                          {C::Bid, b.FourValues[2], true}, {C::BidSize, b.FourValues[3], false},
                          {C::Open, b.Prices[0], true},    {C::High, b.Prices[1], true},
                          {C::Low, b.Prices[2], true},     {C::Current, b.Prices[3], true}};
    for (const TBook& k : book)
        o[k.column] = HasValue(k.v) && data ? (k.isPrice ? fmtS(n(k.column), price(k.v)) : fmtD(n(k.column), k.v))
                                            : dash(k.column);

    o[C::TradeValue] = HasValue(b.Value89) && data ? fmtD(n(C::TradeValue), b.Value89) : dash(C::TradeValue);
    // An index shows dashes here even when it has data.
    o[C::TradeCount] =
        data && b.ReplyMarket != TMarketDigit::Index ? fmtD(n(C::TradeCount), b.Amount) : dash(C::TradeCount);

    // Zero counts as no figure and shows dashes. The held ratios arrive as hundredths: a PER of
    // 1525 becomes 15.25, and a column 8 characters wide formats it with "%6.2f".
    auto ratio = [&](C c, double value) {
        const double hundred = value * 100.0;
        if (!data || value == 0 || hundred == 2147483647.0)
            return dashDec(c);
        return Format(QStringLiteral("%%1.2f").arg(n(c) - 2), {value});
    };
    o[C::Vwap] = ratio(C::Vwap, b.SecondReal);
    const std::pair<C, int32_t> held[4] = {
        {C::Per, b.PER}, {C::Pbr, b.PBR}, {C::Roe, b.ROE}, {C::DividendYield, b.DividendYield}};
    for (const auto& [column, v] : held)
        o[column] = HasValue(v) ? ratio(column, v / 100.0) : dashDec(column);

    // An alarm that is not set gives blanks of the column's width, not dashes.
    o[C::UpperAlarm] =
        HasValue(in.UpperAlarm) ? fmtD(n(C::UpperAlarm), in.UpperAlarm) : QString(n(C::UpperAlarm), u' ');
    o[C::LowerAlarm] =
        HasValue(in.LowerAlarm) ? fmtD(n(C::LowerAlarm), in.LowerAlarm) : QString(n(C::LowerAlarm), u' ');
    o[C::ItemNo] =
        in.HasStock ? StatusCellText(b.CodeNo, b.ReplyMarket, int16_t(b.SecondTime), b.Kind, in.ItemMethod) : QString();

    if (HasValue(cur) && HasValue(b.Prices[0])) {
        int64_t change = 0;
        double percent = 0;
        // The opening price takes the place of the previous close as the base, with a fixed 1.0
        // where the change above passes FirstReal.
        CalcChange(cur, b.Prices[0], 1.0, change, percent);
        o[C::OpenRate] = plusPercent(percent, change, n(C::OpenRate));
    } else {
        o[C::OpenRate] = dashDec(C::OpenRate);
    }
    o[C::PrevClose] = HasValue(b.PrevClose) && data ? TrimText(price(b.PrevClose)) : dash(C::PrevClose);
    double cap = 0;
    o[C::MarketCap] =
        ListMarketCap(b, cap) ? Format(QStringLiteral("%%1.2f").arg(n(C::MarketCap)), {cap}) : dash(C::MarketCap);
    return o;
}

} // namespace qv
