#include "platform/threads/MainThread.h"

#include "platform/sys/TickCount.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace qv {

namespace {

struct Job {
    std::function<void()> fn;
    bool posted = false;           // nobody waits for it
    std::atomic<bool> done{false}; // set under the lock; read without it by a caller that spins
    bool ran = false;
    std::exception_ptr error;
};

// Receives the "hand-overs waiting" events on the main thread.
class HandOverPump : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            CheckSynchronize();
            return true;
        }
        return QObject::event(e);
    }
};

struct HandOver {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::shared_ptr<Job>> queue;
    QCoreApplication* app = nullptr; // the application the pump belongs to
    HandOverPump* pump = nullptr;
};

HandOver& handOver()
{
    static HandOver* h = new HandOver; // never destroyed: workers may outlive static destruction
    return *h;
}

// Ends every waiting hand-over unrun; called when the application object goes away.
void abandonQueue(HandOver& h)
{
    for (auto& job : h.queue) {
        job->done = true;
    }
    h.queue.clear();
    h.cv.notify_all();
}

// Under h.mutex: the pump of the current application, created on first use.
HandOverPump* pumpLocked(HandOver& h)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (h.app != app || !h.pump) {
        h.app = app;
        h.pump = new HandOverPump;
        h.pump->moveToThread(app->thread());
        HandOverPump* pump = h.pump;
        QObject::connect(app, &QObject::destroyed, [pump] {
            HandOver& hh = handOver();
            std::lock_guard lock(hh.mutex);
            if (hh.pump == pump) {
                hh.pump = nullptr;
                hh.app = nullptr;
            }
            abandonQueue(hh);
            delete pump;
        });
    }
    return h.pump;
}

// Under h.mutex: queues job for the pump. Only a job that finds the queue empty posts an event
// (each would cost the sender a wake-up call of its own): the pump's drain runs every job queued
// until the queue is empty, and posts the event for the rest itself before it runs one.
void queueLocked(HandOver& h, HandOverPump* pump, std::shared_ptr<Job> job)
{
    const bool wake = h.queue.empty();
    h.queue.push_back(std::move(job));
    if (wake)
        QCoreApplication::postEvent(pump, new QEvent(QEvent::User));
}

} // namespace

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool RunOnMainThread(const std::function<void()>& fn) { return RunOnMainThread(fn, nullptr); }

bool RunOnMainThread(const std::function<void()>& fn, const std::function<void()>& meanwhile)
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown() || IsMainThread()) {
        if (meanwhile)
            meanwhile();
        if (!QCoreApplication::instance() || QCoreApplication::closingDown())
            return false;
        fn();
        return true;
    }
    HandOver& h = handOver();
    auto job = std::make_shared<Job>();
    job->fn = fn;
    {
        std::lock_guard lock(h.mutex);
        HandOverPump* pump = pumpLocked(h);
        if (pump) {
            queueLocked(h, pump, job);
        } else {
            job->done = true;
        }
    }
    std::exception_ptr meanwhileError;
    if (meanwhile) {
        try {
            meanwhile();
        } catch (...) {
            meanwhileError = std::current_exception(); // fn may still use the caller's data: wait first
        }
    }
    {
        std::unique_lock lock(h.mutex);
        h.cv.wait(lock, [&] { return job->done.load(); });
    }
    if (meanwhileError)
        std::rethrow_exception(meanwhileError);
    if (job->error)
        std::rethrow_exception(job->error);
    return job->ran;
}

bool PostToMainThread(std::function<void()> fn)
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return false;
    if (IsMainThread()) {
        try {
            fn();
        } catch (...) {
        }
        return true;
    }
    return QueueOnMainThread(std::move(fn));
}

bool QueueOnMainThread(std::function<void()> fn)
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return false;
    HandOver& h = handOver();
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    job->posted = true;
    std::lock_guard lock(h.mutex);
    HandOverPump* pump = pumpLocked(h);
    if (!pump)
        return false;
    queueLocked(h, pump, std::move(job));
    return true;
}

void CheckSynchronize()
{
    if (!IsMainThread())
        return;
    HandOver& h = handOver();
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(h.mutex);
            if (h.queue.empty())
                return;
            job = h.queue.front();
            h.queue.pop_front();
            // The jobs behind it came without an event of their own: one for them, so that an
            // event loop inside this job (a modal window) runs them as before.
            if (!h.queue.empty() && h.pump)
                QCoreApplication::postEvent(h.pump, new QEvent(QEvent::User));
        }
        try {
            job->fn();
        } catch (...) {
            if (!job->posted)
                job->error = std::current_exception();
        }
        if (job->posted)
            continue;
        {
            std::lock_guard lock(h.mutex);
            job->ran = true;
            job->done = true;
        }
        h.cv.notify_all();
    }
}

void PumpEventsFor(uint32_t ms)
{
    const uint32_t start = GetTickCount();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        CheckSynchronize();
        if (TickPassed(start, ms))
            return;
        QThread::msleep(1);
    }
}

} // namespace qv
