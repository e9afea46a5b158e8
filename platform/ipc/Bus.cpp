#include "platform/ipc/Bus.h"

#include "platform/files/CheckedWriter.h"
#include "platform/forms/Placement.h"
#include "platform/ipc/Messages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>

#include <QByteArray>
#include <QHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMutex>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QSocketNotifier>
#include <QApplication>
#include <QWidget>

namespace qv {

namespace {

// Frames are fixed-size: a request of 25 bytes, a reply of 13 bytes, integers little-endian. A
// question carries its argument's length in the request's first parameter and the argument after
// it; its reply's result is the answer's length (status 0) and the answer follows, or status 1
// says the window refused.
constexpr char kReqMagic[4] = {'Q', 'V', 'B', '1'};
constexpr char kRepMagic[4] = {'Q', 'V', 'R', '1'};
constexpr int kReqSize = 25;
constexpr int kRepSize = 13;

// A question is answered in two steps: the window replies with status 2 and a one-time value
// (the reply's result is its length), the asker sends it back in a confirm frame (its first
// parameter the value's length), and only then comes the answer or the refusal.
enum FrameType : uint8_t { kSend = 1, kPost = 2, kFront = 3, kFrontRestore = 4, kQuery = 5, kConfirm = 6 };
constexpr char kRefused = 1;
constexpr char kChallenge = 2;
constexpr int kNonceSize = 16;

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

void putLe(QByteArray& b, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
uint64_t getLe(const char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(uint8_t(p[i])) << (8 * i);
    return v;
}

QByteArray refusal()
{
    QByteArray rep(kRepMagic, 4);
    rep.append(kRefused);
    putLe(rep, 0, 8);
    return rep;
}

QByteArray requestFrame(uint8_t type, uint32_t msg, int64_t w, int64_t l)
{
    QByteArray b(kReqMagic, 4);
    b.append(char(type));
    putLe(b, msg, 4);
    putLe(b, uint64_t(w), 8);
    putLe(b, uint64_t(l), 8);
    return b;
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A handle on the process that connected: its id cannot pass to another process while the handle
// is held. SO_PEERPIDFD names the connecting process itself (none when it has ended); systems
// without it open the process by its id. -1 when neither works.
int peerProcessHandle(int fd, qint64 pid)
{
    int pidfd = -1;
    socklen_t len = sizeof pidfd;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &len) == 0 && len == sizeof pidfd && pidfd >= 0)
        return pidfd;
    if (errno != ENOPROTOOPT)
        return -1;
    return pid > 0 ? int(::syscall(SYS_pidfd_open, pid_t(pid), 0)) : -1;
}

bool processEnded(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
}

bool sendRaw(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

enum class Pieces { More, Done, Failed };

// Reads what has arrived of n bytes written by process pid (the sender's credentials come with
// each piece) without waiting; Failed on a piece of any other process or the end of the
// connection.
Pieces readFromProcess(int fd, qint64 pid, qsizetype n, QByteArray& out)
{
    while (out.size() < n) {
        char buf[64];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{buf, size_t(std::min<qsizetype>(qsizetype(sizeof buf), n - out.size()))};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Pieces::More;
        if (got <= 0 || (msg.msg_flags & MSG_CTRUNC))
            return Pieces::Failed;
        bool fromPid = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred cred{};
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                fromPid = qint64(cred.pid) == pid && cred.uid == ::getuid();
            }
        if (!fromPid)
            return Pieces::Failed;
        out.append(buf, got);
    }
    return Pieces::Done;
}

// Connects to a window's socket after checking the file and the listening process.
bool connectTo(QLocalSocket& s, const BusWindow& to, int timeoutMs, QString* error)
{
    QString why;
    if (!CheckBusSocket(to.socketPath, ::getuid(), &why)) {
        if (error)
            *error = why;
        return false;
    }
    s.connectToServer(to.socketPath);
    if (!s.waitForConnected(timeoutMs)) {
        if (error)
            *error = QStringLiteral("cannot connect to %1: %2").arg(to.socketPath, s.errorString());
        return false;
    }
    if (PeerUid(int(s.socketDescriptor())) != long(::getuid())) {
        s.abort();
        if (error)
            *error = QStringLiteral("the window %1 belongs to another user").arg(to.id);
        return false;
    }
    return true;
}

bool writeAll(QLocalSocket& s, const QByteArray& data, int timeoutMs, QString* error)
{
    s.write(data);
    QDeadlineTimer dl(timeoutMs);
    while (s.bytesToWrite() > 0) {
        if (!s.waitForBytesWritten(int(dl.remainingTime())) || dl.hasExpired()) {
            if (s.bytesToWrite() == 0)
                break;
            if (error)
                *error = QStringLiteral("cannot write to the window: %1").arg(s.errorString());
            return false;
        }
    }
    return true;
}

std::atomic<int> g_serial{0};

// Endpoints of this process by id: a message to one of our own windows is handed over directly,
// as the window system calls the window procedure for a message sent within the program.
QMutex g_localMutex;
QHash<QString, QPointer<BusEndpoint>> g_local;

QPointer<BusEndpoint> localEndpoint(const BusWindow& to)
{
    if (to.pid != qint64(::getpid()))
        return {};
    QMutexLocker lock(&g_localMutex);
    return g_local.value(to.id);
}

// Runs fn on the endpoint's thread and waits for it.
template <class F>
bool onEndpointThread(BusEndpoint* ep, F&& fn)
{
    if (QThread::currentThread() == ep->thread()) {
        fn();
        return true;
    }
    return QMetaObject::invokeMethod(ep, std::forward<F>(fn), Qt::BlockingQueuedConnection);
}

} // namespace

bool CheckBusFolder(const QString& path, uid_t uid, QString* why)
{
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    auto refuse = [&](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (::lstat(p.constData(), &st) != 0)
        return refuse(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISLNK(st.st_mode))
        return refuse(QStringLiteral("%1 is a link, not a folder").arg(path));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("%1 is not a folder").arg(path));
    if (st.st_uid != uid)
        return refuse(QStringLiteral("%1 belongs to another user (uid %2)").arg(path).arg(st.st_uid));
    if ((st.st_mode & 0777) != 0700)
        return refuse(
            QStringLiteral("%1 has mode %2, not 700").arg(path).arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    return true;
}

bool CheckBusSocket(const QString& path, uid_t uid, QString* why)
{
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (::lstat(p.constData(), &st) != 0) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        if (why)
            *why = QStringLiteral("%1 is a link").arg(path);
        return false;
    }
    if (st.st_uid != uid) {
        if (why)
            *why = QStringLiteral("%1 belongs to another user").arg(path);
        return false;
    }
    return true;
}

long PeerUid(int fd) { return PeerOf(fd).uid; }

BusPeer PeerOf(int fd)
{
    BusPeer peer;
    if (fd < 0)
        return peer;
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return peer;
    peer.uid = long(cred.uid);
    peer.pid = qint64(cred.pid);
    return peer;
}

QString BusDir(QString* error)
{
    QString path = qEnvironmentVariable("QV_BUS_DIR");
    if (path.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && CheckBusFolder(runtime, ::getuid()))
            path = runtime + QStringLiteral("/quorvel-bus");
        else
            path = QStringLiteral("/tmp/quorvel-%1").arg(::getuid());
    }
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) == 0) {
        // The umask may have taken bits away; a folder made here is exactly 0700.
        ::chmod(p.constData(), 0700);
    } else if (errno != EEXIST) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // A folder found in place is used only when it is this user's own and closed to others:
    // under /tmp another local user could have made it first.
    QString why;
    if (!CheckBusFolder(path, ::getuid(), &why)) {
        if (error)
            *error = why;
        return {};
    }
    return path;
}

