// The main chart view against the local test server, driven by real clicks and keys.
#include "chartscreens/ui/ChartView.h"

#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chartscreens/engine/ChartTitle.h"
#include "chartscreens/engine/TechSetFile.h"
#include "chartscreens/tests/ui/IchimokuSet.h"
#include "core/protocol/ChartReplyLayout.h"
#include "core/protocol/QVSockRequest.h"
#include "core/ui/HandOff.h"
#include "platform/ipc/Messages.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/TickDayChange.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/QVCodeList.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Image.h"
#include "platform/forms/WidgetColour.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/PaletteKeys.h"
#include "platform/sys/TickCount.h"
#include "platform/threads/ReceiveThread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace qv {
namespace {

using namespace mainshelltest;

// Real input events at a control's position.
void mouseClick(QWidget* w, QPoint local)
{
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    QApplication::processEvents();
}
void mouseClick(QWidget* w) { mouseClick(w, QPoint(w->width() / 2, w->height() / 2)); }
void keyTap(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
void keyClicks(QWidget* w, const QString& text)
{
    for (QChar c : text)
        keyTap(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : int(c.toUpper().unicode()), QString(c));
}
bool waitExposed(QWidget* w)
{
    return pumpUntil([w] { return w->isVisible(); }, 15000) && QTest::qWaitForWindowExposed(w, 15000);
}

class ChartView : public ServerCase {
protected:
    void SetUp() override
    {
        startServer();
        ReplyTables().ServerDate = QStringLiteral("20240110");
        ReplyTables().RefreshStopped = false;
        RegInfo.TickerImageVisible01 = 0;
        RegInfo.TickerImageVisible02 = 0;
        RegInfo.Chart.AshiNo = 2;
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        view = InstallChartView(*frame);
        frame->resize(1280, 900);
        frame->show();
        ASSERT_TRUE(waitExposed(frame.get()));
        mouseClick(frame->ViewButtons[2]);
        ASSERT_EQ(frame->CurrentViewNo(), 2);
    }
    void TearDown() override
    {
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        frame.reset();
        ServerCase::TearDown();
    }

    bool waitIdle()
    {
        return pumpUntil([&] { return ChartSettled(*frame); }, 30000);
    }
    void typeCode(const QString& code)
    {
        view->CodeEdit2->setFocus();
        view->CodeEdit2->selectAll();
        keyClicks(view->CodeEdit2, code);
        keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(waitIdle());
    }
    void click(QWidget* w) { mouseClick(w, QPoint(6, w->height() / 2)); }
    // The tick chart of 7203's executions with the server's clock at `clock`.
    void busiestTickChartAt(const char* clock)
    {
        ASSERT_EQ(server->control(QStringLiteral("clock ") + QLatin1String(clock)), "OK");
        RegInfo.Chart.RecvRirarMode = 0; // executions only
        typeCode(QStringLiteral("7203"));
        click(view->PeriodRadios[0]);
        ASSERT_TRUE(waitIdle());
    }

    // Keeps the chart's timed update from firing between the case's steps (a slow run would meet
    // one); the update box and the timer's settings stay as the chart sets them.
    void holdTimedUpdates() { frame->ChartTimer->SetHeld(true); }

    // A draw of the side panes as a resize of the window brings it (the chart image redraws
    // them once its resize is through), waited for. The width goes one pixel out and back.
    void resizeAndWaitForPaneDraw()
    {
        int draws = 0;
        const std::function<void()> keep = view->InfoPanelDrawn;
        view->InfoPanelDrawn = [&] {
            ++draws;
            if (keep)
                keep();
        };
        widthStep = -widthStep;
        frame->resize(frame->width() + widthStep, frame->height());
        const bool drawn = pumpUntil([&] { return draws > 0; }, 15000);
        view->InfoPanelDrawn = keep;
        ASSERT_TRUE(drawn);
    }
    // The rows of the tick list made so far (the others wait until they are shown or read).
    static int madeRows(const TStringGrid& g) { return g.RowCount() - g.FixedRows() - g.DeferredRowCount(); }
    int widthStep = -1;

    std::unique_ptr<TQVMainFrame> frame;
    TChartView* view = nullptr;
    Reports reports;
};

// Before any code the chart's area and its code line already show the chart's background, so
// the labels drawn in the chart's text colour are readable.
TEST_F(ChartView, EmptyViewShowsTheChartBackgroundFromTheStart)
{
    ASSERT_TRUE(frame->MainChart->ChartKey().isEmpty());
    QApplication::processEvents();
    const uint32_t c = uint32_t(frame->MainChart->ChartColors()[0]); // BGR
    const QRgb back = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    QWidget* area = frame->ChartMenus->ChartImage;
    const QImage a = area->grab().toImage();
    EXPECT_EQ(a.pixel(a.width() / 2, a.height() / 4) & 0xFFFFFF, back & 0xFFFFFF);
    QWidget* line = view->ChartNamePanel;
    const QImage l = line->grab().toImage();
    EXPECT_EQ(l.pixel(l.width() - 3, l.height() / 2) & 0xFFFFFF, back & 0xFFFFFF);
}

TEST_F(ChartView, TypedCodeShowsTheDailyChartWithTitleBookTicksAndGrid)
{
    newRequests();
    typeCode(QStringLiteral("7203"));
    const QStringList sent = newRequests().filter(QStringLiteral("code7203"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QLatin1String("mode113\\code7203/sijyou0*ashi1+honsuu99999=")))
        << sent[0].toStdString();
    TRirarDraw& e = *frame->MainChart;
    EXPECT_EQ(frame->ChartCode().Text, QStringLiteral("7203"));
    EXPECT_EQ(frame->ChartCode().Market, 0);
    ASSERT_GT(e.DayCount(), 100);
    EXPECT_TRUE(view->DrawPanel->isVisible());
    EXPECT_FALSE(view->NoDataLabel->isVisible());
    // The newest record is the session day, at the bottom of the grid.
    const int rows = view->ValueGrid1->RowCount();
    EXPECT_EQ(rows, e.DayCount());
    EXPECT_EQ(view->ValueGrid1->Cell(0, rows - 1), QStringLiteral("2024.01.10"));
    EXPECT_EQ(view->ValueGrid1->ColCount(), 10);
    // Title drawn, order book drawn, executions listed newest first.
    const QImage title = view->TopImage->Picture();
    const QRgb bg = title.pixel(title.width() - 1, title.height() - 1);
    bool drawn = false;
    for (int x = 8; x < 200 && !drawn; ++x)
        for (int y = 3; y < 18 && !drawn; ++y)
            drawn = title.pixel(x, y) != bg;
    EXPECT_TRUE(drawn) << "title text";
    TStringGrid& ticks = *frame->ChartMenus->TickGrid;
    ASSERT_GT(ticks.RowCount(), 2);
    EXPECT_EQ(ticks.Cell(1, 0), QStringLiteral("約定時刻"));
    EXPECT_LE(ticks.Cell(1, 2), ticks.Cell(1, 1)) << "newest first";
    EXPECT_TRUE(view->ItaImage->isVisible());
    // The set buttons and the history.
    EXPECT_TRUE(view->ChartBt[1]->isEnabled());
    EXPECT_EQ(RegInfo.HisCodeEx[HistChart][0], QStringLiteral("72030"));
    // The layout of the chart page and of its code strip.
    // The value grids scroll sideways.
    testsupport::LayoutCheckOptions opt;
    opt.gridColumns.insert(QStringLiteral("ValueGrid1"), 1);
    opt.gridColumns.insert(QStringLiteral("ValueGrid2"), 1);
    // The volume column keeps the side mark after its text, past its width, on purpose.
    opt.narrowColumns << QStringLiteral("TickGrid:3");
    const QStringList faults = testsupport::LayoutProblems(frame->ChartMenus->ChartView, opt) +
                               testsupport::LayoutProblems(frame->BoardLists->TopGroups[2]);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ChartView, EachKindRadioRequestsItsKindAndIntervalsRedrawFromHeldData)
{
    typeCode(QStringLiteral("72031"));
    EXPECT_EQ(frame->ChartCode().Market, 1);
    EXPECT_EQ(view->ChartMarketBox->currentIndex(), 1);
    newRequests();
    struct Case {
        int kind;
        const char* request;
    };
    const Case cases[] = {
        {0, "mode110\\code7203/sijyou1*honsuu0+"},           {1, "mode112\\code72031/count20+honsuu00000="},
        {3, "mode113\\code7203/sijyou1*ashi2+honsuu99999="}, {4, "mode113\\code7203/sijyou1*ashi3+honsuu99999="},
        {2, "mode113\\code7203/sijyou1*ashi1+honsuu99999="},
    };
    for (const Case& c : cases) {
        click(view->PeriodRadios[size_t(c.kind)]);
        ASSERT_TRUE(waitIdle()) << c.kind;
        const QStringList sent = newRequests().filter(QStringLiteral("code7203"));
        ASSERT_EQ(sent.size(), 1) << c.kind;
        EXPECT_TRUE(sent[0].contains(QLatin1String(c.request))) << sent[0].toStdString();
        EXPECT_EQ(frame->MainChart->ChartMode(), c.kind);
        EXPECT_TRUE(view->PeriodRadios[size_t(c.kind)]->isChecked());
        EXPECT_TRUE(view->DrawPanel->isVisible()) << c.kind;
    }
    // The same chart again is an update (114) carrying the executions held.
    keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(waitIdle());
    QStringList sent = newRequests().filter(QStringLiteral("code7203"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QLatin1String("mode114\\code7203/sijyou1*honsuu"))) << sent[0].toStdString();
    // Interval radios redraw from the held data: no request.
    EXPECT_EQ(view->IntervalRadios[0]->text(), QStringLiteral("30日"));
    click(view->IntervalRadios[0]);
    EXPECT_EQ(frame->MainChart->IntervalKind(), 0);
    EXPECT_EQ(RegInfo.Chart.DrawSpan[2], 0);
    EXPECT_TRUE(newRequests().filter(QStringLiteral("code7203")).isEmpty());
}

TEST_F(ChartView, SplitOnTheSessionDayIsAdjustedWithRightsOffOnly)
{
    ASSERT_EQ(server->control("split 6758 2"), "OK");
    typeCode(QStringLiteral("6758"));
    TRirarDraw& e = *frame->MainChart;
    ASSERT_GT(e.DayCount(), 2);
    EXPECT_EQ(e.DayBars()[1].SplitFactor, 200000);
    const int rows = view->ValueGrid1->RowCount();
    const QString split = view->ValueGrid1->Cell(9, rows - 1).trimmed();
    EXPECT_EQ(split, QStringLiteral("1:2.00"));
    const int32_t raw = e.DayBars()[2].Close;
    ASSERT_TRUE(view->RightBox->isChecked());
    EXPECT_EQ(view->ValueGrid1->Cell(4, rows - 2).trimmed(), QString::number(raw / 2));
    click(view->RightBox);
    EXPECT_FALSE(view->RightBox->isChecked());
    EXPECT_EQ(RegInfo.Chart.Kenriochi, 0);
    EXPECT_EQ(view->ValueGrid1->Cell(4, rows - 2).trimmed(), QString::number(raw));
    ASSERT_EQ(server->control("split 6758 1"), "OK");
}

TEST_F(ChartView, UnknownCodeAndEmptyRepliesShowTheNoDataCaption)
{
    typeCode(QStringLiteral("0001"));
    EXPECT_TRUE(view->NoDataLabel->isVisible());
    EXPECT_FALSE(view->DrawPanel->isVisible());
    EXPECT_EQ(view->NoDataLabel->text(), QStringLiteral("0001[優先] 指定  日足データはありません　"));
    EXPECT_FALSE(view->ChartBt[1]->isEnabled());
    EXPECT_FALSE(view->UpdateBox->isEnabled());
    // A truncated reply ends in the same caption.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 drop=600 times=1")));
    typeCode(QStringLiteral("9984"));
    EXPECT_TRUE(view->NoDataLabel->isVisible() || !reports.lines.isEmpty());
    typeCode(QStringLiteral("9984"));
    EXPECT_TRUE(view->DrawPanel->isVisible());
}

TEST_F(ChartView, SetButtonsLoadTheirFiles)
{
    std::vector<TTechEntry> set(1);
    set[0].TechCode = 3;
    set[0].Pane = 1;
    set[0].Params = {0, 5, 25, 75, kEmptyValue, kEmptyValue};
    set[0].Colors = {0, 1, 2, 3, kEmptyValue, kEmptyValue};
    ASSERT_TRUE(WriteTechSet(view->DataFolder(), 2, 3, QStringLiteral("移動平均"), set));
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    EXPECT_EQ(e.TechCount(), 2) << "set 1 is missing: the default set";
    click(view->ChartBt[3]);
    EXPECT_TRUE(view->ChartBt[3]->isChecked());
    EXPECT_EQ(view->CurrentTechSet, 3);
    ASSERT_EQ(e.TechCount(), 1);
    EXPECT_EQ(e.TechList()[1].TechCode, 3);
    EXPECT_EQ(e.TechList()[1].Params[3], 75);
    EXPECT_EQ(RegInfo.Chart.DrawJknNo[2], 3);
    // Released: no set, the default two entries.
    click(view->ChartBt[3]);
    EXPECT_EQ(view->CurrentTechSet, 0);
    EXPECT_EQ(e.TechCount(), 2);
    // Without the catalogue no indicator can be added.
    click(view->TechAddBt);
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_EQ(reports.lines[0], QStringLiteral("エラー|QVTECH.DATが見つかりません|指標の追加・登録処理はできません|3"));
}

TEST_F(ChartView, HistoryMenuListsTheLastCodesAndEntersTheChoice)
{
    typeCode(QStringLiteral("72031"));
    typeCode(QStringLiteral("9984"));
    // The names first: the button asks for them and opens the menu once they are there.
    QMenu* shown = nullptr;
    QPoint where;
    view->Popup = [&](QMenu* m, const QPoint& p) {
        shown = m;
        where = p;
    };
    ASSERT_EQ(ReplyTables().CodeNameCount, 0);
    // The names are held back until the button has been seen waiting, however slow the machine.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=105 hold times=1")));
    newRequests();
    mouseClick(view->HisButton2);
    EXPECT_FALSE(view->HisButton2->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return !newRequests("mode105").isEmpty(); }, 15000));
    EXPECT_FALSE(view->HisButton2->isEnabled()) << "the names are asked for";
    EXPECT_EQ(server->release(), 1);
    ASSERT_TRUE(pumpUntil([&] { return shown != nullptr; }, 30000));
    EXPECT_TRUE(view->HisButton2->isEnabled());
    const auto actions = shown->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_TRUE(actions[0]->text().startsWith(QStringLiteral("[優先] 9984 ")));
    EXPECT_TRUE(actions[1]->text().startsWith(QStringLiteral("[東証] 7203 ")));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("0000 日経平均"));
    // Choosing an item enters it as Enter would.
    newRequests();
    shown->popup(where);
    ASSERT_TRUE(waitExposed(shown));
    mouseClick(shown, shown->actionGeometry(actions[1]).center());
    // The request may start a little later; it is awaited in the server's log, then the rest.
    QStringList sent;
    ASSERT_TRUE(pumpUntil(
        [&] {
            sent += newRequests().filter(QStringLiteral("code7203"));
            return !sent.isEmpty();
        },
        30000));
    ASSERT_TRUE(waitIdle());
    sent += newRequests().filter(QStringLiteral("code7203"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QLatin1String("code7203/sijyou1*ashi1"))) << sent[0].toStdString();
    EXPECT_EQ(view->CodeEdit2->text(), QStringLiteral("7203"));
}

