#include "chart/calc/QVCalc2.h"

#include "chart/calc/CalcKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

bool split(int32_t s) { return s != NoSplit && s > 0; }
int32_t roundHalfEven(double v) { return std::isfinite(v) ? static_cast<int32_t>(NearestEven(v)) : 0; }

int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

bool fits(std::span<double> out, int count) { return count >= 1 && static_cast<size_t>(count) < out.size(); }

using kernels::scratch;

// Closes on the basis of the oldest bar: the factor changes after each split bar. Written
// into the per-thread buffer of slot 12. Between two splits the factor stays, so each stretch
// is one loop that vectorises.
const std::vector<double>& closesOnOldestBasis(const CalcBars& bars, int span)
{
    std::vector<double>& c = scratch(12, static_cast<size_t>(span) + 2);
    const CalcColumns& col = columnsOf(bars);
    c[static_cast<size_t>(span) + 1] = 0.0;
    const double* close = col.close.data();
    double f = 1.0;
    int oldest = span;                                                // the oldest bar not yet written
    for (auto s = col.splits.rbegin(); s != col.splits.rend(); ++s) { // oldest split first
        if (*s > span)
            continue;
        for (int k = *s; k <= oldest; ++k)
            c[k] = close[k] * f;
        f *= 100000.0 / col.splitFactor[*s];
        oldest = *s - 1;
    }
    for (int k = 1; k <= oldest; ++k)
        c[k] = close[k] * f;
    return c;
}

// Running sums over m of the columns src[i][j..j+m-1] for j = count..1 into emit(j, sums);
// they may differ from re-summed windows in the last bits. The columns' chains run side by side.
template <size_t K, class Emit>
void runningSums(const std::array<const double*, K>& src, int m, int count, Emit&& emit)
{
    std::array<double, K> sum{};
    for (size_t i = 0; i < K; ++i)
        for (int t = count + 1; t <= count + m - 1; ++t)
            sum[i] += src[i][t];
    for (int j = count; j >= 1; --j) {
        for (size_t i = 0; i < K; ++i)
            sum[i] += src[i][j];
        emit(j, sum);
        for (size_t i = 0; i < K; ++i)
            sum[i] -= src[i][j + m - 1];
    }
}

using kernels::Pair;
using PairMask = decltype(Pair{} < Pair{});

// The lane-wise |v| and the sign of s on the magnitude m, by the bits.
Pair magnitude(Pair v) { return (Pair)((PairMask)v & ~(PairMask)Pair{-0.0, -0.0}); }
Pair withSign(Pair m, Pair s) { return (Pair)((PairMask)m | ((PairMask)s & (PairMask)Pair{-0.0, -0.0})); }

// (S == L || L == 0) ? 0 : (S - L) x 100 / L, lane by lane alike.
double deviation(double S, double L) { return (S == L || L == 0) ? 0.0 : (S - L) * 100 / L; }
Pair deviation(Pair S, Pair L)
{
    const Pair d = (S - L) * 100 / L;
    return ((S == L) | (L == 0)) ? Pair{0, 0} : d;
}

// Whether the prices divided by f, and their ratios, stay far inside the normal doubles.
bool tameDivisor(double f) { return f > 0x1p-200 && f < 0x1p200; }

// The mean of n whole prices rounded half to even as the int32 it was stored as.
double roundedMean(double sum, int n) { return roundHalfEven(sum / n); }
// The mean of int32 closes lies between two int32 values, so it is finite and rounds into the
// int32 range: the round trip through int32 only turns -0 into +0, which adding +0 does too.
Pair roundedMean(Pair sum, int n)
{
    const Pair q = sum / n, a = magnitude(q);
    constexpr double big = 0x1p52;
    return withSign((a + big) - big, q) + 0.0;
}

// The whole volume quotient truncated toward zero. |vol| < 2^53, and the rounded double
// quotient never reaches the next integer (vol / n times n stays below 2^53).
double volumeQuotient(double vol, int n) { return static_cast<double>(static_cast<int64_t>(vol / n)); }
Pair volumeQuotient(Pair vol, int n)
{
    const Pair q = vol / n, a = magnitude(q);
    constexpr double big = 0x1p52;
    const Pair nearest = (a + big) - big; // a < 2^47: the nearest whole number
    const Pair down = (nearest > a) ? nearest - 1 : nearest;
    return withSign(down, q) + 0.0;
}

// The Coppock curve's rates of change and their weighted windows (see CoppockCurve), the rates
// lanes of T at a time (the divider bounds them, however wide); divide(w) is w / weight.
template <class T, class Divide>
void coppockLines(const double* m, int n, int count, double* r, double* o, const Divide& divide)
{
    const int rocs = count + n - 1;
    // The change is computed for every bar and dropped where a price is 0.
    kernels::forLanes<T>(rocs, [&](int k, auto lanes) {
        using L = decltype(lanes);
        const L a = kernels::readLanes<L>(m + k), b = kernels::readLanes<L>(m + k + n);
        const L change = (a / b - 1) * 100;
        kernels::writeLanes(r + k, ((a == 0) | (b == 0)) ? lanes : change);
    });
    r[rocs + 1] = 0.0;
    // Weighted window sums slid from bar to bar: W(k) = W(k+1) - S(k+1) + n roc(k), with S
    // the plain window sum; they may differ from re-summed windows in the last bits.
    // Seed: W(top) - n roc(top) and S(top) - roc(top), the window of bar top + 1 without its
    // oldest element.
    const auto seed = [&](int top) {
        std::array<double, 2> ws{0, 0};
        for (int v = 1; v <= n - 1; ++v) {
            ws[0] += (n - v) * r[top + v];
            ws[1] += r[top + v];
        }
        return ws;
    };
    kernels::slideInChains<2>(count, seed, [&](auto at, auto& ws) {
        auto &w = ws[0], &sum = ws[1];
        const auto enter = at(r, 0);
        w += n * enter;
        sum += enter;
        at.put(o, divide(w));
        w -= sum;
        sum -= at(r, n - 1);
    });
}

// The routines written once for any lanes: this copy for the plain builds, one more for the
// fused builds below.
namespace plainBuild {
namespace simd = kernels;
#include "chart/calc/QVCalc2Lanes.inc"
} // namespace plainBuild

} // namespace

