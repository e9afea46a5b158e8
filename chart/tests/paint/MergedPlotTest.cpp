// The line and histogram plotters merge the bars of a pixel column; the picture stays the one
// the stroke-per-bar routine drew, on a 28,800-bar minute chart (about fifteen bars a column,
// one split) and on a day chart (a column or more per bar).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chart/indicators/IndicatorDrawers.h"
#include "chart/indicators/TechDrawers.h"
#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "chart/tests/model/ChartFixtures.h"
#include "chart/tests/paint/GuiApp.h"
#include "platform/canvas/Canvas.h"

using namespace qv;

namespace {

// The routines as they drew before the merge: a stroke per bar, a pixel per histogram dot.
void strokePerBar(TRirarDraw& e, const double* values, bool liftAtSplit, int first, int last)
{
    TCanvas* c = e.ChartImage;
    e.SelectChartPane(e.CurrentPane);
    c->Pen = TPen{e.LineColor(3), 1, psSolid, pmCopy};
    c->Brush = TBrush{e.ChartColors[0], bsSolid};
    c->MoveTo(e.BarCentre[last], e.ValueToY(values[last], e.CurrentMax));
    for (int k = last; k >= first; --k) {
        if (!e.KeyInDrawRange(e.ChartBars[k].Key))
            break;
        const int y = e.ValueToY(values[k], e.CurrentMax);
        if (liftAtSplit && e.ChartBars[k].SplitFactor != 100000)
            c->MoveTo(e.BarCentre[k], y);
        else
            c->LineTo(e.BarCentre[k], y);
        c->LineTo(e.BarCentre[k], y);
    }
    c->ClearClipRect();
}

void pixelPerDot(TRirarDraw& e, const double* values, int first, int last)
{
    TCanvas* c = e.ChartImage;
    e.SelectChartPane(e.CurrentPane);
    const int y0 = e.ValueToY(0, e.CurrentMax);
    for (int k = last; k >= first; --k) {
        if (!e.KeyInDrawRange(e.ChartBars[k].Key))
            break;
        const double v = values[k];
        if (v == kEmptyValue || v == 0 || !std::isfinite(v))
            continue;
        const int y1 = e.ValueToY(v, e.CurrentMax);
        for (int y = std::min(y0, y1) + 1; y < std::max(y0, y1); ++y)
            c->SetPixel(e.BarCentre[k], y, e.LineColor(3));
    }
    c->ClearClipRect();
}

struct Chart {
    std::unique_ptr<TRirarDraw> e = test::makeEngine();
    TCanvas chart{1920, 1080}, time{1920, 20}, scale{90, 1080};

