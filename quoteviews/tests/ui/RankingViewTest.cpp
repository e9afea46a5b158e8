// The ranking view against the local test server: the request of the chosen market, item and
// size, the title and time, the server's order after every refill, the retry after a failure,
// the auto-update box at the error limit and in the fast-refresh state, and the page's layout.
#include "quoteviews/ui/RankingView.h"

#include "chartscreens/ui/ChartScreenMenus.h"
#include "chartscreens/ui/ChartView.h"
#include "core/protocol/QVSockRequest.h"
#include "core/ui/QVPrint.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/engine/KeyAssign.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/ShortcutDispatcher.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "quoteviews/engine/IndexStore.h"
#include "quoteviews/engine/RankRules.h"
#include "quoteviews/tests/ui/QuoteViewCase.h"
#include "quoteviews/ui/ListTable.h"
#include "quoteviews/ui/QuoteViews.h"
#include "quoteviews/ui/TableGridView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;

// The fixture keeps a view pointer beside the frame it builds for each test. The requests, the
// timer state and the held records are then read from the frame and from settings shared across
// the program, so a test sets the settings it depends on before it opens the view.
class RankingCase : public QuoteViewCase {
protected:
    // The server is started before the frame exists, and the reports are attached before the views
    // are installed. InstallRankingView comes last and returns the view the tests use; the fixture
    // does not delete it.
    void SetUp() override
    {
        startQuoteServer();
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        InstallQuoteViews(*frame);
        InstallListTable(*frame);
        view = InstallRankingView(*frame);
        showFrame();
    }
    void TearDown() override
    {
        QuoteViewCase::TearDown();
        // One test sets this flag to true. Left on, it would make the first reply of a later test
        // switch the auto update off, so it is put back after the base teardown.
        ReplyTables().RefreshStopped = false;
    }
    // The ranking requests the server saw since the last call.
    QStringList newRequests() { return ServerCase::newRequests("mode26"); }
    // Pumps events for up to 20 seconds until no ranking request is running and the search button
    // is enabled again. It returns false on a timeout, hence the ASSERT_TRUE around the calls.
    // With nothing started the condition already holds, so call it after the action that sends the
    // request.
    bool idle()
    {
        return pumpUntil([&] { return !RankBusy && frame->QVSearch2->isEnabled(); }, 20000);
    }
    // A real click at the button's centre. Qt ignores clicks on a disabled button, so the previous
    // request must have finished first.
    void clickSearch() { QTest::mouseClick(frame->QVSearch2, Qt::LeftButton, {}, frame->QVSearch2->rect().center()); }
    TStringGrid* grid() const { return view->Table->Grid; }
    int column(const QString& title) const { return columnTitled(grid(), title); }
    // Reads the rank column from row 1, as row 0 is the header. A cell that is not a number gives
    // 0, so a blank row shows up as a mismatch against 1, 2, 3 and so on. The column is found by
    // its title on each call.
    std::vector<int> ranks() const
    {
        std::vector<int> out;
        const int c = column(u"順"_qs);
        for (int r = 1; r < grid()->RowCount(); ++r)
            out.push_back(grid()->Cell(c, r).trimmed().toInt());
        return out;
    }

    TRankingView* view = nullptr;
};

