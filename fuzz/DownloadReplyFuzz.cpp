// Feeds arbitrary bytes as the data server's reply to the download client of XKViewer and
// QVSmlton (a named file, mode 87): a server on a loopback port of this process answers
// "Ready!" and the request with the bytes, in writes of the sizes the input picks, then closes.
// A whole reply is stored as the frame's payload; any other ends with a result code and leaves
// the file that was there as it was.
//
// Input: byte 0: bit 0 sends the bytes in place of "Ready!" as well, bits 1-3 the write size,
// bits 4-7 the reply limit. The rest is what the server sends.
#include "core/protocol/QVSockProtocol.h"
#include "fuzz/FuzzFiles.h"
#include "viewer/engine/DownloadDataFile.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

using namespace qv;

namespace {

// One connection at a time: the test hands the script over, the server plays it and says when
// the connection is over.
class LoopbackServer {
public:
    LoopbackServer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fuzz::check(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 8) == 0,
                    "cannot listen on loopback");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        std::thread([this] { run(); }).detach();
    }
    uint16_t port() const { return port_; }

    void play(const QByteArray& bytes, bool raw, int chunk)
    {
        std::lock_guard<std::mutex> lock(m_);
        bytes_ = bytes;
        raw_ = raw;
        chunk_ = chunk;
        done_ = false;
    }
    // Waits until the connection of the last play is closed (none came: returns at once).
    void awaitDone(bool connected)
    {
        std::unique_lock<std::mutex> lock(m_);
        if (connected)
            cv_.wait(lock, [this] { return done_; });
    }

private:
    static bool readUntil(int fd, const QByteArray& word)
    {
        QByteArray got;
        char buf[512];
        while (!got.contains(word)) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            got.append(buf, n);
        }
        return true;
    }
    static void sendAll(int fd, const char* p, qsizetype n)
    {
        while (n > 0) {
            const ssize_t s = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
            if (s <= 0)
                return;
            p += s;
            n -= s;
        }
    }

    void run()
    {
        for (;;) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            QByteArray bytes;
            bool raw = false;
            int chunk = 1;
            {
                std::lock_guard<std::mutex> lock(m_);
                bytes = bytes_;
                raw = raw_;
                chunk = chunk_;
            }
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            bool go = readUntil(fd, "Ready?");
            if (go && !raw) {
                sendAll(fd, "Ready!", 6);
                go = readUntil(fd, "-END-");
            }
            if (go)
                for (qsizetype at = 0; at < bytes.size(); at += chunk)
                    sendAll(fd, bytes.constData() + at, std::min<qsizetype>(chunk, bytes.size() - at));
            ::shutdown(fd, SHUT_WR);
            char sink[512];
            while (::recv(fd, sink, sizeof sink, 0) > 0) {}
            ::close(fd);
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
            cv_.notify_all();
        }
    }

    int listen_ = -1;
    uint16_t port_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    QByteArray bytes_;
    bool raw_ = false;
    int chunk_ = 1;
    bool done_ = true;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static LoopbackServer server;
    static viewer::TDownloadConnection c;
    c.DataFolder = fuzz::workDir();
    c.ReceiveServer = QStringLiteral("127.0.0.1");
    c.DataPort = server.port();
    c.TimeOut = {10000, 10000, 10000};
    c.Stop = false;

    const uint8_t pick = data[0];
    const bool raw = (pick & 1) != 0;
    const int chunk = 1 << ((pick >> 1) & 7) * 2; // 1, 4, ... 16384 bytes a write
    c.MaxReply = (pick >> 4) == 15 ? viewer::kReplyBufferBytes : 20 + (pick >> 4) * 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const QString path = fuzz::workFile(QStringLiteral("FUZZ.DAT"));
    const QByteArray before("the file that was there");
    fuzz::writeBytes(path, before);
    server.play(bytes, raw, chunk);
    const int result = viewer::GetSockData(c, 87, QStringLiteral("FUZZ.DAT"));
    server.awaitDone(true);
    const QByteArray after = fuzz::readBytes(path);
    if (result != 0) {
        fuzz::check(after == before, "a failed download leaves the file as it was");
        fuzz::check(result == 9 || result == 13 || result == 105 || result >= 10000, "a failure's result code");
        return 0;
    }
    // The stored payload lies between a head and a tail of 10 bytes each.
    fuzz::check(after.size() + 20 <= qsizetype(c.MaxReply), "no more than the reply limit");
    if (!raw) {
        // Behind the blanks of "Ready!" that may come in front of it.
        const qsizetype head = qsizetype(FrameStart(bytes.constData(), bytes.size()));
        fuzz::check(head >= 0, "a reply with its head");
        fuzz::check(bytes.mid(head + 10, after.size()) == after, "the payload as sent");
        // Its tail whole: where the server closed, never one the close cut short.
        const QByteArray frame = bytes.mid(head, after.size() + 20);
        const bool closedAfter = head + frame.size() == bytes.size();
        fuzz::check(FrameWhole(frame.constData(), frame.size(), closedAfter), "a reply with its tail");
    }
    return 0;
}
