/*
 * Turns a string grid into a stock table with row marks, sorting, movable columns and its own
 * drawing. The grid holds the texts, Rows the record behind each row and Marks the marked rows;
 * grid row r belongs to Rows[r - 1] but to Marks[r], because row 0 is the header. Setup lays out
 * the columns from the settings, after which an owner fills cells through ColumnOfSlot and
 * PutCell. Columns are recognised by their header text, so filling, sorting and colouring still
 * work after the user moves them. Mouse, key and wheel input ends in the same few marking and
 * sorting methods, and drawCell takes its colours from marks and records.
 */
#include "quoteviews/ui/TableGridView.h"

#include "core/settings/GridFont.h"
#include "core/settings/RegInfo.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/ViewScreens.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/Input.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "quoteviews/engine/TableCsv.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace {

// The ranking item whose column header is drawn red.
QString redHeaderOf(int itemLine)
{
    static const char16_t* kTitles[14] = {u"前日比率", u"前日比",   u"前日比率", u"前日比",  u"出来高",
                                          u"出来高率", u"出来高比", u"売買代金", u"約定数",  u"始 値％",
                                          u"始 値％",  u"時価総額", u"買気配率", u"売気配率"};
    return itemLine >= 0 && itemLine < 14 ? QString::fromUtf16(kTitles[itemLine]) : QString();
}

} // namespace

// Takes the wider of the title and a run of spaces, measured in the canvas's present font, so the
// grid's font has to be set first. With 8-pixel spaces, 7 characters need 56; a title of 64 pixels
// wins and gives 72. An empty title gives 0, which hides the column.
int TableColumnWidth(TCanvas& cv, const QString& title, int chars)
{
    if (title.isEmpty())
        return 0;
    // Text starts 2 pixels in; a bold glyph's overhang and the column's line need the rest.
    return std::max(cv.TextWidth(QString(std::max(chars, 0), u' ')), cv.TextWidth(title)) + 8;
}

TTableGridView::TTableGridView(QWidget* parent, int view, const std::array<uint8_t, kFieldSlots>& slotMap)
    : QObject(parent), View(view), Slots(slotMap)
{
    Grid = new TStringGrid(parent);
    Grid->setObjectName(QStringLiteral("TableGrid%1").arg(view));
    ResetTableRows(Rows);
    // The callbacks hold a bare pointer to this object, so it must live as long as the grid can
    // send events; both get the same parent.
    Grid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState s) { drawCell(c, r, rect, s); };
    Grid->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) { mouseDown(int(b), s, x, y); };
    Grid->OnMouseMove = [this](TShiftState s, int x, int y) { mouseMove(s, x, y); };
    Grid->OnMouseUp = [this](TMouseButton b, TShiftState s, int x, int y) { mouseUp(int(b), s, x, y); };
    // The menu key opens the popup under the current row, as a right click on it
    // does; the mouse's own request is left to the right button's release.
    OpenRowPopupFromKeys(
        *Grid, [this](int row) { markForPopup(row); },
        [this](QPoint at) {
            if (OnPopup)
                OnPopup(at.x(), at.y());
        });
    Grid->OnKeyDown = [this](uint16_t& key, TShiftState s) { keyDown(key, s); };
    Grid->OnMouseWheel = [this](TShiftState, int delta, QPoint, bool& handled) { wheel(delta, handled); };
    Grid->OnDblClick = [this] {
        if (OnDoubleClick)
            OnDoubleClick();
    };
    // The grid has already moved its own column when this runs, so the arrays kept by column
    // position have to follow. Moving 1 to 3 turns A B C D into A C D B, and moving 3 to 1 gives A
    // D B C.
    Grid->OnColumnMoved = [this](int from, int to) {
        // Sort marks and the saved column order move with the column.
        auto move = [&](auto& a) {
            auto v = a[size_t(from)];
            if (from < to)
                std::move(a.begin() + from + 1, a.begin() + to + 1, a.begin() + from);
            else
                std::move_backward(a.begin() + to, a.begin() + from, a.begin() + from + 1);
            a[size_t(to)] = v;
        };
        move(SortDirections);
        move(givenWidths_);
        // The saved order is a plain array in RegInfo, so it is copied out, moved like the others
        // and written back; the next Setup then starts from the new order.
        std::array<uint8_t, kTableColumns> o{};
        std::copy(RegInfo.DispPointNo[View], RegInfo.DispPointNo[View] + kTableColumns, o.begin());
        move(o);
        std::copy(o.begin(), o.end(), RegInfo.DispPointNo[View]);
        DragColumn = -1;
    };
}

