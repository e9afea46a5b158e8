// The main program's session steps through the real libQVcom.so against qvtestserver: login,
// keep-alive every SLAccessInterval, the balancer refresh that gives the receive threads their
// data server, the stored login, and the logout.
#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/login/QVcomLink.h"
#include "core/settings/RegInfo.h"
#include "core/tests/SessionTestSetup.h"
#include "platform/settings/Registry.h"
#include "platform/sys/TickCount.h"
#include "platform/tests/core/TestApp.h"
#include "testserver/harness/TestServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

// Runs the session functions against a local test server and checks what they leave behind in
// three places: the shared globals such as ReceptNo and ReceiveServerAddress, the trace sink, and
// the server's own request log. The sink is a plain recorder that the library's trace calls reach
// through a global pointer. The fixture keeps one server for the whole suite and resets the
// globals, faults and log before each test. A test logs in first, because the reception number
// obtained there travels in the later keep-alive and logout messages.
class LabelSink : public TraceSink {
public:
    QStringList lines;
    QString labels[3];
    bool TraceLogging() const override { return true; }
    void AppendLog(const QString& line, bool) override { lines << line; }
    void AppendStatus(const QString& line) override { lines << line; }
    void ClearStatus() override {}
    // Codes 101 to 103 map to labels[0] to labels[2] and other codes are dropped, so the request
    // number read from labels[2] arrived under code 103.
    void SetStatusLabel(int code, const QString& text) override
    {
        if (code >= 101 && code <= 103)
            labels[code - 101] = text;
    }
    void ShowImportantNotice() override { lines << QStringLiteral("<notice>"); }
};

class Session : public ::testing::Test {
protected:
    // The server outlives the single test, so faults, log entries and addresses left by one test
    // would reach the next if SetUp did not clear them.
    static void SetUpTestSuite()
    {
        test::app();
        server = std::make_unique<test::TestServer>();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_TRUE(dir.isValid());
        // Settings go to this test's own temporary directory, which keeps stored logins and server
        // lists from passing between tests or into the user's settings.
        qputenv("QV_SETTINGS_DIR", dir.path().toLocal8Bit());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // never the user's keyring
        server->clearFaults();
        server->control("clear log");
        server->control("address 127.0.0.1");
        test::pointSessionAt(*server);
        for (auto& h : ServerHistory)
            h.clear();
        // The count goes back to zero together with the entries, since it tells how many of them
        // are in use.
        ServerHistoryCount = 0;
        for (auto& a : ReceiveServerAddresses)
            a.clear();
        // A fatal failure here skips the test body, but GoogleTest still runs TearDown, so the
        // global pointers are taken back in that case too.
        ASSERT_TRUE(InstallQVcomLink()) << TQVcomLibrary::instance().ErrorText().toStdString();
        SetTraceSink(&sink);
        setTickCountOffset(0);
    }
    // The sink is a member of the fixture, so the global pointer to it must be cleared before the
    // fixture is destroyed.
    void TearDown() override
    {
        setTickCountOffset(0);
        SetTraceSink(nullptr);
        SetQVcomLink(nullptr);
    }
    // Byte 0 of a request is the start byte 0x02 and the two-character kind follows it, hence
    // mid(1, 2). The log grows from the "clear log" in SetUp, so counts cover the whole test and
    // not just the last call.
    QList<QByteArray> sent(const char* kind) const
    {
        QList<QByteArray> out;
        for (const QByteArray& m : server->requestLog("login"))
            if (m.mid(1, 2) == kind)
                out << m;
        return out;
    }

    static std::unique_ptr<test::TestServer> server;
    QTemporaryDir dir;
    LabelSink sink;
};
std::unique_ptr<test::TestServer> Session::server;

TEST_F(Session, LoginGivesTheReceptionNumberThroughTheCallback)
{
    // Starting from 25 shows that the 40 expected below was set during the login and is not a
    // leftover.
    RegInfo.SLAccessInterval = 25;
    EXPECT_EQ(LoginToServer(server->demoLoginText()), 0);
    EXPECT_EQ(ReceptNo.size(), 6);
    EXPECT_NE(ReceptNo, "000000");
    EXPECT_EQ(sink.labels[2], "Request Number [" + ReceptNo + "]");
    EXPECT_EQ(ReceiveServerAddress, "127.0.0.1") << "the login server until the first refresh";
    EXPECT_EQ(RegInfo.SLAccessInterval, 40);
    EXPECT_EQ(RegInfo.PSLAccessInterval, 40);
    EXPECT_EQ(LoginDownTick, 0u);

    // The login server down while the internet is up: a login without a session; the
    // previous keep-alive interval stays.
    ASSERT_TRUE(server->fault("login refuse"));
    // Both intervals are 40 by now. A different value here proves that the failed login copies
    // PSLAccessInterval back into SLAccessInterval.
    RegInfo.PSLAccessInterval = 33;
    // The result is 0 here as well, so 0 alone does not mean a session exists. The number "000000"
    // and a nonzero LoginDownTick tell the two cases apart.
    EXPECT_EQ(LoginToServer(server->demoLoginText()), 0);
    EXPECT_EQ(ReceptNo, "000000");
    EXPECT_NE(LoginDownTick, 0u);
    EXPECT_EQ(RegInfo.SLAccessInterval, 33);
}

