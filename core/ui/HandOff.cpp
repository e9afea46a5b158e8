#include "core/ui/HandOff.h"

#include "core/ui/QVInfo.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"

#include <QCoreApplication>

namespace qv {

namespace {

QString& mainWindowHint()
{
    static QString hint;
    return hint;
}

QString& ownCaption()
{
    static QString caption;
    return caption;
}

enum class TFront { None, Front, Restore };

// Sends to one window; true when it answered. Only a window whose handler took the message and
// left its showing to the sender comes forward: QVSmlton's window of the same class and caption
// words takes no hand-off and stays where it is, and a main window that opened a new chart window
// has put that one in front itself.
bool sendTo(const BusWindow& w, uint32_t msg, int64_t wParam, int64_t lParam, TFront front)
{
    const BusResult r = SendBusMessage(w, msg, wParam, lParam);
    if (r.ok && r.result == kHandOffTaken && front != TFront::None)
        BringWindowToFront(w, front == TFront::Restore);
    return r.ok;
}

int sendToMain(uint32_t msg, int64_t wParam, int64_t lParam, TFront front)
{
    int reached = 0;
    const QList<BusWindow> windows =
        FindWindows(QLatin1String(kMainWindowClass), QLatin1String(kMainWindowCaptionPart));
    for (const BusWindow& w : windows) {
        if (!ownCaption().isEmpty() && w.caption == ownCaption() && w.pid == QCoreApplication::applicationPid())
            continue;
        if (sendTo(w, msg, wParam, lParam, front))
            ++reached;
    }
    return reached;
}

TFront frontOf(bool bringToFront) { return bringToFront ? TFront::Front : TFront::None; }

bool writeList(const TListHandOff& h, const THandOffError& onError)
{
    const QString path = h.dataFolder + ResultListFileName(h.listNo);
    if (WriteHandOffFile(path, ResultListBytes(h.header, h.list)))
        return true;
    if (onError)
        onError(path);
    return false;
}

} // namespace

void SetHandOffOwnCaption(const QString& caption) { ownCaption() = caption; }

void ShowHandOffIoError(const QString& path)
{
    ShowInfoMessage(QStringLiteral("ＩＯエラー"), path + QStringLiteral("の書き込みモードオープンに失敗しました"),
                    QString(), QString(), 3, true);
}

void SetMainWindowHint(const QString& busId) { mainWindowHint() = busId.trimmed(); }

QString MainWindowHint() { return mainWindowHint(); }

int SendShowChartToMain(int64_t wParam, int64_t lParam, bool restore)
{
    const TFront front = restore ? TFront::Restore : TFront::Front;
    if (const QString& hint = mainWindowHint(); !hint.isEmpty()) {
        // The bus lists only the user's own windows, so a named one needs no further check.
        for (const BusWindow& w : FindWindows(QLatin1String(kMainWindowClass), QLatin1String(kMainWindowCaptionPart))) {
            if (w.id == hint)
                return sendTo(w, WM_QV_SHOWCHART, wParam, lParam, front) ? 1 : 0;
        }
    }
    return sendToMain(WM_QV_SHOWCHART, wParam, lParam, front);
}

int SendShowCompanyToMain(int64_t wParam, int64_t lParam, bool bringToFront)
{
    return sendToMain(WM_QV_SHOWCOMPANY, wParam, lParam, frontOf(bringToFront));
}

int SendReloadBoardToMain(int64_t wParam, int64_t lParam, bool bringToFront)
{
    return sendToMain(WM_QV_RELOADBOARD, wParam, lParam, frontOf(bringToFront));
}

int HandOffChart(const TListHandOff& h, int kind, const THandOffError& onError, bool restore)
{
    if (!IsChartKind(kind))
        return 0;
    const int64_t wp = ChartWParam(h.codeNumber, h.digit, h.registered);
    if (!writeList(h, onError))
        return SendShowChartToMain(wp, ChartLParam(kind, 0, 0), restore);
    return SendShowChartToMain(wp, ChartLParam(kind, h.markedCount, h.listNo), restore);
}

int HandOffCompany(const TListHandOff& h, const THandOffError& onError)
{
    const int64_t wp = CompanyWParam(h.codeNumber, h.digit);
    if (!writeList(h, onError))
        return SendShowCompanyToMain(wp, CompanyLParam(0));
    return SendShowCompanyToMain(wp, CompanyLParam(h.listNo));
}

int HandOffBoard(const QString& dataFolder, const std::vector<THandOffStock>& stocks, int tableKind, bool bringToFront,
                 const THandOffError& onError)
{
    if (stocks.empty())
        return 0;
    const QString path = dataFolder + QLatin1String(kBoardCodeFileName);
    if (!WriteHandOffFile(path, BoardCodeBytes(stocks))) {
        if (onError)
            onError(path);
        return 0;
    }
    return SendReloadBoardToMain(tableKind, 0, bringToFront);
}

} // namespace qv
