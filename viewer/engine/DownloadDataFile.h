#pragma once
// The named-file download of the viewer's synchronous socket unit: one file of the service into
// the data folder under its own name (server mode 87, class 2).

#include <QString>

#include <atomic>
#include <functional>

namespace qv::viewer {

// The unit's connection settings: where files go, the stop flag, the failure count across calls
// and how the unit reports and waits.
struct TDownloadConnection {
    QString DataFolder;
    std::atomic<bool> Stop{false};
    int FailureCount = 0; // failed calls in a row
    int TimeOutMs = 10000;
    // "XKVFILE : " + name before each attempt.
    std::function<void(const QString&)> Trace;
    // The fifth failure in a row: title "エラー" and the result's text.
    std::function<void(const QString& title, const QString& text)> ShowError;
    // The 1000 ms between the two attempts (the window keeps processing its messages).
    std::function<void(int ms)> Wait;
};

// Fetches the file (at most two attempts) and stores it whole in the data folder; 0 on success,
// else a result code (SocketErrorText words it). Only plain names (letters, digits, "_", "-", "."
// not first) are asked for. The balancer gives the data-server address of each attempt.
int DownloadDataFile(TDownloadConnection& c, const QString& fileName);

} // namespace qv::viewer