// Reads order, widths, font and colours from RegInfo again and clears the sort, so it can be run
// more than once. Records and marks are left as they are. unsavedVisible matters when no widths
// are stored; a negative value takes the view's own default.
void TTableGridView::Setup(int rows, int unsavedVisible)
{
    headerPressed_ = false;
    SortDirections.fill(0);
    if (unsavedVisible < 0)
        unsavedVisible = DefaultVisibleColumns(View);
    Grid->BeginUpdate();
    Grid->SetColCount(kTableColumns);
    Grid->SetRowCount(rows);
    Grid->SetFixedRows(1);
    Grid->SetFixedCols(0);
    Grid->SetOptions(goColSizing | goColMoving | goRowSelect | goThumbTracking);
    // drawCell paints the whole cell, background included, so the grid's own drawing is off.
    Grid->SetDefaultDrawing(false);
    const int points = GridFontPoints(RegInfo.GridFontSizeNo[View]);
    TFont font = Grid->Font();
    font.Name = QStringLiteral("ＭＳ ゴシック");
    font.SetSize(points);
    font.Style = TableGridFontThickness[View] == 2 ? fsBold : 0;
    Grid->SetFont(font);
    Grid->SetDefaultRowHeight(GridRowHeight(points, RegInfo.GridFontHighNo[View]));
    TCanvas& cv = Grid->Canvas();
    // Must come before any default width is worked out, as the widths are measured with this
    // canvas font.
    cv.Font = font;
    uint8_t* order = RegInfo.DispPointNo[View];
    if (std::all_of(order, order + kTableColumns, [](uint8_t id) { return id == 0; })) {
        // Settings never loaded: the default order, no widths.
        const auto def = DefaultColumnOrder(View);
        std::copy(def.begin(), def.end(), order);
        // Marks the widths as not stored, so the test below chooses default widths to go with the
        // default order.
        RegInfo.DispWidths[View][0] = kEmptyWidth;
    }
    // Stored widths, also when the first column is hidden (width 0).
    const bool saved = RegInfo.DispWidths[View][0] != kEmptyWidth;
    // With visible at 10, positions 0 to 9 get a measured width and those from 10 on get 0, which
    // hides them.
    auto defaultWidth = [&](int p, int visible) {
        return p < visible ? TableColumnWidth(cv, TableColumnTitle(View, p), TableColumnChars(View, p)) : 0;
    };
    bool allBlank = true;
    for (int p = 0; p < kTableColumns; ++p) {
        uint8_t id = order[p];
        // An id without a title is shown as a blank column, but the stored order keeps the id.
        if (id != kNoColumn && TableColumnTitle(View, id).isEmpty())
            id = kNoColumn;
        const QString title = id == kNoColumn ? QString() : TableColumnTitle(View, id);
        Grid->SetCell(p, 0, title);
        allBlank = allBlank && title.isEmpty();
        Grid->SetColWidths(p, saved ? RegInfo.DispWidths[View][p] : defaultWidth(p, unsavedVisible));
    }
    // Reached when no stored id has a title. The order is then overwritten in the settings, and
    // default widths replace even stored ones.
    if (allBlank) {
        // "初期状態に戻す": the default order and widths.
        const auto def = DefaultColumnOrder(View);
        for (int p = 0; p < kTableColumns; ++p) {
            order[p] = def[size_t(p)];
            Grid->SetCell(p, 0, def[size_t(p)] == kNoColumn ? QString() : TableColumnTitle(View, def[size_t(p)]));
            Grid->SetColWidths(p, defaultWidth(p, DefaultVisibleColumns(View)));
        }
    }
    // Remembers the widths as set here, so that FitColumnsToRow can tell a column the user has
    // resized.
    for (int p = 0; p < kTableColumns; ++p)
        givenWidths_[size_t(p)] = Grid->ColWidths(p);
    FillTableColors(Colors, View, RegInfo.GridFontColorNo[View] == 0 ? 0 : 1);
    Grid->SetColor(Colors[0]);
    Grid->EndUpdate();
    Grid->InvalidateGrid();
}

