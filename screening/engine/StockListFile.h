#pragma once
// A user's stock list QVREG<nnn>.COD (core's layout) as the screening data reads and writes it:
// codes through its code table, failures in its message window.

#include "core/codes/StockLists.h"
#include "screening/engine/QVSFio.h"
#include "screening/engine/SearchTargets.h"

#include <QString>

#include <utility>
#include <vector>

namespace qv::scr {

using qv::kStockListTitleBytes;
using qv::StockListFileName;
using qv::TStockListText;

// The file slot whose index entries decide where a stock is listed: day when available, else
// week, else month, else five minutes; day when none is.
int ListingDataKind(bool day, bool week, bool month, bool fiveMinutes);

// Reads the list into targets (at most 6000). Codes 1301-9999 as written, other texts through
// the code table; market digits 1, 2, 3 and 5 (3 is told apart from JASDAQ by the stock's
// listing; the index file must be open), any other character skips that entry. A list that
// cannot be opened shows the I/O box and leaves the targets as they were.
bool ReadCodeListFile(TScreenData& data, int number, int listingKind, TTargetList& targets);

// The whole file in one pass: the title blank-padded and cut at a whole character within 32
// bytes, CR LF, the entries (code text, market digit). Nothing is written for an empty list.
bool WriteCodeListFile(TScreenData& data, int number, const QString& title,
                       const std::vector<std::pair<QString, char>>& entries);

// The title and entries as the line readers see them (title trimmed).
bool ReadCodeListText(TScreenData& data, int number, TStockListText& out);

} // namespace qv::scr
