// CSV files and prints of the optimiser's result grids and the CSV of the rule chart's value
// grid, through the program's one CSV writer and the grid printing dialog.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

#include "core/protocol/QVSockTables.h"
#include "core/ui/QVPrint.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/text/Format.h"
#include "simulation/engine/SignalRankingFile.h"
#include "simulation/ui/QVMainFrame.h"
#include "simulation/ui/SimGridPrint.h"
#include "platform/forms/FileDialogs.h"

namespace qv::sim {

namespace {

// Print widths: the screen table + 5 per column, the technical column missing from IdxOneGrid.
constexpr int kPrintWidths[25] = {30, 100, 69, 55, 100, 100, 100, 100, 55,  83, 55, 55, 50,
                                  50, 30,  95, 95, 95,  100, 100, 100, 100, 65, 75, 75};

// Copies the cell texts row by row, heading rows included, in the grid's own column order, so the
// skipped column numbers given to writeCsv are grid column indexes.
std::vector<QStringList> gridRows(const TStringGrid* g)
{
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(g->RowCount()));
    for (int r = 0; r < g->RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g->ColCount(); ++c)
            row << g->Cell(c, r);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// A technical below 1 stands for no single technical and gives the plain name without a suffix.
QString OptimiserCsvName(int technical)
{
    return technical < 1 ? QStringLiteral("最適パラメータ分析結果")
                         : QStringLiteral("最適パラメータ分析結果 ") + TechnicalName(technical);
}

QString RuleChartCsvName(int technical, int parameter)
{
    QString name = QStringLiteral("最適パラメータチャート分析結果 ") + TechnicalName(technical).trimmed();
    if (technical == 8) {
        // Technical 8 counts its parameter in fifths, so it is turned into hundredths and split
        // around an underscore, which keeps a decimal point out of the file name: 1 gives 20,
        // "0020" and then "00_20"; 10 gives 200 and "02_00".
        const QString v = Format(u"%0.4d", {static_cast<int>(parameter / 5.0 * 100)});
        return name + v.left(2) + u'_' + v.right(2);
    }
    return name + u' ' + QString::number(parameter);
}

// Asks for a path, writes the grid without the skipped columns and remembers the folder. False
// means either a cancelled choice or a failed write; only the failure shows a message.
bool TQVMainFrame::writeCsv(const QString& title, const QString& proposed, const TStringGrid* grid,
                            const std::vector<int>& skipped)
{
    QString path;
    if (ChooseCsvFile)
        path = ChooseCsvFile(title, proposed, settings_.BBCsvInitialDir);
    else
        path = ChooseFileToSave(this, {.Title = title,
                                       .Filter = QStringLiteral("CSV files (*.csv)|*.csv"),
                                       .Path = FileDialogPath(settings_.BBCsvInitialDir, proposed),
                                       .DefaultSuffix = QStringLiteral("csv")});
    if (path.isEmpty())
        return false;
    // A path from the ChooseCsvFile hook can arrive without a suffix. One that already has any
    // suffix is kept as it is, so "result.txt" stays "result.txt".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    if (!WriteGridCsv(gridRows(grid), skipped, path)) {
        // Told, so that nobody takes a missing file for a saved one.
        message(QStringLiteral("ＩＯエラー"), {QStringLiteral("書き込みモードオープンに失敗しました"), path}, 3);
        return false;
    }
    // Stored only after a successful write, so a folder that could not be written to does not
    // become the next proposal.
    settings_.BBCsvInitialDir = QFileInfo(path).absolutePath();
    return true;
}

bool TQVMainFrame::SaveOptimiserGridCsv()
{
    const bool one = JobBotPanel->isVisible();
    // Entry 1 of the list is read only when there are rows; otherwise 0 leads to the plain file
    // name.
    const int technical = one && views_.TechnicalRows > 0 ? views_.TechnicalList[1].Technical : 0;
    if (one)
        return writeCsv(QStringLiteral("分析結果の保存"), OptimiserCsvName(technical), IdxOneGrid, {2, 8});
    // These are the same two columns as 2 and 8 above, one place further right because this grid
    // also has the technical column at index 1.
    return writeCsv(QStringLiteral("分析結果の保存"), OptimiserCsvName(0), IdxListGrid, {3, 9});
}

bool TQVMainFrame::SaveRuleChartDataCsv()
{
    // The file name comes from shownResult_ and the rows from SimChartGrid, which belong to a
    // chart on screen, so nothing is saved without one.
    if (!chartShown_)
        return false;
    return writeCsv(QStringLiteral("分析データの保存"),
                    RuleChartCsvName(shownResult_.Technical, shownResult_.Parameter), SimChartGrid, {});
}

// Prints whichever result grid is visible by temporarily giving the live grid its print widths,
// then puts the screen widths back. True only when the dialog reports 1, so a cancel and a failure
// both give false.
bool TQVMainFrame::PrintResultGrid(const QString& pdfPath)
{
    const bool one = JobBotPanel->isVisible();
    TStringGrid* g = one ? IdxOneGrid : IdxListGrid;
    std::vector<int> saved;
    for (int c = 0; c < g->ColCount(); ++c)
        saved.push_back(g->ColWidths(c));
    for (QLabel* l : {PrintingPanel, PrintingPanel2}) {
        // Leaves a third free on each side: over a 900 x 600 grid the label is 300 x 200 at (300,
        // 200). Both labels take the size of the visible grid.
        l->setGeometry(QRect(QPoint(0, 0), g->size())
                           .adjusted(g->width() / 3, g->height() / 3, -g->width() / 3, -g->height() / 3));
        l->show();
        l->raise();
    }
    // The print dialog scales the columns to the page itself.
    for (int c = 0, k = 0; c < 25; ++c) {
        // c walks the 25 table entries and k the grid's columns. Skipping entry 1 without
        // advancing k shifts the rest left in IdxOneGrid: entry 2 sets column 1 to 69 + 5 = 74.
        // Entries 3 and 9, the columns the CSV leaves out, get width 0 in either grid.
        if (one && c == 1)
            continue;
        g->SetColWidths(k++, c == 3 || c == 9 ? 0 : kPrintWidths[c] + 5);
    }
    const QString date =
        replies_.ServerDate.size() >= 8
            ? replies_.ServerDate.left(4) + u'/' + replies_.ServerDate.mid(4, 2) + u'/' + replies_.ServerDate.mid(6, 2)
            : replies_.ServerDate;
    const QString title =
        date + u'[' + KName3->text() + KName4->text() + QStringLiteral("] ") +
        (one ? QStringLiteral("指標別検証  ") + SimSTLabel->text() : QStringLiteral("全指標検証結果"));
    const int result = PrintSimGrid(settings_, g, title, pdfPath);
    // Runs after a cancel too, and after an exception from the print dialog, since PrintSimGrid
    // turns that into a result; otherwise the grid would keep its print widths on screen.
    for (int c = 0; c < g->ColCount(); ++c)
        g->SetColWidths(c, saved[static_cast<size_t>(c)]);
    g->show();
    g->InvalidateGrid();
    PrintingPanel->hide();
    PrintingPanel2->hide();
    lastPrintTitle_ = title;
    return result == 1;
}

// The two grids and both popup menus must exist before this is called, as the labels become
// children of the grids and the actions are added to the menus.
void TQVMainFrame::buildGridExportMenus()
{
    PrintingPanel = new QLabel(QStringLiteral("-印刷中-"), IdxListGrid);
    PrintingPanel->setObjectName(QStringLiteral("PrintingPanel"));
    PrintingPanel2 = new QLabel(QStringLiteral("-印刷中-"), IdxOneGrid);
    PrintingPanel2->setObjectName(QStringLiteral("PrintingPanel2"));
    for (QLabel* l : {PrintingPanel, PrintingPanel2}) {
        l->setAlignment(Qt::AlignCenter);
        // Without its own background the label would let the grid's cells show through the text.
        l->setAutoFillBackground(true);
        l->hide();
    }
    CSV1 = PopupMenu1->addAction(QStringLiteral("CSVに保存"), this, [this] { SaveOptimiserGridCsv(); });
    PrintEffp = PopupMenu1->addAction(QStringLiteral("印刷"), this, [this] { PrintResultGrid(); });
    CSV2 = SimChartPopup->addAction(QStringLiteral("ﾃﾞｰﾀをCSVで保存"), this, [this] { SaveRuleChartDataCsv(); });
}

} // namespace qv::sim