// Widens columns whose text in this row does not fit, and never narrows one. Row 0 and rows beyond
// the grid are ignored.
void TTableGridView::FitColumnsToRow(int row)
{
    if (row < 1 || row >= Grid->RowCount())
        return;
    TCanvas& cv = Grid->Canvas();
    // Drawing changes the canvas font, so the grid's font is put in for measuring and the former
    // one restored at the end.
    const TFont keep = cv.Font;
    cv.Font = Grid->Font();
    for (int c = 0; c < std::min(Grid->ColCount(), kTableColumns); ++c) {
        const int w = Grid->ColWidths(c);
        // Skips hidden columns and those whose width differs from the one given by code, which
        // keeps the user's own widths.
        if (w <= 0 || w != givenWidths_[size_t(c)])
            continue;
        const int need = cv.TextWidth(Grid->Cell(c, row)) + 8;
        // A text of 70 pixels needs 78, so a column of 60 grows to 78. The new width is remembered
        // as given, and a later row can widen the column further.
        if (need > w) {
            Grid->SetColWidths(c, need);
            givenWidths_[size_t(c)] = need;
        }
    }
    cv.Font = keep;
}

QStringList TTableGridView::Headers() const
{
    QStringList h;
    for (int c = 0; c < Grid->ColCount(); ++c)
        h << Grid->Cell(c, 0);
    return h;
}

void TTableGridView::PutLayout(TSettingsSaveState& state) const
{
    const int shown = std::min(Grid->ColCount(), kTableSlots);
    state.GridColCount[View] = shown;
    for (int c = 0; c < shown; ++c)
        state.GridColWidths[View][c] = Grid->ColWidths(c);
    // Views 0 and 1 also hand over their headers in present column order and the titles by id,
    // from which the id at each position can be found.
    if (View >= 2)
        return;
    state.GridHeaders[View] = Headers();
    QStringList names;
    for (int id = 0; id < kTableSlots; ++id)
        names << TableColumnTitle(View, id);
    state.ColumnNames[View] = names;
}

int TTableGridView::ColumnOfSlot(int slot) const
{
    // A slot that the view does not show gives -1, which PutCell accepts and ignores.
    if (slot < 0 || slot >= kFieldSlots || Slots[size_t(slot)] == kNoColumn)
        return -1;
    return TableColumnOf(Headers(), View, Slots[size_t(slot)]);
}

std::array<int, kFieldSlots> TTableGridView::CharsBySlot() const
{
    std::array<int, kFieldSlots> chars{};
    // The header list is built once for the whole loop. Slots without a column keep the count 0.
    const QStringList h = Headers();
    for (int s = 0; s < kFieldSlots; ++s)
        if (Slots[size_t(s)] != kNoColumn)
            chars[size_t(s)] = TableColumnChars(View, TableColumnOf(h, View, Slots[size_t(s)]));
    return chars;
}

void TTableGridView::PutCell(int col, int row, const QString& text, bool always)
{
    if (col < 0 || row < 0 || row >= Grid->RowCount())
        return;
    // An equal text is not written again unless the caller insists, which spares the grid needless
    // updates.
    if (always || Grid->Cell(col, row) != text)
        Grid->SetCell(col, row, text);
}

