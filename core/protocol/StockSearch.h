#pragma once
// Matching of the all-names table for the stock searches, and the code-list helpers that go with it.

#include "core/protocol/CodeNameRecord.h"

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

namespace qv {

// The check boxes of the search window, all checked by default.
struct TSearchFilters {
    bool Tosho = true;        // 東証, flag 0x02
    bool Meisho = true;       // 名証, flag 0x08
    bool ToshoMargin = true;  // 東証貸借, flags 0x02 and 0x20
    bool Nikkei225 = true;    // 225採用, flag 0x01
    bool MeishoMargin = true; // 名証貸借, flags 0x08 and 0x20
};

struct TSearchHit {
    QString CodeCell; // "  7203", with "     1" appended for an option
    QString NameCell; // "  " + the 12-byte name
};

// Search modes: 0 pattern and name, 1 indices, 2 futures, 3 225 options.
// `pattern` is the code box text (trimmed, cut to 4); `name` the name box text.
std::vector<TSearchHit> SearchCodeNames(std::span<const TCodeNameRec> table, int mode, const QString& pattern,
                                        const QString& name, const TSearchFilters& filters);
// The 225-board dialog's variant: no market filters, no stock-code requirement, derivative range A skipped.
std::vector<TSearchHit> Search225CodeNames(std::span<const TCodeNameRec> table, int mode, const QString& pattern,
                                           const QString& name);

// Whether each non-star pattern character equals the code character at its place.
bool CodePatternMatches(const QString& pattern, const QString& code);
// Shift-JIS bytes without the full-width blank 0x8140 (two-byte characters kept whole).
QByteArray RemoveWideSpaces(const QByteArray& sjis);
QString RemoveWideSpaces(const QString& text);
// Code text of a hit cell: characters 1-4 of the trimmed cell zero-padded to 4, with market
// digit 7 appended when the trimmed cell is 10 characters long and ends in "1".
QString HitCellToCode(const QString& cell);

} // namespace qv
