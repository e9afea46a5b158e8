/*
 * Runs the client side of four short TCP exchanges: I1, L1 and E1 with the login server and B4
 * with one of several balancers. A call fills a fresh TAddrSock from its arguments or the caller's
 * record, lets connect() tell a server fault from a network fault, then sends, reads, closes and
 * copies the results out. Between calls, state lives with the caller, in the settings under kKey,
 * in the random generator and in g_messageNoRaised. A return of 0 does not prove that an answer
 * came, since a server taken to be down gives 0 too.
 */
#include "loginlib/engine/QVcomSession.h"

#include "loginlib/engine/BalancerRead.h"
#include "loginlib/engine/QVcomProtocol.h"
#include "platform/net/HostLookup.h"
#include "platform/net/TcpClient.h"
#include "platform/settings/Registry.h"
#include "platform/sys/TickCount.h"
#include "platform/text/Sjis.h"
#include "platform/threads/MainThread.h"

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace qv::qvcom {

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2");
constexpr int kWaitMs = 5000;
// How long WinSockAttestConnection passes over the balancers once one was marked down.
constexpr uint32_t kDownWindowMs = 120000;

// Seeded once when the library is loaded.
std::mt19937& rng()
{
    static std::mt19937 g{std::random_device{}()};
    return g;
}
const bool g_seeded = (rng(), true);

int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng()); }

// Set during a call when a balancer announced a notice number above the stored one.
bool g_messageNoRaised = false;

QByteArray num(int64_t v) { return QByteArray::number(qlonglong(v)); }

// Takes a stored port from 1 to 65535; a missing one, 0 or anything larger gives def. The range is
// tested before the cast because 70000, for one, would otherwise turn into port 4464.
uint16_t readPort(const QString& name, uint16_t def)
{
    const auto v = Registry::currentUser().readDword(kKey, name);
    return v && *v > 0 && *v < 65536 ? uint16_t(*v) : def;
}

int32_t readRegInt(const QString& name)
{
    const auto v = Registry::currentUser().readDword(kKey, name);
    return v ? int32_t(*v) : 0;
}

void writeRegInt(const QString& name, int32_t value)
{
    Registry::currentUser().writeDword(kKey, name, uint32_t(value)); // a failed write is ignored
}

// Socket errors that CheckLoginID and SendLiveMessage turn into a login server that is down:
// Status 0 and a fresh LoginDownTick.
bool isLoginConversionCode(int s) { return s >= 10051 && s <= 10054; }

enum class Connection { Connected, NotConnected, ServerDown };

// The state of one call.
class TAddrSock {
public:
    // send() and the read methods need it set, so they may run only after connect() returned
    // Connected.
    std::unique_ptr<PumpingTcpClient> Socket;
    QByteArray LoginServer;
    std::array<QByteArray, kBalancerCount> Balancers;
    std::array<QByteArray, kReceiveServerCount> ReceiveServers;
    uint32_t LoginDownTick = 0;
    bool BalancerDown = false;
    uint32_t BalancerDownTick = 0;
    QByteArray Message;
    QByteArray ReceptNo;
    QByteArray ResultAddress;
    // What the call returns: 0 for success or a server taken to be down, 100 when the connect wait
    // ran out, 101 for no answer, 102 and 103 for a refused login or reception number, 109 for
    // maintenance, 255 for an exception in a balancer query, otherwise a socket error code.
    int Status = 0;
    bool TraceOn = false;
    QByteArray MessageKind;
    AttestCallback Callback = nullptr;
    bool MessageChanged = false;
    int BalancerIndex = 0;

    Endpoints ep = ReadEndpoints();
    QByteArray address; // the address of the current connection

    // The text pointer is good only during the callback, as it often points into a temporary; a
    // receiver that keeps the text must copy it.
    void callback(int code, const QByteArray& text)
    {
        if (Callback && TraceOn)
            Callback(code, text.constData());
    }
    void progress(const QByteArray& text) { callback(104, text); }

