#include "core/protocol/QVSockRequest.h"

#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "core/codes/StockCodes.h"
#include "core/system/SysHelpers.h"
#include "platform/ipc/Messages.h"
#include "platform/net/TcpClient.h"
#include "platform/net/WinsockError.h"
#include "platform/sys/TickCount.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/RunLogged.h"
#include "core/vocabulary/MarketDigit.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace qv {

namespace {
// The dispatcher's tables.
TReplyTables g_replyTables;
} // namespace

TReplyTables& ReplyTables() { return g_replyTables; }

// ---- state ----
QString ReceptNo = QStringLiteral("000000");
QString ReceiveServerAddress;
QString DebugServerAddress;
uint16_t DataServerPort = kDataServerPort;
uint32_t LastLiveTick = 0;
uint32_t LoginDownTick = 0;
uint32_t LastAttestTick = 0;
bool SessionCallActive = false;
bool AttestActive = false;
bool KeepAliveLeftToStarter = false;
QString LastAddressChangeBlock;
bool BalancerDown = false;
uint32_t BalancerDownTick = 0;
QString BalancerMessage;
bool NoticeChanged = false;
int32_t TickerPartCount = 0;
int32_t BoardPartCount = 0;
int32_t Board225ListNo = 0;

bool StartChainActive = false;
bool ServerDateRecheckActive = false;
static uint32_t g_serverDateAsked = 0; // tick of the last date request

std::atomic<bool> TickerBusy{false}, BoardBusy{false}, Board225Busy{false}, RankBusy{false}, ChartBusy{false},
    CompanyBusy{false}, IndexBusy{false}, HomepageBusy{false};

namespace {

// A request made while the balancer is being asked for the receive server (from an event handled
// while the login library waits for its answer): it goes out once the answer is in.
struct TDeferredRequest {
    TRecvMode mode;
    int param2, param3, param4;
    QString codeText;
    WindowHandle target;
    uint32_t families; // busy while it waits
};
std::vector<TDeferredRequest> g_deferred;

// Tells the work on the reply of a read the collector took: every read of the reply itself, and
// the one that made the frame whole.
void tellAhead(TReplyAhead* ahead, const ReplyCollector& c, bool whole)
{
    if (ahead && !c.errorPending() && (whole || c.phase() == ReplyCollector::RequestSent))
        ahead->Arrived(c.data(), c.received());
}

// How long the dispatcher looks for "Ready!" on a connection that was up at once.
constexpr auto kReadyAtOnce = std::chrono::microseconds(150);
// How long the dispatcher then reads the reply at most, and how long without a byte, before the
// receive thread takes it over.
constexpr auto kReadAtOnceFor = std::chrono::microseconds(2000);
constexpr auto kReadAtOnceStall = std::chrono::microseconds(200);

MarketDataHost g_defaultHost;
MarketDataHost* g_host = &g_defaultHost;
QVcomLink g_defaultLink;
QVcomLink* g_link = &g_defaultLink;

std::atomic<bool>* busyFlagOf(TRequestFamily f)
{
    switch (f) {
    case TRequestFamily::Ticker:
        return &TickerBusy;
    case TRequestFamily::Board:
        return &BoardBusy;
    case TRequestFamily::Board225:
        return &Board225Busy;
    case TRequestFamily::Rank:
        return &RankBusy;
    case TRequestFamily::Chart:
        return &ChartBusy;
    case TRequestFamily::Company:
        return &CompanyBusy;
    case TRequestFamily::Index:
        return &IndexBusy;
    case TRequestFamily::Homepage:
        return &HomepageBusy;
    case TRequestFamily::None:
        break;
    }
    return nullptr;
}

void setFamilies(uint32_t families, bool value)
{
    for (int i = 0; i < kRequestFamilies; ++i) {
        const auto f = static_cast<TRequestFamily>(i);
        if (families & FamilyBit(f))
            if (std::atomic<bool>* flag = busyFlagOf(f))
                *flag = value;
    }
}

// Families a request of this mode marks busy: chart windows' chart requests mark none.
uint32_t familiesOf(TRecvMode mode, WindowHandle target)
{
    const TRecvModeInfo* m = FindServedRecvMode(mode);
    if (!m)
        return 0;
    uint32_t f = m->busyBits();
    const uint32_t chart = FamilyBit(TRequestFamily::Chart);
    if ((f & chart) && Host().ChartWindowSlot(target) > 0)
        f &= ~chart;
    return f;
}

// A text in a zero-filled slot of n bytes.
void putText(uint8_t* slot, int n, const QString& text)
{
    std::memset(slot, 0, static_cast<size_t>(n));
    const QByteArray b = toSjis(text);
    std::memcpy(slot, b.constData(), static_cast<size_t>(std::min<qsizetype>(b.size(), n)));
}

QString getText(const uint8_t* slot, int n)
{
    int len = 0;
    while (len < n && slot[len] != 0)
        ++len;
    return fromSjis(QByteArray(reinterpret_cast<const char*>(slot), len));
}

QString padBlank16(const QString& text) { return sjisPadRight(text.trimmed(), 16); }

QString code4Of(const QString& code) { return code.rightJustified(4, QLatin1Char('0')); }

bool withinTwoMinutes(uint32_t tick, uint32_t now)
{
    return TickElapsed(tick, now) < 120000u || TickElapsed(now, tick) < 120000u;
}

} // namespace

void SetMarketDataHost(MarketDataHost* host) { g_host = host ? host : &g_defaultHost; }
MarketDataHost& Host() { return *g_host; }
void SetQVcomLink(QVcomLink* link) { g_link = link ? link : &g_defaultLink; }
QVcomLink& CurrentQVcomLink() { return *g_link; }

int QVcomLink::SendLiveMessage(AttestCallback, char, const char*, const char*, char*, int32_t*, uint32_t*, uint8_t*,
                               char*)
{
    return 0;
}

