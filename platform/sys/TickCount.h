#pragma once
// 32-bit millisecond tick count that wraps after about 49.7 days, as the programs expect.
// Compare ticks only through TickElapsed/TickPassed: a plain "now > deadline" breaks at the wrap.

#include <cstdint>

namespace qv {

// Milliseconds since an arbitrary start, plus the test offset; wraps at 2^32.
uint32_t GetTickCount();

// Milliseconds from start to now, right across one wrap.
inline uint32_t TickElapsed(uint32_t start, uint32_t now) { return now - start; }

// True once at least ms milliseconds have passed since start.
bool TickPassed(uint32_t start, uint32_t ms);

// Test hook: added to every later GetTickCount (lets tests put the clock just before the wrap).
void setTickCountOffset(uint32_t offset);
uint32_t tickCountOffset();

} // namespace qv
