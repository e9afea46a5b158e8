// TForm1: the menus, printing, list registration, CSV and the hand-off to the main program.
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
#include "core/vocabulary/MarketDigit.h"

namespace qv::viewer {

// ---- menus, printing and list registration

void TForm1::N1Click()
{
    TColorForm form(StoredColors, WorkColors, DisplayState, this);
    // The callback captures this form and repaints the condition lists and the explanation pane
    // for the current row. The same repaint follows after exec(), because ApplyCustomColors may
    // have changed the working colours by then.
    form.OnRecolor = [this] {
        applyListColors();
        ChangeInfo(KekJknGrid->Row());
    };
    form.exec();
    ApplyCustomColors();
    applyListColors();
    ChangeInfo(KekJknGrid->Row());
}

void TForm1::Delete2Click()
{
    // MarkedHits returns ascending indexes, and the loop walks them backwards so that each erase
    // leaves the indexes still to come valid. With hits 1 and 3 marked, 3 goes first and 1 still
    // names the same hit; the other way round, old hit 3 would have slid to index 2.
    const std::vector<int> marked = MarkedHits();
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        Result.Hits.erase(Result.Hits.begin() + *it);
        Marks[size_t(*it + 4)] = 0;
    }
    // The marks of the rows below moved with their hits: none stay marked.
    std::fill(Marks.begin(), Marks.end(), 0);
    // The header carries its own 16-bit count beside the vector, so both are brought into step
    // before the header is rebuilt.
    Result.Header.Count = uint16_t(Result.Hits.size());
    BuildResultHeader();
    ResultGrid->InvalidateGrid();
}

void TForm1::DelItemClick()
{
    Result.Hits.clear();
    Result.Header.Count = 0;
    std::fill(Marks.begin(), Marks.end(), 0);
    BuildResultHeader();
    ResultGrid->InvalidateGrid();
}

// Tag 0 resets widths and order, 1 the order alone, 2 the widths alone.
void TForm1::TableMenuItem0sClick(int tag)
{
    if (Result.Hits.empty() || ResultGrid->RowCount() <= 5)
        return;
    resetColumnWidths(tag == 0 || tag == 2, tag == 0 || tag == 1);
}

void TForm1::resetColumnWidths(bool widths, bool order)
{
    // Widths dragged by the user exist only in the grid until they are stored by column id. This
    // has to come before the order changes, since the id shown at a grid position is looked up
    // through that order; ApplyResultColumnLayout then reads the stored widths back.
    keepGridWidths();
    // The default order is the identity: position 0 shows id 1, position 1 shows id 2 and so on.
    if (order)
        for (int c = 0; c < scr::kResultColumns; ++c)
            Result.Header.ColumnOrder[size_t(c)] = uint8_t(c + 1);
    if (widths)
        for (int id = 1; id <= scr::kResultColumns; ++id)
            // No time column in group 2's results.
            Result.Header.Widths[size_t(id - 1)] = uint16_t(id == 2 && DisplayState == 3 ? 0 : defaultColumnWidth(id));
    ApplyResultColumnLayout();
    BuildResultHeader();
    ResultGrid->InvalidateGrid();
}

void TForm1::PSetupItemClick()
{
    // The stored orientation goes into the shared printer object before the dialog opens.
    // Cancelling leaves Settings.Orientation as it was; OK stores 1 for landscape and 0 for
    // anything else.
    Printer().SetOrientation(StoredPrintOrientation(Settings.Orientation));
    const bool ok = RunPrinterSetup ? RunPrinterSetup() : PrinterSetupDialog(this);
    if (ok)
        Settings.Orientation = Printer().Orientation() == poLandscape ? 1 : 0;
}

QString TForm1::PrintTitle(const QDateTime& now) const
{
    // The first five characters of the title label are a prefix that is not printed. A label of
    // five characters or fewer gives an empty condition name.
    QString name = TitleLabel->text();
    name = name.size() > 5 ? name.mid(5).trimmed() : QString();
    // The arg() call binds to its own "%1" literal, not to the joined string, so a percent sign in
    // the date text or the name is left alone. The number is padded to three digits: condition 7
    // prints as 007.
    QString title = QStringLiteral("印刷日[") + now.toString(QStringLiteral("yyyy/MM/dd HH:mm")) +
                    QStringLiteral("][") + DateLabel->text().trimmed() + QStringLiteral("]番号[") +
                    QStringLiteral("%1").arg(ShownCondition, 3, 10, QLatin1Char('0')) + QStringLiteral("]条件名[") +
                    name + u']';
    // Kinds 4 to 7 share the minute-bar suffix; 1, 2 and 3 are daily, weekly and monthly. Kind 0,
    // when no condition is shown, adds nothing.
    const int kind = barKind();
    if (kind >= 4 && kind <= 7)
        title += QStringLiteral("[分足]");
    else if (kind == 1)
        title += QStringLiteral("[日足]");
    else if (kind == 2)
        title += QStringLiteral("[週足]");
    else if (kind == 3)
        title += QStringLiteral("[月足]");
    return title;
}

