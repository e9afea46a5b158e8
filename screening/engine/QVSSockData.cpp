/*
 * Runs one receive session for the screening data and brings the local database up to date.
 * RunCommunication resets the run state and hands over to runSteps, which asks a balancer for a
 * server, fetches the dates, then five-minute bars, names and latest values, then archives, and
 * finally has them expanded and merged through TDataMainte. The dates must arrive first, because
 * archive names and the test of what is out of date are built from them. Socket replies pass from
 * ExchangeFrame through parseReply into Dates, Received or the code name table. Abort, LastResult,
 * writeFailure_ and ReceiveServerAddress are shared by the steps and carry stops, errors and the
 * current server from one to the next.
 */
#include "screening/engine/QVSSockData.h"

#include "screening/engine/ArchiveReader.h"

#include "core/login/AttestLogin.h"
#include "core/settings/Deployment.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockTrace.h"
#include "core/vocabulary/ResultCode.h"
#include "loginlib/engine/BalancerRead.h"
#include "core/system/SysHelpers.h"
#include "platform/files/CheckedWriter.h"
#include "platform/ftp/QVFTP.h"
#include "platform/net/TcpClient.h"
#include "platform/net/WinsockError.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace qv::scr {

namespace {

const QString kMainKey = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2");
const QString kScreenKey = QStringLiteral("SOFTWARE\\DWL\\QVSCREENING");
// Upper limit for one reply; ExchangeFrame gives up with BadReceive once the collected bytes
// exceed it.
constexpr int kReceiveBufferBytes = 2430000;
const QString kAborted = QStringLiteral("中断しました。再度受信が必要です。");

// Pads the mode to two digits with zeros, so 5 gives "[05]" and 105 stays "[105]".
QString fmtMode(int mode, const QString& text)
{
    return QStringLiteral("[%1]").arg(mode, 2, 10, QLatin1Char('0')) + text;
}

// What GetSockData and exchange need to know of a mode. The modes listed here must match the cases
// in exchange, which uses the row without testing it for null.
struct ModeRow {
    int mode;
    const char16_t* kind;
    int timeout; // index of the time-out
    // Bytes per record between head and tail; 0 means the length is not checked against a record
    // size.
    int recordSize;
};
constexpr ModeRow kModes[] = {
    {83, u"日付", 0, 0},
    {84, u"最新値データ", 2, kLatestRecordSize},
    {86, u"最新５分足データ", 2, kFiveMinuteRecordSize},
    {105, u"銘柄名", 1, kCodeNameRecSize},
};
// Gives null for a mode that is not in the table; GetSockData turns that into result 255.
const ModeRow* modeRow(int mode)
{
    for (const ModeRow& r : kModes)
        if (r.mode == mode)
            return &r;
    return nullptr;
}

// True only for a non-empty text of ASCII letters and digits, so ArchiveName can't be given
// separators or dots.
bool alnum(const QString& s)
{
    for (QChar c : s)
        if (!(c.unicode() < 128 && c.isLetterOrNumber()))
            return false;
    return !s.isEmpty();
}

} // namespace

// Accepts a dotted IPv4 number or a host name. Used on stored settings and on the balancer's
// answer before either is connected to.
bool IsServerAddress(const QString& text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    const QStringList parts = text.split(u'.');
    bool allDigits = true;
    for (QChar c : text)
        if (!c.isDigit() && c != u'.')
            allDigits = false;
    // Text of digits and dots alone is judged as an IPv4 number and never falls through to the
    // host name rule, so "1.2.3" is refused although its parts would pass as labels.
    if (allDigits) {
        if (parts.size() != 4)
            return false;
        for (const QString& p : parts) {
            bool ok = false;
            const int v = p.toInt(&ok);
            if (!ok || p.isEmpty() || p.size() > 3 || v > 255)
                return false;
        }
        return true;
    }
    // Host name rule: labels of 1 to 63 ASCII letters, digits or hyphens, with no hyphen at either
    // end. An empty part, as from a doubled or trailing dot, fails.
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 63 || p.startsWith(u'-') || p.endsWith(u'-'))
            return false;
        for (QChar c : p)
            if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-')))
                return false;
    }
    return true;
}

// ReceiveServers is Entries without the star marks. The loop works on copies, so the marks stay in
// Entries for Add to see; call this after each change to Entries.
void TServerHistory::Rebuild()
{
    ReceiveServers.clear();
    for (QString e : Entries)
        ReceiveServers << e.remove(u'*');
}

// A star marks an entry that was loaded or built in, not yet confirmed in this session. The first
// address added drops the starred list: with "a*" and "b*" held, adding "a" leaves just "a" and
// returns true. After that, new addresses are appended up to nine, and a known one or a tenth
// returns false.
bool TServerHistory::Add(const QString& address)
{
    if (!Entries.isEmpty() && Entries.first().endsWith(u'*'))
        Entries.clear();
    bool changed = false;
    if (!Entries.contains(address) && Entries.size() < 9) {
        Entries << address;
        changed = true;
    }
    Rebuild();
    return changed;
}

