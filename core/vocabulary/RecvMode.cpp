/*
 * Turns an interval setting into a failure limit; 0 and negatives give 10.
 */
#include "core/vocabulary/RecvMode.h"

namespace qv {

int ReceiveErrorLimit(int interval)
{
    switch (interval) {
    case 1:
        return 40;
    case 2:
        return 20;
    case 3:
        return 15;
    default:
        return 10;
    }
}

} // namespace qv
