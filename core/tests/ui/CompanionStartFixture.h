#pragma once
// What the companion programs' start-up tests share: the local test server behind the login
// library, the login dialog answered with real keys and clicks once it shows, and the options
// that run the start-up without its message loop and note the main window's class once it is shown.
// A test's own fixture makes its QApplication first, then calls SetUp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "core/protocol/QVSockRequest.h"
#include "core/ui/AttestForm.h"
#include "core/ui/CompanionStart.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/Mouse.h"
#include "platform/threads/ReceiveThread.h"
#include "testserver/harness/TestServer.h"

namespace qv::test {

class CompanionStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<TestServer>();
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ResetRequestState();
    }
    void TearDown() override
    {
        answer.stop();
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    }

    // The login library's ports under the suite's key, the server addresses under `addressKey`.
    void pointLoginAt(const QString& addressKey)
    {
        Registry& reg = Registry::currentUser();
        const QString main = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\");
        reg.writeDword(main, QStringLiteral("QVcomLoginPort"), server->loginPort());
        reg.writeDword(main, QStringLiteral("QVcomBalancerPort"), server->balancerPort());
        reg.writeString(main, QStringLiteral("QVcomEchoHost"), QStringLiteral("127.0.0.1"));
        reg.writeDword(main, QStringLiteral("QVcomEchoPort"), server->httpPort());
        reg.writeDword(main, QStringLiteral("QVDataPort"), server->dataPort());
        reg.writeString(addressKey, QStringLiteral("SL_Address"), QStringLiteral("127.0.0.1"));
        for (int i = 0; i < 4; ++i)
            reg.writeString(addressKey, QStringLiteral("QV_Address%1").arg(i), QStringLiteral("127.0.0.1"));
        reg.writeString(addressKey, QStringLiteral("St_Address0"), QStringLiteral("127.0.0.1"));
    }

    // Once the login dialog is up and idle: the demo ID with the next of `passwords` and OK, for
    // each password in turn; then Cancel (noting whether OK was still enabled).
    void answerLogin(const QStringList& passwords)
    {
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, [this, passwords] {
            auto* f = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
            if (!f || !f->isVisible() || !f->ToolBtn2->isEnabled())
                return;
            versionText = f->VersionLabel->text();
            if (!loginFrame.isValid())
                loginFrame = f->frameGeometry();
            if (tries < passwords.size()) {
                if (!f->ToolBtn1->isEnabled())
                    return;
                testsupport::Click(f->Edit1);
                QTest::keyClick(f->Edit1, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(f->Edit1, server->demoUserId());
                testsupport::Click(f->Edit2);
                QTest::keyClick(f->Edit2, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(f->Edit2, passwords[tries++]);
                testsupport::Click(f->ToolBtn1);
                return;
            }
            answer.stop();
            okEnabledAtCancel = f->ToolBtn1->isEnabled();
            testsupport::Click(f->ToolBtn2);
        });
        answer.start();
    }

    // Cancelling the program's own login ends it without its window; the dialog showed `version`.
    template <class Run>
    void expectCancelledLoginEnds(Run run, const QString& version)
    {
        answerLogin({});
        EXPECT_EQ(run(QStringList{}, options()), 0);
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_EQ(versionText, version);
    }

    // The start-up without its message loop, QVcom from the build; notes the shown main window.
    TCompanionStartOptions options()
    {
        TCompanionStartOptions o;
        o.programFolder = QString::fromLocal8Bit(qgetenv("QV_BIN_DIR"));
        o.runLoop = false;
        o.OnShown = [this](QWidget* w) {
            shown = w->isVisible() ? w->metaObject()->className() : "";
            windowFrame = w->frameGeometry();
        };
        return o;
    }

    // The login requests the server saw with this kind and program number.
    bool loggedInAs(char kind, const QByteArray& program) const
    {
        for (const QByteArray& m : server->requestLog(QStringLiteral("login")))
            if (m.mid(1, 2) == "I1" && m.mid(3, 1) == QByteArray(1, kind) && m.contains(program))
                return true;
        return false;
    }
    bool anyLogin() const
    {
        for (const QByteArray& m : server->requestLog(QStringLiteral("login")))
            if (m.mid(1, 2) == "I1")
                return true;
        return false;
    }

    std::unique_ptr<TestServer> server;
    QTimer answer;
    int tries = 0;
    bool okEnabledAtCancel = true;
    QString versionText;
    QString shown; // the class of the main window shown (the window is gone after the run)
    // Where the login dialog first showed and where the main window then showed (frames).
    QRect loginFrame, windowFrame;
};

} // namespace qv::test
