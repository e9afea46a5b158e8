// The ranking screen against the local test server with real input: choosing a kind fetches and
// lists its file, the selection by click, Shift, Ctrl, wheel and Ctrl+A, the hand-offs through the
// row-to-record index under the win-rate filter (received by the main program's window on the
// message bus), a damaged file, the move confirmation, the link labels, the CSV export and the
// print to PDF.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/ui/StockListForm.h"
#include "core/settings/RegInfo.h"
#include "core/ui/QVPrint.h"
#include "mainwin/tests/ui/StandInScreens.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/ipc/Bus.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Messages.h"
#include "platform/print/Printer.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/OffscreenApp.h"
#include "platform/text/Sjis.h"
#include "platform/threads/ReceiveThread.h"
#include "simulation/tests/ui/SimTestApp.h"
#include "simulation/ui/MoveConfirm.h"
#include "simulation/ui/RankingScreen.h"
#include "simulation/ui/URLLabel.h"
#include "simulation/tests/ServerDownload.h"
#include "testserver/harness/ServerSuite.h"
#include "viewer/engine/DownloadDataFile.h"

using namespace qv;
using namespace qv::sim;
using qv::testsupport::ClickAt;
using qv::testsupport::ClickControl;
using qv::testsupport::ClickMenuItem;
using qv::testsupport::pumpUntil;

namespace {

// The main program's window on the bus, reading the hand-offs from the ranking's data folder;
// its chart and company views are stand-ins that only count their searches.
struct MainProgram {
    explicit MainProgram(const QString& folder)
    {
        // This is a global setting. It is set before the frame is built, so the frame looks for
        // the list files where the ranking screen writes them.
        RegInfo.INSTALLDATADIR = folder;
        frame = std::make_unique<qv::TQVMainFrame>();
        frame->OnReport = [this](const QString& t, const QString& a, const QString&, int) { reports << t + u'|' + a; };
        // A constructor can't use the ASSERT macros, because they return from the function. A
        // failed registration is therefore only reported here and kept in registered, on which the
        // tests assert before going on.
        QString why;
        registered = frame->RegisterOnBus(&why);
        EXPECT_TRUE(registered) << why.toStdString();
        chart = std::make_unique<standin::Chart>(*frame);
        chart->search = [this] { ++chartSearches; };
        company = std::make_unique<standin::Company>(*frame);
        company->search = [this] { ++companySearches; };
    }
    ~MainProgram()
    {
        pumpUntil([] { return !BoardBusy; }, 15000);
        frame->SetClosing(true);
        company.reset();
        chart.reset();
        frame.reset();
    }
    std::unique_ptr<qv::TQVMainFrame> frame;
    std::unique_ptr<standin::Chart> chart;
    std::unique_ptr<standin::Company> company;
    bool registered = false;
    int chartSearches = 0, companySearches = 0;
    QStringList reports;
};

// Fixture with a ranking screen wired to the test server. The screen's callbacks are replaced, so
// messages and questions land in the messages list instead of opening windows, and the date is
// fixed. The helpers drive the screen by real clicks and count rows from 1, row 0 being the
// heading. Records are counted from 0: grid row r shows record List().RecordOf[r - 1].
class RankingScreen : public test::ServerSuite<simTestApp> {
protected:
    void SetUp() override
    {
        // A fatal failure in the base only leaves the base's own SetUp. The wrapper stops this one
        // as well, before the server pointer is used.
        ASSERT_NO_FATAL_FAILURE(ServerSuite::SetUp());
        sim::testdownload::PointClientAtServer(*server);
        sim::testdownload::SetUpServerDownload(conn, *server, data.path());
        conn.TimeOut.fill(60000); // the server builds a ranking file on its first request
        screen = std::make_unique<sim::TRankingScreen>(settings, data.path());
        screen->Download = [this](const QString& n) { return viewer::DownloadDataFile(conn, n); };
        // A message is kept as its title and lines joined by '|', so a test can match the title
        // and the start of the first line in one comparison.
        screen->OnMessage = [this](const QString& t, const QStringList& l) { messages << t + u'|' + l.join(u'|'); };
        screen->OnQuestion = [this](const QString& t, const QStringList&) {
            messages << t;
            return answerYes;
        };
        // The fixed date makes the heading of the written list files predictable; it comes back as
        // "V0104 20240105" in the hand-off test.
        screen->ServerDate = [] { return 20240105; };
        screen->resize(1000, 600);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }
    void TearDown() override
    {
        // The screen goes first, then the main program's window. The receive threads are awaited
        // last, while conn and the data folder still exist, since members are destroyed only after
        // TearDown.
        screen.reset();
        main.reset();
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    }

