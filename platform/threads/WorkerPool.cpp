#include "platform/threads/WorkerPool.h"

#include "platform/threads/RunLogged.h"

#include <QCoreApplication>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qv {

namespace {

// Enough for every request family at once; more threads end after their work.
constexpr size_t kKeptIdle = 8;

struct Worker {
    std::thread thread;
    std::function<void()> job;
    bool retire = false; // ends once idle
    bool idle = false;
    std::condition_variable wake;
};

struct Pool {
    std::mutex mutex;
    std::vector<std::shared_ptr<Worker>> workers;
    size_t idle = 0;
    bool hooked = false; // stopped with the current application object
};

Pool& pool()
{
    static Pool* p = new Pool; // never destroyed: a busy worker may still end while the program exits
    return *p;
}

void loop(const std::shared_ptr<Worker>& w)
{
    Pool& p = pool();
    std::unique_lock lock(p.mutex);
    for (;;) {
        w->wake.wait(lock, [&] { return w->job || w->retire; });
        if (!w->job)
            break; // retired while idle: Stop joins it
        std::function<void()> job = std::move(w->job);
        w->job = nullptr;
        lock.unlock();
        // A failing job must not end the thread (and with it the program), nor pass unseen.
        RunLogged("worker pool", "a job", job);
        job = nullptr; // what the job holds goes before the thread waits again
        lock.lock();
        if (w->retire || p.idle >= kKeptIdle) {
            // Not kept: nobody joins it.
            w->thread.detach();
            std::erase(p.workers, w);
            break;
        }
        w->idle = true;
        ++p.idle;
    }
}

void stopAtExit() { WorkerPool::Stop(); }

// Under the pool's lock: the idle threads end with the application object (and at exit).
void hookLocked(Pool& p)
{
    static const bool atExit = std::atexit(stopAtExit) == 0;
    (void)atExit;
    if (p.hooked)
        return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        p.hooked = true;
        QObject::connect(app, &QObject::destroyed, [] {
            {
                Pool& pp = pool();
                std::lock_guard lock(pp.mutex);
                pp.hooked = false;
            }
            WorkerPool::Stop();
        });
    }
}

} // namespace

bool WorkerPool::Run(std::function<void()> job)
{
    Pool& p = pool();
    std::unique_lock lock(p.mutex);
    hookLocked(p);
    for (const auto& w : p.workers) {
        if (w->idle && !w->retire) {
            w->idle = false;
            --p.idle;
            w->job = std::move(job);
            w->wake.notify_one();
            return true;
        }
    }
    auto w = std::make_shared<Worker>();
    w->job = std::move(job);
    try {
        w->thread = std::thread([w] { loop(w); });
    } catch (const std::system_error&) {
        return false;
    }
    p.workers.push_back(std::move(w));
    return true;
}

void WorkerPool::Stop()
{
    Pool& p = pool();
    std::vector<std::shared_ptr<Worker>> ending;
    {
        std::lock_guard lock(p.mutex);
        for (auto it = p.workers.begin(); it != p.workers.end();) {
            const auto& w = *it;
            w->retire = true;
            if (w->idle) {
                w->wake.notify_one();
                ending.push_back(w);
                it = p.workers.erase(it);
            } else {
                ++it; // detaches itself after its work
            }
        }
        p.idle = 0;
    }
    for (const auto& w : ending)
        w->thread.join();
}

int WorkerPool::IdleCount()
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return static_cast<int>(p.idle);
}

int WorkerPool::ThreadCount()
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return static_cast<int>(p.workers.size());
}

} // namespace qv
