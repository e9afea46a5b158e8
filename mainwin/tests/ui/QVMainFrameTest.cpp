// The main window against the local test server: the failure limit of a refresh family, the
// refused close that the forced end of the running request completes, the start-up chain in the
// trace window, the companions' messages over the bus, the companion buttons.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/StandInScreens.h"

#include "core/protocol/QVSockTrace.h"
#include "core/ui/AttestForm.h"
#include "core/ui/QVTrace.h"
#include "mainwin/engine/ResultCodeFiles.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVBrows.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/ShortcutDispatcher.h"
#include "mainwin/ui/Tickers.h"
#include "mainwin/ui/ViewSwitch.h"
#include "core/ui/BoardServices.h"
#include "platform/browser/BrowserView.h"
#include "platform/forms/Timer.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/FullDisk.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/ReceiveThread.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

// Table tests of the frame's pure rules; no main window is built. Each row carries its inputs in
// the failure message, so a broken row can be found without a debugger.
TEST(MainFrameRules, FailureLimitsFamiliesStartRequestsAndTickerThrow)
{
    ensureApp();
    // Interval in seconds against the failures put up with before a report. The product stays near
    // 40 seconds of trouble: 1 x 40, 2 x 20, 3 x 15, 4 x 10. The rows for 7 and 0 show that a
    // longer interval and a zero one also get 10 instead of a smaller limit or a division by zero.
    const std::pair<int, int> limits[] = {{1, 40}, {2, 20}, {3, 15}, {4, 10}, {7, 10}, {0, 10}};
    for (auto [interval, limit] : limits)
        EXPECT_EQ(FailureLimit(interval), limit) << interval;

    using F = TRequestFamily;
    // Request modes and the family whose failure counter they share. A mode that maps to None has
    // no counter: 23, the server date, is one of these, and a single failure of it is reported at
    // once, as the test of the failed server date shows.
    const std::pair<int, F> families[] = {{180, F::Ticker}, {107, F::Board}, {183, F::Board}, {185, F::Board225},
                                          {26, F::Rank},    {64, F::Rank},   {110, F::Chart}, {188, F::Chart},
                                          {89, F::Company}, {72, F::Index},  {23, F::None},   {105, F::None},
                                          {190, F::None}};
    for (auto [mode, fam] : families)
        EXPECT_EQ(CountedFamilyOf(RecvModeOf(mode)), fam) << mode;

    // The text is read by position: five leading characters, then one for the view, four for the
    // code, one each for market and kind, and four for the list number. So 00000 2 7203 1 2 0005
    // gives view 2, code 7203, market 1, kind 2, list 5. A text of five characters or fewer gives
    // view -1; a field that is missing or does not parse gives 0 and leaves the other fields as
    // read.
    struct S {
        const char* text;
        int view, code, market, kind, list;
    } starts[] = {
        {"", -1, 0, 0, 0, 0},
        {"12345", -1, 0, 0, 0, 0},
        {"000002720312 0000", 2, 7203, 1, 2, 0},
        {"000009", 9, 0, 0, 0, 0},
        {"00000x", 0, 0, 0, 0, 0},
        {"0000027203120005", 2, 7203, 1, 2, 5},
        {"00000272A3120005", 2, 0, 1, 2, 5},
    };
    for (const S& s : starts) {
        const TStartRequest r = DecodeStartRequest(QString::fromLatin1(s.text));
        EXPECT_EQ(r.view, s.view) << s.text;
        EXPECT_EQ(r.code, s.code) << s.text;
        EXPECT_EQ(r.market, s.market) << s.text;
        EXPECT_EQ(r.kind, s.kind) << s.text;
        EXPECT_EQ(r.listNo, s.list) << s.text;
    }

    // How long a throw of the ticker took and how far it went, against the step and pause it
    // leaves behind. A slow throw gives small steps with long pauses (2000 ms over 10 px: step 1,
    // pause 100), a quick one large steps with short pauses (10 ms over 100 px: step 3, pause 6).
    // The row of zeros is a throw without distance, for which no time per pixel exists.
    struct T {
        int ms, px, step, pause;
    } throws[] = {{200, 100, 2, 12}, {2000, 10, 1, 100}, {10, 100, 3, 6},
                  {0, 0, 3, 9},      {500, 100, 1, 15},  {70, 50, 3, 12}};
    for (const T& t : throws) {
        const TTickerThrow r = TickerThrow(t.ms, t.px);
        EXPECT_EQ(r.step, t.step) << t.ms << " ms " << t.px << " px";
        EXPECT_EQ(r.pause, t.pause) << t.ms << " ms " << t.px << " px";
    }
}

// A renamed control would silently kill its function key: every name the dispatcher still looks
// up is a control of the real main window.
TEST(MainFrameRules, EveryControlTheShortcutsFindByNameIsOnTheMainWindow)
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    TQVMainFrame f;
    const QStringList names = ShortcutDispatcher::ControlNames();
    // Keeps the loop below from passing on an empty or shortened list: with no names there would
    // be nothing to look up and nothing to fail.
    ASSERT_GE(names.size(), 14);
    for (const QString& name : names)
        EXPECT_TRUE(f.findChild<QWidget*>(name) || f.findChild<QAction*>(name)) << name.toStdString();
}

// The list-like views' table state as the quote views keep it.
struct TableStateOnly : TBoardServices {
    // 255 is the state of a view without a table, the same value TableStateForView gives for such
    // views. Starting there lets a test tell a state the frame has set from one it has left alone.
    int state = 255;
    // Registers itself as the one board service on construction. The destructor sets null and does
    // not put back an earlier service, so two of these must not overlap in a test.
    TableStateOnly() { SetBoardServices(this); }
    ~TableStateOnly() override { SetBoardServices(nullptr); }
    int BoardListNo() const override { return 255; }
    int BoardCellCount() const override { return 0; }
    TBoardAlarmRow* BoardAlarm(int) override { return nullptr; }
    void MarkListAlarm(uint16_t, int, uint8_t, uint8_t) override {}
    void PlayAlarmSound() override {}
    // Counts the calls of GridInfoSelect, which is how a test sees that the detail block was asked
    // to follow a view switch.
    int details = 0;
    int ListTableState() const override { return state; }
    void SetListTableState(int s) override { state = s; }
    void GridInfoSelect() override { ++details; }
};

// Fixture for the tests that need real requests: SetUp starts the local server before each of
// them, and the tests then steer it with fault() and read back what arrived with requestLog().
class MainFrameServer : public ServerCase {
protected:
    void SetUp() override { startServer(); }
};

// Makes 21 board refreshes fail in a row. With interval 2 the limit is 20, so the failures up to
// the 20th are only counted, and the 21st brings the one report and leaves the counter at 1.
TEST_F(MainFrameServer, BoardFailuresAreReportedOnlyAfterTheLimit)
{
    // The second argument sets the refresh interval. At 2 it gives both the limit of 20 failures
    // and the 2000 ms expected of the board timer at the end.
    pointClientAt(*server, 2);
    ReplyTables().BoardCodes.push_back({QStringLiteral("7203"), 1});
    // Given without a times= part, the fault has to hold for every one of the 21 requests; the
    // tests that want a single failure add times=1.
    ASSERT_TRUE(server->fault(QStringLiteral("data answer=Error!")));
    TQVMainFrame f;
    ReplyTables().ServerDate = QStringLiteral("20240110"); // no date request beside the board's
    Reports reports;
    reports.attach(f);
    f.MainMenuButtonClick(TViewNo::Board);
    int arrivals = 0;
    int lastError = 0;
    for (int n = 1; n <= 21; ++n) {
        const int before = f.ErrorCount[TRequestFamily::Board];
        // A nonzero mark set anew in each round, so that the zero checked afterwards must come
        // from this round's failure and not from an earlier one.
        LastAttestTick = 12345;
        f.QVSearch1Click();
        // The end of the request alone is not enough, because the failure may not have been
        // counted yet when the busy flag drops. The wait therefore also needs a changed counter or
        // a report.
        ASSERT_TRUE(pumpUntil(
            [&] { return !BoardBusy && (f.ErrorCount[TRequestFamily::Board] != before || !reports.lines.isEmpty()); },
            15000))
            << "failure " << n;
        ++arrivals;
        EXPECT_EQ(LastAttestTick, 0u) << "a failure makes the next request ask a balancer first";
        if (n == 20) {
            EXPECT_TRUE(reports.lines.isEmpty()) << "the 20th failure is not reported";
            EXPECT_EQ(f.ErrorCount[TRequestFamily::Board], 20);
        }
        // Read after each round, so that after the loop it holds the counter as the reported 21st
        // failure left it.
        lastError = f.ErrorCount[TRequestFamily::Board];
    }
    ASSERT_EQ(reports.lines.size(), 1) << reports.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reports.lines[0].startsWith(QStringLiteral("受信エラー|"))) << reports.lines[0].toStdString();
    EXPECT_TRUE(reports.lines[0].endsWith(QStringLiteral("|3")));
    EXPECT_TRUE(reports.lines[0].contains(QStringLiteral("モード [")));
    EXPECT_EQ(lastError, 1) << "counting starts again after the report";
    EXPECT_EQ(arrivals, 21);
    EXPECT_TRUE(f.QVSearch1->isEnabled());
    EXPECT_EQ(f.BoardTimer->Interval(), 2000);
    EXPECT_TRUE(f.BoardTimer->Enabled()) << "the board view re-arms its timer after a failure";
}

