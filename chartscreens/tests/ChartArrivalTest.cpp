/*
 * Checks how a day, week or latest-bar reply becomes the engine's bar table and how tick records
 * become the tick list. A chart case builds an engine with the fixture, fills raw day records and
 * live header values, runs them through TakeRecords and then reads DayBars; a tick case writes
 * TickRecords and calls BuildTickList. Day records run newest first from element 1, with the
 * adjusted copy kDayBarHalf elements further on, while the tick list runs oldest first. Inputs are
 * written through EngineState and must be in place before the call that consumes them.
 */
#include "chartscreens/engine/ChartArrival.h"
#include "chart/model/EngineState.h"

#include "ChartRulesFixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Day;

TEST(ChartArrival, SplitOnTheSessionDayAdjustsEarlierBarsOnlyInTheAdjustedCopy)
{
    auto e = test::StockEngine(2);
    test::SetDays(*e, {Day(20240109, 2000, 2100, 1900, 2050, 5000), Day(20240108, 1800, 2010, 1790, 2000, 4000),
                       Day(20240105, 1700, 1810, 1690, 1800, 3000)});
    // The live prices already count in new shares, so today's adjusted bar keeps 1040 and factor
    // 100000. The ratio 2.0 stands as 200000 in today's raw bar and halves the older bars, so 2050
    // becomes 1025.
    test::SetSplitRatio(*e, 2.0);
    test::SetLive(*e, 1030, 1060, 1010, 1040, 7000, 7);
    TCurrentBarCarry carry;
    const int n = test::TakeRecords(*e, TRecvMode::DayBars, {20240110, 1, 0}, carry);
    ASSERT_EQ(n, 4);
    // Today composed from the live values, carrying the split.
    EXPECT_EQ(e->DayBars()[1].Date, 20240110);
    EXPECT_EQ(e->DayBars()[1].Close, 1040);
    EXPECT_EQ(e->DayBars()[1].Volume, 7000);
    EXPECT_EQ(e->DayBars()[1].SplitFactor, 200000);
    // Raw records unchanged, adjusted ones halved (truncated).
    EXPECT_EQ(e->DayBars()[2].Close, 2050);
    EXPECT_EQ(e->DayBars()[kDayBarHalf + 2].Close, 1025);
    EXPECT_EQ(e->DayBars()[kDayBarHalf + 3].High, 1005);
    EXPECT_EQ(e->DayBars()[kDayBarHalf + 4].Low, 845);
    EXPECT_EQ(e->DayBars()[kDayBarHalf + 1].Close, 1040);
    EXPECT_EQ(e->DayBars()[kDayBarHalf + 1].SplitFactor, 100000);
}

TEST(ChartArrival, RatioTimesFactorIsRoundedToNearest)
{
    auto e = test::StockEngine(2);
    // 1.15 has no exact binary form, so 1.15 x 100000 can land just beside 115000, and cutting off
    // the fraction could then give 114999. A ratio of 0 counts as no split.
    test::SetSplitRatio(*e, 1.15);
    EXPECT_EQ(HeaderSplitFactor(*e), 115000);
    test::SetSplitRatio(*e, 0.0);
    EXPECT_EQ(HeaderSplitFactor(*e), 100000);
}

TEST(ChartArrival, EmptyZeroAndNegativeFactorsDrawAsUnsplit)
{
    for (int mode : {186, 114}) {
        for (int32_t factor : {0, -5, int32_t(kEmpty)}) {
            auto e = test::StockEngine(2);
            // The odd factor sits on the middle bar, since a factor scales the bars older than its
            // own. Applied as a number, 0 or -5 would spoil the 990 of 20240108.
            test::SetDays(
                *e, {Day(20240110, 1000, 1100, 900, 1050, 5000), Day(20240109, 990, 1010, 980, 1000, 4000, factor),
                     Day(20240108, 900, 1000, 890, 990, 3000)});
            test::SetLive(*e, 1000, 1100, 900, 1050, 5000, 5);
            TCurrentBarCarry carry;
            ASSERT_EQ(test::TakeRecords(*e, RecvModeOf(mode), {20240110, 1, 0}, carry), 3) << mode << " " << factor;
            EXPECT_EQ(e->DayBars()[kDayBarHalf + 3].Close, 990) << mode << " " << factor;
            EXPECT_EQ(e->DayBars()[kDayBarHalf + 2].Close, 1000) << mode << " " << factor;
        }
    }
}

