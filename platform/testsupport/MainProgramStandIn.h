#pragma once
// A stand-in for the main program's window on the message bus that keeps every message it gets,
// for the companions' hand-off tests.
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"

#include <cstdint>
#include <vector>

namespace qv::testsupport {

struct BusMessage {
    uint32_t msg;
    int64_t w, l;
};

// It answers as the main window does when it takes a hand-off; with a window, a sender's request
// to come forward comes to that window.
class MainProgramStandIn {
public:
    explicit MainProgramStandIn(const QString& caption, QWidget* window = nullptr)
        : endpoint_(window, QStringLiteral("TQVMainFrame"), caption)
    {
        endpoint_.OnMessage = [this](uint32_t m, int64_t w, int64_t l) {
            Got.push_back({m, w, l});
            return kHandOffTaken;
        };
    }
    bool Register() { return endpoint_.Register(); }

    std::vector<BusMessage> Got;

private:
    BusEndpoint endpoint_;
};

} // namespace qv::testsupport
