#pragma once
// Base of the worker threads that fetch data: created suspended, started once with Start(), and by
// default destroyed by the thread itself when Execute returns (free on terminate). After Start() the
// creator must not touch a self-freeing thread again. Execute runs on a thread of the worker pool,
// which is kept for the next request when Execute has returned (or, started with
// StartOnMainThread, on the main thread from its events).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qv {

class ReceiveThread {
public:
    ReceiveThread();
    virtual ~ReceiveThread();
    ReceiveThread(const ReceiveThread&) = delete;
    ReceiveThread& operator=(const ReceiveThread&) = delete;

    // Starts Execute on a pool thread. False when the thread could not be created (or was already
    // started); the object then still belongs to the caller.
    bool Start();
    // Runs Execute on the main thread instead, queued behind its hand-overs, for a body that has
    // nothing left to wait for. False as Start.
    bool StartOnMainThread();

    // Asks Execute to end; Execute polls Terminated().
    void Terminate() { m_terminated.store(true); }
    bool Terminated() const { return m_terminated.load(); }

    // Default true. Set before Start(); with false the owner deletes the object after WaitFor().
    void SetFreeOnTerminate(bool on) { m_freeOnTerminate = on; }
    bool FreeOnTerminate() const { return m_freeOnTerminate; }

    // Only for threads that do not free themselves: waits until Execute has returned, running the
    // thread's hand-overs meanwhile when called on the main thread.
    void WaitFor();

    // Threads started and not yet finished (self-freed ones count until their destructor has run).
    static int ActiveCount();
    // Main thread: waits until ActiveCount() is 0, serving hand-overs; false after timeoutMs.
    static bool WaitForAll(uint32_t timeoutMs);

protected:
    // The thread body. An exception escaping it is logged and ExecuteFailed runs; the thread still
    // ends cleanly.
    virtual void Execute() = 0;
    // Runs on this thread after an exception escaped Execute: ends the thread's work as a failure
    // its caller sees (a request it reports on, say). An exception from it is logged and dropped.
    virtual void ExecuteFailed() {}

    // Runs fn on the main thread while this thread waits.
    bool Synchronize(const std::function<void()>& fn);
    // The same, with meanwhile run on this thread while fn waits for its turn and runs.
    bool Synchronize(const std::function<void()>& fn, const std::function<void()>& meanwhile);

private:
    bool startWith(bool (*queue)(std::function<void()>));
    void run();

    std::atomic<bool> m_terminated{false};
    bool m_freeOnTerminate = true;
    bool m_started = false;
    std::mutex m_mutex;
    std::condition_variable m_doneCv;
    bool m_finished = false;
};

} // namespace qv
