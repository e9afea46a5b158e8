/*
 * Checks the arithmetic that turns values into axis steps, ranges and pixels. The free helpers are
 * tested alone; the engine tests set its state directly, and SetPaneScale must run after a change
 * of range before ValueToY is asked for a position.
 */
#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include "chart/tests/model/ChartFixtures.h"

using namespace qv;

TEST(ChartScales, GridStepAndRanges)
{
    struct {
        // Each step spans its range in at most ten intervals: 1000 fits ten steps of 100, while
        // 1001 needs 200. The flat range 5..5 still gets a step of 1.
        double lo, hi;
        int step;
    } cases[] = {{0, 1000, 100}, {0, 1001, 200}, {0, 10, 1}, {0, 10.5, 2}, {0, 3e9, 500000000}, {5, 5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(GridStep(c.lo, c.hi), c.step) << c.hi;
    double mx = 0.5, mn = -0.5;
    WidenZeroRange(mx, mn, 10);
    EXPECT_DOUBLE_EQ(mx, 1.1);
    EXPECT_DOUBLE_EQ(mn, -1.1);
    mx = 3;
    mn = -7;
    SymmetricRange(mx, mn);
    EXPECT_EQ(mx, 7);
    EXPECT_EQ(mn, -7);
    // Halves go to the even neighbour, hence 2 and 4.
    EXPECT_EQ(RoundI(2.5), 2);
    EXPECT_EQ(RoundI(3.5), 4);
    EXPECT_EQ(RoundI(std::nan("")), 0);
}

TEST(ChartScales, RelativeUnitsAndValueToY)
{
    auto e = test::makeEngine();
    EngineState(*e).ChartImageWidth() = 601;
    EngineState(*e).ChartImageHeight() = 400;
    EXPECT_EQ(e->ConvertRelativeX(50000, true), 300);
    EXPECT_EQ(e->ConvertRelativeX(kEmpty, true), kEmpty);
    // 300 of 601 pixels is 49916.8 units of 100000, so converting 50000 to pixels and back does
    // not return 50000.
    EXPECT_EQ(e->ConvertRelativeX(300, false), 49917);
    EngineState(*e).ChartImageWidth() = 0;
    EXPECT_EQ(e->ConvertRelativeX(300, false), 0);

    int top, bottom, height;
    PaneRect(1, 400, top, bottom, height); // L = 399, T = 133
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 266);
    PaneRect(2, 400, top, bottom, height);
    EXPECT_EQ(top, 267);
    EXPECT_EQ(bottom, 399);
    EXPECT_EQ(height, 133);

    EngineState(*e).CurrentPane() = 1;
    PaneRect(1, 400, EngineState(*e).PaneTop()[1], EngineState(*e).PaneBottom()[1], EngineState(*e).PaneHeight()[1]);
    EngineState(*e).CurrentMax() = 200;
    EngineState(*e).CurrentMin() = 100;
    e->SetPaneScale();
    EXPECT_EQ(e->ValueToY(200, 200), e->PaneTop()[1] - 1);
    // The maximum maps one pixel above the pane's top, the minimum a full pane height below that.
    EXPECT_EQ(e->ValueToY(100, 200), e->PaneTop()[1] + e->PaneHeight()[1] - 1);
    EngineState(*e).PaneReverse()[1] = true;
    EXPECT_EQ(e->ValueToY(200, 200), e->PaneBottom()[1] + 1);
    EngineState(*e).PaneReverse()[1] = false;
    // Values that cannot be drawn never reach pixel coordinates unbounded.
    EXPECT_EQ(e->ValueToY(std::nan(""), 200), 0);
    // Converting a double beyond int's range is undefined in C++, so the result has to be bounded
    // first.
    EXPECT_LE(std::abs(e->ValueToY(1e300, 200)), 1000000);
    // A zero span cannot be divided by; the scale becomes one pixel per unit.
    EngineState(*e).CurrentMax() = EngineState(*e).CurrentMin() = 5;
    e->SetPaneScale();
    EXPECT_EQ(e->PanePixelsPerUnit()[1], 1.0);
}

TEST(ChartScales, FlatTickDayRange)
{
    auto e = test::makeEngine();
    EngineState(*e).ChartHeader() = test::makeHeader(0);
    ASSERT_TRUE(e->StoreTickReply(BuildTickReply(test::makeHeader(0), test::makeMinuteTicks(3, 500, 0))));
    EngineState(*e).ChartMode() = 0;
    e->CalcPriceRange();
    // All three ticks cost 500, so the flat range is opened by 12 on either side.
    EXPECT_EQ(e->PriceMin()[0], 488);
    EXPECT_EQ(e->PriceMax()[0], 512);
    EXPECT_EQ(e->VolumeMax(), 345); // 300 x 1.15
}