// The names the history button fetched first open nothing else: the chart has no code list, so
// its list button stays off and no list window appears.
TEST_F(ChartView, NamesFetchedForTheHistoryOpenNoListWindow)
{
    typeCode(QStringLiteral("7203"));
    ASSERT_FALSE(frame->ChartCodeSteps().Chart.List) << "a typed code brings no list";
    QMenu* shown = nullptr;
    view->Popup = [&](QMenu* m, const QPoint&) { shown = m; };
    ASSERT_EQ(ReplyTables().CodeNameCount, 0);
    mouseClick(view->HisButton2);
    ASSERT_TRUE(pumpUntil([&] { return shown != nullptr; }, 30000));
    EXPECT_GT(ReplyTables().CodeNameCount, 0);
    EXPECT_EQ(CodeListForm(), nullptr);
    EXPECT_FALSE(frame->ChartCodeSteps().Chart.List);
    EXPECT_FALSE(view->CodeListSB->isEnabled());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ChartView, BusiestStockListsItsNewestFifteenThousandExecutions)
{
    ASSERT_NO_FATAL_FAILURE(busiestTickChartAt("2024-01-10 15:30"));
    TRirarDraw& e = *frame->MainChart;
    ASSERT_GT(e.TickRecordCount(), 15000);
    EXPECT_EQ(e.TickListCount(), 15000);
    TStringGrid& ticks = *frame->ChartMenus->TickGrid;
    EXPECT_EQ(ticks.RowCount(), 15001);
    EXPECT_EQ(ticks.Cell(1, 1).left(5), QStringLiteral("15:00"));
    // The value grid lists every tick record, the newest last.
    EXPECT_EQ(view->ValueGrid1->RowCount(), e.TickRecordCount());
    EXPECT_EQ(view->ValueGrid1->ColCount(), 11);
    // A limit of 100 lists the newest 100.
    RegInfo.Chart.DispTickCount = 100;
    view->DrawInfoPanel();
    EXPECT_EQ(ticks.RowCount(), 101);
}

