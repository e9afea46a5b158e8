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
