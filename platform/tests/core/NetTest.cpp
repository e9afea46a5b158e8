#include "TestApp.h"

#include "platform/net/HostLookup.h"
#include "platform/net/TcpClient.h"
#include "platform/net/WinsockError.h"
#include "platform/threads/MainThread.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace qv;

namespace {

// A plain listening socket on 127.0.0.1 with a free port.
struct Listener {
    int fd = -1;
    uint16_t port = 0;

    explicit Listener(int backlog = 8)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        EXPECT_EQ(::listen(fd, backlog), 0);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~Listener() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int accept() { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// Closes with a reset instead of the orderly FIN.
void resetClose(int fd)
{
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

uint16_t closedPort()
{
    Listener l;
    return l.port; // nobody listens there once l is gone
}

} // namespace

TEST(TcpClient, ConnectSendAndReadAcrossSegments)
{
    Listener server;
    TcpClient client;
    ASSERT_TRUE(client.connect(QStringLiteral("127.0.0.1"), server.port, 2000)) << client.lastError();
    EXPECT_EQ(client.peerAddress(), QStringLiteral("127.0.0.1"));
    const int peer = server.accept();
    ASSERT_GE(peer, 0);

    ASSERT_TRUE(client.sendAll(QByteArrayLiteral("Ready?")));
    char got[16] = {};
    ASSERT_EQ(::recv(peer, got, sizeof got, 0), 6);
    EXPECT_EQ(QByteArray(got, 6), QByteArrayLiteral("Ready?"));

    ASSERT_EQ(::send(peer, "ANS12", 5, 0), 5);
    char buf[64];
    QByteArray reply;
    ASSERT_EQ(client.readSome(buf, sizeof buf, 2000), 5);
    reply.append(buf, 5);
    // Nothing more yet: an immediate read says "would block", not closed.
    EXPECT_EQ(client.readSome(buf, sizeof buf, 0), -1);
    EXPECT_EQ(client.lastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(::send(peer, "END", 3, 0), 3);
    ::close(peer); // orderly close after the last segment
    std::int64_t n;
    while ((n = client.readSome(buf, sizeof buf, 2000)) > 0)
        reply.append(buf, int(n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(reply, QByteArrayLiteral("ANS12END"));
}

TEST(TcpClient, ErrorsCarryWinsockNumbers)
{
    // Refused: nobody listens on the port.
    {
        TcpClient c;
        EXPECT_FALSE(c.connect(QStringLiteral("127.0.0.1"), closedPort(), 2000));
        EXPECT_EQ(c.lastError(), WSAECONNREFUSED);
        EXPECT_FALSE(c.isConnected());
    }
    // Connect timed out: the listener's queue is full, so further handshakes go unanswered.
    {
        Listener full(0);
        std::vector<int> fillers;
        for (int i = 0; i < 4; ++i) {
            int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(full.port);
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            fillers.push_back(f);
        }
        ::usleep(50 * 1000);
        TcpClient c;
        EXPECT_FALSE(c.connect(QStringLiteral("127.0.0.1"), full.port, 300));
        EXPECT_EQ(c.lastError(), WSAETIMEDOUT);
        for (int f : fillers)
            ::close(f);
    }
    // Read timed out: connected, but the server stays silent.
    {
        Listener server;
        TcpClient c;
        ASSERT_TRUE(c.connect(QStringLiteral("127.0.0.1"), server.port, 2000));
        char buf[8];
        EXPECT_EQ(c.readSome(buf, sizeof buf, 100), -1);
        EXPECT_EQ(c.lastError(), WSAETIMEDOUT);
    }
    // Reset in the middle of a reply: the part already sent arrives, then 10054.
    {
        Listener server;
        TcpClient c;
        ASSERT_TRUE(c.connect(QStringLiteral("127.0.0.1"), server.port, 2000));
        const int peer = server.accept();
        ASSERT_EQ(::send(peer, "ANS", 3, 0), 3);
        char buf[8];
        ASSERT_EQ(c.readSome(buf, sizeof buf, 2000), 3);
        resetClose(peer);
        EXPECT_EQ(c.readSome(buf, sizeof buf, 2000), -1);
        EXPECT_EQ(c.lastError(), WSAECONNRESET);
        // Sending on the reset connection fails too, with a reset or aborted connection.
        EXPECT_FALSE(c.sendAll(QByteArrayLiteral("x")));
        EXPECT_EQ(c.lastError(), WSAECONNRESET);
    }
    // Unknown host name and calls without a connection.
    {
        TcpClient c;
        EXPECT_FALSE(c.connect(QStringLiteral("no-such-host.invalid"), 9200, 2000));
        EXPECT_TRUE(c.lastError() == WSAHOST_NOT_FOUND || c.lastError() == WSATRY_AGAIN) << c.lastError();
        EXPECT_FALSE(c.sendAll(QByteArrayLiteral("Ready?")));
        EXPECT_EQ(c.lastError(), WSAENOTCONN);
        char buf[4];
        EXPECT_EQ(c.readSome(buf, sizeof buf, 10), -1);
        EXPECT_EQ(c.lastError(), WSAENOTCONN);
    }
}

// A connection begun without waiting is the one connect() then finishes: one connection at the
// server, and what was sent on it before connect() arrives first.
TEST(TcpClient, ConnectFinishesTheConnectionBegunWithoutWaiting)
{
    const auto upSoon = [](TcpClient& c) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!c.connectedNow() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return c.isConnected();
    };
    // Begun, greeted while up, then finished: the same socket.
    {
        Listener server;
        TcpClient c;
        ASSERT_TRUE(c.beginConnect(QStringLiteral("127.0.0.1"), server.port));
        ASSERT_TRUE(upSoon(c));
        ASSERT_TRUE(c.sendAll("Ready?", 6, 0));
        ASSERT_TRUE(c.connect(QStringLiteral("127.0.0.1"), server.port, 2000)) << c.lastError();
        ASSERT_TRUE(c.sendAll(QByteArrayLiteral("-END-")));
        const int peer = server.accept();
        ASSERT_GE(peer, 0);
        QByteArray got;
        char buf[16];
        while (got.size() < 11) {
            const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
            ASSERT_GT(n, 0);
            got.append(buf, int(n));
        }
        EXPECT_EQ(got, QByteArrayLiteral("Ready?-END-"));
        // No second connection waits at the server.
        const int flags = ::fcntl(server.fd, F_GETFL);
        ::fcntl(server.fd, F_SETFL, flags | O_NONBLOCK);
        EXPECT_LT(server.accept(), 0);
        ::close(peer);
    }
    // A name needs a lookup, which may block: nothing is begun, and connect() does it all.
    {
        Listener server;
        TcpClient c;
        EXPECT_FALSE(c.beginConnect(QStringLiteral("localhost"), server.port));
        EXPECT_FALSE(c.isConnected());
        EXPECT_FALSE(c.connectedNow());
        EXPECT_TRUE(c.connect(QStringLiteral("localhost"), server.port, 2000)) << c.lastError();
    }
    // Refused: the begun connection never comes up, and connect() reports why.
    {
        TcpClient c;
        const uint16_t port = closedPort();
        if (c.beginConnect(QStringLiteral("127.0.0.1"), port)) {
            EXPECT_FALSE(c.connectedNow());
        }
        EXPECT_FALSE(c.connect(QStringLiteral("127.0.0.1"), port, 2000));
        EXPECT_EQ(c.lastError(), WSAECONNREFUSED);
    }
    // connect() to another port drops the begun connection and makes its own.
    {
        Listener first, second;
        TcpClient c;
        ASSERT_TRUE(c.beginConnect(QStringLiteral("127.0.0.1"), first.port));
        ASSERT_TRUE(c.connect(QStringLiteral("127.0.0.1"), second.port, 2000)) << c.lastError();
        ASSERT_TRUE(c.sendAll(QByteArrayLiteral("x")));
        const int dropped = first.accept();
        ASSERT_GE(dropped, 0);
        char buf[4];
        EXPECT_EQ(::recv(dropped, buf, sizeof buf, 0), 0);
        const int peer = second.accept();
        ASSERT_GE(peer, 0);
        EXPECT_EQ(::recv(peer, buf, sizeof buf, 0), 1);
        ::close(dropped);
        ::close(peer);
    }
}

// The receive buffer asked for holds on the socket, connected at once or begun first, and a
// large reply still comes whole through it; without an ask, or with one above the system's
// limit (which would be cut down), the system's buffer stays.
TEST(TcpClient, ReceiveBufferAskedForHoldsAndTheReplyComesWhole)
{
    constexpr int kReply = 3 << 20;
    QFile limitFile(QStringLiteral("/proc/sys/net/core/rmem_max"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const int limit = limitFile.readAll().trimmed().toInt();
    ASSERT_GT(limit, 4096);
    const int asked = std::min(1 << 20, limit);
    struct Case {
        const char* name;
        int asked;
        bool begun;
        bool holds;
    } const cases[] = {
        {"asked, connected at once", asked, false, true},
        {"asked, begun first", asked, true, true},
        {"the system's limit", limit, false, true},
        {"above the system's limit", limit + 1, false, false},
        {"not asked", 0, false, false},
    };
    int system = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t len = sizeof system;
        ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &system, &len), 0);
        ::close(fd);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener server;
        TcpClient c1;
        c1.setReceiveBuffer(c.asked);
        EXPECT_EQ(c1.receiveBuffer(), 0); // nothing open yet
        if (c.begun) {
            ASSERT_TRUE(c1.beginConnect(QStringLiteral("127.0.0.1"), server.port));
        }
        ASSERT_TRUE(c1.connect(QStringLiteral("127.0.0.1"), server.port, 2000)) << c1.lastError();
        if (c.holds) {
            EXPECT_GE(c1.receiveBuffer(), c.asked); // the system doubles it for its own keeping
        } else {
            EXPECT_EQ(c1.receiveBuffer(), system);
        }
        const int peer = server.accept();
        ASSERT_GE(peer, 0);
        QByteArray reply(kReply, Qt::Uninitialized);
        for (int i = 0; i < kReply; ++i)
            reply[i] = char(i * 7 + i / 251);
        std::thread sender([&] {
            for (qsizetype at = 0; at < reply.size();) {
                const ssize_t n = ::send(peer, reply.constData() + at, size_t(reply.size() - at), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += n;
            }
            ::shutdown(peer, SHUT_WR);
        });
        QByteArray got(kReply + 1, Qt::Uninitialized);
        qsizetype have = 0;
        for (;;) {
            const int64_t n = c1.readSome(got.data() + have, size_t(got.size() - have), 5000);
            if (n <= 0)
                break;
            have += n;
        }
        sender.join();
        ::close(peer);
        got.truncate(have);
        EXPECT_TRUE(got == reply) << have;
        c1.close();
        EXPECT_EQ(c1.receiveBuffer(), 0);
    }
}

// An answer is taken only when all of it has come and comes first; anything else (another
// answer, a part of it, nothing) stays for the reads, and nothing waits.
TEST(TcpClient, TakesAnAnswerOnlyWhenAllOfItCameFirst)
{
    TcpClient unconnected;
    EXPECT_FALSE(unconnected.takeIfThere("Ready!", 6));

    Listener server;
    TcpClient c;
    ASSERT_TRUE(c.connect(QStringLiteral("127.0.0.1"), server.port, 2000));
    const int peer = server.accept();
    ASSERT_GE(peer, 0);
    const auto takeWithin2s = [&c] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!c.takeIfThere("Ready!", 6))
            if (std::chrono::steady_clock::now() > until)
                return false;
        return true;
    };
    const auto rest = [&c] {
        char buf[64];
        const int64_t n = c.readSome(buf, sizeof buf, 2000);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    };
    char buf[8];

    EXPECT_FALSE(c.takeIfThere("Ready!", 6)); // nothing there: no wait
    EXPECT_EQ(c.readSome(buf, sizeof buf, 0), -1);

    ASSERT_EQ(::send(peer, "Error!", 6, 0), 6);
    EXPECT_FALSE(c.takeIfThere("Ready!", 6));
    EXPECT_EQ(rest(), QByteArrayLiteral("Error!"));

    ASSERT_EQ(::send(peer, "Rea", 3, 0), 3);
    EXPECT_FALSE(c.takeIfThere("Ready!", 6));
    ASSERT_EQ(::send(peer, "dy!ANS", 6, 0), 6);
    ASSERT_TRUE(takeWithin2s());
    EXPECT_EQ(rest(), QByteArrayLiteral("ANS")); // only the answer was taken

    EXPECT_FALSE(c.takeIfThere("Ready!", 0));
    EXPECT_FALSE(c.takeIfThere(QByteArray(65, 'x').constData(), 65));
    ::close(peer);
}

// A connected client waits for bytes inside its reads, but a send to a peer that takes nothing
// still ends at its time-out instead of waiting for room forever.
TEST(TcpClient, ReadsWaitForBytesAndSendsEndAtTheirTimeOut)
{
    Listener server;
    TcpClient c;
    ASSERT_TRUE(c.connect(QStringLiteral("127.0.0.1"), server.port, 2000));
    const int peer = server.accept();
    ASSERT_GE(peer, 0);
    // The bytes come while the read waits.
    std::thread answer([peer] {
        ::usleep(50 * 1000);
        ::send(peer, "ANS", 3, 0);
    });
    char buf[8];
    EXPECT_EQ(c.readSome(buf, sizeof buf, 5000), 3);
    answer.join();
    // The peer reads nothing: the socket's buffers fill and the send times out.
    const QByteArray big(64 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.sendAll(big, 200));
    EXPECT_EQ(c.lastError(), WSAETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Reads time out as before, and an immediate read still says "would block".
    EXPECT_EQ(c.readSome(buf, sizeof buf, 50), -1);
    EXPECT_EQ(c.lastError(), WSAETIMEDOUT);
    EXPECT_EQ(c.readSome(buf, sizeof buf, 0), -1);
    EXPECT_EQ(c.lastError(), WSAEWOULDBLOCK);
    ::close(peer);
}

TEST(TcpClient, PumpingWaitKeepsTimersAndHandOversRunning)
{
    test::app();
    Listener server;
    PumpingTcpClient client;
    ASSERT_TRUE(client.connect(QStringLiteral("127.0.0.1"), server.port, 2000));
    const int peer = server.accept();

    bool timerFired = false;
    QTimer::singleShot(20, [&] { timerFired = true; });
    bool handedOver = false;
    std::thread worker([&] { RunOnMainThread([&] { handedOver = true; }); });

    // A worker answers after the main thread has started waiting.
    std::thread answer([peer] {
        ::usleep(150 * 1000);
        ::send(peer, "OK", 2, 0);
    });
    char buf[8];
    EXPECT_EQ(client.readSome(buf, sizeof buf, 3000), 2);
    answer.join();
    worker.join();
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(handedOver);

    // A handler that closes the client during the wait ends the wait with "not connected".
    QTimer::singleShot(20, [&] { client.close(); });
    EXPECT_EQ(client.readSome(buf, sizeof buf, 3000), -1);
    EXPECT_EQ(client.lastError(), WSAENOTCONN);
    ::close(peer);
}

TEST(HostLookup, ResolvesNamesAndDottedTexts)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},   {" 10.1.2.3 ", "10.1.2.3"}, {"localhost", "127.0.0.1"}, {"", ""},
        {"no-such-host.invalid", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveHostAddress(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;

    for (const char* ok : {"0.0.0.0", "192.168.0.1", "255.255.255.255"})
        EXPECT_TRUE(IsDottedIPv4(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"", "127.1", "256.0.0.1", "1.2.3.4 ", "0x7f.0.0.1", "host", "1.2.3.4.5"})
        EXPECT_FALSE(IsDottedIPv4(QString::fromLatin1(bad))) << bad;
}
