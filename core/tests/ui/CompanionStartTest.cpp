// The companions' shared start-up with a stand-in program: which steps run in which order for a
// given argument 1, the login profile in force at the dialog, and what a cancelled login leaves.
#include "core/tests/ui/CompanionStartFixture.h"

#include "core/tests/SessionTestSetup.h"
#include "core/tests/ui/CoreWinTestApp.h"

#include <QStringList>
#include <QWidget>

using namespace qv;

namespace {

// Writes down its steps; the window is a plain one.
class TStandIn : public TCompanionRun {
public:
    // The list belongs to the fixture, so the "end" written by the destructor can still be read
    // once the object is gone.
    explicit TStandIn(QStringList& steps) : steps_(steps) { steps_ << QStringLiteral("create"); }
    ~TStandIn() override { steps_ << QStringLiteral("end"); }
    QWidget* MainWindow() override { return &window_; }
    void BeforeLogin() override { steps_ << QStringLiteral("before login"); }
    // The sign records whether ReceptNo was filled by the time this step ran: "logged in +" needs
    // a non-empty number.
    void LoggedIn() override { steps_ << QStringLiteral("logged in ") + (ReceptNo.isEmpty() ? u'-' : u'+'); }

private:
    QStringList& steps_;
    QWidget window_;
};

class CompanionStart : public test::CompanionStartTest {
protected:
    void SetUp() override
    {
        corewintest::ensureApp();
        CompanionStartTest::SetUp();
        // The stand-in loads no settings: the session globals point at the server.
        test::pointSessionAt(*server);
        ReceptNo.clear();
        program.Name = "standin";
        program.LockName = QStringLiteral("QVStandIn");
        program.Title = QStringLiteral("Stand-in");
        program.Login.emplace();
        program.Login->LoginKind = '2';
        program.Login->ProgramNo = 177;
        program.Login->VersionText = QStringLiteral("Version 1.77");
        // Noted before the object exists, so "args" precedes "create". The arguments are joined by
        // commas: 123456 and x give "args 123456,x", an empty list gives "args ".
        program.Create = [this](const QStringList& args, const QString&) {
            steps << QStringLiteral("args ") + args.join(u',');
            return std::make_unique<TStandIn>(steps);
        };
    }
    void TearDown() override
    {
        // The base waits for the receive threads first, so the shared login profile is reset only
        // after that wait.
        CompanionStartTest::TearDown();
        LoginProfile() = TLoginProfile{};
    }

    TCompanionStart program;
    QStringList steps;
};

} // namespace

TEST_F(CompanionStart, StepsForEachStart)
{
    struct Case {
        const char* name;
        QStringList args;
        bool loginAtStart;
        QStringList passwords; // empty: the dialog is cancelled
        QStringList steps;
        bool shown;
    };
    const QString pw = server->demoPassword();
    // Neighbouring rows isolate one condition: rows one and three differ only in the arguments,
    // two and three only in LoginAtStart, three and four only in the password.
    const std::vector<Case> cases = {
        {"a reception number: no dialog",
         {QStringLiteral("123456"), QStringLiteral("x")},
         true,
         {},
         {QStringLiteral("args 123456,x"), QStringLiteral("create"), QStringLiteral("end")},
         true},
        {"login asked for later: no dialog",
         {},
         false,
         {},
         {QStringLiteral("args "), QStringLiteral("create"), QStringLiteral("end")},
         true},
        {"cancelled login: no window",
         {},
         true,
         {},
         {QStringLiteral("args "), QStringLiteral("create"), QStringLiteral("before login"), QStringLiteral("end")},
         false},
        {"login",
         {},
         true,
         {pw},
         {QStringLiteral("args "), QStringLiteral("create"), QStringLiteral("before login"),
          QStringLiteral("logged in +"), QStringLiteral("end")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        shown.clear();
        // Index of the next password; left at 1, it would make the one-password row cancel instead
        // of logging in.
        tries = 0;
        versionText.clear();
        ReceptNo.clear();
        program.LoginAtStart = c.loginAtStart;
        // Started before the run because the timer has to answer the dialog while RunCompanion is
        // still executing.
        if (c.loginAtStart && c.args.isEmpty())
            answerLogin(c.passwords);
        EXPECT_EQ(RunCompanion(program, c.args, options()), 0);
        // Each answerLogin call adds another handler to the same timer. The cancelled row's
        // handler, with no passwords, would otherwise still fire in the login row and click
        // Cancel.
        answer.disconnect();
        answer.stop();
        // Compared after the return, so "end" also shows that the run object was destroyed inside
        // RunCompanion.
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(shown == QLatin1String("QWidget"), c.shown);
        // Only the timer's handler fills this text, so it stays empty in rows without a dialog.
        EXPECT_EQ(versionText, c.loginAtStart && c.args.isEmpty() ? QStringLiteral("Version 1.77") : QString());
        EXPECT_EQ(LoginProfile().ProgramNo, 177);
    }
    // Only the last row types a password, so the matching request comes from there.
    EXPECT_TRUE(loggedInAs('2', "177")) << server->requestLog(QStringLiteral("login")).join("|").toStdString();
}
