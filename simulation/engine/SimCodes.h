#pragma once
// QVSmlton's code-table lookups and market tests over the all-names table (receive mode 105).

#include <array>
#include <cstdint>
#include <vector>
#include <span>

#include <QString>

#include "core/protocol/QVSockTables.h"

namespace qv::sim {

// Some entry has this code number and the option flag, while the chart in hand is on market 7 or 8.
bool HasOptionEntry(std::span<const TCodeNameRec> table, int32_t code, int chartMarket);
// 0, 2, 3, 7 or 8 by the option entries, the session index codes and the evening-session mode.
int GetSessionKind(std::span<const TCodeNameRec> table, int32_t code, int market, int chartMarket, bool evening);
// The 12-character name of the first matching entry; only option entries match while the chart in
// hand is on market 7 or 8. Empty when none matches.
QString GetCodeNameByNumber(std::span<const TCodeNameRec> table, int32_t code, int chartMarket);
// The index codes a history does not keep on an ordinary market: 0, 10, 12, 40, 101, 102, 103, 105,
// 120, 130, 850.
bool IsListedIndexCode(int32_t code);
// A code history of ten slots (4-character code + market digit, newest last): an index code on a
// market other than 7 and 8 is not kept; the code moves to the newest place; the oldest goes when
// all slots are used.
void AddCodeHistory(std::array<QString, 10>& history, const QString& code);
// The fixed index entries of the code-history menu: caption and value, entries 11 and 12 only
// without the evening session.
struct THistoryIndexEntry {
    QString Caption;
    QString Value;
};
std::vector<THistoryIndexEntry> HistoryIndexEntries(bool eveningSession);
// The market label of a history entry: "[東証]" for 1, "[名証]" for 3, else "[優先]".
QString HistoryMarketLabel(int marketDigit, int sessionKind);

// Reorders the option entries within the slots they occupy: calls before puts, by month (January
// to March after December when both are present) and strike. At most 2000 entries are reordered.
void RebuildCodeTable(std::span<TCodeNameRec> table);

} // namespace qv::sim
