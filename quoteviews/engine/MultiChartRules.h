#pragma once
// The multi-chart view's arithmetic: its colours, cell layout, bar positions, price and volume
// y positions and the widened price range, and the candles of one index cell.

#include "platform/canvas/Rect.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

// Colours 0x00BBGGRR; the light background is the system's tooltip colour (0x80000018).
using TMultiChartColors = std::array<int32_t, 16>;
// Scheme 0 dark, any other light.
TMultiChartColors MultiChartColors(int colorNo);

// Bars shown by the period number (30, 60, 90, 150, else 250).
int MultiChartPeriodBars(int kikanNo);

struct TMultiChartLayout {
    int CellWidth = 180, CellHeight = 115;
    int PanelWidth = 0, PanelHeight = 0;
    std::vector<TRect> Cells; // cell i at [i]
};
// Cell size 1-5 (others as 1), cells per row (3-10), cell count.
TMultiChartLayout SetMultiChartLayout(int size, int colLine, int cellCount);
// Font points and weight of a size.
int MultiChartFontPoints(int size);
bool MultiChartFontBold(int size);

// The first cell (0-based) whose rectangle holds the point, edges included; -1 when none.
int MultiChartCellAt(const TMultiChartLayout& l, int x, int y);

// Bar x positions of n bars in a cell: [p] for position p = 1 (the newest, rightmost) .. n.
struct TMultiChartBars {
    std::vector<int> Left, Middle, Right;
};
TMultiChartBars LayoutMultiChartBars(const TRect& cell, int n);

// y of value v in a cell of height h: mode 0 prices on the whole chart, 1 prices on the upper two
// thirds, 2 volumes below them.
int MultiChartY(const TRect& cell, int h, double v, int mode, double lo, double hi);
void WidenPriceRange(double& hi, double& lo, double percent);

} // namespace qv
