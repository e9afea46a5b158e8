// The program entry against the local test server: without a reception number QVSmlton's own
// login dialog (program 121), driven with real keys and clicks; with one, the session joined without
// its login, and a refused keep-alive's error box.
#include "core/tests/ui/CompanionStartFixture.h"

#include "core/system/SysHelpers.h"
#include "simulation/engine/SimSettings.h"
#include "simulation/tests/ui/SimTestApp.h"
#include "simulation/ui/QVMainFrame.h"
#include "simulation/ui/SimStart.h"

#include "core/protocol/QVSockTables.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/QVInfo.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/HandOffIntruder.h"
#include "platform/testsupport/OffscreenApp.h"
#include "testserver/harness/ProgramRun.h"

#include <QGuiApplication>
#include <QElapsedTimer>

using namespace qv;
using namespace qv::sim;

namespace {

class SimStart : public test::CompanionStartTest {
protected:
    void SetUp() override
    {
        simTestApp();
        CompanionStartTest::SetUp();
        pointLoginAt(QString::fromLatin1(kSimulationKey));
        for (int i = 0; i < 3; ++i)
            Registry::currentUser().writeDword(QString::fromLatin1(kSimulationKey),
                                               QStringLiteral("SocketTimeOut%1").arg(i), test::kPatientSocketTimeOutMs);
    }
};

// Two monitors, the window last left on the second one.
class SimStartOnTwoMonitors : public SimStart {
protected:
    void SetUp() override
    {
        testsupport::UseOffscreenScreens(testsupport::TwoMonitors());
        SimStart::SetUp();
    }
};

} // namespace

// Started alone with its window kept on the second monitor: the login opens on that monitor too.
TEST_F(SimStartOnTwoMonitors, TheLoginOpensOnTheMonitorOfTheRestoredWindow)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    InstallWindowPlacement();
    TSimSettings kept;
    LoadSimulationSettings(kept, Registry::currentUser());
    const QRect right = testsupport::TwoMonitors()[1];
    // As the window's close keeps its place.
    kept.FullScreen = kept.Maximized = false;
    kept.Left = right.left() + 200;
    kept.Top = 100;
    kept.Width = 900;
    kept.Height = 650;
    ASSERT_TRUE(SaveSimulationSettings(kept, Registry::currentUser()));
    answerLogin({server->demoPassword()});
    EXPECT_EQ(RunQVSmlton({}, options()), 0);
    ASSERT_EQ(shown, sim::TQVMainFrame::staticMetaObject.className());
    ASSERT_TRUE(right.contains(windowFrame.center())) << windowFrame.x() << "," << windowFrame.y();
    EXPECT_EQ(testsupport::OffWindowScreen(QStringLiteral("login"), loginFrame, windowFrame).join(u'\n').toStdString(),
              "");
}

TEST_F(SimStart, CancelledLoginEndsWithoutTheWindow)
{
    expectCancelledLoginEnds(RunQVSmlton, QStringLiteral("Version 1.21"));
}

TEST_F(SimStart, OwnLoginWritesItsKeyAndShowsTheWindow)
{
    answerLogin({server->demoPassword()});
    EXPECT_EQ(RunQVSmlton({}, options()), 0);
    EXPECT_EQ(shown, sim::TQVMainFrame::staticMetaObject.className());
    EXPECT_FALSE(ReceptNo.isEmpty());
    // The login went out with program number 121 and was kept under QVSmlton's own key; the
    // password is not in the settings.
    EXPECT_TRUE(loggedInAs('1', "121"));
    const QString own = QString::fromLatin1(kSimulationKey);
    EXPECT_EQ(Registry::currentUser().readString(own, QStringLiteral("UserId")),
              ScrambleCredentials(server->demoUserId()));
    EXPECT_FALSE(Registry::currentUser().dump().contains(server->demoPassword()));
}


// Started with the session's login handed to it but on a session the server does not know: the
// keep-alive is refused, and the error box says so and closes with a click on its close mark; the
// window then goes on.
TEST_F(SimStart, ARefusedKeepAlivesBoxClosesByItsCloseMark)
{
    ReplyTables().ServerDate.clear(); // the start asks the servers again (after an earlier case of this program)
    ReplyTables().CodeNameCount = 0;
    ASSERT_TRUE(testsupport::HandToThisProcess(server->demoLoginText().trimmed().toLatin1())->IsValid());
    QStringList boxes;
    bool closed = false, windowAfter = false, looping = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* f = qobject_cast<TInfoForm*>(QApplication::activeModalWidget())) {
            boxes << f->TitleLabel()->text() + u'/' + f->Label1()->text();
            QTest::mouseClick(f->CloseMark(), Qt::LeftButton, {}, f->CloseMark()->rect().center());
            closed = !QApplication::activeModalWidget();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<sim::TQVMainFrame*>(w); looping && frame && frame->isVisible()) {
                windowAfter = !boxes.isEmpty();
                frame->close();
            }
    });
    poll.start(50);
    auto o = options();
    o.runLoop = true;
    o.OnShown = [&](QWidget*) { looping = true; }; // the message loop comes next
    EXPECT_EQ(RunQVSmlton({QStringLiteral("999999")}, o), 0);
    EXPECT_EQ(boxes, QStringList{
                         QStringLiteral("認証エラー/多重ログイン、もしくは認証に失敗した為データの取得ができません.")});
    EXPECT_TRUE(closed);
    EXPECT_TRUE(windowAfter);
}

// Started by hand with a reception number and no login handed, as the other companions it joins
// the session without its login: no keep-alive of its own (the session's starter keeps it alive),
// no error box, and its first requests (the stock names, the server date) are answered on the
// session.
TEST_F(SimStart, WithAReceptionNumberAndNoLoginItJoinsTheSession)
{
    const QString recept = test::LoginReceptNo(*server);
    ASSERT_EQ(recept.size(), 6);
    ReplyTables().ServerDate.clear(); // the start asks the servers again (after an earlier case of this program)
    ReplyTables().CodeNameCount = 0;
    // A new user: no login of QVSmlton's own either.
    Registry::currentUser().deleteValue(QString::fromLatin1(kSimulationKey), QStringLiteral("UserId"));
    QStringList boxes;
    bool answered = false, looping = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* f = qobject_cast<TInfoForm*>(QApplication::activeModalWidget())) {
            boxes << f->TitleLabel()->text() + u'/' + f->Label1()->text();
            QTest::mouseClick(f->CloseMark(), Qt::LeftButton, {}, f->CloseMark()->rect().center());
            return;
        }
        answered = !ReplyTables().ServerDate.isEmpty() && ReplyTables().CodeNameCount > 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<sim::TQVMainFrame*>(w);
                looping && frame && frame->isVisible() && (answered || clock.elapsed() > 60000))
                frame->close();
    });
    poll.start(50);
    auto o = options();
    o.runLoop = true;
    o.OnShown = [&](QWidget*) { looping = true; }; // the message loop comes next
    EXPECT_EQ(RunQVSmlton({recept}, o), 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(answered) << "the names and the server date came on the session";
    for (const QByteArray& m : server->requestLog(QStringLiteral("login")))
        EXPECT_NE(m.mid(1, 2), "L1") << "no keep-alive without the login";
}
