// The main window's frame: the debug server box and where requests then go, full screen while
// idle, restore from off the screen, the sub-menu strip's rest rule, the ticker panels, the news
// line of a ticker reply, the board alarm, the keep-alive timer, the news button and printing.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "platform/testsupport/ControlInput.h"

#include "core/protocol/QVSockTrace.h"
#include "core/ui/BoardServices.h"
#include "core/ui/MainStatus.h"
#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
#include "core/ui/QVTrace.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/MainFrameShell.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/Tickers.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Timer.h"
#include "platform/print/Printer.h"
#include "platform/sys/TickCount.h"
#include "platform/threads/ReceiveThread.h"

#include <QComboBox>
#include <QLabel>
#include <QCursor>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qv {
namespace {

using namespace mainshelltest;

// Opening with WriteOnly truncates, so a second call on the same path replaces the old text
// completely. The file is closed when the function returns, so a reader called next finds the
// whole text. A failed ASSERT here leaves only this helper, not the calling test.
void writeIni(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Delivers the event straight to the widget and synchronously, so the handler has run when the
// call returns and the expectations can follow at once. A move carries no button, as Qt defines
// it, while the other types report the left one.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), b, type == QEvent::MouseMove ? Qt::NoButton : b,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Counts lines that hold the text, not occurrences: a line holding it twice adds one. The log is
// cumulative, so callers compare totals over a whole case.
int traceCount(const TTraceForm& trace, const QString& text)
{
    int n = 0;
    for (const QString& l : trace.LogLines())
        n += l.contains(text) ? 1 : 0;
    return n;
}

TEST(MainFrameShellRules, DebugServerListRestoreRectAndAlarmSound)
{
    ensureApp();
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/QVdebug.ini");
    // Each entry covers one form. IP01 has a label and an address, IP02 has no colon and serves as
    // both, and IP03 has a blank label, which the address replaces. IP04 is absent and leaves slot
    // 4 empty. IP05 is split at its first colon only, so "a:b:c" gives the label "a" and the
    // address "b:c".
    writeIni(ini, "[IP]\r\nIndex=25\r\nIP01=tokyo:10.0.0.1\r\nIP02=10.0.0.2\r\nIP03= :10.0.0.3\r\nIP05=a:b:c\r\n");
    TIPAddressInfoTable t;
    EXPECT_EQ(ReadDebugServerList(ini, t), 0) << "Index 25 chooses the default entry";
    struct E {
        int n;
        const char *label, *address;
    } entries[] = {
        {0, "default", ""}, {1, "tokyo", "10.0.0.1"}, {2, "10.0.0.2", "10.0.0.2"}, {3, "10.0.0.3", "10.0.0.3"},
        {4, "", ""},        {5, "a", "b:c"}};
    for (const E& e : entries) {
        EXPECT_EQ(t[size_t(e.n)].Label, QString::fromLatin1(e.label)) << e.n;
        EXPECT_EQ(t[size_t(e.n)].Address, QString::fromLatin1(e.address)) << e.n;
    }
    writeIni(ini, "[IP]\r\nIndex=3\r\n");
    EXPECT_EQ(ReadDebugServerList(ini, t), 3);
    // A missing file is told apart from a chosen default by the result, -1 instead of 0, and slot
    // 0 still reads "default" afterwards.
    EXPECT_EQ(ReadDebugServerList(dir.path() + QStringLiteral("/none.ini"), t), -1);
    EXPECT_EQ(t[0].Label, QStringLiteral("default"));

    const QRect normal(100, 50, 800, 600), restored(2, 2, 790, 590);
    // The second argument is the lowest top edge still accepted, and it is inclusive: a top of 768
    // is kept, while 769 and -1 both give the fixed rectangle at 2,2. A rectangle that is kept
    // comes back unchanged.
    EXPECT_EQ(RestoredWindowRect(normal, 768), normal);
    EXPECT_EQ(RestoredWindowRect(QRect(100, -1, 800, 600), 768), restored);
    EXPECT_EQ(RestoredWindowRect(QRect(100, 769, 800, 600), 768), restored);
    EXPECT_EQ(RestoredWindowRect(QRect(100, 768, 800, 600), 768), QRect(100, 768, 800, 600));

    const QString own = BuiltInAlarmFile();
    ASSERT_FALSE(own.isEmpty());
    QFile wav(own);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    // A wave file starts with "RIFF", four bytes of size and then "WAVE", so twelve bytes are
    // enough to recognise it.
    const QByteArray head = wav.read(12);
    EXPECT_TRUE(head.startsWith("RIFF") && head.endsWith("WAVE"));
    // A first argument of 1 selects the built-in sound even though a file is named. With 0 the
    // named file is used, unless the name is blank.
    EXPECT_EQ(AlarmSoundFile(1, QStringLiteral("/s/bell.wav")), own);
    EXPECT_EQ(AlarmSoundFile(0, QStringLiteral("  ")), own);
    EXPECT_EQ(AlarmSoundFile(0, QStringLiteral("/s/bell.wav")), QStringLiteral("/s/bell.wav"));
}

class MainFrameShell : public ServerCase {
protected:
    // The date is set after startServer because that call resets the reply tables.
    void SetUp() override
    {
        startServer();
        ReplyTables().ServerDate = QStringLiteral("20240110"); // no date request beside the ones a case makes
    }
    // The receive threads are waited for first, so none is running while the debug address, the
    // trace sink, the board services and the clock offset are put back. These are globals and
    // would otherwise carry over into a following case in the same program.
    void TearDown() override
    {
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        DebugMode = false;
        DebugServerAddress.clear();
        SetTraceSink(nullptr);
        SetBoardServices(nullptr);
        setTickCountOffset(0);
    }
    // The total covers the server's whole log, so a case takes the count before its own request
    // and looks at the difference.
    int dateRequests()
    {
        int n = 0;
        for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
            n += r.contains("mode23\\") ? 1 : 0;
        return n;
    }
};

TEST_F(MainFrameShell, ChosenDebugServerTakesTheNextRequest)
{
    // The balancer's choice is an address where nothing listens; the box can point elsewhere.
    ReceiveServerAddresses[0] = QStringLiteral("127.0.0.2");
    QTemporaryDir folder;
    // IP02 is left out on purpose: the box then holds default, local and far, and item 2 belongs
    // to entry 3. Using the item's position as the entry number would find an empty address.
    writeIni(folder.path() + QStringLiteral("/QVdebug.ini"),
             "[IP]\r\nIndex=0\r\nIP01=local:127.0.0.1\r\nIP03=far:127.0.0.3\r\n");
    // Debug mode is switched on before the frame is built, because the box is expected to be
    // visible and filled as soon as the constructor returns.
    DebugMode = true;
    TQVMainFrame f(folder.path());
    Reports reports;
    reports.attach(f);
    ASSERT_FALSE(f.DebugComboBox->isHidden());
    ASSERT_EQ(f.DebugComboBox->count(), 3);
    EXPECT_EQ(f.DebugComboBox->itemText(2), QStringLiteral("far"));
    EXPECT_TRUE(DebugServerAddress.isEmpty());

    f.DebugComboBoxChange(2);
    EXPECT_EQ(DebugServerAddress, QStringLiteral("127.0.0.3")) << "the item's own entry, across the gap";
    f.DebugComboBoxChange(1);
    ASSERT_EQ(DebugServerAddress, QStringLiteral("127.0.0.1"));
    const int before = dateRequests();
    RequestServerData(TRecvMode::ServerDate, 0, 0, 0, QString(), f.Handle());
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    ASSERT_EQ(dateRequests(), before + 1) << "the date request reached the chosen server";
    EXPECT_TRUE(reports.lines.filter(QStringLiteral("受信エラー")).isEmpty())
        << reports.lines.join(QLatin1Char('\n')).toStdString();
    // Emptied here so that the single error line expected below can only come from the second
    // request.
    reports.lines.clear();

    f.DebugComboBoxChange(0);
    EXPECT_TRUE(DebugServerAddress.isEmpty()) << "default: the balancer's server again";
    RequestServerData(TRecvMode::ServerDate, 0, 0, 0, QString(), f.Handle());
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    // The end of the receive thread is not enough, since the report may still be waiting in the
    // event loop; the events are run until it arrives.
    pumpUntil([&] { return !reports.lines.isEmpty(); }, 3000);
    EXPECT_EQ(dateRequests(), before + 1);
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_TRUE(reports.lines[0].startsWith(QStringLiteral("受信エラー|")));
    f.SetClosing(true);
}

TEST_F(MainFrameShell, FullScreenIsRefusedWhileBusyAndGivesTheRectangleBack)
{
    // An empty program folder: nothing beside the test program is started or shown.
    QTemporaryDir programs;
    TQVMainFrame f(programs.path());
    Reports reports;
    reports.attach(f);
    f.show();
    // A condition that is never true makes pumpUntil run events for the given time, here 50 ms, so
    // that pending layout and window changes take effect.
    pumpUntil([] { return false; }, 50);
    const QRect before(40, 60, 900, 640);
    f.setGeometry(before);
    pumpUntil([] { return false; }, 20);
    // Keeps each call of the hook in order, so the final comparison with {true, false} also rules
    // out a repeated or missing notification.
    std::vector<bool> hook;
    f.OnFullScreenChanged = [&](bool on) { hook.push_back(on); };
    TRirarForm* chart = f.OpenChartWindow(7203, 1, 2, QStringLiteral("7203"));
    ASSERT_NE(chart, nullptr);
    // The new chart window's request must be finished, so that the loop below controls the busy
    // flags alone.
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));

