/*
 * Runs the stock list page: a grid of up to 30 data rows above a scrolling detail picture, with a
 * splitter between them. A row's link holds a zero-based board index; FillListRow follows it to
 * the board row, writes the row record and the cell texts, and listCellColors later reads that
 * record to colour the cells. The shared table view does the marking, sorting and layout, and
 * calls back through the hooks set in the constructor. Links and row records describe the same
 * rows, so sorting, deleting and clearing have to change both together. TableState tells which
 * view the records currently belong to.
 */
#include "quoteviews/ui/ListTable.h"

#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "core/vocabulary/ViewNo.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Input.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Sjis.h"
#include "platform/sys/DataFolder.h"
#include "quoteviews/engine/TableCsv.h"
#include "quoteviews/engine/TableSwap.h"
#include "quoteviews/engine/TableRowsList.h"
#include "quoteviews/ui/QuoteViews.h"
#include "quoteviews/ui/TableGridView.h"
#include "platform/text/Format.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

constexpr int kListView = ViewNumber(TViewNo::ListTable);


} // namespace

// The initializers after Table read its fields, so the class has to declare Table ahead of those
// members: C++ initialises members in declaration order, not in the order written here.
TListTable::TListTable(TMainFrameLink& frame)
    : QObject(frame.Window()),
      Table(new TTableGridView(nullptr, 0, ListFieldSlots())),
      TableGrid0(Table->Grid),
      Rows(Table->Rows),
      RowMarks(Table->Marks),
      MarkAnchor(Table->MarkAnchor),
      SortDirections(Table->SortDirections),
      Slots(Table->Slots),
      Colors(Table->Colors),
      LastClickedTableRow(Table->LastClickedTableRow),
      LastMouseDownRow(Table->LastMouseDownRow),
      HeaderDragged(Table->HeaderDragged),
      DragColumn(Table->DragColumn),
      f_(frame),
      tables_(frame.Tables())
{
    // Table was created without a parent; from here it is destroyed together with this object.
    Table->setParent(this);
    Views[0].Table = Table;
    TablePanel = new QWidget;
    TablePanel->setObjectName(QStringLiteral("TablePanel"));
    auto* v = new QVBoxLayout(TablePanel);
    v->setContentsMargins(0, 0, 0, 0);
    TableSplit = new QSplitter(Qt::Vertical, TablePanel);
    TableSplit->setObjectName(QStringLiteral("TableSplit"));
    TableSplit->addWidget(TableGrid0);
    ScrollBox2 = new QScrollArea(TableSplit);
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    ScrollBox2->setFrameShape(QFrame::NoFrame);
    // The detail picture of the table's row only scrolls: the keyboard stays with the table.
    ScrollBox2->setFocusPolicy(Qt::NoFocus);
    TableImage = new TImage;
    TableImage->setObjectName(QStringLiteral("TableImage"));
    ScrollBox2->setWidget(TableImage);
    TableSplit->addWidget(ScrollBox2);
    // The grid keeps the height it is given; the detail picture takes what is left, so a kept
    // height comes back whole (shared out by proportion, it lost the handle's share each time).
    TableSplit->setStretchFactor(0, 0);
    TableSplit->setStretchFactor(1, 1);
    v->addWidget(TableSplit);
    // Qt emits this signal when the handle is moved, not when setSizes is called, so the code's
    // own layout changes don't pass through here. The stored height is never less than the header
    // plus the first data row.
    connect(TableSplit, &QSplitter::splitterMoved, this, [this] {
        RegInfo.TableSplitH = std::max(TableGrid0->height(), TableGrid0->RowHeights(0) + TableGrid0->RowHeights(1));
    });
    // The lower bound of 1 matters because QSplitter collapses a pane given size 0. The 1000 is
    // only a relative share, as the splitter fits the sizes to the room it has.
    TableSplit->setSizes({std::max(RegInfo.TableSplitH, 1), 1000});
    TablePanel->installEventFilter(this);
    // Showing the list redraws it in full: no change highlight until the next board reply.
    f_.WatchViewPages(this, [this](int index) {
        if (index == kListView)
            ChangeHighlight = false;
    });

    // Page 1 of the view stack is the list table.
    f_.InstallViewPage(kListView, TablePanel);

    // What the list adds to the table machinery: its cell colours from the board rows, the detail
    // block following clicks and Enter, sorting only the registered rows with their links.
    Table->ItemNumbersAsText = [] { return FlagItemDispMethod == 2; };
    // The hook captures this, which is sound because Table is a child of this object and doesn't
    // outlive it.
    Table->CellColors = [this](int c, int r, const QString& h, bool m, TColor& fg, TColor& bg) {
        return listCellColors(c, r, h, m, fg, bg);
    };
    Table->OnRowClick = [this](int row) {
        // The detail block shows the row's stock, or nothing beyond the registered rows.
        if (TableState != 0)
            return;
        // Grid row 0 is the header, so data row n has its record at n - 1 and row must be at least
        // 1 here. A click below the last record counts as having no stock.
        const int32_t fill = row <= kTableRowCount ? Rows[size_t(row - 1)].FillPosition : kNoFillPosition;
        if (fill >= 1 && fill <= RegisteredCount())
            GridInfoSelect();
        else
            ClearTableImage();
    };
    Table->OnEnter = [this] { GridInfoSelect(); };
    Table->HasData = [this] { return RegisteredCount() > 0; };
    // Blank rows below the registered stocks stay out of the sort. With 12 stocks and 20 data rows
    // it covers 12; with 25 stocks it covers 20.
    Table->SortRowCount = [this] { return std::min(RegisteredCount(), TableGrid0->RowCount() - 1); };
    Table->OnSorted = [this] {
        // The links follow their rows, so the next refill writes each stock where it now stands.
        const int n = std::min(RegisteredCount(), std::min(TableGrid0->RowCount() - 1, 30));
        // The copy is needed because Links is overwritten while it is being searched. FillPosition
        // counts from 1 and BoardIndex from 0: if the record now in row 1 has FillPosition 5, the
        // link with BoardIndex 4 moves to Links[1].
        const std::array<TListRowLink, 31> links = Links;
        for (int r = 1; r <= n; ++r)
            for (int k = 1; k <= n; ++k)
                if (links[size_t(k)].BoardIndex == Rows[size_t(r - 1)].FillPosition - 1)
                    Links[size_t(r)] = links[size_t(k)];
        GridInfoSelect();
    };
    attachHandlers(Table);
    Popup = [](QMenu* menu, const QPoint& screen) { menu->popup(screen); };
    buildGridPopup();

    ResetTableRows(Rows);
    // Rows of another run never show: the swap files go at start and at exit.
    DeleteTableGridInfo(DataFolder(RegInfo.INSTALLDATADIR));
    ShowListTable();
}

