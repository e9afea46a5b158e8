// A chart a companion hands to the main program while its login dialog is up: kept, and asked for
// from the server once the login is done and the main window shows.
#include "chartscreens/ui/ChartView.h"

#include "core/protocol/QVSockRequest.h"
#include "core/ui/AttestForm.h"
#include "core/ui/HandOff.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/QuorvelStart.h"
#include "platform/ipc/Messages.h"
#include "platform/threads/ReceiveThread.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

TEST(HandedChartAtStart, AChartHandedDuringTheLoginIsAskedForOnceTheWindowShows)
{
    ensureApp();
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    pointClientAt(server);
    RegInfo.UserId.clear();
    // The start reads its settings: every data address at the server.
    Registry& reg = Registry::currentUser();
    for (int i = 0; i < 4; ++i)
        reg.writeString(kMainKey, QStringLiteral("QV_Address%1").arg(i), QStringLiteral("127.0.0.1"));
    reg.writeString(kMainKey, QStringLiteral("SL_Address"), QStringLiteral("127.0.0.1"));
    reg.writeDword(kMainKey, QStringLiteral("QVDataPort"), server.dataPort());
    reg.writeDword(kMainKey, QStringLiteral("DispMenuNo"), 0);
    QTemporaryDir folder;
    int reached = -1;
    TQuorvelStartHooks hooks;
    hooks.programFolder = folder.path();
    hooks.runLoop = false;
    hooks.screens = [](TQVMainFrame& f) { InstallChartView(f); };
    hooks.created = [&](TQVMainFrame&) {
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            auto* d = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || reached >= 0)
                return;
            poll->deleteLater();
            // A companion's hand-off, then the user's login.
            reached = SendShowChartToMain(MakeParam(1466, 1), MakeParam(2, 65535));
            QTest::keyClicks(d->Edit1, server.demoUserId());
            QTest::keyClicks(d->Edit2, server.demoPassword());
            QTest::mouseClick(d->ToolBtn1, Qt::LeftButton, {}, d->ToolBtn1->rect().center());
        });
        poll->start(20);
    };
    EXPECT_EQ(RunQuorvel({}, hooks), 0);
    EXPECT_EQ(reached, 1);
    auto asked = [&] {
        for (const QByteArray& r : server.requestLog(QStringLiteral("data")))
            if (r.contains("mode113\\code1466") && r.contains("ashi1+"))
                return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil(asked, 15000)) << server.requestLog(QStringLiteral("data")).join('\n').toStdString();
    ReceiveThread::WaitForAll(10000);
}

} // namespace
} // namespace qv
