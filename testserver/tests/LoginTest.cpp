// Login server, balancer, user file, control socket and request log.

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "testserver/harness/TestServer.h"
#include "platform/text/Sjis.h"
#include "testserver/tests/Clients.h"
#include "testserver/tests/WireReader.h"

namespace {

using qv::test::TestServer;

QByteArray i1(const QString& loginText, const char* recept = "000000", char loginKind = '1')
{
    return "\x02I1" + QByteArray(1, loginKind) + loginText.toLatin1() + "475" + recept + "\x03";
}

QByteArray l1(const QString& loginText, const QByteArray& recept, const char* kind = "L1", char loginKind = '1')
{
    return "\x02" + QByteArray(kind) + QByteArray(1, loginKind) + loginText.toLatin1() + recept + "\x03";
}

QByteArray b4(const QString& loginText, const QByteArray& recept)
{
    return "B4        " + loginText.toLatin1() + recept + "10.0.0.9";
}

class Login : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString(); }
    void TearDown() override
    {
        server->clearFaults();
        server->control("ipchange off");
        server->control("notice off");
        server->control("screening release");
        server->control("clock 2024-01-10 10:30");
    }

    // Logs the demo user in; returns the reception number.
    static QByteArray logIn()
    {
        QByteArray a = tsclient::loginExchange(server->loginPort(), i1(server->demoLoginText()));
        EXPECT_EQ(a.size(), 12) << a.toStdString();
        return a.mid(3, 6);
    }
    static std::unique_ptr<TestServer> server;
};

std::unique_ptr<TestServer> Login::server;

TEST_F(Login, DemoUserFileIsPrivateAndPasswordRandom)
{
    QFile f(QDir(server->stateDir()).filePath("users.txt"));
    ASSERT_TRUE(f.exists());
    EXPECT_EQ(f.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(server->demoUserId(), "demo");
    EXPECT_GE(server->demoPassword().size(), 8);
    TestServer second;
    EXPECT_NE(second.demoPassword(), server->demoPassword()) << "not built into the program";
}

TEST_F(Login, LoginKeepAliveLogout)
{
    QByteArray answer = tsclient::loginExchange(server->loginPort(), i1(server->demoLoginText()));
    ASSERT_EQ(answer.size(), 12);
    EXPECT_TRUE(answer.startsWith("\x02OK"));
    QByteArray recept = answer.mid(3, 6);
    EXPECT_TRUE(std::all_of(recept.begin(), recept.end(), [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_EQ(answer.mid(9, 2), "40") << "keep-alive interval";
    EXPECT_TRUE(answer.endsWith('\x03'));

    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), l1(server->demoLoginText(), recept)), "\x02OK40\x03");
    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), l1(server->demoLoginText(), "999999")), "\x02NG\x03");

    // A keep-alive answer carries the address-change block while one is set.
    ASSERT_EQ(server->control("ipchange [IPCHANGE_SD]127.0.0.1,127.0.0.2[IPCHANGE_ED]"), "OK");
    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), l1(server->demoLoginText(), recept)),
              "\x02OK40IPCHANGE SS[IPCHANGE_SD]127.0.0.1,127.0.0.2[IPCHANGE_ED]SE\x03");

    // Logout ends the session: no answer, and the reception number is refused afterwards.
    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), l1(server->demoLoginText(), recept, "E1"), 300), "");
    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), l1(server->demoLoginText(), recept)), "\x02NG\x03");
}

