#include "TestApp.h"

#include "platform/threads/MainThread.h"
#include "platform/threads/ReceiveThread.h"
#include "platform/threads/WindowHandles.h"
#include "platform/threads/WorkerPool.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/CaughtWarnings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace qv;

namespace {

constexpr uint32_t kDataReady = 7784;

// A window that records the messages it gets and the thread they arrive on.
class Window : public QObject, public MessageTarget {
public:
    struct Got {
        uint32_t msg;
        std::intptr_t wparam, lparam;
        bool onMainThread;
    };
    std::vector<Got> got;
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override
    {
        got.push_back({msg, wparam, lparam, IsMainThread()});
        return 1000 + wparam;
    }
};

// Stores its "reply" through a hand-over, then reports to the window, as a receive thread does.
class Fetch : public ReceiveThread {
public:
    Fetch(WindowHandle target, int* table, std::atomic<int>* destroyed, std::intptr_t* answer)
        : m_target(target), m_table(table), m_destroyed(destroyed), m_answer(answer)
    {
    }
    ~Fetch() override { m_destroyed->fetch_add(1); }

protected:
    void Execute() override
    {
        Synchronize([this] { *m_table = IsMainThread() ? 42 : -1; });
        *m_answer = SendMessage(m_target, kDataReady, 26, 0);
    }

private:
    WindowHandle m_target;
    int* m_table;
    std::atomic<int>* m_destroyed;
    std::intptr_t* m_answer;
};

} // namespace

class HandOver : public ::testing::Test {
protected:
    void SetUp() override { test::app(); }
};

