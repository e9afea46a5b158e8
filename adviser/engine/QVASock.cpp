/*
 * Sends the adviser's requests to the data server on receive threads and brings the replies back
 * to the main thread. RequestAdviserData first makes sure of a session and of current server
 * addresses, raises the busy flag of the request's family, then starts a TSRecvData thread. That
 * thread runs core's exchange and passes the reply through Synchronize to the host, which stores
 * it. Each ended request lowers its family's flag before the window gets its data-ready message,
 * so a handler that starts a follow-up request finds the family free.
 */
#include "adviser/engine/QVASock.h"

#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "platform/ipc/Messages.h"
#include "platform/sys/TickCount.h"
#include "platform/text/Sjis.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/RunLogged.h"
#include "core/vocabulary/MarketDigit.h"

#include <QStringList>
#include <QTime>

#include <algorithm>
#include <new>

namespace qv::adv {

// Zero means no login has been tried yet, which makes the next one due at once.
uint32_t LastLoginTryTick = 0;

namespace {

// Each row holds the adviser's mode, the mode number sent to the server, the receive buffer size,
// the busy family and the display name. Several rows share a server number, such as the four file
// modes with 20, so a reply can be told apart only by the adviser's own mode.
constexpr TAdviserModeInfo kModes[] = {
    {amServerDate, 23, 276, TAdvFamily::A, "不明"},
    {amCodeNames, 105, 120020, TAdvFamily::A, "銘柄名取得"},
    {amTickerBasic, 102, 29270, TAdvFamily::T, "不明"},
    {amTickerUpdate, 106, 5954, TAdvFamily::T, "不明"},
    {amConditionFile, 20, 4036, TAdvFamily::F182, "RSLファイル受信"},
    {amIndexFile, 20, 64020, TAdvFamily::F184, "インデックス2ファイル受信"},
    {amHistoryFile, 20, 358436, TAdvFamily::F185, "抽出履歴ファイル受信"},
    {amMarketFile, 20, 4036, TAdvFamily::F186, "市況ファイル取得"},
    {amAdviceData, 75, 41020, TAdvFamily::D187, "アドバイザーデータ取得"},
    {amMarketData, 75, 41020, TAdvFamily::D188, "市況データ取得"},
};

// Indexed by the numeric value of TAdvFamily, so kAdvFamilies must exceed the largest one.
std::atomic<bool> g_busy[kAdvFamilies];
AdviserHost g_defaultHost;
AdviserHost* g_host = &g_defaultHost;
// Up while the address refresh runs, so a request made during it does not begin a second refresh.
bool g_attestActive = false;

bool withinTwoMinutes(uint32_t tick, uint32_t now) { return TickElapsed(tick, now) < 120000u; }

void traceLine(const QString& s) { TraceLog(s); }

} // namespace

const TAdviserModeInfo* FindAdviserMode(int mode)
{
    for (const TAdviserModeInfo& m : kModes)
        if (m.Mode == mode)
            return &m;
    return nullptr;
}

QString GetAdviserModeName(int mode)
{
    const TAdviserModeInfo* m = FindAdviserMode(mode);
    return QString::fromUtf8(m ? m->Name : "不明");
}

// An unknown mode falls back to family A; RequestAdviserData therefore checks the table entry
// itself before it touches a flag after the login step.
TAdvFamily FamilyOfMode(int mode)
{
    const TAdviserModeInfo* m = FindAdviserMode(mode);
    return m ? m->Family : TAdvFamily::A;
}

// Example: amAdviceData with body 1301 gives "-DATA7-mode75\code1301/-END-" in Shift-JIS. Modes
// without a case below send no body, whatever was passed, and a mode missing from the table is
// sent under its own number.
QByteArray BuildAdviserRequestText(int mode, const QString& body)
{
    const TAdviserModeInfo* m = FindAdviserMode(mode);
    const int server = m ? m->ServerMode : mode;
    QString b;
    switch (mode) {
    case amTickerBasic:
    case amTickerUpdate:
        b = QStringLiteral("code") + body + QStringLiteral("/next2+radio=");
        break;
    case amConditionFile:
    case amIndexFile:
    case amHistoryFile:
    case amMarketFile:
        b = QStringLiteral("[ftm]Result/") + body + u'*';
        break;
    case amAdviceData:
    case amMarketData:
        b = QStringLiteral("code") + body + u'/';
        break;
    default:
        break;
    }
    return toSjis(QStringLiteral("-DATA7-mode") + QString::number(server) + u'\\' + b + QStringLiteral("-END-"));
}

// Example: code "99" on market 3 gives "00993 ", with the trailing blank separating entries. Codes
// longer than four characters are not cut. In ticker lists two markets are sent under another
// one's number: JasdaqHandOff as Nagoya and Hercules as Osaka.
QString CodeListEntry(const QString& code, int market, bool tickerList)
{
    int m = market;
    if (tickerList && m == TMarketDigit::JasdaqHandOff)
        m = MarketNumber(TMarketDigit::Nagoya);
    else if (tickerList && m == TMarketDigit::Hercules)
        m = MarketNumber(TMarketDigit::Osaka);
    return code.trimmed().rightJustified(4, u'0') + QString::number(m) + u' ';
}

bool IsBusy(TAdvFamily f) { return g_busy[static_cast<int>(f)].load(); }
bool AnyAdviserBusy()
{
    return std::any_of(std::begin(g_busy), std::end(g_busy), [](const std::atomic<bool>& b) { return b.load(); });
}
// A plain flag, not a count, so it does not tell how many requests of the family are running.
void SetBusy(TAdvFamily f, bool on) { g_busy[static_cast<int>(f)] = on; }
void ClearAllAdviserBusy()
{
    for (auto& b : g_busy)
        b = false;
}

// The host is borrowed, not owned: it must stay alive until another is set. Null restores the
// built-in default.
void SetAdviserHost(AdviserHost* host) { g_host = host ? host : &g_defaultHost; }
AdviserHost& AdvHost() { return *g_host; }

void ResetAdviserClient()
{
    LastLoginTryTick = 0;
    g_attestActive = false;
    ClearAllAdviserBusy();
}

// True means the thread was started, or that mode 0 finished its steps. On false the caller gets
// no reply: a failed login closes the main window, a failed address refresh sends the window its
// error code, and a thread failure stops the automatic update.
bool RequestAdviserData(int mode, int value, const QString& body, WindowHandle window)
{
    AdviserHost& host = AdvHost();
    const TAdviserModeInfo* info = FindAdviserMode(mode);
    const TAdvFamily family = info ? info->Family : TAdvFamily::A;
    // For these two modes family A already reads busy while the login runs; the other modes raise
    // their flag after it.
    if (mode == amServerDate || mode == amCodeNames)
        SetBusy(TAdvFamily::A, true);

    // The session: log in again while there is none (not within two minutes of the login
    // server being reported down).
    if (ReceptNo == QLatin1String("000000")) {
        const uint32_t now = GetTickCount();
        const bool downRecently = LoginDownTick != 0 && withinTwoMinutes(LoginDownTick, now);
        // With an interval of 40, a try at tick 100000 allows the next one from tick 140001. When
        // no login is due the request carries on without a session. A negative setting counts as
        // 0, since the unsigned conversion would otherwise make the wait huge.
        const bool due =
            LastLoginTryTick == 0 ||
            TickElapsed(LastLoginTryTick, now) > static_cast<uint32_t>(std::max(RegInfo.SLAccessInterval, 0)) * 1000u;
        if (due && !downRecently) {
            // A tick of exactly 0 is stored as 1, because 0 stands for "never tried".
            LastLoginTryTick = now == 0 ? 1 : now;
            const int r = LoginToServer(CompleteLoginText(RegInfo.UserId));
            if (r != 0) {
                if (info)
                    SetBusy(family, false); // a failed login never leaves a family busy
                host.ShowMessage(
                    QStringLiteral("受信エラー"),
                    {GetCommErrorText(r), QStringLiteral("モード [") + GetAdviserModeName(mode) + QLatin1Char(']')});
                host.CloseMainWindow();
                return false;
            }
        }
    }
    if (info)
        SetBusy(family, true);

    // The data-server address refresh.
    if (!g_attestActive && AttestRefreshDue()) {
        g_attestActive = true;
        int result = 0;
        try {
            result = RefreshAttestAddresses();
        } catch (...) {
            // Exceptions are turned into a result code so that the line lowering g_attestActive is
            // reached; left up, it would block later refreshes.
            result = ResultNumber(TResultCode::Unexpected);
        }
        g_attestActive = false;
        if (result != 0) {
            if (info)
                SetBusy(family, false);
            const QString text = GetCommErrorText(result);
            traceLine(QStringLiteral("Socket Error! ") + text + QStringLiteral(" ReceiveMode[%1]").arg(mode));
            if (host.DebugMode())
                host.ShowMessage(
                    QStringLiteral("【デバッグ】"),
                    {QStringLiteral("ソケットエラー"), text,
                     QStringLiteral("時間 ( ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) +
                         QStringLiteral(" )")});
            SendMessage(window, WM_QV_DATAREADY, mode, result);
            return false;
        }
    }
    // Mode 0 asks for the session and address steps alone and leaves before a thread is made.
    if (mode == 0) {
        traceLine(QStringLiteral("[GetAddressInfo]"));
        return true;
    }

    // 1 is a mode missing from the table, 2 a thread that could not be allocated or started, 3 any
    // other exception.
    int failure = 0;
    if (!info) {
        failure = 1;
    } else {
        try {
            auto* thread =
                new TSRecvData(ReceiveServerAddress, window, kAdviserTimeOutMs, body, value, mode, info->BufferSize);
            // Once started, the thread frees itself and the pointer must not be used again. If
            // Start fails it never runs, so it has to be deleted here.
            thread->SetFreeOnTerminate(true);
            traceLine(QStringLiteral("[%1]∥BufSize [%2]").arg(mode).arg(info->BufferSize));
            if (!thread->Start()) {
                delete thread;
                failure = 2;
            }
        } catch (const std::bad_alloc&) {
            failure = 2;
        } catch (...) {
            failure = 3;
        }
    }
    if (failure == 0)
        return true;
    // Lowers the flags of all families, not just this request's.
    host.StopAutoUpdate();
    ClearAllAdviserBusy();
    if (failure == 1) {
        host.ShowMessage(QStringLiteral("スレッド実行エラー"),
                         {QStringLiteral("受信要求モードが不正です。"), QStringLiteral("モード[%1]").arg(mode)});
        traceLine(QStringLiteral("【スレッド実行エラー】受信要求モードが不正です。モード[%1]").arg(mode));
    } else {
        const QString title = failure == 2 ? QStringLiteral("スレッド生成エラー") : QStringLiteral("例外エラー");
        host.ShowMessage(title,
                         {QStringLiteral("受信スレッドの生成に失敗しました。"),
                          QStringLiteral("プログラムを再起動してください。"), QStringLiteral("モード[%1]").arg(mode)});
        traceLine(u'【' + title +
                  QStringLiteral("】受信スレッドの生成に失敗しました。プログラムを再起動してください。"));
    }
    return false;
}

// ---- the receive thread ----

TSRecvData::TSRecvData(const QString& address, WindowHandle window, int timeOut, const QString& body, int value,
                       int mode, int bufferSize)
    : address_(address),
      port_(DataServerPort),
      window_(window),
      timeOut_(timeOut),
      body_(body),
      value_(value),
      mode_(mode),
      bufferSize_(bufferSize)
{
    // The temporary address of the trace window is read when the request is made.
    if (!DebugServerAddress.trimmed().isEmpty())
        address_ = DebugServerAddress.trimmed();
}

// The line and mode are copied into the closure, which runs on the main thread. For condition
// files value_ is the grid number, added because requests for different grids share one mode.
void TSRecvData::trace(const QString& text)
{
    const QString line = mode_ == amConditionFile ? text + QStringLiteral("  Grid [%1]").arg(value_) : text;
    const int mode = mode_;
    Synchronize([mode, line] { WriteThreadTrace(RecvModeOf(mode), line); });
}

// When the call cannot be carried out on the main thread, the answer counts as closing, so the
// exchange is cancelled instead of waiting for a window that may be gone.
bool TSRecvData::closing()
{
    bool c = false;
    if (!Synchronize([&c] { c = AdvHost().MainWindowClosing(); }))
        return true;
    return c;
}

// Tells the exchange whether the reply was taken. A negative result from the host refuses it; zero
// accepts it; a positive one accepts it but becomes the request's status, to be reported as the
// outcome.
bool TSRecvData::store(const QByteArray& frame, const std::function<void()>& close)
{
    bool stored = false;
    // The socket closes on this thread while the main thread stores (its close is traced already).
    Synchronize(
        [this, &frame, &stored] {
            // A store that fails ends the request as a failure, and the log says what failed.
            if (!RunLogged("adviser data", "storing a reply", [&] {
                    const QByteArray payload =
                        frame.mid(kFrameHeadSize, frame.size() - kFrameHeadSize - kFrameTailSize);
                    const int r = AdvHost().StoreReply(mode_, value_, payload, successTrace_);
                    stored = r >= 0;
                    if (r > 0)
                        m_status = r;
                })) {
                m_status = StException;
                // Counts as taken although storing threw, so the request is finished right here
                // with StException.
                stored = true;
            }
            // Runs in the same main-thread call as the store, so the window hears of the data
            // directly after it was stored.
            if (stored)
                finishRequest();
        },
        close);
    return stored;
}

void TSRecvData::Execute()
{
    // The exchange itself is core's; the adviser brings its request text, its cancel (the main
    // window closing) and its store.
    TDataExchange x;
    // The callbacks capture this, which holds because the exchange runs to its end inside this
    // method.
    x.Address = address_;
    x.Port = port_;
    x.TimeOut = timeOut_;
    x.BufferSize = bufferSize_;
    x.TraceGetData = false;
    x.Trace = [this](const QString& text) { trace(text); };
    x.Cancel = [this] { return closing(); };
    x.Store = [this](const QByteArray& frame, const std::function<void()>& close) { return store(frame, close); };
    try {
        x.Request = BuildAdviserRequestText(mode_, body_);
        const int st = RunDataExchange(x);
        // Success is not copied, since it would wipe out a status that store() set while the
        // exchange was running.
        if (st != StOk)
            m_status = st;
    } catch (...) {
        m_status = StException;
    }
    endRequest();
}

// Main thread: the closing trace line, the family's flag, then the data-ready message.
void TSRecvData::finishRequest()
{
    // The request may already have been finished from store(); this keeps a further call from
    // lowering the flag or sending the message twice.
    if (m_ended)
        return;
    const QString line = m_status != StOk ? RecvStatusText(m_status) : successTrace_;
    WriteThreadTrace(RecvModeOf(mode_),
                     mode_ == amConditionFile ? line + QStringLiteral("  Grid [%1]").arg(value_) : line);
    SetBusy(FamilyOfMode(mode_), false);
    // Finished once the flag is down: a line that could not be written leaves the end to be made
    // again, as a failure.
    m_ended = true;
    SendMessage(window_, WM_QV_DATAREADY, mode_, RecvStatusResult(m_status));
}

// Lowers the flag only; the window gets no message from here.
void TSRecvData::dropBusyFlags() { SetBusy(FamilyOfMode(mode_), false); }

} // namespace qv::adv