// The session belongs to the program that logged in: a companion handed its reception number
// (login kind '2' beside the main program's '1') logs out of its own use only, while a companion
// that logged in by itself ends its own session.
TEST_F(Login, OnlyTheLogoutOfTheKindThatLoggedInEndsTheSession)
{
    struct Case {
        char loginKind;
        char logoutKind;
        bool ends;
    };
    const Case cases[] = {{'1', '2', false}, {'1', '1', true}, {'2', '2', true}, {'2', '1', false}};
    for (const Case& c : cases) {
        const QByteArray answer =
            tsclient::loginExchange(server->loginPort(), i1(server->demoLoginText(), "000000", c.loginKind));
        ASSERT_TRUE(answer.startsWith("\x02OK")) << answer.toStdString();
        const QByteArray recept = answer.mid(3, 6);
        const std::string what = std::string("login ") + c.loginKind + ", logout " + c.logoutKind;
        const QByteArray logout = l1(server->demoLoginText(), recept, "E1", c.logoutKind);
        EXPECT_EQ(tsclient::loginExchange(server->loginPort(), logout, 300), "") << what;
        // The server has taken the logout before the keep-alive asks.
        QDeadlineTimer deadline(10000);
        while (!server->requestLog("login").contains(logout) && !deadline.hasExpired())
            QThread::msleep(5);
        ASSERT_TRUE(server->requestLog("login").contains(logout)) << what;
        EXPECT_EQ(tsclient::loginExchange(server->loginPort(), l1(server->demoLoginText(), recept)),
                  QByteArray(c.ends ? "\x02NG\x03" : "\x02OK40\x03"))
            << what;
    }
}

TEST_F(Login, WrongCredentialsAndMalformedMessages)
{
    QString wrong = ("demo:" + server->demoPassword() + "x").left(16).leftJustified(16, ' ');
    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), i1(wrong)), "\x02NG\x03");
    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), i1(QString(16, ' '))), "\x02NG\x03");
    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), "\x02I1short\x03"), "\x02NG\x03");
    // On separate ports each listener answers only its own messages.
    EXPECT_EQ(tsclient::loginExchange(server->balancerPort(), i1(server->demoLoginText())), "S1E");
    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), b4(server->demoLoginText(), "000000")), "\x02NG\x03");
}

TEST_F(Login, BalancerAnswersAddressIntervalAndNotice)
{
    QByteArray recept = logIn();
    QByteArray a = tsclient::loginExchange(server->balancerPort(), b4(server->demoLoginText(), recept));
    ASSERT_EQ(a.size(), 19);
    EXPECT_EQ(a.left(2), "S0");
    EXPECT_EQ(a.mid(2, 15), "127.0.0.1      ");
    EXPECT_EQ(a.mid(17, 2), "04");

    ASSERT_EQ(server->control("notice 12 Maintenance on Sunday"), "OK");
    a = tsclient::loginExchange(server->balancerPort(), b4(server->demoLoginText(), recept));
    EXPECT_EQ(a.mid(19), "SS00012Maintenance on SundaySE");

    ASSERT_EQ(server->control("address 127.0.0.5"), "OK");
    a = tsclient::loginExchange(server->balancerPort(), b4(server->demoLoginText(), recept));
    EXPECT_EQ(a.mid(2, 15), "127.0.0.5      ");
    ASSERT_EQ(server->control("address 127.0.0.1"), "OK");

    // Neither a known user nor a session: refused.
    EXPECT_EQ(tsclient::loginExchange(server->balancerPort(), b4(QString(16, 'x'), "123")), "S0E");
    EXPECT_TRUE(server->control("notice 5 ja\u65e5").startsWith("ERR")) << "the answer must stay printable";
}

