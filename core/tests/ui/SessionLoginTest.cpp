// The session's login handed from the main program to the companions it started: who gets it,
// what a companion takes as a login, and that it is kept for the session's calls only.
#include "core/AttestLogin.h"
#include "core/QVSockRequest.h"
#include "core/RegInfo.h"
#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/QVTrace.h"
#include "core/ui/SessionLogin.h"
#include "platform/ipc/Bus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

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

} // namespace

// The main program's rule: a suite program from its own folder that names the session's
// reception number gets the whole login; anything else gets nothing.
TEST(SessionLogin, OnlyTheSuitesProgramsNamingTheSessionGetTheLogin)
{
    isolate();
    QTemporaryDir folder, other;
    const QString programs = QFileInfo(folder.path()).canonicalFilePath();
    const QStringList names{QStringLiteral("qvsmlton"), QStringLiteral("qvadviser")};
    const struct {
        const char* what;
        QString mainRecept, mainLogin, asker, asked;
        bool gets;
    } cases[] = {
        {"companion of the session", kRecept, kLogin, programs + "/qvsmlton", kRecept, true},
        {"another companion", kRecept, kLogin, programs + "/qvadviser", kRecept, true},
        {"not a suite program", kRecept, kLogin, programs + "/sh", kRecept, false},
        {"a suite program elsewhere", kRecept, kLogin, other.path() + "/qvsmlton", kRecept, false},
        {"a process that is gone", kRecept, kLogin, QString(), kRecept, false},
        {"another reception number", kRecept, kLogin, programs + "/qvsmlton", "100003", false},
        {"no session", "000000", kLogin, programs + "/qvsmlton", "000000", false},
        {"no session yet", QString(), kLogin, programs + "/qvsmlton", QString(), false},
        {"the main program has no password", kRecept, "demo", programs + "/qvsmlton", kRecept, false},
    };
    for (const auto& c : cases) {
        MainSession session(c.mainRecept, c.mainLogin);
        EXPECT_EQ(SessionLoginFor(c.asker, c.asked, folder.path(), names), c.gets ? kLogin : QString()) << c.what;
    }
}

// Over the bus: the main window answers its own program's question (this test program stands in
// for a companion) and refuses others; a window that is not the main program's gives nothing, and
// an answer that is no login text is not taken.
TEST(SessionLogin, ACompanionTakesOnlyTheMainProgramsLoginAndKeepsItForTheSession)
{
    isolate();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString folder = QFileInfo(self.canonicalFilePath()).absolutePath();
    const QString name = QFileInfo(self.canonicalFilePath()).fileName();
    MainSession session(kRecept, kLogin);

    // QVSmlton's window bears the main window's class and never answers.
    QWidget simWindow;
    simWindow.setWindowTitle(QStringLiteral("Quorvel シミュレーションVersion 1.21"));
    BusEndpoint sim(&simWindow, QStringLiteral("TQVMainFrame"));
    ASSERT_TRUE(sim.Register());
    EXPECT_EQ(AskSessionLogin(kRecept), QString());

    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Quorvel Version 4.75"));
    BusEndpoint main(&mainWindow, QStringLiteral("TQVMainFrame"));
    ASSERT_TRUE(main.Register());
    ServeSessionLogin(main, folder, {QStringLiteral("qvsmlton")});
    EXPECT_EQ(AskSessionLogin(kRecept), QString()) << "this program is not one of the companions";
    ServeSessionLogin(main, folder, {name});
    EXPECT_EQ(AskSessionLogin(QStringLiteral("100003")), QString()) << "another session";
    EXPECT_EQ(AskSessionLogin(kRecept), kLogin);

    // A window answering something else than a login text.
    for (const QByteArray& answer :
         {QByteArray("demo"), QByteArray("demo:pw\x01"), QByteArray("demo:0123456789abcdef"), QByteArray()}) {
        main.OnQuery = [answer](uint32_t, const QByteArray&, const BusPeer&) -> std::optional<QByteArray> {
            return answer;
        };
        EXPECT_EQ(AskSessionLogin(kRecept), QString()) << answer.toStdString();
    }
    ServeSessionLogin(main, folder, {name});

    // The companion's side: kept in memory for every call of the session and kept out of the
    // trace; a login of the program's own replaces it.
    ASSERT_TRUE(JoinSessionLogin(kRecept));
    EXPECT_EQ(SessionLogin(), kLogin);
    for (const QString& own : {QString(), QStringLiteral("demo"), QStringLiteral("other:pw")})
        EXPECT_EQ(CompleteLoginText(own), kLogin) << own.toStdString();
    EXPECT_FALSE(MaskTraceSecrets(QStringLiteral("L1 demo:Pw4xZ9")).contains(QStringLiteral("Pw4xZ9")));
    StoreLogin(QStringLiteral("other:pw"), false);
    EXPECT_EQ(SessionLogin(), QString());
    EXPECT_EQ(CompleteLoginText(QStringLiteral("other:pw")), QStringLiteral("other:pw"));
    EXPECT_FALSE(JoinSessionLogin(QStringLiteral("abc"))) << "no reception number, no question";
}