TEST(ChartArrival, GapsAreDroppedOrCarriedAtTheLastClose)
{
    auto e = test::StockEngine(2);
    TDayBar untraded = Day(20240108, 0, 0, 0, 0, kEmpty);
    // Day sets Count to a thousandth of the volume, which would turn the empty marker into a plain
    // number, so the count is marked empty by hand.
    untraded.Count = kEmpty;
    TDayBar noDate = Day(kEmpty, 5, 5, 5, 5, 5);
    test::SetDays(*e,
                  {Day(20240109, 1000, 1010, 990, 1005, 10), noDate, untraded, Day(20240105, 980, 1000, 970, 995, 20)});
    TCurrentBarCarry carry;
    // Before the server date is known the header's date counts.
    const int n = test::TakeRecords(*e, TRecvMode::DayBars, {kEmpty, 1, 0}, carry);
    // The undated record leaves no hole: today is 1, 20240109 is 2, the untraded day 3 and
    // 20240105 is 4, so element 5 has date 0.
    ASSERT_EQ(n, 4); // three records and today's
    EXPECT_EQ(e->DayBars()[3].Date, 20240108);
    EXPECT_EQ(e->DayBars()[3].Open, 995);
    EXPECT_EQ(e->DayBars()[3].Close, 995);
    EXPECT_EQ(e->DayBars()[3].Volume, 0);
    EXPECT_EQ(e->DayBars()[3].Count, 0);
    // Today before its first trade takes the last close.
    EXPECT_EQ(e->DayBars()[1].Date, 20240110);
    EXPECT_EQ(e->DayBars()[1].Open, 1005);
    EXPECT_EQ(e->DayBars()[5].Date, 0);
}

TEST(ChartArrival, UpdatesOfTodayReplaceItsBarInsteadOfAddingOne)
{
    auto e = test::StockEngine(2);
    test::SetDays(*e, {Day(20240110, 1000, 1020, 990, 1010, 300), Day(20240109, 990, 1010, 980, 1000, 4000)});
    test::SetLive(*e, 1000, 1020, 990, 1010, 300, 1);
    TCurrentBarCarry carry;
    ASSERT_EQ(test::TakeRecords(*e, TRecvMode::DayBars, {20240110, 1, 0}, carry), 2);
    test::SetLive(*e, 1000, 1030, 990, 1025, 450, 1);
    ASSERT_EQ(test::TakeRecords(*e, TRecvMode::LatestBars, {20240110, 1, 0}, carry), 2);
    EXPECT_EQ(e->DayBars()[1].High, 1030);
    EXPECT_EQ(e->DayBars()[1].Close, 1025);
    EXPECT_EQ(e->DayBars()[1].Volume, 450);
    EXPECT_EQ(e->DayBars()[2].Date, 20240109);
}

TEST(ChartArrival, WeeklyUpdatesReplaceTheLiveShareOfTheWeek)
{
    auto e = test::StockEngine(3);
    test::SetDays(*e, {Day(20240105, 1000, 1050, 950, 1000, 10000), Day(20231229, 990, 1010, 980, 1000, 4000)});
    test::SetLive(*e, 1001, 1070, 1000, 1060, 300, 1);
    TCurrentBarCarry carry;
    ASSERT_EQ(test::TakeRecords(*e, TRecvMode::WeekBars, {20240110, 1, 0}, carry), 2);
    EXPECT_EQ(e->DayBars()[1].Volume, 10300);
    EXPECT_EQ(e->DayBars()[1].High, 1070);
    EXPECT_EQ(e->DayBars()[1].Date, 20240110);
    // The same carry goes through both calls. The new live volume replaces the earlier live share,
    // 10000 + 500 = 10500; adding it to the bar already shown would give 10300 + 500 = 10800 and
    // count the first 300 as well.
    test::SetLive(*e, 1001, 1080, 1000, 1075, 500, 1);
    ASSERT_EQ(test::TakeRecords(*e, TRecvMode::LatestBars, {20240110, 1, 0}, carry), 2);
    EXPECT_EQ(e->DayBars()[1].Volume, 10500);
    EXPECT_EQ(e->DayBars()[1].Close, 1075);
    EXPECT_EQ(e->DayBars()[1].High, 1080);
}

