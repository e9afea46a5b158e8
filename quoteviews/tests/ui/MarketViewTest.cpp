// The market view's market-status lists against the local test server: the requests of the
// chosen list and market, the filter radios and the count label, a sort kept over refreshes, an
// unfilled list's 30 empty rows, a late reply that leaves the shown list alone, and the layout.
#include "quoteviews/ui/MarketView.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "mainwin/engine/KeyAssign.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/ShortcutDispatcher.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "quoteviews/engine/RankRules.h"
#include "quoteviews/tests/ui/QuoteViewCase.h"
#include "platform/canvas/Color.h"
#include "platform/canvas/Image.h"
#include "quoteviews/engine/IndexStore.h"
#include "quoteviews/engine/MultiChartRules.h"
#include "quoteviews/ui/ListTable.h"
#include "quoteviews/ui/MultiChartView.h"
#include "quoteviews/ui/QuoteViews.h"
#include "quoteviews/ui/RankingView.h"
#include "quoteviews/ui/TableGridView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;

// Drives the market view with mouse and key events in a main frame talking to the test server,
// then compares the requests the server saw with the grids, the panel text and the settings. SetUp
// leaves the view installed but not chosen. A test presets RegInfo, clicks ViewButtons[4] to show
// the view, waits until the load has ended and only then reads rows. Rank lists and index lists
// load under separate busy flags, so the wait has to match the list shown. RegInfo, RankListState
// and the busy flags are shared with the program code, so the presets decide which list comes up.
class MarketCase : public QuoteViewCase {
protected:
    // The server runs before the frame exists, and the market view goes in after the list table
    // and the ranking. TopMode 1 with MarketItemNo 0 brings up the special quotes (State 2);
    // MarketItemNo 1 gives the new highs and lows (State 3), and TopMode 0 the index lists. Tests
    // may still change these after SetUp, as long as they do it before clicking ViewButtons[4].
    void SetUp() override
    {
        startQuoteServer();
        RegInfo.TopMode = 1;
        RegInfo.MarketItemNo = 0;
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        InstallQuoteViews(*frame);
        InstallListTable(*frame);
        InstallRankingView(*frame);
        view = InstallMarketView(*frame);
        showFrame();
    }
    // The market view requests the server saw since the last call.
    QStringList newRequests() { return ServerCase::newRequests("mode6"); }
    // Waits up to 20 seconds for a rank load to end: the flag must be down and the search button
    // enabled again. It does not look at IndexBusy, so tests on the index lists wait with a
    // condition of their own.
    bool idle()
    {
        return pumpUntil([&] { return !RankBusy && frame->QVSearch3->isEnabled(); }, 20000);
    }
    void clickSearch() { QTest::mouseClick(frame->QVSearch3, Qt::LeftButton, {}, frame->QVSearch3->rect().center()); }
    // Clicks 6 pixels from the left edge, on the radio's circle: a Qt radio button ignores clicks
    // in the blank space beside its text, where the centre of a wide one may lie.
    void clickRadio(int k)
    {
        QRadioButton* r = view->MktRadio[size_t(k)];
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
    }
    // The slot is the view's State less 2: special quotes are State 2 and slot 0, new highs and
    // lows State 3 and slot 1, the main index list State 5 and slot 3, the sector list State 6 and
    // slot 4.
    TTableGridView* table(int k) const { return view->Tables[size_t(k)]; }
    // Gives -1 when the grid has no column of that title, which one test uses to prove a column
    // absent.
    int column(int k, const QString& title) const { return columnTitled(table(k)->Grid, title); }
    // Texts of one column from row 1 down, since row 0 holds the titles. The order is the one
    // displayed, so a sort shows in the result.
    QStringList cells(int k, int col) const
    {
        QStringList out;
        for (int r = 1; r < table(k)->Grid->RowCount(); ++r)
            out << table(k)->Grid->Cell(col, r);
        return out;
    }

    // Handed over by InstallMarketView in SetUp; the fixture never deletes it.
    TMarketView* view = nullptr;
};

