// The library's calls against qvtestserver over loopback: login, keep-alive, logout, balancer
// query, the server-down and the internet-down cases, and the settings the calls write.

#include "loginlib/engine/QVcomProtocol.h"
#include "loginlib/engine/QVcomSession.h"

#include "platform/settings/Registry.h"
#include "platform/text/LittleEndian.h"
#include "platform/sys/TickCount.h"
#include "testserver/harness/TestServer.h"
#include "platform/testsupport/CoreApp.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qv;
using namespace qv::qvcom;
using qv::test::TestServer;

namespace {

// The tests prepare settings under this key and look here for what the calls have written.
const QString kKey = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2");

struct Call {
    int code;
    QByteArray text;
};
// The callback is a plain function without a context argument, so what it receives has to go into
// a global. SetUp empties it, and tests with several steps clear it again before the step they
// check.
std::vector<Call> g_calls;
void record(int32_t code, const char* text) { g_calls.push_back({code, text ? QByteArray(text) : QByteArray()}); }

// Code and text must both match exactly; where in the sequence the call came does not matter.
bool called(int code, const QByteArray& text)
{
    for (const Call& c : g_calls)
        if (c.code == code && c.text == text)
            return true;
    return false;
}
int countOf(int code)
{
    int n = 0;
    for (const Call& c : g_calls)
        n += c.code == code;
    return n;
}

QCoreApplication* app() { return testsupport::coreApp("qv_loginlib_tests"); }

// A loopback port with nothing listening.
uint16_t closedPort()
{
    // Port 0 lets the system choose a free port. The socket closes when s goes out of scope at the
    // return, which leaves the number without this listener.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Starting the server is done once per suite, while SetUp brings its faults, log and answers back
// to a known state before each test. The settings directory is new for each test because the
// fixture object is.
class QVcomSession : public ::testing::Test {
protected:
    // The Balancer suite inherits this pair and the static server. Suites run one after the other,
    // so each has a server of its own in the same pointer.
    static void SetUpTestSuite()
    {
        app();
        server = std::make_unique<TestServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_TRUE(dir.isValid());
        // This must come before the first use of reg() below, so that the ports are written to
        // this test's directory and not to a real settings store.
        qputenv("QV_SETTINGS_DIR", dir.path().toLocal8Bit());
        server->clearFaults();
        // Tests count the logged requests, so entries left by an earlier test would spoil them.
        server->control("clear log");
        server->control("ipchange off");
        server->control("notice off");
        server->control("address 127.0.0.1");
        reg().writeDword(kKey, "QVcomLoginPort", server->loginPort());
        reg().writeDword(kKey, "QVcomBalancerPort", server->balancerPort());
        webUp(true);
        g_calls.clear();
    }

    static Registry& reg() { return Registry::currentUser(); }
    // Whether the internet counts as up is decided by reaching the echo host. Up points it at the
    // test server's HTTP port; down points it at a port where nobody listens.
    void webUp(bool up)
    {
        reg().writeString(kKey, "QVcomEchoHost", "127.0.0.1");
        reg().writeDword(kKey, "QVcomEchoPort", up ? server->httpPort() : closedPort());
    }
    QByteArray login() const { return server->demoLoginText().toLatin1(); }

    // An empty text stands for the server's demo user, so a test names a login only when it wants
    // another one.
    int checkLogin(QByteArray& recept, int32_t& interval, uint32_t& downTick, const QByteArray& text = {})
    {
        return CheckLoginID(record, '1', 475, "127.0.0.1", text.isEmpty() ? login() : text, recept, interval, downTick);
    }
    // Gives later steps a reception number that the server itself issued. The check is not fatal:
    // after a failed login the test carries on with whatever recept holds.
    QByteArray logIn()
    {
        QByteArray recept;
        int32_t interval = 40;
        uint32_t down = 0;
        EXPECT_EQ(checkLogin(recept, interval, down), 0);
        return recept;
    }

    static std::unique_ptr<TestServer> server;
    QTemporaryDir dir;
};
std::unique_ptr<TestServer> QVcomSession::server;

// Unset, the reachability test goes to this machine, like every other address of the suite.
TEST(Endpoints, UnsetTheyStayOnThisMachine)
{
    // This test has no fixture, so it sets up its own empty store and puts the environment
    // variable back itself.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldStore = qgetenv("QV_SETTINGS_DIR");
    qputenv("QV_SETTINGS_DIR", dir.path().toLocal8Bit());
    const Endpoints e = ReadEndpoints();
    EXPECT_EQ(e.echoHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(e.echoPort, 80);
    EXPECT_EQ(e.loginPort, 9999);
    // A null value means the variable was not set before, and it is then removed rather than set
    // to an empty string.
    if (oldStore.isNull())
        qunsetenv("QV_SETTINGS_DIR");
    else
        qputenv("QV_SETTINGS_DIR", oldStore);
}

TEST_F(QVcomSession, LoginSendsTheThirtyByteMessageAndStoresTheReceptionNumber)
{
    // The stored number goes out with the next login, padded to six digits: 123 appears as 000123
    // in the message checked below.
    reg().writeDword(kKey, "ReceptNo", 123);
    QByteArray recept;
    int32_t interval = 10;
    uint32_t down = 0;
    // An unknown user: the server refuses, but the message is what matters here.
    EXPECT_EQ(checkLogin(recept, interval, down, "abcdefg:pass"), 102);
    const QList<QByteArray> sent = server->requestLog("login");
    // A refusal is a proper answer, so the login is not tried a second time.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], QByteArray("\x02I11abcdefg:pass    475000123\x03"));
    EXPECT_TRUE(called(104, "Login ID Error!"));

    g_calls.clear();
    recept.clear();
    down = 0;
    EXPECT_EQ(checkLogin(recept, interval, down), 0);
    EXPECT_TRUE(IsReceptNo(recept)) << recept.toStdString();
    // All zeros is the value for no session, so a real login must bring something else, even
    // though it passes IsReceptNo as six digits.
    EXPECT_NE(recept, "000000");
    EXPECT_EQ(interval, 40) << "the server's keep-alive interval";
    EXPECT_EQ(down, 0u);
    EXPECT_TRUE(called(103, "Request Number [" + recept + "]"));
    // The setting is a number, so leading zeros are lost in it and come back only through the
    // padding in the login message.
    EXPECT_EQ(reg().readDword(kKey, "ReceptNo").value_or(0), uint32_t(recept.toInt()));
}

TEST_F(QVcomSession, LoginAnswersAndFailures)
{
    // A result of 0 does not prove a session. Garbage, an answer without ETX and a dead server
    // with the internet up all return 0, and only the 000000 and the down tick tell them from a
    // real login.
    struct Case {
        const char* fault; // login fault rule, or "" for a closed login port
        bool web;
        int result;
        bool noSession; // "000000" and the down tick set
    } cases[] = {
        {"login kind=I1 answer=MT", true, 109, true},
        {"login kind=I1 answer=NG", true, 102, true},
        {"login kind=I1 answer=garbage", true, 0, true},
        {"login kind=I1 answer=noetx", true, 0, true},
        {"", true, 0, true},      // login server down, internet up: treated as a login
        {"", false, 10061, true}, // nothing reachable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.web ? " web" : " no web"));
        server->clearFaults();
        webUp(c.web);
        if (*c.fault) {
            ASSERT_TRUE(server->fault(c.fault));
        }
        // The row with an empty rule needs a port that refuses connections. It is set in every
        // round, so the choice of one row does not carry over to the next.
        reg().writeDword(kKey, "QVcomLoginPort", *c.fault ? server->loginPort() : closedPort());
        g_calls.clear();
        QByteArray recept;
        int32_t interval = 40;
        uint32_t down = 0;
        const uint32_t before = GetTickCount();
        EXPECT_EQ(checkLogin(recept, interval, down), c.result);
        EXPECT_EQ(recept, "000000");
        if (c.noSession) {
            // The down tick has to be a reading taken during this call: not before the one above,
            // and less than 60000 ms after it.
            EXPECT_TRUE(TickPassed(before, 0) && TickElapsed(before, down) < 60000u) << down;
        }
        // No failure touches the caller's interval.
        EXPECT_EQ(interval, 40);
        if (!*c.fault) {
            // A refused connection is tried twice, and the callback text ends with the attempt
            // number, 0 and then 1.
            EXPECT_TRUE(called(104, "LoginServer Connection Failed 0"));
            EXPECT_TRUE(called(104, "LoginServer Connection Failed 1"));
            // The server is reported as down only if the echo host answers. With nothing reachable
            // the fault lies with the connection, and the caller gets the Winsock code 10061
            // instead.
            EXPECT_EQ(called(104, "LoginServer Down!"), c.web);
        }
    }
}

TEST_F(QVcomSession, SilentLoginServerCountsAsDown)
{
    // The connection succeeds here but no answer follows, which must end like a refused connection
    // with the internet up.
    ASSERT_TRUE(server->fault("login kind=I1 answer=silent"));
    // Starting from junk shows that the call overwrites the number and does not merely leave it.
    QByteArray recept = "junk";
    int32_t interval = 40;
    uint32_t down = 0;
    EXPECT_EQ(checkLogin(recept, interval, down), 0);
    EXPECT_EQ(recept, "000000");
    EXPECT_NE(down, 0u);
}

TEST_F(QVcomSession, KeepAliveTakesTheIntervalAndAnAddressChangeOnce)
{
    QByteArray recept = logIn();
    // A value other than the server's 40, so that the check below proves the interval was taken
    // from the answer.
    int32_t interval = 10;
    uint32_t down = 0;
    uint8_t changed = 0;
    QByteArray block;
    EXPECT_EQ(SendLiveMessage(record, '1', "127.0.0.1", login(), recept, interval, down, changed, block), 0);
    EXPECT_EQ(interval, 40);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(block.isEmpty());
    // The number from the login is sent back unchanged; the server matches the keep-alive to the
    // session by it.
    EXPECT_EQ(server->requestLog("login").back(), "\x02L11" + login() + recept + "\x03");

    const QByteArray ipchange = "[IPCHANGE_SD]10.0.0.1,10.0.0.2[IPCHANGE_ED]";
    ASSERT_TRUE(server->control("ipchange " + QString::fromLatin1(ipchange)).startsWith("OK"));
    g_calls.clear();
    EXPECT_EQ(SendLiveMessage(record, '1', "127.0.0.1", login(), recept, interval, down, changed, block), 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(block, ipchange);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(reg().readString(kKey, "XK_Address" + QString::number(i)).value_or(""),
                  i % 2 ? "10.0.0.2" : "10.0.0.1");
    EXPECT_TRUE(called(105, "IPAddress Change!"));
    // The block named data servers only, so the login server's address must not have been written.
    EXPECT_FALSE(reg().readString(kKey, "SL_Address").has_value());

    // The same block again is not applied again.
    reg().writeString(kKey, "XK_Address0", "10.7.7.7");
    // Cleared by hand, so that the 1 from the call before cannot be mistaken for a new change.
    changed = 0;
    EXPECT_EQ(SendLiveMessage(record, '1', "127.0.0.1", login(), recept, interval, down, changed, block), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(reg().readString(kKey, "XK_Address0").value_or(""), "10.7.7.7");

    // A block with a host name instead of an address changes nothing.
    ASSERT_TRUE(server->control("ipchange [IPCHANGE_SL]evil.example.com[IPCHANGE_EL]").startsWith("OK"));
    // This block differs from the last one, so it is the host name that stops it and not the check
    // for a repeat. The call itself still succeeds.
    EXPECT_EQ(SendLiveMessage(record, '1', "127.0.0.1", login(), recept, interval, down, changed, block), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_FALSE(reg().readString(kKey, "SL_Address").has_value());
}

TEST_F(QVcomSession, KeepAliveRefusalsAndDownServer)
{
    // A number no login in this test was given, so the server refuses the keep-alive.
    QByteArray recept = "999999";
    int32_t interval = 40;
    uint32_t down = 0;
    uint8_t changed = 0;
    QByteArray block;
    EXPECT_EQ(SendLiveMessage(record, '1', "127.0.0.1", login(), recept, interval, down, changed, block), 103);
    EXPECT_TRUE(called(104, "ReceptNo Check Error!"));
    ASSERT_TRUE(server->fault("login kind=L1 answer=MT"));
    EXPECT_EQ(SendLiveMessage(record, '1', "127.0.0.1", login(), recept, interval, down, changed, block), 109);
    server->clearFaults();
    reg().writeDword(kKey, "QVcomLoginPort", closedPort());
    // As with a login, a dead server with the internet up returns 0; the caller learns of it from
    // the down tick.
    EXPECT_EQ(SendLiveMessage(record, '1', "127.0.0.1", login(), recept, interval, down, changed, block), 0);
    EXPECT_NE(down, 0u);
    EXPECT_EQ(recept, "999999") << "the keep-alive never changes the reception number";
    // A callback is required.
    EXPECT_EQ(SendLiveMessage(nullptr, '1', "127.0.0.1", login(), recept, interval, down, changed, block), 0);
}

TEST_F(QVcomSession, LogoutSendsOneMessageAndGivesUpAfterOneAttempt)
{
    const QByteArray recept = logIn();
    SendCloseMessage('1', "127.0.0.1", login(), recept);
    EXPECT_EQ(server->requestLog("login").back(),
              "\x02"
              "E11" +
                  login() + recept + "\x03");

    // The logout gives no result to check, so the single attempt shows only in the time taken.
    reg().writeDword(kKey, "QVcomLoginPort", closedPort());
    const uint32_t start = GetTickCount();
    SendCloseMessage('1', "127.0.0.1", login(), recept);
    EXPECT_LT(TickElapsed(start, GetTickCount()), 2000u);
}

// Works on the raw record that WinSockAttestConnection takes and changes in place: fill prepares
// it, the call updates it, back decodes it.
class Balancer : public QVcomSession {
protected:
    std::vector<uint8_t> rec = std::vector<uint8_t>(kRecordSize, 0);

    // Rewrites the record from a fresh AttestRecord, which also clears the down flag and tick. A
    // test calls it again whenever a round must not depend on the one before, and leaves it out
    // when the state should carry over.
    void fill(const QByteArray& recept, const QByteArray& last = "10.0.0.9")
    {
        AttestRecord r;
        // A balancer is picked at random, so all four slots lead to the test server.
        for (auto& b : r.balancers)
            b = "127.0.0.1";
        // Only two of the 25 slots are filled, so a random draw must give one of these two
        // addresses.
        r.receiveServers[0] = "10.5.0.1";
        r.receiveServers[1] = "10.5.0.2";
        r.receptNo = recept;
        r.address = last;
        WriteRecordBack(rec.data(), r, true);
        // WriteRecordBack skips the login text and the trace flag, so both are put in directly.
        // The text fills its 16 bytes without a closing zero. Before :: the name rec means the
        // namespace, although the member of that name hides it elsewhere.
        std::memcpy(&rec[rec::LoginText], login().constData(), 16);
        rec[rec::TraceFlag] = 1;
    }
    AttestRecord back() const { return ReadRecord(rec.data()); }

    // A server of this test's own whose balancer hands out 192.168.1.10 with a 12-second interval,
    // logged in on; the record is then filled for its login.
    void logInOnOwnServer()
    {
        TestServer::Options o;
        o.extraArguments = {"--balancer-interval", "12"};
        own = std::make_unique<TestServer>(o);
        ASSERT_TRUE(own->isRunning());
        ASSERT_TRUE(own->control("address 192.168.1.10").startsWith("OK"));
        // SetUp has stored the shared server's ports, so both are replaced before the login.
        reg().writeDword(kKey, "QVcomLoginPort", own->loginPort());
        reg().writeDword(kKey, "QVcomBalancerPort", own->balancerPort());
        int32_t interval = 40;
        uint32_t down = 0;
        // A fatal failure only leaves this helper. Callers wrap it in ASSERT_NO_FATAL_FAILURE so
        // that the test stops as well.
        ASSERT_EQ(
            CheckLoginID(record, '1', 475, "127.0.0.1", own->demoLoginText().toLatin1(), ownRecept, interval, down), 0);
    }
    void fillForOwnServer()
    {
        fill(ownRecept);
        // fill has put in the shared server's demo user, which is replaced by the user who is
        // logged in here.
        std::memcpy(&rec[rec::LoginText], own->demoLoginText().toLatin1().constData(), 16);
    }

    std::unique_ptr<TestServer> own;
    QByteArray ownRecept;
};

TEST_F(Balancer, QueryGivesTheAddressAndInterval)
{
    ASSERT_NO_FATAL_FAILURE(logInOnOwnServer());
    fillForOwnServer();
    g_calls.clear();

    EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
    EXPECT_EQ(own->requestLog("balancer").back(),
              "B4        " + own->demoLoginText().toLatin1() + ownRecept + "10.0.0.9");
    const AttestRecord r = back();
    EXPECT_EQ(r.address, "192.168.1.10");
    EXPECT_EQ(r.interval, 12);
    EXPECT_FALSE(r.noticeChanged);
    EXPECT_TRUE(r.notice.isEmpty());
    EXPECT_TRUE(called(102, "Receiver Address [192.168.1.10]"));
    EXPECT_TRUE(called(103, "Request Number [" + ownRecept + "]"));
    EXPECT_EQ(countOf(106), 1);
    EXPECT_EQ(countOf(901), 0);
}

// The answer's head has a fixed length: however the balancer splits it, the address and the
// interval are read once the head is whole; a head the balancer's close cut is not taken.
TEST_F(Balancer, TheAnswersHeadIsReadWholeHoweverItComes)
{
    ASSERT_NO_FATAL_FAILURE(logInOnOwnServer());
    struct Case {
        const char* rule;
        bool taken;
    };
    // The head S0192.168.1.10   12 has 19 bytes. A split at 13 leaves S0192.168.1.1, which reads
    // as a valid but wrong address; at 14 the address is whole but the interval is missing; at 18
    // the interval would read as 1. The two drop rows end the answer at such a point for good.
    const Case cases[] = {
        {"balancer split=13,rest gap=300", true},
        {"balancer split=14,rest gap=300", true},
        {"balancer split=15,rest gap=300", true},
        {"balancer split=16,rest gap=300", true},
        {"balancer split=17,rest gap=300", true},
        {"balancer split=18,rest gap=300", true},
        {"balancer split=1,1,1,1,rest gap=100", true},
        {"balancer drop=14", false},
        {"balancer drop=18", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_TRUE(own->clearFaults());
        ASSERT_TRUE(own->fault(QString::fromLatin1(c.rule)));
        // The call writes its result into the record, so without a refill a row could pass on the
        // address left by the one before.
        fillForOwnServer();
        g_calls.clear();
        EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
        const AttestRecord r = back();
        if (c.taken) {
            EXPECT_EQ(r.address, QByteArray("192.168.1.10"));
            EXPECT_EQ(r.interval, 12);
            EXPECT_TRUE(called(102, "Receiver Address [192.168.1.10]"));
        } else {
            // A cut head is treated like an unusable answer: the call still returns 0 and draws
            // one of the stored data servers.
            EXPECT_TRUE(r.address == "10.5.0.1" || r.address == "10.5.0.2") << r.address.toStdString();
            EXPECT_TRUE(called(104, "Random Address!"));
        }
    }
}

TEST_F(Balancer, NewerNoticeNumberAnnouncesANotice)
{
    const QByteArray recept = logIn();
    ASSERT_TRUE(server->control("notice 12 Maintenance on Sunday").startsWith("OK"));
    // With 5 stored, notice 12 raises 901 once and the setting stays at 5. With 0 stored nothing
    // is raised, and 12 is stored at once.
    struct Case {
        int stored;
        int raised; // callbacks 901
        uint32_t storedAfter;
    } cases[] = {{5, 1, 5}, {0, 0, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        reg().writeDword(kKey, "MessageNo", uint32_t(c.stored));
        fill(recept);
        // The record holds 11, so the server's 12 counts as changed in both rows, whatever the
        // setting says.
        qv::le::put<int32_t>(rec.data(), rec::MessageNo, 11);
        g_calls.clear();
        EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
        const AttestRecord r = back();
        EXPECT_EQ(r.messageNo, 12);
        EXPECT_EQ(countOf(901), c.raised);
        // The fallback 99 keeps a missing setting from passing as either expected value.
        EXPECT_EQ(reg().readDword(kKey, "MessageNo").value_or(99), c.storedAfter);
        EXPECT_TRUE(r.noticeChanged);
        EXPECT_EQ(r.notice, "Maintenance on Sunday");
    }
}

TEST_F(Balancer, NoticeWithAnAddressChangeReplacesTheLists)
{
    const QByteArray recept = logIn();
    ASSERT_TRUE(server->control("notice 3 [IPCHANGE_SS]127.0.0.1,127.0.0.2[IPCHANGE_ES]").startsWith("OK"));
    fill(recept);
    EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
    const AttestRecord r = back();
    // Two addresses repeat over the four balancer slots, so slots 1 and 3 get the second one and
    // slot 2 the first.
    EXPECT_EQ(r.balancers[1], "127.0.0.2");
    EXPECT_EQ(r.balancers[3], "127.0.0.2");
    EXPECT_TRUE(r.balancerDown);
    // The balancers are marked down, but with a tick at least 120000 ms old. The two-minute window
    // is therefore already over, and the next call may query the new balancers.
    EXPECT_TRUE(TickElapsed(r.balancerDownTick, GetTickCount()) >= 120000u);
    EXPECT_EQ(reg().readString(kKey, "QV_Address2").value_or(""), "127.0.0.1");
    EXPECT_TRUE(called(105, "IPAddress Change!"));
}

TEST_F(Balancer, UnusableAnswersGiveAStoredDataServer)
{
    const QByteArray recept = logIn();
    for (const char* fault : {"balancer answer=S1E", "balancer answer=garbage"}) {
        SCOPED_TRACE(fault);
        server->clearFaults();
        ASSERT_TRUE(server->fault(fault));
        fill(recept);
        g_calls.clear();
        EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
        const QByteArray a = back().address;
        EXPECT_TRUE(a == "10.5.0.1" || a == "10.5.0.2") << a.toStdString();
        // Round brackets mark a drawn address; one that a balancer gave is reported in square
        // ones.
        EXPECT_TRUE(called(102, "Receiver Address (" + a + ")"));
        EXPECT_TRUE(called(104, "Random Address!"));
    }
    server->clearFaults();
    ASSERT_TRUE(server->fault("balancer answer=silent"));
    fill(recept);
    // Silence is not handled like an unusable answer: the call returns 101, draws nothing and
    // leaves the last address in place.
    EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 101);
    EXPECT_EQ(back().address, "10.0.0.9");
}

TEST_F(Balancer, RandomPickTakesOnlySlotsHoldingAnAddress)
{
    const QByteArray recept = logIn();
    // Each row has just one acceptable result, so a draw that took an unusable slot would show as
    // a different address.
    struct Case {
        const char* name;
        std::vector<QByteArray> entries;
        QByteArray want;
    };
    // Fills the 24 slots before the last with text that is no address, so the draw has to reach
    // the very last one.
    std::vector<QByteArray> lastOnly(kReceiveServerCount - 1, "x*");
    lastOnly.push_back("10.5.0.3");
    const Case cases[] = {
        {"a remembered address with its mark", {"10.0.0.5*", "", "10.5.0.2"}, "10.5.0.2"},
        {"blank, host name and bad numbers", {" ", "data.example.jp", "10.5.0.300", "10.5", "10.5.0.2"}, "10.5.0.2"},
        {"the last slot", lastOnly, "10.5.0.3"},
        {"nothing to draw: the last address stays", {"10.0.0.5*", " "}, "10.0.0.9"},
    };
    // Refused, down balancers and the two-minute window after them all draw the same way.
    for (const char* fault : {"balancer answer=S1E", "balancer refuse"}) {
        server->clearFaults();
        ASSERT_TRUE(server->fault(fault));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(fault) + ": " + c.name);
            // The draw is random and one lucky pick proves little, so each row is repeated.
            for (int round = 0; round < 8; ++round) {
                fill(recept);
                // Every slot is written, with empty text past the row's entries; otherwise the two
                // addresses from fill could remain and be drawn.
                for (int i = 0; i < kReceiveServerCount; ++i)
                    PutSlotText(
                        rec.data() + rec::ReceiveServers + 16 * i, 16,
                        i < static_cast<int>(c.entries.size()) ? c.entries[static_cast<size_t>(i)] : QByteArray());
                EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
                ASSERT_EQ(back().address, c.want) << "round " << round;
                // The record is deliberately not refilled here: the down flag and tick from the
                // first call are what put the second one inside the window.
                if (back().balancerDown) { // within the window: no query, the same draw
                    EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
                    ASSERT_EQ(back().address, c.want) << "round " << round;
                }
            }
        }
    }
}

TEST_F(Balancer, DownBalancersAndTheTwoMinuteWindow)
{
    const QByteArray recept = logIn();
    ASSERT_TRUE(server->fault("balancer refuse"));
    fill(recept);
    g_calls.clear();
    EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
    AttestRecord r = back();
    EXPECT_TRUE(r.balancerDown);
    EXPECT_TRUE(r.address == "10.5.0.1" || r.address == "10.5.0.2");
    EXPECT_TRUE(called(104, "Balancer Down!"));

    // The second attempt takes a balancer of the other parity.
    for (int round = 0; round < 8; ++round) {
        fill(recept);
        // The balancers get different last digits, so the callback text shows which slot was
        // tried.
        for (int i = 0; i < 4; ++i)
            PutSlotText(rec.data() + rec::Balancers + 16 * i, 16, "127.0.0." + QByteArray::number(i + 1));
        g_calls.clear();
        EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
        std::vector<int> picks;
        for (const Call& c : g_calls)
            if (c.code == 101)
                picks.push_back(c.text.at(c.text.size() - 2) - '1');
        // Exactly two attempts are made, and the fatal check guards the two index accesses that
        // follow.
        ASSERT_EQ(picks.size(), 2u);
        EXPECT_NE(picks[0] % 2, picks[1] % 2) << picks[0] << " then " << picks[1];
    }

    fill(recept);
    EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
    ASSERT_TRUE(back().balancerDown);

    // Within the window: no traffic, a stored data server.
    server->clearFaults();
    // Emptied after the failed attempts above, so an empty log proves that the next call sent no
    // query.
    server->control("clear log");
    EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
    EXPECT_TRUE(server->requestLog("balancer").isEmpty());
    r = back();
    EXPECT_TRUE(r.address == "10.5.0.1" || r.address == "10.5.0.2");

    // A tick far in the future (the counter wrapped) ends the window too.
    qv::le::put<uint32_t>(rec.data(), rec::BalancerDownTick, GetTickCount() + 200000);
    EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 0);
    // The tick lies 200000 ms ahead, yet the balancer is asked again. A comparison that took such
    // a tick as recent would keep the window open.
    EXPECT_EQ(server->requestLog("balancer").size(), 1);
    EXPECT_FALSE(back().balancerDown);
    // This is the address SetUp told the server to hand out, so it comes from the query and not
    // from a draw.
    EXPECT_EQ(back().address, "127.0.0.1");

    // Balancers and internet down: the Winsock code, the last address kept.
    ASSERT_TRUE(server->fault("balancer refuse"));
    webUp(false);
    fill(recept, "10.0.0.9");
    EXPECT_EQ(WinSockAttestConnection(record, rec.data()), 10061);
    EXPECT_EQ(back().address, "10.0.0.9");
    // With the internet down the balancers are not blamed, so no window starts and the next call
    // is free to query them.
    EXPECT_FALSE(back().balancerDown);
}

TEST(QVcomLibrary, ExportsFromTheSharedLibrary)
{
    // applicationDirPath needs an application object, so this comes first.
    app();
    QLibrary lib(QCoreApplication::applicationDirPath() + "/libQVcom.so");
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    // resolve returns an untyped function pointer, so the cast must match the exported signature
    // exactly; the compiler cannot check it. The same holds for CheckFn below.
    auto version = reinterpret_cast<uint16_t (*)()>(lib.resolve("GetVersion"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version(), 112);
    for (const char* name :
         {"CheckLoginID", "SendLiveMessage", "SendCloseMessage", "GetReceiveServerAddress", "WinSockAttestConnection"})
        EXPECT_TRUE(lib.resolve(name)) << name;
    // Without a callback the calls do nothing.
    using CheckFn = int32_t (*)(AttestCallback, char, int32_t, const char*, int32_t, const char*, int32_t, char*,
                                int32_t, int32_t*, uint32_t*);
    auto check = reinterpret_cast<CheckFn>(lib.resolve("CheckLoginID"));
    // Zeroed beforehand, so a first byte that is still 0 shows that the call wrote no reception
    // number, not even 000000.
    char recept[16] = {};
    int32_t interval = 40;
    uint32_t down = 0;
    EXPECT_EQ(check(nullptr, '1', 475, "127.0.0.1", 15, "x", 15, recept, 15, &interval, &down), 0);
    EXPECT_EQ(recept[0], 0);
}

} // namespace
