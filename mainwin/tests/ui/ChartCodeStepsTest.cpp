// The next and back buttons of the chart view and the company page over the main window's chart
// code list, the code-list window following them, and the function keys that reach them.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/StandInScreens.h"
#include "mainwin/tests/ui/UiTestApp.h"
#include "chart/model/EngineState.h"

#include "core/protocol/QVSockTables.h"
#include "core/ui/BoardServices.h"
#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/engine/KeyAssign.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVCodeList.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/ShortcutDispatcher.h"
#include "platform/threads/ReceiveThread.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace {

using namespace mainshelltest;

// Puts the process-wide tables that the tests share back to a known start, so call it before the
// main window is built. The window's construction loads the key assignment from the data folder
// named here, which is why tests that set a key directly do so after the window exists.
void freshSettings()
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    ReplyTables().CodeNameCount = 1; // the names are there
    KeyAssignTable = EmptyKeyTable();
}

// Builds entries in the list's own form, a four-digit number followed by a market digit. codes(3)
// gives 13011, 13021 and 13031, so the entry at position p is number 1300 + p on market 1.
QStringList codes(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::number(1301 + i) + QStringLiteral("1");
    return out;
}

TEST(ChartCodeStepping, ChartButtonsStepWithoutWrappingAndTheOpenWindowFollows)
{
    freshSettings();
    TQVMainFrame f;
    f.SetClosing(true);
    f.MainMenuButtonClick(TViewNo::Chart);
    TChartCodeSteps steps = f.ChartCodeSteps();
    steps.List.Codes = codes(20);
    // Pos counts from 1, while the rows of the list window count from 0; the checks below differ
    // by one for that reason.
    steps.List.Pos = 1;
    // Only the back flag is off, as fits the first of twenty entries. The step buttons go by these
    // flags, so they have to agree with Pos when a test sets the list by hand.
    steps.Chart = {true, false, true};
    f.SetChartCodeSteps(steps);
    QStringList shown;
    standin::Chart chart(f);
    // Records number and market at the moment of each request, so the size of the list is the
    // number of chart requests and its last entry is the stock shown.
    chart.search = [&] { shown << f.ChartCode().Text + QString::number(f.ChartCode().Market); };

    f.CodeListSBClick();
    TCodeListForm* list = CodeListForm();
    ASSERT_NE(list, nullptr);
    pumpUntil([&] { return list->isVisible(); }, 1000);

    // The argument 1 steps back and 0 steps forward.
    f.CodeNextSBClick(1);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 1) << "the back button is disabled on the first entry";
    EXPECT_TRUE(shown.isEmpty());

    // Thirteen steps from entry 1 end at entry 14, which is number 1314 on market 1 and so is
    // recorded as 13141. The list window marks row 13 for it.
    for (int i = 0; i < 13; ++i)
        f.CodeNextSBClick(0);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 14);
    EXPECT_EQ(shown.last(), QStringLiteral("13141"));
    EXPECT_TRUE(f.ChartCodeSteps().Chart.Back);
    EXPECT_EQ(list->ListBox1->currentRow(), 13);
    // Row 13 is the fourteenth line and still fits without scrolling; the next step selects row 14
    // and has to move the list by one line.
    EXPECT_EQ(list->ListBox1->verticalScrollBar()->value(), 0);
    f.CodeNextSBClick(0);
    EXPECT_EQ(list->ListBox1->currentRow(), 14);
    EXPECT_EQ(list->ListBox1->verticalScrollBar()->value(), 1) << "the fifteenth visible line scrolls one down";

    // Ends only when the step onto the last entry clears the next flag, so the loop also relies on
    // that flag being kept up to date.
    while (f.ChartCodeSteps().Chart.Next)
        f.CodeNextSBClick(0);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 20);
    // Keeping the count shows that the refused click neither moves the position nor sends the same
    // chart request again.
    const int requests = int(shown.size());
    f.CodeNextSBClick(0);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 20) << "no wrap to the first entry";
    EXPECT_EQ(shown.size(), requests);

    // The disabled search button is the sign of a running request. The same back click is ignored
    // now and works once the button is enabled again, so nothing is queued in between.
    f.QVSearch4->setEnabled(false); // a chart request runs
    f.CodeNextSBClick(1);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 20);
    f.QVSearch4->setEnabled(true);
    f.CodeNextSBClick(1);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 19);
    EXPECT_TRUE(f.ChartCodeSteps().Chart.Next);
    EXPECT_EQ(list->ListBox1->currentRow(), 18);
    EXPECT_EQ(shown.last(), QStringLiteral("13191"));
    for (const QString& e : RegInfo.HisCodeEx[HistChart])
        EXPECT_TRUE(e.isEmpty()) << "stepping records no history";
    list->close();

    // A derivative's entry carries its number blank-padded.
    steps = f.ChartCodeSteps();
    // The last character is the market and the four before it are the number. " 8517" therefore
    // splits into 851 and market 7, and the shown text gets a leading zero in place of the blank.
    steps.List.Codes = {QStringLiteral("72031"), QStringLiteral(" 8517")};
    steps.List.Pos = 1;
    steps.Chart.Next = true;
    f.SetChartCodeSteps(steps);
    f.CodeNextSBClick(0);
    EXPECT_EQ(f.ChartCode().Text, QStringLiteral("0851"));
    EXPECT_EQ(f.ChartCode().CodeNo, 851);
    EXPECT_EQ(f.ChartCode().Market, 7);
}

