/*
 * Draws a scrollable grid of text cells, with fixed leading rows and columns, into an off-screen
 * image that is then copied to the viewport. Sizes are kept per row and column; pixel offsets are
 * running sums rebuilt lazily after a dirty flag is set, and painting, hit testing and scrolling
 * all read them. Mouse, wheel and key input change the current cell and the selection, then scroll
 * it into view, while the scroll bars hold row and column indexes, not pixels. Rows may wait
 * unwritten until a text of theirs is read. Code that changes counts or sizes must mark offsets
 * dirty before updating the bars.
 */
#include "platform/grid/StringGrid.h"

#include "platform/forms/WidgetColour.h"

#include <algorithm>
#include <exception>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtGlobal>

namespace qv {

namespace {

// Offsets are summed in 64 bits and cut to about a thousand million either way, so that adding a
// cell's width or height to the result still fits an int.
int clampInt(int64_t v) { return int(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); }

// Handlers run inside paint and input events, which must not unwind through Qt.
template <class F>
void guarded(const char* what, F&& f)
{
    // An exception ends only the handler. Whatever it had already written through captured
    // references stays, and the caller carries on from there.
    try {
        f();
    } catch (const std::exception& e) {
        qWarning("grid %s handler failed: %s", what, e.what());
    } catch (...) {
        qWarning("grid %s handler failed", what);
    }
}

} // namespace

// The size vectors must be filled before updateScrollBars at the end, which indexes them to find
// the furthest scroll position.
TStringGrid::TStringGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    colWidths_.assign(size_t(colCount_), defColWidth_);
    rowHeights_.assign(size_t(rowCount_), defRowHeight_);
    cells_.resize(size_t(rowCount_));
    deferred_.resize(size_t(rowCount_));
    // A one-pixel image gives the canvas something to measure text on before the first paint,
    // which swaps in an image of the viewport's size.
    back_ = QImage(1, 1, QImage::Format_RGB32);
    canvas_ = new TCanvas(&back_);
    canvas_->Font = font_;
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves with no button held would not arrive, and the sizing cursor over
    // column borders could not appear.
    viewport()->setMouseTracking(true);
    // Qt need not erase the viewport first, because paintEvent covers the whole exposed area from
    // the image.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updateScrollBars();
}

// The canvas draws on back_, a member destroyed only after this body has run, so the canvas never
// outlives its image.
TStringGrid::~TStringGrid() { delete canvas_; }

// ---------------------------------------------------------------- geometry

int TStringGrid::rowSpan(int r) const
{
    // A hidden row takes up no grid line either: height 20 with a line of 1 spans 21, height 0
    // spans 0.
    const int h = rowHeights_[size_t(r)];
    return h > 0 ? h + lineH() : 0;
}

// Builds running sums with one entry more than there are columns, so colPos(c + 1) is also the end
// of column c. Spans of 51, 0 and 31 give 0, 51, 51, 82; a hidden column starts and ends at the
// same offset.
void TStringGrid::rebuildColPos() const
{
    colPos_.assign(size_t(colCount_) + 1, 0);
    for (int c = 0; c < colCount_; ++c)
        colPos_[size_t(c) + 1] = colPos_[size_t(c)] + colSpan(c);
    colPosDirty_ = false;
}

int64_t TStringGrid::colPos(int c) const
{
    if (colPosDirty_)
        rebuildColPos();
    // An index equal to colCount_ is valid and gives the total width; anything beyond either end
    // is pulled to that end.
    return colPos_[size_t(std::clamp(c, 0, colCount_))];
}

int64_t TStringGrid::rowPos(int r) const
{
    r = std::clamp(r, 0, rowCount_);
    if (nonDefaultRows_ == 0)
        return int64_t(r) * (defRowHeight_ > 0 ? defRowHeight_ + lineH() : 0);
    if (rowPosDirty_) {
        rowPos_.assign(size_t(rowCount_) + 1, 0);
        for (int i = 0; i < rowCount_; ++i)
            rowPos_[size_t(i) + 1] = rowPos_[size_t(i)] + rowSpan(i);
        rowPosDirty_ = false;
    }
    return rowPos_[size_t(r)];
}

int TStringGrid::fixedWidth() const { return clampInt(colPos(fixedCols_)); }
int TStringGrid::fixedHeight() const { return clampInt(rowPos(fixedRows_)); }

// Fixed columns stay where they are, and the others shift so that leftCol_ begins right after
// them. With a fixed width of 51, column 5 at 300 and leftCol_ at 180, column 5 is drawn at 171. A
// column scrolled off yields an offset left of the fixed edge, so callers have to exclude it
// themselves.
int TStringGrid::colX(int c) const
{
    if (c < fixedCols_)
        return clampInt(colPos(c));
    return clampInt(fixedWidth() + colPos(c) - colPos(leftCol_));
}

int TStringGrid::rowY(int r) const
{
    if (r < fixedRows_)
        return clampInt(rowPos(r));
    return clampInt(fixedHeight() + rowPos(r) - rowPos(topRow_));
}

// Finds the smallest top row with which the last row is still wholly visible; scrolling further
// would only show blank space.
int TStringGrid::maxTopRow() const
{
    const int avail = viewport()->height() - fixedHeight();
    if (rowCount_ <= fixedRows_)
        return fixedRows_;
    if (nonDefaultRows_ == 0) {
        const int span = defRowHeight_ + lineH();
        if (defRowHeight_ <= 0)
            return fixedRows_;
        const int fit = std::max(1, (avail + lineH()) / span);
        return std::max(fixedRows_, rowCount_ - fit);
    }
    // With mixed heights the rows are added up from the last one upwards. Hidden rows cost
    // nothing, and the test for used > 0 accepts a single row taller than the space, so that it
    // can still be scrolled to.
    int64_t used = 0;
    int r = rowCount_ - 1;
    for (; r >= fixedRows_; --r) {
        const int s = rowSpan(r);
        if (s > 0 && used + s - lineH() > avail && used > 0)
            break;
        used += s;
    }
    // The loop stops on the first row that did not fit, so the answer is the one after it. If
    // every row fits, r ends one below fixedRows_ and the result is fixedRows_.
    return std::clamp(r + 1, fixedRows_, rowCount_ - 1);
}

// The same walk as in maxTopRow, from the last column to the left, but without a shortcut for
// equal widths.
int TStringGrid::maxLeftCol() const
{
    const int avail = viewport()->width() - fixedWidth();
    if (colCount_ <= fixedCols_)
        return fixedCols_;
    int64_t used = 0;
    int c = colCount_ - 1;
    for (; c >= fixedCols_; --c) {
        const int s = colSpan(c);
        if (s > 0 && used + s - lineW() > avail && used > 0)
            break;
        used += s;
    }
    return std::clamp(c + 1, fixedCols_, colCount_ - 1);
}

// Lines from first on that fit wholly in extent; startOf gives a line's viewport offset.
template <class StartOf>
static int countFullyVisible(int first, int count, int extent, const std::vector<int>& sizes, StartOf startOf)
{
    // Only the cell has to fit, not the grid line after it, and hidden lines within the range are
    // counted as well. With cells of 20 starting at 0, 21, 42, 63 and 84 in an extent of 100, the
    // fifth would end at 104, so the count is 4.
    int n = 0;
    for (int i = first; i < count; ++i) {
        const int start = startOf(i);
        if (start >= extent)
            break;
        const int size = sizes[size_t(i)];
        if (size > 0 && start + size > extent)
            break;
        ++n;
    }
    return n;
}