void TForm1::Print4Click()
{
    if (Result.Hits.empty())
        return;
    Printer().SetOrientation(StoredPrintOrientation(Settings.Orientation));
    // The printed copy: the hidden header row 2 left out, rows 0-1 the header.
    TStringGrid copy;
    const int cols = ResultGrid->ColCount(), rows = ResultGrid->RowCount() - 1;
    copy.SetColCount(cols);
    copy.SetRowCount(rows);
    copy.SetFixedCols(0);
    copy.SetFixedRows(2);
    copy.SetFont(ResultGrid->Font());
    const TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
    copy.SetDefaultRowHeight(GridRowHeight(GridFontPoints(g.FontSizeNo), g.FontHighNo));
    int total = 0;
    for (int c = 0; c < cols; ++c) {
        copy.SetColWidths(c, ResultGrid->ColWidths(c));
        total += std::max(0, ResultGrid->ColWidths(c));
        // The target row advances only when a row is copied, so rows above 2 keep their number and
        // later ones move up by one: grid row 3 lands on 2, and the first hit, grid row 4, on 3.
        for (int r = 0, to = 0; r < ResultGrid->RowCount(); ++r)
            if (r != 2)
                copy.Cells[c][to++] = ResultGrid->Cell(c, r);
    }
    ResultGrid->setEnabled(false);
    // The cell colour table must exist before the loop asks PrintCellColors for entries, and has
    // to last until the print dialog has returned; it is freed after that.
    AllocPrintCellColors(cols, rows);
    const TColorRec& colorSet = colors();
    const int conditionRows = Result.Header.RowCount();
    for (size_t i = 0; i < Result.Hits.size(); ++i) {
        const scr::THitRecord& h = Result.Hits[i];
        const int row = int(i) + 3; // grid row i + 4 without row 2
        // A star in the first two characters of the code cell colours both code and name. 0xFF0000
        // is blue here, as the colour values are in BGR order.
        const QString code = ResultGrid->Cell(colOf(3), int(i) + 4);
        if (code.left(2).contains(u'*'))
            for (int c : {colOf(3), colOf(4)})
                if (TPrintCellColor* cell = PrintCellColors(c, row))
                    cell->FontColor = 0xFF0000;
        if (h.LimitMark == 0)
            continue;
        // Only condition rows with criterion 1 and display 1 carry limit marks. Ids 1 to 5 are the
        // fixed columns, so condition row k is column id 6 + k.
        for (int k = 0; k < conditionRows; ++k) {
            if (Result.Header.CriterionIds[size_t(k)] != 1 || Result.Header.Display[size_t(k)] != 1)
                continue;
            const TLimitDigits d =
                LimitMarkDigits(Result.Header.IndicatorIds[size_t(k)], h.LimitMark, h.CloseAtLimit, LimitMarkFormat);
            int32_t color = kNoPrintColor;
            if (d.Units != 0)
                color = int32_t(colorSet.c[d.Units == 1 ? clValueReversB1 : clValueReversB2]);
            // The tens digit is tested last and replaces a colour set by the units digit. With
            // units 1 and tens 2 the cell ends up in clValueRevers2; with both zero it keeps its
            // normal colour.
            if (d.Tens != 0)
                color = int32_t(colorSet.c[d.Tens == 1 ? clValueRevers1 : clValueRevers2]);
            if (TPrintCellColor* cell = PrintCellColors(colOf(6 + k), row); cell && color != kNoPrintColor)
                cell->FontColor = color;
        }
    }
    // The dialog works on local copies, which are written back to the settings however it was
    // closed, since its result is not looked at.
    int32_t colorMode = Settings.ColorFlag;
    int32_t margins[4] = {Settings.Margins[0], Settings.Margins[1], Settings.Margins[2], Settings.Margins[3]};
    bool pageFlag = Settings.PageFlag != 0;
    (void)total;
    ShowPrintGridDialog(PrintTitle(QDateTime::currentDateTime()), &copy, rows, 2, colorMode, margins, pageFlag);
    Settings.ColorFlag = colorMode;
    for (int i = 0; i < 4; ++i)
        Settings.Margins[size_t(i)] = margins[i];
    Settings.PageFlag = pageFlag ? 1 : 0;
    FreePrintCellColors();
    ResultGrid->setEnabled(true);
    BuildResultHeader();
}

