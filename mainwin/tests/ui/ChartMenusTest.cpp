// The main window's smaller handlers: side-window items and atLayout, scale and period lines,
// the slider item, the bottom and company splitters dragged with the mouse, the 225 title's
// Ctrl+click, select-all of a list table and the tick history CSV.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/StandInScreens.h"

#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/ui/BoardServices.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/text/Sjis.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

// Delivers the event directly and not through the queue, so the handlers have run when this
// returns. `held` is the button state after the event: it includes the button on a press and no
// longer has it on a release.
void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, mods);
    QApplication::sendEvent(w, &e);
}

// Presses and releases in the middle of the widget, which needs its final size by then.
void click(QWidget* w, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPoint p(w->width() / 2, w->height() / 2);
    sendMouse(w, QEvent::MouseButtonPress, p, b, b, mods);
    sendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton, mods);
}

// Drags splitter handle `index` so that its top edge lands at y (in the splitter).
void dragHandle(QSplitter* s, int index, int y)
{
    // Qt counts a handle by the widget that follows it, so handle 1 lies between the first and the
    // second panel.
    QSplitterHandle* h = s->handle(index);
    // Grabbing at the handle's top row makes the pointer's height equal to the handle's top edge,
    // with no offset to correct.
    const QPoint grab(h->width() / 2, 0);
    sendMouse(h, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // Event positions are relative to the handle. With the handle at 300 and a target of 200, the
    // move goes to -100.
    const QPoint to(grab.x(), y - h->y());
    // A move has no button of its own; the left button counts as held, and that is what makes it a
    // drag.
    sendMouse(h, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(h, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Opens the menu where the view's right click opens it and clicks the item where the menu draws it.
void choose(TChartMenus& m, QMenu* menu, QAction* item)
{
    m.PopupMenu(menu, QPoint(40, 40));
    // An assertion in a helper leaves the helper only, and the test that called it runs on. The
    // item's name in the message tells which choice failed.
    ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }, 5000)) << item->objectName().toStdString();
    testsupport::ClickMenuItem(menu, item);
    // Waiting until the menu has closed keeps a second choice from meeting a menu that is still
    // open.
    ASSERT_TRUE(pumpUntil([&] { return !menu->isVisible(); }, 5000)) << item->objectName().toStdString();
}

// Runs the menus without a main window, over an engine and screens of its own. The menus take
// their first state from RegInfo, so a test sets RegInfo before it creates this.
struct Fixture {
    TRirarDraw engine;
    QStringList messages;
    TViewScreens screens;
    // No view is current until a test sets one.
    int view = -1;
    // Declared last and so destroyed first, while the engine and the screens that its host points
    // to still exist.
    std::unique_ptr<TChartMenus> menus;

    Fixture()
    {
        ensureApp();
        TChartMenuHost host;
        // This and the other callbacks keep `this`, so a Fixture must stay where it was created.
        host.Engine = [this] { return &engine; };
        host.Screens = &screens;
        host.CurrentView = [this] { return view; };
        host.ChartCode = [] { return QStringLiteral("7203"); };
        host.ShowMessage = [this](const QString& t, const QString& a, const QString& b, int icon) {
            // Joins title, two texts and icon with bars; an empty second text shows up as two bars
            // in a row.
            messages << QStringLiteral("%1|%2|%3|%4").arg(t, a, b).arg(icon);
        };
        menus = std::make_unique<TChartMenus>(std::move(host), ReplyTables());
    }
};

TEST(ChartMenus, SideWindowItemsAndCloseButtonsGiveTheLayoutSetting)
{
    struct Case {
        const char* clicks; // t = TickItem, i = InfoItem, T/I = the close buttons of those windows
        int layout;
    };
    // The setting is a sum of 2 for the tick window and 1 for the information window, and starts
    // at 3. "tit" runs 3, 1, 0, 2, and "TIi" runs 1, 0, 1, so an item can bring back what a close
    // button has hidden.
    const Case cases[] = {{"", 3}, {"ti", 0}, {"t", 1}, {"i", 2}, {"tit", 2}, {"T", 1}, {"TI", 0}, {"TIi", 1}};
    for (const Case& c : cases) {
        // The layout is kept in the global settings, so without a reset each case would begin with
        // the result of the one before.
        RegInfo = TRegInfo{};
        Fixture f;
        TChartMenus& m = *f.menus;
        QList<int> tags;
        int resized = 0;
        standin::Chart chart(f.screens);
        chart.layoutSidePanels = [&](int tag) { tags << tag; };
        chart.basePanelResize = [&] { ++resized; };
        m.ChartView->resize(900, 600);
        // A panel counts as visible only while its parents are shown, so the visibility checks
        // need the view on screen.
        m.ChartView->show();
        EXPECT_TRUE(m.TickItem->isChecked() && m.InfoItem->isChecked()) << "both are checked at start";
        // The expected tags are gathered click by click: 0 for the tick window and 1 for the
        // information window, whether the item or the close button was used.
        QList<int> expectTags;
        for (const char* p = c.clicks; *p; ++p) {
            switch (*p) {
            case 't':
                choose(m, m.ChartPopup, m.TickItem);
                expectTags << 0;
                break;
            case 'i':
                choose(m, m.ChartPopup, m.InfoItem);
                expectTags << 1;
                break;
            case 'T':
                click(m.ChartCloseSB1);
                expectTags << 0;
                break;
            case 'I':
                click(m.ChartCloseSB2);
                expectTags << 1;
                break;
            }
        }
        EXPECT_EQ(RegInfo.Chart.atLayout, c.layout) << c.clicks;
        EXPECT_EQ(m.TickItem->isChecked(), (c.layout & 2) != 0) << c.clicks;
        EXPECT_EQ(m.InfoItem->isChecked(), (c.layout & 1) != 0) << c.clicks;
        EXPECT_EQ(m.TickPanel->isVisible(), m.TickItem->isChecked()) << c.clicks;
        EXPECT_EQ(m.InfoPanel->isVisible(), m.InfoItem->isChecked()) << c.clicks;
        EXPECT_EQ(tags, expectTags) << c.clicks;
        // One new layout of the base panel for each click, and none for the case without clicks.
        EXPECT_EQ(resized, int(expectTags.size())) << c.clicks;
    }
    // A saved layout gives the items' checks at the next start.
    RegInfo = TRegInfo{};
    // Only the 1 for the information window is set, so the tick item must start unchecked.
    RegInfo.Chart.atLayout = 1;
    Fixture f;
    EXPECT_FALSE(f.menus->TickItem->isChecked());
    EXPECT_TRUE(f.menus->InfoItem->isChecked());
}

TEST(ChartMenus, ScaleAndPeriodLinesAreStoredRepaintedAndRestoreTheCursor)
{
    RegInfo = TRegInfo{};
    Fixture f;
    TChartMenus& m = *f.menus;
    // One list for all three callbacks, because the order counts: the cursor is put back after the
    // repaint.
    QStringList calls;
    bool crosshair = false;
    standin::Chart chart(f.screens);
    chart.paint = [&] { calls << QStringLiteral("paint"); };
    chart.crosshairShown = [&] { return crosshair; };
    chart.drawCrosshair = [&] { calls << QStringLiteral("crosshair"); };
    chart.refreshCursor = [&] { calls << QStringLiteral("replay"); };

    choose(m, m.ChartPopup, m.MemoriLine); // no cursor position: only the repaint
    // The line is on by default, so the first choice turns it off, in the saved settings and in
    // the engine alike.
    EXPECT_EQ(RegInfo.Chart.MemoriLineVew, 0);
    EXPECT_EQ(f.engine.MemoriLineVew(), 0);
    EXPECT_FALSE(m.MemoriLine->isChecked());
    EXPECT_EQ(calls, QStringList{QStringLiteral("paint")});

    calls.clear();
    // Gives the engine a cursor position. With no crosshair shown, the repaint is followed by a
    // cursor refresh.
    EngineState(f.engine).CursorBar() = 12;
    choose(m, m.ChartPopup, m.TimeLine);
    EXPECT_EQ(RegInfo.Chart.TimeLineVew, 0);
    EXPECT_EQ(f.engine.TimeLineVew(), 0);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("paint"), QStringLiteral("replay")}));

    calls.clear();
    // With the crosshair shown, it is drawn again instead of the cursor refresh.
    crosshair = true;
    choose(m, m.ChartPopup, m.TimeLine);
    // The second choice of the same item turns its line back on, while the scale line stays off
    // from the first step.
    EXPECT_EQ(RegInfo.Chart.TimeLineVew, 1);
    EXPECT_EQ(RegInfo.Chart.MemoriLineVew, 0) << "each item has its own setting";
    EXPECT_EQ(calls, (QStringList{QStringLiteral("paint"), QStringLiteral("crosshair")}));
}