    // Raises one flag at a time, so each of the six has to refuse full screen by itself. A refusal
    // must leave the state and the rectangle alone and must not call the hook.
    for (std::atomic<bool>* busy : {&TickerBusy, &BoardBusy, &Board225Busy, &RankBusy, &ChartBusy, &CompanyBusy}) {
        *busy = true;
        sendMouse(f.BGImage2, QEvent::MouseButtonDblClick, QPoint(2, 2));
        *busy = false;
    }
    EXPECT_FALSE(f.FullScreenOn);
    EXPECT_EQ(f.geometry(), before);
    EXPECT_TRUE(hook.empty());

    // The accepted double click needs all requests at rest; otherwise it would be refused just
    // like those in the loop.
    ASSERT_TRUE(pumpUntil([] { return !AnyRecvBusy(); }, 15000));
    sendMouse(f.BGImage2, QEvent::MouseButtonDblClick, QPoint(2, 2));
    pumpUntil([] { return false; }, 20);
    EXPECT_TRUE(f.FullScreenOn);
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.geometry(), f.screen()->geometry());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(chart->windowFlags() & Qt::WindowStaysOnTopHint) << "chart windows stay above";
    EXPECT_TRUE(chart->isVisible());

    ASSERT_TRUE(pumpUntil([] { return !AnyRecvBusy(); }, 15000)); // the ticker's refresh may run
    // Full screen was entered from the other banner image, so this also shows that either image
    // toggles it.
    sendMouse(f.BGImage1, QEvent::MouseButtonDblClick, QPoint(2, 2));
    pumpUntil([] { return false; }, 20);
    EXPECT_FALSE(f.FullScreenOn);
    EXPECT_FALSE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.geometry(), before);
    EXPECT_EQ(hook, (std::vector<bool>{true, false}));
    EXPECT_FALSE(chart->windowFlags() & Qt::WindowStaysOnTopHint);

    // The date image opens the trace window.
    TTraceForm trace;
    TraceForm = &trace;
    sendMouse(f.DateLabel, QEvent::MouseButtonDblClick, QPoint(2, 2));
    EXPECT_TRUE(trace.isVisible());
    // The global must not keep the address of the local trace window, which is destroyed before
    // the frame.
    TraceForm = nullptr;
    f.SetClosing(true);
}

