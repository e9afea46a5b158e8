/*
 * Turns numbers into text and back with fixed rules for rounding, signs and range, independent of
 * the locale. Real numbers pass through Decimal, a string of digits with an exponent: toDecimal
 * limits the significant digits, roundDecimal rounds them as text, and the digit helpers cut out
 * the integer and fraction parts. Format reads its specifiers from left to right and converts
 * arguments through FormatArg, while FormatFloat picks a pattern section, scans it and then
 * renders it. The parsers report failure through their result and leave the output untouched, and
 * the Def forms build on them.
 */
#include "platform/text/Format.h"

#include "platform/text/Sjis.h"

#include <QList>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace qv {

namespace {

// A non-negative real as decimal digits: value = 0.d1d2d3... x 10^exp. No trailing zeros;
// empty digits means zero.
struct Decimal {
    std::string digits;
    int exp = 0;
    bool zero() const { return digits.empty(); }
};

// The sign is dropped and must be added by the caller, which must also sort out NaN and infinity
// first, as they come back as zero here. With 15 significant digits 1234.5 prints as
// 1.23450000000000e+03, which gives digits "12345" and exp 4, that is 0.12345 x 10^4.
Decimal toDecimal(double v, int significant)
{
    Decimal d;
    v = std::fabs(v);
    if (v == 0 || !std::isfinite(v))
        return d;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, significant - 1);
    std::string s(buf, r.ptr);
    const auto e = s.find('e');
    const int e10 = std::stoi(s.substr(e + 1));
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            d.digits.push_back(s[i]);
    d.exp = e10 + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Rounds half away from zero to `decimals` places after the point.
void roundDecimal(Decimal& d, int decimals)
{
    if (d.zero())
        return;
    // The number of digits that survive. Below zero, the value is under a tenth of the last place
    // kept and vanishes: 0.05 has exp -1, so with no decimals keep is -1. At exactly zero the
    // first digit still decides: 0.5 rounds up to 1.
    const long keep = long(d.exp) + decimals;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    if (keep >= long(d.digits.size()))
        return;
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        int i = int(d.digits.size()) - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        // Every kept digit was a 9, or none was kept, so the carry makes a new leading digit. For
        // 9.96 to one decimal, "99" turns into "00", then "100" with exp 2, which is 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exp += 1;
        } else {
            d.digits[size_t(i)] += 1;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Empty for values below 1, so callers supply a leading "0" where they want one. Places beyond the
// stored digits are zeros: "12" with exp 4 gives "1200".
std::string integerDigits(const Decimal& d)
{
    std::string s;
    for (int i = 0; i < d.exp; ++i)
        s.push_back(size_t(i) < d.digits.size() ? d.digits[size_t(i)] : '0');
    return s;
}

std::string fractionDigits(const Decimal& d, int decimals)
{
    std::string s;
    for (int i = 0; i < decimals; ++i) {
        // Negative while still in the zeros that follow the point: 0.05 is "5" with exp -1, so two
        // decimals read index -1 and then 0, giving "05".
        const long idx = long(d.exp) + i;
        s.push_back(idx >= 0 && idx < long(d.digits.size()) ? d.digits[size_t(idx)] : '0');
    }
    return s;
}

QString nonFiniteText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString fixedText(double v, int decimals)
{
    if (!std::isfinite(v))
        return nonFiniteText(v);
    // From here on the integer part has more than the 18 digits asked for below, so the value goes
    // out in the general form.
    if (std::fabs(v) >= 1e18)
        return FloatToStr(v);
    // 18 digits keep the binary value visible to the rounding: 2.675 is stored as
    // 2.67499999999999982, so two decimals give 2.67. FormatFloat starts from 15 digits, sees
    // 2.675 and gives 2.68.
    Decimal d = toDecimal(v, 18);
    roundDecimal(d, decimals);
    std::string s;
    // Tested after rounding, so -0.001 with two decimals reads "0.00" and not "-0.00".
    if (v < 0 && !d.zero())
        s.push_back('-');
    const std::string ip = integerDigits(d);
    s += ip.empty() ? "0" : ip;
    if (decimals > 0) {
        s.push_back('.');
        s += fractionDigits(d, decimals);
    }
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QString hexText(uint64_t v) { return QString::number(v, 16).toUpper(); }

QString zeroPadded(QString digits, int minDigits)
{
    // A precision of -1, meaning none was given, adds nothing.
    if (digits.size() < minDigits)
        digits.prepend(QString(minDigits - digits.size(), u'0'));
    return digits;
}

} // namespace

// Reals are cut toward zero and clamped by Trunc; text that is not a whole integer, such as
// "12.7", counts as 0; unsigned values above the signed range wrap to negative.
int64_t FormatArg::toInt64() const
{
    switch (kind_) {
    case Kind::Signed:
        return i_;
    case Kind::Unsigned:
        return static_cast<int64_t>(u_);
    case Kind::Real:
        return Trunc(d_);
    case Kind::Text:
        return StrToInt64Def(s_, 0);
    }
    return 0;
}

uint64_t FormatArg::toUInt64() const
{
    if (kind_ == Kind::Unsigned)
        return u_;
    const int64_t v = toInt64();
    // Keeps a narrow negative at its own width: a 32-bit -1 becomes 4294967295 and prints as
    // FFFFFFFF in hexadecimal, while a 64-bit -1 gives sixteen F digits.
    if (kind_ == Kind::Signed && bits_ <= 32)
        return static_cast<uint32_t>(v);
    return static_cast<uint64_t>(v);
}

double FormatArg::toDouble() const
{
    switch (kind_) {
    case Kind::Signed:
        return double(i_);
    case Kind::Unsigned:
        return double(u_);
    case Kind::Real:
        return d_;
    case Kind::Text:
        return StrToFloatDef(s_, 0);
    }
    return 0;
}

QString FormatArg::toText() const
{
    switch (kind_) {
    case Kind::Signed:
        return QString::number(i_);
    case Kind::Unsigned:
        return QString::number(u_);
    case Kind::Real:
        return FloatToStr(d_);
    case Kind::Text:
        return s_;
    }
    return {};
}

QString Format(QStringView fmt, std::initializer_list<FormatArg> args)
{
    return Format(fmt, std::span<const FormatArg>(args.begin(), args.size()));
}

QString Format(const char* fmt, std::initializer_list<FormatArg> args)
{
    return Format(QString::fromUtf8(fmt), std::span<const FormatArg>(args.begin(), args.size()));
}

QString FormatFloat(const char* pattern, double value) { return FormatFloat(QString::fromUtf8(pattern), value); }

// Missing arguments do not fail: they read as 0 or as empty text. The position in args is shared
// by values, "*" widths and "*" precisions, so each takes the next argument in the order it is
// written.
QString Format(QStringView fmt, std::span<const FormatArg> args)
{
    QString out;
    out.reserve(fmt.size() + 16);
    size_t next = 0;
    const qsizetype n = fmt.size();
    auto readNumber = [&](qsizetype& i, int& value) {
        bool any = false;
        value = 0;
        while (i < n && fmt[i] >= u'0' && fmt[i] <= u'9') {
            // Stops growing at six digits, so a long run of digits cannot overflow the int, yet
            // the whole run is still consumed.
            if (value < 100000)
                value = value * 10 + (fmt[i].unicode() - u'0');
            ++i;
            any = true;
        }
        return any;
    };
    auto takeInt = [&]() -> int {
        if (next >= args.size())
            return 0;
        return int(args[next++].toInt64());
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = fmt[i];
        if (c != u'%') {
            out.append(c);
            continue;
        }
        const qsizetype start = i;
        ++i;
        if (i < n && fmt[i] == u'%') {
            out.append(u'%');
            continue;
        }
        // [index ":"]
        {
            // Reads ahead on a copy, because the digits may be a width instead; they count as an
            // index only when a colon follows. Later specifiers carry on from that index: "%1:s
            // %s" with a, b, c gives "b c".
            qsizetype j = i;
            int idx = 0;
            if (readNumber(j, idx) && j < n && fmt[j] == u':') {
                next = size_t(idx);
                i = j + 1;
            }
        }
        bool left = false;
        if (i < n && fmt[i] == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        if (i < n && fmt[i] == u'*') {
            width = takeInt();
            ++i;
        } else {
            readNumber(i, width);
        }
        int prec = -1;
        if (i < n && fmt[i] == u'.') {
            ++i;
            if (i < n && fmt[i] == u'*') {
                prec = takeInt();
                ++i;
            } else {
                // readNumber sets 0 even without digits, so "%.f" means no decimals, whereas
                // leaving out the point keeps -1 and the default for the type.
                readNumber(i, prec);
            }
        }
        // The text ended inside a specifier, so it is copied as it stands: "100%" stays "100%".
        if (i >= n) {
            out.append(fmt.mid(start));
            break;
        }
        const char16_t type = QChar::toLower(fmt[i].unicode());
        // Looked up only now, after an index or a "*" may have moved the position.
        const FormatArg* arg = next < args.size() ? &args[next] : nullptr;
        QString text;
        switch (type) {
        case u'd': {
            ++next;
            if (arg && arg->kind() == FormatArg::Kind::Unsigned) {
                text = zeroPadded(QString::number(arg->toUInt64()), prec);
            } else {
                const int64_t v = arg ? arg->toInt64() : 0;
                // Negated as unsigned, since the lowest int64 has no positive counterpart. The
                // sign is added after the zero padding and does not count as a digit: -5 with
                // "%.3d" gives "-005".
                const uint64_t mag = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
                text = zeroPadded(QString::number(mag), prec);
                if (v < 0)
                    text.prepend(u'-');
            }
            break;
        }
        case u'u':
            ++next;
            text = zeroPadded(QString::number(arg ? arg->toUInt64() : 0), prec);
            break;
        case u'x':
            ++next;
            text = zeroPadded(hexText(arg ? arg->toUInt64() : 0), prec);
            break;
        case u'f':
            ++next;
            text = fixedText(arg ? arg->toDouble() : 0.0, prec < 0 ? 2 : std::min(prec, 18));
            break;
        case u's':
            ++next;
            text = arg ? arg->toText() : QString();
            if (prec >= 0)
                text = sjisCut(text, prec);
            break;
        default:
            // An unknown type is copied with its whole specifier and takes no value argument; the
            // continue goes to the outer loop, past the padding.
            out.append(fmt.mid(start, i - start + 1));
            continue;
        }
        // Padding comes after the precision has cut the text; a zero or negative width from "*"
        // pads nothing.
        if (width > 0)
            text = left ? sjisPadRight(text, width) : sjisPadLeft(text, width);
        out.append(text);
    }
    return out;
}

QString FloatToStr(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    // 15 digits hide binary noise, so 0.1 + 0.2 reads "0.3". A negative zero has no digits and
    // reads "0".
    Decimal d = toDecimal(value, 15);
    if (d.zero())
        return QStringLiteral("0");
    std::string s;
    if (value < 0)
        s.push_back('-');
    // exp is one more than the scientific exponent. 0.0001 has exp -3 and stays plain, 0.00001 has
    // exp -4 and becomes "1E-5"; 1e15 has exp 16 and becomes "1E15".
    if (d.exp > 15 || d.exp < -3) {
        s.push_back(d.digits[0]);
        if (d.digits.size() > 1) {
            s.push_back('.');
            s.append(d.digits, 1);
        }
        s.push_back('E');
        s += std::to_string(d.exp - 1);
    } else {
        const std::string ip = integerDigits(d);
        s += ip.empty() ? "0" : ip;
        const int decimals = int(d.digits.size()) - d.exp;
        if (decimals > 0) {
            s.push_back('.');
            s += fractionDigits(d, decimals);
        }
    }
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

namespace {

// What a pattern section asks for, counted before rendering. The zero positions are indexes among
// the places on their side of the point, -1 when there is none: "#,##0.00#" has intPlaces 4,
// firstIntZero 3, decPlaces 3, lastDecZero 1 and grouping set. The text is a view, so the pattern
// must outlive it.
struct FloatSection {
    QStringView text;
    int intPlaces = 0;
    int firstIntZero = -1;
    int decPlaces = 0;
    int lastDecZero = -1;
    bool grouping = false;
};

FloatSection scanSection(QStringView text)
{
    FloatSection s;
    s.text = text;
    bool point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Quoted text is skipped, so a 0, # or point inside it is not counted; an unclosed quote
        // runs to the end. renderSection treats quotes the same way, which keeps its places in
        // step with these counts.
        if (c == u'\'' || c == u'"') {
            const qsizetype close = text.indexOf(c, i + 1);
            i = close < 0 ? text.size() : close;
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (!point) {
                if (c == u'0' && s.firstIntZero < 0)
                    s.firstIntZero = s.intPlaces;
                ++s.intPlaces;
            } else {
                if (c == u'0')
                    s.lastDecZero = s.decPlaces;
                ++s.decPlaces;
            }
        } else if (c == u'.') {
            point = true;
        } else if (c == u',') {
            s.grouping = true;
        }
    }
    return s;
}

// Gives one to three parts, so the first can be read without a check; a semicolon inside quotes
// does not split.
QList<QStringView> splitSections(QStringView pattern)
{
    QList<QStringView> parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = pattern.indexOf(c, i + 1);
            i = close < 0 ? pattern.size() - 1 : close;
        } else if (c == u';') {
            parts.append(pattern.mid(from, i - from));
            from = i + 1;
            if (parts.size() == 2)
                break; // the third section runs to the end
        }
    }
    parts.append(pattern.mid(from));
    return parts;
}

QString renderSection(const FloatSection& s, const Decimal& d, bool minus)
{
    std::string ip = integerDigits(d);
    // Every place from the first "0" down to the point must show a digit, so "0##" turns 7 into
    // "007".
    const int minInt = s.firstIntZero < 0 ? 0 : s.intPlaces - s.firstIntZero;
    if (int(ip.size()) < minInt)
        ip.insert(0, size_t(minInt) - ip.size(), '0');
    std::string fp = fractionDigits(d, s.decPlaces);
    // Drops trailing zeros that only "#" places hold: 1.5 with "0.00#" starts as "500" and ends as
    // "50".
    while (int(fp.size()) > s.lastDecZero + 1 && !fp.empty() && fp.back() == '0')
        fp.pop_back();

    QString out;
    if (minus)
        out.append(u'-');
    const int n = int(ip.size());
    auto emitDigit = [&](int k) {
        out.append(QLatin1Char(ip[size_t(k)]));
        // A comma follows a digit when a multiple of three digits remains to its right: 1234567
        // gets one after the 1 and one after the 4. Where the comma stands in the pattern does not
        // matter.
        if (s.grouping && k < n - 1 && (n - 1 - k) % 3 == 0)
            out.append(u',');
    };
    int intIndex = 0;
    int decIndex = 0;
    bool point = false;
    bool intDone = false;
    auto flushInt = [&]() {
        // A pattern with no integer places still shows the integer part.
        if (!intDone && s.intPlaces == 0)
            for (int k = 0; k < n; ++k)
                emitDigit(k);
        intDone = true;
    };
    const QStringView text = s.text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = text.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? text.size() : close;
            out.append(text.mid(i + 1, end - i - 1));
            i = end;
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (!point) {
                // Places line up with the digits from the right. The first place also takes the
                // digits that have no place of their own: 12345 with "0-00" gives j = 2 there, so
                // "123" comes out, then "-45". With fewer digits than places j is negative and the
                // place stays blank.
                const int j = intIndex - (s.intPlaces - n);
                if (intIndex == 0) {
                    for (int k = 0; k <= j && k < n; ++k)
                        emitDigit(k);
                } else if (j >= 0 && j < n) {
                    emitDigit(j);
                }
                ++intIndex;
                if (intIndex == s.intPlaces)
                    intDone = true;
            } else {
                if (decIndex < int(fp.size()))
                    out.append(QLatin1Char(fp[size_t(decIndex)]));
                ++decIndex;
            }
        } else if (c == u'.') {
            if (!point) {
                flushInt();
                point = true;
                // With no fraction digits left the point goes too: 3 with "0.##" reads "3".
                if (!fp.empty())
                    out.append(u'.');
            }
        } else if (c == u',') {
            // grouping marker only
        } else {
            out.append(c);
        }
    }
    // No point was met, so an integer part without places has not been written yet.
    if (!point)
        flushInt();
    return out;
}

} // namespace