    void socketError(int code)
    {
        Status = code;
        progress(toSjis(QStringLiteral("ソケットエラー ")) + MessageKind + ' ' + num(code));
    }

    bool isB4() const { return MessageKind == "B4"; }

    // The first attempt draws index 0 to 3. For the second, index 2 gives (2 + 1) % 2 = 1, plus 0
    // or 2, hence 1 or 3, so the index that just failed is not drawn again.
    void chooseBalancer(bool second)
    {
        if (!second)
            BalancerIndex = uniform(0, 3);
        else // the other parity: after 0 or 2 one of 1 and 3, after 1 or 3 one of 0 and 2
            BalancerIndex = ((BalancerIndex + 1) % 2) + 2 * uniform(0, 1);
        callback(101, "Balancer Address [" + Balancers[size_t(BalancerIndex)].trimmed() + "]");
    }

    // Tries twice, each time with a new client. For B4 the second try draws another balancer,
    // otherwise it goes to the same login server. If both fail, echoTest() decides between
    // ServerDown and NotConnected. With each wait used up this takes about 15 seconds: two
    // attempts and the echo test at 5000 ms each, besides the name lookup.
    Connection connect()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            Status = 0;
            uint16_t port = ep.loginPort;
            if (isB4()) {
                if (attempt == 1)
                    chooseBalancer(true);
                address = Balancers[size_t(BalancerIndex)].trimmed();
                // A blank or marked entry cannot be dialled, so slot 0 stands in. Callback 101 has
                // already named the drawn entry by then; the text from close() shows the address
                // really used.
                if (!IsAcceptedAddress(address))
                    address = Balancers[0].trimmed();
                port = ep.balancerPort;
            } else {
                address = LoginServer.trimmed();
            }
            Socket = std::make_unique<PumpingTcpClient>();
            if (Socket->connect(QString::fromLatin1(address), port, kWaitMs))
                return Connection::Connected;
            const int e = Socket->lastError();
            if (e == 10060)
                Status = 100; // our own wait ran out
            else
                socketError(e);
            Socket.reset();
            // E1 gets one attempt and no echo test, which keeps the wait at sign-off to a single
            // connect.
            if (MessageKind == "E1")
                return Connection::NotConnected;
            progress((isB4() ? "Balancer Connection Failed " : "LoginServer Connection Failed ") + num(attempt));
        }
        // A failed echo test leaves the last attempt's code in Status, so the caller sees 100 or
        // the socket error.
        if (!echoTest())
            return Connection::NotConnected;
        // From here the outage is told through the return value and the down ticks, so the
        // attempt's error must not linger as the call's result.
        Status = 0;
        // I1 also gives up its reception number, while L1 keeps the one it has. A B4 outage is
        // recorded by GetReceiveServerAddress instead.
        if (MessageKind == "I1") {
            ReceptNo = kNoReceptNo;
            LoginDownTick = GetTickCount();
            progress("LoginServer Down!");
        } else if (MessageKind == "L1") {
            LoginDownTick = GetTickCount();
            progress("LoginServer Down!");
        }
        return Connection::ServerDown;
    }

    // Is the internet reachable? (then the fault lies with the server)
    bool echoTest()
    {
        progress("----  Echoback Process ------");
        const QString ip = ResolveHostAddress(ep.echoHost);
        if (ip.isEmpty()) {
            progress("Echo HostName Error");
            return false;
        }
        progress("QV_EchoTest");
        PumpingTcpClient echo;
        if (echo.connect(ip, ep.echoPort, kWaitMs)) {
            echo.close();
            return true;
        }
        if (echo.lastError() == 10060)
            return true; // no answer within the wait counts as reachable
        progress("Echo Socket Error" + num(echo.lastError()));
        return false;
    }

    bool send(const QByteArray& bytes)
    {
        if (Socket->sendAll(bytes, kWaitMs))
            return true;
        socketError(Socket->lastError() == 10060 ? 10060 : Socket->lastError());
        return false;
    }

    // Collects a login-server answer until ETX, the wait's end or an error. True when ETX came.
    bool readLoginAnswer(QByteArray& collected)
    {
        const uint32_t start = GetTickCount();
        LoginAnswerCollector answer;
        char buf[2048];
        for (;;) {
            // The 5000 ms cover the whole answer, not each read: after pieces that took 3200 ms,
            // the next read may wait 1800 ms.
            const uint32_t spent = TickElapsed(start, GetTickCount());
            if (spent >= uint32_t(kWaitMs))
                break;
            const int64_t n = Socket->readSome(buf, sizeof buf, int(uint32_t(kWaitMs) - spent));
            if (n > 0) {
                if (answer.add(buf, qsizetype(n)) == LoginAnswerCollector::State::More)
                    continue;
                break;
            }
            // A time-out or an early close leaves Status at 0, by which callers tell a missing or
            // cut answer from a socket error.
            if (n < 0 && Socket->lastError() != 10060)
                socketError(Socket->lastError());
            break; // closed without ETX (no more can come), an error, or the wait's end
        }
        collected = answer.text();
        return answer.state() == LoginAnswerCollector::State::Complete;
    }

    // The balancer's answer, its head waited for (up to the time-out) however it is split. False
    // when nothing came; *headWhole false when the head was cut.
    bool readBalancerAnswer(QByteArray& answer, bool* headWhole)
    {
        const BalancerRead r = ReadBalancerAnswer(*Socket, kWaitMs);
        // Bytes that arrived count even if an error followed them; Status is touched only when
        // there are none.
        if (r.text.isEmpty()) {
            if (r.error != 0 && r.error != 10060)
                socketError(r.error);
            else
                Status = 101;
            return false;
        }
        answer = r.text;
        *headWhole = r.headWhole;
        return true;
    }

    void close()
    {
        progress("SocketClose [" + address + "]");
        if (Socket)
            Socket->close();
        Socket.reset();
    }

    // Only slots holding an address are drawn: a blank or marked entry (such as a remembered
    // "10.0.0.5*") would make the data request fail at once.
    QByteArray randomReceiveServer() const
    {
        std::vector<QByteArray> filled;
        for (const QByteArray& a : ReceiveServers)
            if (IsAcceptedAddress(a.trimmed()))
                filled.push_back(a.trimmed());
        if (filled.empty())
            return ResultAddress; // nothing to choose from: keep the last one
        return filled[size_t(uniform(0, int(filled.size()) - 1))];
    }

    // Applies an address-change block to the lists and the settings.
    void applyAddressBlock(const QByteArray& block)
    {
        const AddressChange ch = ParseAddressChangeBlock(block);
        if (ch.group == AddressGroup::None)
            return;
        QByteArray* entries = nullptr;
        int n = 0;
        QString name;
        switch (ch.group) {
        case AddressGroup::LoginServer:
            entries = &LoginServer;
            n = 1;
            name = QStringLiteral("SL_Address");
            break;
        case AddressGroup::Balancers:
            entries = Balancers.data();
            n = kBalancerCount;
            name = QStringLiteral("QV_Address");
            break;
        case AddressGroup::ReceiveServers:
            entries = ReceiveServers.data();
            n = kReceiveServerCount;
            name = QStringLiteral("XK_Address");
            break;
        case AddressGroup::None:
            return;
        }
        // An unchanged block ends here, without a settings write, a callback 105 or a change to
        // the balancer flag. Only the items the block carries are compared, but a difference
        // replaces all n slots.
        bool same = true;
        for (int j = 0; j < ch.itemCount; ++j)
            same = same && entries[j] == ch.items[j];
        if (same)
            return;
        Registry& reg = Registry::currentUser();
        {
            Registry::Batch batch(reg);
            for (int j = 0; j < n; ++j) {
                entries[j] = ch.items[j];
                const QString value = QString::fromLatin1(ch.items[j]);
                if (ch.group == AddressGroup::LoginServer)
                    reg.writeString(kKey, name, value);
                else
                    reg.writeString(kKey, name + QString::number(j), value);
            }
        }
        if (ch.group != AddressGroup::LoginServer) {
            BalancerDown = true;
            // Back-dated by the whole window, so that the new balancers are asked soon: at tick
            // 500000 this stores 380000, and WinSockAttestConnection lifts the flag from tick
            // 500001 on. After an L1 exchange the flag goes no further than this object, as that
            // call has no record.
            BalancerDownTick = GetTickCount() - kDownWindowMs;
            callback(105, "IPAddress Change!");
        }
    }
};