// Goes through two lists in one session: the first show with its automatic request, a list not yet
// filled, a filter applied without the server, and a sort that has to outlive a refresh. The steps
// build on each other, so their order matters.
TEST_F(MarketCase, ListsFillWithTheirFiltersAndKeepTheUsersSort)
{
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 4);
    ASSERT_TRUE(idle());
    // Shown with the stored list and its auto update on: special quotes of all markets.
    EXPECT_EQ(newRequests(), QStringList{u"-DATA7-mode64\\market0-END-"_qs});
    EXPECT_EQ(view->State, 2);
    EXPECT_EQ(view->MktRadio[1]->text(), u"売り気配"_qs);
    // RecordCounts is indexed one below TableKind: the special quotes are kind 2 and count in slot
    // 1, the new highs and lows are kind 3 and count in slot 2.
    const int specials = RankListState.RecordCounts[1];
    ASSERT_GT(specials, 0);
    EXPECT_EQ(RankListState.TableKind, 2);
    // The panel counts the rows listed, which can be fewer than the records received, so the
    // expected text comes from the grid. The title row is taken off.
    const int listed = table(0)->Grid->RowCount() - 1;
    EXPECT_EQ(view->Panel7->text(), ListCountText(listed));

    // New highs and lows, never filled: 30 empty rows and no count.
    choose(view->ModeBox1, 1);
    EXPECT_EQ(view->State, 3);
    EXPECT_EQ(table(1)->Grid->RowCount(), 30);
    EXPECT_EQ(view->Panel7->text(), u" ---- 銘柄"_qs);
    EXPECT_EQ(view->MktRadio[1]->text(), u"新高値"_qs);
    EXPECT_TRUE(view->MarketBox1->isVisible());
    EXPECT_FALSE(view->MarketBox3->isVisible());
    choose(view->MarketBox1, 4);
    // Choosing the market and pressing the button must add up to exactly one request. Entry 4 of
    // the box goes out as market1, so the box index is not the number sent.
    clickSearch();
    ASSERT_TRUE(idle());
    EXPECT_EQ(newRequests(), QStringList{u"-DATA7-mode62\\market1-END-"_qs});
    EXPECT_EQ(RankListState.TableKind, 3);
    const int all = table(1)->Grid->RowCount() - 1;
    ASSERT_GT(all, 1);
    EXPECT_EQ(view->Panel7->text(), ListCountText(all));

    // "新高値": refilled from the held records without a request; only highs.
    clickRadio(1);
    EXPECT_TRUE(newRequests().isEmpty());
    // The filter is remembered per list: slot 1 belongs to the new highs and lows, and the value
    // is the number of the radio clicked.
    EXPECT_EQ(view->MarketFilter[1], 1);
    const int highs = table(1)->Grid->RowCount() - 1;
    EXPECT_LE(highs, all);
    for (int r = 1; r <= highs; ++r) {
        // Rows holds no entry for the title row, so grid row r is Rows[r - 1]. A HighLow1 of 1 or
        // 3 passes as a high, and blank rows are let through.
        const TTableRow& rec = table(1)->Rows[size_t(r - 1)];
        EXPECT_TRUE(rec.HighLow1 == 1 || rec.HighLow1 == 3 || rec.IsEmpty()) << r;
    }
    clickRadio(0);

    // A sort by the price survives the next refresh.
    const int price = column(1, u"現在値"_qs);
    // The click lands mid-title, away from the column edges, where a drag changes widths. One
    // click gives direction 1, ascending; a second one would give 2.
    const TRect hr = table(1)->Grid->CellRect(price, 0);
    QTest::mouseClick(table(1)->Grid->viewport(), Qt::LeftButton, {}, QPoint((hr.Left + hr.Right) / 2, hr.Top + 4));
    ASSERT_EQ(table(1)->SortDirections[size_t(price)], 1);
    clickSearch();
    ASSERT_TRUE(idle());
    EXPECT_EQ(table(1)->SortDirections[size_t(price)], 1);
    std::vector<double> prices;
    for (const QString& s : cells(1, price))
        if (!s.trimmed().isEmpty())
            prices.push_back(s.trimmed().toDouble());
    EXPECT_TRUE(std::is_sorted(prices.begin(), prices.end()));

    // The per-list filter: the special quotes kept "すべて".
    choose(view->ModeBox1, 0);
    EXPECT_TRUE(view->MktRadio[0]->isChecked());
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
}

// Lets a reply arrive after the user has gone to another list. It must fill the list it was asked
// for, while the rows, count and radio texts on screen stay as they were.
TEST_F(MarketCase, ALateReplyFillsOnlyItsOwnList)
{
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    choose(view->ModeBox1, 1);
    clickSearch();
    ASSERT_TRUE(idle());
    // Price column and count as they stand before the delayed request; the same values are
    // expected again once the late reply is in.
    const int price = column(1, u"現在値"_qs);
    const QStringList shown = cells(1, price);
    const QString count = view->Panel7->text();
    // Discards the requests seen so far, so the next comparison covers the delayed exchange alone.
    newRequests();

    // The special quotes are asked for and held back; the user goes to the new highs meanwhile.
    ASSERT_EQ(server->control("fault data mode=64 delay=1500 times=1"), "OK");
    // The delay applies to one mode 64 reply only. The list is switched back right after the
    // button press, well inside the 1500 ms, and idle() then waits until the held reply has been
    // taken in.
    choose(view->ModeBox1, 0);
    const QStringList specialsBefore = cells(0, column(0, u"ｺｰﾄﾞ"_qs));
    clickSearch();
    choose(view->ModeBox1, 1);
    ASSERT_TRUE(idle());
    EXPECT_EQ(newRequests(), QStringList{u"-DATA7-mode64\\market0-END-"_qs});
    EXPECT_EQ(view->ModeBox1->currentIndex(), 1);
    EXPECT_EQ(view->State, 3);
    EXPECT_EQ(cells(1, price), shown);
    EXPECT_EQ(view->Panel7->text(), count);
    EXPECT_EQ(view->MktRadio[1]->text(), u"新高値"_qs);
    // State is 3 while TableKind is 2: the list on screen and the list the held records belong to
    // are separate things. A radio can refill from held records only when the two agree.
    EXPECT_EQ(RankListState.TableKind, 2);
    EXPECT_TRUE(table(0)->Filled);
    // A row without a code has CodeNo 0, so this proves that the hidden grid was filled with
    // records down to its last row.
    for (int r = 1; r < table(0)->Grid->RowCount(); ++r)
        EXPECT_NE(table(0)->Rows[size_t(r - 1)].CodeNo, 0) << r;
    (void)specialsBefore;
    // Its radios now refill the new highs by request: the held records are the special quotes'.
    clickRadio(2);
    ASSERT_TRUE(idle());
    EXPECT_EQ(newRequests(), QStringList{u"-DATA7-mode62\\market0-END-"_qs});
}

