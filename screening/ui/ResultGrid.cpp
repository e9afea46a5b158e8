/*
 * Shows a result store's hits under four header rows and turns mouse input into sorting, column
 * hiding and row marks. The hits and the search header are formatted into cell texts, and painting
 * combines those texts with colours worked out from the same hits. Columns have fixed ids but
 * changing display positions, so widths are kept by id and the order array maps one to the other.
 * A search calls SearchStarted, HeaderReady, HitsAdded and SearchEnded in turn, and the last one
 * rebuilds the whole table. Marks run parallel to the hits, so code that adds, removes or reorders
 * hits has to resize or reset them.
 */
#include "screening/ui/ResultGrid.h"

#include "screening/engine/ScreenIndicators.h"

#include "platform/text/Format.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>

namespace qv::scr {

namespace {

constexpr TColor kHeaderBack = 4276481;

// k is the 1-based condition number, so condition 1 reads Values[0]; k = 0 would index far outside
// the array.
double valueOf(const THitRecord& h, int k) { return real48ToDouble(h.Values[size_t(k - 1)]); }

} // namespace

// rowCount counts the conditions, not grid rows: 3 conditions give 3 + 5 = 8 columns, and the
// clamp keeps the fixed columns even for 0. Widths are stored by id, so the loop looks up each
// id's display position and sets grid column position - 1.
void ApplyResultColumnLayout(TStringGrid& grid, const TColumnOrder& order, const TColumnWidths& widths, int rowCount)
{
    const int n = std::clamp<int>(rowCount + kFixedColumns, kFixedColumns, kResultColumns);
    grid.SetColCount(n);
    for (int id = 1; id <= n; ++id) {
        const int p = ColumnDisplayIndex(order, id);
        // 255 means that the id has no display position. A position beyond n has no grid column to
        // take the width.
        if (p != 255 && p <= n)
            grid.SetColWidths(p - 1, widths[size_t(id - 1)]);
    }
}

// The reverse of ApplyResultColumnLayout: it walks the display positions and files each width
// under the id found there. An id whose position lies beyond the grid's columns keeps the width it
// had.
void KeepGridWidths(const TStringGrid& grid, const TColumnOrder& order, TColumnWidths& widths)
{
    for (int p = 1; p <= grid.ColCount() && p <= kResultColumns; ++p) {
        const int id = order[size_t(p - 1)];
        // An id of 0 in the order would wrap to a huge index in the next line, so ids outside 1 to
        // kResultColumns are passed over.
        if (id >= 1 && id <= kResultColumns)
            widths[size_t(id - 1)] = uint16_t(std::max(0, grid.ColWidths(p - 1)));
    }
}

// The width is zeroed in both places because the next ApplyResultColumnLayout copies the stored
// widths into the grid, which would bring back a column hidden in the grid alone.
void HideResultColumn(TStringGrid& grid, const TColumnOrder& order, TColumnWidths& widths, int c)
{
    if (c < 0 || c >= grid.ColCount() || c >= kResultColumns)
        return;
    grid.SetColWidths(c, 0);
    const int id = order[size_t(c)];
    if (id >= 1 && id <= kResultColumns)
        widths[size_t(id - 1)] = 0;
}

// Adds up the widths of the columns before the one under the pointer; a sum of 0 means that this
// is the first column with any width. With widths 0, 0, 60, 80 the title of column 2 turns sizing
// off, while column 3 has 60 to its left and keeps it on.
void UpdateTitleSizing(TStringGrid& grid, int x, int y)
{
    int c = -1, r = -1;
    grid.MouseToCell(x, y, c, r);
    int left = 0;
    for (int i = 0; i < c && i < grid.ColCount(); ++i)
        left += std::max(0, grid.ColWidths(i));
    const bool noSizing = r == 0 && c >= 0 && left == 0;
    const TGridOptions o = grid.Options();
    const TGridOptions want = noSizing ? (o & ~goColSizing) : (o | goColSizing);
    // This runs on each mouse move, so the options are set just when the wanted state differs.
    if (want != o)
        grid.SetOptions(want);
}

TResultGrid::TResultGrid(TResultStore& store, TScreenData& data, int slot, QWidget* parent)
    : TStringGrid(parent), store_(store), data_(data), slot_(slot)
{
    // With default drawing off, drawCell has to paint the background, text and title edges itself.
    SetDefaultDrawing(false);
    SetFixedCols(0);
    SetFixedRows(kHeaderRows);
    SetColCount(kFixedColumns);
    SetRowCount(5);
    SetDefaultRowHeight(22);
    SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goColMoving |
               goThumbTracking);
    TFont f = Font();
    f.Name = QStringLiteral("ＭＳ ゴシック");
    f.SetSize(11);
    SetFont(f);
    // Fills Colours, which drawCell indexes for backgrounds and text, before the grid is first
    // painted.
    SetScheme(0);
    CodeTextOf = [this](int code) { return data_.CodeText(code); };
    OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState st) { drawCell(c, r, rect, st); };
    OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) { mouseDown(b, s, x, y); };
    OnMouseMove = [this](TShiftState s, int x, int y) { mouseMove(s, x, y); };
    OnMouseUp = [this](TMouseButton b, TShiftState s, int x, int y) { mouseUp(b, s, x, y); };
    // Opening the menu from the keyboard takes the same steps as a right click: the row is marked
    // first, then OnPopup gets a global point.
    OpenRowPopupFromKeys(
        *this, [this](int row) { markForPopup(row); },
        [this](QPoint at) {
            if (OnPopup)
                OnPopup(viewport()->mapToGlobal(at));
        });
    // Titles, cells and widths are all placed through the stored order, so a dragged column has to
    // change it too; otherwise the next rebuild would put the column back where it was.
    OnColumnMoved = [this](int from, int to) {
        if (store_.Search.RowCount > 0 && !store_.Hits.empty())
            MoveColumnOrder(store_.Search, from, to, store_.Search.RowCount + kFixedColumns);
    };
    OnDblClick = [this] {
        // Grid row 4 is hit 0. A double click on a header row gives a negative position and is
        // dropped by the range test.
        const int hit = Row() - kHeaderRows;
        if (OnHitDblClick && hit >= 0 && hit < int(store_.Hits.size()))
            OnHitDblClick(hit);
    };
    ShowEmpty();
}

