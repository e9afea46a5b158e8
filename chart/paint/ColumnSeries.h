#pragma once
// The plotters' per-column merge: a series' pixel rows computed in one pass and its points
// folded into one run per pixel column, the runs TColumnRun::add builds point by point.
#include <algorithm>
#include <climits>
#include <utility>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/canvas/Canvas.h"

namespace qv {

// A straight line from (x0, y0) to (x1, y1) in the canvas's pen, as the panes draw their rules.
inline void line(TCanvas* c, int x0, int y0, int x1, int y1)
{
    c->MoveTo(x0, y0);
    c->LineTo(x1, y1);
}

// The row of a pane position y as ValueToY rounds it: held to +-1000000 first, then rounded half
// to even (the same for integer bounds); NaN is held to -1000000 and then dropped with the
// infinities (row 0).
inline int paneRow(double y)
{
    static constexpr double big = 0x1p52, far = 1000000.0;
    const double h = std::max(-far, std::min(y, far));
    const int r = static_cast<int>(std::copysign((std::fabs(h) + big) - big, h));
    return y - y == 0 ? r : 0; // y - y is 0 only when y is finite
}

// ys[k] = the pane row of values[k] for k = from..last, as TRirarDraw::ValueToY computes it
// (the same arithmetic, rounded half to even, non-finite rows 0, held to +-1000000), without a
// branch per value; with bounds lo..hi, of std::clamp(values[k], lo, hi).
inline void paneYs(const double* values, int from, int last, double top, double ppu, int32_t paneTop,
                   int32_t paneBottom, bool reverse, int* ys, double lo = -HUGE_VAL, double hi = HUGE_VAL)
{
    const bool bounded = lo != -HUGE_VAL || hi != HUGE_VAL;
    const double t = paneTop, b = paneBottom;
    int k = from;
#if defined(__SSE2__)
    // Two values a step: held as above, non-finite rows zeroed, then converted in the default
    // rounding mode (to nearest, ties to even), which is what the scalar rounding does.
    static constexpr double far = 1000000.0;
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
        ys[k] = paneRow(reverse ? b - (top - v) * ppu + 1 : t + (top - v) * ppu - 1);
    }
}

// Folds points last, last - 1, ..., from (drawing order) at (xs[k], ys[k]) into column runs: a
// new run where the column changes or the pen is lifted onto the point (lifts: those points,
// in drawing order; the first point always starts a run, not joined).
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

// Whether one of values[from..last] is x, two values a step.
inline bool anyValueIs(const double* values, int from, int last, double x)
{
    int k = from;
#if defined(__SSE2__)
    const __m128d x2 = _mm_set1_pd(x);
    __m128d hit = _mm_setzero_pd();
    for (; k + 1 <= last; k += 2)
        hit = _mm_or_pd(hit, _mm_cmpeq_pd(_mm_loadu_pd(values + k), x2));
    if (_mm_movemask_pd(hit) != 0)
        return true;
#endif
    for (; k <= last; ++k)
        if (values[k] == x)
            return true;
    return false;
}

// A pane's scale as ValueToY applies it, values held to lo..hi first.
struct TPaneScale {
    double top = 0, ppu = 1; // the value at the pane's top, pixels a unit
    int32_t paneTop = 0, paneBottom = 0;
    bool reverse = false;
    double lo = -HUGE_VAL, hi = HUGE_VAL;

    double y(double v) const
    {
        const double c = (top - v) * ppu;
        return reverse ? double(paneBottom) - c + 1 : double(paneTop) + c - 1;
    }
    int row(double v) const { return paneRow(y(std::clamp(v, lo, hi))); }
    void rows(const double* values, int from, int last, int* ys) const
    {
        paneYs(values, from, last, top, ppu, paneTop, paneBottom, reverse, ys, lo, hi);
    }
};

// The groups of neighbouring bars 1..count that share a pixel column: bars starts[g] ..
// starts[g + 1] - 1, ended by count + 1.
template <class X>
void columnStarts(const X* xs, int count, std::vector<int>& starts)
{
    starts.clear();
    for (int k = 1; k <= count; ++k)
        if (k == 1 || xs[k] != xs[k - 1])
            starts.push_back(k);
    starts.push_back(count + 1);
}

// The runs of mergeColumns for values[from..last] (the rows go to ys), with the bars' column
// groups known (starts, covering last): where the processor has AVX-512 the rows are computed
// eight a step and each column of up to 32 points is folded in two vector registers; returns
// whether it did so. The runs are the same either way.
bool foldColumns(const double* values, const int16_t* xs, std::span<const int> starts, int from, int last,
                 std::span<const int> lifts, const TPaneScale& s, int* ys, std::vector<TColumnRun>& runs);

// Vertical strokes one pixel column wide, many to a column, laid in drawing order on a buffer
// (the last stroke over a pixel gives its colour) and written sixteen columns at a time (a cache
// line of the image) row by row: a column walked down touches a cache line per row. The
// pixels are those SetPixel would set stroke by stroke, within the canvas's clip rows.
class TColumnLayer {
public:
    explicit TColumnLayer(TCanvas* img);
    ~TColumnLayer() { flush(); }
    TColumnLayer(const TColumnLayer&) = delete;
    TColumnLayer& operator=(const TColumnLayer&) = delete;
    // The column of the strokes that follow.
    void column(int x);
    // The colour of the strokes that follow.
    void colour(TColor c);
    // Rows a..b (a <= b; none when a > b) of the current column.
    void lay(int a, int b);
    // Writes what is laid (also done on leaving a group and at the end).
    void flush();

private:
    static constexpr int kGroup = 16;
    TCanvas* img_;
    int top_, height_;
    int group_ = INT_MIN;             // the group's first column
    int lo_ = INT_MAX, hi_ = INT_MIN; // the group's rows laid (from top_)
    int x_ = INT_MIN, at_ = 0;        // the current column, its place in the group
    uint8_t number_ = 0;              // the current colour's palette number
    std::vector<uint8_t>& owner_;     // [row][column]: a pixel's palette number, 0 none
    std::vector<TColor>& palette_;
};

// The rows a vertical LineTo from row a to row b sets (the end row left out); empty (first >
// second) when a == b.
inline std::pair<int, int> strokeRows(int a, int b)
{
    return a < b ? std::pair{a, b - 1} : a > b ? std::pair{b + 1, a} : std::pair{1, 0};
}

} // namespace qv