TEST_F(Login, BalancerTakesTheCompanionsUnpaddedFields)
{
    const QByteArray recept = logIn();
    const QString login = server->demoLoginText().trimmed();
    struct Case {
        const char* what;
        QByteArray query;
        QByteArray answer; // its first two bytes
    };
    const Case cases[] = {
        {"unpadded login, reception number, address", "B4        " + login.toLatin1() + "000000" + "127.0.0.1", "S0"},
        {"unpadded, a digit address right after the number", "B4        " + login.toLatin1() + "123456" + "10.1.2.3",
         "S0"},
        {"unpadded, no address yet", "B4        " + login.toLatin1() + "000000", "S0"},
        {"session number with an unknown login", "B4        x:y" + recept + "127.0.0.1", "S0"},
        {"the login library's padded form", b4(server->demoLoginText(), "000000"), "S0"},
        {"unknown login, unknown number", "B4        nobody:pw999999127.0.0.1", "S0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray a = tsclient::loginExchange(server->balancerPort(), c.query);
        if (QByteArray(c.what).startsWith("unknown"))
            EXPECT_EQ(a, "S0E");
        else
            EXPECT_EQ(a.left(2), c.answer) << a.toStdString();
    }
}

TEST_F(Login, RequestLogHoldsTheExactBytesPerListener)
{
    ASSERT_EQ(server->control("clear log"), "OK");
    QByteArray login = i1(server->demoLoginText());
    QByteArray query = b4(server->demoLoginText(), "000000");
    tsclient::loginExchange(server->loginPort(), login);
    tsclient::loginExchange(server->balancerPort(), query);
    tsclient::dataRequest(server->dataPort(), "-DATA7-mode23\\-END-");
    EXPECT_EQ(server->requestLog("login"), QList<QByteArray>{login});
    EXPECT_EQ(server->requestLog("balancer"), QList<QByteArray>{query});
    EXPECT_EQ(server->requestLog("data"), QList<QByteArray>{"-DATA7-mode23\\-END-"});
    // The password never reaches the server's own log file.
    QFile log(QDir(server->stateDir()).filePath("server.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("user=demo"));
    EXPECT_FALSE(text.contains(server->demoPassword().toLatin1()));
}

TEST_F(Login, ControlSocketWantsTheToken)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), server->controlPort());
    ASSERT_TRUE(s.waitForConnected(2000));
    s.write("log login\n");
    ASSERT_TRUE(s.waitForReadyRead(30000));
    EXPECT_EQ(s.readAll(), "ERR auth\n");
    EXPECT_TRUE(s.state() != QAbstractSocket::ConnectedState || s.waitForDisconnected(30000));
}

TEST_F(Login, ControlClockCommands)
{
    ASSERT_EQ(server->control("clock run 2024-01-10 10:30"), "OK");
    QString shown = server->control("clock");
    EXPECT_TRUE(shown.startsWith("OK 2024-01-10 10:30:")) << shown.toStdString();
    EXPECT_TRUE(server->control("clock 2024-13-40 10:30").startsWith("ERR"));
    EXPECT_TRUE(server->control("frobnicate").startsWith("ERR"));
    ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
    EXPECT_EQ(server->control("clock"), "OK 2024-01-10 10:30:00");
    EXPECT_EQ(server->control("ports"), QStringLiteral("OK login=%1 balancer=%2 data=%3 http=%4 control=%5")
                                            .arg(server->loginPort())
                                            .arg(server->balancerPort())
                                            .arg(server->dataPort())
                                            .arg(server->httpPort())
                                            .arg(server->controlPort()));
}

