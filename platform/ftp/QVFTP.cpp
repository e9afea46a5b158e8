/*
 * Offers FTP downloads as free functions that report through a status callback, in two styles.
 * FTPGetFile() connects, fetches and closes with a client of its own; FTPOpen(), FTPGet() and
 * FTPClose() share a session held in globals, and FTPGet() needs a successful FTPOpen() first. In
 * both styles a Wiring object joins the client's hooks to the callback for the length of the call
 * and records the client as active, which is how FTPAbort() finds it.
 */
#include "platform/ftp/QVFTP.h"

#include "platform/ftp/FtpClient.h"

#include <memory>

namespace qv::qvftp {

namespace {

FtpClient* g_active = nullptr; // the client of the call running now
std::unique_ptr<FtpClient> g_session;
// The folder FTPGet() last named; it serves again when a later call passes an empty one.
QString g_folder = QStringLiteral("/");
// Kept for the error texts of FTPGet(), which is not given them.
QString g_host, g_user;

// Runs one client call with the callback wired to it.
class Wiring {
public:
    Wiring(FtpClient& c, const FtpStatusCallback& cb) : c_(c)
    {
        c.onProtocol = [cb](const QString& line, bool) {
            if (cb)
                cb(kTrace, 0, line);
        };
        c.onProgress = [this, cb](qint64 done, qint64 total) {
            done_ = done;
            // The maximum goes out before the position, and only when it changes. As total_ starts
            // at -1, a total of 0 is reported too, while an unknown total of -1 is not.
            if (cb && total >= 0 && total != total_) {
                total_ = total;
                cb(kMaximum, total, QString());
            }
            if (cb)
                cb(kPosition, done, QString());
        };
        // Repeats the last position, so the callback keeps being called while no data arrives.
        c.onIdle = [this, cb] {
            if (cb)
                cb(kPosition, done_, QString());
        };
        // The earlier client is remembered and put back at the end, so a call started from inside
        // a callback does not lose the outer one.
        prev_ = g_active;
        g_active = &c;
    }
    ~Wiring()
    {
        g_active = prev_;
        // The hooks hold a pointer to this object, and the session's client outlives it, so they
        // must be cleared here.
        c_.onProtocol = nullptr;
        c_.onProgress = nullptr;
        c_.onIdle = nullptr;
    }

private:
    FtpClient& c_;
    FtpClient* prev_ = nullptr;
    qint64 done_ = 0;
    qint64 total_ = -1;
};

QString errorText(const FtpClient& c, const QString& host, const QString& user, const QString& file)
{
    switch (c.error()) {
    case FtpClient::Error::HostNotFound:
        return QStringLiteral("Host not found: ") + host;
    case FtpClient::Error::LoginDenied:
        return QStringLiteral("User ") + user + QStringLiteral(" cannot log in.");
    case FtpClient::Error::FileNotFound:
        return file + QStringLiteral(": The system cannot find the file specified.");
    case FtpClient::Error::Aborted:
        return QStringLiteral("FTPAbort");
    default:
        break;
    }
    // Other errors keep the client's own text; a reply code of 425 adds " (reply 425)", and 0
    // means there was no reply to show.
    QString t = c.errorText();
    if (c.replyCode() > 0)
        t += QStringLiteral(" (reply %1)").arg(c.replyCode());
    return t;
}

void reportError(const FtpStatusCallback& cb, const FtpClient& c, const QString& host, const QString& user,
                 const QString& file)
{
    if (cb)
        cb(kError, c.replyCode(), errorText(c, host, user, file));
}

// Joins with exactly one added slash where needed: "/pub" and "a.txt" give "/pub/a.txt", and an
// empty folder gives "/a.txt".
QString remotePath(const QString& folder, const QString& file)
{
    QString f = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (!f.endsWith(u'/'))
        f += u'/';
    return f + file;
}

FtpSettings settingsOf(const QString& host, const QString& user, const QString& password, uint16_t port)
{
    FtpSettings s;
    // Spaces around the host would make open() refuse it as a bad name.
    s.host = host.trimmed();
    s.user = user;
    s.password = password;
    s.port = port;
    return s;
}

} // namespace

bool FTPGetFile(const FtpStatusCallback& callback, const QString& host, const QString& user, const QString& password,
                const QString& remoteFolder, const QString& remoteFile, const QString& localPath, uint16_t port)
{
    // Declared before the wiring, so it is destroyed after it; the Wiring destructor still writes
    // to the client.
    FtpClient client;
    Wiring wiring(client, callback);
    if (!client.open(settingsOf(host, user, password, port))) {
        reportError(callback, client, host, user, remoteFile);
        return false;
    }
    const bool ok = client.get(remotePath(remoteFolder, remoteFile), localPath);
    if (!ok)
        reportError(callback, client, host, user, remoteFile);
    client.close();
    return ok;
}

void FTPAbort()
{
    // Does nothing between calls, when no client is active.
    if (g_active)
        g_active->abort();
}

bool FTPOpen(const FtpStatusCallback& callback, const QString& host, const QString& user, const QString& password,
             uint16_t port)
{
    // Replaces, and so ends, any session still open. If the login fails the object stays but is
    // not open, which is why FTPGet() tests both.
    g_session = std::make_unique<FtpClient>();
    g_folder = QStringLiteral("/");
    g_host = host;
    g_user = user;
    Wiring wiring(*g_session, callback);
    if (!g_session->open(settingsOf(host, user, password, port))) {
        reportError(callback, *g_session, host, user, QString());
        return false;
    }
    return true;
}

bool FTPGet(const FtpStatusCallback& callback, const QString& remoteFolder, const QString& remoteFile,
            const QString& localPath)
{
    if (!g_session || !g_session->isOpen()) {
        if (callback)
            callback(kError, 0, QStringLiteral("Not connected"));
        return false;
    }
    // The folder is remembered even if the fetch then fails.
    if (!remoteFolder.isEmpty())
        g_folder = remoteFolder;
    Wiring wiring(*g_session, callback);
    const bool ok = g_session->get(remotePath(g_folder, remoteFile), localPath);
    if (!ok)
        reportError(callback, *g_session, g_host, g_user, remoteFile);
    return ok;
}

void FTPClose(const FtpStatusCallback& callback)
{
    (void)callback;
    // Destroying the client frees its handles and ends the connection; without a session this has
    // no effect.
    g_session.reset();
}

} // namespace qv::qvftp