TEST(ChartMenus, SliderItemShowsTheSliderOutsideTickChartsAndResetsTheShownRange)
{
    RegInfo = TRegInfo{};
    // Any value but 0 will do here; 0 is the tick chart, which the last part of the test covers.
    RegInfo.Chart.AshiNo = 2;
    Fixture f;
    TChartMenus& m = *f.menus;
    int ranges = 0, resized = 0;
    standin::Chart chart(f.screens);
    chart.setSliderRange = [&](int) { ++ranges; };
    chart.basePanelResize = [&] { ++resized; };
    m.ChartView->resize(900, 600);
    m.ChartView->show();
    ASSERT_TRUE(m.SliderPanel->isVisible());

    EngineState(f.engine).ViewStart() = 40;
    EngineState(f.engine).ViewCount() = 60;
    // A price range needs two bars. With one bar the 7 set below must survive, so it serves as a
    // marker for "not computed".
    EngineState(f.engine).BarCount() = 1;
    EngineState(f.engine).TickMinAll() = 7;
    choose(m, m.ChartPopup, m.SliderMenu);
    EXPECT_EQ(RegInfo.Chart.SliderMode, 0);
    EXPECT_FALSE(m.SliderPanel->isVisible());
    // Hiding the slider resets the shown range as well, but asks for no slider range.
    EXPECT_EQ(f.engine.ViewStart(), 0);
    EXPECT_EQ(f.engine.ViewCount(), 0);
    EXPECT_EQ(f.engine.TickMinAll(), 7) << "one bar: no price range";
    EXPECT_EQ(ranges, 0);

    EngineState(f.engine).ViewStart() = 5;
    EngineState(f.engine).BarCount() = 2;
    // Read while the slider is hidden, to compare with its place after it is shown again.
    const int sliderTop = m.SliderPanel->y();
    choose(m, m.ChartPopup, m.SliderMenu);
    EXPECT_EQ(RegInfo.Chart.SliderMode, 1);
    EXPECT_TRUE(m.SliderPanel->isVisible());
    EXPECT_EQ(m.SliderPanel->y(), sliderTop) << "the slider stays in its room, not over the chart";
    EXPECT_EQ(ranges, 1);
    // Checks only that the marker has gone, since the computed value depends on the engine's data.
    EXPECT_NE(f.engine.TickMinAll(), 7) << "two bars: the price range is computed again";
    EXPECT_EQ(resized, 2);

    // On the tick chart only the setting changes.
    RegInfo.Chart.AshiNo = 0;
    choose(m, m.ChartPopup, m.SliderMenu);
    EXPECT_EQ(RegInfo.Chart.SliderMode, 0);
    // The setting goes from 1 to 0, yet the panel stays as it was and no slider range is asked
    // for.
    EXPECT_TRUE(m.SliderPanel->isVisible());
    EXPECT_EQ(ranges, 1);
}

