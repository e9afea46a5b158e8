#pragma once
// The suite's one FTP client (libcurl): passive mode, binary transfers, one control connection
// kept between the calls of a session. It runs on the calling thread: while a transfer waits
// for the network it calls the idle hook about every 20 ms (the caller lets window messages run
// there), and abort() ends the transfer at the next turn.
//
// The protocol log hook sees every command sent and every reply line received, with the
// password of the PASS command masked.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

namespace qv {

struct FtpSettings {
    QString host;
    uint16_t port = 21;
    QString user;
    QString password;
    int connectTimeoutMs = 15000;  // connection and login
    int responseTimeoutMs = 30000; // a command's reply
    int stallTimeoutMs = 30000;    // a transfer that moves no byte for this long fails
    // When above 0, a server whose greeting has not come this long after the start of open()
    // counts as not reached (connectTimeoutMs then covers the login as well).
    int greetingTimeoutMs = 0;
    bool useEpsv = true; // off: PASV only
    // Data connections go to the control connection's host; the address a PASV answer names
    // is ignored (servers behind address translation name one the client cannot reach).
    bool skipPasvAddress = false;
    bool sjisPaths = false; // path elements travel as Shift-JIS bytes
};

class FtpClient {
public:
    enum class Error {
        None,
        HostNotFound,
        ConnectFailed,
        LoginDenied,
        FileNotFound,
        Aborted,
        TimedOut,
        Transfer,
        LocalFile,
        BadName,
        NotOpen,
        Other
    };

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // done and total bytes of the running download (total -1 while unknown).
    std::function<void(qint64 done, qint64 total)> onProgress;
    // A command sent (fromServer false) or a reply line received (true).
    std::function<void(const QString& line, bool fromServer)> onProtocol;
    std::function<void()> onIdle;

    // Connects and logs in; the connection stays for the following calls until close().
    bool open(const FtpSettings& settings);
    bool isOpen() const { return open_; }
    // Fetches the file at the absolute remote path ("/folder/name") into localPath, replacing
    // it once the whole file is on the disk. A failed fetch leaves localPath as it was.
    bool get(const QString& remotePath, const QString& localPath);
    // Stores localPath on the server at the absolute remote path, replacing a file there.
    bool put(const QString& localPath, const QString& remotePath);
    // The detailed listing (LIST) of the absolute remote folder, as the server sent it.
    bool list(const QString& remoteFolder, QByteArray& listing);
    // Deletes the file at the absolute remote path (DELE).
    bool remove(const QString& remotePath);
    void close();

    // May be called from any thread or from a hook; the running call ends with Aborted.
    void abort() { abort_ = true; }

    Error error() const { return error_; }
    // The server's last reply code (0 when none came).
    int replyCode() const { return replyCode_; }
    // True when the last open() got the server's greeting: a failure after it is the login's.
    bool greeted() const { return greeted_; }
    // libcurl's description of the last failure.
    QString errorText() const { return errorText_; }

private:
    enum class Mode { Probe, Download, Upload, List, Delete };
    bool perform(Mode mode, const QString& url, const QString& localPath, QByteArray* memory = nullptr,
                 const QByteArray& command = {});
    bool remoteUrl(const QString& remotePath, bool folder, QString& url);
    void setError(Error e, const QString& text);

    void* easy_ = nullptr;
    void* multi_ = nullptr;
    FtpSettings settings_;
    bool open_ = false;
    std::atomic<bool> abort_{false};
    Error error_ = Error::None;
    int replyCode_ = 0;
    bool greeted_ = false;
    QString errorText_;

    friend struct FtpCallbacks;
};

// Plain base name usable as one path element on the server and locally: letters, digits and
// "._-", at most 64 characters, not starting with a dot.
bool IsPlainFileName(const QString& name);

} // namespace qv
