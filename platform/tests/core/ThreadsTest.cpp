#include "TestApp.h"

#include "platform/threads/MainThread.h"
#include "platform/threads/ReceiveThread.h"
#include "platform/threads/WindowHandles.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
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
