/*
 * Checks number and text formatting and parsing with tables of cases: each row pairs an input with
 * its expected result, and a loop compares them. The checks are EXPECTs, so one wrong row doesn't
 * hide the rows after it. The formatting tests go from values to text, the last two from text back
 * to numbers. No state is shared between the tests, so they can run in any order.
 */
#include "platform/text/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

// Width and precision of %s count CP932 bytes, not UTF-16 units, so the four characters of the
// name leave only 4 of 12 columns to pad. A precision cuts at the last whole character that fits:
// in "aあいう" with 4 bytes, a (1) and あ (2) make 3, and い would need 5.
TEST(Format, WidthsAndPrecisions)
{
    const QString name = u"日本水産"_qs; // 8 bytes in CP932
    struct Case {
        QString got;
        QString want;
    };
    // For integers the precision is a minimum digit count that leaves out the sign, so -5 with
    // %.3d gives -005. %d takes the full 64-bit range, while a negative int under %u or %x shows
    // its 32-bit pattern. A star takes the width from the argument list before the value.
    const Case cases[] = {
        {Format(u"%12s", {name}), u"    日本水産"_qs},
        {Format(u"%-12s|", {name}), u"日本水産    |"_qs},
        {Format(u"%-8s|", {"ab"}), u"ab      |"_qs},
        {Format(u"%0.4s", {"abcdef"}), u"abcd"_qs},
        {Format(u"%0.4s", {u"aあいう"_qs}), u"aあ"_qs}, // never half a character
        {Format(u"%4s", {u"株価A"_qs}), u"株価A"_qs},   // 5 bytes: wider than the field
        {Format(u"%.3d", {5}), u"005"_qs},
        {Format(u"%.3d", {-5}), u"-005"_qs},
        {Format(u"%0.4d", {42}), u"0042"_qs},
        {Format(u"%4.3d", {7}), u" 007"_qs},
        {Format(u"%2d", {5}), u" 5"_qs},
        {Format(u"%2d", {123}), u"123"_qs},
        {Format(u"%5d", {-42}), u"  -42"_qs},
        {Format(u"%05d", {42}), u"   42"_qs}, // no zero flag: width 5
        {Format(u"%d", {int64_t(1234567890123)}), u"1234567890123"_qs},
        {Format(u"%d", {std::numeric_limits<int64_t>::min()}), u"-9223372036854775808"_qs},
        {Format(u"%u", {-1}), u"4294967295"_qs},
        {Format(u"%x", {255}), u"FF"_qs},
        {Format(u"%x", {-1}), u"FFFFFFFF"_qs},
        {Format(u"%.4x", {10u}), u"000A"_qs},
        {Format(u"%10.2f", {3.14159}), u"      3.14"_qs},
        {Format(u"%12.0f", {2.5}), u"           3"_qs}, // half away from zero
        {Format(u"%.0f", {-2.5}), u"-3"_qs},
        {Format(u"%.2f", {0.125}), u"0.13"_qs},
        {Format(u"%5.3f", {1.5}), u"1.500"_qs},
        {Format(u"%f", {1.5}), u"1.50"_qs}, // default two decimals
        {Format(u"%.2f", {-0.001}), u"0.00"_qs},
        {Format(u"%.2f", {12345678901234.567}), u"12345678901234.57"_qs},
        {Format(u"%10.1f", {1500 / 1000.0}), u"       1.5"_qs},
        {Format(u"[%.2d]%s", {3, "abc"}), u"[03]abc"_qs},
        {Format(u"%5d銘柄", {12}), u"   12銘柄"_qs},
        {Format(u"100%%", {}), u"100%"_qs},
        {Format(u"%*d", {5, 42}), u"   42"_qs},
        {Format(u"%1:s %0:s", {"a", "b"}), u"b a"_qs},
        {Format(u"%s/%s", {42, 1.5}), u"42/1.5"_qs},
        {Format(u"%d/%d", {5}), u"5/0"_qs}, // a missing argument does not crash
        {Format(u"%q%d", {1}), u"%q1"_qs},  // unknown letters are kept
        {Format(u"%5", {1}), u"%5"_qs},
        {Format("%s=%d", {"UTF-8 ～", 1}), u"UTF-8 ～=1"_qs},
    };
    // The Format calls already ran while the table was built, so a failure shows both texts but
    // not the format that produced them.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// The section is chosen after rounding: 0.04 under 0.0 becomes zero and takes the third one. A
// negative section gets the value without its sign, so -5 prints as (5); if that section is empty,
// the first one is used and the minus comes back.
TEST(Format, FormatFloatPatterns)
{
    struct Case {
        const char16_t* pattern;
        double v;
        QString want;
    };
    // In the row with quoted commas, digits fill the placeholders from the right: 67 goes into #0,
    // then 345, then 12, and the leftmost group stays empty. Quoted commas are plain text and
    // print regardless, hence the leading one.
    const Case cases[] = {
        {u"#0", 12.5, u"13"_qs},
        {u"#0", -12.5, u"-13"_qs},
        {u"#0", 0, u"0"_qs},
        {u"#0.0", 12.34, u"12.3"_qs},
        {u"#0.#0", 1.5, u"1.50"_qs},
        {u"#0.##0", 1.5, u"1.500"_qs},
        {u"#0.###0", -0.25, u"-0.2500"_qs},
        {u"0.00", 1.005, u"1.01"_qs}, // rounds the decimal form, not the binary
        {u"0.00", 2.675, u"2.68"_qs},
        {u"0.##", 1.0, u"1"_qs},
        {u"0.##", 1.25, u"1.25"_qs},
        {u"#.##", 0.5, u".5"_qs},
        {u"00000", 42, u"00042"_qs},
        {u"#,##0", 1234567, u"1,234,567"_qs},
        {u"#,##0", -1234, u"-1,234"_qs},
        {u"#,##0", 999, u"999"_qs},
        {u"#,##0.0", 1234.56, u"1,234.6"_qs},
        {u"#0'円'", 1500, u"1500円"_qs},
        {u"\"x\"0", 5, u"x5"_qs},
        {u"0;(0);'zero'", 5, u"5"_qs},
        {u"0;(0);'zero'", -5, u"(5)"_qs},
        {u"0;(0);'zero'", 0, u"zero"_qs},
        {u"0.0;-0.0;'Z'", 0.04, u"Z"_qs}, // rounds to zero: the zero section
        {u"0.0", -0.04, u"0.0"_qs},       // no sign on a zero result
        {u"#0;;", -5, u"-5"_qs},          // empty negative section
        {u"'a;b'0", 7, u"a;b7"_qs},       // ';' inside quotes is text
        {u"###\",\"###\",\"###\",\"#0", 1234567, u",12,345,67"_qs},
        {u"#0", 1e20, u"1E20"_qs},
        {u"", 0.1, u"0.1"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QStringView(c.pattern), c.v), c.want)
            << QString::fromUtf16(c.pattern).toStdString() << " " << c.v;
}

// Ties go to the even neighbour here (2.5 to 2, 3.5 to 4), unlike Format and FormatFloat, which
// round them away from zero. Don't share one rounding routine between them.
TEST(Format, RoundAndTrunc)
{
    struct Case {
        double v;
        int64_t round;
        int64_t trunc;
    };
    // 1e30 doesn't fit in 64 bits and must give the largest value; a plain cast would be undefined
    // behaviour.
    const Case cases[] = {
        {2.5, 2, 2},    {3.5, 4, 3},    {-2.5, -2, -2},
        {-3.5, -4, -3}, {0.5, 0, 0},    {1.5, 2, 1},
        {2.4999, 2, 2}, {-2.7, -3, -2}, {1e30, INT64_MAX, INT64_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DelphiRound(c.v), c.round) << c.v;
        EXPECT_EQ(Trunc(c.v), c.trunc) << c.v;
    }
    EXPECT_EQ(DelphiRound(std::nan("")), 0);
}

TEST(Format, FloatToStrGeneralForm)
{
    EXPECT_EQ(FloatToStr(1.5), u"1.5"_qs);
    EXPECT_EQ(FloatToStr(-100), u"-100"_qs);
    EXPECT_EQ(FloatToStr(0.1 + 0.2), u"0.3"_qs); // 15 significant digits
    EXPECT_EQ(FloatToStr(0.0001), u"0.0001"_qs);
    // The exponent form starts between 0.0001 and 0.00001, and the exponent has no padding zeros.
    EXPECT_EQ(FloatToStr(0.00001), u"1E-5"_qs);
    EXPECT_EQ(FloatToStr(1.5e-10), u"1.5E-10"_qs);
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity()), u"INF"_qs);
}

