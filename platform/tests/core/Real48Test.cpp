/*
 * Checks the six-byte real and day-number conversions against fixed tables. Known byte patterns
 * are decoded and encoded back, other doubles are checked for rounding error, and values that do
 * not fit must be refused. The date cases run day numbers to QDateTime and back, with a small
 * tolerance on the way back.
 */
#include "platform/text/Real48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

TEST(Real48, DecodesKnownBytes)
{
    struct Case {
        Real48Bytes bytes;
        double value;
    };
    // The first byte is the exponent; the last holds the sign in its top bit and the highest
    // fraction bits below it. For 10.0, 0x84 is 3 above 0x81, giving a factor of 8, and 0x20 of
    // 0x80 adds a quarter: 1.25 * 8.
    const Case cases[] = {
        {{0x81, 0, 0, 0, 0, 0x40}, 1.5},
        {{0x81, 0, 0, 0, 0, 0xC0}, -1.5},
        {{0x81, 0, 0, 0, 0, 0x00}, 1.0},
        {{0x80, 0, 0, 0, 0, 0x00}, 0.5},
        {{0x84, 0, 0, 0, 0, 0x20}, 10.0},
        {{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}, 0.0},               // a zero exponent is zero whatever follows
        {{0x81, 0x01, 0, 0, 0, 0x00}, 1.0 + std::ldexp(1.0, -39)}, // lowest fraction bit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(real48ToDouble(c.bytes), c.value);
        EXPECT_EQ(real48ToDouble(c.bytes.data()), c.value);
        // Many byte patterns decode to zero but zero encodes to six zero bytes, so the zero case
        // cannot be compared on the way back.
        if (c.value != 0) {
            const auto enc = doubleToReal48(c.value);
            ASSERT_TRUE(enc.has_value());
            EXPECT_EQ(*enc, c.bytes) << c.value;
        }
    }
}

TEST(Real48, EncodesWithinPrecisionAndRefusesWhatDoesNotFit)
{
    for (double v : {0.1, -123.456, 98765.4321, 1e-30, 3.0e37}) {
        const auto enc = doubleToReal48(v);
        ASSERT_TRUE(enc.has_value()) << v;
        EXPECT_NEAR(real48ToDouble(*enc), v, std::fabs(v) * std::ldexp(1.0, -39)) << v;
    }
    EXPECT_EQ(doubleToReal48(0.0), (Real48Bytes{}));
    EXPECT_EQ(doubleToReal48(1e-40), (Real48Bytes{})); // below the format's range: zero
    EXPECT_FALSE(doubleToReal48(1e39).has_value());
    EXPECT_FALSE(doubleToReal48(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(doubleToReal48(-std::numeric_limits<double>::infinity()).has_value());
    // A fraction that rounds up to the next power of two carries into the exponent.
    const auto carry = doubleToReal48(2.0 - std::ldexp(1.0, -45));
    ASSERT_TRUE(carry.has_value());
    EXPECT_EQ(real48ToDouble(*carry), 2.0);
}

TEST(TDateTime, ConvertsBothWays)
{
    struct Case {
        double v;
        QDateTime dt;
    };
    const Case cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {1.25, QDateTime(QDate(1899, 12, 31), QTime(6, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))}, // fraction counts forward
        {36526.5, QDateTime(QDate(2000, 1, 1), QTime(12, 0))},
        {45296.0 + (9 * 3600 + 30 * 60 + 15) / 86400.0, QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromTDateTime(c.v), c.dt) << c.v;
        EXPECT_NEAR(toTDateTime(c.dt), c.v, 1e-9) << c.v;
    }
    // 0.99 of a day is 23:45:36, so the date stays the same.
    EXPECT_EQ(dateFromTDateTime(45296.99), QDate(2024, 1, 5));
    EXPECT_EQ(toTDateTime(QDate(2024, 1, 5)), 45296.0);
    // A time that rounds up to midnight belongs to the next day.
    EXPECT_EQ(fromTDateTime(45296.9999999999), QDateTime(QDate(2024, 1, 6), QTime(0, 0)));
    EXPECT_FALSE(fromTDateTime(std::nan("")).isValid());
    EXPECT_FALSE(fromTDateTime(1e12).isValid());
}