int QVcomLink::WinSockAttestConnection(AttestCallback, uint8_t* record)
{
    for (const QString& a : ReceiveServerAddresses) {
        QString addr = a;
        addr.remove(QLatin1Char('*'));
        if (!addr.trimmed().isEmpty()) {
            putText(record + 1528, 16, addr.trimmed());
            break;
        }
    }
    return 0;
}

int QVcomLink::LoginToServer(const QString&) { return 0; }

bool AnyRecvBusy()
{
    return TickerBusy || BoardBusy || Board225Busy || RankBusy || ChartBusy || CompanyBusy || IndexBusy || HomepageBusy;
}

void SetRecvBusyFlags(TRecvMode receiveMode, bool value, WindowHandle targetWindow)
{
    setFamilies(familiesOf(receiveMode, targetWindow), value);
}

void ClearAllRecvBusyFlags() { setFamilies(0xFFu, false); }

void ResetRequestState()
{
    ReceptNo = QStringLiteral("000000");
    ReceiveServerAddress.clear();
    DebugServerAddress.clear();
    DataServerPort = kDataServerPort;
    LastLiveTick = LoginDownTick = LastAttestTick = 0;
    SessionCallActive = AttestActive = KeepAliveLeftToStarter = false;
    LastAddressChangeBlock.clear();
    BalancerDown = false;
    BalancerDownTick = 0;
    BalancerMessage.clear();
    NoticeChanged = false;
    TickerPartCount = BoardPartCount = 0;
    Board225ListNo = 0;
    StartChainActive = ServerDateRecheckActive = false;
    g_serverDateAsked = GetTickCount();
    g_deferred.clear();
    ClearAllRecvBusyFlags();
}

// ---- code lists ----

QString MakeRequestCodeList(TRecvMode mode)
{
    using T = TReplyTable;
    try {
        const bool is225 = FamilyOf(mode) == TRequestFamily::Board225;
        auto entryOf = [is225](const TRequestCode& c) {
            QString suffix;
            if (c.Market == TMarketDigit::JasdaqHandOff)
                suffix = is225 ? QStringLiteral("0") : QStringLiteral("3");
            else if (c.Market == TMarketDigit::Hercules)
                suffix = QStringLiteral("2");
            else
                suffix = QString::number(c.Market);
            return code4Of(c.Code.trimmed()) + suffix;
        };
        QStringList list;
        auto addUnique = [&](const std::vector<TRequestCode>& codes, int from) {
            int added = 0;
            for (const auto& c : codes) {
                if (list.size() >= kMaxCodeListEntries)
                    break;
                const QString e = entryOf(c);
                if (list.indexOf(e, from) >= 0)
                    continue;
                list << e;
                ++added;
            }
            return added;
        };
        switch (ReplyTableOf(mode)) {
        case T::TickerAndBoard:
            TickerPartCount = addUnique(g_replyTables.TickerCodes, 0);
            BoardPartCount = addUnique(g_replyTables.BoardCodes, static_cast<int>(list.size()));
            break;
        case T::Ticker:
            addUnique(g_replyTables.TickerCodes, 0);
            break;
        case T::Board:
            addUnique(g_replyTables.BoardCodes, 0);
            break;
        case T::Board225:
            if (Board225ListNo == 0)
                list << QStringLiteral("N2251");
            else
                addUnique(g_replyTables.Board225Codes, 0);
            break;
        case T::None:
        case T::ServerDate:
        case T::Ranks:
        case T::MainIndices:
        case T::SectorIndices:
        case T::CompanyInfo:
        case T::CodeNames:
        case T::AlphaCodes:
        case T::HomepageCheck:
        case T::HomepageFile:
        case T::ChartTicks:
        case T::ChartMinutes:
        case T::ChartBars:
            break; // no code list
        }
        QString out;
        for (QString e : list) {
            if (e.size() >= 5) {
                const int kind = GetSessionKind(CodeTextToNumber(e.left(4)), e.right(1).toInt());
                if (kind == 3 || kind == 8)
                    e[e.size() - 1] = QChar(u'0' + kind);
            }
            out += e + QLatin1Char(' ');
        }
        if (FamilyOf(mode) == TRequestFamily::Ticker && list.isEmpty())
            out = QStringLiteral("0");
        return out;
    } catch (...) {
        TraceLog(QStringLiteral("Code Convert Error!"));
        return QString();
    }
}

int GetRecvBufferSize(WindowHandle target, TRecvMode mode, int, int param4)
{
    bool small = false;
    if (HasSmallRecvBuffer(mode) && param4 > 0) {
        const int slot = Host().ChartWindowSlot(target);
        const uint32_t last =
            g_replyTables
                .ReceiptTicks[static_cast<size_t>(slot > 0 && slot <= 4 ? RcChartWindow1 + slot - 1 : RcMainChart)]
                .load();
        const uint32_t window = static_cast<uint32_t>(std::max(RegInfo.Chart.Interval, 0)) * 1000u + 6000u;
        small = last != 0 && TickElapsed(last, GetTickCount()) < window;
    }
    return RecvBufferSizeOf(mode, small);
}

// ---- address refresh ----

void MakeAttestRecord(uint8_t* rec, const QString& loginText)
{
    std::memset(rec, 0, kAttestRecordSize);
    for (int i = 0; i < 4; ++i)
        putText(rec + 16 * i, 16, BalancerAddresses[i].trimmed());
    for (int i = 0; i < kReceiveServerCount; ++i)
        putText(rec + 64 + 16 * i, 16, ReceiveServerAddresses[i].trimmed());
    le::put<int32_t>(rec, 464, RegInfo.QVAccessInterval);
    le::put<int32_t>(rec, 468, RegInfo.Interval);
    le::put<int32_t>(rec, 472, RegInfo.Chart.Interval);
    le::put<int32_t>(rec, 476, RegInfo.MessageNo);
    rec[480] = NoticeChanged ? 1 : 0;
    rec[481] = BalancerDown ? 1 : 0;
    le::put<uint32_t>(rec, 484, BalancerDownTick);
    putText(rec + 488, 1024, BalancerMessage);
    putText(rec + 1512, 16, ReceptNo);
    putText(rec + 1528, 16, ReceiveServerAddress.trimmed());
    putText(rec + 1544, 16, padBlank16(loginText));
    TraceSink* sink = CurrentTraceSink();
    rec[1560] = sink && sink->TraceLogging() ? 1 : 0;
}