QStringList BuiltInReceiveServers() { return {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")}; }

// Builds the settings from defaults overlaid with stored values, so a value that is missing or out
// of range leaves a usable default.
TCommSettings LoadCommSettings()
{
    TCommSettings s;
    const RegKey main = RegKey::openCurrentUser(kMainKey);
    const RegKey screen = RegKey::openCurrentUser(kScreenKey);
    const LoginParts login = ReadStoredLogin();
    // Without a stored id the login text keeps its initial value.
    if (!login.id.isEmpty())
        s.StoredLoginText = MakeLoginText(login.id, login.password);
    int32_t passFlag = 0;
    RegReadInteger(main, QStringLiteral("PassFlag"), passFlag);
    s.PassFlag = passFlag != 0;
    // A missing text reads as empty: the built-in addresses stay unless a value is stored.
    QString v;
    s.LoginServer = RegReadString(main, QStringLiteral("SL_Address"), v) ? v : QStringLiteral("127.0.0.1");
    for (int i = 0; i < 4; ++i)
        s.BalancerAddresses[size_t(i)] =
            RegReadString(main, QStringLiteral("QV_Address%1").arg(i), v) ? v : QStringLiteral("127.0.0.1");
    for (int i = 0; i < 9; ++i) {
        QString a;
        if (RegReadString(main, QStringLiteral("St_Address%1").arg(i), a)) {
            // Old marks are removed before the check and one is put back, so each loaded address
            // carries exactly one star. Addresses that fail the check are skipped.
            a.remove(u'*');
            if (IsServerAddress(a.trimmed()))
                s.History.Entries << a.trimmed() + u'*';
        }
    }
    if (s.History.Entries.isEmpty())
        for (const QString& a : BuiltInReceiveServers())
            s.History.Entries << a + u'*';
    s.History.Rebuild();
    for (int i = 0; i < 3; ++i) {
        // Only a positive number replaces the default; zero would make each exchange time out at
        // once.
        int32_t v = s.TimeOut[size_t(i)];
        RegReadInteger(main, QStringLiteral("SocketTimeOut%1").arg(i), v);
        if (v > 0)
            s.TimeOut[size_t(i)] = v;
    }
    // Takes a stored port only within 1 to 65535. A value such as 70000 is ignored instead of
    // being cut down to 16 bits.
    auto port = [&](const char* name, uint16_t& out) {
        int32_t v = out;
        RegReadInteger(screen, QString::fromLatin1(name), v);
        if (v > 0 && v < 65536)
            out = uint16_t(v);
    };
    port("CommBalancerPort", s.BalancerPort);
    port("CommDataPort", s.DataPort);
    port("CommFtpPort", s.FtpPort);
    s.FtpPassword = ReadDeploymentValue(QString::fromLatin1(kScreeningFtpPassword));
    return s;
}

// Writes all nine slots. Past the end of the list value(i) is an empty string, which blanks slots
// left from an earlier, longer list.
void SaveServerHistory(const TServerHistory& history)
{
    const RegKey main = RegKey::openCurrentUser(kMainKey);
    for (int i = 0; i < 9; ++i)
        RegWriteString(main, QStringLiteral("St_Address%1").arg(i), history.ReceiveServers.value(i));
}

// The array is indexed by the data kind, 1 to 12, so element 0 stays false. With nothing stored,
// kind 1 starts out on and the rest off.
std::array<bool, 13> LoadRecvFlags()
{
    std::array<bool, 13> f{};
    const RegKey screen = RegKey::openCurrentUser(kScreenKey);
    for (int k = 1; k <= 12; ++k) {
        int32_t v = k == 1 ? 1 : 0;
        RegReadInteger(screen, QStringLiteral("CommRecv%1").arg(k), v);
        f[size_t(k)] = v != 0;
    }
    return f;
}

void SaveRecvFlags(const std::array<bool, 13>& flags)
{
    const RegKey screen = RegKey::openCurrentUser(kScreenKey);
    for (int k = 1; k <= 12; ++k) {
        // Only these kinds can be stored as on; the others are written as 0 whatever the caller
        // passes.
        const bool kept = k == 1 || k == 2 || k == 3 || k == 5;
        RegWriteInteger(screen, QStringLiteral("CommRecv%1").arg(k), kept && flags[size_t(k)] ? 1 : 0);
    }
}

// Builds the archive's file name, or an empty string when the date is too short or holds other
// characters. The first two characters of the date are dropped and the next seven kept:
// "AABBCCDDE" with kind 2 and barHundreds 3 gives "V01BBCCDDE302.EXE". Kind 4 takes the margin
// date, and kind 9 has a fixed suffix because it doesn't depend on barHundreds.
QString ArchiveName(int kind, int barHundreds, const TScreenDates& dates)
{
    const QString date = (kind == 4 ? dates.marginDate : dates.stockDate).mid(2, 7);
    if (date.size() != 7 || !alnum(date))
        return {};
    QString suffix;
    if (kind == 9)
        suffix = QStringLiteral("009");
    else
        suffix = QString::number(barHundreds) + QStringLiteral("%1").arg(kind, 2, 10, QLatin1Char('0'));
    return QStringLiteral("V01") + date + suffix + QStringLiteral(".EXE");
}

// ---- TScreenComm

TScreenComm::TScreenComm(TScreenData& data, TMainteSink* sink) : data_(data), sink_(sink) {}
TScreenComm::~TScreenComm() = default;

// The sink is optional. This and the three helpers below do nothing without one, so callers need
// no check of their own.
void TScreenComm::AddTraceLine(const QString& text)
{
    if (sink_)
        sink_->AddTraceLine(text);
}
void TScreenComm::AddProgressLine(const QString& text)
{
    if (sink_)
        sink_->AddProgressLine(text);
}
void TScreenComm::ShowStatus(const QString& text)
{
    if (sink_)
        sink_->ShowStatus(text);
}
void TScreenComm::message(const QString& title, const QString& l1, const QString& l2, const QString& l3)
{
    if (sink_)
        sink_->ShowInfoMessage(title, l1, l2, l3, 3, true);
}

// Waits the full time while keeping the window alive. Event handlers run inside this call, so
// state such as Abort can change across it; it does not return early on Abort.
void TScreenComm::WaitWithMessages(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (sink_)
            sink_->ProcessMessages();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Sleeps at most 5 ms and never past the end; the inner max keeps the rest from going
        // negative when event handling overran.
        QThread::msleep(std::min<qint64>(5, std::max<qint64>(0, ms - t.elapsed())));
    }
}

// Asks one balancer which receive server to use. Result 0 with Named false is a normal outcome:
// the balancer was reached but gave no usable address, and the caller keeps the one it has.
// Address is only to be used when Named is set.
TBalancerAnswer QueryBalancer(const TBalancerQuery& q)
{
    auto trace = [&](const QString& t) {
        if (q.Trace)
            q.Trace(t);
    };
    auto stopped = [&] { return q.Abort && q.Abort->load(); };
    TBalancerAnswer out;
    int result = 0;
    PumpingTcpClient socket;
    const int first = int(QRandomGenerator::global()->bounded(4));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The second try takes a balancer of the other parity.
        const int n = attempt == 0 ? first : (first + 1 + 2 * int(QRandomGenerator::global()->bounded(2))) % 4;
        if (stopped()) {
            trace(QStringLiteral("SocketExit:通信処理中断"));
            // 65535 is the result for a user stop throughout these methods; callers neither retry
            // it nor show it as an error.
            result = 65535;
            break;
        }
        const QString balancer = q.Balancers[size_t(n)].trimmed();
        if (q.OnBalancer)
            q.OnBalancer(balancer);
        if (socket.connect(balancer, q.Port, 5000)) {
            result = 0;
            break;
        }
        result = socket.lastError() == WSAETIMEDOUT ? 100 : socket.lastError();
        trace(QStringLiteral("Balancer Connection Failed %1").arg(attempt));
    }
    out.Connected = socket.isConnected();
    if (socket.isConnected()) {
        trace(QStringLiteral("Transmit [B4]"));
        // The fields follow the head with no separators between them.
        const QByteArray query = "B4        " + q.LoginText + q.ReceptNo.toLatin1() + q.ReceiveServer.toLatin1();
        // For the closing trace line only: the address sent, until the balancer names another.
        QString shown = q.ReceiveServer;
        if (!socket.sendAll(query, 5000)) {
            result = socket.lastError();
        } else {
            // The answer's head is waited for however the balancer splits it.
            const qvcom::BalancerRead read = qvcom::ReadBalancerAnswer(socket, 5000, [&] {
                if (q.ProcessMessages)
                    q.ProcessMessages();
                return !stopped();
            });
            const QByteArray& answer = read.text;
            // The stop is tested before the empty answer, since a read that was stopped can also
            // leave nothing and would then be reported as a time-out.
            if (stopped()) {
                trace(QStringLiteral("SocketExit:通信処理中断"));
                result = 65535;
            } else if (answer.isEmpty()) {
                result = ResultNumber(TResultCode::ReceiveTimeOut);
            } else if (answer.startsWith("S0E")) {
                // "S0E" is a refusal and makes the query fail, unlike "S1E" below, which leaves
                // the result at 0.
                trace(QStringLiteral("Balancer Request Error!"));
                result = ResultNumber(TResultCode::ReceptRefused);
            } else {
                // Fifteen characters hold the longest dotted IPv4 number; shorter ones are trimmed
                // of their padding.
                const QString address = QString::fromLatin1(answer.mid(2, 15)).trimmed();
                // An incomplete head, an "S1E" or a text that is no address is not an error. Named
                // stays false and the caller goes on with its own server.
                if (!read.headWhole || answer.startsWith("S1E") || !IsServerAddress(address)) {
                    trace(QStringLiteral("Random Address!"));
                } else {
                    out.Named = true;
                    out.Address = address;
                    shown = address;
                }
            }
        }
        trace(QStringLiteral("SocketClose [") + shown + u']');
        socket.close();
    }
    out.Result = result;
    if (result != 0)
        out.Named = false;
    return out;
}