TEST(ChartCodeStepping, CompanyStepsAndListChoicesRunTheCompanyEntryWithoutHistory)
{
    freshSettings();
    TQVMainFrame f;
    f.SetClosing(true);
    f.MainMenuButtonClick(TViewNo::Company);
    TChartCodeSteps steps = f.ChartCodeSteps();
    // Position 2 is 13013, so one step forward lands on 99846, the last entry, where next goes off
    // and back stays on.
    steps.List.Codes = {QStringLiteral("72031"), QStringLiteral("13013"), QStringLiteral("99846")};
    steps.List.Pos = 2;
    steps.Company = {true, true, true};
    f.SetChartCodeSteps(steps);
    QStringList requested;
    standin::Company company(f);
    // Collects the code text of each company request, which lets one comparison check both the
    // code and how many requests were made.
    company.search = [&] { requested << f.CompanyCodeText(); };

    // The company page has its own search button as the busy sign, separate from the chart's.
    f.QVSearch6->setEnabled(false);
    f.CodeNextCIClick(0);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 2) << "nothing while the company request runs";
    f.QVSearch6->setEnabled(true);
    f.CodeNextCIClick(0);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 3);
    EXPECT_FALSE(f.ChartCodeSteps().Company.Next);
    EXPECT_TRUE(f.ChartCodeSteps().Company.Back);
    // A single element proves that the click made during the running request sent nothing. The
    // market digit 6 of the entry is not part of the company code.
    EXPECT_EQ(requested, QStringList{QStringLiteral("9984")});
    EXPECT_EQ(f.BoardLists->CodeEdit4->text(), QStringLiteral("9984"));

    // Choosing a line in the code-list window goes through the same entry.
    f.CodeListSBClick();
    TCodeListForm* list = CodeListForm();
    ASSERT_NE(list, nullptr);
    // Row 0 of the window is position 1 of the list, so the choice must turn back off and next on
    // again.
    list->ListBox1->setCurrentRow(0);
    // The key handler is called directly, so the choice has been carried out when the call returns
    // and no waiting is needed.
    list->ListBox1KeyPress(Qt::Key_Return);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 1);
    EXPECT_EQ(requested.last(), QStringLiteral("7203"));
    EXPECT_EQ(f.CompanyCodeNo(), 7203);
    EXPECT_TRUE(f.ChartCodeSteps().Company.Next);
    EXPECT_FALSE(f.ChartCodeSteps().Company.Back);
    for (const QString& e : RegInfo.HisCodeEx[HistCompany])
        EXPECT_TRUE(e.isEmpty()) << "neither path records the code";
    list->close();
}

