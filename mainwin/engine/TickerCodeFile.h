#pragma once
// TICKCODE.DAT: the quote ticker's codes (the adviser program reads the file too). One entry per
// line: 4-character code, market digit, CR LF.
#include "core/protocol/QVSockTables.h"

#include <QString>
#include <vector>

namespace qv {

inline constexpr int kTickerCodeMax = 10;

// The codes of the file (at most 10, "0000" on market 0 first when tickNikkeiDow is 1); a missing
// file gives the default list. Lines with a market outside 0-5, 7, 8 are skipped. A damaged file
// (no 10 entries within kCodeFileScanMax bytes, or a read error) gives the codes found before
// the damage and the reason in error; the file is left as it is.
std::vector<TRequestCode> LoadTickerCodeFile(const QString& path, int tickNikkeiDow, QString* error = nullptr);
// Writes every entry that is neither empty nor "0000" (zero-padded code, market digit) through a
// temporary file, so a reader never sees half a list. False (and the reason) on an error.
bool SaveTickerCodeFile(const QString& path, const std::vector<TRequestCode>& codes, QString* error = nullptr);

} // namespace qv
