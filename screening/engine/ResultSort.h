#pragma once
// The orders of the hit table: sorts by a key, a condition value or the name (ties keep target order), reversing,
// moving not-computable values last and ordering runs of equal values by code. Positions are
// 1-based and inclusive.

#include "screening/engine/ResultFiles.h"

#include <vector>

namespace qv::scr {

// Key 1 hit number, 2 time value, 3 code text, any other the display kind.
void SortHitsByKey(std::vector<THitRecord>& hits, int first, int last, int key, bool descending);
// Condition value k (1-20).
void SortHitsByValue(std::vector<THitRecord>& hits, int first, int last, int k, bool descending);
void SortHitsByName(std::vector<THitRecord>& hits, int first, int last, bool descending);
void ExchangeHitRange(std::vector<THitRecord>& hits, int first, int last);
void MoveUncomputableLast(std::vector<THitRecord>& hits, int k);
void SortEqualRunsByCode(std::vector<THitRecord>& hits, int first, int last, int kind);

} // namespace qv::scr