TEST_F(Session, KeepAliveEverySLAccessIntervalAndTheBalancerAddress)
{
    ASSERT_EQ(LoginToServer(server->demoLoginText()), 0);
    RegInfo.UserId = server->demoLoginText().trimmed();
    ASSERT_TRUE(server->control("address 127.0.0.1").startsWith("OK"));
    ReceiveServerAddress = QStringLiteral("10.99.99.99");

    RequestServerData(TRecvMode::KeepAlive, 0, 0, 0, QString(), 0); // keep-alive and address refresh only
    EXPECT_EQ(sent("L1").size(), 1);
    EXPECT_EQ(server->requestLog("balancer").size(), 1);
    EXPECT_EQ(ReceiveServerAddress, "127.0.0.1") << "the balancer's data server";
    EXPECT_EQ(ReceiveServerAddresses[0], "127.0.0.1");
    EXPECT_TRUE(sink.lines.contains("[SendLiveMessage]"));
    EXPECT_TRUE(sink.lines.contains("[GetAddressInfo]"));

    // Within SLAccessInterval (40 s) no keep-alive; after it, one.
    setTickCountOffset(30000);
    RequestServerData(TRecvMode::KeepAlive, 0, 0, 0, QString(), 0);
    EXPECT_EQ(sent("L1").size(), 1);
    // The offset is absolute, not added to the 30000 before it: 41000 ms is one second past the 40
    // s interval.
    setTickCountOffset(41000);
    RequestServerData(TRecvMode::KeepAlive, 0, 0, 0, QString(), 0);
    EXPECT_EQ(sent("L1").size(), 2);
    // The reception number starts at byte 20: one start byte, three characters beginning with the
    // kind, and sixteen of login text.
    EXPECT_EQ(sent("L1").back().mid(20, 6), ReceptNo.toLatin1());
}

TEST_F(Session, RememberedDataServersMakeWayForTheFirstAddressOfTheRun)
{
    // The data servers remembered from earlier runs, as the settings store holds them.
    const QStringList remembered[] = {{"10.0.0.5"}, {"10.0.0.5", "10.0.0.6"}, {"127.0.0.1"}};
    for (const QStringList& stored : remembered) {
        SCOPED_TRACE(stored.join(u',').toStdString());
        Registry& reg = Registry::currentUser();
        for (int n = 0; n < kServerHistorySize; ++n)
            reg.writeString(kMainKey, QStringLiteral("St_Address%1").arg(n), n < stored.size() ? stored[n] : QString());
        LoadSettings();
        ASSERT_EQ(ServerHistoryCount, stored.size());
        ASSERT_EQ(ServerHistory[0], stored[0] + u'*');
        // SetUp runs once per test, not per list, so the server settings are applied again after
        // LoadSettings and the balancer fault of the previous pass is cleared.
        test::pointSessionAt(*server);
        server->clearFaults();
        ASSERT_EQ(LoginToServer(server->demoLoginText()), 0);
        RegInfo.UserId = server->demoLoginText().trimmed();

        RequestServerData(TRecvMode::KeepAlive, 0, 0, 0, QString(), 0); // the refresh: the balancer names 127.0.0.1
        ASSERT_EQ(ReceiveServerAddress, "127.0.0.1");
        EXPECT_EQ(ServerHistoryCount, 1);
        EXPECT_EQ(ServerHistory[0], "127.0.0.1");
        EXPECT_EQ(ReceiveServerAddresses[0], "127.0.0.1");
        for (int i = 1; i < kReceiveServerCount; ++i)
            EXPECT_TRUE(ReceiveServerAddresses[i].isEmpty()) << i << ": " << ReceiveServerAddresses[i].toStdString();

        // The balancer refuses from now on: the library draws from the list, which holds the
        // working server alone.
        ASSERT_TRUE(server->fault("balancer answer=S1E"));
        // The draw is random, so one round proves little. With a stale second address and even
        // odds, twelve correct draws in a row would happen once in 4096 runs.
        for (int round = 0; round < 12; ++round) {
            // Zeroing the tick makes the address refresh due again without moving the clock; the
            // trace line checked below confirms that it ran in this round.
            LastAttestTick = 0;
            sink.lines.clear();
            RequestServerData(TRecvMode::KeepAlive, 0, 0, 0, QString(), 0);
            ASSERT_TRUE(sink.lines.contains("Random Address!"));
            ASSERT_EQ(ReceiveServerAddress, "127.0.0.1") << "round " << round;
        }
        EXPECT_EQ(ServerHistoryCount, 1);
        SaveSettings();
        EXPECT_EQ(reg.readString(kMainKey, "St_Address0").value_or(""), "127.0.0.1");
        // The fallback "x" separates a slot written as empty, which is expected, from one that is
        // absent.
        EXPECT_EQ(reg.readString(kMainKey, "St_Address1").value_or("x"), "");
    }
}

