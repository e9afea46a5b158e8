#pragma once
// Building blocks the indicator routines of QVCalc.cpp and QVCalc2.cpp share; not for callers.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qv::kernels {

// Per-thread work buffer of at least size elements, reused from call to call. Slots 0-4 belong
// to the leaf routines, 5-7 to the routines that call them, 8-11 to the window extremes,
// 12-15 to the routines of QVCalc2.cpp.
std::vector<double>& scratch(int slot, size_t size);

// best[t] := the largest (max) or smallest of v[t..t+n-1] for t = 1..count; exact.
void windowMax(const double* v, int count, int n, std::vector<double>& best);
void windowMin(const double* v, int count, int n, std::vector<double>& best);


} // namespace qv::kernels

namespace qv::kernels {

// emit(t, sum of at(t) .. at(t + n - 1)) for t = 1..count, the window slid in four independent
// chains (each bar's change added in one step). Only for whole or half numbers whose partial
// sums stay below 2^52: those sums are exact in any order, so every emitted sum equals the
// plainly added window.
template <class At, class Emit>
inline void exactWindowSums(At&& at, int n, int count, Emit&& emit)
{
    if (count < 1 || n < 1)
        return;
    if (count < 8) {
        for (int t = count; t >= 1; --t) {
            double s = 0;
            for (int u = t; u <= t + n - 1; ++u)
                s += at(u);
            emit(t, s);
        }
        return;
    }
    const int len = (count + 3) / 4;
    const int top[4] = {len, 2 * len, 3 * len, count}; // chain c covers top[c] - len + 1 .. top[c]
    double s[4];
    for (int c = 0; c < 4; ++c) {
        s[c] = 0;
        for (int u = top[c]; u <= top[c] + n - 1; ++u)
            s[c] += at(u);
        emit(top[c], s[c]);
    }
    for (int i = 1; i < len; ++i)
        for (int c = 0; c < 4; ++c) {
            const int t = top[c] - i;
            s[c] += at(t) - at(t + n);
            emit(t, s[c]);
        }
}

// v[1..count] /= n. Apart from the sliding sums so that the divisions, the costliest step of an
// average, vectorise.
inline void divideAll(double* v, int count, int n)
{
    const double d = n;
    for (int k = 1; k <= count; ++k)
        v[k] = v[k] / d;
}

} // namespace qv::kernels

