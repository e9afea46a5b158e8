#pragma once
// When a view's refreshing data is due again after the view was shown.
#include <cstdint>

namespace qv {

// Milliseconds until the data received at receiptTick is due again with a refresh every
// intervalSeconds (below 1 counts as 1): 0 when it is due now or was never received (tick 0).
// Wrap-safe across the 32-bit tick count.
uint32_t RefreshDueIn(uint32_t receiptTick, int intervalSeconds, uint32_t now);

} // namespace qv
