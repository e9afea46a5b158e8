/*
 * Pins down how numbers become text and back: strict parsing, padding, separators, scaled
 * decimals, packed dates and price changes. The functions are called on literal values and share
 * no state, so the tests can run in any order. Most tables pair an input with the exact text
 * expected, because spaces, signs and the direction of rounding are part of the result.
 */
#include "core/numbers/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace qv;

TEST(NumberText, TextToNumberNeedsTheWholeText)
{
    struct Case {
        const char* text;
        int32_t zero;
        int32_t mark1;
        int32_t mark0;
    };
    // Failed parsing gives 0 in one form, which cannot be told from a real zero. The marked form
    // gives 2147483647 or -2147483647 depending on its second argument. The negative mark is one
    // above INT32_MIN, so that value still parses as itself.
    const Case cases[] = {
        {"-5", -5, -5, -5},
        {"+7", 7, 7, 7},
        {"12a", 0, 2147483647, -2147483647},
        {" 12", 0, 2147483647, -2147483647},
        {"12 ", 0, 2147483647, -2147483647},
        {"x", 0, 2147483647, -2147483647},
        {"", 0, 2147483647, -2147483647},
        {"2147483648", 0, 2147483647, -2147483647}, // out of range is not a number
        {"-2147483648", INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToIntZero(QString::fromLatin1(c.text)), c.zero);
        EXPECT_EQ(StrToIntMark(QString::fromLatin1(c.text), 1), c.mark1);
        EXPECT_EQ(StrToIntMark(QString::fromLatin1(c.text), 0), c.mark0);
    }
    EXPECT_DOUBLE_EQ(StrToFloatZero(QStringLiteral("-12.5")), -12.5);
    // A comma is not taken as a decimal point, and the text must match as a whole here too.
    EXPECT_DOUBLE_EQ(StrToFloatZero(QStringLiteral("12,5")), 0.0);
    EXPECT_DOUBLE_EQ(StrToFloatZero(QStringLiteral(" 1.5")), 0.0);
    EXPECT_DOUBLE_EQ(StrToFloatMark(QStringLiteral("abc"), 1), 2147483647.0);
    EXPECT_DOUBLE_EQ(StrToFloatMark(QStringLiteral("abc"), 0), -2147483647.0);
    EXPECT_DOUBLE_EQ(StrToFloatMark(QStringLiteral("3.25"), 0), 3.25);
}

TEST(NumberText, WidthsAndPadding)
{
    EXPECT_EQ(IntToStrZeroWidth(5, 42), "00042");
    // Padding goes in front of the finished text, sign included, so the zeros stand before the
    // minus.
    EXPECT_EQ(IntToStrZeroWidth(5, -42), "00-42");
    // The width is a minimum: longer text is returned whole, never cut.
    EXPECT_EQ(IntToStrWidth(5, 123456), "123456");
    EXPECT_EQ(IntToStrWidth(5, 42), "   42");
    EXPECT_EQ(IntToStrWidth(12, INT64_C(5000000000)), "  5000000000");
    EXPECT_EQ(PadZeroLeft(QStringLiteral("7"), 3), "007");
    EXPECT_EQ(PadZeroLeft(QStringLiteral("1234"), 3), "1234");
    // The number of spaces is capped at 255, and zero or a negative count gives empty text.
    EXPECT_EQ(MakeSpaces(300), QString(255, u' '));
    EXPECT_EQ(MakeSpaces(3), "   ");
    EXPECT_EQ(MakeSpaces(0), "");
    EXPECT_EQ(MakeSpaces(-4), "");
    // Spaces are removed everywhere, also inside the text, but the tab stays.
    EXPECT_EQ(RemoveSpaces(QStringLiteral(" a b\tc ")), "ab\tc");
}

