#pragma once
// The adviser's receive client pointed at a test server's data port with a session already
// made (reception number 123456), a test suite sharing one server with the client pointed at
// it before each test, and a trace sink that keeps the lines.
#include "adviser/engine/QVASock.h"
#include "testserver/harness/ClientAtServer.h"
#include "testserver/harness/ServerSuite.h"

namespace qv::adv {

inline void PointAdviserClientAt(const test::TestServer& server)
{
    test::PointClientAt(server);
    ResetAdviserClient();
    ReceiveServerAddress = QStringLiteral("127.0.0.1");
}

// The shared suite with the adviser's client pointed at the server before each test.
template <auto MakeApp>
class AdviserServerSuite : public test::ServerSuite<MakeApp> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(test::ServerSuite<MakeApp>::SetUp());
        PointAdviserClientAt(*this->server);
    }
};

using RecordingSink = test::TraceLines;

} // namespace qv::adv
