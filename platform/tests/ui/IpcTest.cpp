#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include "platform/forms/Forms.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/sys/PrivateMemory.h"
#include "platform/testsupport/PeerAccess.h"
#include "platform/tests/ui/CanvasTestApp.h"

using namespace qv;

namespace {

constexpr uint32_t kQuit = 0x7FFF; // test peer: stop
constexpr uint32_t kSlow = 0x7FFE; // test peer: answer after 300 ms

// This test program started again in one of the peer roles below.
// asAUser: it runs as a program of a user who is not root does (it cannot look into a private
// process).
QProcess* startPeer(const QString& role, const QString& busDir, const QString& caption, const QString& handles = {},
                    bool asAUser = false)
{
    auto* p = new QProcess;
    if (asAUser)
        p->setChildProcessModifier(testsupport::WithoutTraceRight);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!handles.isEmpty())
        env.insert("QV_IPC_PEER_NOFILE", handles);
    env.insert("QV_BUS_DIR", busDir);
    env.insert("QV_IPC_PEER_ROLE", role);
    env.insert("QV_IPC_PEER_CAPTION", caption);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QFile::symLinkTarget("/proc/self/exe"),
             {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_IpcPeer.Run"});
    return p;
}

// File handles a process has open.
int openHandles(qint64 pid = 0)
{
    return int(QDir(pid ? QStringLiteral("/proc/%1/fd").arg(pid) : QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// Waits (pumping events) until a window of the class and caption part shows up on the bus.
QList<BusWindow> waitForWindow(const QString& cls, const QString& part)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        const auto found = FindWindows(cls, part);
        if (!found.isEmpty())
            return found;
        WaitWithMessages(20);
    }
    return {};
}

struct IpcFixture : ::testing::Test {
    void SetUp() override
    {
        canvastest::ensureApp();
        ASSERT_TRUE(dir.isValid());
        qputenv("QV_BUS_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override { qunsetenv("QV_BUS_DIR"); }
    QTemporaryDir dir;
};

} // namespace

// Peer roles, run only as the second process of the tests below.
TEST(DISABLED_IpcPeer, Run)
{
    const QByteArray role = qgetenv("QV_IPC_PEER_ROLE");
    if (role.isEmpty())
        GTEST_SKIP();
    canvastest::ensureApp();
    if (role == "window") {
        // A main window taking messages: the result echoes the message so the sender can check
        // what arrived; a handled marker file proves the handler ran before the send returned.
        // QV_IPC_PEER_NOFILE limits its file handles ("+N": N more than it has open now).
        if (const QByteArray limit = qgetenv("QV_IPC_PEER_NOFILE"); !limit.isEmpty()) {
            const rlim_t n =
                limit.startsWith('+') ? rlim_t(openHandles() + limit.mid(1).toInt()) : rlim_t(limit.toInt());
            struct rlimit rl {
                n, n
            };
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &rl), 0);
        }
        QWidget w;
        w.setWindowTitle(QString::fromLocal8Bit(qgetenv("QV_IPC_PEER_CAPTION")));
        BusEndpoint ep(&w, QStringLiteral("TQVMainFrame"));
        bool quit = false;
        ep.OnMessage = [&](uint32_t msg, int64_t wp, int64_t lp) -> int64_t {
            if (msg == kQuit) {
                quit = true;
                return 1;
            }
            if (msg == kSlow) {
                WaitWithMessages(300);
                QFile f(QString::fromLocal8Bit(qgetenv("QV_BUS_DIR")) + "/handled");
                f.open(QIODevice::WriteOnly);
                return 2;
            }
            return int64_t(msg) * 1000003 + wp * 31 + lp;
        };
        // Question 1 is answered with the asker's process id and the argument; others refused.
        ep.OnQuery = [](uint32_t what, const QByteArray& arg, const BusPeer& asker) -> std::optional<QByteArray> {
            if (what != 1)
                return std::nullopt;
            return QByteArray::number(asker.pid) + ':' + QByteArray::number(asker.uid) + ':' + arg;
        };
        QString err;
        ASSERT_TRUE(ep.Register(&err)) << err.toStdString();
        w.show();
        while (!quit)
            WaitWithMessages(10);
        return;
    }
    if (role == "asker") {
        // A private program asking the window (caption "Judge") its questions: exit 0 when every
        // one was answered "private" and the window told its place.
        const QList<BusWindow> found = waitForWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Judge"));
        if (found.size() != 1 || !KeepMemoryPrivate())
            std::_Exit(10);
        for (int i = 0; i < 3; ++i) {
            QString error;
            const std::optional<QByteArray> a = QueryBusWindow(found[0], 3, {}, 10000, &error);
            std::cout << "ANSWER:" << a.value_or("refused: " + error.toUtf8()).toStdString() << std::endl;
            if (a != QByteArray("private") || !WindowPlaceOf(found[0], 10000) || !MemoryPrivate())
                std::_Exit(11);
        }
        std::_Exit(0);
    }
    if (role == "second") {
        // A second start: no lock, so ask the running copy to come forward and end.
        SingleInstance si(QStringLiteral("Quorvel2"));
        if (si.TryLock() == InstanceLock::Acquired)
            std::_Exit(10);
        std::_Exit(si.ActivateRunning(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel")) ? 20 : 21);
    }
}

// One process registers a TQVMainFrame window; this one finds it by class and caption part and
// sends messages whose parameters arrive intact, synchronously, with the handler's result.
TEST_F(IpcFixture, SendReachesWindowOfAnotherProcess)
{
    std::unique_ptr<QProcess> peer(startPeer("window", dir.path(), QStringLiteral("Quorvel Version 4.75")));
    ASSERT_TRUE(peer->waitForStarted(5000));
    const QList<BusWindow> found = waitForWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].caption, QStringLiteral("Quorvel Version 4.75"));
    EXPECT_EQ(found[0].pid, peer->processId());
    EXPECT_TRUE(FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("QVScreen")).isEmpty());
    EXPECT_TRUE(FindWindows(QStringLiteral("TQVScreenForm"), QStringLiteral("Quorvel")).isEmpty());
    EXPECT_EQ(FindWindows({}, {}).size(), 1);

