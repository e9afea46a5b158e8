#pragma once
// Turbo Pascal's 6-byte real and the class library's TDateTime, as old record files hold them.
//
// Real48 layout (little-endian): byte 0 the exponent biased by 129 (0 means the value 0),
// bytes 1-5 a 39-bit fraction with an implied leading 1, the top bit of byte 5 the sign.
// TDateTime is a double: whole days since 1899-12-30, the fraction the time of day. Before
// that day the value is negative and its fraction still counts forward from midnight
// (-1.25 is 1899-12-29 06:00), as the class library reads it.

#include <QDate>
#include <QDateTime>

#include <array>
#include <cstdint>
#include <optional>

namespace qv {

using Real48Bytes = std::array<uint8_t, 6>;

// Reads 6 bytes at p.
double real48ToDouble(const void* p);
double real48ToDouble(const Real48Bytes& b);
// Nearest Real48 (ties to even). Values below the smallest Real48 give 0; NaN, infinities and
// values beyond the largest Real48 (about 1.7e38) give nullopt.
std::optional<Real48Bytes> doubleToReal48(double v);

// TDateTime <-> Qt. Times are local wall-clock times without a time zone, rounded to the
// millisecond. Values outside years 1-9999 (or NaN) give an invalid QDateTime / QDate.
QDateTime fromTDateTime(double v);
QDate dateFromTDateTime(double v);
double toTDateTime(const QDateTime& dt);
double toTDateTime(QDate date);

} // namespace qv