QList<BusWindow> FindWindows(const QString& className, const QString& captionPart)
{
    QList<BusWindow> out;
    const QString dir = BusDir();
    if (dir.isEmpty())
        return out;
    const uid_t uid = ::getuid();
    const QStringList infos = QDir(dir).entryList({QStringLiteral("*.info")}, QDir::Files | QDir::System, QDir::Name);
    for (const QString& name : infos) {
        const QString infoPath = dir + '/' + name;
        if (!CheckBusSocket(infoPath, uid))
            continue;
        QFile f(infoPath);
        if (f.size() > kMaxBusInfoSize || !f.open(QIODevice::ReadOnly))
            continue;
        const std::optional<BusWindow> found = ParseBusInfo(dir, name, f.read(kMaxBusInfoSize));
        f.close();
        if (!found)
            continue;
        const BusWindow& w = *found;
        if (!processAlive(w.pid)) {
            // Left behind by a program that ended without unregistering.
            QFile::remove(infoPath);
            QFile::remove(w.socketPath);
            continue;
        }
        if (!className.isEmpty() && w.className != className)
            continue;
        if (!captionPart.isEmpty() && !w.caption.contains(captionPart, Qt::CaseSensitive))
            continue;
        out.append(w);
    }
    return out;
}

BusResult SendBusMessage(const BusWindow& to, uint32_t msg, int64_t wParam, int64_t lParam, int timeoutMs)
{
    BusResult r;
    if (QPointer<BusEndpoint> ep = localEndpoint(to)) {
        r.ok = onEndpointThread(ep, [&] {
            if (ep)
                r.result = ep->Deliver(msg, wParam, lParam);
        });
        if (!r.ok)
            r.error = QStringLiteral("the window's thread does not answer");
        return r;
    }
    QDeadlineTimer dl(timeoutMs);
    QLocalSocket s;
    if (!connectTo(s, to, timeoutMs, &r.error))
        return r;
    if (!writeAll(s, requestFrame(kSend, msg, wParam, lParam), int(dl.remainingTime()), &r.error))
        return r;
    QByteArray reply;
    while (reply.size() < kRepSize) {
        const int left = dl.isForever() ? -1 : int(qMax<qint64>(0, dl.remainingTime()));
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(left)) {
            r.error = dl.hasExpired() ? QStringLiteral("no answer from the window within %1 ms").arg(timeoutMs)
                                      : QStringLiteral("the window closed the connection");
            return r;
        }
        reply += s.read(kRepSize - reply.size());
    }
    if (std::memcmp(reply.constData(), kRepMagic, 4) != 0 || reply[4] != 0) {
        r.error = QStringLiteral("malformed answer from the window");
        return r;
    }
    r.ok = true;
    r.result = int64_t(getLe(reply.constData() + 5, 8));
    s.disconnectFromServer();
    return r;
}