QV_FUSED_BEGIN
namespace {

namespace fusedBuild {
namespace simd = kernels::fused;
#include "chart/calc/QVCalc2Lanes.inc"
} // namespace fusedBuild

QV_FUSED_BUILD void momentumRatesFused(const double* a, int m, int count, double* o)
{
    fusedBuild::momentumRates<kernels::Quad>(a, m, count, o);
}

QV_FUSED_BUILD void divideAllFused(double* v, int count, int n) { kernels::divideAll(v, count, n); }

QV_FUSED_BUILD void rangeRatiosFused(const double* c, const double* hi, const double* lo, int count, double* ru,
                                     double* rd)
{
    fusedBuild::rangeRatios<kernels::Quad>(c, hi, lo, count, ru, rd);
}

using kernels::Quad;
using QuadMask = decltype(Quad{} < Quad{});
#if defined(__x86_64__) && defined(__GNUC__)
// The rounding instruction keeps a -0, which the int round trip makes +0: a zero is cleared by
// the bits.
Quad noNegativeZero(Quad r) { return (Quad)((QuadMask)r & ~(QuadMask)(r == 0)); }
#else
Quad magnitude(Quad v) { return (Quad)((QuadMask)v & ~(QuadMask)Quad{-0.0, -0.0, -0.0, -0.0}); }
Quad withSign(Quad m, Quad s) { return (Quad)((QuadMask)m | ((QuadMask)s & (QuadMask)Quad{-0.0, -0.0, -0.0, -0.0})); }
#endif

// The reverse watch's two averages four bars a step (kernels::scanWindowSums), divided without
// the divider; lane by lane the same steps as roundedMean and volumeQuotient of a Pair.
QV_FUSED_BUILD void reverseWatchFused(const double* close, const double* vols, int n, int m, double* p, double* v)
{
    const kernels::FusedDivide divide(n);
    std::array<double, 2> first{0, 0};
    for (int t = m; t <= m + n - 1; ++t) {
        first[0] += close[t];
        first[1] += vols[t];
    }
    constexpr double big = 0x1p52;
    kernels::scanWindowSums<2>(
        1, m, first,
        [&](int j, auto lanes) {
            using T = decltype(lanes);
            return std::array<T, 2>{
                kernels::fused::readLanes<T>(close + j) - kernels::fused::readLanes<T>(close + j + n),
                kernels::fused::readLanes<T>(vols + j) - kernels::fused::readLanes<T>(vols + j + n)};
        },
        [&](int j, const auto& sums) {
            if constexpr (std::is_same_v<std::decay_t<decltype(sums[0])>, double>) {
                // By the bits as in the lanes: with rounding instructions at hand the compiler may
                // turn an int round trip into one that keeps -0, which the plain build does not.
                const double q = divide(sums[0]), w = divide(sums[1]), a = std::fabs(w);
                p[j] = std::copysign((std::fabs(q) + big) - big, q) + 0.0;
                const double nearest = (a + big) - big;
                v[j] = std::copysign(nearest > a ? nearest - 1 : nearest, w) + 0.0;
            } else {
#if defined(__x86_64__) && defined(__GNUC__)
                const Quad q = divide(sums[0]), w = divide(sums[1]);
                kernels::fused::writeLanes(
                    p + j, noNegativeZero(_mm256_round_pd(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)));
                kernels::fused::writeLanes(v + j,
                                           noNegativeZero(_mm256_round_pd(w, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)));
#else
                const Quad q = divide(sums[0]);
                kernels::fused::writeLanes(p + j, withSign((magnitude(q) + big) - big, q) + 0.0);
                const Quad w = divide(sums[1]), a = magnitude(w);
                const Quad nearest = (a + big) - big;
                const Quad down = (nearest > a) ? nearest - 1 : nearest;
                kernels::fused::writeLanes(v + j, withSign(down, w) + 0.0);
#endif
            }
        });
}

// The signed volumes of bars 1..last into sv (0 for the older bars the sums read, which have
// no predecessor), and their windowed (w > 0) or running (w = 0, from bar c on) sums for bars
// c..1 four bars a step (kernels::scanWindowSums).
QV_FUSED_BUILD void obvFused(const double* close, const double* volume, int last, int w, int c, double* sv, double* o)
{
    fusedBuild::signedVolumes<Quad>(close, volume, last, sv);
    for (int k = last + 1; k <= c + std::max(w, 1) - 1; ++k)
        sv[k] = 0.0;
    std::array<double, 1> first{0};
    for (int k = c; k <= c + std::max(w, 1) - 1; ++k)
        first[0] += sv[k];
    kernels::scanWindowSums<1>(
        1, c, first,
        [&](int j, auto lanes) {
            using T = decltype(lanes);
            const T enter = kernels::fused::readLanes<T>(sv + j);
            return std::array<T, 1>{w > 0 ? enter - kernels::fused::readLanes<T>(sv + j + w) : enter};
        },
        [&](int j, const auto& sums) { kernels::fused::writeLanes(o + j, sums[0]); });
}

// deviation() lane by lane.
Quad deviation(Quad S, Quad L)
{
    const Quad d = (S - L) * 100 / L;
    return ((S == L) | (L == 0)) ? Quad{} : d;
}

// The two lines' deviations of bars 1..count four bars a step (kernels::scanWindowSums): the
// means divided without the divider (sums of whole closes are never -0, and their means stay
// far inside the normal doubles), which is left the one division of each deviation.
QV_FUSED_BUILD void twoLineDeviationFused(const double* c, int s, int l, int count, double* v)
{
    const kernels::FusedDivide shortMean(s), longMean(l);
    std::array<double, 2> first{0, 0};
    for (int k = count; k <= count + l - 1; ++k) {
        first[1] += c[k];
        if (k <= count + s - 1)
            first[0] += c[k];
    }
    kernels::scanWindowSums<2>(
        1, count, first,
        [&](int j, auto lanes) {
            using T = decltype(lanes);
            const T enter = kernels::fused::readLanes<T>(c + j);
            return std::array<T, 2>{enter - kernels::fused::readLanes<T>(c + j + s),
                                    enter - kernels::fused::readLanes<T>(c + j + l)};
        },
        [&](int j, const auto& sums) {
            kernels::fused::writeLanes(v + j, deviation(shortMean(sums[0]), longMean(sums[1])));
        });
}

// The Coppock curve's mid prices of bars from..to divided by f, four bars a step. Without the
// divider where its double is certain: a power of two scales exactly, and any other f takes
// kernels::FusedDivide (the mid prices of whole words are never -0, and f is positive). Past
// 2^200 either way (splits on many bars) the divider, as in the plain build.
QV_FUSED_BUILD void coppockMidsFused(const double* hi, const double* lo, int from, int to, double f, double* m)
{
    const int shift = from - 1;
    const auto each = [&](const auto& scale) {
        kernels::fused::forLanes<Quad>(to - shift, [&](int k, auto lanes) {
            using L = decltype(lanes);
            const L mid =
                (kernels::fused::readLanes<L>(hi + shift + k) + kernels::fused::readLanes<L>(lo + shift + k)) / 2;
            kernels::fused::writeLanes(m + shift + k, scale(mid));
        });
    };
    int e = 0;
    if (f == 1.0) {
        each([](auto mid) { return mid; });
    } else if (!tameDivisor(f)) {
        each([f](auto mid) { return mid / f; });
    } else if (std::frexp(f, &e) == 0.5) {
        const double s = 1 / f;
        each([s](auto mid) { return mid * s; });
    } else {
        const kernels::FusedDivide divide(f);
        each([&divide](auto mid) { return mid == 0 ? mid : divide(mid); });
    }
}

// The Coppock curve's lines as coppockLines<Pair> computes them, the same chains in the same
// order (the four in the lanes of one Quad), with the rates' divisions taken four bars at a
// time a block ahead of the chains that read them, so that the divider works while the windows
// slide, and each window divided by the weight as it is made, without the divider. For mid
// prices divided by tame divisors only: then a rate is finite and never -0 ((x - 1) x 100 is +0
// at x = 1, and a bar without a price gets +0), so is a weighted window, and the quotients stay
// far inside the normal doubles.
QV_FUSED_BUILD void coppockLinesFused(const double* m, int n, int count, double* r, double* o, double weight)
{
    const int len = count / 4, rest = count - 4 * len;
    if (len < 8) {
        coppockLines<Pair>(m, n, count, r, o, kernels::PlainDivide(weight));
        return;
    }
    const auto rate = [&](int k) {
        const double a = m[k], b = m[k + n];
        r[k] = a == 0 || b == 0 ? 0.0 : (a / b - 1) * 100;
    };
    const auto rates = [&](int k) { // bars k..k+3
        const Quad a = kernels::fused::readLanes<Quad>(m + k), b = kernels::fused::readLanes<Quad>(m + k + n);
        const Quad change = (a / b - 1) * 100;
        kernels::fused::writeLanes(r + k, ((a == 0) | (b == 0)) ? Quad{} : change);
    };
    // Chain c covers the bars top[c] - len + 1 .. top[c]; before the slide every chain's seed
    // bars and first block, and the newest bars, which continue chain 0.
    const int top[4] = {rest + len, rest + 2 * len, rest + 3 * len, count};
    for (int k = 1; k <= 12; ++k)
        rate(k);
    for (int c = 0; c < 4; ++c)
        for (int k = top[c] - 3; k <= top[c] + n - 1; ++k)
            rate(k);
    Quad w, sum; // lane c: chain c
    for (int c = 0; c < 4; ++c) {
        double ws = 0, ss = 0;
        for (int v = 1; v <= n - 1; ++v) {
            ws += (n - v) * r[top[c] + v];
            ss += r[top[c] + v];
        }
        w[c] = ws;
        sum[c] = ss;
    }
    // The rate leaving a window at step i entered it at step i - n + 1, or lies above its chain's
    // top: kept in a ring of the entering lanes (step -t holds the bars top + t) rather than
    // gathered from the four chains again.
    int ringSize = 1;
    while (ringSize < n)
        ringSize *= 2;
    const int mask = ringSize - 1;
    double* ring = scratch(15, 4 * static_cast<size_t>(ringSize)).data();
    const auto lanesAt = [&](int d) { return Quad{r[top[0] + d], r[top[1] + d], r[top[2] + d], r[top[3] + d]}; };
    for (int t = 1; t <= n - 1; ++t)
        kernels::fused::writeLanes(ring + 4 * (-t & mask), lanesAt(t));
    const kernels::FusedDivide divide(weight);
    const double dn = n;
    const auto step = [&](int i) {
        const Quad enter = lanesAt(-i);
        kernels::fused::writeLanes(ring + 4 * (i & mask), enter);
        w += dn * enter;
        sum += enter;
        const Quad q = divide(w); // in the chains' shadow, rather than over the series again
        for (int c = 0; c < 4; ++c)
            o[top[c] - i] = q[c];
        w -= sum;
        sum -= kernels::fused::readLanes<Quad>(ring + 4 * ((i - n + 1) & mask));
    };
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        if (top[0] - i - 7 >= 1) // chain 0 is the newest: then every chain's block lies above bar 1
            for (int c = 0; c < 4; ++c)
                rates(top[c] - i - 7);
        else
            for (int c = 1; c < 4; ++c)
                if (top[c] - i - 7 >= 1)
                    rates(top[c] - i - 7);
        for (int u = i; u < i + 4; ++u)
            step(u);
    }
    for (; i < len; ++i)
        step(i);
    double nw = w[0], ns = sum[0];
    for (int j = rest; j >= 1; --j) {
        const double enter = r[j];
        nw += n * enter;
        ns += enter;
        o[j] = divide(nw);
        nw -= ns;
        ns -= r[j + n - 1];
    }
}

} // namespace
QV_FUSED_END