void ReadAttestRecord(const uint8_t* rec)
{
    if (rec[480] != 0) {
        for (int i = 0; i < 4; ++i)
            BalancerAddresses[i] = getText(rec + 16 * i, 16);
        for (int i = 0; i < kReceiveServerCount; ++i)
            ReceiveServerAddresses[i] = getText(rec + 64 + 16 * i, 16);
    }
    RegInfo.Interval = le::i32(rec, 468);
    RegInfo.Chart.Interval = le::i32(rec, 468);
    RegInfo.MessageNo = le::i32(rec, 476);
    NoticeChanged = rec[480] != 0;
    BalancerDown = rec[481] != 0;
    BalancerDownTick = le::u32(rec, 484);
    BalancerMessage = getText(rec + 488, 1024);
    ReceptNo = getText(rec + 1512, 16);
    ReceiveServerAddress = getText(rec + 1528, 16);
    if (BalancerDown) {
        ReceptNo = QStringLiteral("000000");
        if (ServerHistoryCount <= 0) {
            ServerHistory[0] = QStringLiteral(" ");
            ReceiveServerAddress = ServerHistory[0];
        } else {
            const int n = std::min(ServerHistoryCount, kServerHistorySize);
            ReceiveServerAddress = ServerHistory[QRandomGenerator::global()->bounded(n)];
        }
        ReceiveServerAddress.remove(QLatin1Char('*'));
    }
}

void AddServerHistory(const QString& address)
{
    // Entries loaded at start carry "*"; the first address of this run replaces them all, also
    // when only one was remembered.
    if (std::any_of(std::begin(ServerHistory), std::end(ServerHistory),
                    [](const QString& h) { return h.contains(QLatin1Char('*')); })) {
        for (auto& h : ServerHistory)
            h.clear();
        ServerHistoryCount = 0;
    }
    const int n = std::clamp(ServerHistoryCount, 0, kServerHistorySize);
    for (int i = 0; i < n; ++i)
        if (ServerHistory[i] == address)
            return;
    if (n < kServerHistorySize) {
        ServerHistory[n] = address;
        ServerHistoryCount = n + 1;
        for (int i = 0; i < kReceiveServerCount; ++i) {
            QString a = i < ServerHistoryCount ? ServerHistory[i] : QString();
            ReceiveServerAddresses[i] = a.remove(QLatin1Char('*')); // the mark never reaches the list
        }
    }
}

bool AttestRefreshDue()
{
    return LastAttestTick == 0 || TickElapsed(LastAttestTick, GetTickCount()) >
                                      static_cast<uint32_t>(std::max(RegInfo.QVAccessInterval, 0)) * 1000u;
}

int RefreshAttestAddresses()
{
    LastAttestTick = GetTickCount();
    std::vector<uint8_t> record(kAttestRecordSize, 0);
    MakeAttestRecord(record.data(), RegInfo.UserId);
    const int result = g_link->WinSockAttestConnection(ProgramCommCallback(), record.data());
    ReadAttestRecord(record.data());
    AddServerHistory(ReceiveServerAddress);
    return result;
}

// ---- keep-alive ----

int KeepSessionAlive(TRecvMode mode)
{
    struct Guard {
        Guard() { SessionCallActive = true; }
        ~Guard() { SessionCallActive = false; }
    } guard;
    const uint32_t now = GetTickCount();
    if (LoginDownTick != 0 && withinTwoMinutes(LoginDownTick, now))
        return 0;
    LoginDownTick = 0;
    LastLiveTick = now;
    if (ReceptNo == QLatin1String("000000")) {
        const int r = g_link->LoginToServer(RegInfo.UserId);
        if (r != TResultCode::Success) {
            SetRecvBusyFlags(mode, false);
            Host().ShowMessage(QStringLiteral("受信エラー"), GetCommErrorText(r),
                               QStringLiteral("モード [") + GetRecvModeName(mode) + QLatin1Char(']'), 3);
        }
        return r;
    }
    uint8_t server[16], login[16], recept[17] = {};
    putText(server, 16, LoginServerAddress.trimmed());
    putText(login, 16, padBlank16(RegInfo.UserId));
    putText(recept, 16, ReceptNo);
    std::vector<uint8_t> block(1025, 0);
    putText(block.data(), 1024, LastAddressChangeBlock);
    int32_t interval = 0;
    uint8_t changed = 0;
    const int r = g_link->SendLiveMessage(ProgramCommCallback(), '1', reinterpret_cast<const char*>(server),
                                          reinterpret_cast<const char*>(login), reinterpret_cast<char*>(recept),
                                          &interval, &LoginDownTick, &changed, reinterpret_cast<char*>(block.data()));
    ReceptNo = getText(recept, 16);
    LastAddressChangeBlock = getText(block.data(), 1024);
    if (mode == TRecvMode::KeepAlive)
        TraceLog(QStringLiteral("[SendLiveMessage]"));
    if (changed) {
        const RegKey key = RegKey::openCurrentUser(kMainKey);
        RegReadString(key, QStringLiteral("SL_Address"), LoginServerAddress);
        for (int i = 0; i < 4; ++i)
            RegReadString(key, QStringLiteral("QV_Address%1").arg(i), BalancerAddresses[i]);
        for (int i = 0; i < kReceiveServerCount; ++i)
            RegReadString(key, QStringLiteral("XK_Address%1").arg(i), ReceiveServerAddresses[i]);
    }
    if (r != TResultCode::Success) {
        if (r == TResultCode::ReceptRefused || r == TResultCode::Maintenance)
            Host().StopDataTimers();
        SetRecvBusyFlags(mode, false);
        if (r == TResultCode::Maintenance)
            Host().ShowMessage(QStringLiteral("お知らせ"), GetCommErrorText(r), QString(), 0);
        else if (r == TResultCode::AuthFailed || r == TResultCode::ReceptRefused)
            Host().ShowMessage(QStringLiteral("認証エラー"), GetCommErrorText(r), QString(), 3);
        else
            Host().ShowMessage(QStringLiteral("エラー"), GetCommErrorText(r), QString(), 3);
    }
    return r;
}