TEST_F(MainFrameShell, MinimiseLeavesChartWindowsAndRestoreBringsTheWindowBack)
{
    // An empty program folder: nothing beside the test program is started or shown.
    QTemporaryDir programs;
    TQVMainFrame f(programs.path());
    Reports reports;
    reports.attach(f);
    f.show();
    QWidget other; // another window of the program
    other.show();
    TRirarForm* chart = f.OpenChartWindow(7203, 1, 2, QStringLiteral("7203"));
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    pumpUntil([] { return false; }, 30);

    f.WMSysCommand(kScMinimize);
    EXPECT_TRUE(f.isMinimized());
    EXPECT_FALSE(chart->isMinimized()) << "the chart windows stay";
    EXPECT_FALSE(other.isMinimized());
    // Puts the top edge far above the screen. The restore command then has to apply the same rule
    // as RestoredWindowRect and give the fixed rectangle rather than the old position.
    f.move(30, -4000);
    f.WMSysCommand(kScRestore);
    EXPECT_FALSE(f.isMinimized());
    EXPECT_EQ(f.geometry(), QRect(2, 2, 790, 590));

    f.ChartWindows->CloseChartWindows();
    // Closing the chart windows completes through the event loop, so the count is waited for. The
    // second minimise differs from the first only in this count being 0.
    pumpUntil([&] { return f.ChartWindowCount() == 0; }, 2000);
    ASSERT_EQ(f.ChartWindowCount(), 0);
    f.WMSysCommand(kScMinimize);
    EXPECT_TRUE(f.isMinimized());
    EXPECT_TRUE(other.isMinimized()) << "without chart windows the whole program goes";
    f.SetClosing(true);
}