// I1, L1 and E1 get a login text of exactly 16 bytes: "user01" gains ten spaces, a longer text
// loses its tail.
QByteArray login16(const QByteArray& loginText) { return loginText.left(16).leftJustified(16, ' '); }

} // namespace

Endpoints ReadEndpoints()
{
    Endpoints e;
    e.loginPort = readPort(QStringLiteral("QVcomLoginPort"), e.loginPort);
    e.balancerPort = readPort(QStringLiteral("QVcomBalancerPort"), e.balancerPort);
    e.echoPort = readPort(QStringLiteral("QVcomEchoPort"), e.echoPort);
    if (const auto host = Registry::currentUser().readString(kKey, QStringLiteral("QVcomEchoHost"));
        host && !host->trimmed().isEmpty())
        e.echoHost = host->trimmed();
    return e;
}

// The caller must look at receptNo as well as the return value: a login server that is down gives
// 0 with kNoReceptNo and a fresh loginDownTick, while a refusal gives 102 and leaves the number
// that was passed in.
int CheckLoginID(AttestCallback callback, char loginKind, int programNo, const QByteArray& loginServer,
                 const QByteArray& loginText, QByteArray& receptNo, int32_t& slAccessInterval, uint32_t& loginDownTick)
{
    if (!callback)
        return 0;
    TAddrSock s;
    s.MessageKind = "I1";
    s.TraceOn = true;
    s.Callback = callback;
    s.LoginServer = loginServer;
    s.ReceptNo = receptNo;
    s.LoginDownTick = loginDownTick;
    // Common end for exchanges that brought nothing usable; the error is cleared so that the
    // caller sees a server that is down, not a failed login.
    auto lost = [&s] {
        s.Status = 0;
        s.ReceptNo = kNoReceptNo;
        s.LoginDownTick = GetTickCount();
    };
    bool exception = false;
    try {
        if (s.connect() == Connection::Connected) {
            s.progress("Transmit [I1]");
            int32_t stored = readRegInt(QStringLiteral("ReceptNo"));
            // Keeps the number sent within six digits; a missing or out-of-range one goes out as
            // 0.
            if (stored < 0 || stored > 999999)
                stored = 0;
            if (s.send(BuildI1Message(loginKind, login16(loginText), programNo, stored))) {
                QByteArray collected;
                if (s.readLoginAnswer(collected)) {
                    const I1Answer a = ParseI1Answer(UnframeAnswer(collected));
                    switch (a.kind) {
                    case AnswerKind::Unusable:
                        lost();
                        break;
                    case AnswerKind::Maintenance:
                        s.progress("Server Maintenance");
                        s.Status = 109;
                        break;
                    case AnswerKind::Refused:
                        s.progress("Login ID Error!");
                        s.Status = 102;
                        break;
                    case AnswerKind::Ok:
                        s.ReceptNo = a.receptNo;
                        if (a.interval > 0 && a.interval != slAccessInterval)
                            slAccessInterval = a.interval;
                        s.Status = 0;
                        break;
                    case AnswerKind::Other:
                        break;
                    }
                } else if (s.Status == 0) {
                    s.Status = 101;
                }
            }
            s.close();
            // Runs only after a connection was made. A refused connect followed by a failed echo
            // test therefore still returns 10061, whereas the test after the try block also covers
            // errors from connect().
            if (s.Status == 101 || s.Status == 10060 || s.Status == 10061)
                lost();
        }
    } catch (...) {
        exception = true;
    }
    if (exception || isLoginConversionCode(s.Status))
        lost();
    if (s.Status != 0)
        s.progress("SocketErrorI1 [" + num(s.Status) + "]");
    if (s.ReceptNo.isEmpty()) {
        s.ReceptNo = kNoReceptNo;
        s.LoginDownTick = GetTickCount();
    }
    s.callback(103, "Request Number [" + s.ReceptNo + "]");
    // IsReceptNo() guards the conversion. A number kept after a refusal is stored as well, not
    // just a new one.
    if (s.ReceptNo != kNoReceptNo && IsReceptNo(s.ReceptNo))
        writeRegInt(QStringLiteral("ReceptNo"), s.ReceptNo.toInt());
    receptNo = s.ReceptNo;
    loginDownTick = s.LoginDownTick;
    return s.Status;
}

