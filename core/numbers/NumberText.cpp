#include "core/numbers/NumberText.h"

#include "platform/text/Format.h"

#include <QDate>

#include <cmath>
#include <limits>

namespace qv {

namespace {

bool parseInt32(const QString& text, int32_t& out)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        return false;
    out = v;
    return true;
}

bool parseReal(const QString& text, double& out) { return TryStrToFloat(text, out); }

int64_t pow10i(int n)
{
    int64_t p = 1;
    for (int i = 0; i < n && i < 18; ++i)
        p *= 10;
    return p;
}

// value scaled from `held` to `shown` decimals, truncated toward zero (saturating).
int64_t rescale(int64_t value, int held, int shown)
{
    if (held >= shown)
        return value / pow10i(held - shown);
    int64_t r = 0;
    if (__builtin_mul_overflow(value, pow10i(shown - held), &r))
        return value < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

const char16_t* decimalsPattern(int shown)
{
    switch (shown) {
    case 1:
        return u"#0.0";
    case 2:
        return u"#0.#0";
    case 3:
        return u"#0.##0";
    case 4:
        return u"#0.###0";
    default:
        return u"#0";
    }
}

// Toward zero; a ratio that is not a number or beyond the range cannot crash the caller.
int64_t truncToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return int64_t(std::trunc(v));
}

} // namespace

int32_t StrToIntZero(const QString& text)
{
    int32_t v = 0;
    return parseInt32(text, v) ? v : 0;
}

int32_t StrToIntZeroAfterBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    int v = 0;
    return TryStrToInt(QStringView(text).sliced(i), v) ? v : 0;
}

double StrToFloatZero(const QString& text)
{
    double v = 0;
    return parseReal(text, v) ? v : 0.0;
}

int32_t StrToIntMark(const QString& text, int flag)
{
    int32_t v = 0;
    if (parseInt32(text, v))
        return v;
    return flag == 1 ? 2147483647 : -2147483647;
}

double StrToFloatMark(const QString& text, int flag)
{
    double v = 0;
    if (parseReal(text, v))
        return v;
    return flag == 1 ? 2147483647.0 : -2147483647.0;
}

QString IntToStrWidth(int width, int64_t value)
{
    const QString digits = QString::number(value);
    return digits.size() >= width ? digits : QString(width - digits.size(), u' ') + digits;
}

QString IntToStrZeroWidth(int width, int64_t value)
{
    QString s = IntToStrWidth(width, value);
    s.replace(u' ', u'0');
    return s;
}

QString PadZeroLeft(const QString& text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), u'0') + text;
}

QString MakeSpaces(int count)
{
    if (count <= 0)
        return QString();
    return QString(std::min(count, 255), u' ');
}

QString RemoveSpaces(const QString& text)
{
    QString s = text;
    s.remove(u' ');
    return s;
}

QString AddThousandSeparators(const QString& text)
{
    if (text.size() < 4)
        return text;
    QString result;
    QString rest = text;
    while (!rest.isEmpty()) {
        const qsizetype take = std::min<qsizetype>(3, rest.size());
        result = rest.right(take).trimmed() + u',' + result;
        rest.chop(take);
    }
    if (result.endsWith(u','))
        result.chop(1);
    return result;
}

QString FormatFixed10(int shift, int step, int64_t value)
{
    int64_t thousandths = value;
    if (shift >= 0) {
        if (__builtin_mul_overflow(value, pow10i(shift), &thousandths))
            thousandths = value < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    } else {
        thousandths = value / pow10i(-shift);
    }
    int decimals;
    switch (step) {
    case 1000:
        decimals = 0;
        break;
    case 100:
        decimals = 1;
        break;
    case 10:
        decimals = 2;
        break;
    case 0:
    case -1:
        if (thousandths >= 100000000)
            decimals = 0;
        else if (thousandths % 1000 == 0)
            decimals = 0;
        else if (thousandths % 100 == 0)
            decimals = 1;
        else if (thousandths % 10 == 0)
            decimals = 2;
        else
            decimals = 3;
        break;
    default:
        decimals = 3;
        break;
    }
    static const char16_t* const formats[] = {u"%10.0f", u"%10.1f", u"%10.2f", u"%10.3f"};
    return Format(formats[decimals], {double(thousandths) / 1000.0});
}

