// TMainForm: the hand-offs to the main program and the news reader, and the CSV export.
#include "adviser/ui/QVAMainUnit.h"

#include "adviser/ui/AdviserTicker.h"
#include "adviser/ui/QVAGridColours.h"
#include "adviser/ui/QVASetting.h"
#include "adviser/ui/QVTimeLine.h"
#include "core/login/AttestLogin.h"
#include "core/settings/GridFont.h"
#include "core/numbers/NumberText.h"
#include "core/system/SysHelpers.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/codes/StockCodes.h"
#include "core/ui/HandOff.h"
#include "core/ui/QVInfo.h"
#include "core/ui/SessionLogin.h"
#include "platform/browser/BrowserView.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/sys/Process.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "platform/forms/FileDialogs.h"
#include "core/vocabulary/MarketDigit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::adv {

// ---- hand-offs ----

bool TMainForm::receiveRunningFor(bool newsOnly) const
{
    // These three hold back every hand-off; F186 and D188 delay only those that pass newsOnly as
    // false, so the news reader does not wait for them.
    if (IsBusy(TAdvFamily::F182) || IsBusy(TAdvFamily::D187) || IsBusy(TAdvFamily::T))
        return true;
    return !newsOnly && (IsBusy(TAdvFamily::F186) || IsBusy(TAdvFamily::D188));
}

// One stock of a hand-off file: its 4-character code and the market digit the main program reads.
static QString handOffEntry(const TAdviserStockDataRec& r)
{
    // Padding or cutting the code to 4 characters keeps an entry at five: code 7203 with a market
    // value ending in 2, Jasdaq aside, gives 72032.
    return r.Code.leftJustified(4, u' ', true) + QString::number(r.Market == TMarketDigit::Jasdaq ? 4 : r.Market % 10);
}

// Two or more selected rows limit the file to those rows; with none or one selected the whole grid
// goes in. A list number out of range or without an index item returns false silently, while a
// failed write is told to the user first.
bool TMainForm::WriteResultCodeList(int listNo, int page, int grid)
{
    const TGridRows& rows = Page(page).grid(grid);
    int selected = 0;
    for (int i = 0; i < rows.Count; ++i)
        selected += rows.Rows[size_t(i)].Selected ? 1 : 0;
    if (listNo < 0 || listNo > 999)
        return false;
    const int item = index_.FindIndexItem(listNo);
    if (item == 0)
        return false;
    // The header line ends in CR LF, but the entries after it follow each other without a
    // separator, so only their fixed length keeps them apart.
    QString text = QStringLiteral("V0205 ") + AdviserNow().date().toString(QStringLiteral("yyyyMMdd")) +
                   index_.Items[size_t(item)].Name + QStringLiteral("\r\n");
    for (int i = 0; i < rows.Count; ++i) {
        const TAdviserStockDataRec& r = rows.Rows[size_t(i)];
        if (selected >= 2 && !r.Selected)
            continue;
        text += handOffEntry(r);
    }
    const QString path = QDir(dataFolder_).filePath(Format("QVRES%.3d.COD", {listNo}));
    if (!writeFileAtomic(path, toSjis(text))) {
        tellNotWritten(path);
        return false;
    }
    return true;
}

void TMainForm::tellNotWritten(const QString& path)
{
    ShowMessage(QString(), {QStringLiteral("【ＩＯエラー】") + path + u'\r' +
                            QStringLiteral("上記の書き込みモードオープンに失敗しました")});
}

// Unlike in the result list, only selected rows are written here, even when there is just one, and
// each entry has its own line. SendBoardToMain checks for a selection before it calls.
bool TMainForm::WriteBoardCodeFile(int page, int grid)
{
    const TGridRows& rows = Page(page).grid(grid);
    QStringList lines;
    for (int i = 0; i < rows.Count; ++i) {
        const TAdviserStockDataRec& r = rows.Rows[size_t(i)];
        if (r.Selected)
            lines << handOffEntry(r);
    }
    const QString path = QDir(dataFolder_).filePath(QStringLiteral("SCQVCODE.DAT"));
    if (!writeSjisLines(path, lines)) {
        tellNotWritten(path);
        return false;
    }
    return true;
}

