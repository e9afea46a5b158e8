#include "quoteviews/ui/ListTable.h"

#include "core/QVSockTables.h"
#include "core/RegInfo.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Input.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Sjis.h"
#include "platform/sys/DataFolder.h"
#include "quoteviews/rules/TableCsv.h"
#include "quoteviews/rules/TableSwap.h"
#include "quoteviews/rules/TableRowsList.h"
#include "quoteviews/ui/QuoteViews.h"
#include "platform/text/Format.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kListView = 1; // the main window's view number of the list table

bool present(int32_t v) { return v != kEmptyValue; }

} // namespace

TListTable::TListTable(TQVMainFrame& frame) : QObject(&frame), f_(frame)
{
    TablePanel = new QWidget;
    TablePanel->setObjectName(QStringLiteral("TablePanel"));
    auto* v = new QVBoxLayout(TablePanel);
    v->setContentsMargins(0, 0, 0, 0);
    TableSplit = new QSplitter(Qt::Vertical, TablePanel);
    TableSplit->setObjectName(QStringLiteral("TableSplit"));
    TableGrid0 = new TStringGrid(TableSplit);
    TableGrid0->setObjectName(QStringLiteral("TableGrid0"));
    ScrollBox2 = new QScrollArea(TableSplit);
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    ScrollBox2->setFrameShape(QFrame::NoFrame);
    TableImage = new TImage;
    TableImage->setObjectName(QStringLiteral("TableImage"));
    ScrollBox2->setWidget(TableImage);
    TableSplit->addWidget(TableGrid0);
    TableSplit->addWidget(ScrollBox2);
    v->addWidget(TableSplit);
    connect(TableSplit, &QSplitter::splitterMoved, this, [this] {
        RegInfo.TableSplitH = std::max(TableGrid0->height(), TableGrid0->RowHeights(0) + TableGrid0->RowHeights(1));
    });
    TableSplit->setSizes({std::max(RegInfo.TableSplitH, 1), 1000});
    TablePanel->installEventFilter(this);
    // Showing the list redraws it in full: no change highlight until the next board reply.
    connect(f_.ViewStack, &QStackedWidget::currentChanged, this, [this](int index) {
        if (index == kListView)
            ChangeHighlight = false;
    });

    // Page 1 of the view stack is the list table.
    QWidget* old = f_.ViewStack->widget(kListView);
    const int current = f_.ViewStack->currentIndex();
    f_.ViewStack->insertWidget(kListView, TablePanel);
    if (old) {
        f_.ViewStack->removeWidget(old);
        delete old;
    }
    if (current >= 0)
        f_.ViewStack->setCurrentIndex(current);

    TableGrid0->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState s) { drawCell(c, r, rect, s); };
    TableGrid0->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) { mouseDown(int(b), s, x, y); };
    TableGrid0->OnMouseUp = [this](TMouseButton b, TShiftState s, int x, int y) { mouseUp(int(b), s, x, y); };
    TableGrid0->OnKeyDown = [this](uint16_t& key, TShiftState s) { keyDown(key, s); };
    TableGrid0->OnColumnMoved = [this](int from, int to) {
        // Sort marks and the column order move with the column.
        auto move = [&](auto& a) {
            auto v = a[size_t(from)];
            if (from < to)
                std::move(a.begin() + from + 1, a.begin() + to + 1, a.begin() + from);
            else
                std::move_backward(a.begin() + to, a.begin() + from, a.begin() + from + 1);
            a[size_t(to)] = v;
        };
        move(SortDirections);
        uint8_t* order = RegInfo.DispPointNo[0];
        std::array<uint8_t, kTableColumns> o{};
        std::copy(order, order + kTableColumns, o.begin());
        move(o);
        std::copy(o.begin(), o.end(), order);
    };
    TableGrid0->OnMouseMove = [this](TShiftState s, int x, int y) { mouseMove(s, x, y); };
    TableGrid0->OnDblClick = [this] { TableGrid0DblClick(); };
    TableGrid0->OnMouseWheel = [this](TShiftState, int delta, QPoint, bool& handled) { wheel(delta, handled); };
    Popup = [](QMenu* menu, const QPoint& screen) { menu->popup(screen); };
    buildGridPopup();

    ResetTableRows(Rows);
    // Rows of another run never show: the swap files go at start and at exit.
    DeleteTableGridInfo(DataFolder(RegInfo.INSTALLDATADIR));
    ShowListTable();
}