// Sends L1 and takes over an address-change block if the answer has a new one. receptNo is only
// read, changed is set to 1 but not cleared, and addressChangeBlock serves as memory: a block
// equal to it is ignored.
int SendLiveMessage(AttestCallback callback, char loginKind, const QByteArray& loginServer, const QByteArray& loginText,
                    QByteArray& receptNo, int32_t& slAccessInterval, uint32_t& loginDownTick, uint8_t& changed,
                    QByteArray& addressChangeBlock)
{
    if (!callback)
        return 0;
    TAddrSock s;
    s.MessageKind = "L1";
    s.TraceOn = true;
    s.Callback = callback;
    s.LoginServer = loginServer;
    s.ReceptNo = receptNo;
    s.LoginDownTick = loginDownTick;
    bool newBlock = false;
    QByteArray block;
    bool exception = false;
    try {
        if (s.connect() == Connection::Connected) {
            s.progress("Transmit [L1]");
            if (s.send(BuildL1Message(loginKind, login16(loginText), s.ReceptNo))) {
                QByteArray collected;
                if (!s.readLoginAnswer(collected)) {
                    // No complete answer and no socket error: the call returns 0 and the tick
                    // alone tells of it.
                    if (s.Status == 0)
                        s.LoginDownTick = GetTickCount();
                } else {
                    const L1Answer a = ParseL1Answer(UnframeAnswer(collected));
                    switch (a.kind) {
                    case AnswerKind::Unusable:
                        s.Status = 0;
                        s.LoginDownTick = GetTickCount();
                        break;
                    case AnswerKind::Maintenance:
                        s.progress("Server Maintenance");
                        s.Status = 109;
                        break;
                    case AnswerKind::Refused:
                        s.progress("ReceptNo Check Error!");
                        s.Status = 103;
                        break;
                    case AnswerKind::Ok:
                        s.Status = 0;
                        if (a.interval > 0 && a.interval != slAccessInterval)
                            slAccessInterval = a.interval;
                        if (a.hasBlock && a.block != addressChangeBlock) {
                            // Has its own guard, so that a block that fails while being applied
                            // does not make the login server look down. newBlock is set first,
                            // hence such a block still reaches the caller.
                            try {
                                // A block naming anything but addresses is not taken at all.
                                if (!ParseAddressChangeBlock(a.block).rejected) {
                                    newBlock = true;
                                    block = a.block;
                                    s.applyAddressBlock(block);
                                }
                            } catch (...) {
                            }
                        }
                        break;
                    case AnswerKind::Other:
                        break;
                    }
                }
            }
            s.close();
        }
    } catch (...) {
        exception = true;
    }
    // Unlike in CheckLoginID, a send time-out (10060) is returned as an error here, while 10061
    // counts as down even when it came from connect().
    if (exception || s.Status == 10061 || isLoginConversionCode(s.Status)) {
        s.Status = 0;
        s.LoginDownTick = GetTickCount();
    }
    if (s.Status != 0)
        s.progress("SocketErrorL1 [" + num(s.Status) + "]");
    s.callback(103, "Request Number [" + s.ReceptNo + "]");
    if (newBlock) {
        changed = 1;
        addressChangeBlock = block;
    }
    loginDownTick = s.LoginDownTick;
    return s.Status;
}

