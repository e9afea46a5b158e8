#include "platform/sys/Process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

HandedPipe::HandedPipe(const QByteArray& bytes)
{
    int fds[2];
    if (bytes.size() > kMaxBytes || ::pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Far below the pipe's capacity: written whole before the program starts, so that it finds
    // all of it and the end at once.
    const bool written = ::write(fds[1], bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fds[1]);
    if (written)
        fd_ = fds[0];
    else
        ::close(fds[0]);
}

HandedPipe::~HandedPipe()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::pair<QString, QString> HandedPipe::Variable() const { return {QLatin1String(kVariable), QString::number(fd_)}; }

void HandedPipe::KeepAcrossExec() const
{
    if (fd_ >= 0)
        ::fcntl(fd_, F_SETFD, 0);
}

int HandedPipe::Unread() const
{
    int n = 0;
    return fd_ >= 0 && ::ioctl(fd_, FIONREAD, &n) == 0 ? n : 0;
}

namespace {

// Starts the program detached (its own session, not this process's child once started), with
// the pipe let through its exec. Only calls safe after a fork run between the fork and the exec.
bool startDetachedKeeping(const QString& program, const QStringList& args, const ProcessVariables& variables,
                          const HandedPipe& handed, qint64* pidOut)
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
    const HandedPipe pipe(handed);
    return pipe.IsValid() && startDetachedKeeping(program, args, variables, pipe, pid);
}

QByteArray TakeHandedBytes()
{
    const QByteArray number = qgetenv(HandedPipe::kVariable);
    if (number.isEmpty())
        return {};
    qunsetenv(HandedPipe::kVariable);
    bool ok = false;
    const int fd = number.toInt(&ok);
    struct stat st {};
    if (!ok || fd < 0 || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return {};
    // Never waits: the starter wrote all and closed its end before this program started, so
    // a pipe someone still writes to is not a handing.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    QByteArray bytes;
    bool whole = false;
    char buf[HandedPipe::kMaxBytes + 1];
    while (bytes.size() <= HandedPipe::kMaxBytes) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        bytes.append(buf, got);
    }
    ::close(fd);
    ::explicit_bzero(buf, sizeof buf);
    if (!whole || bytes.size() > HandedPipe::kMaxBytes)
        return {};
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