void TTableGridView::EmptyRowsFrom(int first)
{
    // A start below 1 counts as 1. Just the records are emptied; the cell texts remain until the
    // caller clears them.
    for (int r = std::max(first, 1); r <= kTableRowCount; ++r)
        Rows[size_t(r - 1)] = TTableRow{};
}

int TTableGridView::DataRowCount() const
{
    int n = 0;
    // The result is the last row holding a stock, not the number of stocks: rows 1, 2 and 5 give
    // 5, so gaps are inside the sorted range.
    for (int r = 1; r < Grid->RowCount() && r <= kTableRowCount; ++r)
        if (!Rows[size_t(r - 1)].IsEmpty())
            n = r;
    return n;
}

bool TTableGridView::IsSlot(const QString& header, int slot) const
{
    // The empty header is refused first, so a blank column never passes for a slot.
    return slot >= 0 && slot < kFieldSlots && Slots[size_t(slot)] != kNoColumn && !header.isEmpty() &&
           header == TableColumnTitle(View, Slots[size_t(slot)]);
}

// Texts and records are sorted as pairs, because drawCell colours a row by its record and would
// otherwise show another stock's colours. Marks are not moved; they stay on their row numbers. The
// caller makes sure that n fits both the grid and Rows.
void TTableGridView::sortRows(int col, uint8_t dir, int n)
{
    std::vector<TSortRow> rows(static_cast<size_t>(n));
    for (int r = 1; r <= n; ++r) {
        for (int c = 0; c < kTableColumns; ++c)
            rows[size_t(r - 1)].Cells << Grid->Cell(c, r);
        rows[size_t(r - 1)].Record = Rows[size_t(r - 1)];
    }
    SortTableRows(rows, col, dir, TableSortKind(View, Grid->Cell(col, 0), itemsAsText()));
    Grid->BeginUpdate();
    for (int r = 1; r <= n; ++r) {
        const TSortRow& s = rows[size_t(r - 1)];
        for (int c = 0; c < kTableColumns; ++c)
            Grid->SetCell(c, r, s.Cells[c]);
        Rows[size_t(r - 1)] = s.Record;
    }
    Grid->EndUpdate();
}

// Repeats the chosen sort on the present rows without changing direction, marks or current row.
// SortByHeader leaves at most one direction set, so the first one found ends the search.
void TTableGridView::ApplySort()
{
    for (int p = 0; p < kTableColumns; ++p) {
        if (SortDirections[size_t(p)] == 0)
            continue;
        const int n = DataRowCount();
        if (n > 1)
            sortRows(p, SortDirections[size_t(p)], n);
        return;
    }
}

void TTableGridView::SortByHeader(int col)
{
    if (col < 0 || col >= kTableColumns || !(HasData ? HasData() : DataRowCount() > 0))
        return;
    // An owner's own row count has priority but is cut to the rows that the grid and Rows really
    // have.
    const int n =
        std::min(SortRowCount ? SortRowCount() : DataRowCount(), std::min(Grid->RowCount() - 1, kTableRowCount));
    if (n <= 0)
        return;
    // Clicks on one header run 0, 1, 2 and back to 0, drawn as no mark, ▲ and ▼. The new value is
    // taken before the fill clears the old one, so another header starts at 1.
    const uint8_t dir = uint8_t((SortDirections[size_t(col)] + 1) % 3);
    SortDirections.fill(0);
    SortDirections[size_t(col)] = dir;
    sortRows(col, dir, n);
    Grid->SetRow(1);
    // The marked rows now hold other stocks, so the marks start again at row 1.
    MarkOnly(1);
    if (OnSorted)
        OnSorted();
}

std::vector<int> TTableGridView::SelectedRows() const
{
    std::vector<int> out;
    for (int r = 1; r < Grid->RowCount() && r < int(Marks.size()); ++r)
        if (Marks[size_t(r)])
            out.push_back(r);
    return out;
}