// The common first half of the chart and company hand-offs. While a receive runs, the value is
// parked in pending_[slot] for replayPendingHandOff and nothing is sent; 255 means an empty slot.
// Nothing is returned either when no grid or no row is selected. The pick describes the grid's
// current row, which need not be one of the selected rows.
std::optional<TMainForm::TListPick> TMainForm::pickForListHandOff(int slot, int value)
{
    const int page = currentPageIndex();
    const int grid = SelectedGrid(page);
    if (grid == 0)
        return std::nullopt;
    if (receiveRunningFor(false)) {
        pending_[size_t(slot)] = value;
        return std::nullopt;
    }
    pending_[size_t(slot)] = 255;
    bool ok = false;
    // A title that begins with 012 gives list 12. One whose first three characters are not a
    // number, or are a negative one, falls back to list 1.
    int listNo = View(page, grid).TitlePanel->text().trimmed().left(3).trimmed().toInt(&ok);
    if (!ok || listNo < 0 || listNo > 999)
        listNo = 1;
    const TGridRows& rows = Page(page).grid(grid);
    int selected = 0;
    for (int i = 0; i < rows.Count; ++i)
        selected += rows.Rows[size_t(i)].Selected ? 1 : 0;
    if (selected == 0)
        return std::nullopt;
    // Grid rows count from 1 here and the data from 0, so grid row 3 reads Rows[2]. The data
    // cannot be empty at this point, as at least one row is selected.
    const int row = std::clamp(View(page, grid).Grid->Row(), 1, std::max(rows.Count, 1));
    const TAdviserStockDataRec& r = rows.Rows[size_t(row - 1)];
    TListPick pick;
    pick.CodeNo = r.CodeNo;
    pick.Market = r.Market == TMarketDigit::Jasdaq ? MarketNumber(TMarketDigit::JasdaqHandOff) : r.Market;
    pick.Marked = selected;
    // A list that cannot be written still sends the one stock, with the plain kind.
    pick.Written = WriteResultCodeList(listNo, page, grid);
    pick.ListNo = pick.Written ? listNo : 0;
    return pick;
}

void TMainForm::ShowChartInMain(int kind)
{
    const auto p = pickForListHandOff(0, kind);
    if (!p)
        return;
    // Kind 3 goes out as 103 with one row marked, when the file holds the whole grid, as 203 with
    // several, when it holds only those, and as plain 3 without a file.
    const int k = p->Written ? kind + (p->Marked > 1 ? 200 : 100) : kind;
    // A minimised main window comes back to show the chart.
    SendShowChartToMain(MakeParam(uint16_t(p->CodeNo), uint16_t(p->Market)),
                        MakeParam(uint16_t(k), uint16_t(p->ListNo)), true);
}

void TMainForm::ShowCompanyInMain()
{
    // The 1 only marks slot 2 as taken; the replay tests it against 255 and does not pass it on.
    const auto p = pickForListHandOff(2, 1);
    if (!p)
        return;
    const int k = p->Written ? (p->Marked > 1 ? 200 : 100) : 0;
    SendShowCompanyToMain(MakeParam(uint16_t(p->CodeNo), uint16_t(p->Market)),
                          MakeParam(uint16_t(k), uint16_t(p->ListNo)), true);
}

void TMainForm::SendBoardToMain(int selector)
{
    const int page = currentPageIndex();
    const int grid = SelectedGrid(page);
    if (grid == 0)
        return;
    if (receiveRunningFor(false)) {
        pending_[1] = selector;
        return;
    }
    pending_[1] = 255;
    const TGridRows& rows = Page(page).grid(grid);
    bool any = false;
    for (int i = 0; i < rows.Count; ++i)
        any = any || rows.Rows[size_t(i)].Selected;
    if (!any)
        return;
    // A board file that cannot be written is told and sends nothing.
    if (!WriteBoardCodeFile(page, grid))
        return;
    // The message carries just the selector; the stocks travel in the file, which therefore has to
    // be written first.
    SendReloadBoardToMain(MakeParam(uint16_t(selector), 0), 0, false);
}