// The screening archives take the server seconds to build, and a user logs in while the run
// command has them built: the login, the keep-alive and data are answered meanwhile. A hold keeps
// the build from answering until then, however fast the machine.
TEST_F(Login, LoginAndDataAreAnsweredWhileTheArchivesAreBuilt)
{
    EXPECT_EQ(server->control("screening hold").toStdString(), "OK");
    // The line after the command waits for its answer.
    const auto archives = server->openControl("screening 1\nclock\n");
    ASSERT_TRUE(archives);
    QByteArray got;
    // Generous bounds: the sanitizer build on a loaded machine draws the archives for minutes,
    // and serves slowly beside them; an answer ends each wait as soon as it comes.
    const int wait = 600000;
    // The token's answer comes as the command is taken.
    ASSERT_TRUE(TestServer::readControlAnswers(*archives, got, 1, wait)) << got.toStdString();
    ASSERT_EQ(got.toStdString(), "OK\n");
    // A later clock does not reach the build asked before it.
    EXPECT_EQ(server->control("clock 2024-01-11 15:30"), "OK");

    const QByteArray answer = tsclient::loginExchange(server->loginPort(), i1(server->demoLoginText()), 60000);
    EXPECT_TRUE(answer.startsWith("\x02OK") && answer.size() == 12) << answer.toStdString();
    EXPECT_EQ(tsclient::loginExchange(server->loginPort(), l1(server->demoLoginText(), answer.mid(3, 6)), 60000),
              "\x02OK40\x03");
    const auto data = tsclient::dataRequest(server->dataPort(), "-DATA7-mode89\\code7203/sijyou1*-END-", 60000, 60000);
    EXPECT_TRUE(data.ready && data.closedByServer && wire::parseFrame(data.bytes).ok)
        << data.bytes.left(40).toStdString();
    // Anything already sent by now has arrived on the loopback.
    archives->waitForReadyRead(0);
    got += archives->readAll();
    EXPECT_EQ(got.toStdString(), "OK\n") << "the archives were answered before the login";

    EXPECT_EQ(server->control("screening release").toStdString(), "OK");
    EXPECT_TRUE(TestServer::readControlAnswers(*archives, got, 3, wait)) << got.toStdString();
    const QList<QByteArray> lines = got.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("OK V012401090101.EXE ")) << lines[1].toStdString();
    for (const QByteArray& name : lines[1].mid(3).split(' '))
        EXPECT_TRUE(QFile::exists(QDir(server->filesDir()).filePath(QString::fromLatin1(name)))) << name.toStdString();
    EXPECT_EQ(lines[2].toStdString(), "OK 2024-01-11 15:30:00");
}

TEST_F(Login, SharedPortServesLoginAndBalancer)
{
    // With equal ports (the default 9999 of both) one listener answers both kinds.
    quint16 p = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        p = probe.serverPort();
    }
    TestServer::Options o;
    o.loginPort = o.balancerPort = p;
    TestServer shared(o);
    ASSERT_TRUE(shared.isRunning()) << shared.errorText().toStdString();
    EXPECT_EQ(shared.loginPort(), shared.balancerPort());
    QByteArray a = tsclient::loginExchange(shared.loginPort(), i1(shared.demoLoginText()));
    EXPECT_TRUE(a.startsWith("\x02OK"));
    QByteArray b = tsclient::loginExchange(shared.loginPort(), b4(shared.demoLoginText(), a.mid(3, 6)));
    EXPECT_TRUE(b.startsWith("S0127.0.0.1"));
}

namespace {

// The whole answer: the server closes the connection after it (HTTP/1.0).
QByteArray httpGet(quint16 port, const QByteArray& path)
{
    const tsclient::HttpReceived r = tsclient::httpRequest(port, path);
    return r.closed ? r.bytes : QByteArray();
}

QByteArray httpBody(const QByteArray& reply) { return reply.mid(reply.indexOf("\r\n\r\n") + 4); }

} // namespace

TEST_F(Login, HttpAnswersTheReachabilityTestAndPages)
{
    const quint16 port = server->httpPort();
    EXPECT_TRUE(httpGet(port, "/").startsWith("HTTP/1.0 200"));
    QByteArray page = httpGet(port, "/company/7203");
    EXPECT_TRUE(page.startsWith("HTTP/1.0 200"));
    EXPECT_TRUE(page.contains("7203"));
    EXPECT_TRUE(httpGet(port, "/company/0001").startsWith("HTTP/1.0 404"));
    EXPECT_TRUE(httpGet(port, "/../../etc/passwd").startsWith("HTTP/1.0 404"));
    EXPECT_TRUE(httpGet(port, "/").startsWith("HTTP/1.0 200"));
    // QVSmlton's explanation page carries the anchors its links open.
    page = httpGet(port, "/quorvel/qvpara/technical.html");
    EXPECT_TRUE(page.startsWith("HTTP/1.0 200"));
    for (const char* a : {"id=\"rulelist\"", "id=\"20\"", "id=\"rule\"", "id=\"27\""})
        EXPECT_TRUE(page.contains(a)) << a;
}