TEST(ChartCodeStepping, FunctionKeysFromTheSavedAssignmentReachTheStepButtonsAndTheAutoUpdateBoxes)
{
    freshSettings();
    // Filled apart from the global table and written to disk, so the comparison after construction
    // can succeed only if the window read the file.
    TKeyAssignTable saved = EmptyKeyTable();
    // The first number is the function key and the second the modifier: 0 for none, 1 for Shift
    // and, in a later test, 2 for Ctrl.
    SetKeyAction(saved, 1, 1, {2, 13, 255, 255, 255}); // Shift+F1 次銘柄
    SetKeyAction(saved, 2, 0, {2, 14, 255, 255, 255}); // F2 前銘柄
    SetKeyAction(saved, 3, 0, {2, 5, 255, 255, 255});  // F3 chart 自動更新
    SetKeyAction(saved, 4, 0, {4, 1, 255, 255, 255});  // F4 ranking 自動更新
    const QString keyFile = RegInfo.INSTALLDATADIR + QStringLiteral("/") + QLatin1String(kKeyFileName);
    // Asserted rather than expected, because without the file the window would have no keys and
    // each later check would fail for the wrong reason.
    ASSERT_TRUE(SaveKeyAssign(keyFile, saved));
    TQVMainFrame f; // loads the assignment
    // The data folder is shared by the tests, and a file left behind would be loaded by the next
    // window built over it.
    QFile::remove(keyFile);
    EXPECT_EQ(KeyAssignTable, saved);
    f.SetClosing(true);
    f.MainMenuButtonClick(TViewNo::Chart);
    TChartCodeSteps steps = f.ChartCodeSteps();
    steps.List.Codes = codes(3);
    steps.List.Pos = 1;
    steps.Chart.Next = steps.Chart.List = true;
    f.SetChartCodeSteps(steps);
    int searches = 0;
    standin::Chart chart(f);
    chart.search = [&] { ++searches; };
    // A key press is carried out by a timer and not inside the key event. The timer goes off once
    // the key is done or dropped, so wait for this after each press before checking anything; it
    // gives false after 15 seconds.
    const auto settled = [&] { return pumpUntil([&] { return !f.Shortcuts->ScutTimer.Enabled(); }, 15000); };

    uitest::pressKey(&f, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 2);
    // The second entry is 13021, and the shown text leaves out its market digit.
    EXPECT_EQ(f.ChartCode().Text, QStringLiteral("1302"));
    uitest::pressKey(&f, Qt::Key_F2, Qt::NoModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 1);
    uitest::pressKey(&f, Qt::Key_F2, Qt::NoModifier); // back is disabled on the first entry
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 1);
    // Two searches for three presses: one for the step forward, one for the step back and none for
    // the refused press on the first entry.
    EXPECT_EQ(searches, 2);

    // The starting states are read instead of assumed, so the checks ask for a flip and hold for
    // either default.
    const bool chartUpdate = f.AutoUpdate(TAutoUpdate::Chart), rankUpdate = f.AutoUpdate(TAutoUpdate::Ranking);
    uitest::pressKey(&f, Qt::Key_F3, Qt::NoModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.AutoUpdate(TAutoUpdate::Chart), !chartUpdate);
    uitest::pressKey(&f, Qt::Key_F4, Qt::NoModifier); // a ranking key in the chart view does nothing
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.AutoUpdate(TAutoUpdate::Ranking), rankUpdate);

    // The same F4 that was ignored in the chart view now flips the box, which shows that the view
    // at the time of the press decides.
    f.MainMenuButtonClick(TViewNo::Ranking);
    uitest::pressKey(&f, Qt::Key_F4, Qt::NoModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.AutoUpdate(TAutoUpdate::Ranking), !rankUpdate);
    uitest::pressKey(&f, Qt::Key_F1, Qt::ShiftModifier); // a chart key in the ranking view does nothing
    ASSERT_TRUE(settled());
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 1);
    EXPECT_EQ(f.AutoUpdate(TAutoUpdate::Chart), !chartUpdate);
}

// The stock a view has selected, as the quote views will report it.
struct SelectedStock : TBoardServices {
    // A number below 0 means that no stock is selected; SelectedViewStock then returns false,
    // although it has still written its outputs.
    int codeNo = -1, market = 0;
    QString code;
    int tableState = 255;
    int BoardListNo() const override { return 255; }
    int BoardCellCount() const override { return 0; }
    TBoardAlarmRow* BoardAlarm(int) override { return nullptr; }
    void MarkListAlarm(uint16_t, int, uint8_t, uint8_t) override {}
    void PlayAlarmSound() override {}
    int ListTableState() const override { return tableState; }
    bool SelectedViewStock(int& c, int& m, QString& t, QString&) override
    {
        c = codeNo;
        m = market;
        t = code;
        return codeNo >= 0;
    }
};

