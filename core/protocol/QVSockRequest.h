#pragma once
// The market-data client: RequestServerData, the only road of the main program to the data
// servers, with the session keep-alive, the data-server address refresh, the request families'
// busy flags and one receive thread TSRecvData per request.
//
// The receive thread connects, handshakes, collects and checks the reply frame; the stores into
// the reply tables and chart engines, the trace line, the clearing of the busy flags and the
// WM_QV_DATAREADY handler then run on the main thread in one blocking hand-over. A server on this
// machine that answers at once is read by the dispatcher itself, and its exchange then ends on the
// main thread, from the event loop.

#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/RequestThread.h"
#include "platform/net/TcpClient.h"
#include "platform/threads/ReceiveThread.h"
#include "platform/threads/WindowHandles.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv {

struct TReplyTables;

// ---- what the client needs of the windows (implemented by the main window and chart screens) ----

// A chart engine that takes chart replies (110/111, 82/112, 114, 186-188). Main thread only.
class ChartReplyTarget {
public:
    virtual ~ChartReplyTarget() = default;
    // Stores a checked reply. mainChart: the main window's engine (it alone keeps executions).
    // False when the store is refused (the reply then counts as not complete).
    virtual bool StoreChartReply(const TParsedReply& reply, bool mainChart) = 0;
    // Work the receive thread may do on a reply of this mode as it arrives (none when null).
    // fromFirst: the request asks from the first record, for a whole new set.
    virtual std::unique_ptr<TReplyAhead> MakeReplyAhead(TRecvMode, bool fromFirst)
    {
        (void)fromFirst;
        return nullptr;
    }
};

class MarketDataHost {
public:
    virtual ~MarketDataHost() = default;
    virtual bool MainWindowClosing() { return false; }
    virtual void CloseMainWindow() {}
    // Stops TickTimer, BoardTimer, Bd225Timer, ChartTimer, RankTimer and RirarTimer.
    virtual void StopDataTimers() {}
    // The message window, modal; icon 0 information ... 3 error.
    virtual void ShowMessage(const QString& title, const QString& line1, const QString& line2, int icon)
    {
        (void)title, (void)line1, (void)line2, (void)icon;
    }
    virtual int CurrentView() { return 0; }
    virtual bool BoardAlarmActive() { return false; }
    // 1-4 when the handle is an open chart window, else 0.
    virtual int ChartWindowSlot(WindowHandle) { return 0; }
    virtual bool ChartWindowClosing(WindowHandle) { return false; }
    virtual void MarkRequestFailed(WindowHandle) {}
    // The engine chart replies for this window go to (the main chart's for any other window).
    virtual ChartReplyTarget* ChartTarget(WindowHandle) { return nullptr; }
};

// The host stays owned by the caller; nullptr restores a host that has no windows.
void SetMarketDataHost(MarketDataHost* host);
MarketDataHost& Host();

// ---- the login library as the client calls it ----
using AttestCallback = void (*)(int code, const char* text);
inline constexpr int kAttestRecordSize = 1564;

class QVcomLink {
public:
    virtual ~QVcomLink() = default;
    // Until the library is bound: nothing to send, result 0.
    virtual int SendLiveMessage(AttestCallback callback, char loginKind, const char* loginServer16,
                                const char* loginText16, char* receptNo16, int32_t* interval, uint32_t* loginDownTick,
                                uint8_t* changed, char* changeBlock1024);
    // Until the library is bound: result 0, and the data server of the settings (XK_Address).
    virtual int WinSockAttestConnection(AttestCallback callback, uint8_t* record);
    // Logs in again with the stored login when the session has no reception number.
    virtual int LoginToServer(const QString& loginText);
};
void SetQVcomLink(QVcomLink* link);
// The link in use (the companions' own clients call the library through it too).
QVcomLink& CurrentQVcomLink();

// ---- the reply tables ----
// The one set of reply tables: every reply of a table mode is stored into it, and the code that
// reads the tables is handed it from here.
TReplyTables& ReplyTables();

