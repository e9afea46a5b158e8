#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include "chart/tests/model/ChartFixtures.h"

using namespace qv;

namespace {

// Loads `days` minute days of market kind k (day 1 the newest, dated 20261201 + d).
std::unique_ptr<TRirarDraw> minuteEngine(int k, int days, int intervalKind, std::vector<double> ratios = {},
                                         int session = 15)
{
    auto e = test::makeEngine();
    const auto h = test::makeHeader(k, session);
    const int S = MinuteSlotsPerDay(k);
    std::vector<TMinuteDay> list;
    for (int d = 1; d <= days; ++d) {
        const double r = d <= static_cast<int>(ratios.size()) ? ratios[static_cast<size_t>(d - 1)] : 1.0;
        list.push_back(test::makeMinuteDay(20261220 - d, S, S, 1000, r));
    }
    while (list.size() < 20)
        list.push_back(TMinuteDay{}); // the reply always carries twenty day blocks
    EXPECT_TRUE(e->StoreMinuteReply(BuildMinuteReply(h, list), 20));
    EngineState(*e).ChartMode() = 1;
    EngineState(*e).IntervalKind() = intervalKind;
    e->SetBarInterval();
    e->LayoutSlots(1200);
    return e;
}

} // namespace

TEST(PrepareBars, TenMinuteBarsOfKind8StartWithTheOpeningBar)
{
    auto e = minuteEngine(8, 2, 3);
    ASSERT_EQ(e->BarInterval(), 10);
    ASSERT_TRUE(e->PrepareBars());
    // Oldest bar of the oldest day (day 2, dated the 18th).
    const int n = e->BarCount();
    EXPECT_EQ(e->ChartBars()[n].Key, 180845);
    EXPECT_EQ(e->ChartBars()[n - 1].Key, 180850); // m = 6: (6 + 5) mod 10 = 1
    EXPECT_EQ(e->ChartBars()[n - 2].Key, 180900);
    // The opening bar holds minutes 1..5: 500 shares.
    EXPECT_EQ(e->ChartBars()[n].Volume, 500);
    // Newest day's opening bar exists too.
    bool found = false;
    for (int j = 1; j <= n; ++j)
        found = found || e->ChartBars()[j].Key == 190845;
    EXPECT_TRUE(found);
    for (int j = 1; j < n; ++j)
        EXPECT_LE(e->BarLeft()[j + 1], e->BarLeft()[j]) << j;
}

TEST(PrepareBars, ThirtyMinuteBarsOfKind0)
{
    auto e = minuteEngine(0, 1, 5);
    ASSERT_TRUE(e->PrepareBars());
    std::vector<int> keys;
    for (int j = e->BarCount(); j >= 1; --j)
        keys.push_back(e->ChartBars()[j].Key % 10000);
    // Morning ends with a one-slot bar at 11:00; the afternoon restarts at 12:30.
    const std::vector<int> want = {900, 930, 1000, 1030, 1100, 1230, 1300, 1330, 1400, 1430, 1500};
    EXPECT_EQ(keys, want);
    const int j1100 = e->BarCount() - 4;
    EXPECT_EQ(e->ChartBars()[j1100].Volume, 100);
    EXPECT_EQ(e->BarRight()[j1100] - e->BarLeft()[j1100] + 1, RoundI(2 * e->PixelsPerSlot()));
}

TEST(PrepareBars, NightBarsAfterMidnightAndEveningClose)
{
    auto e = minuteEngine(3, 1, 1); // 3-minute bars
    ASSERT_EQ(e->BarInterval(), 3);
    ASSERT_TRUE(e->PrepareBars());
    EXPECT_EQ(e->ChartBars()[1].Key, 192324);
    auto n = minuteEngine(6, 1, 0); // 1-minute bars of a 24-hour market
    ASSERT_TRUE(n->PrepareBars());
    // Slot 1141 is "25:00": written as 01 in the key.
    const int j = n->BarCount() + 1 - 1141;
    EXPECT_EQ(n->ChartBars()[j].Key, 190100);
}

