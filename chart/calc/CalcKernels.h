#pragma once
// Building blocks the indicator routines of QVCalc.cpp and QVCalc2.cpp share; not for callers.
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
