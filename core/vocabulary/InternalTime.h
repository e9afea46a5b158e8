#pragma once
// Internal time: the seconds of a trading day counted from 06:00. A night session runs past
// midnight, so its wire times after midnight are small numbers; they are moved on past
// kMidnightInternalTime to keep the day's times in order.

#include <cstdint>

namespace qv {

// A wire time of 65535 is no time; its internal time is the empty field.
inline constexpr uint16_t kNoWireTime = 65535;
inline constexpr int32_t kNoInternalTime = 2147483647;
// On a day that runs past midnight a wire time below kWrapTimeLimit is the night's, past
// midnight, and is moved on by kMidnightInternalTime (midnight in internal time).
inline constexpr int kWrapTimeLimit = 36000;
inline constexpr int kMidnightInternalTime = 64800;

// A wire time by a record's wrap flags: the day runs past midnight when all of bitMask's bits
// are set (a zero mask never wraps).
constexpr int32_t WrappedTimeToInternal(uint16_t time, uint8_t wrapFlags, uint8_t bitMask)
{
    if (time == kNoWireTime)
        return kNoInternalTime;
    if (bitMask != 0 && (wrapFlags & bitMask) == bitMask && time < kWrapTimeLimit)
        return time + kMidnightInternalTime;
    return time;
}

// The session codes of the night sessions, which run past midnight.
constexpr bool SessionRunsPastMidnight(int sessionCode)
{
    return sessionCode == 22 || sessionCode == 23 || sessionCode == 24 || sessionCode == 100;
}

// A wire time by the session code of its record.
constexpr int32_t SessionTimeToInternal(int sessionCode, uint16_t time)
{
    if (time == kNoWireTime)
        return kNoInternalTime;
    if (SessionRunsPastMidnight(sessionCode) && time < kWrapTimeLimit)
        return time + kMidnightInternalTime;
    return time;
}

// The clock hour of an internal time.
constexpr int HourOfInternalTime(int t)
{
    return t < kMidnightInternalTime ? t / 3600 + 6 : (t - kMidnightInternalTime) / 3600;
}

} // namespace qv