    Chart()
    {
        test::ensureGuiApp();
        e->ChartImage = &chart;
        e->TimeImage = &time;
        e->ScaleImage = &scale;
        e->TechCount = 2;
        e->TechList[1] = TTechEntry{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
        e->TechList[2] = TTechEntry{2, 2, 0, {0, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}};
    }
    // Both pictures of a plot on fresh images; the reference gets the same scale and pane
    // lines from a plot of values that fall outside the pane.
    template <class Merged, class Reference>
    void expectSamePicture(Merged merged, Reference reference)
    {
        TCanvas a(1920, 1080), b(1920, 1080);
        e->ChartImage = &a;
        merged(false);
        e->ChartImage = &b;
        merged(true);
        reference();
        e->ChartImage = &chart;
        EXPECT_EQ(*a.image(), *b.image());
    }
};

// A wave over the bars with gaps and far-away values; half of it below zero.
std::vector<double> wave(int bars, double centre, double swing)
{
    std::vector<double> v(kMaxChartBars + 1, kEmptyValue);
    for (int k = 1; k <= bars; ++k)
        v[static_cast<size_t>(k)] = centre + swing * std::sin(k * 0.37) * std::cos(k * 0.011);
    for (int k = 40; k <= bars; k += 997)
        v[static_cast<size_t>(k)] = kEmptyValue;
    if (bars > 300)
        v[300] = centre + 1000 * swing;
    return v;
}

void expectPlotsAsBefore(Chart& c, int bars)
{
    TRirarDraw& e = *c.e;
    e.CurrentPane = 3;
    const std::vector<double> line = wave(bars, 2500, 60), hist = wave(bars, 0, 400);
    const std::vector<double> away(kMaxChartBars + 1, 1e15), none(kMaxChartBars + 1, 0.0);
    for (bool lift : {false, true})
        for (auto [first, last] : {std::pair{1, bars}, std::pair{1, 1}, std::pair{200, bars / 2}}) {
            SCOPED_TRACE(testing::Message() << "line " << first << ".." << last << (lift ? " lifted" : ""));
            c.expectSamePicture(
                [&](bool off) {
                    e.PlotLineSeries((off ? away : line).data(), lift, true, 3, 1, first, last, 2700, 2300);
                },
                [&] { strokePerBar(e, line.data(), lift, first, last); });
        }
    for (auto [first, last] : {std::pair{1, bars}, std::pair{100, 130}}) {
        SCOPED_TRACE(testing::Message() << "histogram " << first << ".." << last);
        c.expectSamePicture(
            [&](bool off) { e.PlotHistogram((off ? none : hist).data(), last, 3, 1, first, 500, -500); },
            [&] { pixelPerDot(e, hist.data(), first, last); });
    }
}

} // namespace

TEST(MergedPlot, MinuteChartOfTwentyFullDaysWithASplit)
{
    Chart c;
    std::vector<TMinuteDay> days;
    for (int d = 0; d < 20; ++d)
        days.push_back(test::makeMinuteDay(20261220 - d, 1440, 1440, 2500 + 3 * d, d == 7 ? 2.0 : 1.0));
    ASSERT_TRUE(c.e->StoreMinuteReply(BuildMinuteReply(test::makeHeader(6), days), 20));
    c.e->ChartMode = 1;
    c.e->IntervalKind = 0;
    c.e->PaintChart(0);
    ASSERT_EQ(c.e->BarCount, 28800);
    int splits = 0;
    for (int k = 1; k <= c.e->BarCount; ++k)
        splits += c.e->ChartBars[k].SplitFactor != 100000;
    ASSERT_GE(splits, 1);
    ASSERT_LT(c.e->BarCentre[1] - c.e->BarCentre[30], 5); // many bars share a column
    expectPlotsAsBefore(c, c.e->BarCount);
}

TEST(MergedPlot, DayChartWithAColumnPerBar)
{
    Chart c;
    ASSERT_TRUE(c.e->StoreDayReply(BuildDayReply(test::makeHeader(0), test::makeDayBars(500))));
    c.e->ChartMode = 2;
    c.e->PaintChart(0);
    ASSERT_GT(c.e->BarCount, 300);
    ASSERT_GT(c.e->BarCentre[1] - c.e->BarCentre[2], 1);
    expectPlotsAsBefore(c, c.e->BarCount);
}

namespace {

// The parabolic entry as it drew before its runs shared one pane selection: each run plotted on
// its own, the pane selected and scaled again for each.
void parabolicRunByRun(TRirarDraw& e, const TTechCall& call)
{
    SarSeries sar;
    if (!ParabolicSar(calcBars(&e.ChartBars[1], e.BarCount), call.P[1], call.P[2], sar))
        return;
    const double max = e.PriceMax[size_t(e.PriceRangeSlot(e.ChartMode))];
    const double min = e.PriceMin[size_t(e.PriceRangeSlot(e.ChartMode))];
    e.CurrentMin = min;
    e.CurrentMax = max;
    e.CurrentPane = call.Pane;
    const int shown = e.ChartMode == 0 ? e.BarCount - 4 : std::min(e.BarCount - 4, e.TickCount);
    if (shown < 1)
        return;
    const int h = ParabolicMarkHalfWidth(std::max(e.BarRight[1] - e.BarLeft[1], e.BarRight[2] - e.BarLeft[2]));
    const auto colourOf = [&](int bar) { return sar.rising[size_t(bar)] ? call.C[1] : call.C[2]; };
    bool first = true;
    for (int oldest = shown, newest = shown; oldest >= 1; oldest = newest - 1) {
        newest = oldest;
        while (newest > 1 && sar.rising[size_t(newest - 1)] == sar.rising[size_t(oldest)])
            --newest;
        if (oldest > 1) {
            e.PlotLineSeriesMark(sar.sar.data(), true, h, colourOf(oldest),
                                 first ? call.ScaleFlag : (call.ScaleFlag | 1), newest, oldest, max, min);
            first = false;
            continue;
        }
        e.SelectChartPane(call.Pane);
        e.SetPaneScale();
        e.ChartImage->Pen = TPen{e.LineColor(colourOf(1)), 1, psSolid, pmCopy};
        const int y = e.ValueToY(sar.sar[1], e.CurrentMax);
        if (h < 1) {
            e.ChartImage->SetPixel(e.BarCentre[1], y, e.ChartImage->Pen.Color);
        } else {
            e.ChartImage->MoveTo(e.BarCentre[1] - h, y);
            e.ChartImage->LineTo(e.BarCentre[1] + h, y);
        }
        e.ClipToClient(e.ChartImage);
    }
    e.DrawValueLegend(0, 0, true, true, colourOf(1), 2, sar.sar[1], 0);
    e.RegisterInfoSeries(shown, 0, colourOf(1), sar.sar.data());
}

QImage paintWith(Chart& c, const std::vector<TTechEntry>& entries)
{
    c.e->TechCount = 0;
    for (const TTechEntry& t : entries)
        c.e->TechList[++c.e->TechCount] = t;
    c.e->PaintChart(0);
    return c.chart.image()->copy();
}

// Day bars on a walk; shift moves every price of the bars older than the newest few.
std::vector<TDayBar> dayBars(int count, int shift)
{
    std::vector<TDayBar> bars = test::makeDayBars(count);
    for (size_t j = 5; j < bars.size(); ++j)
        for (int32_t* v : {&bars[j].Open, &bars[j].High, &bars[j].Low, &bars[j].Close})
            *v += shift + int(j % 7);
    return bars;
}

} // namespace

// The parabolic's runs are drawn with the pane selected once: the picture of a run-by-run plot,
// with a split, on a minute chart (many bars a column) and on a day chart.
TEST(MergedPlot, ParabolicRunsAsEachPlottedOnItsOwn)
{
    const TTechEntry price{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
    Chart minute, day;
    std::vector<TMinuteDay> days;
    for (int d = 0; d < 20; ++d)
        days.push_back(test::makeMinuteDay(20261220 - d, 1440, 1440, 2500 + 3 * d, d == 7 ? 2.0 : 1.0));
    ASSERT_TRUE(minute.e->StoreMinuteReply(BuildMinuteReply(test::makeHeader(6), days), 20));
    minute.e->ChartMode = 1;
    minute.e->IntervalKind = 0;
    ASSERT_TRUE(day.e->StoreDayReply(BuildDayReply(test::makeHeader(0), dayBars(500, 0))));
    day.e->ChartMode = 2;
    for (Chart* c : {&minute, &day})
        for (int scale : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (c == &minute ? "minute" : "day") << " scale flag " << scale);
            const std::vector<TTechEntry> entries{price, {17, 1, scale, {0, 20, 20, 0, 0, 0}, {0, 3, 6}}};
            InstallTechDrawers();
            SetTechDrawer(17, parabolicRunByRun);
            const QImage before = paintWith(*c, entries);
            SetTechDrawer(17, DrawParabolic);
            EXPECT_EQ(paintWith(*c, entries), before);
            EXPECT_GT(c->e->BarCount, 400);
        }
}

// Series computed from the bars are kept from one paint to the next; new bars replace them.
TEST(MergedPlot, KeptSeriesFollowTheBars)
{
    const std::vector<TTechEntry> entries{
        {1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}},    {11, 3, 0, {0, 14, 9, 9, 1, 1}, {0, 1, 2, 3, 6}},
        {12, 4, 0, {0, 12, 26, 9, 1, 1}, {0, 1, 2, 3, 5, 6}}, {16, 7, 0, {0, 10, 5, 1, 0, 0}, {0, 1, 2, 5, 6}},
        {17, 1, 1, {0, 20, 20, 0, 0, 0}, {0, 3, 6}},          {43, 1, 1, {0, 1, 1, 1, 0, 0}, {0, 3, 6, 2, 4}},
        {22, 8, 1, {0, 14, 3, 0, 0, 0}, {0, 3, 6}},           {33, 6, 0, {0, 52, 26, 26, 13, 1}, {0, 1, 2, 3, 4, 5}},
    };
    Chart kept, fresh;
    kept.e->ChartMode = fresh.e->ChartMode = 2;
    ASSERT_TRUE(kept.e->StoreDayReply(BuildDayReply(test::makeHeader(0), dayBars(400, 0))));
    const QImage first = paintWith(kept, entries);
    EXPECT_FALSE(kept.e->KeptResults.empty());
    EXPECT_EQ(paintWith(kept, entries), first); // nothing changed: the kept series draw the same
    for (int shift : {40, -25}) {
        SCOPED_TRACE(shift);
        ASSERT_TRUE(kept.e->StoreDayReply(BuildDayReply(test::makeHeader(0), dayBars(400, shift))));
        ASSERT_TRUE(fresh.e->StoreDayReply(BuildDayReply(test::makeHeader(0), dayBars(400, shift))));
        const QImage now = paintWith(kept, entries);
        EXPECT_NE(now, first);
        EXPECT_EQ(now, paintWith(fresh, entries));
        ASSERT_EQ(kept.e->InfoSeriesCount, fresh.e->InfoSeriesCount);
        for (int i = 1; i <= kept.e->InfoSeriesCount; ++i)
            for (int k = 1; k <= kept.e->BarCount; ++k)
                ASSERT_EQ(kept.e->InfoSeries[size_t(i)].Values[size_t(k)],
                          fresh.e->InfoSeries[size_t(i)].Values[size_t(k)])
                    << i << " " << k;
    }
}
