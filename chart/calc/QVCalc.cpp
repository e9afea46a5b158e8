#include "chart/calc/QVCalc.h"

#include "chart/calc/CalcKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace kernels {

// Fresh 28,800-element arrays on every call cost more in page faults than the arithmetic.
std::vector<double>& scratch(int slot, size_t size)
{
    thread_local std::array<std::vector<double>, 16> buffers;
    std::vector<double>& b = buffers[static_cast<size_t>(slot)];
    if (b.size() < size)
        b.resize(size);
    return b;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
bool g_fused = true;
bool processorFuses()
{
    static const bool has = [] {
        __builtin_cpu_init(); // also right when first asked from a static initialiser
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return has;
}
} // namespace
bool fusedArithmetic() { return g_fused && processorFuses(); }
bool setFusedArithmetic(bool on)
{
    g_fused = on;
    return fusedArithmetic();
}
#else
bool fusedArithmetic() { return false; }
bool setFusedArithmetic(bool) { return false; }
#endif

} // namespace kernels

using kernels::Pair;
using kernels::scratch;

namespace {

// Lane-wise forms of the scalar steps that the routines below run through
// kernels::slideInChains: each lane computes what the scalar form does, with the same operations
// in the same order, so the same doubles (the selects between computed values need no branch).
double rootOrZero(double v) { return std::sqrt(std::max(0.0, v)); }
Pair rootOrZero(Pair v)
{
    const Pair r = Pair{0, 0} < v ? v : Pair{0, 0};
#if defined(__SSE2__)
    return _mm_sqrt_pd(r);
#else
    return Pair{std::sqrt(r[0]), std::sqrt(r[1])};
#endif
}

QV_FUSED_BEGIN
kernels::Quad rootOrZero(kernels::Quad v)
{
#if defined(__x86_64__) && defined(__GNUC__)
    return _mm256_sqrt_pd(_mm256_max_pd(v, kernels::Quad{})); // v where v > 0, else the 0
#else
    const kernels::Quad r = kernels::Quad{} < v ? v : kernels::Quad{};
    return kernels::Quad{std::sqrt(r[0]), std::sqrt(r[1]), std::sqrt(r[2]), std::sqrt(r[3])};
#endif
}
QV_FUSED_END

// (volume - sum / n) x 100 / (sum / n) as (n volume - sum) x 100 / sum: whole numbers up to
// the one division, so the quotient is correctly rounded; 0 without volume.
double volumeDeviation(double volume, double sum, double n)
{
    return sum == 0 ? 0.0 : (n * volume - sum) * 100.0 / sum;
}
Pair volumeDeviation(Pair volume, Pair sum, double n)
{
    const Pair q = (n * volume - sum) * 100.0 / sum; // a lane without volume divides by 0 and is replaced
    return sum == 0 ? Pair{0, 0} : q;
}

// The weighted mean, or the close where the window has no volume.
double weightedMean(double weighted, double volumes, double close) { return volumes == 0 ? close : weighted / volumes; }
Pair weightedMean(Pair weighted, Pair volumes, Pair close)
{
    const Pair q = weighted / volumes; // a lane without volume divides by 0 and is replaced
    return volumes == 0 ? close : q;
}

constexpr double RealEq = 1e-9;

bool isSplit(int32_t s) { return s != NoSplit && s > 0; }

// Clears the elements of the bars given (0..bars.count); the elements past the last bar
// belong to no bar and are left alone, so a 500-bar chart does not pay for 28,800.
void clearSeries(const CalcBars& bars, std::span<double> out)
{
    const size_t n = std::min(out.size(), static_cast<size_t>(std::clamp(bars.count, 0, MaxChartBars)) + 1);
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), EmptyValue);
}

// The price column of a kind, or null for the mid price.
const double* priceColumn(const CalcColumns& c, int kind)
{
    switch (kind) {
    case 1:
        return c.open.data();
    case 2:
        return c.high.data();
    case 3:
        return c.low.data();
    case 5:
        return nullptr;
    default:
        return c.close.data();
    }
}

// The largest element count a routine may write: what the caller asked for, limited by the
// bars (count + extra - 1 bars are read) and by the output size.
int fitCount(const CalcBars& bars, int count, int extra, std::span<double> out)
{
    if (count < 1 || extra < 1 || !bars.first || bars.count < 1)
        return 0;
    count = std::min(count, bars.count - extra + 1);
    count = std::min(count, static_cast<int>(out.size()) - 1);
    count = std::min(count, MaxChartBars);
    return std::max(count, 0);
}

// The windows t..t + n - 1 (t = 1..count) that a split re-bases: a split on bar s moves the
// older part of the windows t = s - n + 2 .. s. emit(t, sum) gets each such window's sum of
// v on the basis of bar t, added from the oldest bar on and divided at each split met (exact
// sums of the raw segments in between, from prefix sums over the bars these windows cover).
template <class At, class Emit>
void splitWindowSums(const CalcColumns& col, At&& v, int n, int count, Emit&& emit)
{
    const int span = count + n - 1;
    std::vector<double>& pre = scratch(1, static_cast<size_t>(span) + 2);
    for (int s : col.splits) {
        if (s >= span)
            break;
        const int lo = std::max(1, s - n + 2), hi = std::min(span, s + n - 1);
        pre[static_cast<size_t>(lo) - 1] = 0;
        for (int u = lo; u <= hi; ++u)
            pre[u] = pre[u - 1] + v(u);
        const auto segment = [&](int a, int b) { return pre[b] - pre[a - 1]; }; // bars a..b
        for (int t = lo; t <= std::min(count, s); ++t) {
            const int last = t + n - 1;
            double acc = 0;
            int upper = last; // the oldest bar not yet added
            const auto from = std::upper_bound(col.splits.begin(), col.splits.end(), last - 1);
            for (auto it = from; it != col.splits.begin();) {
                const int sp = *--it;
                if (sp < t)
                    break;
                acc += segment(sp + 1, upper);
                acc /= col.splitFactor[sp] / 100000.0;
                upper = sp;
            }
            acc += segment(t, upper);
            emit(t, acc);
        }
    }
}

// The routines written once for any lanes: this copy for the plain builds, one more for the
// fused builds below.
namespace plainBuild {
namespace simd = kernels;
#include "chart/calc/QVCalcLanes.inc"
} // namespace plainBuild

} // namespace

QV_FUSED_BEGIN
namespace {
namespace fusedBuild {
namespace simd = kernels::fused;
#include "chart/calc/QVCalcLanes.inc"
} // namespace fusedBuild

QV_FUSED_BUILD void windowMaxFused(const double* v, int from, int count, int n, double* m, double* best)
{
    fusedBuild::extremesByDoubling<true, kernels::Quad>(v + from - 1, count, n, m, best + from - 1);
}
QV_FUSED_BUILD void windowMinFused(const double* v, int from, int count, int n, double* m, double* best)
{
    fusedBuild::extremesByDoubling<false, kernels::Quad>(v + from - 1, count, n, m, best + from - 1);
}
} // namespace
QV_FUSED_END

namespace {

template <bool Max>
void windowExtremes(const double* v, int count, int n, std::vector<double>& best)
{
    if (best.size() < static_cast<size_t>(count) + 1)
        best.resize(static_cast<size_t>(std::max(count, 0)) + 1);
    if (count < 1 || n < 1)
        return;
    // In blocks whose passes stay in the first-level cache.
    const int block = std::max(2048, 8 * n);
    double* m = scratch(8, static_cast<size_t>(std::min(block, count) + n)).data();
    const bool fused = kernels::fusedArithmetic();
    for (int from = 1; from <= count; from += block) {
        const int windows = std::min(block, count - from + 1);
        if (!fused)
            plainBuild::extremesByDoubling<Max, Pair>(v + from - 1, windows, n, m, best.data() + from - 1);
        else if constexpr (Max)
            windowMaxFused(v, from, windows, n, m, best.data());
        else
            windowMinFused(v, from, windows, n, m, best.data());
    }
}

template <bool Max>
void windowExtremes(const std::vector<double>& v, int count, int n, std::vector<double>& best)
{
    windowExtremes<Max>(v.data(), count, n, best);
}

// Rank correlation by updating the squared rank differences step by step instead of walking
// each window: D = sum (2 dr - pr2)^2 = 4 sum dr^2 - 4 sum dr pr2 + sum pr2^2, with pr2 the
// doubled price rank 2 (values below) + (values equal) + 1. A Fenwick tree over the distinct
// closes counts the values below and sums their bar numbers. All sums are exact integers.
// Closes (split-adjusted) within 1e-9 of their neighbour in price order count as equal.
void rciIncremental(const std::vector<double>& c, int n, int count, std::span<double> out)
{
    const int span = count + n - 1;
    thread_local std::vector<std::pair<double, int>> order;
    thread_local std::vector<int> slotOf;
    // The whole series is sorted once: a repaint over the same closes, and every period of a
    // sweep (each covers a different span), takes the order from the last call and keeps the
    // bars of its own span, which are then in price order as if sorted alone.
    thread_local std::vector<double> sortedFrom;
    thread_local int u = 0;
    const size_t all = c.empty() ? 0 : c.size() - 1;
    if (sortedFrom.size() != all ||
        (all > 0 && std::memcmp(sortedFrom.data(), c.data() + 1, all * sizeof(double)) != 0)) {
        sortedFrom.clear(); // no stale order should the sort not finish
        order.resize(all);
        for (size_t t = 1; t <= all; ++t)
            order[t - 1] = {c[t], static_cast<int>(t)};
        std::sort(order.begin(), order.end());
        sortedFrom.assign(c.begin() + 1, c.end());
    }
    slotOf.resize(static_cast<size_t>(span) + 1);
    u = 0;
    double previous = 0;
    for (const auto& [value, t] : order) {
        if (t > span)
            continue;
        if (u == 0 || std::fabs(value - previous) > RealEq)
            ++u;
        previous = value;
        slotOf[static_cast<size_t>(t)] = u;
    }
    // Fenwick nodes hold (count, bar-number sum) together; at[] holds them per slot.
    struct Node {
        int64_t cnt = 0, idx = 0;
    };
    thread_local std::vector<Node> tree, at;
    tree.assign(static_cast<size_t>(u) + 1, Node{});
    at.assign(static_cast<size_t>(u) + 1, Node{});
    const auto below = [](int i) {
        Node r;
        for (; i > 0; i -= i & -i) {
            r.cnt += tree[static_cast<size_t>(i)].cnt;
            r.idx += tree[static_cast<size_t>(i)].idx;
        }
        return r;
    };
    const auto add = [](int i, int64_t c, int64_t x) {
        at[static_cast<size_t>(i)].cnt += c;
        at[static_cast<size_t>(i)].idx += x;
        for (; i <= u; i += i & -i) {
            tree[static_cast<size_t>(i)].cnt += c;
            tree[static_cast<size_t>(i)].idx += x;
        }
    };
    int64_t size = 0, sumIdx = 0, T = 0, Q = 0;
    // Sum of the doubled ranks of the values above positions 1 .. l + g.
    const auto aboveRankSum = [](int64_t size, int64_t l, int64_t g) { return (size - l - g) * (l + g + 1 + size); };
    const auto insert = [&](int t) {
        const int v = slotOf[static_cast<size_t>(t)];
        const Node b = below(v - 1), e = at[static_cast<size_t>(v)];
        const int64_t l = b.cnt, g = e.cnt, ie = e.idx;
        const int64_t above = size - l - g, aboveIdx = sumIdx - b.idx - ie;
        T += 2 * aboveIdx + ie + static_cast<int64_t>(t) * (2 * l + g + 2);
        Q += 4 * aboveRankSum(size, l, g) + 4 * above;
        Q += (g + 1) * (2 * l + g + 2) * (2 * l + g + 2) - g * (2 * l + g + 1) * (2 * l + g + 1);
        add(v, 1, t);
        ++size;
        sumIdx += t;
    };
    const auto remove = [&](int t) {
        const int v = slotOf[static_cast<size_t>(t)];
        const Node b = below(v - 1), e = at[static_cast<size_t>(v)];
        const int64_t l = b.cnt, g = e.cnt, ie = e.idx;
        const int64_t above = size - l - g, aboveIdx = sumIdx - b.idx - ie;
        T -= 2 * aboveIdx + (ie - t) + static_cast<int64_t>(t) * (2 * l + g + 1);
        Q += -4 * aboveRankSum(size, l, g) + 4 * above;
        Q += (g - 1) * (2 * l + g) * (2 * l + g) - g * (2 * l + g + 1) * (2 * l + g + 1);
        add(v, -1, -t);
        --size;
        sumIdx -= t;
    };
    const int64_t nn = n;
    const int64_t sumDr2 = nn * (nn + 1) * (2 * nn + 1) / 6;
    const double denom = (static_cast<double>(n) * n - 1.0) * n;
    for (int t = span; t > count; --t)
        insert(t);
    for (int k = count; k >= 1; --k) {
        insert(k);
        const int64_t crossTerm = (k + nn) * nn * (nn + 1) - T; // sum of dr x pr2
        const int64_t d = 4 * sumDr2 - 4 * crossTerm + Q;
        out[k] = 100.0 - 150.0 * static_cast<double>(d) / denom;
        remove(k + n - 1);
    }
}

} // namespace