// Loads the main index list and then the sector list, checking that computed indicator columns
// have values and that filling the second list leaves the first one's rows alone.
TEST_F(MarketCase, IndexListsShowLatestValuesAndIndicators)
{
    // Both values are read when the view is shown, so they are set before the click: TopMode 0
    // picks the index lists and ModeBox2 0 the main one, State 5.
    RegInfo.TopMode = 0;
    RegInfo.ModeBox2 = 0;
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    auto indexIdle = [&] { return pumpUntil([&] { return !IndexBusy && frame->QVSearch3->isEnabled(); }, 20000); };
    ASSERT_TRUE(indexIdle());
    EXPECT_EQ(view->State, 5);
    EXPECT_FALSE(view->MktRadio[0]->isVisible());
    EXPECT_EQ(view->MktRadio[1]->text(), u"一覧表示"_qs);
    const int main = view->ListCount(5);
    ASSERT_GT(main, 3);
    EXPECT_EQ(table(3)->Grid->RowCount(), main + 1);
    EXPECT_EQ(table(3)->Grid->Cell(column(3, u"ｺｰﾄﾞ"_qs), 1), u"0000"_qs);
    // FillPosition counts from 1, so the first row filled has 1 although it sits at Rows[0].
    EXPECT_EQ(table(3)->Rows[0].FillPosition, 1);
    EXPECT_EQ(column(3, u"出来高"_qs), -1) << "no volume in the main list";
    for (const char16_t* title : {u"250日現在位置", u"25日ｶｲﾘ率", u"200日ｶｲﾘ率", u"RSI14日", u"SRV%D25日"}) {
        const int c = column(3, QString::fromUtf16(title));
        ASSERT_GE(c, 0);
        // Dashes stand for a value that could not be worked out, so real text here shows that the
        // price history arrived along with the current values.
        EXPECT_NE(table(3)->Grid->Cell(c, 1).trimmed(), u"----"_qs) << QString::fromUtf16(title).toStdString();
    }
    // Which of the texts appears depends on the closing prices served, so either turn or the
    // dashes will do; anything else fails.
    const QString lb = table(3)->Grid->Cell(column(3, u"新値足3日"_qs), 1).trimmed();
    EXPECT_TRUE(lb == u"陽転"_qs || lb == u"陰転"_qs || lb == u"----"_qs) << lb.toStdString();

    // The sector list, from its box and the button.
    choose(view->ModeBox2, 1);
    // The state changes with the choice in the box, before the button is pressed; the rows are
    // checked only after the load that follows.
    EXPECT_EQ(view->State, 6);
    QTest::mouseClick(frame->QVSearch3, Qt::LeftButton, {}, frame->QVSearch3->rect().center());
    ASSERT_TRUE(indexIdle());
    const int sectors = view->ListCount(6);
    EXPECT_EQ(sectors, 33);
    EXPECT_EQ(table(4)->Grid->RowCount(), sectors + 1);
    const int vol = column(4, u"出来高"_qs);
    ASSERT_GE(vol, 0);
    EXPECT_NE(table(4)->Grid->Cell(vol, 1).trimmed(), u"----"_qs);
    EXPECT_EQ(table(3)->Grid->RowCount(), main + 1) << "the main list keeps its rows";
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
}

