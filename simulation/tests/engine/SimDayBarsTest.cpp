/*
 * Runs PrepareDayBars on an engine filled by hand and checks the bars it leaves. The bar array has
 * two halves: received bars from index 1, and a split-adjusted copy at the same index plus
 * kDayBarHalf. The latest values come from a byte header, and their date against bar 1 decides
 * whether they are used. Bars run newest first, so a higher index is an older bar.
 */
#include <gtest/gtest.h>

#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "simulation/engine/SimDayBars.h"

using namespace qv;
using namespace qv::sim;

namespace {

// An engine holding `n` received bars (newest first, dates descending from 20261210), close 1000 + k.
std::unique_ptr<TRirarDraw> engineWith(int n, int chartMode, int32_t latestDate)
{
    // Bar 1 is dated 20261209: a latestDate of 20261212 is newer than the received bars, while
    // 20261201 leaves the latest values unused.
    auto e = std::make_unique<TRirarDraw>();
    EngineState(*e).ChartMode() = chartMode;
    for (int j = 1; j <= kDayBarHalf; ++j)
        EngineState(*e).DayBars()[j] = TDayBar{};
    for (int j = 1; j <= n; ++j) {
        TDayBar& b = EngineState(*e).DayBars()[j];
        b.Date = 20261210 - j;
        b.Open = 1000 + j;
        b.High = 1010 + j;
        b.Low = 990 + j;
        b.Close = 1000 + j;
        b.Volume = 100 * j;
        b.Count = 10;
        b.SplitFactor = 100000;
    }
    EngineState(*e).DayCount() = n;
    EngineState(*e).ChartHeader().fill(0);
    uint8_t* h = EngineState(*e).ChartHeader().data();
    le::put<int32_t>(h, ChartHeadAt::LatestDate, latestDate);
    // Open, high, low and close lie in the header as four consecutive 32-bit values, hence the
    // steps of 4 bytes.
    le::put<int32_t>(h, ChartHeadAt::LatestOpen, 1100);
    le::put<int32_t>(h, ChartHeadAt::LatestOpen + 4, 1150);
    le::put<int32_t>(h, ChartHeadAt::LatestOpen + 8, 1090);
    le::put<int32_t>(h, ChartHeadAt::LatestOpen + 12, 1120);
    le::put<int32_t>(h, ChartHeadAt::LatestVolume, 500);
    le::put<int32_t>(h, ChartHeadAt::LatestTurnover, 7);
    for (int k = 0; k < 6; ++k)
        le::put<int32_t>(h, ChartHeadAt::DaySession + 4 * static_cast<size_t>(k), kEmpty);
    doubleToReal48(1.0, h + ChartHeadAt::SplitRatio);
    return e;
}

} // namespace

TEST(SimDayBars, SplitHalvesTheOlderBarsOfTheAdjustedCopyOnly)
{
    auto e = engineWith(10, 2, 20261201); // latest values older than bar 1: no new bar
    // 100000 means no split, so 200000 halves the prices of older bars. Odd prices lose the
    // fraction: bar 5 closes at 1005 and becomes 502.
    EngineState(*e).DayBars()[3].SplitFactor = 200000;
    TSimDayState st;
    PrepareDayBars(*e, st, TRecvMode::DayBars, 0, 1, 500);
    EXPECT_EQ(e->DayCount(), 10);
    for (int j = 4; j <= 10; ++j) {
        EXPECT_EQ(e->DayBars()[kDayBarHalf + j].Close, (1000 + j) / 2) << j;
        EXPECT_EQ(e->DayBars()[kDayBarHalf + j].Low, (990 + j) / 2) << j;
        EXPECT_EQ(e->DayBars()[j].Close, 1000 + j) << j; // received bars keep their prices
    }
    // The split bar already trades at the new price, so it stays at 1003, and its factor in the
    // copy returns to 100000 once applied.
    EXPECT_EQ(EngineState(*e).DayBars()[kDayBarHalf + 3].Close, 1003);
    EXPECT_EQ(e->DayBars()[kDayBarHalf + 3].SplitFactor, 100000);
    EXPECT_EQ(e->DayBars()[kDayBarHalf + 2].Close, 1002);
}

TEST(SimDayBars, NewDailyBarTakesTheLatestValues)
{
    auto e = engineWith(5, 2, 20261212);
    TSimDayState st;
    PrepareDayBars(*e, st, TRecvMode::DayBars, 0, 1, 500);
    // The count grows from 5 to 6 because 20261212 is later than bar 1.
    EXPECT_EQ(e->DayCount(), 6);
    const TDayBar& b = e->DayBars()[1];
    EXPECT_EQ(b.Date, 20261212);
    EXPECT_EQ(b.Open, 1100);
    EXPECT_EQ(b.High, 1150);
    EXPECT_EQ(b.Low, 1090);
    EXPECT_EQ(b.Close, 1120);
    EXPECT_EQ(b.Volume, 500);
    EXPECT_EQ(e->DayBars()[2].Date, 20261209); // the received newest moved one place older
}

TEST(SimDayBars, WeeklyLatestValuesMergeIntoTheCurrentWeek)
{
    auto e = engineWith(5, 3, 20261212);
    TSimDayState st;
    // Market state 1: the week is not closed, no new bar.
    PrepareDayBars(*e, st, TRecvMode::WeekBars, 0, 1, 500);
    const TDayBar& b = EngineState(*e).DayBars()[1];
    EXPECT_EQ(e->DayCount(), 5);
    EXPECT_EQ(b.Open, 1001);        // stays
    EXPECT_EQ(b.Close, 1120);       // the latest close
    EXPECT_EQ(b.High, 1150);        // the latest high is higher
    // Bar 1 was received with volume 100, so the merged week holds 600, and the state keeps the
    // 500 that was added.
    EXPECT_EQ(b.Volume, 100 + 500); // the latest volume added
    EXPECT_EQ(st.AddedVolume, 500);
}

TEST(SimDayBars, UntradedBarsTakeTheLastCloseAndLeadingOnesAreNotCounted)
{
    auto e = engineWith(6, 2, 20261201);
    // An open of 0 marks a bar without trades. Bar 3 takes 1004, the close of the next older bar
    // 4, with volume 0.
    EngineState(*e).DayBars()[3].Open = 0; // no trade between traded bars
    // Bar 6 is the oldest and has no earlier close to take, so the count falls from 6 to 5 and its
    // slot is cleared, with the factor left at 100000.
    EngineState(*e).DayBars()[6].Open = 0; // before the first trade
    TSimDayState st;
    PrepareDayBars(*e, st, TRecvMode::DayBars, 0, 1, 500);
    EXPECT_EQ(e->DayCount(), 5);
    EXPECT_EQ(e->DayBars()[3].Open, 1004);
    EXPECT_EQ(e->DayBars()[3].High, 1004);
    EXPECT_EQ(e->DayBars()[3].Close, 1004);
    EXPECT_EQ(e->DayBars()[3].Volume, 0);
    EXPECT_EQ(e->DayBars()[6].Close, 0); // beyond the count
    EXPECT_EQ(e->DayBars()[6].SplitFactor, 100000);
}
