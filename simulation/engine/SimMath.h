#pragma once
// Tolerant comparisons of reals and the value markers of the optimiser's series.

#include <cmath>

namespace qv::sim {

// Equal when the two differ by less than 1e-9; the program compares reals for equality only so.
inline bool FloatEq(double a, double b) { return std::fabs(b - a) < 0.000000001; }
inline bool FloatIsZero(double x) { return FloatEq(0, x); }
// a >= b, counting values within 1e-9 as equal.
inline bool FloatGE(double a, double b) { return !(b >= a && !FloatEq(a, b)); }
// a <= b, counting values within 1e-9 as equal.
inline bool FloatLE(double a, double b) { return a < b || FloatEq(a, b); }

// A series element no routine wrote after the reset.
inline constexpr double kUnwritten = 999999999999.0;
// An element the average, stochastic and RCI routines mark as without a value.
inline constexpr double kNoValue = 2147483647.0;
// Payoff ratio of a result without losses.
inline constexpr double kNoLossRatio = 2147483648.0;
// FindRuleByName's answer when no name matches.
inline constexpr int kNoRule = 2147483647;

// Single-precision accumulation as the result fields hold it: the sum is formed wide and then
// rounded to a single.
inline float AddF(float acc, double x) { return static_cast<float>(static_cast<double>(acc) + x); }

} // namespace qv::sim