TEST_F(Session, RefusedKeepAliveEndsTheSession)
{
    ASSERT_EQ(LoginToServer(server->demoLoginText()), 0);
    RegInfo.UserId = server->demoLoginText().trimmed();
    // The fault is limited to L1 requests and set after the login, so the refusal meets a running
    // session. The answer MT comes back as 109, the code whose text announces maintenance.
    ASSERT_TRUE(server->fault("login kind=L1 answer=MT"));
    EXPECT_EQ(KeepSessionAlive(TRecvMode::KeepAlive), 109);
}

TEST_F(Session, StoredLoginKeepsThePasswordOutOfTheSettings)
{
    StoreLogin(QStringLiteral("abcdefg:secretpw"), true);
    EXPECT_EQ(RegInfo.UserId, "abcdefg:secretpw") << "in memory for this run";
    Registry& reg = Registry::currentUser();
    // Applying ScrambleCredentials to the stored text gives the plain ID back; the same function
    // also produces the stored form, as the check on "secretpw" below uses it.
    EXPECT_EQ(ScrambleCredentials(reg.readString(kMainKey, "UserId").value_or("")), "abcdefg");
    // PassFlag follows the second argument of StoreLogin. The fallback 9 makes a missing value
    // fail, whether 1 or 0 is expected.
    EXPECT_EQ(reg.readDword(kMainKey, "PassFlag").value_or(9), 1u);
    EXPECT_FALSE(reg.dump().contains("secretpw"));
    EXPECT_FALSE(reg.dump().contains(ScrambleCredentials("secretpw")));
    // Without a keyring nothing holds the password: the ID alone comes back.
    const LoginParts back = ReadStoredLogin();
    EXPECT_EQ(back.id, "abcdefg");
    EXPECT_TRUE(back.password.isEmpty());

    // An eight-character ID has no colon after it, so the split falls after the eighth character:
    // "12345678" and "pw".
    StoreLogin(QStringLiteral("12345678pw"), false);
    EXPECT_EQ(ScrambleCredentials(reg.readString(kMainKey, "UserId").value_or("")), "12345678");
    EXPECT_EQ(reg.readDword(kMainKey, "PassFlag").value_or(9), 0u);

    // A program with its own key that has not logged in yet offers the main program's ID; once
    // it has stored its own, that one.
    const TLoginProfile saved = LoginProfile();
    LoginProfile().SettingsKey = QStringLiteral("SOFTWARE\\DWL\\SIMULATION\\");
    EXPECT_EQ(ReadStoredLogin().id, "12345678");
    StoreLogin(QStringLiteral("simuser:pw"), false);
    EXPECT_EQ(ReadStoredLogin().id, "simuser");
    EXPECT_EQ(ScrambleCredentials(reg.readString(kMainKey, "UserId").value_or("")), "12345678");
    // The profile is shared by the whole process, so the changed key would carry over into later
    // tests. The checks above are non-fatal, so this line is reached even when one fails.
    LoginProfile() = saved;
}

TEST_F(Session, LoginTextsAndLogout)
{
    // A seven-character ID is joined to the password with a colon, an eight-character one
    // directly. LoginText16 then trims the outer spaces and pads or cuts to sixteen: 7 + 1 + 8
    // leaves "password" of "passwordlong".
    EXPECT_EQ(MakeLoginText("abcdefg", "pass"), "abcdefg:pass");
    EXPECT_EQ(MakeLoginText("12345678", "pw"), "12345678pw");
    EXPECT_EQ(LoginText16("abcdefg:pass"), "abcdefg:pass    ");
    EXPECT_EQ(LoginText16("  abcdefg:passwordlong "), "abcdefg:password");

    ASSERT_EQ(LoginToServer(server->demoLoginText()), 0);
    RegInfo.UserId = server->demoLoginText().trimmed();
    SendLogoutMessage();
    ASSERT_EQ(sent("E1").size(), 1);
    // The start byte and "E11" are separate literals because a hex escape takes in every hex digit
    // after it, and "E11" would be read as part of the number.
    EXPECT_EQ(sent("E1")[0],
              "\x02"
              "E11" +
                  server->demoLoginText().toLatin1() + ReceptNo.toLatin1() + "\x03");
}

} // namespace
} // namespace qv
