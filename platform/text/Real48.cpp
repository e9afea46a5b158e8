/*
 * Converts between double and the 6-byte real, and between day-count doubles and Qt dates, without
 * shared state. Input that has no counterpart is reported through the result: nullopt for a real,
 * an invalid date when reading, 0.0 when writing an invalid date.
 */
#include "platform/text/Real48.h"

#include <cmath>
#include <cstring>

namespace qv {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr int64_t kMsPerDay = 86400000;
constexpr double kTwo39 = 549755813888.0; // 2^39
} // namespace

double real48ToDouble(const void* p)
{
    Real48Bytes b;
    std::memcpy(b.data(), p, 6);
    return real48ToDouble(b);
}

double real48ToDouble(const Real48Bytes& b)
{
    if (b[0] == 0)
        return 0.0;
    uint64_t frac = 0;
    // Byte 5 comes first because it holds the top 7 fraction bits; its sign bit is masked off here
    // and applied at the end.
    for (int i = 5; i >= 1; --i)
        frac = (frac << 8) | (i == 5 ? (b[size_t(i)] & 0x7F) : b[size_t(i)]);
    const double m = 1.0 + double(frac) / kTwo39;
    const double v = std::ldexp(m, int(b[0]) - 129);
    return (b[5] & 0x80) ? -v : v;
}

std::optional<Real48Bytes> doubleToReal48(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    Real48Bytes out{};
    if (v == 0)
        return out;
    const bool neg = std::signbit(v);
    int e2 = 0;
    const double m = std::frexp(std::fabs(v), &e2); // m in [0.5, 1): value = m * 2^e2
    int exponent = e2 - 1 + 129;                    // with the leading 1 in front of the point
    double scaled = std::nearbyint((m * 2.0 - 1.0) * kTwo39);
    // A fraction just below 1 can round up to 2^39, which needs a 40th bit, so it carries into the
    // exponent. This has to precede the range checks, as it can turn 255 into 256.
    if (scaled >= kTwo39) {
        scaled = 0;
        ++exponent;
    }
    if (exponent > 255)
        return std::nullopt;
    if (exponent < 1)
        return out; // too small for the format: zero
    // For -2.5, m is 0.625 and e2 is 2, so exponent is 130, frac is 2^37 and the bytes are 82 00
    // 00 00 00 A0.
    uint64_t frac = static_cast<uint64_t>(scaled);
    out[0] = uint8_t(exponent);
    for (int i = 1; i <= 5; ++i) {
        out[size_t(i)] = uint8_t(frac & 0xFF);
        frac >>= 8;
    }
    out[5] = uint8_t((out[5] & 0x7F) | (neg ? 0x80 : 0));
    return out;
}

QDateTime fromTDateTime(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6)
        return {};
    double days = std::trunc(v);
    int64_t ms = std::llround(std::fabs(v - days) * double(kMsPerDay));
    if (ms >= kMsPerDay) { // rounding reached midnight
        ms -= kMsPerDay;
        // Tests v, not days: -0.9999999999 truncates to zero days but must still step back to day
        // -1.
        days += v < 0 ? -1 : 1;
    }
    const QDate date = kEpoch.addDays(int64_t(days));
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QDate dateFromTDateTime(double v) { return fromTDateTime(v).date(); }

double toTDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0.0;
    const double days = double(kEpoch.daysTo(dt.date()));
    const double frac = double(dt.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before day 0 the time is subtracted, mirroring fromTDateTime: day -1 at 06:00 gives -1.25.
    return days >= 0 ? days + frac : days - frac;
}

double toTDateTime(QDate date) { return date.isValid() ? double(kEpoch.daysTo(date)) : 0.0; }

} // namespace qv