// Most of a day of the busiest stock's executions: the value grid makes the texts of the rows it shows
// at once and every other row's when it is first read, each the same as a row written in full;
// the next update adds its rows without remaking the others, and the daily chart after it lists
// its own rows.
TEST_F(ChartView, TickValueGridMakesItsRowsWhenFirstNeeded)
{
    ASSERT_NO_FATAL_FAILURE(busiestTickChartAt("2024-01-10 13:30"));
    QApplication::processEvents(); // the grid's paint
    TRirarDraw& e = *frame->MainChart;
    TStringGrid& g = *view->ValueGrid1;
    ASSERT_EQ(e.ChartMode(), 0);
    ASSERT_GT(e.TickRecordCount(), 40000);
    ASSERT_EQ(g.RowCount(), e.TickRecordCount());
    EXPECT_GT(g.DeferredRowCount(), g.RowCount() - 200);
    auto rowMatches = [&](int row) -> ::testing::AssertionResult {
        const QStringList want = TickRowTexts(e, row + 1, e.RangeIndexChart());
        for (int c = 0; c < want.size(); ++c)
            if (g.Cell(c, row) != want[c])
                return ::testing::AssertionFailure()
                       << "row " << row << " column " << c << ": " << g.Cell(c, row).toStdString() << " instead of "
                       << want[c].toStdString();
        return ::testing::AssertionSuccess();
    };
    auto sampleMatches = [&] {
        for (int row = 0; row < g.RowCount(); row += 997)
            EXPECT_TRUE(rowMatches(row));
        for (int row = std::max(0, g.RowCount() - 40); row < g.RowCount(); ++row)
            EXPECT_TRUE(rowMatches(row));
    };
    sampleMatches();

    // A minute on: the new ticks' rows follow, the rows before keep their ticks.
    const int before = g.RowCount();
    const QString firstTime = g.Cell(0, 0);
    ASSERT_EQ(server->control("clock 2024-01-10 13:31"), "OK");
    keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(e.ChartMode(), 0);
    ASSERT_GT(g.RowCount(), before);
    EXPECT_EQ(g.Cell(0, 0), firstTime);
    sampleMatches();
    for (int row = before - 5; row < g.RowCount(); ++row)
        EXPECT_TRUE(rowMatches(row));

    // The daily chart lists its days, the newest last, with no tick left over.
    click(view->PeriodRadios[2]);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(e.ChartMode(), 2);
    const int rows = g.RowCount();
    ASSERT_EQ(rows, e.DayCount());
    EXPECT_EQ(g.Cell(0, rows - 1), QStringLiteral("2024.01.10"));
    for (int row = 0; row < rows; row += 37)
        EXPECT_EQ(g.Cell(0, row), DayRowTexts(e, rows - row, rows).value(0)) << row;
    EXPECT_EQ(g.ColCount(), 10);
}

// A new chart's tick list makes its rows as they are shown or read. A draw of the panes (the
// window resized) and an update, in either order, leave the same list a whole write would: on a
// minute chart every execution moved below the new ones, on a tick chart at its top the newest
// rows over the visible ones and the rows below them as they were. The rows below the visible
// ones still wait to be made.
TEST_F(ChartView, TickListRowsNotYetMadeComeOutRightAfterAnUpdate)
{
    holdTimedUpdates();
    struct Case {
        const char* code;
        int kind;
        const char *clock, *next;
        bool drawFirst; // the panes' draw before the update, else after it
    } cases[] = {{"7203", 1, "2024-01-10 09:50", "2024-01-10 09:51", true},
                 {"9984", 0, "2024-01-10 09:30", "2024-01-10 09:31", true},
                 {"7203", 0, "2024-01-10 09:50", "2024-01-10 09:51", false},
                 {"9984", 1, "2024-01-10 09:30", "2024-01-10 09:31", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " kind " + std::to_string(c.kind) + (c.drawFirst ? " draw first" : ""));
        ASSERT_EQ(server->control(QStringLiteral("clock ") + QLatin1String(c.clock)), "OK");
        RegInfo.Chart.RecvRirarMode = 0;
        // A new chart of the code; a click on the kind shown already would update it.
        typeCode(QLatin1String(c.code));
        if (!view->PeriodRadios[size_t(c.kind)]->isChecked())
            click(view->PeriodRadios[size_t(c.kind)]);
        ASSERT_TRUE(waitIdle());
        TRirarDraw& e = *frame->MainChart;
        ASSERT_EQ(e.ChartMode(), c.kind);
        TStringGrid& ticks = *frame->ChartMenus->TickGrid;
        const std::vector<TTickListRow> before = TickListRows(e, 0, e.RangeIndexChart());
        if (c.drawFirst) {
            ASSERT_NO_FATAL_FAILURE(resizeAndWaitForPaneDraw());
        }
        ASSERT_GT(ticks.DeferredRowCount(), int(before.size()) / 2);
        ASSERT_EQ(server->control(QStringLiteral("clock ") + QLatin1String(c.next)), "OK");
        keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(waitIdle());
        if (!c.drawFirst) {
            ASSERT_NO_FATAL_FAILURE(resizeAndWaitForPaneDraw());
        }
        EXPECT_GT(ticks.DeferredRowCount(), int(before.size()) / 2);
        const std::vector<TTickListRow> after = TickListRows(e, 0, e.RangeIndexChart());
        ASSERT_GT(after.size(), before.size());
        ASSERT_EQ(ticks.RowCount(), int(after.size()) + 1);
        const int top = c.kind == 1 ? ticks.RowCount() - 1 : ticks.VisibleRowCount();
        for (int r = 1; r < ticks.RowCount(); ++r) {
            if (r > top && (r <= top + 2 || r > int(before.size())))
                continue; // the rows at the edge of the visible ones, and those the list grew by
            const TTickListRow& want = r <= top ? after[size_t(r - 1)] : before[size_t(r - 1)];
            ASSERT_EQ(ticks.Cell(1, r) + ticks.Cell(2, r) + ticks.Cell(3, r), want.Time + want.Price + want.Volume)
                << "row " << r;
        }
    }
}

