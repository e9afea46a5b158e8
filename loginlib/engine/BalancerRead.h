#pragma once
// Reading a balancer's answer off its connection, for every client that asks a balancer: the
// login library and the programs that ask one themselves.

#include <QByteArray>

#include <functional>

namespace qv {
class TcpClient;
}

namespace qv::qvcom {

struct BalancerRead {
    QByteArray text;        // what came, at most the collector's bound
    bool headWhole = false; // the fixed head came whole (BalancerHeadWhole)
    int error = 0;          // nothing came: the socket error, 10060 when the wait ran out, 0 when closed
    bool stopped = false;   // `between` asked to stop
};

// Waits up to waitMs for the answer's head, however the peer splits it, then 50 ms more for what
// may follow it. A close or an error before the head is whole ends the read with the head cut.
// `between` (optional) runs between reads of at most 20 ms, for the caller's messages and stop
// request; false stops the read.
BalancerRead ReadBalancerAnswer(TcpClient& socket, int waitMs, const std::function<bool()>& between = {});

} // namespace qv::qvcom
