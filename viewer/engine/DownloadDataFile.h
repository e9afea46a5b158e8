#pragma once
// The viewer's download client: one named file of the service into the data folder (server mode
// 87, class 2), each attempt after a balancer query ("B4"), or a plain copy from the local folder
// of the ini file. Everything runs on the calling (window) thread; waits let its messages run.

#include "screening/engine/QVSSockData.h"

#include <QString>

#include <array>
#include <atomic>
#include <functional>

namespace qv::viewer {

// The viewer's own key (receive-server history, settings, colour sets).
inline constexpr const char* kViewerKey = "SOFTWARE\\DWL\\QVSCREENINGVIEWER\\";
// Replies are collected in a buffer of this size; a longer one ends the request with 105.
inline constexpr qsizetype kReplyBufferBytes = 10000000;

// The connection settings (TRegData) and the unit's state across downloads.
struct TDownloadConnection {
    QString DataFolder;
    QString LocalFolder; // "loacalf" of the ini file: files are copied from there
    QString UserId;      // the login text (ID and password as the login joins them)
    bool PassFlag = false;
    int AutoAttest = 0;
    QString ReceptNo; // "000000" when the viewer started without one
    QString LoginServer = QStringLiteral("127.0.0.1");
    std::array<QString, 4> Balancers{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")};
    uint16_t BalancerPort = 9999;
    uint16_t DataPort = 9200;
    scr::TServerHistory History; // loaded entries carry "*"
    QString HistoryKey = QString::fromLatin1(kViewerKey);
    QString ReceiveServer; // the one the next request uses
    QString TempServer;    // set from the trace window; replaces the balancer's choice
    std::array<int, 3> TimeOut{10000, 25000, 35000};
    std::atomic<bool> Stop{false};
    int FailureCount = 0; // failed downloads in a row
    qsizetype MaxReply = kReplyBufferBytes;

    // The trace window's TraceLine.
    std::function<void(const QString&)> Trace;
    // The trace window's CommCallback: 101 balancer, 102 receive server, 103 ReceptNo, 106 before
    // a balancer query.
    std::function<void(int code, const QString& text)> Report;
    // The fifth failure in a row: title "エラー" and the result's text (the message box).
    std::function<void(const QString& title, const QString& text)> ShowError;
    // Waits letting the window's messages run (the 1000 ms between attempts).
    std::function<void(int ms)> Wait;
    // Lets the window's messages run during a socket wait.
    std::function<void()> ProcessMessages;
};

// Reads UserId (unscrambled; the password from the keyring), PassFlag, AutoAttest, SL_Address,
// QV_Address0-3 and SocketTimeOut0-2 of the main key, the ports (QVcomBalancerPort, QVDataPort)
// and the receive-server history.
void LoadConnectionSettings(TDownloadConnection& c);
// St_Address0-8 of the history key, marked "*" (loaded, not yet confirmed).
void LoadReceiveServerHistory(TDownloadConnection& c);
// Adds a balancer's answer; a still-loaded history is dropped first.
void AddReceiveServerHistory(TDownloadConnection& c, const QString& address);
// St_Address0-8 without marks; nothing when the history is empty.
void SaveReceiveServerHistory(const TDownloadConnection& c);

// The balancer query; always 0 (a failure only changes the receive server to a known one).
int RequestReceiveServer(TDownloadConnection& c);
// One named-file request (mode 87) on the current receive server; the payload is written to the
// data folder under the name (through a temporary file). 0, or a result code.
int GetSockData(TDownloadConnection& c, int mode, const QString& fileName);

// Only plain names (letters, digits, "_", "-", "." not first) are fetched or copied.
bool IsPlainFileName(const QString& name);

// Fetches the file (at most two attempts, 1000 ms apart) and stores it whole in the data
// folder; 0 on success, else a result code (SocketErrorText words it). With a local folder the
// file is copied instead and the result is 0. The fifth failure in a row shows the error.
int DownloadDataFile(TDownloadConnection& c, const QString& fileName);

} // namespace qv::viewer
