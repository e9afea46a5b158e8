#include "TestApp.h"

#include "platform/sys/Credentials.h"
#include "platform/sys/DataFolder.h"
#include "platform/sys/PrivateMemory.h"
#include "platform/sys/Process.h"
#include "platform/sys/Sound.h"
#include "platform/sys/TickCount.h"

#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/testsupport/HandOffIntruder.h"
#include "platform/testsupport/PeerAccess.h"

using namespace qv;

namespace {

// Waits (without a time limit hidden in the code under test) for a file a child writes.
QByteArray waitForFile(const QString& path)
{
    // Generous: a loaded machine may take seconds to start a shell.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        QFile f(path);
        if (f.exists() && f.open(QIODevice::ReadOnly)) {
            QByteArray all = f.readAll();
            if (all.endsWith('\n'))
                return all;
        }
        QThread::msleep(10);
    }
    return {};
}

// Waits (without running the event loop) until no sound counts as playing; false when one still
// does after ms.
bool soundEndsWithin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (SoundPlaying()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Sets an environment variable for one scope.
struct EnvGuard {
    QByteArray name, old;
    bool had;
    EnvGuard(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        qputenv(n, value);
    }
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

// An executable script standing in for a system program found on PATH.
bool writeScript(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

TEST(TickCount, IntervalsAcrossTheWrapAreMeasuredRight)
{
    struct Case {
        uint32_t start, now, elapsed;
    };
    const Case cases[] = {
        {100, 350, 250},
        {0xFFFFFFF0u, 0x10u, 0x20u},
        {0xFFFFFFFFu, 0u, 1u},
        {5u, 5u, 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TickElapsed(c.start, c.now), c.elapsed) << c.start << " " << c.now;

    // Put the real clock 10 ms before the wrap and wait across it.
    const uint32_t saved = tickCountOffset();
    setTickCountOffset(0);
    setTickCountOffset(0xFFFFFFFFu - GetTickCount() - 9);
    const uint32_t start = GetTickCount();
    EXPECT_GT(start, 0xFFFFFF00u);
    EXPECT_FALSE(TickPassed(start, 30));
    QThread::msleep(40);
    const uint32_t now = GetTickCount();
    EXPECT_LT(now, start); // wrapped
    EXPECT_GE(TickElapsed(start, now), 40u);
    EXPECT_LT(TickElapsed(start, now), 10000u);
    EXPECT_TRUE(TickPassed(start, 30));
    EXPECT_FALSE(TickPassed(start, 60000));
    setTickCountOffset(saved);
}

// A private process is out of its peers' reach for good (the bus no longer lifts it while the
// process asks something: IpcTest).
TEST(PrivateMemory, APrivateProcessIsOutOfItsPeersReach)
{
    const qint64 self = ::getpid();
    ASSERT_TRUE(testsupport::ReadableByPeers(self));
    ASSERT_TRUE(KeepMemoryPrivate());
    EXPECT_TRUE(MemoryPrivate());
    EXPECT_FALSE(testsupport::ReadableByPeers(self));
}

TEST(DataFolder, SettingFirstElseDataBesideTheProgram)
{
    test::app();
    QTemporaryDir tmp;
    EXPECT_EQ(DataFolder(tmp.path()), tmp.path() + "/");
    EXPECT_EQ(DataFolder(tmp.path() + "/"), tmp.path() + "/");

    // The folder beside the program is the programs' own and other tests read it at the same
    // time: it is made when missing, never removed here.
    const QString beside = QCoreApplication::applicationDirPath() + "/Data/";
    for (const QString& blank : {QString(), QStringLiteral("  ")}) {
        EXPECT_EQ(DataFolder(blank), beside);
        EXPECT_TRUE(QFileInfo(beside).isDir());
    }
}

TEST(Process, ArgumentsReachTheChildIntact)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath("args.txt");
    const QString tricky = QStringLiteral("a b; touch %1/injected \"q\" $HOME `x` 'y'").arg(tmp.path());
    // The child prints each argument on its own line, and its working folder.
    const QString script =
        QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"; pwd >> \"$OUT\"");
    EnvGuard env("OUT", out.toUtf8());
    qint64 pid = 0;
    ASSERT_TRUE(StartProcess("/bin/sh", {"-c", script, "sh", tricky, "", "two words"}, tmp.path(), &pid));
    EXPECT_GT(pid, 0);
    const QByteArray got = waitForFile(out);
    const QList<QByteArray> lines = got.split('\n');
    ASSERT_GE(lines.size(), 4) << got.constData();
    EXPECT_EQ(QString::fromUtf8(lines[0]), tricky);
    EXPECT_EQ(lines[1], QByteArray());
    EXPECT_EQ(lines[2], QByteArray("two words"));
    EXPECT_EQ(QFileInfo(QString::fromUtf8(lines[3])).canonicalFilePath(), QFileInfo(tmp.path()).canonicalFilePath());
    EXPECT_FALSE(QFile::exists(tmp.filePath("injected")));

    EXPECT_FALSE(StartProcess(tmp.filePath("no-such-program"), {}));
    EXPECT_FALSE(StartProcess(QString(), {}));
}

namespace {

// The sockets this process holds, by inode.
QStringList socketsOpen()
{
    QStringList out;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (const QString target = fd.symLinkTarget(); target.contains(QLatin1String("socket:")))
            out << target;
    out.sort();
    return out;
}

// Waits on a condition without a time limit hidden in the code under test.
bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Whether the other end of the socket fd has closed (nothing read from it).
bool peerClosed(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// Starts `sh -c script` with a channel handed as a starter hands it: the variable names fd, which
// goes through the exec; its stdin stays open for the test.
bool startHolding(QProcess& p, const QString& script, int fd)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(HandOverSocket::kVariable), QString::number(fd));
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([fd] {
        ::fcntl(fd, F_SETFD, 0);
        testsupport::WithoutTraceRight(); // as the user's programs run
    });
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    return p.waitForStarted(10000);
}

// The starter's answer to this process's ask for bytes, as it waits in the program's end once the
// starter has sent it and closed; queued receives how many bytes waited there (what any process
// learns of a socket through sock_diag).
QByteArray starterAnswer(const QByteArray& bytes, int* queued = nullptr)
{
    const auto handing = testsupport::HandToThisProcess(bytes);
    const int end = qgetenv(HandOverSocket::kVariable).toInt();
    qunsetenv(HandOverSocket::kVariable);
    QByteArray answer;
    // The kernel tells the starter this process as the writer.
    if (::write(end, &HandOverSocket::kAsk, 1) == 1 &&
        waitFor([&] { return handing->Result() != HandOverSocket::Outcome::Waiting; }) &&
        (!queued || ::ioctl(end, FIONREAD, queued) == 0)) {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(end, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            answer.append(buf, n);
    }
    ::close(end);
    return answer;
}

// What the started program's side takes from an answer as it comes, its starter's end closed after it.
QByteArray takenFrom(const QByteArray& answer)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return "(no socket pair)";
    QByteArray taken = "(not written)";
    if (::write(ends[0], answer.constData(), size_t(answer.size())) == answer.size() &&
        ::shutdown(ends[0], SHUT_WR) == 0) {
        qputenv(HandOverSocket::kVariable, QByteArray::number(ends[1]));
        taken = TakeHandedBytes();
    } else {
        ::close(ends[1]);
    }
    ::close(ends[0]);
    return taken;
}

} // namespace

// Bytes handed to a started program reach it once when it asks on the socket its variable names,
// and are nowhere its peers can read: not on its command line, not in its environment; the
// starter keeps no end once it answered. (A shell's write on the socket asks as its process: the
// kernel tells the starter the writer's id.)
TEST(Process, HandedBytesReachTheStartedProgramOnly)
{
    QTemporaryDir tmp;
    const QByteArray secret = "demo:Pw4xZ9";
    // Each part in a file of its own: a variable's value may hold line breaks (an exported shell
    // function does), so the environment is read whole, never split by lines.
    const QString script = QStringLiteral(
        "printf '?' >&\"$QV_HANDED_FD\"; cat <&\"$QV_HANDED_FD\" > \"$1/got\"; "
        "cat <&\"$QV_HANDED_FD\" > \"$1/again\"; cat /proc/$$/cmdline > \"$1/cmdline\"; "
        "cat /proc/$$/environ > \"$1/environ\"; echo done > \"$1/out\"");
    const QStringList socketsBefore = socketsOpen();
    qint64 pid = 0;
    ASSERT_TRUE(StartProcessHanding("/bin/sh", {"-c", script, "sh", tmp.path()}, secret, &pid, {{"EXTRA", "1"}}));
    EXPECT_GT(pid, 0);
    ASSERT_EQ(waitForFile(tmp.filePath("out")), "done\n");
    EXPECT_EQ(socketsOpen(), socketsBefore) << "the starter keeps no end";
    auto part = [&](const char* name) {
        QFile f(tmp.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    EXPECT_EQ(takenFrom(part("got")), secret);
    EXPECT_EQ(part("again"), QByteArray()) << "sent once";
    EXPECT_FALSE(part("cmdline").contains(secret));
    const QList<QByteArray> environ = part("environ").split('\0');
    EXPECT_FALSE(part("environ").contains(secret));
    EXPECT_TRUE(environ.contains("EXTRA=1")) << "the variables asked for";

    EXPECT_FALSE(StartProcessHanding(tmp.filePath("no-such-program"), {}, secret));
    EXPECT_FALSE(StartProcessHanding("/bin/true", {}, QByteArray(HandOverSocket::kMaxBytes + 1, 'x')))
        << "too much to hand";
    EXPECT_EQ(socketsOpen(), socketsBefore);
}

// The starter answers the ask of the process it started only, and only within the bound; a program
// that never asks gets nothing but the close at the bound and starts all the same. The program waits
// for the answer briefly: a stopped starter (any process of the user may stop it) holds its start a
// few seconds, not the starter's whole bound.
TEST(Process, TheStarterAnswersOnlyItsProgramsAskInTime)
{
    const QByteArray secret = "demo:Pw4xZ9";
    const QStringList socketsBefore = socketsOpen();
    using Outcome = HandOverSocket::Outcome;
    enum Starter { Answering, Gone, Stopped };
    const struct {
        const char* what;
        qint64 asker; // the process the starter started (this one asks)
        int boundMs;
        Starter starter;
        bool askAfterBound;
        QByteArray taken;
        Outcome outcome;
    } cases[] = {
        {"the started program asks", ::getpid(), HandOverSocket::kAskBoundMs, Answering, false, secret,
         Outcome::Answered},
        {"another process holding its end asks",
         ::getppid(),
         HandOverSocket::kAskBoundMs,
         Answering,
         false,
         {},
         Outcome::Refused},
        {"the ask comes after the bound", ::getpid(), 50, Answering, true, {}, Outcome::Unasked},
        {"the starter is gone", ::getpid(), HandOverSocket::kAskBoundMs, Gone, false, {}, Outcome::Unasked},
        {"the starter is stopped", ::getpid(), HandOverSocket::kAskBoundMs, Stopped, false, {}, Outcome::Waiting},
    };
    for (const auto& c : cases) {
        std::unique_ptr<HandOverSocket> handing;
        if (c.starter == Answering) {
            handing = testsupport::HandToThisProcess(secret, c.asker, c.boundMs);
            ASSERT_TRUE(handing->IsValid());
        } else {
            // Its end stays unanswered: closed with the starter, or held by a starter that never runs.
            handing = std::make_unique<HandOverSocket>(secret);
            qputenv(HandOverSocket::kVariable,
                    QByteArray::number(::fcntl(handing->Variable().second.toInt(), F_DUPFD_CLOEXEC, 0)));
            if (c.starter == Gone)
                handing.reset();
        }
        if (c.askAfterBound) {
            // The ask comes once the starter's end has closed, not merely once it gave up.
            ASSERT_TRUE(waitFor([] { return peerClosed(qgetenv(HandOverSocket::kVariable).toInt()); })) << c.what;
        }
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(TakeHandedBytes(), c.taken) << c.what;
        EXPECT_LT(t.elapsed(), HandOverSocket::kAskBoundMs / 2) << c.what << ": answered or given up long before";
        if (c.starter == Stopped) {
            EXPECT_GE(t.elapsed(), HandOverSocket::kAnswerBoundMs) << c.what << ": a late answer waited for";
        }
        if (handing) {
            if (c.outcome != Outcome::Waiting) {
                ASSERT_TRUE(waitFor([&] { return handing->Result() != Outcome::Waiting; })) << c.what;
            }
            EXPECT_EQ(handing->Result(), c.outcome) << c.what;
        }
        handing.reset();
        EXPECT_FALSE(qEnvironmentVariableIsSet(HandOverSocket::kVariable)) << c.what;
        EXPECT_TRUE(waitFor([&] { return socketsOpen() == socketsBefore; })) << c.what << ": no end left";
    }

    // A program that never asks: the starter closes at the bound, the program reads its end's close.
    const auto handing = std::make_unique<HandOverSocket>(secret, 100);
    QProcess p;
    ASSERT_TRUE(
        startHolding(p, QStringLiteral("cat <&\"$QV_HANDED_FD\"; echo end"), handing->Variable().second.toInt()));
    handing->AnswerAskOf(p.processId());
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.readAllStandardOutput(), "end\n") << "nothing but the close";
    // Read at once: whoever saw the close sees the final result.
    EXPECT_EQ(handing->Result(), Outcome::Unasked) << "the result as the close was seen";
    EXPECT_TRUE(waitFor([&] { return socketsOpen() == socketsBefore; })) << "no end left";
}

// An intruder of the same user, watching from the program's first moment, copies a pipe handed the
// old way out of /proc/<pid>/fd while the program still starts, and the program sees nothing
// amiss; from the socket it gets nothing, before the ask nor while the program asks and reads.
TEST(Process, AnIntruderCopiesAPipeHandingButGetsNothingFromTheSocket)
{
    const QByteArray secret = "demo:Pw4xZ9";
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "socket");
        testsupport::HandOffIntruder intruder(secret);
        std::unique_ptr<HandOverSocket> socket;
        int fds[2] = {-1, -1};
        int handed;
        if (pipe) {
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            ASSERT_EQ(::write(fds[1], secret.constData(), size_t(secret.size())), secret.size());
            ::close(fds[1]);
            handed = fds[0];
        } else {
            socket = std::make_unique<HandOverSocket>(secret);
            handed = socket->Variable().second.toInt();
        }
        // It reads what it was handed once the test says so.
        QProcess p;
        ASSERT_TRUE(
            startHolding(p,
                         pipe ? QStringLiteral("read go; cat <&\"$QV_HANDED_FD\"")
                              : QStringLiteral("read go; printf '?' >&\"$QV_HANDED_FD\"; cat <&\"$QV_HANDED_FD\""),
                         handed));
        const qint64 pid = p.processId();
        if (pipe)
            ::close(fds[0]);
        else
            socket->AnswerAskOf(pid);
        ASSERT_TRUE(waitFor([&] { return intruder.HasReached(pid); })) << "the intruder found it";
        if (pipe) {
            EXPECT_TRUE(waitFor([&] { return intruder.TakenFromHanding(pid) == secret; }));
        }
        p.write("go\n");
        ASSERT_TRUE(p.waitForFinished(30000));
        const QByteArray got = p.readAllStandardOutput();
        EXPECT_EQ(pipe ? got : takenFrom(got), secret) << "the program got it";
        intruder.Stop();
        EXPECT_EQ(intruder.TakenFromHanding(pid), pipe ? secret : QByteArray());
    }
}