int TStringGrid::VisibleRowCount() const
{
    // Counting starts at topRow_, so fixed rows are left out. The result is 0 when not even one
    // row fits, which is why paging code raises it to 1.
    return countFullyVisible(topRow_, rowCount_, viewport()->height(), rowHeights_, [this](int r) { return rowY(r); });
}

int TStringGrid::VisibleColCount() const
{
    return countFullyVisible(leftCol_, colCount_, viewport()->width(), colWidths_, [this](int c) { return colX(c); });
}

// The grid's font is put on the canvas for the measurement and the previous one restored, so a
// call from within a draw handler does not disturb the font that handler has set.
int TStringGrid::CharsWidth(int n)
{
    TCanvas& cv = *canvas_;
    const TFont keep = cv.Font;
    cv.Font = font_;
    const int w = cv.CharsWidth(n);
    cv.Font = keep;
    return w;
}

// Only widens columns, never narrows them. Hidden columns stay hidden, and rows still waiting for
// their writer are passed over rather than written just to be measured.
void TStringGrid::FitColumnsToTexts()
{
    TCanvas& cv = *canvas_;
    const TFont keep = cv.Font;
    cv.Font = font_;
    bool changed = false;
    for (int c = 0; c < colCount_; ++c) {
        int& w = colWidths_[size_t(c)];
        if (w <= 0)
            continue;
        for (int r = 0; r < rowCount_; ++r) {
            if (isDeferred(r))
                continue;
            const std::vector<QString>& row = cells_[size_t(r)];
            if (size_t(c) >= row.size() || row[size_t(c)].isEmpty())
                continue;
            const QString& text = row[size_t(c)];
            qsizetype end = text.size();
            // Trailing blanks are not measured, so padded texts do not widen a column.
            while (end > 0 && text.at(end - 1).isSpace())
                --end;
            const int need = cv.TextWidth(text.left(end)) + 2 * kTextMargin;
            if (need > w) {
                w = need;
                changed = true;
            }
        }
    }
    cv.Font = keep;
    // The offsets and bars are brought up to date once after all columns, and nothing is repainted
    // if no text needed more room.
    if (changed) {
        colPosDirty_ = true;
        updateScrollBars();
        InvalidateGrid();
    }
}

// Gives the outer width at which the first n visible columns fit, with lines between them but none
// after the last. Widths 50, 0 and 30 with n = 2 and a line of 1 give 81, plus the frame on both
// sides. Room for the vertical bar is included unless its policy is always off, even if the bar is
// not showing now.
int TStringGrid::WidthForColumns(int n) const
{
    int width = 0, shown = 0;
    for (int c = 0; c < colCount_ && shown < n; ++c) {
        if (colWidths_[size_t(c)] <= 0)
            continue;
        width += (shown > 0 ? lineW() : 0) + colWidths_[size_t(c)];
        ++shown;
    }
    width += 2 * frameWidth();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += verticalScrollBar()->sizeHint().width();
    return width;
}

// The result is empty for a cell that is out of range, hidden, scrolled off or past the viewport's
// edge, so callers need only test IsEmpty. It leaves out the grid line, and a partly visible cell
// keeps its full size beyond the edge.
TRect TStringGrid::CellRect(int col, int row) const
{
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_)
        return {};
    if ((col >= fixedCols_ && col < leftCol_) || (row >= fixedRows_ && row < topRow_))
        return {};
    const int w = colWidths_[size_t(col)], h = rowHeights_[size_t(row)];
    if (w <= 0 || h <= 0)
        return {};
    const int x = colX(col), y = rowY(row);
    if (x >= viewport()->width() || y >= viewport()->height())
        return {};
    return TRect{x, y, x + w, y + h};
}

// Column and row are found independently, so one can be -1 while the other is valid, as with a
// point below the last row but inside a column.
void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    col = -1;
    row = -1;
    if (x < 0 || y < 0 || x >= viewport()->width() || y >= viewport()->height())
        return;
    // Columns: fixed ones from 0, the rest from LeftCol; a grid line belongs to the cell before it.
    const int fw = fixedWidth();
    if (x < fw) {
        for (int c = 0; c < fixedCols_; ++c)
            if (colSpan(c) > 0 && x >= colPos(c) && x < colPos(c + 1)) {
                col = c;
                break;
            }
    } else {
        // The point is turned into an offset within the whole content: at x = 60, with a fixed
        // width of 51 and leftCol_ at 180, it is 189.
        const int64_t gx = int64_t(x - fw) + colPos(leftCol_);
        for (int c = leftCol_; c < colCount_; ++c)
            if (colSpan(c) > 0 && gx >= colPos(c) && gx < colPos(c + 1)) {
                col = c;
                break;
            }
    }
    const int fh = fixedHeight();
    if (y < fh) {
        for (int r = 0; r < fixedRows_; ++r)
            if (rowSpan(r) > 0 && y >= rowPos(r) && y < rowPos(r + 1)) {
                row = r;
                break;
            }
        return;
    }
    const int64_t gy = int64_t(y - fh) + rowPos(topRow_);
    if (nonDefaultRows_ == 0) {
        const int span = defRowHeight_ + lineH();
        if (defRowHeight_ <= 0)
            return;
        // Equal rows need only a division: offset 50 with a span of 21 is row 2, which covers 42
        // to 62.
        const int64_t r = gy / span;
        if (r >= topRow_ && r < rowCount_)
            row = int(r);
        return;
    }
    // Binary search over the row offsets.
    int lo = topRow_, hi = rowCount_ - 1;
    // A row ends where the next begins, so rowPos(mid + 1) serves as its end. If the point lies
    // below the last row the loop runs out and row stays -1.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (rowPos(mid + 1) <= gy)
            lo = mid + 1;
        else if (rowPos(mid) > gy)
            hi = mid - 1;
        else {
            if (rowSpan(mid) > 0)
                row = mid;
            return;
        }
    }
}

// ---------------------------------------------------------------- sizes