void TResultGrid::SetScheme(int scheme)
{
    // A scheme number that GridColourScheme does not accept leaves the control's own colour alone
    // and causes no repaint.
    if (GridColourScheme(scheme, Colours)) {
        SetColor(scheme == 1 ? 13697023 : clBlack);
        InvalidateGrid();
    }
}

int TResultGrid::TextWidth(const QString& text) { return Canvas().TextWidth(text); }

// The 16 extra pixels match the margins in drawCell, which keeps 2 pixels on the left and 14 on
// the right of a text.
int TResultGrid::DefaultColumnWidth(int id) { return Canvas().CharsWidth(DefaultColumnBlanks(id)) + 16; }

// Applies the font in two stages: size, weight and row height first, then, with widen, new default
// widths for the columns that are not hidden. The widths go both to the stored header and to the
// grid.
void TResultGrid::ApplyGridFont(int sizeStep, bool widen, int heightStep, bool bold)
{
    TFont f = Font();
    f.Style = bold ? fsBold : 0;
    const int points = GridFontPoints(sizeStep);
    // The row height is set before the early return below, so a change of heightStep alone still
    // takes effect.
    SetDefaultRowHeight(GridRowHeight(points, heightStep));
    // With size and weight unchanged the column widths are left as they are, even when widen is
    // set.
    if (f.Size() == points && Font().Style == f.Style) {
        SetFont(f);
        return;
    }
    f.SetSize(points);
    SetFont(f);
    // DefaultColumnWidth measures with the canvas, so the canvas needs the new font before the
    // loop below asks for widths.
    Canvas().Font = f;
    if (!widen)
        return;
    const int n = std::min<int>(store_.Search.RowCount + kFixedColumns, kResultColumns);
    for (int id = 1; id <= n; ++id) {
        const int p = ColumnDisplayIndex(store_.Search, id);
        uint16_t& w = store_.Search.Widths[size_t(id - 1)];
        // A stored width of 0 marks a hidden column; giving it a default width here would show it
        // again.
        if (p == 255 || w == 0)
            continue;
        w = uint16_t(DefaultColumnWidth(id));
        if (p - 1 < ColCount())
            SetColWidths(p - 1, w);
    }
}