// ---- the dispatcher ----

bool IsStartChainMode(TRecvMode mode)
{
    return mode == TRecvMode::ServerDate || mode == TRecvMode::AlphaCodes || FamilyOf(mode) == TRequestFamily::Homepage;
}

namespace {

// No arrival will continue, end or report the start chain or the date's second ask.
void endDateAsks(TRecvMode mode)
{
    if (IsStartChainMode(mode))
        StartChainActive = false;
    if (mode == TRecvMode::ServerDate)
        ServerDateRecheckActive = false;
}
} // namespace

bool RequestServerDate(WindowHandle target)
{
    if (StartChainActive || ServerDateRecheckActive)
        return false;
    const bool known = !g_replyTables.ServerDate.isEmpty();
    if (known && !TickPassed(g_serverDateAsked, kServerDateRecheckMs))
        return false;
    (known ? ServerDateRecheckActive : StartChainActive) = true;
    g_serverDateAsked = GetTickCount();
    RequestServerData(TRecvMode::ServerDate, 0, 0, 0, QString(), target);
    return true;
}

namespace {

// Sends what waited for the balancer's answer, in the order it was asked for.
void sendDeferred()
{
    std::vector<TDeferredRequest> waiting;
    waiting.swap(g_deferred);
    for (const TDeferredRequest& d : waiting) {
        setFamilies(d.families, false);
        RequestServerData(d.mode, d.param2, d.param3, d.param4, d.codeText, d.target);
    }
}

} // namespace