TEST_F(Login, NewsServiceAnswers)
{
    ASSERT_EQ(server->control("clock 2024-01-10 12:00"), "OK");
    const quint16 port = server->httpPort();
    QByteArray conf = httpBody(httpGet(port, "/newsget/?mode=conf"));
    EXPECT_TRUE(conf.contains("news_date\t20240110\t")) << conf.toStdString();

    // Requests other than conf carry MD5 of the deployment prefix and the news date.
    const QByteArray ac =
        QCryptographicHash::hash(server->newsTokenPrefix().toLatin1() + "20240110", QCryptographicHash::Md5).toHex();
    EXPECT_TRUE(httpGet(port, "/newsget/?mode=code&ac=x").startsWith("HTTP/1.0 403"));
    QByteArray codes = httpBody(httpGet(port, "/newsget/?mode=code&ac=" + ac));
    EXPECT_TRUE(codes.contains("7203\tt\tp\t")) << "a prime Tokyo stock";

    QList<QByteArray> list = httpBody(httpGet(port, "/newsget/?mode=list&new=1&ac=" + ac)).split('\n');
    ASSERT_GT(list.size(), 3);
    QList<QByteArray> head = list[0].split('\t');
    ASSERT_EQ(head.size(), 5);
    EXPECT_GT(head[0].toInt(), 20) << "several days of items";
    EXPECT_EQ(head[3].toInt(), 20) << "one page";
    QList<QByteArray> newest = list[1].split('\t');
    ASSERT_EQ(newest.size(), 10);
    EXPECT_EQ(newest[0], "20240110120000") << "the 12:00 item is the newest at the clock";
    QList<QByteArray> second = list[2].split('\t');

    // An update after the second-newest item brings exactly the newest one.
    QList<QByteArray> update =
        httpBody(httpGet(port, "/newsget/?mode=list&new=1&file=" + second[3] + "&ac=" + ac)).split('\n');
    ASSERT_GE(update.size(), 2);
    // Max is the view's item count, End the items of this answer.
    EXPECT_EQ(update[0].split('\t')[0], head[0]);
    EXPECT_EQ(update[0].split('\t')[3], "1");
    EXPECT_EQ(update[1].split('\t')[3], newest[3]);

    // A news item other than a flash (whose body is one line break) carries its title in the body.
    QList<QByteArray> plain;
    for (int i = 1; i < list.size() && plain.isEmpty(); ++i) {
        QList<QByteArray> f = list[i].split('\t');
        if (f.size() == 10 && f[1] != "d" && f[2] != "7")
            plain = f;
    }
    ASSERT_FALSE(plain.isEmpty());
    QByteArray body = httpBody(httpGet(port, "/newsget/?mode=body&file=" + plain[3] + "&ac=" + ac));
    EXPECT_TRUE(body.startsWith(plain[5])) << "the body carries the title";
    EXPECT_TRUE(body.contains("<-DEZConversion->\r\n")) << "and the conversion trailer";

    // The data server's news block shows the same newest headline.
    auto r = tsclient::dataRequest(server->dataPort(), "-DATA7-mode106\\code72031 /next2+radio=-END-");
    ASSERT_GT(r.bytes.size(), 10 + 309);
    QString line = qv::fromSjis(r.bytes.mid(10 + 24, 285)).trimmed();
    EXPECT_EQ(line, QString::fromUtf8(newest[5]));

    QByteArray rep = httpBody(httpGet(port, "/?replist"));
    EXPECT_TRUE(rep.startsWith("1,")) << rep.toStdString();
}

} // namespace
