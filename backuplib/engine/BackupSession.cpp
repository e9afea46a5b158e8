/*
 * Holds one FTP connection at a time and runs transfers, deletions and listings over it.
 * UserConnect has to succeed first; without a connection these steps fail at once. A failed
 * command goes through record, which keeps the client's error text in lastError_ and passes it on
 * with a tag. Downloads land in a side file that MoveInto renames into place, and MoveInto reports
 * its own error because that one comes from the local disk. The free functions prepare the account
 * data and mask the protocol log.
 */
#include "backuplib/engine/BackupSession.h"

#include "core/settings/Deployment.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv::backup {

// highIndex is the last usable index of the buffer, so a negative one gives an empty name; at most
// 16 characters are looked at. "abcdefghij:x" gives "abcdefg", while "1234567890:x" keeps all ten
// digits.
QString UserNameFromLogin(const char* buffer, int highIndex)
{
    const int size = std::min(std::max(highIndex + 1, 0), 16);
    int n = 0;
    while (n < size && buffer[n] != 0)
        ++n;
    QString text = QString::fromLatin1(buffer, n);
    // The login text is "id:password"; only the id may become the account name (a short id
    // would otherwise carry password characters onto the wire and into the log).
    const int colon = int(text.indexOf(u':'));
    if (colon >= 0)
        text.truncate(colon);
    if (text.isEmpty() || !text[0].isDigit())
        return text.left(7);
    return text.left(16);
}

QString GetPass(const QString& userName)
{
    QString out = userName;
    for (QChar& c : out)
        c = QChar(char16_t(c.unicode() ^ 1u));
    return out;
}

QStringList DebugLogLines(const QString& prefix, const QString& text)
{
    QStringList lines;
    QString rest = text;
    for (;;) {
        const int cr = int(rest.indexOf(u'\r'));
        QString line = cr < 0 ? rest : rest.left(cr);
        // The line feed left from a CR LF pair has to go before the tests below, or a line would
        // not start with "PASS" and would miss its mask.
        if (line.startsWith(u'\n'))
            line.remove(0, 1);
        // "USER 12345678" has 13 characters and is logged as "USER 123*****".
        if (line.startsWith(QLatin1String("PASS")))
            line = QStringLiteral("PASS ********");
        else if (line.startsWith(QLatin1String("USER")) && line.size() > 8)
            line = line.left(8) + QString(line.size() - 8, u'*');
        // An empty line counts if a carriage return ended it; an empty remainder after the last
        // one does not.
        if (cr >= 0 || !line.isEmpty())
            lines << prefix + line;
        if (cr < 0)
            break;
        rest = rest.mid(cr + 1);
        if (rest.startsWith(u'\n'))
            rest.remove(0, 1);
        if (rest.isEmpty())
            break;
    }
    return lines;
}

TBackupSession::TBackupSession() = default;
TBackupSession::~TBackupSession() = default;

bool TBackupSession::IsConnected() const { return client_ && client_->isOpen(); }

// Takes its text from the client, so it has to run before client_ is reset.
void TBackupSession::record(const QString& tag)
{
    lastError_ = client_ ? client_->errorText() : QString();
    if (OnErrorRecord)
        OnErrorRecord(tag + lastError_);
}

