#include "platform/net/HttpClient.h"

#include "platform/net/HttpAnswerParser.h"

#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

// A second handle on the connection's socket, whose state can still be read once Qt closed its own
// at the peer's close: Qt reports a reset (ECONNRESET) as the same RemoteHostClosedError as an
// orderly close, yet a reset never ends an answer whole, not even one whose end is the close.
class ResetProbe {
public:
    ResetProbe() = default;
    ResetProbe(const ResetProbe&) = delete;
    ResetProbe& operator=(const ResetProbe&) = delete;
    ~ResetProbe() { release(); }
    void take(qintptr fd)
    {
        if (fd_ < 0 && fd >= 0)
            fd_ = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
    }
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // The peer reset the connection: its socket went straight to CLOSED, where an orderly close
    // leaves it waiting for this side's own (CLOSE_WAIT, held by this handle). No handle (the
    // duplicate failed): nothing says it was reset, and taking the close as orderly is the old way.
    bool reset() const
    {
        if (fd_ < 0)
            return false;
        tcp_info info{};
        socklen_t size = sizeof info;
        return ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
    }

private:
    int fd_ = -1;
};

} // namespace

HttpGetResult HttpGet(const QUrl& url, const HttpGetOptions& options)
{
    HttpGetResult out;
    const QString scheme = url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && !tls)) {
        out.error = QStringLiteral("不正なアドレスです: ") + url.toString();
        return out;
    }
    if (options.abort && options.abort->load()) {
        out.error = QStringLiteral("中止されました");
        return out;
    }
    // Without Accept-Encoding the answer comes as it is; with Connection: close an answer without
    // a length ends at the close.
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0)
        host += ':' + QByteArray::number(url.port());
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " +
                               (options.userAgent.isEmpty() ? QByteArray("Mozilla/5.0") : options.userAgent) +
                               "\r\nAccept: */*\r\nConnection: close\r\n\r\n";

    std::unique_ptr<QTcpSocket> socket(tls ? new QSslSocket : new QTcpSocket);
    HttpAnswerParser answer(options.maxBytes);
    QEventLoop loop;
    enum class End { None, TimedOut, Aborted, Closed, Reset, Failed } end = End::None;
    ResetProbe probe;
    QString socketError;
    QAbstractSocket::SocketError socketErrorKind = QAbstractSocket::UnknownSocketError;
    auto finish = [&](End e) {
        if (end == End::None)
            end = e;
        loop.quit();
    };
    // A transfer that moves no byte for the time-out fails.
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(options.timeoutMs);
    QObject::connect(&quiet, &QTimer::timeout, &loop, [&] { finish(End::TimedOut); });
    QTimer poll;
    if (options.abort) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (options.abort->load())
                finish(End::Aborted);
        });
        poll.start(10);
    }
    auto take = [&] {
        const QByteArray got = socket->readAll();
        if (got.isEmpty())
            return;
        quiet.start();
        answer.feed(got);
        if (answer.finished())
            finish(End::None);
    };
    auto send = [&] {
        quiet.start();
        socket->write(request);
    };
    QObject::connect(socket.get(), &QIODevice::readyRead, &loop, take);
    QObject::connect(socket.get(), &QIODevice::bytesWritten, &loop, [&] { quiet.start(); });
    QObject::connect(socket.get(), &QAbstractSocket::connected, &loop, [&] { probe.take(socket->socketDescriptor()); });
    QObject::connect(socket.get(), &QAbstractSocket::disconnected, &loop, [&] {
        take();
        if (!answer.finished() && probe.reset()) {
            finish(End::Reset); // cut, wherever its end was to be
            return;
        }
        answer.closed();
        finish(answer.finished() ? End::None : End::Closed);
    });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            return; // the close itself decides
        socketErrorKind = e;
        socketError = socket->errorString();
        finish(End::Failed);
    });
    quiet.start();
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls) {
        auto* ssl = static_cast<QSslSocket*>(socket.get());
        QObject::connect(ssl, &QSslSocket::encrypted, &loop, send);
        ssl->connectToHostEncrypted(url.host(), port);
    } else {
        QObject::connect(socket.get(), &QAbstractSocket::connected, &loop, send);
        socket->connectToHost(url.host(), port);
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    quiet.stop();
    socket->disconnect(&loop);
    socket->abort();
    probe.release();

    if (answer.state == HttpAnswerParser::State::TooLarge) {
        out.error = QStringLiteral("応答が大きすぎます");
        return out;
    }
    if (end == End::Aborted) {
        out.error = QStringLiteral("中止されました");
        return out;
    }
    if (answer.state == HttpAnswerParser::State::Bad) {
        out.error = QStringLiteral("不正な応答です");
        return out;
    }
    if (answer.state != HttpAnswerParser::State::Done) {
        // Cut, stalled or never come: nothing of it counts.
        out.status = answer.status;
        out.error = end == End::TimedOut ? QStringLiteral("Read timed out.")
                    : end == End::Closed ? QStringLiteral("Connection Closed Gracefully.")
                    : end == End::Reset  ? QStringLiteral("Socket Error # 10054\r\nConnection reset by peer.")
                    // The Winsock wording the programs already know for a name that is not found.
                    : socketErrorKind == QAbstractSocket::HostNotFoundError ? QStringLiteral("Socket Error # 11004\r\n")
                                                                            : socketError;
        if (out.error.isEmpty())
            out.error = QStringLiteral("通信エラー");
        return out;
    }
    out.status = answer.status;
    out.body = answer.body;
    if (out.status < 200 || out.status > 299) {
        out.error = QStringLiteral("HTTP/1.1 %1 %2").arg(out.status).arg(QString::fromLatin1(answer.reason));
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace qv