TListTable::~TListTable() { DeleteTableGridInfo(DataFolder(RegInfo.INSTALLDATADIR)); }

void TListTable::DataArrived(TRecvMode receiveMode, int result)
{
    if (FamilyOf(receiveMode) == TRequestFamily::Board && result == 0)
        ChangeHighlight = true;
}

bool TListTable::eventFilter(QObject* o, QEvent* e)
{
    if (o == TablePanel && e->type() == QEvent::Show)
        TableSplit->setSizes({RegInfo.TableSplitH, std::max(1, TablePanel->height() - RegInfo.TableSplitH)});
    if (o == TablePanel && e->type() == QEvent::Resize && f_.CurrentViewNo() == kListView) {
        // The grid never reaches below the panel, and never gets shorter than its first data row.
        const int panel = TablePanel->height();
        int grid = TableGrid0->height();
        if (grid + 8 >= panel)
            grid = panel - 5;
        grid = std::max(grid, TableGrid0->RowHeights(0) + TableGrid0->RowHeights(1));
        if (grid != TableGrid0->height())
            TableSplit->setSizes({grid, std::max(1, panel - grid)});
        RegInfo.TableSplitH = grid;
    }
    return QObject::eventFilter(o, e);
}

void TListTable::SetTableState(int state)
{
    if (TableState < 7 && state >= 0 && state < 7) {
        RowMarks.fill(false);
        const QString folder = DataFolder(RegInfo.INSTALLDATADIR);
        SaveTableGridInfo(folder, TableState, Rows);
        TableState = state;
        LoadTableGridInfo(folder, TableState, Rows);
    } else {
        TableState = state;
    }
}

QStringList TListTable::headers() const
{
    QStringList h;
    for (int c = 0; c < TableGrid0->ColCount(); ++c)
        h << TableGrid0->Cell(c, 0);
    return h;
}

int TListTable::RegisteredCount() const { return int(BoardCodes.size()); }

void TListTable::N20Click(int tag)
{
    FlagItemDispMethod = tag + 1;
    ItemNumberItems[size_t(tag == 0 ? 0 : 1)]->setChecked(true);
    if (TableState == 0)
        for (int r = 1; r <= RegisteredCount(); ++r)
            FillListRow(r);
}