void RequestServerData(TRecvMode mode, int param2, int param3, int param4, const QString& codeText, WindowHandle target)
{
    using M = TRecvMode;
    int timeOut = kFixedTimeOutMs;
    QString text1, text2;
    MarketDataHost& host = Host();

    if (FamilyOf(mode) == TRequestFamily::Ticker && !g_replyTables.BoardCodes.empty() &&
        (host.BoardAlarmActive() || host.CurrentView() == 0 || host.CurrentView() == 1))
        return;
    if (FamilyOf(mode) == TRequestFamily::Board && !CarriesTicker(mode) && !g_replyTables.TickerCodes.empty()) {
        // The board request carries the ticker: as full records until the first ticker reply.
        const M t = g_replyTables.TickerBasicLoaded ? M::TickerUpdate : M::TickerBasic;
        mode = (t == M::TickerBasic && mode == M::BoardUpdate)    ? M::TickerBasicBoardUpdate
               : (t == M::TickerUpdate && mode == M::BoardUpdate) ? M::TickerUpdateBoardUpdate
                                                                  : M::TickerUpdateBoardBasic;
    }

    const int number = ModeNumber(mode);
    const QString code4 = code4Of(codeText);
    const TRecvModeInfo* info = FindServedRecvMode(mode);
    const uint32_t families = familiesOf(mode, target);
    if (AttestActive && mode != M::KeepAlive) {
        // Without the balancer's answer there is no receive server to ask yet.
        setFamilies(families, true);
        g_deferred.push_back({mode, param2, param3, param4, codeText, target, families});
        return;
    }
    TReplyContext ctx;
    if (info) {
        setFamilies(families, true);
        timeOut = info->TimeOutClass == kFixedTimeOut ? kFixedTimeOutMs : RegInfo.SocketTimeOut[info->TimeOutClass];
        // Trace lines are formatted only for a log that keeps them.
        const auto traceCode = [&] {
            if (TraceLogOn())
                TraceLog(QStringLiteral("[%1]∥Code[%2] Market[%3]").arg(number).arg(code4).arg(param3));
        };
        switch (info->Table) {
        case TReplyTable::TickerAndBoard:
        case TReplyTable::Ticker:
        case TReplyTable::Board:
        case TReplyTable::Board225:
            text1 = MakeRequestCodeList(mode);
            if (text1.trimmed().isEmpty()) {
                setFamilies(families, false);
                SendMessage(target, WM_QV_DATAREADY, number, 106);
                return;
            }
            if (info->CarriesTicker) {
                text2 = Format("%.3d:%.3d", {TickerPartCount, BoardPartCount});
                ctx.TickerPartCount = TickerPartCount;
                ctx.BoardPartCount = BoardPartCount;
            } else {
                // The built-in 225 list is one entry that the server expands.
                if (text1.trimmed() != QLatin1String("N2251"))
                    ctx.RequestedCount = static_cast<int>(text1.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
            }
            break;
        case TReplyTable::Ranks:
            g_replyTables.RankTime.clear();
            text1 = QString::number(param2) + QLatin1Char(',') + QString::number(param3);
            text2 = QString::number(param4);
            break;
        case TReplyTable::ChartMinutes:
        case TReplyTable::ChartBars:
            text1 = code4 + Format("%.1d", {param3});
            text2 = QString::number(param4);
            traceCode();
            break;
        case TReplyTable::CompanyInfo:
            text1 = code4;
            text2 = QString::number(param3);
            traceCode();
            break;
        case TReplyTable::ChartTicks:
            text1 = code4 + QString::number(param3);
            text2 = QString::number(param4);
            traceCode();
            break;
        case TReplyTable::None:
        case TReplyTable::ServerDate:
        case TReplyTable::MainIndices:
        case TReplyTable::SectorIndices:
        case TReplyTable::CodeNames:
        case TReplyTable::AlphaCodes:
        case TReplyTable::HomepageCheck:
        case TReplyTable::HomepageFile:
            break; // asked for without texts
        }
    }

    if (!KeepAliveLeftToStarter &&
        ((LastLiveTick == 0 && !SessionCallActive) ||
         (LastLiveTick != 0 && TickElapsed(LastLiveTick, GetTickCount()) >
                                   static_cast<uint32_t>(std::max(RegInfo.SLAccessInterval, 0)) * 1000u))) {
        if (KeepSessionAlive(mode) != 0) {
            endDateAsks(mode);
            host.CloseMainWindow();
            return;
        }
    }

    if (!AttestActive && AttestRefreshDue()) {
        AttestActive = true;
        int result = 0;
        try {
            result = RefreshAttestAddresses();
        } catch (...) {
            AttestActive = false;
            sendDeferred();
            throw;
        }
        AttestActive = false;
        sendDeferred();
        if (result != 0) {
            setFamilies(families, false);
            SendMessage(target, WM_QV_DATAREADY, number, result);
            return;
        }
        if (mode == M::KeepAlive)
            TraceLog(QStringLiteral("[GetAddressInfo]"));
    }
    if (mode == M::KeepAlive)
        return;

    int failure = 0;
    const int size = GetRecvBufferSize(target, mode, param2, param4);
    if (size == 0) {
        failure = 1;
    } else {
        try {
            // A chart engine may work on its reply while the reply still arrives. A tick request
            // from position 0 asks for a whole new set; any other continues the held ticks.
            std::unique_ptr<TReplyAhead> ahead;
            if (FamilyOf(mode) == TRequestFamily::Chart)
                if (ChartReplyTarget* t = host.ChartTarget(target))
                    ahead = t->MakeReplyAhead(mode, param4 == 0);
            auto* thread = new TSRecvData(ReceiveServerAddress, ReceptNo, mode, text1, text2, timeOut, target);
            thread->SetFreeOnTerminate(true);
            if (TraceLogOn())
                TraceLog(QStringLiteral("[%1]∥BufSize [%2]").arg(number).arg(size));
            thread->SetBufferSize(size);
            thread->SetContext(ctx, families);
            thread->SetReplyAhead(std::move(ahead));
            if (!thread->StartConnecting()) {
                delete thread;
                failure = 2;
            }
        } catch (const std::bad_alloc&) {
            failure = 2;
        } catch (...) {
            failure = 3;
        }
    }
    if (failure != 0) {
        endDateAsks(mode);
        host.StopDataTimers();
        ClearAllRecvBusyFlags();
        host.MarkRequestFailed(target);
        if (failure == 1)
            host.ShowMessage(QStringLiteral("スレッド実行エラー"), QStringLiteral("受信要求モードが不正です。"),
                             QStringLiteral("モード[%1]").arg(number), 3);
        else
            host.ShowMessage(failure == 2 ? QStringLiteral("スレッド生成エラー") : QStringLiteral("例外エラー"),
                             QStringLiteral("受信スレッドの生成に失敗しました。"),
                             QStringLiteral("Quorvelを再起動してください。"), 3);
    }
}

// ---- the receive thread ----

TSRecvData::TSRecvData(const QString& serverAddress, const QString& receptNo, TRecvMode receiveMode,
                       const QString& text1, const QString& text2, int timeOut, WindowHandle targetWindow)
    : m_serverAddress(serverAddress),
      m_port(DataServerPort),
      m_receptNo(receptNo),
      m_receiveMode(receiveMode),
      m_text1(text1),
      m_text2(text2),
      m_timeOut(std::max(timeOut, 0)),
      m_target(targetWindow),
      m_targetWasWindow(targetWindow != 0 && WindowHandles::resolve(targetWindow) != nullptr),
      m_traceOn(TraceLogOn())
{
    // The forced server is read when the request is made, on the main thread.
    if (!DebugServerAddress.trimmed().isEmpty())
        m_serverAddress = DebugServerAddress.trimmed();
}

bool TSRecvData::StartConnecting()
{
    std::unique_ptr<TcpClient> client;
    bool atOnce = false;
    try {
        client = beginConnect();
        if (client && m_greeted) {
            sendRequestAtOnce(*client);
            atOnce = m_requested && readAtOnce(*client);
        }
    } catch (...) {
        // "Ready!" or the reply's first bytes may be gone: the receive thread starts afresh, and
        // nothing works on the bytes read here any more.
        if (m_ahead)
            m_ahead->Stop();
        client.reset();
        m_collector.reset();
        m_greeted = m_requested = false;
    }
    m_begun = std::move(client);
    // With the whole reply here, the exchange ends on the main thread once the caller is back in
    // its events (never inside the caller), without waking a thread for it.
    return atOnce ? StartOnMainThread() : Start();
}

std::unique_ptr<TcpClient> TSRecvData::beginConnect()
{
    auto client = std::make_unique<TcpClient>();
    client->setReceiveBuffer(ReplyReceiveBuffer(m_bufferSize));
    if (!client->beginConnect(m_serverAddress, m_port))
        return nullptr;
    if (client->connectedNow()) {
        m_greeted = client->sendAll("Ready?", 6, 0);
        if (!m_greeted)
            return nullptr; // the receive thread starts afresh
    }
    return client;
}

void TSRecvData::sendRequestAtOnce(TcpClient& client)
{
    // The connection was up at once: a server on this machine, which answers within microseconds.
    // The request then goes out from here, while the receive thread wakes. The answer is read as
    // the receive thread reads it, so that the read holding "Ready!" goes whole with whatever came
    // with it. Anything slower, or another answer, the receive thread goes on from.
    m_collector = std::make_unique<ReplyCollector>(m_bufferSize);
    ReplyCollector& c = *m_collector;
    const auto answered = [&client, &c] {
        const int64_t n = client.readSome(c.end(), static_cast<size_t>(std::min<int64_t>(c.room(), kReadPiece)), 0);
        if (n > 0)
            c.commit(n);
        return n < 0 ? client.lastError() != WSAEWOULDBLOCK : n == 0 || c.phase() != ReplyCollector::Start;
    };
    // The request is made while the server answers "Ready?", and the answer is waited for before
    // the first read: a read at once would only find the socket empty.
    const QByteArray request = BuildRequestText(m_receiveMode, m_text1, m_text2);
    const auto until = std::chrono::steady_clock::now() + kReadyAtOnce;
    bool done = false;
    while (!done) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !client.waitReadable(left))
            break;
        done = answered();
    }
    if (!done || c.phase() != ReplyCollector::ReadyReceived)
        return;
    m_greeted = false; // "Ready!" is gone: without the request the connection is of no use
    if (!client.sendAll(request, 0)) {
        client.close(); // the receive thread starts afresh
        m_collector.reset();
        return;
    }
    c.setPhase(ReplyCollector::RequestSent);
    m_greeted = m_requested = true;
    // Whatever works on the reply gets ready while the server answers.
    if (m_ahead)
        m_ahead->Begin();
}

