/*
 * Translates a status number into Japanese text by reading it as three digits, each with its own
 * table. QuoteStatusText picks the tables from the code and market and joins the parts;
 * StatusCellText chooses between that text and the padded number. A digit without an entry yields
 * blanks or leaves the part's initial text.
 */
#include "quoteviews/engine/QuoteStatus.h"

#include "core/codes/StockCodes.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv {

namespace {

// The decimal text left-padded with "0" to at least three characters.
QString PaddedStatus(int16_t status)
{
    // Guarantees the three characters that QuoteStatusText indexes: 5 becomes "005". A minus sign
    // counts as a character and matches no table entry.
    QString t = QString::number(status);
    while (t.size() < 3)
        t.prepend(u'0');
    return t;
}

QString PhasePart(QChar d)
{
    switch (d.unicode()) {
    case u'1':
        return u"前場情報"_qs;
    case u'2':
        return u"後場情報"_qs;
    case u'3':
        return u"前引け速報"_qs;
    case u'4':
        return u"前引け確報"_qs;
    case u'5':
        return u"大引け速報"_qs;
    case u'6':
        return u"大引け確報"_qs;
    default:
        return u"  "_qs;
    }
}

QString IndexPart(QChar d)
{
    switch (d.unicode()) {
    case u'0':
        return u"  "_qs;
    case u'1':
        return u"参考値"_qs;
    case u'2':
        return u"最終指数が訂正"_qs;
    case u'6':
        return u"終値段"_qs;
    default:
        return u" "_qs;
    }
}

// Continuous-trading tables (markets 1, 3, 9): column 0 phase, 1 sell side, 2 buy side.
QString ContinuousPart(int column, QChar d, const QString& keep)
{
    // Rows stand for the digits 1 to 7, so the digit 0 gives row -1 and falls back to keep, as do
    // 8 and 9.
    static const char16_t* const kTable[7][3] = {
        {u"ザラ場引け", u"連続約定気配", u"連続約定気配"},
        {u"板寄せ／中断", u"成行気配", u"成行気配"},
        {u"板寄せ引け／中断引け", u"売り特別気配", u"売り特別気配"},
        {u"一時停止", u"買い特別気配", u"買い特別気配"},
        {u"システム停止", u"最終気配値段", u"最終気配値段"},
        {u"終値段", u"  ", u"  "},
        {u"  ", u"売下がり", u"買上がり"},
    };
    const int k = d.unicode() - u'1';
    return k >= 0 && k < 7 ? QString::fromUtf16(kTable[k][column]) : keep;
}

// Execution tables (market 2).
QString ExecutionPart(int column, QChar d, const QString& keep)
{
    static const char16_t* const kPhase[10] = {
        u"始値約定／その他", u"ザラ場約定 同値", u"ザラ場約定 同値でない", u"板寄せ中約定", u"終値約定成立",
        u"終値約定不成立",   u"特別気配引け",    u"調整気配引け",          u"売買停止引け", u"ｻｰｷｯﾄﾌﾞﾚｰｶ引け",
    };
    static const char16_t* const kQuote[8] = {
        u" ",
        u"注意気配",
        u"ザラバ最良気配",
        u"売り特別気配",
        u"買い特別気配",
        u"板寄せ最良気配",
        u"引け後最良気配",
        u"板寄せ約定成立予定値段",
    };
    // Unlike the continuous tables these start at digit 0. The sell and buy sides share kQuote,
    // which ends at 7, while the phase accepts all ten digits.
    const int k = d.unicode() - u'0';
    if (column == 0)
        return k >= 0 && k < 10 ? QString::fromUtf16(kPhase[k]) : keep;
    return k >= 0 && k < 8 ? QString::fromUtf16(kQuote[k]) : keep;
}

} // namespace

// For market Tokyo, 320 gives the third phase text and the second sell-side text; the final 0 has
// no entry, so the buy side adds nothing. A market outside both groups gives a single space.
QString QuoteStatusText(uint16_t codeNo, uint8_t market, int16_t status, uint8_t section)
{
    const QString t = PaddedStatus(status);
    const QChar d1 = t[0], d2 = t[1], d3 = t[2];
    QString part1 = u" "_qs, part2, part3;
    int m = market;
    // These two codes must be tested before IsIndexCode: they are read with the continuous tables
    // whatever market the record names.
    if (codeNo == 101 || codeNo == 102) {
        m = MarketNumber(TMarketDigit::Jasdaq);
    } else if (IsIndexCode(codeNo, section, 0)) {
        // An index uses the first digit only. Codes 0 and 30 report a session phase, the others a
        // note on the index value.
        part1 = codeNo == 0 || codeNo == 30 ? PhasePart(d1) : IndexPart(d1);
        return part1 + part2 + part3;
    }
    if (m == TMarketDigit::Tokyo || m == TMarketDigit::Nagoya || m == TMarketDigit::Jasdaq) {
        part1 = ContinuousPart(0, d1, part1);
        part2 = ContinuousPart(1, d2, part2);
        part3 = ContinuousPart(2, d3, part3);
    } else if (m == TMarketDigit::Osaka) {
        part1 = ExecutionPart(0, d1, part1);
        part2 = ExecutionPart(1, d2, part2);
        part3 = ExecutionPart(2, d3, part3);
    }
    return part1 + part2 + part3;
}

QString StatusCellText(uint16_t codeNo, uint8_t market, int16_t status, uint8_t section, int method)
{
    const QString digits = QString::number(status);
    // The length includes a minus sign, so -12 still fits but -123 gives an empty cell.
    if (digits.size() > 3)
        return {};
    if (method == 2)
        return QuoteStatusText(codeNo, market, status, section);
    return PaddedStatus(status);
}

} // namespace qv