// Best effort: no answer is read and no failure is reported.
void SendCloseMessage(char loginKind, const QByteArray& loginServer, const QByteArray& loginText,
                      const QByteArray& receptNo)
{
    try {
        TAddrSock s;
        s.MessageKind = "E1";
        s.LoginServer = loginServer;
        if (s.connect() != Connection::Connected)
            return;
        // Gives the message 100 ms before close() ends the connection, with events still
        // processed.
        if (s.send(BuildE1Message(loginKind, login16(loginText), receptNo)))
            PumpEventsFor(100);
        s.close();
    } catch (...) {
    }
}

namespace {

// The end of a balancer query or of a skipped one: callbacks, notice block, record.
int finishB4(TAddrSock& s, const AttestRecord& in, uint8_t* record, bool found, bool skipped)
{
    if (s.Status != 0)
        s.progress("SocketErrorB4 [" + num(s.Status) + "]");
    const QByteArray shown = s.ResultAddress.trimmed();
    // Square brackets mark an address the balancer gave, round ones an address drawn at random or
    // kept from before.
    s.callback(102, found ? "Receiver Address [" + shown + "]" : "Receiver Address (" + shown + ")");
    s.callback(103, "Request Number [" + s.ReceptNo + "]");
    // Must precede the copying below, since a notice that is an address block changes the lists
    // and the balancer flag.
    if (!skipped && s.MessageChanged) {
        try {
            s.applyAddressBlock(s.Message);
        } catch (...) {
        }
    }
    // Begins with the incoming record so that the interval and message number set by
    // GetReceiveServerAddress are carried along.
    AttestRecord out = in;
    out.balancers = s.Balancers;
    out.receiveServers = s.ReceiveServers;
    out.noticeChanged = s.MessageChanged;
    out.balancerDown = s.BalancerDown;
    out.balancerDownTick = s.BalancerDownTick;
    out.notice = s.Message;
    out.receptNo = s.ReceptNo;
    out.address = s.ResultAddress;
    WriteRecordBack(record, out, s.MessageChanged);
    return s.Status;
}

// LoginServer stays empty, as B4 does not connect to it; a login-server change arriving as a
// notice goes to the settings, not into the record.
void stateFromRecord(TAddrSock& s, const AttestRecord& r, AttestCallback callback)
{
    s.Balancers = r.balancers;
    s.ReceiveServers = r.receiveServers;
    s.MessageChanged = r.noticeChanged;
    s.BalancerDown = r.balancerDown;
    s.BalancerDownTick = r.balancerDownTick;
    s.Message = r.notice;
    s.ReceptNo = r.receptNo;
    s.ResultAddress = r.address;
    s.TraceOn = r.traceOn;
    s.Callback = callback;
    s.MessageKind = "B4";
}

} // namespace

