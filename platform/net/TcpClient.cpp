/*
 * Runs one IPv4 TCP connection at a time, with waits bounded by deadlines and failures kept as
 * Winsock numbers in m_lastError. startConnect opens a non-blocking socket, connect() waits for
 * the handshake, and markConnected then lets sendAll, readSome and takeIfThere through;
 * beginConnect does the first half early so that a matching connect() only finishes it. waitFor is
 * the common wait, and in pump mode it runs event handlers that may close the socket under it.
 * close() resets what belongs to one socket, so it comes before each new one.
 */
#include "platform/net/TcpClient.h"

#include "platform/net/HostLookup.h"
#include "platform/net/WinsockError.h"

#include <QCoreApplication>
#include <QFile>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline; -1 for no limit.
int remainingMs(bool unlimited, Clock::time_point deadline)
{
    if (unlimited)
        return -1;
    // The cast drops the fraction: 0.6 ms left gives 0, and waitFor then polls without sleeping
    // until the clock reaches the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Resolves host to an IPv4 address; a Winsock lookup error on failure.
int lookup(const QString& host, in_addr* out)
{
    const QByteArray h = host.trimmed().toUtf8();
    // A NUL inside the text would end the C string early, and a shorter name than the one given
    // would be looked up.
    if (h.isEmpty() || h.contains('\0'))
        return WSAHOST_NOT_FOUND;
    if (inet_pton(AF_INET, h.constData(), out) == 1)
        return 0;
    addrinfo hints{};
    // Asking for AF_INET alone is what makes the cast of ai_addr to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo(h.constData(), nullptr, &hints, &res);
    if (rc != 0 || !res)
        return WinsockErrorFromLookup(rc != 0 ? rc : EAI_NONAME);
    *out = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return 0;
}

} // namespace

TcpClient::TcpClient(Wait wait) : m_wait(wait) {}

// Read once: the limit is the system's and does not change while the program runs.
int TcpClient::receiveBufferLimit()
{
    // A file that cannot be read, or holds no positive number, gives 0; startConnect then never
    // asks for a buffer size.
    static const int limit = [] {
        QFile f(QStringLiteral("/proc/sys/net/core/rmem_max"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        bool ok = false;
        const int v = f.readAll().trimmed().toInt(&ok);
        return ok && v > 0 ? v : 0;
    }();
    return limit;
}

TcpClient::~TcpClient() { close(); }

// Returns false so that a bool method can record the code and leave in one statement; readSome
// ignores the result and returns -1.
bool TcpClient::fail(int code)
{
    m_lastError = code;
    return false;
}

// Polls in a loop until the socket is ready, poll fails or the deadline passes. poll also reports
// errors and hang-ups that were not asked for, so 1 means the next socket call will not have to
// wait, not that it will succeed.
int TcpClient::waitFor(short events, int timeoutMs)
{
    const bool unlimited = timeoutMs < 0;
    // Fixed once, so that interrupted polls and pump steps do not lengthen the wait. Without a
    // limit this value is never consulted.
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    for (;;) {
        if (m_fd < 0) { // closed by an event handler while pumping
            m_lastError = WSAENOTCONN;
            return -1;
        }
        int left = remainingMs(unlimited, deadline);
        // Pump mode sleeps 1 ms at most between event rounds: 250 left becomes 1, no limit (-1)
        // becomes 1, and 0 stays 0.
        if (m_wait == Wait::PumpEvents && (left < 0 || left > 1))
            left = 1;
        pollfd p{m_fd, events, 0};
        const int rc = ::poll(&p, 1, left);
        if (rc > 0)
            return 1;
        // An interrupted poll is no error: it goes on to the deadline check and, if time is left,
        // polls again.
        if (rc < 0 && errno != EINTR) {
            m_lastError = WinsockErrorFromErrno(errno);
            return -1;
        }
        if (m_wait == Wait::PumpEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!unlimited && Clock::now() >= deadline) {
            // The handlers just run may have closed the socket. poll skips a negative descriptor
            // and would return 0, which would pass for a time-out.
            if (m_fd < 0) {
                m_lastError = WSAENOTCONN;
                return -1;
            }
            // One last look, so an answer that came during the final pump is not lost.
            pollfd last{m_fd, events, 0};
            if (::poll(&last, 1, 0) > 0)
                return 1;
            return 0;
        }
    }
}

// Called wherever a handshake is seen to be complete: in startConnect, connectedNow and connect().
// If the flags cannot be changed, m_blocking stays false and readSome waits by polling instead.
void TcpClient::markConnected()
{
    m_connected = true;
    // A waiting client reads with blocking calls (sends stay non-blocking, per call): the read
    // then wakes straight into its copy, without a second read and a poll per wait.
    if (m_wait == Wait::Block) {
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0 && ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
            m_blocking = true;
    }
}

// Overwrites m_fd, so the callers close() any earlier socket first.
bool TcpClient::startConnect(const in_addr& addr, uint16_t port)
{
    // Non-blocking from the start, so that ::connect returns at once and the caller's deadline
    // bounds the handshake.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return fail(WinsockErrorFromErrno(errno));
    // TCP_NODELAY sends small writes at once instead of holding them back to be joined. The result
    // is not checked, as the connection works without it.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // An ask above the system's limit would be cut down and still stop the system growing the
    // buffer, which may go further: the system keeps it then.
    if (m_receiveBuffer > 0 && m_receiveBuffer <= receiveBufferLimit())
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &m_receiveBuffer, sizeof m_receiveBuffer);

    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Only the port needs converting: inet_pton and getaddrinfo give the address in network byte
    // order already.
    sa.sin_port = htons(port);
    sa.sin_addr = addr;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof text);
    m_peer = QString::fromLatin1(text);

    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            // Taken before close(), which may change errno.
            const int err = WinsockErrorFromErrno(errno);
            close();
            return fail(err);
        }
        return true;
    }
    markConnected();
    return true;
}

