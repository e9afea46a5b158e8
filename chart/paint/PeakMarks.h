#pragma once
// The dominance step of the price pane's peak and trough labels.

#include <vector>

#include "chart/model/ChartRecords.h"

namespace qv {

// bars[1..n], newest first; highMarks and lowMarks (n + 1 entries) hold the local extremes.
// From the oldest bar to the newest, a marked bar j loses its mark when a bar of (j, j + w] is
// as high (as low), and clears the marks of that window that are lower (higher) than it.
void KeepDominantPeaks(const TChartBar* bars, int n, int w, std::vector<char>& highMarks, std::vector<char>& lowMarks);

} // namespace qv
