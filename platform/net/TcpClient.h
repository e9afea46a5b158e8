#pragma once
// Blocking TCP client (IPv4) with time-outs. Errors are Winsock numbers (WinsockError.h) read from
// lastError(). TcpClient waits without processing events: use it on worker threads.
// PumpingTcpClient waits in 1 ms steps and processes the thread's events between them, so timers,
// windows and hand-overs of the main thread keep running while it waits. An event handler that runs
// during such a wait must not destroy the client.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>

struct in_addr;

namespace qv {

class TcpClient {
public:
    enum class Wait { Block, PumpEvents };

    explicit TcpClient(Wait wait = Wait::Block);
    virtual ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Connects to host (dotted IPv4 or a name) within timeoutMs (< 0: no limit).
    // False with lastError() 10061 refused, 10060 timed out, 11001 host not found, ...
    // After beginConnect to the same host and port it finishes that connection.
    bool connect(const QString& host, uint16_t port, int timeoutMs);
    // Starts connecting to a dotted IPv4 host without waiting, so that the handshake runs while
    // the caller does other work; connect() then finishes it. False (nothing started) for a name,
    // which needs a lookup that may block, or when the connection cannot start.
    bool beginConnect(const QString& host, uint16_t port);
    // After beginConnect: true when the connection is up already (without waiting).
    bool connectedNow();

    // Sends every byte, waiting up to timeoutMs in all for the socket to take them.
    bool sendAll(const char* data, std::size_t size, int timeoutMs = 5000);
    bool sendAll(const QByteArray& data, int timeoutMs = 5000);

    // Reads what has arrived, up to max bytes, waiting up to timeoutMs for the first byte.
    // Returns the byte count; 0 when the peer closed the connection; -1 on an error or time-out
    // (lastError() 10060 after the wait, 10035 when timeoutMs is 0 and nothing is there,
    // 10054 reset by the peer, 10057 not connected).
    std::int64_t readSome(char* buffer, std::size_t max, int timeoutMs);
    // Waits up to limit for something to read (bytes, the peer's close or an error) without
    // taking it and without processing events. True when there is.
    bool waitReadable(std::chrono::microseconds limit);
    // Reads these size bytes (at most 64) when they are there already and come first; else
    // takes nothing, so that whatever came stays for readSome. Never waits.
    bool takeIfThere(const char* bytes, std::size_t size);

    // The receive buffer the next connection asks for, in bytes (0, or more than the system
    // allows: the system's, which grows as the reads go). Set before connecting: the handshake
    // offers the window it allows. A reply that fits the window comes in the sender's own writes;
    // with a small one, each read's window update makes the reader's thread push the next part.
    void setReceiveBuffer(int bytes) { m_receiveBuffer = bytes > 0 ? bytes : 0; }
    // The largest receive buffer a socket may ask for (0 when unknown); a larger ask is not made.
    static int receiveBufferLimit();
    // The open socket's receive buffer as the system holds it (0 when none is open).
    int receiveBuffer() const;

    // Closes the connection (nothing happens when none is open).
    void close();

    bool isConnected() const { return m_fd >= 0 && m_connected; }
    int lastError() const { return m_lastError; }
    QString peerAddress() const { return m_peer; }

private:
    // 1 ready, 0 time-out, -1 error (m_lastError set).
    int waitFor(short events, int timeoutMs);
    void markConnected();
    // The socket's read time-out in ms (< 0: none), set only when it changes.
    bool setReadTimeout(int ms);
    // A new socket connecting to addr (connected at once, or under way); false with the error.
    bool startConnect(const in_addr& addr, uint16_t port);
    bool fail(int code);

    Wait m_wait;
    int m_fd = -1;
    bool m_connected = false;
    bool m_blocking = false;  // reads block (sends never do)
    int m_readTimeoutMs = -2; // the socket's read time-out as last set (-1 none; -2 not set)
    int m_lastError = 0;
    int m_receiveBuffer = 0;
    // What beginConnect started, for the connect() that finishes it.
    QString m_begunHost;
    uint16_t m_begunPort = 0;
    QString m_peer;
};

class PumpingTcpClient : public TcpClient {
public:
    PumpingTcpClient() : TcpClient(Wait::PumpEvents) {}
};

} // namespace qv