TEST_F(RankingCase, RequestsTheChosenRankingAndRefillsInTheServersOrder)
{
    // The size is chosen by number, not by count: in the requests of these tests 1 gives Kensu30,
    // 2 gives Kensu50 and 3 gives Kensu100. It is set before the view opens because opening sends
    // the first request.
    GetRankLineNo = 1;
    RegInfo.MarketBox2 = 1;
    RegInfo.ItemBox1 = 0;
    QTest::mouseClick(frame->ViewButtons[3], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 3);
    // Shown with its auto update on and never received: asked for at once.
    ASSERT_TRUE(idle());
    // The numbers sent are not the box indexes. Market index 1 goes out as Rkbn2 and index 0 as
    // Rkbn19; item index 0 goes out as Rmode3 and index 4 as Rmode6, so no fixed offset turns one
    // into the other.
    EXPECT_EQ(newRequests(), QStringList{u"-DATA7-mode26\\Rkbn2/Rmode3*Kensu30+-END-"_qs});
    EXPECT_EQ(view->Label7->text(), u"東証(ﾌﾟﾗｲﾑ)値上げ率上位30位"_qs);
    EXPECT_EQ(view->TimePanel->text(), u"10:30 現在"_qs);
    EXPECT_EQ(RankListState.TableKind, 1);
    // The count of held records drives the next checks: the grid has one row more for its header,
    // while Rows counts records from 0. With 30 records the grid has 31 rows, Rows[0] to Rows[29]
    // are filled and Rows[30] is still readable but empty.
    const int n = RankListState.RecordCounts[0];
    ASSERT_GT(n, 0);
    EXPECT_EQ(grid()->RowCount(), n + 1);
    EXPECT_EQ(view->Table->Rows[0].FillPosition, 1);
    EXPECT_FALSE(view->Table->Rows[0].CodeText.isEmpty());
    EXPECT_TRUE(view->Table->Rows[size_t(n)].IsEmpty());
    // RankInterval is in seconds and the timer in milliseconds.
    EXPECT_EQ(frame->RankTimer->Interval(), RegInfo.RankInterval * 1000);
    EXPECT_TRUE(frame->RankTimer->Enabled());

    // 全市場, 出来高上位, 50 stocks, from the boxes and the button.
    GetRankLineNo = 2;
    choose(view->MarketBox2, 0);
    choose(view->ItemBox1, 4);
    // Choosing in the two boxes sends nothing by itself: the list of new requests checked below
    // holds just the one from this click.
    clickSearch();
    ASSERT_TRUE(idle());
    EXPECT_EQ(newRequests(), QStringList{u"-DATA7-mode26\\Rkbn19/Rmode6*Kensu50+-END-"_qs});
    EXPECT_EQ(view->Label7->text(), u"全市場出来高上位50位"_qs);
    EXPECT_EQ(RegInfo.MarketBox2, 0);
    EXPECT_EQ(RegInfo.ItemBox1, 4);
    const int rows = grid()->RowCount() - 1;
    // At least three ranks are needed for the order to mean something and for rows 1 and 2 to
    // exist in the volume check.
    ASSERT_GT(rows, 2);
    std::vector<int> inOrder(static_cast<size_t>(rows));
    for (int k = 0; k < rows; ++k)
        inOrder[size_t(k)] = k + 1;
    EXPECT_EQ(ranks(), inOrder);
    // Volumes in the server's order: the highest first.
    const int vol = column(u"出来高"_qs);
    ASSERT_GE(vol, 0);
    EXPECT_GE(grid()->Cell(vol, 1).trimmed().toLongLong(), grid()->Cell(vol, 2).trimmed().toLongLong());

    // The user sorts by the price; the next refill comes back in the server's order.
    const int price = column(u"現在値"_qs);
    // Row 0 is the header, and a click in it sorts by that column. The rectangle is taken from the
    // grid, so the click lands on the price title wherever that column stands.
    const TRect hr = grid()->CellRect(price, 0);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, QPoint((hr.Left + hr.Right) / 2, hr.Top + 4));
    EXPECT_EQ(view->Table->SortDirections[size_t(price)], 1);
    // The sort must really move rows; otherwise the return to the server's order after the refill
    // would prove nothing.
    EXPECT_NE(ranks(), inOrder);
    clickSearch();
    ASSERT_TRUE(idle());
    // The refill clears the sort direction along with the order, from 1 after the click back to 0.
    EXPECT_EQ(view->Table->SortDirections[size_t(price)], 0);
    EXPECT_EQ(ranks(), inOrder);
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
}