std::vector<int> TResultGrid::MarkedHits() const
{
    std::vector<int> out;
    // Both limits are tested because Marks can be shorter or longer than the hit list until it is
    // next resized. The positions come out in ascending order.
    for (size_t i = 0; i < Marks.size() && i < store_.Hits.size(); ++i)
        if (Marks[i])
            out.push_back(int(i));
    return out;
}

void TResultGrid::ClearMarks()
{
    Marks.assign(store_.Hits.size(), 0);
    InvalidateGrid();
}

void TResultGrid::MarkOnly(int hit)
{
    for (int i = 0; i < int(Marks.size()); ++i)
        setMark(i, i == hit);
    // Needed when Marks is still shorter than the hit list: with 10 hits and empty Marks the loop
    // above does nothing, and this call sizes the vector to 10 and sets the one mark.
    setMark(hit, true);
    anchorRow_ = hit + kHeaderRows;
}

// Positions outside the hit list are ignored, so callers may pass a row that holds no hit. Marks
// is brought to the hit count before it is indexed, and a row is repainted just when its mark
// changes.
void TResultGrid::setMark(int hit, bool on)
{
    if (hit < 0 || hit >= int(store_.Hits.size()))
        return;
    if (Marks.size() != store_.Hits.size())
        Marks.resize(store_.Hits.size(), 0);
    if (bool(Marks[size_t(hit)]) != on) {
        Marks[size_t(hit)] = on ? 1 : 0;
        InvalidateRow(hit + kHeaderRows);
    }
}

// Columns outside the grid are ignored, and callers rely on that: an id without a display position
// gives 255 - 1 = 254 as its column, which ends here without a write.
void TResultGrid::setCellIfChanged(int col, int row, const QString& text)
{
    if (col >= 0 && col < ColCount() && Cell(col, row) != text)
        SetCell(col, row, text);
}

void TResultGrid::ApplyResultColumnLayout()
{
    // The scr:: prefix picks the free function; without it the name would resolve to this member.
    scr::ApplyResultColumnLayout(*this, store_.Search.ColumnOrder, store_.Search.Widths, store_.Search.RowCount);
}

// Starts from the stored widths, so ids without a column in the grid keep their stored value.
std::array<uint16_t, kResultColumns> TResultGrid::GridWidths() const
{
    std::array<uint16_t, kResultColumns> w = store_.Search.Widths;
    KeepGridWidths(*this, store_.Search.ColumnOrder, w);
    return w;
}

void TResultGrid::DispwidthZero(int c) { HideResultColumn(*this, store_.Search.ColumnOrder, store_.Search.Widths, c); }

void TResultGrid::ClearResultRows()
{
    if (RowCount() < 5)
        return;
    BeginUpdate();
    for (int r = kHeaderRows; r < RowCount(); ++r)
        ClearRow(r);
    EndUpdate();
}

// Clears the header rows too, then brings the grid to 5 rows. Marks are dropped, but the store's
// hits and header are not touched.
void TResultGrid::ShowEmpty()
{
    BeginUpdate();
    for (int r = 0; r < RowCount(); ++r)
        ClearRow(r);
    SetRowCount(5);
    // Row 4 is cleared once more, as SetRowCount may just have added it.
    ClearRow(4);
    SetRow(4);
    EndUpdate();
    Marks.clear();
}

