#pragma once
// The login library's calls as C++ functions: every call builds its own TAddrSock, connects
// (two attempts, then the reachability test), talks, closes and writes its outputs and settings.
// Waits sleep 1 ms per turn and process the calling thread's events. The exports in
// loginlib/exports wrap these for C callers.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qv::qvcom {

using AttestCallback = void (*)(int32_t code, const char* text);

inline constexpr int kVersion = 112;

// Where the library connects. Stored under SOFTWARE\DWL\QUORVEL2\ so that tests (and a site
// with other ports) can point it elsewhere: QVcomLoginPort and QVcomBalancerPort (default 9999),
// QVcomEchoHost (the service's web host; this machine unless set, as every address of the suite)
// and QVcomEchoPort (default 80).
struct Endpoints {
    uint16_t loginPort = 9999;
    uint16_t balancerPort = 9999;
    QString echoHost = QStringLiteral("127.0.0.1");
    uint16_t echoPort = 80;
};
Endpoints ReadEndpoints();

int CheckLoginID(AttestCallback callback, char loginKind, int programNo, const QByteArray& loginServer,
                 const QByteArray& loginText, QByteArray& receptNo, int32_t& slAccessInterval, uint32_t& loginDownTick);

int SendLiveMessage(AttestCallback callback, char loginKind, const QByteArray& loginServer, const QByteArray& loginText,
                    QByteArray& receptNo, int32_t& slAccessInterval, uint32_t& loginDownTick, uint8_t& changed,
                    QByteArray& addressChangeBlock);

void SendCloseMessage(char loginKind, const QByteArray& loginServer, const QByteArray& loginText,
                      const QByteArray& receptNo);

// record: the caller's 1564-byte AttestAddressRecord.
int GetReceiveServerAddress(AttestCallback callback, uint8_t* record);
int WinSockAttestConnection(AttestCallback callback, uint8_t* record);

} // namespace qv::qvcom
