#include "platform/net/HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace qv {

HttpGetResult HttpGet(const QUrl& url, const HttpGetOptions& options)
{
    HttpGetResult out;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        out.error = QStringLiteral("不正なアドレスです: ") + url.toString();
        return out;
    }
    if (options.abort && options.abort->load()) {
        out.error = QStringLiteral("中止されました");
        return out;
    }
    QNetworkAccessManager net;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(options.timeoutMs);
    if (!options.userAgent.isEmpty())
        req.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
    std::unique_ptr<QNetworkReply> reply(net.get(req));
    QEventLoop loop;
    bool tooLarge = false, aborted = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 done, qint64) {
        if (done > options.maxBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    QTimer poll;
    if (options.abort) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (options.abort->load() && !aborted) {
                aborted = true;
                reply->abort();
            }
        });
        poll.start(10);
    }
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (aborted) {
        out.error = QStringLiteral("中止されました");
        return out;
    }
    if (tooLarge) {
        out.error = QStringLiteral("応答が大きすぎます");
        return out;
    }
    if (reply->error() != QNetworkReply::NoError && out.status == 0) {
        // The Winsock wording the programs already know for a name that is not found.
        out.error = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("Read timed out.")
                    : reply->error() == QNetworkReply::HostNotFoundError    ? QStringLiteral("Socket Error # 11004\r\n")
                                                                            : reply->errorString();
        return out;
    }
    out.body = reply->readAll();
    if (out.status < 200 || out.status > 299) {
        out.error = QStringLiteral("HTTP/1.1 %1 %2")
                        .arg(out.status)
                        .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace qv