bool TSRecvData::readAtOnce(TcpClient& client)
{
    // The reply streams from a server on this machine: reading it here, with no thread to wake,
    // keeps up with the server from its first byte. A reply that takes longer goes on on the
    // receive thread from what is read.
    ReplyCollector& c = *m_collector;
    const auto start = std::chrono::steady_clock::now();
    auto lastByte = start;
    for (;;) {
        if (c.room() <= 0)
            return false; // outgrown: the receive thread drops it as an overflow
        const int64_t n = client.readSome(c.end(), static_cast<size_t>(std::min<int64_t>(c.room(), kReadPiece)), 0);
        if (n > 0) {
            const bool whole = c.commit(n);
            tellAhead(m_ahead.get(), c, whole);
            if (whole || c.phase() == ReplyCollector::ErrorAnswer)
                return true;
            if (c.phase() != ReplyCollector::RequestSent)
                return false; // another "Ready!": the receive thread answers it
            lastByte = std::chrono::steady_clock::now();
            if (lastByte - start > kReadAtOnceFor)
                return false;
            continue;
        }
        if (n == 0 && c.peerClosed()) {
            tellAhead(m_ahead.get(), c, true);
            return true;
        }
        if (n == 0 && c.phase() == ReplyCollector::ErrorAnswer)
            return true;
        if (n == 0 || client.lastError() != WSAEWOULDBLOCK) {
            m_readStatus = n == 0 ? StDisconnect : StReceive;
            return true;
        }
        if (m_ahead && m_ahead->Help())
            continue; // decoded a chunk of what came while the next bytes travel
        // Nothing to read or to decode: sleep until bytes come, within the time left.
        const auto now = std::chrono::steady_clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            std::min(lastByte + kReadAtOnceStall, start + kReadAtOnceFor) - now);
        if (left.count() <= 0 || !client.waitReadable(left))
            return false;
    }
}

void TSRecvData::trace(const QString& text)
{
    if (!m_traceOn)
        return;
    // Queued, not waited for: the lines still come in order before the store's hand-over.
    const TRecvMode mode = m_receiveMode;
    PostToMainThread([mode, text] { WriteThreadTrace(mode, text); });
}

bool TSRecvData::checkCancel()
{
    bool cancel = false;
    const WindowHandle target = m_target;
    const bool wasWindow = m_targetWasWindow;
    if (!Synchronize([&cancel, target, wasWindow] {
            MarketDataHost& host = Host();
            cancel = host.MainWindowClosing() ||
                     (host.ChartWindowSlot(target) > 0 && host.ChartWindowClosing(target)) ||
                     (wasWindow && WindowHandles::resolve(target) == nullptr);
        }))
        return true; // the application is going away
    return cancel;
}

