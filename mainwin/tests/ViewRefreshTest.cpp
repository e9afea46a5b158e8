// When a view's data is due again after the view was shown.
#include "mainwin/engine/ViewRefresh.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ViewRefresh, DueNowOrTheRestOfTheInterval)
{
    struct C {
        uint32_t receipt;
        int seconds;
        uint32_t now;
        uint32_t dueIn;
    } cases[] = {
        {0, 4, 123456, 0},         // never received
        {100000, 4, 101000, 3000}, // 1 s old with 4 s: 3 s left
        {100000, 4, 104000, 0},    // exactly due
        {100000, 4, 250000, 0},    // long past
        {100000, 0, 100400, 600},  // below 1 s counts as 1 s
        {100000, -5, 101500, 0},
        {0xFFFFFC18u, 4, 1000, 2000},         // received 1 s before the wrap, 1 s after it
        {0xFFFFF000u, 10, 0x00001000u, 1808}, // 8192 ms across the wrap
    };
    for (const C& c : cases)
        EXPECT_EQ(RefreshDueIn(c.receipt, c.seconds, c.now), c.dueIn) << c.receipt << " " << c.seconds << " " << c.now;
}

} // namespace
} // namespace qv