namespace kernels {
void windowMax(const double* v, int count, int n, std::vector<double>& best)
{
    windowExtremes<true>(v, count, n, best);
}
void windowMin(const double* v, int count, int n, std::vector<double>& best)
{
    windowExtremes<false>(v, count, n, best);
}
} // namespace kernels

void CalcColumns::build(const CalcBars& bars)
{
    count = bars.first ? std::clamp(bars.count, 0, MaxChartBars) : 0;
    const size_t size = static_cast<size_t>(count) + 1;
    for (std::vector<double>* v : {&open, &high, &low, &close, &volume, &adjHigh, &adjLow, &adjClose})
        v->resize(size);
    splitFactor.resize(size);
    splits.clear();
    maxAbsClose = maxAbsVolume = 0;
    double mult = 1.0;
    bool any = false;
    for (int k = 1; k <= count; ++k) {
        const TCalcBar b = bars[k];
        open[k] = b.Open;
        high[k] = b.High;
        low[k] = b.Low;
        close[k] = b.Close;
        volume[k] = b.Volume;
        splitFactor[k] = b.SplitFactor;
        maxAbsClose = std::max(maxAbsClose, std::fabs(static_cast<double>(b.Close)));
        maxAbsVolume = std::max(maxAbsVolume, std::fabs(static_cast<double>(b.Volume)));
        // Raw words until the first split, then raw x the running product of the newer splits.
        adjHigh[k] = any ? b.High * mult : static_cast<double>(b.High);
        adjLow[k] = any ? b.Low * mult : static_cast<double>(b.Low);
        adjClose[k] = any ? b.Close * mult : static_cast<double>(b.Close);
        if (isSplit(b.SplitFactor)) {
            splits.push_back(k);
            mult *= 100000.0 / b.SplitFactor;
            any = true;
        }
    }
}

const CalcColumns& columnsOf(const CalcBars& bars)
{
    if (bars.columns && bars.columns->count >= std::min(bars.count, MaxChartBars))
        return *bars.columns;
    thread_local CalcColumns own;
    own.build(bars);
    return own;
}

double PriceOfKind(const CalcBars& bars, int k, int kind)
{
    switch (kind) {
    case 1:
        return bars.Open(k);
    case 2:
        return bars.High(k);
    case 3:
        return bars.Low(k);
    case 5:
        return (static_cast<double>(bars.High(k)) + bars.Low(k)) / 2.0;
    default:
        return bars.Close(k);
    }
}

double PriceOfKind(const TCalcBar& bar, int kind)
{
    switch (kind) {
    case 1:
        return bar.Open;
    case 2:
        return bar.High;
    case 3:
        return bar.Low;
    case 5:
        return (static_cast<double>(bar.High) + bar.Low) / 2.0;
    default:
        return bar.Close;
    }
}

namespace {

// The sum of a sliding window's start: values of bars top + 1 .. top + n - 1 (the window of bar
// top + 1 without its oldest bar).
inline auto windowSeed(const double* values, int n)
{
    return [values, n](int top) {
        std::array<double, 1> sum{0};
        for (int t = top + 1; t <= top + n - 1; ++t)
            sum[0] += values[t];
        return sum;
    };
}

// o[t] := (price[t] + .. + price[t + n - 1]) / n for t = 1..count.
template <class Divide>
void slideAverage(const double* price, int n, int count, double* o, const Divide& divide)
{
    kernels::slideInChains<1>(count, windowSeed(price, n), [&](auto at, auto& sum) {
        sum[0] += at(price, 0);
        at.put(o, divide(sum[0]));
        sum[0] -= at(price, n - 1);
    });
}

QV_FUSED_BEGIN
// The same windows four bars a step (kernels::scanWindowSums), divided without the divider
// (sums of whole or half numbers below 2^53).
QV_FUSED_BUILD void slideAverageFused(const double* price, int n, int count, double* o)
{
    const kernels::WholeDivide divide(n);
    kernels::scanColumnWindows(price, n, count,
                               [&](int j, const auto& sums) { kernels::fused::writeLanes(o + j, divide(sums[0])); });
}
QV_FUSED_END

QV_FUSED_BEGIN
// The volume deviations four bars a step (kernels::scanWindowSums): sums of whole volumes are
// exact in any order; each lane as volumeDeviation() computes it.
QV_FUSED_BUILD void volumeDeviationFused(const double* vol, int n, int count, double* o)
{
    const double dn = n;
    kernels::scanColumnWindows(vol, n, count, [&](int j, const auto& sums) {
        using T = std::decay_t<decltype(sums[0])>;
        const T volume = kernels::fused::readLanes<T>(vol + j), sum = sums[0];
        if constexpr (std::is_same_v<T, double>) {
            o[j] = volumeDeviation(volume, sum, dn);
        } else {
            const T q = (dn * volume - sum) * 100.0 / sum; // a lane without volume divides by 0 and is replaced
            kernels::fused::writeLanes(o + j, sum == 0 ? T{} : q);
        }
    });
}
QV_FUSED_END

QV_FUSED_BEGIN
// The volume-weighted windows four bars a step (kernels::scanWindowSums): close x volume and
// volume are whole numbers whose sums the caller has checked stay exact.
QV_FUSED_BUILD void vwmaFused(const double* c, const double* vol, int n, int count, double* o)
{
    std::array<double, 2> first{0, 0};
    for (int t = count; t <= count + n - 1; ++t) {
        first[0] += c[t] * vol[t];
        first[1] += vol[t];
    }
    kernels::scanWindowSums<2>(
        1, count, first,
        [&](int j, auto lanes) {
            using T = decltype(lanes);
            const T cj = kernels::fused::readLanes<T>(c + j), vj = kernels::fused::readLanes<T>(vol + j);
            const T cn = kernels::fused::readLanes<T>(c + j + n), vn = kernels::fused::readLanes<T>(vol + j + n);
            return std::array<T, 2>{cj * vj - cn * vn, vj - vn};
        },
        [&](int j, const auto& sums) {
            using T = std::decay_t<decltype(sums[0])>;
            const T close = kernels::fused::readLanes<T>(c + j);
            if constexpr (std::is_same_v<T, double>) {
                o[j] = weightedMean(sums[0], sums[1], close);
            } else {
                const T q = sums[0] / sums[1]; // a lane without volume divides by 0 and is replaced
                kernels::fused::writeLanes(o + j, sums[1] == 0 ? close : q);
            }
        });
}
QV_FUSED_END

} // namespace

int PriceAverage(const CalcBars& bars, int n, int kind, int count, bool clear, std::span<double> out)
{
    if (clear)
        clearSeries(bars, out);
    count = fitCount(bars, count, n, out);
    if (count < 1)
        return 0;
    const int span = count + n - 1;
    const CalcColumns& col = columnsOf(bars);
    const double* src = priceColumn(col, kind);
    // Whole (or half) numbers: every partial sum is exact, so windows without a split inside
    // equal the plain running sum in any order of addition. The divisions of two windows share
    // an instruction while the sums slide (where the processor fuses multiply-adds, they need no
    // divider at all).
    const double* price = src;
    if (!src) {
        std::vector<double>& mid = scratch(0, static_cast<size_t>(span) + 1);
        for (int t = 1; t <= span; ++t)
            mid[t] = (col.high[t] + col.low[t]) / 2.0;
        price = mid.data();
    }
    if (kernels::fusedArithmetic())
        slideAverageFused(price, n, count, out.data());
    else
        slideAverage(price, n, count, out.data(), kernels::PlainDivide(n));
    if (col.noSplitBefore(span))
        return count;
    // Windows with a split inside are added again, re-based at each split.
    splitWindowSums(
        col, [price](int u) { return price[u]; }, n, count, [&](int t, double sum) { out[t] = sum / n; });
    return count;
}

