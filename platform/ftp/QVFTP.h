#pragma once
// The file-transfer calls the programs make (single file fetch, a session of open / get /
// close, abort) on the FTP client, with their status callback:
//   200 a protocol line for the trace, 201 the bytes fetched so far (also while waiting, so the
//   caller can let window messages run and stop the transfer), 202 the file's size,
//   210 an error text.
// Error texts: "Host not found: <host>", "User <user> cannot log in.",
// "<file>: The system cannot find the file specified.", "FTPAbort" after FTPAbort(), otherwise
// libcurl's description with the server's reply code.

#include <QString>

#include <cstdint>
#include <functional>

namespace qv::qvftp {

using FtpStatusCallback = std::function<void(int kind, qint64 value, const QString& text)>;

inline constexpr int kTrace = 200;
inline constexpr int kPosition = 201;
inline constexpr int kMaximum = 202;
inline constexpr int kError = 210;

// Connects, fetches remoteFolder + remoteFile to localPath, closes. True when fetched.
bool FTPGetFile(const FtpStatusCallback& callback, const QString& host, const QString& user, const QString& password,
                const QString& remoteFolder, const QString& remoteFile, const QString& localPath, uint16_t port);

// Ends the transfer in progress (of either form); it reports "FTPAbort".
void FTPAbort();

// The session form: one connection for several fetches. FTPGet with an empty folder fetches
// from the folder of the session's previous fetch ("/" at first).
bool FTPOpen(const FtpStatusCallback& callback, const QString& host, const QString& user, const QString& password,
             uint16_t port);
bool FTPGet(const FtpStatusCallback& callback, const QString& remoteFolder, const QString& remoteFile,
            const QString& localPath);
void FTPClose(const FtpStatusCallback& callback);

} // namespace qv::qvftp