TEST_F(MainFrameShell, BannerCoversTheToolbarAsTheWindowWidens)
{
    TQVMainFrame f;
    const int screenWidth = f.screen()->geometry().width();
    f.show();
    // A height above 12 is taken as the sign that the toolbar has been laid out; sizes read
    // earlier would not be the final ones.
    ASSERT_TRUE(pumpUntil([&] { return f.BGImage1->height() > 12; }, 2000));
    // The narrowest width is known once the shown window's toolbars are laid out.
    const int narrow = std::max(f.minimumSizeHint().width(), f.minimumWidth());
    ASSERT_LT(narrow, screenWidth);
    QWidget* panel = f.Status->MenuPanel;
    EXPECT_EQ(f.BGImage2->size(), QSize(8, f.BGImage1->height())) << "the right-hand line's own size";
    // The widths go from the narrowest to the full screen and back to one pixel above the
    // narrowest, so both growing and shrinking are covered. A width below the minimum would never
    // be reached and the wait would fail.
    for (int width : {narrow, screenWidth, narrow + 1}) {
        f.resize(width, 600);
        ASSERT_TRUE(pumpUntil([&] { return panel->width() == width; }, 2000)) << width;
        // The line sits at the right edge and the banner reaches it: no bare panel between.
        EXPECT_EQ(f.BGImage2->geometry().right(), panel->width() - 1) << width;
        // QRect::right() is the last pixel inside, hence the + 1. In a panel 800 wide the 8 pixel
        // line covers 792 to 799, so the banner must reach at least pixel 791.
        EXPECT_GE(f.BGImage1->geometry().right() + 1, f.BGImage2->x()) << width;
    }
    f.SetClosing(true);
}

