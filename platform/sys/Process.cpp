#include "platform/sys/Process.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace qv {

bool StartProcess(const QString& program, const QStringList& args, const QString& workDir, qint64* pid,
                  const ProcessVariables& variables)
{
    if (program.isEmpty())
        return false;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!variables.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : variables)
            if (!name.isEmpty())
                env.insert(name, value);
        p.setProcessEnvironment(env);
    }
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    return p.startDetached(pid);
}

namespace {

// Waits until fd has something to read (or its peer has closed) or boundMs have passed since the
// clock started; false at the bound.
bool readableBefore(int fd, const QElapsedTimer& clock, int boundMs)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::max<qint64>(0, boundMs - clock.elapsed())));
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

// A message of one part with room for its sender's credentials: sent, they tell the receiver this
// process; received (the receiver set SO_PASSCRED), the kernel vouches for the sender's.
class CredentialsMessage {
public:
    CredentialsMessage(void* data, size_t size) : part_{data, size}
    {
        m.msg_iov = &part_;
        m.msg_iovlen = 1;
        m.msg_control = control_;
        m.msg_controllen = sizeof control_;
    }
    CredentialsMessage(const CredentialsMessage&) = delete;
    CredentialsMessage& operator=(const CredentialsMessage&) = delete;

    // Carries this process's own credentials.
    void CarryOwn()
    {
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_CREDENTIALS;
        c->cmsg_len = CMSG_LEN(sizeof(ucred));
        const ucred self{::getpid(), ::getuid(), ::getgid()};
        std::memcpy(CMSG_DATA(c), &self, sizeof self);
    }
    // The sender's credentials of a received message, when it came with them.
    const ucred* Sender()
    {
        const ucred* sender = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len == CMSG_LEN(sizeof(ucred)))
                sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        return sender;
    }

    msghdr m{};

private:
    iovec part_;
    alignas(cmsghdr) char control_[CMSG_SPACE(sizeof(ucred))] = {};
};

} // namespace

struct HandOverSocket::Handing {
    ~Handing()
    {
        if (end >= 0)
            ::close(end);
        ::explicit_bzero(answerBytes, sizeof answerBytes);
    }
    // Waits for the ask of process pid and answers it (the handing's own thread).
    void answer(pid_t pid);

    int end = -1;                        // this process's end
    char answerBytes[kAnswerBytes] = {}; // the answer, whole
    int boundMs = kAskBoundMs;
    std::atomic<Outcome> outcome{Outcome::Waiting};
};