    void showKind(int kind)
    {
        // Kinds 1 and 2 belong to job 1, kinds 3 and 4 to job 2, and the higher ones to job 3.
        // Kind 5, for example, is reached through JobButtons[3].
        const int job = kind <= 2 ? 1 : kind <= 4 ? 2 : 3;
        // The job on screen keeps its button down; its list goes back with "戻る".
        if (screen->JobButtons[static_cast<size_t>(job)]->isEnabled())
            ClickControl(screen->JobButtons[static_cast<size_t>(job)]);
        else if (screen->Groups->currentWidget() == screen->SMClientPanel)
            ClickControl(screen->Button1);
        // Both branches above lead to the panel with the kind labels. If neither applies, the
        // job's labels are already showing. The click starts the download, and the list panel
        // becoming current marks its end. The ASSERT returns only from this helper, so callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ClickControl(screen->JobLabels[static_cast<size_t>(kind)]);
        ASSERT_TRUE(pumpUntil([this] { return screen->Groups->currentWidget() == screen->SMClientPanel; }, 30000));
    }
    bool rowInView(int row)
    {
        // A row cut off at the lower edge counts as out of view, since the middle of its cell
        // might lie outside the viewport.
        const TRect r = screen->SMRankingGrid->CellRect(2, row);
        return !r.IsEmpty() && r.Bottom <= screen->SMRankingGrid->viewport()->height();
    }
    // Turns the wheel over the grid's scroll bar until the row shows whole, as a user brings a row
    // below the fold into view (the wheel over the rows moves the selection instead).
    void scrollToRow(int row)
    {
        TStringGrid* g = screen->SMRankingGrid;
        QScrollBar* bar = g->verticalScrollBar();
        // One notch per turn, up when the row lies above the top row and down otherwise. The limit
        // of 100 turns ends the loop for a row that can't be reached; cellPoint then reports the
        // cell as out of view.
        for (int turn = 0; turn < 100 && !rowInView(row); ++turn)
            testsupport::Wheel(bar, bar->rect().center(), row < g->TopRow() ? 1 : -1);
    }
    QPoint cellPoint(int col, int row)
    {
        const TRect r = screen->SMRankingGrid->CellRect(col, row);
        // QTest takes the middle of an empty rectangle, (0, 0), for the middle of the grid.
        EXPECT_FALSE(r.IsEmpty()) << "cell " << col << ", " << row << " is out of view";
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void clickRow(int row, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        // Scrolling has to come before cellPoint, because the position of a cell changes with the
        // scroll and a row out of view has no rectangle.
        scrollToRow(row);
        ClickAt(screen->SMRankingGrid->viewport(), cellPoint(2, row), b, mods);
    }
    std::vector<int> selectedRows()
    {
        std::vector<int> rows;
        // Starts at 1 to leave out the heading, and gives the rows in ascending order whatever
        // order they were clicked in.
        for (int r = 1; r < screen->SMRankingGrid->RowCount(); ++r)
            if (screen->Selected(r))
                rows.push_back(r);
        return rows;
    }
    // Opens the grid's menu with a right click on the row and chooses the item.
    void menu(int row, QAction* item)
    {
        // The tests count on a right click on a selected row leaving a multiple selection as it
        // is, so a hand-off from the menu still acts on the rows picked before.
        clickRow(row, {}, Qt::RightButton);
        ASSERT_TRUE(pumpUntil([this] { return screen->PopupMenu2->isVisible(); }, 5000));
        QMenu* owner = screen->PopupMenu2;
        // The item may sit in the menu itself or one level down. In a submenu, the parent entry is
        // clicked first and the submenu must be visible before its item can be hit.
        for (QAction* a : screen->PopupMenu2->actions())
            if (a->menu() && a->menu()->actions().contains(item)) {
                ClickMenuItem(screen->PopupMenu2, a);
                ASSERT_TRUE(pumpUntil([a] { return a->menu()->isVisible(); }, 5000));
                owner = a->menu();
            }
        ClickMenuItem(owner, item);
        // The next call waits for this menu to become visible, so one that is still open would
        // satisfy that wait too early.
        ASSERT_TRUE(pumpUntil([this] { return !screen->PopupMenu2->isVisible(); }, 5000));
    }
    // Takes an index into Records(), not a grid row; convert a row through List().RecordOf first.
    QString codeOfRecord(int record) { return screen->Records()[static_cast<size_t>(record)].CodeText(); }

    // Holds the downloaded ranking files and the lists written for the main program. It is
    // declared before conn and screen, so it is removed after they are destroyed.
    QTemporaryDir data;
    viewer::TDownloadConnection conn;
    TSimSettings settings;
    std::unique_ptr<sim::TRankingScreen> screen;
    QStringList messages;
    std::unique_ptr<MainProgram> main;
    bool answerYes = true;
};

} // namespace

TEST_F(RankingScreen, ChoosingAKindListsItsFileWithHeadingAndSortMark)
{
    testsupport::JapaneseUiFont font;
    // Must precede the download: the file fetched by showKind is expected to carry this session as
    // its TradingMode.
    ASSERT_EQ(server->control(QStringLiteral("ranking session 1")), QStringLiteral("OK"));
    ASSERT_NO_FATAL_FAILURE(showKind(3));
    TStringGrid* g = screen->SMRankingGrid;
    ASSERT_FALSE(screen->Records().empty());
    EXPECT_EQ(screen->Head().TradingMode, 1);
    // One grid row for each listed row, plus the heading.
    EXPECT_EQ(g->RowCount(), static_cast<int>(screen->List().Rows.size()) + 1);
    EXPECT_EQ(screen->HyoudaiLBL->text(), QStringLiteral("勝率の高い売りサイン銘柄"));
    EXPECT_EQ(screen->SMRIdxtitlelbl2->text(), QStringLiteral("売買10レシオ1越"));
    EXPECT_TRUE(screen->SMRcountLbl->text().endsWith(QStringLiteral("件")));
    EXPECT_EQ(screen->HaniCBB->count(), 6);
    EXPECT_EQ(screen->HaniCBB->currentIndex(), 5);
    // A sort mark is 0 for none, 1 for ▲ and 2 for ▼. Column 7 is 勝率, so a fresh file shows as
    // sorted by falling win rate.
    EXPECT_EQ(screen->SortMarks(3)[7], 2);
    // The code cell starts with a space before the code, which is why other tests trim it.
    EXPECT_EQ(g->Cell(1, 1), QStringLiteral(" ") + codeOfRecord(screen->List().RecordOf[0]));
    EXPECT_FALSE(screen->PrintingPanel5->isVisible());
    // A width of zero or less means the column is hidden. Column 19 is hidden for this kind and
    // shown for the waiting kind below, where column 15 goes instead.
    EXPECT_LE(g->ColWidths(19), 0);
    EXPECT_TRUE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("SIMRK003.DAT"))));
    // A waiting kind shows the indicator's column and not the price's.
    ASSERT_NO_FATAL_FAILURE(showKind(7));
    EXPECT_EQ(screen->HaniCBB->count(), 9);
    EXPECT_LE(g->ColWidths(15), 0);
    EXPECT_GT(g->ColWidths(19), 0);
    testsupport::LayoutCheckOptions o;
    o.gridColumns.insert(QStringLiteral("SMRankingGrid"), 7);
    EXPECT_EQ(testsupport::LayoutProblems(screen.get(), o), QStringList());
    QImage shot = screen->grab().toImage();
    shot.save(QDir(data.path()).filePath(QStringLiteral("ranking.png")));
    // The first picture disappears with the temporary folder, so setting this variable keeps a
    // copy elsewhere.
    if (qEnvironmentVariableIsSet("QV_SHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("QV_SHOT_DIR")).filePath(QStringLiteral("ranking.png")));
}

TEST_F(RankingScreen, SelectionByClickShiftCtrlWheelAndCtrlA)
{
    ASSERT_NO_FATAL_FAILURE(showKind(1));
    TStringGrid* g = screen->SMRankingGrid;
    // Six rows are the heading and five stocks, enough for the clicks on rows 2 to 4.
    ASSERT_GE(g->RowCount(), 6);
    clickRow(2);
    EXPECT_EQ(selectedRows(), std::vector<int>{2});
    // The plain click on row 2 is the anchor and Shift fills the range up to row 4. Ctrl then
    // toggles a single row, which takes row 3 out and leaves 2 and 4.
    clickRow(4, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{2, 3, 4}));
    clickRow(3, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{2, 4}));
    clickRow(3);
    // The wheel over the rows moves the selection: one notch down takes it from row 3 to row 4.
    testsupport::Wheel(g->viewport(), cellPoint(2, 3), -1);
    EXPECT_EQ(selectedRows(), std::vector<int>{4});
    testsupport::Key(g, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects the rows below the heading, hence one less than RowCount.
    EXPECT_EQ(static_cast<int>(selectedRows().size()), g->RowCount() - 1);
    menu(2, screen->ClearAllItem);
    EXPECT_TRUE(selectedRows().empty());
}