void TListTable::ShowListTable()
{
    headerPressed_ = false;
    SortDirections.fill(0);
    Slots = ListFieldSlots();
    const int rows = std::clamp(RegInfo.MaxDispBoardCount, 1, 30) + 1;
    TableGrid0->BeginUpdate();
    TableGrid0->SetColCount(kTableColumns);
    TableGrid0->SetRowCount(rows);
    TableGrid0->SetFixedRows(1);
    TableGrid0->SetFixedCols(0);
    TableGrid0->SetOptions(goColSizing | goColMoving | goRowSelect | goThumbTracking);
    TableGrid0->SetDefaultDrawing(false);
    TFont font = TableGrid0->Font();
    font.Name = QStringLiteral("ＭＳ ゴシック");
    font.SetSize(TableFontPoints(RegInfo.GridFontSizeNo[0]));
    font.Style = TableGridFontThickness[0] == 2 ? fsBold : 0;
    TableGrid0->SetFont(font);
    TableGrid0->SetDefaultRowHeight(
        TableRowHeight(TableFontPoints(RegInfo.GridFontSizeNo[0]), RegInfo.GridFontHighNo[0]));
    bool allBlank = true;
    const bool saved = RegInfo.DispWidths[0][0] != 2147483647 && RegInfo.DispWidths[0][0] != 0;
    TCanvas& cv = TableGrid0->Canvas();
    cv.Font = font;
    uint8_t* order = RegInfo.DispPointNo[0];
    if (std::all_of(order, order + kTableColumns, [](uint8_t id) { return id == 0; })) {
        // Settings never loaded: the default order.
        const auto def = DefaultColumnOrder(0);
        std::copy(def.begin(), def.end(), order);
    }
    for (int p = 0; p < kTableColumns; ++p) {
        uint8_t id = order[p];
        if (id != kNoColumn && TableColumnTitle(0, id).isEmpty())
            id = kNoColumn;
        const QString title = id == kNoColumn ? QString() : TableColumnTitle(0, id);
        TableGrid0->SetCell(p, 0, title);
        if (!title.isEmpty())
            allBlank = false;
        const int chars = TableColumnChars(0, p);
        const int w =
            saved ? RegInfo.DispWidths[0][p] : (p <= 17 && chars > 0 ? cv.TextWidth(QString(chars, u' ')) + 8 : 0);
        TableGrid0->SetColWidths(p, w);
    }
    if (allBlank) {
        // "初期状態に戻す": default order, the first 17 positions visible.
        const auto order = DefaultColumnOrder(0);
        for (int p = 0; p < kTableColumns; ++p) {
            RegInfo.DispPointNo[0][p] = order[size_t(p)];
            TableGrid0->SetCell(p, 0,
                                order[size_t(p)] == kNoColumn ? QString() : TableColumnTitle(0, order[size_t(p)]));
            const int chars = TableColumnChars(0, p);
            TableGrid0->SetColWidths(
                p, p < DefaultVisibleColumns(0) && chars > 0 ? cv.TextWidth(QString(chars, u' ')) + 8 : 0);
        }
    }
    TableGrid0->EndUpdate();
    SetTableColors(RegInfo.GridFontColorNo[0] == 0 ? 0 : 1);
    TableGrid0->setMinimumHeight(TableGrid0->RowHeights(0) + TableGrid0->RowHeights(1));
    TableGrid0->InvalidateGrid();
    LayoutListDetail();
    ClearTableImage();
}

void TListTable::ClearTableRow(int row)
{
    if (row >= 1 && row < TableGrid0->RowCount())
        TableGrid0->ClearRow(row);
    if (row >= 1 && row <= kTableRowCount && (TableState == 0 || TableState == 255))
        Rows[size_t(row - 1)] = TTableRow{};
}

void TListTable::ResetListTable()
{
    RowMarks.fill(false);
    SortDirections.fill(0);
    TableGrid0->SetRow(std::min(1, TableGrid0->RowCount() - 1));
    TableGrid0->SetTopRow(1);
    RowMarks[1] = true;
    TableGrid0->InvalidateGrid();
}

void TListTable::FillListRow(int row)
{
    if (row < 1 || row >= TableGrid0->RowCount() || row > 30)
        return;
    const TListRowLink& link = Links[size_t(row)];
    TTableRow& rec = Rows[size_t(row - 1)];
    const int slot = link.BoardIndex == kEmptyValue ? -1 : link.BoardIndex;
    if (slot < 0 || slot >= int(BoardRows.size()) || slot >= RegisteredCount()) {
        TableGrid0->ClearRow(row);
        if (TableState == 0 || TableState == 255)
            rec = TTableRow{};
        return;
    }
    const TBoardRow& b = BoardRows[size_t(slot)];
    // The row records belong to the current table view; another view's stay untouched.
    TTableRow spare;
    TTableRow& rec2 = TableState == 0 || TableState == 255 ? rec : spare;
    rec2.FillPosition = slot + 1;
    rec2.Market = b.ListMarket;
    rec2.CodeNo = int16_t(b.CodeNo);
    rec2.CodeText = b.CodeText;
    rec2.HighLow1 = b.ExtraByte;
    rec2.High = b.Prices[1];
    rec2.Low = b.Prices[2];
    rec2.Current = b.Prices[3];
    rec2.Name = b.Name;

    TListCellInput in;
    in.Board = &b;
    in.HasStock = true;
    in.ItemMethod = FlagItemDispMethod;
    if (f_.BoardLists && slot < int(f_.BoardLists->RowStates.size())) {
        in.UpperAlarm = f_.BoardLists->RowStates[size_t(slot)].Upper;
        in.LowerAlarm = f_.BoardLists->RowStates[size_t(slot)].Lower;
    }
    const QStringList h = headers();
    std::array<int, kTableColumns> posOf{};
    for (int id = 0; id < kTableColumns; ++id) {
        posOf[size_t(id)] = TableColumnOf(h, 0, id);
        in.Chars[size_t(id)] = TableColumnChars(0, posOf[size_t(id)]);
    }
    const TListCellTexts t = ListCellTexts(in);
    rec2.NoData = t.NoData ? 1 : 0;
    for (int id = 0; id < kTableColumns; ++id) {
        const int p = posOf[size_t(id)];
        if (p >= 0 && TableGrid0->Cell(p, row) != t.Text[size_t(id)])
            TableGrid0->SetCell(p, row, t.Text[size_t(id)]);
    }
    TableGrid0->InvalidateRow(row);
    if (slot + 1 == DetailStock) {
        DrawDetailValues(!present(BoardPrevRows[size_t(slot)].Time));
        TableImage->update();
    }
}

