// The main program at rest: started as it starts (its settings store, a handed-over session,
// every view screen) against the local test server with its clock held, so no new data comes.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/QuorvelStart.h"
#include "mainwin/ui/Tickers.h"
#include "platform/testsupport/ControlInput.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/ui/MainScreens.h"
#include "testserver/harness/ProgramRun.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

// Counts the paints the two tickers get.
struct TickerPaints : QObject {
    int count = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && qobject_cast<TTickerImage*>(o))
            ++count;
        return false;
    }
};

// With the window minimised by the window system the tickers stand still between two
// index refreshes; given back, they scroll on.
TEST(QuietProgram, MinimisedWindowsTickersStandStillUntilItComesBack)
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
    TickerPaints paints;
    const auto requests = [&] { return server.requestLog(QStringLiteral("data")).size(); };
    hooks.created = [&](TQVMainFrame& f) {
        testsupport::ActThenCloseInLoop(
            &f,
            [&] {
                qApp->installEventFilter(&paints);
                ASSERT_TRUE(pumpUntil([&] { return paints.count >= 10; }, 30000)) << "the tickers scroll";
                f.windowHandle()->setWindowStates(Qt::WindowMinimized);
                ASSERT_TRUE(pumpUntil([&] { return f.isMinimized(); }, 5000));
                // Counted from one index refresh to the next, once the minimising has settled.
                qsizetype seen = requests();
                ASSERT_TRUE(pumpUntil([&] { return requests() > seen; }, 30000)) << "an index refresh";
                paints.count = 0;
                seen = requests();
                ASSERT_TRUE(pumpUntil([&] { return requests() > seen; }, 30000)) << "the next index refresh";
                // A reply may draw a line afresh; a scrolling line would be drawn about 18 times a
                // second, per ticker, for the seconds between two refreshes.
                EXPECT_LE(paints.count, 10) << "paints of a minimised window's tickers";
                f.windowHandle()->setWindowStates(Qt::WindowNoState);
                ASSERT_TRUE(pumpUntil([&] { return !f.isMinimized(); }, 5000));
                paints.count = 0;
                EXPECT_TRUE(pumpUntil([&] { return paints.count >= 10; }, 30000)) << "the tickers scroll again";
                qApp->removeEventFilter(&paints);
                acted = true;
            },
            [] { return !AnyRecvBusy() && !RirarRefreshBusy; }, &closed);
    };
    ASSERT_EQ(RunQuorvel({recept}, hooks), 0);
    qApp->removeEventFilter(&paints);
    EXPECT_TRUE(acted);
    EXPECT_TRUE(closed) << "the close went through";
    EXPECT_TRUE(ReceiveThread::WaitForAll(15000));
}

} // namespace
} // namespace qv