// ---- session and address state (main thread) ----
extern QString ReceptNo;
extern QString ReceiveServerAddress;
extern QString DebugServerAddress;
extern uint16_t DataServerPort; // 9200; tests use a free port
extern uint32_t LastLiveTick;
extern uint32_t LoginDownTick;
extern uint32_t LastAttestTick;
extern bool SessionCallActive;
extern bool AttestActive;
// Set in a program that joined a session without its login (started by hand with a reception
// number): the session is its starter's to keep alive, so no keep-alive goes out from here (one
// without the login would only be refused).
extern bool KeepAliveLeftToStarter;
extern QString LastAddressChangeBlock;
extern bool BalancerDown;
extern uint32_t BalancerDownTick;
extern QString BalancerMessage;
extern bool NoticeChanged;
extern int32_t TickerPartCount;
extern int32_t BoardPartCount;
extern int32_t Board225ListNo; // 0 = the built-in 225 list

// Busy flags of the request families.
extern std::atomic<bool> TickerBusy, BoardBusy, Board225Busy, RankBusy, ChartBusy, CompanyBusy, IndexBusy, HomepageBusy;
bool AnyRecvBusy();

// ---- the dispatcher ----
void RequestServerData(TRecvMode receiveMode, int param2, int param3, int param4, const QString& codeText,
                       WindowHandle targetWindow);

// The start-up chain: the server date (23), then the alphabetic codes (115) and the home-page
// files (190, 191), each asked for when the one before has arrived. Only one chain runs at a time,
// so no two downloads write one file: set while a chain runs, cleared by the window that
// continues it when the chain ends or fails. Main thread.
extern bool StartChainActive;
bool IsStartChainMode(TRecvMode receiveMode);
// Asks for the server date for the window when it is still unknown and no chain runs, which
// starts a chain. Every "ask for 23 when the server date is empty" goes through here. A known
// date is asked again, without a chain, once kServerDateRecheckMs have passed since it was last
// asked: a program left running learns that the trading day changed (TakeServerDate).
bool RequestServerDate(WindowHandle targetWindow);
inline constexpr uint32_t kServerDateRecheckMs = 30000;
// Set while such a second ask runs: its arrival continues no chain and reports no failure.
// Main thread.
extern bool ServerDateRecheckActive;
int KeepSessionAlive(TRecvMode receiveMode);
QString MakeRequestCodeList(TRecvMode receiveMode);
// Sets or clears the families of a mode (ChartBusy only for the main window's chart requests).
void SetRecvBusyFlags(TRecvMode receiveMode, bool value, WindowHandle targetWindow = 0);
void ClearAllRecvBusyFlags();
int GetRecvBufferSize(WindowHandle targetWindow, TRecvMode receiveMode, int param2, int param4);
void MakeAttestRecord(uint8_t* record, const QString& loginText);
void ReadAttestRecord(const uint8_t* record);
void AddServerHistory(const QString& address);
// The data-server addresses are due for a refresh: none asked for yet, or the access interval
// (QVAccessInterval seconds) has passed since the last.
bool AttestRefreshDue();
// One address refresh through the link in use: notes its tick, packs the address lists from the
// stored login, reads the library's answer back and adds the data server to the history. The
// library's result; an exception from the link passes through.
int RefreshAttestAddresses();
// Start-of-run values of the session state and flags (tests use it between cases).
void ResetRequestState();

// ---- one exchange with a data server (every program's receive thread runs it) ----