TListTable::~TListTable() { DeleteTableGridInfo(DataFolder(RegInfo.INSTALLDATADIR)); }

// Turns the change highlight on after a successful board reply; failed replies and other request
// families leave the flag as it was. It then stays on until the list page is shown again.
void TListTable::DataArrived(TRecvMode receiveMode, int result)
{
    if (FamilyOf(receiveMode) == TRequestFamily::Board && result == TResultCode::Success)
        ChangeHighlight = true;
}

// Applies the kept grid height when the panel is shown and corrects it when the panel is resized.
// The events still go on to the base class, so the panel handles them as usual.
bool TListTable::eventFilter(QObject* o, QEvent* e)
{
    if (o == TablePanel && e->type() == QEvent::Show)
        TableSplit->setSizes({RegInfo.TableSplitH, std::max(1, TablePanel->height() - RegInfo.TableSplitH)});
    // Resizes that arrive while another page is in front are ignored, so they can't overwrite the
    // kept height.
    if (o == TablePanel && e->type() == QEvent::Resize && f_.CurrentViewNo() == kListView) {
        // The grid never reaches below the panel, and never gets shorter than its first data row.
        const int panel = TablePanel->height();
        int grid = TableGrid0->height();
        // With a panel of 400, a grid of 392 or more becomes 395, leaving a strip for the handle.
        // The row minimum is applied afterwards and wins when the panel is too small for both
        // limits.
        if (grid + 8 >= panel)
            grid = panel - 5;
        grid = std::max(grid, TableGrid0->RowHeights(0) + TableGrid0->RowHeights(1));
        if (grid != TableGrid0->height())
            TableSplit->setSizes({grid, std::max(1, panel - grid)});
        RegInfo.TableSplitH = grid;
    }
    return QObject::eventFilter(o, e);
}