// The whole text must be a number: blanks, trailing letters and full-width digits fail. Hex may
// use all 32 bits, so $FFFFFFFF wraps to -1, while decimal 2147483648 is out of range.
TEST(Format, StrToIntRules)
{
    struct Case {
        const char16_t* text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {u"12", true, 12},
        {u"-5", true, -5},
        {u"+7", true, 7},
        {u"007", true, 7},
        {u" 12", false, 0},
        {u"12 ", false, 0},
        {u"12a", false, 0},
        {u"", false, 0},
        {u"-", false, 0},
        {u"$", false, 0},
        {u"1.5", false, 0},
        {u"１２", false, 0},
        {u"$1F", true, 31},
        {u"0x1f", true, 31},
        {u"-$10", true, -16},
        {u"2147483647", true, 2147483647},
        {u"2147483648", false, 0},
        {u"-2147483648", true, INT32_MIN},
        {u"$FFFFFFFF", true, -1},
        {u"$100000000", false, 0},
        {u"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects this start value, so a success that leaves v unset is noticed. What v
        // holds after a failure is not checked.
        int v = 12345;
        EXPECT_EQ(TryStrToInt(QStringView(c.text), v), c.ok) << QString::fromUtf16(c.text).toStdString();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << QString::fromUtf16(c.text).toStdString();
        }
        // No row parses to -99, so the default can't be mistaken for a parsed value.
        EXPECT_EQ(StrToIntDef(QStringView(c.text), -99), c.ok ? c.value : -99);
    }
    int64_t big = 0;
    // The lowest value has no positive counterpart in int64_t, so parsing the digits first and
    // negating afterwards would overflow.
    EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808", big));
    EXPECT_EQ(big, INT64_MIN);
    EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", big));
}

// A digit on one side of the point is enough, but a lone point or an exponent without digits
// fails. Words and hex that strtod would accept are refused, and 1e999 fails instead of becoming
// infinity.
TEST(Format, StrToFloatRules)
{
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {u"1.5", true, 1.5},     {u"-0.25", true, -0.25}, {u"+2", true, 2},   {u"1e3", true, 1000},
        {u"2.5E-1", true, 0.25}, {u".5", true, 0.5},      {u"5.", true, 5},   {u"1.5 ", false, 0},
        {u" 1.5", false, 0},     {u"inf", false, 0},      {u"nan", false, 0}, {u"1,5", false, 0},
        {u"", false, 0},         {u".", false, 0},        {u"1e", false, 0},  {u"0x10", false, 0},
        {u"1e999", false, 0},
    };
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(TryStrToFloat(QStringView(c.text), v), c.ok) << QString::fromUtf16(c.text).toStdString();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}
