#pragma once
// The result table's rules without widgets: the cell texts of a hit row, the number format of a
// condition column, the grid fonts and row heights, the colour schemes, the column order and the
// sort cycle of a click on a column title. The screening window and the viewer share them.

#include "screening/engine/ResultFiles.h"

#include "core/settings/GridFont.h"

#include "platform/canvas/Color.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace qv::scr {

inline constexpr int kHeaderRows = 4; // hit h (1-based) is grid row h + 3
inline constexpr int kFixedColumns = 5;
inline constexpr int kGridColours = 29;

// " HH:MM " from seconds counted from 06:00.
QString SessionClockText(int seconds);
// "Ｐ", "Ｓ" or "Ｇ" for sections 1-3 of markets 1 and 9, else empty.
QString SectionMark(int market, int section);
// The market column of a hit; `sections` is the code's section list (index code - 1301).
QString MarketCellText(int market, int section, int format, int code, const std::vector<uint8_t>& sections);
// The market column without the old-format rule: market name and section mark, empty from market 10.
QString MarketSectionText(int market, int section);
// The code column: `codeText` is the 4-character code text of the code table.
QString CodeCellText(const THitRecord& hit, const QString& codeText);
// The time column ("%7s" of the clock, " --:-- " without time); empty for "leave unchanged".
QString TimeCellText(uint32_t time, bool& write);
// The text of a condition column's cell for value v of a column with indicator I and criterion
// C, for the result's bar kind and the hit's display-decimals count. Without wholeIndicator46 the
// price-level criteria of indicator 46 follow the decimals count too (the viewer's table).
QString FormatValueCell(int indicator, int criterion, double v, int barKind, int decimals,
                        bool wholeIndicator46 = true);
// The fixed column titles of ids 1-5.
QString FixedColumnTitle(int id);
// Default width in blanks of a column id (plus 16 pixels).
int DefaultColumnBlanks(int id);

// The 29 colours of scheme 0 (dark) or 1 (light); false for another scheme.
bool GridColourScheme(int scheme, std::array<TColor, kGridColours>& colours);

// Position 1-25 of the column id in the order, 255 when it is not there.
int ColumnDisplayIndex(const TSearchHeader& header, int id);
int ColumnDisplayIndex(const std::array<uint8_t, kResultColumns>& order, int id);
// The grid moved column `from` to `to` (grid columns, 0-based): the order follows, within the
// first count entries.
void MoveColumnOrder(TSearchHeader& header, int from, int to, int count);
void MoveColumnOrder(std::array<uint8_t, kResultColumns>& order, int from, int to, int count);

// A click on the title of column id: the next state of the three-click cycle, with the hits
// sorted accordingly (first click ascending, second descending, third back to code order).
void TitleClickSort(std::vector<THitRecord>& hits, TSearchHeader& header, int id);

// The limit-mark colours of a cell: background and text entries, -1 when the rule leaves them.
struct TLimitColours {
    int Background = -1;
    int Text = -1;
};
TLimitColours LimitMarkColours(int indicator, int limitMark, int closeAtLimit, bool marked, bool limitMarkFormat);

} // namespace qv::scr