// Shows the sectors as a grid of small charts and checks it by pixels, by the cell layout and by
// mouse: period, selection, popup settings and the double click that opens a chart window.
TEST_F(MarketCase, SectorMultiChartDrawsCandlesAndVolumes)
{
    RegInfo.TopMode = 0;
    RegInfo.ModeBox2 = 1;
    // Starts on the first period so that the later click on button 4 is a real change, from 0 to
    // 4.
    RegInfo.MultiChart.KikanNo = 0;
    frame->resize(1280, 900);
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(pumpUntil([&] { return !IndexBusy && frame->QVSearch3->isEnabled(); }, 20000));
    ASSERT_EQ(view->ListCount(6), 33);
    clickRadio(2);
    TMultiChartView* mc = view->MultiChart;
    ASSERT_EQ(view->Body->currentWidget(), mc->Page);
    EXPECT_TRUE(view->MarketChartMode());
    EXPECT_EQ(mc->Layout.Cells.size(), 33u);
    EXPECT_EQ(view->MarketChartIndices().size(), 33u);
    // Candles and volume bars in the first cell: rising red or falling cyan, volumes green.
    auto count = [&](int cell, QRgb colour) {
        // The scan leaves out the top 30 pixels and a 2-pixel border of the cell, so that whatever
        // is drawn there does not count as chart. The mask drops the alpha byte on both sides, and
        // each match adds 1.
        const TRect r = mc->Layout.Cells[size_t(cell)];
        const QImage& img = mc->MultiCImage->Picture();
        int n = 0;
        for (int y = r.Top + 30; y < r.Bottom - 2; ++y)
            for (int x = r.Left + 2; x < r.Right - 2; ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    };
    // Red and cyan are added together because a series that only rises or only falls would have
    // just one of them.
    EXPECT_GT(count(0, qRgb(255, 0, 0)) + count(0, qRgb(0, 255, 255)), 20);
    EXPECT_GT(count(0, qRgb(0, 255, 0)), 10);

    // The 250-day button and a click on the third cell.
    QRadioButton* b = mc->MCKikanButton[4];
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    EXPECT_EQ(RegInfo.MultiChart.KikanNo, 4);
    // Cells holds rectangles in the coordinates of the picture, so a cell's corner plus a small
    // offset can be clicked directly.
    const TRect c2 = mc->Layout.Cells[2];
    QTest::mouseClick(mc->MultiCImage, Qt::LeftButton, {}, QPoint(c2.Left + 20, c2.Top + 50));
    EXPECT_EQ(mc->Selected, 2);
    // The next arrival keeps the selection.
    QTest::mouseClick(frame->QVSearch3, Qt::LeftButton, {}, frame->QVSearch3->rect().center());
    ASSERT_TRUE(pumpUntil([&] { return !IndexBusy && frame->QVSearch3->isEnabled(); }, 20000));
    EXPECT_EQ(mc->Selected, 2);

    // The popup: five columns, then a double click opens the daily chart window of the cell.
    const TRect c0 = mc->Layout.Cells[0];
    testsupport::ClickAt(mc->MultiCImage, QPoint(c0.Left + 30, c0.Top + 60), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return mc->MultiCPopup->isVisible(); }, 3000));
    EXPECT_EQ(mc->Selected, 0);
    EXPECT_TRUE(mc->NMRirar->isVisible());
    // Hides the fixture's choose within this test. The submenu is found by object name, opened
    // from the popup and waited for, because its items can be clicked only while it is visible. A
    // failed ASSERT in here leaves the lambda, not the test.
    auto choose = [&](const char* menuName, const QString& item) {
        QAction* sub = mc->MultiCPopup->findChild<QAction*>(QLatin1String(menuName));
        ASSERT_NE(sub, nullptr) << menuName;
        testsupport::ClickMenuItem(mc->MultiCPopup, sub);
        ASSERT_TRUE(pumpUntil([&] { return sub->menu()->isVisible(); }, 3000)) << menuName;
        testsupport::ClickMenuItem(sub->menu(), sub->menu()->findChild<QAction*>(item));
    };
    choose("MCColMenu", QStringLiteral("MultiColor3_5"));
    EXPECT_EQ(RegInfo.MultiChart.ColLine, 5);
    // With five columns, cells 0 to 4 share the first row and cell 5 starts the second.
    EXPECT_EQ(mc->Layout.Cells[4].Top, mc->Layout.Cells[0].Top);
    EXPECT_GT(mc->Layout.Cells[5].Top, mc->Layout.Cells[0].Top);
    testsupport::ClickAt(mc->MultiCImage, QPoint(c0.Left + 30, c0.Top + 60), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return mc->MultiCPopup->isVisible(); }, 3000));
    choose("MCWAMenu", QStringLiteral("MultiColor4_9"));
    EXPECT_EQ(RegInfo.MultiChart.WCAction, 9);
    // A double click: the cell is selected by the first click, the second within a second acts.
    const TRect c1 = mc->Layout.Cells[1];
    // Cell 0 was selected by the right click, so this click only moves the selection to cell 1 and
    // no window opens. The next one meets a cell already selected and opens the chart window.
    testsupport::ClickAt(mc->MultiCImage, QPoint(c1.Left + 30, c1.Top + 60));
    EXPECT_EQ(frame->ChartWindowCount(), 0);
    testsupport::ClickAt(mc->MultiCImage, QPoint(c1.Left + 30, c1.Top + 60));
    EXPECT_EQ(frame->ChartWindowCount(), 1);
    EXPECT_EQ(mc->Selected, 1);

    testsupport::LayoutCheckOptions opt;
    opt.skip << QStringLiteral("MultiCImage");
    const QStringList faults = testsupport::LayoutProblems(view->MarketPanel, opt);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    // Saves a picture only when the environment variable is set; nothing is checked here.
    if (const QString shot = qEnvironmentVariable("QV_MULTI_SCREENSHOT"); !shot.isEmpty())
        frame->grab().save(shot);
}