TEST(ChartMenus, BottomSplitterStoresAtLeast38Pixels)
{
    RegInfo = TRegInfo{};
    Fixture f;
    TChartMenus& m = *f.menus;
    m.ChartView->resize(900, 600);
    m.ChartView->show();
    // Lets the layout settle, because the heights and the handle positions are read right after
    // this.
    QApplication::processEvents();
    EXPECT_EQ(m.BottomPanel->height(), 93) << "the saved height";
    QSplitter* s = m.Splitter;
    // The panel gets what lies below the handle, so its height is the splitter's height less the
    // handle and less the target: 20 here.
    dragHandle(s, 1, s->height() - s->handleWidth() - 20);
    EXPECT_EQ(m.BottomPanel->height(), 20);
    // The limit of 38 applies to the stored height and not to the panel, which really is 20 high
    // at this moment.
    EXPECT_EQ(RegInfo.Chart.BottmPanelHeight, 38);
    dragHandle(s, 1, s->height() - s->handleWidth() - 150);
    EXPECT_EQ(m.BottomPanel->height(), 150);
    EXPECT_EQ(RegInfo.Chart.BottmPanelHeight, 150);
}

TEST(ChartMenus, CompanySplittersKeepATitleAndOneRowAndStoreTheHeights)
{
    RegInfo = TRegInfo{};
    Fixture f;
    TChartMenus& m = *f.menus;
    m.CompanyView->resize(800, 700);
    m.CompanyView->show();
    QApplication::processEvents();
    QSplitter* s = m.CompanySplitter;
    // The least height is taken from the widgets themselves, so the test holds for other fonts and
    // row heights.
    const int least1 = m.TitleImage1->height() + m.KesStringGrid1->DefaultRowHeight();
    // Asks for a height of 5, which is below the least height, so panel and setting must both stop
    // at that limit.
    dragHandle(s, 1, 5); // Splitter1 nearly to the top
    EXPECT_EQ(RegInfo.Company.RenHigh, least1);
    EXPECT_EQ(m.KesPanelSub1->height(), least1);

    // The first panel begins at the top of the splitter, so a handle at 200 means a height of 200.
    dragHandle(s, 1, 200);
    EXPECT_EQ(RegInfo.Company.RenHigh, 200);
    // Read only after the first drag, which moves the second panel.
    const int top2 = m.KesPanelSub2->y();
    dragHandle(s, 2, top2 + 3); // Splitter2 just below the second panel's top
    const int least2 = m.TitleImage2->height() + m.KesStringGrid2->DefaultRowHeight();
    EXPECT_EQ(RegInfo.Company.HonHigh, least2);
    EXPECT_EQ(m.KesPanelSub2->height(), least2);
    EXPECT_EQ(RegInfo.Company.RenHigh, 200) << "the other panel keeps its setting";
}