    const struct {
        uint32_t msg;
        int64_t w, l;
    } cases[] = {
        {WM_QV_SHOWCHART, MakeParam(7203, 101), MakeParam(211, 5)},
        {WM_QV_SHOWCOMPANY, MakeParam(0xFFFF, 0xFFFF), MakeParam(0, 999)},
        {WM_QV_RELOADBOARD, 1, 0},
        {WM_QV_READERNEWS, 0x7FFFFFFF, -1},
    };
    for (const auto& k : cases) {
        const BusResult r = SendBusMessage(found[0], k.msg, k.w, k.l);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.result, int64_t(k.msg) * 1000003 + k.w * 31 + k.l);
    }
    EXPECT_EQ(SendToWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"), WM_QV_RELOADBOARD, 1, 0), 1);
    EXPECT_EQ(SendToWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("XKViewer"), WM_QV_RELOADBOARD, 1, 0), 0);
    EXPECT_EQ(LowHalf(MakeParam(7203, 101)), 7203);
    EXPECT_EQ(HighHalf(MakeParam(7203, 101)), 101);

    // The sender waits for the handler: its marker exists when the send returns.
    QElapsedTimer t;
    t.start();
    const BusResult slow = SendBusMessage(found[0], kSlow, 0, 0);
    ASSERT_TRUE(slow.ok) << slow.error.toStdString();
    EXPECT_EQ(slow.result, 2);
    EXPECT_GE(t.elapsed(), 290);
    EXPECT_TRUE(QFile::exists(dir.path() + "/handled"));
    // Without a limit (a close that may ask its user first) the sender waits for the answer.
    QFile::remove(dir.path() + "/handled");
    const BusResult unlimited = SendBusMessage(found[0], kSlow, 0, 0, -1);
    ASSERT_TRUE(unlimited.ok) << unlimited.error.toStdString();
    EXPECT_EQ(unlimited.result, 2);
    EXPECT_TRUE(QFile::exists(dir.path() + "/handled"));

    // A posted message does not wait; the peer stops on it and leaves the bus.
    ASSERT_TRUE(PostBusMessage(found[0], kQuit, 0, 0));
    ASSERT_TRUE(peer->waitForFinished(10000));
    EXPECT_EQ(peer->exitCode(), 0);
    EXPECT_TRUE(FindWindows(QStringLiteral("TQVMainFrame")).isEmpty());
    const BusResult gone = SendBusMessage(found[0], WM_QV_SHOWCHART, 0, 0, 2000);
    EXPECT_FALSE(gone.ok);
}

