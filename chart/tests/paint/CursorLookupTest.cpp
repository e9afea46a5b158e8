// The bar under the mouse found by binary search over the laid-out bars and slots is the bar the
// plain scan finds, at every x of the chart, for full minute charts, a zoomed view, a day chart
// and bars whose spans are not in order (which keep the scan).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chart/paint/UserObjects.h"
#include "chart/tests/model/ChartFixtures.h"
#include "chart/tests/paint/FullScreenChart.h"
#include "chart/tests/paint/GuiApp.h"
#include "platform/canvas/Canvas.h"

using namespace qv;

namespace {

// The scans as they were: every bar span, every minute slot in turn.
int scanBars(const TRirarDraw& e, int x)
{
    const int n = std::min({e.BarCount(), e.TickCount(), kMaxChartBars});
    if (n <= 0)
        return 0;
    if (x >= e.BarRight()[1])
        return 1;
    if (x <= e.BarLeft()[n])
        return n;
    int hit = 0, mark = 0;
    for (int i = 1; i <= n; ++i) {
        const int l = e.BarLeft()[i], r = e.BarRight()[i];
        if ((l <= x && x <= r) || (r <= l && x >= r)) {
            hit = i;
            break;
        }
        if (i < n && x < l && x > e.BarLeft()[i + 1])
            mark = i + 1;
    }
    if (mark > 1)
        return mark;
    return hit > 0 ? hit : 1;
}

int scanMinuteSlots(const TRirarDraw& e, int x)
{
    const int bpd = std::clamp(e.BarsPerDay(), 0, kMinutesPerDayMax);
    const double w = std::max(e.PixelsPerSlot(), 1.0);
    if (bpd < 1)
        return 1;
    const auto inside = [&](int d, int m) {
        const int l = e.SlotX()[static_cast<size_t>(d)][static_cast<size_t>(m)];
        return x >= l && x < l + w;
    };
    if (e.ViewStart() > 0) {
        const int total = bpd * kMaxMinuteDays;
        const int first = total - e.ViewCount() + 1, last = total + 1 - e.ViewStart();
        if (first <= 0 || last > total || last < first)
            return 1;
        int m = 0, d = 0;
        e.SplitSlot(first, kMaxMinuteDays, m, d, 0);
        if (x < e.SlotX()[static_cast<size_t>(d)][static_cast<size_t>(m)])
            return last - first + 1;
        for (int s = last; s >= first; --s) {
            e.SplitSlot(s, kMaxMinuteDays, m, d, 0);
            if (inside(d, m))
                return last - s + 1;
        }
        return 1;
    }
    const int days = std::clamp(e.MinuteDayCount(), 0, kMaxMinuteDays);
    const int filled = e.MinuteLastSlot() - (kMaxMinuteDays - 1) * bpd;
    const int newestLast = filled >= 1 && filled <= bpd ? filled : bpd;
    int count = 0;
    for (int d = 1; d <= days; ++d)
        for (int m = d == 1 ? newestLast : bpd; m >= 1; --m) {
            ++count;
            if (inside(d, m))
                return count;
        }
    return 1;
}

struct LookupChart : test::FullScreenChart {
    void expectAsScanned(const char* what)
    {
        SCOPED_TRACE(what);
        int bad = 0;
        for (int x = -3; x <= chart.Width() + 3 && bad < 5; ++x) {
            const int bars = scanBars(*e, x);
            if (BarIndexAt(*e, x, 1) != bars)
                ++bad, ADD_FAILURE() << "bar spans at x " << x;
            if (e->ChartMode() == 1 && BarIndexAt(*e, x, 102) != scanMinuteSlots(*e, x))
                ++bad, ADD_FAILURE() << "minute slots at x " << x;
        }
    }
};

std::vector<TMinuteDay> minuteDays(int days, int newestFilled)
{
    std::vector<TMinuteDay> list;
    for (int d = 0; d < days; ++d)
        list.push_back(test::makeMinuteDay(20261220 - d, 1440, d == 0 ? newestFilled : 1440, 2500));
    while (list.size() < 20)
        list.push_back(TMinuteDay{});
    return list;
}

} // namespace

TEST(CursorLookup, MinuteChartsAndAZoomedView)
{
    for (auto [days, filled] : {std::pair{20, 1440}, std::pair{20, 700}, std::pair{3, 1440}}) {
        LookupChart c;
        ASSERT_TRUE(c.e->StoreMinuteReply(BuildMinuteReply(test::makeHeader(6), minuteDays(days, filled)), 20));
        EngineState(*c.e).ChartMode() = 1;
        c.e->PaintChart(0);
        ASSERT_GT(c.e->BarCount(), 1000);
        c.expectAsScanned("full minute chart");
        EngineState(*c.e).ViewStart() = 200;
        EngineState(*c.e).ViewCount() = 1500;
        c.e->PaintChart(0);
        c.expectAsScanned("zoomed view");
    }
}

TEST(CursorLookup, DayChartAndBarsOutOfOrder)
{
    LookupChart c;
    ASSERT_TRUE(c.e->StoreDayReply(BuildDayReply(test::makeHeader(0), test::makeDayBars(500))));
    EngineState(*c.e).ChartMode() = 2;
    c.e->PaintChart(0);
    ASSERT_GT(c.e->BarCount(), 300);
    c.expectAsScanned("day chart");
    // Spans that overlap out of order or have their right left of their left: the scan decides.
    TRirarDraw& e = *c.e;
    std::swap(EngineState(e).BarLeft()[10], EngineState(e).BarLeft()[11]);
    EngineState(e).BarRight()[40] = static_cast<int16_t>(e.BarLeft()[40] - 3);
    ++EngineState(e).LayoutStamp();
    c.expectAsScanned("bars out of order");
}
