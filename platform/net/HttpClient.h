#pragma once
// The suite's HTTP GET for programs that read a service's answers (not pages for a browser pane):
// HTTP/1.1 over Qt's sockets, one request at a time on the calling thread. It may be called on any
// thread, also a plain worker thread: the call runs its own event loop until the answer is in,
// the transfer stalls for the time-out, or the abort flag is set.
//
// An answer counts only when it came whole: up to the length its head announced, or the last
// chunk of a chunked body; a connection closed or reset before that, or a stall, is a failure
// and its bytes are dropped. An answer with neither ends at the peer's orderly close; a reset
// never ends one. (Qt's own client can take a chunked body cut after a chunk as whole.)

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>

namespace qv {

struct HttpGetOptions {
    int timeoutMs = 5000;                     // a transfer that moves no byte for this long fails
    QByteArray userAgent;                     // empty: Qt's own
    qint64 maxBytes = 16 * 1024 * 1024;       // a larger answer fails
    const std::atomic<bool>* abort = nullptr; // checked every few milliseconds
};

struct HttpGetResult {
    bool ok = false; // a 2xx answer read whole
    int status = 0;  // the HTTP status (0 when none came)
    QByteArray body; // the whole answer (also of a non-2xx status); empty when it came cut
    QString error;   // why it failed; empty when ok
};

// Only http and https addresses are fetched; redirects are not followed.
HttpGetResult HttpGet(const QUrl& url, const HttpGetOptions& options = {});

} // namespace qv