int RunDataExchange(const TDataExchange& x)
{
    int status = StOk;
    bool socketClosed = false;
    // Lines held while the thread works are handed on once it waits for the server (a hand-over
    // wakes the main thread, which costs the sender), and always before any later line.
    QStringList held;
    const auto flushHeld = [&] {
        for (const QString& line : held)
            if (x.Trace)
                x.Trace(line);
        held.clear();
    };
    const auto traceLater = [&held](const QString& text) { held << text; };
    const auto trace = [&](const QString& text) {
        flushHeld();
        if (x.Trace)
            x.Trace(text);
    };
    try {
        traceLater(QStringLiteral("∥Socket Create"));
        QByteArray request = x.Request;
        TcpClient own;
        own.setReceiveBuffer(ReplyReceiveBuffer(x.BufferSize));
        TcpClient& client = x.Begun ? *x.Begun : own;
        bool socketOpen = true;
        const auto closeOnly = [&] {
            if (!socketOpen)
                return;
            socketOpen = false;
            client.close();
        };
        auto closeSocket = [&](bool close) {
            if (close)
                closeOnly();
            if (socketClosed)
                return;
            socketClosed = true;
            trace(QStringLiteral("∥Socket Close"));
            trace(QStringLiteral("∥Socket Free"));
        };
        const int timeOut = std::max(x.TimeOut, 0);
        std::optional<ReplyCollector> ownCollector;
        ReplyCollector& collector = x.Collected ? *x.Collected : ownCollector.emplace(x.BufferSize);
        // Whatever ends the exchange, the work on the reply ends before its buffer goes.
        const struct AheadStop {
            TReplyAhead* ahead;
            ~AheadStop()
            {
                if (ahead)
                    ahead->Stop();
            }
        } aheadStop{x.Ahead};
        uint32_t armed = GetTickCount();
        uint32_t lastCancelCheck = armed;
        bool complete = false;
        bool awaitDeadline = false; // the reply was refused: only the deadline or a cancel ends it
        traceLater(QStringLiteral("∥Socket Open"));
        try {
            const bool requested = x.Begun && x.Greeted && x.Requested;
            if (!client.connect(x.Address, x.Port, timeOut))
                status = client.lastError() == WSAETIMEDOUT ? StTimeOut : StConnect;
            else if (!(x.Begun && x.Greeted) && !client.sendAll("Ready?", 6, timeOut))
                status = StSend;
            if (status == StOk && requested) {
                // "Ready!" came and the request went out before this thread woke.
                if (x.TraceGetData)
                    traceLater(QStringLiteral("∥Socket GetData"));
                if (x.Ahead)
                    x.Ahead->Begin();
                if (!x.Collected)
                    collector.setPhase(ReplyCollector::RequestSent);
                else if (x.ReadStatus != StOk)
                    status = x.ReadStatus;
            } else if (status == StOk && x.MakeRequest) {
                try {
                    request = x.MakeRequest();
                } catch (...) {
                    held.clear(); // nothing of this exchange is traced
                    socketClosed = true;
                    throw;
                }
            }
            std::vector<char> chunk; // only for a reply that outgrew the buffer
            // What the caller read on its greeted connection is taken as the first read.
            bool collected = x.Begun && x.Greeted && x.Collected;
            while (status == StOk && !complete) {
                bool whole = false;
                if (collected) {
                    collected = false;
                    whole = collector.phase() == ReplyCollector::Complete;
                } else {
                    const uint32_t now = GetTickCount();
                    const uint32_t elapsed = TickElapsed(armed, now);
                    if (elapsed > static_cast<uint32_t>(timeOut)) {
                        status = StTimeOut;
                        break;
                    }
                    if (TickElapsed(lastCancelCheck, now) >= 20) {
                        lastCancelCheck = now;
                        if (x.Cancel && x.Cancel()) {
                            status = StForced;
                            break;
                        }
                    }
                    const int slice = collector.readWait(
                        static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(timeOut) - elapsed + 1, 20)));
                    if (awaitDeadline) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
                        continue;
                    }
                    // Large reads straight into the reply buffer; only a reply that outgrows it
                    // goes through the small chunk (and is dropped as an overflow).
                    const bool inPlace = collector.room() > 0;
                    if (!inPlace && chunk.empty())
                        chunk.resize(kReadChunk);
                    char* const into = inPlace ? collector.end() : chunk.data();
                    const size_t most =
                        inPlace ? static_cast<size_t>(std::min<int64_t>(collector.room(), kReadPiece)) : chunk.size();
                    // Held lines go out only when the read would wait: an answer that is there
                    // already ("Ready!" often is) is taken first.
                    int64_t n = held.isEmpty() ? client.readSome(into, most, slice) : client.readSome(into, most, 0);
                    if (n < 0 && !held.isEmpty() && client.lastError() == WSAEWOULDBLOCK) {
                        flushHeld();
                        n = client.readSome(into, most, slice);
                    }
                    if (n < 0) {
                        if (client.lastError() != WSAETIMEDOUT) {
                            status = StReceive;
                            break;
                        }
                        // An "Error!" with nothing behind it is the server's error, whether or not
                        // the server closes.
                        if (collector.nothingCame()) {
                            status = collector.status();
                            break;
                        }
                        continue;
                    }
                    if (n == 0) {
                        // A frame the server closed after is whole when its tail came.
                        if (!collector.peerClosed()) {
                            status =
                                collector.phase() == ReplyCollector::ErrorAnswer ? collector.status() : StDisconnect;
                            break;
                        }
                        whole = true;
                    } else {
                        armed = GetTickCount();
                        whole = inPlace ? collector.commit(n) : collector.feed(chunk.data(), n);
                    }
                    tellAhead(x.Ahead, collector, whole);
                }
                if (whole) {
                    // The close is traced before the store's lines; the socket itself closes
                    // beside the store's hand-over.
                    closeSocket(false);
                    // The frame is handed on as a view of the buffer, without another copy. The
                    // store finishes the work on it, beside its hand-over.
                    if (!x.Store) {
                        closeOnly();
                        if (x.Ahead)
                            x.Ahead->Finish();
                        complete = true;
                    } else {
                        const bool taken = x.Store(collector.frameView(), closeOnly);
                        closeOnly();
                        if (taken)
                            complete = true;
                        else
                            awaitDeadline = true;
                    }
                    continue;
                }
                if (collector.phase() == ReplyCollector::ErrorAnswer) {
                    status = collector.status();
                    break;
                }
                if (collector.phase() == ReplyCollector::ReadyReceived) {
                    if (x.TraceGetData)
                        traceLater(QStringLiteral("∥Socket GetData"));
                    const bool sent = client.sendAll(request, timeOut);
                    // Whatever works on the reply gets ready while the server answers.
                    if (sent && x.Ahead)
                        x.Ahead->Begin();
                    flushHeld();
                    if (!sent) {
                        status = StSend;
                        break;
                    }
                    collector.setPhase(ReplyCollector::RequestSent);
                }
            }
        } catch (...) {
            closeSocket(true);
            throw;
        }
        closeSocket(true);
    } catch (...) {
        status = StException;
        if (!socketClosed)
            trace(QStringLiteral("∥Socket Free"));
    }
    flushHeld();
    return status;
}

