#pragma once
// A user's stock list QVREG<nnn>.COD: a 32-byte title, CR LF, then 5-byte entries (a 4-character
// code text and a market digit) without separators. Every program of the suite reads this layout.

#include "screening/engine/QVSFio.h"
#include "screening/engine/SearchTargets.h"

#include <QString>

#include <utility>
#include <vector>

namespace qv::scr {

inline constexpr int kStockListTitleBytes = 32;

QString StockListFileName(int number); // QVREG<nnn>.COD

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
struct TStockListText {
    QString title;
    std::vector<std::pair<QString, char>> entries;
};
bool ReadCodeListText(TScreenData& data, int number, TStockListText& out);

} // namespace qv::scr