// ---- point and figure ----

int64_t PointFigureBox(int p1, bool automatic, int32_t close)
{
    if (!automatic)
        return static_cast<int64_t>(p1) * 100;
    static const std::pair<int32_t, int64_t> table[] = {
        {1000, 250},     {2000, 500},       {10000, 1000},     {50000, 2000},       {100000, 10000},
        {500000, 20000}, {1000000, 100000}, {5000000, 200000}, {10000000, 1000000}, {50000000, 2000000}};
    for (auto [limit, box] : table)
        if (close < limit)
            return box;
    return 10000000;
}

int PointFigureMove(int state, int64_t s, int64_t a, int64_t b, int64_t box)
{
    switch (state) {
    case 1:
        if (s >= a + box)
            return 1;
        return b - s >= 4 * box ? 2 : 0;
    case 2:
        if (s <= b - box)
            return 2;
        return s - a >= 4 * box ? 1 : 0;
    default:
        if (s - a >= 4 * box)
            return 1;
        return b - s >= 4 * box ? 2 : 0;
    }
}

std::vector<PfMark> PointFigureMarks(const CalcBars& bars, int count, int64_t box)
{
    std::vector<PfMark> marks;
    count = std::min(count, bars.count);
    if (count < 1 || box <= 0)
        return marks;
    const int64_t s0 = static_cast<int64_t>(bars.Close(count)) * 10;
    int64_t a = floorDiv(s0, box) * box, b = ceilDiv(s0, box) * box;
    int state = 0, column = 1;
    int64_t xTop = -2147483647, oBottom = 2147483647, prevXTop = -2147483647, prevOBottom = 2147483647;
    for (int k = count; k >= 1; --k) {
        const int64_t s = static_cast<int64_t>(bars.Close(k)) * 10;
        const int r = PointFigureMove(state, s, a, b, box);
        if (r == 0)
            continue;
        if (r != state) {
            if (state != 0)
                ++column;
            if (r == 1) {
                if (state == 2) {
                    a = b + box;
                    prevOBottom = oBottom;
                }
            } else if (state == 1) {
                b = a - box;
                prevXTop = xTop;
            }
            state = r;
        }
        if (r == 1) {
            xTop = s;
            for (; s >= a; a += box)
                marks.push_back({column, 1, a, a > prevXTop});
        } else {
            oBottom = s;
            for (; b >= s; b -= box)
                marks.push_back({column, 2, b, b < prevOBottom});
        }
        a = floorDiv(s, box) * box;
        b = ceilDiv(s, box) * box;
    }
    return marks;
}