int SendToWindows(const QString& className, const QString& captionPart, uint32_t msg, int64_t wParam, int64_t lParam,
                  int timeoutMs)
{
    int answered = 0;
    for (const BusWindow& w : FindWindows(className, captionPart))
        if (SendBusMessage(w, msg, wParam, lParam, timeoutMs).ok)
            ++answered;
    return answered;
}

bool PostBusMessage(const BusWindow& to, uint32_t msg, int64_t wParam, int64_t lParam, QString* error)
{
    if (QPointer<BusEndpoint> ep = localEndpoint(to)) {
        QMetaObject::invokeMethod(
            ep,
            [ep, msg, wParam, lParam] {
                if (ep)
                    ep->Deliver(msg, wParam, lParam);
            },
            Qt::QueuedConnection);
        return true;
    }
    QLocalSocket s;
    if (!connectTo(s, to, 5000, error))
        return false;
    if (!writeAll(s, requestFrame(kPost, msg, wParam, lParam), 5000, error))
        return false;
    s.disconnectFromServer();
    return true;
}

bool BringWindowToFront(const BusWindow& to, bool restore, QString* error)
{
    if (QPointer<BusEndpoint> ep = localEndpoint(to)) {
        QMetaObject::invokeMethod(
            ep,
            [ep, restore] {
                if (ep)
                    ep->Activate(restore);
            },
            Qt::QueuedConnection);
        return true;
    }
    QLocalSocket s;
    if (!connectTo(s, to, 5000, error))
        return false;
    if (!writeAll(s, requestFrame(restore ? kFrontRestore : kFront, 0, 0, 0), 5000, error))
        return false;
    s.disconnectFromServer();
    return true;
}

std::optional<QRect> WindowPlaceOf(const BusWindow& w, int timeoutMs)
{
    const std::optional<QByteArray> a = QueryBusWindow(w, BusEndpoint::kQueryWindowPlace, {}, timeoutMs);
    if (!a)
        return std::nullopt;
    return PlaceFromText(*a);
}