// Whatever waits in the program's end can be seen from outside by its size (sock_diag gives any
// process every Unix socket's queue length): the starter's answer is one size, a short login's as the
// longest's, and the program takes each back whole.
TEST(Process, TheAnswersSizeTellsNothingOfTheBytes)
{
    const QList<QByteArray> handed{"d:p", "demo:Pw4xZ9", QByteArray(HandOverSocket::kMaxBytes, 'x')};
    int firstQueued = -1;
    for (const QByteArray& bytes : handed) {
        int queued = -1;
        const QByteArray answer = starterAnswer(bytes, &queued);
        if (firstQueued < 0)
            firstQueued = queued;
        EXPECT_GT(queued, 0) << bytes.size();
        EXPECT_EQ(queued, firstQueued) << bytes.size() << " bytes handed";
        EXPECT_EQ(takenFrom(answer), bytes) << bytes.size();
    }
}

// The started program's side takes a whole answer of the starter's one size, with a length a handing
// can have, on a Unix stream socket only, once.
TEST(Process, OnlyAWholeHandingIsTaken)
{
    QTemporaryDir tmp;
    QFile plain(tmp.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::ReadWrite));
    plain.write("demo:Pw4xZ9");
    plain.flush();
    plain.seek(0);
    const QByteArray handing = starterAnswer("demo:Pw4xZ9"),
                     longest = starterAnswer(QByteArray(HandOverSocket::kMaxBytes, 'x'));
    ASSERT_FALSE(handing.isEmpty());
    // The length at the answer's front (high byte first) one more than a handing holds.
    QByteArray beyond = longest;
    beyond[0] = char((HandOverSocket::kMaxBytes + 1) >> 8);
    beyond[1] = char((HandOverSocket::kMaxBytes + 1) & 0xff);
    enum Channel { None, StreamSocket, DatagramSocket, Pipe };
    const struct {
        const char* what;
        QByteArray bytes; // what the starter's side sends (its end closed after it)
        Channel channel;
        QByteArray variable; // empty: the channel's number
        QByteArray taken;
    } cases[] = {
        {"a handing", handing, StreamSocket, {}, "demo:Pw4xZ9"},
        {"the longest handing", longest, StreamSocket, {}, QByteArray(HandOverSocket::kMaxBytes, 'x')},
        {"an answer short of its size", handing.chopped(1), StreamSocket, {}, {}},
        {"an answer with a byte more", handing + 'x', StreamSocket, {}, {}},
        {"a length beyond a handing", beyond, StreamSocket, {}, {}},
        {"the bytes alone", "demo:Pw4xZ9", StreamSocket, {}, {}},
        {"nothing handed", {}, None, "-", {}},
        {"a pipe, the channel a peer can reopen", handing, Pipe, {}, {}},
        {"a datagram socket", handing, DatagramSocket, {}, {}},
        {"not a socket", {}, None, QByteArray::number(plain.handle()), {}},
        {"not a number", {}, None, "x", {}},
    };
    for (const auto& c : cases) {
        int fds[2] = {-1, -1};
        if (c.channel == Pipe) {
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        } else if (c.channel != None) {
            const int type = c.channel == StreamSocket ? SOCK_STREAM : SOCK_DGRAM;
            ASSERT_EQ(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds), 0);
        }
        const int programEnd = c.channel == Pipe ? fds[0] : fds[1], starterEnd = c.channel == Pipe ? fds[1] : fds[0];
        if (c.channel != None) {
            // The answer, then the end of it (the starter's end stays open to the ask).
            ASSERT_EQ(::write(starterEnd, c.bytes.constData(), size_t(c.bytes.size())), c.bytes.size());
            if (c.channel == Pipe)
                ::close(starterEnd);
            else
                ::shutdown(starterEnd, SHUT_WR);
        }
        if (c.variable == "-")
            qunsetenv(HandOverSocket::kVariable);
        else
            qputenv(HandOverSocket::kVariable, c.variable.isEmpty() ? QByteArray::number(programEnd) : c.variable);
        EXPECT_EQ(TakeHandedBytes(), c.taken) << c.what;
        EXPECT_FALSE(qEnvironmentVariableIsSet(HandOverSocket::kVariable)) << c.what;
        EXPECT_EQ(TakeHandedBytes(), QByteArray()) << c.what << ": once";
        if (c.channel == StreamSocket) {
            EXPECT_EQ(::fcntl(programEnd, F_GETFD), -1) << c.what << ": the socket is closed";
        } else if (c.channel != None) {
            ::close(programEnd);
        }
        if (c.channel != None && c.channel != Pipe)
            ::close(starterEnd);
    }
    EXPECT_EQ(plain.readAll(), "demo:Pw4xZ9") << "a file named by mistake is left as it was";
}