// Chooses ReceiveServerAddress for the next exchange and returns 0 in every case. A failing
// balancer is only traced, because a random server from the history can still be tried.
int TScreenComm::RequestReceiverAddress()
{
    if (ReceptNo.isEmpty())
        ReceptNo = QStringLiteral("000000");
    auto random = [](const QStringList& l) {
        return l.isEmpty() ? QString() : l.at(int(QRandomGenerator::global()->bounded(qsizetype(l.size()))));
    };
    TServerHistory& h = Settings.History;
    // Only the first call picks at random; later calls tell the balancer the server in use.
    if (ReceiveServerAddress.isEmpty()) {
        if (h.Entries.isEmpty()) {
            // Built-in addresses get the star too, so the first server actually chosen replaces
            // them in the history.
            for (const QString& a : BuiltInReceiveServers())
                h.Entries << a + u'*';
            h.Rebuild();
            ReceptNo = QStringLiteral("000000");
        }
        ReceiveServerAddress = random(h.ReceiveServers);
    }
    TBalancerQuery q;
    q.Balancers = Settings.BalancerAddresses;
    q.Port = Settings.BalancerPort;
    // The session's login when the main program handed it over.
    q.LoginText = toSjis(CompleteLoginText(Settings.StoredLoginText));
    q.ReceptNo = ReceptNo;
    q.ReceiveServer = ReceiveServerAddress;
    q.Abort = &Abort;
    q.Trace = [this](const QString& t) { AddTraceLine(t); };
    const TBalancerAnswer a = QueryBalancer(q);
    bool success = a.Result == 0;
    // Without a named address the one picked or used before stays.
    if (a.Named)
        ReceiveServerAddress = a.Address;
    if (a.Result != 0) {
        AddTraceLine(QStringLiteral("SocketErrorB4 [%1]").arg(a.Result));
        success = false;
        // The balancer could not be asked, so another server is drawn from the history, which also
        // moves a retry away from a server that just failed when the list has others.
        ReceiveServerAddress = random(h.ReceiveServers);
    }
    AddTraceLine(success ? QStringLiteral("Receiver Address [") + ReceiveServerAddress + u']'
                         : QStringLiteral("Receiver Address (") + ReceiveServerAddress + u')');
    AddTraceLine(QStringLiteral("Request Number [") + ReceptNo + u']');
    // TempServer1 overrides the choice for socket exchanges. The address chosen above is put aside
    // because GetFtpHost still needs it for archives.
    if (!TempServer1.isEmpty()) {
        SavedAddress = ReceiveServerAddress;
        ReceiveServerAddress = TempServer1;
    }
    // The registry is written only when the list gained an entry.
    if (h.Add(ReceiveServerAddress))
        SaveServerHistory(h);
    return 0;
}