// Titles come from one of two sources: the texts a search hands over, or, with null pointers, the
// standard titles and the names from condition_. Both are placed by display position, so the
// stored order has to be up to date before the call.
void TResultGrid::writeTitles(const QStringList* fixed, const std::vector<QStringList>* labels)
{
    const TSearchHeader& h = store_.Search;
    const int n = std::min<int>(h.RowCount + kFixedColumns, kResultColumns);
    for (int id = 1; id <= n; ++id) {
        const int p = ColumnDisplayIndex(h, id);
        if (p == 255 || p > ColCount())
            continue;
        const int c = p - 1;
        if (id <= kFixedColumns) {
            setCellIfChanged(c, 0, fixed ? fixed->value(id - 1) : FixedColumnTitle(id));
            for (int r = 1; r <= 3; ++r)
                setCellIfChanged(c, r, QString());
            continue;
        }
        const int k = id - kFixedColumns;
        // A condition beyond the end of the labels falls through to the names below.
        if (labels && size_t(k - 1) < labels->size()) {
            const QStringList& l = (*labels)[size_t(k - 1)];
            setCellIfChanged(c, 0, l.value(0).trimmed());
            setCellIfChanged(c, 1, l.value(1).trimmed());
            setCellIfChanged(c, 2, l.value(2));
        } else {
            const TConditionRow& row = condition_.Rows[size_t(k - 1)];
            // condition_ supplies the ids while it has a row k; otherwise the header's ids are
            // used. With 2 condition rows and k = 3 the header names the column and its settings
            // line stays empty, since the header is read for ids alone.
            const int ind = condition_.RowCount >= k ? row.IndicatorId : h.IndicatorIds[size_t(k - 1)];
            const int cri = condition_.RowCount >= k ? row.CriterionId : h.CriterionIds[size_t(k - 1)];
            setCellIfChanged(c, 0, IndicatorName(ind).trimmed());
            setCellIfChanged(c, 1, CriterionName(cri).trimmed());
            setCellIfChanged(c, 2, condition_.RowCount >= k ? ConditionSettingsText(row) : QString());
        }
        // Row 3 is emptied here and filled later with the averages, so titles have to be written
        // before WriteAverages.
        setCellIfChanged(c, 3, QString());
    }
}

// Rebuilds the table from the store: row count, condition, layout, titles, rows and averages, in
// that order. It is the step to call after hits were sorted or removed, and with no hits left it
// shows the empty grid instead.
void TResultGrid::BuildResultHeader()
{
    TSearchHeader& h = store_.Search;
    if (store_.Hits.empty()) {
        ShowEmpty();
        return;
    }
    BeginUpdate();
    SetRowCount(int(store_.Hits.size()) + kHeaderRows);
    TConditionRecord cond;
    if (ReadConditionFile(data_, cond, h.Condition)) {
        condition_ = cond;
        // Has to be set before the rows are filled, because FormatValueCell gets h.BarKind for
        // each value and average.
        h.BarKind = cond.BarKind;
    } else {
        condition_ = TConditionRecord{};
    }
    ApplyResultColumnLayout();
    writeTitles(nullptr, nullptr);
    if (Marks.size() != store_.Hits.size())
        Marks.resize(store_.Hits.size(), 0);
    for (int i = 0; i < int(store_.Hits.size()); ++i)
        FillResultRow(i + kHeaderRows, i);
    WriteAverages();
    EndUpdate();
    SetRow(kHeaderRows);
}

// Writes one hit into a grid row, finding the column of each id through the current order. The
// caller must have made the row and passes a valid 0-based hit index, which is not checked here.
void TResultGrid::FillResultRow(int row, int hitIndex)
{
    const TSearchHeader& h = store_.Search;
    const THitRecord& hit = store_.Hits[size_t(hitIndex)];
    auto col = [&](int id) { return ColumnDisplayIndex(h, id) - 1; };
    setCellIfChanged(col(1), row, Format("%5d", {hitIndex + 1}));
    // The hit count goes into row 3 above the numbers. For hitIndex 2 of 120 hits this row gets "
    // 3" and row 3 gets "   120".
    setCellIfChanged(col(1), 3, Format("%6d", {int(store_.Hits.size())}));
    // The time column is filled just for DateIndex 1, and then only when TimeCellText sets write;
    // otherwise the cell keeps its text.
    if (h.DateIndex == 1) {
        bool write = false;
        const QString t = TimeCellText(hit.Time, write);
        if (write)
            setCellIfChanged(col(2), row, t);
    }
    setCellIfChanged(col(3), row, CodeCellText(hit, CodeTextOf ? CodeTextOf(hit.Code) : Format("%0.4d", {hit.Code})));
    setCellIfChanged(col(4), row, Format("%12s", {hit.name()}));
    setCellIfChanged(col(5), row, MarketCellText(hit.Market, hit.Section, h.Format, hit.Code, data_.Sections));
    for (int k = 1; k <= h.RowCount && k <= kConditionColumns; ++k)
        setCellIfChanged(col(k + kFixedColumns), row,
                         FormatValueCell(h.IndicatorIds[size_t(k - 1)], h.CriterionIds[size_t(k - 1)], valueOf(hit, k),
                                         h.BarKind, hit.ShownDecimals));
}

