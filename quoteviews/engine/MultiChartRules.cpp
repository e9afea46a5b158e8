/*
 * Pure arithmetic for drawing a grid of small charts. SetMultiChartLayout places the cell
 * rectangles, MultiChartCellAt finds the cell under a point, and LayoutMultiChartBars and
 * MultiChartY turn bar positions and values into pixels inside one such rectangle. Nothing is kept
 * between calls.
 */
#include "quoteviews/engine/MultiChartRules.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Red sits in the lowest byte, so rgb(255, 255, 0) is 0x0000FFFF.
constexpr int32_t rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
constexpr int32_t kInfoBk = int32_t(0x80000018u); // the system colour of tooltip backgrounds

// Halves go to the even neighbour.
int roundEven(double v) { return int(std::nearbyint(v)); }

} // namespace

// Callers pick colours by index, so both schemes must list the same roles in the same order.
TMultiChartColors MultiChartColors(int colorNo)
{
    if (colorNo == 0)
        return {rgb(0, 0, 0),       rgb(255, 255, 0), rgb(0, 0, 255),     rgb(255, 0, 0),
                rgb(255, 0, 0),     rgb(0, 255, 255), rgb(255, 255, 255), rgb(255, 0, 0),
                rgb(0, 255, 255),   rgb(0, 255, 0),   rgb(255, 255, 0),   rgb(255, 255, 255),
                rgb(255, 255, 255), rgb(0, 255, 0),   rgb(0, 255, 255),   rgb(255, 0, 255)};
    return {kInfoBk,      rgb(0, 0, 0),   rgb(0, 0, 128),   rgb(255, 0, 0),   rgb(255, 0, 0), rgb(0, 0, 255),
            rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 128, 0),   rgb(128, 0, 128), rgb(0, 0, 0),   rgb(128, 128, 0),
            rgb(0, 0, 0), rgb(0, 128, 0), rgb(0, 128, 128), rgb(255, 0, 255)};
}

int MultiChartPeriodBars(int kikanNo)
{
    switch (kikanNo) {
    case 0:
        return 30;
    case 1:
        return 60;
    case 2:
        return 90;
    case 3:
        return 150;
    default:
        return 250;
    }
}

TMultiChartLayout SetMultiChartLayout(int size, int colLine, int cellCount)
{
    static constexpr int kWidth[5] = {180, 210, 245, 270, 300};
    static constexpr int kHeight[5] = {115, 135, 155, 165, 185};
    const int s = size >= 1 && size <= 5 ? size - 1 : 0;
    TMultiChartLayout l;
    l.CellWidth = kWidth[s];
    l.CellHeight = kHeight[s];
    const int c = std::clamp(colLine, 3, 10);
    const int count = std::max(cellCount, 0);
    // Rounds up: 7 cells at 3 per row give (7 + 2) / 3 = 3 rows. No cells give no rows.
    const int rows = (count + c - 1) / c;
    l.PanelWidth = l.CellWidth * c + 2 * c + 6;
    l.PanelHeight = l.CellHeight * rows + 8 * rows + 6;
    for (int i = 1; i <= count; ++i) {
        // Column from 1 to c; the last cell of a row has remainder 0 and must become c.
        const int k = i % c == 0 ? c : i % c;
        const int r = (i - 1) / c;
        TRect rect;
        // Columns are 2 pixels apart and rows 8, after a border of 4: at width 180 the first two
        // cells start at 4 and 186.
        rect.Left = l.CellWidth * (k - 1) + 2 * k + 2;
        rect.Top = l.CellHeight * r + 8 * r + 4;
        rect.Right = rect.Left + l.CellWidth;
        rect.Bottom = rect.Top + l.CellHeight;
        l.Cells.push_back(rect);
    }
    return l;
}

int MultiChartFontPoints(int size) { return size <= 1 ? 9 : size == 2 ? 10 : 11; }
bool MultiChartFontBold(int size) { return size >= 3; }

int MultiChartCellAt(const TMultiChartLayout& l, int x, int y)
{
    for (size_t i = 0; i < l.Cells.size(); ++i) {
        const TRect& r = l.Cells[i];
        if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom)
            return int(i);
    }
    return -1;
}

TMultiChartBars LayoutMultiChartBars(const TRect& cell, int n)
{
    TMultiChartBars b;
    // Positions count from 1, hence n + 1 entries; entry 0 stays 0.
    b.Left.assign(size_t(n + 1), 0);
    b.Middle.assign(size_t(n + 1), 0);
    b.Right.assign(size_t(n + 1), 0);
    if (n <= 0)
        return b;
    const int w = cell.Right - cell.Left;
    const int margin = int(w * 0.07);
    // e is the right edge of the space still free and stays a real number, so rounding errors do
    // not add up. For width 180 and 30 bars it starts at 180 - 1 - 12 = 167 with a step of about
    // 5.57; bar 1 gets right 168, middle 166 and left 163, relative to the cell.
    double e = w - 1 - margin;
    const double step = e / n;
    for (int p = 1; p <= n; ++p) {
        b.Right[size_t(p)] = roundEven(e - 1) + cell.Left + 2;
        b.Middle[size_t(p)] = roundEven((e - 1) - (step - 1) / 2) + cell.Left + 2;
        e -= step;
        b.Left[size_t(p)] = roundEven(e) + cell.Left + 2;
    }
    return b;
}

int MultiChartY(const TRect& cell, int h, double v, int mode, double lo, double hi)
{
    // A flat range would divide by zero; widening it by 12 each way puts the value in the middle.
    if (hi == lo) {
        lo -= 12;
        hi += 12;
    }
    // The top 42 pixels stay free of the plot. Mode 2 has the same height as mode 1 but starts a
    // third lower: with h = 165, lo falls at Top + 123 in mode 1 and at Top + 164 in mode 2.
    const double f = mode == 2 ? roundEven((h - 42) / 3.0) + 42 : 42;
    const double y = mode == 0 ? (hi - v) * (h - 42) / (hi - lo) : (h - 42) / 1.5 / (hi - lo) * (hi - v);
    return roundEven(cell.Top + y - 1 + f);
}

// Moves both bounds outwards by a share of the range, so 100 to 200 at 10 percent becomes 90 to
// 210. Afterwards a hi below 1 is replaced by 1.1 and a lo below -1 by -1.1.
void WidenPriceRange(double& hi, double& lo, double percent)
{
    const double a = (hi - lo) * percent / 100;
    hi += a;
    lo -= a;
    if (hi < 1)
        hi = 1.1;
    if (lo < -1)
        lo = -1.1;
}

} // namespace qv
