#pragma once
// Short waits for a thread that is known to be at work: a sleep and its wake-up would cost more
// than the wait itself. Every spin is bounded; past it the caller sleeps as usual.

#include <chrono>
#include <thread>

namespace qv {

// One step of a spin: lets the core's other work and a waiting sibling go first.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until done() holds or limit has passed, giving way to threads that share the core now
// and then. Returns done().
template <typename Done>
bool SpinUntil(Done done, std::chrono::microseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (unsigned spins = 1; !done(); ++spins) {
        if ((spins & 63) == 0) {
            if (std::chrono::steady_clock::now() > until)
                return done();
            std::this_thread::yield();
        } else {
            CpuRelax();
        }
    }
    return true;
}

} // namespace qv
