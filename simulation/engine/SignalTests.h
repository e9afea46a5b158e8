#pragma once
// The entry and exit tests of each technical as templates: a scan over the bars picks its
// technical once and runs a loop of its own, so the per-bar test inlines without a switch.
// EntrySignal and ExitSignal (SignalRules.h) dispatch to these.

#include <cmath>

#include "simulation/engine/SignalRules.h"
#include "simulation/engine/SimMath.h"

namespace qv::sim {

namespace signal {

// C crosses above X at bar i.
inline bool crossesAbove(double c1, double x1, double c0, double x0) { return c1 <= x1 && c0 > x0; }
inline bool crossesBelow(double c1, double x1, double c0, double x0) { return c1 >= x1 && c0 < x0; }
// S falls to v / rises to v at bar i.
inline bool fallsTo(double s0, double s1, double v) { return s0 <= v && s1 > v; }
inline bool risesTo(double s0, double s1, double v) { return s0 >= v && s1 < v; }

// Sign of (S(k) - v) for technicals 4 and 5 when S(k) lies near v (SignalRules.cpp).
int StochasticSignNear(const TSignalSeries& s, const TSimBars& bars, int r, int p, int k, int v);

// Sign of (S(k) - v) for technicals 4 and 5: the series holds split-scaled doubles that can miss a
// level they reach exactly, so a value near the level is judged on the exact ratio.
inline int stochasticSign(const TSignalSeries& s, const TSimBars& bars, int r, int p, int k, int v)
{
    const double x = s.S[static_cast<size_t>(k)];
    if (std::fabs(x - v) > 1e-6) // far beyond the doubles' error
        return x < v ? -1 : 1;
    return StochasticSignNear(s, bars, r, p, k, v);
}

inline bool anyUnwritten(double a, double b, double c, double d)
{
    return FloatEq(a, kUnwritten) || FloatEq(b, kUnwritten) || FloatEq(c, kUnwritten) || FloatEq(d, kUnwritten);
}

} // namespace signal

// Entry test of technical R at bar i (the guard included); see EntrySignal.
template <int R>
inline bool EntryOf(TSignalSeries& s, const TSimBars& bars, bool buy, int p, int N, int i)
{
    using namespace signal;
    const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(i + 1);
    const double c0 = bars.C(i), c1 = bars.C(i + 1);
    const double* S = s.S.data();
    if constexpr (R == 1) {
        if (FloatEq(S[b], kNoValue))
            return false;
        return buy ? crossesAbove(c1, S[b], c0, S[a]) : crossesBelow(c1, S[b], c0, S[a]);
    } else if constexpr (R == 3 || R == 13) {
        if (FloatEq(S[b], kUnwritten))
            return false;
        return buy ? crossesAbove(c1, S[b], c0, S[a]) : crossesBelow(c1, S[b], c0, S[a]);
    } else if constexpr (R == 2) {
        if (FloatEq(S[b], kUnwritten))
            return false;
        return buy ? fallsTo(S[a], S[b], 30) : risesTo(S[a], S[b], 80);
    } else if constexpr (R == 4 || R == 5) {
        if (FloatEq(S[b], kNoValue))
            return false;
        // falls to 20: S(i) <= 20 < S(i + 1); rises to 80: S(i) >= 80 > S(i + 1)
        if (buy)
            return stochasticSign(s, bars, R, p, i, 20) <= 0 && stochasticSign(s, bars, R, p, i + 1, 20) > 0;
        return stochasticSign(s, bars, R, p, i, 80) >= 0 && stochasticSign(s, bars, R, p, i + 1, 80) < 0;
    } else if constexpr (R == 6) {
        if (FloatEq(S[b], kNoValue))
            return false;
        return buy ? fallsTo(S[a], S[b], -80) : risesTo(S[a], S[b], 80);
    } else if constexpr (R == 7) {
        if (i >= N - p)
            return false;
        if (buy) {
            const auto& up = s.BandUp;
            return !FloatEq(up[b], kNoValue) && crossesAbove(c1, up[b], c0, up[a]);
        }
        const auto& down = s.BandDown;
        return !FloatEq(down[b], 0) && crossesBelow(c1, down[b], c0, down[a]);
    } else if constexpr (R == 8) {
        if (!(S[a] > 0) || (buy && FloatEq(S[a], kNoValue)))
            return false;
        const double d = (c0 - S[a]) / S[a] * 100;
        const double th = p / 5.0;
        return buy ? (d <= -th || FloatEq(d, -th)) : (d >= th || FloatEq(d, th));
    } else if constexpr (R == 9) {
        const double p1 = s.PlusDi[b], m1 = s.MinusDi[b], p0 = s.PlusDi[a], m0 = s.MinusDi[a];
        if (anyUnwritten(p1, m1, p0, m0))
            return false;
        if (buy)
            return !FloatEq(p1, m1) && !FloatEq(p0, m0) && p1 < m1 && p0 > m0;
        return p1 > m1 && p0 < m0;
    } else if constexpr (R == 10) {
        if (FloatEq(S[b], kUnwritten))
            return false;
        return buy ? fallsTo(S[a], S[b], 50) : risesTo(S[a], S[b], 200);
    } else if constexpr (R == 11) {
        return s.NewPrice.step(c0) == (buy ? 1 : -1);
    } else if constexpr (R == 12) {
        return buy ? bars.H(i) > s.Sar[a] : bars.L(i) < s.Sar[a];
    } else if constexpr (R == 14) {
        if (FloatEq(S[b], 0))
            return false;
        return buy ? crossesAbove(c1, S[b], c0, S[a]) : crossesBelow(c1, s.S2[b], c0, s.S2[a]);
    } else if constexpr (R == 15) {
        return s.Kagi.step(c0) == (buy ? 1 : -1);
    } else if constexpr (R == 16) {
        if (FloatEq(S[b], kUnwritten))
            return false;
        return buy ? fallsTo(S[a], S[b], 25) : risesTo(S[a], S[b], 75);
    } else {
        return false;
    }
}

// Exit test of technical R at bar e; see ExitSignal. Buy first: the exit is the sell signal.
template <int R>
inline bool ExitOf(TSignalSeries& s, const TSimBars& bars, bool buy, int p, int e)
{
    using namespace signal;
    const size_t a = static_cast<size_t>(e), b = static_cast<size_t>(e + 1);
    const double c0 = bars.C(e), c1 = bars.C(e + 1);
    const double* S = s.S.data();
    if constexpr (R == 1 || R == 3 || R == 13 || R == 7) {
        return buy ? crossesBelow(c1, S[b], c0, S[a]) : crossesAbove(c1, S[b], c0, S[a]);
    } else if constexpr (R == 2) {
        return buy ? S[a] >= 80 : S[a] <= 30;
    } else if constexpr (R == 4 || R == 5) {
        return buy ? stochasticSign(s, bars, R, p, e, 80) >= 0 : stochasticSign(s, bars, R, p, e, 20) <= 0;
    } else if constexpr (R == 6) {
        return buy ? S[a] >= 80 : S[a] <= -80;
    } else if constexpr (R == 8) {
        return buy ? (c1 < S[b] && c0 >= S[a]) : (c1 > S[b] && c0 <= S[a]);
    } else if constexpr (R == 9) {
        const double p1 = s.PlusDi[b], m1 = s.MinusDi[b], p0 = s.PlusDi[a], m0 = s.MinusDi[a];
        if (anyUnwritten(p1, m1, p0, m0))
            return false;
        if (buy)
            return !FloatEq(p1, m1) && !FloatEq(p0, m0) && p1 > m1 && p0 < m0;
        return p1 < m1 && p0 > m0;
    } else if constexpr (R == 10) {
        return buy ? S[a] >= 200 : S[a] <= 50;
    } else if constexpr (R == 11) {
        return s.NewPrice.step(c0) == (buy ? -1 : 1);
    } else if constexpr (R == 12) {
        return buy ? bars.L(e) < s.Sar[a] : bars.H(e) > s.Sar[a];
    } else if constexpr (R == 14) {
        return buy ? crossesBelow(c1, s.S3[b], c0, s.S3[a]) : crossesAbove(c1, s.S3[b], c0, s.S3[a]);
    } else if constexpr (R == 15) {
        return s.Kagi.step(c0) == (buy ? -1 : 1);
    } else if constexpr (R == 16) {
        return buy ? S[a] >= 75 : S[a] <= 25;
    } else {
        return false;
    }
}

} // namespace qv::sim