TEST_F(HandOver, StoreAndHandlerRunOnMainThreadOnceAndThreadFreesItself)
{
    Window window;
    const WindowHandle handle = WindowHandles::registerWindow(&window);
    ASSERT_NE(handle, 0);
    int table = 0;
    std::atomic<int> destroyed{0};
    std::intptr_t answer = -1;

    auto* t = new Fetch(handle, &table, &destroyed, &answer);
    ASSERT_TRUE(t->FreeOnTerminate());
    ASSERT_TRUE(t->Start());
    ASSERT_TRUE(ReceiveThread::WaitForAll(5000));

    EXPECT_EQ(table, 42);
    ASSERT_EQ(window.got.size(), 1u);
    EXPECT_EQ(window.got[0].msg, kDataReady);
    EXPECT_EQ(window.got[0].wparam, 26);
    EXPECT_TRUE(window.got[0].onMainThread);
    EXPECT_EQ(answer, 1026); // the worker waited for the handler's result
    EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(HandOver, ClosedWindowResolvesToNothingAndGetsNoMessage)
{
    auto* window = new Window;
    const WindowHandle handle = WindowHandles::registerWindow(window);
    EXPECT_EQ(WindowHandles::registerWindow(window), handle);
    EXPECT_EQ(WindowHandles::resolve(handle), window);
    delete window;
    EXPECT_EQ(WindowHandles::resolve(handle), nullptr);

    // Unregistered at close, before the (deferred) deletion: gone at once, and never reused.
    Window closing;
    const WindowHandle h2 = WindowHandles::registerWindow(&closing);
    EXPECT_NE(h2, handle);
    WindowHandles::unregisterWindow(h2);
    EXPECT_EQ(WindowHandles::resolve(h2), nullptr);
    EXPECT_EQ(WindowHandles::handleOf(&closing), 0);

    int table = 0;
    std::atomic<int> destroyed{0};
    std::intptr_t answer = -1;
    ASSERT_TRUE((new Fetch(h2, &table, &destroyed, &answer))->Start());
    ASSERT_TRUE(ReceiveThread::WaitForAll(5000));
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(closing.got.empty());
    EXPECT_EQ(SendMessage(0, kDataReady, 1, 2), 0);
}

TEST_F(HandOver, OnMainThreadRunsInlineAndExceptionsReachTheWorker)
{
    Window window;
    const WindowHandle handle = WindowHandles::registerWindow(&window);
    // No deadlock: the main thread sending to itself runs the handler directly.
    EXPECT_EQ(SendMessage(handle, kDataReady, 5, 0), 1005);
    bool ran = false;
    EXPECT_TRUE(RunOnMainThread([&] { ran = true; }));
    EXPECT_TRUE(ran);

    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            RunOnMainThread([] { throw std::runtime_error("store failed"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    // The main thread waits without an event loop, serving hand-overs itself.
    while (!caught) {
        CheckSynchronize();
        QThread::msleep(1);
    }
    worker.join();
    EXPECT_TRUE(caught);
}

TEST_F(HandOver, OwnedThreadWaitForServesItsHandOvers)
{
    struct Owned : ReceiveThread {
        int value = 0;
        void Execute() override
        {
            Synchronize([this] { value = 7; });
        }
    };
    Owned t;
    t.SetFreeOnTerminate(false);
    ASSERT_TRUE(t.Start());
    EXPECT_FALSE(t.Start());
    t.WaitFor(); // would deadlock if it did not run the pending hand-over
    EXPECT_EQ(t.value, 7);
}

TEST_F(HandOver, PumpEventsForProcessesPendingEventsEvenForZero)
{
    QObject receiver;
    int delivered = 0;
    QMetaObject::invokeMethod(
        &receiver, [&] { ++delivered; }, Qt::QueuedConnection);
    PumpEventsFor(0);
    EXPECT_EQ(delivered, 1);

    // A worker's hand-over is served while the main thread pauses.
    bool ran = false;
    std::thread worker([&] { RunOnMainThread([&] { ran = true; }); });
    for (int i = 0; i < 500 && !ran; ++i)
        PumpEventsFor(10);
    worker.join();
    EXPECT_TRUE(ran);
}

// A worker's queued lines do not wait for the main thread, run there in order before its next
// hand-over, and a failing one is dropped without reaching anyone.
TEST_F(HandOver, PostedWorkRunsInOrderBeforeTheNextHandOver)
{
    std::vector<int> seen;
    std::atomic<bool> allPosted{false}, done{false};
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i)
            PostToMainThread([&seen, i] { seen.push_back(IsMainThread() ? i : -i); });
        PostToMainThread([] { throw std::runtime_error("trace failed"); });
        allPosted = true; // nothing of the above has run yet: the main thread is waiting below
        RunOnMainThread([&] { seen.push_back(IsMainThread() ? 4 : -4); });
        done = true;
    });
    while (!allPosted)
        std::this_thread::yield();
    EXPECT_TRUE(seen.empty());
    while (!done) {
        CheckSynchronize();
        QThread::msleep(1);
    }
    worker.join();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    // On the main thread it runs at once.
    PostToMainThread([&] { seen.push_back(5); });
    EXPECT_EQ(seen.back(), 5);
}

// Jobs queued behind one another share the event of the first: the event loop alone runs them all,
// in order, also those queued while the main thread runs one of them.
TEST_F(HandOver, JobsQueuedBehindOneAnotherAllRunFromTheEventLoop)
{
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i)
            PostToMainThread([&seen, i] { seen.push_back(IsMainThread() ? i : -i); });
    });
    worker.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    // The first job holds the main thread until the others are queued behind it.
    seen.clear();
    std::atomic<bool> firstRuns{false}, othersQueued{false}, done{false};
    worker = std::thread([&] {
        PostToMainThread([&] {
            firstRuns = true;
            while (!othersQueued)
                std::this_thread::yield();
            seen.push_back(1);
        });
        while (!firstRuns)
            std::this_thread::yield();
        PostToMainThread([&] { seen.push_back(2); });
        othersQueued = true;
        RunOnMainThread([&] { seen.push_back(3); });
        done = true;
    });
    const uint32_t start = GetTickCount();
    while (!done && !TickPassed(start, 10000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    // A job whose event loop (a modal window) waits for a job queued behind it still sees it run.
    seen.clear();
    worker = std::thread([&] {
        PostToMainThread([&] {
            const uint32_t since = GetTickCount();
            while (seen.empty() && !TickPassed(since, 10000))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            seen.push_back(seen.empty() ? -1 : 2);
        });
        PostToMainThread([&] { seen.push_back(1); });
    });
    worker.join();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// Receive threads run on threads kept between requests: the next request takes an idle one instead
// of starting its own, two at once get two, and the pool ends its idle threads when told to.
TEST_F(HandOver, ReceiveThreadsReuseIdlePoolThreadsAndStopEndsThem)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = true;
    };
    struct Ran : ReceiveThread {
        Gate* gate;
        std::thread::id* on;
        Ran(Gate* g, std::thread::id* id) : gate(g), on(id) {}
        void Execute() override
        {
            *on = std::this_thread::get_id();
            std::unique_lock lock(gate->mutex);
            gate->cv.wait(lock, [this] { return gate->open; });
        }
    };
    const auto idleReaches = [](int n) {
        const uint32_t start = GetTickCount();
        while (WorkerPool::IdleCount() != n)
            if (TickPassed(start, 5000))
                return false;
            else
                std::this_thread::yield();
        return true;
    };
    Gate gate;
    WorkerPool::Stop();
    ASSERT_EQ(WorkerPool::ThreadCount(), 0);

    std::thread::id first, second, third;
    ASSERT_TRUE((new Ran(&gate, &first))->Start());
    ASSERT_TRUE(ReceiveThread::WaitForAll(5000));
    ASSERT_TRUE(idleReaches(1));
    ASSERT_TRUE((new Ran(&gate, &second))->Start());
    ASSERT_TRUE(ReceiveThread::WaitForAll(5000));
    EXPECT_EQ(second, first);
    EXPECT_NE(first, std::this_thread::get_id());
    ASSERT_TRUE(idleReaches(1));
    EXPECT_EQ(WorkerPool::ThreadCount(), 1);

    // The first still runs when the next starts: it gets a thread of its own.
    Ran owned(&gate, &third);
    owned.SetFreeOnTerminate(false);
    const auto openGate = [&gate] {
        {
            std::lock_guard lock(gate.mutex);
            gate.open = true;
        }
        gate.cv.notify_all();
    };
    struct Reopen {
        std::function<void()> open;
        ~Reopen() { open(); } // a failed check leaves no thread waiting
    } reopen{openGate};
    gate.open = false;
    ASSERT_TRUE((new Ran(&gate, &second))->Start());
    ASSERT_TRUE(idleReaches(0));
    ASSERT_TRUE(owned.Start());
    EXPECT_EQ(WorkerPool::ThreadCount(), 2);
    openGate();
    owned.WaitFor();
    ASSERT_TRUE(ReceiveThread::WaitForAll(5000));
    EXPECT_NE(third, second);
    ASSERT_TRUE(idleReaches(2));

    WorkerPool::Stop();
    EXPECT_EQ(WorkerPool::ThreadCount(), 0);
    EXPECT_EQ(WorkerPool::IdleCount(), 0);
    // A later request starts a thread again.
    ASSERT_TRUE((new Ran(&gate, &first))->Start());
    ASSERT_TRUE(ReceiveThread::WaitForAll(5000));
    EXPECT_NE(first, std::thread::id());
}