QString FormatScaledPrice(int held, int shown, int64_t value)
{
    const int d = (shown >= 1 && shown <= 4) ? shown : 0;
    // The truncation follows the requested decimals, the pattern only the valid ones.
    const int64_t scaled = rescale(value, held, shown);
    return FormatFloat(decimalsPattern(d), double(scaled) / std::pow(10.0, shown));
}

QString FormatScaledFloat(int held, int shown, double value)
{
    const int d = (shown >= 1 && shown <= 4) ? shown : 0;
    const double scaled = std::trunc(value / std::pow(10.0, held - shown));
    return FormatFloat(decimalsPattern(d), scaled / std::pow(10.0, shown));
}

QString FormatScaledNumber(int held, int shown, int grouping, double value)
{
    const double scaled = std::trunc(value / std::pow(10.0, held - shown)) / std::pow(10.0, shown);
    QString pattern;
    switch (grouping) {
    case 1:
        pattern = QStringLiteral("#,##0");
        break;
    case 2:
        pattern = QStringLiteral("###\",\"###\",\"###\",\"#0");
        break;
    case 3:
        pattern = QStringLiteral("###\",\"###\",\"###\",\"0");
        break;
    default:
        pattern = QStringLiteral("#0");
        break;
    }
    switch (shown) {
    case 1:
        pattern += QStringLiteral(".0");
        break;
    case 2:
        pattern += QStringLiteral(".#0");
        break;
    case 3:
        pattern += QStringLiteral(".##0");
        break;
    case 4:
        pattern += QStringLiteral(".###0");
        break;
    default:
        break;
    }
    QString s = FormatFloat(pattern, scaled);
    if (grouping == 2 || grouping == 3) {
        // Fixed commas before the first digit stay behind; the sign may precede them.
        const bool negative = s.startsWith(u'-');
        QString body = negative ? s.mid(1) : s;
        while (body.startsWith(u','))
            body.remove(0, 1);
        s = negative ? u'-' + body : body;
    }
    return s;
}

bool FloatEq(double a, double b) { return std::fabs(a - b) < 0.000000001; }
bool FloatIsZero(double x) { return FloatEq(x, 0.0); }
bool FloatLE(double a, double b) { return a < b || FloatEq(a, b); }

int32_t UnpackDate16(uint16_t packed)
{
    const int day = packed & 0x1F;
    const int q = packed >> 5;
    const int month = q % 13;
    const int offset = q / 13;
    const int year = offset <= 50 ? 2000 + offset : 1900 + offset;
    return year * 10000 + month * 100 + day;
}

bool IsLastTradingDayOfMonth(int32_t date)
{
    QDate d(date / 10000, (date / 100) % 100, date % 100);
    if (!d.isValid())
        return false;
    const int month = d.month();
    for (;;) {
        d = d.addDays(1);
        if (d.month() != month)
            return true;
        if (d.month() == 12 && d.day() == 31)
            return true;
        if (d.month() == 4 && d.day() == 29 && (d.dayOfWeek() == Qt::Sunday || d.dayOfWeek() == Qt::Friday))
            return true;
        if (d.dayOfWeek() >= Qt::Monday && d.dayOfWeek() <= Qt::Friday)
            return false;
    }
}

void CalcChange(int64_t price, int64_t base, double ratio, int64_t& change, double& percent)
{
    if (price == kEmptyValue || base == kEmptyValue) {
        change = kEmptyValue;
        return;
    }
    double adjustedBase;
    if (FloatEq(ratio, 1.0) || FloatIsZero(ratio)) {
        adjustedBase = double(base);
        change = price - base;
    } else {
        adjustedBase = double(base) / ratio;
        change = truncToInt64(double(price) - adjustedBase);
    }
    percent = 0;
    if (change != 0 && !FloatIsZero(adjustedBase))
        percent = double(change) / adjustedBase * 100.0;
}

bool IsPlainField(const QString& text)
{
    return !text.trimmed().isEmpty() && !text.contains(u',') && !text.contains(u'\'');
}

} // namespace qv
