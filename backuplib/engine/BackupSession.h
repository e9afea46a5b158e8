#pragma once
// A short FTP session of the backup window with the account of one file area: connect (two
// attempts over the two file-server addresses, starting at random), log in, one or more steps,
// disconnect. The protocol log gets every command and reply with the secrets masked; failures
// go to the error record as "#Connect#", "#Get#"... lines.

#include "platform/ftp/FtpClient.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qv::backup {

struct TUserData {
    QString UserName;
    QString Password;
    QString Address1;
    QString Address2;
    int32_t Port = 9221;
    uint8_t ProxyUse = 0;
    QString ProxyHost;
    int32_t ProxyPort = 0;
    uint8_t IDNum = 1; // 1 user files, 2 initial files, 3 sample files
    int ReadTimeoutSec = 60;
};

// The FTP user name of area 1 from the login text ("id:password", ending at its first NUL): the
// id's first 7 characters, or 16 when it begins with a digit.
QString UserNameFromLogin(const char* buffer, int highIndex);
// The user area's password, derived from the user name; never stored, logged or shown.
QString GetPass(const QString& userName);

// Protocol log lines of one block sent or received: split at carriage returns, the PASS line
// masked, the USER line shown only up to its eighth character.
QStringList DebugLogLines(const QString& prefix, const QString& text);

class TBackupSession {
public:
    enum class Connect { Ok, StillConnected, NoServer, LoginFailed, Failed };

    TBackupSession();
    ~TBackupSession();

    std::function<void(const QString& line)> OnLog;         // protocol log lines, prefixed
    std::function<void(const QString& line)> OnErrorRecord; // "#Get#..." lines
    std::function<void(qint64 done, qint64 total)> OnProgress;
    std::function<void()> OnIdle;

    // Connects with the account of data.IDNum; on LoginFailed, LoginCode() is the server's reply.
    Connect UserConnect(const TUserData& data);
    void UserDisConnect();
    bool IsConnected() const;
    int LoginCode() const { return loginCode_; }
    // The address the last connection used.
    QString Host() const { return host_; }

    // Steps within a connection (remote paths absolute, "/name" in the account's home).
    // Fetch replaces localPath atomically: a failed fetch keeps the old file. NotFound tells a
    // 550 (no such file) from other failures.
    enum class Result { Ok, NotFound, Failed };
    Result Fetch(const QString& remotePath, const QString& localPath,
                 const QString& recordTag = QStringLiteral("#Get#"));
    bool Store(const QString& localPath, const QString& remotePath);
    bool Delete(const QString& remotePath);
    bool List(const QString& remoteFolder, QByteArray& listing);
    void Abort();
    // Renames a fetched copy over the target in one step; a failure keeps the target as it was,
    // drops the copy and is recorded under tag like a failed transfer.
    bool MoveInto(const QString& copyPath, const QString& targetPath, const QString& tag);

    QString LastError() const { return lastError_; }

private:
    void record(const QString& tag);
    // Runs one transfer command on a connected session; a failure is recorded under tag.
    bool attempt(const QString& tag, const std::function<bool()>& command);

    std::unique_ptr<FtpClient> client_;
    int loginCode_ = 0;
    QString host_;
    QString lastError_;
};

} // namespace qv::backup