using testsupport::CaughtWarnings;

// A job that throws neither ends its thread nor passes unseen: the failure is reported, and the
// same thread takes the next job.
TEST(WorkerPool, AThrowingJobIsReportedAndThePoolRunsOn)
{
    WorkerPool::Stop();
    ASSERT_EQ(WorkerPool::ThreadCount(), 0);
    CaughtWarnings caught;
    struct Case {
        std::function<void()> job;
        const char* reported;
    } cases[] = {{[] { throw std::runtime_error("disk gone"); }, "disk gone"},
                 {[] { throw 42; }, "not a std::exception"}};
    for (const Case& c : cases) {
        const uint32_t settle = GetTickCount();
        while (WorkerPool::IdleCount() != WorkerPool::ThreadCount() && !TickPassed(settle, 10000))
            std::this_thread::yield();
        ASSERT_TRUE(WorkerPool::Run(c.job));
        const uint32_t start = GetTickCount();
        QStringList got;
        while (got.isEmpty() && !TickPassed(start, 10000)) {
            got = caught.taken();
            std::this_thread::yield();
        }
        ASSERT_EQ(got.size(), 1) << c.reported;
        EXPECT_TRUE(got[0].contains(QLatin1String(c.reported))) << got[0].toStdString();
        EXPECT_TRUE(got[0].contains(QLatin1String("worker pool"))) << got[0].toStdString();
        // The thread lives on, waiting for the next job, which it takes.
        const uint32_t idle = GetTickCount();
        while (WorkerPool::IdleCount() != 1 && !TickPassed(idle, 10000))
            std::this_thread::yield();
        ASSERT_EQ(WorkerPool::IdleCount(), 1);
        ASSERT_EQ(WorkerPool::ThreadCount(), 1) << "a failed job ended its thread";
        std::atomic<bool> ran{false};
        std::thread::id on;
        std::mutex m;
        ASSERT_TRUE(WorkerPool::Run([&] {
            std::lock_guard lock(m);
            on = std::this_thread::get_id();
            ran = true;
        }));
        const uint32_t again = GetTickCount();
        while (!ran && !TickPassed(again, 10000))
            std::this_thread::yield();
        ASSERT_TRUE(ran) << "the pool took no job after a failed one";
        std::lock_guard lock(m);
        EXPECT_NE(on, std::this_thread::get_id());
    }
    EXPECT_TRUE(caught.taken().isEmpty());
    WorkerPool::Stop();
}