void TListTable::drawCell(int col, int row, const TRect& rect, unsigned state)
{
    TCanvas& c = TableGrid0->Canvas();
    const QString text = TableGrid0->Cell(col, row);
    if (row == 0) {
        c.Brush.Color = clBtnFace;
        c.FillRect(rect);
        c.Brush.Style = bsClear;
        c.Font.Color = Colors[17];
        c.TextOut(rect.Left + 2, rect.Top + 2, text);
        c.Pen.Color = clBlack;
        c.MoveTo(rect.Right - 1, rect.Top);
        c.LineTo(rect.Right - 1, rect.Bottom);
        if (SortDirections[size_t(col)] != 0 && c.TextWidth(QStringLiteral("▲")) < rect.Width()) {
            const TFont keep = c.Font;
            c.Font.Color = clRed;
            c.Font.SetSize(9);
            const QString mark = SortDirections[size_t(col)] == 1 ? QStringLiteral("▲") : QStringLiteral("▼");
            c.TextOut(rect.Right - 17, rect.Bottom - c.TextHeight(mark), mark);
            c.Font = keep;
        }
        return;
    }
    (void)state;
    const bool marked = row < int(RowMarks.size()) && RowMarks[size_t(row)];
    TColor bg = marked ? Colors[2] : (row % 2 ? Colors[0] : Colors[1]);
    const TTableRow& rec = Rows[size_t(row - 1)];
    const int slot = rec.FillPosition - 1;
    const bool hasStock =
        rec.FillPosition != kNoFillPosition && slot >= 0 && slot < RegisteredCount() && slot < int(BoardRows.size());
    if (!marked && hasStock && RegInfo.LimitShowMode == 0 && f_.BoardLists) {
        const int32_t alarm = f_.BoardLists->RowStates[size_t(slot)].LimitAlarmState;
        if (alarm == 1)
            bg = Colors[18];
        else if (alarm == 2)
            bg = Colors[19];
    }
    TColor fg = marked ? Colors[12] : Colors[7];
    const TColor rise = marked ? Colors[14] : Colors[5], fall = marked ? Colors[15] : Colors[6];
    const QString header = TableGrid0->Cell(col, 0);
    auto is = [&](int slotNo) { return header == TableColumnTitle(0, Slots[size_t(slotNo)]); };
    if (hasStock) {
        const TBoardRow& b = BoardRows[size_t(slot)];
        if (is(1) || is(2))
            fg = b.Bytes[1] == 1 ? Colors[3] : (marked ? Colors[13] : Colors[8]);
        if (is(5) || is(6) || is(7) || is(9)) {
            const double v = StrToFloatDef(TrimText(text).remove(u'+'), 0);
            fg = v > 0 ? rise : v < 0 ? fall : fg;
        }
        if (is(10) || is(11))
            fg = Colors[9];
        if (is(12) || is(13))
            fg = Colors[10];
        const TBoardPrev& prev = BoardPrevRows[size_t(slot)];
        auto highlight = [&](int k) {
            if (!ChangeHighlight || prev.Prices[k] == 0 || !present(prev.Time) || !present(b.Prices[k]))
                return;
            if (b.Prices[k] == prev.Prices[k])
                return;
            fg = b.Prices[k] > prev.Prices[k] ? rise : fall;
            std::swap(fg, bg);
        };
        if (is(14))
            highlight(0);
        if (is(15))
            highlight(1);
        if (is(16))
            highlight(2);
        if (is(4))
            highlight(3);
        const TColor newHigh = marked ? Colors[26] : Colors[24], newLow = marked ? Colors[27] : Colors[25];
        if ((b.ExtraByte & 1) && (is(15) || (is(4) && b.Prices[3] == b.Prices[1])))
            fg = newHigh == bg ? (bg = clFuchsia, newHigh) : newHigh;
        if ((b.ExtraByte & 2) && (is(16) || (is(4) && b.Prices[3] == b.Prices[2])))
            fg = newLow == bg ? (bg = clAqua, newLow) : newLow;
        if ((b.Flags & 1) && is(15))
            fg = Colors[20];
        if ((b.Flags & 2) && is(16))
            fg = Colors[21];
        if (is(4) && (b.HighLowMark == 1 || b.HighLowMark == 3))
            fg = Colors[20];
        if (is(4) && (b.HighLowMark == 2))
            fg = Colors[21];
    }
    c.Brush.Style = bsSolid;
    c.Brush.Color = bg;
    c.FillRect(rect);
    if (RegisteredCount() == 0)
        return;
    c.Brush.Style = bsClear;
    c.Font.Color = fg;
    const bool left = is(2) || is(3) || is(0) || (is(30) && FlagItemDispMethod == 2);
    const int w = c.TextWidth(text);
    c.TextRect(rect, left ? rect.Left + 2 : rect.Right - 6 - w, rect.Top + 2, text);
}

