// The multi-chart arithmetic: cell layout, bar positions, y positions and the widened range.
#include "quoteviews/engine/MultiChartRules.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(MultiChartRules, LayoutBarsAndScales)
{
    // 17 cells with 4 columns: 5 rows, the last with one cell.
    const TMultiChartLayout l = SetMultiChartLayout(1, 4, 17);
    ASSERT_EQ(l.Cells.size(), 17u);
    EXPECT_EQ(l.PanelHeight, 115 * 5 + 8 * 5 + 6);
    EXPECT_EQ(l.PanelWidth, 180 * 4 + 8 + 6);
    EXPECT_EQ(l.Cells[16].Top, l.Cells[12].Top + 115 + 8);
    EXPECT_EQ(l.Cells[16].Left, l.Cells[0].Left);
    EXPECT_EQ(l.Cells[0].Left, 4);
    EXPECT_EQ(l.Cells[1].Left, 180 + 6);
    EXPECT_EQ(MultiChartCellAt(l, l.Cells[5].Left, l.Cells[5].Bottom), 5) << "edges included";
    EXPECT_EQ(MultiChartCellAt(l, 1, 1), -1);

    // A 180-pixel cell with 30 bars: the rightmost spans left + 163 to left + 168, middle + 166.
    const TRect cell{100, 0, 280, 115};
    const TMultiChartBars b = LayoutMultiChartBars(cell, 30);
    EXPECT_EQ(b.Left[1], 100 + 163);
    EXPECT_EQ(b.Right[1], 100 + 168);
    EXPECT_EQ(b.Middle[1], 100 + 166);
    EXPECT_LT(b.Left[30], b.Left[29]);
    EXPECT_GE(b.Left[30], 100 + 2);

    // Prices on the whole area (mode 0), the upper two thirds (1), volumes below (2).
    EXPECT_EQ(MultiChartY(cell, 115, 200, 0, 100, 200), 41);
    EXPECT_EQ(MultiChartY(cell, 115, 100, 0, 100, 200), 115 - 1);
    EXPECT_EQ(MultiChartY(cell, 115, 100, 1, 100, 200), int(std::nearbyint(41 + 73 / 1.5)));
    EXPECT_EQ(MultiChartY(cell, 115, 5, 0, 5, 5), MultiChartY(cell, 115, 5, 0, -7, 17)) << "a flat range widens by 12";

    double hi = 110, lo = 90;
    WidenPriceRange(hi, lo, 10);
    EXPECT_DOUBLE_EQ(hi, 112);
    EXPECT_DOUBLE_EQ(lo, 88);
    hi = 0.5, lo = -3;
    WidenPriceRange(hi, lo, 0);
    EXPECT_DOUBLE_EQ(hi, 1.1);
    EXPECT_DOUBLE_EQ(lo, -1.1);

    EXPECT_EQ(MultiChartPeriodBars(3), 150);
    EXPECT_EQ(MultiChartPeriodBars(7), 250);
    EXPECT_EQ(MultiChartColors(1)[8], 0x008000) << "light scheme: falling candles green";
    EXPECT_EQ(MultiChartColors(1)[11], 0x008080) << "the newest falling candle olive";
}

} // namespace
} // namespace qv