int VolumeAverage(const CalcBars& bars, int n, int count, bool clear, std::span<double> out)
{
    if (clear)
        clearSeries(bars, out);
    count = fitCount(bars, count, n, out);
    if (count < 1)
        return 0;
    // Whole numbers below 2^53: exact sums in doubles.
    const double* v = columnsOf(bars).volume.data();
    if (kernels::fusedArithmetic()) {
        slideAverageFused(v, n, count, out.data());
        return count;
    }
    kernels::exactWindowSums([v](int t) { return v[t]; }, n, count, [&](int k, double sum) { out[k] = sum; });
    kernels::divideAll(out.data(), count, n);
    return count;
}

int VolumeDeviation(const CalcBars& bars, int n, int count, bool clear, std::span<double> out, MinMax* range)
{
    if (clear)
        clearSeries(bars, out);
    count = fitCount(bars, count, n, out);
    if (count < 1)
        return 0;
    // Window sums of whole volumes are exact in doubles, slid in any order.
    const double* vol = columnsOf(bars).volume.data();
    double* o = out.data();
    const double dn = n;
    if (kernels::fusedArithmetic())
        volumeDeviationFused(vol, n, count, o);
    else
        kernels::slideInChains<1>(count, windowSeed(vol, n), [&](auto at, auto& sum) {
            const auto volume = at(vol, 0);
            sum[0] += volume;
            at.put(o, volumeDeviation(volume, sum[0], dn));
            sum[0] -= at(vol, n - 1);
        });
    if (range)
        for (int k = count; k >= 1; --k)
            range->add(o[k]);
    return count;
}

int RciSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out)
{
    if (clear)
        clearSeries(bars, out);
    count = fitCount(bars, count, n, out);
    if (count < 1)
        return 0;
    if (n == 1) {
        for (int k = 1; k <= count; ++k)
            out[k] = 50.0;
        return count;
    }
    rciIncremental(columnsOf(bars).adjClose, n, count, out);
    return count;
}

namespace {

// Clears what clearSeries does except the elements 1..written, which the caller writes.
void clearAround(const CalcBars& bars, std::span<double> out, int written)
{
    const size_t n = std::min(out.size(), static_cast<size_t>(std::clamp(bars.count, 0, MaxChartBars)) + 1);
    if (n > 0)
        out[0] = EmptyValue;
    const size_t from = std::min(n, static_cast<size_t>(std::max(written, 0)) + 1);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(n),
              EmptyValue);
}

// The clearing of a routine that writes every element 1..written (none when written < 1).
void clearUnwritten(const CalcBars& bars, std::span<double> out, int written)
{
    if (written < 1)
        clearSeries(bars, out);
    else
        clearAround(bars, out, written);
}

} // namespace

QV_FUSED_BEGIN
namespace {
QV_FUSED_BUILD void stochasticRatiosFused(const double* c, const double* hh, const double* ll, int count, double* o)
{
    fusedBuild::stochasticRatios<kernels::Quad>(c, hh, ll, count, o);
}
QV_FUSED_BUILD void stochasticSumRatiosFused(const double* c, const double* hh, const double* ll, int m, int count,
                                             double* o)
{
    fusedBuild::stochasticSumRatios<kernels::Quad>(c, hh, ll, m, count, o);
}
QV_FUSED_BUILD void midpointsFused(const double* hh, const double* ll, int count, double* o)
{
    fusedBuild::midpoints<kernels::Quad>(hh, ll, count, o);
}
} // namespace
QV_FUSED_END

int StochasticK(const CalcBars& bars, int n, int count, std::span<double> out, int mode)
{
    count = fitCount(bars, count, n, out);
    if (count < 1) {
        clearSeries(bars, out);
        return 0;
    }
    clearAround(bars, out, count);
    const CalcColumns& col = columnsOf(bars);
    const double *h = col.adjHigh.data(), *l = col.adjLow.data(), *c = col.adjClose.data();
    std::vector<double>&highest = scratch(10, 0), &lowest = scratch(11, 0);
    windowExtremes<true>(h, count, n, highest);
    windowExtremes<false>(l, count, n, lowest);
    // The ratios of every bar at once (they do not wait on each other), then the smoothing.
    if (kernels::fusedArithmetic())
        stochasticRatiosFused(c, highest.data(), lowest.data(), count, out.data());
    else
        plainBuild::stochasticRatios<Pair>(c, highest.data(), lowest.data(), count, out.data());
    if (mode == 1)
        for (int t = count - 1; t >= 1; --t)
            out[t] = (out[t] + 2.0 * out[t + 1]) / 3.0;
    return count;
}

int StochasticD(const CalcBars& bars, int n, int m, int count, std::span<double> out)
{
    if (m < 1 || n > bars.count || m > bars.count) {
        clearSeries(bars, out);
        return 0;
    }
    count = fitCount(bars, count, n + m - 1, out);
    if (count < 1) {
        clearSeries(bars, out);
        return 0;
    }
    clearAround(bars, out, count);
    const int windows = count + m - 1;
    const CalcColumns& col = columnsOf(bars);
    const double *h = col.adjHigh.data(), *l = col.adjLow.data(), *c = col.adjClose.data();
    std::vector<double>&highest = scratch(10, 0), &lowest = scratch(11, 0);
    windowExtremes<true>(h, windows, n, highest);
    windowExtremes<false>(l, windows, n, lowest);
    const double *hh = highest.data(), *ll = lowest.data();
    // Short windows are added in place, every bar at once: each is the plainly added window,
    // whatever the split factors made of the prices.
    const bool fused = kernels::fusedArithmetic();
    if (m <= 8) {
        if (fused)
            stochasticSumRatiosFused(c, hh, ll, m, count, out.data());
        else
            plainBuild::stochasticSumRatios<Pair>(c, hh, ll, m, count, out.data());
        return count;
    }
    // Longer ones slide. Prices adjusted by a split such as 1:3 are fractions off any binary
    // grid, and plain running sums of them keep rounding leftovers (a flat stretch then missed
    // 50); these sums keep none, and whole numbers come out as plain running sums give them.
    const auto terms = [&](int t) { return Pair{c[t] - ll[t], hh[t] - ll[t]}; };
    kernels::SlidingSums sums; // lanes: numerator, denominator
    for (int j = windows; j > count; --j)
        sums.add(terms(j));
    for (int k = count; k >= 1; --k) {
        sums.add(terms(k));
        const Pair v = sums.value();
        out[k] = v[1] == 0 ? 50.0 : v[0] * 100.0 / v[1];
        sums.remove(terms(k + m - 1));
    }
    return count;
}

int MidpointSeries(const CalcBars& bars, int n, int count, std::span<double> out)
{
    count = fitCount(bars, count, n, out);
    if (count < 1)
        return 0;
    const int span = count + n - 1;
    const CalcColumns& col = columnsOf(bars);
    const double *high = col.high.data(), *low = col.low.data();
    int missing = 0;
    for (int t = 1; t <= span; ++t)
        missing |= !(high[t] > 0);
    if (missing) {
        // A bar without a high does not count: it can be neither window extreme.
        constexpr double none = std::numeric_limits<double>::infinity();
        double* h = scratch(0, static_cast<size_t>(span) + 1).data();
        double* l = scratch(1, static_cast<size_t>(span) + 1).data();
        for (int t = 1; t <= span; ++t) {
            const bool counts = high[t] > 0;
            h[t] = counts ? high[t] : -none;
            l[t] = counts ? low[t] : none;
        }
        high = h;
        low = l;
    }
    std::vector<double>&highest = scratch(10, 0), &lowest = scratch(11, 0);
    windowExtremes<true>(high, count, n, highest);
    windowExtremes<false>(low, count, n, lowest);
    if (kernels::fusedArithmetic())
        midpointsFused(highest.data(), lowest.data(), count, out.data());
    else
        plainBuild::midpoints<Pair>(highest.data(), lowest.data(), count, out.data());
    return count;
}

namespace {

// out[k] := the average after bar k, for k = from..1, from e (the average after bar from + 1).
template <bool Fused>
void emaRun(const double* c, double e, double a, int from, double* out)
{
    for (int k = from; k >= 1; --k) {
        e = kernels::emaStep<Fused>(e, a, c[k]);
        out[k] = e;
    }
}

QV_FUSED_BEGIN
QV_FUSED_BUILD void emaRunFused(const double* c, double e, double a, int from, double* out)
{
    emaRun<true>(c, e, a, from, out);
}
QV_FUSED_END

} // namespace

int EmaSeries(const CalcBars& bars, int n, int count, std::span<double> out)
{
    count = std::min({count, bars.count, static_cast<int>(out.size()) - 1, MaxChartBars});
    if (count < 1 || !bars.first)
        return 0;
    if (n < 1 || n > count) {
        for (int k = 1; k <= count; ++k)
            out[k] = 0.0;
        return 0;
    }
    const int valid = count - n + 1;
    for (int k = valid + 1; k <= count; ++k)
        out[k] = 0.0;
    const double* c = columnsOf(bars).close.data();
    double sum = 0; // whole numbers: exact
    for (int k = valid; k <= count; ++k)
        sum += c[k];
    double e = sum / n;
    out[valid] = e;
    const double a = 2.0 / (n + 1);
    if (kernels::fusedArithmetic())
        emaRunFused(c, e, a, valid - 1, out.data());
    else
        emaRun<false>(c, e, a, valid - 1, out.data());
    return valid;
}

int VolumeRatioSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out, MinMax* range)
{
    count = n < 1 || n >= bars.count ? 0 : fitCount(bars, count, n + 1, out);
    if (clear)
        clearUnwritten(bars, out, count);
    if (count < 1)
        return 0;
    int64_t sums[3] = {0, 0, 0}; // 0 unchanged, 1 up, 2 down
    const CalcColumns& col = columnsOf(bars);
    const double *c = col.close.data(), *vol = col.volume.data();
    const auto cls = [&](int m) {
        const double a = c[m], b = c[m + 1];
        return a > b ? 1 : (a < b ? 2 : 0);
    };
    const auto volume = [&](int m) { return static_cast<int64_t>(vol[m]); };
    for (int m = count + 1; m <= count + n - 1; ++m)
        sums[cls(m)] += volume(m);
    for (int k = count; k >= 1; --k) {
        sums[cls(k)] += volume(k);
        const int64_t den = sums[0] + 2 * sums[2];
        const double v =
            den == 0 ? 100.0 : static_cast<double>(sums[0] + 2 * sums[1]) * 100.0 / static_cast<double>(den);
        out[k] = v;
        if (range)
            range->add(v);
        sums[cls(k + n - 1)] -= volume(k + n - 1);
    }
    return count;
}

