#pragma once
// The adviser's receive client: RequestAdviserData checks the session and the data-server
// address, then starts one receive thread per request. The adviser's receive modes are its own
// (180-188 name other requests in the main program); the framing, the reply collector and the
// result texts are core's. Each request keeps its own receive state; the reply is stored and the
// data-ready message handled on the main thread in one hand-over.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/protocol/RequestThread.h"
#include "platform/threads/WindowHandles.h"

namespace qv::adv {

enum TAdvMode : int {
    amServerDate = 23,
    amCodeNames = 105,
    amTickerBasic = 180,
    amTickerUpdate = 181,
    amConditionFile = 182,
    amIndexFile = 184,
    amHistoryFile = 185,
    amMarketFile = 186,
    amAdviceData = 187,
    amMarketData = 188,
};

// Busy families: one flag each while a request of the family runs.
enum class TAdvFamily : int { A, T, F182, F184, F185, F186, D187, D188 };
inline constexpr int kAdvFamilies = 8;

struct TAdviserModeInfo {
    int Mode;
    int ServerMode;
    int BufferSize;
    TAdvFamily Family;
    const char* Name; // the name in messages (UTF-8)
};
const TAdviserModeInfo* FindAdviserMode(int mode);
// The mode's name for messages; "不明" for modes without one.
QString GetAdviserModeName(int mode);
inline constexpr int kAdviserTimeOutMs = 3500;

// "-DATA7-mode" + server mode + "\" + body + "-END-" (Shift-JIS).
QByteArray BuildAdviserRequestText(int mode, const QString& body);
// One code-list entry: 4-character code (left-filled with "0"), market digit, blank. In the
// ticker lists market 4 goes as 3 and 5 as 2.
QString CodeListEntry(const QString& code, int market, bool tickerList);

bool IsBusy(TAdvFamily f);
bool AnyAdviserBusy();
void SetBusy(TAdvFamily f, bool on);
void ClearAllAdviserBusy();
TAdvFamily FamilyOfMode(int mode);

// What the client needs of the main window.
class AdviserHost {
public:
    virtual ~AdviserHost() = default;
    virtual bool MainWindowClosing() { return false; }
    virtual void CloseMainWindow() {}
    virtual void StopAutoUpdate() {}
    virtual bool DebugMode() { return false; }
    virtual bool TraceLogging() { return false; }
    virtual void ShowMessage(const QString& title, const QStringList& lines) { (void)title, (void)lines; }
    // Main thread, inside the hand-over: stores a complete reply's payload (value: the grid of
    // 182/186). Returns 0 when stored, -1 when the reply cannot be taken (the exchange then ends
    // by its deadline), or the receive state the request ends with (a store that failed).
    // successTrace receives the request's closing trace line.
    virtual int StoreReply(int mode, int value, const QByteArray& payload, QString& successTrace)
    {
        (void)mode, (void)value, (void)payload, (void)successTrace;
        return 0;
    }
};
void SetAdviserHost(AdviserHost* host);
AdviserHost& AdvHost();

// Starts a request. value: the grid (182, 186) or the code count (187, 188); body: the code list
// or the condition file's name. True when a thread was started (or mode 0 refreshed the
// address). Failures before a thread report WM_QV_DATAREADY at once or show their message.
bool RequestAdviserData(int mode, int value, const QString& body, WindowHandle window);

// Session state of the adviser's client (reset between tests).
void ResetAdviserClient();
extern uint32_t LastLoginTryTick; // 0 = no try yet

// The receive thread of one request.
class TSRecvData : public TRequestThread {
public:
    TSRecvData(const QString& address, WindowHandle window, int timeOut, const QString& body, int value, int mode,
               int bufferSize);

protected:
    void Execute() override;
    void finishRequest() override;
    void dropBusyFlags() override;

private:
    void trace(const QString& text);
    bool closing();
    bool store(const QByteArray& frame, const std::function<void()>& close);

    QString address_;
    uint16_t port_;
    WindowHandle window_;
    int timeOut_;
    QString body_;
    int value_;
    int mode_;
    int bufferSize_;
    QString successTrace_;
};

} // namespace qv::adv
