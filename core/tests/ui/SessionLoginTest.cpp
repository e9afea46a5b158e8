// The session's login handed from the main program to the companions it started: who gets it,
// what a companion takes as a login, and that it is kept for the session's calls only.
#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/QVTrace.h"
#include "core/ui/SessionLogin.h"
#include "platform/ipc/Bus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>

using namespace qv;

namespace {

const QString kLogin = QStringLiteral("demo:Pw4xZ9");
const QString kRecept = QStringLiteral("100002");

// A settings store of this program's own and no keyring: nothing reaches the user's.
void isolate()
{
    static QTemporaryDir settings;
    qputenv("QV_SETTINGS_DIR", settings.path().toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    corewintest::ensureApp();
}

struct MainSession {
    MainSession(const QString& recept, const QString& login)
    {
        ReceptNo = recept;
        RegInfo.UserId = login;
        SetSessionLogin(QString());
    }
    ~MainSession()
    {
        ReceptNo.clear();
        RegInfo.UserId.clear();
        SetSessionLogin(QString());
    }
};

} // namespace

// The main program's rule: a suite program from its own folder that names the session's
// reception number gets the whole login; anything else gets nothing.
TEST(SessionLogin, OnlyTheSuitesProgramsNamingTheSessionGetTheLogin)
{
    isolate();
    QTemporaryDir folder, other;
    const QString programs = QFileInfo(folder.path()).canonicalFilePath();
    const QStringList names{QStringLiteral("qvsmlton"), QStringLiteral("qvadviser")};
    const struct {
        const char* what;
        QString mainRecept, mainLogin, asker, asked;
        bool gets;
    } cases[] = {
        {"companion of the session", kRecept, kLogin, programs + "/qvsmlton", kRecept, true},
        {"another companion", kRecept, kLogin, programs + "/qvadviser", kRecept, true},
        {"not a suite program", kRecept, kLogin, programs + "/sh", kRecept, false},
        {"a suite program elsewhere", kRecept, kLogin, other.path() + "/qvsmlton", kRecept, false},
        {"a process that is gone", kRecept, kLogin, QString(), kRecept, false},
        {"another reception number", kRecept, kLogin, programs + "/qvsmlton", "100003", false},
        {"no session", "000000", kLogin, programs + "/qvsmlton", "000000", false},
        {"no session yet", QString(), kLogin, programs + "/qvsmlton", QString(), false},
        {"the main program has no password", kRecept, "demo", programs + "/qvsmlton", kRecept, false},
    };
    for (const auto& c : cases) {
        MainSession session(c.mainRecept, c.mainLogin);
        EXPECT_EQ(SessionLoginFor(c.asker, c.asked, folder.path(), names), c.gets ? kLogin : QString()) << c.what;
    }
}

// Over the bus: the main window answers its own program's question (this test program stands in
// for a companion) and refuses others; a window that is not the main program's gives nothing, and
// an answer that is no login text is not taken.
TEST(SessionLogin, ACompanionTakesOnlyTheMainProgramsLoginAndKeepsItForTheSession)
{
    isolate();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString folder = QFileInfo(self.canonicalFilePath()).absolutePath();
    const QString name = QFileInfo(self.canonicalFilePath()).fileName();
    MainSession session(kRecept, kLogin);

    // QVSmlton's window bears the main window's class and never answers.
    QWidget simWindow;
    simWindow.setWindowTitle(QStringLiteral("Quorvel シミュレーションVersion 1.21"));
    BusEndpoint sim(&simWindow, QStringLiteral("TQVMainFrame"));
    ASSERT_TRUE(sim.Register());
    EXPECT_EQ(AskSessionLogin(kRecept), QString());

    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Quorvel Version 4.75"));
    BusEndpoint main(&mainWindow, QStringLiteral("TQVMainFrame"));
    ASSERT_TRUE(main.Register());
    ServeSessionLogin(main, folder, {QStringLiteral("qvsmlton")});
    EXPECT_EQ(AskSessionLogin(kRecept), QString()) << "this program is not one of the companions";
    ServeSessionLogin(main, folder, {name});
    EXPECT_EQ(AskSessionLogin(QStringLiteral("100003")), QString()) << "another session";
    EXPECT_EQ(AskSessionLogin(kRecept), kLogin);

    // A window answering something else than a login text.
    for (const QByteArray& answer :
         {QByteArray("demo"), QByteArray("demo:pw\x01"), QByteArray("demo:0123456789abcdef"), QByteArray()}) {
        main.OnQuery = [answer](uint32_t, const QByteArray&, const BusPeer&) -> std::optional<QByteArray> {
            return answer;
        };
        EXPECT_EQ(AskSessionLogin(kRecept), QString()) << answer.toStdString();
    }
    ServeSessionLogin(main, folder, {name});

    // The companion's side: kept in memory for every call of the session and kept out of the
    // trace; a login of the program's own replaces it.
    ASSERT_TRUE(JoinSessionLogin(kRecept));
    EXPECT_EQ(SessionLogin(), kLogin);
    for (const QString& own : {QString(), QStringLiteral("demo"), QStringLiteral("other:pw")})
        EXPECT_EQ(CompleteLoginText(own), kLogin) << own.toStdString();
    EXPECT_FALSE(MaskTraceSecrets(QStringLiteral("L1 demo:Pw4xZ9")).contains(QStringLiteral("Pw4xZ9")));
    StoreLogin(QStringLiteral("other:pw"), false);
    EXPECT_EQ(SessionLogin(), QString());
    EXPECT_EQ(CompleteLoginText(QStringLiteral("other:pw")), QStringLiteral("other:pw"));
    EXPECT_FALSE(JoinSessionLogin(QStringLiteral("abc"))) << "no reception number, no question";
}

namespace {

// A process that connects to the main window, forks, and lets its parent become one of the
// suite's programs while the child asks for the login over the connection they share. variant:
// "late" the child asks after the parent changed; "early" the parent asks before it changes and
// the child finishes the exchange; "blind" the parent also sends a guessed confirmation. The
// child prints what it got: GOT:<answer>, REFUSED or CLOSED.
const char* const kAttack = R"(
import os, socket, struct, sys
path, suite, variant, what, recept = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5].encode()
def frame(kind, w):
    return b'QVB1' + struct.pack('<BIqq', kind, what, w, 0)
question = frame(5, len(recept)) + recept
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(path)
if variant in ('early', 'blind'):
    s.sendall(question + (frame(6, 16) + bytes(16) if variant == 'blind' else b''))
if os.fork():
    os.execv(suite, [suite, '--gtest_also_run_disabled_tests', '--gtest_filter=DISABLED_SessionLoginPeer.Idle'])
def exact(n):
    data = b''
    while len(data) < n:
        part = s.recv(n - len(data))
        if not part:
            return None
        data += part
    return data
parent = os.getppid()
while os.path.realpath('/proc/%d/exe' % parent) != suite:
    os.sched_yield()
if variant == 'late':
    s.sendall(question)
head = exact(13)
if head and head[4] == 2:
    nonce = exact(16)
    s.sendall(frame(6, 16) + nonce)
    head = exact(13)
if head is None:
    print('CLOSED', flush=True)
elif head[4] == 0:
    print('GOT:' + (exact(struct.unpack('<q', head[5:13])[0]) or b'').decode(), flush=True)
else:
    print('REFUSED', flush=True)
)";

} // namespace

