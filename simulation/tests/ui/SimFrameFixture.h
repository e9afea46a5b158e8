#pragma once
// The fixture of QVSmlton's window tests: one local test server per suite, a fresh settings record
// pointed at it, the main window shown with the server date and the names in, and helpers that
// type a code, choose a box item with the keyboard and wait for a run to finish.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Mouse.h"
#include "platform/testsupport/OffscreenApp.h"
#include "platform/threads/ReceiveThread.h"
#include "simulation/tests/ServerDownload.h"
#include "simulation/tests/ui/SimTestApp.h"
#include "simulation/ui/QVMainFrame.h"
#include "simulation/ui/SimStart.h"
#include "testserver/harness/ServerSuite.h"
#include "viewer/engine/DownloadDataFile.h"

namespace qv::sim {

using qv::testsupport::Click;
using qv::testsupport::pumpUntil;

// The result grids scroll sideways: their fixed columns must show whole.
inline testsupport::LayoutCheckOptions ResultGridsLayout()
{
    testsupport::LayoutCheckOptions o;
    o.gridColumns.insert(QStringLiteral("IdxListGrid"), 4);
    o.gridColumns.insert(QStringLiteral("IdxOneGrid"), 3);
    o.gridColumns.insert(QStringLiteral("SimChartGrid"), 1);
    o.gridColumns.insert(QStringLiteral("ParaGrid"), 6);
    o.gridColumns.insert(QStringLiteral("SimResultGrid"), 2);
    return o;
}

struct Message {
    QString title;
    QStringList lines;
};

class SimFrameFixture : public test::ServerSuite<simTestApp> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerSuite::SetUp());
        Registry::currentUser().writeDword(QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\"),
                                           QStringLiteral("QVcomBalancerPort"), server->balancerPort());
        RegInfo = TRegInfo{};
        ResetRequestState();
        ReplyTables().ServerDate.clear();
        ReplyTables().CodeNameCount = 0;
        loadSettings();
        RegInfo.UserId = server->demoLoginText();
        DataServerPort = server->dataPort();
        ReceptNo = QStringLiteral("123456");
        testdownload::SetUpServerDownload(download, *server, data.path());
        download.TimeOut.fill(60000); // the server builds a ranking file on its first request
        open();
    }
    void TearDown() override
    {
        frame.reset();
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    }
    // The settings as a start reads them from the store, pointed at the test server.
    void loadSettings()
    {
        settings = TSimSettings{};
        LoadSimulationSettings(settings, Registry::currentUser());
        settings.LastJobNo = 0; // the optimiser's job
        settings.SocketTimeOut.fill(test::kPatientSocketTimeOutMs);
        settings.Balancers.fill(QStringLiteral("127.0.0.1"));
        settings.ReceiveServers.fill(QString());
        settings.ReceiveServers[0] = QStringLiteral("127.0.0.1");
        ApplyClientSettings(settings);
    }
    void open()
    {
        frame = std::make_unique<TQVMainFrame>(settings, data.path());
        frame->OnMessage = [this](const QString& t, const QStringList& l, int) { messages.push_back({t, l}); };
        frame->Download = [this](const QString& name) { return viewer::DownloadDataFile(download, name); };
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ASSERT_TRUE(pumpUntil(
            [this] { return !frame->DateImage->accessibleName().isEmpty() && ReplyTables().CodeNameCount > 0; },
            30000));
    }
    void typeCode(const QString& code)
    {
        Click(frame->ParaCodeEdit);
        QTest::keyClick(frame->ParaCodeEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(frame->ParaCodeEdit, Qt::Key_Delete);
        QTest::keyClicks(frame->ParaCodeEdit, code);
    }
    // Picks a combo-box item with the keyboard (Home, then Down as often as needed).
    void choose(QComboBox* box, int index)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int k = 0; k < index; ++k)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index);
    }
    bool runFinished(int ms = 120000)
    {
        return pumpUntil([this] { return frame->CanBtn->isEnabled() && !frame->MsgPanel->isVisible(); }, ms);
    }

    QTemporaryDir data;
    TSimSettings settings;
    viewer::TDownloadConnection download;
    std::unique_ptr<TQVMainFrame> frame;
    std::vector<Message> messages;
};

} // namespace qv::sim
