// The main program at rest: started as it starts (its settings store, a handed-over session,
// every view screen) against the local test server with its clock held, so no new data comes.
#include "core/settings/RegInfo.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/QuorvelStart.h"
#include "platform/testsupport/ControlInput.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/ui/MainScreens.h"
#include "testserver/harness/ProgramRun.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace qv {
namespace {

using namespace mainshelltest;

// Counts the passes of the main thread's event loop that found nothing to do (a pass followed by
// the next one without any event delivered in between) while `during` holds. A loop that waits
// for its events has next to none; one that polls while it waits has thousands a second.
struct IdlePasses : QObject {
    int passes = 0, idle = 0;
    bool delivered = true;
    std::function<bool()> during;
    QMetaObject::Connection awake;
    explicit IdlePasses(std::function<bool()> when) : during(std::move(when))
    {
        awake = connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
            [this] {
                if (!during())
                    return;
                ++passes;
                if (!delivered)
                    ++idle;
                delivered = false;
            },
            Qt::DirectConnection);
        qApp->installEventFilter(this);
    }
    ~IdlePasses() override
    {
        disconnect(awake);
        qApp->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent*) override
    {
        delivered = true;
        return false;
    }
};

// Runs the event loop as the program's own runs, blocking while there is nothing to do, until
// done() holds (looked at every 100 ms) or ms have passed.
bool waitInLoop(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer look, end;
    bool held = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if ((held = done()))
            loop.quit();
    });
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start(100);
    end.start(ms);
    loop.exec();
    return held;
}

// Two chart windows of the last run come back with 自動更新 on; while they refresh, over and
// over with nothing new at the server, the program waits for the replies and between the
// windows without turning its event loop idly.
TEST(QuietProgram, ChartWindowsRefreshingWaitWithoutSpinning)
{
    ensureApp();
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    ASSERT_TRUE(test::WriteMainProgramSettings(home().path() + QStringLiteral("/settings"), server,
                                               home().path() + QStringLiteral("/data")));
    const QString recept = test::LoginReceptNo(server);
    ASSERT_EQ(recept.size(), 6);
    TQuorvelStartHooks hooks;
    hooks.programFolder = qEnvironmentVariable("QV_BIN_DIR");
    hooks.screens = [](TQVMainFrame& f) { InstallMainScreens(f); };
    hooks.tableGrids = &StoredTableGrids();
    bool acted = false, closed = false;
    const auto asked = [&](const char* code) {
        int n = 0;
        for (const QByteArray& r : server.requestLog(QStringLiteral("data")))
            n += r.contains(code) ? 1 : 0;
        return n;
    };
    hooks.created = [&](TQVMainFrame& f) {
        // What the last run left: a minute chart and a daily chart window, both refreshing.
        RegInfo.LastRirarFormMemory = 1;
        RegInfo.Rirar.AutoUpDate = 1;
        const auto slot = [](int code, int kind, QRect r) {
            TChartWindowSlot s;
            s.Indication = 1;
            s.Left = r.left();
            s.Top = r.top();
            s.Width = r.width();
            s.Height = r.height();
            s.Code = code;
            s.Market = 1;
            s.Ashi = kind;
            s.CodeEx = QString::number(code);
            return s;
        };
        RegInfo.ChartWindowSlot[0] = slot(7203, 1, QRect(40, 60, 520, 380));
        RegInfo.ChartWindowSlot[1] = slot(6758, 2, QRect(600, 60, 520, 380));
        // Once the first show has brought them back, not from inside its waits.
        f.OnFirstShow = [&] {
            testsupport::ActThenCloseInLoop(
                &f,
                [&] {
                    ASSERT_TRUE(pumpUntil(
                        [&] {
                            return f.ChartWindowCount() == 2 && f.ChartWindows->Window(1)->ChartWindowReady &&
                                   f.ChartWindows->Window(2)->ChartWindowReady;
                        },
                        30000))
                        << "the two chart windows are back with their charts";
                    ASSERT_TRUE(f.ChartWindows->Window(1)->AutoUpdate());
                    ASSERT_TRUE(f.ChartWindows->Window(2)->AutoUpdate());
                    // Counted over two refresh passes of both windows.
                    const int first = asked("code7203"), second = asked("code6758");
                    // The refresh passes: each window's request, the wait for its reply and the
                    // pause after it.
                    IdlePasses loop([&] { return bool(f.ChartWindows->GroupBusy); });
                    ASSERT_TRUE(waitInLoop(
                        [&] { return asked("code7203") >= first + 2 && asked("code6758") >= second + 2; }, 60000))
                        << "the windows refresh";
                    EXPECT_GT(loop.passes, 0) << "the refresh passes were looked at";
                    EXPECT_LE(loop.idle, 500) << "idle passes of the event loop in " << loop.passes;
                    acted = true;
                },
                [] { return !AnyRecvBusy() && !RirarRefreshBusy; }, &closed);
        };
    };
    ASSERT_EQ(RunQuorvel({recept}, hooks), 0);
    EXPECT_TRUE(acted);
    EXPECT_TRUE(closed) << "the close went through";
    EXPECT_TRUE(ReceiveThread::WaitForAll(15000));
}

} // namespace
} // namespace qv