// Runs one request on a fresh connection: sends "Ready?", waits for the ready answer, sends the
// request and collects the frame. On 0, reply holds the whole frame with its head and tail; on any
// other result it is empty. The caller must pass an empty reply, since bytes are appended to it.
int ExchangeFrame(const TFrameExchange& x, QByteArray& reply)
{
    auto trace = [&](const QString& t) {
        if (x.Trace)
            x.Trace(t);
    };
    auto traceError = [&](int place, int code) {
        trace(x.ErrorTrace ? x.ErrorTrace(place, code) : QStringLiteral("SocketError#%1 :%2").arg(place).arg(code));
    };
    const int timeout = x.TimeOutMs;
    // One clock covers connecting, the handshake and the data, so a server that keeps sending
    // small pieces can't stretch the exchange beyond the time-out checked in the loop.
    QElapsedTimer clock;
    clock.start();
    trace(fmtMode(x.Mode, QStringLiteral("∥Socket Create")));
    PumpingTcpClient socket;
    trace(fmtMode(x.Mode, QStringLiteral("∥Socket Open")));
    int result = 0;
    // Progress of the exchange: 0 waits for the ready answer, 3 has it, 4 has sent the request and
    // collects the frame, 77 has the whole frame, 99 got an error answer.
    int state = 0;
    auto aborted = [&] {
        if (x.OnAbort)
            x.OnAbort();
        trace(QStringLiteral("SocketExit:通信処理中断"));
        return 65535;
    };
    // A failed connect or send leaves result nonzero, so the loop below is skipped and the closing
    // steps still run.
    if (!socket.connect(x.Address.trimmed(), x.Port, timeout)) {
        result = socket.lastError() == WSAETIMEDOUT ? 8 : socket.lastError();
        trace(QStringLiteral("ClientSocketError %1").arg(result));
    } else if (!socket.sendAll(QByteArray("Ready?"), timeout)) {
        result = socket.lastError();
        trace(QStringLiteral("ClientSocketError %1").arg(result));
    }
    // Whole only with its head and tail and a whole number of records between them.
    const auto frameDone = [&](bool peerClosed) {
        // The 20 bytes are head and tail. With 40-byte records a 100-byte reply holds 80 bytes,
        // two records, and is whole; at 90 bytes the rest is 70 and reading goes on, even if those
        // bytes happen to look like a tail.
        if (FrameWhole(reply.constData(), reply.size(), peerClosed) &&
            (x.RecordSize == 0 || (reply.size() - 20) % x.RecordSize == 0))
            state = 77;
        return state == 77;
    };
    // "NoData" (13) and "Error!" (9) end the exchange.
    const auto errorAnswer = [&](AnswerHead said) {
        // Any other head is no error answer, and false lets the caller carry on.
        if (said != AnswerHead::NoData && said != AnswerHead::ServerError)
            return false;
        state = 99;
        result = said == AnswerHead::NoData ? 13 : 9;
        traceError(said == AnswerHead::NoData ? 3 : 4, result);
        return true;
    };
    AnswerRestWait rest; // a held "Error!" waiting for the rest of "Error!NoData"
    char buf[2048];
    while (result == 0 && state != 77) {
        if (x.Abort && x.Abort->load()) {
            result = aborted();
            break;
        }
        if (clock.elapsed() >= timeout) {
            result = 8;
            traceError(6, 8);
            break;
        }
        if (x.ProcessMessages)
            x.ProcessMessages();
        // Reads are cut into waits based on at most 20 ms, so a stop, the time-out and pending
        // messages are looked at often even when the server is silent.
        const int64_t n =
            socket.readSome(buf, sizeof buf, rest.readWait(int(std::min<qint64>(20, timeout - clock.elapsed()))));
        if (n < 0) {
            const int err = socket.lastError();
            // Nothing arrived within this short wait, which is no failure in itself; the overall
            // time-out is judged at the top of the loop.
            if (err == WSAETIMEDOUT || err == WSAEWOULDBLOCK) {
                // An "Error!" with nothing behind it is the server's error, whether or not the
                // server closes.
                if (rest.over() && errorAnswer(ReadAnswerHead(reply.constData(), reply.size(), true)))
                    break;
                continue;
            }
            result = err;
            trace(QStringLiteral("ClientSocketError %1").arg(result));
            break;
        }
        if (n == 0) {
            // A frame the server closed after is whole when its tail came; else it closed early.
            if (state == 4 && frameDone(true))
                break;
            // An error answer is read whole at the close.
            if (errorAnswer(ReadAnswerHead(reply.constData(), reply.size(), true)))
                break;
            // The server closed with neither a whole frame nor an error answer.
            result = ResultNumber(TResultCode::BadReceive);
            traceError(5, 105);
            break;
        }
        reply.append(buf, qsizetype(n));
        // Blanks of "Ready!" in front of the frame go with it.
        const int64_t lead = state == 4 ? FrameStart(reply.constData(), reply.size()) : -1;
        // From here the frame starts at offset 0, as parseReply expects with its fixed offsets.
        if (lead > 0)
            reply.remove(0, qsizetype(lead));
        if (reply.size() > x.MaxBytes) {
            result = ResultNumber(TResultCode::BadReceive);
            traceError(8, 105);
            break;
        }
        const AnswerHead said = ReadAnswerHead(reply.constData(), reply.size(), false);
        // The held-error wait must learn of this head before it is judged, so that the next read's
        // wait fits it.
        rest.heard(said);
        // Taken only before the request is sent, so the request goes out once. Clearing the reply
        // removes the handshake, which would otherwise sit in front of the frame.
        if (state < 3 && said == AnswerHead::Ready) {
            reply.clear();
            state = 3;
            trace(fmtMode(x.Mode, QStringLiteral("∥Socket GetData")));
            if (!socket.sendAll(x.Request, timeout)) {
                result = socket.lastError();
                trace(QStringLiteral("ClientSocketError %1").arg(result));
                break;
            }
            state = 4;
            continue;
        }
        if (errorAnswer(said))
            break;
        // A frame is looked for only once its start was seen after the request; success sets state
        // 77, which ends the loop.
        if (lead >= 0)
            frameDone(false);
    }
    trace(fmtMode(x.Mode, QStringLiteral("∥Socket Close")));
    socket.close();
    trace(fmtMode(x.Mode, QStringLiteral("∥Socket Free")));
    // A partial frame must not reach the parser.
    if (result != 0)
        reply.clear();
    return result;
}

// Builds the request for a mode and fills in address, port and limits. Unknown modes return before
// row is used.
int TScreenComm::exchange(int mode, QByteArray& reply)
{
    const ModeRow* row = modeRow(mode);
    TFrameExchange x;
    x.Mode = mode;
    switch (mode) {
    case 83:
        x.Request = "-DATA2-mode83\\-END-";
        break;
    case 84:
        x.Request = "-DATA7-mode84\\-END-";
        break;
    case 105:
        x.Request = "-DATA7-mode105\\-END-";
        break;
    case 86: {
        x.Request = "-DATA4-mode86\\reqno";
        // Each start minute fills three columns, padded with blanks on the left: 1, 21, 101 and
        // 200 are sent as "  1 21101200".
        for (int m = 0; m < 4; ++m)
            x.Request += QByteArray::number(Received.Five.NextMinute[size_t(m)]).rightJustified(3, ' ');
        x.Request += "/-END-";
        break;
    }
    default:
        return 255;
    }
    x.Address = ReceiveServerAddress;
    x.Port = Settings.DataPort;
    x.TimeOutMs = Settings.TimeOut[size_t(row->timeout)];
    x.MaxBytes = kReceiveBufferBytes;
    x.RecordSize = row->recordSize;
    x.Abort = &Abort;
    x.Trace = [this](const QString& t) { AddTraceLine(t); };
    x.OnAbort = [this] { AddProgressLine(kAborted); };
    return ExchangeFrame(x, reply);
}

