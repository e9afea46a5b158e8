#include <gtest/gtest.h>

#include "chart/tests/model/ChartFixtures.h"

using namespace qv;

TEST(TickVolumes, DifferencesOfCumulativeVolumes)
{
    for (int n : {64999, 65000}) {
        auto e = test::makeEngine();
        std::vector<TTickRecord> ticks(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            ticks[static_cast<size_t>(i)].Time = 10800;
            ticks[static_cast<size_t>(i)].Price = 100;
            ticks[static_cast<size_t>(i)].CumVolume = 500 + 10 * i;
        }
        ticks[2].CumVolume = kEmpty; // missing between two present ones
        ASSERT_TRUE(e->StoreTickReply(BuildTickReply(test::makeHeader(0), ticks)));
        // A full array no longer starts at the opening: its first tick carries no volume.
        EXPECT_EQ(e->TickVolume[1], n == 65000 ? 0 : 500) << n;
        EXPECT_EQ(e->TickVolume[2], 10);
        EXPECT_EQ(e->TickVolume[3], kEmpty);
        EXPECT_EQ(e->TickVolume[4], 20);
    }
}

TEST(TickVolumes, MinuteVolumesRestartWithTheEveningSession)
{
    auto e = test::makeEngine();
    const auto h = test::makeHeader(8);
    std::vector<TMinuteDay> days(20);
    days[0] = test::makeMinuteDay(20261201, 1162, 400, 1000);
    // The evening session counts again from zero after minute 386.
    days[0].Bars[387].CumVolume = 70;
    days[1].Date = 2147483647; // an empty day as the reply marks it
    days[1].Bars[1] = {5, 5, 5, 5, 5};
    ASSERT_TRUE(e->StoreMinuteReply(BuildMinuteReply(h, days), 20));
    EXPECT_EQ(e->MinuteVolume[1][1], 100);
    EXPECT_EQ(e->MinuteVolume[1][386], 100);
    EXPECT_EQ(e->MinuteVolume[1][387], 70);
    EXPECT_EQ(e->MinuteVolume[1][401], kEmpty);
    // The empty day is emptied once at arrival.
    EXPECT_TRUE(e->MinuteDays[2].isEmpty());
    EXPECT_EQ(e->MinuteDays[2].Bars[1].Close, kEmpty);
    EXPECT_EQ(e->MinuteVolume[2][1], kEmpty);
    EXPECT_EQ(e->MinuteDayCount, 1);
    EXPECT_EQ(e->MinuteSlotLabels.label(1), "08:45");
}

TEST(SecondSeries, NothingAppendedWithoutAView)
{
    auto e = test::makeEngine();
    std::vector<TDayBar> bars(5);
    for (int j = 0; j < 5; ++j)
        bars[static_cast<size_t>(j)] = TDayBar{20261205 - j, 10, 12, 8, 11, 100, 0, 100000, {}};
    ASSERT_TRUE(e->StoreDayReply(BuildDayReply(test::makeHeader(0), bars)));
    e->ChartMode = 2;
    ASSERT_TRUE(e->PrepareBars());
    int appended = -1;
    EXPECT_TRUE(e->PrepareSecondSeries(appended, e->BarCount));
    EXPECT_EQ(appended, 0);
    // With a view from bar 3 the two newer bars follow the view's bars.
    e->ViewStart = 3;
    ASSERT_TRUE(e->PrepareBars());
    EXPECT_TRUE(e->PrepareSecondSeries(appended, e->BarCount));
    EXPECT_EQ(appended, 2);
    EXPECT_EQ(e->ChartBars[e->BarCount + 1].Key, 20261205);
}
