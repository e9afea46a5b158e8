#pragma once
// One table grid of the seven table views (0 the list table, 1 the ranking, 2-4 the market-status
// lists, 5-6 the index lists): its set-up from the saved column layout, its row records, marks and
// sort directions, the cell painter, row marks by mouse, keys and wheel, header sorting, column
// moves and the CSV output. What differs by view comes in through the hooks: the list table paints
// its cells from the board rows and follows clicks with its detail block; the shared popup and
// double-click handlers act on whichever grid is current.

#include "platform/canvas/Color.h"
#include "platform/canvas/Rect.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/engine/TableRows.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

class TCanvas;
class TStringGrid;
struct TSettingsSaveState;

// A column's width in the canvas's font: room for its number of characters and never less than
// its title needs (drawn 2 pixels in, the column's line at its right edge). 0 without a title.
int TableColumnWidth(TCanvas& cv, const QString& title, int chars);

class TTableGridView : public QObject {
    Q_OBJECT
public:
    TTableGridView(QWidget* parent, int view, const std::array<uint8_t, kFieldSlots>& slotMap);

    const int View;
    TStringGrid* Grid = nullptr;
    TTableRows Rows;
    std::array<bool, 1000> Marks{}; // index r = data row r (1-999)
    int MarkAnchor = 1;
    int RowMemory = 0; // the row selected again after a refill
    std::array<uint8_t, kTableColumns> SortDirections{};
    std::array<uint8_t, kFieldSlots> Slots{};
    TTableColors Colors{};
    bool Filled = false;
    // View 1: the ranking item line whose column header is red (-1 none yet).
    int RedItemLine = -1;
    // The mouse state the shared handlers read.
    int LastClickedTableRow = 0;
    int LastMouseDownRow = 0;
    bool HeaderDragged = false;
    int DragColumn = -1;

    // The grid set-up of the view: rows, 29 columns, the fixed-pitch font, headers from the saved
    // column order, saved or default widths (the first unsavedVisible positions), colours.
    void Setup(int rows = 101, int unsavedVisible = -1);
    QStringList Headers() const;
    // What the grid shows now, for the settings saved at exit: its column count and widths, and
    // for the list table and the ranking the header texts the column order is rebuilt from.
    void PutLayout(TSettingsSaveState& state) const;
    // Whether a header text is the title of a field slot's column in this view.
    bool IsSlot(const QString& header, int slot) const;
    // The grid column of a field slot; -1 when the view has no column for it.
    int ColumnOfSlot(int slot) const;
    // Character count of the position each slot's column sits at.
    std::array<int, kFieldSlots> CharsBySlot() const;
    // Writes a cell when its text differs, or always.
    void PutCell(int col, int row, const QString& text, bool always = false);
    // Widens the columns whose text in row does not fit, measured in the grid's font; only columns
    // that still have the width Setup or an earlier fit gave them (not one the user sized).
    void FitColumnsToRow(int row);
    // Row records from first (1-based) to 1000 become empty.
    void EmptyRowsFrom(int first);
    // The rows re-sorted by the first position that has a sort direction (after a refill).
    void ApplySort();
    // A header click: 0 -> ascending -> descending -> fill order.
    void SortByHeader(int col);
    std::vector<int> SelectedRows() const;
    void MarkOnly(int row);
    // The data rows filled: rows with a code.
    int DataRowCount() const;
    bool SaveCsv(const QString& fileName) const;
    // View 1: the column of the ranking item (drawn red); -1 none.
    int RedColumn() const;
    // The colour of a sign-carrying cell by the number it shows.
    TColor SignColour(const QString& text, TColor rise, TColor fall, TColor plain) const;
    using TCellTone = qv::TCellTone;
    // What colours a cell of views 1-6 by its column's field and its row's record.
    TCellTone RankCellTone(const TTableRow& rec, const QString& header) const;
    // The screen's text colour of a tone; plain: the cell's colour so far.
    TColor ToneColour(TCellTone tone, const QString& text, bool marked, TColor plain) const;
    // The printed text colour of a tone (on white paper); none: the cell keeps its colour.
    std::optional<TColor> PrintToneColour(TCellTone tone, const QString& text) const;

    // Hooks (all optional).
    // A double click on the grid (the handler reads the current row).
    std::function<void()> OnDoubleClick;
    // A right-button release at a grid point (after the row was marked).
    std::function<void(int x, int y)> OnPopup;
    // Alt+click on a header: the column is hidden (default: width 0).
    std::function<void(int col)> OnHideColumn;
    // A plain, Ctrl or Shift click on data row r, after the marks changed.
    std::function<void(int row)> OnRowClick;
    // Enter on the grid.
    std::function<void()> OnEnter;
    // Whether a header click may sort (default: a data row exists) and how many rows it sorts.
    std::function<bool()> HasData;
    std::function<int()> SortRowCount;
    // After a header sort put row 1 in place and marked it.
    std::function<void()> OnSorted;
    // Item numbers as texts (the 項番 column then aligns left and sorts as text).
    std::function<bool()> ItemNumbersAsText;
    // A view's own cell colours: fg and bg come in as the plain marked/unmarked colours; false
    // leaves the cell's text undrawn.
    std::function<bool(int col, int row, const QString& header, bool marked, TColor& fg, TColor& bg)> CellColors;

private:
    void drawCell(int col, int row, const TRect& rect, unsigned state);
    void markForPopup(int row);
    void mouseDown(int button, unsigned shift, int x, int y);
    void mouseMove(unsigned shift, int x, int y);
    void mouseUp(int button, unsigned shift, int x, int y);
    void keyDown(uint16_t& key, unsigned shift);
    void wheel(int delta, bool& handled);
    void sortRows(int col, uint8_t dir, int n);
    bool itemsAsText() const { return ItemNumbersAsText && ItemNumbersAsText(); }

    bool headerPressed_ = false;
    int pressCol_ = -1, pressRow_ = -1;
    std::array<int, kTableColumns> givenWidths_{}; // the widths set here, by position

    QPoint pressPoint_;
};

} // namespace qv
