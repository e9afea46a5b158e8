/*
 * Checks the engine's time arithmetic: converting and formatting times, building slot tables,
 * splitting slots into day and bar, and spreading slots over a width. Internal times count seconds
 * from 06:00, so midnight is 64800 and later times run on above it. Tests write inputs through
 * EngineState, then call the routine that rebuilds the derived table before reading it; changing
 * an input alone is not enough. Slots, bars and days count from 1.
 */
#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include "chart/tests/model/ChartFixtures.h"

using namespace qv;

TEST(ChartTime, ConversionsAndFormats)
{
    EXPECT_EQ(HourOfInternalTime(64800), 0);
    EXPECT_EQ(HourOfInternalTime(64799), 23);
    EXPECT_EQ(FormatInternalTime(kEmpty, true), "--:--:--");
    EXPECT_EQ(FormatInternalTime(kEmpty, false), "--:--");
    EXPECT_EQ(FormatInternalTime(11100, false), "09:05");
    EXPECT_EQ(FormatInternalTime(66000 + 5, true), "00:20:05");
    // Early times gain a day part only under some session codes: 3600 becomes 3600 + 64800 = 68400
    // for code 22 but stays for 21, and 36000 stays even for 22. The value 65535 means no time.
    struct {
        int16_t sc;
        uint16_t t;
        int want;
    } cases[] = {{22, 3600, 68400}, {21, 3600, 3600}, {22, 36000, 36000}, {100, 0, 64800}, {15, 65535, kEmpty}};
    for (const auto& c : cases)
        EXPECT_EQ(SessionTimeToInternal(c.sc, c.t), c.want) << c.sc << " " << c.t;
    // 1200 + 64800 = 66000 needs both arguments: 3 with 2 wraps, while 1 with 2 and 3 with 0 leave
    // the time alone.
    EXPECT_EQ(WrappedTimeToInternal(1200, 3, 2), 66000);
    EXPECT_EQ(WrappedTimeToInternal(1200, 1, 2), 1200);
    EXPECT_EQ(WrappedTimeToInternal(1200, 3, 0), 1200);
}

TEST(ChartTime, RangeIndexTickListWrapsAtMidnight)
{
    auto e = test::makeEngine();
    EngineState(*e).RangeIndexChart() = true;
    const uint16_t times[] = {37800, 60000, 1200};
    // Ticks sit at 1 to 3, hence the i + 1.
    for (int i = 0; i < 3; ++i)
        EngineState(*e).TickList()[i + 1].Time = times[i];
    e->FillTimeColumns(true, 0xFF, 3);
    EXPECT_EQ(e->TickListTime()[1], 37800);
    EXPECT_EQ(e->TickListTime()[2], 60000);
    EXPECT_EQ(e->TickListTime()[3], 66000);
}

TEST(ChartTime, TickSlotTablesByMarketKind)
{
    auto e = test::makeEngine();
    struct {
        int kind;
        int session;
        int count;
        int first;
    } cases[] = {{0, 15, 2071, 31500},  {3, 22, 2880, 57600},  {3, 15, 2520, 31500},  {8, 15, 2610, 31200},
                 {12, 23, 5220, 57600}, {13, 15, 2340, 31500}, {200, 15, 2071, 31500}};
    for (const auto& c : cases) {
        EngineState(*e).ChartHeader() = test::makeHeader(c.kind, c.session);
        e->BuildTickSlots();
        EXPECT_EQ(e->TickSlotCount(), c.count) << c.kind;
        EXPECT_EQ(e->TickSlots()[1], c.first) << c.kind;
    }
    EngineState(*e).ChartHeader() = test::makeHeader(0);
    e->BuildTickSlots();
    // Slots step by 10 up to the gap: 31500 + 899 * 10 = 40490, then slot 901 jumps to 44100.
    EXPECT_EQ(e->TickSlots()[900], 40490);
    EXPECT_EQ(e->TickSlots()[901], 44100);
    EXPECT_EQ(e->TickSlots()[902], 44110);
    // A lookup gives the last slot starting at or before the time, held within the table's ends.
    EXPECT_EQ(e->FindTimeSlot(0), 1);
    EXPECT_EQ(e->FindTimeSlot(40499), 900);
    EXPECT_EQ(e->FindTimeSlot(44100), 901);
    EXPECT_EQ(e->FindTimeSlot(99999), 2071);
    // A kind above 13 takes kind 0's row with its lunch gap.
    EngineState(*e).ChartHeader() = test::makeHeader(99);
    e->BuildTickSlots();
    EXPECT_EQ(e->TickSlots()[901], 44100);
}