// A keyboard user opens the row menu with the menu key or Shift+F10 on the focused, marked row;
// it opens under that row and acts on it.
TEST_F(RankingScreen, MenuKeysOpenTheRowMenuUnderTheCurrentRow)
{
    ASSERT_NO_FATAL_FAILURE(showKind(1));
    TStringGrid* g = screen->SMRankingGrid;
    ASSERT_GE(g->RowCount(), 4);
    // focusWidget() reports a widget only while one of the program's windows is active, so the
    // window is activated before the click that gives the grid the focus.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    clickRow(3);
    ASSERT_EQ(QApplication::focusWidget(), g);
    const QStringList problems = testsupport::RowMenuKeyProblems(g, screen->PopupMenu2);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // Opening the menu by key must leave the marked row as it was.
    EXPECT_EQ(selectedRows(), std::vector<int>{3});
}

TEST_F(RankingScreen, HeaderClickSortsTheRanking)
{
    ASSERT_NO_FATAL_FAILURE(showKind(2));
    sim::TRankingScreen& r = *screen;
    TStringGrid* g = r.SMRankingGrid;
    ASSERT_GE(g->RowCount(), 4);
    // Reads a column from top to bottom as numbers. Text that isn't a number would come out as 0,
    // so use it for numeric columns only.
    const auto column = [g](int col) {
        std::vector<double> v;
        for (int row = 1; row < g->RowCount(); ++row)
            v.push_back(g->Cell(col, row).trimmed().toDouble());
        return v;
    };
    // A heading click is ignored while the sort guard is set, so this waits for the guard to lapse
    // before clicking. The ASSERT leaves only the lambda, which is why its calls are wrapped.
    const auto header = [&](int col) {
        ASSERT_TRUE(pumpUntil([&] { return !r.SortGuardSet(); }, 5000));
        ClickAt(g->viewport(), cellPoint(col, 0));
    };
    // 勝ち回数: ▼ first, then ▲; the file's mark on 勝率 goes.
    const int col = 12;
    ASSERT_NO_FATAL_FAILURE(header(col));
    EXPECT_EQ(r.SortMarks(2)[col], 2);
    EXPECT_EQ(r.SortMarks(2)[7], 0);
    auto v = column(col);
    // Sorted when read from the end means never rising from top to bottom; equal neighbours are
    // allowed, as many stocks may share a count.
    EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend()));
    // After a sort the selection is row 1 alone.
    EXPECT_EQ(selectedRows(), std::vector<int>{1});
    // Within the guard's second a click does nothing.
    ClickAt(g->viewport(), cellPoint(col, 0));
    EXPECT_EQ(r.SortMarks(2)[col], 2);
    ASSERT_NO_FATAL_FAILURE(header(col));
    EXPECT_EQ(r.SortMarks(2)[col], 1);
    v = column(col);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    // The rows follow the records in their new order, so the hand-offs name the stocks shown.
    EXPECT_TRUE(std::is_sorted(r.List().RecordOf.begin(), r.List().RecordOf.end()));
    // RecordOf still rises although the order on screen was reversed, so the sort moved the
    // records themselves and rebuilt the index. Row 1 has to show the record its index names.
    EXPECT_EQ(g->Cell(1, 1), QStringLiteral(" ") + codeOfRecord(r.List().RecordOf[0]));
    // A column of one text keeps the order and the marks.
    bool uniform = false;
    // Which of these columns has the same text throughout depends on the server's data, so both
    // are tried and a mixed one is skipped.
    for (int c : {18, 20}) {
        QStringList texts;
        for (int row = 1; row < g->RowCount(); ++row)
            texts << g->Cell(c, row);
        // Finds the first two neighbours that differ. Reaching the end means that all texts are
        // equal.
        if (std::adjacent_find(texts.begin(), texts.end(), std::not_equal_to<>()) != texts.end())
            continue;
        uniform = true;
        ASSERT_NO_FATAL_FAILURE(header(c));
        // The clicked column gets no mark and column 12 keeps its ▲ from the sort before.
        EXPECT_EQ(r.SortMarks(2)[c], 0);
        EXPECT_EQ(r.SortMarks(2)[col], 1);
    }
    EXPECT_TRUE(uniform) << "the server's stocks share one trading unit";
}