TEST_F(RankingCase, AFailureKeepsTheRowsAndRetriesAfterTwoSeconds)
{
    QTest::mouseClick(frame->ViewButtons[3], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    // Drops the request made by opening the view, so that the count of 1 below belongs to the
    // click alone.
    newRequests();
    const QString title = view->Label7->text();
    const QString first = grid()->Cell(column(u"ｺｰﾄﾞ"_qs), 1);
    const int rowCount = grid()->RowCount();
    ASSERT_FALSE(first.trimmed().isEmpty());

    // The fault is set for one answer, so the failed search is followed by a retry that can
    // succeed.
    ASSERT_EQ(server->control("fault data mode=26 answer=Error! times=1"), "OK");
    clickSearch();
    ASSERT_TRUE(idle());
    EXPECT_EQ(newRequests().size(), 1);
    EXPECT_EQ(view->Label7->text(), title);
    EXPECT_EQ(grid()->RowCount(), rowCount);
    EXPECT_EQ(grid()->Cell(column(u"ｺｰﾄﾞ"_qs), 1), first);
    EXPECT_EQ(RankListState.TableKind, 1);
    // After a failure the same timer is set to 2000 ms in place of the normal interval. This is
    // read before the retry fires, since its success sets the interval back.
    EXPECT_EQ(frame->RankTimer->Interval(), 2000);
    EXPECT_TRUE(frame->RankTimer->Enabled());
    // The retry comes from the timer on its own.
    ASSERT_TRUE(pumpUntil([&] { return !newRequests().isEmpty(); }, 15000));
    // The wait above has already consumed the retry's request from the list, so what remains to
    // check is its effect: the normal interval is back, and a single failure below the limit has
    // reported no message.
    ASSERT_TRUE(idle());
    EXPECT_EQ(frame->RankTimer->Interval(), RegInfo.RankInterval * 1000);
    EXPECT_TRUE(reports.lines.isEmpty());
}

TEST_F(RankingCase, TheBoxIsUncheckedAtTheErrorLimitAndInTheFastRefreshState)
{
    QTest::mouseClick(frame->ViewButtons[3], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(view->RnUpDateBox->isChecked());

    // The last failure before the limit: the message, the box off, the timer stopped.
    frame->ErrorCount[TRequestFamily::Rank] = FailureLimit(RegInfo.Interval);
    // The counter was preset to the limit, which is worked out from RegInfo.Interval and not from
    // RankInterval. One more failure is therefore enough to pass it, without repeating the whole
    // series.
    ASSERT_EQ(server->control("fault data mode=26 answer=Error! times=1"), "OK");
    clickSearch();
    ASSERT_TRUE(idle());
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_TRUE(reports.lines[0].startsWith(u"受信エラー|"_qs)) << reports.lines[0].toStdString();
    EXPECT_FALSE(view->RnUpDateBox->isChecked());
    EXPECT_FALSE(frame->RankTimer->Enabled());

    // A real click checks it again and runs the timer.
    QTest::mouseClick(view->RnUpDateBox, Qt::LeftButton, {}, QPoint(6, view->RnUpDateBox->height() / 2));
    EXPECT_TRUE(view->RnUpDateBox->isChecked());
    // The box, the frame's auto-update flag and the timer must agree; a change that updates just
    // one of them fails here.
    EXPECT_TRUE(frame->AutoUpdate(TAutoUpdate::Ranking));
    EXPECT_TRUE(frame->RankTimer->Enabled());

    // The session's close state: the next reply switches the refresh off.
    ReplyTables().RefreshStopped = true;
    // Setting the flag does not touch the box. The switch happens when a reply is handled, so a
    // search is needed to bring one in.
    clickSearch();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(view->RnUpDateBox->isChecked());
    EXPECT_FALSE(frame->RankTimer->Enabled());
}

TEST_F(RankingCase, FunctionKeysRequestTheAssignedRankingAndSwitchTheAutoUpdate)
{
    QTest::mouseClick(frame->ViewButtons[3], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    newRequests();
    SetKeyAction(KeyAssignTable, 5, 0, {4, 0, 255, 0, 7});     // F5: 全市場 + 売買代金
    SetKeyAction(KeyAssignTable, 6, 0, {4, 1, 255, 255, 255}); // F6: 自動更新
    // Waits up to 5 seconds for the shortcut timer to stop. It comes before idle(), so that idle()
    // is not asked while the shortcut is still under way, and before the next key is pressed.
    const auto settled = [&] { return pumpUntil([&] { return !frame->Shortcuts->ScutTimer.Enabled(); }, 5000); };
    QTest::keyClick(frame.get(), Qt::Key_F5);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(idle());
    EXPECT_EQ(newRequests(), QStringList{u"-DATA7-mode26\\Rkbn19/Rmode9*Kensu30+-END-"_qs});
    EXPECT_EQ(view->Label7->text(), u"全市場売買代金上位30位"_qs);
    // Requesting a ranking by key leaves the auto update running; F6 below turns it off and,
    // pressed again, on.
    EXPECT_TRUE(frame->RankTimer->Enabled());
    QTest::keyClick(frame.get(), Qt::Key_F6);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(view->RnUpDateBox->isChecked());
    EXPECT_FALSE(frame->RankTimer->Enabled());
    QTest::keyClick(frame.get(), Qt::Key_F6);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(view->RnUpDateBox->isChecked());
    EXPECT_TRUE(frame->RankTimer->Enabled());
}

TEST_F(RankingCase, PopupSwitchesTheAutoUpdateAndTheRankingSize)
{
    QTest::mouseClick(frame->ViewButtons[3], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    newRequests();
    const TRect row2 = grid()->CellRect(2, 2);
    const QPoint at((row2.Left + row2.Right) / 2, (row2.Top + row2.Bottom) / 2);
    testsupport::ClickAt(grid()->viewport(), at, Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return view->RankPopup->isVisible(); }, 3000));
    EXPECT_TRUE(view->AutoGet->isChecked());
    EXPECT_EQ(view->SelectedRows(), std::vector<int>{2}) << "the row under the pointer is marked";
    // The menu item and the check box stand for the same state: unchecking through the menu must
    // clear the box, the frame's flag and the timer together.
    testsupport::ClickMenuItem(view->RankPopup, view->AutoGet);
    EXPECT_FALSE(view->RnUpDateBox->isChecked());
    EXPECT_FALSE(frame->AutoUpdate(TAutoUpdate::Ranking));
    EXPECT_FALSE(frame->RankTimer->Enabled());

    testsupport::ClickAt(grid()->viewport(), at, Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return view->RankPopup->isVisible(); }, 3000));
    // The size entry is an action with its own submenu. It is found by object name, clicked to
    // open the submenu, and its item is clicked once that submenu is visible.
    QAction* sizes = view->RankPopup->findChild<QAction*>(QStringLiteral("N151Menu"));
    ASSERT_NE(sizes, nullptr);
    testsupport::ClickMenuItem(view->RankPopup, sizes);
    ASSERT_TRUE(pumpUntil([&] { return sizes->menu()->isVisible(); }, 3000));
    testsupport::ClickMenuItem(sizes->menu(), view->N151[3]);
    // Picking a size just stores the number. The request comes from the search click, and the
    // single entry in sent shows that the menu sent none of its own.
    EXPECT_EQ(GetRankLineNo, 3);
    clickSearch();
    ASSERT_TRUE(idle());
    const QStringList sent = newRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].endsWith(u"*Kensu100+-END-"_qs)) << sent[0].toStdString();
    EXPECT_FALSE(frame->RankTimer->Enabled()) << "the box stays off";

    // Item numbers as digits: the held ranking is refilled at once, without a request.
    FlagItemDispMethod = 2;
    const int status = column(u"項 番"_qs);
    testsupport::ClickAt(grid()->viewport(), at, Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return view->RankPopup->isVisible(); }, 3000));
    QAction* numbers = view->RankPopup->findChild<QAction*>(QStringLiteral("ItemNumberMenu"));
    ASSERT_NE(numbers, nullptr);
    testsupport::ClickMenuItem(view->RankPopup, numbers);
    ASSERT_TRUE(pumpUntil([&] { return numbers->menu()->isVisible(); }, 3000));
    testsupport::ClickMenuItem(numbers->menu(), view->ItemNumberItems[0]);
    EXPECT_EQ(FlagItemDispMethod, 1);
    EXPECT_TRUE(newRequests().isEmpty());
    // The text is taken untrimmed, so the width of three counts every character. A cell such as
    // "012" passes: it has three characters and converts to a number.
    const QString digits = grid()->Cell(status, 1);
    EXPECT_EQ(digits.size(), 3) << digits.toStdString();
    bool ok = false;
    digits.toInt(&ok);
    EXPECT_TRUE(ok) << digits.toStdString();
}