namespace {

// The relative strength of whole-number moves over windows of n moves, newest window last:
// out[k] from the moves of bars k..k+n-1 (value(m) - value(m + 1)). Only the sum of the move
// sizes slides; the net move of a window is value(k) - value(k + n), so the up and down sums
// are (sum +- net) / 2. All of it is exact in doubles (whole numbers below 2^53), so the
// result is the same double as from separate up and down sums, without a branch per move.
void relativeStrength(const double* v, int n, int count, std::span<double> out)
{
    double sizes = 0;
    for (int m = count; m <= count + n - 1; ++m)
        sizes += std::fabs(v[m] - v[m + 1]);
    for (int k = count;; --k) {
        const double net = v[k] - v[k + n];
        const double up = (sizes + net) * 0.5, down = (sizes - net) * 0.5;
        out[k] = up + down == 0 ? 50.0 : up * 100.0 / (up + down);
        if (k == 1)
            break;
        sizes += std::fabs(v[k - 1] - v[k]) - std::fabs(v[k - 1 + n] - v[k + n]);
    }
}

} // namespace

QV_FUSED_BEGIN
namespace {

// relativeStrength four bars a step: the move sizes in one pass, their window sums by
// kernels::scanWindowSums (whole numbers, so exact in any order: the slid sums), and each
// bar's quotient lane by lane with the scalar steps.
QV_FUSED_BUILD void relativeStrengthFused(const double* v, int n, int count, double* out)
{
    using kernels::Quad;
    double* sizes = scratch(0, static_cast<size_t>(count) + static_cast<size_t>(n) + 1).data();
    kernels::fused::forLanes<Quad>(count + n - 1, [&](int m, auto lanes) {
        using L = decltype(lanes);
        const L d = kernels::fused::readLanes<L>(v + m) - kernels::fused::readLanes<L>(v + m + 1);
        kernels::fused::writeLanes(sizes + m, d < 0 ? -d : d);
    });
    kernels::scanColumnWindows(sizes, n, count, [&](int k, const auto& sums) {
        using L = std::decay_t<decltype(sums[0])>;
        const L net = kernels::fused::readLanes<L>(v + k) - kernels::fused::readLanes<L>(v + k + n);
        const L up = (sums[0] + net) * 0.5, down = (sums[0] - net) * 0.5;
        const L q = up * 100.0 / (up + down); // a lane without moves is replaced
        if constexpr (std::is_same_v<L, double>)
            out[k] = up + down == 0 ? 50.0 : q;
        else
            kernels::fused::writeLanes(out + k, up + down == 0 ? L{} + 50.0 : q);
    });
}

} // namespace
QV_FUSED_END

namespace {

void relativeStrengthOf(const double* v, int n, int count, std::span<double> out)
{
    if (kernels::fusedArithmetic())
        relativeStrengthFused(v, n, count, out.data());
    else
        relativeStrength(v, n, count, out);
}

} // namespace

int RsiSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out)
{
    count = n < 1 || n >= bars.count ? 0 : fitCount(bars, count, n + 1, out);
    if (clear)
        clearUnwritten(bars, out, count);
    if (count < 1)
        return 0;
    relativeStrengthOf(columnsOf(bars).close.data(), n, count, out);
    return count;
}

int VolumeRsiSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out)
{
    count = n < 1 || n >= bars.count ? 0 : fitCount(bars, count, n + 1, out);
    if (clear)
        clearUnwritten(bars, out, count);
    if (count < 1)
        return 0;
    relativeStrengthOf(columnsOf(bars).volume.data(), n, count, out);
    return count;
}

int VwmaSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out)
{
    count = fitCount(bars, count, n, out);
    if (clear)
        clearUnwritten(bars, out, count);
    if (count < 1)
        return 0;
    const int span = count + n - 1;
    const CalcColumns& col = columnsOf(bars);
    const double *c = col.close.data(), *vol = col.volume.data();
    double* o = out.data();
    const auto mean = [c](int t, double weighted, double volumes) { return volumes == 0 ? c[t] : weighted / volumes; };
    if (col.maxAbsClose * col.maxAbsVolume * n < 0x1p53) {
        // Whole numbers whose window sums stay below 2^53: every sum is exact, so the windows
        // slide in any order and only those with a split inside are added again, re-based.
        const auto product = [c, vol](int t) { return c[t] * vol[t]; };
        const auto seed = [&](int top) { // the window of bar top + 1 without its oldest bar
            std::array<double, 2> sums{0, 0};
            for (int t = top + 1; t <= top + n - 1; ++t) {
                sums[0] += c[t] * vol[t];
                sums[1] += vol[t];
            }
            return sums;
        };
        if (kernels::fusedArithmetic() && col.maxAbsClose * col.maxAbsVolume * (n + 8.0) < 0x1p52)
            vwmaFused(c, vol, n, count, o);
        else
            kernels::slideInChains<2>(count, seed, [&](auto at, auto& sums) {
                auto &weighted = sums[0], &volumes = sums[1];
                const auto close = at(c, 0), volume = at(vol, 0);
                weighted += close * volume;
                volumes += volume;
                at.put(o, weightedMean(weighted, volumes, close));
                const auto leaveVolume = at(vol, n - 1);
                weighted -= at(c, n - 1) * leaveVolume;
                volumes -= leaveVolume;
            });
        if (!col.noSplitBefore(span))
            splitWindowSums(col, product, n, count, [&](int t, double weighted) {
                double volumes = 0;
                for (int u = t; u <= t + n - 1; ++u)
                    volumes += vol[u];
                o[t] = mean(t, weighted, volumes);
            });
        return count;
    }
    // Products beyond 2^53: a running sum from the oldest bar, re-based at each split met (from
    // the list rather than a test per bar).
    std::vector<double>& p = scratch(0, static_cast<size_t>(span) + 1);
    for (int t = 1; t <= span; ++t)
        p[t] = c[t] * vol[t];
    const std::vector<int>& splits = col.splits; // newest first
    auto next = std::upper_bound(splits.begin(), splits.end(), span);
    double a = 0;
    int64_t v = 0;
    for (int t = span; t >= 1; --t) {
        if (next != splits.begin() && *(next - 1) == t) {
            --next;
            const double f = col.splitFactor[t] / 100000.0;
            const int last = std::min(t + n - 1, span);
            for (int u = t + 1; u <= last; ++u)
                p[u] /= f;
            a /= f;
        }
        a += p[t];
        v += static_cast<int64_t>(vol[t]);
        if (t <= count) {
            o[t] = v == 0 ? c[t] : a / static_cast<double>(v);
            a -= p[t + n - 1];
            v -= static_cast<int64_t>(vol[t + n - 1]);
        }
    }
    return count;
}

int RocSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out, MinMax* range)
{
    count = fitCount(bars, count, n, out);
    if (clear)
        clearUnwritten(bars, out, count);
    if (count < 1)
        return 0;
    const int span = count + n - 1;
    const CalcColumns& col = columnsOf(bars);
    const double* c = col.close.data();
    // Every window first as if it held no split (a loop that vectorises); the windows across a
    // split then re-base their oldest close, divided by each split met from the oldest on.
    // Two bars a step share one division.
    double* o = out.data();
    int k = 1;
    for (; k < count; k += 2) {
        const Pair base = kernels::loadPair(c + k + n - 1), q = kernels::loadPair(c + k) * 100.0 / base;
        kernels::storePair(o + k, base == 0 ? Pair{EmptyValue, EmptyValue} : q);
    }
    if (k == count) {
        const double base = c[k + n - 1];
        o[k] = base == 0 ? EmptyValue : c[k] * 100.0 / base;
    }
    const std::vector<int>& splits = col.splits; // bars with a split, newest first
    for (size_t i = 0; i < splits.size() && splits[i] < span; ++i) {
        // Windows k..k+n-1 holding split s on one of bars k..k+n-2; those of an older split
        // were done with it already.
        const int lo = std::max(1, splits[i] - n + 2), hi = std::min(count, splits[i]);
        const int from = i > 0 ? std::max(lo, splits[i - 1] + 1) : lo;
        for (int k = from; k <= hi; ++k) {
            const int old = k + n - 1;
            double base = c[old];
            auto first = std::lower_bound(splits.begin(), splits.end(), k);
            auto last = std::lower_bound(splits.begin(), splits.end(), old);
            for (auto it = last; it != first;) {
                --it;
                base /= col.splitFactor[*it] / 100000.0;
            }
            o[k] = base == 0 ? EmptyValue : c[k] * 100.0 / base;
        }
    }
    if (range)
        for (int k = count; k >= 1; --k)
            if (o[k] != EmptyValue)
                range->add(o[k]);
    return count;
}

int FibonacciLevels(const CalcBars& bars, int highKind, int lowKind, int first, int last, bool clear,
                    std::array<double, FibonacciLevelCount>& levels)
{
    if (clear)
        levels.fill(EmptyValue);
    if (!bars.first || first < 1)
        return 0;
    last = std::min(last, bars.count);
    if (last < first)
        return 0;
    // Both series on the basis of bar first.
    const int len = last - first + 1;
    std::vector<double> s1(static_cast<size_t>(len)), s2(static_cast<size_t>(len));
    double mult = 1.0;
    for (int k = first; k <= last; ++k) {
        const double a = PriceOfKind(bars, k, highKind), b = PriceOfKind(bars, k, lowKind);
        s1[k - first] = a == EmptyValue ? EmptyValue : a * mult;
        s2[k - first] = b == EmptyValue ? EmptyValue : b * mult;
        if (isSplit(bars.SplitFactor(k)))
            mult *= 100000.0 / bars.SplitFactor(k);
    }
    int hBar = -1, lBar = -1;
    for (int i = 0; i < len; ++i) {
        const double a = s1[i], b = s2[i];
        if (a != EmptyValue && (hBar < 0 || a > s1[hBar]))
            hBar = i;
        if (b != EmptyValue && (lBar < 0 || b < s2[lBar]))
            lBar = i;
    }
    if (hBar < 0 || lBar < 0)
        return 0;
    const double hv = s1[hBar], lv = s2[lBar];
    const bool rise = bars.Key(first + hBar) > bars.Key(first + lBar);
    const double a = rise ? lv : hv;
    const double b = rise ? hv : lv;
    const int bBar = rise ? hBar : lBar;
    double c = b;
    // The price reached after B against the move from A to B.
    for (int i = 0; i <= bBar; ++i) {
        if (rise) {
            if (s1[i] != EmptyValue && s1[i] < c)
                c = s1[i];
        } else if (s1[i] != EmptyValue && s1[i] > c && s2[i] != EmptyValue) {
            c = s2[i];
        }
    }
    static constexpr double retrace[8] = {1.382, 1.0, 0.764, 0.618, 0.5, 0.382, 0.236, 0.0};
    static constexpr double expand[9] = {0.236, 0.382, 0.5, 0.618, 1.0, 1.382, 1.618, 2.0, 2.618};
    for (int i = 0; i < 8; ++i) {
        const double r = retrace[i];
        levels[i] = r == 1.0 ? a : (r == 0.0 ? b : b - r * (b - a));
    }
    for (int i = 0; i < 9; ++i)
        levels[8 + i] = (b - a) * expand[i] + c;
    return FibonacciLevelCount;
}

