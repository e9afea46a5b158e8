#pragma once
// Points the main program's session settings and server addresses at a running qvtestserver:
// its login, balancer, echo and data ports, with every address on 127.0.0.1.
#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "platform/settings/Registry.h"
#include "testserver/harness/TestServer.h"

namespace qv::test {

inline void pointSessionAt(const TestServer& server)
{
    Registry& reg = Registry::currentUser();
    reg.writeDword(kMainKey, "QVcomLoginPort", server.loginPort());
    reg.writeDword(kMainKey, "QVcomBalancerPort", server.balancerPort());
    reg.writeString(kMainKey, "QVcomEchoHost", "127.0.0.1");
    reg.writeDword(kMainKey, "QVcomEchoPort", server.httpPort());
    RegInfo = TRegInfo{};
    ResetRequestState();
    LoginServerAddress = QStringLiteral("127.0.0.1");
    for (auto& b : BalancerAddresses)
        b = QStringLiteral("127.0.0.1");
    DataServerPort = server.dataPort();
}

} // namespace qv::test