// Asks one balancer for a receive server. A balancer that is down or gives no usable address leads
// to a random entry of the list; if the network is at fault, or nothing comes back, the record's
// address stays and the error is returned.
int GetReceiveServerAddress(AttestCallback callback, uint8_t* record)
{
    if (!callback || !record)
        return 0;
    AttestRecord r = ReadRecord(record);
    TAddrSock s;
    stateFromRecord(s, r, callback);
    s.callback(106, QByteArray());
    bool found = false;
    try {
        s.chooseBalancer(false);
        const Connection c = s.connect();
        // An outage is not an error to the caller: the call returns 0, and the flag and tick make
        // WinSockAttestConnection skip the balancers for the next 120000 ms.
        if (c == Connection::ServerDown) {
            s.ResultAddress = s.randomReceiveServer();
            s.BalancerDown = true;
            s.BalancerDownTick = GetTickCount();
            s.progress("Balancer Down!");
            s.Status = 0;
        } else if (c == Connection::Connected) {
            s.progress("Transmit [B4]");
            QByteArray answer;
            bool headWhole = false;
            if (s.send(BuildB4Query(r.loginText, r.receptNo, r.address)) && s.readBalancerAnswer(answer, &headWhole)) {
                // A head cut by the peer's close is no answer to take.
                const B4Answer a = headWhole ? ParseB4Answer(answer) : B4Answer{};
                if (a.kind != B4Answer::Kind::Found) {
                    s.ResultAddress = s.randomReceiveServer();
                    s.progress("Random Address!");
                } else {
                    found = true;
                    s.ResultAddress = a.address;
                    r.interval = a.interval;
                    if (a.hasNotice) {
                        try {
                            // With 12 in the record and 15 announced, a nonzero stored number
                            // stays as it is and leads to callback 901 from
                            // WinSockAttestConnection; a stored 0 is replaced by 15 without a 901.
                            if (a.messageNo > r.messageNo) {
                                r.messageNo = a.messageNo;
                                if (readRegInt(QStringLiteral("MessageNo")) != 0) {
                                    g_messageNoRaised = true;
                                    s.progress("MessageNo [" + num(a.messageNo) + "]");
                                } else {
                                    writeRegInt(QStringLiteral("MessageNo"), a.messageNo);
                                }
                            }
                            // Cut before it is compared, because s.Message came from a record
                            // filled with the cut form; a longer notice would otherwise look new
                            // each time.
                            const QByteArray notice = a.notice.left(kNoticeSize - 1);
                            if (notice != s.Message) {
                                s.Message = notice;
                                s.MessageChanged = true;
                            }
                        } catch (...) {
                        }
                    }
                }
            }
            s.close();
        }
    } catch (...) {
        s.Status = 255;
    }
    return finishB4(s, r, record, found, false);
}

