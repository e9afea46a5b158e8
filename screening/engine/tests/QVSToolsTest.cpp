// The screening tool routines.
#include "screening/engine/QVSTools.h"

#include "core/numbers/NumberText.h"

#include <gtest/gtest.h>

#include <array>

using namespace qv::scr;

// Exercises the stand-alone tool routines on literal inputs. Each test builds what it needs
// itself: number texts, a small date table with dates in the slots under test and kNoDate
// elsewhere, or packed settlement dates. The date tables run newest first, so a higher bar index
// means an older bar. No files or shared fixture are involved, and the tests can run in any order.
TEST(ScreenTools, Numbers)
{
    // A leading blank is tolerated, but a trailing letter, an inner blank or an empty text makes
    // the whole result 0. A caller therefore can't tell a bad text from a real zero.
    const std::pair<const char*, int> ints[] = {{" 12", 12}, {"12", 12}, {"-7", -7}, {"12a", 0}, {"", 0}, {"1 2", 0}};
    for (auto [t, v] : ints)
        EXPECT_EQ(qv::scr::StrToIntZero(QString::fromLatin1(t)), v) << t;
    EXPECT_EQ(TextToReal48(QStringLiteral("1.5")), 1.5);
    EXPECT_EQ(TextToReal48(QStringLiteral("abc")), 0);
    // 1.5 is exact in binary and survives the shorter mantissa. 0.1 has no finite binary form, so
    // it loses low bits and differs from the double 0.1 while staying within 1e-11.
    EXPECT_NE(TextToReal48(QStringLiteral("0.1")), 0.1) << "held at 6-byte precision";
    EXPECT_NEAR(TextToReal48(QStringLiteral("0.1")), 0.1, 1e-11);
}

TEST(ScreenTools, MinuteSlotTimes)
{
    TDateTable d;
    for (auto& row : d.Row)
        row.fill(kNoDate);
    for (int i = 1; i <= 10; ++i)
        d.at(5, i) = 20240110;
    // With ten bars on the newest date, index 11 is the last bar of the day before, 15:00. Thirty
    // five-minute steps back lead to index 41 at 12:30, and index 42 jumps the midday gap to
    // 11:30. Indexes 42 to 72 then reach back to 9:00.
    for (int i = 11; i <= 72; ++i)
        d.at(5, i) = 20240109;
    EXPECT_EQ(MinuteSlotTime(d, 5, 1), QTime(9, 45));
    EXPECT_EQ(MinuteSlotTime(d, 5, 10), QTime(9, 0));
    EXPECT_EQ(MinuteSlotTime(d, 5, 11), QTime(15, 0));
    EXPECT_EQ(MinuteSlotTime(d, 5, 41), QTime(12, 30));
    EXPECT_EQ(MinuteSlotTime(d, 5, 42), QTime(11, 30));
    for (int i = 1; i <= 14; ++i)
        d.at(6, i) = 20240110;
    EXPECT_EQ(MinuteSlotTime(d, 6, 1), QTime(12, 30));
    EXPECT_EQ(MinuteSlotTime(d, 6, 2), QTime(11, 0));
    EXPECT_EQ(MinuteSlotsPerDay(7), 20);
    EXPECT_EQ(MinuteSlotsPerDay(8), 11);
}

TEST(ScreenTools, FinancialPeriod)
{
    // 416 is 13 * 32, so the month stays below the year part and the day fills the low five bits:
    // 15 May 2024 gives 24 * 416 + 5 * 32 + 15 = 10159.
    auto pack = [](int y, int m, int day) { return uint16_t((y % 100) * 416 + m * 32 + day); };
    TDateTable d;
    for (auto& row : d.Row)
        row.fill(kNoDate);
    d.at(1, 1) = 20240110;
    d.at(1, 2) = 20210110;
    std::array<uint16_t, 20> annual;
    annual.fill(0xFFFF);
    annual[0] = pack(2024, 5, 15);
    annual[1] = pack(2023, 5, 15);
    std::array<uint16_t, 10> interim;
    interim.fill(0xFFFF);
    TSettlementDates s{true, false, annual, interim};
    EXPECT_EQ(FindFinancialPeriod(d, 1, 1, s), 1);
    // More than a year before the oldest qualifying settlement: beyond a year, none applies.
    EXPECT_EQ(FindFinancialPeriod(d, 1, 2, s), 2147483647);
    d.at(1, 2) = 20230110;
    // The result is a one-based entry number. Seen from 10 January 2023, the May 2023 settlement
    // in annual[1] is the nearest later one, so the answer is 2, while 10 January 2024 gets 1.
    EXPECT_EQ(FindFinancialPeriod(d, 1, 2, s), 2);
    EXPECT_EQ(FindFinancialPeriod(d, 1, 3, s), 2147483647) << "no date";
    s.hasSideData = false;
    EXPECT_EQ(FindFinancialPeriod(d, 1, 1, s), 1);
    s.hasSideData = true;
    // Minute kinds: the first date of row bar kind + 1 that differs from its newest.
    d.at(5, 1) = 20240110;
    d.at(5, 2) = 20240110;
    d.at(5, 3) = 20240109;
    EXPECT_EQ(FindFinancialPeriod(d, 4, 1, s), 1);
    d.at(5, 3) = 20240110;
    EXPECT_EQ(FindFinancialPeriod(d, 4, 1, s), 2147483647);
    annual[0] = 0xFFFF;
    annual[1] = 0xFFFF;
    EXPECT_EQ(FindFinancialPeriod(d, 1, 1, s), 1) << "no entry qualifies";
}

TEST(ScreenTools, CodeShapesAndAddresses)
{
    for (const char* ok : {"1301", "13*1", "1A0C", "13015", "****"})
        EXPECT_TRUE(LooksLikeStockCode(QString::fromLatin1(ok))) << ok;
    // Letters are not all equal: 1A0C passes above but 1B01 fails, and a letter in first place
    // fails too.
    for (const char* bad : {"1B01", "130", "130123", "    ", "A301", "1301 2"})
        EXPECT_FALSE(LooksLikeStockCode(QString::fromLatin1(bad))) << bad;
    for (const char* bad :
         {"file:///etc/passwd", "/bin/sh", "javascript:alert(1)", "ftp://host/x", "relative/page.html", ""})
        EXPECT_FALSE(OpenWithShell(QString::fromLatin1(bad))) << bad;
}