TEST_F(MainFrameShell, SubMenuOpensAfterResting150msAndClosesWhenTheMouseLeaves)
{
    // Set before the moves because a fixed strip is not opened by the mouse at all, as the end of
    // this case shows.
    RegInfo.SubMenuFixFlag = 0;
    TQVMainFrame f;
    f.SetClosing(true);
    f.show();
    ASSERT_TRUE(pumpUntil([&] { return f.BGImage1->height() > 12; }, 2000));
    EXPECT_EQ(f.BannerScreenWidth, f.screen()->geometry().width());
    EXPECT_EQ(f.BGImage1->width(), f.BannerScreenWidth - f.BGImage2->width()) << "the banner spans the screen";
    const int bottom = f.BGImage1->height() - 5;
    auto move = [&](int y) { sendMouse(f.BGImage1, QEvent::MouseMove, QPoint(50, y)); };

    // The first move at the bottom edge stores the start of the rest; a tick of 0 means that no
    // rest is being timed.
    move(bottom);
    EXPECT_NE(f.SubMenuHoverTick, 0u);
    // Shifting the tick clock stands in for waiting. The strip is opened by a later move that
    // finds the rest long enough, so each shift is followed by another move.
    setTickCountOffset(100);
    move(bottom);
    EXPECT_FALSE(f.Status->DateInMenuBar) << "100 ms of rest is not enough";
    move(2);
    EXPECT_EQ(f.SubMenuHoverTick, 0u) << "leaving the bottom edge starts the rest again";
    move(bottom);
    // The rest is counted from the move made at offset 100, so 240 gives 140 ms and 260 gives 160
    // ms, on either side of the 150 ms limit. Without the restart, 240 would already have opened
    // the strip.
    setTickCountOffset(240);
    move(bottom);
    EXPECT_FALSE(f.Status->DateInMenuBar) << "140 ms since the new rest began";
    setTickCountOffset(260);
    move(bottom);
    EXPECT_TRUE(f.Status->DateInMenuBar);
    EXPECT_FALSE(f.BGImage3->isHidden());
    EXPECT_TRUE(f.MenuCloseTimer->Enabled());
    EXPECT_EQ(f.SubMenuHoverTick, 0u);

    // The strip stays while the mouse is over it and closes within 500 ms once it left.
    QCursor::setPos(f.BGImage3->mapToGlobal(QPoint(20, 5)));
    // The handler is called directly, so the check that the strip stays does not depend on when
    // the timer fires. The closing below is left to the running timer, with 700 ms as slack over
    // its 500.
    f.MenuCloseTimerTimer();
    EXPECT_TRUE(f.Status->DateInMenuBar);
    EXPECT_TRUE(f.MenuCloseTimer->Enabled());
    QCursor::setPos(f.BGImage3->mapToGlobal(QPoint(20, 200)));
    EXPECT_TRUE(pumpUntil([&] { return !f.Status->DateInMenuBar; }, 700));
    EXPECT_TRUE(f.BGImage3->isHidden());
    EXPECT_FALSE(f.MenuCloseTimer->Enabled());

    // With the strip fixed the bottom edge opens nothing.
    RegInfo.SubMenuFixFlag = 1;
    // The same frame is used, so the flag has to be read at the time of the move. The rest now
    // lasts from offset 260 to 1000, far beyond the limit, and the strip must still stay closed.
    move(bottom);
    setTickCountOffset(1000);
    move(bottom);
    EXPECT_FALSE(f.Status->DateInMenuBar);
}

TEST_F(MainFrameShell, TickerPanelsFollowTheirSettings)
{
    TQVMainFrame f;
    f.SetClosing(true);
    // The panel is 22 high with no ticker and 44 with one. With both it is 68 rather than 66, and
    // only then is the spacer panel visible between them.
    struct C {
        uint8_t quote, news;
        int height;
    } cases[] = {{1, 1, 68}, {1, 0, 44}, {0, 1, 44}, {0, 0, 22}};
    for (const C& c : cases) {
        RegInfo.TickerImageVisible01 = c.quote;
        RegInfo.TickerImageVisible02 = c.news;
        f.ArrangeTickerPanels(); // as the settings command calls it
        EXPECT_EQ(f.Menu2Panel->height(), c.height) << int(c.quote) << int(c.news);
        EXPECT_EQ(f.InfoPanel->isHidden(), !c.quote);
        EXPECT_EQ(f.InfoPanel2->isHidden(), !c.news);
        EXPECT_EQ(f.SpacesPanel2->isHidden(), !(c.quote && c.news));
        EXPECT_EQ(f.ScrImage->TickerRunning(), bool(c.quote)) << "a hidden ticker's thread ends";
        EXPECT_EQ(f.ScrImage2->TickerRunning(), bool(c.news));
    }
}

