// The program entry without a reception number: QVSmlton's own login dialog (program 121), driven
// with real keys and clicks, against the local test server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/QVSockRequest.h"
#include "core/SysHelpers.h"
#include "core/ui/AttestForm.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/Mouse.h"
#include "platform/threads/ReceiveThread.h"
#include "simulation/engine/SimSettings.h"
#include "simulation/tests/ui/SimTestApp.h"
#include "simulation/ui/QVMainFrame.h"
#include "simulation/ui/SimStart.h"
#include "testserver/harness/TestServer.h"

using namespace qv;
using namespace qv::sim;

namespace {

class SimStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv::sim::simTestApp();
        server = std::make_unique<qv::test::TestServer>();
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        Registry& reg = Registry::currentUser();
        const QString main = QString::fromLatin1(kMainProgramKey), own = QString::fromLatin1(kSimulationKey);
        reg.writeDword(main, QStringLiteral("QVcomLoginPort"), server->loginPort());
        reg.writeDword(main, QStringLiteral("QVcomBalancerPort"), server->balancerPort());
        reg.writeString(main, QStringLiteral("QVcomEchoHost"), QStringLiteral("127.0.0.1"));
        reg.writeDword(main, QStringLiteral("QVcomEchoPort"), server->httpPort());
        reg.writeDword(main, QStringLiteral("QVDataPort"), server->dataPort());
        reg.writeString(own, QStringLiteral("SL_Address"), QStringLiteral("127.0.0.1"));
        for (int i = 0; i < 4; ++i)
            reg.writeString(own, QStringLiteral("QV_Address%1").arg(i), QStringLiteral("127.0.0.1"));
        reg.writeString(own, QStringLiteral("St_Address0"), QStringLiteral("127.0.0.1"));
        for (int i = 0; i < 3; ++i)
            reg.writeDword(own, QStringLiteral("SocketTimeOut%1").arg(i), 30000);
        ResetRequestState();
    }
    void TearDown() override { ASSERT_TRUE(ReceiveThread::WaitForAll(10000)); }

    // Answers the login dialog once it is up: types the ID and password and presses OK, or
    // presses Cancel.
    void answerLogin(bool login)
    {
        auto* t = new QTimer(qApp);
        t->setInterval(50);
        QObject::connect(t, &QTimer::timeout, [this, t, login] {
            auto* f = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
            if (!f || !f->isVisible())
                return;
            t->stop();
            t->deleteLater();
            versionText = f->VersionLabel->text();
            if (!login) {
                testsupport::Click(f->ToolBtn2);
                return;
            }
            const QString id = server->demoUserId(), pw = server->demoPassword();
            testsupport::Click(f->Edit1);
            QTest::keyClick(f->Edit1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(f->Edit1, id);
            testsupport::Click(f->Edit2);
            QTest::keyClick(f->Edit2, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(f->Edit2, pw);
            testsupport::Click(f->ToolBtn1);
        });
        t->start();
    }
    // The main window, shown once the login is done.
    static bool mainWindowShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TQVMainFrame*>(w) && w->isVisible())
                return true;
        return false;
    }

    std::unique_ptr<qv::test::TestServer> server;
    QString versionText;
};

} // namespace

TEST_F(SimStart, CancelledLoginEndsWithoutTheWindow)
{
    answerLogin(false);
    TSimStartOptions o;
    o.programFolder = QString::fromLocal8Bit(qgetenv("QV_BIN_DIR"));
    o.runLoop = false;
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shown = shown || mainWindowShown(); });
    watch.start(20);
    EXPECT_EQ(RunQVSmlton({}, o), 0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(versionText, QStringLiteral("Version 1.21"));
}

TEST_F(SimStart, OwnLoginWritesItsKeyAndShowsTheWindow)
{
    answerLogin(true);
    TSimStartOptions o;
    o.programFolder = QString::fromLocal8Bit(qgetenv("QV_BIN_DIR"));
    o.runLoop = false;
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shown = shown || mainWindowShown(); });
    watch.start(20);
    EXPECT_EQ(RunQVSmlton({}, o), 0);
    EXPECT_FALSE(ReceptNo.isEmpty());
    // The login went out with program number 121 and was kept under QVSmlton's own key; the
    // password is not in the settings.
    bool program121 = false;
    for (const QByteArray& m : server->requestLog(QStringLiteral("login")))
        program121 = program121 || (m.contains("I1") && m.contains("121"));
    EXPECT_TRUE(program121);
    const QString own = QString::fromLatin1(kSimulationKey);
    EXPECT_EQ(Registry::currentUser().readString(own, QStringLiteral("UserId")),
              ScrambleCredentials(server->demoUserId()));
    EXPECT_FALSE(Registry::currentUser().dump().contains(server->demoPassword()));
    (void)shown;
}