TEST_F(RankingScreen, HeaderClickSortsARankingOfTwoRows)
{
    // The server's ranking cut down to its first two records: the second row is the last one.
    screen->Download = [this](const QString& name) {
        // The real download runs first, so the cut works on a genuine file. Failures and files
        // other than rankings pass through unchanged.
        const int rc = viewer::DownloadDataFile(conn, name);
        if (rc != 0 || !name.startsWith(QStringLiteral("SIMRK")))
            return rc;
        QFile f(QDir(data.path()).filePath(name));
        if (!f.open(QIODevice::ReadWrite))
            return rc;
        QByteArray bytes = f.readAll();
        // The file is cut to three blocks of 256 bytes, the head and two records, 768 bytes in
        // all. The first four bytes hold the count, lowest byte first, so they become 2, 0, 0, 0
        // to agree with the shortened file.
        if (bytes.size() >= 3 * 256) {
            bytes.truncate(3 * 256);
            bytes[0] = 2;
            bytes[1] = bytes[2] = bytes[3] = 0;
            // Emptying the file also takes the position, which readAll left at the end, back to
            // the start, so the write begins at byte 0.
            f.resize(0);
            f.write(bytes);
        }
        return rc;
    };
    ASSERT_NO_FATAL_FAILURE(showKind(1));
    sim::TRankingScreen& r = *screen;
    TStringGrid* g = r.SMRankingGrid;
    ASSERT_EQ(g->RowCount(), 3);
    const QString first = g->Cell(1, 1), second = g->Cell(1, 2);
    // With equal codes either order would pass the comparisons below.
    ASSERT_NE(first, second);
    const int col = 1; // コード
    ClickAt(g->viewport(), cellPoint(col, 0));
    EXPECT_EQ(r.SortMarks(1)[col], 2);
    // The first click sorts downwards, so the greater code text comes first. Both cells carry the
    // same leading space, so comparing the texts compares the codes.
    EXPECT_EQ(g->Cell(1, 1), std::max(first, second));
    EXPECT_EQ(g->Cell(1, 2), std::min(first, second));
    // The second click would be ignored while the guard of the first is still set.
    ASSERT_TRUE(pumpUntil([&] { return !r.SortGuardSet(); }, 5000));
    ClickAt(g->viewport(), cellPoint(col, 0));
    EXPECT_EQ(r.SortMarks(1)[col], 1);
    EXPECT_EQ(g->Cell(1, 1), std::min(first, second));
}