void TStringGrid::SetColCount(int n)
{
    // A grid keeps at least one column, and further down at least one that is not fixed; the
    // clamps to colCount_ - 1 elsewhere depend on it.
    n = std::max(1, n);
    if (n == colCount_)
        return;
    colCount_ = n;
    ++textRevision_;
    colWidths_.resize(size_t(n), defColWidth_);
    // Rows are only cut, never padded. A row may store fewer texts than there are columns, and
    // Cell reads the missing ones as empty.
    for (auto& rowCells : cells_)
        if (rowCells.size() > size_t(n))
            rowCells.resize(size_t(n));
    if (fixedCols_ >= n)
        fixedCols_ = n - 1;
    colPosDirty_ = true;
    // This must come after counts, widths and fixed columns are final, because it may call
    // OnSelectCell, and before the bars, which work from the clamped scroll position.
    clampCurrent();
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetRowCount(int n)
{
    n = std::max(1, n);
    if (n == rowCount_)
        return;
    const int old = rowCount_;
    // Rows about to vanish are taken out of both counts while their heights and flags can still be
    // read. Added rows have the default height and are not waiting, so growing leaves the counts
    // alone.
    if (n < old) {
        for (int r = n; r < old; ++r) {
            if (rowHeights_[size_t(r)] != defRowHeight_)
                --nonDefaultRows_;
            if (deferred_[size_t(r)])
                --deferredCount_;
        }
    }
    rowCount_ = n;
    ++textRevision_;
    rowHeights_.resize(size_t(n), defRowHeight_);
    cells_.resize(size_t(n));
    deferred_.resize(size_t(n));
    if (fixedRows_ >= n)
        fixedRows_ = n - 1;
    rowPosDirty_ = true;
    clampCurrent();
    updateScrollBars();
    viewport()->update();
}

// Moves the scroll position, the current cell and the anchor to the first column that is not
// fixed. OnSelectCell is not asked, and neither OnClick nor OnTopLeftChanged is called.
void TStringGrid::SetFixedCols(int n)
{
    n = std::clamp(n, 0, colCount_ - 1);
    fixedCols_ = n;
    colPosDirty_ = true;
    leftCol_ = n;
    col_ = anchorCol_ = n;
    setSelectionInternal(TGridRect{n, row_, (options_ & goRowSelect) ? colCount_ - 1 : n, row_});
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetFixedRows(int n)
{
    // At least one row stays scrollable, as with the columns.
    n = std::clamp(n, 0, rowCount_ - 1);
    fixedRows_ = n;
    rowPosDirty_ = true;
    topRow_ = n;
    row_ = anchorRow_ = n;
    setSelectionInternal(
        TGridRect{(options_ & goRowSelect) ? fixedCols_ : col_, n, (options_ & goRowSelect) ? colCount_ - 1 : col_, n});
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetDefaultColWidth(int w)
{
    defColWidth_ = w;
    // Every column takes the new width, including those sized one by one and those that were
    // hidden.
    colWidths_.assign(size_t(colCount_), w);
    colPosDirty_ = true;
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetDefaultRowHeight(int h)
{
    defRowHeight_ = h;
    rowHeights_.assign(size_t(rowCount_), h);
    // All rows now equal the default again, which lets rowPos go back to its product instead of
    // the table.
    nonDefaultRows_ = 0;
    rowPosDirty_ = true;
    updateScrollBars();
    viewport()->update();
}

int TStringGrid::ColWidths(int col) const { return col >= 0 && col < colCount_ ? colWidths_[size_t(col)] : 0; }

std::vector<int> TStringGrid::AllColWidths() const
{
    std::vector<int> widths;
    for (int c = 0; c < colCount_; ++c)
        widths.push_back(ColWidths(c));
    return widths;
}

void TStringGrid::SetColWidths(int col, int w)
{
    if (col < 0 || col >= colCount_ || colWidths_[size_t(col)] == w)
        return;
    colWidths_[size_t(col)] = w;
    colPosDirty_ = true;
    updateScrollBars();
    viewport()->update();
}

int TStringGrid::RowHeights(int row) const { return row >= 0 && row < rowCount_ ? rowHeights_[size_t(row)] : 0; }

void TStringGrid::SetRowHeights(int row, int h)
{
    if (row < 0 || row >= rowCount_)
        return;
    const int old = rowHeights_[size_t(row)];
    if (old == h)
        return;
    // Only crossing the default changes the count. With a default of 20, going from 20 to 30 adds
    // one, 30 to 40 changes nothing, and 30 to 20 takes one off.
    if (old == defRowHeight_)
        ++nonDefaultRows_;
    if (h == defRowHeight_)
        --nonDefaultRows_;
    rowHeights_[size_t(row)] = h;
    rowPosDirty_ = true;
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetGridLineWidth(int w)
{
    lineWidth_ = std::max(0, w);
    // Both sets of offsets include the lines between cells, so both are out of date.
    colPosDirty_ = rowPosDirty_ = true;
    updateScrollBars();
    viewport()->update();
}

// ---------------------------------------------------------------- texts

QString TStringGrid::Cell(int col, int row) const
{
    if (row < 0 || row >= rowCount_ || col < 0)
        return {};
    // Reading a text is what makes a waiting row get written, so painting with the default drawing
    // writes just the rows that come into view.
    if (isDeferred(row))
        const_cast<TStringGrid*>(this)->writeDeferred(row); // its texts as they stood
    const auto& r = cells_[size_t(row)];
    return size_t(col) < r.size() ? r[size_t(col)] : QString();
}

// Every row that is still waiting gets written by this, since the texts are read through Cell.
// Each list has colCount_ entries, with empty strings for texts that were never stored.
std::vector<QStringList> TStringGrid::AllRows() const
{
    std::vector<QStringList> rows;
    for (int r = 0; r < rowCount_; ++r) {
        QStringList cells;
        for (int c = 0; c < colCount_; ++c)
            cells << Cell(c, r);
        rows.push_back(cells);
    }
    return rows;
}

void TStringGrid::SetCell(int col, int row, const QString& text)
{
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_)
        return;
    // If the row were left waiting, its writer would run at a later read and could overwrite the
    // text set here.
    if (isDeferred(row))
        writeDeferred(row); // the row's other cells first
    auto& r = cells_[size_t(row)];
    if (size_t(col) >= r.size()) {
        // A missing text already reads as empty, so storing an empty one allocates nothing. The
        // first real text gives the row its full set of columns.
        if (text.isEmpty())
            return;
        r.resize(size_t(colCount_));
    }
    QString& cell = r[size_t(col)];
    if (cell == text)
        return;
    cell = text;
    // A deferred row's texts were due already: no change to tell anyone, nothing to repaint
    // that its deferral did not invalidate.
    if (writingDeferred_)
        return;
    // Counts real changes of text only; setting the same text again has already returned above.
    ++textRevision_;
    if (row >= fixedRows_ && row < topRow_)
        return;
    const TRect rect = CellRect(col, row);
    if (rect.IsEmpty())
        return;
    // Within BeginUpdate and EndUpdate the repaint is only noted, and EndUpdate then repaints the
    // whole viewport once.
    if (updateCount_ > 0)
        updatePending_ = true;
    else
        viewport()->update(rect.toQRect());
}

void TStringGrid::ClearRow(int row)
{
    if (row < 0 || row >= rowCount_)
        return;
    // The row stops waiting too, or its writer would fill it again at the next read.
    if (isDeferred(row)) {
        deferred_[size_t(row)] = 0;
        --deferredCount_;
    }
    cells_[size_t(row)].clear();
    ++textRevision_;
    InvalidateRow(row);
}

void TStringGrid::DeferRows(int first, int last, std::function<void(int row)> writer)
{
    first = std::max(first, 0);
    last = std::min(last, rowCount_ - 1);
    // There is one writer for all waiting rows: rows left over from an earlier call will be
    // written by the new one. It is replaced even when the range turns out to be empty.
    rowWriter_ = std::move(writer);
    if (first > last)
        return;
    for (int r = first; r <= last; ++r) {
        // A row that is already waiting must not be counted twice, since deferredCount_ has to
        // equal the number of set flags.
        if (!deferred_[size_t(r)]) {
            deferred_[size_t(r)] = 1;
            ++deferredCount_;
        }
    }
    // The texts count as changed from now on, because SetCell stays silent when the writer
    // delivers them later.
    ++textRevision_;
    if (updateCount_ > 0)
        updatePending_ = true;
    else
        viewport()->update();
}

void TStringGrid::DropDeferredRows()
{
    if (deferredCount_ == 0)
        return;
    // These rows keep whatever texts they hold at the moment; the writer is not called for them.
    std::fill(deferred_.begin(), deferred_.end(), uint8_t(0));
    deferredCount_ = 0;
}

void TStringGrid::writeDeferred(int row)
{
    // The caller has checked that the row is waiting. The flag is cleared before the writer runs,
    // so that the writer's own SetCell and Cell calls on this row do not lead back here.
    deferred_[size_t(row)] = 0;
    --deferredCount_;
    if (!rowWriter_ || writingDeferred_)
        return;
    // Makes SetCell store texts without counting a change or repainting. Since guarded lets no
    // exception through, the flag is reset even after a writer fails.
    writingDeferred_ = true;
    guarded("row-writer", [&] { rowWriter_(row); });
    writingDeferred_ = false;
}

// Moves the texts of rows first to last down, dropping those pushed past last and leaving empty
// rows at the top. Row heights, the current cell and the selection stay where they are.
void TStringGrid::ShiftRowsDown(int first, int last, int by)
{
    first = std::max(first, 0);
    last = std::min(last, rowCount_ - 1);
    if (by <= 0 || first > last)
        return;
    by = std::min(by, last - first + 1);
    const auto begin = cells_.begin() + first;
    // The rows pushed out are rotated to the front and then emptied. Shifting A B C D E by 2 gives
    // D E A B C, and after clearing two blank rows followed by A B C.
    std::rotate(begin, cells_.begin() + (last + 1 - by), cells_.begin() + last + 1);
    for (auto it = begin; it != begin + by; ++it)
        it->clear();
    if (deferredCount_ > 0) {
        // Waiting rows move with the others; the emptied ones and those pushed out wait no more.
        const auto d = deferred_.begin();
        // Only the flags move. The writer will be called with a row's new index, so it has to
        // answer for the shifted order.
        std::rotate(d + first, d + (last + 1 - by), d + last + 1);
        std::fill(d + first, d + first + by, uint8_t(0));
        deferredCount_ = int(std::count(deferred_.begin(), deferred_.end(), uint8_t(1)));
    }

    ++textRevision_;
    if (updateCount_ > 0)
        updatePending_ = true;
    else
        viewport()->update();
}

void TStringGrid::MoveColumn(int from, int to)
{
    if (from < 0 || to < 0 || from >= colCount_ || to >= colCount_ || from == to)
        return;
    // The scan stops as soon as no row is waiting any more.
    for (int r = 0; r < rowCount_ && deferredCount_ > 0; ++r)
        if (isDeferred(r))
            writeDeferred(r); // the writer knows the columns in their old order
    // Takes one element out and closes the gap. Moving 1 to 3 turns A B C D into A C D B; moving 3
    // to 1 gives A D B C.
    auto rotate = [from, to](auto& v) {
        if (from < to)
            std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
        else
            std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    };
    rotate(colWidths_);
    ++textRevision_;
    for (auto& r : cells_) {
        if (r.empty())
            continue;
        // A short row is filled up first, since the rotation needs both positions to exist. A row
        // without any texts looks the same in every order and is skipped.
        r.resize(size_t(colCount_));
        rotate(r);
    }
    // The current column follows the texts it showed.
    auto adjust = [from, to](int c) {
        // For a move from 1 to 3, column 1 becomes 3, 2 becomes 1, 3 becomes 2, and the others
        // keep their index.
        if (c == from)
            return to;
        if (from < to && c > from && c <= to)
            return c - 1;
        if (from > to && c >= to && c < from)
            return c + 1;
        return c;
    };
    // With whole rows selected the current column stays at fixedCols_ whatever is moved. Otherwise
    // a selection several columns wide shrinks to the current column.
    if (!(options_ & goRowSelect)) {
        col_ = adjust(col_);
        anchorCol_ = adjust(anchorCol_);
        sel_.Left = sel_.Right = col_;
    }
    colPosDirty_ = true;
    updateScrollBars();
    viewport()->update();
    // Called last, when widths, texts and selection agree again, so the handler can query the grid
    // in its new order.
    if (OnColumnMoved)
        guarded("column-moved", [&] { OnColumnMoved(from, to); });
}

// Calls may be nested. Only changes made by SetCell, DeferRows and ShiftRowsDown are held back;
// resizing, scrolling and selection changes repaint as they happen.
void TStringGrid::BeginUpdate() { ++updateCount_; }

void TStringGrid::EndUpdate()
{
    // Only the outermost call repaints, and one call too many is ignored because the count does
    // not go below 0.
    if (updateCount_ > 0 && --updateCount_ == 0 && updatePending_) {
        updatePending_ = false;
        viewport()->update();
    }
}

// ---------------------------------------------------------------- current cell and scrolling

void TStringGrid::click()
{
    if (OnClick)
        guarded("click", [&] { OnClick(); });
}

void TStringGrid::SetRow(int r)
{
    // Setting the row that is already current raises neither OnSelectCell nor OnClick.
    if (r == row_)
        return;
    moveCurrent(col_, r, true, true);
    click();
}

void TStringGrid::SetCol(int c)
{
    if (c == col_)
        return;
    moveCurrent(c, row_, true, true);
    click();
}

// Makes a cell current if it is in range, not fixed, and OnSelectCell does not refuse it;
// otherwise nothing changes and the result is false. OnClick is left to the callers, so
// clampCurrent can move without one.
bool TStringGrid::moveCurrent(int col, int row, bool moveAnchor, bool show)
{
    if (col < fixedCols_ || col >= colCount_ || row < fixedRows_ || row >= rowCount_)
        return false;
    // Without a handler, or if the handler throws before it decides, the move is allowed.
    bool can = true;
    if (OnSelectCell)
        guarded("select-cell", [&] { OnSelectCell(col, row, can); });
    if (!can)
        return false;
    // The handler was asked about the column actually requested; only afterwards is it replaced by
    // the first column that is not fixed.
    if (options_ & goRowSelect)
        col = fixedCols_;
    // The current row's whole width repaints, for a focus mark drawn across the row.
    if (row != row_ && hasFocus()) {
        InvalidateRow(row_);
        InvalidateRow(row);
    }
    col_ = col;
    row_ = row;
    // Without goRangeSelect the anchor always follows, which keeps the selection to a single cell
    // or row.
    if (moveAnchor || !(options_ & goRangeSelect)) {
        anchorCol_ = col;
        anchorRow_ = row;
    }
    extendSelection(col_, row_);
    if (show)
        scrollInView(col_, row_);
    return true;
}

void TStringGrid::extendSelection(int col, int row)
{
    // The selection is the rectangle between the anchor and the given cell, whichever way they
    // lie. Anchor column 4, row 2 and cell column 1, row 5 give columns 1 to 4 and rows 2 to 5.
    TGridRect r{std::min(anchorCol_, col), std::min(anchorRow_, row), std::max(anchorCol_, col),
                std::max(anchorRow_, row)};
    if (options_ & goRowSelect) {
        r.Left = fixedCols_;
        r.Right = colCount_ - 1;
    }
    setSelectionInternal(r);
}

void TStringGrid::setSelectionInternal(const TGridRect& r)
{
    if (r == sel_)
        return;
    // Both the old and the new area repaint, the one to lose the highlight and the other to gain
    // it.
    invalidateRect(sel_);
    sel_ = r;
    invalidateRect(sel_);
}

// Accepts corners in any order and pulls them into the scrollable range. The top left cell becomes
// current and the bottom right one the anchor, so a later Shift selection extends from the bottom
// right. Neither OnSelectCell nor OnClick is called.
void TStringGrid::SetSelection(const TGridRect& r)
{
    TGridRect s = r;
    s.Left = std::clamp(s.Left, fixedCols_, colCount_ - 1);
    s.Right = std::clamp(s.Right, fixedCols_, colCount_ - 1);
    s.Top = std::clamp(s.Top, fixedRows_, rowCount_ - 1);
    s.Bottom = std::clamp(s.Bottom, fixedRows_, rowCount_ - 1);
    if (s.Left > s.Right)
        std::swap(s.Left, s.Right);
    if (s.Top > s.Bottom)
        std::swap(s.Top, s.Bottom);
    anchorCol_ = s.Right;
    anchorRow_ = s.Bottom;
    col_ = s.Left;
    row_ = s.Top;
    if (options_ & goRowSelect) {
        s.Left = fixedCols_;
        s.Right = colCount_ - 1;
        col_ = fixedCols_;
    }
    setSelectionInternal(s);
    scrollInView(col_, row_);
}

bool TStringGrid::selectTo(int col, int row, bool extend)
{
    if (!extend) {
        moveCurrent(col, row, true, true);
        return true;
    }
    // When extending, the anchor stays put, so the selection grows or shrinks from where it began.
    // There is no range check on this path; the mouse and key handlers pass only cells within the
    // grid.
    bool can = true;
    if (OnSelectCell)
        guarded("select-cell", [&] { OnSelectCell(col, row, can); });
    if (!can)
        return false;
    col_ = (options_ & goRowSelect) ? fixedCols_ : col;
    row_ = row;
    extendSelection(col_, row_);
    scrollInView(col_, row_);
    return true;
}

void TStringGrid::scrollInView(int col, int row)
{
    // The first index from which the target's far edge fits into the scrolled area.
    auto firstFitting = [](int cur, int target, int64_t avail, int extent, auto pos) {
        auto fits = [&](int first) { return pos(target) + extent - pos(first) <= avail; };
        // Nothing scrolls if the target is already wholly in view.
        if (fits(cur))
            return cur;
        int lo = cur, hi = target;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (fits(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    int top = topRow_, left = leftCol_;
    if (row >= fixedRows_ && row < rowCount_) {
        if (row < top)
            top = row;
        else
            top = firstFitting(top, row, viewport()->height() - fixedHeight(), std::max(0, rowHeights_[size_t(row)]),
                               [this](int i) { return rowPos(i); });
    }
    if (col >= fixedCols_ && col < colCount_) {
        if (col < left)
            left = col;
        else
            left = firstFitting(left, col, viewport()->width() - fixedWidth(), std::max(0, colWidths_[size_t(col)]),
                                [this](int i) { return colPos(i); });
    }
    // Both directions go in one call, so a diagonal move raises OnTopLeftChanged at most once.
    setTopLeft(top, left);
}

void TStringGrid::SetTopRow(int r) { setTopLeft(r, leftCol_); }
void TStringGrid::SetLeftCol(int c) { setTopLeft(topRow_, c); }

void TStringGrid::setTopLeft(int top, int left)
{
    top = std::clamp(top, fixedRows_, std::max(fixedRows_, maxTopRow()));
    left = std::clamp(left, fixedCols_, std::max(fixedCols_, maxLeftCol()));
    if (top == topRow_ && left == leftCol_)
        return;
    topRow_ = top;
    leftCol_ = left;
    // The bars take their values from topRow_ and leftCol_, so these have to be stored first.
    updateScrollBars();
    viewport()->update();
    if (OnTopLeftChanged)
        guarded("top-left", [&] { OnTopLeftChanged(); });
}

// Brings the current cell, selection, anchor and scroll position back into range after the row or
// column count has changed. It neither scrolls to the cell nor calls OnClick.
void TStringGrid::clampCurrent()
{
    int r = std::clamp(row_, fixedRows_, rowCount_ - 1);
    int c = std::clamp(col_, fixedCols_, colCount_ - 1);
    if (options_ & goRowSelect)
        c = fixedCols_;
    if (r != row_ || c != col_) {
        if (!moveCurrent(c, r, true, false)) {
            // The old cell no longer exists; go there whatever the handler says.
            row_ = anchorRow_ = r;
            col_ = anchorCol_ = c;
            extendSelection(c, r);
        }
    }
    // The selection can reach past the new end even when the current cell did not have to move, so
    // it is clamped separately. It is stored without invalidating anything, as both callers
    // repaint the whole viewport.
    TGridRect s = sel_;
    s.Left = std::clamp(s.Left, fixedCols_, colCount_ - 1);
    s.Right = std::clamp(s.Right, fixedCols_, colCount_ - 1);
    s.Top = std::clamp(s.Top, fixedRows_, rowCount_ - 1);
    s.Bottom = std::clamp(s.Bottom, fixedRows_, rowCount_ - 1);
    if (options_ & goRowSelect) {
        s.Left = fixedCols_;
        s.Right = colCount_ - 1;
    }
    sel_ = s;
    anchorRow_ = std::clamp(anchorRow_, fixedRows_, rowCount_ - 1);
    anchorCol_ = std::clamp(anchorCol_, fixedCols_, colCount_ - 1);
    // This only makes the index valid; updateScrollBars, which the callers run next, pulls it back
    // further so that no blank space is left at the end.
    topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(fixedCols_, colCount_ - 1));
}

void TStringGrid::updateScrollBars()
{
    // Setting a bar's range or value makes Qt call scrollContentsBy, which would feed a
    // half-updated position back into setTopLeft.
    syncingBars_ = true;
    const int mt = std::max(fixedRows_, maxTopRow());
    // After the viewport has grown or rows were removed, the old top row may lie past the last
    // useful one.
    if (topRow_ > mt) {
        topRow_ = mt;
        viewport()->update();
    }
    QScrollBar* v = verticalScrollBar();
    // The bar's value is the top row itself. With 100 equal rows, 1 of them fixed and room for 10
    // more, it runs from 1 to 90.
    v->setRange(fixedRows_, mt);
    v->setPageStep(std::max(1, VisibleRowCount()));
    v->setSingleStep(1);
    v->setValue(topRow_);
    const int ml = std::max(fixedCols_, maxLeftCol());
    if (leftCol_ > ml) {
        leftCol_ = ml;
        viewport()->update();
    }
    QScrollBar* h = horizontalScrollBar();
    h->setRange(fixedCols_, ml);
    h->setPageStep(std::max(1, VisibleColCount()));
    h->setSingleStep(1);
    h->setValue(leftCol_);
    syncingBars_ = false;
}

// The pixel distances Qt passes are of no use here, because the bars count rows and columns; their
// current values are read instead.
void TStringGrid::scrollContentsBy(int, int)
{
    if (syncingBars_)
        return;
    setTopLeft(verticalScrollBar()->value(), horizontalScrollBar()->value());
}

void TStringGrid::SetOptions(TGridOptions o)
{
    options_ = o;
    colPosDirty_ = rowPosDirty_ = true;
    // Switching to whole rows moves the current column to the first one that is not fixed and
    // reduces the selection to the current row at full width.
    if (options_ & goRowSelect) {
        col_ = anchorCol_ = fixedCols_;
        anchorRow_ = row_;
        extendSelection(col_, row_);
    }
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetColor(TColor c)
{
    color_ = c;
    viewport()->update();
}

void TStringGrid::SetFixedColor(TColor c)
{
    fixedColor_ = c;
    viewport()->update();
}

void TStringGrid::SetFont(const TFont& f)
{
    font_ = f;
    canvas_->Font = f; // measuring with the canvas outside painting uses the grid's font too
    viewport()->update();
}

void TStringGrid::SetDefaultDrawing(bool on)
{
    defaultDrawing_ = on;
    viewport()->update();
}

// ---------------------------------------------------------------- painting

void TStringGrid::InvalidateCell(int col, int row)
{
    const TRect r = CellRect(col, row);
    if (!r.IsEmpty())
        viewport()->update(r.toQRect());
}

// Works for any row index, since invalidateRect clips to what is visible.
void TStringGrid::InvalidateRow(int row) { invalidateRect(TGridRect{0, row, colCount_ - 1, row}); }

void TStringGrid::InvalidateGrid() { viewport()->update(); }

void TStringGrid::invalidateRect(const TGridRect& g)
{
    if (g.Right < g.Left || g.Bottom < g.Top)
        return;
    auto span = [](int lo, int hi, int fixed, int first, auto pos, int fixedExtent) -> std::pair<int64_t, int64_t> {
        // Pixel range of indices lo..hi in a dimension with fixed cells and a scrolled first index.
        auto at = [&](int i) -> int64_t {
            if (i < fixed)
                return pos(i);
            // An index scrolled off counts as the edge of the fixed cells. With topRow_ at 10, one
            // fixed row and spans of 21, rows 3 to 12 cover pixels 21 to 84: the hidden ones add
            // nothing.
            return fixedExtent + std::max<int64_t>(0, pos(i) - pos(first));
        };
        return {at(lo), at(hi + 1) + 1};
    };
    const auto [x1, x2] = span(
        g.Left, g.Right, fixedCols_, leftCol_, [this](int i) { return colPos(i); }, fixedWidth());
    const auto [y1, y2] = span(
        g.Top, g.Bottom, fixedRows_, topRow_, [this](int i) { return rowPos(i); }, fixedHeight());
    const QRect vr = viewport()->rect();
    const QRect r(QPoint(clampInt(x1), clampInt(y1)), QPoint(clampInt(x2), clampInt(y2)));
    const QRect hit = r.intersected(vr);
    if (!hit.isEmpty())
        viewport()->update(hit);
}

void TStringGrid::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // Another size changes how many rows and columns fit, and with that the bars' ranges and page
    // steps.
    updateScrollBars();
}

void TStringGrid::paintEvent(QPaintEvent* e)
{
    const QSize vs = viewport()->size();
    if (vs.isEmpty())
        return;
    if (back_.size() != vs) {
        back_ = QImage(vs, QImage::Format_RGB32);
        // The canvas has to be told of the new image, as it draws straight onto it.
        canvas_->setImage(&back_);
    }
    const QRect area = e->rect().intersected(QRect(QPoint(0, 0), vs));
    // Everything in the exposed area is finished in the image before it reaches the screen, so
    // half-drawn cells never show.
    paintCells(area);
    QPainter p(viewport());
    p.drawImage(area, back_, area);
}

void TStringGrid::paintCells(const QRect& area)
{
    TCanvas& cv = *canvas_;
    cv.ClearClipRect();
    cv.Pen = TPen{};
    cv.Brush = TBrush{color_, bsSolid};
    // Gives the space past the last row and column its colour, which no cell would paint.
    cv.FillRect(TRect::fromQRect(area));

    const int vw = viewport()->width(), vh = viewport()->height();
    std::vector<int> cols;
    // The visible columns are collected once for all rows: the fixed ones first, then those from
    // leftCol_ to the right edge. Columns scrolled off in between never enter the list.
    for (int c = 0; c < fixedCols_; ++c)
        cols.push_back(c);
    for (int c = leftCol_; c < colCount_ && colX(c) < vw; ++c)
        cols.push_back(c);
    // Silver lines would vanish on a silver grid, so they turn gray there.
    const TColor lineColor = ColorToRGB(color_) == clSilver ? clGray : clSilver;
    const int lw = lineW(), lh = lineH();

    auto paintRow = [&](int r) {
        const int h = rowHeights_[size_t(r)];
        if (h <= 0)
            return;
        const int y = rowY(r);
        // QRect's bottom is inclusive, hence the added 1: for an area covering 40 to 59, a row
        // starting at 60 is skipped.
        if (y >= area.bottom() + 1 || y + h + lh <= area.top())
            return;
        for (int c : cols) {
            const int w = colWidths_[size_t(c)];
            if (w <= 0)
                continue;
            const int x = colX(c);
            if (x >= area.right() + 1 || x + w + lw <= area.left())
                continue;
            const TRect rect{x, y, x + w, y + h};
            // The exposed area may touch just the grid line of a cell, in which case the lines are
            // redrawn without calling OnDrawCell.
            if (rect.toQRect().intersects(area))
                drawOneCell(c, r, rect);
            const bool fixed = c < fixedCols_ || r < fixedRows_;
            // The lines lie outside the cell, so a clip left at the cell's rectangle would cut
            // them off.
            cv.ClearClipRect();
            cv.Brush = TBrush{color_, bsSolid};
            if (lw > 0) {
                const bool draw = fixed ? (options_ & goFixedVertLine) : (options_ & goVertLine);
                // A line that the options switch off still has its space in the layout, so it is
                // filled with the background colour rather than left out.
                cv.Brush.Color = draw ? (fixed ? clBlack : lineColor) : (fixed ? fixedColor_ : color_);
                // The vertical line also covers the corner where the two lines cross; the
                // horizontal one is only as wide as the cell.
                cv.FillRect(TRect{x + w, y, x + w + lw, y + h + lh});
            }
            if (lh > 0) {
                const bool draw = fixed ? (options_ & goFixedHorzLine) : (options_ & goHorzLine);
                cv.Brush.Color = draw ? (fixed ? clBlack : lineColor) : (fixed ? fixedColor_ : color_);
                cv.FillRect(TRect{x, y + h, x + w, y + h + lh});
            }
        }
    };
    for (int r = 0; r < fixedRows_; ++r)
        paintRow(r);
    for (int r = topRow_; r < rowCount_; ++r) {
        if (rowY(r) >= vh)
            break;
        paintRow(r);
    }
    cv.ClearClipRect();
}

// Paints one cell in layers: background and text by default drawing, then OnDrawCell, then a focus
// mark if none was drawn, and for fixed cells the raised edge on top.
void TStringGrid::drawOneCell(int c, int r, const TRect& rect)
{
    TCanvas& cv = *canvas_;
    TGridDrawState state = 0;
    const bool fixed = c < fixedCols_ || r < fixedRows_;
    if (fixed)
        state |= gdFixed;
    else {
        if (sel_.Contains(c, r))
            state |= gdSelected;
        if (c == col_ && r == row_ && hasFocus()) {
            state |= gdFocused;
            // The focused cell looks unselected unless the options ask for the highlight there or
            // rows are selected whole.
            if (!(options_ & (goDrawFocusSelected | goRowSelect)))
                state &= ~gdSelected;
        }
    }
    cv.Pen = TPen{};
    cv.Font = font_;
    cv.Brush = TBrush{color_, bsSolid};
    // Keeps long texts and whatever the handler draws from running into neighbouring cells.
    cv.SetClipRect(rect);
    if (defaultDrawing_) {
        if (fixed)
            cv.Brush.Color = fixedColor_;
        else if (state & gdSelected) {
            cv.Brush.Color = clHighlight;
            cv.Font.Color = clHighlightText;
        }
        cv.FillRect(rect);
        cv.TextRect(rect, rect.Left + 2, rect.Top + 2, Cell(c, r));
        // The cell (the row, when rows are chosen whole) the keys act on shows a dotted frame while
        // the grid has the focus, under what OnDrawCell paints over the cell.
        if (state & gdFocused)
            drawFocusMark(c, r, rect, (state & gdSelected) ? clHighlightText : font_.Color);
    } else {
        cv.FillRect(rect);
    }
    ++drawCalls_;
    if (OnDrawCell) {
        // DrawRowFocusMark sets this flag, so a handler that draws the mark itself does not get a
        // second one on top.
        rowMarkDrawn_ = false;
        guarded("draw-cell", [&] { OnDrawCell(c, r, rect, state); });
        // A cell painted over by OnDrawCell without a focus mark of its own still shows where the
        // keys act, in the text colour that reads on what it painted.
        if (!fixed && !rowMarkDrawn_ && hasFocus() && r == row_ && ((options_ & goRowSelect) || c == col_)) {
            cv.SetClipRect(rect);
            // The ink is chosen from a pixel of what was just painted, one in from the left on the
            // top edge where the mark will run. A negative result counts as 0.
            const TColor under = std::max<TColor>(0, cv.Pixel(rect.Left + 1, rect.Top));
            drawFocusMark(c, r, rect, fromQColor(TextColourOn(toQColor(under))));
        }
    }
    if (defaultDrawing_ && fixed) {
        cv.SetClipRect(rect);
        cv.Brush = TBrush{clBtnHighlight, bsSolid};
        // Light top and left edges with dark bottom and right ones make the fixed cell look
        // raised, even over what the handler painted.
        cv.FillRect(TRect{rect.Left, rect.Top, rect.Right, rect.Top + 1});
        cv.FillRect(TRect{rect.Left, rect.Top, rect.Left + 1, rect.Bottom});
        cv.Brush.Color = clBtnShadow;
        cv.FillRect(TRect{rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom});
        cv.FillRect(TRect{rect.Right - 1, rect.Top, rect.Right, rect.Bottom});
    }
    cv.Pen = TPen{};
    cv.Brush = TBrush{color_, bsClear};
    cv.Font = font_;
    cv.ClearClipRect();
}

// ---------------------------------------------------------------- input

bool TStringGrid::nearColBorder(int x, int y, int& col) const
{
    // Columns can be sized only by dragging in the band of the fixed rows.
    if (!(options_ & goColSizing) || y >= fixedHeight())
        return false;
    const int vw = viewport()->width();
    for (int c = 0; c < colCount_; ++c) {
        // A column scrolled off has no usable position and could otherwise match a border under
        // the fixed columns.
        if (c >= fixedCols_ && c < leftCol_)
            continue;
        const int w = colWidths_[size_t(c)];
        if (w <= 0)
            continue;
        const int xr = colX(c) + w;
        if (xr - w > vw)
            break;
        // The border can be caught within two pixels on either side: with the right edge at 101, x
        // from 99 to 103 counts.
        if (std::abs(x - xr) <= 2) {
            col = c;
            return true;
        }
    }
    return false;
}

void TStringGrid::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    const TShiftState shift = shiftStateOf(e);
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton) {
        int c = -1, r = -1;
        MouseToCell(p.x(), p.y(), c, r);
        int sizeCol = -1;
        // Sizing is tested first because a border lies inside a header cell, which would otherwise
        // start a column move. A press on a fixed cell that starts neither leaves the state
        // unchanged.
        if (nearColBorder(p.x(), p.y(), sizeCol)) {
            state_ = GridState::ColSizing;
            sizingCol_ = sizeCol;
            sizingStartX_ = p.x();
            sizingStartW_ = colWidths_[size_t(sizeCol)];
        } else if ((options_ & goColMoving) && r >= 0 && r < fixedRows_ && c >= fixedCols_) {
            state_ = GridState::ColMoving;
            moveFrom_ = moveTo_ = c;
        } else if (c >= fixedCols_ && r >= fixedRows_) {
            selectTo(c, r, (shift & ssShift) && (options_ & goRangeSelect));
            state_ = GridState::Selecting;
        }
    }
    // Called after the selection has moved, so the handler already sees the pressed cell as
    // current.
    if (OnMouseDown)
        guarded("mouse-down", [&] { OnMouseDown(toMouseButton(e->button()), shift, p.x(), p.y()); });
}

void TStringGrid::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    switch (state_) {
    case GridState::ColSizing:
        // The width is worked out from where the drag began, so no error builds up over many
        // moves: 50 wide, pressed at 101 and now at 131, gives 80. The minimum of 1 keeps a drag
        // from hiding the column.
        SetColWidths(sizingCol_, std::max(1, sizingStartW_ + p.x() - sizingStartX_));
        break;
    case GridState::ColMoving: {
        int c = -1, r = -1;
        // The height is limited to the header band, so a column is still found when the pointer
        // drops below the viewport during the drag.
        MouseToCell(p.x(), std::min(p.y(), std::max(0, fixedHeight() - 1)), c, r);
        if (c < 0)
            c = p.x() < fixedWidth() ? fixedCols_ : colCount_ - 1;
        moveTo_ = std::clamp(c, fixedCols_, colCount_ - 1);
        break;
    }
    case GridState::Selecting:
        if (e->buttons() & Qt::LeftButton) {
            int c = -1, r = -1;
            // MouseToCell finds nothing outside the viewport, so the point is first pulled to its
            // edge.
            MouseToCell(std::clamp(p.x(), 0, viewport()->width() - 1), std::clamp(p.y(), 0, viewport()->height() - 1),
                        c, r);
            c = std::max(c, fixedCols_);
            r = std::max(r, fixedRows_);
            // Dragging past an edge steps the selection on, one row per move, scrolling with it.
            if (p.y() >= viewport()->height())
                r = std::min(row_ + 1, rowCount_ - 1);
            else if (p.y() < fixedHeight())
                r = std::max(row_ - 1, fixedRows_);
            // Only a change of cell goes on, otherwise OnSelectCell would be asked for every pixel
            // of movement.
            if (c >= 0 && r >= 0 && c < colCount_ && r < rowCount_ && (c != col_ || r != row_))
                selectTo(c, r, options_ & goRangeSelect);
        }
        break;
    case GridState::Normal: {
        int sc = -1;
        viewport()->setCursor(nearColBorder(p.x(), p.y(), sc) ? Qt::SplitHCursor : Qt::ArrowCursor);
        break;
    }
    }
    if (OnMouseMove)
        guarded("mouse-move", [&] { OnMouseMove(shiftStateOf(e), p.x(), p.y()); });
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        const GridState st = state_;
        // Reset before any handler runs, so a handler that opens a dialog or moves the mouse on
        // does not find a drag still going.
        state_ = GridState::Normal;
        if (st == GridState::Selecting)
            click();
        else if (st == GridState::ColMoving && moveFrom_ != moveTo_)
            MoveColumn(moveFrom_, moveTo_);
    }
    if (OnMouseUp)
        guarded("mouse-up", [&] { OnMouseUp(toMouseButton(e->button()), shiftStateOf(e), p.x(), p.y()); });
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton && OnDblClick)
        guarded("double-click", [&] { OnDblClick(); });
    // Qt sends a double click in place of the second press, so OnMouseDown is called from here to
    // give the handler both presses.
    if (OnMouseDown)
        guarded("mouse-down", [&] { OnMouseDown(toMouseButton(e->button()), shiftStateOf(e), p.x(), p.y()); });
}

void TStringGrid::wheelEvent(QWheelEvent* e)
{
    const int delta = e->angleDelta().y();
    bool handled = false;
    if (OnMouseWheel)
        guarded("wheel", [&] { OnMouseWheel(shiftStateOf(e->modifiers()), delta, e->position().toPoint(), handled); });
    e->accept();
    if (handled)
        return;
    // A usual wheel notch is 120, and finer devices send less, so the parts are added up: three
    // steps of 50 move one row up and leave 30. The wheel moves the current row rather than the
    // view, and each row stepped calls OnSelectCell and OnClick.
    wheelAccum_ += delta;
    while (wheelAccum_ >= 120) {
        wheelAccum_ -= 120;
        if (row_ > fixedRows_)
            SetRow(row_ - 1);
    }
    while (wheelAccum_ <= -120) {
        wheelAccum_ += 120;
        if (row_ < rowCount_ - 1)
            SetRow(row_ + 1);
    }
}

void TStringGrid::keyPressEvent(QKeyEvent* e)
{
    uint16_t key = toVirtualKey(e->key(), e->modifiers());
    const TShiftState shift = shiftStateOf(e);
    if (OnKeyDown) {
        guarded("key-down", [&] { OnKeyDown(key, shift); });
        // The handler may change the key. A 0 ends the processing here, and any other value is
        // carried out in place of the key that was pressed.
        if (key == 0) {
            e->accept();
            return;
        }
    }
    // Not every window system turns the menu key into a context request; the key itself asks.
    const bool menuKey = e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier);
    if (menuKey && OnContextPopup) {
        e->accept();
        guarded("context-popup", [&] { OnContextPopup(keyPopupPoint(), true); });
        return;
    }
    int r = row_, c = col_;
    int top = topRow_;
    const int page = std::max(1, VisibleRowCount());
    const bool rowSel = options_ & goRowSelect;
    switch (key) {
    case VK_UP:
        --r;
        break;
    case VK_DOWN:
        ++r;
        break;
    case VK_PRIOR:
        // The row and the view move by the same amount, so the current row keeps its place on
        // screen. With a page of 10, row 25 under top row 20 becomes row 35 under top row 30.
        r -= page;
        top -= page;
        break;
    case VK_NEXT:
        r += page;
        top += page;
        break;
    case VK_HOME:
        c = fixedCols_;
        // Home and End stay within the row unless Ctrl is held. With whole rows selected there is
        // no column to move to, so they go to the first or last row.
        if ((shift & ssCtrl) || rowSel)
            r = fixedRows_;
        break;
    case VK_END:
        c = colCount_ - 1;
        if ((shift & ssCtrl) || rowSel)
            r = rowCount_ - 1;
        break;
    case VK_LEFT:
        // With whole rows selected the left and right keys scroll sideways and leave the current
        // cell alone.
        if (rowSel) {
            SetLeftCol(leftCol_ - 1);
            e->accept();
            return;
        }
        --c;
        break;
    case VK_RIGHT:
        if (rowSel) {
            SetLeftCol(leftCol_ + 1);
            e->accept();
            return;
        }
        ++c;
        break;
    default:
        // An ignored key goes on to the parent widget, so shortcuts there keep working.
        e->ignore();
        return;
    }
    e->accept();
    r = std::clamp(r, fixedRows_, rowCount_ - 1);
    c = std::clamp(c, fixedCols_, colCount_ - 1);
    if (top != topRow_)
        setTopLeft(top, leftCol_);
    // At the grid's edge the clamped cell is the current one, and neither OnSelectCell nor OnClick
    // is called.
    if (r == row_ && (c == col_ || rowSel))
        return;
    if (!selectTo(c, r, (shift & ssShift) && (options_ & goRangeSelect)))
        return;
    click();
}

