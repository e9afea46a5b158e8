#pragma once
// Layouts of the seven list grids (list table, rankings, three market-status lists, two index
// lists): column order and widths, font and wheel settings and the choice boxes, kept in the
// table subkeys of the main key. Older layouts are repaired while loading.

#include "core/settings/RegInfo.h"

#include <QString>

#include <array>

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

// What loading needs of one grid's columns, by item (a column's number): how many there are, the
// default width of each, and the slots that take their own item when the stored slot is empty
// (columns added after the grid's layouts were first stored; such a slot may lie past the
// columns). The views own their columns and hand these over before the settings are loaded.
struct TStoredGrid {
    int Columns = 0;
    std::array<int, kTableSlots> Widths{};
    std::array<bool, kTableSlots> Pinned{};
};
using TStoredGrids = std::array<TStoredGrid, kTableCount>;

// The grids the following loads use. Until it is called no grid has a column: a missing slot
// loads empty.
void UseStoredGrids(const TStoredGrids& grids);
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