// A chart reply is sent to a window handle, and ChartTarget turns that handle into the chart
// engine to be filled. The test follows one reply through to the main chart and then asks for a
// handle that is not the main window's.
TEST_F(MainFrameServer, MainChartRepliesFillTheWindowsOwnChartEngine)
{
    pointClientAt(*server, 2);
    TQVMainFrame f;
    ReplyTables().ServerDate = QStringLiteral("20240110");
    ASSERT_TRUE(f.MainChart);
    EXPECT_EQ(f.MainChart->DayCount(), 0);
    // The last argument names the window the reply is for. With any other handle the day bars
    // would not reach MainChart, and its day count would stay at 0.
    RequestServerData(TRecvMode::DayBars, 0, 1, 300, QStringLiteral("7203"), f.Handle());
    ASSERT_TRUE(pumpUntil([&] { return !ChartBusy; }, 15000));
    EXPECT_GT(f.MainChart->DayCount(), 0) << "the day bars went into the main chart's engine";
    EXPECT_EQ(f.ChartTarget(f.Handle() + 1), nullptr) << "another window's replies are not the main chart's";
}

// Close is a two-step affair while a request runs: the first close() is refused but sets Closing,
// and the window closes later without another call, once the running request has been brought to
// its end. OnClosed marks that second step.
TEST_F(MainFrameServer, CloseIsRefusedWhileABoardRequestRunsAndCompletesOnItsForcedEnd)
{
    pointClientAt(*server);
    ReplyTables().BoardCodes.push_back({QStringLiteral("7203"), 1});
    RegInfo.UserId = server->demoLoginText().trimmed();
    // The reply is held back for 8000 ms, longer than the 6000 ms the test waits for the window to
    // close. A close seen within that wait can therefore not come from the reply simply arriving.
    ASSERT_TRUE(server->fault(QStringLiteral("data delay=8000")));
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    bool closed = false;
    f.OnClosed = [&] { closed = true; };
    f.show();
    // The first show picks a start view by itself. Waiting for it keeps that choice from replacing
    // the board view chosen on the next line.
    ASSERT_TRUE(pumpUntil([&] { return f.CurrentViewNo() >= 0; }, 2000));
    f.MainMenuButtonClick(TViewNo::Board);
    ASSERT_TRUE(BoardBusy.load()) << "the board view asks for its quotes";
    // Marks the end of the login log before the close, so that only messages sent from here on can
    // count as the logout notice.
    const qsizetype loginBefore = server->requestLog(QStringLiteral("login")).size();

    EXPECT_FALSE(f.close()) << "a running request refuses the close";
    EXPECT_TRUE(f.Closing());
    EXPECT_FALSE(closed);
    EXPECT_TRUE(pumpUntil([&] { return closed; }, 6000)) << "the forced end of the request closes the window";
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();

    // The logout notice reached the login server, and the settings were written.
    bool e1 = false;
    // The message type is the two characters after the first byte, hence mid(1, 2). Other messages
    // may come before or after it, so the whole remainder is searched.
    for (const QByteArray& m : server->requestLog(QStringLiteral("login")).mid(loginBefore))
        e1 = e1 || m.mid(1, 2) == "E1";
    EXPECT_TRUE(e1);
    EXPECT_EQ(Registry::currentUser().readDword(kMainKey, QStringLiteral("QVVersion")).value_or(0),
              uint32_t(kProgramVersion));
}

// Sends the keys straight to the widget, so it needs neither focus nor an active window. Qt's key
// codes for letters are those of the capitals, which is why 'a' goes out with key 0x41 but with
// the text "a"; the case typed is kept in the text.
void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// The login dialog asks for the server date when the login is done; the main window's first
// ticker tick follows 100 ms after it is shown, while that answer is still on its way (the
// server holds it back). One start-up chain runs: each of its requests reaches the server once.
TEST_F(MainFrameServer, LoginAndFirstTickerTickRunOneStartChain)
{
    // Starts without a kept user or reception number, so the login has to be done by the dialog
    // below and cannot be taken from an earlier test's state.
    RegInfo.UserId.clear();
    RegInfo.HomepageUpDate = 0; // the chain fetches HOMEPAGE.DAT too
    ReceptNo.clear();
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=23 delay=1500 times=1")));
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    {
        // The dialog lives in its own block and is gone before the main window is shown. Its date
        // request goes on without it, since the replies are addressed to the main window's handle
        // given here.
        TAttestForm login(f.Handle());
        login.show();
        typeText(login.Edit1, server->demoUserId());
        typeText(login.Edit2, server->demoPassword());
        clickButton(login.ToolBtn1);
        // LoginDone is read right after the click, with no wait between: the login has to be
        // finished when the button's handler returns.
        ASSERT_TRUE(login.LoginDone()) << login.Memo1->toPlainText().toStdString();
    }
    f.show();
    // Counts the logged requests that contain a text. The backslash in "mode23\\" ends the number,
    // so that a longer mode number beginning with 23 is not counted as well.
    auto logHas = [&](const QByteArray& what) {
        int n = 0;
        for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
            n += r.contains(what) ? 1 : 0;
        return n;
    };
    // The first tick's ticker reply has arrived, and the chain has reached the home-page files.
    ASSERT_TRUE(pumpUntil([&] { return ReplyTables().TickerBasicLoaded && logHas("Homepage.inf") > 0; }, 20000))
        << server->requestLog(QStringLiteral("data")).join('\n').toStdString();
    // Lets every receive thread finish before counting. A second start chain might still have a
    // request on its way, and counting earlier would miss it.
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    EXPECT_EQ(logHas("mode23\\"), 1);
    EXPECT_EQ(logHas("mode115\\"), 1);
    EXPECT_EQ(logHas("Homepage.inf"), 1);
    EXPECT_EQ(logHas("HOMEPAGE.DAT"), 1);
    EXPECT_FALSE(StartChainActive);
    EXPECT_FALSE(ReplyTables().ServerDate.isEmpty());
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
    f.SetClosing(true);
}