// A question to a window of another process: the window sees which process asks (the id the
// system gives, not one the asker claims) and answers with a text or refuses; messages still
// flow on the same window afterwards. A window of this process is asked directly.
TEST_F(IpcFixture, QuestionsNameTheAskerAndGetAnAnswerOrARefusal)
{
    std::unique_ptr<QProcess> peer(startPeer("window", dir.path(), QStringLiteral("Quorvel Version 4.75")));
    ASSERT_TRUE(peer->waitForStarted(5000));
    const QList<BusWindow> found = waitForWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);
    const QByteArray self = QByteArray::number(qint64(::getpid())) + ':' + QByteArray::number(qint64(::getuid()));
    const QByteArray longest(BusEndpoint::kMaxQueryArgument, 'x');
    const struct {
        uint32_t what;
        QByteArray argument;
        std::optional<QByteArray> answer;
    } cases[] = {
        {1, "123456", self + ":123456"},
        {1, {}, self + ":"},
        {1, longest, self + ':' + longest},
        {2, "123456", std::nullopt},                                            // refused
        {1, QByteArray(BusEndpoint::kMaxQueryArgument + 1, 'x'), std::nullopt}, // never sent
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<QByteArray> got = QueryBusWindow(found[0], c.what, c.argument, 5000, &error);
        EXPECT_EQ(got, c.answer) << c.what << " " << c.argument.left(8).toStdString();
        EXPECT_EQ(error.isEmpty(), c.answer.has_value()) << error.toStdString();
    }
    const BusResult r = SendBusMessage(found[0], WM_QV_RELOADBOARD, 1, 0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.result, int64_t(WM_QV_RELOADBOARD) * 1000003 + 31);
    ASSERT_TRUE(PostBusMessage(found[0], kQuit, 0, 0));
    ASSERT_TRUE(peer->waitForFinished(10000));

    QWidget w;
    w.setWindowTitle(QStringLiteral("Quorvel"));
    BusEndpoint own(&w, QStringLiteral("TQVMainFrame"));
    ASSERT_TRUE(own.Register());
    const QList<BusWindow> mine = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(QueryBusWindow(mine[0], 1, "a"), std::nullopt) << "no handler: refused";
    own.OnQuery = [](uint32_t, const QByteArray& arg, const BusPeer& asker) -> std::optional<QByteArray> {
        return QByteArray::number(asker.pid) + ':' + QByteArray::number(asker.uid) + ':' + arg;
    };
    EXPECT_EQ(QueryBusWindow(mine[0], 1, "a"), std::optional<QByteArray>(self + ":a"));
    own.OnQuery = [](uint32_t, const QByteArray&, const BusPeer&) -> std::optional<QByteArray> {
        return QByteArray(BusEndpoint::kMaxQueryAnswer + 1, 'y');
    };
    EXPECT_EQ(QueryBusWindow(mine[0], 1, "a"), std::nullopt) << "an answer too long is no answer";
}

// A private program stays private while it asks another program's window something: the window
// answers without looking into the asker, and finds it closed while it answers (a peer that opened
// the asker's memory in such a moment could read it for good). The asker runs as a program of a
// user who is not root.
TEST_F(IpcFixture, APrivateAskerStaysPrivateWhileItsQuestionsAreAnswered)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("Judge"));
    BusEndpoint judge(&w, QStringLiteral("TQVMainFrame"));
    int asked = 0;
    judge.OnQuery = [&](uint32_t what, const QByteArray&, const BusPeer& asker) -> std::optional<QByteArray> {
        if (what != 3)
            return std::nullopt;
        ++asked;
        return QByteArray(testsupport::ReadableByPeers(asker.pid) ? "readable" : "private");
    };
    ASSERT_TRUE(judge.Register());
    w.show();
    std::unique_ptr<QProcess> peer(startPeer("asker", dir.path(), {}, {}, true));
    ASSERT_TRUE(peer->waitForStarted(5000));
    // The window answers on this thread.
    QElapsedTimer t;
    t.start();
    while (peer->state() != QProcess::NotRunning && t.elapsed() < 60000)
        WaitWithMessages(20);
    ASSERT_EQ(peer->state(), QProcess::NotRunning);
    EXPECT_EQ(peer->exitCode(), 0) << peer->readAllStandardOutput().toStdString();
    EXPECT_EQ(asked, 3);
}