// Peer roles of the test below, run only as another process.
TEST(DISABLED_SessionLoginPeer, Idle)
{
    if (qgetenv("QV_SESSION_PEER") != "idle")
        GTEST_SKIP();
    // One of the suite's programs that knows nothing of the connection it inherited.
    std::string line;
    while (std::getline(std::cin, line)) {}
}
TEST(DISABLED_SessionLoginPeer, Ask)
{
    if (qgetenv("QV_SESSION_PEER") != "ask")
        GTEST_SKIP();
    corewintest::ensureApp();
    std::cout << "LOGIN:" << AskSessionLogin(kRecept).toStdString() << std::endl;
}

// The login goes to the suite's program that asks over its own connection; a process that
// connected, forked and let its parent become a suite program gets nothing through the
// connection they share, however the question and its confirmation are sent.
TEST(SessionLogin, ASharedConnectionNeverCarriesTheLoginToAnotherProcess)
{
    isolate();
    QTemporaryDir bus;
    qputenv("QV_BUS_DIR", bus.path().toLocal8Bit());
    const auto restore = qScopeGuard([] { qunsetenv("QV_BUS_DIR"); });
    const QString suite = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    MainSession session(kRecept, kLogin);
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Quorvel Version 4.75"));
    BusEndpoint main(&mainWindow, QStringLiteral("TQVMainFrame"));
    ASSERT_TRUE(main.Register());
    ServeSessionLogin(main, QFileInfo(suite).absolutePath(), {QFileInfo(suite).fileName()});
    const QList<BusWindow> found = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);

    auto run = [&](const QString& program, const QStringList& args, const QByteArray& role,
                   const QList<QByteArray>& ends) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_SESSION_PEER", role);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted(5000));
        QByteArray out;
        // The window answers on this thread: events are served while waiting.
        const bool finished = corewintest::pumpUntil(
            [&] {
                out += p.readAllStandardOutput();
                for (const QByteArray& end : ends)
                    if (const qsizetype at = out.indexOf(end); at >= 0 && out.indexOf('\n', at) > 0)
                        return true;
                return false;
            },
            30000);
        p.closeWriteChannel();
        EXPECT_TRUE(corewintest::pumpUntil([&] { return p.state() == QProcess::NotRunning; }, 10000));
        out += p.readAllStandardOutput();
        EXPECT_TRUE(finished) << out.toStdString();
        return out;
    };

    // A companion asking over its own connection gets the login.
    const QByteArray companion = run(
        suite, {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_SessionLoginPeer.Ask"}, "ask", {"LOGIN:"});
    EXPECT_TRUE(companion.contains("LOGIN:" + kLogin.toLatin1() + "\n")) << companion.toStdString();

    for (const char* variant : {"late", "early", "blind"}) {
        const QByteArray out =
            run(QStringLiteral("/usr/bin/python3"),
                {"-c", kAttack, found[0].socketPath, suite, variant, QString::number(kSessionLoginQuestion), kRecept},
                "idle", {"GOT:", "REFUSED", "CLOSED"});
        EXPECT_FALSE(out.contains("GOT:")) << variant << ": " << out.toStdString();
        EXPECT_FALSE(out.contains("Pw4xZ9")) << variant;
        EXPECT_TRUE(out.contains("REFUSED") || out.contains("CLOSED")) << variant << ": " << out.toStdString();
    }
}