namespace qv::kernels {

// Two doubles in one register: the lanes compute independently, each as the scalar code would
// (the same operations in the same order, so the same doubles), and a division of both lanes
// costs the divider what one scalar division does.
using Pair = double __attribute__((vector_size(16)));
inline Pair loadPair(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// Two window sums of any doubles, side by side in the lanes of a Pair, slid term by term
// without keeping rounding leftovers of the terms that left them: each addition's rounding
// error (Knuth's two-sum) is added up in a second Pair beside the sums (Neumaier), off the chain
// from step to step, so after n steps a lane stays within about n^2 2^-105 of its largest
// partial sum from the exact window sum, and value() is that sum correctly rounded in practice.
// A window whose terms are all 0 gives 0 exactly: its terms are counted, not summed.
class SlidingSums {
public:
    void add(Pair x)
    {
        minusNonzero_ += x != 0; // a true comparison is -1 in its lane
        step(x);
    }
    void remove(Pair x)
    {
        minusNonzero_ -= x != 0;
        step(-x);
    }
    Pair value() const { return minusNonzero_ == 0 ? Pair{} : hi_ + lo_; }

private:
    void step(Pair x)
    {
        const Pair s = hi_ + x, bb = s - hi_;
        lo_ += (hi_ - (s - bb)) + (x - bb);
        hi_ = s;
    }
    Pair hi_{}, lo_{};
    decltype(Pair{} != Pair{}) minusNonzero_{}; // minus the count of nonzero terms, lane by lane
};

// The lane helpers of the plain builds (readLanes, writeLanes, forLanes); the fused builds
// have their own in kernels::fused.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // inlined everywhere: no call passes the vectors
#endif
#include "chart/calc/CalcLanes.inc"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// a * b + c rounded once, without a fused instruction (for the plain builds): the product as
// an exact sum of two doubles (Dekker), c added to its high part exactly (Knuth), the two low
// parts added and rounded to odd, and the last sum rounded to nearest, which gives the
// correctly rounded a * b + c (Boldo and Melquiond). Same doubles as std::fma, for finite
// operands below 2^995 whose product is zero or above 2^-960.
inline double exactFma(double a, double b, double c)
{
    const auto split = [](double x, double& hi, double& lo) {
        const double t = 134217729.0 * x; // 2^27 + 1
        hi = t - (t - x);
        lo = x - hi;
    };
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    const double uh = a * b;
    const double ul = ((ah * bh - uh) + ah * bl + al * bh) + al * bl;
    const double th = c + uh;
    const double tz = th - c;
    const double tl = (c - (th - tz)) + (uh - tz);
    double v = tl + ul;
    const double vz = v - tl;
    const double err = (tl - (v - vz)) + (ul - vz);
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (err != 0 && (bits & 1) == 0) { // inexact with an even last digit: the odd neighbour on err's side
        bits = (err > 0) == (v > 0) ? bits + 1 : bits - 1;
        std::memcpy(&v, &bits, sizeof v);
    }
    return th + v;
}

// One step of an exponential average, e + a (c - e) with the product and the sum rounded once:
// from bar to bar the chain is a subtraction and one fused multiply-add instead of a
// subtraction, a product and a sum. Exact everywhere (the instruction in the fused builds,
// kernels::exactFma in the plain ones), so every processor gets the same double.
template <bool Fused>
inline double emaStep(double e, double a, double c)
{
    if constexpr (Fused)
        return std::fma(a, c - e, e);
    else
        return kernels::exactFma(a, c - e, e);
}

// The mid of a candle's open and close, (o + c) / 2 rounded once: in the fused builds one fused
// multiply-add (halving is exact, so o / 2 + c / 2 rounded once is the same double).
template <bool Fused>
inline double candleMid(double o, double c)
{
    if constexpr (Fused)
        return std::fma(o, 0.5, c * 0.5);
    else
        return (o + c) / 2;
}

// Whether the routines take their fused builds (processors with AVX2 and FMA). Both builds give
// the same doubles; tests turn the fused ones off to compare.
bool fusedArithmetic();
bool setFusedArithmetic(bool on); // returns fusedArithmetic() after the change

// Where one step of a slide reads and writes: bar j (Bar1) or the bars j0, j1 of two chains
// in the lanes of a Pair (Bar2). p(column, d) reads column[j + d]; put(column, v) stores v at j.
struct Bar1 {
    int j;
    double operator()(const double* column, int d) const { return column[j + d]; }
    void put(double* column, double v) const { column[j] = v; }
};
struct Bar2 {
    int j0, j1;
    Pair operator()(const double* column, int d) const { return Pair{column[j0 + d], column[j1 + d]}; }
    void put(double* column, Pair v) const
    {
        column[j0] = v[0];
        column[j1] = v[1];
    }
};

// The four chains of slideInChains in two Pairs of lanes (chains 0 and 1, chains 2 and 3):
// slides the chains of len bars above bar rest from their states s, the newest chain first,
// and returns the newest chain's state after its last bar.
struct PairChains {
    template <size_t K, class Step>
    static std::array<double, K> slide(int len, int rest, const std::array<double, K> (&s)[4], Step& step)
    {
        std::array<Pair, K> a, b;
        for (size_t i = 0; i < K; ++i) {
            a[i] = Pair{s[0][i], s[1][i]};
            b[i] = Pair{s[2][i], s[3][i]};
        }
        for (int i = 0; i < len; ++i) {
            const int j = rest + len - i;
            step(Bar2{j, j + len}, a);
            step(Bar2{j + 2 * len, j + 3 * len}, b);
        }
        std::array<double, K> newest;
        for (size_t i = 0; i < K; ++i)
            newest[i] = a[i][0];
        return newest;
    }
};

// Runs step(at, state) for the bars j = count..1, oldest first within each chain: the bars
// above the newest count % 4 slide in four chains of equal length side by side (by Chains: two
// Pairs of lanes, or one Quad in the fused builds), which keeps each chain's additions from
// waiting on the others' and lets the divisions of several bars share an instruction; the
// newest count % 4 bars continue the newest chain. seed(top) gives a chain's state before bar
// top is stepped: K running values, as step(Bar1, std::array<double, K>&) and step(Bar2,
// std::array<Pair, K>&) advance them (step(Bar4, std::array<Quad, K>&) in the fused builds).
template <size_t K, class Chains = PairChains, class Seed, class Step>
inline void slideInChains(int count, Seed&& seed, Step&& step)
{
    if (count < 1)
        return;
    const int len = count / 4, rest = count - 4 * len;
    std::array<double, K> newest = seed(rest + len);
    if (len > 0) {
        const std::array<double, K> s[4] = {newest, seed(rest + 2 * len), seed(rest + 3 * len), seed(count)};
        newest = Chains::template slide<K>(len, rest, s, step);
    }
    for (int j = rest; j >= 1; --j)
        step(Bar1{j}, newest);
}

} // namespace qv::kernels

namespace qv::kernels {

// The fused builds of the routines: compiled for processors with AVX2 and FMA (taken where
// fusedArithmetic() says so), between QV_FUSED_BEGIN and QV_FUSED_END, their calls inlined
// (QV_FUSED_BUILD). Nothing contracts a * b + c by itself (-ffp-contract=off), so only the
// written fma calls fuse and every other step rounds as in the plain builds. What follows up to
// the end of this header is for those builds only.
#if defined(__x86_64__) && defined(__clang__)
#define QV_FUSED_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define QV_FUSED_END _Pragma("clang attribute pop")
#define QV_FUSED_BUILD __attribute__((flatten))
#elif defined(__x86_64__) && defined(__GNUC__)
#define QV_FUSED_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define QV_FUSED_END _Pragma("GCC pop_options")
#define QV_FUSED_BUILD __attribute__((flatten))
#else
#define QV_FUSED_BEGIN
#define QV_FUSED_END
#define QV_FUSED_BUILD
#endif

} // namespace qv::kernels

QV_FUSED_BEGIN
namespace qv::kernels {

// Four doubles in one register.
using Quad = double __attribute__((vector_size(32)));

// Lane-wise a * b + c with one rounding.
template <class T>
inline T fusedMulAdd(T a, T b, T c)
{
    if constexpr (std::is_floating_point_v<T>) {
        return std::fma(a, b, c);
    } else {
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (std::is_same_v<T, Quad>)
            return _mm256_fmadd_pd(a, b, c);
        else
            return _mm_fmadd_pd(a, b, c);
#else
        T r;
        for (size_t i = 0; i < sizeof(T) / sizeof(double); ++i)
            r[i] = std::fma(a[i], b[i], c[i]);
        return r;
#endif
    }
}
template <class T>
inline T splat(double v)
{
    if constexpr (std::is_floating_point_v<T>)
        return v;
    else
        return T{} + v;
}

// Division by one divisor without the divider: q0 = a y with y = 1 / d rounded is within 1.5
// units in the last place of a / d; a correction by the remainder, q1 = q0 + (a - d q0) y, is
// faithful; the remainder of a faithful quotient is exact, so a second correction gives a / d
// correctly rounded (Markstein's theorem): the double the division gives. For finite a other
// than -0 (which would come back +0) whose quotient stays in the normal range, as sums of
// prices and of their squares are.
struct FusedDivide {
    double d, y;
    explicit FusedDivide(double divisor) : d(divisor), y(1.0 / divisor) {}
    template <class T>
    T operator()(T a) const
    {
        const T nd = splat<T>(-d), ry = splat<T>(y);
        const T q0 = a * ry;
        const T q1 = fusedMulAdd(fusedMulAdd(nd, q0, a), ry, q0);
        return fusedMulAdd(fusedMulAdd(nd, q1, a), ry, q1);
    }
};

// The same division in two steps, for a whole divisor d below 2^30 and whole numbers a whose
// quotient stays below 2^53 (or a below 2^64), halves below 2^53, none of them -0 (which would
// come back +0): a times 1 / d split into two doubles (hi, and lo from the exact remainder of
// hi), rounded once, lies within 2^-52 units in the last place of a / d. A quotient of such
// numbers that is not a double lies at least 2^-31 units from the midway points between doubles
// (1 / (2 d) of one below 2^53, more above), so that rounding is the division's, and one that
// is a double comes back itself.
struct WholeDivide {
    double hi, lo;
    explicit WholeDivide(double divisor) : hi(1.0 / divisor), lo(std::fma(-divisor, hi, 1.0) / divisor) {}
    template <class T>
    T operator()(T a) const
    {
        return fusedMulAdd(a, splat<T>(hi), a * lo);
    }
};

// Lane i := d[i] + .. + d[3], the changes of bars j + i .. j + 3 (the older bars are above).
template <class T>
inline T suffixSums(T d)
{
    const T z{};
    const T t = d + __builtin_shufflevector(d, z, 1, 2, 3, 4);
    return t + __builtin_shufflevector(t, z, 2, 3, 4, 5);
}

// Window sums of the bars oldest down to newest, four bars a step: change(j, Quad{}) gives K
// columns of the changes of bars j..j+3 (the window of bar t is that of bar t + 1 plus change
// t), change(t, 0.0) those of one bar; a suffix scan turns four changes into four sums on top
// of the sums before them, so the chain from step to step is one addition. emit(t, sums) gets
// the sums (std::array<T, K>) of the windows t..t+3 (T = Quad) or of t (T = double); first
// holds those of the window of bar oldest. Only for whole or half numbers whose sums stay below
// 2^52: every partial sum is exact, so each emitted sum is the window's plain sum.
template <size_t K, class Change, class Emit>
inline void scanWindowSums(int newest, int oldest, std::array<double, K> first, Change&& change, Emit&& emit)
{
    if (oldest < newest)
        return;
    emit(oldest, first);
    int t = oldest - 1;
    if (t - 3 >= newest) {
        std::array<Quad, K> carry;
        for (size_t i = 0; i < K; ++i)
            carry[i] = Quad{} + first[i];
        for (; t - 3 >= newest; t -= 4) {
            const std::array<Quad, K> d = change(t - 3, Quad{});
            std::array<Quad, K> sums;
            for (size_t i = 0; i < K; ++i) {
                const Quad s = suffixSums(d[i]);
                sums[i] = carry[i] + s;
                carry[i] += s[0]; // the same double as sums[i][0], without waiting for it
            }
            emit(t - 3, sums);
        }
        for (size_t i = 0; i < K; ++i)
            first[i] = carry[i][0];
    }
    for (; t >= newest; --t) {
        const std::array<double, K> d = change(t, 0.0);
        for (size_t i = 0; i < K; ++i)
            first[i] += d[i];
        emit(t, first);
    }
}

// Bar4: the bars j, j + len, j + 2 len, j + 3 len of the four chains of QuadChains in the
// lanes of a Quad.
struct Bar4 {
    int j, len;
    Quad operator()(const double* column, int d) const
    {
        const double* p = column + j + d;
        return Quad{p[0], p[len], p[2 * len], p[3 * len]};
    }
    void put(double* column, Quad v) const
    {
        double* p = column + j;
        p[0] = v[0];
        p[len] = v[1];
        p[2 * len] = v[2];
        p[3 * len] = v[3];
    }
};

// The four chains of slideInChains in the lanes of one Quad, as PairChains slides them: the
// same chains, bars and steps (so the same doubles), a step of four bars in one instruction each.
struct QuadChains {
    template <size_t K, class Step>
    static std::array<double, K> slide(int len, int rest, const std::array<double, K> (&s)[4], Step& step)
    {
        std::array<Quad, K> a;
        for (size_t i = 0; i < K; ++i)
            a[i] = Quad{s[0][i], s[1][i], s[2][i], s[3][i]};
        for (int i = 0; i < len; ++i)
            step(Bar4{rest + len - i, len}, a);
        std::array<double, K> newest;
        for (size_t i = 0; i < K; ++i)
            newest[i] = a[i][0];
        return newest;
    }
};

} // namespace qv::kernels

// The fused builds' own lane helpers, compiled for their target.
namespace qv::kernels::fused {
#include "chart/calc/CalcLanes.inc"
} // namespace qv::kernels::fused

namespace qv::kernels {

// scanWindowSums over the windows v[t..t + n - 1] of one column, t = count..1.
template <class Emit>
inline void scanColumnWindows(const double* v, int n, int count, Emit&& emit)
{
    std::array<double, 1> first{0};
    for (int t = count; t <= count + n - 1; ++t)
        first[0] += v[t];
    scanWindowSums<1>(
        1, count, first,
        [&](int j, auto lanes) {
            using T = decltype(lanes);
            return std::array<T, 1>{fused::readLanes<T>(v + j) - fused::readLanes<T>(v + j + n)};
        },
        emit);
}

} // namespace qv::kernels
QV_FUSED_END