TEST(ChartMenus, CtrlClickOn225TitleFlipsTheSmallFontAndRedrawsTheBoard)
{
    RegInfo = TRegInfo{};
    RegInfo.Bd225SizeNo = 2;
    RegInfo.Bd225StyleNo = 1;
    // Three entries, so a redraw of the board must draw the cells 1 to 3; the contents do not
    // matter here.
    ReplyTables().Board225Codes.assign(3, TRequestCode{});
    Fixture f;
    TChartMenus& m = *f.menus;
    QStringList calls;
    standin::Board225 board(f.screens);
    board.set225Layout = [&](int size, int style) { calls << QStringLiteral("layout %1 %2").arg(size).arg(style); };
    board.draw225Cell = [&](int n) { calls << QStringLiteral("cell %1").arg(n); };
    // The 225 board's frames are the quote views' board service.
    struct Frames : TBoardServices {
        QStringList& calls;
        explicit Frames(QStringList& c) : calls(c) {}
        int BoardListNo() const override { return 255; }
        int BoardCellCount() const override { return 0; }
        TBoardAlarmRow* BoardAlarm(int) override { return nullptr; }
        void MarkListAlarm(uint16_t, int, uint8_t, uint8_t) override {}
        void PlayAlarmSound() override {}
        void Draw225Frames(int n) override { calls << QStringLiteral("frames %1").arg(n); }
    } frames(calls);
    SetBoardServices(&frames);
    m.Board225View->show();

    // A left click without Ctrl and a right click with Ctrl each miss one of the two conditions.
    click(m.Label10);
    click(m.Label10, Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(RegInfo.Bd225FontSmallEx, 0) << "only a left press with Ctrl counts";
    EXPECT_TRUE(calls.isEmpty());

    click(m.Label10, Qt::LeftButton, Qt::ControlModifier);
    // The setting goes between 0 and -1, not 0 and 1.
    EXPECT_EQ(RegInfo.Bd225FontSmallEx, -1);
    // The layout comes first with the size 2 and style 1 from the settings, then the frames, then
    // each cell in turn.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("layout 2 1"), QStringLiteral("frames 0"), QStringLiteral("cell 1"),
                                  QStringLiteral("cell 2"), QStringLiteral("cell 3")}));
    click(m.Label10, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(RegInfo.Bd225FontSmallEx, 0);
    // The tables and the board service are global, and the service points to a local object, so
    // both are cleared before the test ends.
    ReplyTables().Board225Codes.clear();
    SetBoardServices(nullptr);
}