// Fetches and parses one mode with no retry. Returns 0, 65535 for a stop, 255 for an unknown mode
// or a failed save, or another error code.
int TScreenComm::GetSockData(int mode)
{
    // Checked before connecting, so after a stop the remaining requests of a run end at once.
    if (Abort) {
        AddProgressLine(kAborted);
        AddTraceLine(QStringLiteral("SocketExit:通信処理中断"));
        return 65535;
    }
    const ModeRow* row = modeRow(mode);
    if (!row)
        return 255;
    const QString kind = QString::fromUtf16(row->kind);
    ShowStatus(kind + QStringLiteral("受信"));
    AddTraceLine(ReceiveServerAddress + QStringLiteral("∥GetSockData"));
    QByteArray reply;
    int result = exchange(mode, reply);
    if (result == 0) {
        result = parseReply(mode, reply);
        // Mode 86 is asked for many times in a row; RequestFiveMinuteData reports its completion
        // once, after the last pass.
        if (result == 0 && mode != 86)
            AddProgressLine(kind + QStringLiteral("受信完了"));
    }
    if (result != 0) {
        AddTraceLine(QStringLiteral("GetSockProcess Mode:%1 ErrorCode:%2").arg(mode).arg(result));
        AddTraceLine(QStringLiteral("SocketError#1 :%1").arg(result));
    }
    return result;
}

int TScreenComm::parseReply(int mode, const QByteArray& reply)
{
    // Drops the 10-byte head and 10-byte tail, so a 100-byte reply gives 80 bytes. The reply must
    // have come from ExchangeFrame with result 0.
    const QByteArray payload = reply.mid(10, reply.size() - 20);
    switch (mode) {
    case 83: {
        const QString text = QString::fromLatin1(payload.left(1024));
        AddTraceLine(text);
        // Parsed into a local first, so a reply that can't be read leaves the earlier Dates as
        // they were.
        TScreenDates d;
        if (!ParseScreenDates(payload, d))
            return 105;
        Dates = d;
        AddTraceLine(QStringLiteral("IndexDateTimeStr>>") + d.indexDate);
        AddTraceLine(QStringLiteral("ScKabuDate>>") + d.stockDate);
        AddTraceLine(QStringLiteral("WeekEndFlag>>%1").arg(d.weekEndFlag));
        AddTraceLine(QStringLiteral("ScShinDate>>") + d.marginDate);
        AddTraceLine(QStringLiteral("WeekEndStartFlag>>%1").arg(d.weekStartFlag));
        return 0;
    }
    case 84:
        Received.Latest = payload;
        AddTraceLine(QStringLiteral("全銘柄数>>%1").arg(Received.LatestCount()));
        return 0;
    case 86:
        // The last available minute of the first three groups stands in the head, at bytes 3, 5
        // and 7. The fourth opens the tail: in a 100-byte reply it is at offset 90.
        for (int m = 0; m < 3; ++m)
            fiveHeadMinutes_[size_t(m)] = le::u16(reply.constData(), size_t(3 + 2 * m));
        fiveHeadMinutes_[3] = le::u16(reply.constData(), size_t(reply.size() - 10));
        fiveReply_ = payload;
        AddTraceLine(QStringLiteral("銘柄数[%1]").arg(payload.size() / kFiveMinuteRecordSize));
        return 0;
    case 105: {
        // Records beyond kMaxCodeNames are ignored.
        const int n = int(std::min<qsizetype>(payload.size() / kCodeNameRecSize, kMaxCodeNames));
        std::vector<TCodeNameRec> names;
        names.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            names.push_back(TCodeNameRec::parse(payload.constData() + qsizetype(i) * kCodeNameRecSize));
        StockCount = n;
        // An empty list sets StockCount to 0 but keeps the code names already held and the file on
        // disk.
        if (n != 0) {
            data_.CodeNames = std::move(names);
            if (const WriteResult w = data_.SaveCodeNameTable(); !w) {
                // The stored text tells withRetry not to ask again and makes RunCommunication show
                // this message in place of a socket error.
                writeFailure_ = data_.ShowWriteFailure(data_.path(QStringLiteral("allcodename.dat")), w);
                return 255;
            }
        }
        return 0;
    }
    default:
        return 255;
    }
}

// Tries a mode at most twice, choosing a server again in between. A "NoData" answer is retried
// like other errors; a stop is not. If Abort is set during the waits, the second GetSockData
// returns 65535 without connecting.
int TScreenComm::withRetry(int mode)
{
    int r = GetSockData(mode);
    // A file that could not be written is not mended by asking again.
    if (r != 0 && r != 65535 && writeFailure_.isEmpty()) {
        WaitWithMessages(RetryWaitMs);
        RequestReceiverAddress();
        WaitWithMessages(RetryWaitMs);
        r = GetSockData(mode);
    }
    return r;
}

int TScreenComm::RequestNamesAndLatestValues()
{
    int r = withRetry(105);
    if (r != 0)
        return r;
    return withRetry(84);
}