TEST_F(IpcFixture, EveryWindowTellsWhereItLies)
{
    // The peer's window (another process) answers while shown.
    std::unique_ptr<QProcess> peer(startPeer("window", dir.path(), QStringLiteral("Quorvel Version 4.75")));
    ASSERT_TRUE(peer->waitForStarted(5000));
    const QList<BusWindow> found = waitForWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);
    std::optional<QRect> other;
    for (int k = 0; k < 200 && !other; ++k) {
        other = WindowPlaceOf(found[0], 5000);
        if (!other)
            WaitWithMessages(20);
    }
    ASSERT_TRUE(other.has_value()) << "the shown peer window tells its place";
    EXPECT_GT(other->width(), 0);
    ASSERT_TRUE(PostBusMessage(found[0], kQuit, 0, 0));
    ASSERT_TRUE(peer->waitForFinished(10000));

    // This program's own window: its client rectangle, nothing while hidden.
    QWidget w;
    w.setWindowTitle(QStringLiteral("XKViewer"));
    w.setGeometry(40, 60, 300, 200);
    BusEndpoint own(&w, QStringLiteral("TXKMainForm"));
    ASSERT_TRUE(own.Register());
    const QList<BusWindow> mine = FindWindows(QStringLiteral("TXKMainForm"));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(WindowPlaceOf(mine[0]), std::nullopt);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(WindowPlaceOf(mine[0]), std::optional<QRect>(w.geometry()));
    // The program's own questions still go to its handler.
    EXPECT_EQ(QueryBusWindow(mine[0], 1, "a"), std::nullopt);
}

// Opens a connection to a bus socket and sends nothing; -1 when it cannot connect (the window no
// longer listens). A full queue of the listener is waited out.
int idleConnection(const QString& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return fd;
        const int err = errno;
        ::close(fd);
        if (err != EAGAIN)
            return -1;
        QThread::yieldCurrentThread();
    }
    return -1;
}

// True when the other end has closed the connection.
bool closedByPeer(int fd)
{
    char c = 0;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Up to n bytes from the connection, waiting at most ms; fewer when the window closed it.
QByteArray readUpTo(int fd, qsizetype n, int ms)
{
    QByteArray out;
    QDeadlineTimer dl(ms);
    while (out.size() < n && !dl.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(dl.remainingTime())) <= 0)
            continue;
        char buf[512];
        const ssize_t got = ::recv(fd, buf, size_t(std::min<qsizetype>(qsizetype(sizeof buf), n - out.size())), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            break;
        out.append(buf, got);
    }
    return out;
}

// A request frame as the bus writes it.
QByteArray busFrame(uint8_t type, uint32_t what, int64_t w)
{
    QByteArray b("QVB1");
    b.append(char(type));
    for (int i = 0; i < 4; ++i)
        b.append(char((what >> (8 * i)) & 0xFF));
    for (int i = 0; i < 8; ++i)
        b.append(char((uint64_t(w) >> (8 * i)) & 0xFF));
    return b + QByteArray(8, '\0');
}

// Many connections that never send anything, from one process, then a real message: the window
// still answers, holds only a bounded number of connections, drops the idle ones, and listens
// again when its socket file is taken away. Two handle limits: one the flood would exceed, one
// below the connection cap (the window then frees handles of idle connections to accept).
TEST_F(IpcFixture, WindowStillAnswersAfterAFloodOfIdleConnections)
{
    struct Case {
        const char* handles;
        int flood;
        bool checkIdleAndSocket;
    } cases[] = {{"256", 400, true}, {"+16", 120, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handles);
        std::unique_ptr<QProcess> peer(
            startPeer("window", dir.path(), QStringLiteral("Quorvel Version 4.75"), QString::fromLatin1(c.handles)));
        ASSERT_TRUE(peer->waitForStarted(5000));
        const QList<BusWindow> found = waitForWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
        ASSERT_EQ(found.size(), 1);
        const BusResult before = SendBusMessage(found[0], WM_QV_RELOADBOARD, 1, 2, 10000);
        ASSERT_TRUE(before.ok) << before.error.toStdString();
        const int peerHandles = openHandles(peer->processId());

        std::vector<int> idle;
        for (int i = 0; i < c.flood; ++i) {
            const int fd = idleConnection(found[0].socketPath);
            if (fd < 0)
                break;
            idle.push_back(fd);
        }
        const BusResult r = SendBusMessage(found[0], WM_QV_SHOWCHART, 7203, 2, 10000);
        ASSERT_TRUE(r.ok) << "after " << idle.size() << " idle connections: " << r.error.toStdString();
        EXPECT_EQ(r.result, int64_t(WM_QV_SHOWCHART) * 1000003 + 7203 * 31 + 2);
        EXPECT_EQ(int(idle.size()), c.flood);
        EXPECT_LE(openHandles(peer->processId()), peerHandles + BusEndpoint::kMaxConnections + 4);

        if (c.checkIdleAndSocket) {
            // Connections that send nothing are closed by the window after a while.
            QElapsedTimer t;
            t.start();
            auto allClosed = [&] {
                for (int fd : idle)
                    if (!closedByPeer(fd))
                        return false;
                return true;
            };
            while (!allClosed() && t.elapsed() < BusEndpoint::kIdleMs + 10000)
                WaitWithMessages(50);
            EXPECT_TRUE(allClosed());

            // The socket file removed under the window: it is made again and messages arrive.
            ASSERT_TRUE(QFile::remove(found[0].socketPath));
            BusResult again;
            t.restart();
            while (t.elapsed() < 10000 && !(again = SendBusMessage(found[0], WM_QV_RELOADBOARD, 0, 5, 2000)).ok)
                WaitWithMessages(50);
            ASSERT_TRUE(again.ok) << again.error.toStdString();
            EXPECT_EQ(again.result, int64_t(WM_QV_RELOADBOARD) * 1000003 + 5);
        }
        for (int fd : idle)
            ::close(fd);
        ASSERT_TRUE(PostBusMessage(found[0], kQuit, 0, 0));
        ASSERT_TRUE(peer->waitForFinished(10000));
        EXPECT_EQ(peer->exitCode(), 0);
    }
}

