/*
 * Derives the 32-bit tick from the steady clock plus one shared atomic offset, so changing the
 * system's time of day does not move it.
 */
#include "platform/sys/TickCount.h"

#include <atomic>
#include <chrono>

namespace qv {

namespace {
std::atomic<uint32_t> g_offset{0};
}

uint32_t GetTickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Both steps wrap modulo 2^32: offset 0xFFFFFFFF with ms 5 gives 4.
    return uint32_t(uint64_t(ms)) + g_offset.load(std::memory_order_relaxed);
}

bool TickPassed(uint32_t start, uint32_t ms) { return TickElapsed(start, GetTickCount()) >= ms; }

void setTickCountOffset(uint32_t offset) { g_offset.store(offset, std::memory_order_relaxed); }

uint32_t tickCountOffset() { return g_offset.load(std::memory_order_relaxed); }

} // namespace qv