std::optional<QByteArray> QueryBusWindow(const BusWindow& to, uint32_t what, const QByteArray& argument, int timeoutMs,
                                         QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (argument.size() > BusEndpoint::kMaxQueryArgument)
        return fail(QStringLiteral("the question's argument is too long"));
    if (QPointer<BusEndpoint> ep = localEndpoint(to)) {
        std::optional<QByteArray> answer;
        const BusPeer self{long(::getuid()), qint64(::getpid())};
        if (!onEndpointThread(ep, [&] {
                if (ep)
                    answer = ep->Answer(what, argument, self);
            }))
            return fail(QStringLiteral("the window's thread does not answer"));
        if (!answer)
            return fail(QStringLiteral("the window %1 refused").arg(to.id));
        return answer;
    }
    QDeadlineTimer dl(timeoutMs);
    QLocalSocket s;
    QString why;
    if (!connectTo(s, to, timeoutMs, &why))
        return fail(why);
    if (!writeAll(s, requestFrame(kQuery, what, argument.size(), 0) + argument, int(dl.remainingTime()), &why))
        return fail(why);
    auto readExactly = [&](qint64 n, QByteArray& out) {
        while (out.size() < n) {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(int(qMax<qint64>(0, dl.remainingTime()))))
                return false;
            out += s.read(n - out.size());
        }
        return true;
    };
    QByteArray head;
    const auto readHead = [&] {
        head.clear();
        if (!readExactly(kRepSize, head))
            return fail(dl.hasExpired() ? QStringLiteral("no answer from the window within %1 ms").arg(timeoutMs)
                                        : QStringLiteral("the window closed the connection"));
        if (std::memcmp(head.constData(), kRepMagic, 4) != 0)
            return fail(QStringLiteral("malformed answer from the window"));
        return std::optional<QByteArray>(head);
    };
    if (!readHead())
        return std::nullopt;
    // The window's one-time value goes back over this connection, from this process.
    if (head[4] == kChallenge) {
        QByteArray nonce;
        if (getLe(head.constData() + 5, 8) != kNonceSize || !readExactly(kNonceSize, nonce))
            return fail(QStringLiteral("malformed answer from the window"));
        if (!writeAll(s, requestFrame(kConfirm, what, kNonceSize, 0) + nonce, int(dl.remainingTime()), &why))
            return fail(why);
        if (!readHead())
            return std::nullopt;
    }
    if (head[4] == kRefused)
        return fail(QStringLiteral("the window %1 refused").arg(to.id));
    const uint64_t size = getLe(head.constData() + 5, 8);
    if (head[4] != 0 || size > uint64_t(BusEndpoint::kMaxQueryAnswer))
        return fail(QStringLiteral("malformed answer from the window"));
    QByteArray answer;
    if (!readExactly(qint64(size), answer))
        return fail(QStringLiteral("the window's answer ended early"));
    s.disconnectFromServer();
    return answer;
}

// ---- BusEndpoint ----

namespace {

constexpr int kBacklog = 64;
// How often the endpoint checks that its socket still works.
constexpr int kWatchMs = 1000;
// Pause before accepting again when the process is out of file handles.
constexpr int kAcceptRetryMs = 100;

} // namespace

struct BusEndpoint::Question {
    int fd = -1;    // the connection, our own handle on it
    int pidfd = -1; // the asker's process, held so that its id cannot pass to another meanwhile
    qint64 pid = 0;
    uint32_t what = 0;
    QByteArray argument;
    QByteArray nonce;
    QByteArray confirm; // what arrived of the confirmation
    QSocketNotifier* notifier = nullptr;
    QTimer* timer = nullptr;

