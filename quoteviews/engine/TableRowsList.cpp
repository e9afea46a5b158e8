#include "quoteviews/engine/TableRowsList.h"

#include "core/numbers/NumberText.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "quoteviews/engine/BoardRules.h"
#include "quoteviews/engine/QuoteStatus.h"
#include "quoteviews/engine/TableRows.h"
#include "core/vocabulary/MarketDigit.h"

#include <cmath>

namespace qv {

namespace {

bool volumePresent(int64_t v) { return v >= 0 && v != 4294967295LL; }

QString fmtS(int n, const QString& s) { return sjisPadLeft(s, n); }
QString fmtD(int n, int64_t v) { return Format(QStringLiteral("%%1d").arg(n), {v}); }

QString plusPercent(double percent, int64_t change, int n)
{
    QString t = change != 0 ? Format("%3.2f", {percent}) : QStringLiteral("   0.00");
    if (percent > 0)
        t.prepend(u'+');
    return fmtS(n, t);
}

} // namespace

bool ListMarketCap(const TBoardRow& b, double& out)
{
    if (!HasValue(b.Shares))
        return false;
    int64_t price = b.Prices[3];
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
    out = double(price) * shares / double(divisor) / 100000.0;
    return true;
}

TListCellTexts ListCellTexts(const TListCellInput& in)
{
    TListCellTexts o;
    if (!in.Board)
        return o;
    const TBoardRow& b = *in.Board;
    auto n = [&](int id) { return in.Chars[size_t(id)]; };
    auto dash = [&](int id) { return PadText(n(id), QStringLiteral("----")); };
    auto dashDec = [&](int id) { return PadText(n(id), QStringLiteral("-.--")); };
    auto price = [&](int64_t v) { return FormatScaledPrice(b.DecimalsHeld, b.DecimalsShown, v); };

    QString code = b.CodeText;
    while (code.size() < 4)
        code.prepend(u'0');
    o.Text[0] = fmtS(4, code);
    o.Text[1] = b.Name;
    if (NoDataName(b.Name))
        o.NoData = true;
    o.Text[2] = MarketText(b.ReplyMarket, b.Kind);
    if (TrimText(o.Text[2]).isEmpty())
        o.NoData = true;
    const bool data = !o.NoData;
    o.Text[3] = int16_t(b.RawTime) == -1 ? QStringLiteral("--:--") : BoardTimeText(b.Time);

    const int32_t cur = b.Prices[3];
    if (HasValue(cur) && HasValue(b.PrevClose) && data) {
        int64_t change = 0;
        double percent = 0;
        CalcChange(cur, b.PrevClose, b.FirstReal, change, percent);
        QString t = price(change);
        if (change >= 1)
            t.prepend(u'+');
        o.Text[8] = fmtS(n(8), t);
        o.Text[18] = plusPercent(percent, change, n(18));
    } else {
        o.Text[8] = dash(8);
        o.Text[18] = dashDec(18);
    }
    // Volumes in thousands of shares, with the decimals the stock's volume step needs (its trade
    // unit); the row's volume is already scaled by its exponent.
    const auto volumeText = [&](int64_t v) { return FormatFixed10(0, int16_t(b.Value125), v).trimmed(); };
    o.Text[9] = volumePresent(b.Volume) && data ? fmtS(n(9), volumeText(b.Volume)) : dash(9);
    o.Text[10] = volumePresent(b.Volume) && volumePresent(b.PrevVolume) && data
                     ? fmtS(n(10), volumeText(b.Volume - b.PrevVolume))
                     : dash(10);

    // Best level: sell price, sell quantity, buy price, buy quantity; then the four prices.
    struct TBook {
        int id;
        int32_t v;
        bool isPrice;
    };
    const TBook book[] = {{11, b.FourValues[0], true},  {13, b.FourValues[1], false}, {12, b.FourValues[2], true},
                          {14, b.FourValues[3], false}, {4, b.Prices[0], true},       {5, b.Prices[1], true},
                          {6, b.Prices[2], true},       {7, b.Prices[3], true}};
    for (const TBook& k : book)
        o.Text[size_t(k.id)] =
            HasValue(k.v) && data ? (k.isPrice ? fmtS(n(k.id), price(k.v)) : fmtD(n(k.id), k.v)) : dash(k.id);

    o.Text[19] = HasValue(b.Value89) && data ? fmtD(n(19), b.Value89) : dash(19);
    o.Text[20] = data && b.ReplyMarket != TMarketDigit::Index ? fmtD(n(20), b.Amount) : dash(20);

    auto ratio = [&](int id, double value) {
        const double hundred = value * 100.0;
        if (!data || value == 0 || hundred == 2147483647.0)
            return dashDec(id);
        return Format(QStringLiteral("%%1.2f").arg(n(id) - 2), {value});
    };
    o.Text[21] = ratio(21, b.SecondReal);
    const int32_t held[4] = {b.PER, b.PBR, b.ROE, b.DividendYield};
    for (int k = 0; k < 4; ++k)
        o.Text[size_t(22 + k)] = HasValue(held[k]) ? ratio(22 + k, held[k] / 100.0) : dashDec(22 + k);

    o.Text[15] = HasValue(in.UpperAlarm) ? fmtD(n(15), in.UpperAlarm) : QString(n(15), u' ');
    o.Text[16] = HasValue(in.LowerAlarm) ? fmtD(n(16), in.LowerAlarm) : QString(n(16), u' ');
    o.Text[17] =
        in.HasStock ? StatusCellText(b.CodeNo, b.ReplyMarket, int16_t(b.SecondTime), b.Kind, in.ItemMethod) : QString();

    if (HasValue(cur) && HasValue(b.Prices[0])) {
        int64_t change = 0;
        double percent = 0;
        CalcChange(cur, b.Prices[0], 1.0, change, percent);
        o.Text[26] = plusPercent(percent, change, n(26));
    } else {
        o.Text[26] = dashDec(26);
    }
    o.Text[27] = HasValue(b.PrevClose) && data ? TrimText(price(b.PrevClose)) : dash(27);
    double cap = 0;
    o.Text[28] = ListMarketCap(b, cap) ? Format(QStringLiteral("%%1.2f").arg(n(28)), {cap}) : dash(28);
    return o;
}

} // namespace qv
