#pragma once
// The column catalogue of the seven table views (0 list table, 1 ranking, 2 special quotes,
// 3 new highs and lows, 4 stop high and stop low, 5 main indices, 6 sector indices), the
// column-position lookup by header text, the field-slot map of the list table, the 29-colour
// schemes (the grids' font steps are core/settings/GridFont.h).

#include "core/settings/TableLayouts.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int kTableViewCount = kTableCount;
// Column ids run through the list table's columns, the most any view has.
inline constexpr int kTableColumns = kTableColumnCounts[TblTable];
inline constexpr uint8_t kNoColumn = kEmptySlot;
inline constexpr int kFieldSlots = 48;

// The title of column id (0-28) in view v; empty when the id does not exist there.
QString TableColumnTitle(int view, int id);
// The width in characters of id in view v (0 when it does not exist).
int TableColumnChars(int view, int id);
// Positions visible after "初期状態に戻す".
int DefaultVisibleColumns(int view);
// Identity for the ids that exist, 127 for the rest.
std::array<uint8_t, kTableColumns> DefaultColumnOrder(int view);

// The first position 0-27 whose header equals the title of id in view v; 28 when none does
// (position 28 is never compared); -1 for id -1.
int TableColumnOf(const QStringList& headers, int view, int id);

// The field-slot map of the list table (slot -> column id; unfilled slots 0).
std::array<uint8_t, kFieldSlots> ListFieldSlots();

// Colours (0x00BBGGRR) of one view's grid.
using TTableColors = std::array<int32_t, kTableColumns>;
// Fills the colours of view v for scheme 0 (dark) or 1 (light); entries a scheme leaves alone keep
// their value.
void FillTableColors(TTableColors& colors, int view, int scheme);

} // namespace qv