// Places a menu opened by key at the lower edge of the current cell, up to 24 pixels from its
// left: a cell 80 wide gives 24, one 10 wide gives 10. If the cell is not visible, the viewport's
// top left corner is used instead.
QPoint TStringGrid::keyPopupPoint() const
{
    const QRect vp = viewport()->rect();
    QRect cell = CellRect(std::max(col_, 0), std::max(row_, 0)).toQRect();
    if (cell.isEmpty())
        cell = QRect(vp.topLeft(), QSize(1, 1));
    const QPoint p(cell.left() + std::min(cell.width(), 24), cell.bottom());
    return QPoint(std::clamp(p.x(), 0, std::max(vp.width() - 1, 0)),
                  std::clamp(p.y(), 0, std::max(vp.height() - 1, 0)));
}

void TStringGrid::contextMenuEvent(QContextMenuEvent* e)
{
    if (!OnContextPopup) {
        // Without a handler the request passes on to the parent widget, which may have a menu of
        // its own.
        e->ignore();
        return;
    }
    e->accept();
    const bool fromKey = e->reason() == QContextMenuEvent::Keyboard;
    guarded("context-popup", [&] { OnContextPopup(fromKey ? keyPopupPoint() : e->pos(), fromKey); });
}

// The dotted frame where the keys act: the cell's own, or its part of the row's.
void TStringGrid::drawFocusMark(int col, int row, const TRect& rect, TColor ink)
{
    if (options_ & goRowSelect) {
        DrawRowFocusMark(col, row, rect, ink);
        return;
    }
    TCanvas& cv = *canvas_;
    const TPen keepPen = cv.Pen;
    const TBrush keepBrush = cv.Brush;
    cv.Pen = TPen{};
    cv.Pen.Color = ink;
    cv.Pen.Style = psDot;
    // The clear brush keeps the rectangle from covering the text already drawn. Pen and brush are
    // put back afterwards because a draw handler may follow on the same canvas.
    cv.Brush.Style = bsClear;
    cv.Rectangle(rect);
    cv.Brush = keepBrush;
    cv.Pen = keepPen;
}