// The program shows its window right after the login, whose dialog has just asked for the server
// date; the start chain's replies then come in while the window is still busy with its first show.
// They must not put off the tickers' first request: it leaves at the first tick, before the
// chain's last request, which waits on a reply the server holds back for half a ticker interval.
TEST_F(MainFrameServer, StartChainRepliesDoNotPutOffTheFirstTickerRequest)
{
    RegInfo.UserId.clear();
    RegInfo.HomepageUpDate = 0; // the chain ends with HOMEPAGE.DAT
    ReceptNo.clear();
    // The timing below rests on this interval of 4 seconds. Homepage.inf is held back for 2000 ms,
    // so HOMEPAGE.DAT leaves about 2 seconds after it was asked for. A ticker request put off by a
    // whole interval would come after that, at about 4 seconds, and the order check would fail.
    ASSERT_EQ(RegInfo.Interval, 4);
    ASSERT_TRUE(server->fault(QStringLiteral("data match=Homepage.inf delay=2000 times=1")));
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    ASSERT_FALSE(ReplyTables().TickerCodes.empty()) << "the default ticker codes";
    {
        TAttestForm login(f.Handle());
        login.show();
        for (QLineEdit* e : {login.Edit1, login.Edit2}) { // a saved login may fill them
            // A real click near the left edge gives the box the focus, which the keys sent
            // afterwards rely on; selecting all and deleting then empties it whatever it held.
            QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(4, e->height() / 2));
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
        }
        QTest::keyClicks(login.Edit1, server->demoUserId());
        QTest::keyClicks(login.Edit2, server->demoPassword());
        QTest::mouseClick(login.ToolBtn1, Qt::LeftButton, {}, login.ToolBtn1->rect().center());
        ASSERT_TRUE(login.LoginDone()) << login.Memo1->toPlainText().toStdString();
    }
    f.show();
    auto log = [&] { return server->requestLog(QStringLiteral("data")); };
    // Position of the first request containing a text, or -1 if there is none. Since -1 would
    // compare as earlier than any real position, the ticker and HOMEPAGE.DAT are compared only
    // after a wait has found them both.
    auto first = [&](const QList<QByteArray>& requests, const QByteArray& what) {
        for (qsizetype i = 0; i < requests.size(); ++i)
            if (requests[i].contains(what))
                return int(i);
        return -1;
    };
    // Busy with the first show: only the receive threads' hand-overs run, no timer, until the chain
    // has asked for the held-back reply.
    const QDeadlineTimer busy(15000);
    // Hands over replies without running the event loop, so a timer that falls due stays pending
    // just as it would during a long first show. The deadline ends the loop if the chain never
    // gets that far, and the assertion after it then reports the log.
    while (first(log(), "Homepage.inf") < 0 && !busy.hasExpired())
        CheckSynchronize();
    ASSERT_GE(first(log(), "Homepage.inf"), 0) << log().join('\n').toStdString();
    // The tickers' full quotes, led by the Nikkei average.
    const QByteArray ticker = "-DATA7-mode102\\code0000";
    // Declared outside the wait so that the comparisons below look at the very log that satisfied
    // it, not at a later and longer one.
    QList<QByteArray> requests;
    ASSERT_TRUE(pumpUntil(
        [&] {
            requests = log();
            return first(requests, ticker) >= 0 && first(requests, "HOMEPAGE.DAT") >= 0;
        },
        20000))
        << requests.join('\n').toStdString();
    EXPECT_LT(first(requests, ticker), first(requests, "HOMEPAGE.DAT")) << requests.join('\n').toStdString();
    EXPECT_LT(first(requests, "mode23\\"), first(requests, ticker)) << "the login's date request came first";
    ASSERT_TRUE(pumpUntil([&] { return ReplyTables().TickerBasicLoaded && ReplyTables().TickerRowCount > 0; }, 15000))
        << "the tickers are filled";
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
    f.SetClosing(true);
}

// A failed server date ends its chain, so a later "ask for the date" starts the next one; once the
// date is known nobody asks again.
TEST_F(MainFrameServer, FailedServerDateEndsTheChainAndTheNextAskStartsAnother)
{
    // times=1 limits the error to the first date request; the second chain gets a proper answer
    // from the same server.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=23 answer=Error! times=1")));
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    // The result tells whether a request was started: true with no chain running and no date
    // known, false while a chain runs, and false again once the date is there. The failure in
    // between has to clear StartChainActive, or no later call could start a chain.
    EXPECT_TRUE(RequestServerDate(f.Handle()));
    EXPECT_FALSE(RequestServerDate(f.Handle())) << "a chain runs";
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_TRUE(reports.lines[0].startsWith(QStringLiteral("受信エラー|"))) << reports.lines[0].toStdString();
    EXPECT_FALSE(StartChainActive);
    EXPECT_TRUE(ReplyTables().ServerDate.isEmpty());
    EXPECT_TRUE(RequestServerDate(f.Handle()));
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    EXPECT_FALSE(StartChainActive);
    EXPECT_FALSE(ReplyTables().ServerDate.isEmpty());
    EXPECT_FALSE(RequestServerDate(f.Handle())) << "the date is known";
    f.SetClosing(true);
}

// Checks the order of the start chain twice over: in the server's log, which shows what was really
// sent, and in the trace window, which shows what the user can read.
TEST_F(MainFrameServer, StartChainShowsInTheTraceWindow)
{
    pointClientAt(*server);
    // Declared before the main window so that it outlives it. The sink is a bare pointer to this
    // form and is set back to null before the form goes away.
    TTraceForm trace;
    trace.SetTraceLogging(true);
    SetTraceSink(&trace);
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    // The log is cut at this length later on, so requests from before the window was shown do not
    // enter the expected order.
    const qsizetype before = server->requestLog(QStringLiteral("data")).size();
    f.show();
    ASSERT_TRUE(pumpUntil(
        [&] {
            const QList<QByteArray> log = server->requestLog(QStringLiteral("data")).mid(before);
            for (const QByteArray& r : log)
                if (r.contains("Homepage.inf"))
                    return true;
            return false;
        },
        15000));
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    // A condition that is never true simply runs the event loop for 200 ms. It gives replies
    // already received time to be handled and a repeated request time to show up in the log.
    pumpUntil([] { return false; }, 200);
    QList<QByteArray> log = server->requestLog(QStringLiteral("data")).mid(before);
    QStringList order;
    for (const QByteArray& r : log) {
        // Picks out the three steps of interest and passes over the rest, such as ticker requests.
        // Because the joined text is compared whole, a step that is missing, repeated or out of
        // order fails the check.
        if (r.contains("mode23\\"))
            order << QStringLiteral("23");
        else if (r.contains("mode115\\"))
            order << QStringLiteral("115");
        else if (r.contains("Homepage.inf"))
            order << QStringLiteral("190");
    }
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("23 115 190")) << order.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(ReplyTables().ServerDate.isEmpty());
    // "2024. 1.10" for 20240110: the date drawn as the date image shows it.
    const int date = ReplyTables().ServerDate.toInt();
    // For 20240110, dividing by 10000 gives 2024, dividing by 100 and taking the rest by 100 gives
    // 1, and the rest by 100 gives 10. The width of 2 pads the month with a blank, hence "2024.
    // 1.10" and not "2024.1.10".
    EXPECT_EQ(f.DateLabel->text(),
              QStringLiteral("%1.%2.%3").arg(date / 10000).arg(date / 100 % 100, 2).arg(date % 100, 2));
    const QString lines = trace.LogLines().join(QLatin1Char('\n'));
    EXPECT_FALSE(trace.LogLines().isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("Homepage.inf"))) << lines.toStdString();
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
    SetTraceSink(nullptr);
    f.SetClosing(true);
}

// Follows one reload from the code file to the server: the file replaces the codes, the quotes of
// the old codes are wiped, the view is cleared frame by frame, the list table is shown and the new
// codes are asked for.
TEST_F(MainFrameServer, ReloadBoardTakesTheCodeFileAndAsksForFullQuotes)
{
    pointClientAt(*server);
    ReplyTables().ServerDate = QStringLiteral("20240110");
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    // The file holds 35 good entries, 1301 to 1335, behind one bad line. The bad line must not
    // take up a place: the 30 codes kept then run from 1301 to 1330, and counting it would have
    // ended them at 1329.
    QByteArray file = "72031 \r\n"; // six characters: no entry
    for (int i = 0; i < 35; ++i)
        file += QByteArray::number(1301 + i) + "1\r\n";
    ASSERT_TRUE(WriteCodeFileAtomic(f.DataFolderPath() + QStringLiteral("SCQVCODE.DAT"), file));
    const qsizetype before = server->requestLog(QStringLiteral("data")).size();
    // Records the drawing calls in the order they come, since the order is part of what is
    // checked. Being built after the window, it becomes the board service from here on.
    struct BoardView : TableStateOnly {
        QStringList calls;
        void SetBoardTitle(const QString& t) override { calls << QStringLiteral("title[%1]").arg(t); }
        void DrawBoardFrames(int n) override { calls << QStringLiteral("frame %1").arg(n); }
        void ClearTableRow(int row) override { calls << QStringLiteral("row %1").arg(row); }
        void ResetListTable() override { calls << QStringLiteral("reset"); }
    } view;
    // With two frames at most, the expected calls clear exactly frames 1 and 2, each followed by
    // its row.
    RegInfo.MaxDispBoardCount = 2;
    // Row 29 is the last of the 30, so finding it cleared shows that the wipe runs to the end of
    // the table. A cleared row has code 0 but 65535 as its raw time.
    ReplyTables().BoardRows[29].CodeNo = 4321; // a quote of the old codes
    f.ReloadBoardRequest(1);
    EXPECT_EQ(ReplyTables().BoardRows[29].CodeNo, 0) << "the old quotes are gone";
    EXPECT_EQ(ReplyTables().BoardRows[29].RawTime, 65535);
    EXPECT_EQ(view.calls, (QStringList{QStringLiteral("title[]"), QStringLiteral("frame 1"), QStringLiteral("row 1"),
                                       QStringLiteral("frame 2"), QStringLiteral("row 2"), QStringLiteral("reset")}));
    EXPECT_EQ(view.state, 0);
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 30u);
    EXPECT_EQ(ReplyTables().BoardCodes.front().Code, QStringLiteral("1301"));
    EXPECT_EQ(ReplyTables().BoardCodes.back().Code, QStringLiteral("1330"));
    EXPECT_EQ(f.CurrentViewNo(), 1) << "WParam 1 shows the list table";
    ASSERT_TRUE(pumpUntil([&] { return !BoardBusy && f.QVSearch1->isEnabled(); }, 15000));
    const QList<QByteArray> log = server->requestLog(QStringLiteral("data")).mid(before);
    ASSERT_FALSE(log.isEmpty());
    // Each entry is sent as the code followed by its market, so 1301 on market 1 appears as 13011.
    // Finding it in the first request after the reload shows that the file's codes were asked for,
    // not the old ones.
    EXPECT_TRUE(log.first().contains("13011")) << log.first().constData();
    EXPECT_TRUE(ReplyTables().BoardBasicLoaded);
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
    f.SetClosing(true);
}

