#pragma once
// The receive thread of one data-server request (the main program's and the adviser's): the
// request ends exactly once, on the main thread, with its closing trace line, its busy flags down
// and the data-ready message.

#include "platform/threads/ReceiveThread.h"

namespace qv {

class TRequestThread : public ReceiveThread {
protected:
    // Whatever escaped Execute, the request ends: as a failure when its end had not gone out yet.
    void ExecuteFailed() override;
    // Ends the request on the main thread (finishRequest); when that cannot run (the application
    // is going away) only the busy flags go down.
    void endRequest();
    // Main thread: the closing trace line, the busy flags down, m_ended set, then the data-ready
    // message.
    virtual void finishRequest() = 0;
    virtual void dropBusyFlags() = 0;

    int m_status = 0; // this request's receive state
    bool m_ended = false;
};

} // namespace qv