// Collects five-minute data for four groups, 20 minutes per pass, until each group has reached the
// last minute the server reports. It starts at minute 1, or where line5 says the last run ended.
int TScreenComm::RequestFiveMinuteData(bool startOver, const QString& line5)
{
    TFiveMinuteState& f = Received.Five;
    f.Clear();
    for (int m = 0; m < 4; ++m) {
        int v = 1;
        if (!startOver) {
            bool ok = false;
            // The minutes follow ten characters of line5, three columns each: "021041001001" there
            // means 21, 41, 1 and 1. A missing, unreadable or out-of-range value restarts that
            // group at minute 1.
            v = line5.mid(10 + 3 * m, 3).trimmed().toInt(&ok);
            if (!ok || v <= 0 || v > kDayMinutes)
                v = 1;
        }
        f.NextMinute[size_t(m)] = f.FromMinute[size_t(m)] = v;
    }
    int result = 0;
    bool dropped = false;
    // The limit keeps the loop finite: 40 passes of 20 minutes cover 800 minutes.
    for (int pass = 1; pass <= 40; ++pass) {
        RequestReceiverAddress();
        QString t = QStringLiteral("(%1回目) ").arg(pass, 2);
        for (int m = 0; m < 4; ++m)
            t += QStringLiteral("%1,").arg(f.NextMinute[size_t(m)], 3);
        AddTraceLine(t);
        result = withRetry(86);
        if (result != 0)
            break;
        for (int m = 0; m < 4; ++m)
            f.LastMinute[size_t(m)] = fiveHeadMinutes_[size_t(m)];
        const int maxLast = *std::max_element(f.LastMinute.begin(), f.LastMinute.end());
        const int maxNext = *std::max_element(f.NextMinute.begin(), f.NextMinute.end());
        if (sink_) {
            sink_->SetProgressMax(maxLast);
            // A pass reaches 19 minutes beyond its start, so a furthest start of 41 shows 60, held
            // to the last minute available.
            sink_->SetProgressPosition(std::min(maxNext + 19, maxLast));
            if (pass == 1)
                sink_->SetProgressVisible(true);
        }
        const qsizetype records = fiveReply_.size() / kFiveMinuteRecordSize;
        for (qsizetype i = 0; i < records; ++i)
            if (!f.StoreReplyRecord(fiveReply_.constData() + i * kFiveMinuteRecordSize))
                dropped = true;
        bool more = false;
        for (int m = 0; m < 4; ++m) {
            int& next = f.NextMinute[size_t(m)];
            // Starting at 1 with a last minute of 45, a group goes to 21, then 41; 61 would pass
            // 45, so it ends at 45. A finished group is asked again from its last minute while
            // others catch up. When all are finished, NextMinute is the point runSteps stores for
            // the next run.
            if (next + 20 <= f.LastMinute[size_t(m)]) {
                next += 20;
                more = true;
            } else {
                next = f.LastMinute[size_t(m)];
            }
            // Keeps the start minute valid even when the server reports 0 as the last minute.
            next = std::clamp(next, 1, kDayMinutes);
        }
        if (!more) {
            int d = 1;
            // LastSlot follows the group that is furthest on.
            for (int m = 0; m < 4; ++m)
                d = std::max(d, MinuteToSlot(f.NextMinute[size_t(m)], 5));
            f.LastSlot = std::clamp(d, 1, kDaySlots);
            AddProgressLine(QStringLiteral("最新５分足データ受信完了"));
            break;
        }
    }
    if (dropped)
        AddTraceLine(QStringLiteral("５分足データの銘柄数が上限(%1)を超えました").arg(kMaxMinuteTables));
    if (sink_)
        sink_->SetProgressVisible(false);
    fiveReply_.clear();
    // Tables are built only after a successful end, never from data cut short by an error.
    if (result == 0)
        f.BuildFiveMinuteTables();
    return result;
}

// ---- archives

QString TScreenComm::GetFtpHost() const
{
    // TempServer2 wins for archives. With only TempServer1 set, ReceiveServerAddress holds that
    // override, so the address RequestReceiverAddress put aside is used instead.
    if (!TempServer2.isEmpty())
        return TempServer2;
    if (!TempServer1.isEmpty())
        return SavedAddress;
    return ReceiveServerAddress;
}

// Takes the archive from LocalCopyFolder in place of a download, under the same name in the data
// folder.
bool TScreenComm::GetCPYData(const QString& name)
{
    const QString from = QDir(LocalCopyFolder).filePath(name);
    const QString to = data_.path(name);
    // The copy replaces the old file only once it is whole.
    if (!copyFileChecked(from, to)) {
        message(QStringLiteral("エラー"), to + QStringLiteral("コピー出来ませんでした"));
        return false;
    }
    if (!QFileInfo::exists(to)) {
        QFile log(data_.path(QStringLiteral("emg.log")));
        if (log.open(QIODevice::Append))
            log.write(toSjis(to + QStringLiteral("存在しない")) + "\r\n");
    }
    return true;
}

void TScreenComm::AbortFtp() { qvftp::FTPAbort(); }

// Receives all reports from the FTP functions. It is also where a stop reaches a running transfer:
// each report checks Abort first, and the messages pumped on a position report give the user the
// chance to set it.
void TScreenComm::FtpProgressCallback(int kind, qint64 value, const QString& text)
{
    if (Abort)
        AbortFtp();
    switch (kind) {
    case qvftp::kTrace:
        AddTraceLine(text);
        break;
    case qvftp::kPosition:
        if (sink_) {
            sink_->SetProgressPosition(value);
            sink_->ProcessMessages();
        }
        break;
    case qvftp::kMaximum:
        if (sink_)
            sink_->SetProgressMax(value);
        break;
    case qvftp::kError: {
        // Known server texts are replaced by a clearer message and others are shown unchanged. The
        // tests run in order and a later match overwrites an earlier one, so the stop message
        // comes last and wins.
        QString m = text;
        if (text.contains(QLatin1String("Host not found")))
            m = ReceiveServerAddress + QStringLiteral(" ホストが見つかりません");
        if (text.contains(QLatin1String("User")) && text.contains(QLatin1String("cannot log in"))) {
            const qsizetype at = text.indexOf(QLatin1String("cannot log in"));
            // In "User abc cannot log in" the phrase starts at 9, so four characters from 5 on
            // give the name and a blank. The max guards against a phrase that starts before
            // position 5.
            m = text.mid(5, std::max<qsizetype>(0, at - 5)) + QStringLiteral(" ログインに失敗しました");
        }
        const QString notFound = QStringLiteral(": The system cannot find the file specified");
        if (text.contains(notFound))
            m = text.left(text.indexOf(notFound)) + QStringLiteral(" ファイルが見つかりません");
        if (text.contains(QLatin1String("FTPAbort")) || text.contains(QLatin1String("ABOR command successful")))
            m = kAborted;
        AddTraceLine(QStringLiteral("FTPエラー ") + m);
        AddProgressLine(QStringLiteral("FTPエラー ") + m);
        break;
    }
    default:
        break;
    }
}