TEST(TickList, KeepsTheNewestFifteenThousandExecutions)
{
    auto e = test::StockEngine(0);
    const int n = 20000;
    int32_t cum = 0;
    // Three records in four raise the cumulative volume, so 20000 records hold 15000 executions.
    // The last of them, 19999, is odd and divisible by 7, which gives flags 4 and price 1000.
    for (int i = 1; i <= n; ++i) {
        TTickRecord& t = EngineState(*e).TickRecords()[i];
        t.Time = uint16_t(10800 + i % 1000);
        t.Price = 1000 + i % 7;
        // Every fourth record is a quote without a new execution.
        if (i % 4 != 0)
            cum += 100;
        t.CumVolume = cum;
        t.Flags = uint8_t(i % 2 ? 4 : 8);
    }
    EngineState(*e).TickRecordCount() = n;
    int pumps = 0;
    ASSERT_EQ(e->BuildTickList([&] { ++pumps; }), 15000);
    // The callback is paced by records read, one call per 100, not by entries made, which would
    // give 150 calls.
    EXPECT_EQ(pumps, n / 100);
    EXPECT_EQ(e->TickListCount(), 15000);
    // The newest execution is record 19999 (record 20000 is a quote).
    EXPECT_EQ(e->TickList()[15000].Price, 1000 + 19999 % 7);
    EXPECT_EQ(e->TickList()[15000].Volume, 100);
    EXPECT_EQ(e->TickList()[15000].Flags, 4);
}

TEST(TickList, FirstEntryCarriesItsCumulativeVolumeAndIndicesCarryNone)
{
    auto e = test::StockEngine(0);
    // Record 1 has no volume yet and record 3 repeats 500, so neither is an execution. The drop to
    // 700 is passed over without lowering the base: the last entry is 1000 - 800 = 200, not 300.
    const int32_t cums[] = {kEmpty, 500, 500, 800, 700, 1000};
    for (int i = 1; i <= 6; ++i) {
        EngineState(*e).TickRecords()[i].Time = uint16_t(10800 + i);
        EngineState(*e).TickRecords()[i].Price = 100 + i;
        EngineState(*e).TickRecords()[i].CumVolume = cums[i - 1];
    }
    EngineState(*e).TickRecordCount() = 6;
    ASSERT_EQ(e->BuildTickList(), 3);
    EXPECT_EQ(e->TickList()[1].Volume, 500);
    EXPECT_EQ(e->TickList()[2].Volume, 300);
    EXPECT_EQ(e->TickList()[3].Volume, 200);
    EXPECT_EQ(e->TickList()[3].Price, 106);
    // For a range index chart the six records give six entries, and volumes no longer matter. The
    // build also writes 0 over the cumulative volume in the record itself, so this step has to
    // come after the checks that depend on those volumes.
    EngineState(*e).RangeIndexChart() = true;
    ASSERT_EQ(e->BuildTickList(), 6);
    EXPECT_EQ(e->TickList()[4].Volume, 0);
    EXPECT_EQ(e->TickRecords()[4].CumVolume, 0);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(ChartArrival, EveningSessionKeepsThePreviousDayWhenTodayIsHeld)
{
    // A derivative in its evening session (session kind 8, session code 22).
    auto e = test::StockEngine(2);
    EngineState(*e).ChartHeader()[76] = 22;
    test::SetDays(*e, {Day(20240110, 1000, 1100, 900, 1050, 5000), Day(20240109, 990, 1010, 980, 1000, 4000)});
    test::SetLive(*e, 1050, 1080, 1040, 1060, 800, 1);
    TCurrentBarCarry carry;
    ASSERT_EQ(test::TakeRecords(*e, TRecvMode::DayBars, {20240110, 1, 8}, carry), 2);
    EXPECT_EQ(e->NightCounter(), 1);
    EXPECT_EQ(e->DayBars()[1].Date, 20240110);
    EXPECT_EQ(e->DayBars()[2].Date, 20240109);
    EXPECT_EQ(e->DayBars()[2].Close, 1000);
    // Before today is held, the day session and the evening get their own records.
    auto f = test::StockEngine(2);
    EngineState(*f).ChartHeader()[76] = 22;
    test::SetDays(*f, {Day(20240109, 990, 1010, 980, 1000, 4000)});
    uint8_t* h = EngineState(*f).ChartHeader().data();
    // The day session's figures go to offsets 346 to 366 and the evening's to the live fields.
    // With 20240109 held that makes three bars: the live 1060 first, the day session's 1050
    // second, the held day third.
    const int32_t session[6] = {1000, 1100, 900, 1050, 5000, 5};
    for (int k = 0; k < 6; ++k)
        le::put<int32_t>(h, size_t(346 + 4 * k), session[k]);
    test::SetLive(*f, 1050, 1080, 1040, 1060, 800, 1);
    ASSERT_EQ(test::TakeRecords(*f, TRecvMode::DayBars, {20240110, 1, 8}, carry), 3);
    EXPECT_EQ(f->DayBars()[3].Date, 20240109);
    EXPECT_EQ(f->DayBars()[2].Close, 1050);
    EXPECT_EQ(f->DayBars()[1].Close, 1060);
}

} // namespace
} // namespace qv
