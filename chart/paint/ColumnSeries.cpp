/*
 * Turns a series of values into pixel rows and folds the points that share a pixel column into one
 * run, so that a dense series costs about one run a column. foldColumns does this on one of two
 * paths, eight values at a time where the processor can, and both fill the same rows and runs.
 * Points are walked from the highest index down, so the lowest index of a column is its last
 * point. TColumnLayer is the painting side: column and colour set the place and the ink, lay marks
 * rows in a byte buffer, and flush hands the marked block to the canvas.
 */
#include "chart/paint/ColumnSeries.h"

#include <climits>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QV_WIDE_FOLD 1
#include <immintrin.h>
#endif

namespace qv {

namespace {

#if defined(QV_WIDE_FOLD)
#pragma GCC push_options
#pragma GCC target("avx512f")
// The rows must be ValueToY's to the last bit: no multiply and add fused into one rounding.
#pragma GCC optimize("fp-contract=off")
// GCC 12's vector min and max headers trip its own warning here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// paneYs eight values a step.
void rowsAvx512(const double* values, int from, int last, const TPaneScale& s, int* ys)
{
    // With both limits infinite the clamp could not change a value, so the loop without it is
    // chosen.
    const bool bounded = s.lo != -HUGE_VAL || s.hi != HUGE_VAL;
    const __m512d up = _mm512_set1_pd(1000000.0), down = _mm512_set1_pd(-1000000.0), one = _mm512_set1_pd(1.0);
    const __m512d top = _mm512_set1_pd(s.top), ppu = _mm512_set1_pd(s.ppu);
    const __m512d edge = _mm512_set1_pd(s.reverse ? double(s.paneBottom) : double(s.paneTop));
    const __m512d lo = _mm512_set1_pd(s.lo), hi = _mm512_set1_pd(s.hi), zero = _mm512_setzero_pd();
    int k = from;
    // One loop for each kind of scale, so that no test is left inside the loop.
    const auto sweep = [&](auto bound, auto reversed) {
        for (; k + 7 <= last; k += 8) {
            __m512d v = _mm512_loadu_pd(values + k);
            if constexpr (bound()) // a NaN stays: min and max give their second operand then
                v = _mm512_max_pd(lo, _mm512_min_pd(hi, v));
            const __m512d c = _mm512_mul_pd(_mm512_sub_pd(top, v), ppu);
            __m512d y;
            if constexpr (reversed())
                y = _mm512_add_pd(_mm512_sub_pd(edge, c), one);
            else
                y = _mm512_sub_pd(_mm512_add_pd(edge, c), one);
            const __m512d held = _mm512_max_pd(_mm512_min_pd(y, up), down);
            // y - y is 0 only for a finite y; for a NaN or an infinity the mask bit is clear and
            // the row becomes 0. The hold at a million either way keeps the rest inside the int
            // range.
            const __mmask8 finite = _mm512_cmp_pd_mask(_mm512_sub_pd(y, y), zero, _CMP_EQ_OQ);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(ys + k), _mm512_maskz_cvtpd_epi32(finite, held));
        }
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (bounded)
        s.reverse ? sweep(Yes{}, Yes{}) : sweep(Yes{}, No{});
    else
        s.reverse ? sweep(No{}, Yes{}) : sweep(No{}, No{});
    // The up to seven values left over go through the scalar form.
    for (; k <= last; ++k)
        ys[k] = s.row(values[k]);
}

// The run of one column's rows ys[j..k] (2 to 32 of them), as mergeColumns makes it.
TColumnRun columnAvx512(const int* ys, int j, int k)
{
    // Masked-off lanes are not read from memory, so a short column never touches ys beyond k.
    const int n = k - j + 1;
    const __mmask16 m0 = n >= 16 ? __mmask16(0xffff) : __mmask16((1u << n) - 1);
    const __mmask16 m1 = n > 16 ? __mmask16((1u << (n - 16)) - 1) : __mmask16(0);
    const __m512i r0 = _mm512_maskz_loadu_epi32(m0, ys + j), r1 = _mm512_maskz_loadu_epi32(m1, ys + j + 16);
    const int yLast = ys[j], first = ys[k];
    const __m512i y = _mm512_set1_epi32(yLast);
    const uint32_t eq =
        uint32_t(_mm512_mask_cmpeq_epi32_mask(m0, r0, y)) | uint32_t(_mm512_mask_cmpeq_epi32_mask(m1, r1, y)) << 16;
    // All rows equal: there is no earlier range to cover. 32 points are tested apart because
    // shifting a 32-bit value by 32 is undefined.
    if (eq == (n == 32 ? ~0u : (1u << n) - 1))
        return TColumnRun{0, first, yLast, yLast, yLast, false, false};
    // Rows 5, 5, 7, 5 set bits 0, 1 and 3 of eq, so t is 2. The earlier points are then 7 and 5,
    // their range 5 to 7 contains the last row 5, and the sixth field becomes true.
    const int t = __builtin_ctz(~eq); // the final run of equal rows: points j .. j + t - 1
    // The points before that run.
    const uint32_t before = ~((1u << t) - 1);
    const __mmask16 u0 = __mmask16(m0 & before), u1 = __mmask16(m1 & (before >> 16));
    // Lanes outside the earlier points take the extreme that cannot win the minimum or the
    // maximum.
    const __m512i big = _mm512_set1_epi32(INT_MAX), small = _mm512_set1_epi32(INT_MIN);
    const int plo = _mm512_reduce_min_epi32(
        _mm512_min_epi32(_mm512_mask_blend_epi32(u0, big, r0), _mm512_mask_blend_epi32(u1, big, r1)));
    const int phi = _mm512_reduce_max_epi32(
        _mm512_max_epi32(_mm512_mask_blend_epi32(u0, small, r0), _mm512_mask_blend_epi32(u1, small, r1)));
    return TColumnRun{0, first, yLast, std::min(plo, yLast), std::max(phi, yLast), plo <= yLast && yLast <= phi, false};
}

// starts holds each column's first point in rising order and must have an entry above last,
// because the next start is read as the column's end. lifts must fall, since li only moves
// forward.
void foldAvx512(const double* values, const int16_t* xs, std::span<const int> starts, int from, int last,
                std::span<const int> lifts, const TPaneScale& s, int* ys, std::vector<TColumnRun>& runs)
{
    rowsAvx512(values, from, last, s, ys);
    int g = int(std::upper_bound(starts.begin(), starts.end(), last) - starts.begin()) - 1;
    size_t li = 0;
    for (; g >= 0 && starts[size_t(g) + 1] - 1 >= from; --g) {
        // With starts 0, 3, 7 and points 1 to 5, the columns are 5 down to 3, then 2 down to 1.
        const int k = std::min(starts[size_t(g) + 1] - 1, last), j = std::max(starts[size_t(g)], from);
        const bool joined = k != last;
        while (li < lifts.size() && lifts[li] > k)
            ++li;
        const bool lifted = li < lifts.size() && lifts[li] >= j;
        // The vector form takes up to 32 points and knows no lifts; other columns go to
        // mergeColumns.
        if (!lifted && k - j < 32) {
            TColumnRun r = k == j ? TColumnRun{0, ys[k], ys[k], ys[k], ys[k], false, false} : columnAvx512(ys, j, k);
            r.x = xs[k];
            r.joined = joined;
            runs.push_back(r);
            continue;
        }
        const size_t first = runs.size();
        mergeColumns(xs, ys, j, k, lifts.subspan(li), runs);
        // mergeColumns was given this column alone, so the link to the column before it is added
        // here, unless a lift falls on the column's first point.
        if (joined && !(li < lifts.size() && lifts[li] == k))
            runs[first].joined = true;
    }
}

#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

} // namespace

// Writes ys and appends to runs without clearing it. The result tells which path was taken: true
// for the wide one.
bool foldColumns(const double* values, const int16_t* xs, std::span<const int> starts, int from, int last,
                 std::span<const int> lifts, const TPaneScale& s, int* ys, std::vector<TColumnRun>& runs)
{
#if defined(QV_WIDE_FOLD)
    static const bool has = __builtin_cpu_supports("avx512f");
    if (has && from > last) // nothing to draw (the newest bar is out of range)
        return true;
    if (has) {
        foldAvx512(values, xs, starts, from, last, lifts, s, ys, runs);
        return true;
    }
#endif
    s.rows(values, from, last, ys);
    mergeColumns(xs, ys, from, last, lifts, runs);
    return false;
}

namespace {
std::vector<uint8_t>& layerOwner()
{
    thread_local std::vector<uint8_t> v;
    return v;
}
std::vector<TColor>& layerPalette()
{
    thread_local std::vector<TColor> v;
    return v;
}
} // namespace

// One byte a pixel, for the height of the clip rectangle as it is now and kGroup columns; 0 means
// nothing laid.
TColumnLayer::TColumnLayer(TCanvas* img) : img_(img), owner_(layerOwner()), palette_(layerPalette())
{
    const TRect clip = img->ClipRect();
    top_ = clip.Top;
    height_ = std::max(clip.Bottom - clip.Top, 0);
    owner_.assign(size_t(height_) * kGroup, 0);
    palette_.clear();
}

void TColumnLayer::column(int x)
{
    if (x == x_)
        return;
    x_ = x;
    // The difference is taken in 64 bits so that it cannot overflow. The mask below needs kGroup
    // to be a power of two: were it 64, x = 130 would open group 128 with at_ = 2.
    if (x < group_ || (long long)x - group_ >= kGroup) { // another group: what came before goes first
        flush();
        group_ = x - (x & (kGroup - 1));
    }
    at_ = x - group_;
}

// Numbers are palette positions plus one, as 0 marks an empty pixel.
void TColumnLayer::colour(TColor c)
{
    if (number_ != 0 && palette_[number_ - 1u] == c)
        return;
    auto at = std::find(palette_.begin(), palette_.end(), c);
    if (at == palette_.end()) {
        if (palette_.size() == 255) { // numbers are bytes: start a fresh palette
            // The bytes already laid refer to the old palette, so they must go out before it is
            // cleared.
            flush();
            palette_.clear();
        }
        palette_.push_back(c);
        at = palette_.end() - 1;
    }
    number_ = uint8_t(at - palette_.begin() + 1);
}

// Rows a to b inclusive, cut to the clip: with top_ 10, lay(5, 12) marks buffer rows 0 to 2. A
// later lay replaces an earlier one on the same pixel, so column and colour must be set first.
void TColumnLayer::lay(int a, int b)
{
    a = std::max(a, top_) - top_;
    b = std::min(b, top_ + height_ - 1) - top_;
    if (a > b)
        return;
    for (int y = a; y <= b; ++y)
        owner_[size_t(y) * kGroup + size_t(at_)] = number_;
    lo_ = std::min(lo_, a);
    hi_ = std::max(hi_, b);
}

// Sends only the rows touched since the last flush, then zeroes them for the next group. The
// reversed lo_ and hi_ mark the buffer as empty, which makes a repeated call harmless.
void TColumnLayer::flush()
{
    if (lo_ > hi_)
        return;
    const auto laid = std::span(owner_).subspan(size_t(lo_) * kGroup, size_t(hi_ - lo_ + 1) * kGroup);
    img_->PalettePixels(TRect{group_, top_ + lo_, group_ + kGroup, top_ + hi_ + 1}, laid, palette_);
    std::fill(laid.begin(), laid.end(), uint8_t(0));
    lo_ = INT_MAX;
    hi_ = INT_MIN;
}

} // namespace qv
