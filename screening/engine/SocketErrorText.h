#pragma once
// The socket error texts of the synchronous clients (the screening programs, the viewer's
// named-file download and the companions that report their errors).

#include <QString>

namespace qv {

// 8-13, 90, 91, 97-99: the synchronous unit's own texts; 100-106, 109, 255 and the Winsock codes
// 10053, 10054, 10060, 10061, 10065 as the receive client words them; any other code
// "ClientSocketError [" + code + "]".
QString SocketErrorText(int code);

} // namespace qv