// The multi-chart takes the board views' mouse handlers (tag 4): focus, selection, the one-second
// double click, the popup with and without an index, the wheel, and printing light on white.
TEST_F(MarketCase, TheMultiChartTakesTheBoardViewsMouse)
{
    // These presets have to stand before the view is shown. WCAction 9 makes the double click open
    // a chart window, ColorNo 0 is the dark scheme that printing must leave alone, and the wheel
    // speed of 15 comes back as the scroll position at the end.
    RegInfo.TopMode = 0;
    RegInfo.ModeBox2 = 0;
    RegInfo.MultiChart.ColorNo = 0;
    RegInfo.MultiChart.Size = 5;
    RegInfo.MultiChart.ColLine = 3;
    RegInfo.MultiChart.WCAction = 9;
    RegInfo.MultiChart.ScrVis = 1;
    RegInfo.WheelSpeedMultiChart = 15;
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(pumpUntil([&] { return !IndexBusy && frame->QVSearch3->isEnabled(); }, 20000));
    clickRadio(2);
    TMultiChartView* mc = view->MultiChart;
    ASSERT_EQ(view->Body->currentWidget(), mc->Page);
    ASSERT_GT(mc->Layout.Cells.size(), 3u);
    // The board's service object is the same TQuoteViews that prints for the multi-chart; the cast
    // gives access to its printer override and the last page drawn.
    TQuoteViews* views = dynamic_cast<TQuoteViews*>(BoardServices());
    ASSERT_NE(views, nullptr);
    // Looks the cell up anew at each call, so the point stays right after the window has been
    // resized.
    auto inside = [&](int cell) {
        const TRect r = mc->Layout.Cells[size_t(cell)];
        return QPoint(r.Left + 30, r.Top + 60);
    };
    // A click selects and hands the focus to the list/chart selector; beside the cells, nothing.
    testsupport::ClickAt(mc->MultiCImage, inside(0));
    EXPECT_EQ(mc->Selected, 0);
    EXPECT_TRUE(view->MktRadio[2]->hasFocus());
    // The point (1, 1) lies in the margin outside the cells. A click there clears the selection to
    // -1, and the same pixel later serves as a sample of the background.
    testsupport::ClickAt(mc->MultiCImage, QPoint(1, 1));
    EXPECT_EQ(mc->Selected, -1);
    // A second click on the selected cell acts within one second only.
    testsupport::ClickAt(mc->MultiCImage, inside(1));
    // Shifts the tick count instead of sleeping. The click 1100 ms after the first is past the
    // one-second limit and counts as a new first click, so the one right after it acts and the
    // window count goes from 0 to 1.
    setTickCountOffset(1100);
    testsupport::ClickAt(mc->MultiCImage, inside(1));
    EXPECT_EQ(frame->ChartWindowCount(), 0) << "1100 ms later: no double click";
    testsupport::ClickAt(mc->MultiCImage, inside(1));
    EXPECT_EQ(frame->ChartWindowCount(), 1);
    setTickCountOffset(0);

    // The popup: the index items only for a cell.
    testsupport::ClickAt(mc->MultiCImage, inside(2), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return mc->MultiCPopup->isVisible(); }, 3000));
    EXPECT_EQ(mc->Selected, 2);
    EXPECT_TRUE(mc->NMChart->isVisible());
    EXPECT_FALSE(mc->NMNews->isEnabled()) << "an index is no stock code";
    mc->MultiCPopup->hide();
    testsupport::ClickAt(mc->MultiCImage, QPoint(1, 1), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return mc->MultiCPopup->isVisible(); }, 3000));
    EXPECT_FALSE(mc->NMChart->isVisible());
    EXPECT_FALSE(mc->NMRirar->isVisible());
    EXPECT_TRUE(mc->NMPrint->isVisible());

    // "印刷": a light page on white; the screen keeps its dark scheme.
    QTemporaryDir dir;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + u"/multi.pdf"_qs);
    // Sends the print to a PDF in the temporary folder. The override is cleared right after the
    // click because the printer is a local of this test and the views object lives on.
    views->PrinterOverride = &printer;
    // Taken before printing, so that a print which redrew the screen in its own light colours
    // would show up in the comparison afterwards.
    const QRgb darkBack = mc->MultiCImage->Picture().pixel(1, 1);
    testsupport::ClickMenuItem(mc->MultiCPopup, mc->NMPrint);
    views->PrinterOverride = nullptr;
    EXPECT_GT(QFile(dir.path() + u"/multi.pdf"_qs).size(), 0);
    const TMultiChartColors light = MultiChartColors(1);
    EXPECT_EQ(views->LastPage.pixelColor(3, 3), toQColor(light[0]));
    EXPECT_EQ(mc->MultiCImage->Picture().pixel(1, 1), darkBack);
    EXPECT_EQ(RegInfo.MultiChart.ColorNo, 0);

    // The wheel scrolls by the multi-chart's own step.
    frame->resize(700, 500);
    // The smaller window makes the picture overflow. Waiting for a range above 30 ensures that one
    // notch of 15 is not cut short at the end of the bar: from 0, one notch down gives exactly 15.
    QScrollBar* bar = mc->ScrollBox4->verticalScrollBar();
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > 30; }, 3000));
    bar->setValue(0);
    testsupport::Wheel(mc->MultiCImage, inside(0), -1);
    EXPECT_EQ(bar->value(), 15);
}

// The window shutting down detaches its screens first: from then on the multi-chart's picture no
// longer reaches the market view's actions through the board's handlers.
TEST_F(MarketCase, TheMultiChartServesTheBoardMouseOnlyWhileItsScreenIsAttached)
{
    // Makes the same two clicks on the same cell twice, first with the screen detached and then
    // attached again. The second round shows that the point was a good one and that only the
    // detaching kept the first from acting.
    RegInfo.TopMode = 0;
    RegInfo.ModeBox2 = 0;
    RegInfo.MultiChart.WCAction = 9;
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(pumpUntil([&] { return !IndexBusy && frame->QVSearch3->isEnabled(); }, 20000));
    clickRadio(2);
    TMultiChartView* mc = view->MultiChart;
    ASSERT_EQ(view->Body->currentWidget(), mc->Page);
    ASSERT_GT(mc->Layout.Cells.size(), 1u);
    const TRect r = mc->Layout.Cells[1];
    const QPoint cell(r.Left + 30, r.Top + 60);
    auto doubleClick = [&] {
        testsupport::ClickAt(mc->MultiCImage, cell);
        testsupport::ClickAt(mc->MultiCImage, cell);
    };

    // The cast tells AttachScreen which kind of screen is taken away, as a bare nullptr carries no
    // type.
    frame->AttachScreen(static_cast<TMarketScreen*>(nullptr));
    doubleClick();
    // The selection stays at -1, so not even the first of the two clicks got through.
    EXPECT_EQ(mc->Selected, -1);
    EXPECT_EQ(frame->ChartWindowCount(), 0);

    frame->AttachScreen(static_cast<TMarketScreen*>(view));
    doubleClick();
    EXPECT_EQ(mc->Selected, 1);
    EXPECT_EQ(frame->ChartWindowCount(), 1);
}