// Switches the records to another view. Between states 0 to 6 the rows are swapped through files;
// when either state is outside that range, such as 255, only the number changes and the records
// stay in memory.
void TListTable::SetTableState(int state)
{
    if (state == TableState)
        return;
    if (TableState < 7 && state >= 0 && state < 7) {
        RowMarks.fill(false);
        const QString folder = DataFolder(RegInfo.INSTALLDATADIR);
        // The save has to come before TableState changes, because the state number selects whose
        // rows are written. Going from 0 to 3 saves under 0, then loads those of 3.
        SaveTableGridInfo(folder, TableState, Rows);
        TableState = state;
        LoadTableGridInfo(folder, TableState, Rows);
    } else {
        TableState = state;
    }
}

// Reads the titles from the grid itself, so the result follows the column order currently on
// screen.
QStringList TListTable::headers() const
{
    QStringList h;
    for (int c = 0; c < TableGrid0->ColCount(); ++c)
        h << TableGrid0->Cell(c, 0);
    return h;
}

int TListTable::RegisteredCount() const { return int(tables_.BoardCodes.size()); }

void TListTable::N20Click(int tag)
{
    // Tag 0 gives method 1 and tag 1 gives method 2, the value the ItemNumbersAsText hook tests
    // for. It has to be set before the refill below, since FillListRow passes it on to the cell
    // texts.
    FlagItemDispMethod = tag + 1;
    ItemNumberItems[size_t(tag == 0 ? 0 : 1)]->setChecked(true);
    if (viewNo() == 0) {
        if (TableState == 0)
            for (int r = 1; r <= RegisteredCount(); ++r)
                FillListRow(r);
    } else if (link().ItemNumbersChanged) {
        link().ItemNumbersChanged();
    }
}

// Rebuilds the grid from the settings. The row setting is held to 1 to 30 and one header row is
// added, so a setting of 45 gives 31 grid rows.
void TListTable::ShowListTable()
{
    Slots = ListFieldSlots();
    // Unsaved widths show the first 18 positions.
    Table->Setup(std::clamp(RegInfo.MaxDispBoardCount, 1, 30) + 1, 18);
    SetTableColors(RegInfo.GridFontColorNo[0] == 0 ? 0 : 1);
    TableGrid0->setMinimumHeight(TableGrid0->RowHeights(0) + TableGrid0->RowHeights(1));
    TableGrid0->InvalidateGrid();
    LayoutListDetail();
    ClearTableImage();
}

// Blanks the row's cells in any view, but resets its record only in states 0 and 255, where the
// records are the list's own. The row's link is not touched, so a later FillListRow can bring the
// stock back.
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
    // With nothing but a header row the selection falls back to row 0.
    TableGrid0->SetRow(std::min(1, TableGrid0->RowCount() - 1));
    TableGrid0->SetTopRow(1);
    RowMarks[1] = true;
    TableGrid0->InvalidateGrid();
}

