#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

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
        EXPECT_EQ(e->TickVolume()[1], n == 65000 ? 0 : 500) << n;
        EXPECT_EQ(e->TickVolume()[2], 10);
        EXPECT_EQ(e->TickVolume()[3], kEmpty);
        EXPECT_EQ(e->TickVolume()[4], 20);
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
    EXPECT_EQ(e->MinuteVolume()[1][1], 100);
    EXPECT_EQ(e->MinuteVolume()[1][386], 100);
    EXPECT_EQ(e->MinuteVolume()[1][387], 70);
    EXPECT_EQ(e->MinuteVolume()[1][401], kEmpty);
    // The empty day is emptied once at arrival.
    EXPECT_TRUE(e->MinuteDays()[2].isEmpty());
    EXPECT_EQ(e->MinuteDays()[2].Bars[1].Close, kEmpty);
    EXPECT_EQ(e->MinuteVolume()[2][1], kEmpty);
    EXPECT_EQ(e->MinuteDayCount(), 1);
    EXPECT_EQ(e->MinuteSlotLabels().label(1), "08:45");
}

TEST(SecondSeries, NothingAppendedWithoutAView)
{
    auto e = test::makeEngine();
    std::vector<TDayBar> bars(5);
    for (int j = 0; j < 5; ++j)
        bars[static_cast<size_t>(j)] = TDayBar{20261205 - j, 10, 12, 8, 11, 100, 0, 100000, {}};
    ASSERT_TRUE(e->StoreDayReply(BuildDayReply(test::makeHeader(0), bars)));
    EngineState(*e).ChartMode() = 2;
    ASSERT_TRUE(e->PrepareBars());
    int appended = -1;
    EXPECT_TRUE(e->PrepareSecondSeries(appended, e->BarCount()));
    EXPECT_EQ(appended, 0);
    // With a view from bar 3 the two newer bars follow the view's bars.
    EngineState(*e).ViewStart() = 3;
    ASSERT_TRUE(e->PrepareBars());
    EXPECT_TRUE(e->PrepareSecondSeries(appended, e->BarCount()));
    EXPECT_EQ(appended, 2);
    EXPECT_EQ(e->ChartBars()[e->BarCount() + 1].Key, 20261205);
}

// Without a view the second series starts at the drawn chart's newest bar, which is why it is not
// built then: minute bars over twenty days with a split and a half-filled newest day, and day bars.
TEST(SecondSeries, StartsAtTheNewestDrawnBarWithoutAView)
{
    for (const int mode : {1, 2}) {
        auto e = test::makeEngine();
        if (mode == 1) {
            std::vector<TMinuteDay> days(20);
            for (int d = 0; d < 20; ++d)
                days[static_cast<size_t>(d)] =
                    test::makeMinuteDay(20261220 - d, 300, d == 0 ? 150 : 300, 1000 + d, d == 7 ? 2.0 : 1.0);
            ASSERT_TRUE(e->StoreMinuteReply(BuildMinuteReply(test::makeHeader(1), days), 20));
        } else {
            std::vector<TDayBar> bars(40);
            for (int j = 0; j < 40; ++j)
                bars[static_cast<size_t>(j)] = TDayBar{20261205 - j, 10, 12, 8, 11, 100, 0, 100000, {}};
            ASSERT_TRUE(e->StoreDayReply(BuildDayReply(test::makeHeader(0), bars)));
        }
        EngineState(*e).ChartMode() = mode;
        ASSERT_TRUE(e->PrepareBars()) << mode;
        std::vector<TChartBar> built;
        int count = 0;
        const int savedTick = e->TickCount();
        ASSERT_TRUE(e->BuildSecondSeries(built, count)) << mode;
        EngineState(*e).TickCount() = savedTick;
        EXPECT_EQ(count, e->BarCount()) << mode;
        EXPECT_EQ(built[1].Key, e->ChartBars()[1].Key) << mode;
        int appended = -1;
        EXPECT_TRUE(e->PrepareSecondSeries(appended, e->BarCount())) << mode;
        EXPECT_EQ(appended, 0) << mode;
    }
}

// The tick store decodes and fills the time and volume columns in one pass: they must be what the
// column routines compute from the held ticks, for a first reply, an appended one, one that drops
// the oldest ticks and a full array, with and without the range-index and midnight-wrap rules.
TEST(TickVolumes, StoredColumnsMatchTheColumnRoutines)
{
    struct Case {
        int first, second;
        bool rangeIndex;
        uint8_t wrapBits;
    } cases[] = {
        {5, 0, false, 0},        {300, 40, false, 1},  {300, 40, true, 0},  {40000, 40000, false, 0},
        {40000, 40000, true, 1}, {65000, 0, false, 1}, {0, 65000, true, 0}, {64990, 20, false, 0},
    };
    const auto ticksFrom = [](int count, int from) {
        std::vector<TTickRecord> ticks(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            TTickRecord& t = ticks[static_cast<size_t>(i)];
            const int k = from + i;
            // Seconds since 06:00 run past midnight (64,800) and start again from 0.
            t.Time = static_cast<uint16_t>((50000 + k) % 64800);
            t.Price = 100 + k % 7;
            t.CumVolume = 1000 + 3 * k - (k % 11 == 5 ? 50 : 0);
            if (k % 97 == 3)
                t.Time = 65535;
            if (k % 89 == 4)
                t.CumVolume = kEmpty;
        }
        return ticks;
    };
    for (const Case& c : cases) {
        auto e = test::makeEngine();
        EngineState(*e).RangeIndexChart() = c.rangeIndex;
        auto h = test::makeHeader(0);
        h[ChartHeadAt::WrapBits] = c.wrapBits;
        int held = 0;
        for (const auto& [count, from] : {std::pair{c.first, 0}, std::pair{c.second, c.first}}) {
            if (count == 0)
                continue;
            ASSERT_TRUE(e->StoreTickReply(BuildTickReply(h, ticksFrom(count, from))));
            const int n = e->TickRecordCount();
            held = std::min(held + count, 65000);
            ASSERT_EQ(n, held) << c.first << '+' << c.second;
            const std::vector<int32_t> time(e->TickTime().data() + 1, e->TickTime().data() + 1 + n);
            const std::vector<int32_t> volume(e->TickVolume().data() + 1, e->TickVolume().data() + 1 + n);
            e->FillTimeColumns(false, c.wrapBits, n);
            e->CalcTickVolumes();
            for (int i = 1; i <= n; ++i) {
                ASSERT_EQ(time[static_cast<size_t>(i - 1)], e->TickTime()[i])
                    << c.first << '+' << c.second << " at " << i;
                ASSERT_EQ(volume[static_cast<size_t>(i - 1)], e->TickVolume()[i])
                    << c.first << '+' << c.second << " at " << i;
            }
        }
    }
}
