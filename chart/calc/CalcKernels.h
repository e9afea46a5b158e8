#pragma once
// Building blocks the indicator routines of QVCalc.cpp and QVCalc2.cpp share; not for callers.
#include <array>
#include <cstring>
#include <vector>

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

// Runs step(at, state) for the bars j = count..1, oldest first within each chain: the bars
// above the newest count % 4 slide in four chains of equal length side by side (two Pairs of
// lanes), which keeps each chain's additions from waiting on the others' and lets the
// divisions of two bars share an instruction; the newest count % 4 bars continue the newest
// chain. seed(top) gives a chain's state before bar top is stepped: K running values, as
// step(Bar1, std::array<double, K>&) and step(Bar2, std::array<Pair, K>&) advance them.
template <size_t K, class Seed, class Step>
inline void slideInChains(int count, Seed&& seed, Step&& step)
{
    if (count < 1)
        return;
    const int len = count / 4, rest = count - 4 * len;
    std::array<double, K> newest = seed(rest + len);
    if (len > 0) {
        std::array<double, K> s[4] = {newest, seed(rest + 2 * len), seed(rest + 3 * len), seed(count)};
        std::array<Pair, K> a, b; // lanes: chains 0 and 1, chains 2 and 3 (chain 0 the newest)
        for (size_t i = 0; i < K; ++i) {
            a[i] = Pair{s[0][i], s[1][i]};
            b[i] = Pair{s[2][i], s[3][i]};
        }
        for (int i = 0; i < len; ++i) {
            const int j = rest + len - i;
            step(Bar2{j, j + len}, a);
            step(Bar2{j + 2 * len, j + 3 * len}, b);
        }
        for (size_t i = 0; i < K; ++i)
            newest[i] = a[i][0];
    }
    for (int j = rest; j >= 1; --j)
        step(Bar1{j}, newest);
}

} // namespace qv::kernels