    ~Question()
    {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        if (fd >= 0)
            ::close(fd);
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

BusEndpoint::BusEndpoint(QWidget* window, const QString& className, const QString& caption, QObject* parent)
    : QObject(parent), window_(window), className_(className), caption_(caption)
{
    clock_.start();
    followTitle_ = caption.isEmpty() && window;
    if (followTitle_) {
        caption_ = window->windowTitle();
        connect(window, &QWidget::windowTitleChanged, this, [this](const QString& t) {
            if (followTitle_) {
                caption_ = t;
                if (IsRegistered())
                    writeInfo(nullptr);
            }
        });
    }
}

BusEndpoint::~BusEndpoint() { Unregister(); }

bool BusEndpoint::IsRegistered() const { return registered_; }

QString BusEndpoint::socketPath() const { return dir_ + '/' + id_ + QStringLiteral(".sock"); }

int BusEndpoint::ConnectionCount() const
{
    int n = 0;
    for (const Connection& c : connections_)
        n += c.socket ? 1 : 0;
    return n;
}

bool BusEndpoint::Register(QString* error)
{
    if (IsRegistered())
        return true;
    dir_ = BusDir(error);
    if (dir_.isEmpty())
        return false;
    id_ = QStringLiteral("%1-%2").arg(::getpid()).arg(++g_serial);
    if (!listen(error))
        return false;
    registered_ = true;
    {
        QMutexLocker lock(&g_localMutex);
        g_local.insert(id_, this);
    }
    if (!writeInfo(error)) {
        Unregister();
        return false;
    }
    watch_ = new QTimer(this);
    connect(watch_, &QTimer::timeout, this, &BusEndpoint::watch);
    watch_->start(kWatchMs);
    return true;
}

bool BusEndpoint::listen(QString* error)
{
    auto fail = [&](const QString& what, int fd) {
        const QString text = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = QStringLiteral("cannot listen on %1: %2: %3").arg(socketPath(), what, text);
        return false;
    };
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return fail(QStringLiteral("path"), -1);
    }
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QStringLiteral("socket"), -1);
    ::unlink(path.constData()); // left by an earlier socket of this endpoint
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail(QStringLiteral("bind"), fd);
    ::chmod(path.constData(), 0600);
    if (::listen(fd, kBacklog) != 0)
        return fail(QStringLiteral("listen"), fd);
    struct stat st {};
    listenIno_ = ::stat(path.constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    listenFd_ = fd;
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &BusEndpoint::onAcceptable);
    return true;
}

void BusEndpoint::closeListener()
{
    if (notifier_) {
        notifier_->setEnabled(false);
        delete notifier_;
        notifier_ = nullptr;
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void BusEndpoint::Unregister()
{
    if (!registered_)
        return;
    registered_ = false;
    {
        QMutexLocker lock(&g_localMutex);
        g_local.remove(id_);
    }
    delete watch_;
    watch_ = nullptr;
    closeListener();
    for (const Connection& c : std::as_const(connections_))
        if (c.socket && !c.socket->property("qvBusy").toBool()) {
            c.socket->abort();
            c.socket->deleteLater();
        }
    connections_.clear();
    dropQuestions();
    QFile::remove(dir_ + '/' + id_ + QStringLiteral(".info"));
    QFile::remove(socketPath());
}

void BusEndpoint::SetCaption(const QString& caption)
{
    followTitle_ = false;
    caption_ = caption;
    if (IsRegistered())
        writeInfo(nullptr);
}

bool BusEndpoint::writeInfo(QString* error)
{
    const QByteArray bytes = BusInfoBytes(::getpid(), className_, caption_);
    // Written beside it and renamed over it, so a reader sees the old entry or the new one whole.
    // Not flushed to the disk: the entry describes a running process and means nothing after a
    // restart (the folder is usually in memory anyway).
    WriteOptions options;
    options.sync = false;
    options.mode = 0600;
    const WriteResult r = writeFileChecked(dir_ + '/' + id_ + QStringLiteral(".info"), bytes, options);
    if (!r && error)
        *error = r.message;
    return r.ok;
}

void BusEndpoint::watch()
{
    if (!registered_)
        return;
    const qint64 now = clock_.elapsed();
    for (const Connection& c : std::as_const(connections_))
        if (c.socket && !c.socket->property("qvBusy").toBool() && now - c.lastActive >= kIdleMs)
            c.socket->abort(); // a connection that sends nothing only holds a handle
    connections_.removeIf(
        [](const Connection& c) { return !c.socket || c.socket->state() == QLocalSocket::UnconnectedState; });

    // The socket file must still be the one listened on; senders find the window by it.
    struct stat st {};
    const bool socketThere = listenFd_ >= 0 && ::lstat(QFile::encodeName(socketPath()).constData(), &st) == 0 &&
                             S_ISSOCK(st.st_mode) && quint64(st.st_ino) == listenIno_;
    if (!socketThere) {
        closeListener();
        QString why;
        if (!listen(&why))
            qWarning("bus: %s", qPrintable(why)); // tried again at the next check
    }
    if (!QFile::exists(dir_ + '/' + id_ + QStringLiteral(".info")))
        writeInfo(nullptr);
}

bool BusEndpoint::dropQuietest()
{
    int at = -1;
    for (int i = 0; i < connections_.size(); ++i) {
        const Connection& c = connections_[i];
        if (!c.socket || c.socket->property("qvBusy").toBool())
            continue;
        if (at < 0 || c.lastActive < connections_[at].lastActive)
            at = i;
    }
    if (at < 0)
        return false;
    QPointer<QLocalSocket> s = connections_[at].socket;
    connections_.removeAt(at);
    s->abort();
    s->deleteLater();
    return true;
}

void BusEndpoint::onAcceptable()
{
    // A bounded batch per wake-up, so a flood cannot keep the event loop here.
    for (int n = 0; n < kBacklog && listenFd_ >= 0; ++n) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            accepted(fd);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EAGAIN:
#if EAGAIN != EWOULDBLOCK
        case EWOULDBLOCK:
#endif
            return;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Out of handles: free one held by a connection, or wait a moment; the socket
            // itself stays open and listening.
            if (dropQuietest())
                continue;
            notifier_->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, this, [this] {
                if (notifier_)
                    notifier_->setEnabled(true);
            });
            return;
        default: {
            // The listening socket itself failed: listen anew.
            qWarning("bus: accept on %s failed: %s", qPrintable(socketPath()), std::strerror(errno));
            closeListener();
            QString why;
            if (!listen(&why))
                qWarning("bus: %s", qPrintable(why)); // the watch tries again
            return;
        }
        }
    }
}

