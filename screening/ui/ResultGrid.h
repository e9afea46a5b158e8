#pragma once
// The result table: a string grid that shows the hit table of a TResultStore with its four
// header rows, averages, colour scheme and fonts, sorts on clicks on a column title, hides a
// column on Alt+click, keeps the column order when columns are dragged and marks rows. It is
// also the search driver's sink, so a search fills it while it runs. The screening window shows
// two of them; the viewer uses the same class.

#include "screening/engine/ConditionFile.h"
#include "screening/engine/SearchDriver.h"
#include "screening/ui/ResultCells.h"

#include "platform/grid/StringGrid.h"

#include <functional>

namespace qv::scr {

// The column layout of any grid that shows a result table (the viewer's too): the column order
// (ids by display position) and the stored widths by id.
using TColumnOrder = std::array<uint8_t, kResultColumns>;
using TColumnWidths = std::array<uint16_t, kResultColumns>;
// rowCount + 5 columns; the grid column at each id's display position takes the id's width.
void ApplyResultColumnLayout(TStringGrid& grid, const TColumnOrder& order, const TColumnWidths& widths, int rowCount);
// The grid's column widths back into the stored widths by id.
void KeepGridWidths(const TStringGrid& grid, const TColumnOrder& order, TColumnWidths& widths);
// Hides grid column c: width 0 in the grid and for its id.
void HideResultColumn(TStringGrid& grid, const TColumnOrder& order, TColumnWidths& widths, int c);
// On a mouse move: the first shown column's border is not sized from the title row.
void UpdateTitleSizing(TStringGrid& grid, int x, int y);

class TResultGrid : public TStringGrid, public TSearchSink {
    Q_OBJECT
public:
    TResultGrid(TResultStore& store, TScreenData& data, int slot, QWidget* parent = nullptr);

    TResultStore& Store() { return store_; }
    int Slot() const { return slot_; }

    // Colours of the slot's scheme (0 dark, 1 light).
    std::array<TColor, kGridColours> Colours{};
    void SetScheme(int scheme);
    // Font by step and weight, the row height by its step; with widen every shown column takes
    // its default width in the new font.
    void ApplyGridFont(int sizeStep, bool widen, int heightStep, bool bold);
    // Default width of a column id in the grid's font.
    int DefaultColumnWidth(int id);

    // Marks per hit position (index = position - 1), sized to the hit count.
    std::vector<uint8_t> Marks;
    bool LimitMarkFormat = true;
    // 0-based positions of the marked hits.
    std::vector<int> MarkedHits() const;
    void ClearMarks();
    // Only hit `hit` (0-based) marked, and its row the range anchor.
    void MarkOnly(int hit);

    // The layout, the table and its parts.
    void ApplyResultColumnLayout();
    void BuildResultHeader();
    void FillResultRow(int row, int hitIndex);
    void WriteAverages();
    void ClearResultRows();
    // Every cell empty, 5 rows, row 4 current.
    void ShowEmpty();
    // Stored widths by column id from the grid's columns (0 for hidden ones).
    std::array<uint16_t, kResultColumns> GridWidths() const;
    // Hides the column at grid column c and its id's stored width.
    void DispwidthZero(int c);

    // The code text of a code number (the code table's text; "%0.4d" by default).
    std::function<QString(int code)> CodeTextOf;
    std::function<void(int position, int count)> OnGauge;
    std::function<void(const TSearchOutcome&)> OnSearchEnded;
    // After a sort was applied and the table rebuilt.
    std::function<void()> OnSorted;
    // A double click on a data row (0-based hit position).
    std::function<void(int hit)> OnHitDblClick;
    // A right click released on the grid: the pop-up menu at the global point.
    std::function<void(QPoint global)> OnPopup;

    // The labels of the last search (title and date texts).
    TSearchLabels Labels;

    // Column and row of the last mouse press (the menus read them).
    int LastMouseCol = -1, LastMouseRow = -1;

    // TSearchSink
    int TextWidth(const QString& text) override;
    void SearchStarted() override;
    void HeaderReady(const TSearchHeader& header, const TSearchLabels& labels) override;
    void HitsAdded(int first, int count) override;
    void GaugePosition(int position, int count) override;
    void SearchEnded(const TSearchOutcome& outcome) override;

private:
    void setCellIfChanged(int col, int row, const QString& text);
    void drawCell(int col, int row, const TRect& rect, TGridDrawState state);
    void markForPopup(int row);
    void mouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void mouseMove(TShiftState shift, int x, int y);
    void mouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void titleClick(int col);
    void setMark(int hit, bool on);
    void writeTitles(const QStringList* fixed, const std::vector<QStringList>* labels);

    TResultStore& store_;
    TScreenData& data_;
    int slot_;
    TConditionRecord condition_;
    int anchorRow_ = 4;
    bool titlePressed_ = false;
    bool dragging_ = false;
    int pressedCol_ = -1;
    QPoint pressPoint_;
    bool searching_ = false;
};

} // namespace qv::scr
