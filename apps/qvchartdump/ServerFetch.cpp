/*
 * Fetches one reply over a blocking TCP connection. Arriving bytes go to a ReplyCollector, whose
 * phase decides when the request is sent and when the frame is complete; ParseReply then checks
 * the frame. Every failure returns an empty array with the reason in error, and the local socket
 * closes on each way out.
 */
#include "apps/qvchartdump/ServerFetch.h"

#include <QTcpSocket>

#include "core/protocol/QVSockProtocol.h"

namespace qv::chartdump {

QByteArray fetchChartReply(const QString& host, quint16 port, TRecvMode receiveMode, const QString& codeMarket,
                           const QString& count, QString& error)
{
    QTcpSocket s;
    s.connectToHost(host, port);
    if (!s.waitForConnected(5000)) {
        error = QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(s.errorString());
        return {};
    }
    ReplyCollector collector(RecvBufferSizeOf(receiveMode, false));
    s.write("Ready?");
    bool done = false;
    while (!done) {
        // A failed wait is not yet a failed request: the branches below tell a finished frame, a
        // server error and a pending error from a real loss.
        if (!s.waitForReadyRead(collector.readWait(15000))) {
            // A frame the server closed after is whole when its tail came.
            if (s.error() == QAbstractSocket::RemoteHostClosedError && collector.peerClosed())
                break;
            // An "Error!" with nothing behind it is the server's error.
            if (s.error() == QAbstractSocket::SocketTimeoutError && collector.nothingCame()) {
                error = RecvStatusText(collector.status());
                return {};
            }
            if (s.error() == QAbstractSocket::SocketTimeoutError && collector.errorPending())
                continue;
            error = QStringLiteral("no complete answer: %1").arg(s.errorString());
            return {};
        }
        const QByteArray chunk = s.readAll();
        done = collector.feed(chunk.constData(), chunk.size());
        if (collector.phase() == ReplyCollector::ErrorAnswer) {
            error = RecvStatusText(collector.status());
            return {};
        }
        if (collector.phase() == ReplyCollector::ReadyReceived) {
            s.write(BuildRequestText(receiveMode, codeMarket, count));
            // Leaves the ReadyReceived phase at once; otherwise the next chunk could send the
            // request a second time.
            collector.setPhase(ReplyCollector::RequestSent);
        }
    }
    TParsedReply reply;
    const int st = ParseReply(receiveMode, collector.frame(), TReplyContext{}, reply);
    if (st != StOk) {
        error = RecvStatusText(st);
        return {};
    }
    // Success leaves error untouched, so the caller has to test the array.
    return reply.Payload;
}

} // namespace qv::chartdump