// The list table's popup serves the ranking grid: column menus, view settings, print, CSV and the
// double-click action act on TableGrid1 and the ranking's own settings.
TEST_F(RankingCase, TheSharedTablePopupActsOnTheRankingGrid)
{
    // The fixture does not install the chart view. It is needed here because the CSV save dialog
    // belongs to its menus and the double click ends in it.
    TChartView* chart = InstallChartView(*frame);
    ASSERT_TRUE(chart && chart->Menus);
    TListTable* list = dynamic_cast<TQuoteViews*>(BoardServices())->List;
    ASSERT_NE(list, nullptr);
    // In these settings index 0 is the list table and index 1 the ranking. Known starting values
    // let the later checks show that a menu choice changes index 1 and leaves index 0 alone.
    RegInfo.GridFontSizeNo[0] = RegInfo.GridFontSizeNo[1] = 0;
    RegInfo.GridFontColorNo[1] = 0;
    RegInfo.GridWCAction[1] = 3;
    QTest::mouseClick(frame->ViewButtons[3], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    newRequests();
    // Opening the ranking view sets TableState to 1, and the popup is one object used by both
    // tables.
    ASSERT_EQ(list->TableState, 1);
    EXPECT_EQ(view->RankPopup, list->GridPopup);
    auto centre = [&](int col, int row) {
        const TRect r = grid()->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    // A fatal ASSERT inside a lambda leaves the lambda and not the test, and it requires a void
    // return, so this helper returns nothing.
    auto popup = [&](int row) {
        testsupport::ClickAt(grid()->viewport(), centre(1, row), Qt::RightButton);
        ASSERT_TRUE(pumpUntil([&] { return list->GridPopup->isVisible(); }, 3000));
    };
    // Within this test the name hides the helper that picks from a combo box. The popup is hidden
    // at the end so that the next popup() starts from a closed menu.
    auto choose = [&](QMenu* sub, QAction* item) {
        testsupport::ClickMenuItem(list->GridPopup, sub->menuAction());
        ASSERT_TRUE(pumpUntil([&] { return sub->isVisible(); }, 3000));
        testsupport::ClickMenuItem(sub, item);
        list->GridPopup->hide();
    };
    // Matches the item's whole text and returns null when there is none, which the callers check
    // before clicking.
    auto itemIn = [](QMenu* m, const QString& text) -> QAction* {
        for (QAction* a : m->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };

    testsupport::ClickAt(grid()->viewport(), centre(1, 2));
    popup(2);
    EXPECT_TRUE(list->NChart->isVisible());
    EXPECT_TRUE(list->GoCompanyInfo2->isVisible());
    EXPECT_TRUE(list->Print4->isVisible());
    EXPECT_TRUE(list->N151Menu->menuAction()->isVisible());
    EXPECT_FALSE(list->NAllClear2->isVisible()) << "the list's own item";
    EXPECT_FALSE(list->NDelete2->isVisible());
    // "列を削除" hides the ranking's name column; "列を表示" shows it again at its width.
    const int name = column(u"銘柄名"_qs);
    // A column is hidden by giving it width 0 and is not removed, so the index in name stays
    // valid. The width is kept here to compare after the column is shown again.
    const int nameWidth = grid()->ColWidths(name);
    ASSERT_GT(nameWidth, 0);
    QAction* hide = itemIn(list->ColumnDeleteMenu, u"銘柄名"_qs);
    ASSERT_NE(hide, nullptr);
    choose(list->ColumnDeleteMenu, hide);
    EXPECT_EQ(grid()->ColWidths(name), 0);
    EXPECT_GT(list->TableGrid0->ColWidths(1), 0) << "the list table keeps its columns";
    popup(2);
    QAction* show = itemIn(list->ColumnShowMenu, u"銘柄名"_qs);
    ASSERT_NE(show, nullptr);
    choose(list->ColumnShowMenu, show);
    EXPECT_EQ(grid()->ColWidths(name), nameWidth);
    // Alt+click hides a column too, and "初期状態に戻す" brings the ranking's layout back.
    const int price = column(u"現在値"_qs);
    testsupport::ClickAt(grid()->viewport(), centre(price, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(grid()->ColWidths(price), 0);
    popup(2);
    testsupport::ClickMenuItem(list->GridPopup, list->TableMenuItem0s);
    // The column is looked up again by its title, because restoring the layout may change
    // positions.
    EXPECT_GT(grid()->ColWidths(column(u"現在値"_qs)), 0);
    EXPECT_TRUE(newRequests().isEmpty()) << "refilled from the held ranking";

    // Font size and colours are the ranking's settings.
    const int rowHeight = grid()->DefaultRowHeight();
    popup(2);
    choose(list->N5Menu, list->GridMenuItem(u"N5_5"_qs));
    EXPECT_EQ(RegInfo.GridFontSizeNo[1], 2);
    EXPECT_EQ(RegInfo.GridFontSizeNo[0], 0);
    EXPECT_GT(grid()->DefaultRowHeight(), rowHeight);
    popup(2);
    choose(list->N14Menu, list->GridMenuItem(u"N14_1"_qs));
    EXPECT_EQ(RegInfo.GridFontColorNo[1], 1);
    // The expected colours come from FillTableColors, so the check does not hold fixed colour
    // values.
    TTableColors light{};
    FillTableColors(light, 1, 1);
    EXPECT_EQ(view->Table->Colors[0], light[0]);

    // Print: the ranking's title, the rank column and the item's column in their colours.
    QStringList titles;
    const int rank = column(u"順"_qs);
    // The replacement stands in for the real printing and returns 1. The cell colours are asked
    // for inside it, while the print is under way, and the titles it collects show afterwards that
    // it ran exactly once.
    list->PrintGrid = [&](const QString& title, TStringGrid* g, int32_t&) {
        titles << title;
        EXPECT_EQ(g, grid());
        EXPECT_EQ(PrintCellColors(rank, 1)->FontColor, view->Table->Colors[28]);
        const int red = view->Table->RedColumn();
        EXPECT_GE(red, 0);
        // EXPECT does not stop the callback, so a negative column is kept away from the colour
        // lookup.
        if (red >= 0) {
            EXPECT_EQ(PrintCellColors(red, 0)->FontColor, int32_t(clRed));
        }
        return 1;
    };
    popup(2);
    testsupport::ClickMenuItem(list->GridPopup, list->Print4);
    EXPECT_EQ(titles, QStringList{view->Label7->text()});

    // CSV: the ranking's rows.
    QTemporaryDir dir;
    chart->Menus->SaveDialog = [&](const TSaveDialogRequest&) { return dir.path() + u"/rank"_qs; };
    popup(2);
    // The dialog returned a path without an extension, and the file is then opened as rank.csv, so
    // the save is expected to add the ending.
    testsupport::ClickMenuItem(list->GridPopup, list->SaveCSV2);
    QFile f(dir.path() + u"/rank.csv"_qs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(grid()->Cell(0, 1).trimmed().toLatin1() + ',')) << lines[1].toStdString();

    // Double click with the daily-chart action: the row's stock in the chart view.
    const QString code = view->ListRow(3).CodeText;
    // ListRow takes the grid's row number: 3 here is the same row that is double-clicked below. An
    // empty code would let the comparison pass without a stock.
    ASSERT_FALSE(code.isEmpty());
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, centre(1, 3));
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, centre(1, 3));
    QApplication::processEvents();
    EXPECT_EQ(frame->CurrentViewNo(), 2);
    EXPECT_EQ(frame->ChartCode().Text, code);
    EXPECT_EQ(frame->ChartCode().Kind, 2);
    // The title is the market's text followed by the item's text in square brackets, built from
    // the saved box choices.
    EXPECT_EQ(frame->ChartCodeSteps().List.Title,
              RankMarketText(RegInfo.MarketBox2) + u'[' + RankItemText(RegInfo.ItemBox1) + u']');
}

// The ranking grid marks rows by wheel and keys as the list table does.
TEST_F(RankingCase, WheelAndKeysMarkTheRankingRows)
{
    QTest::mouseClick(frame->ViewButtons[3], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    ASSERT_GT(grid()->RowCount(), 4);
    const TRect r = grid()->CellRect(1, 1);
    const QPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    testsupport::ClickAt(grid()->viewport(), at);
    EXPECT_EQ(view->SelectedRows(), std::vector<int>{1});
    // A negative step moves the mark down a row, from 1 to 2. The two positive steps that follow
    // go to 1 and then stay there, as row 0 is the header.
    testsupport::Wheel(grid()->viewport(), at, -1);
    EXPECT_EQ(view->SelectedRows(), std::vector<int>{2});
    testsupport::Wheel(grid()->viewport(), at, 1);
    testsupport::Wheel(grid()->viewport(), at, 1);
    EXPECT_EQ(view->SelectedRows(), std::vector<int>{1}) << "not above row 1";
    // The right arrow moves the mark to the next row, not the next column.
    testsupport::Key(grid(), Qt::Key_Right);
    EXPECT_EQ(view->SelectedRows(), std::vector<int>{2});
    testsupport::Key(grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(int(view->SelectedRows().size()), grid()->RowCount() - 1) << "every row";
}

TEST_F(RankingCase, ThePageKeepsItsControlsWhole)
{
    QTest::mouseClick(frame->ViewButtons[3], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    testsupport::LayoutCheckOptions opt;
    opt.gridColumns.insert(QStringLiteral("TableGrid1"), 10);
    opt.titledGrids << QStringLiteral("TableGrid1");
    const QStringList faults = testsupport::LayoutProblems(view->RankPanel, opt);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    // A picture of the frame is saved when the variable holds a path; the result of the test does
    // not depend on it.
    if (const QString shot = qEnvironmentVariable("QV_RANK_SCREENSHOT"); !shot.isEmpty())
        frame->grab().save(shot);
}

} // namespace
// The one tone rule the screen and the print of views 1-6 read: lending and sign columns by view,
// the later high/low mark winning, the rank column over all, the index lists without marks.
TEST(RankCellTones, ByViewColumnAndRecord)
{
    using T = TTableGridView::TCellTone;
    // This test has no fixture and no frame, so the application object must be made sure of before
    // the first widget is created.
    mainshelltest::ensureApp();
    QWidget parent;
    struct Case {
        int view;
        const char16_t* header;
        // The case table shows how the two marks combine: highLow1 of 3 alone gives NewLow, but
        // with highLow2 of 2 the result is StopLow.
        uint8_t lending, highLow1, highLow2;
        int32_t current;
        T tone;
    };
    // High 900, low 100.
    const Case cases[] = {
        {1, u"ｺｰﾄﾞ", 1, 0, 0, 500, T::Lending},   {1, u"銘柄名", 0, 0, 0, 500, T::CodeName},
        {1, u"前日比", 0, 0, 0, 500, T::Sign},    {1, u"出来高比", 0, 0, 0, 500, T::Sign},
        {2, u"出来高比", 0, 0, 0, 500, T::Sign},  {4, u"出来高比", 0, 0, 0, 500, T::Plain},
        {1, u"高 値", 0, 1, 0, 500, T::NewHigh},  {1, u"現在値", 0, 1, 0, 900, T::NewHigh},
        {1, u"現在値", 0, 1, 0, 500, T::Plain},   {3, u"安 値", 0, 3, 0, 500, T::NewLow},
        {4, u"現在値", 0, 3, 2, 100, T::StopLow}, {4, u"高 値", 0, 2, 1, 500, T::StopHigh},
        {1, u"順", 0, 3, 3, 900, T::RankNo},      {5, u"ｺｰﾄﾞ", 1, 0, 0, 500, T::CodeName},
        {6, u"前日比率", 0, 0, 0, 500, T::Sign},  {5, u"高 値", 0, 1, 0, 900, T::Plain},
    };
    for (const Case& c : cases) {
        // Views 1 to 4 take their columns from the ranking slots, views 5 and 6 from the index
        // slots, where true stands for view 6.
        TTableGridView t(&parent, c.view, c.view <= 4 ? RankFieldSlots(c.view) : IndexFieldSlots(c.view == 6));
        TTableRow rec;
        rec.Lending = c.lending;
        rec.HighLow1 = c.highLow1;
        rec.HighLow2 = c.highLow2;
        rec.High = 900;
        rec.Low = 100;
        // The current price decides whether a mark shows in the price column. With highLow1 of 1,
        // a price of 900 equals the high and gives NewHigh, while 500 stays Plain.
        rec.Current = c.current;
        // The view and header go into the message because the cases share this one line.
        EXPECT_EQ(t.RankCellTone(rec, QString::fromUtf16(c.header)), c.tone)
            << c.view << " " << QString::fromUtf16(c.header).toStdString();
    }
}

} // namespace qv
