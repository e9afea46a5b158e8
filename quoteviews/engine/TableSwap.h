#pragma once
// The swap files "TableGridInfo<nn>.Swp" of the table views: the 1000 row records of a view while
// another view is shown. Written whole through a temporary file; a failed write removes the view's
// older file, so a later load gives empty rows and never another moment's stocks.

#include "quoteviews/engine/TableRows.h"

#include <QString>

namespace qv {

// <folder>TableGridInfo<nn>.Swp, nn the view as two digits.
QString TableSwapFileName(const QString& dataFolder, int view);

// Writes rows to the swap file of tableState (nothing for 255). False when it could not be
// written; then a trace line names the file.
bool SaveTableGridInfo(const QString& dataFolder, int tableState, const TTableRows& rows);
// Reads the swap file of tableState into rows. Every record is reset first; a missing, short or
// oversized file leaves all 1000 rows empty.
void LoadTableGridInfo(const QString& dataFolder, int tableState, TTableRows& rows);
// Deletes TableGridInfo<n>.Swp and TableGridInfo<nn>.Swp for n = 0 to 8 (start and exit).
void DeleteTableGridInfo(const QString& dataFolder);

} // namespace qv
