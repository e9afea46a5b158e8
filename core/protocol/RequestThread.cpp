/*
 * Ends a request once, directly on the main thread or through Synchronize from another; if that
 * hand-over fails, only the busy flags drop.
 */
#include "core/protocol/RequestThread.h"

#include "core/protocol/QVSockProtocol.h"
#include "platform/threads/MainThread.h"

namespace qv {

void TRequestThread::ExecuteFailed()
{
    if (m_ended)
        return;
    m_status = StException;
    endRequest();
}

void TRequestThread::endRequest()
{
    if (m_ended)
        return;
    if (IsMainThread())
        finishRequest();
    else if (!Synchronize([this] { finishRequest(); }))
        dropBusyFlags();
}

} // namespace qv