void TStringGrid::DrawRowFocusMark(int col, int row, const TRect& rect, TColor colour)
{
    // Outside the current row, or without the focus, this does nothing, so a draw handler may call
    // it for every cell.
    if (!hasFocus() || row != row_ || row < fixedRows_ || rect.IsEmpty())
        return;
    rowMarkDrawn_ = true;
    TCanvas& cv = *canvas_;
    const TPen keep = cv.Pen;
    cv.Pen.Color = colour;
    cv.Pen.Style = psDot;
    cv.Pen.Width = 1;
    // Every cell of the row draws its own stretch of the top and bottom edges, and together they
    // form one frame.
    cv.MoveTo(rect.Left, rect.Top);
    cv.LineTo(rect.Right, rect.Top);
    cv.MoveTo(rect.Left, rect.Bottom - 1);
    cv.LineTo(rect.Right, rect.Bottom - 1);
    // The row's ends: the first and the last column with a width.
    int first = 0, last = colCount_ - 1;
    // Hidden columns are never drawn, so the closing sides go to the outermost columns that have a
    // width.
    while (first < colCount_ - 1 && colWidths_[size_t(first)] <= 0)
        ++first;
    while (last > 0 && colWidths_[size_t(last)] <= 0)
        --last;
    if (col == first) {
        cv.MoveTo(rect.Left, rect.Top);
        cv.LineTo(rect.Left, rect.Bottom);
    }
    if (col == last) {
        cv.MoveTo(rect.Right - 1, rect.Top);
        cv.LineTo(rect.Right - 1, rect.Bottom);
    }
    cv.Pen = keep;
}