// On a switch, the age of the view's last receipt decides: older than the interval means a request
// now, younger means a timer for the remaining time. A view with an auto-update box does neither
// while the box is off.
TEST_F(MainFrameServer, ViewSwitchRefreshesOrArmsTheViewsTimerFromItsLastReceipt)
{
    pointClientAt(*server); // Interval 4
    ReplyTables().ServerDate = QStringLiteral("20240110");
    ReplyTables().BoardCodes.push_back({QStringLiteral("7203"), 1});
    ReplyTables().Board225Codes.push_back({QStringLiteral("6758"), 1});
    TQVMainFrame f;
    int searches = 0;
    standin::Chart chart(f);
    chart.search = [&] { ++searches; };
    f.SetChartCode(7203, QStringLiteral("7203"), f.ChartCode().Market);

    // With interval 4, a board receipt 1000 ms old leaves 4000 - 1000 = 3000 ms on the timer, and
    // one 5000 ms old is overdue. The chart has its own interval of 10: 4000 ms old leaves 6000,
    // 11000 ms old runs the search, and with the box off nothing happens at all.
    struct C {
        int view;
        int ago;         // ms since the view's last receipt
        bool update;     // the chart's auto-update box
        bool requestNow; // a refresh starts (board, 225) or the chart's search runs
        int armedMs;     // the view's timer armed with about this (0: not armed)
    } cases[] = {
        {0, 1000, true, false, 3000}, {0, 5000, true, true, 0},  {6, 1000, true, false, 3000}, {6, 4500, true, true, 0},
        {2, 4000, true, false, 6000}, {2, 11000, true, true, 0}, {2, 11000, false, false, 0},
    };
    for (const C& c : cases) {
        const ReceiptGroup group = c.view == 0 ? RcBoard : c.view == 6 ? RcBoard225 : RcMainChart;
        f.MainMenuButtonClick(TViewNo::Company); // away first: that view's timer stops
        // Dates the receipt back by the given age. The subtraction is unsigned and wraps round, so
        // the difference to the present tick comes out right even if the counter is still smaller
        // than the age.
        ReplyTables().ReceiptTicks[size_t(group)] = GetTickCount() - uint32_t(c.ago);
        f.SetAutoUpdate(TAutoUpdate::Chart, c.update);
        RegInfo.Interval = 4;
        RegInfo.Chart.Interval = 10; // the balancer's answer may have changed it
        searches = 0;
        f.MainMenuButtonClick(ViewNoOf(c.view));
        TTimer* timer = c.view == 0 ? f.BoardTimer : c.view == 6 ? f.Bd225Timer : f.ChartTimer;
        QPushButton* search = c.view == 0 ? f.QVSearch1 : f.QVSearch5;
        const bool requested = c.view == 2 ? searches == 1 : !search->isEnabled();
        EXPECT_EQ(requested, c.requestNow) << c.view << " " << c.ago;
        if (c.armedMs) {
            EXPECT_TRUE(timer->Enabled()) << c.view << " " << c.ago;
            // Some time passes between dating the receipt and arming the timer, so the interval
            // may be a little shorter than the round figure but not longer. Up to 500 ms are
            // allowed for that.
            EXPECT_LE(timer->Interval(), c.armedMs) << c.view;
            EXPECT_GT(timer->Interval(), c.armedMs - 500) << c.view;
        } else if (!c.requestNow) {
            EXPECT_FALSE(timer->Enabled()) << c.view << " " << c.ago;
        }
        // The next round switches views and looks at the search button again; a request still
        // running would leave the button disabled and be taken for a new one.
        ASSERT_TRUE(pumpUntil([&] { return !AnyRecvBusy(); }, 15000));
    }

    // Ranking and market lists: their auto-update box, their own receipt and interval.
    int rank = 0, market = 0;
    standin::Ranking ranking(f);
    standin::Market marketView(f);
    ranking.search = [&] { ++rank; };
    marketView.search = [&] { ++market; };
    // Three lists share RankTimer but differ in receipt and interval. The ranking and the market
    // lists go by RankInterval: 60000 - 10000 leaves 50000 ms. The indices, view 4 with topMode 0,
    // go by MshiInterval: 15000 - 5000 leaves 10000 ms, and 16000 ms is overdue.
    struct M {
        int view, topMode;
        ReceiptGroup group;
        int ago;
        bool box;
        int rankAsked, marketAsked, armedMs;
    } lists[] = {
        {3, 0, RcRanking, 10000, true, 0, 0, 50000}, {3, 0, RcRanking, 61000, true, 1, 0, 0},
        {3, 0, RcRanking, 61000, false, 0, 0, 0},    {4, 0, RcIndices, 5000, true, 0, 0, 10000},
        {4, 0, RcIndices, 16000, true, 0, 1, 0},     {4, 1, RcMarketLists, 30000, true, 0, 0, 30000},
        {4, 1, RcMarketLists, 70000, true, 0, 1, 0}, {4, 1, RcMarketLists, 70000, false, 0, 0, 0},
    };
    for (const M& m : lists) {
        f.MainMenuButtonClick(TViewNo::Company);
        RegInfo.RankInterval = 60;
        RegInfo.MshiInterval = 15;
        RegInfo.TopMode = m.topMode;
        // Sets the three boxes alike, so a row does not depend on which of them its view reads or
        // on what the previous row left.
        for (TAutoUpdate box : {TAutoUpdate::Ranking, TAutoUpdate::MarketIndices, TAutoUpdate::MarketLists})
            f.SetAutoUpdate(box, m.box);
        ReplyTables().ReceiptTicks[size_t(m.group)] = GetTickCount() - uint32_t(m.ago);
        rank = market = 0;
        f.MainMenuButtonClick(ViewNoOf(m.view));
        EXPECT_EQ(rank, m.rankAsked) << m.view << " " << m.topMode << " " << m.ago;
        EXPECT_EQ(market, m.marketAsked) << m.view << " " << m.topMode << " " << m.ago;
        EXPECT_EQ(f.RankTimer->Enabled(), m.armedMs != 0) << m.view << " " << m.topMode << " " << m.ago;
        if (m.armedMs) {
            EXPECT_LE(f.RankTimer->Interval(), m.armedMs);
            EXPECT_GT(f.RankTimer->Interval(), m.armedMs - 500);
        }
    }
    for (TAutoUpdate box : {TAutoUpdate::Ranking, TAutoUpdate::MarketIndices, TAutoUpdate::MarketLists})
        f.SetAutoUpdate(box, true);

    // A chart market outside the chart's choices falls back to 0; 7 and 8 (sessions) stay.
    for (auto [market, shown] : {std::pair{5, 0}, {7, 7}, {8, 8}, {3, 3}}) {
        f.SetChartMarket(market);
        f.MainMenuButtonClick(TViewNo::Chart);
        EXPECT_EQ(f.ChartCode().Market, shown) << market;
    }

    // A board alarm keeps the board refreshing in every view.
    f.MainMenuButtonClick(TViewNo::Board);
    ASSERT_TRUE(pumpUntil([&] { return !AnyRecvBusy(); }, 15000));
    // With the alarm on, leaving the board must not stop its timer, or the alarm would get no new
    // quotes to be checked against. In the rounds above, without the alarm, the same switch stops
    // it.
    f.SetBoardAlarmOn(true);
    f.BoardTimer->SetEnabled(true);
    f.MainMenuButtonClick(TViewNo::Chart);
    EXPECT_TRUE(f.BoardTimer->Enabled());
    f.SetBoardAlarmOn(false);
    f.SetClosing(true);
}