// Refreshes one row from the board: link to slot, slot to record, record to cell texts, then the
// detail picture if it shows the same stock. Rows outside the grid or above 30 are ignored, so
// callers may loop over the registered count without checking.
void TListTable::FillListRow(int row)
{
    if (row < 1 || row >= TableGrid0->RowCount() || row > 30)
        return;
    const TListRowLink& link = Links[size_t(row)];
    TTableRow& rec = Rows[size_t(row - 1)];
    const int slot = link.BoardIndex == kEmptyValue ? -1 : link.BoardIndex;
    // The slot must exist in the board rows and also be registered; otherwise the row is blanked,
    // so a link left from an earlier list shows nothing.
    if (slot < 0 || slot >= int(tables_.BoardRows.size()) || slot >= RegisteredCount()) {
        TableGrid0->ClearRow(row);
        if (TableState == 0 || TableState == 255)
            rec = TTableRow{};
        return;
    }
    const TBoardRow& b = tables_.BoardRows[size_t(slot)];
    // The row records belong to the current table view; another view's stay untouched.
    TTableRow spare;
    TTableRow& rec2 = TableState == 0 || TableState == 255 ? rec : spare;
    // Stored one higher than the slot, so board index 0 becomes position 1. The colouring, the
    // click hook and the sort all subtract that 1 again.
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
    // A slot past the lists' row states has no alarm values (an empty state's).
    const TBoardRowState state = f_.BoardRowState(slot + 1);
    in.UpperAlarm = state.Upper;
    in.LowerAlarm = state.Lower;
    const QStringList h = headers();
    // Columns can be rearranged, so each column id is looked up by its title in the header row. An
    // id that isn't on screen gets a negative position and is skipped when the cells are written.
    std::array<int, kTableColumns> posOf{};
    for (int id = 0; id < kTableColumns; ++id) {
        posOf[size_t(id)] = TableColumnOf(h, 0, id);
        in.Chars[size_t(id)] = TableColumnChars(0, posOf[size_t(id)]);
    }
    const TListCellTexts t = ListCellTexts(in);
    rec2.NoData = t.NoData ? 1 : 0;
    for (int id = 0; id < kTableColumns; ++id) {
        const int p = posOf[size_t(id)];
        // Only texts that differ are written, so a refresh with unchanged values leaves the cells
        // alone.
        if (p >= 0 && TableGrid0->Cell(p, row) != t.Text[size_t(id)])
            TableGrid0->SetCell(p, row, t.Text[size_t(id)]);
    }
    Table->FitColumnsToRow(row);
    TableGrid0->InvalidateRow(row);
    // DetailStock counts from 1 like FillPosition, hence slot + 1.
    if (slot + 1 == DetailStock) {
        DrawDetailValues(!HasValue(tables_.BoardPrevRows[size_t(slot)].Time));
        TableImage->update();
    }
}

// Chooses a cell's colours in layers, each able to replace the one before: limit alarm background,
// tone of the column, price change, new high or low, then stop high or low. The row must be at
// least 1. The result is false only while no stock is registered.
bool TListTable::listCellColors(int col, int row, const QString& header, bool marked, TColor& fg, TColor& bg) const
{
    (void)col;
    const QString text = TableGrid0->Cell(col, row);
    const TTableRow& rec = Rows[size_t(row - 1)];
    const int slot = rec.FillPosition - 1;
    const bool hasStock = rec.FillPosition != kNoFillPosition && slot >= 0 && slot < RegisteredCount() &&
                          slot < int(tables_.BoardRows.size());
    // Marked rows keep their marking background, so the alarm colour goes to unmarked rows only.
    if (!marked && hasStock && RegInfo.LimitShowMode == 0) {
        const int32_t alarm = f_.BoardRowState(slot + 1).LimitAlarmState;
        if (alarm == 1)
            bg = Colors[18];
        else if (alarm == 2)
            bg = Colors[19];
    }
    const int id = ListColumnTitled(header);
    if (hasStock && id >= 0) {
        using C = TListColumn;
        const C column = C(id);
        const TBoardRow& b = tables_.BoardRows[size_t(slot)];
        const TListCellTone tone = ListCellTone(column, b);
        fg = Table->ToneColour(tone.Text, text, marked, fg);
        // A price that moved since the last refresh shows inverted in the rise or fall colour.
        static constexpr C kPrices[4] = {C::Open, C::High, C::Low, C::Current};
        // Gives 4 when the column isn't a price, which the k < 4 test below catches before Prices
        // is indexed. The order of kPrices has to match that of the Prices arrays.
        const auto k = size_t(std::find(std::begin(kPrices), std::end(kPrices), column) - std::begin(kPrices));
        const TBoardPrev& prev = tables_.BoardPrevRows[size_t(slot)];
        if (k < 4 && ChangeHighlight && prev.Prices[k] != 0 && HasValue(prev.Time) && HasValue(b.Prices[k]) &&
            b.Prices[k] != prev.Prices[k]) {
            // For an unmarked cell going from 500 to 505, fg becomes Colors[5]; the swap then
            // makes that the background and the former background the text colour.
            fg = b.Prices[k] > prev.Prices[k] ? (marked ? Colors[14] : Colors[5]) : (marked ? Colors[15] : Colors[6]);
            std::swap(fg, bg);
        }
        // A new-price mark in the background's colour takes another background.
        auto mark = [&](TCellTone t, TColor other) {
            fg = Table->ToneColour(t, text, marked, fg);
            if (fg == bg)
                bg = other;
        };
        if (tone.NewHigh)
            mark(TCellTone::NewHigh, clFuchsia);
        if (tone.NewLow)
            mark(TCellTone::NewLow, clAqua);
        // These come after the new-price marks, so a stop tone decides the text colour when both
        // apply.
        if (tone.StopHigh)
            fg = Table->ToneColour(TCellTone::StopHigh, text, marked, fg);
        if (tone.StopLow)
            fg = Table->ToneColour(TCellTone::StopLow, text, marked, fg);
    }
    return RegisteredCount() != 0;
}