// A row outside the table simply clears all marks. The row also becomes the anchor from which the
// next Shift click extends.
void TTableGridView::MarkOnly(int row)
{
    Marks.fill(false);
    if (row >= 1 && row < int(Marks.size()))
        Marks[size_t(row)] = true;
    MarkAnchor = row;
    Grid->InvalidateGrid();
}

bool TTableGridView::SaveCsv(const QString& fileName) const
{
    return WriteTableCsv(fileName, Grid->AllRows(), Grid->AllColWidths());
}

int TTableGridView::RedColumn() const
{
    if (View != 1 || RedItemLine < 0)
        return -1;
    const QString title = redHeaderOf(RedItemLine);
    for (int c = 0; c < Grid->ColCount(); ++c)
        if (Grid->Cell(c, 0) == title)
            return c;
    return -1;
}

TColor TTableGridView::SignColour(const QString& text, TColor rise, TColor fall, TColor plain) const
{
    // The plus sign is removed before reading: "+1.25" counts as a rise and "-3" as a fall. Zero
    // and text that is no number give the plain colour.
    const double v = StrToFloatDef(TrimText(text).remove(u'+'), 0);
    return v > 0 ? rise : v < 0 ? fall : plain;
}

TTableGridView::TCellTone TTableGridView::RankCellTone(const TTableRow& rec, const QString& header) const
{
    return TableCellTone(View, TableColumnTitled(View, header), rec);
}

TColor TTableGridView::ToneColour(TCellTone tone, const QString& text, bool marked, TColor plain) const
{
    // Some tones have a second colour for marked rows, which lie on a different background. The
    // others look the same on both, and Plain returns the colour passed in.
    switch (tone) {
    case TCellTone::Plain:
        break;
    case TCellTone::CodeName:
        return marked ? Colors[13] : Colors[8];
    case TCellTone::Lending:
        return Colors[3];
    case TCellTone::Sign:
        return SignColour(text, marked ? Colors[14] : Colors[5], marked ? Colors[15] : Colors[6], plain);
    case TCellTone::AskSide:
        return Colors[9];
    case TCellTone::BidSide:
        return Colors[10];
    case TCellTone::NewHigh:
        return marked ? Colors[26] : Colors[24];
    case TCellTone::NewLow:
        return marked ? Colors[27] : Colors[25];
    case TCellTone::StopHigh:
        return Colors[20];
    case TCellTone::StopLow:
        return Colors[21];
    case TCellTone::RankNo:
        return Colors[28];
    }
    return plain;
}

// No value leaves the colour to the caller. Other tones use the unmarked colours, as marks play no
// part here, with black as the plain colour.
std::optional<TColor> TTableGridView::PrintToneColour(TCellTone tone, const QString& text) const
{
    switch (tone) {
    case TCellTone::Plain:
    case TCellTone::CodeName:
        return std::nullopt;
    case TCellTone::Lending:
        return clBlue;
    case TCellTone::Sign:
        return SignColour(text, Colors[5], Colors[6], clBlack);
    case TCellTone::NewHigh:
        // The list table prints its new-price marks in the marked rows' colours.
        return View == 0 ? Colors[26] : Colors[24];
    case TCellTone::NewLow:
        return View == 0 ? Colors[27] : Colors[25];
    case TCellTone::AskSide:
    case TCellTone::BidSide:
    case TCellTone::StopHigh:
    case TCellTone::StopLow:
    case TCellTone::RankNo:
        return ToneColour(tone, text, false, clBlack);
    }
    return std::nullopt;
}

