#pragma once
// Small blocking clients for the tests: they speak to the server over real loopback sockets.

#include "testserver/harness/TestServer.h"

#include <algorithm>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tsclient {

struct Received {
    bool connected = false;
    bool ready = false;       // "Ready!" came back
    QByteArray bytes;         // everything after "Ready!"
    QList<QByteArray> chunks; // reads as they arrived
    bool closedByServer = false;
    qint64 firstByteMs = -1; // after the request was sent
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
};

// Handshake, one request, then read until the server closes or `quietMs` pass without data.
// The default is generous: a sanitizer build on a loaded machine builds large replies slowly.
// `handshakeMs` bounds the wait for "Ready!" apart from `quietMs`, so that a short quiet time
// for the reply does not fail the handshake on a loaded machine; patient by default, as a server
// building its archives under the sanitizers was seen to answer it after more than 3 s (a case
// about a silent handshake sets its own).
inline Received dataRequest(quint16 port, const QByteArray& request, int quietMs = 60000,
                            int handshakeMs = qv::test::kPatientSocketTimeOutMs)
{
    Received r;
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(3000)) {
        r.error = s.error();
        return r;
    }
    r.connected = true;
    s.write("Ready?");
    QByteArray hs;
    while (hs.size() < 6 && s.waitForReadyRead(handshakeMs))
        hs += s.read(6 - hs.size());
    r.ready = hs == "Ready!";
    if (!r.ready) {
        // Whatever came instead of "Ready!".
        r.bytes = hs;
        while (s.waitForReadyRead(std::min(quietMs, 1000)))
            r.bytes += s.readAll();
        r.closedByServer = s.state() != QAbstractSocket::ConnectedState;
        return r;
    }
    s.write(request);
    s.flush();
    QElapsedTimer t;
    t.start();
    while (s.state() == QAbstractSocket::ConnectedState || s.bytesAvailable() > 0) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(quietMs))
            break;
        QByteArray got = s.readAll();
        if (got.isEmpty())
            continue;
        if (r.firstByteMs < 0)
            r.firstByteMs = t.elapsed();
        r.chunks << got;
        r.bytes += got;
    }
    r.closedByServer = s.state() != QAbstractSocket::ConnectedState;
    return r;
}

// Sends one login or balancer message; reads until ETX (an STX reply), until the server closes,
// or, once bytes without STX came, until a short quiet time passes (a balancer answer has no
// end mark). `quietMs` bounds the waits before the first byte and within an STX reply: generous by default, since a loaded
// machine answers slowly; a test expecting silence passes a short one.
inline QByteArray loginExchange(quint16 port, const QByteArray& message, int quietMs = 15000, bool* connected = nullptr)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    bool ok = s.waitForConnected(3000);
    if (connected)
        *connected = ok;
    if (!ok)
        return {};
    s.write(message);
    s.flush();
    QByteArray out;
    while (s.waitForReadyRead(out.isEmpty() || out.startsWith('\x02') ? quietMs : std::min(quietMs, 300))) {
        out += s.readAll();
        if (out.startsWith('\x02') && out.contains('\x03'))
            break;
    }
    return out;
}

// One HTTP GET over a plain socket, so that a reset shows as such. Reads until the server
// closes or resets the connection, or, once `enough` bytes are in, until `quietMs` pass without
// data (a stalled answer); the wait before that is bounded by a generous deadline.
struct HttpReceived {
    QByteArray bytes;
    bool closed = false; // an orderly close
    bool reset = false;  // the connection was reset
};
inline HttpReceived httpRequest(quint16 port, const QByteArray& path, qsizetype enough = -1, int quietMs = 300)
{
    HttpReceived r;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return r;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return r;
    }
    QElapsedTimer t;
    t.start();
    for (;;) {
        const bool quietCounts = enough >= 0 && r.bytes.size() >= enough;
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, quietCounts ? quietMs : 1000);
        if (n == 0) {
            if (quietCounts || t.elapsed() > 60000)
                break;
            continue;
        }
        char buf[4096];
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got > 0) {
            r.bytes.append(buf, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        r.closed = got == 0;
        r.reset = got < 0 && errno == ECONNRESET;
        break;
    }
    ::close(fd);
    return r;
}

} // namespace tsclient