// The rows of the list views: row number -> row, and the rows whose selection flag is set; the
// same rows stand in for the list table, the ranking and the market status.
struct ListRows {
    // The views below hold this struct by reference, so a test can change rows, selection or mode
    // between cases without building the screens again.
    std::map<int, TChartCodeRow> rows;
    std::vector<int> selected;
    // Number of rows by list kind; a kind that is not entered counts as 0.
    std::map<int, int> counts;
    bool chartMode = false;
    std::vector<int32_t> indices;
};

// One template serves three screens that ask the same questions about their rows, and the market
// screen adds its chart mode on top.
template <class Screen>
struct ListRowsView : standin::Attached<Screen> {
    ListRowsView(TMainFrameLink& frame, const ListRows& rows) : standin::Attached<Screen>(frame), l(rows) {}
    // A reference, so the ListRows must be declared before the views and outlive them.
    const ListRows& l;
    std::vector<int> SelectedRows() const override { return l.selected; }
    int ListCount(int kind) const override { return l.counts.count(kind) ? l.counts.at(kind) : 0; }
    // An unknown row number gives an empty row rather than throwing from at().
    TChartCodeRow ListRow(int r) const override { return l.rows.count(r) ? l.rows.at(r) : TChartCodeRow{}; }
};

struct MarketRowsView : ListRowsView<TMarketScreen> {
    using ListRowsView::ListRowsView;
    bool MarketChartMode() const override { return l.chartMode; }
    std::vector<int32_t> MarketChartIndices() const override { return l.indices; }
};

TEST(ChartCodeStepping, FillingFromTheListViewsBySelection)
{
    freshSettings();
    ReplyTables().BoardCodes.clear();
    ReplyTables().Board225Codes.clear();
    TQVMainFrame f;
    f.SetClosing(true);
    ListRows rows;
    ListRowsView<TListTableScreen> listTable(f, rows);
    ListRowsView<TRankingScreen> ranking(f, rows);
    MarketRowsView market(f, rows);
    // The values are number, market, code text and a last value that is 1 for the derivative.
    // Market 12 comes out as digit 0, so 9984 becomes 99840, and 101 is filled with zeros to
    // 01010.
    rows.rows = {{1, {7203, 1, QStringLiteral("7203"), 0}},
                 {2, {101, 0, QStringLiteral("101"), 0}},
                 {3, {851, 7, QStringLiteral("0851"), 1}},
                 {4, {9984, 12, QStringLiteral("9984"), 0}},
                 {5, {0, 0, QString(), 0}}};
    // Kind 1 counts 4 rows and kind 3 counts 5. As the market-status list holds one row less than
    // its count, both end at row 4 and give the same list.
    rows.counts = {{1, 4}, {3, 5}};
    const QStringList before = {QStringLiteral("13011"), QStringLiteral("13021")};

    struct Case {
        const char* what;
        int view;
        std::vector<int> selected;
        int listKind;
        QStringList codes;
        int pos;
        bool next, back, list;
    };
    // With one selected row the position is that of the handed stock: 9984 is fourth of four, so
    // only back is possible. With several rows it is 1, although 9984 is then the second entry.
    // The derivative ends in 0 from the handed market 12, not in its own 7.
    const Case cases[] = {
        {"one row: the whole ranking at the handed stock, a derivative with the handed market",
         3,
         {2},
         1,
         {"72031", "01010", " 8510", "99840"},
         4,
         false,
         true,
         true},
        {"one row: a market-status list holds one row less",
         4,
         {1},
         3,
         {"72031", "01010", " 8510", "99840"},
         4,
         false,
         true,
         true},
        {"three rows: those rows in row order from the first, empty codes left out",
         1,
         {1, 4, 5},
         0,
         {"72031", "99840"},
         1,
         true,
         false,
         true},
        {"no row: the list stays", 1, {}, 0, before, 2, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.MainMenuButtonClick(ViewNoOf(c.view));
        TChartCodeSteps steps = f.ChartCodeSteps();
        // Each case starts from the same two entries at position 2, so a result left over from the
        // case before cannot pass, and the case without a selection has something to keep.
        steps.List.Codes = before;
        steps.List.Pos = 2;
        f.SetChartCodeSteps(steps);
        rows.selected = c.selected;
        SetChartCodeList(f, 9984, 12, QStringLiteral("9984"), c.listKind);
        EXPECT_EQ(f.ChartCodeSteps().List.Codes, c.codes);
        EXPECT_EQ(f.ChartCodeSteps().List.Pos, c.pos);
        EXPECT_EQ(f.ChartCodeSteps().Chart.Next, c.next);
        EXPECT_EQ(f.ChartCodeSteps().Chart.Back, c.back);
        EXPECT_EQ(f.ChartCodeSteps().Chart.List, c.list);
        // The company page's buttons must get the same flags as the chart's, since both step
        // through the one list.
        EXPECT_EQ(f.ChartCodeSteps().Company.Next, c.next);
        EXPECT_EQ(f.ChartCodeSteps().Company.Back, c.back);
        EXPECT_EQ(f.ChartCodeSteps().Company.List, c.list);
    }

    // The market view in its chart mode hands over its index list.
    f.MainMenuButtonClick(TViewNo::Market);
    rows.chartMode = true;
    rows.indices = {101, 102, 120};
    // Kind 5 has no row count and no row is selected here, so the three entries can come only from
    // the index list. Index 120 is its last, which turns next off.
    SetChartCodeList(f, 120, 0, QStringLiteral("0120"), 5);
    EXPECT_EQ(f.ChartCodeSteps().List.Codes, (QStringList{"01010", "01020", "01200"}));
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 3);
    EXPECT_FALSE(f.ChartCodeSteps().Chart.Next);
}

