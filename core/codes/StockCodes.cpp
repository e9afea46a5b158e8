/*
 * Classifies codes by fixed number ranges, converts between code text and code number, and filters
 * keys typed into edit boxes. Conversions look in the alphabetic-code table first and fall back to
 * plain decimal; the table is borrowed through BindAlphaCodeTable, and until then the one-argument
 * forms use decimal only. Index, derivative and session tests build on one another, with
 * derivative marks taking precedence over index ranges.
 */
#include "core/codes/StockCodes.h"

#include "core/numbers/NumberText.h"
#include "core/settings/RegInfo.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "core/vocabulary/MarketDigit.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qv {

namespace {

// Both pointers refer to the owner's storage, so table and count must outlive their use here, and
// the count must not exceed the entries present.
const TAlphaCodeRec* g_alphaTable = nullptr;
const int* g_alphaCount = nullptr;

std::span<const TAlphaCodeRec> boundAlphaTable()
{
    if (!g_alphaTable || !g_alphaCount || *g_alphaCount <= 0)
        return {};
    return {g_alphaTable, size_t(*g_alphaCount)};
}

// The length is given explicitly because Code fills its four bytes without a terminating NUL.
QString alphaText(const TAlphaCodeRec& r) { return QString::fromLatin1(r.Code, 4); }

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Characters of a text at 0-based position i; past the end reads as NUL, as the old string
// access did.
QChar charAt(const QString& text, qsizetype i) { return i < text.size() ? text[i] : QChar(); }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

void BindAlphaCodeTable(const TAlphaCodeRec* table, const int* count)
{
    g_alphaTable = table;
    g_alphaCount = count;
}

bool IsIndexCode(int32_t code, int kind, int derivFlag)
{
    // Derivatives can carry the same numbers as indices, so they are ruled out before the code is
    // looked at: 101 is an index with kind 0 but not with kind 16.
    if (kind == 16 || kind == 23 || derivFlag == 1)
        return false;
    switch (code) {
    case 0:
    case 10:
    case 11:
    case 12:
    case 30:
    case 40:
    case 100:
    case 101:
    case 102:
    case 103:
    case 105:
    case 106:
    case 107:
    case 108:
        return true;
    default:
        break;
    }
    return IsSpecialIndexCode(code, derivFlag) || inRange(code, 90, 96) || inRange(code, 251, 283) ||
           IsRangeIndexCode(code, kind, derivFlag);
}

bool IsSpecialIndexCode(int32_t code, int derivFlag)
{
    if (derivFlag == 1)
        return false;
    switch (code) {
    case 15:
    case 18:
    case 19:
    case 20:
    case 104:
    case 106:
    case 107:
        return true;
    default:
        return inRange(code, 201, 217);
    }
}

// Codes 160-165 count only when flag is 0, which is what SessionIndexKind passes.
bool IsSessionIndexCode(int32_t code, int flag)
{
    return inRange(code, 120, 125) || inRange(code, 130, 135) || inRange(code, 140, 152) || inRange(code, 701, 712) ||
           inRange(code, 760, 772) || inRange(code, 790, 794) || (flag == 0 && inRange(code, 160, 165));
}

bool IsDerivative(int32_t /*code*/, int kind, uint8_t market, int derivFlag)
{
    return kind == 16 || kind == 23 || (market & 0x40) != 0 || derivFlag == 1;
}

int GetEffectiveMarket(int32_t code, uint8_t market, int kind, int derivFlag)
{
    // Pass the raw market byte, not an earlier result: for a derivative only Osaka maps to the day
    // market, so a second pass would turn DerivativeDay into DerivativeEvening.
    if (IsDerivative(code, kind, market, derivFlag))
        return MarketNumber(market == TMarketDigit::Osaka ? TMarketDigit::DerivativeDay
                                                          : TMarketDigit::DerivativeEvening);
    return market;
}

bool IsDerivCodeRangeA(int32_t code) { return inRange(code, 950, 972); }
bool IsDerivCodeRangeB(int32_t code) { return inRange(code, 850, 872); }

bool IsRangeIndexCode(int32_t code, int kind, int derivFlag)
{
    // Market 0 is passed so that the 0x40 bit plays no part; only kind and derivFlag can make the
    // code a derivative here.
    return (IsDerivCodeRangeA(code) || IsDerivCodeRangeB(code)) && !IsDerivative(code, kind, 0, derivFlag);
}

int GetSessionKind(int32_t code, int market)
{
    const bool evening = RegInfo.EveningSessionMode != 0;
    // Derivative markets are handled before the session ranges, since a code such as 120 lies in
    // both. In the evening session the answer is 8 for either market, otherwise the market itself.
    if ((market == TMarketDigit::DerivativeDay || market == TMarketDigit::DerivativeEvening) && code < kFirstStockCode)
        return evening ? 8 : market;
    return SessionIndexKind(code, market, evening);
}

int SessionIndexKind(int32_t code, int market, bool evening)
{
    if (!IsSessionIndexCode(code, 0))
        return 0;
    if (evening)
        return 3;
    if (market >= TMarketDigit::Index && market <= TMarketDigit::Osaka)
        return 2;
    return market == TMarketDigit::Nagoya ? 3 : 0;
}

bool IsCodeLetter(QChar c)
{
    // Upper case only, without B, E, I, O, Q, V and Z.
    static const QString letters = QStringLiteral("ACDFGHJKLMNPRSTUWXY");
    return !c.isNull() && letters.contains(c);
}

bool IsCodeChar(QChar c) { return isDigit(c) || IsCodeLetter(c); }

// Looks at the first four positions only. A shorter text fails because charAt yields NUL past its
// end; anything after the fourth character is ignored.
bool IsCodeChars(const QString& text)
{
    for (qsizetype i = 0; i < 4; ++i)
        if (!IsCodeChar(charAt(text, i)))
            return false;
    return true;
}

bool IsStockCode(const QString& text)
{
    // The size is taken from the trimmed text but the characters from the original, so "7203 "
    // passes while " 7203" fails on its leading blank.
    if (text.trimmed().size() != 4 || text == u"1300")
        return false;
    const QChar c0 = charAt(text, 0);
    const QChar c1 = charAt(text, 1);
    if (c0 == u'0')
        return false;
    // Refuses 1000-1299; with "1300" excluded above, the lowest all-digit code accepted is 1301.
    // "130A" passes.
    if (c0 == u'1' && (c1 == u'0' || c1 == u'1' || c1 == u'2'))
        return false;
    return IsCodeChars(text);
}

bool IsIndexCodeText(const QString& text)
{
    for (qsizetype i = 0; i < 4; ++i)
        if (IsCodeLetter(charAt(text, i)))
            return false;
    const int32_t v = StrToIntZero(text);
    // The upper bound sits just below kFirstStockCode.
    return v >= 0 && v <= 1300;
}

bool IsCodeEntryText(const QString& text)
{
    // The length check also keeps the indexing below within the text. A fifth character is allowed
    // but not examined.
    if (text.trimmed().isEmpty() || text.size() < 4 || text.size() > 5)
        return false;
    // Letters may stand only in the second and fourth places: "130A" passes and "A130" does not.
    return isDigit(text[0]) && isDigit(text[2]) && IsCodeChar(text[1]) && IsCodeChar(text[3]);
}

QString NumberToCodeText(int32_t number) { return NumberToCodeText(number, boundAlphaTable()); }

QString NumberToCodeText(int32_t number, std::span<const TAlphaCodeRec> table)
{
    for (const TAlphaCodeRec& r : table)
        if (r.CodeNo == number)
            return alphaText(r);
    // A number without a table entry is padded to four digits, so 55 becomes "0055".
    return Format(u"%.4d", {number});
}

int32_t CodeTextToNumber(const QString& text) { return CodeTextToNumber(text, boundAlphaTable()); }

int32_t CodeTextToNumber(const QString& text, std::span<const TAlphaCodeRec> table)
{
    for (const TAlphaCodeRec& r : table)
        if (alphaText(r) == text)
            return r.CodeNo;
    return StrToIntZero(text);
}

char16_t LimitEditLength(int textLength, int selLength, char16_t key, int maxLength)
{
    if (key < 32)
        return key;
    // The typed key replaces the selection, so only the unselected characters count. With four
    // characters and a limit of 4, a key is refused with nothing selected and accepted with one
    // selected, as 3 remain.
    const int length = selLength < textLength ? textLength - selLength : 0;
    return length >= maxLength ? 0 : key;
}

char16_t FilterCodeKey(int textLength, int selLength, char16_t key, int maxLength, bool starAllowed)
{
    if (key < 32)
        return key;
    if (LimitEditLength(textLength, selLength, key, maxLength) == 0)
        return 0;
    // Lower case is folded only when its capital is a code letter: "a" becomes "A", while "b"
    // stays as it is and is refused by the next test.
    if (key >= u'a' && key <= u'z' && IsCodeLetter(QChar(char16_t(key - 32))))
        key = char16_t(key - 32);
    if (IsCodeChar(QChar(key)) || (starAllowed && key == u'*'))
        return key;
    return 0;
}

char16_t FilterEditKey(int textLength, int selLength, char16_t key, int maxLength, const std::bitset<256>& allowed)
{
    if (key < 32)
        return key;
    if (LimitEditLength(textLength, selLength, key, maxLength) == 0)
        return 0;
    // The range test must come first, because bitset::test throws for a position of 256 or more.
    return key < 256 && allowed.test(key) ? key : 0;
}

} // namespace qv