TEST_F(MarketCase, EdgeRecordsAreListedOnceAndIndexGapsAreFilled)
{
    // Switched on before the view is shown, so that the first load already carries the edge
    // records.
    ASSERT_EQ(server->control("listedge on"), "OK");
    RegInfo.MarketItemNo = 1;
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    ASSERT_EQ(view->State, 3);
    const int records = RankListState.RecordCounts[2];
    ASSERT_GT(records, 3);
    // Counts the rows of the new highs and lows that carry a code: 1 is right, 2 would mean a
    // record listed twice, 0 one that was dropped.
    auto rowsOf = [&](int16_t code) {
        int n = 0;
        for (int r = 1; r < table(1)->Grid->RowCount(); ++r)
            n += table(1)->Rows[size_t(r - 1)].CodeNo == code;
        return n;
    };
    // Taken from the raw reply still held, not from the grid, so the expected code does not depend
    // on the fill being tested.
    const int16_t first = ReadRankRec(ReplyTables().RankTable[0], 3).CodeNo;
    // Records flagged both are listed once per fill, whatever their code number and market.
    for (int radio : {0, 1, 2}) {
        clickRadio(radio);
        EXPECT_EQ(rowsOf(first), 1) << radio;
        EXPECT_EQ(rowsOf(12000), 1) << radio;
    }
    clickRadio(0);
    // With radio 0 two records get no row of their own: a reply of 40 would list 38.
    EXPECT_EQ(table(1)->Grid->RowCount() - 1, records - 2);

    // The index lists: today comes before a history that ends yesterday, the gap takes the older
    // close, and an index without a current value shows dashes.
    choose(view->TopMode, 0);
    // The row count is part of the condition because the busy flag may still be down before the
    // load has begun; without it the wait could end on an empty list.
    ASSERT_TRUE(
        pumpUntil([&] { return !IndexBusy && frame->QVSearch3->isEnabled() && view->ListCount(5) > 0; }, 20000));
    const TIndexGroup& g = view->IndexStore->Groups[0];
    EXPECT_GT(g.Dates[0], g.Dates[1]);
    // Days run from the newest to the oldest, so the day before index 3 is index 4. The gap at 3
    // takes that close as both its open and its close, and the history still counts 250 days.
    const auto& days = g.Recs[0].Days;
    EXPECT_EQ(days[3].Open, days[4].Close);
    EXPECT_EQ(days[3].Close, days[4].Close);
    EXPECT_EQ(g.DayCounts[0], 250);
    // Row 2 is the index without a current value. The dashes differ by column: a time, a price and
    // a ratio each have their own form.
    EXPECT_EQ(table(3)->Grid->Cell(column(3, u"時刻"_qs), 2), u"--:--"_qs);
    EXPECT_EQ(table(3)->Grid->Cell(column(3, u"現在値"_qs), 2).trimmed(), u"----"_qs);
    EXPECT_EQ(table(3)->Grid->Cell(column(3, u"前日比率"_qs), 2).trimmed(), u"-.--"_qs);
    clickRadio(2);
    // The index that shows only dashes still gets a chart cell, so cells and listed indices match
    // in number.
    EXPECT_EQ(view->MultiChart->Layout.Cells.size(), size_t(view->ListCount(5)));
}

// Assigns actions to three keys and presses them in turn, checking that each ends in the same
// state as using the boxes by hand.
TEST_F(MarketCase, FunctionKeysShowTheAssignedLists)
{
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    newRequests();
    // In the first entry the closing 4 is the entry expected in MarketBox1, which again goes out
    // as market1. The second entry has to bring TopMode back to 0 by itself, since the key before
    // it left the market lists showing.
    SetKeyAction(KeyAssignTable, 7, 0, {5, 1, 255, 1, 4});     // F7: 新高安更新銘柄 + 東証(全)
    SetKeyAction(KeyAssignTable, 8, 0, {5, 0, 255, 1, 255});   // F8: 業種別指標一覧
    SetKeyAction(KeyAssignTable, 9, 0, {5, 2, 255, 255, 255}); // F9: 自動更新
    // A key press is carried out by way of ScutTimer. Waiting for it to stop has to come before
    // idle(), which could otherwise succeed before the request has even been sent.
    const auto settled = [&] { return pumpUntil([&] { return !frame->Shortcuts->ScutTimer.Enabled(); }, 5000); };
    QTest::keyClick(frame.get(), Qt::Key_F7);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(idle());
    EXPECT_EQ(newRequests(), QStringList{u"-DATA7-mode62\\market1-END-"_qs});
    EXPECT_EQ(view->State, 3);
    EXPECT_EQ(view->MarketBox1->currentIndex(), 4);
    QTest::keyClick(frame.get(), Qt::Key_F8);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(
        pumpUntil([&] { return !IndexBusy && frame->QVSearch3->isEnabled() && view->ListCount(6) > 0; }, 20000));
    EXPECT_EQ(view->State, 6);
    EXPECT_EQ(view->TopMode->currentIndex(), 0);
    // The box is compared with its own earlier value, so the check holds whichever way it was set;
    // the refresh timer has to follow it.
    const bool before = view->MsUpDateBox->isChecked();
    QTest::keyClick(frame.get(), Qt::Key_F9);
    ASSERT_TRUE(settled());
    EXPECT_EQ(view->MsUpDateBox->isChecked(), !before);
    EXPECT_EQ(frame->RankTimer->Enabled(), !before);
}