// A hand-over with work beside it: the worker's part runs while the main thread's part may
// already wait for it, always once, and a failure in it reaches the worker only after the main
// thread's part, which may still use the worker's data, has run.
TEST_F(HandOver, WorkBesideAHandOverRunsOnTheWorkerWhileTheMainThreadWaitsForIt)
{
    std::atomic<bool> besideDone{false};
    bool mainSaw = false, besideOnMain = true, ran = false, caught = false;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        ran = RunOnMainThread(
            [&] {
                // The worker's part finishes without the main thread.
                const uint32_t start = GetTickCount();
                while (!besideDone && !TickPassed(start, 10000))
                    std::this_thread::yield();
                mainSaw = besideDone && IsMainThread();
            },
            [&] {
                besideOnMain = IsMainThread();
                besideDone = true;
            });
        try {
            RunOnMainThread([] {}, [] { throw std::runtime_error("beside failed"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        finished = true;
    });
    while (!finished) {
        CheckSynchronize();
        QThread::msleep(1);
    }
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(mainSaw);
    EXPECT_FALSE(besideOnMain);
    EXPECT_TRUE(caught);

    // On the main thread the part beside comes first.
    std::vector<int> order;
    EXPECT_TRUE(RunOnMainThread([&] { order.push_back(2); }, [&] { order.push_back(1); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// A receive thread's body that throws does not pass unseen: the failure is reported, and the
// thread ends its work as a failure on its own thread before it frees itself. A failing end is
// reported too; a body that returns has no end of that kind.
TEST_F(HandOver, AThrowingReceiveThreadIsReportedAndEndsItsWorkAsAFailure)
{
    struct Failing : ReceiveThread {
        std::function<void()> body, end;
        std::atomic<int>* ended;
        std::atomic<int>* destroyed;
        std::thread::id* endedOn;
        ~Failing() override { destroyed->fetch_add(1); }
        void Execute() override { body(); }
        void ExecuteFailed() override
        {
            *endedOn = std::this_thread::get_id();
            ended->fetch_add(1);
            end();
        }
    };
    struct Case {
        const char* name;
        std::function<void()> body, end;
        int ended;
        std::vector<const char*> reported;
    } cases[] = {
        {"returns", [] {}, [] {}, 0, {}},
        {"throws", [] { throw std::runtime_error("reply lost"); }, [] {}, 1, {"the body failed: reply lost"}},
        {"throws no std::exception", [] { throw 42; }, [] {}, 1, {"not a std::exception"}},
        {"its end throws too",
         [] { throw std::runtime_error("reply lost"); },
         [] { throw std::runtime_error("window gone"); },
         1,
         {"the body failed: reply lost", "ending the failed body failed: window gone"}},
    };
    CaughtWarnings caught;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> ended{0}, destroyed{0};
        std::thread::id endedOn;
        auto* t = new Failing;
        t->body = c.body;
        t->end = c.end;
        t->ended = &ended;
        t->destroyed = &destroyed;
        t->endedOn = &endedOn;
        ASSERT_TRUE(t->Start());
        ASSERT_TRUE(ReceiveThread::WaitForAll(5000));
        EXPECT_EQ(destroyed.load(), 1);
        EXPECT_EQ(ended.load(), c.ended);
        if (c.ended > 0) {
            EXPECT_NE(endedOn, std::this_thread::get_id());
        }
        const QStringList got = caught.taken();
        ASSERT_EQ(got.size(), qsizetype(c.reported.size())) << got.join('\n').toStdString();
        for (size_t i = 0; i < c.reported.size(); ++i) {
            EXPECT_TRUE(got[qsizetype(i)].contains(QLatin1String("receive thread"))) << got[qsizetype(i)].toStdString();
            EXPECT_TRUE(got[qsizetype(i)].contains(QLatin1String(c.reported[i]))) << got[qsizetype(i)].toStdString();
        }
    }
}
