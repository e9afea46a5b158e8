#pragma once
// Layouts of the seven list grids (list table, rankings, three market-status lists, two index
// lists): column order and widths, font and wheel settings and the choice boxes, kept in the
// table subkeys of the main key. Older layouts are repaired while loading.

#include "core/settings/RegInfo.h"

#include <QString>

namespace qv {

enum TableIndex {
    TblTable = 0,
    TblRanking = 1,
    TblSpecial = 2,
    TblNewHL = 3,
    TblStopHL = 4,
    TblMshIdx = 5,
    TblCliIdx = 6
};

extern const char* const kTableSubkeys[kTableCount]; // TABLE, RANKING, SPECIAL, NEWHL, STOPHL, MSHIDX1, CLIIDX1
// Columns of each grid; the list table has the most, one for every slot.
inline constexpr int kTableColumnCounts[kTableCount] = {29, 26, 22, 22, 18, 21, 22};
static_assert(kTableColumnCounts[TblTable] == kTableSlots);
// Default width of an item (0 beyond the table's columns).
int DefaultColumnWidth(int table, int item);

// Called by LoadSettings with the stored version; reads all seven subkeys.
void LoadTableLayouts(int32_t storedVersion);
// Called by SaveSettings when the main window is closing; writes all seven subkeys.
void SaveTableLayouts(const TSettingsSaveState& state);

// The repair of layouts stored by version 210 and older (list table, special quotes, new
// highs and lows): a duplicated item gives way to the first missing one. True when repaired.
bool RepairDuplicateColumns(int table, uint8_t order[kTableSlots], int32_t widths[kTableSlots]);

} // namespace qv
