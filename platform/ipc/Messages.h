#pragma once
// Message numbers the programs of the suite exchange (the window-message numbers they always had).
#include <cstdint>

namespace qv {

// The close request: every registered window takes it as a click on its own close button.
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QV_SHOWCHART = 7783;
constexpr uint32_t WM_QV_DATAREADY = 7784;
constexpr uint32_t WM_QV_RELOADBOARD = 7785;
constexpr uint32_t WM_QV_SHOWCOMPANY = 7786;
constexpr uint32_t WM_QV_READERCODE = 7791;
constexpr uint32_t WM_QV_READERNEWS = 7792;
constexpr uint32_t WM_QV_READERMULTI = 7793;

// What a main window's handler of WM_QV_SHOWCHART, WM_QV_SHOWCOMPANY and WM_QV_RELOADBOARD
// answers. 0: the window takes no hand-offs (another program's window of the same class and
// caption words), so the sender leaves it where it is. Taken: the sender brings it forward when it
// means to. Shown: taken, and the window has already put what it shows in front (a new chart
// window over it), so the sender brings nothing forward.
constexpr int64_t kHandOffTaken = 1;
constexpr int64_t kHandOffShown = 2;

// Packing helpers for the 32-bit WParam/LParam halves.
constexpr int64_t MakeParam(uint16_t low, uint16_t high) { return int64_t(uint32_t(low) | (uint32_t(high) << 16)); }
constexpr uint16_t LowHalf(int64_t v) { return uint16_t(uint32_t(v) & 0xFFFF); }
constexpr uint16_t HighHalf(int64_t v) { return uint16_t((uint32_t(v) >> 16) & 0xFFFF); }

} // namespace qv