TEST_F(MainFrameShell, TickerReplyNewsLineGoesToTheMessageTicker)
{
    ReplyTables().TickerCodes.push_back({QStringLiteral("7203"), 1});
    TQVMainFrame f;
    // Replaces the pause function with one that returns at once, so the display of the news line
    // does not hold up the case.
    f.Status->Wait = [](unsigned) {}; // no flashing pauses
    for (uint8_t visible : {uint8_t(0), uint8_t(1)}) {
        RegInfo.TickerImageVisible02 = visible;
        // Clearing the block first ensures that the line read afterwards came with this pass's
        // reply and is not left over from the previous one.
        ReplyTables().NewsBlock = {};
        RequestServerData(TRecvMode::TickerUpdate, 0, 0, 0, QString(), f.Handle());
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        pumpUntil([] { return false; }, 20);
        const QString news = NewsLineText(ReplyTables().NewsBlock);
        ASSERT_FALSE(news.isEmpty()) << "the server's news block carries a line";
        if (!visible) {
            // The hidden pass runs first, so the empty text also shows that nothing was handed to
            // the ticker before the visible pass.
            EXPECT_EQ(ReplyTables().NewsPending, 1) << "a hidden news ticker leaves the line pending";
            EXPECT_TRUE(f.Status->MessageTickerText.isEmpty());
            continue;
        }
        EXPECT_EQ(ReplyTables().NewsPending, 0);
        EXPECT_EQ(f.Status->MessageTickerText, news);
        const QImage& line = f.ScrImage2->Scroll.bitmap;
        ASSERT_FALSE(line.isNull());
        EXPECT_GE(line.width(), f.ScrImage2->width());
        bool drawn = false;
        for (int x = 0; x < line.width() && !drawn; ++x)
            for (int y = 0; y < line.height() && !drawn; ++y)
                drawn = (line.pixel(x, y) & 0xFFFFFF) != 0;
        EXPECT_TRUE(drawn) << "the text is on the ticker's picture";
        EXPECT_EQ(f.NewsButtonImage, 1) << "the server's item marks an unread notice";
    }
    f.SetClosing(true);
}

// The board's cell drawing as the board view will do it: cell 1 raises its price alarm.
struct AlarmBoard : TBoardServices {
    TBoardAlarmRow rows[2];
    int marked = 0, sounds = 0;
    // One row is enough: BoardAlarm gives it out for cell 1 and null for any other cell.
    AlarmBoard()
    {
        rows[0].CodeNo = 7203;
        rows[0].LineNo = 1;
        rows[0].AlarmItem = 1;
    }
    int BoardListNo() const override { return 3; }
    int BoardCellCount() const override { return 1; }
    TBoardAlarmRow* BoardAlarm(int cell) override { return cell == 1 ? &rows[0] : nullptr; }
    void MarkListAlarm(uint16_t, int, uint8_t, uint8_t) override { ++marked; }
    void PlayAlarmSound() override { ++sounds; }
    // Raises the flag on each drawing of cell 1, so every refresh of the board fires the alarm
    // again and the two halves of the case start alike.
    void DrawBoardCell(int cell) override
    {
        if (cell == 1)
            BoardAlarmFired = true;
    }
};

TEST_F(MainFrameShell, FiredBoardAlarmBeepsOrIsMarkedStopped)
{
    ReplyTables().BoardCodes.push_back({QStringLiteral("7203"), 1});
    TTraceForm trace;
    trace.SetTraceLogging(true);
    SetTraceSink(&trace);
    // Declared before the frame so that it outlives it; the services are registered by address.
    AlarmBoard board;
    SetBoardServices(&board);
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    RegInfo.SoundDef = 0;
    RegInfo.SoundInfo = QStringLiteral("/nonexistent/bell.wav"); // the player stays quiet

    RegInfo.PlayAlarm = 1;
    f.MainMenuButtonClick(TViewNo::Board);
    // Both conditions are needed: the request has to be over and the search button usable again,
    // because the second half clicks that button.
    ASSERT_TRUE(pumpUntil([&] { return !BoardBusy && f.QVSearch1->isEnabled(); }, 15000));
    EXPECT_EQ(traceCount(trace, QStringLiteral("Beep!")), 1);
    EXPECT_EQ(board.marked, 0);

    RegInfo.PlayAlarm = 0;
    f.QVSearch1Click();
    ASSERT_TRUE(pumpUntil([&] { return !BoardBusy && f.QVSearch1->isEnabled(); }, 15000));
    // The trace still holds the first half's line, so a total of 1 means that this refresh added
    // none.
    EXPECT_EQ(traceCount(trace, QStringLiteral("Beep!")), 1) << "no second beep";
    EXPECT_EQ(board.marked, 1) << "every alarm is marked stopped";
    // Alarm items count from 1 and the array from 0, so item 1 of the row is recorded in
    // Stopped[0].
    EXPECT_EQ(board.rows[0].Stopped[0], 1);
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
    f.SetClosing(true);
}