namespace {

// o[t] := the deviation of raw[t..t + m - 1] (whole numbers whose sums of squares stay exact)
// for t = 1..count, window t scaled by the factors of the splits newer than it (none when splits
// is empty).
template <class Divide>
void slideSigma(const double* raw, const std::vector<int>& splits, const int32_t* splitFactor, int m, int count,
                double* o, const Divide& divide)
{
    double* scale = nullptr;
    if (!splits.empty()) {
        scale = scratch(4, static_cast<size_t>(count) + 1).data();
        double factor = 1.0;
        int from = 1;
        for (const int sp : splits) {
            const int to = std::min(sp, count);
            std::fill(scale + from, scale + std::max(from, to + 1), factor);
            from = std::max(from, to + 1);
            factor *= 100000.0 / splitFactor[sp];
        }
        std::fill(scale + from, scale + count + 1, factor);
    }
    const auto seed = [&](int top) { // the window of bar top + 1 without its oldest bar
        std::array<double, 2> sums{0, 0};
        for (int t = top + 1; t <= top + m - 1; ++t) {
            sums[0] += raw[t];
            sums[1] += raw[t] * raw[t];
        }
        return sums;
    };
    const double dm = m;
    const auto slide = [&](auto at, auto& sums, auto scaled) {
        auto &sum = sums[0], &squares = sums[1];
        const auto enter = at(raw, 0), leave = at(raw, m - 1);
        sum += enter;
        squares += enter * enter;
        const auto root = rootOrZero(divide(dm * squares - sum * sum));
        if constexpr (decltype(scaled)::value)
            at.put(o, at(scale, 0) * root);
        else
            at.put(o, root);
        sum -= leave;
        squares -= leave * leave;
    };
    if (scale)
        kernels::slideInChains<2>(count, seed, [&](auto at, auto& sums) { slide(at, sums, std::true_type{}); });
    else
        kernels::slideInChains<2>(count, seed, [&](auto at, auto& sums) { slide(at, sums, std::false_type{}); });
}

QV_FUSED_BEGIN
// The same windows four bars a step (kernels::scanWindowSums), divided without the divider
// (whole numbers by a whole divisor, quotients below 2^53 as the caller's bound keeps them): the
// roots are what is left for it. Window k is scaled by the factors of the splits newer than it
// (none when splits is empty).
QV_FUSED_BUILD void slideSigmaFused(const double* raw, const std::vector<int>& splits, const int32_t* splitFactor,
                                    int m, int count, double* o)
{
    const kernels::WholeDivide divide(static_cast<double>(m) * m);
    const double dm = m;
    const auto change = [&](int j, auto lanes) {
        using T = decltype(lanes);
        const T enter = kernels::fused::readLanes<T>(raw + j), leave = kernels::fused::readLanes<T>(raw + j + m);
        return std::array<T, 2>{enter - leave, enter * enter - leave * leave};
    };
    // Each stretch of windows between splits from its oldest window on, with its one factor.
    const auto stretch = [&](int newest, int oldest, double factor) {
        std::array<double, 2> first{0, 0};
        for (int t = oldest; t <= oldest + m - 1; ++t) {
            first[0] += raw[t];
            first[1] += raw[t] * raw[t];
        }
        kernels::scanWindowSums<2>(newest, oldest, first, change, [&](int j, const auto& sums) {
            kernels::fused::writeLanes(o + j, factor * rootOrZero(divide(dm * sums[1] - sums[0] * sums[0])));
        });
    };
    double factor = 1.0;
    int from = 1;
    for (const int sp : splits) {
        if (from > count)
            break;
        stretch(from, std::min(sp, count), factor);
        from = sp + 1;
        factor *= 100000.0 / splitFactor[sp];
    }
    stretch(from, count, factor);
}
QV_FUSED_END

} // namespace

int BollingerSigma(const CalcBars& bars, int m, int count, std::span<double> out)
{
    count = fitCount(bars, count, m, out);
    if (count < 1)
        return 0;
    const int span = count + m - 1;
    const CalcColumns& col = columnsOf(bars);
    const double* c = col.adjClose.data();
    const double mm = static_cast<double>(m) * m;
    if (col.maxAbsClose * col.maxAbsClose * m < 9.0e15) {
        // Whole numbers: exact sums of the raw closes and their squares, slid in any order. A
        // window inside one stretch between splits is that stretch's raw numbers times one
        // factor, so it is scaled at the end; the few windows across a split are summed on the
        // spot. The divisions and roots of two windows share an instruction while the sums slide
        // (where the processor fuses multiply-adds, the divisions need no divider at all).
        const double* raw = col.close.data();
        const std::vector<int>& splits = col.splits; // oldest last
        static const std::vector<int> none;
        const std::vector<int>& newer = col.noSplitBefore(span) ? none : splits;
        if (kernels::fusedArithmetic())
            slideSigmaFused(raw, newer, col.splitFactor.data(), m, count, out.data());
        else
            slideSigma(raw, newer, col.splitFactor.data(), m, count, out.data(), kernels::PlainDivide(mm));
        for (const int sp : splits) {
            if (sp >= span)
                break;
            for (int k = std::max(1, sp - m + 2); k <= std::min(count, sp); ++k) {
                double ws = 0, wq = 0;
                for (int t = k; t <= k + m - 1; ++t) {
                    ws += c[t];
                    wq += c[t] * c[t];
                }
                out[k] = std::sqrt(std::max(0.0, (m * wq - ws * ws) / mm));
            }
        }
        return count;
    }
    // Prices this large have squares beyond exact sums: the sums slide without keeping rounding
    // leftovers, and a window of one price, where the difference of the sums would still leave
    // some rounding, is told by the count of its moves and gets 0.
    const auto terms = [c](int t) { return Pair{c[t], c[t] * c[t]}; };
    kernels::SlidingSums sums; // lanes: closes, squares
    int moves = 0;             // bars of the window whose close differs from the next older bar's
    const auto moved = [c](int t) { return static_cast<int>(c[t] != c[t + 1]); };
    for (int t = span; t > count; --t) {
        sums.add(terms(t));
        if (t < span)
            moves += moved(t);
    }
    for (int k = count; k >= 1; --k) {
        sums.add(terms(k));
        if (m > 1)
            moves += moved(k);
        const Pair v = sums.value();
        out[k] = moves == 0 ? 0.0 : std::sqrt(std::max(0.0, (m * v[1] - v[0] * v[0]) / mm));
        sums.remove(terms(k + m - 1));
        if (m > 1)
            moves -= moved(k + m - 2);
    }
    return count;
}

int SeriesAverage(std::span<const double> src, int m, int count, std::span<double> out)
{
    if (m < 1)
        return 0;
    count = std::min({count, static_cast<int>(src.size()) - m, static_cast<int>(out.size()) - 1});
    if (count < 1)
        return 0;
    // A running sum; it may differ from a re-summed window in the last bits.
    double sum = 0;
    for (int i = count + 1; i <= count + m - 1; ++i)
        sum += src[i];
    for (int j = count; j >= 1; --j) {
        sum += src[j];
        out[j] = sum / m;
        sum -= src[j + m - 1];
    }
    return count;
}

int SlowStochasticD(const CalcBars& bars, int n, int s, int m, int cap, std::span<double> out)
{
    if (n < 1 || s < 1 || m < 1)
        return 0;
    const int d = bars.count + 2 - n - m;
    const int e = std::min(d, cap);
    if (e < 1)
        return 0;
    if (s > d)
        return 0;
    const int r = d >= e + s - 1 ? e + s - 1 : e;
    std::vector<double>& dv = scratch(5, MaxChartBars + 1);
    const int got = StochasticD(bars, n, m, r, dv);
    if (got < r)
        return 0;
    const int f = r - s + 1;
    if (f < 1)
        return 0;
    return SeriesAverage(dv, s, f, out);
}

int PsychologicalSeries(const CalcBars& bars, int n, int count, std::span<double> out)
{
    if (n < 1)
        return 0;
    if (n >= bars.count)
        return 0;
    count = fitCount(bars, count, n + 1, out);
    if (count < 1)
        return 0;
    const auto up = [&](int m) { return bars.Close(m) > bars.Close(m + 1) ? 1 : 0; };
    int ups = 0;
    for (int m = count + 1; m <= count + n - 1; ++m)
        ups += up(m);
    for (int k = count; k >= 1; --k) {
        ups += up(k);
        out[k] = ups * 100.0 / n;
        ups -= up(k + n - 1);
    }
    return count;
}

namespace {

// The loops of MacdSeries from the seeds of its two averages on (e1 after bar from + 1, e2
// after bar w + 1).
struct MacdRun {
    const double* c;
    double a1, a2;
    int from, w, sc, p3;
    double *macd, *signal;
};

template <bool Fused>
void macdRun(const MacdRun& r, double e1, double e2)
{
    const double* c = r.c;
    for (int k = r.from; k > r.w; --k)
        e1 = kernels::emaStep<Fused>(e1, r.a1, c[k]);
    const int plainDown = std::max(r.sc, 0); // bars above it get no signal value
    for (int k = r.w; k > plainDown; --k) {
        e1 = kernels::emaStep<Fused>(e1, r.a1, c[k]);
        e2 = kernels::emaStep<Fused>(e2, r.a2, c[k]);
        r.macd[k] = e1 - e2;
    }
    if (r.sc < 1)
        return;
    // A running sum; it may differ from a re-summed window in the last bits.
    double sum = 0;
    for (int i = r.sc + 1; i <= r.sc + r.p3 - 1; ++i)
        sum += r.macd[i];
    for (int k = r.sc; k >= 1; --k) {
        e1 = kernels::emaStep<Fused>(e1, r.a1, c[k]);
        e2 = kernels::emaStep<Fused>(e2, r.a2, c[k]);
        r.macd[k] = e1 - e2;
        sum += r.macd[k];
        r.signal[k] = sum / r.p3;
        sum -= r.macd[k + r.p3 - 1];
    }
}

QV_FUSED_BEGIN
QV_FUSED_BUILD void macdRunFused(const MacdRun& r, double e1, double e2) { macdRun<true>(r, e1, e2); }
QV_FUSED_END

} // namespace