TEST_F(MainFrameServer, ViewSwitchWaitsForTheShownTablesRequestAndFocusesTheCodeBox)
{
    // Which table state belongs to a view. Views 0 and 1 share state 0 and the ranking has 1. View
    // 4 depends on the settings: topMode 0 gives 5 or 6 according to ModeBox2, topMode 1 gives
    // 255. The remaining views have no table and give 255 too.
    struct R {
        int view, topMode, modeBox2, state;
    } states[] = {{0, 0, 0, 0},   {1, 1, 1, 0},   {3, 0, 0, 1},   {4, 0, 0, 5},   {4, 0, 2, 6},
                  {4, 1, 0, 255}, {2, 0, 0, 255}, {5, 0, 0, 255}, {6, 0, 0, 255}, {7, 0, 0, 255}};
    for (const R& r : states) {
        TRegInfo reg;
        reg.TopMode = r.topMode;
        reg.ModeBox2 = r.modeBox2;
        EXPECT_EQ(TableStateForView(r.view, reg), r.state) << r.view << " " << r.topMode << " " << r.modeBox2;
    }
    // A switch is refused only for the request that fills the table now shown. States 1 and 4 wait
    // for the ranking request but not for the index request, state 5 waits for the index request,
    // and states 0 and 255 wait for neither even when both run.
    struct W {
        int state;
        bool rank, index, refused;
    } waits[] = {{0, true, true, false}, {1, true, false, true},  {4, true, false, true},  {4, false, true, false},
                 {5, false, true, true}, {6, true, false, false}, {255, true, true, false}};
    for (const W& w : waits)
        EXPECT_EQ(ViewSwitchRefused(w.state, w.rank, w.index), w.refused) << w.state;

    pointClientAt(*server);
    // Built before the window, so the window finds a board service from its construction on and
    // the service is still there when the window is destroyed.
    TableStateOnly tables;
    TQVMainFrame f;
    f.show();
    f.TickTimer->SetEnabled(false); // no start chain
    f.activateWindow();
    // hasFocus() is true only in the active window, so without this wait the focus checks below
    // could fail although the right box was chosen.
    ASSERT_TRUE(pumpUntil([&] { return f.isActiveWindow(); }, 2000));
    clickButton(f.ViewButtons[3]);
    EXPECT_EQ(f.CurrentViewNo(), 3);
    EXPECT_EQ(tables.state, 1);
    // The ranking's request runs: no switch until it has ended.
    RankBusy = true;
    // The refused click must leave everything as it was: the view number, the disabled button that
    // marks the current view, and the count of detail calls.
    clickButton(f.ViewButtons[0]);
    EXPECT_EQ(f.CurrentViewNo(), 3);
    EXPECT_FALSE(f.ViewButtons[3]->isEnabled()) << "the ranking stays the current view";
    EXPECT_EQ(tables.details, 1) << "the first show's board view only";
    RankBusy = false;
    clickButton(f.ViewButtons[0]);
    EXPECT_EQ(f.CurrentViewNo(), 0);
    EXPECT_EQ(tables.state, 0);
    EXPECT_EQ(tables.details, 2) << "the list table's detail block follows the board and list views";
    EXPECT_TRUE(f.BoardLists->CodeEdit->hasFocus());

    // Each view's code box takes the focus; a disabled one is left for its deferred Enter.
    clickButton(f.ViewButtons[6]);
    EXPECT_TRUE(f.BoardLists->CodeEdit3->hasFocus());
    clickButton(f.ViewButtons[7]);
    EXPECT_TRUE(f.BoardLists->CodeEdit4->hasFocus());
    EXPECT_EQ(tables.state, 0) << "views without a table leave the state";
    // Qt gives no focus to a disabled widget. The switch itself still goes through, and the box is
    // enabled again so that the window ends in its usual state.
    f.BoardLists->CodeEdit3->setEnabled(false);
    clickButton(f.ViewButtons[6]);
    EXPECT_FALSE(f.BoardLists->CodeEdit3->hasFocus());
    f.BoardLists->CodeEdit3->setEnabled(true);
    f.SetClosing(true);
    f.hide();
}

// An update close does three things: it asks the companion windows to close, writes the settings
// and starts the updater. The companions are bus endpoints made by the test, and the updater is a
// script that leaves a marker file.
TEST_F(MainFrameServer, UpdateCloseShutsTheCompanionsAndStartsTheUpdaterLast)
{
    pointClientAt(*server);
    QTemporaryDir folder;
    const QString marker = folder.path() + QStringLiteral("/updater-ran");
    QFile updater(folder.path() + QLatin1Char('/') + QLatin1String(kUpdaterFile));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    // The script does nothing but create the marker, so the file's existence proves that the
    // updater was run. Without the execute permission added below it could not be started.
    updater.write(QByteArray("#!/bin/sh\ntouch '") + marker.toUtf8() + "'\n");
    updater.close();
    updater.setPermissions(updater.permissions() | QFileDevice::ExeOwner);

    // Class and caption together decide who is told to close. The third row is of a class that is
    // told to close only under the viewer's caption, and the fourth is a main window, which is
    // left alone.
    struct Companion {
        const char* cls;
        const char* caption;
        bool closes;
    } companions[] = {
        {"TMainFrame", "Quorvel スクリーニング", true},
        {"TQVNMainForm", "Quorvel ニュースリーダー", true},
        {"TForm1", "スクリーニング", false}, // not the viewer: its caption lacks "ビューア"
        {"TQVMainFrame", "Quorvel Version 4.75", false},
    };
    std::vector<std::unique_ptr<BusEndpoint>> windows;
    QStringList closedBy;
    for (const Companion& c : companions) {
        auto w = std::make_unique<BusEndpoint>(nullptr, QLatin1String(c.cls), QString::fromUtf8(c.caption));
        const QString name = QString::fromUtf8(c.caption);
        // The name is captured by value because the loop's variable is gone by the time the
        // message comes, the list by reference because it is read after the loop. 0x0010 is the
        // number of WM_CLOSE; other messages are ignored.
        w->OnMessage = [&closedBy, name](uint32_t msg, int64_t, int64_t) {
            if (msg == 0x0010)
                closedBy << name;
            return int64_t(0);
        };
        ASSERT_TRUE(w->Register());
        windows.push_back(std::move(w));
    }

    TTraceForm trace;
    trace.SetTraceLogging(true);
    SetTraceSink(&trace);
    {
        TQVMainFrame f(folder.path());
        f.SetClosing(true); // no start chain
        // Turns an ordinary close into the update close. It has to be set before close(), which is
        // where the companions are told and the updater is started.
        f.UpdateRequested = true;
        ASSERT_TRUE(f.close());
    }
    SetTraceSink(nullptr);
    EXPECT_EQ(closedBy,
              (QStringList{QStringLiteral("Quorvel スクリーニング"), QStringLiteral("Quorvel ニュースリーダー")}));
    // The endpoints merely note the message and stay registered, so they can still be counted
    // after the close and give the least number of trace lines to expect.
    const qsizetype listed = FindWindows(QString()).size();
    EXPECT_GE(trace.LogLines().filter(QStringLiteral("QVScreenCallBackMessage")).size(), listed)
        << "every window of the first look-up is traced";
    // The updater is a process of its own and may run only after close() has returned, so the
    // marker is waited for and not checked at once.
    EXPECT_TRUE(pumpUntil([&] { return QFile::exists(marker); }, 10000)) << "the updater started";
    EXPECT_EQ(Registry::currentUser().readDword(kMainKey, QStringLiteral("QVVersion")).value_or(0),
              uint32_t(kProgramVersion));
}