// A second copy of a program does not get the lock, asks the running copy's window to come
// forward (restored from minimised) and ends; once the first copy is gone a new one may run.
TEST_F(IpcFixture, SecondInstanceActivatesTheFirst)
{
    auto first = std::make_unique<SingleInstance>(QStringLiteral("Quorvel2"));
    ASSERT_EQ(first->TryLock(), InstanceLock::Acquired);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Quorvel Version 4.75"));
    w.showMinimized();
    BusEndpoint ep(&w, QStringLiteral("TQVMainFrame"));
    int activated = 0;
    ep.OnActivate = [&] { ++activated; };
    ASSERT_TRUE(ep.Register());

    std::unique_ptr<QProcess> second(startPeer("second", dir.path(), {}));
    QElapsedTimer t;
    t.start();
    while (second->state() != QProcess::NotRunning && t.elapsed() < 15000)
        WaitWithMessages(10);
    WaitWithMessages(50);
    EXPECT_EQ(second->exitCode(), 20);
    EXPECT_EQ(activated, 1);
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);

    first.reset();
    std::unique_ptr<QProcess> third(startPeer("second", dir.path(), {}));
    ASSERT_TRUE(third->waitForFinished(15000));
    EXPECT_EQ(third->exitCode(), 10);
}

// Asked forward while its program waits in a modal dialog, a window that is not shown yet stays
// hidden and the dialog comes forward; once the dialog is gone the window shows.
TEST_F(IpcFixture, ActivationWhileAModalDialogWaitsBringsTheDialog)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("Quorvel アドバイザー Version 1.06"));
    BusEndpoint ep(&w, QStringLiteral("TMainForm"));
    int activated = 0;
    ep.OnActivate = [&] { ++activated; };
    QDialog login;
    login.setModal(true);
    login.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &login);
    ep.Activate(true);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(activated, 1);
    login.hide();
    ep.Activate(true);
    EXPECT_TRUE(w.isVisible());
}

