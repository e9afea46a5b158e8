#pragma once
// The simulation tests' way to the local test server's data files: the market-data client as the
// demo user's login leaves it, and a download connection into a data folder.
#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "platform/settings/Registry.h"
#include "testserver/harness/ClientAtServer.h"
#include "testserver/harness/TestServer.h"
#include "viewer/engine/DownloadDataFile.h"

namespace qv::sim::testdownload {

// A fresh settings record for the demo user with time-outs a loaded machine still meets (the main
// program's board requests in the hand-off cases), every balancer and receive server on loopback,
// the balancer's port in the settings store and a reception number.
inline void PointClientAtServer(const test::TestServer& server)
{
    Registry::currentUser().writeDword(QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\"), QStringLiteral("QVcomBalancerPort"),
                                       server.balancerPort());
    test::PatientSettingsRecord();
    RegInfo.UserId = server.demoLoginText();
    ResetRequestState();
    for (auto& b : BalancerAddresses)
        b = QStringLiteral("127.0.0.1");
    for (auto& a : ReceiveServerAddresses)
        a = QStringLiteral("127.0.0.1");
    DataServerPort = server.dataPort();
    ReceptNo = QStringLiteral("123456");
}

// A connection that downloads the server's files into `folder` as the client's user, without
// pausing between tries.
inline void SetUpServerDownload(viewer::TDownloadConnection& c, const test::TestServer& server, const QString& folder)
{
    c.DataFolder = folder;
    c.Wait = [](int) {};
    c.BalancerPort = server.balancerPort();
    c.DataPort = server.dataPort();
    c.UserId = RegInfo.UserId;
    c.ReceptNo = ReceptNo;
}

} // namespace qv::sim::testdownload