// Downloads into a .tmp file and renames it at the end, so a broken transfer never leaves a
// partial file under the archive's name. True means the archive is in place.
bool TScreenComm::DownloadByFtp(int kind, const QString& name)
{
    if (Abort)
        return false;
    if (sink_)
        sink_->SetTransferBarVisible(true);
    ShowStatus(KindName(kind) + QStringLiteral("データ受信"));
    // "V01", seven date characters and a three-character suffix make 13, the name without its
    // extension.
    const QString stem = name.left(13);
    const QString tmp = data_.path(stem + QStringLiteral(".tmp"));
    const bool ok = qvftp::FTPGetFile([this](int k, qint64 v, const QString& t) { FtpProgressCallback(k, v, t); },
                                      GetFtpHost(), QStringLiteral("qvsuser"), Settings.FtpPassword,
                                      QStringLiteral("/"), name, tmp, Settings.FtpPort);
    if (ok) {
        const QString target = data_.path(stem + QStringLiteral(".EXE"));
        // One rename replaces the old archive; a failure keeps it.
        const bool renamed =
            std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) == 0;
        if (!renamed)
            QFile::remove(tmp);
        AddProgressLine(KindName(kind) +
                        (renamed ? QStringLiteral("データ受信完了") : QStringLiteral("データ受信失敗")));
        if (sink_)
            sink_->SetTransferBarVisible(false);
        return renamed;
    }
    QFile::remove(tmp);
    AddProgressLine(KindName(kind) + QStringLiteral("データ受信失敗"));
    if (sink_)
        sink_->SetTransferBarVisible(false);
    return false;
}

// Fetches one archive and unpacks its listed files into the data folder. On failure it returns
// false, and runSteps ends the run.
bool TScreenComm::FetchAndUnpack(int kind)
{
    const QString name = ArchiveName(kind, BarHundreds, Dates);
    if (name.isEmpty()) {
        // No name means the dates were unusable. LastResult is set here because the caller only
        // sees false, and RunCommunication needs a code to show.
        LastResult = ResultNumber(TResultCode::BadReceive);
        return false;
    }
    if (!LocalCopyFolder.isEmpty()) {
        GetCPYData(name);
    } else if (!DownloadByFtp(kind, name)) {
        return false;
    }
    const QString archive = data_.path(name);
    QElapsedTimer t;
    t.start();
    // Allows up to five seconds for the archive to appear. If it doesn't, the code goes on, and
    // the checks on the unpacked files decide.
    while (!QFileInfo::exists(archive) && t.elapsed() < 5000)
        WaitWithMessages(50);
    const QStringList files = ArchiveFileList(kind);
    // Old copies are deleted before unpacking, so that the existence check afterwards can't be
    // satisfied by files of an earlier run.
    for (const QString& f : files) {
        const QString p = data_.path(f);
        if (QFileInfo::exists(p) && !QFile::remove(p)) {
            message(QStringLiteral("エラー"), p + QStringLiteral("の削除に失敗しました"),
                    QStringLiteral("他のアプリケーションが使用している可能性があります"));
            return false;
        }
    }
    // Read in process: nothing downloaded is run, and only the listed names are written.
    const ArchiveResult r = ExtractArchiveFiles(archive, data_.folder(), files);
    // Only traced; whether the step failed is decided by the files that are missing below.
    if (!r.ok)
        AddTraceLine(QStringLiteral("解凍エラー ") + r.error);
    for (const QString& f : files) {
        if (!QFileInfo::exists(data_.path(f))) {
            message(QStringLiteral("エラー"), data_.path(f) + QStringLiteral("の解凍に失敗しました"),
                    QStringLiteral("再度通信処理を行ってください"));
            return false;
        }
    }
    t.restart();
    // Retries for up to five seconds in case the archive is still held open. One that can't be
    // deleted doesn't fail the step, as its files are already unpacked.
    while (!QFile::remove(archive) && QFileInfo::exists(archive) && t.elapsed() < 5000)
        WaitWithMessages(50);
    return true;
}

bool TScreenComm::OpenFtpSession(const QString& address)
{
    (void)address;
    // Uses the same host choice and login as the archive downloads.
    return qvftp::FTPOpen([this](int k, qint64 v, const QString& t) { FtpProgressCallback(k, v, t); }, GetFtpHost(),
                          QStringLiteral("qvsuser"), Settings.FtpPassword, Settings.FtpPort);
}

bool TScreenComm::GetFtpFile(const QString& remoteFolder, const QString& remoteFile, const QString& localPath)
{
    // No host is passed, so OpenFtpSession must have succeeded first.
    return qvftp::FTPGet([this](int k, qint64 v, const QString& t) { FtpProgressCallback(k, v, t); }, remoteFolder,
                         remoteFile, localPath);
}

void TScreenComm::CloseFtpSession()
{
    qvftp::FTPClose([this](int k, qint64 v, const QString& t) { FtpProgressCallback(k, v, t); });
}

// ---- the run

bool TScreenComm::RunCommunication(bool day, bool week, bool month, bool fiveMinutes)
{
    ShowStatus(QStringLiteral("通信処理開始"));
    AddTraceLine(QStringLiteral("通信処理開始"));
    // State of the previous run is cleared, so an old stop or write failure can't end or mislabel
    // this one.
    Abort = false;
    LastResult = 0;
    ReceivedAnything = false;
    writeFailure_.clear();
    if (!day && !week && !month && !fiveMinutes) {
        AddProgressLine(QStringLiteral("受信するデータにチェックをしてください"));
        return false;
    }
    std::array<bool, 13> recv{};
    recv[1] = day;
    recv[2] = week;
    recv[3] = month;
    recv[5] = fiveMinutes;
    // Kinds 4 and 9 are taken along with whatever the user ticked.
    recv[4] = recv[9] = true;
    std::array<bool, 13> flags = recv;
    // What an interrupted run left is finished or dropped before this one reads the database.
    data_.RecoverInterruptedUpdate();
    const bool ok = runSteps(flags, recv);
    // A run that ended early keeps what its finished steps wrote, switched over in one step.
    if (data_.UpdateActive())
        data_.CommitUpdate();
    if (sink_)
        sink_->SetProgressVisible(false);
    if (Abort)
        WaitWithMessages(500);
    // A failed write is the more exact cause and comes first. A stop is left out, since its own
    // progress line was written when it was noticed.
    if (!writeFailure_.isEmpty())
        AddProgressLine(writeFailure_);
    else if (LastResult != 0 && LastResult != 65535)
        AddProgressLine(SocketErrorText(LastResult));
    Received.Five.Clear();
    return ok;
}