// An empty first section means the general form, whatever the others hold. A missing or empty
// negative or zero section falls back to the first.
QString FormatFloat(QStringView pattern, double value)
{
    if (pattern.isEmpty() || !std::isfinite(value) || std::fabs(value) >= 1e18)
        return FloatToStr(value);
    const QList<QStringView> sections = splitSections(pattern);
    const bool haveNeg = sections.size() >= 2 && !sections[1].isEmpty();
    const bool haveZero = sections.size() >= 3 && !sections[2].isEmpty();
    if (sections[0].isEmpty())
        return FloatToStr(value);

    int which = 0;
    if (value < 0 && haveNeg)
        which = 1;
    if (value == 0 && haveZero)
        which = 2;
    FloatSection sec = scanSection(sections[which]);
    Decimal d = toDecimal(value, 15);
    // Rounds to the places of the chosen section, which is why it is scanned first.
    roundDecimal(d, sec.decPlaces);
    // A value that only becomes zero by rounding moves to the zero section: 0.01 with
    // "0.0;;'zero'" reads "zero".
    if (d.zero() && which != 2 && haveZero) {
        which = 2;
        sec = scanSection(sections[2]);
        d = Decimal{};
    }
    // The negative section carries its own sign marks, so -1.5 with "0.00;(0.00)" reads "(1.50)";
    // a value rounded to zero gets no minus.
    const bool minus = value < 0 && which == 0 && !d.zero();
    return renderSection(sec, d, minus);
}