void TMainForm::ShowInNewsReader(int kind, int value1, int value2)
{
    // Kind 1 with 7203 and 1 gives code:72031; another kind with 123 and 7 gives news:1230007. The
    // fixed widths let the replay cut the code and market apart again.
    const QString command = kind == 1 ? QStringLiteral("code:") + Format("%.4d%.1d", {value1, value2})
                                      : QStringLiteral("news:") + QString::number(value1) + Format("%.4d", {value2});
    auto find = [] {
        for (const BusWindow& w : FindWindows(QStringLiteral("TQVNMainForm"), QStringLiteral("Quorvel")))
            if (w.caption.contains(QStringLiteral("ニュースリーダー")))
                return std::optional<BusWindow>(w);
        return std::optional<BusWindow>();
    };
    if (const auto w = find()) {
        if (kind == 1)
            SendBusMessage(*w, WM_QV_READERCODE, MakeParam(uint16_t(value1), uint16_t(value2)), 0, 5000);
        else
            SendBusMessage(*w, WM_QV_READERNEWS, value1, value2, 5000);
        BringWindowToFront(*w, true);
        return;
    }
    // Stored before the receive check, because the replay needs the command as well as slot 3.
    readerCommand_ = command;
    if (receiveRunningFor(true)) {
        pending_[3] = 1;
        return;
    }
    pending_[3] = 255;
    const QString program = ReaderProgram.isEmpty()
                                ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qvreader"))
                                : ReaderProgram;
    const QString cmd = readerCommand_;
    readerCommand_.clear();
    if (!QFileInfo(program).isExecutable()) {
        ShowMessage(QStringLiteral("起動エラー"),
                    {QStringLiteral("ニュースリーダープログラムが見つかりません."), u'[' + program + u']'});
        return;
    }
    // An argument vector, never a shell string; the reader joins this program's session with
    // its login.
    StartJoiningProgram(program, {ReceptNo, cmd});
    // Waits up to 5 seconds for the reader's window while handling events, so other handlers of
    // this program can run before the method returns.
    QElapsedTimer t;
    t.start();
    while (!find() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Takes up at most one waiting hand-off per call: chart, then board, company and reader. With a
// grid selected, the first three methods check for a receive again, and either refill their slot
// or empty it.
void TMainForm::replayPendingHandOff()
{
    if (pending_[0] != 255)
        ShowChartInMain(pending_[0]);
    else if (pending_[1] != 255)
        SendBoardToMain(pending_[1]);
    else if (pending_[2] != 255)
        ShowCompanyInMain();
    else if (pending_[3] != 255 && !readerCommand_.isEmpty()) {
        // Emptied here because ShowInNewsReader leaves the slot alone when it finds the reader
        // open; if it has to wait, it sets the slot again.
        pending_[3] = 255;
        const QString c = readerCommand_;
        if (c.startsWith(QLatin1String("code:")))
            ShowInNewsReader(1, c.mid(5, 4).toInt(), c.mid(9, 1).toInt());
    }
}

// ---- CSV ----

bool TMainForm::SaveCsv(int page, int grid, const QString& path)
{
    TStringGrid* g = View(page, grid).Grid;
    if (!SaveGridCsv(path, g->AllRows(), g->AllColWidths())) {
        ShowMessage(QStringLiteral("ＩＯエラー"), {path + QStringLiteral("の保存に失敗しました")});
        return false;
    }
    return true;
}

void TMainForm::exportCsv()
{
    const int page = currentPageIndex();
    const int grid = SelectedGrid(page);
    if (grid == 0)
        return;
    // The grid's condition proposes the name: its number and its name without "・抽出条件".
    QString name;
    if (const int item = gridItem(page, grid); item > 0) {
        const FileGroupRec& c = index_.Items[size_t(item)];
        // Condition 7 named A・抽出条件 proposes 007A; a name without that text is used whole.
        name = Format("%3.3d", {int(c.ConditionNo)}) + c.Name.section(QStringLiteral("・抽出条件"), 0, 0);
    }
    const QString path = ChooseFileToSave(this, {.Title = QStringLiteral("株価データの保存"),
                                                 .Filter = QStringLiteral("CSV files (*.csv)|*.csv"),
                                                 .Path = FileDialogPath(store_.CsvInitialDir, name),
                                                 .DefaultSuffix = QStringLiteral("csv")});
    if (path.isEmpty())
        return;
    // Remembered before the save, so the folder is kept even if writing fails; a cancelled dialog
    // leaves the old one.
    store_.CsvInitialDir = QFileInfo(path).absolutePath();
    SaveCsv(page, grid, path);
}

} // namespace qv::adv
