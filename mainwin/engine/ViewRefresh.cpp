/*
 * Works out how many milliseconds remain until a view's data needs refreshing, from tick counts
 * passed in by the caller.
 */
#include "mainwin/engine/ViewRefresh.h"

#include <algorithm>

namespace qv {

uint32_t RefreshDueIn(uint32_t receiptTick, int intervalSeconds, uint32_t now)
{
    if (receiptTick == 0)
        return 0;
    const uint32_t due = uint32_t(std::clamp(intervalSeconds, 1, 86400)) * 1000u;
    // Unsigned subtraction gives the right age across a wrap. With a 5 second interval, data 2000
    // ms old is due in 3000.
    const uint32_t since = now - receiptTick;
    return since >= due ? 0 : due - since;
}

} // namespace qv