TEST(ChartCodeStepping, CommonKeyShowsTheBoardStockAsAChartAndStepsThroughTheBoard)
{
    freshSettings();
    ReplyTables().BoardCodes.clear();
    TQVMainFrame f;
    // Set after construction, because the window has just loaded its own key table.
    SetKeyAction(KeyAssignTable, 6, 0, {8, 7, 255, 255, 255}); // F6 日足表示
    f.SetClosing(true);
    f.MainMenuButtonClick(TViewNo::Board);
    ReplyTables().BoardCodes = {{QStringLiteral("7203"), 1}, {QStringLiteral("6758"), 1}, {QStringLiteral("9984"), 1}};
    SelectedStock board;
    // The second of three board stocks, so that next and back must both be on afterwards.
    board.codeNo = 6758;
    board.market = 1;
    board.code = QStringLiteral("6758");
    board.tableState = 0;
    // The services are a global pointer to this local object and are taken back at the end of the
    // test, before the object goes away.
    SetBoardServices(&board);
    int searches = 0;
    // The chart's search runs only while its button is enabled and disables it for its request.
    standin::Chart chart(f);
    chart.search = [&] {
        if (!f.QVSearch4->isEnabled())
            return;
        ++searches;
        f.QVSearch4->setEnabled(false);
    };
    // A shown range other than 0 makes it visible that the key resets the range for the new stock.
    EngineState(*f.MainChart).ViewStart() = 40;
    EngineState(*f.MainChart).ViewCount() = 60;

    f.QVSearch4->setEnabled(false); // a chart request runs: the key waits
    uitest::pressKey(&f, Qt::Key_F6, Qt::NoModifier);
    // The wait is meant to fail: after half a second the timer is still on and the view is still
    // the board. Enabling the button then finishes the same press without a second one.
    EXPECT_FALSE(pumpUntil([&] { return !f.Shortcuts->ScutTimer.Enabled(); }, 500));
    EXPECT_EQ(f.CurrentViewNo(), 0);
    f.QVSearch4->setEnabled(true);
    ASSERT_TRUE(pumpUntil([&] { return !f.Shortcuts->ScutTimer.Enabled(); }, 15000));

    EXPECT_EQ(f.CurrentViewNo(), 2);
    EXPECT_EQ(f.ChartCodeSteps().List.Codes, (QStringList{"72031", "67581", "99841"}));
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 2);
    EXPECT_TRUE(f.ChartCodeSteps().Chart.Next && f.ChartCodeSteps().Chart.Back && f.ChartCodeSteps().Chart.List);
    EXPECT_EQ(f.ChartCode().Text, QStringLiteral("6758"));
    EXPECT_EQ(f.ChartCode().Market, 1);
    EXPECT_EQ(f.ChartCode().Kind, 2);
    EXPECT_EQ(f.MainChart->ViewStart(), 0);
    EXPECT_EQ(f.MainChart->ViewCount(), 0);
    EXPECT_EQ(searches, 1);

    f.QVSearch4->setEnabled(true); // the chart has arrived
    f.CodeNextSBClick(0);
    EXPECT_EQ(f.ChartCode().Text, QStringLiteral("9984"));
    EXPECT_FALSE(f.ChartCodeSteps().Chart.Next);
    SetBoardServices(nullptr);
}

