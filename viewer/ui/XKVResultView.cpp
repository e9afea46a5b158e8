// TForm1: the result view's grids, columns and drawing.
#include "viewer/ui/XKVMain.h"

#include "core/ui/HandOff.h"

#include "viewer/ui/XKVColor.h"
#include "viewer/ui/XKVPalette.h"
#include "viewer/ui/XKVTrace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>

#include "core/settings/GridFont.h"
#include "core/system/SysHelpers.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
#include "platform/print/Printer.h"
#include "platform/browser/BrowserView.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Input.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"
#include "screening/engine/ConditionFile.h"
#include "screening/engine/ResultSort.h"
#include "screening/engine/QVSTools.h"
#include "screening/engine/ResultMenus.h"
#include "screening/engine/SearchDriver.h"
#include "screening/ui/ColItmSel.h"
#include "screening/ui/MainPlace.h"
#include "screening/ui/ResultCells.h"
#include "screening/ui/ResultGrid.h"
#include "screening/ui/QVSADDReg.h"
#include "platform/forms/FileDialogs.h"

namespace qv::viewer {

namespace {

// Indexed by column id minus one, so ids 1 to 5 find their titles here. From id 6 on, a column
// takes its title from the result's indicator instead.
const char16_t* const kColumnTitles[5] = {u"銘柄数", u"時刻  ", u"ｺｰﾄﾞ", u"銘柄名", u"市場  "};

} // namespace

// ---- drawing

void TForm1::drawList(TStringGrid* g, int col, int row, const TRect& rect, unsigned state)
{
    // Serves both list grids: StringGrid1 highlights the current category, while any other grid
    // gets the link look in column 1. The font starts afresh from the grid for each cell, so the
    // underline or bold of one cell does not carry over.
    TCanvas& cv = g->Canvas();
    const TColorRec& c = colors();
    // Only group 2 has a slot of its own. Every other value, 3 included, reads slot 1 of
    // CurrentCategory and MarkedCondition.
    const int group = CurrentGroup == 2 ? 2 : 1;
    cv.Font = g->Font();
    cv.Font.Style = Settings.Grid[size_t(DisplayState)].Thickness == 2 ? fsBold : 0;
    const QString text = g->Cell(col, row);
    if (row == 0) {
        cv.Brush.Color = RGB(0xF0, 0xF0, 0xF0);
        cv.FillRect(rect);
        cv.Font.Color = clBlack;
        cv.TextOut(rect.Left + 2, rect.Top + 2, text);
        cv.Pen.Color = clBlack;
        cv.MoveTo(rect.Right - 1, rect.Top);
        cv.LineTo(rect.Right - 1, rect.Bottom);
        return;
    }
    cv.Brush.Color = TColor(row % 2 ? c.c[clBGround1] : c.c[clBGround2]);
    cv.Font.Color = TColor(c.c[clValueSameFont]);
    if (g == StringGrid1) {
        if (state & gdSelected)
            cv.Brush.Color = TColor(c.c[clBGSelect]);
        cv.Font.Color = TColor(row == CurrentCategory[size_t(group)] ? c.c[clMarkUpColor] : c.c[clValueSameFont]);
    } else if (col == 1 && CurrentGroup != 3) {
        cv.Font.Style |= fsUnderline;
        // The hover test comes second, so a row both marked and under the mouse shows the hover
        // colour.
        if (row == MarkedCondition[size_t(group)])
            cv.Font.Color = TColor(c.c[clMarkUpColor]);
        if (row == HoverRow)
            cv.Font.Color = TColor(c.c[clMoveUpColor]);
    }
    // Fill, text and focus mark keep this order: a later fill would cover the text, and the mark
    // takes the font colour settled above.
    cv.FillRect(rect);
    cv.TextOut(rect.Left + 2, rect.Top + 2, text);
    g->DrawRowFocusMark(col, row, rect, cv.Font.Color);
}

// Turns a column id into a grid column, the reverse of idOf. Position 1 gives column 0, and 255
// gives -1, which setCellIfChanged ignores, so callers may pass the result on unchecked.
int TForm1::colOf(int id) const
{
    const int p = scr::ColumnDisplayIndex(Result.Header.ColumnOrder, id);
    return p == 255 ? -1 : p - 1;
}

// A column outside the order gives 0. Ids start at 1, so drawResult then matches none of the fixed
// columns, and its k becomes -6, which fails the range test.
int TForm1::idOf(int col) const
{
    return col >= 0 && col < scr::kResultColumns ? Result.Header.ColumnOrder[size_t(col)] : 0;
}

// Writes a cell only when its text differs, so refilling an unchanged table writes nothing.
// Columns must already be in place: a cell past the grid's size is dropped silently.
void TForm1::setCellIfChanged(int col, int row, const QString& text)
{
    if (col >= 0 && col < ResultGrid->ColCount() && row < ResultGrid->RowCount() && ResultGrid->Cell(col, row) != text)
        ResultGrid->Cells[col][row] = text;
}

void TForm1::ApplyResultColumnLayout()
{
    // The scr:: prefix is needed, as the plain name would find this method itself.
    scr::ApplyResultColumnLayout(*ResultGrid, Result.Header.ColumnOrder, Result.Header.Widths,
                                 Result.Header.RowCount());
}

void TForm1::keepGridWidths() { scr::KeepGridWidths(*ResultGrid, Result.Header.ColumnOrder, Result.Header.Widths); }

void TForm1::DispwidthZero(int c)
{
    scr::HideResultColumn(*ResultGrid, Result.Header.ColumnOrder, Result.Header.Widths, c);
}

int TForm1::defaultColumnWidth(int id) const
{
    // Character counts for ids 1 to 5; any other id gets 20. Id 3, for example, is measured as 10
    // half-width characters plus 16 pixels, in the grid's current font, so the result follows a
    // font change.
    static const int blanks[5] = {8, 8, 10, 15, 4};
    const TFont& f = ResultGrid->Font();
    const QFontMetrics fm(MakeFont(f.Name, f.Height, f.Style & fsBold));
    return HalfWidthChars(fm, id >= 1 && id <= 5 ? blanks[id - 1] : 20) + 16;
}

int TForm1::barKind() const
{
    const int group = CurrentGroup == 2 ? 2 : 1;
    const TConditionEntry* e = shownEntry(CurrentCategory[size_t(group)], ShownIndex);
    // Without a shown entry the kind is 0, and value cells are then formatted with that.
    return e ? e->BarKind : 0;
}

// Lays the table out as row 0 titles, row 1 criterion names and the hit count, row 3 averages, and
// hits from row 4 on. Sizes are set before any text, because setCellIfChanged skips cells outside
// the grid. Each way out must call EndUpdate to match BeginUpdate.
void TForm1::BuildResultHeader()
{
    auto& h = Result.Header;
    const int rows = h.RowCount();
    ResultGrid->BeginUpdate();
    // With no hits the grid keeps five blank rows, titles cleared too, and the market buttons stay
    // as they were.
    if (Result.Hits.empty()) {
        ResultGrid->SetRowCount(5);
        for (int c = 0; c < ResultGrid->ColCount(); ++c)
            for (int r = 0; r < 5; ++r)
                ResultGrid->Cells[c][r] = QString();
        ResultGrid->EndUpdate();
        return;
    }
    ResultGrid->SetRowCount(int(Result.Hits.size()) + 4);
    ResultGrid->SetColCount(rows + 5);
    for (int id = 1; id <= rows + 5; ++id) {
        const int col = colOf(id);
        if (col < 0)
            continue;
        // Clears what an earlier result left. The average label, hit count and averages are
        // written after this loop, since it would blank them.
        for (int r = 1; r < 4; ++r)
            setCellIfChanged(col, r, QString());
        if (id <= 5) {
            setCellIfChanged(col, 0, QString::fromUtf16(kColumnTitles[id - 1]));
        } else {
            setCellIfChanged(col, 0, scr::IndicatorName(h.IndicatorIds[size_t(id - 6)]).trimmed());
            setCellIfChanged(col, 1, scr::CriterionName(h.CriterionIds[size_t(id - 6)]).trimmed());
        }
    }
    setCellIfChanged(colOf(1), 3, QStringLiteral(" 平均値"));
    setCellIfChanged(colOf(1), 1, QString::asprintf("%6d", int(Result.Hits.size())));
    for (size_t i = 0; i < Result.Hits.size(); ++i) {
        const scr::THitRecord& hit = Result.Hits[i];
        const int r = int(i) + 4;
        setCellIfChanged(colOf(1), r, QString::asprintf("%5d", int(i) + 1));
        if (h.DateIndex == 1) {
            bool write = false;
            const QString time = scr::TimeCellText(hit.Time, write);
            if (write)
                setCellIfChanged(colOf(2), r, time);
        }
        // The code field is taken as exactly four bytes and need not end in a zero. If one occurs,
        // the text stops there: "AB" followed by two zeros becomes "AB".
        QByteArray code(hit.CodeText.data(), 4);
        if (code.indexOf('\0') >= 0)
            code.truncate(code.indexOf('\0'));
        // Formats from 7 on carry the code as text. Lower ones carry a number, padded to four
        // digits, so 42 shows as 0042.
        const QString codeText =
            h.Format >= 7 ? QString::fromLatin1(code) : QStringLiteral("%1").arg(hit.Code, 4, 10, QLatin1Char('0'));
        // Two flag places precede the code, each a star or a blank, so codes stay aligned. With
        // the low bit of Group set and Loan 0, code 42 reads "* 0042".
        setCellIfChanged(colOf(3), r,
                         QString((hit.Group & 1) ? u'*' : u' ') + QString(hit.Loan == 1 ? u'*' : u' ') + codeText);
        setCellIfChanged(colOf(4), r, sjisPadLeft(hit.name(), 12));
        setCellIfChanged(colOf(5), r, scr::MarketSectionText(hit.Market, hit.Section));
        for (int k = 0; k < rows; ++k)
            setCellIfChanged(
                colOf(6 + k), r,
                scr::FormatValueCell(h.IndicatorIds[size_t(k)], h.CriterionIds[size_t(k)],
                                     real48ToDouble(hit.Values[size_t(k)]), barKind(), hit.ShownDecimals, false));
    }
    // The averages of the screening table: every hit counts in the divisor.
    scr::TConditionRecord cond;
    // The row count and ids come from the result's own header, so the averages line up with the
    // columns being filled.
    cond.RowCount = rows;
    for (int k = 0; k < rows; ++k) {
        cond.Rows[size_t(k)].IndicatorId = h.IndicatorIds[size_t(k)];
        cond.Rows[size_t(k)].CriterionId = h.CriterionIds[size_t(k)];
    }
    const auto averages = scr::ComputeColumnAverages(Result.Hits, cond);
    // Indicator 230 gets no average; its cell stays blank from the clearing above.
    for (int k = 0; k < rows; ++k)
        if (h.IndicatorIds[size_t(k)] != 230)
            setCellIfChanged(colOf(6 + k), 3,
                             scr::FormatValueCell(h.IndicatorIds[size_t(k)], h.CriterionIds[size_t(k)],
                                                  averages[size_t(k)], barKind(), 2, false));
    ResultGrid->EndUpdate();
    // The market button of the stored filter, without reading again.
    BuildingTable = true;
    // Marks 1 to 5 select their own button and anything else the sixth: a stored 0 becomes 6,
    // index 5.
    const int mark = Settings.LastVlistMark >= 1 && Settings.LastVlistMark <= 5 ? Settings.LastVlistMark : 6;
    // setChecked emits Qt's toggled signal when the state changes, so it must run while
    // BuildingTable is still set.
    MarketButtons[size_t(mark - 1)]->setChecked(true);
    for (int i = 0; i < 6; ++i)
        SetCaptionColour(MarketButtons[size_t(i)], i == mark - 1 ? Qt::red : Qt::black);
    BuildingTable = false;
    ResultGrid->SetRow(4);
}

void TForm1::drawResult(int col, int row, const TRect& rect, unsigned state)
{
    TCanvas& cv = ResultGrid->Canvas();
    const TColorRec& c = colors();
    cv.Font = ResultGrid->Font();
    cv.Font.Style = Settings.Grid[size_t(DisplayState)].Thickness == 2 ? fsBold : 0;
    const QString text = ResultGrid->Cell(col, row);
    // Cells are styled by column id, not by position, because the column order can vary.
    const int id = idOf(col);
    cv.Pen.Color = clBlack;
    if (row == 0) {
        cv.Brush.Color = RGB(0xF0, 0xF0, 0xF0);
        cv.FillRect(rect);
        cv.Font.Color = TColor(c.c[clFixdButtonFont]);
        cv.TextOut(rect.Left + ((state & gdSelected) ? 3 : 2), rect.Top + ((state & gdSelected) ? 3 : 2), text);
        if (id == Result.Header.SortColumn && !Result.Hits.empty() && rect.Width() > 17) {
            // The arrow changes colour and size, so the heading font is kept and put back. Its
            // height also places the arrow: bottom 20 and height -16 give 20 - 16 + 1 = 5.
            const TFont keep = cv.Font;
            cv.Font.Color = clRed;
            cv.Font.SetSize(9);
            cv.TextOut(rect.Right - 17, rect.Bottom - std::abs(keep.Height) + 1,
                       Result.Header.SortDirection == 1 ? QStringLiteral("▲") : QStringLiteral("▼"));
            cv.Font = keep;
        }
    } else if (row < 4) {
        cv.Brush.Color = TColor(0x555555);
        cv.FillRect(rect);
        cv.Font.Color = RGB(0xFF, 0xFF, 0);
        // Averages line up with the right-aligned values below: width 80 and text 40 give an
        // offset of 26. Text too wide starts at 2 instead, showing its left part.
        const int x = row == 3 ? std::max(0, rect.Width() - cv.TextWidth(text) - 16) + 2 : 2;
        cv.TextOut(rect.Left + x, rect.Top + 2, text);
    } else {
        const size_t hit = size_t(row - 4);
        // Marks is indexed by grid row, not by hit, so the first hit's mark is at index 4.
        const bool marked = size_t(row) < Marks.size() && Marks[size_t(row)];
        cv.Brush.Color = TColor(marked ? c.c[clBGSelect] : row % 2 == 0 ? c.c[clBGround1] : c.c[clBGround2]);
        cv.Font.Color = TColor(marked ? c.c[clSelectSameFont] : c.c[clValueSameFont]);
        // The blank fifth row of an empty result has no hit behind it, so this test guards the
        // lookup.
        if (hit < Result.Hits.size()) {
            const scr::THitRecord& h = Result.Hits[hit];
            if (id == 3 || id == 4)
                cv.Font.Color = TColor(h.Loan == 1 ? c.c[clLoanNameFont] : c.c[clValueBaseFont]);
            // Value columns start at id 6, making id 8 index 2. The range test must come before
            // the header arrays are read.
            const int k = id - 6;
            if (k >= 0 && k < 20 && Result.Header.CriterionIds[size_t(k)] == 1 &&
                Result.Header.Display[size_t(k)] == 1) {
                const TLimitDigits d = LimitMarkDigits(Result.Header.IndicatorIds[size_t(k)], h.LimitMark,
                                                       h.CloseAtLimit, LimitMarkFormat);
                if (d.Units != 0) {
                    // Within this block text is a colour and hides the cell's string.
                    const uint32_t text = c.c[d.Units == 1 ? clSelectReversB1 : clSelectReversB2];
                    cv.Font.Color = TColor(text);
                    // A text that would vanish in its background gets a background of its own.
                    if (LimitMarkFormat && uint32_t(cv.Brush.Color) == text)
                        cv.Brush.Color = d.Units == 1 ? TColor(0xFF00FF) : TColor(0xFFFF00);
                }
                // Tested after the units, so a tens digit decides the final text colour, while a
                // background changed by the units digit remains.
                if (d.Tens != 0)
                    cv.Font.Color = TColor(c.c[d.Tens == 1 ? clValueRevers1 : clValueRevers2]);
            }
        }
        // The fill waits until here because the limit mark may still have changed the brush.
        cv.FillRect(rect);
        if (id == 2 || id == 4 || id == 5) {
            cv.TextOut(rect.Left + 2, rect.Top + 2, text);
        } else {
            const int w = cv.TextWidth(text);
            // A column too narrow shows the right-hand part of its text.
            cv.SetClipRect(rect);
            // The offset is width - w - 14. Width 60 with text 30 starts at 16 and leaves 14
            // pixels free on the right; width 40 with text 50 starts at -24, and the clip cuts off
            // the left part.
            cv.TextOut(rect.Left + (rect.Width() < w + 16 ? rect.Width() - w - 14 : rect.Width() - w - 16 + 2),
                       rect.Top + 2, text);
            cv.ClearClipRect();
        }
        // One colour along the row, whatever its cells' limit marks.
        ResultGrid->DrawRowFocusMark(col, row, rect, TColor(marked ? c.c[clSelectSameFont] : c.c[clValueSameFont]));
    }
    // Drawn after the fill, which would otherwise cover the dividing line.
    cv.MoveTo(rect.Right - 1, rect.Top);
    cv.LineTo(rect.Right - 1, rect.Bottom);
}

} // namespace qv::viewer