// The busiest stock's tick chart lists 15,000 executions. A draw of the panes after the new chart
// and an update after it make the rows someone looks at and the newest ones over them, not the
// thousands below, which come out as they were when they are read.
TEST_F(ChartView, TickListDrawsAfterANewChartMakeOnlyTheRowsShown)
{
    holdTimedUpdates();
    ASSERT_NO_FATAL_FAILURE(busiestTickChartAt("2024-01-10 13:30"));
    TRirarDraw& e = *frame->MainChart;
    TStringGrid& ticks = *frame->ChartMenus->TickGrid;
    ASSERT_EQ(e.ChartMode(), 0);
    ASSERT_EQ(e.TickListCount(), 15000);
    ASSERT_EQ(ticks.RowCount(), 15001);
    const std::vector<TTickListRow> before = TickListRows(e, 0, e.RangeIndexChart());
    const int visible = ticks.VisibleRowCount();
    ASSERT_GT(visible, 3);
    // The shown rows, a part-shown one below them, and the written ones: one more than the shown.
    const int bound = visible + 2;
    ASSERT_NO_FATAL_FAILURE(resizeAndWaitForPaneDraw());
    EXPECT_LE(madeRows(ticks), bound) << "after a draw of the panes";
    const int held = e.TickRecordCount();
    ASSERT_EQ(server->control("clock 2024-01-10 13:31"), "OK");
    keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(waitIdle());
    ASSERT_GT(e.TickRecordCount(), held);
    EXPECT_LE(madeRows(ticks), bound) << "after an update";
    ASSERT_NO_FATAL_FAILURE(resizeAndWaitForPaneDraw());
    EXPECT_LE(madeRows(ticks), bound) << "after a draw following the update";

    const std::vector<TTickListRow> after = TickListRows(e, 0, e.RangeIndexChart());
    ASSERT_EQ(ticks.RowCount(), int(after.size()) + 1);
    auto rowText = [&](int r) { return ticks.Cell(1, r) + ticks.Cell(2, r) + ticks.Cell(3, r); };
    auto listed = [](const std::vector<TTickListRow>& list, int r) {
        const TTickListRow& t = list[size_t(r - 1)];
        return t.Time + t.Price + t.Volume;
    };
    const int last = ticks.RowCount() - 1;
    for (int r = 1; r <= visible; ++r)
        EXPECT_EQ(rowText(r), listed(after, r)) << r;
    for (int r = visible + 3; r < last; r += 97)
        EXPECT_EQ(rowText(r), listed(before, r)) << r;
    EXPECT_EQ(rowText(last), listed(before, last));

    // The first scroll writes the whole list: still only the rows shown are made, each as the
    // newest list has it.
    const int madeBefore = madeRows(ticks);
    QWidget* vp = ticks.viewport();
    const QPoint at(vp->width() / 2, vp->height() / 2);
    QWheelEvent wheel(QPointF(at), QPointF(vp->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &wheel);
    QApplication::processEvents();
    ASSERT_EQ(ticks.TopRow(), 2);
    ASSERT_EQ(view->TickListRefresh, 0);
    EXPECT_LE(madeRows(ticks), madeBefore + 2) << "after the first scroll";
    for (int r = 1; r < last; r += 89)
        EXPECT_EQ(rowText(r), listed(after, r)) << r;
    EXPECT_EQ(rowText(last), listed(after, last));
}

// A minute chart's tick list lists every execution up to 15,000. An update one minute on moves
// the rows down below the new executions and writes only those: not every row of the list at
// every update. After the close an update writes nothing and the list stays as it is.
TEST_F(ChartView, MinuteUpdatesOfAFullTickListWriteOnlyTheNewExecutions)
{
    ASSERT_EQ(server->control("clock 2024-01-10 10:40"), "OK");
    typeCode(QStringLiteral("7203"));
    click(view->PeriodRadios[1]);
    ASSERT_TRUE(waitIdle());
    TRirarDraw& e = *frame->MainChart;
    ASSERT_EQ(e.ChartMode(), 1);
    TStringGrid& ticks = *frame->ChartMenus->TickGrid;
    // Every row as a whole write would list it.
    auto rowsMatchTheList = [&]() -> ::testing::AssertionResult {
        const std::vector<TTickListRow> rows = TickListRows(e, 0, e.RangeIndexChart());
        if (ticks.RowCount() != int(rows.size()) + 1)
            return ::testing::AssertionFailure() << ticks.RowCount() << " rows for " << rows.size();
        for (size_t k = 0; k < rows.size(); ++k) {
            const int r = int(k) + 1;
            if (ticks.Cell(1, r) != rows[k].Time || ticks.Cell(2, r) != rows[k].Price ||
                ticks.Cell(3, r) != rows[k].Volume)
                return ::testing::AssertionFailure()
                       << "row " << r << ": " << ticks.Cell(1, r).toStdString() << ticks.Cell(2, r).toStdString()
                       << " instead of " << rows[k].Time.toStdString() << rows[k].Price.toStdString();
        }
        return ::testing::AssertionSuccess();
    };
    ASSERT_EQ(e.TickListCount(), 15000);
    EXPECT_TRUE(rowsMatchTheList());
    struct Step {
        const char* clock;
        bool trades; // executions came since the step before
    } steps[] = {
        {"2024-01-10 10:41", true}, {"2024-01-10 10:42", true},  {"2024-01-10 10:42:20", true},
        {"2024-01-10 15:30", true}, {"2024-01-10 15:40", false},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(server->control(QStringLiteral("clock ") + QLatin1String(s.clock)), "OK");
        const QString newest = ticks.Cell(1, 1) + ticks.Cell(2, 1) + ticks.Cell(3, 1);
        const uint64_t before = ticks.TextRevision();
        keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(waitIdle()) << s.clock;
        ASSERT_EQ(e.ChartMode(), 1);
        // What the list keeps is bounded: 15,000 executions, one row each.
        EXPECT_EQ(e.TickListCount(), 15000) << s.clock;
        EXPECT_TRUE(rowsMatchTheList()) << s.clock;
        const uint64_t written = ticks.TextRevision() - before;
        if (!s.trades) {
            EXPECT_EQ(written, 0u) << s.clock;
            EXPECT_EQ(ticks.Cell(1, 1) + ticks.Cell(2, 1) + ticks.Cell(3, 1), newest);
        } else if (QByteArray(s.clock).endsWith("15:30")) {
            // The rest of the day: more new executions than the list holds, written whole.
            EXPECT_GT(written, 3u * 1500u) << s.clock;
        } else {
            // About 220 executions a minute: a tenth of the rows at most.
            EXPECT_GT(written, 0u) << s.clock;
            EXPECT_LT(written, 3u * 1500u) << s.clock;
        }
    }
}

// A tick chart with quotes asks its updates from the records it holds: each record comes once,
// in order, and the newest trades reach the list.
TEST_F(ChartView, QuoteTickUpdatesAskFromTheRecordsHeld)
{
    ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
    RegInfo.Chart.RecvRirarMode = 1; // executions and quotes
    typeCode(QStringLiteral("7203"));
    click(view->PeriodRadios[0]);
    ASSERT_TRUE(waitIdle());
    TRirarDraw& e = *frame->MainChart;
    ASSERT_EQ(e.ChartMode(), 0);
    TStringGrid& g = *view->ValueGrid1;
    for (const char* clock : {"2024-01-10 10:31", "2024-01-10 10:32:30"}) {
        SCOPED_TRACE(clock);
        const int held = e.TickRecordCount();
        ASSERT_GT(held, 100);
        const int rows = g.RowCount();
        ASSERT_EQ(server->control(QStringLiteral("clock ") + QLatin1String(clock)), "OK");
        newRequests();
        keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(waitIdle());
        const QStringList sent = newRequests().filter(QStringLiteral("code7203"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].contains(QStringLiteral("mode110\\code7203/sijyou0*honsuu%1+").arg(held)))
            << sent[0].toStdString();
        ASSERT_GT(e.TickRecordCount(), held);
        // No record twice: times never go back and each trade's running volume only grows.
        int32_t cum = 0;
        for (int i = 2; i <= EngineState(e).TickRecordCount(); ++i) {
            ASSERT_GE(e.TickRecords()[i].Time, e.TickRecords()[i - 1].Time) << i;
            if (e.TickRecords()[i].Price != kEmpty) {
                ASSERT_GE(e.TickRecords()[i].CumVolume, cum) << i;
                cum = e.TickRecords()[i].CumVolume;
            }
        }
        // The grid lists every record, the newest last.
        EXPECT_GT(g.RowCount(), rows);
        EXPECT_EQ(g.RowCount(), e.TickRecordCount());
        EXPECT_EQ(g.Cell(0, g.RowCount() - 1).trimmed(),
                  TickRowTexts(e, e.TickRecordCount(), false).value(0).trimmed());
    }
}

// The tick chart left with 自動更新 over the change of trading day holds the new day's ticks
// alone, as a chart loaded that day does, not the day before's with the new ones after.
TEST_F(ChartView, TickChartLeftUpdatingOverTheDayChangeStartsOverWithTheNewDay)
{
    RegInfo.Chart.Interval = 1;
    ASSERT_EQ(server->control("clock 2024-01-10 14:00"), "OK");
    RegInfo.Chart.RecvRirarMode = 0; // executions only
    typeCode(QStringLiteral("6758"));
    click(view->PeriodRadios[0]);
    ASSERT_TRUE(waitIdle());
    const TRirarDraw& e = *frame->MainChart;
    ASSERT_EQ(e.ChartMode(), 0);
    ASSERT_TRUE(view->UpdateBox->isChecked());
    ASSERT_NO_FATAL_FAILURE(test::ExpectTicksStartOverOnTheNextDay(*server, e, [&] { return !ChartBusy; }));
    setTickCountOffset(0);
}

TEST_F(ChartView, TickListUpdatesWriteOnlyTheVisibleRowsUntilTheListIsScrolled)
{
    holdTimedUpdates();
    ASSERT_EQ(server->control("clock 2024-01-10 09:30"), "OK");
    RegInfo.Chart.RecvRirarMode = 0;
    typeCode(QStringLiteral("7203"));
    click(view->PeriodRadios[0]);
    ASSERT_TRUE(waitIdle());
    TRirarDraw& e = *frame->MainChart;
    TStringGrid& ticks = *frame->ChartMenus->TickGrid;
    auto row = [&](int r) { return ticks.Cell(1, r) + u'|' + ticks.Cell(2, r) + u'|' + ticks.Cell(3, r); };
    auto wheel = [&](int delta) {
        QWidget* vp = ticks.viewport();
        const QPoint at(vp->width() / 2, vp->height() / 2);
        QWheelEvent w(QPointF(at), QPointF(vp->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &w);
        QApplication::processEvents();
    };
    const int visible = ticks.VisibleRowCount();
    ASSERT_GT(visible, 3);
    const int before = e.TickListCount();
    ASSERT_GT(before, visible + 50);
    QStringList old;
    for (int r = 0; r < ticks.RowCount(); ++r)
        old << row(r);
    // An update at the top of the list: the newest executions fill the visible rows; the rows
    // below them are left as they were.
    ASSERT_EQ(server->control("clock 2024-01-10 09:31"), "OK");
    keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(waitIdle());
    const int added = e.TickListCount() - before;
    ASSERT_GT(added, 0);
    ASSERT_LT(added + visible + 2, before);
    EXPECT_EQ(ticks.RowCount(), e.TickListCount() + 1);
    EXPECT_EQ(view->TickListRefresh, 1);
    const int below = visible + 2;
    EXPECT_EQ(row(below), old[below]) << "not written";
    EXPECT_NE(row(1), old[1]);
    // The first scroll writes the whole list: every old row moved down by the added ones.
    wheel(-120);
    EXPECT_EQ(ticks.TopRow(), 2);
    EXPECT_EQ(ticks.Row(), 2) << "the selection follows the top row";
    EXPECT_EQ(view->TickListRefresh, 0);
    EXPECT_EQ(row(below + added), old[below]);
    EXPECT_EQ(row(ticks.RowCount() - 1), old[old.size() - 1]);
    // Scrolled away from the top, an update writes nothing.
    const QString first = row(1);
    const int rows = ticks.RowCount();
    ASSERT_EQ(server->control("clock 2024-01-10 09:32"), "OK");
    keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(waitIdle());
    ASSERT_GT(e.TickListCount(), before + added);
    EXPECT_EQ(row(1), first);
    EXPECT_EQ(ticks.RowCount(), rows);
    // Back at the top the wheel stops there; the list is written again from its newest row.
    wheel(120);
    EXPECT_EQ(ticks.TopRow(), 1);
    wheel(120);
    EXPECT_EQ(ticks.TopRow(), 1);
    EXPECT_EQ(ticks.RowCount(), e.TickListCount() + 1);
    EXPECT_NE(row(1), first);
}

TEST_F(ChartView, AutoUpdateRequestsEveryIntervalAndStopsAfterTheClose)
{
    RegInfo.Chart.Interval = 1;
    typeCode(QStringLiteral("7203"));
    EXPECT_TRUE(view->UpdateBox->isChecked());
    EXPECT_TRUE(frame->ChartTimer->Enabled());
    newRequests();
    ASSERT_TRUE(pumpUntil([&] { return !newRequests().filter(QStringLiteral("mode114\\code7203")).isEmpty(); }, 5000));
    ASSERT_TRUE(waitIdle());
    // After the market closed a load switches the automatic update off.
    ReplyTables().RefreshStopped = true;
    click(view->PeriodRadios[3]);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(pumpUntil([&] { return !view->UpdateBox->isChecked(); }, 2000));
    EXPECT_FALSE(frame->ChartTimer->Enabled());
    // Unchecking and checking the box by hand.
    ReplyTables().RefreshStopped = false;
    click(view->UpdateBox);
    EXPECT_TRUE(frame->AutoUpdate(TAutoUpdate::Chart));
    EXPECT_TRUE(frame->ChartTimer->Enabled());
    click(view->UpdateBox);
    EXPECT_FALSE(frame->ChartTimer->Enabled());
}

// Each interval's value grid opens at its newest bar (the last row, in view), whichever interval
// the grid listed before and wherever it was scrolled.
TEST_F(ChartView, ValueGridOpensAtTheNewestBarOfEveryInterval)
{
    typeCode(QStringLiteral("9984"));
    click(view->PeriodRadios[1]);
    ASSERT_TRUE(waitIdle());
    TStringGrid& g = *view->ValueGrid1;
    ASSERT_TRUE(g.isVisible());
    for (int k : {5, 0, 2, 5, 1, 0}) {
        SCOPED_TRACE(testing::Message() << "interval " << view->IntervalRadios[size_t(k)]->text().toStdString());
        if (view->IntervalRadios[size_t(k)]->isChecked())
            continue;
        // The user looks at the oldest bars first.
        g.SetTopRow(0);
        click(view->IntervalRadios[size_t(k)]);
        ASSERT_TRUE(waitIdle());
        ASSERT_GT(g.RowCount(), g.VisibleRowCount());
        EXPECT_EQ(g.Row(), g.RowCount() - 1);
        EXPECT_GE(g.TopRow() + g.VisibleRowCount(), g.RowCount()) << "top row " << g.TopRow();
        EXPECT_LE(g.TopRow(), g.RowCount() - 1);
    }
}

TEST_F(ChartView, MinuteChartListsItsBars)
{
    typeCode(QStringLiteral("9984"));
    click(view->PeriodRadios[1]);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(view->DrawPanel->isVisible());
    EXPECT_TRUE(view->RecvDaysBox->isEnabled());
    EXPECT_EQ(view->ValueGrid1->ColCount(), 9);
    EXPECT_GT(view->ValueGrid1->RowCount(), 1);
    EXPECT_EQ(view->IntervalRadios[5]->text(), QStringLiteral("30分"));
    // Every day's bars start at the opening: its first bar shows 09:00, none shows 00:00; on the
    // five days the box offers first, then on one day chosen with its Home key.
    for (int days : {5, 1}) {
        if (days == 1) {
            view->RecvDaysBox->setFocus();
            QTest::keyClick(view->RecvDaysBox, Qt::Key_Home);
            ASSERT_EQ(view->RecvDaysBox->currentIndex(), 0);
            ASSERT_TRUE(waitIdle());
        }
        ASSERT_EQ(view->RecvDaysBox->currentIndex(), days - 1);
        for (int k : {0, 2, 5}) {
            SCOPED_TRACE(k);
            click(view->IntervalRadios[size_t(k)]);
            ASSERT_TRUE(waitIdle());
            TStringGrid& g = *view->ValueGrid1;
            QMap<QString, QString> first;
            for (int r = 0; r < g.RowCount(); ++r) {
                const QString day = g.Cell(0, r).trimmed(), time = g.Cell(1, r).trimmed();
                if (day.isEmpty())
                    continue;
                EXPECT_NE(time, QStringLiteral("00:00")) << day.toStdString() << " row " << r;
                if (!first.contains(day) || time < first[day])
                    first[day] = time;
            }
            EXPECT_GE(first.size(), days == 1 ? 1 : 2);
            for (auto it = first.begin(); it != first.end(); ++it)
                EXPECT_EQ(it.value(), QStringLiteral("09:00")) << it.key().toStdString();
        }
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ChartView, SteppingButtonsWalkTheCodeListAndOpenItsWindow)
{
    TChartCodeSteps steps = frame->ChartCodeSteps();
    steps.List.Codes = {QStringLiteral("72031"), QStringLiteral("99840")};
    steps.List.Pos = 1;
    steps.Chart = {true, false, true};
    frame->SetChartCodeSteps(steps);
    typeCode(QStringLiteral("72031"));
    EXPECT_TRUE(view->CodeNextSB->isEnabled());
    EXPECT_FALSE(view->CodeBackSB->isEnabled());
    newRequests();
    mouseClick(view->CodeNextSB);
    ASSERT_TRUE(waitIdle());
    const QStringList sent = newRequests().filter(QStringLiteral("code9984"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(frame->ChartCode().Text, QStringLiteral("9984"));
    EXPECT_FALSE(view->CodeNextSB->isEnabled());
    EXPECT_TRUE(view->CodeBackSB->isEnabled());
    EXPECT_EQ(RegInfo.HisCodeEx[HistChart][1], QString()) << "stepping records no history";
    // The list button opens the code-list window (after the names have arrived).
    mouseClick(view->CodeListSB);
    ASSERT_TRUE(pumpUntil(
        [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("CodeListForm") && w->isVisible())
                    return true;
            return false;
        },
        15000));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ChartView, TrendGridListsTheIndicatorSeriesWithTheLeadingSpansAhead)
{
    ASSERT_TRUE(WriteTechSet(view->DataFolder(), 2, 2, QStringLiteral("一目"), test::CandlesWithIchimoku()));
    typeCode(QStringLiteral("7203"));
    click(view->ChartBt[2]);
    TRirarDraw& e = *frame->MainChart;
    ASSERT_GE(e.InfoSeriesCount(), 4);
    EXPECT_EQ(view->ValueGrid2->ColCount(), EngineState(e).InfoSeriesCount() + 1);
    EXPECT_GT(view->ValueGrid2->RowCount(), e.BarCount());
    EXPECT_FALSE(view->ValueGrid2->Cell(0, e.BarCount() - 1).isEmpty());

    // The lagging line lists on every bar it is drawn on, the oldest too, the close of the bar
    // 25 bars newer (bars are listed newest last).
    TStringGrid& g = *view->ValueGrid2;
    const int lagging = test::LaggingSeries(e), closeCol = test::CloseSeries(e);
    ASSERT_TRUE(lagging > 0 && closeCol > 0);
    // Both leading spans are drawn 26 bars ahead: their newest values share a row.
    const auto lastRow = [&](const QString& span) {
        const int col = test::SeriesContaining(e, span);
        int row = -1;
        for (int r = 0; r < g.RowCount(); ++r)
            if (!g.Cell(col, r).trimmed().isEmpty())
                row = r;
        return row;
    };
    EXPECT_EQ(lastRow(QStringLiteral("目先２")), lastRow(QStringLiteral("目先１")));
    EXPECT_EQ(lastRow(QStringLiteral("目先１")), e.BarCount() + 24);
    const int base = e.BarCount(), shown = std::min(base, e.TickCount());
    ASSERT_GT(shown, 60);
    const auto number = [&](int col, int bar) { return g.Cell(col, base - bar).remove(QLatin1Char(',')).trimmed(); };
    for (int k = 1; k <= shown; ++k) {
        SCOPED_TRACE(k);
        if (k <= 25) {
            EXPECT_TRUE(number(lagging, k).isEmpty()) << number(lagging, k).toStdString();
            continue;
        }
        ASSERT_FALSE(number(lagging, k).isEmpty());
        EXPECT_DOUBLE_EQ(number(lagging, k).toDouble(), number(closeCol, k - 25).toDouble());
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ChartView, EmptyRepliesAndRepliesOfAnotherMarketShowTheNoDataCaption)
{
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 answer=NoData times=1")));
    typeCode(QStringLiteral("72031"));
    EXPECT_TRUE(view->NoDataLabel->isVisible());
    EXPECT_EQ(view->NoDataLabel->text(), QStringLiteral("7203[東証] 指定  日足データはありません　"));
    EXPECT_FALSE(view->TechAddBt->isEnabled());
    // 7203 is listed on Tokyo: asked for Nagoya, the answer is of another market.
    typeCode(QStringLiteral("72033"));
    EXPECT_TRUE(view->NoDataLabel->isVisible());
    EXPECT_EQ(view->NoDataLabel->text(), QStringLiteral("7203[名証] 指定  日足データはありません　"));
    EXPECT_FALSE(view->RightBox->isEnabled());
    // The controls stay usable: the next request shows the chart.
    typeCode(QStringLiteral("72031"));
    EXPECT_TRUE(view->DrawPanel->isVisible());
    EXPECT_TRUE(view->ChartBt[1]->isEnabled());
}

TEST_F(ChartView, TruncatedRepliesEndInTheNoDataCaption)
{
    // Whole frames whose payload stops inside the head or inside the counts. (A payload cut inside
    // the records is read as far as it goes.)
    for (int bytes : {0, 120, 504}) {
        ASSERT_EQ(server->control(QStringLiteral("fault data mode=113 truncate=%1 times=1").arg(bytes)), "OK");
        typeCode(QStringLiteral("7203"));
        EXPECT_TRUE(view->NoDataLabel->isVisible()) << bytes;
        EXPECT_FALSE(view->DrawPanel->isVisible()) << bytes;
        EXPECT_FALSE(view->TechAddBt->isEnabled()) << bytes;
        EXPECT_TRUE(frame->QVSearch4->isEnabled()) << bytes;
        // The next whole reply draws the chart.
        typeCode(QStringLiteral("7203"));
        EXPECT_TRUE(view->DrawPanel->isVisible()) << bytes;
        EXPECT_GT(frame->MainChart->DayCount(), 100) << bytes;
        typeCode(QStringLiteral("8306")); // another code, so the next one is a new chart
    }
}

TEST_F(ChartView, FailedRepliesAreRetriedUntilTheLimitThenTheErrorShowsOnce)
{
    RegInfo.Interval = 4; // the balancer's interval: 10 failures
    RegInfo.Chart.Interval = 1;
    typeCode(QStringLiteral("7203"));
    ASSERT_TRUE(view->UpdateBox->isChecked());
    newRequests();
    // The automatic updates of the chart (114) fail.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=114 answer=Error!")));
    auto chartErrors = [&] {
        return reports.lines.filter(QStringLiteral("受信エラー|")).filter(QStringLiteral("チャート"));
    };
    ASSERT_TRUE(pumpUntil([&] { return !chartErrors().isEmpty(); }, 60000));
    ASSERT_TRUE(pumpUntil([&] { return !view->UpdateBox->isChecked(); }, 5000));
    // With the automatic update off nothing asks again: the box was shown once.
    EXPECT_FALSE(frame->ChartTimer->Enabled());
    EXPECT_EQ(chartErrors().size(), 1);
    EXPECT_FALSE(frame->AutoUpdate(TAutoUpdate::Chart));
    // Every failure before the limit asked again.
    EXPECT_GE(newRequests().filter(QStringLiteral("code7203")).size(), 10);
    ASSERT_TRUE(server->control("clear") == "OK");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ChartView, ChosenGridRowMarksItsBarWithADottedLine)
{
    typeCode(QStringLiteral("7203"));
    TStringGrid& g = *view->ValueGrid1;
    // The newest bars are at the grid's end.
    g.SetTopRow(g.RowCount() - 3);
    QApplication::processEvents();
    const int row = g.TopRow();
    const TRect r = g.CellRect(1, row);
    ASSERT_GT(r.Right, r.Left);
    const QImage before = view->Image1->Picture().copy();
    mouseClick(g.viewport(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    ASSERT_NE(view->MarkerX, kEmpty);
    EXPECT_EQ(view->MarkerX, int(frame->MainChart->SlotX()[2][size_t(g.RowCount() - row)]));
    const QImage after = view->Image1->Picture();
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        changed += after.pixel(view->MarkerX, y) != before.pixel(view->MarkerX, y);
    EXPECT_GT(changed, after.height() / 4) << "a dotted line down the chart";
    // Another row: the first line is erased where the second is not.
    const int first = view->MarkerX;
    const TRect r2 = g.CellRect(1, row + 1);
    mouseClick(g.viewport(), QPoint((r2.Left + r2.Right) / 2, (r2.Top + r2.Bottom) / 2));
    ASSERT_NE(view->MarkerX, first);
    const QImage again = view->Image1->Picture();
    for (int y = 0; y < again.height(); ++y)
        ASSERT_EQ(again.pixel(first, y), before.pixel(first, y)) << y;
}

// From the code box the arrow keys step the value grid's row; Alt with an arrow steps the mouse
// pointer over the chart image (10 pixels with Shift), never leaving it.
TEST_F(ChartView, ArrowKeysStepTheGridRowAndAltArrowsThePointer)
{
    typeCode(QStringLiteral("7203"));
    TStringGrid& g = *view->ValueGrid1;
    ASSERT_GT(g.RowCount(), 3);
    view->CodeEdit2->setFocus();
    g.SetRow(2);
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_Down, 3}, {Qt::Key_Right, 4}, {Qt::Key_Up, 3}, {Qt::Key_Left, 2}};
    for (const auto& s : steps) {
        QTest::keyClick(view->CodeEdit2, s.key);
        EXPECT_EQ(g.Row(), s.row) << s.key;
    }
    g.SetRow(0);
    QTest::keyClick(view->CodeEdit2, Qt::Key_Up);
    EXPECT_EQ(g.Row(), 0) << "no row above the first";
    g.SetRow(g.RowCount() - 1);
    QTest::keyClick(view->CodeEdit2, Qt::Key_Down);
    EXPECT_EQ(g.Row(), g.RowCount() - 1) << "no row below the last";

    TImage* image = view->Image1;
    const auto pointer = [&] { return image->mapFromGlobal(QCursor::pos()); };
    QCursor::setPos(image->mapToGlobal(QPoint(5, 5)));
    ASSERT_EQ(pointer(), QPoint(5, 5));
    const int row = g.Row();
    QTest::keyClick(view->CodeEdit2, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(pointer(), QPoint(6, 5));
    QTest::keyClick(view->CodeEdit2, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(pointer(), QPoint(6, 15));
    QTest::keyClick(view->CodeEdit2, Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(pointer(), QPoint(0, 15)) << "kept inside the chart image";
    QTest::keyClick(view->CodeEdit2, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(view->CodeEdit2, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(pointer(), QPoint(0, 0));
    QCursor::setPos(image->mapToGlobal(QPoint(image->width() - 3, image->height() - 3)));
    QTest::keyClick(view->CodeEdit2, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(view->CodeEdit2, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(pointer(), QPoint(image->width() - 1, image->height() - 1));
    EXPECT_EQ(g.Row(), row) << "Alt+arrows leave the grid alone";
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ChartView, TickListRowsTakeTheColourOfTheirSide)
{
    ASSERT_EQ(server->control("clock 2024-01-10 15:30"), "OK");
    typeCode(QStringLiteral("9984"));
    TStringGrid& ticks = *frame->ChartMenus->TickGrid;
    ASSERT_GT(ticks.RowCount(), 3);
    const TChartColors& c = frame->MainChart->ChartColors();
    // Each row's text colour follows its mark; the heading takes the heading colour.
    auto textColourOf = [&](int row) {
        const TRect r = ticks.CellRect(1, row);
        const QImage img = ticks.viewport()->grab().toImage();
        const QRgb back = QColor(int(c[36] & 0xFF), int((c[36] >> 8) & 0xFF), int((c[36] >> 16) & 0xFF)).rgb();
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) != (back & 0xFFFFFF))
                    return QColor(img.pixel(x, y));
        return QColor();
    };
    auto expected = [&](int index) {
        const TColor t = TColor(c[index]);
        return QColor(int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 16) & 0xFF));
    };
    EXPECT_EQ(textColourOf(0), expected(44));
    for (int row = 1; row <= 3; ++row) {
        const QString mark = ticks.Cell(3, row).trimmed();
        const int want = mark.endsWith(QLatin1Char('1')) ? 48 : mark.endsWith(QLatin1Char('2')) ? 47 : 46;
        EXPECT_EQ(textColourOf(row), expected(want)) << row << " " << mark.toStdString();
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ChartView, EnterAndSetChangesDuringARequestAreRepeatedOnceItEnded)
{
    typeCode(QStringLiteral("7203"));
    newRequests();
    // The next load is held by the server: Enter and a set button meanwhile are deferred, not queued.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 hold times=1")));
    click(view->PeriodRadios[3]);
    ASSERT_FALSE(frame->QVSearch4->isEnabled());
    keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(view->CodeEdit2->isEnabled());
    click(view->ChartBt[4]);
    EXPECT_EQ(view->CurrentTechSet, 4);
    // The held weekly load goes, then the deferred Enter as an update of the weekly chart.
    QStringList sent;
    const auto sentFor = [&](qsizetype n) {
        return pumpUntil(
            [&] {
                sent += newRequests().filter(QStringLiteral("code7203"));
                return sent.size() >= n;
            },
            10000);
    };
    ASSERT_TRUE(sentFor(1));
    EXPECT_EQ(server->release(), 1);
    ASSERT_TRUE(sentFor(2));
    EXPECT_TRUE(sent[0].contains(QLatin1String("ashi2"))) << sent[0].toStdString();
    EXPECT_TRUE(sent[1].contains(QLatin1String("mode114"))) << sent[1].toStdString();
    ASSERT_TRUE(
        pumpUntil([&] { return view->CodeEdit2->isEnabled() && frame->QVSearch4->isEnabled() && !ChartBusy; }, 10000));
    // The set chosen meanwhile is the one drawn.
    EXPECT_EQ(RegInfo.Chart.DrawJknNo[3], 4);
    EXPECT_TRUE(view->ChartBt[4]->isChecked());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ChartView, DerivativeInTheEveningSessionLoadsItsCharts)
{
    ASSERT_EQ(server->control("clock 2024-01-10 20:00"), "OK");
    typeCode(QStringLiteral("08507"));
    // Market 7, or its evening kind 8 while the evening session is followed.
    EXPECT_EQ(frame->ChartCode().Market, GetSessionKind(850, 7) == 8 ? 8 : 7);
    EXPECT_EQ(view->ChartMarketBox->currentIndex(), 0);
    EXPECT_TRUE(view->DrawPanel->isVisible()) << view->NoDataLabel->text().toStdString();
    TRirarDraw& e = *frame->MainChart;
    ASSERT_GT(e.DayCount(), 2);
    // The evening opens the next trading day: the records end before the trading day it ended,
    // which the head's first session area gives, and the evening so far is the newest record;
    // the chart dates both by its day (the head's, 2024-01-11, while the server's date is not
    // known).
    auto expectDays = [&] {
        EXPECT_GE(e.DayBars()[1].Date, 20240110);
        EXPECT_EQ(e.DayBars()[1].Close, e.HeadI32(ChartHeadAt::LatestClose)) << "the evening";
        EXPECT_EQ(e.DayBars()[2].Date, e.DayBars()[1].Date);
        EXPECT_EQ(e.DayBars()[2].Close, e.HeadI32(ChartHeadAt::DaySession + 12)) << "the trading day it ended";
        EXPECT_EQ(e.DayBars()[3].Date, 20240109) << "the previous day stays";
    };
    expectDays();
    // An update keeps one record of each.
    keyTap(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(waitIdle());
    expectDays();
    click(view->PeriodRadios[0]);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(view->DrawPanel->isVisible()) << view->NoDataLabel->text().toStdString();
}

// The derivative typed with its market: its tick chart ranges the running session's prices, in the
// evening as during the day part, and its execution list shows each trade's volume.
TEST_F(ChartView, DerivativeTickChartPlotsTheSessionsPricesAndListsTheirVolumes)
{
    holdTimedUpdates();
    RegInfo.Chart.RecvRirarMode = 0; // executions only
    const std::pair<const char*, bool> clocks[] = {{"2026-12-16 10:30", false}, {"2026-12-16 20:01", true}};
    for (const auto& [clock, evening] : clocks) {
        SCOPED_TRACE(clock);
        ASSERT_EQ(server->control(QStringLiteral("clock ") + QLatin1String(clock)), "OK");
        // The daily chart first, so that the tick chart is a new one rather than an update.
        typeCode(QStringLiteral("08507"));
        click(view->PeriodRadios[2]);
        ASSERT_TRUE(waitIdle());
        click(view->PeriodRadios[0]);
        ASSERT_TRUE(waitIdle());
        const TRirarDraw& e = *frame->MainChart;
        EXPECT_EQ(e.NightSession(), evening);
        EXPECT_FALSE(e.RangeIndexChart()) << "a derivative, not an index";
        ASSERT_GT(e.TickListCount(), 0);
        const int32_t last = e.HeadI32(ChartHeadAt::LatestClose);
        EXPECT_LT(e.PriceMin()[0], last) << "the price scale";
        EXPECT_GT(e.PriceMax()[0], last) << "the price scale";
        const TTickListEntry& newest = e.TickList()[e.TickListCount()];
        EXPECT_GT(newest.Volume, 0);
        const TStringGrid& ticks = *frame->ChartMenus->TickGrid;
        EXPECT_EQ(ticks.Cell(3, 1).left(9).trimmed(), QString::number(newest.Volume)) << "the newest trade's volume";
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(ChartView, ReplyWithoutDataShowsTheNoticeAndTheCloseStopsAutoUpdate)
{
    TQVMainFrame& f = *frame;
    frame->SetChartCode(7203, QStringLiteral("7203"), 1);
    std::fill(std::begin(RegInfo.Chart.DrawSpan), std::end(RegInfo.Chart.DrawSpan), 2); // 90 bars
    EXPECT_FALSE(f.BoardLists->QVRegistChart->isEnabled()) << "no chart to register from yet";
    auto request = [&](TRecvMode mode) {
        RequestServerData(mode, 0, 1, 300, QStringLiteral("7203"), f.Handle());
        return pumpUntil([&] { return !ChartBusy; }, 15000);
    };
    auto notice = [&] {
        return view->NoDataLabel->text() + (view->NoDataLabel->styleSheet().contains(QLatin1String("black"))
                                                ? QStringLiteral("|black")
                                                : QStringLiteral("|white"));
    };

    // Data on the market asked for: no notice, auto update on.
    ASSERT_TRUE(request(TRecvMode::DayBars));
    ASSERT_GT(f.MainChart->DayCount(), 0);
    EXPECT_TRUE(f.BoardLists->QVRegistChart->isEnabled());
    // A quote refresh of the daily chart draws the day bars it holds (as many as the interval shows).
    EngineState(*f.MainChart).TickCount() = 0;
    ASSERT_TRUE(request(TRecvMode::LatestBars));
    EXPECT_EQ(f.MainChart->TickCount(), std::min(f.MainChart->DayCount(), 90));
    const int market = f.MainChart->MarketByte();
    EXPECT_TRUE(view->ChartNoticeText.isEmpty()) << view->ChartNoticeText.toStdString();
    EXPECT_TRUE(f.AutoUpdate(TAutoUpdate::Chart));
    EXPECT_TRUE(view->UpdateBox->isChecked());
    EXPECT_TRUE(f.ChartTimer->Enabled());

    // The server answers NoData: the notice names the code, the chosen market and the kind.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 answer=NoData times=1")));
    RegInfo.Chart.ColorNo = 1;
    ASSERT_TRUE(request(TRecvMode::WeekBars));
    EXPECT_EQ(view->ChartNoticeText, QStringLiteral("7203[東証] 指定  週足データはありません　"));
    EXPECT_TRUE(notice().endsWith(QStringLiteral("|black"))) << "dark text on a light scheme";
    EXPECT_TRUE(view->NoDataLabel->isVisible());

    // Data of another market than the one chosen in the market box.
    f.SetChartMarket(market == 3 ? 1 : 3);
    RegInfo.Chart.ColorNo = 0;
    ASSERT_TRUE(request(TRecvMode::DayBars));
    EXPECT_EQ(view->ChartNoticeText, QStringLiteral("7203") +
                                         (market == 3 ? QStringLiteral("[東証] 指定") : QStringLiteral("[名証] 指定")) +
                                         QStringLiteral("  日足データはありません　"));
    EXPECT_TRUE(notice().endsWith(QStringLiteral("|white")));
    f.SetChartMarket(255); // any market
    ASSERT_TRUE(request(TRecvMode::DayBars));
    EXPECT_TRUE(view->ChartNoticeText.isEmpty());
    EXPECT_TRUE(view->DrawPanel->isVisible());

    // After the market closed (and no ticker keeps it going) the chart stops refreshing.
    ReplyTables().RefreshStopped = true;
    ASSERT_TRUE(request(TRecvMode::DayBars));
    EXPECT_FALSE(f.AutoUpdate(TAutoUpdate::Chart));
    EXPECT_FALSE(view->UpdateBox->isChecked());
    EXPECT_FALSE(f.ChartTimer->Enabled());
    ReplyTables().RefreshStopped = false;
    ASSERT_TRUE(request(TRecvMode::DayBars));
    EXPECT_TRUE(f.AutoUpdate(TAutoUpdate::Chart)) << "checked again once the refresh runs";
    EXPECT_TRUE(f.ChartTimer->Enabled());
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
}

// A timed update without new data sets no control's style again: each set gives the control a new
// palette and the style's pixmap cache another drawing of it, so the program grew at every update
// for as long as it ran.
TEST_F(ChartView, TimedUpdatesWithoutNewDataKeepEveryControlsPalette)
{
    RegInfo.Chart.DrawJknNo[1] = 1;
    typeCode(QStringLiteral("7203"));
    click(view->PeriodRadios[1]);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(view->ChartBt[1]->isChecked());
    holdTimedUpdates();
    // The first update may still settle what the load left.
    view->Search();
    ASSERT_TRUE(waitIdle());
    const auto before = test::PaletteKeys(*frame);
    newRequests();
    for (int k = 0; k < 3; ++k) {
        view->Search(); // the chart timer's update
        ASSERT_TRUE(waitIdle());
    }
    EXPECT_EQ(newRequests("code7203").size(), 3);
    const QStringList changed = test::NewPalettes(before, test::PaletteKeys(*frame));
    EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A code the server has nothing for, typed over a chart: the caption names it, and it is not
// asked for again until the user asks.
TEST_F(ChartView, UnknownCodeOverAChartNamesItselfAndIsNotAskedAgain)
{
    RegInfo.Chart.Interval = 1;
    for (const QString& code : {QStringLiteral("9998"), QStringLiteral("0001")}) {
        typeCode(QStringLiteral("7203"));
        ASSERT_TRUE(view->DrawPanel->isVisible());
        ASSERT_TRUE(frame->ChartTimer->Enabled());
        testsupport::TypeInto(view->CodeEdit2, code);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(view->NoDataLabel->text(), code + QStringLiteral("[優先] 指定  日足データはありません　"));
        EXPECT_TRUE(view->NoDataLabel->isVisible());
        EXPECT_EQ(view->CodeEdit2->text(), code);
        // The title of the chart before is gone.
        const QImage title = view->TopImage->Picture();
        bool blank = true;
        for (int x = 0; x < std::min(title.width(), 300) && blank; ++x)
            for (int y = 0; y < title.height() && blank; ++y)
                blank = title.pixel(x, y) == title.pixel(0, 0);
        EXPECT_TRUE(blank) << code.toStdString();
        EXPECT_FALSE(frame->ChartTimer->Enabled()) << code.toStdString();
        EXPECT_FALSE(view->UpdateBox->isChecked()) << code.toStdString();
    }
}

// A code typed while the timed update of a busy tick chart runs is the next chart asked for:
// the update neither puts the old code back into the box nor loses the Enter pressed meanwhile.
TEST_F(ChartView, CodeTypedDuringATimedUpdateIsTheOneAskedFor)
{
    RegInfo.Chart.Interval = 1;
    typeCode(QStringLiteral("9984"));
    click(view->PeriodRadios[0]);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(frame->ChartTimer->Enabled());
    newRequests();
    // The server holds the next answer: the timed update stays in flight until the Enter is in.
    ASSERT_TRUE(server->fault(QStringLiteral("data match=code9984 hold times=1")));
    view->CodeEdit2->setFocus();
    view->CodeEdit2->selectAll();
    QTest::keyClicks(view->CodeEdit2, QStringLiteral("6758"));
    ASSERT_TRUE(pumpUntil([&] { return !newRequests("code9984").isEmpty(); }, 15000));
    ASSERT_FALSE(frame->QVSearch4->isEnabled()) << "the update is in flight";
    EXPECT_EQ(view->CodeEdit2->text(), QStringLiteral("6758"));
    QTest::keyClick(view->CodeEdit2, Qt::Key_Return);
    EXPECT_EQ(server->release(), 1);
    QStringList sent;
    ASSERT_TRUE(pumpUntil(
        [&] {
            sent += newRequests("code6758");
            return !sent.isEmpty();
        },
        15000));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(frame->ChartCode().Text, QStringLiteral("6758"));
    EXPECT_EQ(view->CodeEdit2->text(), QStringLiteral("6758"));
    EXPECT_TRUE(view->DrawPanel->isVisible());
}

// The chart's code box takes the focus when the view shows, and Tab walks the code strip in the
// order it is laid out, the box first.
TEST_F(ChartView, CodeBoxTakesTheFocusAndTabWalksTheStrip)
{
    testsupport::ClickControl(frame->ViewButtons[0]);
    testsupport::ClickControl(frame->ViewButtons[2]);
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == view->CodeEdit2; }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    struct Step {
        QWidget* from;
        Qt::Key key;
        QWidget* to;
    };
    const Step steps[] = {
        {view->CodeEdit2, Qt::Key_Tab, frame->BoardLists->QVCodeName2},
        {frame->BoardLists->QVCodeName2, Qt::Key_Backtab, view->CodeEdit2},
        {view->HisButton2, Qt::Key_Tab, view->ChartMarketBox},
        {view->ChartMarketBox, Qt::Key_Tab, view->ChartModeBox},
        {view->ChartModeBox, Qt::Key_Backtab, view->ChartMarketBox},
    };
    for (const Step& s : steps) {
        s.from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(s.from, s.key);
        EXPECT_EQ(QApplication::focusWidget(), s.to)
            << s.from->objectName().toStdString() << " -> "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
    // Every box of the strip is reached by Tab alone, starting from the code box.
    QSet<QWidget*> reached;
    view->CodeEdit2->setFocus(Qt::OtherFocusReason);
    for (int k = 0; k < 80 && QApplication::focusWidget(); ++k) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{view->CodeEdit2, view->ChartMarketBox, view->ChartModeBox})
        EXPECT_TRUE(reached.contains(w)) << w->objectName().toStdString();
}

// Back on the chart view over the chart it showed, the code box has the keyboard with its code
// selected: a code typed at the keyboard replaces it and is the chart asked for.
TEST_F(ChartView, CodeTypedOnReturningToTheViewReplacesTheCodeShown)
{
    typeCode(QStringLiteral("7203"));
    ASSERT_EQ(frame->ChartCode().Text, QStringLiteral("7203"));
    testsupport::ClickControl(frame->ViewButtons[0]);
    testsupport::ClickControl(frame->ViewButtons[2]);
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == view->CodeEdit2; }, 5000));
    ASSERT_TRUE(waitIdle());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9984"));
    EXPECT_EQ(view->CodeEdit2->text(), QStringLiteral("9984"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(frame->ChartCode().Text, QStringLiteral("9984"));
    EXPECT_TRUE(frame->MainChart->ChartKey().startsWith(QStringLiteral("9984")));
    EXPECT_TRUE(view->DrawPanel->isVisible());
}

// With the data server refusing, a kind radio clicked over a daily chart says so at once and
// shows the daily chart's kind again; once the server answers, the radio loads its kind.
// A chart handed over by a companion in another kind puts that kind in the kind box: the code
// typed next comes in it.
TEST_F(ChartView, AHandedChartsKindIsTheKindBoxsForTheNextCode)
{
    typeCode(QStringLiteral("7203"));
    ASSERT_EQ(view->ChartModeBox->currentIndex(), 2);
    QString why;
    ASSERT_TRUE(frame->RegisterOnBus(&why)) << why.toStdString();
    const QList<BusWindow> found = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);
    for (const int kind : {3, 4}) {
        ASSERT_TRUE(SendBusMessage(found[0], WM_QV_SHOWCHART, MakeParam(6758, 1), MakeParam(uint16_t(kind), 0)).ok);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(frame->MainChart->ChartMode(), kind);
        EXPECT_TRUE(view->PeriodRadios[size_t(kind)]->isChecked()) << kind;
        EXPECT_EQ(view->ChartModeBox->currentIndex(), kind);
        typeCode(QStringLiteral("9984"));
        EXPECT_EQ(frame->ChartCode().Text, QStringLiteral("9984"));
        EXPECT_EQ(frame->MainChart->ChartMode(), kind) << "the typed code in the handed kind";
    }
}

TEST_F(ChartView, RefusedKindChangeIsReportedAtOnceAndTheRadiosShowTheChartShown)
{
    typeCode(QStringLiteral("7203"));
    ASSERT_TRUE(view->PeriodRadios[2]->isChecked());
    ASSERT_TRUE(server->fault(QStringLiteral("data refuse")));
    auto errors = [&] { return reports.lines.filter(QStringLiteral("受信エラー|")); };
    int said = 0;
    for (const int kind : {3, 4}) {
        testsupport::ClickControl(view->PeriodRadios[size_t(kind)]);
        ASSERT_TRUE(pumpUntil([&] { return errors().size() > said; }, 15000)) << kind;
        said = int(errors().size());
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(view->PeriodRadios[2]->isChecked()) << kind;
        EXPECT_FALSE(view->PeriodRadios[size_t(kind)]->isChecked()) << kind;
        EXPECT_EQ(view->ChartModeBox->currentIndex(), 2) << kind;
        EXPECT_EQ(frame->ChartCode().Kind, 2) << kind;
    }
    EXPECT_TRUE(errors().last().contains(QStringLiteral("接続"))) << errors().last().toStdString();
    ASSERT_EQ(server->control("clear"), "OK");
    testsupport::ClickControl(view->PeriodRadios[3]);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(view->PeriodRadios[3]->isChecked());
    EXPECT_EQ(frame->MainChart->ChartMode(), 3);
    EXPECT_TRUE(view->DrawPanel->isVisible());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The main window on a 1366 x 768 screen.
class ChartViewOnALaptopScreen : public ChartView {
protected:
    static constexpr QRect kScreen{0, 0, 1366, 768};
    void SetUp() override
    {
        testsupport::UseOffscreenScreens({kScreen});
        ChartView::SetUp();
    }
};

// Going from the chart view to the board and back leaves the window as wide as it was, inside
// the screen.
TEST_F(ChartViewOnALaptopScreen, ViewChangesKeepTheWindowsSize)
{
    typeCode(QStringLiteral("7203"));
    const QSize size = frame->size();
    ASSERT_TRUE(kScreen.contains(frame->frameGeometry()));
    for (const int view : {0, 2, 0, 2}) {
        testsupport::ClickControl(frame->ViewButtons[size_t(view)]);
        ASSERT_EQ(frame->CurrentViewNo(), view);
        testsupport::SettleLayouts();
        EXPECT_EQ(frame->size(), size) << "view " << view;
        EXPECT_TRUE(kScreen.contains(frame->frameGeometry())) << "view " << view;
    }
}

class ChartViewUnderADarkDesktop : public ChartView {
protected:
    void SetUp() override
    {
        dark_.emplace();
        ChartView::SetUp();
    }
    void TearDown() override
    {
        ChartView::TearDown();
        dark_.reset();
    }
    std::optional<testsupport::DarkDesktopPalette> dark_;
};

// The kind and interval radios are coloured blue and red for a light strip: under a dark desktop
// the strip keeps a light panel behind them, and every text on it reads.
TEST_F(ChartViewUnderADarkDesktop, TheStripsColouredRadiosStayOnALightPanel)
{
    typeCode(QStringLiteral("7203"));
    click(view->PeriodRadios[1]); // the minute chart shows its interval radios too
    ASSERT_TRUE(waitIdle());
    QWidget* strip = frame->ChartMenus->TopPanel;
    ASSERT_TRUE(view->IntervalRadios[0]->isVisible());
    const QImage shot = strip->grab().toImage();
    std::vector<QRadioButton*> radios(view->PeriodRadios.begin(), view->PeriodRadios.end());
    radios.insert(radios.end(), view->IntervalRadios.begin(), view->IntervalRadios.end());
    for (QRadioButton* r : radios) {
        SCOPED_TRACE(r->text().toStdString());
        // Just right of the text, where only the panel shows.
        const QPoint p = r->mapTo(strip, QPoint(r->width() - 1, 1));
        EXPECT_TRUE(IsLightColour(QColor(shot.pixel(p)))) << QColor(shot.pixel(p)).name().toStdString();
    }
    const QStringList unreadable = testsupport::UnreadableTexts(frame.get()).filter(QStringLiteral("Radio"));
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A companion hands another stock in another kind over the monthly chart on screen, and the
// request fails: the retry asks for the chart handed, not for that stock in the kind shown.
TEST_F(ChartView, AFailedHandedChartIsAskedForAgainInTheKindHanded)
{
    typeCode(QStringLiteral("7203"));
    testsupport::ClickControl(view->PeriodRadios[4]);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(frame->MainChart->ChartMode(), 4);
    QString why;
    ASSERT_TRUE(frame->RegisterOnBus(&why)) << why.toStdString();
    // The bars' request on the wire: mode 113, ashi 1 daily, 3 monthly.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 answer=Error! times=1")));
    newRequests();
    ASSERT_EQ(SendShowChartToMain(MakeParam(1466, 1), MakeParam(2, 65535)), 1);
    QStringList asked;
    ASSERT_TRUE(pumpUntil(
        [&] {
            asked << newRequests("code1466");
            return asked.size() >= 2;
        },
        15000))
        << asked.join(u'\n').toStdString();
    for (const QString& r : asked)
        EXPECT_TRUE(r.contains(QStringLiteral("mode113\\")) && r.contains(QStringLiteral("ashi1+"))) << r.toStdString();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(frame->ChartCode().CodeNo, 1466);
    EXPECT_EQ(frame->ChartCode().Kind, 2);
    EXPECT_EQ(frame->MainChart->ChartMode(), 2);
}

} // namespace
} // namespace qv
