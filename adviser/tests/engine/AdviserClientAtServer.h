#pragma once
// The adviser's receive client pointed at a test server's data port with a session already
// made (reception number 123456), a test suite sharing one server with the client pointed at
// it before each test, and a trace sink that keeps the lines.
#include <QStringList>

#include <gtest/gtest.h>

#include "adviser/engine/QVASock.h"
#include "core/QVSockRequest.h"
#include "core/RegInfo.h"
#include "core/QVSockTrace.h"
#include "testserver/harness/TestServer.h"

namespace qv::adv {

inline void PointAdviserClientAt(const test::TestServer& server)
{
    ResetRequestState();
    ResetAdviserClient();
    for (auto& a : ReceiveServerAddresses)
        a.clear();
    ReceiveServerAddresses[0] = QStringLiteral("127.0.0.1");
    ReceiveServerAddress = QStringLiteral("127.0.0.1");
    DataServerPort = server.dataPort();
    ReceptNo = QStringLiteral("123456");
}

// One server for the suite (made after the suite's application); each test starts without
// faults, with the client pointed at it.
template <auto MakeApp>
class AdviserServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MakeApp();
        server = new test::TestServer;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        server->clearFaults();
        PointAdviserClientAt(*server);
    }

    static inline test::TestServer* server = nullptr;
};

class RecordingSink : public TraceSink {
public:
    QStringList log;
    bool TraceLogging() const override { return true; }
    void AppendLog(const QString& line, bool) override { log << line; }
    void AppendStatus(const QString&) override {}
    void ClearStatus() override {}
    void SetStatusLabel(int, const QString&) override {}
    void ShowImportantNotice() override {}
};

} // namespace qv::adv