TEST(ChartTime, SplitSlotAndBarInterval)
{
    auto e = test::makeEngine();
    int bar = 0, day = 0;
    // Slots run from the oldest day to the newest, and day 1 is the newest: with 272 bars a day,
    // slot 273 opens day 19.
    e->SplitSlot(1, 20, bar, day, 0);
    EXPECT_EQ(day, 20);
    EXPECT_EQ(bar, 1);
    e->SplitSlot(273, 20, bar, day, 0);
    EXPECT_EQ(day, 19);
    EXPECT_EQ(bar, 1);
    e->SplitSlot(272 * 40, 20, bar, day, 9); // beyond the days and the interval kinds: clamped
    EXPECT_EQ(day, 1);
    EXPECT_EQ(bar, 272);

    EngineState(*e).ChartMode() = 0;
    EngineState(*e).IntervalKind() = 0;
    struct {
        int ticks;
        // The automatic interval is ticks / 5000 + 1 in whole numbers, so 39999 gives 8 and 40000
        // gives 9.
        int want;
    } cases[] = {{0, 1}, {4999, 1}, {5000, 2}, {39999, 8}, {40000, 9}};
    for (const auto& c : cases) {
        EngineState(*e).TickCount() = c.ticks;
        e->SetBarInterval();
        EXPECT_EQ(e->BarInterval(), c.want) << c.ticks;
    }
    EngineState(*e).IntervalKind() = 6;
    e->SetBarInterval();
    EXPECT_EQ(e->BarInterval(), 1800);
}

TEST(ChartTime, MinuteLabels)
{
    TMinuteSlotLabels t;
    MakeMinuteTimeTable(t, 272, 0);
    EXPECT_EQ(t.label(1), "09:00");
    EXPECT_EQ(t.label(121), "11:00");
    EXPECT_EQ(t.label(122), "12:30");
    EXPECT_EQ(t.label(272), "15:00");
    MakeMinuteTimeTable(t, 1440, 6);
    EXPECT_EQ(t.label(1), "06:00");
    // Hours run on past 24 here, but the last slot wraps back to 05:59.
    EXPECT_EQ(t.label(1439), "29:58");
    EXPECT_EQ(t.label(1440), "05:59");
    MakeMinuteTimeTable(t, 787, 3);
    EXPECT_EQ(t.label(372), "16:30");
    EXPECT_EQ(t.label(787), "23:25");
    MakeMinuteTimeTable(t, 1162, 8);
    EXPECT_EQ(t.label(1), "08:45");
    // Slot 387 opens the evening session, so its label jumps rather than following slot 386 by a
    // minute.
    EXPECT_EQ(t.label(387), "16:30");
    MakeMinuteTimeTable(t, 0, 0); // leaves the table as it was
    EXPECT_EQ(t.label(1), "08:45");
}

TEST(ChartTime, LayoutWithoutDataLaysOutNothing)
{
    auto e = test::makeEngine();
    for (int mode : {1, 2}) {
        EngineState(*e).ChartMode() = mode;
        EngineState(*e).TickCount() = 0;
        EngineState(*e).MinuteDayCount() = 0;
        e->LayoutSlots(600);
        // A zero count must not reach the width as a divisor.
        EXPECT_TRUE(std::isfinite(e->PixelsPerSlot()));
    }
    EngineState(*e).ChartMode() = 2;
    EngineState(*e).TickCount() = 100;
    EngineState(*e).RightMarginKind() = 1;
    e->LayoutSlots(601); // R = 600 - trunc(601 * 7 / 100) = 558
    // 558 pixels over 100 bars; higher bar numbers lie further left.
    EXPECT_DOUBLE_EQ(e->PixelsPerSlot(), 5.58);
    EXPECT_EQ(e->SlotX()[3][1], 557);
    EXPECT_LT(e->SlotX()[1][100], e->SlotX()[1][99]);
}
