#pragma once
// Handing stocks to the running main program: the code file first, then the message that tells
// it to read the file. Every companion program (screening, viewer, simulation, adviser, reader)
// hands stocks on through this one service.

#include "core/codes/CodeFiles.h"

#include <functional>

namespace qv {

// A companion whose own window has the main window's class and "Quorvel" in its caption
// (QVSmlton) names that caption here: its window in this process then takes no hand-off.
void SetHandOffOwnCaption(const QString& caption);

// Sends to every main window on the bus; returns how many took the message. The chart message
// brings each window that handled it to the front (restore: also out of the minimised state); the
// others only when asked. A window of the class that does not handle hand-offs is never brought
// forward. With a main-window hint that names a main window on the bus, the chart message goes to
// that window alone.
int SendShowChartToMain(int64_t wParam, int64_t lParam, bool restore = false);
// The caller's main window as its starter named it (a bus window id, see BusEndpoint::Id); empty:
// none. Only a hint: a name that is not a main window on the bus is ignored.
void SetMainWindowHint(const QString& busId);
QString MainWindowHint();
int SendShowCompanyToMain(int64_t wParam, int64_t lParam, bool bringToFront = true);
int SendReloadBoardToMain(int64_t wParam, int64_t lParam = 0, bool bringToFront = false);

// Reports a code file that could not be written (its path).
using THandOffError = std::function<void(const QString& path)>;
// The usual report: the modal "ＩＯエラー" box, path + "の書き込みモードオープンに失敗しました".
void ShowHandOffIoError(const QString& path);

// A chart or company page for one stock with a list to step through.
struct TListHandOff {
    QString dataFolder; // ends with the separator
    int listNo = 0;
    QByteArray header;               // header line of the list file, without CR LF
    std::vector<THandOffStock> list; // the entries of QVRES<listNo>.COD
    int codeNumber = 0;              // the stock shown first
    int digit = 1;                   // its market digit
    bool registered = false;         // from a registered stock list (+100 in the market half)
    int markedCount = 0;             // decides +100 / +200 on the chart kind
};

// Writes the list, then sends. When the list cannot be written the box is shown and the
// message still goes for the one stock, with list 0 and the plain kind, so that the main
// program never takes the old file for the new list. Returns the windows reached.
int HandOffChart(const TListHandOff& h, int kind, const THandOffError& onError, bool restore = false);
int HandOffCompany(const TListHandOff& h, const THandOffError& onError);
// Writes SCQVCODE.DAT (at most 30 stocks), then sends WM_QV_RELOADBOARD with WParam tableKind
// (0 board, 1 list table). When the file cannot be written the box is shown and nothing is sent.
int HandOffBoard(const QString& dataFolder, const std::vector<THandOffStock>& stocks, int tableKind, bool bringToFront,
                 const THandOffError& onError);

} // namespace qv