void TSRecvData::Execute()
{
    m_status = StOk;
    TDataExchange x;
    x.Address = m_serverAddress;
    x.Port = m_port;
    x.TimeOut = m_timeOut;
    x.BufferSize = m_bufferSize;
    x.Begun = m_begun.get();
    x.Greeted = m_greeted;
    x.Requested = m_requested;
    x.Collected = m_collector.get();
    x.ReadStatus = m_readStatus;
    x.Trace = [this](const QString& text) { trace(text); };
    x.Cancel = [this] { return checkCancel(); };
    x.Ahead = m_ahead.get();
    x.Store = [this](const QByteArray& frame, const std::function<void()>& close) {
        return storeOnMainThread(frame, close) || m_ended;
    };
    x.MakeRequest = [this] { return BuildRequestText(m_receiveMode, m_text1, m_text2); };
    // A reply the store failed on has set the status and ended the request already.
    const int st = RunDataExchange(x);
    if (st != StOk)
        m_status = st;
    if (!m_ended)
        endRequest();
}

bool TSRecvData::storeOnMainThread(const QByteArray& frame, const std::function<void()>& close)
{
    bool stored = false;
    TReplyAhead* ahead = m_ahead.get();
    // The hand-over is asked for first: the main thread wakes while this thread finishes the work
    // on the reply, and takes a share of it. The socket then closes while the store runs (its
    // close is traced already, before the store's lines).
    // On the main thread (a reply read whole when it was asked for) the socket closes first,
    // while the followers go on with the work on the reply.
    const bool onMain = IsMainThread();
    const auto finish = [ahead, &close, onMain] {
        if (onMain)
            close();
        if (ahead)
            ahead->FinishBeside();
        if (!onMain)
            close();
    };
    const auto store = [this, &frame, &stored, ahead] {
        bool refused = false;
        // A store that fails ends the request as a failure, and the log says what failed.
        if (!RunLogged("market data", "storing a reply", [&] {
                if (ahead)
                    ahead->AwaitFinish();
                TParsedReply reply;
                int st = ParseReplyInPlace(m_receiveMode, frame, m_context, reply);
                reply.Ahead = m_ahead.get();
                // A chart reply too short for its head and counts holds no chart: it ends as a
                // reply without data (the screen's no-data notice), not as a failure asked again.
                if (st == StBadReply && FamilyOf(m_receiveMode) == TRequestFamily::Chart)
                    st = StNoData;
                if (st != StOk) {
                    m_status = st;
                    return;
                }
                stored = storeReply(reply);
                refused = !stored;
                if (stored)
                    m_resultCount = reply.ResultCount;
            }))
            m_status = StException; // stored and refused are still false: nothing was taken
        if (refused)
            return; // not complete: the request ends by its deadline or a cancel
        // Still inside the same hand-over: the trace, the busy flags and the data-ready handler.
        endRequest();
    };
    Synchronize(store, finish);
    return stored || m_ended;
}

bool TSRecvData::storeReply(const TParsedReply& reply)
{
    const auto traceFn = [](const QString& s) { TraceLog(s); };
    if (IsChartTable(ReplyTableOf(m_receiveMode))) {
        MarketDataHost& host = Host();
        const int slot = host.ChartWindowSlot(m_target);
        const bool ticks = IsTickMode(m_receiveMode);
        if (ticks && slot > 0 && host.MainWindowClosing())
            return false;
        if (ChartReplyTarget* t = host.ChartTarget(m_target))
            if (!t->StoreChartReply(reply, slot == 0))
                return false;
        g_replyTables.ReceiptTicks[static_cast<size_t>(slot > 0 && slot <= 4 ? RcChartWindow1 + slot - 1 : RcMainChart)]
            .store(GetTickCount());
        return true;
    }
    return StoreReplyTables(g_replyTables, reply, traceFn);
}

QString TSRecvData::successText() const
{
    using T = TReplyTable;
    switch (ReplyTableOf(m_receiveMode)) {
    case T::ServerDate:
        return QStringLiteral("∥ServerDate [") + g_replyTables.ServerDate + QLatin1Char(']');
    case T::Ranks:
        return QStringLiteral("∥ReceiveDataCount [%1]").arg(g_replyTables.RankCount);
    case T::MainIndices:
    case T::SectorIndices:
    case T::CompanyInfo:
    case T::ChartMinutes:
    case T::ChartBars:
        return QStringLiteral("∥ReceiveDataSize [%1]").arg(m_resultCount);
    case T::CodeNames:
        return QStringLiteral("∥All Codes [%1]").arg(g_replyTables.CodeNameCount);
    case T::TickerAndBoard:
        return QStringLiteral("∥ReceiveDataCount [%1][%2]")
            .arg(g_replyTables.TickerCount)
            .arg(g_replyTables.BoardCount);
    case T::ChartTicks:
        return QStringLiteral("∥ReceiveDataCount [%1]").arg(m_resultCount);
    case T::AlphaCodes:
        return QStringLiteral("∥Alphabet Codes [%1]").arg(g_replyTables.AlphaCodeCount);
    case T::Ticker:
        return QStringLiteral("∥ReceiveDataCount [%1]").arg(g_replyTables.TickerCodes.size());
    case T::Board:
        return QStringLiteral("∥ReceiveDataCount [%1]").arg(g_replyTables.BoardCount);
    case T::Board225:
        return QStringLiteral("∥ReceiveDataCount [%1]").arg(g_replyTables.Board225Count);
    case T::HomepageCheck:
        return QStringLiteral("∥File [Homepage.inf]");
    case T::HomepageFile:
        return QStringLiteral("∥File [HOMEPAGE.DAT]");
    case T::None:
        return QString();
    }
    return QString();
}

// Runs on the main thread (called inside a hand-over, or through one).
void TSRecvData::finishRequest()
{
    const int status = m_status;
    WriteThreadTrace(m_receiveMode, status != StOk ? RecvStatusText(status) : successText());
    setFamilies(m_families, false);
    // Ended once the flags are down: a line that could not be written leaves the end to be
    // made again, as a failure.
    m_ended = true;
    if (m_target != 0)
        SendMessage(m_target, WM_QV_DATAREADY, ModeNumber(m_receiveMode), RecvStatusResult(status));
}

void TSRecvData::dropBusyFlags() { setFamilies(m_families, false); }

} // namespace qv