TEST(ChartCodeStepping, PrinterKeyOpensTheSetUpOnceOutsideTheInformationPage)
{
    freshSettings();
    TQVMainFrame f;
    f.SetClosing(true);
    SetKeyAction(KeyAssignTable, 8, 0, {8, 14, 255, 255, 255}); // F8 プリンター設定
    int setups = 0;
    // Takes the place of the real dialog. The Tag is checked inside the call, since a timer tick
    // during an open dialog could otherwise run the same key a second time.
    f.RunPrinterSetup = [&] {
        EXPECT_EQ(f.Shortcuts->ScutTimer.Tag, 255) << "the key is dropped before the dialog";
        ++setups;
        return false;
    };
    const auto settled = [&] { return pumpUntil([&] { return !f.Shortcuts->ScutTimer.Enabled(); }, 15000); };
    // On the information page the key is used up without a set-up: the timer stops and the count
    // stays 0.
    f.MainMenuButtonClick(TViewNo::Info);
    uitest::pressKey(&f, Qt::Key_F8, Qt::NoModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(setups, 0);
    f.MainMenuButtonClick(TViewNo::Chart);
    uitest::pressKey(&f, Qt::Key_F8, Qt::NoModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(setups, 1);
}

// Sets the shared tables itself after the server has started, for a test that waits until a new
// chart window is ready.
class CommonKeysServer : public ServerCase {
protected:
    void SetUp() override
    {
        startServer(2);
        ReplyTables().ServerDate = QStringLiteral("20240110");
        KeyAssignTable = EmptyKeyTable();
        ReplyTables().CodeNameCount = 1;
    }
};

TEST_F(CommonKeysServer, NewWindowKeysOpenAChartWindowOfTheShownStock)
{
    TQVMainFrame f;
    SetKeyAction(KeyAssignTable, 5, 2, {8, 3, 255, 255, 255}); // Ctrl+F5 新しいウィンドウで週足表示
    f.MainMenuButtonClick(TViewNo::Chart);
    f.SetChartCode(7203, QStringLiteral("7203"), 5); // a market the chart windows do not know is taken as 0

    uitest::pressKey(&f, Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return !f.Shortcuts->ScutTimer.Enabled(); }, 15000));
    ASSERT_EQ(f.ChartWindowCount(), 1);
    // Chart windows are numbered from 1.
    TRirarForm* w = f.ChartWindows->Window(1);
    EXPECT_EQ(w->CodeText, QStringLiteral("7203"));
    EXPECT_EQ(w->MarketDigit, 0);
    // The window exists before it is ready, so this needs its own wait after the key's timer has
    // stopped.
    EXPECT_TRUE(pumpUntil([&] { return w->ChartWindowReady != 0; }, 15000));

    // Number and market stay as they were and only the text is emptied, which shows that the text
    // decides whether a stock is shown.
    f.SetChartCode(f.ChartCode().CodeNo, QString(), f.ChartCode().Market); // no stock shown: nothing opens
    uitest::pressKey(&f, Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return !f.Shortcuts->ScutTimer.Enabled(); }, 15000));
    EXPECT_EQ(f.ChartWindowCount(), 1);
    f.ChartWindows->CloseChartWindows();
}

} // namespace
} // namespace qv