// A host that is not dotted returns false with lastError() still 0, while a socket that could not
// start leaves its code there.
bool TcpClient::beginConnect(const QString& host, uint16_t port)
{
    close();
    m_lastError = 0;
    in_addr addr{};
    const QByteArray h = host.trimmed().toLatin1();
    if (h.isEmpty() || h.contains('\0') || inet_pton(AF_INET, h.constData(), &addr) != 1)
        return false;
    if (!startConnect(addr, port))
        return false;
    // Kept as given, not trimmed: connect() compares the text exactly, so the same host with an
    // extra space starts anew.
    m_begunHost = host;
    m_begunPort = port;
    return true;
}

bool TcpClient::connectedNow()
{
    if (m_connected || m_fd < 0)
        return m_connected;
    // Writable without an error: the handshake is done. A failed one is left for connect() to
    // read and report.
    pollfd p{m_fd, POLLOUT, 0};
    // The equality shuts out POLLERR and POLLHUP, which a failed handshake raises beside POLLOUT.
    if (::poll(&p, 1, 0) == 1 && p.revents == POLLOUT)
        markConnected();
    return m_connected;
}

bool TcpClient::connect(const QString& host, uint16_t port, int timeoutMs)
{
    const bool begun = m_fd >= 0 && !m_begunHost.isEmpty() && m_begunHost == host && m_begunPort == port;
    // Cleared at once, so a begun connection is taken over only once; a second connect() to the
    // same host opens a new socket.
    m_begunHost.clear();
    if (!begun) {
        close();
        m_lastError = 0;
        in_addr addr{};
        if (int err = lookup(host, &addr))
            return fail(err);
        if (!startConnect(addr, port))
            return false;
    }
    if (m_connected)
        return true;
    const int ready = waitFor(POLLOUT, timeoutMs);
    if (ready <= 0) {
        // waitFor sets a code only for -1, so the time-out is named here.
        const int err = ready == 0 ? int(WSAETIMEDOUT) : m_lastError;
        close();
        return fail(err);
    }
    // Writable only says that the handshake has ended; SO_ERROR says how. A refusal gives
    // ECONNREFUSED here, reported as 10061.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
        soError = errno;
    if (soError != 0) {
        close();
        return fail(WinsockErrorFromErrno(soError));
    }
    markConnected();
    return true;
}

// On failure a first part of the data may already have been sent; the count is not given and the
// socket stays open.
bool TcpClient::sendAll(const char* data, std::size_t size, int timeoutMs)
{
    if (!isConnected())
        return fail(WSAENOTCONN);
    const bool unlimited = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_DONTWAIT keeps the deadline in force after markConnected has made the socket
        // blocking. MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a
        // SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(m_fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(WinsockErrorFromErrno(errno));
        // The limit covers the whole send: with 5000 ms given and 1200 used, this waits 3800 at
        // most.
        const int ready = waitFor(POLLOUT, remainingMs(unlimited, deadline));
        if (ready == 0)
            return fail(WSAETIMEDOUT);
        // waitFor has already set m_lastError.
        if (ready < 0)
            return false;
    }
    return true;
}

