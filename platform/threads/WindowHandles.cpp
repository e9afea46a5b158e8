/*
 * Keeps a table from small integer handles to window objects and delivers messages through it. One
 * mutex guards the table, and its QPointer entries do not keep a window alive. SendMessage moves
 * to the main thread before it looks the handle up, so a worker carries just the number.
 */
#include "platform/threads/WindowHandles.h"

#include "platform/threads/MainThread.h"

#include <QPointer>

#include <mutex>
#include <unordered_map>

namespace qv {

namespace {

struct WindowTable {
    std::mutex mutex;
    std::unordered_map<WindowHandle, QPointer<QObject>> windows;
    WindowHandle next = 1;
};

WindowTable& windowTable()
{
    static WindowTable* r = new WindowTable; // outlives windows destroyed during static destruction
    return *r;
}

} // namespace

WindowHandle WindowHandles::registerWindow(QObject* window)
{
    if (!window)
        return 0;
    // handleOf locks the same non-recursive mutex, so it has to run before the lock below is
    // taken.
    if (WindowHandle existing = handleOf(window))
        return existing;
    WindowTable& r = windowTable();
    WindowHandle handle;
    {
        std::lock_guard lock(r.mutex);
        handle = r.next++;
        r.windows.emplace(handle, QPointer<QObject>(window));
    }
    // Runs also for a window that was unregistered earlier; erasing a missing handle does nothing.
    QObject::connect(window, &QObject::destroyed, [handle] { unregisterWindow(handle); });
    return handle;
}

void WindowHandles::unregisterWindow(WindowHandle handle)
{
    WindowTable& r = windowTable();
    std::lock_guard lock(r.mutex);
    r.windows.erase(handle);
}

QObject* WindowHandles::resolve(WindowHandle handle)
{
    WindowTable& r = windowTable();
    std::lock_guard lock(r.mutex);
    auto it = r.windows.find(handle);
    return it == r.windows.end() ? nullptr : it->second.data();
}

WindowHandle WindowHandles::handleOf(const QObject* window)
{
    if (!window)
        return 0;
    WindowTable& r = windowTable();
    std::lock_guard lock(r.mutex);
    // A QPointer whose object is gone reads as null and cannot match, as window is not null here.
    for (const auto& [handle, ptr] : r.windows)
        if (ptr.data() == window)
            return handle;
    return 0;
}

std::intptr_t SendMessage(WindowHandle handle, uint32_t msg, std::intptr_t wparam, std::intptr_t lparam)
{
    if (handle == 0)
        return 0;
    std::intptr_t result = 0;
    RunOnMainThread([&] {
        // Resolved on the main thread: the window cannot go away between lookup and delivery.
        if (auto* target = dynamic_cast<MessageTarget*>(WindowHandles::resolve(handle)))
            result = target->handleMessage(msg, wparam, lparam);
    });
    return result;
}

} // namespace qv