// Fixture for the tests that need no server: they send bus messages or call the request methods
// directly, from default settings and an empty board.
class MainFrameMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaultFrameSettings();
        ReplyTables().BoardCodes.clear();
    }
    // An ASSERT in a helper ends only the helper. The test itself goes on after a failed write,
    // though it is marked as failed.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        ASSERT_TRUE(WriteCodeFileAtomic(home().path() + QStringLiteral("/data/") + name, bytes));
    }
};

// A full disk under the settings at close: the old store stays whole, and before the program
// ends the user is told which file could not be written, and the trace has the line.
TEST_F(MainFrameMessages, AFullDiskAtCloseKeepsTheOldStoreAndSaysSo)
{
    testsupport::SmallDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QByteArray settings = qgetenv("QV_SETTINGS_DIR");
    // The variable holds for the whole process, so it is put back even if an ASSERT or the skip
    // leaves the test early; later tests would otherwise look for their settings on the small
    // disk.
    const auto restore = qScopeGuard([&] { qputenv("QV_SETTINGS_DIR", settings); });
    qputenv("QV_SETTINGS_DIR", QFile::encodeName(disk.path()));
    const QString store = disk.filePath(QStringLiteral("registry.reg"));
    // Written while there is still room, so the store exists and has a value that can be
    // recognised. The later checks need something old that could be lost.
    ASSERT_TRUE(Registry::currentUser().writeString(kMainKey, QStringLiteral("Marker"), QStringLiteral("old")));
    const auto bytes = [&] {
        QFile f(store);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    TTraceForm trace;
    trace.SetTraceLogging(true);
    SetTraceSink(&trace);
    // Declared after the form, so it runs before the form is destroyed, and it also runs when an
    // ASSERT ends the test early.
    const auto endTrace = qScopeGuard([] { SetTraceSink(nullptr); });
    Reports reports;
    {
        TQVMainFrame f;
        reports.attach(f);
        f.SetClosing(true); // no start chain
        // The disk is filled after the window has been built and right before it closes, so the
        // write that fails is the one at close and not one during construction.
        ASSERT_TRUE(disk.fill());
        // The failed write does not hold the window open: close() is still accepted, and the
        // report is the user's only sign.
        ASSERT_TRUE(f.close());
    }
    disk.drain();
    const QString line = store + QStringLiteral("の書き込みに失敗しました");
    // The parts of a report are joined with bars as title, first line, second line and kind. The
    // two bars in a row are the empty second line.
    EXPECT_EQ(reports.lines, QStringList{QStringLiteral("ＩＯエラー|") + line + QStringLiteral("||3")});
    EXPECT_EQ(trace.LogLines().filter(line).size(), 1) << trace.LogLines().join(u'\n').toStdString();
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(Registry::currentUser().readString(kMainKey, QStringLiteral("Marker")).value_or(QString()),
              QStringLiteral("old"));
}

// A companion names a code, a kind of chart and a result list. The message has to load that list
// for stepping, place it at the code, switch to the chart view and start one search.
TEST_F(MainFrameMessages, ShowChartFromACompanionLoadsItsResultList)
{
    TQVMainFrame f;
    QString why;
    ASSERT_TRUE(f.RegisterOnBus(&why)) << why.toStdString();
    int searches = 0;
    // The chart's search runs only while its button is enabled and disables it for its request.
    standin::Chart chart(f);
    chart.search = [&] {
        if (!f.QVSearch4->isEnabled())
            return;
        ++searches;
        f.QVSearch4->setEnabled(false);
    };
    // After the header line the entries follow one another without separators, five characters
    // each: four of code and one of market. That is why three codes can be read from an unbroken
    // run of fifteen characters.
    writeFile(QStringLiteral("QVRES005.COD"), QByteArray("V0101\r\n") + "13011" + "72031" + "99840");

    const QList<BusWindow> found = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);
    // MakeParam puts its first value into the low half and the second into the high half. Here the
    // halves are code 7203 with 101, which ends up as market 1, and kind 2 with list 5.
    ASSERT_TRUE(SendBusMessage(found[0], WM_QV_SHOWCHART, MakeParam(7203, 101), MakeParam(2, 5)).ok);
    EXPECT_EQ(f.ChartCodeSteps().List.Codes,
              (QStringList{QStringLiteral("13011"), QStringLiteral("72031"), QStringLiteral("99840")}));
    EXPECT_EQ(f.ChartCodeSteps().List.Title, QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ銘柄登録  5番"));
    // Positions count from 1: 72031 is the second of the three entries. Standing in the middle, it
    // allows stepping both forward and back.
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 2);
    EXPECT_TRUE(f.ChartCodeSteps().Chart.Next && f.ChartCodeSteps().Chart.Back && f.ChartCodeSteps().Chart.List);
    EXPECT_EQ(f.ChartCode().Market, 1);
    EXPECT_EQ(f.ChartCode().Kind, 2);
    EXPECT_EQ(f.CurrentViewNo(), 2);
    EXPECT_EQ(searches, 1);

    // The low half of the second parameter decides where the chart goes: 102 searches in the main
    // chart, 11 opens one chart window, 211 opens three, and 7 does neither.
    struct C {
        int k;
        int list;
        bool mainChart;
        int windows;
    } cases[] = {{7, 5, false, 0}, {102, 5, true, 0}, {11, 5, false, 1}, {211, 5, false, 3}};
    for (const C& c : cases) {
        const int before = searches;
        f.QVSearch4->setEnabled(true);
        f.ShowChartRequest(MakeParam(7203, 1), MakeParam(uint16_t(c.k), uint16_t(c.list)));
        EXPECT_EQ(searches - before, c.mainChart ? 1 : 0) << c.k;
        EXPECT_EQ(f.ChartWindowCount(), c.windows) << c.k;
        // Goes from the last window to the first, so that closing one cannot move a window still
        // to be visited to another slot. Each is closed only once it reports itself ready.
        for (int slot = f.ChartWindowCount(); slot >= 1; --slot) {
            TRirarForm* w = f.ChartWindows->Window(slot);
            ASSERT_TRUE(pumpUntil([&] { return w->ChartWindowReady != 0; }, 15000)) << c.k;
            w->close();
        }
        EXPECT_EQ(f.ChartWindowCount(), 0);
    }
    // The chart of a list without registered stocks, from a header without "V".
    writeFile(QStringLiteral("QVRES012.COD"), QByteArray("x\n") + "72031");
    f.QVSearch4->setEnabled(true);
    f.ShowChartRequest(MakeParam(7203, 1), MakeParam(2, 12));
    EXPECT_EQ(f.ChartCodeSteps().List.Title, QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ 12番"));
    EXPECT_FALSE(f.ChartCodeSteps().Chart.List);

    // While a chart request runs the message is dropped.
    f.QVSearch4->setEnabled(false);
    // Code, kind and list all differ from the chart now shown, so the unchanged kind and title
    // show that the message was dropped as a whole.
    f.ShowChartRequest(MakeParam(1301, 1), MakeParam(3, 5));
    EXPECT_EQ(f.ChartCode().Kind, 2);
    EXPECT_EQ(f.ChartCodeSteps().List.Title, QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ 12番"));
}

// The company view takes the same kind of message as the chart but passes the code on through its
// code box and matches the list differently. SetClosing is set first, so the window starts no
// requests of its own.
TEST_F(MainFrameMessages, ShowCompanyFromACompanionFillsTheCodeBoxAndTheList)
{
    TQVMainFrame f;
    f.SetClosing(true);
    QString why;
    ASSERT_TRUE(f.RegisterOnBus(&why)) << why.toStdString();
    int requests = 0;
    standin::Company company(f);
    company.search = [&] { ++requests; };
    writeFile(QStringLiteral("QVRES007.COD"), QByteArray("V0103\r\n") + "72031" + "13011" + "99840");

    const QList<BusWindow> found = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);
    // Market half 101: registered stocks; the company list matches code + "101", so no entry does.
    ASSERT_TRUE(SendBusMessage(found[0], WM_QV_SHOWCOMPANY, MakeParam(7203, 101), MakeParam(0, 7)).ok);
    EXPECT_EQ(f.BoardLists->CodeEdit4->text(), QStringLiteral("7203"));
    EXPECT_EQ(f.CompanyCodeNo(), 7203);
    EXPECT_EQ(f.CurrentViewNo(), 7);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(f.ChartCodeSteps().List.Codes.size(), 3);
    EXPECT_EQ(f.ChartCodeSteps().List.Title, QStringLiteral("ﾆｭｰｽ   7番"));
    // The list is searched for 7203101, which no five-character entry can equal. The position then
    // falls to 1, the first entry, so stepping is possible forward but not back.
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 1);
    EXPECT_TRUE(f.ChartCodeSteps().Company.Next);
    EXPECT_FALSE(f.ChartCodeSteps().Company.Back);
    EXPECT_TRUE(f.ChartCodeSteps().Company.List);

    // While a company request runs the message is dropped.
    f.QVSearch6->setEnabled(false);
    f.ShowCompanyRequest(MakeParam(1301, 1), MakeParam(0, 7));
    EXPECT_EQ(f.CompanyCodeNo(), 7203);
    EXPECT_EQ(f.BoardLists->CodeEdit4->text(), QStringLiteral("7203"));
    EXPECT_EQ(requests, 1);
}

