#pragma once
// Hand-over from worker threads to the main (GUI) thread. A worker never touches shared tables,
// windows or chart engines directly: it hands a function to the main thread and waits until it has
// run there, as a synchronised call or SendMessage did.

#include <cstdint>
#include <functional>

namespace qv {

// True on the thread of the QCoreApplication object.
bool IsMainThread();

// Runs fn on the main thread and blocks the caller until it has run. On the main thread itself fn
// runs at once. An exception thrown by fn is rethrown in the caller. Returns false (fn not run) when
// there is no application object or it is being destroyed.
bool RunOnMainThread(const std::function<void()>& fn);
// The same, and meanwhile runs on the calling thread once fn is queued, so that the two may run at
// once (fn waiting where it needs meanwhile's result). meanwhile always runs, once: also when fn
// cannot be queued, and before fn on the main thread itself. The caller returns after both.
bool RunOnMainThread(const std::function<void()>& fn, const std::function<void()>& meanwhile);

// Queues fn for the main thread and returns at once; it runs in order with the other hand-overs
// (a worker's later RunOnMainThread runs after it). For work the caller need not wait for, such
// as its trace lines. On the main thread fn runs at once. An exception thrown by fn is dropped.
// Returns false (fn dropped) when there is no application object or it is being destroyed.
bool PostToMainThread(std::function<void()> fn);
// The same, but queued on the main thread too: fn runs once the caller is back in the event loop
// (or in CheckSynchronize), never inside the caller.
bool QueueOnMainThread(std::function<void()> fn);

// Main thread: runs the hand-overs that workers are waiting for. Loops on the main thread that wait
// for a worker without processing events call it, so the worker cannot deadlock on them.
void CheckSynchronize();

// Main thread: processes pending events (timers, hand-overs, socket notifiers) at least once, then
// in 1 ms steps until ms milliseconds have passed.
void PumpEventsFor(uint32_t ms);

} // namespace qv