// Turns the switch on from the grid's popup and expects a refill from the held records, then uses
// the popup's auto update item to stop the refresh.
TEST_F(MarketCase, TheCurrentPriceSwitchListsOnlyStocksAtTheirHighOrLowNow)
{
    RegInfo.MarketItemNo = 1;
    RegInfo.hiLowNow = 0;
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    ASSERT_EQ(view->State, 3);
    newRequests();
    const int all = table(1)->Grid->RowCount() - 1;
    // Column 1 of the first row below the titles. The point is used again after the refill, when
    // that row is still in the same place.
    const TRect cell = table(1)->Grid->CellRect(1, 1);
    const QPoint at((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    testsupport::ClickAt(table(1)->Grid->viewport(), at, Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return view->MarketPopup->isVisible(); }, 3000));
    EXPECT_TRUE(view->N38->isVisible());
    EXPECT_EQ(view->N38->text(), u"現在値が新高安のみ表示"_qs);
    EXPECT_FALSE(view->N38->isChecked());
    testsupport::ClickMenuItem(view->MarketPopup, view->N38);
    EXPECT_EQ(RegInfo.hiLowNow, 1);
    EXPECT_TRUE(newRequests().isEmpty()) << "refilled from the held records";
    const int now = table(1)->Grid->RowCount() - 1;
    EXPECT_LE(now, all);
    for (int r = 1; r <= now; ++r) {
        const TTableRow& rec = table(1)->Rows[size_t(r - 1)];
        if (rec.IsEmpty())
            continue;
        // Exact comparison is meant: a stock stays listed only while its current price equals its
        // high or its low, so one a single step below the high must be gone.
        EXPECT_TRUE(rec.Current == rec.High || rec.Current == rec.Low) << r;
    }
    // "自動更新" of the popup switches the list's box.
    testsupport::ClickAt(table(1)->Grid->viewport(), at, Qt::RightButton);
    ASSERT_TRUE(pumpUntil([&] { return view->MarketPopup->isVisible(); }, 3000));
    EXPECT_TRUE(view->N38->isChecked());
    testsupport::ClickMenuItem(view->MarketPopup, view->AutoGet);
    // Unticking by the popup has to reach both the box of this list and the timer that would ask
    // for the next refresh.
    EXPECT_FALSE(view->SpUpDateBox->isChecked());
    EXPECT_FALSE(frame->RankTimer->Enabled());
}

