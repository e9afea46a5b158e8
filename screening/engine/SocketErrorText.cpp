#include "screening/engine/SocketErrorText.h"

#include "core/QVSockProtocol.h"
#include "core/QVSockTrace.h"

namespace qv {

QString SocketErrorText(int code)
{
    switch (code) {
    case StTimeOut:
    case StServerError:
    case StSend:
    case StReceive:
    case StDisconnect:
    case StNoData:
    case StAccept:
    case StGeneral:
    case StForced:
    case StException:
    case StConnect:
        return RecvStatusText(code);
    default:
        // GetCommErrorText words the client's result codes and gives the ClientSocketError text
        // for every other one.
        return GetCommErrorText(code);
    }
}

} // namespace qv