// The lock tells a running copy from a bus folder that cannot be trusted: a folder of another
// mode, a link, a file, another user's folder; each reason names the folder. A folder made here
// is exactly 0700 whatever the umask.
TEST_F(IpcFixture, LockTellsARunningCopyFromAnUnusableFolder)
{
    const QString priv = dir.path() + "/private";
    ASSERT_TRUE(QDir().mkdir(priv));
    ::chmod(priv.toLocal8Bit().constData(), 0700);
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* reason;
    } cases[] = {
        {"open",
         [](const QString& p) {
             QDir().mkdir(p);
             ::chmod(p.toLocal8Bit().constData(), 0755);
         },
         "mode 755"},
        {"readonly",
         [](const QString& p) {
             QDir().mkdir(p);
             ::chmod(p.toLocal8Bit().constData(), 0500);
         },
         "mode 500"},
        {"link", [&](const QString& p) { QFile::link(priv, p); }, "is a link"},
        {"file",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
         },
         "not a folder"},
    };
    for (const Case& c : cases) {
        const QString path = dir.path() + "/" + c.name;
        c.make(path);
        qputenv("QV_BUS_DIR", path.toLocal8Bit());
        SingleInstance si(QStringLiteral("Quorvel2"));
        QString why;
        EXPECT_EQ(si.TryLock(&why), InstanceLock::BusUnusable) << c.name;
        EXPECT_TRUE(why.contains(path)) << why.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
    }
    if (::geteuid() == 0) {
        const QString other = dir.path() + "/other";
        QDir().mkdir(other);
        ::chmod(other.toLocal8Bit().constData(), 0700);
        ASSERT_EQ(::chown(other.toLocal8Bit().constData(), 65534, 65534), 0);
        qputenv("QV_BUS_DIR", other.toLocal8Bit());
        SingleInstance si(QStringLiteral("Quorvel2"));
        QString why;
        EXPECT_EQ(si.TryLock(&why), InstanceLock::BusUnusable);
        EXPECT_TRUE(why.contains(other + " belongs to another user")) << why.toStdString();
    } else {
        std::cout << "[ NOTE ] another user's folder is not tried: changing a folder's owner needs root\n";
    }

    const QString fresh = dir.path() + "/fresh";
    qputenv("QV_BUS_DIR", fresh.toLocal8Bit());
    const mode_t old = ::umask(0277);
    SingleInstance first(QStringLiteral("Quorvel2"));
    const InstanceLock got = first.TryLock();
    ::umask(old);
    EXPECT_EQ(got, InstanceLock::Acquired);
    struct stat st {};
    ASSERT_EQ(::lstat(fresh.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    SingleInstance second(QStringLiteral("Quorvel2"));
    QString why;
    EXPECT_EQ(second.TryLock(&why), InstanceLock::Running);
    EXPECT_TRUE(why.contains("already running")) << why.toStdString();
}

// A program's own windows are on the bus too (a companion whose window has the main window's
// class and caption): sending to them runs the handler at once instead of waiting on ourselves.
TEST_F(IpcFixture, OwnWindowsGetMessagesDirectly)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("QVSmlton - Quorvel"));
    BusEndpoint ep(&w, QStringLiteral("TQVMainFrame"));
    std::vector<int64_t> got;
    ep.OnMessage = [&](uint32_t msg, int64_t wp, int64_t lp) -> int64_t {
        got.push_back(wp);
        return int64_t(msg) + lp;
    };
    int fronts = 0;
    ep.OnActivate = [&] { ++fronts; };
    ASSERT_TRUE(ep.Register());
    const auto found = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);

    QElapsedTimer t;
    t.start();
    const BusResult r = SendBusMessage(found[0], WM_QV_SHOWCHART, 7, 100, 5000);
    EXPECT_LT(t.elapsed(), 1000);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.result, int64_t(WM_QV_SHOWCHART) + 100);
    EXPECT_EQ(got, std::vector<int64_t>{7});

    ASSERT_TRUE(PostBusMessage(found[0], WM_QV_SHOWCHART, 8, 0));
    ASSERT_TRUE(BringWindowToFront(found[0]));
    EXPECT_EQ(got.size(), 1u); // posted: not yet
    WaitWithMessages(0);
    EXPECT_EQ(got, (std::vector<int64_t>{7, 8}));
    EXPECT_EQ(fronts, 1);
}