void TListTable::markOnly(int row)
{
    RowMarks.fill(false);
    if (row >= 1 && row < int(RowMarks.size()))
        RowMarks[size_t(row)] = true;
    MarkAnchor = row;
    TableGrid0->InvalidateGrid();
}

void TListTable::mouseDown(int button, unsigned shift, int x, int y)
{
    int col = -1, row = -1;
    TableGrid0->MouseToCell(x, y, col, row);
    pressCol_ = col;
    pressRow_ = row;
    if (button == mbRight) {
        if (std::none_of(RowMarks.begin(), RowMarks.end(), [](bool m) { return m; }) && row >= 1 &&
            row < TableGrid0->RowCount())
            markOnly(row);
        return;
    }
    LastMouseDownRow = row;
    if (button == mbLeft && !(shift & ssAlt)) {
        pressPoint_ = QPoint(x, y);
        HeaderDragged = false;
        DragColumn = -1;
        if (row == 0)
            headerPressed_ = true;
    }
}

void TListTable::mouseMove(unsigned shift, int x, int y)
{
    (void)shift;
    if (!headerPressed_)
        return;
    if (std::abs(x - pressPoint_.x()) > 4 || std::abs(y - pressPoint_.y()) > 4) {
        HeaderDragged = true;
        int col = -1, row = -1;
        TableGrid0->MouseToCell(x, y, col, row);
        if (DragColumn < 0)
            DragColumn = col;
    }
}

void TListTable::wheel(int delta, bool& handled)
{
    handled = true;
    const int cur = TableGrid0->Row();
    int next = cur;
    if (delta < 0 && cur < TableGrid0->RowCount() - 1)
        next = cur + 1;
    else if (delta > 0 && cur >= 2)
        next = cur - 1;
    if (next == cur)
        return;
    TableGrid0->SetRow(next);
    markOnly(next);
}