// ---- kagi ----

int32_t KagiReversalAmount(int32_t p)
{
    if (p < 0)
        return 0;
    if (p >= 2000)
        return p / 100 + 20;
    if (p >= 1000)
        return 30;
    return 4 + p / 50;
}

KagiWalk KagiLines(const CalcBars& bars, int g)
{
    KagiWalk w;
    g = std::min(g, bars.count);
    if (g < 1)
        return w;
    int32_t c = roundHalfEven(bars.Close(g));
    int32_t a = KagiReversalAmount(c);
    for (int i = g - 1; i >= 1 && !w.started; --i) {
        const int32_t p = bars.Close(i);
        if (p >= c + a)
            w.started = true, w.firstUp = true;
        else if (p <= c - a)
            w.started = true, w.firstUp = false;
    }
    if (!w.started)
        return w;
    w.start = c;
    bool rising = w.firstUp, yang = w.firstUp;
    int32_t last = c, twoBack = c;
    for (int i = g; i >= 1; --i) {
        const double close = bars.Close(i);
        if ((!rising && close >= c + a) || (rising && close <= c - a)) {
            rising = !rising;
            twoBack = last;
            last = c;
            w.steps.push_back({i, true, c, c, 0, false, yang});
        }
        if ((!rising && close <= c - a) || (rising && close >= c + a)) {
            const int32_t from = c;
            c = roundHalfEven(close);
            a = KagiReversalAmount(c);
            KagiStep st{i, false, from, c, 0, false, yang};
            if (yang && !rising && c < twoBack) {
                st.crosses = true, st.colourAt = twoBack, yang = false;
            } else if (!yang && rising && c > twoBack) {
                st.crosses = true, st.colourAt = twoBack, yang = true;
            }
            st.yang = yang;
            w.steps.push_back(st);
        }
    }
    return w;
}

// ---- N-line break ----

std::vector<LineBox> LineBreakBoxes(const CalcBars& bars, int count, int lines, int newest)
{
    newest = std::max(newest, 1);
    std::vector<LineBox> boxes;
    count = std::min(count, bars.count);
    if (count < 2 || lines < 1)
        return boxes;
    std::vector<int32_t> p{bars.Close(count)};
    int state = 0;
    auto box = [&](int bar, bool rising) {
        if (p.size() >= 2)
            boxes.push_back({bar, rising, p[p.size() - 2], p.back()});
    };
    auto reverse = [&] {
        const int32_t last = p.back(), before = p[p.size() - 2];
        if (lines > 1)
            p = {last, before};
        else
            p = {before};
    };
    for (int i = count - 1; i >= newest; --i) {
        const int32_t c = bars.Close(i);
        const int n = static_cast<int>(p.size()) - 1;
        if (state == 0) {
            if (c > p[n])
                state = 1, p.push_back(c);
            else if (c < p[0])
                state = -1, p.push_back(c);
        } else if (state == 1) {
            if (c > p[n]) {
                box(i, true);
                if (n >= lines)
                    p.erase(p.begin());
                p.push_back(c);
            } else if (c < p[0]) {
                box(i, true);
                reverse();
                state = -1;
                p.push_back(c);
            }
        } else {
            if (c < p[n]) {
                box(i, false);
                if (n >= lines)
                    p.erase(p.begin());
                p.push_back(c);
            } else if (c > p[0]) {
                box(i, false);
                reverse();
                state = 1;
                p.push_back(c);
            }
        }
    }
    if (state != 0)
        box(0, state == 1);
    return boxes;
}

// ---- Fibonacci ----

std::array<bool, FibonacciLevelCount + 1> FibonacciSelection(int p1)
{
    std::array<bool, FibonacciLevelCount + 1> sel{};
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", p1);
    const int t1 = text[0] >= '0' && text[0] <= '9' ? text[0] - '0' : 0;
    const int u1 = text[1] >= '0' && text[1] <= '9' ? text[1] - '0' : 0;
    for (int l = 1; l <= FibonacciLevelCount; ++l) {
        bool on = false;
        if ((t1 == 1 || t1 == 3) && l <= 8)
            on = true;
        if (t1 == 2 && (l == 2 || l == 4 || l == 5 || l == 6))
            on = true;
        if ((u1 == 1 || u1 == 3) && l >= 10 && l <= 16)
            on = true;
        if (u1 == 2 && (l == 10 || l == 12 || l == 13 || l == 14 || l == 15))
            on = true;
        sel[static_cast<size_t>(l)] = on;
    }
    return sel;
}

double AverageScale(int p, int base)
{
    double t = base;
    if (p < 0)
        t = (roundHalfEven(std::abs(static_cast<double>(p)) / base) + 1.0) * base;
    return (p + t) / t;
}

// ---- margin balances ----

int OldestMarginRecord(const std::vector<MarginRecord>& rec, int count, int32_t keyG)
{
    for (int f = count; f >= 1; --f)
        if (rec[static_cast<size_t>(f)].key >= keyG)
            return f;
    return count;
}

double FillMarginRecords(std::vector<MarginRecord>& rec, int& count, int d)
{
    double m = 0;
    const int total = count;
    for (int f = std::min(d, total); f >= 1; --f) {
        MarginRecord& r = rec[static_cast<size_t>(f)];
        auto fill = [&](uint32_t MarginRecord::*field) {
            if (r.*field != MissingBalance)
                return;
            if (f < d) {
                r.*field = f + 1 <= total ? rec[static_cast<size_t>(f + 1)].*field : 0;
                if (r.*field == MissingBalance)
                    r.*field = 0;
                return;
            }
            r.*field = 0;
            for (int o = f + 1; o <= total; ++o) {
                const uint32_t v = rec[static_cast<size_t>(o)].*field;
                if (v != 0 && v != MissingBalance) {
                    r.*field = v;
                    break;
                }
            }
        };
        fill(&MarginRecord::sell);
        fill(&MarginRecord::buy);
        if (f == total && r.sell == 0 && r.buy == 0)
            --count;
        m = std::max({m, static_cast<double>(r.sell), static_cast<double>(r.buy)});
    }
    return m;
}

