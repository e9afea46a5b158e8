#include "platform/threads/ReceiveThread.h"

#include "platform/sys/TickCount.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/RunLogged.h"
#include "platform/threads/WorkerPool.h"

#include <chrono>

namespace qv {

namespace {
// Never destroyed: a detached thread may still be leaving changeActive while the program exits.
struct Active {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
};

Active& active()
{
    static Active* a = new Active;
    return *a;
}

void changeActive(int delta)
{
    Active& a = active();
    std::lock_guard lock(a.mutex);
    a.count += delta;
    a.cv.notify_all();
}
} // namespace

ReceiveThread::ReceiveThread() = default;

ReceiveThread::~ReceiveThread()
{
    // An owned thread is waited for here at the latest.
    if (m_started && !m_freeOnTerminate)
        WaitFor();
}

bool ReceiveThread::Start() { return startWith(&WorkerPool::Run); }

bool ReceiveThread::StartOnMainThread() { return startWith(&QueueOnMainThread); }

bool ReceiveThread::startWith(bool (*queue)(std::function<void()>))
{
    if (m_started)
        return false;
    m_started = true;
    changeActive(+1);
    if (!queue([this] { run(); })) {
        m_started = false;
        changeActive(-1);
        return false;
    }
    return true;
}

void ReceiveThread::run()
{
    // A body that fails must not end unseen: the log has it, and the body ends its work as a
    // failure (its caller would otherwise wait for a result that never comes).
    if (!RunLogged("receive thread", "the body", [this] { Execute(); }))
        RunLogged("receive thread", "ending the failed body", [this] { ExecuteFailed(); });
    if (m_freeOnTerminate) {
        delete this;
    } else {
        // Notified under the lock: the owner may delete this as soon as it sees m_finished.
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_doneCv.notify_all();
    }
    changeActive(-1);
}

void ReceiveThread::WaitFor()
{
    if (!m_started || m_freeOnTerminate)
        return;
    const bool serve = IsMainThread();
    std::unique_lock lock(m_mutex);
    while (!m_finished) {
        if (serve) {
            lock.unlock();
            CheckSynchronize();
            lock.lock();
            m_doneCv.wait_for(lock, std::chrono::milliseconds(1));
        } else {
            m_doneCv.wait(lock);
        }
    }
}

int ReceiveThread::ActiveCount()
{
    Active& a = active();
    std::lock_guard lock(a.mutex);
    return a.count;
}

bool ReceiveThread::WaitForAll(uint32_t timeoutMs)
{
    const uint32_t start = GetTickCount();
    const bool serve = IsMainThread();
    Active& a = active();
    std::unique_lock lock(a.mutex);
    while (a.count > 0) {
        if (TickPassed(start, timeoutMs))
            return false;
        if (serve) {
            lock.unlock();
            CheckSynchronize();
            lock.lock();
        }
        a.cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
}

bool ReceiveThread::Synchronize(const std::function<void()>& fn) { return RunOnMainThread(fn); }

bool ReceiveThread::Synchronize(const std::function<void()>& fn, const std::function<void()>& meanwhile)
{
    return RunOnMainThread(fn, meanwhile);
}

} // namespace qv
