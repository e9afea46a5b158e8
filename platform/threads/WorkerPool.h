#pragma once
// Threads kept alive between pieces of work. A receive thread's body, or a helper of one, runs on
// an idle thread of the pool when there is one: a request no longer pays for starting a thread
// (and for the toolkit's set-up of each new one).
//
// Idle threads are ended and joined when the application object goes away and at exit; a thread
// busy then ends after its work, as a detached thread would. The pool starts new threads on
// demand afterwards.

#include <functional>

namespace qv {

class WorkerPool {
public:
    // Runs job on an idle thread, or on a new one. False (job not run) when no thread could be
    // started. An exception escaping job is reported as a Qt warning; the thread lives on.
    static bool Run(std::function<void()> job);
    // Ends the idle threads and waits for them; threads still busy end after their work. Not on a
    // pool thread.
    static void Stop();
    // Threads waiting for work.
    static int IdleCount();
    // Threads of the pool, busy or idle.
    static int ThreadCount();
};

} // namespace qv