void TListTable::mouseUp(int button, unsigned shift, int x, int y)
{
    if (button == mbRight) {
        GridPopupPopup();
        Popup(GridPopup, TableGrid0->viewport()->mapToGlobal(QPoint(x, y)));
        return;
    }
    if (button != mbLeft)
        return;
    int col = -1, row = -1;
    TableGrid0->MouseToCell(x, y, col, row);
    if ((shift & ssAlt) && row == 0 && col >= 0) {
        // As the column's item of "列を削除": hidden, and listed under "列を表示".
        BuildColumnMenu();
        for (QAction* a : ColumnDeleteMenu->actions())
            if (a->text() == TableGrid0->Cell(col, 0)) {
                MenuItemClick(a);
                break;
            }
        headerPressed_ = false;
        return;
    }
    if (row >= 1 && row < TableGrid0->RowCount()) {
        if (shift & ssCtrl) {
            RowMarks[size_t(row)] = !RowMarks[size_t(row)];
            MarkAnchor = row;
            TableGrid0->InvalidateRow(row);
        } else if (shift & ssShift) {
            RowMarks.fill(false);
            for (int r = std::min(MarkAnchor, row); r <= std::max(MarkAnchor, row); ++r)
                RowMarks[size_t(r)] = true;
            TableGrid0->InvalidateGrid();
        } else {
            markOnly(row);
        }
        // The click: the detail block shows the row's stock, or nothing beyond the registered rows.
        LastClickedTableRow = row;
        if (TableState == 0) {
            const int32_t fill = row <= kTableRowCount ? Rows[size_t(row - 1)].FillPosition : kNoFillPosition;
            if (fill >= 1 && fill <= RegisteredCount())
                GridInfoSelect();
            else
                ClearTableImage();
        }
    }
    if (headerPressed_) {
        headerPressed_ = false;
        const bool dragged = HeaderDragged || std::abs(col - pressCol_) > 0 || row != pressRow_;
        HeaderDragged = false;
        if (!dragged && col >= 0 && RegisteredCount() > 0)
            SortByHeader(col);
        DragColumn = -1;
    }
}

void TListTable::keyDown(uint16_t& key, unsigned shift)
{
    if (key == 0x0D) { // Enter
        GridInfoSelect();
        key = 0;
        return;
    }
    if (key == 'A' && (shift & ssCtrl)) {
        SelectAllTableRows(CurrentTableGrid());
        key = 0;
        return;
    }
    const int cur = std::max(1, TableGrid0->Row());
    int next = cur;
    if (key == 0x28 || key == 0x27) // down, right
        next = std::min(cur + 1, TableGrid0->RowCount() - 1);
    else if (key == 0x26 || key == 0x25) // up, left
        next = std::max(cur - 1, 1);
    else
        return;
    TableGrid0->SetRow(next);
    markOnly(next);
    key = 0;
}

void TListTable::SortByHeader(int col)
{
    if (col < 0 || col >= kTableColumns)
        return;
    const int n = std::min(RegisteredCount(), TableGrid0->RowCount() - 1);
    if (n <= 0)
        return;
    const uint8_t dir = uint8_t((SortDirections[size_t(col)] + 1) % 3);
    SortDirections.fill(0);
    SortDirections[size_t(col)] = dir;
    std::vector<TSortRow> rows(static_cast<size_t>(n));
    for (int r = 1; r <= n; ++r) {
        for (int c = 0; c < kTableColumns; ++c)
            rows[size_t(r - 1)].Cells << TableGrid0->Cell(c, r);
        rows[size_t(r - 1)].Record = Rows[size_t(r - 1)];
    }
    const TSortKind kind = TableSortKind(0, TableGrid0->Cell(col, 0), Slots, FlagItemDispMethod == 2);
    SortTableRows(rows, col, dir, kind);
    std::array<TListRowLink, 31> links = Links;
    TableGrid0->BeginUpdate();
    for (int r = 1; r <= n; ++r) {
        const TSortRow& s = rows[size_t(r - 1)];
        for (int c = 0; c < kTableColumns; ++c)
            TableGrid0->SetCell(c, r, s.Cells[c]);
        Rows[size_t(r - 1)] = s.Record;
        // The link follows its row, so the next refill writes each stock where it now stands.
        for (int k = 1; k <= n; ++k)
            if (links[size_t(k)].BoardIndex == s.Record.FillPosition - 1)
                Links[size_t(r)] = links[size_t(k)];
    }
    TableGrid0->EndUpdate();
    TableGrid0->SetRow(1);
    markOnly(1);
    GridInfoSelect();
}