TBackupSession::Connect TBackupSession::UserConnect(const TUserData& data)
{
    // Returns before anything is changed, so a running connection and its login code stay as they
    // are.
    if (IsConnected())
        return Connect::StillConnected;
    loginCode_ = 0;
    FtpSettings s;
    switch (data.IDNum) {
    case 2:
        s.user = ReadDeploymentValue(QString::fromLatin1(kBackupInitialUser));
        s.password = ReadDeploymentValue(QString::fromLatin1(kBackupInitialPassword));
        break;
    case 3:
        s.user = ReadDeploymentValue(QString::fromLatin1(kBackupSampleUser));
        s.password = ReadDeploymentValue(QString::fromLatin1(kBackupSamplePassword));
        break;
    default:
        s.user = data.UserName;
        s.password = data.Password;
        break;
    }
    s.port = uint16_t(data.Port);
    // The connection and the greeting get one second; the login the read time-out.
    s.greetingTimeoutMs = 1000;
    // Seconds become milliseconds: 60 gives 60000, and 0 still gives 1000 here.
    s.connectTimeoutMs = std::max(1000, data.ReadTimeoutSec * 1000);
    s.responseTimeoutMs = data.ReadTimeoutSec * 1000;
    s.stallTimeoutMs = data.ReadTimeoutSec * 1000;
    s.useEpsv = false;
    s.skipPasvAddress = true;
    s.sjisPaths = true;

    const QString addresses[2] = {data.Address1, data.Address2};
    int index = int(QRandomGenerator::global()->bounded(2));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second attempt goes to the other address: 1 - index swaps 0 and 1.
        if (attempt == 1)
            index = 1 - index;
        // A new client for each attempt, so that greeted() and the reply code below belong to this
        // address. OnIdle and OnProgress are handed over here and should be set before connecting;
        // OnLog is looked up at each line.
        client_ = std::make_unique<FtpClient>();
        client_->onIdle = OnIdle;
        client_->onProgress = OnProgress;
        client_->onProtocol = [this](const QString& line, bool fromServer) {
            if (OnLog)
                for (const QString& l : DebugLogLines(fromServer ? QStringLiteral("<- ") : QStringLiteral("-> "), line))
                    OnLog(l);
        };
        s.host = addresses[index];
        host_ = s.host;
        if (client_->open(s)) {
            // The transfer type is set by each transfer (binary).
            return Connect::Ok;
        }
        // A server that greeted was reached, so the failure is put down to the login and the other
        // address is not tried. The reply code must be read before the client is dropped.
        if (client_->greeted() || client_->error() == FtpClient::Error::LoginDenied) {
            loginCode_ = client_->replyCode();
            record(QStringLiteral("#AAConnect#"));
            client_.reset();
            return Connect::LoginFailed;
        }
        record(QStringLiteral("#Connect#"));
    }
    client_.reset();
    return Connect::NoServer;
}

void TBackupSession::UserDisConnect()
{
    if (!client_)
        return;
    client_->close();
    client_.reset();
}

void TBackupSession::Abort()
{
    if (client_)
        client_->abort();
}

TBackupSession::Result TBackupSession::Fetch(const QString& remotePath, const QString& localPath,
                                             const QString& recordTag)
{
    if (!IsConnected())
        return Result::Failed;
    // Fetched beside the target first; the old file is replaced only by a whole new one.
    const QString part = localPath + QStringLiteral(".part");
    // A part file from a broken transfer is removed, so no half document stays behind under that
    // name.
    if (!client_->get(remotePath, part)) {
        QFile::remove(part);
        record(recordTag);
        return client_->error() == FtpClient::Error::FileNotFound ? Result::NotFound : Result::Failed;
    }
    return MoveInto(part, localPath, recordTag) ? Result::Ok : Result::Failed;
}

bool TBackupSession::MoveInto(const QString& copyPath, const QString& targetPath, const QString& tag)
{
    // On POSIX systems std::rename replaces an existing target, where QFile::rename would refuse.
    // Both paths must be on the same file system.
    if (std::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(targetPath).constData()) == 0)
        return true;
    // Saved at once, because removing the copy may change errno.
    const int err = errno;
    QFile::remove(copyPath);
    lastError_ = QStringLiteral("cannot replace ") + targetPath + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(err));
    if (OnErrorRecord)
        OnErrorRecord(tag + lastError_);
    return false;
}

// The commands passed in use client_ directly, so the connection test has to come before they run.
// A missing connection returns false without a record.
bool TBackupSession::attempt(const QString& tag, const std::function<bool()>& command)
{
    if (!IsConnected())
        return false;
    if (command())
        return true;
    record(tag);
    return false;
}

bool TBackupSession::Store(const QString& localPath, const QString& remotePath)
{
    return attempt(QStringLiteral("#Put#"), [&] { return client_->put(localPath, remotePath); });
}

bool TBackupSession::Delete(const QString& remotePath)
{
    return attempt(QStringLiteral("#Delete#"), [&] { return client_->remove(remotePath); });
}

bool TBackupSession::List(const QString& remoteFolder, QByteArray& listing)
{
    return attempt(QStringLiteral("#List#"), [&] { return client_->list(remoteFolder, listing); });
}

} // namespace qv::backup