bool TcpClient::sendAll(const QByteArray& data, int timeoutMs)
{
    return sendAll(data.constData(), std::size_t(data.size()), timeoutMs);
}

std::int64_t TcpClient::readSome(char* buffer, std::size_t max, int timeoutMs)
{
    if (!isConnected()) {
        fail(WSAENOTCONN);
        return -1;
    }
    // Here 0 only means that nothing was asked for, not that the peer closed.
    if (max == 0)
        return 0;
    const bool unlimited = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs);
    // A connected waiting client waits in the read itself, up to the deadline: it wakes straight
    // into the copy, without a failed read and a poll per wait.
    const bool waitInRead = m_blocking && timeoutMs != 0;
    for (;;) {
        const int left = remainingMs(unlimited, deadline);
        // Set again on each turn, because an interrupted read must go on with the time left, not
        // the full time.
        if (waitInRead && !setReadTimeout(left))
            return -1;
        const ssize_t n = ::recv(m_fd, buffer, max, waitInRead ? 0 : MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(WinsockErrorFromErrno(errno));
            return -1;
        }
        if (timeoutMs == 0) {
            fail(WSAEWOULDBLOCK);
            return -1;
        }
        // In the waiting read, EAGAIN means that the socket's time-out ran out. With 50 ms given,
        // the first read waits about 50, the next turn finds 0 left and looks once more, and a
        // second EAGAIN ends as a time-out.
        const int ready = waitInRead ? (left == 0 ? 0 : 1) : waitFor(POLLIN, left);
        if (ready == 0) {
            fail(WSAETIMEDOUT);
            return -1;
        }
        if (ready < 0)
            return -1;
    }
}

bool TcpClient::waitReadable(std::chrono::microseconds limit)
{
    if (m_fd < 0)
        return false;
    // ppoll rejects a negative time, so a negative limit becomes a look without waiting.
    const auto us = std::max<int64_t>(limit.count(), 0);
    // Whole seconds and the rest in nanoseconds: 2500000 us gives 2 s and 500000000 ns.
    const timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    pollfd p{m_fd, POLLIN, 0};
    // A signal or an error also gives false, so false may come before the limit is up.
    return ::ppoll(&p, 1, &ts, nullptr) > 0;
}

bool TcpClient::takeIfThere(const char* bytes, std::size_t size)
{
    char got[64];
    if (!isConnected() || size == 0 || size > sizeof got)
        return false;
    // Looked at first, so that an answer that differs, or is not whole yet, stays where it is.
    if (::recv(m_fd, got, size, MSG_PEEK | MSG_DONTWAIT) != static_cast<ssize_t>(size) ||
        std::memcmp(got, bytes, size) != 0)
        return false;
    // The peeked bytes are still queued; the same read without MSG_PEEK removes just them,
    // provided no other thread reads the socket in between.
    return ::recv(m_fd, got, size, MSG_DONTWAIT) == static_cast<ssize_t>(size);
}

bool TcpClient::setReadTimeout(int ms)
{
    // Saves a system call per read. It relies on close() putting back -2, a value readSome never
    // passes, so that a new socket's first waiting read sets its time-out.
    if (ms == m_readTimeoutMs)
        return true;
    timeval tv{}; // zero: no limit
    // 1500 ms becomes 1 s and 500000 us. A negative ms takes neither branch and leaves tv at zero.
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    } else if (ms == 0) {
        tv.tv_usec = 1; // the deadline has passed: one last look
    }
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return fail(WinsockErrorFromErrno(errno));
    m_readTimeoutMs = ms;
    return true;
}

// Linux doubles the size asked for to cover its own bookkeeping, so an ask of 65536 normally reads
// back as 131072.
int TcpClient::receiveBuffer() const
{
    int size = 0;
    socklen_t len = sizeof size;
    if (m_fd < 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, &len) != 0)
        return 0;
    return size;
}

// Leaves m_lastError, m_peer and m_receiveBuffer alone: the last error and peer can still be read,
// and the buffer size holds for the next connection.
void TcpClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Forgotten at once, since the system may give the same number to another file, which a second
    // close() would then shut.
    m_fd = -1;
    m_connected = false;
    m_blocking = false;
    m_readTimeoutMs = -2;
    m_begunHost.clear();
}

} // namespace qv