void TResultGrid::WriteAverages()
{
    TSearchHeader& h = store_.Search;
    if (store_.Hits.empty())
        return;
    // The averages are computed from a record built out of the header's ids, so they work even if
    // the condition file could not be read.
    TConditionRecord c;
    c.RowCount = h.RowCount;
    for (int k = 0; k < kConditionColumns; ++k) {
        c.Rows[size_t(k)].IndicatorId = h.IndicatorIds[size_t(k)];
        c.Rows[size_t(k)].CriterionId = h.CriterionIds[size_t(k)];
    }
    const auto avg = ComputeColumnAverages(store_.Hits, c);
    for (int k = 1; k <= h.RowCount && k <= kConditionColumns; ++k) {
        // The average is stored in the header before the year and month test, so a column that
        // shows none still has its value stored.
        h.Averages[size_t(k - 1)] = ToReal48(avg[size_t(k - 1)]);
        // A year and month has no average to show.
        const TScreenIndicator* row = FindScreenIndicator(h.IndicatorIds[size_t(k - 1)]);
        if (row && row->yearMonth)
            continue;
        setCellIfChanged(ColumnDisplayIndex(h, k + kFixedColumns) - 1, 3,
                         FormatValueCell(h.IndicatorIds[size_t(k - 1)], h.CriterionIds[size_t(k - 1)],
                                         avg[size_t(k - 1)], h.BarKind, 2));
    }
}

// ---- search sink ------------------------------------------------------------------------------

void TResultGrid::SearchStarted()
{
    // While this is set titleClick does not sort: HitsAdded fills rows by hit position, and a sort
    // in between would change the positions.
    searching_ = true;
    Marks.clear();
}

void TResultGrid::HeaderReady(const TSearchHeader& header, const TSearchLabels& labels)
{
    // The layout and titles below read the store's header, so it is replaced first.
    store_.Search = header;
    Labels = labels;
    // Clears the previous titles and rows, so it has to come before writeTitles.
    ShowEmpty();
    BeginUpdate();
    ApplyResultColumnLayout();
    writeTitles(&labels.ColumnTitles, &labels.Columns);
    EndUpdate();
}

// The hits must already be in the store, as the row count is taken from there. first is 1-based:
// first = 11 and count = 5 fill hits 10 to 14 in grid rows 14 to 18.
void TResultGrid::HitsAdded(int first, int count)
{
    BeginUpdate();
    SetRowCount(int(store_.Hits.size()) + kHeaderRows);
    Marks.resize(store_.Hits.size(), 0);
    for (int i = first - 1; i < first - 1 + count && i < int(store_.Hits.size()); ++i)
        FillResultRow(i + kHeaderRows, i);
    EndUpdate();
}

void TResultGrid::GaugePosition(int position, int count)
{
    if (OnGauge)
        OnGauge(position, count);
}

void TResultGrid::SearchEnded(const TSearchOutcome& outcome)
{
    searching_ = false;
    Marks.assign(store_.Hits.size(), 0);
    // Replaces the titles handed over by the search with the names from the condition and adds the
    // averages, which HitsAdded does not write.
    BuildResultHeader();
    if (OnSearchEnded)
        OnSearchEnded(outcome);
}

// ---- drawing ----------------------------------------------------------------------------------

