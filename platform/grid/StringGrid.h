#pragma once
// An owner-drawn string grid with the class library's model: texts per cell, fixed header rows
// and columns, column widths and row heights (0 or -1 hides one), a current cell and a selection,
// scrolling by whole cells, and handlers for drawing, selecting, mouse, wheel and keys.
// Cells are plain texts in per-row vectors; only visible cells are ever drawn, so a list of
// tens of thousands of rows stays quick. Cells are drawn with a TCanvas into the grid's image.
#include <cstdint>
#include <functional>
#include <vector>

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>
#include <QStringList>

#include "platform/canvas/Canvas.h"
#include "platform/forms/Input.h"

namespace qv {

struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
    bool operator==(const TGridRect&) const = default;
};

using TGridDrawState = unsigned;
enum : TGridDrawState { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

using TGridOptions = unsigned;
enum : TGridOptions {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,
    goColSizing = 1u << 7,
    goRowMoving = 1u << 8,
    goColMoving = 1u << 9,
    goEditing = 1u << 10,
    goTabs = 1u << 11,
    goRowSelect = 1u << 12,
    goAlwaysShowEditor = 1u << 13,
    goThumbTracking = 1u << 14,
};
constexpr TGridOptions goDefault = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;

class TStringGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;

    // ---- size ----
    int ColCount() const { return colCount_; }
    void SetColCount(int n);
    int RowCount() const { return rowCount_; }
    void SetRowCount(int n);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int n);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int n);
    int DefaultColWidth() const { return defColWidth_; }
    void SetDefaultColWidth(int w); // resets every column to it
    int DefaultRowHeight() const { return defRowHeight_; }
    void SetDefaultRowHeight(int h); // resets every row to it
    int ColWidths(int col) const;
    void SetColWidths(int col, int w);     // 0 or negative hides the column: it takes no width
    std::vector<int> AllColWidths() const; // every column's, in order
    int RowHeights(int row) const;
    void SetRowHeights(int row, int h);
    int GridLineWidth() const { return lineWidth_; }
    void SetGridLineWidth(int w);

    // ---- texts ----
    QString Cell(int col, int row) const;
    // Every row's texts, one entry a column (what a CSV save writes).
    std::vector<QStringList> AllRows() const;
    // Repaints the cell when its text changes (deferred inside BeginUpdate/EndUpdate).
    void SetCell(int col, int row, const QString& text);
    // Grows whenever a text may have changed (a cell, the row or column count, a column move), so
    // a filler can tell that the grid still holds exactly what it wrote last.
    uint64_t TextRevision() const { return textRevision_; }
    // Cells[col][row] reads and writes like the class library's property.
    class CellRef {
    public:
        CellRef(TStringGrid* g, int c, int r) : g_(g), c_(c), r_(r) {}
        CellRef& operator=(const QString& t)
        {
            g_->SetCell(c_, r_, t);
            return *this;
        }
        CellRef& operator=(const CellRef& o)
        {
            g_->SetCell(c_, r_, QString(o));
            return *this;
        }
        operator QString() const { return g_->Cell(c_, r_); }
        bool operator==(const QString& t) const { return g_->Cell(c_, r_) == t; }

    private:
        TStringGrid* g_;
        int c_, r_;
    };
    class ColumnRef {
    public:
        ColumnRef(TStringGrid* g, int c) : g_(g), c_(c) {}
        CellRef operator[](int row) const { return CellRef(g_, c_, row); }

    private:
        TStringGrid* g_;
        int c_;
    };
    struct CellsAccess {
        TStringGrid* g;
        ColumnRef operator[](int col) const { return ColumnRef(g, col); }
    };
    CellsAccess Cells{this};
    // Empties every cell of a row (the row stays).
    void ClearRow(int row);
    // Moves the texts of rows first .. last - by down by `by` rows (those of the last `by` rows
    // go) and empties rows first .. first + by - 1: a list that grows at its top writes only
    // its new rows. Row heights stay.
    void ShiftRowsDown(int first, int last, int by);
    // Moves column from to position to, texts and width with it, and calls OnColumnMoved.
    void MoveColumn(int from, int to);

    // Rows first .. last get their texts from `writer` (which sets them with SetCell) only when
    // a cell of theirs is first read, drawn or set, so a list of tens of thousands of rows costs
    // the rows someone looks at. One writer serves the grid: a later call replaces it for every
    // row still waiting (an empty range only replaces it). Rows a smaller row count or ClearRow
    // removes wait no more; ShiftRowsDown moves waiting rows with the others, so the writer is
    // then asked for them at their new places.
    void DeferRows(int first, int last, std::function<void(int row)> writer);
    // The waiting rows keep what they hold and wait no more (for a filler that writes them all).
    void DropDeferredRows();
    int DeferredRowCount() const { return deferredCount_; }
    // Whether the row still waits for its writer (reading it would run the writer).
    bool RowDeferred(int row) const { return row >= 0 && row < rowCount_ && isDeferred(row); }

    // Batch writes: repaints once at EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // ---- current cell, scrolling, selection ----
    int Row() const { return row_; }
    void SetRow(int r);
    int Col() const { return col_; }
    void SetCol(int c);
    int TopRow() const { return topRow_; }
    void SetTopRow(int r);
    int LeftCol() const { return leftCol_; }
    void SetLeftCol(int c);
    // Rows fully shown below the fixed rows from TopRow.
    int VisibleRowCount() const;
    int VisibleColCount() const;
    // The width of n half-width characters in the grid's font: a column counted in blanks, which
    // its digits and dates fill (FitColumnsToTexts then widens it to what it holds).
    int CharsWidth(int n);
    // Widens every shown column (never narrows one) to its widest text in the grid's font with the
    // cell's text margins: its titles and each cell of the rows that hold their texts (rows still
    // waiting for their writer are not asked for them).
    void FitColumnsToTexts();
    // The margins of a cell's text: it is drawn this far in from the left, and keeps this much
    // room on the right.
    static constexpr int kTextMargin = 2;
    // The widget width that shows the first n columns that have a width whole, with the frame and
    // room for a vertical scroll bar (unless that is switched off). For a layout's minimum width.
    int WidthForColumns(int n) const;
    TGridRect Selection() const { return sel_; }
    void SetSelection(const TGridRect& r);

    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions o);

    // ---- look ----
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor c);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& f);
    // When set the grid fills each cell and writes its text before OnDrawCell runs; when clear
    // OnDrawCell paints the cell (which the grid has filled with Color).
    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool on);

    // The canvas cells are drawn with (pen, brush and font are reset before every cell).
    TCanvas& Canvas() { return *canvas_; }
    // For an OnDrawCell that paints the cell itself: while the grid has the focus, the current
    // row's cells get a dotted frame in the colour (the row's frame runs across its cells), so
    // the user sees where the keys act. A cell OnDrawCell paints without it gets one in black or
    // white after OnDrawCell.
    void DrawRowFocusMark(int col, int row, const TRect& rect, TColor colour);

    // ---- geometry (viewport coordinates) ----
    // The cell under a point; -1 for a coordinate off the cells.
    void MouseToCell(int x, int y, int& col, int& row) const;
    // The cell's rectangle without its grid lines; empty when the cell is not visible.
    TRect CellRect(int col, int row) const;

    void InvalidateCell(int col, int row);
    void InvalidateRow(int row);
    void InvalidateGrid();

    // ---- handlers ----
    std::function<void(int col, int row, const TRect& rect, TGridDrawState state)> OnDrawCell;
    std::function<void(int col, int row, bool& canSelect)> OnSelectCell;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(TMouseButton button, TShiftState shift, int x, int y)> OnMouseDown;
    std::function<void(TShiftState shift, int x, int y)> OnMouseMove;
    std::function<void(TMouseButton button, TShiftState shift, int x, int y)> OnMouseUp;
    // handled = true stops the grid's own wheel step (the current row moves one row per notch).
    std::function<void(TShiftState shift, int wheelDelta, QPoint pos, bool& handled)> OnMouseWheel;
    // Setting key to 0 stops the grid's own handling of the key.
    std::function<void(uint16_t& key, TShiftState shift)> OnKeyDown;
    std::function<void()> OnTopLeftChanged;
    std::function<void(int from, int to)> OnColumnMoved;
    // The grid's pop-up menu is asked for: a right press (the window system's context request)
    // at pos, or the menu key (Menu, Shift+F10) with fromKey set and pos at the current row.
    std::function<void(QPoint pos, bool fromKey)> OnContextPopup;

    // Number of OnDrawCell calls so far (for diagnostics and tests of the drawing economy).
    uint64_t DrawCellCount() const { return drawCalls_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class GridState { Normal, Selecting, ColSizing, ColMoving };

    // Where a menu asked for by key opens: on the current row, inside the view.
    QPoint keyPopupPoint() const;

    int lineW() const { return (options_ & goVertLine) ? lineWidth_ : 0; }
    int lineH() const { return (options_ & goHorzLine) ? lineWidth_ : 0; }
    int colSpan(int c) const
    {
        const int w = colWidths_[size_t(c)];
        return w > 0 ? w + lineW() : 0;
    }
    int rowSpan(int r) const;
    void rebuildColPos() const;
    int64_t colPos(int c) const; // offset of column c from column 0
    int64_t rowPos(int r) const; // offset of row r from row 0
    int fixedWidth() const;
    int fixedHeight() const;
    int colX(int c) const; // viewport x of a visible column
    int rowY(int r) const;
    int maxTopRow() const;
    int maxLeftCol() const;
    void updateScrollBars();
    void setTopLeft(int top, int left);
    bool moveCurrent(int col, int row, bool moveAnchor, bool show);
    // Moves the current cell there, or with `extend` stretches the range selection to it; false
    // when OnSelectCell refused the stretch.
    bool selectTo(int col, int row, bool extend);
    void scrollInView(int col, int row);
    void extendSelection(int col, int row);
    void setSelectionInternal(const TGridRect& r);
    void invalidateRect(const TGridRect& r);
    void paintCells(const QRect& area);
    void drawFocusMark(int col, int row, const TRect& rect, TColor ink);
    void drawOneCell(int c, int r, const TRect& rect);
    bool nearColBorder(int x, int y, int& col) const;
    void clampCurrent();
    void click();

    int colCount_ = 5, rowCount_ = 5, fixedCols_ = 1, fixedRows_ = 1;
    int defColWidth_ = 64, defRowHeight_ = 24, lineWidth_ = 1;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int nonDefaultRows_ = 0;
    mutable std::vector<int64_t> colPos_;
    mutable bool colPosDirty_ = true;
    mutable std::vector<int64_t> rowPos_;
    mutable bool rowPosDirty_ = true;

    std::vector<std::vector<QString>> cells_;
    uint64_t textRevision_ = 1;
    // Rows whose writer has not run yet (1), with their number.
    std::vector<uint8_t> deferred_;
    int deferredCount_ = 0;
    std::function<void(int)> rowWriter_;
    bool writingDeferred_ = false;
    bool isDeferred(int row) const { return deferredCount_ > 0 && deferred_[size_t(row)] != 0; }
    void writeDeferred(int row);

    int row_ = 1, col_ = 1, topRow_ = 1, leftCol_ = 1;
    int anchorRow_ = 1, anchorCol_ = 1;
    TGridRect sel_{1, 1, 1, 1};
    TGridOptions options_ = goDefault;
    TColor color_ = clWindow, fixedColor_ = clBtnFace;
    TFont font_;
    bool defaultDrawing_ = true;
    bool rowMarkDrawn_ = false; // OnDrawCell drew the focus mark of the cell it paints

    int updateCount_ = 0;
    bool updatePending_ = false;
    bool syncingBars_ = false;

    GridState state_ = GridState::Normal;
    int sizingCol_ = -1, sizingStartX_ = 0, sizingStartW_ = 0;
    int moveFrom_ = -1, moveTo_ = -1;
    int wheelAccum_ = 0;

    QImage back_;
    TCanvas* canvas_ = nullptr;
    uint64_t drawCalls_ = 0;
};

// A row pop-up the keyboard opens: the menu key (Menu, Shift+F10) on the grid opens it under the
// current row, as a right click on that row does. markRow gets the current row first (it marks the
// row when nothing is marked, as the right press does); open then gets the point in the viewport.
// The mouse's context request opens it at the pointer when mouseToo is set (the right press has
// marked its row); else it is left to the right button's handlers.
void OpenRowPopupFromKeys(TStringGrid& grid, std::function<void(int row)> markRow, std::function<void(QPoint at)> open,
                          bool mouseToo = false);

} // namespace qv
