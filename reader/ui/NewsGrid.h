#pragma once
// One of the two list grids (news, tag 1; disclosures, tag 2): headers from the column order,
// stored or automatic widths, the rows of the news items, its own drawing (row and category
// colours, the results arrow, the right-aligned date), header drags and column moves.

#include "platform/grid/StringGrid.h"
#include "reader/engine/NewsClient.h"
#include "reader/engine/NewsList.h"

#include <functional>

namespace qv::reader {

// Font sizes and row heights of the lists' three font choices (1 large .. 3 small).
inline constexpr int kFontPoints[3] = {14, 11, 9};
inline constexpr int kRowHeights[3] = {22, 18, 14};

class TNewsListGrid : public TStringGrid {
    Q_OBJECT
public:
    TNewsListGrid(int tag, QWidget* parent = nullptr);

    int Tag;
    int LogicalCount() const { return Tag == 1 ? 3 : 6; }
    static QString ColumnName(int tag, int logical);

    // Where the grid reads its settings, items and codes; set by the main window.
    std::function<TGridSettings&()> Settings;
    const TNewsStore* Store = nullptr;
    const TNewsClient* Client = nullptr;
    int FontChoice = 2;

    // The displayed position of each logical column.
    int DisplayedColumn(int logical) const { return displayed_[size_t(logical)]; }
    void MapColumns();
    void WriteHeaders();
    void AutoColumnWidths();
    // Stored widths, or automatic ones when the first stored width is below 0.
    void ApplyWidths();
    // The last column takes any rest of the client width; the widths are stored.
    void FitLastColumn();
    void ApplyFont(int choice);
    // Rebuilds the rows from the store; returns the shown rows.
    int Fill(const TLayoutSettings& layout);
    int ShownRows() const { return shown_; }
    // The item number of a row (0 when none).
    int ItemOfRow(int row) const;
    int DraggedColumn() const { return dragCol_; }

    // Runs on a click on a filled row and on Up/Down: the item number (0 when the row is empty).
    std::function<void(int item)> OnItemClick;
    // Enter on a row and double-clicks: the row.
    std::function<void(int row)> OnOpenRow;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The least the headline column keeps when the pane is narrow.
    int headlineMinimum();
    void drawCell(int col, int row, const TRect& r, TGridDrawState state);
    void click();
    std::array<int, 6> displayed_{0, 1, 2, 3, 4, 5};
    int shown_ = 0;
    QPoint pressAt_;
    bool pressed_ = false;
    int dragCol_ = -1;
    bool pendingAuto_ = false;
    bool autoWidths_ = false;
};

// The colour (0x00BBGGRR) of a news category's "種別" text.
TColor NewsCategoryColor(int category);
// The results arrow: 0 down, 1 flat, 2 up (an empty Point counts as up).
int ResultsArrow(int point);

} // namespace qv::reader
