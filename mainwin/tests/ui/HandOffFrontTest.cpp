// Which window comes forward when a companion in another process hands a stock to the main
// window: the main window that took it, never QVSmlton's window of the same class and caption
// words; a new chart window comes last, in front of the main window.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/StandInScreens.h"

#include "core/ui/HandOff.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

// The companion's side, run only as the second process of the cases below: one hand-off through
// the companions' service ("chart|company|board wParam lParam"), then a question to the main
// window, answered only once the window has read what came before it.
TEST(DISABLED_HandOffCompanion, Send)
{
    const QStringList order = QString::fromLocal8Bit(qgetenv("QV_HANDOFF_ORDER")).split(u' ');
    if (order.size() != 3)
        GTEST_SKIP();
    testsupport::ensureOffscreenApp("qv_handoff_companion");
    const int64_t wp = order[1].toLongLong(), lp = order[2].toLongLong();
    // Both windows of the class answer: the main window and QVSmlton's.
    int reached = 0;
    if (order[0] == QLatin1String("chart"))
        reached = SendShowChartToMain(wp, lp);
    else if (order[0] == QLatin1String("company"))
        reached = SendShowCompanyToMain(wp, lp, true);
    else
        reached = HandOffBoard(QString::fromLocal8Bit(qgetenv("QV_HANDOFF_DATA")), {{QStringLiteral("7203"), 1}},
                               int(wp), true, {});
    EXPECT_EQ(reached, 2);
    for (const BusWindow& w : FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel")))
        WindowPlaceOf(w, 5000);
}

// Counts the activations of a window.
struct Activations : QObject {
    explicit Activations(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::WindowActivate ? 1 : 0;
        return false;
    }
    int count = 0;
};

class HandOffFront : public ServerCase {
protected:
    void SetUp() override
    {
        startServer();
        quietFrameSettings();
        pointClientAt(*server);
        frame = std::make_unique<TQVMainFrame>();
        frame->OnReport = [](const QString&, const QString&, const QString&, int) {};
        chart = std::make_unique<standin::Chart>(*frame);
        company = std::make_unique<standin::Company>(*frame);
        QString why;
        ASSERT_TRUE(frame->RegisterOnBus(&why)) << why.toStdString();
        frame->show();
        // QVSmlton's main window as its program puts it on the bus: the main window's class, the
        // product name in its caption, no handler of the main program's messages.
        simulation = std::make_unique<QWidget>();
        simulation->setWindowTitle(QStringLiteral("Quorvel シミュレーション[Version 1.21]"));
        simulation->resize(400, 300);
        simulationEntry = std::make_unique<BusEndpoint>(simulation.get(), QStringLiteral("TQVMainFrame"));
        ASSERT_TRUE(simulationEntry->Register(&why)) << why.toStdString();
        simulation->show();
        simulation->activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return simulation->isActiveWindow(); }, 5000));
    }
    void TearDown() override
    {
        ASSERT_TRUE(pumpUntil([] { return !ChartBusy && !BoardBusy; }, 15000));
        frame->SetClosing(true);
        ServerCase::TearDown();
    }
    // Runs the companion's hand-off in a process of its own until it ends.
    void handOff(const QString& order)
    {
        QProcess companion;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_HANDOFF_ORDER"), order);
        env.insert(QStringLiteral("QV_HANDOFF_DATA"), frame->DataFolderPath());
        companion.setProcessEnvironment(env);
        companion.setProcessChannelMode(QProcess::ForwardedChannels);
        companion.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                        {QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=DISABLED_HandOffCompanion.Send")});
        ASSERT_TRUE(companion.waitForStarted(10000));
        ASSERT_TRUE(pumpUntil([&] { return companion.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(companion.exitCode(), 0) << order.toStdString();
        // The activations the requests asked for.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    std::unique_ptr<TQVMainFrame> frame;
    std::unique_ptr<standin::Chart> chart;
    std::unique_ptr<standin::Company> company;
    std::unique_ptr<QWidget> simulation;
    std::unique_ptr<BusEndpoint> simulationEntry;
};

TEST_F(HandOffFront, TheMainWindowThatTookItComesForwardNeverQVSmlton)
{
    Activations simulationActivated(simulation.get());
    const QString orders[] = {
        QStringLiteral("chart %1 %2").arg(MakeParam(1466, 1)).arg(MakeParam(2, 65535)),
        QStringLiteral("company %1 %2").arg(MakeParam(6758, 1)).arg(MakeParam(0, 65535)),
        QStringLiteral("board 0 0"),
    };
    for (const QString& order : orders) {
        SCOPED_TRACE(order.toStdString());
        ASSERT_TRUE(pumpUntil([] { return !ChartBusy && !BoardBusy; }, 15000));
        frame->QVSearch4->setEnabled(true);
        frame->QVSearch6->setEnabled(true);
        simulation->activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return simulation->isActiveWindow(); }, 5000));
        simulationActivated.count = 0;
        handOff(order);
        EXPECT_TRUE(pumpUntil([&] { return frame->isActiveWindow(); }, 5000));
        EXPECT_EQ(simulationActivated.count, 0) << "QVSmlton was brought forward";
    }
    EXPECT_EQ(frame->ChartCode().CodeNo, 1466);
    EXPECT_EQ(ReplyTables().BoardCodes.size(), 1u);
}

TEST_F(HandOffFront, ANewChartWindowComesLastInFrontOfTheMainWindow)
{
    // One window for the stock, then one for each code of a list: each new one ends in front.
    ASSERT_TRUE(WriteHandOffFile(frame->DataFolderPath() + ResultListFileName(7),
                                 ResultListBytes(DatedListHeader(20240110, QStringLiteral("list")),
                                                 {{QStringLiteral("1301"), 1}, {QStringLiteral("6758"), 1}})));
    const struct {
        int code, kind, windows;
    } cases[] = {{1466, 11, 1}, {1301, 212, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        handOff(QStringLiteral("chart %1 %2").arg(MakeParam(uint16_t(c.code), 1)).arg(MakeParam(uint16_t(c.kind), 7)));
        ASSERT_EQ(frame->ChartWindowCount(), c.windows);
        TRirarForm* last = frame->ChartWindows->Window(c.windows);
        EXPECT_TRUE(last->isActiveWindow()) << "the main window came over the new chart window";
        EXPECT_FALSE(simulation->isActiveWindow());
        for (int k = 1; k <= c.windows; ++k)
            ASSERT_TRUE(pumpUntil([&] { return frame->ChartWindows->Window(k)->ChartWindowReady != 0; }, 15000));
    }
}

} // namespace
} // namespace qv
