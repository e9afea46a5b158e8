#include "core/numbers/TickerThrow.h"

#include <algorithm>
#include <cmath>

namespace qv {

TTickerThrow TickerThrow(int elapsedMs, int distancePx)
{
    const double elapsed = std::max(elapsedMs, 1);
    const double distance = std::max(distancePx, 1);
    int f = static_cast<int>(std::min(std::nearbyint(elapsed / distance * 3.0), 1.0e9));
    TTickerThrow t;
    if (f >= 15) {
        t.step = 1;
    } else {
        t.step = f < 5 ? 3 : 2;
        f = std::max(f, 2);
    }
    f = std::min(f, 100);
    t.pause = f * t.step;
    return t;
}

} // namespace qv