std::vector<MarginPoint> MarginBalancePoints(const CalcBars& bars, int g, int mode,
                                             const std::vector<MarginRecord>& rec, int count)
{
    std::vector<MarginPoint> pts;
    g = std::min(g, bars.count);
    count = std::min(count, static_cast<int>(rec.size()) - 1);
    if (g < 1 || count < 1)
        return pts;
    auto key = [&](int f) { return rec[static_cast<size_t>(f)].key; };
    if (mode == 2) {
        int u = count;
        while (u >= 1 && key(u) < bars.Key(g))
            --u;
        if (u < 1)
            return pts;
        int v = 0;
        for (int r = g; r >= 1; --r)
            if (bars.Key(r) >= key(u)) {
                v = r;
                break;
            }
        if (v == 0)
            return pts;
        if (bars.Key(v) == key(u) && u < count)
            for (int r = g; r > v; --r)
                pts.push_back({r, u});
        for (int r = v; r >= 1 && u >= 1; --r) {
            while (u >= 1 && key(u) < bars.Key(r))
                --u; // a record dated on no bar
            if (u >= 1 && key(u) == bars.Key(r))
                pts.push_back({r, u--});
        }
    } else if (mode == 3) {
        int u = count;
        for (int r = g; r >= 1; --r) {
            while (u >= 1 && key(u) < bars.Key(r))
                --u;
            bool drawn = false;
            if (u >= 1 && key(u) == bars.Key(r)) {
                pts.push_back({r, u});
                drawn = true;
            }
            if (!drawn && g > 2 && r <= 2 && r + 1 <= bars.count && key(1) > bars.Key(r + 1) && key(1) <= bars.Key(r))
                pts.push_back({r, 1});
        }
    } else if (mode == 4) {
        for (int r = g; r >= 1; --r) {
            const int month = bars.Key(r) / 100;
            for (int f = 1; f <= count; ++f)
                if (key(f) / 100 == month) {
                    pts.push_back({r, f}); // the newest record of the month
                    break;
                }
        }
    }
    return pts;
}

// ---- oscillators ----

int RatioLines(const CalcBars& bars, int n, int m, int count, std::span<double> u, std::span<double> d, MinMax* range)
{
    if (n < 1 || m < 1 || !fits(u, count) || !fits(d, count))
        return 0;
    const int raw = count + m - 1, span = raw + n - 1;
    if (span > bars.count)
        return 0;
    const std::vector<double>& c = closesOnOldestBasis(bars, span);
    std::vector<double>&hi = scratch(10, 0), &lo = scratch(11, 0);
    kernels::windowMax(c.data(), raw, n, hi);
    kernels::windowMin(c.data(), raw, n, lo);
    std::vector<double>& ru = scratch(13, static_cast<size_t>(raw) + 1);
    std::vector<double>& rd = scratch(14, static_cast<size_t>(raw) + 1);
    if (kernels::fusedArithmetic())
        rangeRatiosFused(c.data(), hi.data(), lo.data(), raw, ru.data(), rd.data());
    else
        plainBuild::rangeRatios<Pair>(c.data(), hi.data(), lo.data(), raw, ru.data(), rd.data());
    // The means divided after the chains rather than inside them, so that the divisions vectorise.
    runningSums<2>({ru.data(), rd.data()}, m, count, [&](int j, const std::array<double, 2>& v) {
        u[j] = v[0];
        d[j] = v[1];
    });
    for (double* v : {u.data(), d.data()})
        if (kernels::fusedArithmetic())
            divideAllFused(v, count, m);
        else
            kernels::divideAll(v, count, m);
    if (range)
        for (int j = 1; j <= count; ++j)
            range->add(u[j]), range->add(d[j]);
    return count;
}

int PricePsychology(const CalcBars& bars, int n, int count, std::span<double> out)
{
    if (n < 1 || !fits(out, count) || count + n > bars.count)
        return 0;
    const int span = count + n - 1;
    const double* close = columnsOf(bars).close.data();
    std::vector<double>& ups = scratch(13, static_cast<size_t>(span) + 1);
    std::vector<double>& downs = scratch(14, static_cast<size_t>(span) + 1);
    for (int k = 1; k <= span; ++k) {
        const double c = close[k], prev = close[k + 1];
        const double ch = c == 0 || prev == 0 ? 0.0 : c - prev;
        ups[k] = ch > 0 ? ch / prev : 0.0;
        downs[k] = ch < 0 ? -ch / prev : 0.0;
    }
    // The moves are fractions: plain running sums would keep the rounding leftovers of moves
    // long gone, so that a window without moves missed 50 and one after a stretch of large
    // moves drifted. The sliding sums below keep none.
    const auto moves = [&](int k) { return Pair{ups[k], downs[k]}; };
    kernels::SlidingSums sums; // lanes: up, down
    for (int k = count + 1; k <= span; ++k)
        sums.add(moves(k));
    for (int j = count; j >= 1; --j) {
        sums.add(moves(j));
        const Pair v = sums.value();
        const double up = v[0], down = v[1];
        out[j] = up + down == 0 ? 50.0 : up / (up + down) * 100;
        sums.remove(moves(j + n - 1));
    }
    return count;
}

// The window sums below are running sums of integer terms, exact in 64 bits.
template <class Term>
void windowSums(int n, int count, Term term, auto&& emit)
{
    int64_t a = 0, b = 0;
    for (int k = count + 1; k <= count + n - 1; ++k) {
        const auto [x, y] = term(k);
        a += x, b += y;
    }
    for (int j = count; j >= 1; --j) {
        const auto [x, y] = term(j);
        a += x, b += y;
        emit(j, a, b);
        const auto [ox, oy] = term(j + n - 1);
        a -= ox, b -= oy;
    }
}