TEST(PrepareBars, SplitRatioAndRightsOff)
{
    // Day 1 (newest) carries a split ratio of 0.5.
    auto e = minuteEngine(0, 2, 0, {0.5, 1.0});
    ASSERT_TRUE(e->PrepareBars());
    const int firstOfDay1 = 272; // bars are per minute, newest first
    EXPECT_EQ(e->ChartBars()[firstOfDay1].SplitFactor, 50000);
    EXPECT_EQ(e->ChartBars()[firstOfDay1 + 1].Close, 1000 + 272 % 7 + 1);

    auto r = minuteEngine(0, 2, 0, {0.5, 1.0});
    EngineState(*r).RightsOffAdjusted() = 1;
    ASSERT_TRUE(r->PrepareBars());
    EXPECT_EQ(r->ChartBars()[firstOfDay1].SplitFactor, 100000);
    EXPECT_EQ(r->ChartBars()[firstOfDay1 + 1].Close, 2 * (1000 + 272 % 7 + 1));
    EXPECT_EQ(r->ChartBars()[firstOfDay1 + 1].RefPrice, 2000);
    EXPECT_EQ(r->ChartBars()[firstOfDay1].Close, 1000 + 1 % 7 + 1);
}

TEST(PrepareBars, MinuteViewCountsTheBarsInView)
{
    auto e = minuteEngine(0, 3, 0);
    EngineState(*e).ViewStart() = 1;
    EngineState(*e).ViewCount() = 272;
    e->LayoutSlots(1200);
    ASSERT_TRUE(e->PrepareBars());
    EXPECT_EQ(e->BarCount(), 3 * 272);
    EXPECT_EQ(e->TickCount(), 272);
    EXPECT_EQ(e->ChartBars()[1].Key, 191500);
    // The view's slots are laid out left to right across the chart.
    EXPECT_LT(e->BarLeft()[272], e->BarLeft()[1]);
    EXPECT_GE(e->BarLeft()[272], 0);
}

// Twenty days held, five shown (the screens show fewer days than a longer load left): only the
// five days laid out become bars, none of an older day with a place left from an earlier layout.
TEST(PrepareBars, MinuteDaysBeyondTheShownDaysMakeNoBars)
{
    auto e = minuteEngine(0, 20, 5); // thirty-minute bars
    ASSERT_EQ(e->MinuteDayCount(), 20);
    ASSERT_TRUE(e->PrepareBars()); // every day laid out once: the older days keep their places
    const int perDay = 11;
    ASSERT_EQ(e->BarCount(), 20 * perDay);
    EngineState(*e).MinuteDayCount() = 5;
    e->SetBarInterval();
    e->LayoutSlots(1200);
    ASSERT_TRUE(e->PrepareBars());
    EXPECT_EQ(e->BarCount(), 5 * perDay);
    EXPECT_EQ(e->TickCount(), 5 * perDay);
    const int oldestShown = 20261220 - 5;
    for (int j = 1; j <= e->BarCount(); ++j) {
        EXPECT_GE(e->ChartBars()[j].Key / 10000, oldestShown % 100) << j;
        EXPECT_GE(e->BarLeft()[j], 9) << j << ": inside the layout";
        if (j > 1) {
            EXPECT_LE(e->BarLeft()[j], e->BarLeft()[j - 1]) << j;
        }
    }
}