void BusEndpoint::accepted(int fd)
{
    const BusPeer peer = PeerOf(fd);
    if (peer.uid != long(::getuid())) {
        ::close(fd);
        return;
    }
    connections_.removeIf([](const Connection& c) { return !c.socket; });
    if (connections_.size() >= kMaxConnections && !dropQuietest()) {
        ::close(fd); // every held connection is inside a handler
        return;
    }
    auto* s = new QLocalSocket(this);
    if (!s->setSocketDescriptor(qintptr(fd))) {
        ::close(fd);
        delete s;
        return;
    }
    s->setProperty("qvPeerPid", peer.pid);
    // Questions check who sends each piece of their confirmation.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    connections_.append(Connection{s, clock_.elapsed()});
    connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    if (s->bytesAvailable() > 0)
        onReadyRead(s);
}

void BusEndpoint::onReadyRead(QLocalSocket* raw)
{
    QPointer<QLocalSocket> s(raw);
    for (Connection& c : connections_)
        if (c.socket == raw)
            c.lastActive = clock_.elapsed();
    // A handler may pump events; the property marks a frame in progress so a nested readyRead
    // of the same connection does not start the next frame underneath it.
    if (s->property("qvBusy").toBool())
        return;
    while (s && s->bytesAvailable() >= kReqSize) {
        const QByteArray head = s->peek(kReqSize);
        if (std::memcmp(head.constData(), kReqMagic, 4) != 0) {
            s->abort();
            return;
        }
        const uint8_t type = uint8_t(head[4]);
        const uint32_t msg = uint32_t(getLe(head.constData() + 5, 4));
        const int64_t w = int64_t(getLe(head.constData() + 9, 8));
        const int64_t l = int64_t(getLe(head.constData() + 17, 8));
        if (type == kQuery) {
            if (w < 0 || w > kMaxQueryArgument) {
                s->abort();
                return;
            }
            if (s->bytesAvailable() < kReqSize + w)
                return; // the argument is still on its way
            s->read(kReqSize);
            const QByteArray argument = s->read(w);
            // The asker is the process that connected (the uid was checked when it did), asking
            // now: nothing sent ahead of the confirmation, which comes from that process. The
            // window does not wait for it: the connection is watched until it comes or times out.
            if (s->bytesAvailable() == 0 && s->bytesToWrite() == 0 && askConfirmation(s, msg, argument))
                return;
            // Another process speaks on this connection, too many questions wait, or the asker
            // cannot be named: refused.
            s->write(refusal());
            s->flush();
            s->disconnectFromServer();
            return;
        }
        s->read(kReqSize);
        switch (type) {
        case kSend:
        case kPost: {
            s->setProperty("qvBusy", true);
            QPointer<BusEndpoint> self(this);
            const int64_t result = Deliver(msg, w, l);
            if (!s)
                return;
            s->setProperty("qvBusy", false);
            if (type == kSend) {
                QByteArray rep(kRepMagic, 4);
                rep.append(char(0));
                putLe(rep, uint64_t(result), 8);
                s->write(rep);
                s->flush();
            }
            if (!self)
                return;
            for (Connection& c : connections_)
                if (c.socket == s)
                    c.lastActive = clock_.elapsed();
            break;
        }
        case kFront:
        case kFrontRestore:
            Activate(type == kFrontRestore);
            break;
        default:
            s->abort();
            return;
        }
    }
}