// Fails by throwing instead of returning an error, so the timer's handler has to catch the
// exception and still arm the timer again.
struct FailingLink : QVcomLink {
    int SendLiveMessage(AttestCallback, char, const char*, const char*, char*, int32_t*, uint32_t*, uint8_t*,
                        char*) override
    {
        throw std::runtime_error("link down");
    }
};

TEST_F(MainFrameShell, KeepAliveReArmsWithTheSessionIntervalAlsoAfterAnError)
{
    TTraceForm trace;
    trace.SetTraceLogging(true);
    SetTraceSink(&trace);
    RegInfo.SLAccessInterval = 7;
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    EXPECT_FALSE(f.LiveMsgTimer->Enabled());
    // Calls the reply tables' hook directly, so no reply from a closed market is needed to arm the
    // timer.
    ReplyTables().OnRefreshStopped();
    EXPECT_TRUE(f.LiveMsgTimer->Enabled());
    EXPECT_EQ(f.LiveMsgTimer->Interval(), 3000) << "a closed market arms the keep-alive";

    // Reset before both handler calls, so the second one starts from the same state as the first.
    LastLiveTick = 0;
    f.LiveMsgTimerTimer();
    EXPECT_EQ(traceCount(trace, QStringLiteral("[SendLiveMessage]")), 1);
    EXPECT_TRUE(f.LiveMsgTimer->Enabled());
    EXPECT_EQ(f.LiveMsgTimer->Interval(), 7000);

    FailingLink failing;
    SetQVcomLink(&failing);
    LastLiveTick = 0;
    // The setting is in seconds and the timer in milliseconds. Changing 7 to 9 makes the expected
    // interval 9000, which cannot be left over from the earlier 7000.
    RegInfo.SLAccessInterval = 9;
    f.LiveMsgTimerTimer();
    // The failing link is a local destroyed before the frame, so it is detached as soon as the
    // handler returns.
    SetQVcomLink(nullptr);
    EXPECT_TRUE(f.LiveMsgTimer->Enabled());
    EXPECT_EQ(f.LiveMsgTimer->Interval(), 9000);
    f.SetClosing(true);
}