TEST(ChartMenus, SelectAllMarksEveryRowBelowTheHeader)
{
    RegInfo = TRegInfo{};
    Fixture f;
    TStringGrid grid;
    grid.SetColCount(3);
    // Row 0 is the header, which leaves rows 1 to 5 to be marked; flag 6 lies just past the grid
    // and must stay off.
    grid.SetRowCount(6);
    grid.SetCell(1, 2, QStringLiteral("7203"));
    // The flags have a fixed size that does not follow the grid's row count.
    std::array<bool, 1000> flags{};
    struct ListTable : standin::Attached<TListTableScreen> {
        using Attached::Attached;
        TTableGridRef grid;
        TTableGridRef CurrentTableGrid() override { return grid; }
    } table(f.screens);
    table.grid = TTableGridRef{&grid, &flags};
    f.view = 1; // the list table's popup
    choose(*f.menus, f.menus->TablePopup, f.menus->N46);
    EXPECT_FALSE(flags[0]);
    for (int r = 1; r <= 5; ++r)
        EXPECT_TRUE(flags[size_t(r)]) << r;
    EXPECT_FALSE(flags[6]);
    EXPECT_EQ(grid.Cell(1, 2), QStringLiteral("7203")) << "texts stay";

    // A grid longer than the flags marks rows up to 999 only.
    grid.SetRowCount(1200);
    // Removes the marks of the first choice, so that the check below sees only the second.
    flags.fill(false);
    choose(*f.menus, f.menus->TablePopup, f.menus->N46);
    EXPECT_TRUE(flags[999]);
}