bool BusEndpoint::askConfirmation(QLocalSocket* s, uint32_t what, const QByteArray& argument)
{
    if (int(questions_.size()) >= kMaxPendingQuestions)
        return false;
    auto q = std::make_unique<Question>();
    q->pid = s->property("qvPeerPid").toLongLong();
    q->fd = ::fcntl(int(s->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (q->fd < 0)
        return false;
    q->pidfd = peerProcessHandle(q->fd, q->pid);
    if (q->pidfd < 0)
        return false;
    q->what = what;
    q->argument = argument;
    q->nonce = QByteArray(kNonceSize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(q->nonce.data()), kNonceSize / 4);
    QByteArray challenge(kRepMagic, 4);
    challenge.append(kChallenge);
    putLe(challenge, kNonceSize, 8);
    if (!sendRaw(q->fd, challenge + q->nonce))
        return false;
    // From here on only the question's own handle reads the connection.
    connections_.removeIf([s](const Connection& c) { return c.socket == s; });
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    Question* raw = q.get();
    q->notifier = new QSocketNotifier(qintptr(q->fd), QSocketNotifier::Read, this);
    connect(q->notifier, &QSocketNotifier::activated, this, [this, raw] { onConfirmReadable(raw); });
    q->timer = new QTimer(this);
    q->timer->setSingleShot(true);
    connect(q->timer, &QTimer::timeout, this, [this, raw] { endQuestion(raw, false); });
    q->timer->start(kConfirmMs);
    questions_.push_back(std::move(q));
    return true;
}

void BusEndpoint::onConfirmReadable(Question* q)
{
    switch (readFromProcess(q->fd, q->pid, kReqSize + kNonceSize, q->confirm)) {
    case Pieces::More:
        return;
    case Pieces::Failed:
        endQuestion(q, false);
        return;
    case Pieces::Done:
        break;
    }
    const QByteArray& c = q->confirm;
    const bool confirmed = std::memcmp(c.constData(), kReqMagic, 4) == 0 && uint8_t(c[4]) == kConfirm &&
                           getLe(c.constData() + 5, 4) == q->what && getLe(c.constData() + 9, 8) == kNonceSize &&
                           c.mid(kReqSize) == q->nonce &&
                           // Still the process that connected.
                           !processEnded(q->pidfd);
    endQuestion(q, confirmed);
}

void BusEndpoint::endQuestion(Question* q, bool confirmed)
{
    const auto it = std::find_if(questions_.begin(), questions_.end(), [q](const auto& p) { return p.get() == q; });
    if (it == questions_.end())
        return;
    std::unique_ptr<Question> held = std::move(*it);
    questions_.erase(it);
    held->notifier->setEnabled(false);
    held->timer->stop();
    QPointer<BusEndpoint> self(this);
    const std::optional<QByteArray> answer =
        confirmed ? Answer(held->what, held->argument, BusPeer{long(::getuid()), held->pid})
                  : std::optional<QByteArray>();
    if (!self) {
        held->notifier = nullptr; // went with the endpoint
        held->timer = nullptr;
        return;
    }
    QByteArray rep;
    if (answer) {
        rep = QByteArray(kRepMagic, 4);
        rep.append(char(0));
        putLe(rep, uint64_t(answer->size()), 8);
        rep += *answer;
    } else {
        rep = refusal();
    }
    // A short reply to a socket that took nothing yet; an asker that cannot take it loses it.
    sendRaw(held->fd, rep);
}

void BusEndpoint::dropQuestions()
{
    for (const auto& q : questions_)
        sendRaw(q->fd, refusal());
    questions_.clear();
}

int64_t BusEndpoint::Deliver(uint32_t msg, int64_t wParam, int64_t lParam)
{
    // Whatever program the window belongs to, the close request runs its own close checks and
    // saves before the sender's wait ends (a window that refuses to close stays open).
    if (msg == WM_CLOSE && window_) {
        window_->close();
        return 0;
    }
    if (!OnMessage)
        return 0;
    Handler h = OnMessage; // survives the handler replacing itself
    try {
        return h(msg, wParam, lParam);
    } catch (const std::exception& e) {
        qWarning("message %u failed: %s", msg, e.what());
    } catch (...) {
        qWarning("message %u failed", msg);
    }
    return 0;
}

std::optional<QByteArray> BusEndpoint::Answer(uint32_t what, const QByteArray& argument, const BusPeer& asker)
{
    if (what == kQueryWindowPlace) {
        const QWidget* w = window_;
        if (!w || !w->isVisible() || w->isMinimized())
            return std::nullopt;
        return PlaceText(w->geometry());
    }
    if (!OnQuery)
        return std::nullopt;
    QueryHandler h = OnQuery;
    try {
        std::optional<QByteArray> answer = h(what, argument, asker);
        if (answer && answer->size() > kMaxQueryAnswer)
            return std::nullopt;
        return answer;
    } catch (const std::exception& e) {
        qWarning("question %u failed: %s", what, e.what());
    } catch (...) {
        qWarning("question %u failed", what);
    }
    return std::nullopt;
}

void BusEndpoint::Activate(bool restore)
{
    QWidget* w = window_;
    // A window not shown yet while its program waits in a modal dialog (a login before the main
    // window) stays hidden: showing it would cover the dialog that holds the input. The dialog
    // comes forward instead.
    if (w && !w->isVisible())
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w)
            w = modal;
    if (w) {
        if (restore && (w->windowState() & Qt::WindowMinimized))
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        if (!w->isVisible())
            w->show();
        w->raise();
        w->activateWindow();
    }
    if (OnActivate)
        OnActivate();
}

// ---- SingleInstance ----

// The lock is the kernel's lock on the open lock file: held for the whole run, never taken over
// by age, and gone the moment its owner ends however it ends. The file itself stays (removing it
// would let a later start lock a new file while another still holds the old one).
struct SingleInstance::Impl {
    QString name;
    int fd = -1;
};

SingleInstance::SingleInstance(const QString& name) : d(new Impl) { d->name = BusSafeName(name); }

SingleInstance::~SingleInstance()
{
    if (d->fd >= 0)
        ::close(d->fd); // closing drops the lock
    delete d;
}

InstanceLock SingleInstance::TryLock(QString* error)
{
    if (d->fd >= 0)
        return InstanceLock::Acquired;
    const QString dir = BusDir(error);
    if (dir.isEmpty())
        return InstanceLock::BusUnusable;
    const QByteArray path = QFile::encodeName(dir + '/' + d->name + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Who holds it, for a person looking into the folder.
            const QByteArray who = QByteArray::number(qint64(::getpid())) + '\n' +
                                   QFile::encodeName(QCoreApplication::applicationName()) + '\n';
            if (::ftruncate(fd, 0) == 0)
                (void)!::write(fd, who.constData(), size_t(who.size())); // the lock holds without it
            d->fd = fd;
            return InstanceLock::Acquired;
        }
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) {
            if (error)
                *error = QStringLiteral("%1 is already running").arg(d->name);
            return InstanceLock::Running;
        }
    }
    if (error)
        *error = QStringLiteral("cannot create the lock file %1/%2.lock").arg(dir, d->name);
    return InstanceLock::BusUnusable;
}

bool SingleInstance::ActivateRunning(const QString& className, const QString& captionPart)
{
    const QList<BusWindow> found = FindWindows(className, captionPart);
    for (const BusWindow& w : found) {
        if (w.pid == ::getpid())
            continue;
        if (BringWindowToFront(w, true))
            return true;
    }
    return false;
}

} // namespace qv