void TTableGridView::drawCell(int col, int row, const TRect& rect, unsigned state)
{
    (void)state;
    TCanvas& c = Grid->Canvas();
    const QString text = Grid->Cell(col, row);
    const QString header = Grid->Cell(col, 0);
    if (row == 0) {
        c.Brush.Style = bsSolid;
        c.Brush.Color = clBtnFace;
        c.FillRect(rect);
        c.Brush.Style = bsClear;
        // The header of the ranked item is red in view 1, found by its text, so it stays red
        // wherever the column is moved.
        c.Font.Color = View == 1 && RedItemLine >= 0 && header == redHeaderOf(RedItemLine) ? clRed : Colors[17];
        c.TextOut(rect.Left + 2, rect.Top + 2, text);
        c.Pen.Color = clBlack;
        c.MoveTo(rect.Right - 1, rect.Top);
        c.LineTo(rect.Right - 1, rect.Bottom);
        // The mark is left out when the column is not wider than it. Its small red font is put
        // back afterwards because the same canvas draws the next cells.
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
    const bool marked = row < int(Marks.size()) && Marks[size_t(row)];
    // Odd rows take Colors[0] and even rows Colors[1], so the stripes belong to row numbers and do
    // not move when sorted.
    TColor bg = marked ? Colors[2] : (row % 2 ? Colors[0] : Colors[1]);
    TColor fg = marked ? Colors[12] : Colors[7];
    bool drawText = true;
    // An owner's CellColors replaces the tone colours altogether, and its result decides whether
    // the text is drawn; the background is filled either way.
    if (CellColors)
        drawText = CellColors(col, row, header, marked, fg, bg);
    else
        fg = ToneColour(RankCellTone(Rows[size_t(std::min(row, kTableRowCount) - 1)], header), text, marked, fg);
    c.Brush.Style = bsSolid;
    c.Brush.Color = bg;
    c.FillRect(rect);
    if (drawText) {
        c.Brush.Style = bsClear;
        c.Font.Color = fg;
        // Names, markets, times and item numbers shown as texts start at the left; the rest end 6
        // pixels before the right edge. With the edge at 100, a text 40 wide starts at 54.
        const bool left = IsSlot(header, SlotName) || IsSlot(header, SlotMarket) || IsSlot(header, SlotTime) ||
                          (IsSlot(header, SlotItemNo) && itemsAsText());
        const int w = c.TextWidth(text);
        // A number wider than its column keeps its right end in view.
        c.TextRect(rect, left ? rect.Left + 2 : rect.Right - 6 - w, rect.Top + 2, text);
    }
    // Where the arrows act, whether or not the row is marked or has a stock.
    Grid->DrawRowFocusMark(col, row, rect, marked ? Colors[12] : Colors[7]);
}

// The popup acts on the row it opens at when nothing is marked.
void TTableGridView::markForPopup(int row)
{
    // Existing marks win: with rows 3 and 5 marked, a right click on row 8 leaves the popup acting
    // on 3 and 5.
    if (std::none_of(Marks.begin(), Marks.end(), [](bool m) { return m; }) && row >= 1 && row < Grid->RowCount() &&
        row < int(Marks.size()))
        MarkOnly(row);
}

void TTableGridView::mouseDown(int button, unsigned shift, int x, int y)
{
    int col = -1, row = -1;
    Grid->MouseToCell(x, y, col, row);
    // The pressed cell is kept so that mouseUp can tell a click from a drag.
    pressCol_ = col;
    pressRow_ = row;
    if (button == mbRight) {
        markForPopup(row);
        return;
    }
    LastMouseDownRow = row;
    // Alt is left out because releasing it over a header hides the column and must not sort.
    if (button == mbLeft && !(shift & ssAlt)) {
        pressPoint_ = QPoint(x, y);
        HeaderDragged = false;
        DragColumn = -1;
        if (row == 0)
            headerPressed_ = true;
    }
}

void TTableGridView::mouseMove(unsigned shift, int x, int y)
{
    (void)shift;
    if (!headerPressed_)
        return;
    // A shift of 4 pixels still counts as a click, 5 as a drag. DragColumn keeps the column found
    // first and is not changed by further movement.
    if (std::abs(x - pressPoint_.x()) > 4 || std::abs(y - pressPoint_.y()) > 4) {
        HeaderDragged = true;
        int col = -1, row = -1;
        Grid->MouseToCell(x, y, col, row);
        if (DragColumn < 0)
            DragColumn = col;
    }
}

void TTableGridView::mouseUp(int button, unsigned shift, int x, int y)
{
    if (button == mbRight) {
        if (OnPopup)
            OnPopup(x, y);
        return;
    }
    if (button != mbLeft)
        return;
    int col = -1, row = -1;
    Grid->MouseToCell(x, y, col, row);
    // Handled before marking and sorting, and headerPressed_ is cleared so that no sort follows
    // the hiding.
    if ((shift & ssAlt) && row == 0 && col >= 0) {
        if (OnHideColumn)
            OnHideColumn(col);
        else
            Grid->SetColWidths(col, 0);
        headerPressed_ = false;
        return;
    }
    if (row >= 1 && row < Grid->RowCount() && row < int(Marks.size())) {
        if (shift & ssCtrl) {
            Marks[size_t(row)] = !Marks[size_t(row)];
            MarkAnchor = row;
            Grid->InvalidateRow(row);
        } else if (shift & ssShift) {
            // With the anchor at 3, a Shift click on 6 marks 3 to 6. The anchor stays, so a
            // following Shift click on 1 marks 1 to 3.
            Marks.fill(false);
            for (int r = std::min(MarkAnchor, row); r <= std::max(MarkAnchor, row); ++r)
                Marks[size_t(r)] = true;
            Grid->InvalidateGrid();
        } else {
            MarkOnly(row);
        }
        RowMemory = row;
        LastClickedTableRow = row;
        if (OnRowClick)
            OnRowClick(row);
    }
    if (headerPressed_) {
        headerPressed_ = false;
        // Releasing over another cell counts as a drag too, so pulling a header elsewhere does not
        // sort.
        const bool dragged = HeaderDragged || col != pressCol_ || row != pressRow_;
        HeaderDragged = false;
        if (!dragged && col >= 0)
            SortByHeader(col);
        DragColumn = -1;
    }
}

void TTableGridView::keyDown(uint16_t& key, unsigned shift)
{
    // Setting key to 0 marks it as used up. Without an OnEnter handler the key is left untouched.
    if (key == 0x0D) { // Enter
        if (OnEnter) {
            OnEnter();
            key = 0;
        }
        return;
    }
    if (key == 'A' && (shift & ssCtrl)) {
        SelectAllTableRows(TTableGridRef{Grid, &Marks});
        key = 0;
        return;
    }
    // A current row of 0 is raised to 1, so the arrows cannot mark the header.
    const int cur = std::max(1, Grid->Row());
    int next = cur;
    if (key == 0x28 || key == 0x27) // down, right
        next = std::min({cur + 1, Grid->RowCount() - 1, int(Marks.size()) - 1});
    else if (key == 0x26 || key == 0x25) // up, left
        next = std::max(cur - 1, 1);
    else
        return;
    // At either end next equals the current row, yet it is still marked alone and the key is used
    // up.
    Grid->SetRow(next);
    MarkOnly(next);
    RowMemory = next;
    key = 0;
}

void TTableGridView::wheel(int delta, bool& handled)
{
    // Reported as handled even at the ends, so the grid does not scroll by itself.
    handled = true;
    const int cur = Grid->Row();
    int next = cur;
    // One row per wheel event whatever the size of delta: -240 moves as far as -120.
    if (delta < 0 && cur < Grid->RowCount() - 1 && cur + 1 < int(Marks.size()))
        next = cur + 1;
    else if (delta > 0 && cur >= 2)
        next = cur - 1;
    // At the first or last row the method stops here, so several marked rows stay marked.
    if (next == cur)
        return;
    Grid->SetRow(next);
    MarkOnly(next);
}

} // namespace qv