// Carries out the steps in order. False ends the run, with LastResult telling why when a transfer
// failed; changes staged so far are left for RunCommunication to commit.
bool TScreenComm::runSteps(const std::array<bool, 13>& checked, std::array<bool, 13>& recv)
{
    (void)checked;
    TDataMainte mainte(data_, sink_);
    mainte.BarHundreds = BarHundreds;
    // Passed by pointer, so the data filled in by the later steps is seen when the database is
    // updated.
    mainte.Received = &Received;

    // Step 4: receive server and dates.
    RequestReceiverAddress();
    LastResult = GetSockData(83);
    // Same single retry as withRetry, with the result kept in LastResult. Nothing further can be
    // done without the dates.
    if (LastResult != 0 && LastResult != 65535) {
        WaitWithMessages(RetryWaitMs);
        RequestReceiverAddress();
        WaitWithMessages(RetryWaitMs);
        LastResult = GetSockData(83);
    }
    if (LastResult != 0)
        return false;
    mainte.Dates = Dates;
    const QString barDigit = QString::number(BarHundreds);

    // Step 5.
    if (LocalCopyFolder.isEmpty() && RunProgramUpdate)
        RunProgramUpdate(Dates.indexDate);

    // Step 6: which archives are needed.
    QStringList lines = data_.ReadReceiveDates();
    // Twelve lines are needed because lines[k - 1] is read for each kind. The zeros stand for a
    // kind never received.
    while (lines.size() < 12)
        lines << QStringLiteral("0000000000");
    std::array<bool, 13> need{};
    bool anyNeeded = false;
    for (int k = 1; k <= 12; ++k) {
        if (!recv[size_t(k)])
            continue;
        const QString& l = lines[k - 1];
        const QString date = k == 4 ? Dates.marginDate : Dates.stockDate;
        // A line holds the bar digit, then nine characters of date. With bar digit 3, "3AABBCCDDE"
        // is current for the date "AABBCCDDE"; another bar digit or date makes the archive needed
        // again.
        need[size_t(k)] = l.left(1) != barDigit || l.mid(1, 9) != date;
        anyNeeded = anyNeeded || need[size_t(k)];
    }
    // True when the archives already reach the day of the index date; the ninth character of the
    // stock date is not compared.
    const bool ofToday = Dates.indexDate == Dates.stockDate.left(8);
    bool step8 = false, step11 = false;

    // Steps 7-8: latest values and five-minute data.
    if (!(!anyNeeded && ofToday)) {
        step8 = true;
        if (!anyNeeded)
            RequestReceiverAddress();
        // Kinds whose line already carries the index day need no merge of latest values. Clearing
        // recv doesn't cancel an archive, because need was settled before.
        for (int k = 1; k <= 12; ++k)
            if (k != 4 && k != 9 && Dates.indexDate == Dates.stockDate.left(8) &&
                Dates.indexDate == lines[k - 1].mid(1, 8))
                recv[size_t(k)] = false;
        if (recv[5] && !ofToday) {
            // If a new archive for kind 5 is coming, the minutes start over; otherwise they resume
            // from the ones stored in its line.
            LastResult = RequestFiveMinuteData(need[5], lines[4]);
            // 13 is the "NoData" answer, which drops kind 5 but lets the run continue. LastResult
            // goes back to 0 so it isn't shown as an error.
            if (LastResult == 13) {
                AddProgressLine(QStringLiteral("５分足データはありません。"));
                recv[5] = false;
                LastResult = 0;
            } else if (LastResult != 0) {
                return false;
            }
        }
        LastResult = RequestNamesAndLatestValues();
        if (LastResult != 0)
            return false;
        ReceivedAnything = true;
    }

    // Step 9: the archives.
    bool unpacked = false;
    if (anyNeeded) {
        // All archives are fetched before any is expanded, so a failed download leaves the
        // database untouched.
        for (int k = 1; k <= 12; ++k) {
            if (!need[size_t(k)])
                continue;
            if (!FetchAndUnpack(k))
                return false;
            unpacked = true;
        }
    }
    if (sink_)
        sink_->SetProgressVisible(false);

    // Steps 11-12 change the database files together: staged, then switched over at once.
    data_.BeginUpdate();

    // Step 11: expansion.
    if (unpacked) {
        step11 = true;
        ReceivedAnything = true;
        auto expand = [&](int k) -> bool {
            // Kind 9 has nothing to expand here; only its line is brought up to date.
            if (k != 9 && !mainte.ExpandCompressedData(k))
                return false;
            // Written only after a successful expansion. For kind 5 this also drops the stored
            // minutes, which belonged to the data just replaced.
            lines[k - 1] = barDigit + (k == 4 ? Dates.marginDate : Dates.stockDate);
            return true;
        };
        // After a failure the finished kinds keep their lines, unless the database was reset.
        for (int k = 1; k <= 12; ++k)
            if (need[size_t(k)] && k != 4 && !expand(k)) {
                // No active update means the database was reset, and lines claiming finished kinds
                // would then be false.
                if (data_.UpdateActive())
                    data_.WriteReceiveDates(lines);
                return false;
            }
        // Kind 4 is left out of the loop above and expanded last.
        if (need[4] && !expand(4)) {
            if (data_.UpdateActive())
                data_.WriteReceiveDates(lines);
            return false;
        }
        data_.WriteReceiveDates(lines);
    }

    // Step 12: the database update.
    if (step8 || step11) {
        bool line5 = false;
        for (int k = 1; k <= 12; ++k) {
            // Leaves kinds 1, 2, 3 and 5, where recv is still set.
            if (k == 4 || k == 9 || !recv[size_t(k)] || k > 5)
                continue;
            if (!mainte.UpdateLocalDatabase(k))
                return false;
            if (k == 5) {
                QString l = lines[4].left(10);
                const TFiveMinuteState& f = Received.Five;
                // While the archives lag behind the index day, the points reached are added for
                // the next run: slots 45, 45, 30 and 200 give "045045030200", which
                // RequestFiveMinuteData reads back. Once archive and line are both of that day,
                // each group is set back to 001.
                if (Dates.indexDate != Dates.stockDate.left(8) || Dates.indexDate != lines[4].mid(1, 8)) {
                    for (int m = 0; m < 4; ++m)
                        l +=
                            QStringLiteral("%1").arg(MinuteToSlot(f.NextMinute[size_t(m)], 1), 3, 10, QLatin1Char('0'));
                } else {
                    l += QStringLiteral("001001001001");
                }
                lines[4] = l;
                line5 = true;
            }
        }
        // Written inside the same update as the data, so the stored minutes and the bars switch
        // over together.
        if (line5 && data_.UpdateActive())
            data_.WriteReceiveDates(lines);
    }
    // The staged files take effect here; if that fails, no completion status is shown.
    if (!data_.CommitUpdate())
        return false;
    ShowStatus(ReceivedAnything ? QStringLiteral("すべての処理が完了しました")
                                : QStringLiteral("更新データはありません"));
    return true;
}

} // namespace qv::scr
