/*
 * Shows a list of news or disclosure items in a grid that paints its own cells, with three columns
 * for tag 1 and six for any other tag. Fill takes 1-based item numbers from Store into RowMap, and
 * ItemOfRow turns a grid row back into such a number for clicking and drawing. ColsIndex holds the
 * logical column at each grid position; MapColumns builds the inverse, displayed_, so it has to
 * run after a change of order and before Fill or AutoColumnWidths. Column order, widths, row map
 * and selection live in the object that Settings returns, so they outlast a single fill.
 */
#include "reader/ui/NewsGrid.h"

#include "platform/forms/WidgetColour.h"
#include "reader/engine/QVRComn.h"

#include <QApplication>
#include <QPalette>
#include <QResizeEvent>
#include <QToolTip>

namespace qv::reader {

namespace {


// The alpha channel is dropped; only red, green and blue reach the canvas colour.
TColor fromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

} // namespace

// Text colour for the category column of the news list. Categories without a case of their own
// come out black, the same as ordinary row text.
TColor NewsCategoryColor(int category)
{
    switch (category) {
    case 2:
        return RGB(255, 140, 0);
    case 3:
        return RGB(0, 128, 0);
    case 4:
        return RGB(0, 0, 255);
    case 5:
        return RGB(0, 191, 255);
    case 6:
        return RGB(105, 105, 105);
    case 8:
    case 10:
        return RGB(255, 0, 0);
    case 9:
        return RGB(123, 0, 157);
    default:
        return RGB(0, 0, 0);
    }
}

// Picks the arrow's direction: 0 down, 1 sideways, 2 up. Values from -1 to 1 count as unchanged,
// so -2 gives 0, 1 gives 1 and 2 gives 2. The missing value is tested first because it must give 2
// whatever number stands for it.
int ResultsArrow(int point)
{
    if (point == kNoValue)
        return 2;
    return point < -1 ? 0 : point > 1 ? 2 : 1;
}

// The index is the logical column, not the place on screen; ColsIndex stores these same numbers,
// so reordering the arrays would change what saved layouts mean. An index outside the list gives a
// null string.
QString TNewsListGrid::ColumnName(int tag, int logical)
{
    static const char16_t* const news[3] = {u"日時", u"種別", u"タイトル"};
    static const char16_t* const disc[6] = {u"開示日時", u"コード", u"会社名", u"市場", u"種別", u"タイトル"};
    if (tag == 1)
        return logical >= 0 && logical < 3 ? QString::fromUtf16(news[logical]) : QString();
    return logical >= 0 && logical < 6 ? QString::fromUtf16(disc[logical]) : QString();
}

TNewsListGrid::TNewsListGrid(int tag, QWidget* parent) : TStringGrid(parent), Tag(tag)
{
    setObjectName(tag == 1 ? QStringLiteral("NewsListGrid") : QStringLiteral("DiscListGrid"));
    SetColCount(LogicalCount());
    SetRowCount(2);
    SetFixedCols(0);
    SetFixedRows(1);
    SetOptions(goRowSelect | goColSizing | goColMoving | goThumbTracking);
    SetGridLineWidth(0);
    // With default drawing off, drawCell has to paint background, text and header edges itself.
    SetDefaultDrawing(false);
    // The rows' black and category colours are made for light rows: the rows (the palette's base and
    // button colours) stay light under a dark desktop.
    SetColours(this, LightPanelColour(), Qt::black, false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState s) { drawCell(c, r, rect, s); };
    OnClick = [this] { click(); };
    OnDblClick = [this] {
        // The row under the pointer of the double-click's press.
        int c = 0, r = 0;
        // OnOpenRow gets a grid row, not an item number, and the header and padding rows are not
        // filtered out here; ItemOfRow gives 0 for those.
        MouseToCell(pressAt_.x(), pressAt_.y(), c, r);
        if (OnOpenRow)
            OnOpenRow(r);
    };
    OnKeyDown = [this](uint16_t& key, TShiftState) {
        if (key == VK_RETURN) {
            if (OnOpenRow)
                OnOpenRow(Row());
            // A zeroed key tells the caller that the key has been dealt with.
            key = 0;
        } else if (key == VK_UP || key == VK_DOWN) {
            click();
        }
    };
    OnMouseDown = [this](TMouseButton b, TShiftState, int x, int y) {
        int c = 0, r = 0;
        MouseToCell(x, y, c, r);
        // Only a left press on the header can start a column drag, while pressAt_ is kept for
        // every press because the double-click handler reads it too.
        pressed_ = b == mbLeft && r == 0;
        pressAt_ = QPoint(x, y);
    };
    OnMouseMove = [this](TShiftState, int x, int y) {
        // The pointer has to travel more than 4 pixels before a press becomes a drag, so a
        // slightly shaky click does not. Testing dragCol_ < 0 lets this run once per drag, which
        // matters because override cursors stack and the release restores just one.
        if (pressed_ && dragCol_ < 0 && (std::abs(x - pressAt_.x()) > 4 || std::abs(y - pressAt_.y()) > 4)) {
            int c = 0, r = 0;
            // The dragged column is looked up from the press position, as the pointer may already
            // be over a neighbour.
            MouseToCell(pressAt_.x(), pressAt_.y(), c, r);
            dragCol_ = c;
            QApplication::setOverrideCursor(Qt::DragMoveCursor);
            InvalidateRow(0);
        }
        // No horizontal scrolling.
        if (LeftCol() != 0)
            SetLeftCol(0);
    };
    OnMouseUp = [this](TMouseButton, TShiftState, int, int) {
        if (dragCol_ >= 0)
            QApplication::restoreOverrideCursor();
        const bool was = pressed_;
        pressed_ = false;
        dragCol_ = -1;
        if (was) {
            // Releasing a header press ends automatic widths, even if nothing was dragged.
            // FitLastColumn then closes the gap a resized column leaves and stores all the widths.
            autoWidths_ = false;
            InvalidateRow(0);
            FitLastColumn();
        }
    };
    OnColumnMoved = [this](int from, int to) {
        if (!Settings)
            return;
        auto& order = Settings().ColsIndex;
        const int n = LogicalCount();
        if (from < 0 || to < 0 || from >= n || to >= n)
            return;
        // Moves one entry and shifts those between by one place, as the grid did with its columns.
        // Order 0,1,2 with from 0 and to 2 becomes 1,2,0, and MapColumns then gives displayed_
        // 2,0,1.
        const int v = order[size_t(from)];
        if (from < to)
            for (int i = from; i < to; ++i)
                order[size_t(i)] = order[size_t(i + 1)];
        else
            for (int i = from; i > to; --i)
                order[size_t(i)] = order[size_t(i - 1)];
        order[size_t(to)] = v;
        MapColumns();
        WriteHeaders();
        autoWidths_ = false;
        auto& widths = Settings().ColsWidth;
        for (int i = 0; i < n; ++i)
            widths[size_t(i)] = ColWidths(i);
    };
}

// Inverts ColsIndex: displayed_[k] is the grid column that shows logical column k. All six entries
// are written, and those without a column, such as 3 to 5 in the news list, become 0.
void TNewsListGrid::MapColumns()
{
    if (!Settings)
        return;
    const auto& order = Settings().ColsIndex;
    for (int k = 0; k < 6; ++k) {
        displayed_[size_t(k)] = 0;
        for (int j = 0; j < LogicalCount(); ++j)
            if (order[size_t(j)] == k)
                displayed_[size_t(k)] = j;
    }
}

void TNewsListGrid::WriteHeaders()
{
    if (!Settings)
        return;
    for (int j = 0; j < LogicalCount(); ++j)
        SetCell(j, 0, ColumnName(Tag, Settings().ColsIndex[size_t(j)]));
}

// Sizes all columns from their contents, gives the headline the remainder, stores the result and
// switches automatic widths on. With a 400 pixel viewport and 220 taken by the others, the
// headline gets 180, or its minimum if that is larger.
void TNewsListGrid::AutoColumnWidths()
{
    // Each column as wide as its title and what its rows hold; the category column as wide as
    // every category the list can show, so that it keeps its width from one list to the next.
    TCanvas& cv = Canvas();
    cv.Font = Font();
    int categories = 0;
    for (int c = Tag == 1 ? 1 : 21; c <= (Tag == 1 ? 11 : 27); ++c)
        categories = std::max(categories, cv.TextWidth(CategoryName(c)));
    const int n = LogicalCount();
    // Logical position of the category column, which has to agree with the columns Fill writes
    // CategoryName to.
    const int category = Tag == 1 ? 1 : 4;
    const int headline = displayed_[size_t(n - 1)];
    for (int k = 0; k < n; ++k)
        SetColWidths(displayed_[size_t(k)], k == n - 1 ? 0 : k == category ? categories + 2 * kTextMargin : 1);
    // The headline column is left out of the fit: it takes what the others leave.
    FitColumnsToTexts();
    int others = 0;
    for (int c = 0; c < n; ++c)
        others += c == headline ? 0 : ColWidths(c);
    SetColWidths(headline, std::max(headlineMinimum(), viewport()->width() - others));
    if (Settings)
        for (int j = 0; j < n; ++j)
            Settings().ColsWidth[size_t(j)] = ColWidths(j);
    autoWidths_ = true;
}

void TNewsListGrid::ApplyWidths()
{
    if (!Settings)
        return;
    const auto& widths = Settings().ColsWidth;
    // A negative first width asks for automatic widths. AutoColumnWidths overwrites it with
    // measured values, so from then on autoWidths_ alone carries that state.
    if (widths[0] < 0) {
        // Measured against the client width: before the grid has its size, at its first resize.
        pendingAuto_ = viewport()->width() < 50 || !isVisible();
        // Also runs while pendingAuto_ is set; those widths are provisional, and resizeEvent
        // measures again once the grid is visible and at least 50 pixels wide.
        AutoColumnWidths();
        return;
    }
    pendingAuto_ = false;
    autoWidths_ = false;
    for (int j = 0; j < LogicalCount(); ++j)
        SetColWidths(j, std::max(8, widths[size_t(j)]));
    FitLastColumn();
}

// Works on the last grid position, whichever logical column sits there after a move. With a client
// width of 400 and a sum of 460, a last column of 150 shrinks to 90, or to the minimum if that is
// larger; with a sum of 340 it grows by 60. The final widths go back to ColsWidth.
void TNewsListGrid::FitLastColumn()
{
    const int n = LogicalCount();
    int sum = 0;
    for (int j = 0; j < n; ++j)
        sum += ColWidths(j);
    const int client = viewport()->width();
    // The last column takes the rest of the client width; when the pane got narrower it gives
    // back what the others leave (down to the title's minimum), so no column hides beyond the edge.
    const int minimum = headlineMinimum();
    if (sum < client)
        SetColWidths(n - 1, ColWidths(n - 1) + client - sum);
    else if (sum > client && ColWidths(n - 1) > minimum)
        SetColWidths(n - 1, std::max(minimum, ColWidths(n - 1) - (sum - client)));
    if (Settings)
        for (int j = 0; j < n; ++j)
            Settings().ColsWidth[size_t(j)] = ColWidths(j);
    InvalidateGrid();
}

// Narrowest headline allowed, measured with two sample texts so that it follows the current font.
int TNewsListGrid::headlineMinimum()
{
    TCanvas& cv = Canvas();
    cv.Font = Font();
    return cv.TextWidth(QStringLiteral(" hh:nn ")) + cv.TextWidth(QStringLiteral("ッシュ"));
}

void TNewsListGrid::ApplyFont(int choice)
{
    // Clamped because FontChoice - 1 indexes the size and height tables; 0 becomes 1 and 7 becomes
    // 3. drawCell also derives the arrow's size from it.
    FontChoice = std::clamp(choice, 1, 3);
    TFont f = Font();
    f.Name = QStringLiteral("ＭＳ Ｐゴシック");
    f.SetSize(kFontPoints[FontChoice - 1]);
    SetFont(f);
    SetDefaultRowHeight(kRowHeights[FontChoice - 1]);
    SetRowHeights(0, kRowHeights[FontChoice - 1] + 2);
}

// Returns the 1-based item number, or 0 for the header, for padding rows below the list, and when
// Settings or Store is absent. A non-zero result therefore means Store is set, which click and
// drawCell rely on when they read Store->Items.
int TNewsListGrid::ItemOfRow(int row) const
{
    if (!Settings || row < 1 || row > shown_)
        return 0;
    const auto& map = Settings().RowMap;
    const int item = row - 1 < int(map.size()) ? map[size_t(row - 1)] : 0;
    // A row of a list that was dropped meanwhile names no item.
    return Store && item <= int(Store->Items.size()) ? item : 0;
}

int TNewsListGrid::Fill(const TLayoutSettings& layout)
{
    if (!Settings || !Store)
        return 0;
    TGridSettings& g = Settings();
    BeginUpdate();
    // Old texts are cleared first, since a shorter list would otherwise leave them in the rows
    // below its end.
    for (int r = 1; r < RowCount(); ++r)
        ClearRow(r);
    g.RowMap = Store->Rows(Tag, g.Category, layout);
    const int n = int(g.RowMap.size());
    if (RowCount() < n + 1)
        SetRowCount(n + 1);
    int selected = 0;
    for (int r = 1; r <= n; ++r) {
        // Item numbers start at 1, hence the - 1 at each lookup.
        const int item = g.RowMap[size_t(r - 1)];
        const TNewsItem& i = Store->Items[size_t(item - 1)];
        const QString when = ListDateText(0, i.Date) + u' ' + ListDateText(1, i.Time);
        const QString title = Store->Titles.value(item - 1);
        if (Tag == 1) {
            SetCell(displayed_[0], r, when);
            SetCell(displayed_[1], r, CategoryName(i.Cate));
            SetCell(displayed_[2], r, title);
        } else {
            SetCell(displayed_[0], r, when);
            SetCell(displayed_[1], r, i.Code);
            SetCell(displayed_[4], r, CategoryName(i.Cate));
            SetCell(displayed_[5], r, title);
            if (const TCodeEntry* e = Client ? Client->CodeEntry(i.Code) : nullptr) {
                SetCell(displayed_[2], r, e->Name);
                SetCell(displayed_[3], r, (MarketName(e->Market) + SectionMark(e->Section)).trimmed());
            }
        }
        // The selection is remembered by Fname rather than by row, so it follows its item when the
        // new list puts it elsewhere.
        if (!g.SelectedItem.isEmpty() && i.Fname == g.SelectedItem)
            selected = r;
    }
    shown_ = n;
    g.ShownRows = n;
    if (n > 0) {
        const int visible = std::max(1, VisibleRowCount());
        // A list longer than the view gets exactly its own rows plus the header, so scrolling ends
        // at the last item. A shorter one is padded with empty rows: 4 items with 10 visible rows
        // give max(5, 12) = 12.
        if (n > visible) {
            if (RowCount() > n + 1)
                SetRowCount(n + 1);
        } else {
            SetRowCount(std::max(n + 1, visible + 2));
        }
        SetRow(selected > 0 ? selected : 1);
    }
    EndUpdate();
    // Automatic widths follow what the rows hold.
    if (autoWidths_)
        AutoColumnWidths();
    InvalidateGrid();
    return n;
}

void TNewsListGrid::resizeEvent(QResizeEvent* e)
{
    TStringGrid::resizeEvent(e);
    if (!Settings)
        return;
    // Automatic widths follow the pane until the user sizes or moves a column.
    if ((pendingAuto_ || autoWidths_) && isVisible() && viewport()->width() >= 50) {
        pendingAuto_ = false;
        AutoColumnWidths();
    }
    FitLastColumn();
    const int header = RowHeights(0);
    // Rows needed to cover the viewport: the full rows that fit, plus the header and one partly
    // visible row. A height of 200 with a header of 20 and rows of 18 gives 180 / 18 + 2 = 12. The
    // count only grows here; Fill is what trims it.
    const int need = (viewport()->height() - header) / std::max(1, DefaultRowHeight()) + 2;
    if (RowCount() < need)
        SetRowCount(need);
}

// Records the current row's item as the selection and reports it; an empty row clears the
// selection and reports 0.
void TNewsListGrid::click()
{
    if (!Settings)
        return;
    TGridSettings& g = Settings();
    const int item = ItemOfRow(Row());
    if (item == 0) {
        g.SelectedItem.clear();
        if (OnItemClick)
            OnItemClick(0);
        return;
    }
    g.SelectedItem = Store->Items[size_t(item - 1)].Fname;
    QToolTip::hideText();
    // Cleared before the width test, so a title that fits does not keep the tooltip of the
    // previous one.
    setToolTip(QString());
    const QString title = Store->Titles.value(item - 1);
    const int titleCol = displayed_[size_t(Tag == 1 ? 2 : 5)];
    TCanvas& cv = Canvas();
    cv.Font = Font();
    if (ColWidths(titleCol) < cv.TextWidth(title) + 2)
        setToolTip(title);
    if (OnItemClick)
        OnItemClick(item);
}

void TNewsListGrid::drawCell(int col, int row, const TRect& r, TGridDrawState)
{
    TCanvas& cv = Canvas();
    cv.Font = Font();
    // Columns can be moved, so styling goes by the logical column; without Settings the grid
    // position stands in for it.
    const int logical = Settings ? Settings().ColsIndex[size_t(col)] : col;
    if (row == 0) {
        cv.Brush.Color = fromQColor(palette().color(QPalette::Button));
        cv.FillRect(r);
        // White along the left and top and black along the right make the header cell look raised.
        cv.Pen.Color = clWhite;
        cv.MoveTo(r.Left, r.Bottom - 1);
        cv.LineTo(r.Left, r.Top);
        cv.LineTo(r.Right - 1, r.Top);
        cv.Font.Color = col == dragCol_ ? RGB(128, 128, 128) : clBlack;
        cv.Brush.Style = bsClear;
        cv.TextOut(r.Left + kTextMargin, r.Top + 2, Cell(col, row));
        cv.Brush.Style = bsSolid;
        cv.Pen.Color = clBlack;
        cv.MoveTo(r.Right - 1, r.Top);
        cv.LineTo(r.Right - 1, r.Bottom);
        return;
    }
    TColor back = row % 2 == 0 ? RGB(255, 251, 240) : fromQColor(palette().color(QPalette::Base));
    // The current row's colour replaces the striping. The inactive highlight is used whether or
    // not the grid has focus.
    if (row == Row())
        back = fromQColor(palette().color(QPalette::Inactive, QPalette::Highlight).lighter(170));
    cv.Brush.Color = back;
    cv.FillRect(r);
    cv.Font.Color = clBlack;
    const int item = ItemOfRow(row);
    if (Tag == 1 && logical == 1 && item > 0)
        cv.Font.Color = NewsCategoryColor(Store->Items[size_t(item - 1)].Cate);
    const QString text = Cell(col, row);
    // A clear brush keeps the text from painting its own background over the row colour; it is set
    // back to solid below because the arrow is a filled shape.
    cv.Brush.Style = bsClear;
    if (logical == 0) {
        // Right-aligned, centred in one line, in the cell lowered by 2 pixels.
        const QSize ext = cv.TextExtent(text);
        // With a cell 20 high and text 12 high, the text starts 2 + (20 - 2 - 12) / 2 = 5 pixels
        // below the top.
        cv.TextOut(r.Right - kTextMargin - ext.width(), r.Top + 2 + (r.Bottom - r.Top - 2 - ext.height()) / 2, text);
    } else {
        cv.TextOut(r.Left + kTextMargin, r.Top + 2, text);
    }
    cv.Brush.Style = bsSolid;
    // Only category 3 of the news list carries an arrow, placed just after the category name.
    if (Tag == 1 && logical == 1 && item > 0 && text == CategoryName(3)) {
        const int arrow = ResultsArrow(Store->Items[size_t(item - 1)].Point);
        // A larger font choice gives a smaller arrow set closer to the text: choice 1 gives size
        // 10 and offset 10, choice 3 gives 6 and 6.
        const int x = r.Left + cv.TextWidth(CategoryName(3)) + 12 - 2 * FontChoice;
        const int y = r.Top + 4 - FontChoice;
        const int s = 12 - 2 * FontChoice; // the arrow's size follows the font
        const TColor c = arrow == 2 ? RGB(255, 0, 0) : arrow == 0 ? RGB(0, 0, 255) : RGB(0, 128, 0);
        cv.Brush.Color = c;
        cv.Pen.Color = c;
        if (arrow == 2)
            cv.Polygon({QPoint(x + s / 2, y), QPoint(x + s, y + s), QPoint(x, y + s)});
        else if (arrow == 0)
            cv.Polygon({QPoint(x, y), QPoint(x + s, y), QPoint(x + s / 2, y + s)});
        else
            cv.Polygon({QPoint(x, y), QPoint(x + s, y + s / 2), QPoint(x, y + s)});
    }
    DrawRowFocusMark(col, row, r, clBlack);
}

} // namespace qv::reader