int64_t DelphiRound(double v)
{
    if (std::isnan(v))
        return 0;
    // Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4,
    // unlike roundDecimal.
    const double r = std::nearbyint(v);
    // The constant becomes 2^63 as a double, the first value that does not fit, and casting that
    // would be undefined; hence >= and a clamp.
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

int64_t Trunc(double v)
{
    if (std::isnan(v))
        return 0;
    // Cuts toward zero, so -2.7 gives -2; NaN and the range limits are treated as in DelphiRound.
    const double r = std::trunc(v);
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

namespace {

// Parses [sign] (decimal | $hex | 0xhex) into a magnitude; false when not a number or the
// magnitude exceeds `limit` (decimal) or `hexLimit` (hexadecimal).
bool parseInteger(QStringView t, uint64_t limitPositive, uint64_t limitNegative, uint64_t hexLimit, bool& negative,
                  bool& hex, uint64_t& magnitude)
{
    qsizetype i = 0;
    negative = false;
    hex = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i < t.size() && t[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix alone is no number, nor is empty text.
    if (i >= t.size())
        return false;
    const uint64_t limit = hex ? hexLimit : (negative ? limitNegative : limitPositive);
    const unsigned base = hex ? 16 : 10;
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        // Checks before multiplying, so v cannot wrap. With limit 2147483647 and v at 214748364, a
        // 7 passes, but for an 8 the quotient is 214748363 and the text is refused.
        if (v > (limit - digit) / base)
            return false;
        v = v * base + digit;
    }
    magnitude = v;
    return true;
}

} // namespace

bool TryStrToInt(QStringView text, int& out)
{
    bool neg, hex;
    uint64_t mag;
    if (!parseInteger(text, 2147483647ull, 2147483648ull, 0xFFFFFFFFull, neg, hex, mag))
        return false;
    // Hexadecimal may fill all 32 bits, so "$FFFFFFFF" gives -1. Negating as unsigned lets
    // "-2147483648" through without signed overflow.
    uint32_t bits = static_cast<uint32_t>(mag);
    if (neg)
        bits = 0u - bits;
    out = static_cast<int32_t>(bits);
    return true;
}

bool TryStrToInt64(QStringView text, int64_t& out)
{
    bool neg, hex;
    uint64_t mag;
    if (!parseInteger(text, 9223372036854775807ull, 9223372036854775808ull, ~0ull, neg, hex, mag))
        return false;
    if (neg)
        mag = 0ull - mag;
    out = static_cast<int64_t>(mag);
    return true;
}

int StrToIntDef(QStringView text, int def)
{
    int v;
    return TryStrToInt(text, v) ? v : def;
}

int64_t StrToInt64Def(QStringView text, int64_t def)
{
    int64_t v;
    return TryStrToInt64(text, v) ? v : def;
}

bool TryStrToFloat(QStringView text, double& out)
{
    // Check the shape first: from_chars alone would take "inf", "nan" and hexadecimal forms.
    qsizetype i = 0;
    const qsizetype n = text.size();
    std::string s;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        // A leading plus is checked but not copied, because from_chars does not accept one.
        if (text[i] == u'-')
            s.push_back('-');
        ++i;
    }
    auto isDigit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    int mantissaDigits = 0;
    while (isDigit(i)) {
        s.push_back(char(text[i++].unicode()));
        ++mantissaDigits;
    }
    if (i < n && text[i] == u'.') {
        s.push_back('.');
        ++i;
        while (isDigit(i)) {
            s.push_back(char(text[i++].unicode()));
            ++mantissaDigits;
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        s.push_back('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            s.push_back(char(text[i++].unicode()));
        // from_chars would stop before an unfinished exponent, so "1e" is refused here.
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            s.push_back(char(text[i++].unicode()));
    }
    if (i != n)
        return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Also refuses a well-formed number outside the range of double, such as "1e999".
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

double StrToFloatDef(QStringView text, double def)
{
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

} // namespace qv
