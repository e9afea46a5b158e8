#pragma once
// The bar file of the command-line runner: one bar a line, newest first,
//   key,open,high,low,close,volume[,split factor x 100000]
// Lines starting with "#" and empty lines are skipped.

#include <QString>

#include "simulation/engine/SignalRules.h"

namespace qv::sim {

// Reads at most 28,800 bars into `bars` (finished). False with a message naming the line on a
// malformed line, a missing file or more bars than fit.
bool ReadBarFile(const QString& path, TSimBars& bars, QString& error);

} // namespace qv::sim
