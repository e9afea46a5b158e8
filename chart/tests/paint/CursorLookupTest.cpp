// The bar under the mouse found by binary search over the laid-out bars and slots is the bar the
// definition gives at every x of the chart, for full minute charts, a zoomed view, a day chart and
// bars whose spans are not in order. The reference maps every pixel column of the chart to its
// bar from all bar spans (or minute slots) at once, as the definition states it.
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

// Columns from..to of the chart, each holding its bar.
struct TColumns {
    int from = 0;
    std::vector<int> bar;
    int& at(int x) { return bar[static_cast<size_t>(x - from)]; }
    // Columns lo..hi within the range.
    template <class Each>
    void span(int lo, int hi, Each&& each)
    {
        for (int x = std::max(lo, from); x <= std::min(hi, from + int(bar.size()) - 1); ++x)
            each(x);
    }
};

// By bar spans: at or right of the newest bar's right edge the newest bar, at or left of the oldest
// bar's left edge the oldest. Elsewhere the newest bar whose span holds the column (a bar whose right
// edge is not right of its left edge holds every column from its right edge on), unless the column
// lies left of a newer bar's left edge and right of the next bar's left edge, for a newer bar than
// that hit: then the older bar of the oldest such pair. Neither gives the newest bar.
TColumns barColumns(const TRirarDraw& e, int from, int to)
{
    TColumns c{from, std::vector<int>(static_cast<size_t>(to - from + 1), 0)};
    const int n = std::min({e.BarCount(), e.TickCount(), kMaxChartBars});
    if (n <= 0)
        return c;
    const auto left = [&](int i) { return int(e.BarLeft()[i]); };
    const auto right = [&](int i) { return int(e.BarRight()[i]); };
    TColumns holder{from, std::vector<int>(c.bar.size(), 0)};
    for (int i = n; i >= 1; --i) // newer bars paint over older ones
        holder.span(right(i) <= left(i) ? right(i) : left(i), right(i) <= left(i) ? to : right(i),
                    [&](int x) { holder.at(x) = i; });
    TColumns gap{from, std::vector<int>(c.bar.size(), 0)};
    for (int i = 1; i < n; ++i)
        gap.span(left(i + 1) + 1, left(i) - 1, [&](int x) {
            const int hit = holder.at(x);
            if (hit == 0 || i < hit)
                gap.at(x) = std::max(gap.at(x), i + 1);
        });
    for (int x = from; x <= to; ++x) {
        if (x >= right(1))
            c.at(x) = 1;
        else if (x <= left(n))
            c.at(x) = n;
        else
            c.at(x) = gap.at(x) > 1 ? gap.at(x) : holder.at(x) > 0 ? holder.at(x) : 1;
    }
    return c;
}

// By minute slots: the count of slots from the newest slot with data (1) to the first slot, going
// left, whose x span holds the column; 1 when none does. In a visible period the count starts at
// its newest slot, and columns left of its oldest slot take the period's slot total.
TColumns minuteColumns(const TRirarDraw& e, int from, int to)
{
    TColumns c{from, std::vector<int>(static_cast<size_t>(to - from + 1), 1)};
    const int bpd = std::clamp(e.BarsPerDay(), 0, kMinutesPerDayMax);
    const double w = std::max(e.PixelsPerSlot(), 1.0);
    if (bpd < 1)
        return c;
    const auto xOf = [&](int d, int m) { return int(e.SlotX()[static_cast<size_t>(d)][static_cast<size_t>(m)]); };
    // The slots newest first, each with its x.
    std::vector<int> xs;
    int beforeAll = 0; // columns left of this x take the slot total (0: no such rule)
    if (e.ViewStart() > 0) {
        const int total = bpd * kMaxMinuteDays;
        const int first = total - e.ViewCount() + 1, last = total + 1 - e.ViewStart();
        if (first <= 0 || last > total || last < first)
            return c;
        for (int s = last; s >= first; --s) {
            int m = 0, d = 0;
            e.SplitSlot(s, kMaxMinuteDays, m, d, 0);
            xs.push_back(xOf(d, m));
        }
        beforeAll = xs.back();
    } else {
        const int days = std::clamp(e.MinuteDayCount(), 0, kMaxMinuteDays);
        const int filled = e.MinuteLastSlot() - (kMaxMinuteDays - 1) * bpd;
        const int newestLast = filled >= 1 && filled <= bpd ? filled : bpd;
        for (int d = 1; d <= days; ++d)
            for (int m = d == 1 ? newestLast : bpd; m >= 1; --m)
                xs.push_back(xOf(d, m));
    }
    for (int k = int(xs.size()); k >= 1; --k) { // newer slots paint over older ones
        const int x0 = xs[static_cast<size_t>(k - 1)];
        c.span(x0, x0 + int(w) + 1, [&](int x) {
            if (x >= x0 && x < x0 + w)
                c.at(x) = k;
        });
    }
    if (e.ViewStart() > 0)
        c.span(from, beforeAll - 1, [&](int x) { c.at(x) = int(xs.size()); });
    return c;
}

struct LookupChart : test::FullScreenChart {
    void expectAsDefined(const char* what)
    {
        SCOPED_TRACE(what);
        int bad = 0;
        const int from = -3, to = chart.Width() + 3;
        TColumns bars = barColumns(*e, from, to);
        TColumns minutes = minuteColumns(*e, from, to);
        for (int x = from; x <= to && bad < 5; ++x) {
            if (BarIndexAt(*e, x, 1) != bars.at(x))
                ++bad, ADD_FAILURE() << "bar spans at x " << x << ": " << BarIndexAt(*e, x, 1) << " not " << bars.at(x);
            if (e->ChartMode() == 1 && BarIndexAt(*e, x, 102) != minutes.at(x))
                ++bad, ADD_FAILURE() << "minute slots at x " << x << ": " << BarIndexAt(*e, x, 102) << " not "
                                     << minutes.at(x);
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
        c.expectAsDefined("full minute chart");
        EngineState(*c.e).ViewStart() = 200;
        EngineState(*c.e).ViewCount() = 1500;
        c.e->PaintChart(0);
        c.expectAsDefined("zoomed view");
    }
}

TEST(CursorLookup, DayChartAndBarsOutOfOrder)
{
    LookupChart c;
    ASSERT_TRUE(c.e->StoreDayReply(BuildDayReply(test::makeHeader(0), test::makeDayBars(500))));
    EngineState(*c.e).ChartMode() = 2;
    c.e->PaintChart(0);
    ASSERT_GT(c.e->BarCount(), 300);
    c.expectAsDefined("day chart");
    // Spans that overlap out of order or have their right left of their left, and a narrowed bar
    // leaving a column between it and the newer bar.
    TRirarDraw& e = *c.e;
    std::swap(EngineState(e).BarLeft()[10], EngineState(e).BarLeft()[11]);
    EngineState(e).BarRight()[40] = static_cast<int16_t>(e.BarLeft()[40] - 3);
    ASSERT_GT(e.BarRight()[30], e.BarLeft()[30]);
    EngineState(e).BarRight()[30] = static_cast<int16_t>(e.BarRight()[30] - 1);
    ++EngineState(e).LayoutStamp();
    c.expectAsDefined("bars out of order");
}