MacdCounts MacdSeries(const CalcBars& bars, int p1, int p2, int p3, std::span<double> macd, std::span<double> signal)
{
    if (p2 < p1)
        std::swap(p1, p2);
    if (p1 < 1 || p3 < 1 || bars.count - 1 < p2)
        return {};
    const int total = std::min({bars.count, static_cast<int>(macd.size()) - 1, MaxChartBars});
    if (total < 1 || !bars.first || p2 > total)
        return {};
    // The two averages and the signal's running sum are three independent chains: run in one
    // loop they overlap, each with the arithmetic of its own loop (the same doubles).
    const double* c = columnsOf(bars).close.data();
    const auto seed = [&](int n) {
        double sum = 0; // whole numbers: exact
        for (int k = total - n + 1; k <= total; ++k)
            sum += c[k];
        return sum / n;
    };
    const double a1 = 2.0 / (p1 + 1), a2 = 2.0 / (p2 + 1);
    const int w = total - p2; // the newest bar before the long average's seed
    if (w < 1)
        return {};
    const int sc = std::min({w - p3 + 1, static_cast<int>(macd.size()) - p3, static_cast<int>(signal.size()) - 1});
    const MacdRun run{c, a1, a2, total - p1, w, sc, p3, macd.data(), signal.data()};
    if (kernels::fusedArithmetic())
        macdRunFused(run, seed(p1), seed(p2));
    else
        macdRun<false>(run, seed(p1), seed(p2));
    MacdCounts counts;
    counts.count = w;
    counts.signalCount = std::max(sc, 0);
    return counts;
}

namespace {

QV_FUSED_BEGIN
// The same chains four bars a step; one division of each step goes without the divider, which
// takes the other meanwhile.
QV_FUSED_BUILD void slopeWindowsFused(const double* y, int n, int count, double* o)
{
    fusedBuild::slopeWindows<kernels::fused::PlainDivide, kernels::FusedDivide>(
        y, n, count, o,
        [](int c, auto&& seed, auto&& step) { kernels::slideInChains<2, kernels::QuadChains>(c, seed, step); });
}
QV_FUSED_END

// Whether slopeWindows over the adjusted closes of bars 1..last may divide without the divider
// (kernels::FusedDivide): every close finite and, when not 0, between 2^-300 and 2^300, so that
// the numerators are finite and, when not 0, far from the subnormals (none of them -0); the
// bounds from the multipliers of the splits as the columns formed them.
bool slopeDividesFused(const CalcColumns& col, int last)
{
    double mult = 1.0, least = 1.0, most = 1.0;
    for (const int s : col.splits) {
        if (s >= last)
            break;
        mult *= 100000.0 / col.splitFactor[s];
        least = std::min(least, mult);
        most = std::max(most, mult);
    }
    return least >= 0x1p-299 && col.maxAbsClose * most <= 0x1p299;
}

} // namespace

int VectorSlopeSeries(const CalcBars& bars, int n, int count, std::span<double> out)
{
    if (n < 2)
        return 0;
    count = fitCount(bars, count, n, out);
    if (count < 1)
        return 0;
    const CalcColumns& col = columnsOf(bars);
    const double* y = col.adjClose.data();
    if (kernels::fusedArithmetic() && slopeDividesFused(col, count + n - 1))
        slopeWindowsFused(y, n, count, out.data());
    else
        plainBuild::slopeWindows<kernels::PlainDivide, kernels::PlainDivide>(
            y, n, count, out.data(), [](int c, auto&& seed, auto&& step) { kernels::slideInChains<2>(c, seed, step); });
    return count;
}

namespace {

// trunc(x) for x >= 0 without a conversion to a 64-bit integer, so that whole loops vectorise:
// below 2^52, adding and taking away 2^52 gives the nearest integer, one too large when it
// rounded up; larger doubles are whole already.
inline double truncNonNegative(double x)
{
    const double r = (x + 0x1p52) - 0x1p52;
    const double t = r - (r > x ? 1.0 : 0.0);
    return x < 0x1p52 ? t : x;
}

// The moves of bars 1..last, each against the bar before it: true range, plus and minus
// movement. Only selects of values computed on both sides (and no aliasing), so that it vectorises.
void directionalMoves(const double* __restrict h, const double* __restrict l, const double* __restrict c,
                      double* __restrict tr, double* __restrict plus, double* __restrict minus, int last)
{
    for (int k = 1; k <= last; ++k) {
        const double high = h[k], low = l[k], prevClose = c[k + 1];
        tr[k] = (high < prevClose ? prevClose : high) - (prevClose < low ? prevClose : low);
        // The larger positive move counts, a tie counts neither.
        const double u = h[k] - h[k + 1];
        const double d = l[k + 1] - l[k];
        const double u0 = u > 0 ? u : 0.0, d0 = d > 0 ? d : 0.0;
        plus[k] = u > d0 ? u : 0.0;
        minus[k] = d > u0 ? d : 0.0;
    }
}

// The DIs (truncated to two decimals) and DX of the window sums of bars 1..count, every bar at
// once. DX is |+DM - -DM| / (+DM + -DM) of the sums (the percentages' common factor 100 / TR
// cancels); -1 marks a bar without a true range or without movement. A DI percentage just
// below a whole hundredth may have been rounded below it (57 / 100 x 10000 gives 5699.999...):
// such a bar gets -1 as its +DI, to be divided again exactly. Returns whether any bar got a
// mark (a -1, or no true range).
bool directionalRatios(const double* __restrict sTr, const double* __restrict sPlus, const double* __restrict sMinus,
                       double* __restrict plusDi, double* __restrict minusDi, double* __restrict dx, int count)
{
    int marked = 0;
    for (int k = 1; k <= count; ++k) {
        const double st = sTr[k], sp = sPlus[k], sm = sMinus[k];
        const double range = st == 0 ? 1.0 : st;
        const double up = sp / range * 10000.0, down = sm / range * 10000.0;
        const double tu = truncNonNegative(up), td = truncNonNegative(down);
        // A quotient off a whole number is at least 1 / st away from it, far beyond the rounding
        // below 2^36; one on it can only have been rounded down.
        const double below = std::min(tu + 1.0 - up, td + 1.0 - down);
        const bool redo = below < 1e-6 || st >= 0x1p36;
        plusDi[k] = redo ? -1.0 : tu / 100.0;
        minusDi[k] = td / 100.0;
        const double num = std::fabs(sp - sm), den = sp + sm;
        const double ratio = num / (den == 0 ? 1.0 : den);
        dx[k] = st == 0 || den == 0 ? -1.0 : ratio;
        marked |= redo | (st == 0) | (den == 0);
    }
    return marked != 0;
}

// floor(10000 s / st) / 100 for whole 0 <= s, 0 < st below 2^47, exactly.
double exactHundredths(double s, double st)
{
    const int64_t num = static_cast<int64_t>(s) * 10000, den = static_cast<int64_t>(st);
    return static_cast<double>(num / den) / 100.0;
}

// A whole number of any size, in 64-bit limbs (least significant first), for the rare means
// that need exact rational sums.
struct BigWhole {
    std::vector<uint64_t> limb;
    explicit BigWhole(uint64_t v = 0) { limb.push_back(v); }
    void mul(uint64_t m)
    {
        unsigned __int128 carry = 0;
        for (uint64_t& l : limb) {
            carry += static_cast<unsigned __int128>(l) * m;
            l = static_cast<uint64_t>(carry);
            carry >>= 64;
        }
        if (carry)
            limb.push_back(static_cast<uint64_t>(carry));
    }
    void add(const BigWhole& o)
    {
        limb.resize(std::max(limb.size(), o.limb.size()) + 1, 0);
        unsigned __int128 carry = 0;
        for (size_t i = 0; i < limb.size(); ++i) {
            carry += static_cast<unsigned __int128>(limb[i]) + (i < o.limb.size() ? o.limb[i] : 0);
            limb[i] = static_cast<uint64_t>(carry);
            carry >>= 64;
        }
        trim();
    }
    // Divides by d and returns the remainder.
    uint64_t div(uint64_t d)
    {
        unsigned __int128 rem = 0;
        for (size_t i = limb.size(); i-- > 0;) {
            rem = (rem << 64) | limb[i];
            limb[i] = static_cast<uint64_t>(rem / d);
            rem %= d;
        }
        trim();
        return static_cast<uint64_t>(rem);
    }
    uint64_t mod(uint64_t d) const
    {
        BigWhole c = *this;
        return c.div(d);
    }
    void trim()
    {
        while (limb.size() > 1 && limb.back() == 0)
            limb.pop_back();
    }
    friend bool operator<(const BigWhole& a, const BigWhole& b)
    {
        if (a.limb.size() != b.limb.size())
            return a.limb.size() < b.limb.size();
        return std::lexicographical_compare(a.limb.rbegin(), a.limb.rend(), b.limb.rbegin(), b.limb.rend());
    }
};

// Whether 10000 x the exact sum of the DX fractions of bars from..to reaches `target`, by one
// exact rational sum (terms of equal denominators added first). A bar without its own DX
// repeats the one of the next older bar that has one, and 50 % before any.
bool exactSumReaches(const double* sTr, const double* sPlus, const double* sMinus, int from, int to, int last,
                     uint64_t target)
{
    std::vector<std::pair<uint64_t, uint64_t>> terms; // (denominator, numerator) in lowest terms
    for (int t = from; t <= to; ++t) {
        int u = t; // the bar whose DX bar t repeats
        while (u <= last && (sTr[u] == 0 || sPlus[u] + sMinus[u] == 0))
            ++u;
        const uint64_t sp = u <= last ? static_cast<uint64_t>(sPlus[u]) : 1,
                       sm = u <= last ? static_cast<uint64_t>(sMinus[u]) : 0;
        const uint64_t p = sp > sm ? sp - sm : sm - sp, q = u <= last ? sp + sm : 2; // 50 % before any movement
        if (p == 0)
            continue;
        const uint64_t g = std::gcd(p, q);
        terms.emplace_back(q / g, p / g);
    }
    std::sort(terms.begin(), terms.end());
    BigWhole n(0), d(1); // the sum n / d
    for (size_t i = 0; i < terms.size();) {
        const uint64_t q = terms[i].first;
        uint64_t p = 0; // below 2^63: at most 2^15 numerators of at most 2^48
        for (; i < terms.size() && terms[i].first == q; ++i)
            p += terms[i].second;
        const uint64_t g = std::gcd(d.mod(q), q);
        BigWhole dg = d;
        dg.div(g);
        dg.mul(p);    // p d / g
        n.mul(q / g); // n q / g
        n.add(dg);
        d.mul(q / g);
    }
    n.mul(10000);
    d.mul(target);
    return !(n < d);
}

// The ADX truncation of a window sum w (of a DX values): trunc(w x 10000 / a) / 100, or -1
// for a mean within slack of a hundredth.
[[gnu::always_inline]] inline double adxTruncation(double w, double perWindow, double slack)
{
    const double t = w * perWindow, whole = truncNonNegative(t);
    return std::min(t - whole, whole + 1 - t) < slack ? -1.0 : whole / 100.0;
}

} // namespace

