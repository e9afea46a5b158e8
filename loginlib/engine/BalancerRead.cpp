/*
 * Collects a balancer's answer in two stages: until its head is whole or the wait ends, then for a
 * short fixed time to pick up what follows. Both stages add to one collector, which judges the
 * head and bounds the text. The second stage runs only when the first ended with a whole head.
 */
#include "loginlib/engine/BalancerRead.h"

#include "loginlib/engine/QVcomProtocol.h"
#include "platform/net/TcpClient.h"
#include "platform/sys/TickCount.h"

#include <algorithm>

namespace qv::qvcom {

namespace {
constexpr int kTimedOut = 10060;
constexpr int kWouldBlock = 10035;
constexpr uint32_t kMoreMs = 50;
} // namespace

BalancerRead ReadBalancerAnswer(TcpClient& socket, int waitMs, const std::function<bool()>& between)
{
    BalancerRead r;
    BalancerAnswerCollector answer;
    char buf[2048];
    bool ended = false; // closed, failed or stopped: nothing more is read
    const uint32_t start = GetTickCount();
    while (!answer.headWhole()) {
        if (between && !between()) {
            r.stopped = true;
            ended = true;
            break;
        }
        const uint32_t spent = TickElapsed(start, GetTickCount());
        // A negative wait counts as 0. A head cut by the timeout leaves error at 0, so callers
        // must look at headWhole.
        if (spent >= uint32_t(std::max(waitMs, 0))) {
            if (answer.text().isEmpty())
                r.error = kTimedOut;
            break;
        }
        const int left = int(uint32_t(waitMs) - spent);
        // Slices of 20 ms let `between` run often; a slice that ends with one of the two timeout
        // codes lets the loop go on.
        const int64_t n = socket.readSome(buf, sizeof buf, between ? std::min(left, 20) : left);
        if (n > 0) {
            answer.add(buf, qsizetype(n));
            continue;
        }
        ended = true;
        if (n < 0) {
            const int e = socket.lastError();
            if (e == kTimedOut || e == kWouldBlock) {
                ended = false;
                continue;
            }
            if (answer.text().isEmpty())
                r.error = e;
        }
        break;
    }
    if (answer.headWhole() && !ended) {
        const uint32_t more = GetTickCount();
        for (;;) {
            const uint32_t spent = TickElapsed(more, GetTickCount());
            // The 50 ms cover all further reads together: after 30 ms the next may wait 20.
            if (spent >= kMoreMs || !answer.wantsMore())
                break;
            const int64_t n = socket.readSome(buf, sizeof buf, int(kMoreMs - spent));
            if (n <= 0)
                break;
            answer.add(buf, qsizetype(n));
        }
    }
    r.text = answer.text();
    r.headWhole = answer.headWhole();
    return r;
}

} // namespace qv::qvcom