// The list table's popup serves the market-status and index grids, each with its own settings.
TEST_F(MarketCase, TheSharedTablePopupActsOnTheListShown)
{
    // One list table object owns the popup that all these grids open; its TableState says which
    // list the popup is working for.
    TListTable* list = dynamic_cast<TQuoteViews*>(BoardServices())->List;
    ASSERT_NE(list, nullptr);
    RegInfo.MarketItemNo = 1;
    // Row heights are stored by table state: 3 for the new highs and lows, 5 for the main index
    // list. Both start at 1, so a change meant for one that also hit the other would show.
    RegInfo.GridFontHighNo[3] = 1;
    RegInfo.GridFontHighNo[5] = 1;
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    ASSERT_EQ(view->State, 3);
    EXPECT_EQ(list->TableState, 3);
    EXPECT_EQ(view->MarketPopup, list->GridPopup);
    // Asks the grid for the rectangle each time, because the row height changes during the test.
    auto centre = [&](int k, int col, int row) {
        const TRect r = table(k)->Grid->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    auto popup = [&](int k) {
        testsupport::ClickAt(table(k)->Grid->viewport(), centre(k, 1, 1), Qt::RightButton);
        ASSERT_TRUE(pumpUntil([&] { return list->GridPopup->isVisible(); }, 3000));
    };
    // Opens the submenu from the popup and waits for it before clicking the item, then hides the
    // popup so that the next right click starts afresh.
    auto pick = [&](QMenu* sub, QAction* item) {
        testsupport::ClickMenuItem(list->GridPopup, sub->menuAction());
        ASSERT_TRUE(pumpUntil([&] { return sub->isVisible(); }, 3000));
        testsupport::ClickMenuItem(sub, item);
        list->GridPopup->hide();
    };
    // New highs and lows: Alt+click hides a column, listed under "列を表示"; the row height is its own.
    const int name = column(1, u"銘柄名"_qs);
    ASSERT_GE(name, 0);
    // Hiding sets the width to 0 and leaves the column in the grid, so the column numbers found
    // earlier stay valid.
    testsupport::ClickAt(table(1)->Grid->viewport(), centre(1, name, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(table(1)->Grid->ColWidths(name), 0);
    popup(1);
    EXPECT_TRUE(list->GoCompanyInfo2->isVisible());
    EXPECT_TRUE(list->AutoUpdateItem->isVisible());
    EXPECT_FALSE(list->N151Menu->menuAction()->isVisible()) << "the ranking's item";
    QStringList shown;
    for (QAction* a : list->ColumnShowMenu->actions())
        shown << a->text();
    EXPECT_TRUE(shown.contains(u"銘柄名"_qs));
    const int height = table(1)->Grid->DefaultRowHeight();
    pick(list->N33Menu, list->GridMenuItem(u"N33_3"_qs));
    EXPECT_EQ(RegInfo.GridFontHighNo[3], 3);
    EXPECT_EQ(RegInfo.GridFontHighNo[5], 1);
    EXPECT_GT(table(1)->Grid->DefaultRowHeight(), height);
    // Print: the list's title and its rows.
    QStringList titles;
    // Stands in for the printer and records what it is given. It refers to titles, a local of this
    // test, so nothing may print through it once the test has ended.
    list->PrintGrid = [&](const QString& title, TStringGrid* g, int32_t&) {
        titles << title;
        EXPECT_EQ(g, table(1)->Grid);
        return 1;
    };
    popup(1);
    testsupport::ClickMenuItem(list->GridPopup, list->Print4);
    EXPECT_EQ(titles, QStringList{u"新高安更新銘柄"_qs});

    // The main index list: no company items; a header sort keeps the multi-chart's cells in the
    // list's order.
    choose(view->TopMode, 0);
    auto indexIdle = [&] { return pumpUntil([&] { return !IndexBusy && frame->QVSearch3->isEnabled(); }, 20000); };
    ASSERT_TRUE(indexIdle());
    clickSearch();
    ASSERT_TRUE(indexIdle());
    ASSERT_EQ(view->State, 5);
    EXPECT_EQ(list->TableState, 5);
    ASSERT_GT(view->ListCount(5), 3);
    popup(3);
    EXPECT_FALSE(list->GoCompanyInfo2->isVisible());
    EXPECT_FALSE(list->GridMenuItem(u"NGwc7"_qs)->isVisible());
    EXPECT_FALSE(list->ItemNumberMenu->menuAction()->isVisible());
    EXPECT_TRUE(list->NChart->isVisible());
    list->GridPopup->hide();
    const int code = column(3, u"ｺｰﾄﾞ"_qs);
    // Two clicks on the title give descending order, direction 2, which moves a different index to
    // the top unless the list holds one code only.
    testsupport::ClickAt(table(3)->Grid->viewport(), centre(3, code, 0));
    testsupport::ClickAt(table(3)->Grid->viewport(), centre(3, code, 0));
    EXPECT_EQ(table(3)->SortDirections[size_t(code)], 2);
    // The chart cells follow the sorted rows: the first cell has to be the index now in grid row
    // 1, and Rows must have been reordered along with the grid.
    const std::vector<int32_t> cells = view->MarketChartIndices();
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(NumberToCodeText(cells[0]), table(3)->Grid->Cell(code, 1).trimmed());
    EXPECT_EQ(table(3)->Grid->Cell(code, 1).trimmed(), table(3)->Rows[0].CodeText);
}

// Under a dark desktop the strip's radio circles and check boxes stand out from the dark strip,
// on the market lists and on the sector charts with their period radios.
TEST_F(MarketCase, TheStripsIndicatorsShowUnderADarkDesktop)
{
    // A named local, so the dark palette stays in force for both checks. The frame was already
    // built and shown in SetUp, so widgets that exist have to take the change over.
    testsupport::DarkDesktopPalette dark;
    RegInfo.TopMode = 0;
    RegInfo.ModeBox2 = 1;
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 4);
    ASSERT_TRUE(pumpUntil([&] { return !IndexBusy && frame->QVSearch3->isEnabled(); }, 20000));
    clickRadio(2);
    ASSERT_EQ(view->Body->currentWidget(), view->MultiChart->Page);
    QStringList faults = testsupport::UnreadableIndicators(frame.get());
    EXPECT_TRUE(faults.isEmpty()) << "sector charts:\n" << faults.join(u'\n').toStdString();
    choose(view->TopMode, 1);
    ASSERT_TRUE(idle());
    faults = testsupport::UnreadableIndicators(frame.get());
    EXPECT_TRUE(faults.isEmpty()) << "market lists:\n" << faults.join(u'\n').toStdString();
}

TEST_F(MarketCase, ThePageKeepsItsControlsWhole)
{
    QTest::mouseClick(frame->ViewButtons[4], Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(idle());
    // The market lists, then both index lists (whose titles are the longest).
    for (auto [mode, list] : {std::pair{1, 0}, std::pair{0, 0}, std::pair{0, 1}}) {
        choose(view->TopMode, mode);
        if (mode == 0)
            choose(view->ModeBox2, list);
        // Lets pending layout work run first, so that the check measures the page just chosen and
        // not the one before.
        QApplication::processEvents();
        testsupport::LayoutCheckOptions opt;
        for (int k = 2; k <= 6; ++k) {
            // The grids are named TableGrid2 to TableGrid6, matching the State numbers and slots 0
            // to 4 of Tables.
            opt.gridColumns.insert(QStringLiteral("TableGrid%1").arg(k), 8);
            opt.titledGrids << QStringLiteral("TableGrid%1").arg(k);
        }
        const QStringList faults = testsupport::LayoutProblems(view->MarketPanel, opt);
        EXPECT_TRUE(faults.isEmpty()) << mode << ' ' << list << faults.join(u'\n').toStdString();
        // The switch may have started a load of either kind. It has to finish before the next page
        // is chosen, or before the test ends and the frame goes away.
        ASSERT_TRUE(pumpUntil([&] { return !RankBusy && !IndexBusy; }, 20000));
    }
    if (const QString shot = qEnvironmentVariable("QV_MARKET_SCREENSHOT"); !shot.isEmpty())
        frame->grab().save(shot);
}

} // namespace
} // namespace qv