QV_FUSED_BEGIN
namespace {

// adxTruncation of four window sums, lane by lane the same steps.
[[gnu::always_inline]] inline kernels::Quad adxTruncation(kernels::Quad w, double perWindow, double slack)
{
    using T = kernels::Quad;
    const T t = w * perWindow;
    constexpr double big = 0x1p52;
    const T r = (t + big) - big;
    const T whole = t < big ? (r > t ? r - 1.0 : r) : t;
    const T below = t - whole, above = whole + 1.0 - t;
    const T gap = below < above ? below : above;
    return gap < slack ? T{} - 1.0 : whole / 100.0;
}

QV_FUSED_BUILD void directionalMovesFused(const double* __restrict h, const double* __restrict l,
                                          const double* __restrict c, double* __restrict tr, double* __restrict plus,
                                          double* __restrict minus, int last)
{
    directionalMoves(h, l, c, tr, plus, minus, last);
}

// The three window sums of f moves, four bars a step (kernels::scanWindowSums): whole numbers
// below 2^33, so every sum is exact.
QV_FUSED_BUILD void directionalSumsFused(const double* tr, const double* plus, const double* minus, int f, int n,
                                         double* st, double* sp, double* sm)
{
    std::array<double, 3> first{0, 0, 0};
    for (int t = n; t <= n + f - 1; ++t) {
        first[0] += tr[t];
        first[1] += plus[t];
        first[2] += minus[t];
    }
    kernels::scanWindowSums<3>(
        1, n, first,
        [&](int j, auto lanes) {
            using T = decltype(lanes);
            const auto change = [&](const double* v) {
                return kernels::fused::readLanes<T>(v + j) - kernels::fused::readLanes<T>(v + j + f);
            };
            return std::array<T, 3>{change(tr), change(plus), change(minus)};
        },
        [&](int j, const auto& sums) {
            kernels::fused::writeLanes(st + j, sums[0]);
            kernels::fused::writeLanes(sp + j, sums[1]);
            kernels::fused::writeLanes(sm + j, sums[2]);
        });
}

QV_FUSED_BUILD bool directionalRatiosFused(const double* __restrict sTr, const double* __restrict sPlus,
                                           const double* __restrict sMinus, double* __restrict plusDi,
                                           double* __restrict minusDi, double* __restrict dx, int count)
{
    return directionalRatios(sTr, sPlus, sMinus, plusDi, minusDi, dx, count);
}

// The newest bar at or below k with a mark of directionalRatios (a -1, or no true range), or 0
// for none; four bars a step until a block holds one.
QV_FUSED_BUILD int lastMarkedFused(const double* plusDi, const double* st, const double* dx, int k)
{
    using kernels::Quad;
    for (; k >= 4; k -= 4) {
        const Quad p = kernels::fused::readLanes<Quad>(plusDi + k - 3), s = kernels::fused::readLanes<Quad>(st + k - 3),
                   x = kernels::fused::readLanes<Quad>(dx + k - 3);
        const auto mark = (p < 0) | (s == 0) | (x < 0);
        if ((mark[0] | mark[1] | mark[2] | mark[3]) != 0)
            break;
    }
    for (; k >= 1; --k)
        if (plusDi[k] < 0 || st[k] == 0 || dx[k] < 0)
            return k;
    return 0;
}

// The ADX windows of a DX values four bars a step, each truncated as it comes. The sums are
// rounded (DX values are fractions), differently from the running sum of the plain build but
// within the same slack, and the truncations decided within it are exact in both. Returns
// whether any window is left to decide exactly (a -1).
QV_FUSED_BUILD bool adxWindowsFused(const double* dx, int a, int count, double perWindow, double slack, double* adx)
{
    kernels::Quad open{};
    bool one = false;
    kernels::scanColumnWindows(dx, a, count, [&](int j, const auto& sums) {
        const auto v = adxTruncation(sums[0], perWindow, slack);
        kernels::fused::writeLanes(adx + j, v);
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>)
            one = one || !(v >= 0);
        else
            open = open < v ? open : v;
    });
    return one || !(open[0] >= 0 && open[1] >= 0 && open[2] >= 0 && open[3] >= 0);
}

} // namespace
QV_FUSED_END

namespace {

// The plain method's DIs and ADX for the bars K = 1 .. barCount - f, each from the moves of
// bars K .. K + f - 1. In passes: the moves, their window sums, the divisions of every bar at
// once (they do not wait on each other), then in bar order the rare bars without a true range
// or without movement, the ADX windows, and last the ADX's truncations. The moves are whole
// numbers below 2^33, so every sum is exact in doubles and equals the 64-bit integer sum.
void plainDirectionalMovement(const CalcBars& bars, int barCount, int f, int a, DmiSeries& out)
{
    const int n = barCount - f;
    if (n < 1)
        return;
    const bool fused = kernels::fusedArithmetic();
    const CalcColumns& col = columnsOf(bars);
    thread_local std::vector<double> tr, plus, minus, sTr, sPlus, sMinus, dxv, sums;
    for (std::vector<double>* v : {&tr, &plus, &minus})
        v->resize(static_cast<size_t>(barCount));
    for (std::vector<double>* v : {&sTr, &sPlus, &sMinus, &dxv, &sums})
        v->resize(static_cast<size_t>(n) + 1);
    double *mt = tr.data(), *mp = plus.data(), *mm = minus.data();
    double *st = sTr.data(), *sp = sPlus.data(), *sm = sMinus.data();
    double *plusDi = out.plusDi.data(), *minusDi = out.minusDi.data(), *dx = dxv.data();
    bool marked;
    if (fused) {
        directionalMovesFused(col.high.data(), col.low.data(), col.close.data(), mt, mp, mm, barCount - 1);
        directionalSumsFused(mt, mp, mm, f, n, st, sp, sm);
        marked = directionalRatiosFused(st, sp, sm, plusDi, minusDi, dx, n);
    } else {
        directionalMoves(col.high.data(), col.low.data(), col.close.data(), mt, mp, mm, barCount - 1);
        kernels::exactWindowSums([mt](int t) { return mt[t]; }, f, n, [st](int t, double v) { st[t] = v; });
        kernels::exactWindowSums([mp](int t) { return mp[t]; }, f, n, [sp](int t, double v) { sp[t] = v; });
        kernels::exactWindowSums([mm](int t) { return mm[t]; }, f, n, [sm](int t, double v) { sm[t] = v; });
        marked = directionalRatios(st, sp, sm, plusDi, minusDi, dx, n);
    }
    // In bar order: bars without a true range take the previous DIs (50 each when both were 0),
    // and with the previous percentages the previous DX; bars without movement take the previous
    // DX too (50 % before any). Such bars and DIs to divide again exactly are rare: a bar is
    // looked at only when one of its marks says so.
    const auto lastMarked = [&](int k) {
        if (fused)
            return lastMarkedFused(plusDi, st, dx, k);
        while (k >= 1 && !(plusDi[k] < 0 || st[k] == 0 || dx[k] < 0))
            --k;
        return k;
    };
    for (int k = marked ? lastMarked(n) : 0; k >= 1; k = lastMarked(k - 1)) {
        if (plusDi[k] < 0 && st[k] != 0) {
            plusDi[k] = exactHundredths(sp[k], st[k]);
            minusDi[k] = exactHundredths(sm[k], st[k]);
        }
        if (st[k] == 0) {
            const bool carry = k < n && (plusDi[k + 1] != 0 || minusDi[k + 1] != 0);
            plusDi[k] = carry ? plusDi[k + 1] : 50.0;
            minusDi[k] = carry ? minusDi[k + 1] : 50.0;
        }
        if (dx[k] < 0)
            dx[k] = k < n ? dx[k + 1] : 0.5;
    }
    // The ADX is trunc(mean x 10000) / 100 of the exact mean. The windows slide double sums:
    // each step adds rounded differences (each DX is within 2^-54 of its fraction), so after m
    // bars the sum is within m (a + 4) 2^-53 plus the first window's a^2 2^-53 of the exact one,
    // and 10000 x the mean within `slack`. Only a mean that close to a whole hundredth (in
    // practice exactly on it) is decided by an exact rational sum of its window.
    const double slack = (n + a + 16.0) * 10000.0 * 0x1p-49;
    const int adxCount = a <= n ? n - a + 1 : 0;
    const double perWindow = 10000.0 / a;
    double* adx = out.adx.data();
    bool undecided = true;
    if (fused) {
        undecided = adxWindowsFused(dx, a, adxCount, perWindow, slack, adx);
    } else {
        double* w = sums.data();
        double sum = 0;
        for (int k = n; k >= 1; --k) {
            sum += a <= n - k ? dx[k] - dx[k + a] : dx[k];
            w[k] = sum;
        }
        for (int k = 1; k <= adxCount; ++k)
            adx[k] = adxTruncation(w[k], perWindow, slack);
    }
    for (int k = 1; undecided && k <= adxCount; ++k) {
        if (adx[k] >= 0)
            continue;
        double w = 0; // the window's sum, rounded as above
        if (fused)
            for (int t = k; t <= k + a - 1; ++t)
                w += dx[t];
        else
            w = sums[k];
        const double t = w * perWindow, whole = truncNonNegative(t);
        const double cut = t - whole < slack ? whole : whole + 1; // the hundredth it lies next to
        const uint64_t target = static_cast<uint64_t>(cut) * static_cast<uint64_t>(a);
        adx[k] = (exactSumReaches(st, sp, sm, k, k + a - 1, n, target) ? cut : cut - 1) / 100.0;
    }
}

} // namespace

