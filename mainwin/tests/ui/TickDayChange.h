#pragma once
// The trading day changing under an open tick chart.
#include "chart/model/RirarDraw.h"
#include "core/protocol/ChartReplyLayout.h"
#include "core/protocol/QVSockRequest.h"
#include "platform/sys/TickCount.h"
#include "platform/testsupport/OffscreenApp.h"
#include "testserver/harness/TestServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv::test {

// The tick chart e holds the trades of 2024-01-10 so far; then the server's clock moves on to
// 09:10 of the 11th and the client's past its next check of the server's date. Once ready()
// holds, the chart holds the new day's trades alone, fewer than the day before's. The client's
// clock is left moved on.
inline void ExpectTicksStartOverOnTheNextDay(TestServer& server, const TRirarDraw& e,
                                             const std::function<bool()>& ready)
{
    const int dayBefore = e.TickRecordCount();
    ASSERT_GT(dayBefore, 0);
    ASSERT_EQ(dayBefore, e.HeadI32(ChartHeadAt::ExecutionsB)) << "the day's trades so far";
    ASSERT_EQ(e.HeadI32(ChartHeadAt::LatestDate), 20240110);

    ASSERT_EQ(server.control("clock 2024-01-11 09:10"), "OK");
    setTickCountOffset(tickCountOffset() + kServerDateRecheckMs); // the client's clock runs on too
    const bool today = testsupport::pumpUntil(
        [&] {
            return e.HeadI32(ChartHeadAt::LatestDate) == 20240111 && ready() &&
                   e.TickRecordCount() == e.HeadI32(ChartHeadAt::ExecutionsB);
        },
        20000);
    EXPECT_TRUE(today) << "held " << e.TickRecordCount() << " ticks, the new day's trades "
                       << e.HeadI32(ChartHeadAt::ExecutionsB) << ", the day before's " << dayBefore;
    EXPECT_LT(e.TickRecordCount(), dayBefore);
}

} // namespace qv::test