int ShinoharaAB(const CalcBars& bars, int n, int count, std::span<double> a, std::span<double> b)
{
    if (n < 1 || !fits(a, count) || !fits(b, count) || count + n > bars.count)
        return 0;
    using P = std::pair<int64_t, int64_t>;
    // A: high - open over open - low; B: high - previous close over previous close - low.
    windowSums(
        n, count,
        [&](int k) {
            return P{int64_t(bars.High(k)) - bars.Open(k), int64_t(bars.Open(k)) - bars.Low(k)};
        },
        [&](int j, int64_t num, int64_t den) { a[j] = den == 0 ? 100.0 : double(num) * 100 / double(den); });
    windowSums(
        n, count,
        [&](int k) {
            return P{int64_t(bars.High(k)) - bars.Close(k + 1), int64_t(bars.Close(k + 1)) - bars.Low(k)};
        },
        [&](int j, int64_t num, int64_t den) { b[j] = den == 0 ? 100.0 : double(num) * 100 / double(den); });
    return count;
}

int ShinoharaC(const CalcBars& bars, int n, int count, std::span<double> out)
{
    if (n < 1 || !fits(out, count) || count + n > bars.count)
        return 0;
    using P = std::pair<int64_t, int64_t>;
    windowSums(
        n, count,
        [&](int k) {
            const int64_t mp = int64_t(bars.High(k + 1)) + bars.Low(k + 1);
            return P{2 * int64_t(bars.High(k)) - mp, mp - 2 * int64_t(bars.Low(k))};
        },
        [&](int j, int64_t up, int64_t down) { out[j] = down == 0 ? 100.0 : double(up) * 100 / double(down); });
    return count;
}

int WakoVolumeRatio(const CalcBars& bars, int n, int count, std::span<double> out)
{
    if (n < 1 || !fits(out, count) || count + n > bars.count)
        return 0;
    using P = std::pair<int64_t, int64_t>;
    windowSums(
        n, count,
        [&](int k) {
            const int32_t c = bars.Close(k), prev = bars.Close(k + 1);
            return P{c > prev ? int64_t(bars.Volume(k)) : 0, c < prev ? int64_t(bars.Volume(k)) : 0};
        },
        [&](int j, int64_t up, int64_t down) {
            out[j] = up + down == 0 ? 0.0 : double(up - down) * 100 / double(up + down);
        });
    return count;
}

int SlowStochasticDFromK(std::span<const double> k, int kCount, std::span<double> out)
{
    if (kCount < 3 || static_cast<size_t>(kCount) >= k.size() || !fits(out, kCount))
        return 0;
    double d = (k[kCount] + k[kCount - 1] + k[kCount - 2]) / 3;
    out[kCount - 2] = d;
    for (int j = kCount - 3; j >= 1; --j) {
        d = (2 * d + k[j]) / 3;
        out[j] = d;
    }
    return kCount - 2;
}

// ---- common-scale family ----

int WindowedObv(const CalcBars& bars, int w, int c, std::span<double> out, MinMax* range)
{
    if (w < 0 || !fits(out, c))
        return 0;
    const int span = std::max(c + w - 1, c);
    if (span + 1 > bars.count + 1 || span > bars.count)
        return 0;
    const std::vector<double>& close = closesOnOldestBasis(bars, bars.count);
    const double* volume = columnsOf(bars).volume.data();
    if (kernels::fusedArithmetic()) {
        // Each bar's signed volume as a double, and their window sums four bars a step: whole
        // numbers whose sums stay below 2^47 (MaxChartBars int32 words), so every sum is exact
        // and equals the 64-bit one.
        double* sv = scratch(13, static_cast<size_t>(span) + 1).data();
        obvFused(close.data(), volume, std::min(span, bars.count - 1), w, c, sv, out.data());
    } else {
        // The up volumes less the down volumes as one signed sum (the same integer), without a
        // branch on the direction of each bar.
        auto signedVolume = [&](int k) -> int64_t {
            if (k + 1 > bars.count)
                return 0;
            const double a = close[k], b = close[k + 1];
            return static_cast<int64_t>(int(a > b) - int(a < b)) * static_cast<int64_t>(volume[k]);
        };
        int64_t net = 0;
        if (w > 0)
            for (int k = c + w - 1; k >= c + 1; --k)
                net += signedVolume(k);
        for (int i = c; i >= 1; --i) {
            net += signedVolume(i);
            out[i] = static_cast<double>(net);
            if (w > 0)
                net -= signedVolume(i + w - 1);
        }
    }
    if (range)
        for (int i = c; i >= 1; --i)
            range->add(out[i]);
    return c;
}

int MomentumOfAverage(const CalcBars& bars, int n, int m, int count, std::span<double> out, MinMax* range)
{
    if (n < 1 || m < 1 || !fits(out, count))
        return 0;
    const int need = count + m;
    std::vector<double>& a = scratch(13, static_cast<size_t>(need) + 1);
    if (PriceAverage(bars, n, 4, need, false, a) < need)
        return 0;
    if (kernels::fusedArithmetic())
        momentumRatesFused(a.data(), m, count, out.data());
    else
        plainBuild::momentumRates<Pair>(a.data(), m, count, out.data());
    if (range)
        for (int i = 1; i <= count; ++i)
            range->add(out[i]);
    return count;
}

int TwoLineDeviation(const CalcBars& bars, int s, int l, int e, int count, std::span<double> out, MinMax* range)
{
    if (l < s)
        std::swap(s, l);
    if (s < 1 || e < 1 || !fits(out, count))
        return 0;
    const int raw = count + std::max(e, 1) - 1;
    if (raw + l - 1 > bars.count)
        return 0;
    double* v = e > 1 ? scratch(13, static_cast<size_t>(raw) + 1).data() : out.data();
    const double* c = columnsOf(bars).close.data();
    // Sums of whole closes are exact in any order: sliding them gives the re-summed values.
    // Seed: the windows of bar top + 1 without their oldest bars.
    const auto seed = [&](int top) {
        std::array<double, 2> sums{0, 0};
        for (int k = top + 1; k <= top + l - 1; ++k) {
            sums[1] += c[k];
            if (k <= top + s - 1)
                sums[0] += c[k];
        }
        return sums;
    };
    if (kernels::fusedArithmetic())
        twoLineDeviationFused(c, s, l, raw, v);
    else
        kernels::slideInChains<2>(raw, seed, [&](auto at, auto& sums) {
            auto &ss = sums[0], &sl = sums[1];
            const auto enter = at(c, 0);
            ss += enter;
            sl += enter;
            at.put(v, deviation(ss / s, sl / l));
            ss -= at(c, s - 1);
            sl -= at(c, l - 1);
        });
    if (e > 1) {
        // The e-bar mean as a running sum: it may differ from re-summed windows in the last bits.
        const auto seedMean = [&](int top) {
            std::array<double, 1> sum{0};
            for (int k = top + 1; k <= top + e - 1; ++k)
                sum[0] += v[k];
            return sum;
        };
        double* o = out.data();
        kernels::slideInChains<1>(count, seedMean, [&](auto at, auto& sum) {
            sum[0] += at(v, 0);
            at.put(o, sum[0] / e);
            sum[0] -= at(v, e - 1);
        });
    }
    if (range)
        for (int j = 1; j <= count; ++j)
            range->add(out[j]);
    return count;
}

