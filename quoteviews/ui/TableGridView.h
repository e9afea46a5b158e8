#pragma once
// One table grid of the ranking, market-status and index views (table views 1-6): its set-up from
// the saved column layout, its row records, marks and sort directions, the cell painter of those
// views, row marks by mouse and keys, header sorting and the CSV output. Each view keeps its own
// row records for the run, so a late reply fills only its own grid and rows.

#include "platform/canvas/Rect.h"
#include "quoteviews/rules/TableColumns.h"
#include "quoteviews/rules/TableRows.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace qv {

class TStringGrid;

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

    // The grid set-up of the view: 101 rows, 29 columns, the fixed-pitch font, headers from the
    // saved column order, saved or default widths (the first defaultVisible positions), colours.
    void Setup();
    QStringList Headers() const;
    // The grid column of a field slot; -1 when the view has no column for it.
    int ColumnOfSlot(int slot) const;
    // Character count of the position each slot's column sits at.
    std::array<int, kFieldSlots> CharsBySlot() const;
    // Writes a cell when its text differs, or always.
    void PutCell(int col, int row, const QString& text, bool always = false);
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

    // A double click on data row r; a right click on a row (after the row was marked).
    std::function<void(int row)> OnDoubleClick;
    std::function<void(int x, int y)> OnPopup;
    // Item numbers as texts (the 項番 column then aligns left).
    std::function<bool()> ItemNumbersAsText;

private:
    void drawCell(int col, int row, const TRect& rect, unsigned state);
    void mouseDown(int button, unsigned shift, int x, int y);
    void mouseUp(int button, unsigned shift, int x, int y);
    void keyDown(uint16_t& key, unsigned shift);
    bool isSlot(const QString& header, int slot) const;

    bool headerPressed_ = false;
    int pressCol_ = -1, pressRow_ = -1;
};

} // namespace qv
