#pragma once
// Window handles as small integers, so that a worker can name the window to report to without
// holding a pointer to it. Handles are never reused: once a window is closed (unregistered or
// destroyed) its handle resolves to nothing for the rest of the run.

#include <QObject>

#include <cstdint>

namespace qv {

using WindowHandle = std::intptr_t; // 0 = none

// Implemented by windows that take messages (WM_QV_DATAREADY and the like).
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual std::intptr_t handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) = 0;
};

class WindowHandles {
public:
    // Main thread. Gives the window a handle (the same one when it already has one). The handle
    // stops resolving when the object is destroyed or unregistered.
    static WindowHandle registerWindow(QObject* window);
    // A window that closes calls this at once, before its deferred deletion.
    static void unregisterWindow(WindowHandle handle);
    // The live window of a handle, or nullptr. Use the pointer on the main thread only.
    static QObject* resolve(WindowHandle handle);
    // The handle of a registered window, 0 when it has none.
    static WindowHandle handleOf(const QObject* window);
};

// Delivers msg to the window's MessageTarget on the main thread and waits for its result (the caller
// blocks, as with SendMessage). Called on the main thread it runs at once. Returns 0 when the handle
// names no live window, the window takes no messages, or the application is gone.
std::intptr_t SendMessage(WindowHandle handle, uint32_t msg, std::intptr_t wparam, std::intptr_t lparam);

} // namespace qv