// Connect, "Ready?", the request once "Ready!" comes, then the reply collected until one whole
// frame. Every chunk renews the deadline; cancel is asked every 20 ms. The socket's close is
// traced before the frame is handed to store, so the trace shows the socket's end first; the
// socket itself closes beside the store's hand-over.
struct TDataExchange {
    QString Address;
    uint16_t Port = kDataServerPort;
    int TimeOut = 0; // ms without a chunk
    // A connection to Address and Port that the caller began (TcpClient::beginConnect), used in
    // place of a new one; Greeted: "Ready?" went out on it already; Requested: then "Ready!" came
    // and Request went out too.
    TcpClient* Begun = nullptr;
    bool Greeted = false;
    bool Requested = false;
    // What the caller read on the greeted connection: the first bytes of the answer to "Ready?",
    // or of the reply after the request went out. The exchange goes on from them, and a whole
    // frame or an error answer ends it without a read.
    ReplyCollector* Collected = nullptr;
    // The caller's reads on the connection failed with this (StReceive, StDisconnect).
    int ReadStatus = 0;
    QByteArray Request;
    // When set, makes Request while the server answers "Ready?". An exception from it ends the
    // exchange with StException and without a trace line, as if it had come before the exchange.
    std::function<QByteArray()> MakeRequest;
    int64_t BufferSize = 0;
    bool TraceGetData = true; // "∥Socket GetData" when the request goes out
    std::function<void(const QString&)> Trace;
    std::function<bool()> Cancel; // true ends the exchange with StForced
    // Fed with the reply as it arrives, before the store gets it (may be null).
    TReplyAhead* Ahead = nullptr;
    // Gets the whole frame (a view of the buffer, valid during the call) and the socket's close
    // (traced already), to run once beside the hand-over that the store starts; the socket is
    // closed after the call in any case. Finishes Ahead's work on the frame. True ends the
    // exchange; false leaves it to its deadline or a cancel (the reply was not taken).
    std::function<bool(const QByteArray& frame, const std::function<void()>& close)> Store;
};
// Runs on the calling thread. Returns StOk after a frame that store ended the exchange with,
// else the state it failed with (StTimeOut, StConnect, StForced, StException ...).
int RunDataExchange(const TDataExchange& x);

// ---- the receive thread ----
class TSRecvData : public TRequestThread {
public:
    TSRecvData(const QString& serverAddress, const QString& receptNo, TRecvMode receiveMode,
               const QString& requestText1, const QString& requestText2, int timeOut, WindowHandle targetWindow);
    // Reply buffer size in bytes (set by the dispatcher before Start).
    void SetBufferSize(int64_t size) { m_bufferSize = size; }
    // What the request asked for (code-list counts), for the checks of the reply.
    void SetContext(const TReplyContext& ctx, uint32_t families)
    {
        m_context = ctx;
        m_families = families;
    }
    // Work to do on the reply as it arrives (set by the dispatcher before Start).
    void SetReplyAhead(std::unique_ptr<TReplyAhead> ahead) { m_ahead = std::move(ahead); }
    // The connection begun on the calling thread, then Start: the server is greeted when the
    // connection is up at once, and when "Ready!" follows within microseconds (a server on this
    // machine) the request goes out too, and the reply is read here while it streams (2 ms at
    // most). A reply read whole ends on the main thread (StartOnMainThread); the receive thread
    // takes over anything else. Nothing waits for a network; an address that needs a lookup is
    // left to the receive thread. False as Start.
    bool StartConnecting();

protected:
    void Execute() override;
    void finishRequest() override;
    void dropBusyFlags() override;

private:
    std::unique_ptr<TcpClient> beginConnect();
    void sendRequestAtOnce(TcpClient& client);
    // True when nothing is left to wait for: the frame is whole, an error answer came, or the
    // reads failed (m_readStatus).
    bool readAtOnce(TcpClient& client);
    void trace(const QString& text);
    bool storeOnMainThread(const QByteArray& frame, const std::function<void()>& close);
    bool storeReply(const TParsedReply& reply);
    QString successText() const;
    bool checkCancel();

    QString m_serverAddress;
    uint16_t m_port;
    QString m_receptNo;
    TRecvMode m_receiveMode;
    QString m_text1, m_text2;
    int m_timeOut;
    WindowHandle m_target;
    bool m_targetWasWindow;
    // The trace log was on when the request was made: the thread's lines go to the main thread
    // only then, so that a request without a log wakes nobody for them.
    bool m_traceOn;
    int64_t m_bufferSize = 0;
    TReplyContext m_context;
    uint32_t m_families = 0;
    int64_t m_resultCount = 0;
    // The reply read by the caller; the work on it (m_ahead) ends before it goes.
    std::unique_ptr<ReplyCollector> m_collector;
    int m_readStatus = 0;
    std::unique_ptr<TReplyAhead> m_ahead;
    std::unique_ptr<TcpClient> m_begun;
    bool m_greeted = false;
    bool m_requested = false;
};

} // namespace qv