int WinSockAttestConnection(AttestCallback callback, uint8_t* record)
{
    if (!callback || !record)
        return 0;
    // Cleared before ReadRecord() so that noticeChanged reports this call alone.
    record[rec::NoticeChanged] = 0;
    g_messageNoRaised = false;
    int result = 0;
    AttestRecord r = ReadRecord(record);
    const uint32_t now = GetTickCount();
    // Lifts the flag only if the tick lies more than 120000 ms from now in both directions: set at
    // 1000000, it still holds at 1120000 and falls at 1120001.
    if (r.balancerDown && TickElapsed(r.balancerDownTick, now) > kDownWindowMs &&
        TickElapsed(now, r.balancerDownTick) > kDownWindowMs) {
        r.balancerDown = false;
        // Cleared in the bytes too, since GetReceiveServerAddress reads the record afresh.
        record[rec::BalancerDown] = 0;
    }
    if (r.balancerDown) {
        // No connection is made: a random receive server is taken and the call returns 0, with the
        // flag and its tick unchanged.
        TAddrSock s;
        stateFromRecord(s, r, callback);
        s.ResultAddress = s.randomReceiveServer();
        result = finishB4(s, r, record, false, true);
    } else {
        result = GetReceiveServerAddress(callback, record);
    }
    // Sent last, when the record is already written, and without regard to the record's trace
    // flag.
    if (g_messageNoRaised)
        callback(901, "");
    return result;
}

} // namespace qv::qvcom