TEST(NumberText, ThousandSeparators)
{
    const std::pair<const char*, const char*> cases[] = {
        {"123", "123"},           {"1000", "1,000"},        {"123456", "123,456"},
        {"1234567", "1,234,567"}, {"-123456", "-,123,456"}, // every character counts, the sign too
        {"abcdefg", "a,bcd,efg"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AddThousandSeparators(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(NumberText, FixedTenCharacters)
{
    struct Case {
        int shift;
        int step;
        int64_t value;
        const char* text;
    };
    // The value is in thousandths and shift multiplies it by a power of ten: 12 with shift 3 is
    // 12000 thousandths, shown as 12. A step of 1000, 100 or 10 fixes 0, 1 or 2 decimals and 7
    // gives three. A step of 0 or below drops trailing zeros, so 1250 shows as 1.25.
    const Case cases[] = {
        {0, 0, 1500, "       1.5"},
        {0, -1, 1500, "       1.5"},
        {0, 0, 2000, "         2"},
        {0, 0, 1250, "      1.25"},
        {0, 0, 1234, "     1.234"},
        {0, 0, INT64_C(123456789000), " 123456789"}, // above the cap: no decimals
        {0, 0, INT64_C(123456789123), " 123456789"},
        {3, 0, 12, "        12"},      // 12 x 1000 thousandths
        {0, 1000, 1500, "         2"}, // half away from zero on the decimal form
        {0, 100, 1234, "       1.2"},
        {0, 10, 1234, "      1.23"},
        {0, 7, 1000, "     1.000"},
        {2, 0, INT64_C(30000000), "   3000000"}, // the product passes 2^31
        {0, 0, -1500, "      -1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFixed10(c.shift, c.step, c.value), QString::fromLatin1(c.text))
            << c.shift << " " << c.step << " " << c.value;
}

TEST(NumberText, ScaledPricesTruncateTowardZero)
{
    struct Case {
        int held;
        int shown;
        int64_t value;
        const char* text;
    };
    // held is the number of decimals inside the value and shown the number printed. With 3 and 1,
    // 12399 means 12.399 and prints 12.3, since the surplus digits are cut and not rounded. When
    // more are shown than held, zeros are added: 12 with 0 and 2 gives 12.00.
    const Case cases[] = {
        {3, 1, 12345, "12.3"},
        {3, 1, -12345, "-12.3"},
        {3, 1, 12399, "12.3"},
        {0, 0, 1234, "1234"},
        {1, 0, 1239, "123"},
        {2, 2, 12345, "123.45"},
        {2, 2, 100, "1.00"},
        {4, 3, 123456, "12.345"},
        {4, 4, 5, "0.0005"},
        {0, 2, 12, "12.00"},
        {1, 9, 123, "12"},                         // outside 1-4: no decimals
        {0, 0, INT64_C(9000000000), "9000000000"}, // 64-bit values
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatScaledPrice(c.held, c.shown, c.value), QString::fromLatin1(c.text))
            << c.held << " " << c.shown << " " << c.value;
    EXPECT_EQ(FormatScaledFloat(3, 1, -12345.0), "-12.3");
    EXPECT_EQ(FormatScaledFloat(2, 2, 150.0), "1.50");
    // The arguments are decimals held, decimals shown, comma style and value. Style 0 has no
    // commas and style 1 groups by three, leaving the sign out of the count.
    EXPECT_EQ(FormatScaledNumber(1, 2, 0, 1234.0), "123.40");
    EXPECT_EQ(FormatScaledNumber(0, 0, 1, 1234567.0), "1,234,567");
    EXPECT_EQ(FormatScaledNumber(0, 1, 1, -1234.5), "-1,234.5");
    // Commas quoted at fixed places: the unused ones in front are dropped.
    EXPECT_EQ(FormatScaledNumber(0, 0, 2, 1234567.0), "12,345,67");
    // Style 3 puts its last comma before the final digit, where style 2 puts it before the final
    // two.
    EXPECT_EQ(FormatScaledNumber(0, 0, 3, 1234567.0), "123,456,7");
    EXPECT_EQ(FormatScaledNumber(0, 0, 2, -1234567.0), "-12,345,67");
    EXPECT_EQ(FormatScaledNumber(0, 0, 2, 12.0), "12");
}

TEST(NumberText, RealsWithTolerance)
{
    // A difference of 5e-10 counts as equal and 1e-5 does not; for zero the limit lies between
    // 1e-10 and 1e-8.
    EXPECT_TRUE(FloatEq(1.0, 1.0000000005));
    EXPECT_FALSE(FloatEq(1.0, 1.00001));
    EXPECT_TRUE(FloatIsZero(1e-10));
    EXPECT_FALSE(FloatIsZero(1e-8));
    EXPECT_TRUE(FloatLE(1.0, 2.0));
    EXPECT_TRUE(FloatLE(2.0, 2.0000000001));
    EXPECT_FALSE(FloatLE(2.1, 2.0));
}

TEST(NumberText, PackedDatesAndMonthEnds)
{
    // The low five bits hold the day and the rest is year offset x 13 + month. 10021 is 313 x 32 +
    // 5, and 313 is 24 x 13 + 1, which gives 5 January 2024. A zero is unpacked without a validity
    // check, so month and day come out as 00.
    EXPECT_EQ(UnpackDate16(10021), 20240105);
    EXPECT_EQ(UnpackDate16(0), 20000000);
    // Offset 51 and above count from 1900: q = 51 x 13 + 12 -> December 1951.
    EXPECT_EQ(UnpackDate16(uint16_t(((51 * 13 + 12) << 5) | 31)), 19511231);
    EXPECT_EQ(UnpackDate16(uint16_t(((50 * 13 + 1) << 5) | 2)), 20500102);

    struct Case {
        int32_t date;
        bool last;
    };
    const Case cases[] = {
        {20071228, true},                                       // Friday; the weekend and 31 December follow
        {20070427, true},                                       // Friday 27 April; 29 April is a Sunday
        {20070426, false},                                      // Friday 27 April follows
        {20240131, true},                                       // month changes at once
        {20240129, false}, {20240223, false},                   // Friday; Monday 26 follows
        {20240229, true},  {20240831, true},  {20240830, true}, // Friday; the weekend then September
        {20241327, false},                                      // no such date
        {0, false},
    };
    // A date is the last one when the next trading day falls in another month. After Friday 27
    // April 2007 come a weekend and Monday the 30th, the substitute for the Sunday holiday, so the
    // next is in May. Saturday 31 August 2024 also counts, though it is no trading day itself.
    for (const Case& c : cases)
        EXPECT_EQ(IsLastTradingDayOfMonth(c.date), c.last) << c.date;
}

TEST(NumberText, PriceChange)
{
    int64_t change = 0;
    double percent = -1;
    CalcChange(1000, 900, 1.0, change, percent);
    EXPECT_EQ(change, 100);
    EXPECT_NEAR(percent, 11.1111111, 1e-6);

    // The base is divided by the ratio first: 900 / 2 is 450, so the change is 550 and the
    // percentage is 550 / 450, measured against the adjusted base.
    CalcChange(1000, 900, 2.0, change, percent);
    EXPECT_EQ(change, 550);
    EXPECT_NEAR(percent, 122.2222222, 1e-6);

    CalcChange(1000, 900, 0.0, change, percent); // no ratio: the base as it is
    EXPECT_EQ(change, 100);

    CalcChange(1000, 1000, 1.0, change, percent);
    EXPECT_EQ(change, 0);
    EXPECT_EQ(percent, 0.0);

    CalcChange(900, 1000, 3.0, change, percent); // 900 - 333.33 truncated toward zero
    EXPECT_EQ(change, 566);

    // 42 is a marker: with an empty price the change becomes kEmptyValue but percent keeps its old
    // content, so callers must look at change first.
    percent = 42;
    CalcChange(kEmptyValue, 900, 1.0, change, percent);
    EXPECT_EQ(change, kEmptyValue);
    EXPECT_EQ(percent, 42); // not written
    CalcChange(900, kEmptyValue, 1.0, change, percent);
    EXPECT_EQ(change, kEmptyValue);

    // Far prices do not wrap in 32 bits.
    CalcChange(2000000000, -2000000000, 1.0, change, percent);
    EXPECT_EQ(change, INT64_C(4000000000));
}

TEST(NumberText, PlainFields)
{
    // Text outside ASCII is accepted; blank text, a comma or an apostrophe makes a field not
    // plain.
    EXPECT_TRUE(IsPlainField(QStringLiteral("登録リスト")));
    EXPECT_FALSE(IsPlainField(QStringLiteral("   ")));
    EXPECT_FALSE(IsPlainField(QStringLiteral("a,b")));
    EXPECT_FALSE(IsPlainField(QStringLiteral("it's")));
}