TEST_F(RankingScreen, HandOffsNameTheRecordsOfTheRowsShown)
{
    ASSERT_NO_FATAL_FAILURE(showKind(2));
    // The strictest choice hides records, so rows and records part.
    for (int choice = 1; choice <= 8; ++choice) {
        // Home followed by a number of Down presses selects the entry at that index, and Down on
        // the last entry stays there. The choice is made by keys so that the screen reacts as it
        // does to a user.
        QTest::keyClick(screen->HaniCBB, Qt::Key_Home);
        for (int k = 0; k < choice; ++k)
            QTest::keyClick(screen->HaniCBB, Qt::Key_Down);
        const auto& idx = screen->List().RecordOf;
        bool parted = false;
        // The filter shows when a row's record is no longer its own position. With RecordOf {0, 2,
        // 3}, the second row shows record 2, so using the row number as a record index would name
        // the wrong stock.
        for (size_t r = 0; r < idx.size(); ++r)
            parted = parted || idx[r] != static_cast<int>(r);
        // Two rows are the least that lets the test select a first and a different last row.
        if (parted && idx.size() >= 2)
            break;
    }
    // A copy this time, so the expectations below keep the mapping from which the rows are picked.
    const auto idx = screen->List().RecordOf;
    ASSERT_GE(idx.size(), 2u);
    const int rows = static_cast<int>(idx.size());
    main = std::make_unique<MainProgram>(data.path());
    ASSERT_TRUE(main->registered);
    qv::TQVMainFrame& f = *main->frame;
    // A list entry is the code followed directly by the market digit: code 7203 with digit 1 gives
    // "72031".
    const auto entry = [this](int record) {
        const SignalRankingRecord& r = screen->Records()[static_cast<size_t>(record)];
        return codeOfRecord(record) + QString::number(HandOffMarketDigit(r.MarketDigit()));
    };
    clickRow(1);
    clickRow(rows, Qt::ControlModifier);
    menu(1, screen->ChartItems[2]);
    // The first selected row's stock, daily, with the two selected rows as the list to step through.
    const SignalRankingRecord& first = screen->Records()[static_cast<size_t>(idx[0])];
    EXPECT_GE(main->chartSearches, 1);
    // Baseline for the last hand-off, which must cause at least one search more than this.
    const int searches = main->chartSearches;
    EXPECT_EQ(f.ChartCode().CodeNo, first.CodeNumber());
    EXPECT_EQ(f.ChartCode().Kind, 2);
    EXPECT_EQ(f.ChartCodeSteps().List.Codes, (QStringList{entry(idx[0]), entry(idx[static_cast<size_t>(rows - 1)])}));
    QFile cod(QDir(data.path()).filePath(QStringLiteral("QVRES002.COD")));
    ASSERT_TRUE(cod.open(QIODevice::ReadOnly));
    // The list file opens with a version text, the date from ServerDate and the kind's title in
    // Shift-JIS, ended by a carriage return and line feed.
    EXPECT_TRUE(cod.readAll().startsWith("V0104 20240105" + toSjis(QStringLiteral("本日の売りサイン銘柄")) + "\r\n"));
    cod.close();
    // The company page shows the current row, the board the selected rows.
    menu(rows, screen->CompanyItem);
    EXPECT_GE(main->companySearches, 1);
    // The menu was opened on the last selected row, which makes that row the current one, so its
    // code is expected and not that of the first.
    EXPECT_EQ(f.BoardLists->CodeEdit4->text(), codeOfRecord(idx[static_cast<size_t>(rows - 1)]));
    // A board request may still be running from an earlier step; the next hand-off starts only
    // after it has ended.
    ASSERT_TRUE(pumpUntil([] { return !BoardBusy; }, 15000));
    menu(1, screen->BoardItems[0]);
    // An ASSERT, since the two entries are indexed next.
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 2u);
    EXPECT_EQ(ReplyTables().BoardCodes[0].Code, codeOfRecord(idx[0]));
    EXPECT_EQ(ReplyTables().BoardCodes[1].Code, codeOfRecord(idx[static_cast<size_t>(rows - 1)]));
    EXPECT_EQ(f.CurrentViewNo(), 0);
    // "一覧表示": the same stocks in the list table.
    ASSERT_TRUE(pumpUntil([] { return !BoardBusy; }, 15000));
    // Emptied so that the two entries found afterwards must come from this hand-off and not from
    // the one before.
    ReplyTables().BoardCodes.clear();
    menu(1, screen->BoardItems[1]);
    EXPECT_EQ(ReplyTables().BoardCodes.size(), 2u);
    EXPECT_EQ(f.CurrentViewNo(), 1);
    // A list file that cannot be written: the IO error, and the chart takes the one stock with
    // no list, keeping the list it had.
    QDir(data.path()).remove(QStringLiteral("QVRES002.COD"));
    // A folder with the name of the list file makes opening that file for writing fail.
    QDir(data.path()).mkdir(QStringLiteral("QVRES002.COD"));
    messages.clear();
    clickRow(2);
    f.QVSearch4->setEnabled(true);
    menu(2, screen->ChartItems[3]);
    EXPECT_GT(main->chartSearches, searches);
    EXPECT_EQ(f.ChartCode().Kind, 3);
    EXPECT_EQ(f.ChartCode().CodeNo, screen->Records()[static_cast<size_t>(idx[1])].CodeNumber());
    // The two entries are those of the first chart hand-off. The chart now shows the stock of row
    // 2, but the list to step through is unchanged.
    EXPECT_EQ(f.ChartCodeSteps().List.Codes.size(), 2);
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("ＩＯエラー|書き込みモードオープンに失敗しました")));
    EXPECT_TRUE(main->reports.isEmpty()) << main->reports.join(u'\n').toStdString();
}

TEST_F(RankingScreen, TiedRowsHandOffTheStocksTheirRowsShow)
{
    ASSERT_NO_FATAL_FAILURE(showKind(2));
    TStringGrid* g = screen->SMRankingGrid;
    // 勝率 sorted the other way: its runs of equal rates are where two orders could part.
    ClickAt(g->viewport(), cellPoint(7, 0));
    // The file arrives sorted by falling win rate, so a single click turns the mark of column 7 to
    // ▲.
    ASSERT_EQ(screen->SortMarks(2)[7], 1);
    const int rows = g->RowCount() - 1;
    std::vector<int> tied;
    // Takes the first run of equal rates and widens the pair to the run's last row. With rates 55,
    // 60, 60, 60, 70 in rows 1 to 5, it ends as {2, 4}. The last grid row is left out because it
    // is picked separately.
    for (int r = 1; r < rows && tied.empty(); ++r)
        for (int s = r + 1; s < rows && g->Cell(7, s) == g->Cell(7, r); ++s)
            tied = {r, s};
    ASSERT_EQ(tied.size(), 2u) << "the ranking has two rows of one win rate";
    // Makes sure the last pick needs scrolling, so that a click on a scrolled grid is covered too.
    ASSERT_FALSE(rowInView(rows)) << "the ranking has more rows than the grid shows";
    main = std::make_unique<MainProgram>(data.path());
    ASSERT_TRUE(main->registered);
    // Read from the cell and not through the record index, so the hand-offs are compared with what
    // the user sees.
    const auto code = [g](int row) { return g->Cell(1, row).trimmed(); };
    // Two tied rows and the last one, which lies below the fold.
    const std::vector<int> picked{tied[0], tied[1], rows};
    clickRow(picked[0]);
    clickRow(picked[1], Qt::ControlModifier);
    clickRow(picked[2], Qt::ControlModifier);
    menu(picked[0], screen->ChartItems[2]);
    EXPECT_EQ(main->frame->ChartCode().CodeNo, code(picked[0]).toInt());
    ASSERT_EQ(main->frame->ChartCodeSteps().List.Codes.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(main->frame->ChartCodeSteps().List.Codes[i].startsWith(code(picked[static_cast<size_t>(i)]))) << i;
    ASSERT_TRUE(pumpUntil([] { return !BoardBusy; }, 15000));
    // Opened on the second pick, yet the board must receive the stocks in row order and not with
    // the current row first.
    menu(picked[1], screen->BoardItems[0]);
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ReplyTables().BoardCodes[i].Code, code(picked[i])) << i;
}