void TForm1::MenuItem8Click()
{
    const int rows = Result.Header.RowCount();
    scr::TSearchHeader h;
    h.IndicatorIds = Result.Header.IndicatorIds;
    h.CriterionIds = Result.Header.CriterionIds;
    const bool timeOff = DisplayState == 3 || Result.Header.DateIndex != 1;
    // Flags by column id, wherever the id is shown.
    std::vector<bool> shown;
    // Entry i stands for column id i + 1. A column counts as shown only when it has a place in the
    // grid and a width above 0, because hiding a column means giving it width 0, not removing it.
    for (int id = 1; id <= rows + 5; ++id)
        shown.push_back(colOf(id) >= 0 && colOf(id) < ResultGrid->ColCount() && ResultGrid->ColWidths(colOf(id)) > 0);
    scr::TColItmSelF form(scr::ColumnChooserItems(h, rows, timeOff), shown, this);
    form.CenterOnScreen();
    if (form.ShowModal() != mrOk)
        return;
    const std::vector<bool>& now = form.Shown();
    for (size_t i = 0; i < now.size(); ++i) {
        const int id = int(i) + 1, col = colOf(id);
        if (col < 0 || col >= ResultGrid->ColCount())
            continue;
        // A ticked column that is already visible keeps the width the user gave it; the default is
        // used only when it comes back from 0. The time column stays hidden while timeOff holds,
        // whatever was ticked.
        if (!now[i] || (id == 2 && timeOff))
            ResultGrid->SetColWidths(col, 0);
        else if (ResultGrid->ColWidths(col) <= 0)
            ResultGrid->SetColWidths(col, defaultColumnWidth(id));
    }
    // The new widths must reach the width table, or the next layout made from it would undo the
    // choice.
    keepGridWidths();
}

int TForm1::ShowKekAddForm()
{
    scr::TListGridLook look;
    scr::TKekAddForm form(*HomePages, scr::TKekAddForm::Register, look, this);
    form.ListTitle = TitleLabel->text().trimmed();
    for (int i : MarkedHits()) {
        // The first four bytes of an entry are the code and the fifth is passed on separately, so
        // an entry has to be at least five bytes long.
        const QByteArray e = CodeListEntry(Result.Hits[size_t(i)]);
        form.Entries.push_back({QString::fromLatin1(e.left(4)), e.at(4)});
    }
    form.CenterOnScreen();
    return form.ShowModal();
}

void TForm1::ClearSelectionArray()
{
    for (size_t r = 0; r < Marks.size(); ++r)
        if (Marks[r]) {
            Marks[r] = 0;
            // Marks can be longer than the grid, so the row is checked before it is redrawn. Rows
            // that were not marked are not repainted.
            if (int(r) < ResultGrid->RowCount())
                ResultGrid->InvalidateRow(int(r));
        }
}

void TForm1::SortByColumn(int id)
{
    const int n = int(Result.Hits.size());
    if (n == 0 || Result.Header.RowCount() == 0 || id < 1 || id > Result.Header.RowCount() + 5)
        return;
    uint8_t& column = Result.Header.SortColumn;
    uint8_t& state = Result.Header.SortDirection;
    // A different column starts again from 0, so its first click sorts ascending. Clicking id 7
    // three times gives states 1, 2 and 0; clicking id 8 while 7 is in state 2 gives state 1 for
    // 8.
    if (column != id)
        state = 0;
    state = uint8_t((state + 1) % 3);
    column = uint8_t(id);
    auto& hits = Result.Hits;
    // The engine's run ordering counts the time column as kind 1 and the hit number as 0.
    const int runKind = id == 2 ? 1 : id == 1 ? 0 : id;
    // Ids 1 to 5 are fixed columns with their own sort keys, id 4 being the name. Higher ids sort
    // by a condition's value, numbered from 1, so id 6 is value 1. Hits whose value could not be
    // computed go to the end once the sort is done.
    if (state == 1) {
        if (id == 4) {
            scr::SortHitsByName(hits, 1, n, false);
        } else if (id <= 5) {
            scr::SortHitsByKey(hits, 1, n, id, false);
        } else {
            scr::SortHitsByValue(hits, 1, n, id - 5, false);
            scr::MoveUncomputableLast(hits, id - 5);
        }
        if (id != 4)
            scr::SortEqualRunsByCode(hits, 1, n, runKind);
    } else if (state == 2) {
        // The descending order is the ascending one turned round, so it relies on the hits still
        // standing as state 1 left them. Reversing also turns the ties round, hence the second
        // pass that puts equal runs back in code order.
        scr::ExchangeHitRange(hits, 1, n);
        if (id != 4)
            scr::SortEqualRunsByCode(hits, 1, n, runKind);
    } else {
        // The third click returns to code order (key 3). Clearing the column makes the next click
        // on any title count as a new column.
        scr::SortHitsByKey(hits, 1, n, 3, false);
        column = 0;
    }
    BuildResultHeader();
    ResultGrid->InvalidateGrid();
}

