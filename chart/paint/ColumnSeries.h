#pragma once
// The plotters' per-column merge: a series' pixel rows computed in one pass and its points
// folded into one run per pixel column, the runs TColumnRun::add builds point by point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/canvas/Canvas.h"

namespace qv {

// ys[k] = the pane row of values[k] for k = from..last, as TRirarDraw::ValueToY computes it
// (the same arithmetic, rounded half to even, non-finite rows 0, held to +-1000000), without a
// branch per value.
inline void paneYs(const double* values, int from, int last, double top, double ppu, int32_t paneTop,
                   int32_t paneBottom, bool reverse, int* ys)
{
    static constexpr double big = 0x1p52, far = 1000000.0;
    const auto row = [](double y) {
        // Held first, then rounded (the same for integer bounds); NaN is held to -far and then
        // dropped with the infinities.
        const double h = std::max(-far, std::min(y, far));
        const int r = static_cast<int>(std::copysign((std::fabs(h) + big) - big, h));
        return y - y == 0 ? r : 0; // y - y is 0 only when y is finite
    };
    const double t = paneTop, b = paneBottom;
    if (reverse)
        for (int k = from; k <= last; ++k)
            ys[k] = row(b - (top - values[k]) * ppu + 1);
    else
        for (int k = from; k <= last; ++k)
            ys[k] = row(t + (top - values[k]) * ppu - 1);
}

// Folds points last, last - 1, ..., from (drawing order) at (xs[k], ys[k]) into column runs: a
// new run where the column changes or the pen is lifted onto the point (lifts: those points,
// newest first; the first point always starts a run, not joined).
template <class X>
void mergeColumns(const X* xs, const int* ys, int from, int last, std::span<const int> lifts,
                  std::vector<TColumnRun>& runs)
{
    size_t li = 0;
    int k = last;
    while (k >= from) {
        while (li < lifts.size() && lifts[li] > k)
            ++li;
        const bool liftedHere = li < lifts.size() && lifts[li] == k;
        const size_t next = liftedHere ? li + 1 : li;
        // The column's points are k down to j: no lower than the next lifted point's column.
        const int floor = next < lifts.size() ? std::max(from, lifts[next] + 1) : from;
        const int x = xs[k];
        int j = k;
        while (j > floor && xs[j - 1] == x)
            --j;
        // The column's last run of equal points, and the extremes of the points before it.
        const int yLast = ys[j];
        int m = j;
        while (m < k && ys[m + 1] == yLast)
            ++m;
        int lo = yLast, hi = yLast;
        bool covered = false;
        if (m < k) {
            int plo = ys[k], phi = ys[k];
            for (int i = k - 1; i > m; --i) {
                plo = std::min(plo, ys[i]);
                phi = std::max(phi, ys[i]);
            }
            covered = plo <= yLast && yLast <= phi;
            lo = std::min(plo, yLast);
            hi = std::max(phi, yLast);
        }
        runs.push_back(TColumnRun{x, ys[k], yLast, lo, hi, covered, k != last && !liftedHere});
        k = j - 1;
    }
}

} // namespace qv