TEST(ChartMenus, TickHistoryCsvWritesTrimmedColumnsOrAnEmptyFileAndNoHalfFileOnFailure)
{
    RegInfo = TRegInfo{};
    RegInfo.Chart.CsvInitialDir = QStringLiteral("/tmp/csvdir");
    Fixture f;
    TChartMenus& m = *f.menus;
    QTemporaryDir dir;
    QString answer;
    TSaveDialogRequest asked;
    int dialogs = 0;
    // Takes the place of the file dialog: it keeps the request for the checks and returns
    // `answer`, where an empty string means cancel.
    m.SaveDialog = [&](const TSaveDialogRequest& r) {
        asked = r;
        ++dialogs;
        return answer;
    };
    auto bytesOf = [](const QString& p) {
        QFile file(p);
        // The marker text keeps a missing file apart from one that exists and is empty, which is
        // just the difference the first case is about.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };

    // No ticks: the grid's one empty row is no tick, the file is empty.
    answer = dir.filePath(QStringLiteral("empty.csv"));
    choose(m, m.TickPopup, m.N52);
    EXPECT_EQ(asked.Title, QStringLiteral("約定履歴データの保存"));
    EXPECT_EQ(asked.InitialDir, QStringLiteral("/tmp/csvdir"));
    EXPECT_EQ(asked.Filter, QStringLiteral("CSV files (*.csv)|*.csv"));
    EXPECT_EQ(asked.DefaultExt, QStringLiteral("csv"));
    // The proposed name carries the code 7203 that the fixture's host returns.
    EXPECT_EQ(asked.FileName, QStringLiteral("約定履歴7203_.csv"));
    EXPECT_EQ(bytesOf(answer), QByteArray());

    // Rows: columns 1 and 2 trimmed, the first 9 bytes of column 3 trimmed; the extension is added.
    m.TickGrid->SetRowCount(2);
    // Column 0 holds a text that must not show up in the file.
    m.TickGrid->SetCell(0, 0, QStringLiteral("x"));
    m.TickGrid->SetCell(1, 0, QStringLiteral(" 09:00:01 "));
    m.TickGrid->SetCell(2, 0, QStringLiteral("  2,345"));
    // The first 9 bytes are three blanks and 120000; trimming then leaves the six digits.
    m.TickGrid->SetCell(3, 0, QStringLiteral("   1200000000"));
    m.TickGrid->SetCell(1, 1, QStringLiteral("15:00:00"));
    m.TickGrid->SetCell(2, 1, QStringLiteral("2340"));
    // Each of these letters takes two bytes in Shift-JIS. Four of them fill 8 bytes and the ninth
    // would be half of the fifth, so that letter is left out whole.
    m.TickGrid->SetCell(3, 1, QStringLiteral("ａｂｃｄｅ"));
    // Without an extension, to see .csv added to the name.
    answer = dir.filePath(QStringLiteral("ticks"));
    choose(m, m.TickPopup, m.N52);
    EXPECT_EQ(bytesOf(answer + QStringLiteral(".csv")),
              QByteArray("09:00:01,2,345,120000\r\n15:00:00,2340,") + toSjis(QStringLiteral("ａｂｃｄ")) + "\r\n");
    EXPECT_TRUE(f.messages.isEmpty());

    // Cancel writes nothing.
    answer.clear();
    choose(m, m.TickPopup, m.N52);
    // The count includes this cancelled dialog, which shows that the item did ask before it wrote
    // nothing.
    EXPECT_EQ(dialogs, 3);
    EXPECT_TRUE(f.messages.isEmpty());

    // A target that cannot be created: the message and no file.
    answer = dir.filePath(QStringLiteral("missing/ticks.csv"));
    choose(m, m.TickPopup, m.N52);
    ASSERT_EQ(f.messages.size(), 1);
    EXPECT_EQ(f.messages[0], QStringLiteral("ＩＯエラー|") + answer + QStringLiteral("の保存に失敗しました||3"));
    EXPECT_FALSE(QFile::exists(answer));
    // Lists the whole folder, so a partly written file under another name would be noticed too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("empty.csv"), QStringLiteral("ticks.csv")}));
}

TEST(ChartMenus, TrendPopupOpensBelowTheTrendButtonInMainWindowCoordinates)
{
    RegInfo = TRegInfo{};
    Fixture f;
    TChartMenus& m = *f.menus;
    QMenu* opened = nullptr;
    QPoint at;
    // Catches the menu and its position instead of opening it, so the test needs no menu on
    // screen.
    m.Popup = [&](QMenu* menu, const QPoint& p) {
        opened = menu;
        at = p;
    };
    m.ChartView->resize(900, 600);
    m.ChartView->show();
    QApplication::processEvents();
    click(m.TrendListSB);
    EXPECT_EQ(opened, m.TrendPopup);
    // The button's x is relative to its panel, so both are added. The menu's left edge lies 20
    // pixels inside the button's right edge, and its top is the lower edge of the top panel plus
    // the button's height and 74.
    const QPoint local(m.ChartSubMenuPanel->x() + m.TrendListSB->x() + m.TrendListSB->width() - 20,
                       m.TopPanel->y() + m.TopPanel->height() + m.TrendListSB->height() + 74);
    EXPECT_EQ(at, m.ChartView->mapToGlobal(local));
}

TEST(ChartMenus, MainWindowCarriesTheViewsAndReportsThroughItsMessageWindow)
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    TQVMainFrame frame;
    QStringList reports;
    // Keeps title, first text and icon; the second text is left out of the record.
    frame.OnReport = [&](const QString& t, const QString& a, const QString&, int icon) {
        reports << t + u'|' + a + u'|' + QString::number(icon);
    };
    ASSERT_TRUE(frame.ChartMenus);
    TChartMenus& m = *frame.ChartMenus;
    // A view's place in the stack is its view number, so a page inserted in front would make the
    // window show the wrong view.
    EXPECT_EQ(frame.ViewStack->widget(2), m.ChartView);
    EXPECT_EQ(frame.ViewStack->widget(6), m.Board225View);
    EXPECT_EQ(frame.ViewStack->widget(7), m.CompanyView);
    EXPECT_EQ(frame.ViewStack->count(), 8);

    // Changes only the code text, which the proposed file name must then pick up from the window.
    frame.SetChartCode(frame.ChartCode().CodeNo, QStringLiteral("6758"), frame.ChartCode().Market);
    QString proposed;
    m.SaveDialog = [&](const TSaveDialogRequest& r) {
        proposed = r.FileName;
        // A folder that does not exist makes the save fail, so the message has to travel from the
        // menus to the window's report.
        return QStringLiteral("/nonexistent-folder/x.csv");
    };
    choose(m, m.TickPopup, m.N52);
    EXPECT_EQ(proposed, QStringLiteral("約定履歴6758_.csv"));
    EXPECT_EQ(reports, QStringList{QStringLiteral("ＩＯエラー|/nonexistent-folder/x.csvの保存に失敗しました|3")});

    // Set on the window's engine and reset through the menu, so the check fails if the menus were
    // given another engine.
    EngineState(*frame.MainChart).ViewStart() = 9;
    choose(m, m.ChartPopup, m.SliderMenu);
    EXPECT_EQ(frame.MainChart->ViewStart(), 0) << "the slider item works on the window's own engine";
}

} // namespace
} // namespace qv