TEST_F(RankingScreen, NewChartWindowIsAwaitedAndBroughtToTheFront)
{
    ASSERT_NO_FATAL_FAILURE(showKind(1));
    // Without the main program nothing is awaited.
    clickRow(1);
    menu(1, screen->ChartItems[11]);
    // With no main program registered on the bus there is no chart window whose id could be kept.
    EXPECT_TRUE(screen->FrontedChartWindow().isEmpty());
    main = std::make_unique<MainProgram>(data.path());
    ASSERT_TRUE(main->registered);
    clickRow(1);
    const SignalRankingRecord& r = screen->Records()[static_cast<size_t>(screen->List().RecordOf[0])];
    menu(1, screen->ChartItems[11]);
    ASSERT_EQ(main->frame->ChartWindowCount(), 1);
    QWidget* chart = nullptr;
    // The chart window is a top-level widget of this same process, so it can be found by object
    // name; hidden ones are passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("TRirarForm") && !w->isHidden())
            chart = w;
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->windowTitle().contains(QString::number(r.CodeNumber())));
    auto* endpoint = chart->findChild<BusEndpoint*>();
    ASSERT_NE(endpoint, nullptr);
    // The screen knows the window only by its id on the bus, so this is compared with the endpoint
    // that belongs to the chart.
    EXPECT_EQ(screen->FrontedChartWindow(), endpoint->Id());
    // The main program's own window is not the one fronted, and this program's is never sent to.
    EXPECT_EQ(main->chartSearches, 0);
}

TEST_F(RankingScreen, SelectedRowsAreRegisteredIntoAStockList)
{
    ASSERT_NO_FATAL_FAILURE(showKind(5));
    const auto idx = screen->List().RecordOf;
    ASSERT_GE(idx.size(), 3u);
    clickRow(2);
    clickRow(3, Qt::ControlModifier);
    QStringList layout;
    QPoint shownAt;
    int rounds = 0;
    // The registration window is modal and holds up the code that opened it. The timer keeps
    // firing in its event loop and answers it from there, so it must be started before the menu
    // item is chosen.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TStockListForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        // 200 rounds of 20 ms are about four seconds. After that the window is closed by force, so
        // the test fails instead of hanging.
        if (++rounds > 200) {
            ADD_FAILURE() << "registration window not answered";
            f->done(2);
        }
        // Noted on each round before the save is clicked, so it ends as the position the window
        // had when it closed, which the settings must remember.
        shownAt = f->pos();
        layout = testsupport::LayoutProblems(f, {{}, {{QStringLiteral("AddRegListGrid"), 2}}});
        const TRect c = f->AddRegListGrid->CellRect(1, 1);
        ClickAt(f->AddRegListGrid->viewport(), QPoint((c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2));
        ClickControl(f->SaveBtn);
    });
    watch.start();
    testsupport::JapaneseUiFont font;
    menu(2, screen->RegisterItem);
    // The list file appearing in the data folder is the sign that the registration went through.
    ASSERT_TRUE(
        pumpUntil([&] { return QFile::exists(QDir(data.path()).filePath(QStringLiteral("QVREG001.COD"))); }, 10000));
    watch.stop();
    EXPECT_TRUE(layout.isEmpty()) << layout.join(u'\n').toStdString();
    QFile f(QDir(data.path()).filePath(QStringLiteral("QVREG001.COD")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(toSjis(QStringLiteral("勝率の高い買いサイン待ち銘柄"))));
    QByteArray entries;
    // Grid rows 2 and 3 are entries 1 and 2 of the index, since the heading takes row 0.
    for (size_t r : {1u, 2u}) {
        const SignalRankingRecord& rec = screen->Records()[static_cast<size_t>(idx[r])];
        entries += toSjis(codeOfRecord(idx[r])) + QByteArray::number(HandOffMarketDigit(rec.MarketDigit()));
    }
    // The entries stand directly after one another, so one search for the joined bytes checks
    // content and order together.
    EXPECT_TRUE(bytes.contains(entries)) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains(toSjis(codeOfRecord(idx[0])))) << "only the selected rows";
    EXPECT_EQ(settings.KekAddFormTop, shownAt.y());
    EXPECT_EQ(settings.KekAddFormLeft, shownAt.x());
}

TEST_F(RankingScreen, HomePageOfTheCurrentRow)
{
    ASSERT_NO_FATAL_FAILURE(showKind(1));
    const auto idx = screen->List().RecordOf;
    ASSERT_GE(idx.size(), 2u);
    QFile hp(QDir(data.path()).filePath(QStringLiteral("HOMEPAGE.DAT")));
    ASSERT_TRUE(hp.open(QIODevice::WriteOnly));
    // One line with code, comma and address. Only the stock of row 2 is listed, so row 1 serves
    // below as the one without a home page.
    hp.write(toSjis(codeOfRecord(idx[1])) + ",http://127.0.0.1/company\r\n");
    hp.close();
    // The folder has to be set before the file is opened, as OpenHomepageFile takes no path.
    SetHomepageFolder(data.path());
    ASSERT_TRUE(OpenHomepageFile());
    QStringList opened;
    // Records the address instead of opening a browser, and reports success.
    screen->OpenUrl = [&](const QString& url) {
        opened << url;
        return true;
    };
    clickRow(2);
    menu(2, screen->HomePageItem);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1/company")});
    // A row without a home page leaves the item off.
    clickRow(1);
    clickRow(1, {}, Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return screen->PopupMenu2->isVisible(); }, 5000));
    EXPECT_FALSE(screen->HomePageItem->isEnabled());
    QTest::keyClick(screen->PopupMenu2, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([this] { return !screen->PopupMenu2->isVisible(); }, 5000));
    // The home page file is opened for the whole program and not for this screen, so it is closed
    // here before its temporary folder is removed.
    CloseHomepageFile();
}

