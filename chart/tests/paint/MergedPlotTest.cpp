// The line and histogram plotters merge the bars of a pixel column; the picture stays the one
// the stroke-per-bar routine drew, on a 28,800-bar minute chart (about fifteen bars a column,
// one split) and on a day chart (a column or more per bar).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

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