TEST(Process, OnlyWebAddressesAreOpened)
{
    for (const char* ok : {"http://example.com/", "https://example.com/a?b=c", "HTTPS://example.com"})
        EXPECT_TRUE(IsWebUrl(QUrl(QString::fromLatin1(ok)))) << ok;
    for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/",
                            "mailto:a@example.com", "example.com/page", "/usr/bin/xterm", "http:///nohost"}) {
        EXPECT_FALSE(IsWebUrl(QUrl(QString::fromLatin1(bad)))) << bad;
        EXPECT_FALSE(OpenUrl(QUrl(QString::fromLatin1(bad)))) << bad;
    }

    // The opener gets the address as its single argument.
    QTemporaryDir tmp;
    const QString out = tmp.filePath("opened.txt");
    ASSERT_TRUE(writeScript(tmp.filePath("xdg-open"),
                            QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '%1'\n").arg(out).toUtf8()));
    // The system's browser the opener falls back on.
    ASSERT_TRUE(writeScript(tmp.filePath("x-www-browser"), QByteArray("#!/bin/sh\n")));
    EnvGuard path("PATH", tmp.path().toUtf8());
    EnvGuard noBrowser("BROWSER", QByteArray());
    ASSERT_TRUE(OpenUrl(QUrl("https://example.com/a b;c")));
    EXPECT_EQ(waitForFile(out), QByteArray("1|https://example.com/a%20b;c\n"));
}

TEST(Process, AWebAddressWithoutABrowserIsReported)
{
    QStringList failed;
    const UrlOpenFailureHandler before = SetUrlOpenFailureHandler([&](const QUrl& u) { failed << u.toString(); });
    QTemporaryDir tmp;
    {
        EnvGuard noBrowser("BROWSER", QByteArray());
        // No opener on PATH: the handler hears of the address; refused schemes are not reported.
        EnvGuard path("PATH", tmp.path().toUtf8());
        EXPECT_FALSE(OpenUrl(QUrl("https://example.com/help.html")));
        EXPECT_FALSE(OpenUrl(QUrl("file:///etc/passwd")));
    }
    EXPECT_EQ(failed, QStringList{QStringLiteral("https://example.com/help.html")});
    // An opener that cannot be run counts as none.
    QFile opener(tmp.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/no/such/interpreter\n");
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner); // not executable: findExecutable skips it
    {
        EnvGuard path("PATH", tmp.path().toUtf8());
        EXPECT_FALSE(OpenUrl(QUrl("http://127.0.0.1/x")));
    }
    EXPECT_EQ(failed.size(), 2);
    // An opener but no browser for it to start (xdg-open would fail quietly).
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
    opener.write("#!/bin/sh\nexit 3\n");
    opener.close();
    {
        EnvGuard path("PATH", tmp.path().toUtf8());
        EnvGuard noBrowser("BROWSER", QByteArray());
        EXPECT_FALSE(HasWebBrowser());
        EXPECT_FALSE(OpenUrl(QUrl("http://127.0.0.1/y")));
    }
    EXPECT_EQ(failed.size(), 3);
    SetUrlOpenFailureHandler(before);
}

TEST(Sound, PlayerGetsTheFileOrNothingHappens)
{
    QTemporaryDir tmp;
    const QString wav = tmp.filePath("alarm sound.wav");
    QFile(wav).open(QIODevice::WriteOnly);
    const QString out = tmp.filePath("played.txt");

    // No player on PATH: false, quietly.
    {
        EnvGuard path("PATH", tmp.path().toUtf8());
        EXPECT_FALSE(PlaySoundFile(wav));
    }
    // A player that takes its time: the call returns at once with the player started.
    ASSERT_TRUE(writeScript(
        tmp.filePath("aplay"),
        QStringLiteral("#!/bin/sh\n/bin/sleep 1\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > '%1'\necho >> '%1'\n")
            .arg(out)
            .toUtf8()));
    EnvGuard path("PATH", tmp.path().toUtf8());
    EXPECT_FALSE(PlaySoundFile(tmp.filePath("missing.wav")));
    EXPECT_FALSE(PlaySoundFile(QString()));
    ASSERT_TRUE(PlaySoundFile(wav));
    EXPECT_FALSE(QFile::exists(out)); // still playing: the caller did not wait
    EXPECT_EQ(waitForFile(out), ("-q|" + wav + "|\n").toUtf8());
    // The case leaves no sound playing behind (with an application, the player is its child).
    EXPECT_TRUE(soundEndsWithin(10000));
}

// A sound that has come to its end no longer counts as playing, even before the event loop has
// run again (an alarm asks at once whether the last sound is over).
TEST(Sound, ASoundThatHasEndedIsNoLongerPlaying)
{
    test::app();
    QTemporaryDir tmp;
    const QString wav = tmp.filePath("short.wav");
    QFile(wav).open(QIODevice::WriteOnly);
    const QString done = tmp.filePath("done.txt");
    ASSERT_TRUE(
        writeScript(tmp.filePath("paplay"), QStringLiteral("#!/bin/sh\necho played > '%1'\n").arg(done).toUtf8()));
    EnvGuard path("PATH", tmp.path().toUtf8());
    ASSERT_TRUE(soundEndsWithin(10000)) << "a sound of an earlier case still plays";
    ASSERT_TRUE(PlaySoundFile(wav));
    ASSERT_EQ(waitForFile(done), QByteArray("played\n"));
    EXPECT_TRUE(soundEndsWithin(10000));
}

TEST(Sound, StopEndsThePlayersStillPlaying)
{
    test::app();
    QTemporaryDir tmp;
    const QString wav = tmp.filePath("alarm.wav");
    QFile(wav).open(QIODevice::WriteOnly);
    // A long sound: the player notes its process id and plays for a minute.
    const QString pids = tmp.filePath("pids.txt");
    ASSERT_TRUE(writeScript(tmp.filePath("paplay"),
                            QStringLiteral("#!/bin/sh\necho $$ >> '%1'\nexec /bin/sleep 60\n").arg(pids).toUtf8()));
    EnvGuard path("PATH", tmp.path().toUtf8());
    EXPECT_FALSE(SoundPlaying());
    ASSERT_TRUE(PlaySoundFile(wav));
    ASSERT_TRUE(PlaySoundFile(wav)); // a second sound over the first
    EXPECT_TRUE(SoundPlaying());
    QByteArray started;
    for (int i = 0; i < 500 && started.count('\n') < 2; ++i) {
        started = waitForFile(pids);
        QThread::msleep(10);
    }
    const QList<QByteArray> ids = started.trimmed().split('\n');
    ASSERT_EQ(ids.size(), 2);
    StopSound();
    QElapsedTimer t;
    t.start();
    while (SoundPlaying() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(SoundPlaying());
    for (const QByteArray& id : ids)
        EXPECT_NE(::kill(pid_t(id.toInt()), 0), 0) << id.constData() << " still runs";
    StopSound(); // nothing playing: nothing to do
}

TEST(Credentials, ASessionBusIsLookedForWhereLibdbusFindsIt)
{
    QTemporaryDir runtime;
    EnvGuard r("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        EnvGuard a("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere");
        EXPECT_TRUE(Credentials::sessionBusMayExist()) << "named in the environment";
    }
    EnvGuard a("DBUS_SESSION_BUS_ADDRESS", "");
    EXPECT_FALSE(Credentials::sessionBusMayExist()) << "neither named nor in the runtime folder";
    QFile bus(runtime.path() + QStringLiteral("/bus"));
    ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
    bus.close();
    EXPECT_TRUE(Credentials::sessionBusMayExist()) << "at its standard place";
}

TEST(Credentials, SecretGoesToTheKeyringOrNowhere)
{
    test::app();
    QTemporaryDir home;
    EnvGuard h("HOME", home.path().toUtf8());
    EnvGuard c("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    EnvGuard d("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    const QString service = QStringLiteral("qv-platform-test");
    const QString account = QStringLiteral("user1");
    const QString secret = QStringLiteral("s3cret-Pa55-%1").arg(QCoreApplication::applicationPid());

    const CredentialResult stored = Credentials::store(service, account, secret);
    if (stored.ok()) {
        const CredentialResult back = Credentials::read(service, account);
        EXPECT_TRUE(back.ok());
        EXPECT_EQ(back.secret, secret);
        EXPECT_TRUE(Credentials::remove(service, account).ok());
        EXPECT_EQ(Credentials::read(service, account).status, CredentialStatus::NotFound);
    } else {
        // No session bus here means no keyring at all.
        if (!Credentials::sessionBusMayExist() || !QDBusConnection::sessionBus().isConnected()) {
            EXPECT_EQ(stored.status, CredentialStatus::NoKeyring) << stored.message.toStdString();
        }
        EXPECT_NE(stored.status, CredentialStatus::NotFound);
        EXPECT_FALSE(Credentials::read(service, account).ok());
    }
    // Either way no file under the home folder holds the secret.
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(secret.toUtf8())) << f.fileName().toStdString();
    }
}
