// The session's login handed from the program that holds it to a companion it starts: what is
// handed and to whom, what a companion takes as a login, and that it is kept for the session's
// calls only.
#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/QVTrace.h"
#include "core/ui/SessionLogin.h"
#include "platform/sys/Process.h"
#include "platform/testsupport/HandOffIntruder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace qv;

namespace {

const QString kLogin = QStringLiteral("demo:Pw4xZ9");
const QString kRecept = QStringLiteral("100002");

// A settings store of this program's own and no keyring: nothing reaches the user's.
void isolate()
{
    static QTemporaryDir settings;
    qputenv("QV_SETTINGS_DIR", settings.path().toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    corewintest::ensureApp();
}

struct MainSession {
    MainSession(const QString& recept, const QString& login)
    {
        ReceptNo = recept;
        RegInfo.UserId = login;
        SetSessionLogin(QString());
    }
    ~MainSession()
    {
        ReceptNo.clear();
        RegInfo.UserId.clear();
        SetSessionLogin(QString());
    }
};

// Bytes handed to this process as a starter hands them: answered when this process asks.
void handToThisProcess(const QByteArray& bytes) { ASSERT_TRUE(testsupport::HandToThisProcess(bytes)->IsValid()); }

} // namespace

// The starter hands the whole login of its own session only.
TEST(SessionLogin, OnlyTheStartersOwnSessionWithAWholeLoginIsHanded)
{
    isolate();
    const struct {
        const char* what;
        QString mainRecept, mainLogin, asked;
        bool handed;
    } cases[] = {
        {"the session", kRecept, kLogin, kRecept, true},
        {"another reception number", kRecept, kLogin, "100003", false},
        {"no session", "000000", kLogin, "000000", false},
        {"no session yet", QString(), kLogin, QString(), false},
        {"the starter has no password", kRecept, "demo", kRecept, false},
    };
    for (const auto& c : cases) {
        MainSession session(c.mainRecept, c.mainLogin);
        EXPECT_EQ(SessionLoginToHand(c.asked), c.handed ? kLogin : QString()) << c.what;
    }
}

// The companion's side: a handed login is kept in memory for every call of the session and kept
// out of the trace; a login of the program's own replaces it. What is no login text is not taken.
TEST(SessionLogin, ACompanionTakesTheHandedLoginAndKeepsItForTheSession)
{
    isolate();
    MainSession session(kRecept, QString());
    for (const QByteArray& handed :
         {QByteArray("demo"), QByteArray("demo:pw\x01"), QByteArray("demo:0123456789abcdef"), QByteArray()}) {
        ASSERT_NO_FATAL_FAILURE(handToThisProcess(handed));
        EXPECT_FALSE(JoinSessionLogin(kRecept)) << handed.toStdString();
        EXPECT_EQ(SessionLogin(), QString());
    }
    ASSERT_NO_FATAL_FAILURE(handToThisProcess(kLogin.toLatin1()));
    EXPECT_FALSE(JoinSessionLogin(QStringLiteral("abc"))) << "no reception number, no login";
    EXPECT_FALSE(JoinSessionLogin(kRecept)) << "taken once: the handing went with the first start";

    ASSERT_NO_FATAL_FAILURE(handToThisProcess(kLogin.toLatin1()));
    ASSERT_TRUE(JoinSessionLogin(kRecept));
    EXPECT_EQ(SessionLogin(), kLogin);
    for (const QString& own : {QString(), QStringLiteral("demo"), QStringLiteral("other:pw")})
        EXPECT_EQ(CompleteLoginText(own), kLogin) << own.toStdString();
    EXPECT_FALSE(MaskTraceSecrets(QStringLiteral("L1 demo:Pw4xZ9")).contains(QStringLiteral("Pw4xZ9")));
    StoreLogin(QStringLiteral("other:pw"), false);
    EXPECT_EQ(SessionLogin(), QString());
    EXPECT_EQ(CompleteLoginText(QStringLiteral("other:pw")), QStringLiteral("other:pw"));
}

// The peer of the test below: a companion's start with argument 1, its result in a file.
TEST(DISABLED_SessionLoginPeer, Join)
{
    const QByteArray out = qgetenv("QV_SESSION_PEER_OUT");
    if (out.isEmpty())
        GTEST_SKIP();
    isolate();
    const QString login = JoinSessionLogin(qEnvironmentVariable("QV_SESSION_PEER_RECEPT")) ? SessionLogin() : QString();
    std::ofstream(out.toStdString() + ".part") << "LOGIN:" << login.toStdString() << "\n";
    std::rename((out + ".part").constData(), out.constData());
}

// Through real starts: a program started on the starter's session gets the login; one started
// on another reception number, or started without the hand-over, gets nothing.
TEST(SessionLogin, AProgramStartedOnTheSessionGetsItsLoginAndNoOtherDoes)
{
    isolate();
    MainSession session(kRecept, kLogin);
    QTemporaryDir tmp;
    const QString suite = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const struct {
        const char* what;
        QString recept;
        bool joining; // started by StartJoiningProgram, else by StartProcess
        QString gets;
    } cases[] = {
        {"a program on the session", kRecept, true, kLogin},
        {"a program on another session", "100003", true, QString()},
        {"a program started otherwise", kRecept, false, QString()},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString out = tmp.filePath(QString::number(++n));
        const QStringList args{c.recept, "--gtest_also_run_disabled_tests",
                               "--gtest_filter=DISABLED_SessionLoginPeer.Join"};
        const ProcessVariables vars{
            {"QV_SESSION_PEER_OUT", out}, {"QV_SESSION_PEER_RECEPT", c.recept}, {"QT_QPA_PLATFORM", "offscreen"}};
        ASSERT_TRUE(c.joining ? StartJoiningProgram(suite, args, vars) : StartProcess(suite, args, {}, nullptr, vars))
            << c.what;
        QFile f(out);
        ASSERT_TRUE(corewintest::pumpUntil([&] { return f.exists(); }, 30000)) << c.what;
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromLatin1(f.readAll()), QStringLiteral("LOGIN:") + c.gets + u'\n') << c.what;
    }
}