void TListTable::markOnly(int row) { Table->MarkOnly(row); }

void TListTable::SortByHeader(int col) { Table->SortByHeader(col); }

bool TListTable::SaveTableCsv(const QString& fileName) { return SaveGridCsv(CurrentTable(), fileName); }

void TListTable::PutTableLayouts(TSettingsSaveState& state) const { Table->PutLayout(state); }

// A null view is treated like a failed write: the user gets the message and the caller gets false.
bool TListTable::SaveGridCsv(const TTableGridView* t, const QString& fileName)
{
    if (t && t->SaveCsv(fileName))
        return true;
    f_.ShowMessage(QStringLiteral("ＩＯエラー"), fileName + QStringLiteral("の保存に失敗しました"), QString(), 3);
    return false;
}

// Closes the gap left by a deleted stock. slot counts from 1 while BoardIndex counts from 0, hence
// slot - 1. Deleting slot 2 of 4 with links 0, 1, 2, 3 leaves 0, 1, 2 and an empty link in row 4.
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
        // A link without a stock carries a marker value, not an index, so it must not be shifted.
        if (l.BoardIndex != kNoFillPosition && l.BoardIndex > slot - 1)
            --l.BoardIndex;
        out[size_t(k++)] = l;
    }
    // Links beyond count are left as they were.
    for (int r = 1; r <= 30; ++r)
        if (r <= count)
            Links[size_t(r)] = out[size_t(r)];
    ClearTableImage();
}

// Drops the links, the sort directions and the marks, then marks the current row again. The grid's
// texts and the row records are not cleared here.
void TListTable::AllStocksCleared()
{
    ClearTableImage();
    for (int r = 1; r <= 30; ++r)
        Links[size_t(r)] = TListRowLink{};
    SortDirections.fill(0);
    writeHeaders();
    RowMarks.fill(false);
    // The inner max keeps the upper bound from falling below 1 when the grid has only its header,
    // as std::clamp requires.
    const int row = std::clamp(TableGrid0->Row(), 1, std::max(1, TableGrid0->RowCount() - 1));
    if (row < int(RowMarks.size()))
        RowMarks[size_t(row)] = true;
    TableGrid0->InvalidateGrid();
}

void TListTable::BoardFilledFromRows()
{
    writeHeaders();
    SortDirections.fill(0);
    // Runs over all 30 links even if the grid is shorter; ClearTableRow checks the grid's bounds
    // itself.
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

// Marks the selected row and shows its details. A grid with only a header is left alone, and a
// selection on the header counts as row 1.
void TListTable::MarkCurrentRow()
{
    if (TableGrid0->RowCount() < 2)
        return;
    const int row = std::max(1, TableGrid0->Row());
    markOnly(row);
    GridInfoSelect();
}

// Writes the titles in the saved column order, leaving unused positions blank. FillListRow and
// listCellColors find columns by these titles, so they must be in place before rows are filled.
void TListTable::writeHeaders()
{
    const uint8_t* order = RegInfo.DispPointNo[0];
    for (int p = 0; p < kTableColumns; ++p)
        TableGrid0->SetCell(p, 0, order[p] == kNoColumn ? QString() : TableColumnTitle(0, order[p]));
}

std::vector<int> TListTable::SelectedRows() const { return Table->SelectedRows(); }

// Creates the list and connects it to the frame. The object is a child of the frame's window,
// which destroys it, so the caller must not delete the returned pointer. The quote views link is
// made only if the frame has them.
TListTable* InstallListTable(TMainFrameLink& frame)
{
    auto* t = new TListTable(frame);
    frame.AttachScreen(static_cast<TListTableScreen*>(t));
    if (TQuoteViews* q = QuoteViewsOf(frame)) {
        q->List = t;
        q->AttachPicture(2, t->TableImage, t->ScrollBox2); // the detail image takes the board mouse
    }
    return t;
}

} // namespace qv
