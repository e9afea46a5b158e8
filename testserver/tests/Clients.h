#pragma once
// Small blocking clients for the tests: they speak to the server over real loopback sockets.

#include <algorithm>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTcpSocket>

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
// for the reply does not fail the handshake on a loaded machine.
inline Received dataRequest(quint16 port, const QByteArray& request, int quietMs = 60000, int handshakeMs = 3000)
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

} // namespace tsclient