void TResultGrid::drawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    TCanvas& cv = Canvas();
    const TSearchHeader& h = store_.Search;
    const QString text = Cell(col, row);
    // Id 0 stands for a grid column beyond the order array; it matches none of the column rules
    // below.
    const int id = col < kResultColumns ? h.ColumnOrder[size_t(col)] : 0;
    if (row < kHeaderRows) {
        cv.Font.Color = Colours[17];
        if (row == 0) {
            // A title looks pressed while it is the selected cell, which mouseDown and mouseMove
            // arrange. The left and top edges then turn dark and the text shifts by one pixel.
            const bool pressed = Selection().Contains(col, row) && (state & gdSelected);
            cv.Brush.Color = clBtnFace;
            cv.FillRect(rect);
            cv.Pen.Color = pressed ? clBtnShadow : clBtnHighlight;
            cv.MoveTo(rect.Left, rect.Bottom - 1);
            cv.LineTo(rect.Left, rect.Top);
            cv.LineTo(rect.Right, rect.Top);
            cv.Pen.Color = clBlack;
            cv.MoveTo(rect.Right - 1, rect.Top);
            cv.LineTo(rect.Right - 1, rect.Bottom);
            cv.Brush.Style = bsClear;
            cv.TextRect(rect, rect.Left + (pressed ? 3 : 2), rect.Top + (pressed ? 3 : 2), text);
            if (id != 0 && id == h.SortColumn && !store_.Hits.empty() && h.SortDirection != 0) {
                const TFont saved = cv.Font;
                cv.Font.SetSize(9);
                cv.Font.Style = 0;
                cv.Font.Color = clRed;
                const QString mark = h.SortDirection == 1 ? QStringLiteral("▲") : QStringLiteral("▼");
                // The sort mark is left out when the column is too narrow, so it does not spill
                // into the next title.
                if (cv.TextWidth(mark) + 4 < rect.Right - rect.Left)
                    cv.TextOut(rect.Right - 17, rect.Bottom - std::abs(cv.Font.Height) + 1, mark);
                cv.Font = saved;
            }
        } else {
            cv.Brush.Color = kHeaderBack;
            cv.FillRect(rect);
            cv.Font.Color = clYellow;
            cv.Brush.Style = bsClear;
            if (row == 3)
                cv.TextRect(rect, rect.Right - 14 - cv.TextWidth(text), rect.Top + 2, text);
            else
                cv.TextRect(rect, rect.Left + 2, rect.Top + 2, text);
        }
        // The text was drawn with a clear brush; the brush is made solid again for later fills on
        // the same canvas.
        cv.Brush.Style = bsSolid;
        return;
    }
    const int hitIndex = row - kHeaderRows;
    const bool hasHit = hitIndex >= 0 && hitIndex < int(store_.Hits.size());
    const bool marked = hasHit && size_t(hitIndex) < Marks.size() && Marks[size_t(hitIndex)];
    // Indexes into Colours: marked rows take 2, others alternate by grid row, so row 4 takes 0 and
    // row 5 takes 1.
    int back = marked ? 2 : (row % 2 == 0 ? 0 : 1);
    int fore = marked ? 12 : 7;
    // In the code and name columns the Loan value picks the text colour, also on marked rows.
    if (hasHit && (id == 3 || id == 4))
        fore = store_.Hits[size_t(hitIndex)].Loan == 1 ? 3 : 4;
    if (hasHit && id >= 6 && id <= 25) {
        const int k = id - kFixedColumns;
        const int ind = h.IndicatorIds[size_t(k - 1)];
        const TScreenIndicator* row = FindScreenIndicator(ind);
        if (row && row->priceMode != 0 && h.CriterionIds[size_t(k - 1)] == 1 && h.Highlight[size_t(k - 1)] == 1) {
            const THitRecord& hit = store_.Hits[size_t(hitIndex)];
            const TLimitColours lc = LimitMarkColours(ind, hit.LimitMark, hit.CloseAtLimit, marked, LimitMarkFormat);
            // A negative colour index keeps the colour chosen above.
            if (lc.Background >= 0)
                back = lc.Background;
            if (lc.Text >= 0)
                fore = lc.Text;
        }
    }
    cv.Brush.Color = Colours[size_t(back)];
    cv.FillRect(rect);
    cv.Font.Color = Colours[size_t(fore)];
    cv.Brush.Style = bsClear;
    if (id == 2 || id == 4 || id == 5) {
        cv.TextRect(rect, rect.Left + 2, rect.Top + 2, text);
    } else {
        const int width = rect.Right - rect.Left;
        // In a column 100 wide a text of 40 starts at left + 46 and ends at left + 86, which
        // leaves 14 pixels on the right.
        const int tw = cv.TextWidth(text);
        // A text too wide for the column shows its end, 14 pixels before the right edge.
        const int x = tw + 16 <= width ? rect.Left + 2 + (width - tw - 16) : rect.Right - 14 - tw;
        cv.TextRect(rect, x, rect.Top + 2, text);
    }
    cv.Brush.Style = bsSolid;
    if (hasHit)
        DrawRowFocusMark(col, row, rect, Colours[size_t(fore)]);
}

// ---- mouse ------------------------------------------------------------------------------------

// The menu acts on the row it opens at when nothing is marked.
void TResultGrid::markForPopup(int row)
{
    // In an empty table row 4 passes this test, but setMark then ignores it because no hit has
    // that position.
    if (MarkedHits().empty() && row >= kHeaderRows && row < RowCount())
        setMark(row - kHeaderRows, true);
}

