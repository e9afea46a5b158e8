// The program entry: its own login dialog (login kind "2", program 106) or a reception number
// given as argument 1, against the local test server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "adviser/engine/AdviserSettings.h"
#include "adviser/tests/ui/AdviserTestApp.h"
#include "adviser/ui/AdviserStart.h"
#include "adviser/ui/QVAMainUnit.h"
#include "core/QVSockRequest.h"
#include "core/ui/AttestForm.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/Mouse.h"
#include "platform/threads/ReceiveThread.h"
#include "testserver/harness/TestServer.h"

using namespace qv;
using namespace qv::adv;

namespace {

class AdviserStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        adviserTestApp();
        server = std::make_unique<qv::test::TestServer>();
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        Registry& reg = Registry::currentUser();
        const QString main = QString::fromLatin1(kMainKey);
        reg.writeDword(main, QStringLiteral("QVcomLoginPort"), server->loginPort());
        reg.writeDword(main, QStringLiteral("QVcomBalancerPort"), server->balancerPort());
        reg.writeString(main, QStringLiteral("QVcomEchoHost"), QStringLiteral("127.0.0.1"));
        reg.writeDword(main, QStringLiteral("QVcomEchoPort"), server->httpPort());
        reg.writeDword(main, QStringLiteral("QVDataPort"), server->dataPort());
        reg.writeString(main, QStringLiteral("SL_Address"), QStringLiteral("127.0.0.1"));
        for (int i = 0; i < 4; ++i)
            reg.writeString(main, QStringLiteral("QV_Address%1").arg(i), QStringLiteral("127.0.0.1"));
        reg.writeString(main, QStringLiteral("St_Address0"), QStringLiteral("127.0.0.1"));
        ResetRequestState();
    }
    void TearDown() override { ASSERT_TRUE(ReceiveThread::WaitForAll(10000)); }

    // Answers the login dialog once it is up: the ID and password and OK, or Cancel.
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
            testsupport::Click(f->Edit1);
            QTest::keyClick(f->Edit1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(f->Edit1, server->demoUserId());
            testsupport::Click(f->Edit2);
            QTest::keyClick(f->Edit2, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(f->Edit2, server->demoPassword());
            testsupport::Click(f->ToolBtn1);
        });
        t->start();
    }
    static bool mainWindowShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TMainForm*>(w) && w->isVisible())
                return true;
        return false;
    }
    int runWatching(const QStringList& args, bool& shown)
    {
        TAdviserStartOptions o;
        o.programFolder = QString::fromLocal8Bit(qgetenv("QV_BIN_DIR"));
        o.runLoop = false;
        o.OnShown = [&](TMainForm* f) { shown = f->isVisible() && mainWindowShown(); };
        return RunQVAdviser(args, o);
    }

    std::unique_ptr<qv::test::TestServer> server;
    QString versionText;
};

} // namespace

TEST_F(AdviserStart, CancelledLoginEndsWithoutTheWindow)
{
    answerLogin(false);
    bool shown = false;
    EXPECT_EQ(runWatching({}, shown), 0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(versionText, QStringLiteral("Version 1.06"));
}

TEST_F(AdviserStart, OwnLoginGoesOutAsKindTwoProgram106)
{
    answerLogin(true);
    bool shown = false;
    EXPECT_EQ(runWatching({}, shown), 0);
    EXPECT_TRUE(shown);
    EXPECT_NE(ReceptNo, QStringLiteral("000000"));
    bool adviserLogin = false;
    for (const QByteArray& m : server->requestLog(QStringLiteral("login")))
        adviserLogin = adviserLogin || (m.mid(1, 2) == "I1" && m.mid(3, 1) == "2" && m.contains("106"));
    EXPECT_TRUE(adviserLogin);
}

TEST_F(AdviserStart, AReceptionNumberNeedsNoLogin)
{
    bool shown = false;
    EXPECT_EQ(runWatching({QStringLiteral("not a number")}, shown), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ReceptNo, QStringLiteral("not a number"));
    for (const QByteArray& m : server->requestLog(QStringLiteral("login")))
        EXPECT_NE(m.mid(1, 2), "I1");
}