TEST_F(RankingScreen, DamagedFileIsReportedDeletedAndDisablesHandOffs)
{
    ASSERT_EQ(server->control(QStringLiteral("rankingfile 4 damaged")), QStringLiteral("OK"));
    ASSERT_NO_FATAL_FAILURE(showKind(4));
    // The server is set back as soon as the damaged copy has been fetched, so the second choice of
    // this kind at the end downloads a whole file.
    ASSERT_EQ(server->control(QStringLiteral("rankingfile 4 whole")), QStringLiteral("OK"));
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("ファイルリードエラー|の読み込みに失敗しました")));
    // This is the title of a question, which the fixture answers with yes; the file is then gone
    // from the data folder.
    EXPECT_TRUE(messages.contains(QStringLiteral("確認")));
    EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("SIMRK004.DAT"))));
    // The head still gives the full count, but one record fewer could be read. The rows that were
    // read stay listed while the hand-offs are off.
    EXPECT_EQ(static_cast<int>(screen->Records().size()), screen->Head().Count - 1);
    EXPECT_FALSE(screen->HandOffsEnabled());
    clickRow(1, {}, Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return screen->PopupMenu2->isVisible(); }, 5000));
    EXPECT_FALSE(screen->ChartItems[2]->isEnabled());
    EXPECT_FALSE(screen->BoardItems[0]->isEnabled());
    // Closes the menu without choosing an item, so it doesn't stay open over the clicks that
    // follow.
    QTest::keyClick(screen->PopupMenu2, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([this] { return !screen->PopupMenu2->isVisible(); }, 5000));
    EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("QVRES004.COD"))));
    // Chosen again, the file is whole.
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(showKind(4));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(screen->HandOffsEnabled());
}

TEST_F(RankingScreen, MoveConfirmationAskedWhileAResultShows)
{
    testsupport::JapaneseUiFont font;
    bool resultShown = true;
    int left = 0;
    // Starts from job 0, before a result is reported, so no question comes up here and the job
    // stays known for the check after "いいえ".
    ClickControl(screen->JobButtons[0]);
    ASSERT_EQ(screen->CurrentKind(), 0);
    // Stands in for the result view: while it returns true, changing the job has to ask first.
    screen->ResultOnScreen = [&] { return resultShown; };
    screen->LeaveResult = [&] { ++left; };
    QStringList problems;
    int round = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TIntroForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        if (++round > 200) { // a dialog that cannot be answered fails instead of hanging
            ADD_FAILURE() << "move confirmation not answered";
            f->done(7);
        }
        // The checks and the answer belong to the first round. A second round would mean that the
        // window stayed open after its button was clicked.
        if (round == 1) {
            problems = testsupport::LayoutProblems(f);
            EXPECT_TRUE(f->CheckBox1->isChecked());
            EXPECT_EQ(f->size(), QSize(468, 267));
            EXPECT_TRUE(f->Icon->isVisible());
            // Both positions are taken relative to the dialog, as the two may have different
            // parents: the icon lies left of the title.
            EXPECT_LT(f->Icon->mapTo(f, QPoint()).x(), f->TitleLabel()->mapTo(f, QPoint()).x());
            ClickControl(f->CheckBox1); // cleared: asked no more
            ClickControl(f->NoButton);
        }
    });
    watch.start();
    // The click opens the modal question and returns after the timer has answered it, so the
    // results can be checked directly afterwards.
    ClickControl(screen->JobButtons[1]);
    watch.stop();
    EXPECT_EQ(problems, QStringList());
    EXPECT_EQ(round, 1);
    EXPECT_EQ(screen->CurrentKind(), 0); // "いいえ": the job stays
    // Clearing the box counts even though the answer was "いいえ": later moves are not asked about,
    // and IntroductionOff makes the save store that choice.
    EXPECT_EQ(settings.Introduction, 0);
    EXPECT_TRUE(settings.IntroductionOff);
    EXPECT_EQ(left, 0);
    // No more asking: the switch steps back from the result.
    ClickControl(screen->JobButtons[1]);
    EXPECT_EQ(screen->CurrentKind(), 1);
    // LeaveResult runs once for the move that was made, not for the one that was refused.
    EXPECT_EQ(left, 1);
}