// The start request wins over the start view in the settings, and the settings are used only when
// the request names no view. The second half checks where data requests are sent in debug mode.
TEST_F(MainFrameMessages, StartRequestOpensTheChartAndDebugServersNeedDebugMode)
{
    // The first row opens the chart although the settings say 4. The second has only the five
    // leading characters and so falls back to the settings' 3. The third does name a view, 9,
    // which does not exist: no view is opened, and the settings are not used either. The empty
    // text falls back to 6.
    struct C {
        const char* request;
        int dispMenuNo;
        int view;
    } cases[] = {{"0000027203120000", 4, 2}, {"00000", 3, 3}, {"000009", 3, -1}, {"", 6, 6}};
    for (const C& c : cases) {
        RegInfo.DispMenuNo = c.dispMenuNo;
        TQVMainFrame f;
        // A message would otherwise wait in a modal box for a click that never comes.
        Reports reports;
        reports.attach(f);
        f.SetClosing(false);
        int searches = 0;
        standin::Chart chart(f);
        chart.search = [&] {
            if (!f.QVSearch4->isEnabled())
                return;
            ++searches;
            f.QVSearch4->setEnabled(false);
        };
        f.StartRequest = QString::fromLatin1(c.request);
        // The first show runs the start at once; its ticker timer is read before it can fire
        // (its first tick asks the servers for data).
        f.show();
        EXPECT_EQ(f.CurrentViewNo(), c.view) << c.request;
        if (c.view == 2) {
            EXPECT_EQ(f.ChartCode().CodeNo, 7203);
            EXPECT_EQ(f.ChartCode().Market, 1);
            EXPECT_EQ(f.ChartCode().Kind, 2);
            EXPECT_EQ(searches, 1);
        }
        EXPECT_TRUE(f.TickTimer->Enabled());
        EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(QLatin1Char('\n')).toStdString();
        f.SetClosing(true);
        f.hide();
    }

    // QVdebug.ini beside the program redirects data requests only in debug mode.
    QTemporaryDir folder;
    QFile ini(folder.path() + QStringLiteral("/QVdebug.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Index=2 picks the entry IP02, not the first one. An entry is a name and an address with a
    // colon between them, and only the address is taken over.
    ini.write("[IP]\r\nIndex=2\r\nIP01=one:10.0.0.1\r\nIP02=two:10.0.0.2\r\n");
    ini.close();
    for (bool debug : {false, true}) {
        // Has to be set before the window is built, because the file is read during construction.
        DebugMode = debug;
        DebugServerAddress.clear();
        TQVMainFrame f(folder.path());
        EXPECT_EQ(DebugServerAddress, debug ? QStringLiteral("10.0.0.2") : QString()) << debug;
    }
    // Both are global, so they are put back here; otherwise the tests that follow would run in
    // debug mode and send their requests to the address from the file.
    DebugMode = false;
    DebugServerAddress.clear();
}

// Two reasons to leave the board as it is: no code file, and a board request still running. In
// both cases the one code set here must survive.
TEST_F(MainFrameMessages, ReloadBoardKeepsTheBoardWhenTheCodeFileIsMissing)
{
    TQVMainFrame f;
    f.SetClosing(true); // no request leaves this test
    ReplyTables().BoardCodes.push_back({QStringLiteral("1301"), 1});
    QFile::remove(home().path() + QStringLiteral("/data/SCQVCODE.DAT"));
    f.ReloadBoardRequest(0);
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 1u);
    EXPECT_EQ(ReplyTables().BoardCodes[0].Code, QStringLiteral("1301"));

    QByteArray file;
    for (int i = 0; i < 35; ++i)
        file += QByteArray::number(7000 + i) + "1\r\n";
    file.insert(0, "72031 \r\n"); // six characters: no entry
    writeFile(QStringLiteral("SCQVCODE.DAT"), file);
    // The file now in place is a good one with 35 entries, so the busy flag is the only thing left
    // that can keep the board at one code. It is set by hand, and so has to be cleared by hand for
    // the next test.
    BoardBusy = true;
    f.ReloadBoardRequest(1);
    EXPECT_EQ(ReplyTables().BoardCodes.size(), 1u) << "ignored while a board request runs";
    BoardBusy = false;
}

// The window looks for the companion programs in the folder it is given and hides the buttons of
// those it does not find. Two of them are put there as executable scripts, the rest are absent.
TEST(MainFrameCompanions, ButtonsOnlyForProgramsBesideTheMainProgram)
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    QTemporaryDir folder;
    for (const char* name : {"qvscreen", "qvmultiv"}) {
        QFile f(folder.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    TQVMainFrame f(folder.path());
    Reports reports;
    reports.attach(f);
    // isHidden() tells whether the button itself was hidden. isVisible() would be false for all of
    // them here, since the window is never shown.
    EXPECT_FALSE(f.QVScreenButton->isHidden());
    EXPECT_FALSE(f.QVMultiButton->isHidden());
    EXPECT_TRUE(f.QVSimulationButton->isHidden());
    EXPECT_TRUE(f.QVNewsButton->isHidden());
    EXPECT_TRUE(f.QVViewerButton->isHidden());
    EXPECT_TRUE(f.QVAdviserButton->isHidden());
    EXPECT_FALSE(f.StartCompanion(0)) << "an absent companion does not start";
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_EQ(reports.lines[0], QStringLiteral("起動エラー|シミュレーションプログラムが見つかりません.|[") +
                                    folder.path() + QStringLiteral("/qvsmlton]|3"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Quorvel Version 4.75"));
}

// A request for the news reader goes one of two ways: with no reader running it is put on the
// command line of a new one, with a reader running it is sent as a message and nothing is started.
TEST(MainFrameCompanions, NewsReaderGetsTheRequestByMessageOrOnItsCommandLine)
{
    ensureApp();
    RegInfo = TRegInfo{};
    RegInfo.INSTALLDATADIR = home().path() + QStringLiteral("/data");
    RegInfo.Interval = 4;
    ReceptNo = QStringLiteral("100001");
    QTemporaryDir folder;
    const QString out = folder.path() + QStringLiteral("/args.txt");
    // Scripts in place of the programs write their arguments to a file, one to a line, so that the
    // test can read the command line they were started with.
    writeArgsRecorder(folder.path() + QStringLiteral("/qvreader"), out);
    writeArgsRecorder(folder.path() + QStringLiteral("/qvmultiv"), out + QStringLiteral(".multi"));
    TQVMainFrame f(folder.path());
    Reports reports;
    reports.attach(f);
    // The script runs in its own process, so its file is waited for until it has some content. An
    // empty result means that nothing came in time.
    auto readArgs = [](const QString& path) {
        QFile r(path);
        if (!pumpUntil([&] { return r.exists() && r.size() > 0; }, 10000) || !r.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(r.readAll());
    };

    // No reader runs: it starts with the request as its second argument.
    f.ActivateNewsReader(1, 1301, 1);
    EXPECT_EQ(readArgs(out), QStringLiteral("100001\ncode:13011\n"));
    // The request is used up by the start; left in place, it would be passed again to a reader
    // started later for another reason.
    EXPECT_TRUE(f.ReaderCommand.isEmpty());
    // Without this the next read would find the old file at once and compare the arguments of the
    // earlier start.
    QFile::remove(out);
    f.ActivateNewsReader(2, 123456789, 12);
    // The second number is padded to four digits and put behind the first: 123456789 and 12 give
    // 1234567890012, and the fixed width lets the two be told apart again.
    EXPECT_EQ(readArgs(out), QStringLiteral("100001\nnews:1234567890012\n"));
    // This companion gets the refresh interval as its second argument, the 4 set above, after the
    // same reception number.
    f.StartCompanion(5);
    EXPECT_EQ(readArgs(out + QStringLiteral(".multi")), QStringLiteral("100001\n4\n"));

    // Two readers run: the one listed last gets the message.
    std::vector<std::tuple<int, uint32_t, int64_t, int64_t>> got;
    BusEndpoint a(nullptr, QStringLiteral("TQVNMainForm"), QStringLiteral("Quorvel ニュースリーダー"));
    BusEndpoint b(nullptr, QStringLiteral("TQVNMainForm"), QStringLiteral("Quorvel ニュースリーダー"));
    // Has the reader's class but not the start of its caption. It must be passed over both in the
    // look-up and when the message is sent.
    BusEndpoint other(nullptr, QStringLiteral("TQVNMainForm"), QStringLiteral("ニュースリーダー"));
    a.OnMessage = [&](uint32_t m, int64_t wp, int64_t lp) {
        got.emplace_back(1, m, wp, lp);
        return 0;
    };
    b.OnMessage = [&](uint32_t m, int64_t wp, int64_t lp) {
        got.emplace_back(2, m, wp, lp);
        return 0;
    };
    other.OnMessage = [&](uint32_t m, int64_t wp, int64_t lp) {
        got.emplace_back(3, m, wp, lp);
        return 0;
    };
    ASSERT_TRUE(a.Register());
    ASSERT_TRUE(b.Register());
    ASSERT_TRUE(other.Register());
    const QList<BusWindow> readers = FindWindows(QStringLiteral("TQVNMainForm"), QStringLiteral("Quorvel"));
    ASSERT_EQ(readers.size(), 2);
    // Which of the two is listed last is up to the bus, so the test takes it from the look-up and
    // does not assume the order of registration.
    const int lastListed = readers.last().id == a.Id() ? 1 : 2;
    QFile::remove(out);
    f.ActivateNewsReader(1, 1301, 1);
    f.ActivateNewsReader(2, 123456789, 12);
    ASSERT_EQ(got.size(), 2u);
    // 66837 is market 1 in the high half and code 1301 in the low half: 1 x 65536 + 1301. The news
    // request needs both parameters, since 123456789 does not fit into 16 bits.
    EXPECT_EQ(got[0], std::make_tuple(lastListed, WM_QV_READERCODE, int64_t(66837), int64_t(0)));
    EXPECT_EQ(got[1], std::make_tuple(lastListed, WM_QV_READERNEWS, int64_t(123456789), int64_t(12)));
    EXPECT_FALSE(QFile::exists(out)) << "no second reader starts";
    EXPECT_TRUE(reports.lines.isEmpty());
}

TEST(BrowserPane, MemberLinksGoOutsideWithoutThePassword)
{
    ensureApp();
    const QStringList hosts{QStringLiteral("www.quorvel.jp"), QStringLiteral("www2.quorvel.jp")};
    // A link goes outside only if it is https, its host equals one of the list apart from upper
    // and lower case, and its query has the id=id: mark. From the mark on, the query is replaced
    // by the plain user name, so the &x=1 of the first row is dropped too. A host that merely
    // begins with a listed one does not match.
    struct C {
        const char* url;
        const char* out; // empty: not opened
    } cases[] = {
        {"https://www.quorvel.jp/member/page.html?id=id:abc&x=1", "https://www.quorvel.jp/member/page.html?id=demo"},
        {"https://WWW2.quorvel.jp/m?id=id:", "https://www2.quorvel.jp/m?id=demo"},
        {"http://www.quorvel.jp/member/page.html?id=id:abc", ""},
        {"https://evil.example/page?id=id:abc", ""},
        {"https://www.quorvel.jp.evil.example/page?id=id:abc", ""},
        {"https://www.quorvel.jp/news/page.html", ""},
    };
    for (const C& c : cases) {
        const QUrl got = MemberLinkUrl(QUrl(QString::fromLatin1(c.url)), QStringLiteral("demo"), hosts);
        EXPECT_EQ(got.toString(), QString::fromLatin1(c.out)) << c.url;
    }

    RegInfo = TRegInfo{};
    // The kept id is the user name and the password with a colon between them. Only the part
    // before the colon may appear in the link that is opened.
    RegInfo.UserId = QStringLiteral("demo:secret99");
    RegInfo.MessageNo = 42;
    // The service's hosts as a site's settings name them (unset, both are this machine).
    Registry::currentUser().writeString(kMainKey, QStringLiteral("WebBaseAddress1"),
                                        QStringLiteral("https://www.quorvel.jp/quorvel/"));
    Registry::currentUser().writeString(kMainKey, QStringLiteral("WebBaseAddress2"),
                                        QStringLiteral("https://www2.quorvel.jp/quorvel/"));
    TBrowserPane pane(nullptr);
    QList<QUrl> opened;
    pane.OpenExternal = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    QUrl link(QStringLiteral("https://www2.quorvel.jp/quorvel/member?id=id:demo:secret99"));
    bool cancel = false;
    // The handler is called directly, as the browser would before loading a page. It answers
    // through cancel: true keeps the page out of the pane, and the link goes to OpenExternal
    // instead.
    pane.WebBrowser->OnBeforeNavigate(link, cancel);
    EXPECT_TRUE(cancel) << "member pages never open in the pane";
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://www2.quorvel.jp/quorvel/member?id=demo"));
    EXPECT_FALSE(opened[0].toString().contains(QStringLiteral("secret99")));
    QUrl plain(QStringLiteral("https://www2.quorvel.jp/quorvel/news.html"));
    // Set back so that the result is the second link's own; the handler may leave the variable
    // untouched when it has nothing to refuse.
    cancel = false;
    pane.WebBrowser->OnBeforeNavigate(plain, cancel);
    EXPECT_FALSE(cancel);

    delete pane.WebBrowser;

    // The home page (the local server's, so that the test waits for its arrival instead of
    // ending with a lookup of an outside host still running) is asked for once, and the
    // notice number is kept as seen.
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.httpPort());
    // Replaces the service's address from above before the second pane is built, so that its home
    // page comes from the local server.
    ASSERT_TRUE(Registry::currentUser().writeString(kMainKey, QStringLiteral("WebBaseAddress2"), base));
    TBrowserPane home(nullptr);
    QList<QUrl> shown;
    QStringList errors;
    home.WebBrowser->OnNavigateComplete = [&](const QUrl& u) { shown << u; };
    home.WebBrowser->OnNavigateError = [&](const QUrl&, const QString& e) { errors << e; };
    Registry::currentUser().writeDword(kMainKey, QStringLiteral("MessageNo"), 0);
    // The first call loads the page and stores the notice number 42 as seen. HomePageLoaded then
    // marks the pane as done.
    home.ShowBrowserHome();
    EXPECT_TRUE(home.HomePageLoaded);
    EXPECT_EQ(Registry::currentUser().readDword(kMainKey, QStringLiteral("MessageNo")).value_or(0), 42u);
    ASSERT_TRUE(pumpUntil([&] { return !shown.isEmpty() || !errors.isEmpty(); }, 15000));
    EXPECT_EQ(shown, QList<QUrl>{QUrl(base)}) << errors.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(home.WebBrowser->toPlainText().contains(QStringLiteral("qvtestserver")));
    // Cleared so that a second store would be noticed. The repeated call must neither write the 42
    // again nor ask the server again, whose log still has one request.
    Registry::currentUser().writeDword(kMainKey, QStringLiteral("MessageNo"), 0);
    home.ShowBrowserHome();
    EXPECT_EQ(Registry::currentUser().readDword(kMainKey, QStringLiteral("MessageNo")).value_or(0), 0u);
    EXPECT_EQ(server.requestLog(QStringLiteral("http")).size(), 1);
    delete home.WebBrowser;
}

} // namespace
} // namespace qv