// ---- hand-off

std::vector<int> TForm1::MarkedHits() const
{
    // Hit i sits in grid row i + 4, so the four rows above are skipped. The second bound keeps
    // marks past the last hit from yielding an index outside Result.Hits. The result is in
    // ascending order, which Delete2Click needs.
    std::vector<int> out;
    for (size_t r = 4; r < Marks.size() && r < Result.Hits.size() + 4; ++r)
        if (Marks[r])
            out.push_back(int(r - 4));
    return out;
}

void TForm1::QVBISendGo(int kind)
{
    const std::vector<int> marked = MarkedHits();
    if (marked.empty() || Result.Hits.empty())
        return;
    // These pointers reach into Result.Hits and hold only while that vector is left unchanged.
    std::vector<const scr::THitRecord*> hits;
    for (int i : marked)
        hits.push_back(&Result.Hits[size_t(i)]);
    // A board file that cannot be written is told and sends nothing: the main program would
    // show an old list.
    if (!WriteBoardCodeFile(DataFolder, hits, Message))
        return;
    SendReloadBoardToMain(kind, 0, true);
}

void TForm1::DrawChartGo(int kind)
{
    const std::vector<int> marked = MarkedHits();
    if (marked.empty())
        return;
    // The chart opens on the topmost marked hit; the code list written next covers all marked
    // ones. The list has to be written before the message goes out, and a failed write sends
    // nothing.
    const scr::THitRecord& h = Result.Hits[size_t(marked.front())];
    if (!WriteResultCodeList(DataFolder, ShownCondition, Result, marked, ResultGrid->RowCount(), Message))
        return;
    const int digit = h.Market == TMarketDigit::Jasdaq ? 4 : h.Market == TMarketDigit::Hercules ? 5 : h.MarketSlot;
    // The code fills the low 16 bits and the market digit starts at bit 16: code 1000 with digit 4
    // gives 1000 + 4 * 65536 = 263144.
    const int64_t w = int64_t(h.Code) | (int64_t(digit) << 16);
    // The low half tells one marked hit from several: kind 3 is sent as 103 for a single hit and
    // 203 for more. The high half names the code list.
    const int64_t l =
        int64_t(kind + (marked.size() == 1 ? 100 : 200)) | (int64_t(CodeListNumber(ShownCondition)) << 16);
    SendShowChartToMain(w, l);
}

void TForm1::DrawCompGo()
{
    const std::vector<int> marked = MarkedHits();
    if (marked.empty())
        return;
    const scr::THitRecord& h = Result.Hits[size_t(marked.front())];
    if (!WriteResultCodeList(DataFolder, ShownCondition, Result, marked, ResultGrid->RowCount(), Message))
        return;
    // The grid takes no input while the message is being sent.
    ResultGrid->setEnabled(false);
    const int digit = h.Market == TMarketDigit::Jasdaq ? 4 : h.MarketSlot;
    const int64_t w = int64_t(h.Code) | (int64_t(digit) << 16);
    const int64_t l = int64_t(CodeListNumber(ShownCondition)) << 16;
    SendShowCompanyToMain(w, l, true);
    ResultGrid->setEnabled(true);
}

bool TForm1::SaveCsv(const QString& file)
{
    return SaveResultCsv(file, ResultGrid->AllRows(), ResultGrid->AllColWidths(), colOf(3), Message);
}

} // namespace qv::viewer