bool TListTable::SaveTableCsv(const QString& fileName)
{
    std::vector<QStringList> lines;
    std::vector<int> widths;
    for (int c = 0; c < TableGrid0->ColCount(); ++c)
        widths.push_back(TableGrid0->ColWidths(c));
    for (int r = 0; r < TableGrid0->RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < TableGrid0->ColCount(); ++c)
            cells << TableGrid0->Cell(c, r);
        lines.push_back(cells);
    }
    if (WriteTableCsv(fileName, lines, widths))
        return true;
    f_.ShowMessage(QStringLiteral("ＩＯエラー"), fileName + QStringLiteral("の保存に失敗しました"), QString(), 3);
    return false;
}

void TListTable::BoardSlotDeleted(int slot, int count)
{
    if (TableState == 0 || TableState == 255)
        RenumberListRowsAfterDelete(Rows, count, slot);
    // The links follow the same renumbering: slot n's row goes, later slots one lower, packed.
    std::array<TListRowLink, 31> out{};
    int k = 1;
    for (int r = 1; r <= count && r <= 30; ++r) {
        TListRowLink l = Links[size_t(r)];
        if (l.BoardIndex == slot - 1)
            continue;
        if (l.BoardIndex != kNoFillPosition && l.BoardIndex > slot - 1)
            --l.BoardIndex;
        out[size_t(k++)] = l;
    }
    for (int r = 1; r <= 30; ++r)
        if (r <= count)
            Links[size_t(r)] = out[size_t(r)];
    ClearTableImage();
}

void TListTable::AllStocksCleared()
{
    ClearTableImage();
    for (int r = 1; r <= 30; ++r)
        Links[size_t(r)] = TListRowLink{};
    SortDirections.fill(0);
    writeHeaders();
    RowMarks.fill(false);
    const int row = std::clamp(TableGrid0->Row(), 1, std::max(1, TableGrid0->RowCount() - 1));
    if (row < int(RowMarks.size()))
        RowMarks[size_t(row)] = true;
    TableGrid0->InvalidateGrid();
}

void TListTable::BoardFilledFromRows()
{
    writeHeaders();
    SortDirections.fill(0);
    for (int r = 1; r <= 30; ++r) {
        Links[size_t(r)] = TListRowLink{};
        ClearTableRow(r);
    }
    TableGrid0->SetRow(std::min(1, TableGrid0->RowCount() - 1));
    TableGrid0->SetCol(0);
    TableGrid0->SetTopRow(1);
    TableGrid0->SetLeftCol(0);
    RowMarks.fill(false);
    RowMarks[1] = true;
    MarkAnchor = 1;
    ClearTableImage();
    TableGrid0->InvalidateGrid();
}

void TListTable::MarkCurrentRow()
{
    if (TableGrid0->RowCount() < 2)
        return;
    const int row = std::max(1, TableGrid0->Row());
    markOnly(row);
    GridInfoSelect();
}

void TListTable::writeHeaders()
{
    const uint8_t* order = RegInfo.DispPointNo[0];
    for (int p = 0; p < kTableColumns; ++p)
        TableGrid0->SetCell(p, 0, order[p] == kNoColumn ? QString() : TableColumnTitle(0, order[p]));
}

std::vector<int> TListTable::SelectedRows() const
{
    std::vector<int> out;
    for (int r = 1; r < TableGrid0->RowCount() && r < int(RowMarks.size()); ++r)
        if (RowMarks[size_t(r)])
            out.push_back(r);
    return out;
}

TListTable* InstallListTable(TQVMainFrame& frame)
{
    auto* t = new TListTable(frame);
    frame.Screens.Attach(static_cast<TListTableScreen*>(t));
    if (auto* q = dynamic_cast<TQuoteViews*>(BoardServices())) {
        q->List = t;
        q->AttachPicture(2, t->TableImage, t->ScrollBox2); // the detail image takes the board mouse
    }
    return t;
}

} // namespace qv
