// A companion the main program starts joins its session: a new user (nothing stored, no keyring)
// logs in through the main program's login dialog, starts QVSmlton from the toolbar, and the real
// QVSmlton keeps the session alive with the login the main program hands it at its start, and
// fills its ranking.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/ui/AttestForm.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/QuorvelStart.h"
#include "platform/ipc/Bus.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace qv {
namespace {

using namespace mainshelltest;

// Lines of the server's log that contain every part.
int logLines(const test::TestServer& server, const QStringList& parts)
{
    QFile f(server.stateDir() + QStringLiteral("/server.log"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QString l = QString::fromUtf8(line);
        bool all = true;
        for (const QString& p : parts)
            all = all && l.contains(p);
        n += all ? 1 : 0;
    }
    return n;
}

int dataRequests(test::TestServer& server, const QByteArray& what)
{
    int n = 0;
    for (const QByteArray& r : server.requestLog(QStringLiteral("data")))
        n += r.contains(what) ? 1 : 0;
    return n;
}

TEST(CompanionSession, QVSmltonFromTheToolbarKeepsTheNewUsersSessionAliveAndFillsItsRanking)
{
    ensureApp();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no keyring: the password lives in the main program only
    test::TestServer::Options options;
    // The main program's own keep-alive after its login is due only after the case: every one the
    // server hears is QVSmlton's.
    options.extraArguments = {QStringLiteral("--live-interval"), QStringLiteral("99")};
    test::TestServer server(options);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const QString bin = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QFileInfo(bin + QStringLiteral("/qvsmlton")).isExecutable());

    // Every address at the local server; no login stored anywhere.
    Registry& reg = Registry::currentUser();
    const QString main = kMainKey, sim = QStringLiteral("SOFTWARE\\DWL\\SIMULATION\\");
    reg.writeString(main, QStringLiteral("SL_Address"), QStringLiteral("127.0.0.1"));
    for (int i = 0; i < 4; ++i)
        reg.writeString(main, QStringLiteral("QV_Address%1").arg(i), QStringLiteral("127.0.0.1"));
    reg.writeString(main, QStringLiteral("XK_Address0"), QStringLiteral("127.0.0.1"));
    reg.writeDword(main, QStringLiteral("QVcomLoginPort"), server.loginPort());
    reg.writeDword(main, QStringLiteral("QVcomBalancerPort"), server.balancerPort());
    reg.writeDword(main, QStringLiteral("QVDataPort"), server.dataPort());
    reg.writeString(main, QStringLiteral("QVcomEchoHost"), QStringLiteral("127.0.0.1"));
    reg.writeDword(main, QStringLiteral("QVcomEchoPort"), server.httpPort());
    const QString data = home().path() + QStringLiteral("/data");
    reg.writeString(main, QStringLiteral("INSTALLDATADIR"), data);
    for (int i = 0; i < 3; ++i) {
        reg.writeDword(main, QStringLiteral("SocketTimeOut%1").arg(i), test::kPatientSocketTimeOutMs);
        reg.writeDword(sim, QStringLiteral("SocketTimeOut%1").arg(i), test::kPatientSocketTimeOutMs);
    }
    reg.writeDword(sim, QStringLiteral("Introduction"), 0); // no move confirmation to answer
    // QVSmlton takes the probe that acts as its user (the companions inherit the environment).
    const QString report = home().path() + QStringLiteral("/simprobe.txt");
    QFile::remove(report);
    qputenv("QT_PLUGIN_PATH", QV_TEST_PLUGIN_DIR);
    qputenv("QT_QPA_GENERIC_PLUGINS", "qvsimprobe");
    qputenv("QV_SIM_PROBE_REPORT", report.toLocal8Bit());
    auto probeNotes = [&] {
        QFile f(report);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList();
    };

    enum Step { Login, MainUp, SimStarting, Done };
    Step step = Login;
    QString recept;
    int keptAliveBefore = -1, namesBefore = -1;
    qint64 simPid = 0;
    bool simAsked = false;
    QElapsedTimer clock;
    clock.start();
    const QString keptAlive = QStringLiteral("L1 user=demo recept=");
    auto simDone = [&] {
        return logLines(server, {keptAlive, recept + QStringLiteral(" -> OK")}) > keptAliveBefore &&
               dataRequests(server, "-DATA7-mode105\\") > namesBefore &&
               !probeNotes().filter(QStringLiteral("ranking")).isEmpty();
    };

    TQuorvelStartHooks hooks;
    hooks.programFolder = bin;
    hooks.screens = [](TQVMainFrame&) {};
    hooks.created = [&](TQVMainFrame& f) {
        auto* poll = new QTimer(&f);
        QObject::connect(poll, &QTimer::timeout, &f, [&] {
            switch (step) {
            case Login:
                if (auto* d = qobject_cast<TAttestForm*>(QApplication::activeModalWidget()); d && d->isVisible()) {
                    for (QLineEdit* e : {d->Edit1, d->Edit2}) {
                        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(4, e->height() / 2));
                        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
                        QTest::keyClick(e, Qt::Key_Delete);
                    }
                    QTest::keyClicks(d->Edit1, server.demoUserId());
                    QTest::keyClicks(d->Edit2, server.demoPassword());
                    QTest::mouseClick(d->ToolBtn1, Qt::LeftButton, {}, d->ToolBtn1->rect().center());
                    step = MainUp;
                }
                break;
            case MainUp:
                if (!f.isVisible() || dataRequests(server, "Homepage.inf") == 0)
                    break; // the start chain first
                recept = ReceptNo;
                keptAliveBefore = logLines(server, {keptAlive, recept + QStringLiteral(" -> OK")});
                namesBefore = dataRequests(server, "-DATA7-mode105\\");
                QTest::mouseClick(f.QVSimulationButton, Qt::LeftButton, {}, f.QVSimulationButton->rect().center());
                clock.restart();
                step = SimStarting;
                break;
            case SimStarting:
                if (simPid == 0) {
                    const QList<BusWindow> w =
                        FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("シミュレーション"));
                    simPid = w.isEmpty() ? 0 : w[0].pid;
                }
                if (simDone() || clock.elapsed() > 120000)
                    step = Done;
                break;
            case Done:
                if (simPid > 0 && !simAsked) {
                    simAsked = true;
                    ::kill(pid_t(simPid), SIGTERM); // started by the case (through the toolbar)
                }
                f.close();
                break;
            }
        });
        poll->start(50);
    };
    EXPECT_EQ(RunQuorvel({}, hooks), 0);
    if (simPid > 0 && !simAsked)
        ::kill(pid_t(simPid), SIGTERM);
    for (const char* name : {"QT_PLUGIN_PATH", "QT_QPA_GENERIC_PLUGINS", "QV_SIM_PROBE_REPORT"})
        qunsetenv(name); // later programs of this test program go without the probe

    ASSERT_EQ(recept.size(), 6) << "the main program logged in through its dialog";
    EXPECT_GT(simPid, 0) << "QVSmlton started from the toolbar";
    EXPECT_GT(logLines(server, {keptAlive, recept + QStringLiteral(" -> OK")}), keptAliveBefore)
        << "QVSmlton's keep-alive was accepted";
    EXPECT_EQ(logLines(server, {QStringLiteral(" L1 "), QStringLiteral("-> NG")}), 0) << "no keep-alive refused";
    for (const QByteArray& m : server.requestLog(QStringLiteral("login")))
        if (m.mid(1, 2) == "L1") {
            EXPECT_EQ(m.mid(4, 16), server.demoLoginText().toLatin1()) << "the whole login text";
        }
    EXPECT_GT(dataRequests(server, "-DATA7-mode105\\"), namesBefore) << "QVSmlton asked for the stock names";
    // Inside QVSmlton: no message box came up, and the first ranking kind shows its stocks.
    const QStringList notes = probeNotes();
    EXPECT_TRUE(notes.filter(QStringLiteral("box")).isEmpty()) << notes.join(u'\n').toStdString();
    const QStringList ranking = notes.filter(QStringLiteral("ranking"));
    ASSERT_EQ(ranking.size(), 1) << notes.join(u'\n').toStdString();
    bool counted = false;
    const int rows = ranking[0].section(u' ', -1).chopped(1).toInt(&counted); // "... 7件"
    EXPECT_TRUE(counted && rows > 0) << ranking[0].toStdString();
    ReceiveThread::WaitForAll(10000);
}

} // namespace
} // namespace qv