TEST_F(RankingScreen, LinkLabelColoursFollowTheMouse)
{
    TURLLabel* l = screen->JobLabels[1];
    ClickControl(screen->JobButtons[1]);
    l->Tag = 0; // a release inside shows no kind
    l->SetFontColor(clWhite);
    // Each case gives whether hot tracking is on, where the button is released, the colour while
    // pressed and the colour after a release outside.
    struct Case {
        bool hot;
        QPoint release;
        TColor pressed, after;
    } cases[] = {{true, QPoint(2, 2), 0x0000FF, 0xFFFF00},
                 {true, QPoint(-50, -50), 0x0000FF, clWhite},
                 {false, QPoint(2, 2), clWhite, clWhite}};
    for (const Case& k : cases) {
        l->SetHotTrack(k.hot);
        l->SetFontColor(clWhite);
        QTest::mouseMove(l, QPoint(3, 3));
        // Enter is sent straight to the label, so the hot colour doesn't depend on the window
        // system reporting the mouse.
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), l->mapToGlobal(QPointF(3, 3)));
        QApplication::sendEvent(l, &enter);
        EXPECT_EQ(l->FontColor(), k.hot ? TColor(0xFFFF00) : clWhite);
        testsupport::Press(l, QPoint(3, 3));
        EXPECT_EQ(l->FontColor(), k.pressed);
        testsupport::Release(l, k.release);
        QApplication::processEvents();
        // The negative release point lies outside the label, where the pressed colour must go back
        // to the plain one.
        if (k.release.x() < 0) {
            EXPECT_EQ(l->FontColor(), k.after);
        }
        // Ends the hover, so the next case starts with the mouse outside the label.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(l, &leave);
    }
    EXPECT_EQ(HelpPageAnchor(7), QStringLiteral("#rule"));
    EXPECT_EQ(TechnicalPageUrl(QStringLiteral("https://example.jp/quorvel"), 1),
              QStringLiteral("https://example.jp/quorvel/qvpara/technical.html#20"));
    EXPECT_TRUE(HelpPageAnchor(10).isEmpty());
}

TEST_F(RankingScreen, CsvAndPrintOfTheGrid)
{
    ASSERT_NO_FATAL_FAILURE(showKind(1));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("rank.csv"));
    QString title, proposed;
    // Takes the place of the file dialog and notes the title and the name proposed to the user.
    screen->ChooseCsvFile = [&](const QString& t, const QString& p, const QString&) {
        title = t, proposed = p;
        return path;
    };
    menu(1, screen->CsvItem);
    EXPECT_EQ(title, QStringLiteral("分析結果の保存"));
    EXPECT_EQ(proposed, QStringLiteral("シミュレーションランキング "));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Each grid row, heading included, ends in a line feed, so the split leaves one empty piece at
    // the end: three rows would give four pieces.
    ASSERT_EQ(lines.size(), screen->SMRankingGrid->RowCount() + 1);
    EXPECT_TRUE(lines[0].startsWith(toSjis(QStringLiteral("\"市場\",\"コード\","))));
    // The last field is followed by a comma like the others, and the carriage return stays because
    // the split is at the line feed.
    EXPECT_TRUE(lines[0].endsWith(toSjis(QStringLiteral("\"売りタイミング\",\r"))));
    EXPECT_EQ(settings.BBCsvInitialDir, out.path());
    // Into a folder that is gone: the IO error, the remembered folder kept.
    messages.clear();
    screen->ChooseCsvFile = [&](const QString&, const QString&, const QString&) {
        return out.filePath(QStringLiteral("gone/rank.csv"));
    };
    menu(1, screen->CsvItem);
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("ＩＯエラー")));
    EXPECT_EQ(settings.BBCsvInitialDir, out.path());
    // Through the dialog, a name typed without ".csv" where that file is: asked before it is
    // replaced; "いいえ" keeps it.
    screen->ChooseCsvFile = nullptr;
    {
        // The block closes the file, so "kept" is on disk before the export looks for an existing
        // file.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("kept");
    }
    bool asked = false;
    // Both answers are prepared before the menu opens the dialog. The inner one is set up before
    // Return is pressed, because that key brings up the question about replacing the file.
    testsupport::onModal<QFileDialog>([&](QFileDialog* d) {
        testsupport::onModal<QMessageBox>(
            [&, d](QMessageBox* q) {
                asked = true;
                QTest::keyClick(q, Qt::Key_Escape);
                // Deferred to the event loop, so the question has closed before the file dialog
                // gets its own Escape. With the dialog as context, the call is dropped if the
                // dialog is already gone.
                QTimer::singleShot(0, d, [d] { QTest::keyClick(d, Qt::Key_Escape); });
            },
            d);
        // This is the name Qt's own file dialog gives its input line, so the search needs that
        // dialog and not the platform's native one.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Selects the proposed name so that the typing replaces it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("rank"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    menu(1, screen->CsvItem);
    ASSERT_TRUE(testsupport::pumpUntil([] { return !QApplication::activeModalWidget(); }, 20000));
    EXPECT_TRUE(asked);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("kept"));
    }

    const QString pdf = out.filePath(QStringLiteral("rank.pdf"));
    // The widths before printing; the check after it makes sure that the print leaves the grid's
    // columns as the user had them.
    std::vector<int> widths;
    for (int c = 0; c < screen->SMRankingGrid->ColCount(); ++c)
        widths.push_back(screen->SMRankingGrid->ColWidths(c));
    // Sends the output to a PDF file instead of a device. The printer object is shared by the
    // program, so the name is cleared again below.
    Printer().SetOutputFileName(pdf);
    QString printTitle;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TPrnGridForm*>(QApplication::activeModalWidget());
        // The title, once noted, also serves as the flag that the dialog was answered, so the
        // print button isn't clicked again on later ticks.
        if (!d || !printTitle.isEmpty())
            return;
        printTitle = d->windowTitle();
        ClickControl(d->PrintButton());
    });
    watch.start();
    menu(1, screen->PrintItem);
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(pdf); }, 20000));
    watch.stop();
    Printer().SetOutputFileName(QString());
    for (int c = 0; c < screen->SMRankingGrid->ColCount(); ++c)
        EXPECT_EQ(screen->SMRankingGrid->ColWidths(c), widths[static_cast<size_t>(c)]) << c;
    EXPECT_FALSE(screen->PrintingPanel5->isVisible());
}