TEST(PrepareBars, DayModeViewAndEmptyTickChart)
{
    auto e = test::makeEngine();
    std::vector<TDayBar> bars(30);
    for (int j = 0; j < 30; ++j) {
        bars[static_cast<size_t>(j)].Date = 20261130 - j;
        bars[static_cast<size_t>(j)].Open = bars[static_cast<size_t>(j)].Close = 100 + j;
        bars[static_cast<size_t>(j)].High = 110 + j;
        bars[static_cast<size_t>(j)].Low = 90 + j;
        bars[static_cast<size_t>(j)].Volume = 1000;
    }
    ASSERT_TRUE(e->StoreDayReply(BuildDayReply(test::makeHeader(0), bars)));
    EXPECT_EQ(e->DayCount(), 30);
    EngineState(*e).ChartMode() = 2;
    EngineState(*e).ViewStart() = 10;
    EngineState(*e).ViewCount() = 10;
    ASSERT_TRUE(e->PrepareBars());
    EXPECT_EQ(e->ChartBars()[1].Key, e->DayBars()[10].Date);
    EXPECT_EQ(e->BarCount(), 21);
    // The rights-off half is read with the same count.
    EngineState(*e).DayBars()[500 + 10].Close = 4321;
    EngineState(*e).RightsOffAdjusted() = 1;
    ASSERT_TRUE(e->PrepareBars());
    EXPECT_EQ(e->ChartBars()[1].Close, 4321);
    EXPECT_EQ(e->BarCount(), 21);

    // Ticks that all lie before the first window: nothing to draw with time bars.
    auto t = test::makeEngine();
    std::vector<TTickRecord> ticks(2);
    ticks[0].Time = 1000;
    ticks[1].Time = 1100;
    ticks[0].Price = ticks[1].Price = 500;
    ASSERT_TRUE(t->StoreTickReply(BuildTickReply(test::makeHeader(0), ticks)));
    EngineState(*t).ChartMode() = 0;
    EngineState(*t).IntervalKind() = 1;
    t->BuildTickSlots();
    t->SetBarInterval();
    t->LayoutSlots(800);
    EXPECT_FALSE(t->PrepareBars());
    EXPECT_EQ(t->BarCount(), 0);
}

TEST(PrepareBars, FiveMinuteTickBars)
{
    auto e = test::makeEngine();
    // 09:00 .. 09:29 one tick a minute, price rising by 1.
    ASSERT_TRUE(e->StoreTickReply(BuildTickReply(test::makeHeader(0), test::makeMinuteTicks(30, 1000, 1))));
    EngineState(*e).ChartMode() = 0;
    EngineState(*e).IntervalKind() = 3;
    e->SetBarInterval();
    e->LayoutSlots(1000);
    ASSERT_TRUE(e->PrepareBars());
    ASSERT_EQ(e->BarCount(), 6);
    EXPECT_EQ(e->ChartBars()[6].Key, 10800);
    EXPECT_EQ(e->ChartBars()[6].Open, 1000);
    EXPECT_EQ(e->ChartBars()[6].Close, 1004);
    EXPECT_EQ(e->ChartBars()[6].Volume, 500);
    EXPECT_EQ(e->ChartBars()[1].Key, 10800 + 25 * 60);
    EXPECT_EQ(e->MaxBarVolume()[0], 500);
}

TEST(ChartStore, TickCapDropsTheOldest)
{
    auto e = test::makeEngine();
    std::vector<TTickRecord> ticks(40000);
    for (size_t i = 0; i < ticks.size(); ++i) {
        ticks[i].Time = static_cast<uint16_t>(10800 + i / 10);
        ticks[i].Seq = static_cast<int16_t>(i % 30000);
        ticks[i].Price = 100;
    }
    ASSERT_TRUE(e->StoreTickReply(BuildTickReply(test::makeHeader(0), ticks)));
    ASSERT_TRUE(e->StoreTickReply(BuildTickReply(test::makeHeader(0), ticks)));
    EXPECT_EQ(e->TickRecordCount(), 65000);
    // 80,000 held: the first 15,000 went; record 1 is the old 15,001st.
    EXPECT_EQ(e->TickRecords()[1].Seq, 15000);
    EXPECT_EQ(e->TickRecords()[65000].Seq, 39999 % 30000);
    // Too short for its header: refused, nothing stored.
    EXPECT_FALSE(e->StoreTickReply(QByteArray(100, '\0')));
    EXPECT_FALSE(e->StoreMinuteReply(QByteArray(600, '\0'), 20));
    EXPECT_EQ(e->TickRecordCount(), 65000);
}
