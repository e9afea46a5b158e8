#pragma once
// A data request sent over a bare socket, the measuring stick of the chart-load benchmarks: the
// time from connecting until the whole reply has arrived.

#include "core/protocol/QVSockProtocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTcpSocket>

namespace qv::bench {

// Milliseconds until the request's whole reply came; -1 when the exchange failed.
inline double PlainSocketMs(quint16 port, const QByteArray& request)
{
    QTcpSocket s;
    QElapsedTimer t;
    t.start();
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(10000))
        return -1;
    s.write("Ready?");
    QByteArray got;
    while (!got.contains("Ready!")) {
        if (!s.waitForReadyRead(10000))
            return -1;
        got += s.readAll();
    }
    got.clear();
    s.write(request);
    while (!(got.startsWith("NoData") || got.startsWith("Error!") || FrameWhole(got.constData(), got.size()))) {
        if (!s.waitForReadyRead(10000))
            return -1;
        got += s.readAll();
    }
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace qv::bench