int CoppockCurve(const CalcBars& bars, int n, int count, std::span<double> out, MinMax* range)
{
    if (n < 1 || !fits(out, count) || n > bars.count)
        return 0;
    const int span = count + 2 * n - 1; // value k reads ROC up to k + n - 1, mid up to k + 2n - 1
    if (span > bars.count)
        return 0;
    const CalcColumns& col = columnsOf(bars);
    std::vector<double>& mid = scratch(13, static_cast<size_t>(span) + 1);
    // Between two splits the divisor stays: loops over those stretches vectorise. Before the
    // first split it is 1, and dividing by 1 changes nothing.
    double f = 1.0;
    int from = 1;
    const double *hi = col.high.data(), *lo = col.low.data();
    double* m = mid.data();
    const bool fused = kernels::fusedArithmetic();
    bool tame = true;
    const auto stretch = [&](int to) {
        tame = tame && tameDivisor(f);
        if (fused)
            coppockMidsFused(hi, lo, from, to, f, m);
        else if (f == 1.0)
            for (int k = from; k <= to; ++k)
                m[k] = (hi[k] + lo[k]) / 2;
        else
            for (int k = from; k <= to; ++k)
                m[k] = (hi[k] + lo[k]) / 2 / f;
    };
    for (int s : col.splits) { // newest first
        if (s > span)
            break;
        stretch(s);
        f *= col.splitFactor[s] / 100000.0;
        from = s + 1;
    }
    stretch(span);
    const int rocs = count + n - 1;
    double* r = scratch(14, static_cast<size_t>(rocs) + 2).data();
    const double weight = n * (n + 1) / 2.0;
    if (fused && tame)
        coppockLinesFused(m, n, count, r, out.data(), weight);
    else
        coppockLines<Pair>(m, n, count, r, out.data(), kernels::PlainDivide(weight));
    if (range)
        for (int k = 1; k <= count; ++k)
            range->add(out[k]);
    return count;
}

// ---- bands and levels ----