TEST_F(MainFrameShell, PrintMarginsAndOrientationAreStoredOnOkOnly)
{
    // Four different values, so that margins swapped between sides would be noticed.
    RegInfo.Print.MarginLeft = 5;
    RegInfo.Print.MarginTop = 6;
    RegInfo.Print.MarginRight = 7;
    RegInfo.Print.MarginBottom = 8;
    TQVMainFrame f;
    f.SetClosing(true);
    // Cancel comes first: the second pass again expects 5 and 8 in the dialog, which holds only if
    // the cancelled edits were dropped.
    for (bool ok : {false, true}) {
        // Print3Click does not return while its modal dialog is open, so the dialog is operated by
        // a timer set beforehand, which fires inside the dialog's own event loop.
        QTimer::singleShot(50, [ok] {
            auto* m = qobject_cast<TMarginForm*>(QApplication::activeModalWidget());
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->LeftBox()->value(), 5) << "the dialog shows the stored margins";
            EXPECT_EQ(m->BottomBox()->value(), 8);
            m->LeftBox()->setValue(20);
            m->TopBox()->setValue(15);
            testsupport::ClickEventsOnly(
                m->findChild<QPushButton*>(ok ? QStringLiteral("OKButton") : QStringLiteral("CancelButton")));
        });
        f.Print3Click();
        EXPECT_EQ(RegInfo.Print.MarginLeft, ok ? 20 : 5) << ok;
        EXPECT_EQ(RegInfo.Print.MarginTop, ok ? 15 : 6) << ok;
        EXPECT_EQ(RegInfo.Print.MarginRight, 7);
    }
    EXPECT_GT(PrintMarginPx[0], 0) << "the margins are applied to the printer";

    // The printer set-up starts from the stored orientation and stores the user's choice on OK.
    struct C {
        // Stored 0 is portrait and 1 is landscape. A stored 7 is shown as landscape and written
        // back as 1. In the cancelled row the printer has been turned to landscape, yet the stored
        // value stays 0.
        int stored;
        TPrinterOrientation shown, chosen;
        bool ok;
        int after;
    } cases[] = {{0, poPortrait, poLandscape, true, 1},
                 {1, poLandscape, poPortrait, true, 0},
                 {0, poPortrait, poLandscape, false, 0},
                 {7, poLandscape, poLandscape, true, 1}};
    for (const C& c : cases) {
        RegInfo.Print.Orientation = c.stored;
        // Takes the place of the set-up dialog, so the first check sees the orientation the user
        // would start from. The reference to the row is valid because PrinterSetting calls the
        // hook within the same pass of the loop.
        f.RunPrinterSetup = [&c] {
            EXPECT_EQ(Printer().Orientation(), c.shown) << c.stored;
            Printer().SetOrientation(c.chosen);
            return c.ok;
        };
        f.PrinterSetting();
        EXPECT_EQ(RegInfo.Print.Orientation, c.after) << c.stored << " " << c.ok;
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

using namespace mainshelltest;

TEST(MainFrameNewsButton, ClickHandsTheLatestNewsItemToTheReader)
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    ReceptNo = QStringLiteral("100001");
    QTemporaryDir folder;
    const QString out = folder.path() + QStringLiteral("/args.txt");
    // The recorder is put in the frame's program folder under the name the news button starts, so
    // a click leaves its arguments in the output file.
    writeArgsRecorder(folder.path() + QStringLiteral("/qvreader"), out);
    TQVMainFrame f(folder.path());
    HeldShown held;
    ASSERT_TRUE(ShowHeldForChecks(f, held));
    ReplyTables().TickerBasicLoaded = true; // the view counts as idle once the ticker's first quotes are in
    // Waits up to 10 s for the output and returns an empty text if none comes. The file is removed
    // after reading, so the next call, and the final check that nothing was started, cannot see an
    // old result.
    auto readArgs = [&] {
        QFile r(out);
        if (!pumpUntil([&] { return r.exists() && r.size() > 0; }, 10000) || !r.open(QIODevice::ReadOnly))
            return QString();
        const QString text = QString::fromUtf8(r.readAll());
        r.remove();
        return text;
    };
    // Fills 13 adjacent bytes of a cleared block without terminators: one at 10, eight at 11 and
    // four at 19. The parts "1", "23456789" and "0012" therefore read as 1234567890012, the number
    // expected after "news:".
    auto setItem = [](const char* head, const char* body, const char* suffix) {
        ReplyTables().NewsBlock = {};
        std::memcpy(ReplyTables().NewsBlock.b.data() + 10, head, 1);
        std::memcpy(ReplyTables().NewsBlock.b.data() + 11, body, 8);
        std::memcpy(ReplyTables().NewsBlock.b.data() + 19, suffix, 4);
    };

    setItem("1", "23456789", "0012");
    f.NewsButtonImage = 1;
    testsupport::ClickControl(f.NewsButton);
    EXPECT_EQ(readArgs(), QStringLiteral("100001\nnews:1234567890012\n"));
    EXPECT_EQ(f.NewsButtonImage, 0) << "the unread mark is cleared";

    setItem("1", "23456789", "    ");
    testsupport::ClickControl(f.NewsButton);
    EXPECT_EQ(readArgs(), QStringLiteral("100001\n")) << "no complete item: the reader starts without a request";

    // While the current view's request runs the button does nothing.
    f.MainMenuButtonClick(TViewNo::Chart);
    // The flag is raised after the switch to the chart view, because it is the current view's
    // request that blocks the button. It is lowered before the half second in which no output file
    // may appear.
    ChartBusy = true;
    testsupport::ClickControl(f.NewsButton);
    ChartBusy = false;
    EXPECT_FALSE(pumpUntil([&] { return QFile::exists(out); }, 500));
}

} // namespace
} // namespace qv