// The bus folder is created closed to others; a folder or socket that is open to others, is a
// link, or belongs to another user is refused, and such entries are not listed.
TEST_F(IpcFixture, BusRefusesWhatOtherUsersCouldTouch)
{
    const QString bus = dir.path() + "/bus";
    qputenv("QV_BUS_DIR", bus.toLocal8Bit());
    QString err;
    ASSERT_EQ(BusDir(&err), bus) << err.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(bus.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    QWidget w;
    BusEndpoint ep(&w, QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_TRUE(ep.Register(&err)) << err.toStdString();
    const auto found = FindWindows(QStringLiteral("TQVMainFrame"));
    ASSERT_EQ(found.size(), 1);
    const uid_t me = ::getuid();
    EXPECT_TRUE(CheckBusSocket(found[0].socketPath, me));
    EXPECT_FALSE(CheckBusSocket(found[0].socketPath, me + 1));
    EXPECT_TRUE(CheckBusFolder(bus, me));
    EXPECT_FALSE(CheckBusFolder(bus, me + 1));

    const QString open = dir.path() + "/open";
    QDir().mkdir(open);
    ::chmod(open.toLocal8Bit().constData(), 0755);
    const QString link = dir.path() + "/link";
    QFile::link(bus, link);
    QString why;
    EXPECT_FALSE(CheckBusFolder(open, me, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(CheckBusFolder(link, me));
    EXPECT_FALSE(CheckBusSocket(dir.path() + "/missing.sock", me));
    QFile::link(found[0].socketPath, dir.path() + "/sock-link");
    EXPECT_FALSE(CheckBusSocket(dir.path() + "/sock-link", me));

    // A bus folder open to others is not used at all.
    qputenv("QV_BUS_DIR", open.toLocal8Bit());
    EXPECT_TRUE(BusDir(&err).isEmpty());
    BusEndpoint refused(&w, QStringLiteral("TQVMainFrame"));
    EXPECT_FALSE(refused.Register(&err));
    EXPECT_TRUE(FindWindows({}).isEmpty());
    qputenv("QV_BUS_DIR", bus.toLocal8Bit());

    // An entry left by an ended process is cleared away.
    {
        QFile stale(bus + "/999999999-1.info");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(R"({"pid":999999999,"class":"TQVMainFrame","caption":"Quorvel"})");
    }
    EXPECT_EQ(FindWindows(QStringLiteral("TQVMainFrame")).size(), 1);
    EXPECT_FALSE(QFile::exists(bus + "/999999999-1.info"));
    // A damaged entry's process id (beyond a process id's range, not whole, below 1) names no
    // process, never another one (2^32 + 1 is not process 1): it is cleared away as well.
    for (const char* pid : {"1e300", "4294967297", "-5", "1.5", "\"1\""}) {
        SCOPED_TRACE(pid);
        {
            QFile damaged(bus + "/77-1.info");
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(R"({"pid":)") + pid + R"(,"class":"TQVMainFrame","caption":"Quorvel"})");
        }
        EXPECT_EQ(FindWindows(QStringLiteral("TQVMainFrame")).size(), 1);
        EXPECT_FALSE(QFile::exists(bus + "/77-1.info"));
    }

    // With the power to do so, plant a real entry owned by another user: it is not listed.
    if (::geteuid() == 0) {
        const uid_t other = 65534;
        const QString info = bus + "/" + QString::number(::getpid()) + "-9999.info";
        QFile f(info);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"pid":%1,"class":"TQVMainFrame","caption":"Quorvel"})").arg(::getpid()).toUtf8());
        f.close();
        ASSERT_EQ(::chown(info.toLocal8Bit().constData(), other, other), 0);
        EXPECT_FALSE(CheckBusSocket(info, me));
        EXPECT_EQ(FindWindows(QStringLiteral("TQVMainFrame")).size(), 1);
    }
}

// A question is answered only after its asker sent back the window's one-time value over the same
// connection: another value, or a confirmation sent before the window gave one, is refused and
// the connection closed.
TEST_F(IpcFixture, AQuestionIsAnsweredOnlyOnceItsAskerConfirmedIt)
{
    std::unique_ptr<QProcess> peer(startPeer("window", dir.path(), QStringLiteral("Quorvel Version 4.75")));
    ASSERT_TRUE(peer->waitForStarted(5000));
    const QList<BusWindow> found = waitForWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);
    const QByteArray self = QByteArray::number(qint64(::getpid())) + ':' + QByteArray::number(qint64(::getuid()));
    const struct {
        const char* what;
        bool ahead;
        bool sameValue;
    } cases[] = {
        {"confirmed with the window's value", false, true},
        {"confirmed with another value", false, false},
        {"a confirmation sent ahead", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = idleConnection(found[0].socketPath);
        ASSERT_GE(fd, 0);
        const QByteArray question = busFrame(5, 1, 3) + "abc";
        const QByteArray guess = busFrame(6, 1, 16) + QByteArray(16, 'g');
        const QByteArray first = c.ahead ? question + guess : question;
        ASSERT_EQ(::send(fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL), first.size());
        QByteArray head = readUpTo(fd, 13, 10000);
        ASSERT_EQ(head.size(), 13);
        if (head[4] == 2) {
            ASSERT_FALSE(c.ahead) << "a question with bytes after it gets no value";
            ASSERT_EQ(head.mid(5), QByteArray("\x10\0\0\0\0\0\0\0", 8));
            QByteArray value = readUpTo(fd, 16, 10000);
            ASSERT_EQ(value.size(), 16);
            if (!c.sameValue)
                value[0] = char(value[0] ^ 1);
            const QByteArray confirm = busFrame(6, 1, 16) + value;
            ASSERT_EQ(::send(fd, confirm.constData(), size_t(confirm.size()), MSG_NOSIGNAL), confirm.size());
            head = readUpTo(fd, 13, 10000);
            ASSERT_EQ(head.size(), 13);
        }
        if (c.sameValue) {
            EXPECT_EQ(head[4], 0);
            EXPECT_EQ(readUpTo(fd, qsizetype(uint8_t(head[5])), 10000), self + ":abc");
        } else {
            EXPECT_EQ(head[4], 1);
            EXPECT_EQ(readUpTo(fd, 1, 10000), QByteArray()) << "the connection is closed";
        }
        ::close(fd);
    }
    const BusResult r = SendBusMessage(found[0], WM_QV_RELOADBOARD, 1, 0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(PostBusMessage(found[0], kQuit, 0, 0));
    ASSERT_TRUE(peer->waitForFinished(10000));
}

// Questions whose askers never confirm cost the window nothing: held open from a real client up to
// the bound, they leave a plain message answered while every one of them still waits (none has
// been refused yet), one more is refused at once, a held question confirmed later is answered,
// and the unconfirmed ones are refused and closed when their time runs out.
TEST_F(IpcFixture, UnconfirmedQuestionsDoNotHoldTheWindow)
{
    std::unique_ptr<QProcess> peer(startPeer("window", dir.path(), QStringLiteral("Quorvel Version 4.75")));
    ASSERT_TRUE(peer->waitForStarted(5000));
    const QList<BusWindow> found = waitForWindow(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"));
    ASSERT_EQ(found.size(), 1);
    const QByteArray question = busFrame(5, 1, 3) + "abc";
    struct Held {
        int fd;
        QByteArray value;
    };
    std::vector<Held> held;
    const auto closeAll = qScopeGuard([&] {
        for (const Held& h : held)
            ::close(h.fd);
    });
    for (int n = 0; n <= BusEndpoint::kMaxPendingQuestions; ++n) {
        SCOPED_TRACE(n);
        const int fd = idleConnection(found[0].socketPath);
        ASSERT_GE(fd, 0);
        held.push_back({fd, {}});
        ASSERT_EQ(::send(fd, question.constData(), size_t(question.size()), MSG_NOSIGNAL), question.size());
        const QByteArray head = readUpTo(fd, 13, 10000);
        ASSERT_EQ(head.size(), 13);
        if (n == BusEndpoint::kMaxPendingQuestions) {
            EXPECT_EQ(head[4], 1) << "one question more than the window keeps waiting is refused";
            held.back().value.clear();
            break;
        }
        ASSERT_EQ(head[4], 2);
        held.back().value = readUpTo(fd, 16, 10000);
        ASSERT_EQ(held.back().value.size(), 16);
    }

    const BusResult r = SendBusMessage(found[0], WM_QV_RELOADBOARD, 1, 0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    for (int n = 0; n < BusEndpoint::kMaxPendingQuestions; ++n) {
        char c = 0;
        EXPECT_EQ(::recv(held[size_t(n)].fd, &c, 1, MSG_DONTWAIT), -1)
            << "question " << n << " was ended before the plain message was answered";
    }

    // The first held question confirmed now gets its answer; the others run out and are refused.
    const QByteArray self = QByteArray::number(qint64(::getpid())) + ':' + QByteArray::number(qint64(::getuid()));
    const QByteArray confirm = busFrame(6, 1, 16) + held[0].value;
    ASSERT_EQ(::send(held[0].fd, confirm.constData(), size_t(confirm.size()), MSG_NOSIGNAL), confirm.size());
    QByteArray head = readUpTo(held[0].fd, 13, 10000);
    ASSERT_EQ(head.size(), 13);
    EXPECT_EQ(head[4], 0);
    EXPECT_EQ(readUpTo(held[0].fd, qsizetype(uint8_t(head[5])), 10000), self + ":abc");
    for (int n = 1; n < BusEndpoint::kMaxPendingQuestions; ++n) {
        SCOPED_TRACE(n);
        head = readUpTo(held[size_t(n)].fd, 13, 10000);
        ASSERT_EQ(head.size(), 13);
        EXPECT_EQ(head[4], 1);
        EXPECT_EQ(readUpTo(held[size_t(n)].fd, 1, 10000), QByteArray()) << "the connection is closed";
    }
    ASSERT_TRUE(PostBusMessage(found[0], kQuit, 0, 0));
    ASSERT_TRUE(peer->waitForFinished(10000));
}