void TStringGrid::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    // The focus mark runs across the current row, and the look of the selected cells depends on
    // the focus too, so both areas repaint.
    InvalidateRow(row_);
    invalidateRect(sel_);
}

void TStringGrid::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    InvalidateRow(row_);
    invalidateRect(sel_);
}

bool TStringGrid::focusNextPrevChild(bool next)
{
    // With goTabs, Tab and Shift+Tab move between the cells instead of leaving the grid.
    if (!(options_ & goTabs) || (options_ & goRowSelect))
        return QAbstractScrollArea::focusNextPrevChild(next);
    // At the first or last column the index does not change, yet the key still counts as handled,
    // so Tab does not leave the grid.
    const int c = std::clamp(col_ + (next ? 1 : -1), fixedCols_, colCount_ - 1);
    if (c != col_) {
        moveCurrent(c, row_, true, true);
        click();
    }
    return true;
}

bool TStringGrid::viewportEvent(QEvent* e) { return QAbstractScrollArea::viewportEvent(e); }

void OpenRowPopupFromKeys(TStringGrid& grid, std::function<void(int row)> markRow, std::function<void(QPoint at)> open,
                          bool mouseToo)
{
    // Takes the place of any OnContextPopup set before. The lambda holds a reference to the grid
    // and is stored in that grid, so it must not be copied to something that outlives it.
    grid.OnContextPopup = [&grid, markRow = std::move(markRow), open = std::move(open), mouseToo](QPoint at,
                                                                                                  bool fromKey) {
        // A mouse request ends here without a menu; contextMenuEvent has already accepted it, so
        // the parent does not see it either.
        if (!fromKey && !mouseToo)
            return;
        // For a key the current row is marked before the menu opens, so the menu finds it marked;
        // a mouse request skips this step.
        if (fromKey && markRow)
            markRow(grid.Row());
        if (open)
            open(at);
    };
}

} // namespace qv
