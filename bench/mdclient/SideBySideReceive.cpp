// A 65,000-tick reply (about 1.9 MB) from the request to the data-ready message, against a plain
// socket reading the same reply bytes from the same peer, in one run. Prints the median ratio of
// the repeats. The plain socket asks for the receive buffer the client's connection asks for, so
// that the ratio is the client's own cost and not a difference in the sockets' windows. Both
// sides are warmed up before the timing, and within each repeat they take turns at going first.
//
// The reply bytes are taken from the local test server once, before the timing; a small peer
// then answers both sides from memory. Building 65,000 tick records on the server takes several
// times the transfer itself, and it would sit in both times alike and hide the client's own
// cost.
#include "bench/ResultLine.h"
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "core/protocol/QVSockChart.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "platform/ipc/Messages.h"
#include "platform/net/TcpClient.h"
#include "platform/sys/TickCount.h"
#include "platform/threads/MainThread.h"
#include "testserver/harness/TestServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qv;

class Window : public QObject, public MessageTarget {
public:
    int results = 0;
    int last = -1;
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t, std::intptr_t lp) override
    {
        if (msg == WM_QV_DATAREADY) {
            ++results;
            last = static_cast<int>(lp);
        }
        return 0;
    }
};

class BenchHost : public MarketDataHost {
public:
    std::unique_ptr<TRirarDraw> engine = std::make_unique<TRirarDraw>();
    ChartEngineTarget<TRirarDraw> target{*engine};
    ChartReplyTarget* ChartTarget(WindowHandle) override { return &target; }
};

// The same exchange over a bare socket: "Ready?", "Ready!", the request, the whole frame.
int64_t plainSocket(int port, const QByteArray& request, std::vector<char>& buf, int receiveBuffer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const int one = 1; // as the client's connection
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int64_t got = 0;
    (void)!::send(fd, "Ready?", 6, 0);
    while (got < 6) {
        const ssize_t n = ::recv(fd, buf.data() + got, buf.size() - static_cast<size_t>(got), 0);
        if (n <= 0)
            break;
        got += n;
    }
    (void)!::send(fd, request.constData(), static_cast<size_t>(request.size()), 0);
    got = 0;
    for (;;) {
        const ssize_t n =
            ::recv(fd, buf.data() + got, std::min<size_t>(buf.size() - static_cast<size_t>(got), 1 << 18), 0);
        if (n <= 0)
            break;
        got += n;
        if (FrameWhole(buf.data(), got))
            break;
    }
    ::close(fd);
    return got;
}

// Answers "Ready?" with "Ready!" and a request (up to "-END-") with the stored reply, one
// connection at a time, on a free loopback port.
class ReplayPeer {
public:
    explicit ReplayPeer(QByteArray reply) : m_reply(std::move(reply))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ReplayPeer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR); // wakes the accept
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }

private:
    void run()
    {
        while (!m_stop) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            serve(fd);
            ::close(fd);
        }
    }
    static bool sendAll(int fd, const char* p, size_t n)
    {
        while (n > 0) {
            const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0)
                return false;
            p += k;
            n -= static_cast<size_t>(k);
        }
        return true;
    }
    void serve(int fd)
    {
        std::string in;
        char b[512];
        bool ready = false;
        for (;;) {
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0)
                return;
            in.append(b, static_cast<size_t>(n));
            if (!ready && in.size() >= 6) {
                if (in.compare(0, 6, "Ready?") != 0 || !sendAll(fd, "Ready!", 6))
                    return;
                in.erase(0, 6);
                ready = true;
            }
            if (ready && in.find("-END-") != std::string::npos)
                break;
        }
        sendAll(fd, m_reply.constData(), static_cast<size_t>(m_reply.size()));
    }

    QByteArray m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    static int qargc = 1;
    static char name[] = "qv_bench_side_by_side_receive";
    static char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    test::TestServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    ResetReplyTables(ReplyTables());
    ResetRequestState();
    ReceptNo = QStringLiteral("123456");
    ReceiveServerAddress = QStringLiteral("127.0.0.1");
    RegInfo.SocketTimeOut[2] = 10000;
    BenchHost host;
    SetMarketDataHost(&host);
    Window window;
    const WindowHandle handle = WindowHandles::registerWindow(&window);
    const int ticks = 65000;
    server.fault(QStringLiteral("data mode=110 oversize=%1").arg(500 + 29 * ticks + 20 - 1));

    const auto request = [&] {
        LastLiveTick = LastAttestTick = GetTickCount(); // no keep-alive, no address refresh
        EngineState(*host.engine).TickRecordCount() = 0;
        const int before = window.results;
        RequestServerData(TRecvMode::QuoteTicks, 0, 1, 0, QStringLiteral("7203"), handle);
        // The main thread waits in its event loop, as the program does.
        while (window.results == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return window.last;
    };
    const QByteArray text = BuildRequestText(TRecvMode::QuoteTicks, QStringLiteral("72031"),
                                             QStringLiteral("0")); // as the request sends it
    std::vector<char> buf(4 << 20);
    // What the client's data connection asks for (TcpClient makes no ask over the system's limit).
    int receiveBuffer = ReplyReceiveBuffer(GetRecvBufferSize(handle, TRecvMode::QuoteTicks, 0, 0));
    if (receiveBuffer > TcpClient::receiveBufferLimit())
        receiveBuffer = 0;
    const int64_t got = plainSocket(server.dataPort(), text, buf, receiveBuffer);
    if (got <= 0) {
        std::fprintf(stderr, "no reply from the test server\n");
        return 1;
    }
    ReplayPeer peer(QByteArray(buf.data(), static_cast<qsizetype>(got)));
    if (peer.port() == 0) {
        std::fprintf(stderr, "no port for the peer\n");
        return 1;
    }
    DataServerPort = static_cast<uint16_t>(peer.port());
    int64_t bytes = 0;
    bool failed = false;
    const auto timeOurs = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        failed = failed || request() != 0;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    const auto timePlain = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        bytes = plainSocket(peer.port(), text, buf, receiveBuffer);
        failed = failed || bytes != got;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    // Both sides warmed up first (buffers, arrays, pool threads, the peer's pages), untimed.
    timeOurs();
    timePlain();
    std::vector<double> ratios;
    double ours = 0, plain = 0;
    for (int r = 0; r < repeats && !failed; ++r) {
        // Each side's best of three, the sides taking turns and each going first as often.
        ours = plain = 1e30;
        for (int i = 0; i < 3; ++i) {
            if ((r + i) % 2 == 0) {
                ours = std::min(ours, timeOurs());
                plain = std::min(plain, timePlain());
            } else {
                plain = std::min(plain, timePlain());
                ours = std::min(ours, timeOurs());
            }
        }
        ratios.push_back(ours / plain);
    }
    if (failed) {
        std::fprintf(stderr, "request failed, or the plain read got other bytes\n");
        return 1;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "receive, 65,000 ticks (%lld bytes, %d stored) request to data-ready / plain socket: %.2fx median "
        "(%.2f on top), %.2fx worst  (last %.2f ms / %.2f ms; receive buffer asked %d)\n",
        static_cast<long long>(bytes), host.engine->TickRecordCount(), ratios[ratios.size() / 2],
        ratios[ratios.size() / 2] - 1, ratios.back(), ours * 1e3, plain * 1e3, receiveBuffer);
    qvbench::ResultLine("receive")
        .add("median", ratios[ratios.size() / 2])
        .add("ours_ms", ours * 1e3)
        .add("ref_ms", plain * 1e3)
        .print();
    SetMarketDataHost(nullptr);
    return 0;
}
