/*
 * Runs FTP downloads, uploads, listings and deletions through libcurl, one transfer at a time on
 * the calling thread. open() stores the settings and logs in with a probe; the later calls check
 * the remote path with remoteUrl() and go through perform(), which sets up the shared easy handle,
 * turns the multi loop and translates the outcome into an Error. While the loop turns, libcurl
 * calls back into FtpCallbacks, which moves bytes between the network and a Transfer on
 * perform()'s stack. The handles survive between calls, which lets the connection be reused until
 * close() replaces them.
 */
#include "platform/ftp/FtpClient.h"

#include "platform/files/CheckedWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include "platform/text/Sjis.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace qv {

namespace {

// The FtpClient constructor calls this before it makes its handles. call_once lets several
// clients, even on different threads, share one global setup.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The host goes into the URL unescaped, so only ASCII letters, digits, dots and hyphens pass; a
// '/', '@' or ':' would change how the URL is split. An IPv6 literal is refused for its colons.
bool isHostText(const QString& host)
{
    // 253 characters is the longest host name DNS can carry in text form.
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (QChar c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-')
            return false;
    return true;
}

// A reply line or command without its line end; the password of PASS masked.
QString protocolLine(const char* data, size_t size, bool out)
{
    QByteArray line(data, qsizetype(size));
    // Takes off any mix of line ends: "230 OK\r\n" becomes "230 OK".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (out && line.startsWith("PASS "))
        line = "PASS ****";
    // Latin-1 maps each byte to one character, so a line in any encoding passes through without a
    // decoding error; Shift-JIS names show up as their single bytes.
    return QString::fromLatin1(line);
}

} // namespace

struct FtpCallbacks {
    // State of one perform() call. libcurl holds a raw pointer to it, so it must outlive the
    // transfer, and perform() clears that pointer before returning.
    struct Transfer {
        FtpClient* client = nullptr;
        QString path;
        std::unique_ptr<QFile> file;        // the file an upload reads
        std::unique_ptr<CheckedWriter> out; // the file a download replaces
        // When set, received data is appended here and no local file is written; the caller of
        // list() owns the array.
        QByteArray* memory = nullptr;
        // Tells trouble on this side from a network failure: libcurl only sees that a callback
        // stopped the transfer.
        bool localFailed = false;
        qint64 done = 0;
        // Set from the file size for an upload; -1 means unknown.
        qint64 total = -1;
    };

    // Receives each block of a download or listing. Returning a count other than the one offered
    // makes libcurl end the transfer with an error, so 0 is the way to stop after a local failure.
    static size_t write(char* data, size_t size, size_t n, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const size_t bytes = size * n;
        if (t->memory) {
            // A listing is small; a server that sends without end is cut off.
            if (t->memory->size() + qsizetype(bytes) > (64 << 20)) {
                // The limit is 64 << 20 = 67108864 bytes; a listing of exactly that size still
                // passes, since the block is refused before it is appended.
                t->localFailed = true;
                return 0;
            }
            t->memory->append(data, qsizetype(bytes));
            t->done += qint64(bytes);
            return bytes;
        }
        // The writer is made at the first block, so a transfer that fails before any data has none
        // to cancel. perform() makes one itself for an empty file.
        if (!t->out)
            t->out = std::make_unique<CheckedWriter>(t->path);
        if (!t->out->write(data, qint64(bytes))) {
            t->localFailed = true;
            return 0;
        }
        t->done += qint64(bytes);
        return bytes;
    }

    // Feeds an upload. A return of 0 at the end of the file tells libcurl that the data is
    // complete, so a read error must use the abort code instead or it would pass for a normal end.
    static size_t read(char* data, size_t size, size_t n, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const qint64 got = t->file->read(data, qint64(size * n));
        if (got < 0) {
            t->localFailed = true;
            return CURL_READFUNC_ABORT;
        }
        t->done += got;
        return size_t(got);
    }