void TResultGrid::mouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // A press just records state; sorting, hiding and marking wait for mouseUp. With Alt held no
    // title press is recorded, which leaves the release free to hide the column.
    int c = -1, r = -1;
    MouseToCell(x, y, c, r);
    if (button == mbRight)
        markForPopup(r);
    LastMouseCol = c;
    LastMouseRow = r;
    if (shift & ssAlt)
        return;
    if (button == mbLeft || button == mbMiddle) {
        // The current row at the press is one end of the range that a plain release marks.
        anchorRow_ = Row();
        pressPoint_ = QPoint(x, y);
        if (r == 0) {
            titlePressed_ = true;
            dragging_ = false;
            pressedCol_ = c;
            SetSelection({c, 0, c, 0});
        }
    }
}

void TResultGrid::mouseMove(TShiftState, int x, int y)
{
    int c = -1, r = -1;
    MouseToCell(x, y, c, r);
    UpdateTitleSizing(*this, x, y);
    if (titlePressed_) {
        // Moves of up to 4 pixels still count as a click, so a slightly unsteady hand sorts the
        // column instead of dragging it.
        if (!dragging_ && (std::abs(x - pressPoint_.x()) > 4 || std::abs(y - pressPoint_.y()) > 4)) {
            dragging_ = true;
            viewport()->setCursor(Qt::DragMoveCursor);
        }
        if (dragging_ && c >= 0) {
            pressedCol_ = c;
            SetSelection({c, 0, c, 0});
        }
    }
}

void TResultGrid::titleClick(int col)
{
    TSearchHeader& h = store_.Search;
    // Display positions 1-24 only, as the title click always did.
    if (col < 0 || col + 1 >= kResultColumns || col >= ColCount() || h.RowCount == 0 || store_.Hits.empty() ||
        searching_)
        return;
    const int id = h.ColumnOrder[size_t(col)];
    if (id < 1 || id > kResultColumns)
        return;
    TitleClickSort(store_.Hits, h, id);
    // The marks belong to positions, and after the sort those positions hold other hits.
    Marks.assign(store_.Hits.size(), 0);
    BuildResultHeader();
    if (OnSorted)
        OnSorted();
}

void TResultGrid::mouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    int c = -1, r = -1;
    MouseToCell(x, y, c, r);
    if (button == mbRight && !titlePressed_) {
        if (OnPopup)
            OnPopup(viewport()->mapToGlobal(QPoint(x, y)));
        return;
    }
    // A release outside the cells cancels a title press or drag without sorting.
    if (c < 0 || r < 0) {
        titlePressed_ = dragging_ = false;
        viewport()->unsetCursor();
        return;
    }
    // Tested before the title press, so Alt at the release hides the column even if the press came
    // without it.
    if ((shift & ssAlt) && r == 0) {
        DispwidthZero(c);
        titlePressed_ = false;
        return;
    }
    if (titlePressed_) {
        viewport()->unsetCursor();
        titlePressed_ = false;
        if (dragging_)
            dragging_ = false;
        else if (r == 0)
            titleClick(c);
        // Moves the selection from the title to the first data row, which ends the pressed look in
        // drawCell.
        if (pressedCol_ >= 0 && RowCount() > kHeaderRows)
            SetSelection({0, kHeaderRows, ColCount() - 1, kHeaderRows});
        pressedCol_ = -1;
        return;
    }
    if (button == mbRight)
        return;
    if (shift & ssCtrl) {
        if (r >= kHeaderRows) {
            const int hit = r - kHeaderRows;
            // Ctrl flips one mark and leaves the others. The size test covers Marks being shorter
            // than the hit list.
            setMark(hit, !(size_t(hit) < Marks.size() && Marks[size_t(hit)]));
        }
        return;
    }
    if (r >= kHeaderRows) {
        // The range works in either direction. Pressed at row 9 and released at row 6, it marks
        // grid rows 6 to 9, which are hits 2 to 5, and unmarks the rest.
        const int a = std::min(anchorRow_, r), b = std::max(anchorRow_, r);
        for (int i = 0; i < int(store_.Hits.size()); ++i) {
            const int gridRow = i + kHeaderRows;
            setMark(i, gridRow >= a && gridRow <= b);
        }
        anchorRow_ = r;
    }
}

} // namespace qv::scr