bool LinearRegression(const CalcBars& bars, int n, Regression& out)
{
    if (n < 2 || n > bars.count)
        return false;
    std::vector<double> y(static_cast<size_t>(n) + 1);
    double f = 1.0;
    for (int k = 1; k <= n; ++k) {
        y[k] = bars.Close(k) / f;
        if (split(bars.SplitFactor(k)))
            f *= bars.SplitFactor(k) / 100000.0;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (int k = 1; k <= n; ++k)
        sx += k, sy += y[k], sxx += double(k) * k, sxy += k * y[k], syy += y[k] * y[k];
    const double mx = sx / n, my = sy / n;
    const double Sxx = sxx - n * mx * mx, Sxy = sxy - n * mx * my, Syy = syy - n * my * my;
    out = Regression{};
    if (Syy != 0) {
        out.r = Sxy / std::sqrt(Syy * Sxx);
        out.slope = Sxy / Sxx;
    }
    out.intercept = my - out.slope * mx;
    double var = 0;
    for (int k = 1; k <= n; ++k)
        var += (y[k] - my) * (y[k] - my);
    out.sigma = std::sqrt(var / n);
    return true;
}

int Pivots(const CalcBars& bars, int d, PivotSeries& out)
{
    if (d < 1 || d + 1 > bars.count || d > MaxChartBars - 1)
        return 0;
    for (int j = 1; j <= d; ++j) {
        const double f = split(bars.SplitFactor(j)) ? bars.SplitFactor(j) / 100000.0 : 1.0;
        const double h = bars.High(j + 1) / f, l = bars.Low(j + 1) / f, c = bars.Close(j + 1) / f;
        const double p = (h + l + c) / 3;
        const double v[8] = {0,           p,           2 * p - l,         2 * p - h,
                             p + (h - l), p - (h - l), 2 * p - 2 * l + h, 2 * p - 2 * h + l};
        for (int s = 1; s <= 7; ++s)
            out.s[static_cast<size_t>(s)][j] = v[s];
    }
    return d;
}

int HighLowBand(const CalcBars& bars, int n, int c, std::span<double> upper, std::span<double> lower,
                std::span<double> middle)
{
    if (n < 1 || c < 2 || c + n - 1 > bars.count || !fits(upper, c) || !fits(lower, c) || !fits(middle, c))
        return 0;
    const CalcColumns& col = columnsOf(bars);
    // The window of the bar before: bars j + 1 .. j + n on the basis of bar j + 1. Windows
    // without a split inside take exact extremes of the raw prices.
    std::vector<double>&hi = scratch(10, 0), &lo = scratch(11, 0);
    kernels::windowMax(col.high.data() + 1, c - 1, n, hi);
    kernels::windowMin(col.low.data() + 1, c - 1, n, lo);
    for (int j = 1; j <= c - 1; ++j) {
        upper[j] = hi[j];
        lower[j] = lo[j];
        middle[j] = (hi[j] + lo[j]) / 2;
    }
    // A split on bar k moves the older bars of the windows j = k - n + 1 .. k - 1.
    int done = 0; // windows up to here already recomputed
    for (int k : col.splits) {
        for (int j = std::max({1, k - n + 1, done + 1}); j <= std::min(k - 1, c - 1); ++j) {
            double f = 1.0, h = -1e300, l = 1e300;
            for (int t = j + 1; t <= j + n && t <= bars.count; ++t) {
                h = std::max(h, col.high[t] / f);
                l = std::min(l, col.low[t] / f);
                if (split(col.splitFactor[t]))
                    f *= col.splitFactor[t] / 100000.0;
            }
            upper[j] = h;
            lower[j] = l;
            middle[j] = (h + l) / 2;
            done = j;
        }
    }
    return c - 1;
}

// ---- candles ----

namespace {

// The candles m..1 with their opens chained in a register: each is the mid of the candle
// before it (kernels::candleMid, one fused multiply-add in the fused builds); the rest of a bar's
// work waits on nothing but its open. The high is the largest of H, open and close, the first of equals as std::max of a list
// takes it, the low likewise.
template <bool Fused>
[[gnu::always_inline]] inline void candleRun(const CalcColumns& col, int m, double first, CandleSeries& out)
{
    const double *po = col.open.data(), *ph = col.high.data(), *pl = col.low.data(), *pc = col.close.data();
    double *o = out.open.data(), *hi = out.high.data(), *lo = out.low.data(), *c = out.close.data();
    double e = first;
    for (int i = m; i >= 1; --i) {
        const double close = (po[i] + ph[i] + pl[i] + pc[i]) / 4;
        const double top = std::max(std::max(ph[i], e), close), bottom = std::min(std::min(pl[i], e), close);
        o[i] = e;
        c[i] = close;
        hi[i] = top;
        lo[i] = bottom;
        e = kernels::candleMid<Fused>(e, close);
    }
}

} // namespace

QV_FUSED_BEGIN
namespace {
QV_FUSED_BUILD void candleRunFused(const CalcColumns& col, int m, double first, CandleSeries& out)
{
    candleRun<true>(col, m, first, out);
}
} // namespace
QV_FUSED_END

int HeikinAshi(const CalcBars& bars, int m, CandleSeries& out)
{
    m = std::min(m, bars.count - 1);
    if (m < 1 || m >= MaxChartBars)
        return 0;
    const CalcColumns& col = columnsOf(bars);
    const auto ohlc4 = [&col](int k) { return (col.open[k] + col.high[k] + col.low[k] + col.close[k]) / 4; };
    const double first = ohlc4(m + 1);
    // A candle's close is EmptyValue only where all four prices are the int32 top, and every
    // open lies between the first and the closes: without such a close no candle is skipped.
    const bool whole = col.maxAbsClose < EmptyValue;
    if (whole && kernels::fusedArithmetic())
        candleRunFused(col, m, first, out);
    else if (whole)
        candleRun<false>(col, m, first, out);
    if (whole)
        return m;
    // A candle value of EmptyValue (prices at the top of the int32 range): the open comes from
    // the nearest older candle with both values, or is the first open without one.
    for (int i = m; i >= 1; --i) {
        double open;
        if (i == m) {
            open = first;
        } else {
            int k = i + 1;
            while (k <= m && (out.open[k] == EmptyValue || out.close[k] == EmptyValue))
                ++k;
            open = k <= m ? (out.open[k] + out.close[k]) / 2 : out.open[m];
        }
        const double high = col.high[i], low = col.low[i], close = ohlc4(i);
        out.open[i] = open;
        out.close[i] = close;
        out.high[i] = std::max({high, open, close});
        out.low[i] = std::min({low, open, close});
    }
    return m;
}

int AverageCandles(const CalcBars& bars, int n, int count, CandleSeries& out)
{
    if (n < 1 || n > bars.count)
        return 0;
    count = std::min(count, bars.count - n + 1);
    if (count < 1)
        return 0;
    if (PriceAverage(bars, n, 1, count, true, out.open) < count)
        return 0;
    PriceAverage(bars, n, 2, count, true, out.high);
    PriceAverage(bars, n, 3, count, true, out.low);
    PriceAverage(bars, n, 4, count, true, out.close);
    for (int k = 1; k <= count; ++k) {
        out.high[k] = std::max({out.high[k], out.open[k], out.close[k]});
        out.low[k] = std::min({out.low[k], out.open[k], out.close[k]});
    }
    return count;
}

int ReverseWatch(const CalcBars& bars, int n, int m, std::span<double> price, std::span<double> volume)
{
    if (n < 1 || !fits(price, m) || !fits(volume, m) || m + n - 1 > bars.count)
        return 0;
    const CalcColumns& col = columnsOf(bars);
    const double *close = col.close.data(), *vols = col.volume.data();
    // Sliding sums of whole numbers are exact (below 2^47: n int32 words at most).
    // Seed: the window of bar top + 1 without its oldest bar.
    const auto seed = [&](int top) {
        std::array<double, 2> sums{0, 0};
        for (int t = top + 1; t <= top + n - 1; ++t) {
            sums[0] += close[t];
            sums[1] += vols[t];
        }
        return sums;
    };
    double *p = price.data(), *v = volume.data();
    if (kernels::fusedArithmetic())
        reverseWatchFused(close, vols, n, m, p, v);
    else
        kernels::slideInChains<2>(m, seed, [&](auto at, auto& sums) {
            auto &sum = sums[0], &vol = sums[1];
            sum += at(close, 0);
            vol += at(vols, 0);
            at.put(p, roundedMean(sum, n));
            at.put(v, volumeQuotient(vol, n));
            sum -= at(close, n - 1);
            vol -= at(vols, n - 1);
        });
    // Splits on bars k .. k + n - 2 re-base the older closes of the window of bar k: those
    // windows are summed again on the basis of bar k.
    const std::vector<int>& splits = col.splits; // ascending bar numbers
    int done = 0;                                // windows up to here are already re-summed
    for (auto s = splits.begin(); s != splits.end() && *s - n + 2 <= m; ++s)
        for (int k = std::max({1, *s - n + 2, done + 1}); k <= std::min(*s, m); ++k) {
            const auto from = std::lower_bound(splits.begin(), splits.end(), k); // the first split on bar k or older
            double adjusted = 0;
            for (int t = k; t <= k + n - 1; ++t) {
                double c = close[t];
                for (auto u = from; u != splits.end() && *u < t; ++u)
                    c *= 100000.0 / col.splitFactor[*u];
                adjusted += c;
            }
            price[k] = roundHalfEven(adjusted / n);
            done = k;
        }
    return m;
}

int64_t ReverseWatchVolumeStep(double max)
{
    static const std::pair<double, int64_t> steps[] = {{20, 5},
                                                       {50, 10},
                                                       {100, 25},
                                                       {300, 50},
                                                       {600, 100},
                                                       {1000, 200},
                                                       {2000, 250},
                                                       {5000, 500},
                                                       {10000, 1000},
                                                       {20000, 2500},
                                                       {50000, 5000},
                                                       {100000, 10000},
                                                       {200000, 25000},
                                                       {500000, 50000},
                                                       {1000000, 100000},
                                                       {2000000, 250000},
                                                       {5000000, 500000},
                                                       {10000000, 1000000},
                                                       {20000000, 2500000},
                                                       {50000000, 5000000},
                                                       {100000000, 10000000},
                                                       {200000000, 25000000},
                                                       {500000000, 50000000},
                                                       {1000000000, 100000000},
                                                       {2000000000, 250000000}};
    for (auto [limit, step] : steps)
        if (max <= limit)
            return step;
    return 500000000;
}

} // namespace qv