HandOverSocket::HandOverSocket(const QByteArray& bytes, int askBoundMs)
{
    int ends[2];
    if (bytes.size() > kMaxBytes || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    // The kernel tells the asker's process id with each ask.
    const int on = 1;
    if (::setsockopt(ends[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    handing_ = std::make_shared<Handing>();
    handing_->end = ends[0];
    handing_->answerBytes[0] = char(bytes.size() >> 8);
    handing_->answerBytes[1] = char(bytes.size() & 0xff);
    std::memcpy(handing_->answerBytes + 2, bytes.constData(), size_t(bytes.size()));
    handing_->boundMs = askBoundMs;
    programEnd_ = ends[1];
}

HandOverSocket::~HandOverSocket()
{
    if (programEnd_ >= 0)
        ::close(programEnd_);
}

bool HandOverSocket::IsValid() const { return handing_ != nullptr; }

std::pair<QString, QString> HandOverSocket::Variable() const
{
    return {QLatin1String(kVariable), QString::number(programEnd_)};
}

void HandOverSocket::KeepAcrossExec() const
{
    if (programEnd_ >= 0)
        ::fcntl(programEnd_, F_SETFD, 0);
}

HandOverSocket::Outcome HandOverSocket::Result() const
{
    return handing_ ? handing_->outcome.load() : Outcome::Unasked;
}

void HandOverSocket::AnswerAskOf(qint64 pid)
{
    if (!handing_ || programEnd_ < 0)
        return;
    ::close(programEnd_);
    programEnd_ = -1;
    // The thread shares the handing (Result() reads it here); its end and bytes go when it is done.
    const std::shared_ptr<Handing> handing = handing_;
    try {
        // Never waited for: the thread holds nothing of this process but the handing itself.
        std::thread([handing, pid] { handing->answer(pid_t(pid)); }).detach();
    } catch (...) {
        handing->outcome = Outcome::Unasked;
        ::close(handing->end);
        handing->end = -1;
    }
}

void HandOverSocket::Handing::answer(pid_t pid)
{
    Outcome result = Outcome::Unasked;
    QElapsedTimer clock;
    clock.start();
    if (readableBefore(end, clock, boundMs)) {
        char ask[8];
        CredentialsMessage m(ask, sizeof ask);
        ssize_t got;
        do
            got = ::recvmsg(end, &m.m, MSG_DONTWAIT);
        while (got < 0 && errno == EINTR);
        if (got > 0) {
            // The process this one started, of this user, with the ask and nothing more.
            const ucred* asker = m.Sender();
            const bool theProgram =
                got == 1 && ask[0] == kAsk && asker && asker->pid == pid && asker->uid == ::getuid();
            result = theProgram && ::send(end, answerBytes, sizeof answerBytes, MSG_NOSIGNAL) == kAnswerBytes
                         ? Outcome::Answered
                         : Outcome::Refused;
        }
    }
    // Stored before the close: whoever sees the end close sees the final result.
    ::explicit_bzero(answerBytes, sizeof answerBytes);
    outcome = result;
    ::close(end);
    end = -1;
}

namespace {

// Starts the program detached (its own session, not this process's child once started), with
// the program's end of the socket let through its exec. Only calls safe after a fork run between
// the fork and the exec.
bool startDetachedKeeping(const QString& program, const QStringList& args, const ProcessVariables& variables,
                          const HandOverSocket& handed, qint64* pidOut)
{
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable())
        return false;
    std::vector<QByteArray> argStore{QFile::encodeName(path)};
    for (const QString& a : args)
        argStore.push_back(a.toLocal8Bit());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables)
        if (!name.isEmpty())
            env.insert(name, value);
    const auto [name, value] = handed.Variable();
    env.insert(name, value);
    std::vector<QByteArray> envStore;
    for (const QString& e : env.toStringList())
        envStore.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The middle process reports the program's id, the program an exec that failed.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGPIPE, SIG_DFL);
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            handed.KeepAcrossExec();
            ::execve(argv[0], argv.data(), envp.data());
            const int why = errno;
            (void)!::write(report[1], &why, sizeof why);
            ::_exit(127);
        }
        (void)!::write(report[1], &child, sizeof child);
        ::_exit(child > 0 ? 0 : 1);
    }
    ::close(report[1]);
    if (middle < 0) {
        ::close(report[0]);
        return false;
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    pid_t child = -1;
    int why = 0;
    auto readAll = [&](void* to, size_t n) {
        ssize_t got;
        do
            got = ::read(report[0], to, n);
        while (got < 0 && errno == EINTR);
        return got == ssize_t(n);
    };
    // The exec closes the program's end of the report: nothing more comes when it started.
    const bool started = readAll(&child, sizeof child) && child > 0 && !readAll(&why, sizeof why);
    ::close(report[0]);
    if (started && pidOut)
        *pidOut = child;
    return started;
}

} // namespace

bool StartProcessHanding(const QString& program, const QStringList& args, const QByteArray& handed, qint64* pid,
                         const ProcessVariables& variables)
{
    HandOverSocket socket(handed);
    qint64 started = 0;
    if (!socket.IsValid() || !startDetachedKeeping(program, args, variables, socket, &started))
        return false;
    socket.AnswerAskOf(started);
    if (pid)
        *pid = started;
    return true;
}

QByteArray TakeHandedBytes()
{
    const QByteArray number = qgetenv(HandOverSocket::kVariable);
    if (number.isEmpty())
        return {};
    qunsetenv(HandOverSocket::kVariable);
    bool ok = false;
    const int fd = number.toInt(&ok);
    struct stat st {};
    int type = 0, domain = 0;
    socklen_t len = sizeof type, dlen = sizeof domain;
    if (!ok || fd < 0 || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM ||
        ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &dlen) != 0 || domain != AF_UNIX)
        return {};
    // Programs this one starts from now on never inherit it.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    // The ask, with this process's id for the starter to check.
    char ask = HandOverSocket::kAsk;
    CredentialsMessage m(&ask, 1);
    m.CarryOwn();
    ssize_t sent;
    do
        sent = ::sendmsg(fd, &m.m, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);

    // The answer up to the starter's close, briefly: a starter gone or refusing closes without one,
    // a stopped one never answers.
    char buf[HandOverSocket::kAnswerBytes + 1];
    size_t have = 0;
    bool whole = false;
    QElapsedTimer clock;
    clock.start();
    while (sent == 1 && have < sizeof buf && readableBefore(fd, clock, HandOverSocket::kAnswerBoundMs)) {
        const ssize_t got = ::recv(fd, buf + have, sizeof buf - have, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        have += size_t(got);
    }
    ::close(fd);
    // Only an answer of its one size, with a length a handing can have.
    QByteArray bytes;
    if (whole && have == size_t(HandOverSocket::kAnswerBytes)) {
        const int length = uint8_t(buf[0]) << 8 | uint8_t(buf[1]);
        if (length <= HandOverSocket::kMaxBytes)
            bytes = QByteArray(buf + 2, length);
    }
    ::explicit_bzero(buf, sizeof buf);
    return bytes;
}

bool IsWebUrl(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

namespace {

UrlOpenFailureHandler& failureHandler()
{
    static UrlOpenFailureHandler h;
    return h;
}

} // namespace

UrlOpenFailureHandler SetUrlOpenFailureHandler(UrlOpenFailureHandler handler)
{
    return std::exchange(failureHandler(), std::move(handler));
}

bool HasWebBrowser()
{
    if (!qEnvironmentVariable("BROWSER").trimmed().isEmpty())
        return true;
    for (const char* name : {"x-www-browser", "www-browser"})
        if (!QStandardPaths::findExecutable(QLatin1String(name)).isEmpty())
            return true;
    // A desktop's own choice of browser.
    return HasDesktopHandler(QStringLiteral("x-scheme-handler/https"));
}

bool HasDesktopHandler(const QString& type)
{
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty() || type.isEmpty())
        return false;
    QProcess p;
    p.start(mime, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
}

bool OpenUrl(const QUrl& url)
{
    if (!IsWebUrl(url))
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty() && HasWebBrowser() && StartProcess(opener, {url.toString(QUrl::FullyEncoded)}))
        return true;
    if (const UrlOpenFailureHandler h = failureHandler())
        h(url);
    return false;
}

} // namespace qv