    // Sees libcurl's trace, from which it takes the greeting and the protocol log. Data blocks and
    // libcurl's own remarks are passed over.
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* user)
    {
        auto* c = static_cast<FtpClient*>(user);
        // Reply 220 is the server's greeting. It is noted before the hook test, because perform()
        // needs it for the greeting timeout even when no log hook is set.
        if (type == CURLINFO_HEADER_IN && size >= 3 && std::memcmp(data, "220", 3) == 0)
            c->greeted_ = true;
        if (!c->onProtocol || (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT))
            return 0;
        c->onProtocol(protocolLine(data, size, type == CURLINFO_HEADER_OUT), type == CURLINFO_HEADER_IN);
        return 0;
    }
};

// Barring a leading dot also rules out "." and "..". For example "map_01.dat" passes, while ".map"
// and "a/b" do not.
bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64 || name.startsWith(u'.'))
        return false;
    for (QChar c : name)
        if (!((c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'_' || c == u'-'))
            return false;
    return true;
}

FtpClient::FtpClient()
{
    globalInit();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
}

// perform() takes the easy handle out of the multi handle before it returns, so the two can be
// freed one after the other here.
FtpClient::~FtpClient()
{
    if (easy_)
        curl_easy_cleanup(static_cast<CURL*>(easy_));
    if (multi_)
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void FtpClient::setError(Error e, const QString& text)
{
    error_ = e;
    errorText_ = text;
}

// Starts a new session, ending an earlier one first. The settings are kept because remoteUrl() and
// perform() read them on every later call.
bool FtpClient::open(const FtpSettings& settings)
{
    close();
    settings_ = settings;
    // An abort asked for before this call must not end the new session's login.
    abort_ = false;
    if (!isHostText(settings.host)) {
        setError(Error::HostNotFound, QStringLiteral("bad host name"));
        return false;
    }
    // Logs in and asks for the current folder; no file is touched.
    const QString url = QStringLiteral("ftp://%1:%2/").arg(settings.host).arg(settings.port);
    // Set before the probe, so hooks running during the login already see isOpen() as true; a
    // failed probe takes it back.
    open_ = true;
    greeted_ = false;
    if (!perform(Mode::Probe, url, QString())) {
        open_ = false;
        return false;
    }
    return true;
}

void FtpClient::close()
{
    if (!open_)
        return;
    open_ = false;
    // The easy handle's connection cache goes with it; a new handle starts the next session.
    curl_easy_cleanup(static_cast<CURL*>(easy_));
    // Connections of transfers driven by a multi handle are kept in that handle's cache, so
    // replacing it is what ends the control connection.
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
}

bool FtpClient::remoteUrl(const QString& remotePath, bool folder, QString& url)
{
    if (!open_) {
        setError(Error::NotOpen, QStringLiteral("no FTP session"));
        return false;
    }
    url = QStringLiteral("ftp://%1:%2").arg(settings_.host).arg(settings_.port);
    const QStringList parts = remotePath.split(u'/', Qt::SkipEmptyParts);
    // An empty path is the root folder, which can be listed but not fetched, stored or deleted.
    if (parts.isEmpty() && !folder) {
        setError(Error::BadName, QStringLiteral("no remote file"));
        return false;
    }
    for (const QString& p : parts) {
        if (p == QLatin1String("..") || p == QLatin1String(".")) {
            setError(Error::BadName, QStringLiteral("bad remote path"));
            return false;
        }
        // Control characters are refused because a CR or LF would end an FTP command early;
        // remove() puts the path into its command unescaped and relies on this check.
        for (QChar c : p)
            if (c.unicode() < 32 || c.unicode() == 127) {
                setError(Error::BadName, QStringLiteral("bad remote path"));
                return false;
            }
        // The bytes are encoded for the server first and percent-encoded after, so a Shift-JIS
        // byte that looks like an ASCII sign cannot be read as part of the URL. The result is pure
        // ASCII, which makes fromLatin1 exact.
        const QByteArray bytes = settings_.sjisPaths ? toSjis(p) : p.toUtf8();
        url += u'/' + QString::fromLatin1(bytes.toPercentEncoding());
    }
    // libcurl takes a URL ending in a slash as a folder and lists it; without the slash it would
    // try to fetch a file.
    if (folder)
        url += u'/';
    return true;
}

bool FtpClient::get(const QString& remotePath, const QString& localPath)
{
    QString url;
    return remoteUrl(remotePath, false, url) && perform(Mode::Download, url, localPath);
}

bool FtpClient::put(const QString& localPath, const QString& remotePath)
{
    QString url;
    return remoteUrl(remotePath, false, url) && perform(Mode::Upload, url, localPath);
}

bool FtpClient::list(const QString& remoteFolder, QByteArray& listing)
{
    listing.clear();
    QString url;
    return remoteUrl(remoteFolder, true, url) && perform(Mode::List, url, QString(), &listing);
}

bool FtpClient::remove(const QString& remotePath)
{
    QString url;
    // Called for its session and path checks; the URL it builds is not used.
    if (!remoteUrl(remotePath, false, url))
        return false;
    // DELE goes as a command with the absolute path (the quote commands run before any folder
    // change); the file itself is not fetched.
    QByteArray path;
    for (const QString& p : remotePath.split(u'/', Qt::SkipEmptyParts))
        path += '/' + (settings_.sjisPaths ? toSjis(p) : p.toUtf8());
    return perform(Mode::Delete, QStringLiteral("ftp://%1:%2/").arg(settings_.host).arg(settings_.port), QString(),
                   nullptr, "DELE " + path);
}

// Carries out one transfer from start to finish and blocks until it ends. Hooks run from inside
// it, on this thread. It returns true only if the network part and the local file both succeeded;
// otherwise error_ and errorText_ say why.
bool FtpClient::perform(Mode mode, const QString& url, const QString& localPath, QByteArray* memory,
                        const QByteArray& command)
{
    CURL* e = static_cast<CURL*>(easy_);
    CURLM* m = static_cast<CURLM*>(multi_);
    if (!e || !m) {
        setError(Error::Other, QStringLiteral("libcurl unavailable"));
        return false;
    }
    error_ = Error::None;
    errorText_.clear();
    replyCode_ = 0;

    FtpCallbacks::Transfer t;
    t.client = this;
    t.path = localPath;
    t.memory = memory;
    // The local file is opened before libcurl is set up, so an unreadable one fails without any
    // traffic to the server.
    if (mode == Mode::Upload) {
        t.file = std::make_unique<QFile>(localPath);
        if (!t.file->open(QIODevice::ReadOnly)) {
            setError(Error::LocalFile, localPath);
            return false;
        }
        t.total = t.file->size();
    }
    const bool fetches = mode == Mode::Download || mode == Mode::List;
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray user = settings_.user.toUtf8();
    const QByteArray password = settings_.password.toUtf8();
    curl_slist* quote = nullptr;
    if (!command.isEmpty())
        quote = curl_slist_append(nullptr, command.constData());
    // The easy handle keeps its options from call to call, so each one that depends on the mode or
    // the settings is set anew here. libcurl copies the strings, but not the quote list, which
    // must live until the transfer is over.
    curl_easy_setopt(e, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(e, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(e, CURLOPT_FTP_USE_EPSV, settings_.useEpsv ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_FTP_SKIP_PASV_IP, settings_.skipPasvAddress ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_FTPPORT, nullptr); // passive
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(settings_.connectTimeoutMs));
    // These two options count whole seconds: 30000 ms gives 30, and 500 ms would give 0, which
    // does not mean a short timeout to libcurl, so the value is held at 1 or more.
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max(1, settings_.responseTimeoutMs / 1000)));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::max(1, settings_.stallTimeoutMs / 1000)));
    // Probe and Delete need no data transfer; leaving the body out keeps them to commands on the
    // control connection.
    curl_easy_setopt(e, CURLOPT_NOBODY, fetches || mode == Mode::Upload ? 0L : 1L);
    curl_easy_setopt(e, CURLOPT_UPLOAD, mode == Mode::Upload ? 1L : 0L);
    // Off asks for LIST with its details; on would ask for NLST, which gives bare names.
    curl_easy_setopt(e, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(e, CURLOPT_QUOTE, quote);
    if (mode == Mode::Upload) {
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &FtpCallbacks::read);
        curl_easy_setopt(e, CURLOPT_READDATA, &t);
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(t.total));
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &FtpCallbacks::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    // libcurl calls the debug function only in verbose mode, so greeting detection depends on this
    // as much as the log does.
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &FtpCallbacks::debug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);

    curl_multi_add_handle(m, e);
    int running = 1;
    bool aborted = false;
    bool noGreeting = false;
    QElapsedTimer started;
    started.start();
    // Starts below any real count, so the first turn reports progress even at 0 bytes.
    qint64 shown = -1;
    CURLcode result = CURLE_OK;
    for (;;) {
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (onProgress && t.done != shown && (fetches || mode == Mode::Upload)) {
            shown = t.done;
            curl_off_t total = t.total;
            if (mode == Mode::Download)
                curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
            onProgress(t.done, qint64(total));
        }
        // Tested before the wait, so a finished transfer does not spend another 20 ms in the poll.
        if (!running)
            break;
        curl_multi_poll(m, nullptr, 0, 20, nullptr);
        if (onIdle)
            onIdle();
        // Comes after the idle hook, so an abort() made in the hook takes effect in the same turn.
        if (abort_) {
            aborted = true;
            break;
        }
        // Applies to the login only. The debug callback sets greeted_ during curl_multi_perform;
        // once it is set, the ordinary timeouts are left to act.
        if (mode == Mode::Probe && settings_.greetingTimeoutMs > 0 && !greeted_ &&
            started.elapsed() > settings_.greetingTimeoutMs) {
            noGreeting = true;
            break;
        }
    }
    // A transfer that stopped running may still have failed; its real result comes only in this
    // message, which must be read before the handle is removed. A transfer cut short by the loop
    // has no result, so its flags decide instead.
    if (!aborted && !noGreeting) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == e)
                result = msg->data.result;
    }
    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    replyCode_ = int(code);
    // Taking the handle out also halts a transfer that is still under way. After that the pointers
    // to t and to the quote list are cleared, since both are gone when this call returns.
    curl_multi_remove_handle(m, e);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(e, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(e, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 0L);
    curl_slist_free_all(quote);

    bool ok = !aborted && !noGreeting && result == CURLE_OK && !t.localFailed;
    QString localError;
    if (mode == Mode::Download) {
        // A file the server sent empty still counts as fetched. Only a whole download replaces
        // the local file; anything less leaves it as it was.
        if (ok && !t.out)
            t.out = std::make_unique<CheckedWriter>(localPath);
        if (t.out) {
            if (ok) {
                // A full disk or a failed replace can still show up here, after the network part
                // succeeded, and turns the call into a LocalFile failure.
                const WriteResult w = t.out->commit();
                if (!w)
                    ok = false, t.localFailed = true, localError = w.message;
            } else {
                if (t.localFailed)
                    localError = t.out->errorString();
                t.out->cancel();
            }
        }
    } else if (t.file) {
        t.file->close();
    }
    if (ok)
        return true;

    if (aborted) {
        // The request has been served; left set, it would end the next call of the session too.
        abort_ = false;
        setError(Error::Aborted, QStringLiteral("transfer aborted"));
        return false;
    }
    if (noGreeting) {
        setError(Error::ConnectFailed, QStringLiteral("no greeting from the server"));
        return false;
    }
    const QString text = QString::fromUtf8(curl_easy_strerror(result));
    // Must come before the switch: after a failed commit the result is still CURLE_OK, and after a
    // failed write it names only a generic write error.
    if (t.localFailed) {
        setError(Error::LocalFile, localError.isEmpty() ? localPath : localError);
        return false;
    }
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        setError(Error::HostNotFound, text);
        break;
    case CURLE_COULDNT_CONNECT:
        setError(Error::ConnectFailed, text);
        break;
    case CURLE_LOGIN_DENIED:
        setError(Error::LoginDenied, text);
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        setError(Error::FileNotFound, text);
        break;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
        // Reply 550 is the server's usual answer for a file it cannot find or open. A DELE
        // answered with 550 thus gives FileNotFound, while an upload refused with 553 gives
        // Transfer.
        setError(replyCode_ == 550 ? Error::FileNotFound : Error::Transfer, text);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        setError(Error::TimedOut, text);
        break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_227_FORMAT:
        setError(Error::Transfer, text);
        break;
    default:
        setError(Error::Other, text);
        break;
    }
    return false;
}

} // namespace qv
