#pragma once
// The plotters' per-column merge: a series' pixel rows computed in one pass and its points
// folded into one run per pixel column, the runs TColumnRun::add builds point by point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/canvas/Canvas.h"

namespace qv {

// ys[k] = the pane row of values[k] for k = from..last, as TRirarDraw::ValueToY computes it
// (the same arithmetic, rounded half to even, non-finite rows 0, held to +-1000000), without a
// branch per value; with bounds lo..hi, of std::clamp(values[k], lo, hi).
inline void paneYs(const double* values, int from, int last, double top, double ppu, int32_t paneTop,
                   int32_t paneBottom, bool reverse, int* ys, double lo = -HUGE_VAL, double hi = HUGE_VAL)
{
    const bool bounded = lo != -HUGE_VAL || hi != HUGE_VAL;
    static constexpr double big = 0x1p52, far = 1000000.0;
    const auto row = [](double y) {
        // Held first, then rounded (the same for integer bounds); NaN is held to -far and then
        // dropped with the infinities.
        const double h = std::max(-far, std::min(y, far));
        const int r = static_cast<int>(std::copysign((std::fabs(h) + big) - big, h));
        return y - y == 0 ? r : 0; // y - y is 0 only when y is finite
    };
    const double t = paneTop, b = paneBottom;
    int k = from;
#if defined(__SSE2__)
    // Two values a step: held as above, non-finite rows zeroed, then converted in the default
    // rounding mode (to nearest, ties to even), which is what the scalar rounding does.
    const __m128d up = _mm_set1_pd(far), down = _mm_set1_pd(-far), zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    const __m128d top2 = _mm_set1_pd(top), ppu2 = _mm_set1_pd(ppu), edge = _mm_set1_pd(reverse ? b : t);
    const __m128d lo2 = _mm_set1_pd(lo), hi2 = _mm_set1_pd(hi);
    for (; k + 1 <= last; k += 2) {
        __m128d v = _mm_loadu_pd(values + k);
        if (bounded) // as std::clamp: a NaN stays (minpd and maxpd give their second operand then)
            v = _mm_max_pd(lo2, _mm_min_pd(hi2, v));
        const __m128d c = _mm_mul_pd(_mm_sub_pd(top2, v), ppu2);
        const __m128d y = reverse ? _mm_add_pd(_mm_sub_pd(edge, c), one) : _mm_sub_pd(_mm_add_pd(edge, c), one);
        const __m128d held = _mm_max_pd(_mm_min_pd(y, up), down); // minpd gives up for a NaN y
        const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(y, y), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ys + k), _mm_cvtpd_epi32(_mm_and_pd(held, finite)));
    }
#endif
    for (; k <= last; ++k) {
        const double v = bounded ? std::clamp(values[k], lo, hi) : values[k];
        ys[k] = row(reverse ? b - (top - v) * ppu + 1 : t + (top - v) * ppu - 1);
    }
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