bool DirectionalMovement(const CalcBars& bars, int f, int a, int r, bool modified, int cap, DmiSeries& out)
{
    const int barCount = std::min(bars.count, MaxChartBars);
    out.diCount = out.adxCount = out.adxrCount = 0;
    // As clearSeries: only the elements of the bars given are reset, and of those only the
    // ones the plain method does not write.
    const int bars0 = std::max(barCount, 0);
    const auto clear = [bars0](Series& v, int written) {
        if (v.size() != static_cast<size_t>(MaxChartBars) + 1) {
            v.assign(MaxChartBars + 1, EmptyValue);
            return;
        }
        v[0] = EmptyValue;
        std::fill(v.begin() + std::clamp(written, 0, bars0) + 1, v.begin() + bars0 + 1, EmptyValue);
    };
    const bool valid = f >= 1 && a >= 1 && barCount >= f && bars.first;
    // Periods come from user-edited sets: nothing is subtracted from an invalid one.
    int s = valid ? barCount - f : 0;
    if (valid && static_cast<int64_t>(barCount) - cap >= f)
        s = cap;
    const bool plain = valid && !modified && s >= 1;
    const int diWritten = plain ? barCount - f : 0;
    clear(out.plusDi, diWritten);
    clear(out.minusDi, diWritten);
    clear(out.adx, plain ? static_cast<int>(std::max<int64_t>(static_cast<int64_t>(diWritten) - a + 1, 0)) : 0);
    clear(out.adxr, 0);
    if (!valid || s < 1)
        return false;
    out.diCount = s;
    // Wide arithmetic: the periods come from user-edited sets.
    const int64_t left = static_cast<int64_t>(barCount) - f - a;
    out.adxCount = static_cast<int>(left < s ? s - static_cast<int64_t>(a) : s);
    out.adxrCount = static_cast<int>(std::max<int64_t>(left - r < s ? s - static_cast<int64_t>(a) - r + 1 : s, 0));
    out.adxCount = std::max(out.adxCount, 0);

    if (!modified) {
        plainDirectionalMovement(bars, barCount, f, a, out);
    } else {
        double prevPlus = 0, prevMinus = 0; // previous DIs
        double lastDx = 0;
        bool haveDx = false;
        int dxCount = 0;
        double dxSum = 0; // the first a DX values
        double adxPrev = 0;
        // Wilder smoothing state.
        double zTr = 0, zPlus = 0, zMinus = 0;
        const double keep = static_cast<double>(f - 1) / f;
        for (int j = 1; j <= barCount - 1; ++j) {
            const int k = barCount - j;
            const int64_t high = bars.High(k), low = bars.Low(k);
            const int64_t prevHigh = bars.High(k + 1), prevLow = bars.Low(k + 1), prevClose = bars.Close(k + 1);
            const int64_t tr = std::max(high, prevClose) - std::min(low, prevClose);
            const int64_t u = high - prevHigh;
            const int64_t d = prevLow - low;
            const int64_t plus = (u > 0 && u > d) ? u : 0;
            const int64_t minus = (d > 0 && d > u) ? d : 0;
            if (j < f) {
                zTr += tr;
                zPlus += plus;
                zMinus += minus;
                continue;
            }
            zTr = tr + keep * zTr;
            zPlus = plus + keep * zPlus;
            zMinus = minus + keep * zMinus;
            double diPlus = 0, diMinus = 0;
            if (zTr != 0) {
                diPlus = zPlus / zTr * 100.0;
                diMinus = zMinus / zTr * 100.0;
            } else if (prevPlus != 0 || prevMinus != 0) {
                diPlus = prevPlus;
                diMinus = prevMinus;
            } else {
                diPlus = diMinus = 50.0;
            }
            double dx = 0;
            if (diPlus + diMinus != 0) {
                dx = std::fabs(diPlus - diMinus) / (diPlus + diMinus) * 100.0;
                lastDx = dx;
                haveDx = true;
            } else {
                dx = haveDx ? lastDx : 50.0;
            }
            ++dxCount;
            if (dxCount <= a) {
                dxSum += dx;
            } else {
                adxPrev = dxCount == a + 1 ? (dx + (a - 1) * (dxSum / a)) / a : (dx + (a - 1) * adxPrev) / a;
                out.adx[k] = adxPrev;
            }
            out.plusDi[k] = diPlus;
            out.minusDi[k] = diMinus;
            prevPlus = diPlus;
            prevMinus = diMinus;
        }
    }
    if (r > 1)
        for (int k = 1; k <= out.adxrCount; ++k)
            out.adxr[k] = (out.adx[k] + out.adx[k + r - 1]) / 2.0;
    return true;
}

MinMax DmiPaneRange(const DmiSeries& d, bool drawAdx, bool drawAdxr)
{
    MinMax r;
    const auto take = [&r](const Series& s, int count) {
        for (int k = 1; k <= count && k < static_cast<int>(s.size()); ++k)
            if (s[k] != EmptyValue)
                r.add(s[k]);
    };
    take(d.plusDi, d.diCount);
    take(d.minusDi, d.diCount);
    if (drawAdx)
        take(d.adx, d.adxCount);
    if (drawAdxr)
        take(d.adxr, d.adxrCount);
    const bool over50 = r.max > 50;
    r.min = -5;
    r.max = over50 ? r.max + (r.max + 5) * 0.05 : 55;
    return r;
}

bool ParabolicSar(const CalcBars& bars, int afStart, int afStep, SarSeries& out)
{
    const int barCount = std::min(bars.count, MaxChartBars);
    out.count = 0;
    if (out.sar.size() != static_cast<size_t>(MaxChartBars) + 1)
        out.sar.assign(MaxChartBars + 1, EmptyValue);
    if (out.rising.size() != static_cast<size_t>(MaxChartBars) + 1)
        out.rising.assign(MaxChartBars + 1, 0);
    // As clearSeries: only the elements of the bars given are reset, and of those only the ones
    // not written below.
    const bool drawn = barCount >= 5 && bars.first;
    const int bars0 = std::max(barCount, 0);
    const int written = drawn ? barCount - 3 : 0;
    out.sar[0] = EmptyValue;
    out.rising[0] = 0;
    std::fill(out.sar.begin() + written + 1, out.sar.begin() + bars0 + 1, EmptyValue);
    std::fill(out.rising.begin() + written + 1, out.rising.begin() + bars0 + 1, 0);
    if (!drawn)
        return false;
    // Prices are whole numbers, exact as doubles; the stop stays in a register from bar to bar.
    const CalcColumns& col = columnsOf(bars);
    const double *high = col.high.data(), *low = col.low.data();
    double* sarOut = out.sar.data();
    uint8_t* risingOut = out.rising.data();
    const double af0 = afStart / 1000.0, step = afStep / 1000.0;
    double ep = std::max({high[barCount], high[barCount - 1], high[barCount - 2], high[barCount - 3]});
    double sar = std::min({low[barCount], low[barCount - 1], low[barCount - 2], low[barCount - 3]});
    sarOut[barCount - 3] = sar;
    risingOut[barCount - 3] = 1;
    bool rising = true;
    double af = af0;
    // The extremes of the bars since the last reversal (the first one: the four oldest).
    double lowest = sar, highest = ep;
    // One loop per direction, so that the only branch left in a loop is the reversal: a new
    // extreme is taken without a branch (af + step * 0 is af, af being positive).
    int j = barCount - 4;
    while (j >= 1) {
        if (rising) {
            for (; j >= 1; --j) {
                sar = sar + af * (ep - sar);
                const double h = high[j], l = low[j];
                highest = std::max(highest, h);
                if (l < sar) {
                    sar = highest;
                    ep = l;
                    af = af0;
                    lowest = l;
                    highest = h;
                    rising = false;
                    sarOut[j] = sar;
                    risingOut[j] = 0;
                    --j;
                    break;
                }
                const bool further = h > ep;
                ep = std::max(ep, h);
                af = af + step * static_cast<double>(further);
                sarOut[j] = sar;
                risingOut[j] = 1;
            }
        } else {
            for (; j >= 1; --j) {
                sar = sar + af * (ep - sar);
                const double h = high[j], l = low[j];
                lowest = std::min(lowest, l);
                if (h > sar) {
                    // The stop moves to the extreme since the last reversal.
                    sar = lowest;
                    ep = h;
                    af = af0;
                    lowest = l;
                    highest = h;
                    rising = true;
                    sarOut[j] = sar;
                    risingOut[j] = 1;
                    --j;
                    break;
                }
                const bool further = l < ep;
                ep = std::min(ep, l);
                af = af + step * static_cast<double>(further);
                sarOut[j] = sar;
                risingOut[j] = 0;
            }
        }
    }
    out.count = barCount - 3;
    out.lastAf = af;
    out.lastEp = ep;
    return true;
}

int VolumeBandWidth(double span)
{
    struct Row {
        double above;
        int step;
    };
    static constexpr Row rows[] = {
        {5000000, 1000000}, {2000000, 500000}, {1000000, 200000}, {500000, 100000}, {200000, 50000}, {100000, 20000},
        {50000, 10000},     {20000, 5000},     {10000, 2500},     {5000, 1000},     {2000, 500},     {1000, 250},
        {600, 200},         {300, 100},        {100, 50},         {50, 25},         {20, 10},
    };
    int step = 5;
    for (const Row& r : rows)
        if (span > r.above) {
            step = r.step;
            break;
        }
    const int width = (step == 200000 || step == 20000 || step == 200) ? step / 4 : step / 5;
    return std::min(width, 200000);
}

VolumeBands VolumeByPrice(const CalcBars& bars, int n, int bandWidth)
{
    VolumeBands v;
    n = std::min(n, bars.count);
    if (n < 1 || bandWidth < 1 || !bars.first)
        return v;
    int64_t lowest = bars.Close(1);
    for (int k = 2; k <= n; ++k)
        lowest = std::min<int64_t>(lowest, bars.Close(k));
    v.base = lowest / bandWidth * bandWidth;
    for (int k = n; k >= 1; --k) {
        const int64_t band = (bars.Close(k) - v.base) / bandWidth;
        if (band < 0 || band > 100) {
            v.inRange = false;
            return v;
        }
        v.total[band] += bars.Volume(k);
        v.highest = std::max(v.highest, static_cast<int>(band));
        v.largest = std::max(v.largest, v.total[band]);
    }
    return v;
}

} // namespace qv
