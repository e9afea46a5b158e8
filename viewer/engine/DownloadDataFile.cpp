#include "viewer/engine/DownloadDataFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>

#include <vector>

#include "core/QVSockProtocol.h"
#include "core/QVSockRequest.h"
#include "core/RegInfo.h"
#include "loginlib/core/QVcomSession.h"
#include "platform/threads/MainThread.h"
#include "screening/engine/QVSSockData.h"

namespace qv::viewer {

namespace {

constexpr int64_t kFileBuffer = 16 * 1024 * 1024;

void noProgress(int32_t, const char*) {}

// The balancer's data-server address for this attempt (the receive client's state follows it).
int askBalancer()
{
    std::vector<uint8_t> record(kAttestRecordSize, 0);
    MakeAttestRecord(record.data(), RegInfo.UserId);
    const int result = qvcom::GetReceiveServerAddress(noProgress, record.data());
    ReadAttestRecord(record.data());
    return result;
}

int fetchOnce(const QString& name, int timeOutMs, QByteArray& payload)
{
    QTcpSocket s;
    s.connectToHost(ReceiveServerAddress.trimmed(), DataServerPort);
    if (!s.waitForConnected(timeOutMs))
        return s.error() == QAbstractSocket::SocketTimeoutError ? 10060 : 10061;
    ReplyCollector collector(kFileBuffer);
    s.write("Ready?");
    for (;;) {
        if (!s.waitForReadyRead(timeOutMs))
            return s.state() == QAbstractSocket::ConnectedState ? StTimeOut : StDisconnect;
        const QByteArray chunk = s.readAll();
        const bool done = collector.feed(chunk.constData(), chunk.size());
        if (collector.phase() == ReplyCollector::ErrorAnswer)
            return collector.status();
        if (collector.phase() == ReplyCollector::ReadyReceived) {
            s.write("-DATA2-mode87\\fname" + name.toLatin1() + "/-END-");
            collector.setPhase(ReplyCollector::RequestSent);
            continue;
        }
        if (done)
            break;
    }
    const QByteArray frame = collector.frame();
    if (frame.size() < 2 * kFrameHeadSize || !frame.startsWith("ANS"))
        return StBadReply;
    payload = frame.mid(kFrameHeadSize, frame.size() - 2 * kFrameHeadSize);
    return 0;
}

} // namespace

int DownloadDataFile(TDownloadConnection& c, const QString& fileName)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}$"));
    if (!plain.match(fileName).hasMatch())
        return StGeneral;
    int result = StGeneral;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            if (c.Stop.load())
                break;
            if (c.Wait)
                c.Wait(1000);
            else
                PumpEventsFor(1000);
        }
        result = askBalancer();
        if (result != 0)
            continue;
        if (c.Trace)
            c.Trace(QStringLiteral("XKVFILE : ") + fileName);
        QByteArray payload;
        result = fetchOnce(fileName, c.TimeOutMs, payload);
        if (result != 0)
            continue;
        QDir().mkpath(c.DataFolder);
        QSaveFile f(QDir(c.DataFolder).filePath(fileName));
        if (!f.open(QIODevice::WriteOnly) || f.write(payload) != payload.size() || !f.commit()) {
            result = StGeneral;
            continue;
        }
        c.FailureCount = 0;
        return 0;
    }
    if (++c.FailureCount >= 5 && c.ShowError)
        c.ShowError(QStringLiteral("エラー"), scr::SocketErrorText(result));
    return result;
}

} // namespace qv::viewer
