// The line and histogram plotters merge the bars of a pixel column; the picture stays the one
// the stroke-per-bar routine drew, on a 28,800-bar minute chart (about fifteen bars a column,
// one split) and on a day chart (a column or more per bar).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "chart/indicators/ChartDrawerSupport.h"
#include "chart/indicators/ChartDrawers.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/calc/IndicatorTable.h"
#include "chart/calc/QVCalc2.h"
#include "chart/indicators/TechDrawers.h"
#include "chart/model/ChartReplies.h"
#include "chart/model/EngineState.h"
#include "chart/model/RirarDraw.h"
#include "chart/paint/ColumnSeries.h"
#include "chart/tests/model/ChartFixtures.h"
#include "chart/tests/paint/FullScreenChart.h"
#include "chart/tests/paint/GuiApp.h"
#include "chart/tests/paint/HatchDotByDot.h"
#include "platform/canvas/Canvas.h"

using namespace qv;

namespace {

// The routines as they drew before the merge: a stroke per bar, a pixel per histogram dot.
void strokePerBar(TRirarDraw& e, const double* values, bool liftAtSplit, int first, int last, int32_t colour)
{
    TCanvas* c = e.ChartImage();
    e.SelectChartPane(e.CurrentPane());
    c->Pen = TPen{colour, 1, psSolid, pmCopy};
    c->Brush = TBrush{e.ChartColors()[0], bsSolid};
    c->MoveTo(e.BarCentre()[last], e.ValueToY(values[last], e.CurrentMax()));
    for (int k = last; k >= first; --k) {
        if (!e.KeyInDrawRange(e.ChartBars()[k].Key))
            break;
        const int y = e.ValueToY(values[k], e.CurrentMax());
        if (liftAtSplit && e.ChartBars()[k].SplitFactor != 100000)
            c->MoveTo(e.BarCentre()[k], y);
        else
            c->LineTo(e.BarCentre()[k], y);
        c->LineTo(e.BarCentre()[k], y);
    }
    c->ClearClipRect();
}

void pixelPerDot(TRirarDraw& e, const double* values, int first, int last, int32_t colour)
{
    TCanvas* c = e.ChartImage();
    e.SelectChartPane(e.CurrentPane());
    const int y0 = e.ValueToY(0, e.CurrentMax());
    for (int k = last; k >= first; --k) {
        if (!e.KeyInDrawRange(e.ChartBars()[k].Key))
            break;
        const double v = values[k];
        if (v == kEmptyValue || v == 0 || !std::isfinite(v))
            continue;
        const int y1 = e.ValueToY(v, e.CurrentMax());
        for (int y = std::min(y0, y1) + 1; y < std::max(y0, y1); ++y)
            c->SetPixel(e.BarCentre()[k], y, colour);
    }
    c->ClearClipRect();
}

struct PlotChart : test::FullScreenChart {
    PlotChart()
    {
        EngineState(*e).TechCount() = 2;
        EngineState(*e).TechList()[2] = TTechEntry{2, 2, 0, {0, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}};
    }
    // Both pictures of a plot on fresh images; the reference gets the same scale and pane
    // lines from a plot of values that fall outside the pane.
    template <class Merged, class Reference>
    void expectSamePicture(Merged merged, Reference reference)
    {
        TCanvas a(1920, 1080), b(1920, 1080);
        EngineState(*e).ChartImage() = &a;
        merged(false);
        EngineState(*e).ChartImage() = &b;
        merged(true);
        reference();
        EngineState(*e).ChartImage() = &chart;
        EXPECT_EQ(*a.image(), *b.image());
    }
};

// A wave over the bars with gaps, far-away values and a few that are not finite; half of it below
// zero.
std::vector<double> wave(int bars, double centre, double swing)
{
    std::vector<double> v(kMaxChartBars + 1, kEmptyValue);
    for (int k = 1; k <= bars; ++k)
        v[static_cast<size_t>(k)] = centre + swing * std::sin(k * 0.37) * std::cos(k * 0.011);
    for (int k = 40; k <= bars; k += 997)
        v[static_cast<size_t>(k)] = kEmptyValue;
    if (bars > 300)
        v[300] = centre + 1000 * swing;
    if (bars > 90) { // rows of values that are not numbers count as 0
        v[77] = std::nan("");
        v[78] = HUGE_VAL;
        v[81] = -HUGE_VAL;
    }
    return v;
}

void expectPlotsAsBefore(PlotChart& c, int bars)
{
    TRirarDraw& e = *c.e;
    EngineState(e).CurrentPane() = 3;
    const std::vector<double> line = wave(bars, 2500, 60), hist = wave(bars, 0, 400);
    const std::vector<double> away(kMaxChartBars + 1, 1e15), none(kMaxChartBars + 1, 0.0);
    for (bool lift : {false, true})
        for (auto [first, last] : {std::pair{1, bars}, std::pair{1, 1}, std::pair{200, bars / 2}, std::pair{0, -1}}) {
            const bool reversed = first == 0; // the whole series in a reversed pane
            EngineState(e).PaneReverse()[3] = reversed;
            if (reversed)
                first = 1, last = bars;
            SCOPED_TRACE(testing::Message() << "line " << first << ".." << last << (lift ? " lifted" : "")
                                            << (reversed ? " reversed" : ""));
            c.expectSamePicture(
                [&](bool off) {
                    e.PlotLineSeries((off ? away : line).data(), lift, true, 3, 1, first, last, 2700, 2300);
                },
                [&] { strokePerBar(e, line.data(), lift, first, last, e.LineColor(3)); });
        }
    EngineState(e).PaneReverse()[3] = false;
    for (auto [first, last] : {std::pair{1, bars}, std::pair{100, 130}}) {
        SCOPED_TRACE(testing::Message() << "histogram " << first << ".." << last);
        c.expectSamePicture(
            [&](bool off) { e.PlotHistogram((off ? none : hist).data(), last, 3, 1, first, 500, -500); },
            [&] { pixelPerDot(e, hist.data(), first, last, e.LineColor(3)); });
    }
}

} // namespace

TEST(MergedPlot, MinuteChartOfTwentyFullDaysWithASplit)
{
    PlotChart c;
    std::vector<TMinuteDay> days;
    for (int d = 0; d < 20; ++d)
        days.push_back(test::makeMinuteDay(20261220 - d, 1440, 1440, 2500 + 3 * d, d == 7 ? 2.0 : 1.0));
    ASSERT_TRUE(c.e->StoreMinuteReply(BuildMinuteReply(test::makeHeader(6), days), 20));
    EngineState(*c.e).ChartMode() = 1;
    EngineState(*c.e).IntervalKind() = 0;
    c.e->PaintChart(0);
    ASSERT_EQ(c.e->BarCount(), 28800);
    int splits = 0;
    for (int k = 1; k <= c.e->BarCount(); ++k)
        splits += c.e->ChartBars()[k].SplitFactor != 100000;
    ASSERT_GE(splits, 1);
    ASSERT_LT(c.e->BarCentre()[1] - c.e->BarCentre()[30], 5); // many bars share a column
    expectPlotsAsBefore(c, c.e->BarCount());
}

TEST(MergedPlot, DayChartWithAColumnPerBar)
{
    PlotChart c;
    ASSERT_TRUE(c.e->StoreDayReply(BuildDayReply(test::makeHeader(0), test::makeDayBars(500))));
    EngineState(*c.e).ChartMode() = 2;
    c.e->PaintChart(0);
    ASSERT_GT(c.e->BarCount(), 300);
    ASSERT_GT(c.e->BarCentre()[1] - c.e->BarCentre()[2], 1);
    expectPlotsAsBefore(c, c.e->BarCount());
}

namespace {

// The parabolic entry as it drew before its runs shared one pane selection: each run plotted on
// its own, the pane selected and scaled again for each.
void parabolicRunByRun(TRirarDraw& e, const TTechCall& call)
{
    SarSeries sar;
    if (!ParabolicSar(calcBars(&e.ChartBars()[1], e.BarCount()), call.P[1], call.P[2], sar))
        return;
    const double max = e.PriceMax()[size_t(e.PriceRangeSlot(e.ChartMode()))];
    const double min = e.PriceMin()[size_t(e.PriceRangeSlot(e.ChartMode()))];
    EngineState(e).CurrentMin() = min;
    EngineState(e).CurrentMax() = max;
    EngineState(e).CurrentPane() = call.Pane;
    const int shown = e.ChartMode() == 0 ? e.BarCount() - 4 : std::min(e.BarCount() - 4, e.TickCount());
    if (shown < 1)
        return;
    const int h = ParabolicMarkHalfWidth(std::max(e.BarRight()[1] - e.BarLeft()[1], e.BarRight()[2] - e.BarLeft()[2]));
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
        e.ChartImage()->Pen = TPen{e.LineColor(colourOf(1)), 1, psSolid, pmCopy};
        const int y = e.ValueToY(sar.sar[1], e.CurrentMax());
        if (h < 1) {
            e.ChartImage()->SetPixel(e.BarCentre()[1], y, e.ChartImage()->Pen.Color);
        } else {
            e.ChartImage()->MoveTo(e.BarCentre()[1] - h, y);
            e.ChartImage()->LineTo(e.BarCentre()[1] + h, y);
        }
        e.ClipToClient(e.ChartImage());
    }
    e.DrawValueLegend(0, 0, true, true, colourOf(1), 2, sar.sar[1], 0);
    e.RegisterInfoSeries(shown, 0, colourOf(1), sar.sar.data());
}

// The five lines of the Shinohara C entry as they drew before they were merged per column: a
// stroke per bar.
void shinoharaCPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    static const int shifts[6] = {0, 17, 26, 5, 9, 0};
    EngineState(e).CurrentMin() = -70;
    EngineState(e).CurrentMax() = 450;
    EngineState(e).CurrentPane() = call.Pane;
    e.SelectChartPane(call.Pane);
    e.SetPaneScale();
    TCanvas* img = e.ChartImage();
    const int visible = e.ChartMode() == 0 ? e.BarCount() : std::min(e.BarCount(), e.TickCount());
    for (int r = 1; r <= 5; ++r) {
        const int n = call.P[static_cast<size_t>(r)], s = shifts[r];
        if (n < 1 || e.BarCount() <= n)
            continue;
        const int colourNo = call.C[static_cast<size_t>(r)];
        const int32_t colour =
            (colourNo < 1 ? e.ProbeColors()[colourNo < -1 ? 2 : size_t(-colourNo)] : e.LineColor(colourNo));
        if ((call.ScaleFlag & 1) == 0)
            e.DrawAxisLabels(colour, false);
        int m = (e.ChartMode() == 0 ? e.BarCount() - n : std::min(e.BarCount() - n, e.TickCount()));
        if (r <= 4 && e.BarCount() - n + 1 >= m + s - 1)
            m += s;
        m = std::min(m, e.BarCount() - n); // the window reads the bar before each bar
        if (m <= 1)
            continue;
        Series c = makeSeries();
        if (ShinoharaC(calcBars(&e.ChartBars()[1], e.BarCount()), n, m, c) < m)
            continue;
        const int v = std::min(m - s, visible);
        bool drawn = false;
        if (img && v >= 1) {
            img->Pen = TPen{colour, 1, psSolid, pmCopy};
            thread_local std::vector<QPoint> points;
            points.clear();
            for (int bar = v; bar >= 1; --bar) {
                if (!e.KeyInDrawRange(e.ChartBars()[bar].Key))
                    break;
                const double val = std::clamp(c[bar + s], -140.0, 900.0);
                points.emplace_back(e.BarCentre()[bar], e.ValueToY(val, e.CurrentMax()));
            }
            drawn = !points.empty();
            if (drawn) { // a stroke per point
                img->MoveTo(points[0].x(), points[0].y());
                for (const QPoint& q : points)
                    img->LineTo(q.x(), q.y());
            }
            if (drawn && r <= 4 && s > 0) {
                // The values shifted past the newest bar continue into the empty margin.
                const int w = e.BarRight()[1] - e.BarLeft()[1] + 1;
                const int room = w > 0 ? (e.ChartImageWidth() - e.BarRight()[1]) / w : 0;
                for (int k = 1; k <= std::min(room, s); ++k) {
                    const double val = c[s + 1 - k];
                    if (val == kEmptyValue)
                        continue;
                    img->LineTo(e.BarCentre()[1] + k * w, e.ValueToY(val, e.CurrentMax()));
                }
            }
        }
        if (c[s + 1] != kEmptyValue)
            e.DrawValueLegend(0, 0, false, true, colourNo, 0, 0, c[s + 1] == kEmptyValue ? kEmpty : RoundI(c[s + 1]));
        if (drawn)
            e.RegisterInfoSeries(m, r, colourNo, c.data());
    }
    e.ClipToClient(img);
}

// Candles as they drew before a column's candles were laid as runs: candle by candle.
void candlesOneByOne(TRirarDraw& e, const TTechCall& call, const CandleSeries& c, int m, int styleNo, bool inverted)
{
    TCanvas* img = e.ChartImage();
    const auto colourOf = [&](int n) { return drawers::deviceColour(e, call.C[size_t(n)]); };
    for (int i = m; i >= 1; --i) {
        if (!e.KeyInDrawRange(e.ChartBars()[i].Key) || c.open[i] == kEmptyValue || c.close[i] == kEmptyValue)
            continue;
        const int yo = e.ValueToY(c.open[i], e.CurrentMax()), yc = e.ValueToY(c.close[i], e.CurrentMax());
        const int yh = e.ValueToY(c.high[i], e.CurrentMax()), yl = e.ValueToY(c.low[i], e.CurrentMax());
        const bool live = i == 1 && e.ChartMode() >= 2 && e.ViewStart() <= 1;
        const bool falling = inverted ? c.open[i] < c.close[i] : c.open[i] > c.close[i];
        int32_t colour;
        bool filled;
        if (falling) {
            colour = live ? colourOf(5) : colourOf(inverted ? 1 : 2);
            filled = inverted ? !(styleNo == 0 || styleNo == 1) : styleNo >= 2;
        } else {
            colour = live ? colourOf(4) : c.open[i] == c.close[i] ? colourOf(3) : colourOf(inverted ? 2 : 1);
            filled = styleNo == 1 || styleNo == 3;
        }
        const int left = e.BarLeft()[i], right = e.BarRight()[i], top = std::min(yo, yc), bottom = std::max(yo, yc);
        img->Pen = TPen{colour, 1, psSolid, pmCopy};
        if (yo == yc) {
            if (left == right)
                img->SetPixel(left, yo, colour);
            else
                drawers::penLine(img, left, yo, right, yo);
        } else if (filled) {
            img->Brush = TBrush{colour, bsSolid};
            img->FillRect(TRect{left, top, right + 1, bottom + 1});
        } else {
            img->Brush.Style = bsClear;
            img->FrameRect(TRect{left, top, right + 1, bottom + 1});
        }
        img->Pen = TPen{colour, 1, psSolid, pmCopy};
        drawers::penLine(img, e.BarCentre()[i], top, e.BarCentre()[i], std::min(yh, yl));
        drawers::penLine(img, e.BarCentre()[i], bottom, e.BarCentre()[i], std::max(yh, yl));
    }
}

void candleInfo(TRirarDraw& e, const TTechCall& call, const CandleSeries& c, int m)
{
    for (const Series* s : {&c.open, &c.high, &c.low, &c.close})
        drawers::priceLegend(e, call.C[5], (*s)[1]);
    int n = 0;
    for (const Series* s : {&c.open, &c.high, &c.low, &c.close})
        e.RegisterInfoSeries(m, ++n, 4, s->data());
}

void heikinCandleByCandle(TRirarDraw& e, const TTechCall& call)
{
    CandleSeries c;
    const int m = HeikinAshi(calcBars(&e.ChartBars()[1], e.BarCount()), drawers::visibleCount(e), c);
    if (m < 1)
        return;
    drawers::selectPriceRange(e, call, e.ChartColors()[3]);
    candlesOneByOne(e, call, c, m, call.P[1], false);
    e.ClipToClient(e.ChartImage());
    candleInfo(e, call, c, m);
}

void averageCandleByCandle(TRirarDraw& e, const TTechCall& call)
{
    CandleSeries c;
    const int m = AverageCandles(calcBars(&e.ChartBars()[1], e.BarCount()), call.P[1], drawers::visibleCount(e), c);
    if (m < 1)
        return;
    drawers::selectPriceRange(e, call, e.ChartColors()[3]);
    candlesOneByOne(e, call, c, m, call.P[2], false);
    e.ClipToClient(e.ChartImage());
    candleInfo(e, call, c, m);
}

// Upside-down candles drawn candle by candle on the reversed pane; bars without trade stay out.
void invertedCandleByCandle(TRirarDraw& e, const TTechCall& call)
{
    const int m = drawers::visibleCount(e);
    if (m < 1)
        return;
    EngineState(e).CurrentMax() = e.PriceMax()[0];
    EngineState(e).CurrentMin() = e.PriceMin()[0];
    EngineState(e).PaneReverse()[size_t(call.Pane >= 1 && call.Pane <= 8 ? call.Pane : 8)] = true;
    drawers::selectScaled(e, call.Pane);
    if ((call.ScaleFlag & 1) == 0)
        e.DrawAxisLabels(e.ChartColors()[3], true);
    CandleSeries c;
    for (int i = 1; i <= m; ++i) {
        const TChartBar& b = e.ChartBars()[i];
        if (b.Volume == 0 && b.High == b.Low && !e.RangeIndexChart())
            continue;
        c.open[i] = b.Open, c.high[i] = b.High, c.low[i] = b.Low, c.close[i] = b.Close;
    }
    candlesOneByOne(e, call, c, m, call.P[1], true);
    e.ClipToClient(e.ChartImage());
    if (e.ShowHighLowValues() && e.ChartMode() != 0)
        e.DrawPeakLabels(e.ChartBars().data());
    if (e.ChartMode() != 0 || e.IntervalKind() != 0) {
        Series s = makeSeries();
        for (int i = 1; i <= m; ++i)
            s[i] = e.ChartBars()[i].Close;
        e.RegisterInfoSeries(m, 0, 4, s.data());
    }
}

void cloudPointByPoint(TRirarDraw& e, const TTechCall& call);

QImage paintWith(PlotChart& c, const std::vector<TTechEntry>& entries)
{
    EngineState(*c.e).TechCount() = 0;
    for (const TTechEntry& t : entries)
        EngineState(*c.e).TechList()[++EngineState(*c.e).TechCount()] = t;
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

// Twenty full minute days with a split (many bars a column) and 500 day bars (a column each).
void loadMinuteAndDay(PlotChart& minute, PlotChart& day)
{
    std::vector<TMinuteDay> days;
    for (int d = 0; d < 20; ++d)
        days.push_back(test::makeMinuteDay(20261220 - d, 1440, 1440, 2500 + 3 * d, d == 7 ? 2.0 : 1.0));
    ASSERT_TRUE(minute.e->StoreMinuteReply(BuildMinuteReply(test::makeHeader(6), days), 20));
    EngineState(*minute.e).ChartMode() = 1;
    EngineState(*minute.e).IntervalKind() = 0;
    ASSERT_TRUE(day.e->StoreDayReply(BuildDayReply(test::makeHeader(0), dayBars(500, 0))));
    EngineState(*day.e).ChartMode() = 2;
}

} // namespace

// The parabolic's runs are drawn with the pane selected once: the picture of a run-by-run plot,
// with a split, on a minute chart (many bars a column) and on a day chart.
TEST(MergedPlot, ParabolicRunsAsEachPlottedOnItsOwn)
{
    const TTechEntry price{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
    PlotChart minute, day;
    ASSERT_NO_FATAL_FAILURE(loadMinuteAndDay(minute, day));
    for (PlotChart* c : {&minute, &day})
        for (int scale : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (c == &minute ? "minute" : "day") << " scale flag " << scale);
            const std::vector<TTechEntry> entries{price, {17, 1, scale, {0, 20, 20, 0, 0, 0}, {0, 3, 6}}};
            InstallTechDrawers();
            SetTechDrawer(17, parabolicRunByRun);
            const QImage before = paintWith(*c, entries);
            SetTechDrawer(17, DrawParabolic);
            EXPECT_EQ(paintWith(*c, entries), before);
            EXPECT_GT(c->e->BarCount(), 400);
        }
}

// The entries whose lines now go through the per-column plotter draw the pictures of a stroke
// per bar, on a minute chart (many bars a column, a split) and on a day chart.
TEST(MergedPlot, EntryLinesAsAStrokePerBar)
{
    const TTechEntry price{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
    PlotChart minute, day;
    ASSERT_NO_FATAL_FAILURE(loadMinuteAndDay(minute, day));
    struct Case {
        int code; // the drawer's
        TTechDrawer reference, drawer;
        TTechEntry minute, day; // stored codes differ from 20 on
    } cases[] = {
        {33,
         shinoharaCPointByPoint,
         DrawShinoharaC,
         {32, 8, 0, {0, 52, 26, 26, 13, 1}, {0, 1, 2, 3, 4, 5}},
         {33, 8, 0, {0, 52, 26, 26, 13, 1}, {0, 1, 2, 3, 4, 5}}},
        {50,
         heikinCandleByCandle,
         DrawHeikinAshi,
         {49, 1, 1, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}},
         {50, 1, 1, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}}},
        {50,
         heikinCandleByCandle,
         DrawHeikinAshi,
         {49, 1, 0, {0, 2, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}},
         {50, 1, 0, {0, 2, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}}},
        {51,
         averageCandleByCandle,
         DrawAverageCandles,
         {50, 1, 1, {0, 3, 3, 0, 0, 0}, {0, 3, 6, 2, 4, 5}},
         {51, 1, 1, {0, 3, 3, 0, 0, 0}, {0, 3, 6, 2, 4, 5}}},
        // Hollow bodies, and upside-down candles (a reversed pane, bars without trade left out).
        {50,
         heikinCandleByCandle,
         DrawHeikinAshi,
         {49, 1, 1, {0, 0, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}},
         {50, 1, 1, {0, 0, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}}},
        {50,
         heikinCandleByCandle,
         DrawHeikinAshi,
         {49, 1, 1, {0, 3, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}},
         {50, 1, 1, {0, 3, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}}},
        {53,
         invertedCandleByCandle,
         DrawInvertedCandles,
         {52, 1, 0, {0, 2, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}},
         {53, 1, 0, {0, 2, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}}},
        // The cloud, hatched between its leading spans.
        {10,
         cloudPointByPoint,
         DrawCloudChart,
         {10, 1, 1, {0, 26, 9, 26, 52, 26}, {0, 1, 2, 3, 4, 6}},
         {10, 1, 1, {0, 26, 9, 26, 52, 26}, {0, 1, 2, 3, 4, 6}}},
    };
    // A column or two a bar: one minute day, half filled, every 50th minute without trade.
    PlotChart oneDay;
    TMinuteDay today = test::makeMinuteDay(20261221, 1440, 700, 2500);
    for (size_t m = 50; m <= 700; m += 50)
        today.Bars[m] = {2503, 2503, 2503, 2503, today.Bars[m - 1].CumVolume};
    ASSERT_TRUE(oneDay.e->StoreMinuteReply(BuildMinuteReply(test::makeHeader(6), {today}), 1));
    EngineState(*oneDay.e).ChartMode() = 1;
    EngineState(*oneDay.e).IntervalKind() = 0;
    for (PlotChart* c : {&minute, &day, &oneDay})
        EngineState(*c->e).Hatching() = true;
    for (const Case& k : cases)
        for (PlotChart* c : {&minute, &day, &oneDay}) {
            SCOPED_TRACE(testing::Message() << k.code << (c == &minute ? " minute" : c == &day ? " day" : " one day"));
            const std::vector<TTechEntry> entries{price, c == &day ? k.day : k.minute};
            InstallTechDrawers();
            SetTechDrawer(k.code, k.reference);
            const QImage before = paintWith(*c, entries);
            SetTechDrawer(k.code, k.drawer);
            EXPECT_EQ(paintWith(*c, entries), before);
        }
}

// Series computed from the bars are kept from one paint to the next; new bars replace them.
TEST(MergedPlot, KeptSeriesFollowTheBars)
{
    const std::vector<TTechEntry> entries{
        {1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}},
        {11, 3, 0, {0, 14, 9, 9, 1, 1}, {0, 1, 2, 3, 6}},
        {12, 4, 0, {0, 12, 26, 9, 1, 1}, {0, 1, 2, 3, 5, 6}},
        {16, 7, 0, {0, 10, 5, 1, 0, 0}, {0, 1, 2, 5, 6}},
        {17, 1, 1, {0, 20, 20, 0, 0, 0}, {0, 3, 6}},
        {43, 1, 1, {0, 1, 1, 1, 0, 0}, {0, 3, 6, 2, 4}},
        {22, 8, 1, {0, 14, 3, 0, 0, 0}, {0, 3, 6}},
        {33, 6, 0, {0, 52, 26, 26, 13, 1}, {0, 1, 2, 3, 4, 5}},
        {9, 1, 1, {0, 25, 20, 2, 0, 0}, {0, 6, 3}},
        {10, 1, 1, {0, 26, 9, 26, 52, 26}, {0, 1, 2, 3, 4, 6}},
        {5, 5, 0, {0, 9, 0, 0, 0, 0}, {0, 3}},
        {8, 6, 0, {0, 9, 3, 3, 0, 0}, {0, 3}},
        {30, 8, 1, {0, 20, 1, 0, 0, 0}, {0, 6}},
        {46, 1, 1, {0, 20, 0, 0, 0, 0}, {0, 3, 6, 2}},
        {50, 1, 1, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}},
        {24, 1, 1, {0, 25, 5, -51, 4, 0}, {0, 3}},
        {55, 1, 1, {0, 22, 12, 0, 0, 0}, {0, 3, 6}},
    };
    PlotChart kept, fresh;
    EngineState(*kept.e).ChartMode() = EngineState(*fresh.e).ChartMode() = 2;
    EngineState(*kept.e).Hatching() = EngineState(*fresh.e).Hatching() = true;
    EngineState(*kept.e).TrendColsCount() = EngineState(*fresh.e).TrendColsCount() =
        kMaxInfoSeries; // every series in the data window
    ASSERT_TRUE(kept.e->StoreDayReply(BuildDayReply(test::makeHeader(0), dayBars(400, 0))));
    const QImage first = paintWith(kept, entries);
    EXPECT_FALSE(kept.e->KeptResults().empty());
    EXPECT_EQ(paintWith(kept, entries), first); // nothing changed: the kept series draw the same
    // The data window (more series than it holds, so its list turns over) as a fresh engine's.
    const auto expectSameDataWindow = [&] {
        ASSERT_EQ(kept.e->InfoSeriesCount(), fresh.e->InfoSeriesCount());
        for (int i = 1; i <= kept.e->InfoSeriesCount(); ++i) {
            const TInfoSeries &a = kept.e->InfoSeries()[size_t(i)], &b = fresh.e->InfoSeries()[size_t(i)];
            ASSERT_EQ(a.Name, b.Name) << i;
            ASSERT_EQ(a.Color, b.Color) << i;
            ASSERT_EQ(std::memcmp(&a.Values[0], &b.Values[0], sizeof(double) * (kMaxChartBars + 1)), 0) << i;
        }
    };
    std::vector<TTechEntry> reversed(entries.rbegin(), entries.rend() - 1);
    reversed.insert(reversed.begin(), entries[0]);
    for (int shift : {40, -25}) {
        SCOPED_TRACE(shift);
        ASSERT_TRUE(kept.e->StoreDayReply(BuildDayReply(test::makeHeader(0), dayBars(400, shift))));
        ASSERT_TRUE(fresh.e->StoreDayReply(BuildDayReply(test::makeHeader(0), dayBars(400, shift))));
        const QImage now = paintWith(kept, entries);
        EXPECT_NE(now, first);
        EXPECT_EQ(now, paintWith(fresh, entries));
        expectSameDataWindow();
        // The entries in the other order, then back: each series stored in other slots.
        paintWith(kept, reversed);
        paintWith(fresh, reversed);
        expectSameDataWindow();
        paintWith(kept, entries);
        paintWith(fresh, entries);
        expectSameDataWindow();
    }
}

// The plotters' rows of a whole series are ValueToY's, for values that round either way, ties,
// far-away and non-finite values, in a plain and in a reversed pane.
TEST(MergedPlot, SeriesRowsAsValueToY)
{
    auto e = test::makeEngine();
    EngineState(*e).CurrentPane() = 3;
    EngineState(*e).PaneTop()[3] = 200;
    EngineState(*e).PaneBottom()[3] = 500;
    const std::vector<double> values = {0,         2500,     2500.25, 2499.5,      2500.5,       2501.5,
                                        -3.5,      1e300,    -1e300,  kEmptyValue, std::nan(""), HUGE_VAL,
                                        -HUGE_VAL, 2512.125, 2487.875};
    for (bool reverse : {false, true})
        for (double ppu : {1.0, 2.0, 0.37}) {
            SCOPED_TRACE(testing::Message() << (reverse ? "reversed " : "") << ppu);
            EngineState(*e).PaneReverse()[3] = reverse;
            EngineState(*e).PanePixelsPerUnit()[3] = ppu;
            std::vector<int> ys(values.size() + 1);
            std::vector<double> v(values.size() + 1);
            std::copy(values.begin(), values.end(), v.begin() + 1);
            for (int from : {1, 2}) { // both pairings of the values
                paneYs(v.data(), from, int(values.size()), 2600, ppu, 200, 500, reverse, ys.data());
                for (size_t k = size_t(from); k < v.size(); ++k)
                    EXPECT_EQ(ys[k], e->ValueToY(v[k], 2600)) << v[k];
            }
        }
}

// Folding a series per column from the bars' column groups gives the runs of every point's row
// merged: bars many a column, one a column and a column apart; noisy, smooth and stepped values
// with NaN, infinite and far-away values; plain, reversed and bounded scales; lifts inside a
// column, at its ends and on the first point; ranges starting and ending inside a column, and
// an empty one.
TEST(MergedPlot, FoldedColumnsAsEveryPointMerged)
{
    constexpr int n = 3000;
    uint32_t seed = 12345;
    const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    std::vector<std::vector<int16_t>> layouts(3, std::vector<int16_t>(n + 1));
    int x = 1900;
    for (int k = 1; k <= n; ++k) {
        if (next() % 13 == 0) // groups of irregular sizes, one bar now and then
            x -= 1;
        layouts[0][size_t(k)] = int16_t(x);
        layouts[1][size_t(k)] = int16_t(1900 - k / 2); // pairs
        layouts[2][size_t(k)] = int16_t(3000 - 3 * k); // a column apart
    }
    std::vector<std::vector<double>> series(4, std::vector<double>(n + 1));
    for (int k = 1; k <= n; ++k) {
        series[0][size_t(k)] = 100 + double(next() % 4000) / 40; // noisy
        series[1][size_t(k)] = 150 + 40 * std::sin(k * 0.003);   // smooth
        series[2][size_t(k)] = 100 + double((k / 7) % 9) * 0.5;  // steps, ties on half rows
        series[3][size_t(k)] = 100 + double(next() % 100) / 4;   // noisy, with faults below
    }
    for (int k : {5, 6, 7, 400, 401, 1333})
        series[3][size_t(k)] = std::nan("");
    for (int k : {20, 900})
        series[3][size_t(k)] = HUGE_VAL;
    series[3][21] = -HUGE_VAL;
    for (int k : {1500, 1501})
        series[3][size_t(k)] = 1e300;
    series[3][1700] = -1e308; // its position overflows
    const TPaneScale scales[] = {
        {200, 2.5, 100, 300, false},         {200, 2.5, 100, 300, true},     {130, 0.37, 100, 300, false, 110, 140},
        {200, 1.0, 100, 300, true, 90, 101}, {1e308, 1e10, 100, 300, false},
    };
    const std::vector<std::vector<int>> liftSets = {{}, {2999, 1200, 1199, 777, 3}, {n, 1}};
    for (size_t l = 0; l < layouts.size(); ++l)
        for (size_t v = 0; v < series.size(); ++v)
            for (size_t s = 0; s < std::size(scales); ++s)
                for (const std::vector<int>& lifts : liftSets)
                    for (auto [from, last] :
                         {std::pair{1, n}, std::pair{777, 2003}, std::pair{1200, 1200}, std::pair{1201, 1200}}) {
                        SCOPED_TRACE(testing::Message() << "layout " << l << " series " << v << " scale " << s
                                                        << " lifts " << lifts.size() << " " << from << ".." << last);
                        std::vector<int> starts, inRange, ys(n + 1), rows(n + 1);
                        for (int k : lifts)
                            if (k >= from && k <= last)
                                inRange.push_back(k);
                        const int16_t* xs = layouts[l].data();
                        const double* values = series[v].data();
                        const TPaneScale& sc = scales[s];
                        columnStarts(xs, n, starts);
                        std::vector<TColumnRun> folded, merged;
                        if (!foldColumns(values, xs, starts, from, last, inRange, sc, ys.data(), folded))
                            GTEST_SKIP() << "no vector fold on this processor";
                        sc.rows(values, from, last, rows.data());
                        mergeColumns(xs, rows.data(), from, last, inRange, merged);
                        ASSERT_EQ(folded.size(), merged.size());
                        for (size_t i = 0; i < merged.size(); ++i) {
                            const TColumnRun &a = folded[i], &b = merged[i];
                            ASSERT_TRUE(a.x == b.x && a.first == b.first && a.last == b.last && a.low == b.low &&
                                        a.high == b.high && a.lastCovered == b.lastCovered && a.joined == b.joined)
                                << "run " << i << " at " << b.x;
                        }
                        ASSERT_TRUE(from > last ||
                                    std::equal(&ys[size_t(from)], &ys[size_t(last)] + 1, &rows[size_t(from)]));
                    }
}

namespace {

// Crossing frames as they drew before: each crossing confirmed by a search forward from it, a
// FrameRect per crossing.
void crossFramesOneByOne(TRirarDraw& e, const double* B, const double* A, int count, int32_t up, int32_t down)
{
    TCanvas* img = e.ChartImage();
    count = std::clamp(count, 0, kMaxChartBars);
    if (count < 2)
        return;
    const auto empty = [](double v) { return v == kEmptyValue || !std::isfinite(v); };
    std::vector<signed char> mark(size_t(count + 1), 0);
    for (int k = count - 1; k >= 1; --k) {
        if (empty(A[k + 1]) || empty(A[k]))
            continue;
        const int side = A[k] < B[k] && A[k + 1] >= B[k + 1] ? 1 : A[k] > B[k] && A[k + 1] <= B[k + 1] ? -1 : 0;
        for (int c = k + 1; side != 0 && c <= count && !empty(A[c]); ++c)
            if (side > 0 ? A[c] > B[c] : A[c] < B[c]) {
                mark[size_t(k)] = static_cast<signed char>(side);
                break;
            }
    }
    img->Pen.Style = psSolid;
    img->Pen.Mode = pmCopy;
    img->Brush.Style = bsSolid;
    for (int k = count - 1; k >= 1; --k) {
        if (!e.KeyInDrawRange(e.ChartBars()[k].Key))
            break;
        if (mark[size_t(k)] == 0)
            continue;
        const int32_t colour = mark[size_t(k)] > 0 ? up : down;
        img->Brush.Color = colour;
        const double xl = e.BarCentre()[k + 1];
        const double xr = e.BarCentre()[k] == xl ? xl + 1 : e.BarCentre()[k];
        const double a1 = A[k + 1], a0 = A[k], b1 = B[k + 1], b0 = B[k];
        const double sa = (a0 - a1) / (xr - xl), sb = (b0 - b1) / (xr - xl);
        const double ia = a1 - sa * xl, ib = b1 - sb * xl;
        const double xi = (ia == ib || sa == sb) ? 0.0 : (ib - ia) / (sa - sb);
        const int yc = e.ValueToY(sa * xi + ia, e.CurrentMax());
        const double d1 = std::fabs(a1 - b1), d0 = std::fabs(a0 - b0);
        int x1 = d1 < d0 ? e.BarCentre()[k + 1] : e.BarRight()[k + 1], x2 = d1 > d0 ? e.BarCentre()[k] : e.BarLeft()[k];
        if (std::abs(e.ValueToY(a1, e.CurrentMax()) - e.ValueToY(b1, e.CurrentMax())) <= 1)
            x1 = e.BarLeft()[k + 1], x2 = e.BarRight()[k + 1];
        if (std::abs(e.ValueToY(a0, e.CurrentMax()) - e.ValueToY(b0, e.CurrentMax())) <= 1)
            x1 = e.BarLeft()[k], x2 = e.BarRight()[k];
        if (e.GdCrossAltPosition())
            x1 = e.BarLeft()[k], x2 = e.BarRight()[k];
        const int xc = x1 + (x2 - x1) / 2;
        img->FrameRect(Rect(xc - 4, yc - 4, xc + 4, yc + 4));
        img->Pen.Color = colour;
    }
}

} // namespace

// Crossing frames of two lines are the ones a frame per crossing drew: crossings every few bars
// (many frames a column on the minute chart), lines that meet and stay equal, gaps and values
// that are not numbers, crossings at the pane's edges and at the newest bar, no crossing, empty
// lines; the pen and brush are left as before.
TEST(MergedPlot, CrossFramesAsAFramePerCrossing)
{
    PlotChart minute, day;
    ASSERT_NO_FATAL_FAILURE(loadMinuteAndDay(minute, day));
    day.e->PaintChart(0);
    minute.e->PaintChart(0);
    using Lines = std::pair<std::vector<double>, std::vector<double>>;
    const auto lines = [](int bars, auto a, auto b) {
        Lines l{std::vector<double>(kMaxChartBars + 1, kEmptyValue),
                std::vector<double>(kMaxChartBars + 1, kEmptyValue)};
        for (int k = 1; k <= bars; ++k) {
            l.first[size_t(k)] = a(k);
            l.second[size_t(k)] = b(k);
        }
        return l;
    };
    for (PlotChart* c : {&minute, &day}) {
        TRirarDraw& e = *c->e;
        const int n = e.BarCount();
        const auto waves = lines(
            n, [](int k) { return 2500 + 80 * std::sin(k * 0.9); },
            [](int k) { return 2500 + 60 * std::cos(k * 0.31); });
        Lines gaps = waves;
        for (int k = 5; k <= n; k += 37)
            gaps.first[size_t(k)] = k % 2 ? kEmptyValue : std::nan("");
        gaps.second[40] = std::nan("");
        // Equal for a while after each crossing, in every other period with a gap in that while.
        const auto equal = lines(
            n,
            [](int k) {
                return k % 46 == 4 ? kEmptyValue : 2500.0 + (k % 23 < 9 ? 0 : k % 23 < 16 ? 30 : -30);
            },
            [](int) { return 2500.0; });
        const auto edges = lines( // crossings at the pane's top and bottom and beyond
            n, [](int k) { return k % 12 < 6 ? 2702.0 : 2298.0; }, [](int k) { return k % 12 < 6 ? 2298.0 : 2702.0; });
        const auto newest = lines( // one crossing, at the newest bar
            n, [](int k) { return k == 1 ? 2400.0 : 2600.0; }, [](int) { return 2500.0; });
        const auto none = lines(
            n, [](int k) { return 2400.0 + k % 5; }, [](int) { return 2500.0; });
        const Lines empty = lines(
            0, [](int) { return 0.0; }, [](int) { return 0.0; });
        struct Case {
            const char* name;
            const Lines* l;
            int count;
            bool alt;
        } cases[] = {{"waves", &waves, n, false},       {"waves, second place", &waves, n, true},
                     {"gaps", &gaps, n, false},         {"equal stretches", &equal, n, false},
                     {"edges", &edges, n, false},       {"newest", &newest, n, false},
                     {"first 300", &waves, 300, false}, {"two bars", &waves, 2, false},
                     {"none", &none, n, false},         {"empty", &empty, n, false}};
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << (c == &minute ? "minute " : "day ") << k.name);
            EngineState(e).GdCrossAltPosition() = k.alt;
            TCanvas a(1920, 1080), b(1920, 1080);
            for (TCanvas* img : {&a, &b}) {
                EngineState(e).ChartImage() = img;
                EngineState(e).CurrentPane() = 1;
                e.SelectChartPane(1);
                EngineState(e).CurrentMax() = 2700;
                EngineState(e).CurrentMin() = 2300;
                e.SetPaneScale();
                img->Pen = TPen{clTeal, 3, psDot, pmXor};
                img->Brush = TBrush{clOlive, bsCross};
                const double *A = k.l->first.data(), *B = k.l->second.data();
                if (img == &a)
                    crossFramesOneByOne(e, B, A, k.count, clRed, clBlue);
                else
                    e.DrawCrossFrames(B, A, k.count, clRed, clBlue);
            }
            EngineState(e).ChartImage() = &c->chart;
            EXPECT_EQ(*a.image(), *b.image());
            EXPECT_EQ(a.Pen.Color, b.Pen.Color);
            EXPECT_EQ(a.Pen.Style, b.Pen.Style);
            EXPECT_EQ(a.Pen.Mode, b.Pen.Mode);
            EXPECT_EQ(a.Brush.Color, b.Brush.Color);
            EXPECT_EQ(a.Brush.Style, b.Brush.Style);
        }
        EngineState(e).GdCrossAltPosition() = false;
    }
}

namespace {

// The price pane of a bar chart as it drew before a column's bars were laid as runs: scale and
// axis labels, then each bar's body and wicks as strokes (bars without trade left out), peak
// labels and the closes in the data window.
void priceBarByBar(TRirarDraw& e, const TTechCall& call)
{
    if (call.PrePass)
        return;
    TCanvas* img = e.ChartImage();
    EngineState(e).CurrentPane() = call.Pane;
    e.SelectChartPane(call.Pane);
    const size_t slot = size_t(e.PriceRangeSlot(e.ChartMode()));
    EngineState(e).CurrentMin() = e.PriceMin()[slot];
    EngineState(e).CurrentMax() = e.PriceMax()[slot];
    e.SetPaneScale();
    if (call.ScaleFlag % 2 == 0)
        e.DrawAxisLabels(e.ChartColors()[3], true);
    const auto y = [&](int32_t v) { return e.ValueToY(v, e.CurrentMax()); };
    const auto stroke = [&](int x, int from, int to) {
        img->MoveTo(x, from);
        img->LineTo(x, to);
    };
    for (int j = std::min(e.TickCount(), e.BarCount()); j >= 1; --j) {
        const TChartBar& b = e.ChartBars()[j];
        if ((b.Volume == 0 && b.High == b.Low) || b.Open == kEmpty || b.Close == kEmpty)
            continue;
        const bool rising = b.Open <= b.Close;
        const int32_t colour = e.LineColor(rising ? call.C[b.Open == b.Close ? 3 : 1] : call.C[2]);
        img->Pen.Color = colour;
        img->Brush = TBrush{colour, bsSolid};
        const int yo = y(b.Open), yc = y(b.Close), yh = y(b.High), yl = y(b.Low), x = e.BarCentre()[j];
        ASSERT_TRUE(e.BarLeft()[j] == x && e.BarRight()[j] == x); // a column a bar or less
        if (yo == yc)
            img->SetPixel(x, yo, colour);
        else
            stroke(x, yo, yc);
        stroke(x, rising ? yh : yo, rising ? yc : yh);
        stroke(x, rising ? yo : yc, yl);
    }
    if (e.ShowHighLowValues())
        e.DrawPeakLabels(e.ChartBars().data());
    e.ClipToClient(img);
    std::vector<double> closes(kMaxChartBars + 1, kEmptyValue);
    for (int j = 1; j <= e.BarCount(); ++j)
        closes[size_t(j)] = e.ChartBars()[j].Close == kEmpty ? kEmptyValue : e.ChartBars()[j].Close;
    e.RegisterInfoSeries(e.BarCount(), 4, 4, closes.data());
}

} // namespace

// The price pane's own candles on a minute chart of about fifteen bars a column: rising, falling
// and flat bars, minutes without trades, every body style, the picture of the bar-by-bar strokes.
TEST(MergedPlot, PriceCandlesManyToAColumnAsBarByBar)
{
    std::vector<TMinuteDay> days;
    for (int d = 0; d < 20; ++d) {
        TMinuteDay day = test::makeMinuteDay(20261220 - d, 1440, 1440, 2500 + 3 * d, d == 7 ? 2.0 : 1.0);
        int32_t cum = 0;
        for (int m = 1; m <= 1440; ++m) {
            const int o = 2500 + (m * 37 + d) % 23 + m / 90, c = 2500 + (m * 53 + d) % 23 + m / 90;
            const bool idle = m % 50 == 0; // no trade: one price, no volume
            cum += idle ? 0 : 100;
            day.Bars[size_t(m)] = idle ? TMinuteBar{o, o, o, o, cum}
                                       : TMinuteBar{o, std::max(o, c) + m % 4, std::min(o, c) - m % 3, c, cum};
        }
        days.push_back(day);
    }
    PlotChart c;
    ASSERT_TRUE(c.e->StoreMinuteReply(BuildMinuteReply(test::makeHeader(6), days), 20));
    EngineState(*c.e).ChartMode() = 1;
    EngineState(*c.e).IntervalKind() = 0;
    EngineState(*c.e).ShowHighLowValues() = true;
    for (int style : {0, 1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "body style " << style);
        const std::vector<TTechEntry> entries{{1, 1, 0, {0, style, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}}};
        InstallTechDrawers();
        SetTechDrawer(1, priceBarByBar);
        const QImage barByBar = paintWith(c, entries);
        SetTechDrawer(1, DrawPriceChart);
        EXPECT_EQ(paintWith(c, entries), barByBar);
        ASSERT_LT(c.e->BarCentre()[1] - c.e->BarCentre()[30], 5);
    }
    InstallTechDrawers();
}

namespace {

// A plotter as it drew point by point: the pane scaled to max..min, with its axis labels when the
// entry shows its own scale, then a stroke per bar (bars last..first), or a pixel per dot for a
// histogram.
void plotPointByPoint(TRirarDraw& e, const double* values, bool histogram, int colour, int scaleFlag, int last,
                      double max, double min, bool liftAtSplit = true, bool priceFormat = true, int first = 1)
{
    EngineState(e).CurrentMin() = min;
    EngineState(e).CurrentMax() = max;
    e.SelectChartPane(e.CurrentPane());
    e.SetPaneScale();
    const int32_t c = e.PlotterColour(colour);
    if (colour >= 1 && scaleFlag % 2 == 0)
        e.DrawAxisLabels(c, priceFormat);
    if (histogram)
        pixelPerDot(e, values, first, last, c);
    else
        strokePerBar(e, values, liftAtSplit, first, last, c);
    e.ClipToClient(e.ChartImage());
}

// MACD, its signal line, histogram and crossing frames as they drew point by point.
void macdPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    int p1 = call.P[1], p2 = call.P[2];
    const int p3 = call.P[3];
    if (p2 < p1)
        std::swap(p1, p2);
    if (p1 < 1 || p3 < 1 || e.BarCount() - 1 < p2)
        return;
    Series macd = makeSeries(), signal = makeSeries();
    const MacdCounts counts = MacdSeries(calcBars(&e.ChartBars()[1], e.BarCount()), p1, p2, p3, macd, signal);
    const int c = drawers::capShown(e, counts.count), s = drawers::capShown(e, counts.count - p3 + 1);
    if (counts.count < 1 || c < 1)
        return;
    MinMax own;
    for (int i = 1; i <= c; ++i)
        own.add(macd[i]);
    own.max = double(RoundI64(own.max));
    own.min = double(RoundI64(own.min));
    if (call.PrePass) {
        drawers::widenPair(call.Pair, own);
        return;
    }
    double max = own.max, min = own.min;
    if ((call.P[4] == 2 || call.P[4] == 3) && call.Pair) {
        max = call.Pair->Max;
        min = call.Pair->Min;
    }
    drawers::fixCommonRange(max, min, false, true);
    EngineState(e).CurrentPane() = call.Pane;
    plotPointByPoint(e, macd.data(), false, call.C[1], call.ScaleFlag, c, max, min);
    e.DrawValueLegend(0, 0, true, true, call.C[1], 2, macd[1], 0);
    e.RegisterInfoSeries(c, 1, call.C[1], macd.data());
    if (s < 1)
        return;
    plotPointByPoint(e, signal.data(), false, call.C[2], call.ScaleFlag, s, max, min);
    e.DrawValueLegend(0, 0, true, true, call.C[2], 2, signal[1], 0);
    e.RegisterInfoSeries(s, 2, call.C[2], signal.data());
    if (call.P[4] == 1 || call.P[4] == 3) {
        Series hist = makeSeries();
        for (int k = 1; k <= s; ++k)
            hist[k] = macd[k] - signal[k];
        plotPointByPoint(e, hist.data(), true, call.C[3], call.ScaleFlag, s, max, min);
        e.DrawValueLegend(0, 0, true, true, call.C[3], 2, hist[1], 0);
        e.RegisterInfoSeries(s, 3, call.C[3], hist.data());
    }
    if (call.P[5] == 1)
        crossFramesOneByOne(e, macd.data(), signal.data(), s, e.LineColor(call.C[5]), e.LineColor(call.C[4]));
}

// The chart's bars as the indicators read them.
CalcBars barsIn(const TRirarDraw& e) { return calcBars(&e.ChartBars()[1], e.BarCount()); }

// Two lines over bars g..1 traced in the probe colours, a stroke per bar, their edges followed,
// then the band between them hatched dot by dot.
void bandPointByPoint(TRirarDraw& e, const double* upper, const double* lower, int g, bool liftAtSplit, double max,
                      double min, int32_t a, int mode, int32_t b)
{
    e.AllocBandBuffers();
    plotPointByPoint(e, upper, false, -1, 1, g, max, min, liftAtSplit);
    e.TraceBandEdge(1, e.BarCentre()[g], e.ValueToY(upper[g], e.CurrentMax()), e.BarCentre()[1]);
    plotPointByPoint(e, lower, false, -2, 1, g, max, min, liftAtSplit);
    e.TraceBandEdge(2, e.BarCentre()[g], e.ValueToY(lower[g], e.CurrentMax()), e.BarCentre()[1]);
    test::hatchDotByDot(e, e.BarCentre()[g], a, mode, b);
    e.FreeBandBuffers();
}

// What a line drawn shifted left behind: the bar it starts at and the x it ends at (the image's
// width when nothing was drawn).
struct Shifted {
    int startBar = 1, endX = 0;
    bool drawn = false;
};

// Elements 1..n drawn shift bars right of their own (left when negative), a stroke per element
// from the first present one's height at the starting bar, and on into the margin right of bar 1
// one bar width per element when shifted forward.
Shifted shiftedPointByPoint(TRirarDraw& e, int n, int shift, const double* series, int colour)
{
    TCanvas* img = e.ChartImage();
    Shifted r{1, img->Width(), false};
    if (n < 2)
        return r;
    e.SelectChartPane(e.CurrentPane());
    const int limit = std::min(IsIntraday(e.ChartMode()) ? e.BarCount() : kDayBarHalf, kMaxChartBars);
    const int c = std::clamp(n - shift, 1, std::max(limit, 1));
    r.startBar = c;
    img->Pen = TPen{drawers::deviceColour(e, colour), 1, psSolid, pmCopy};
    const auto present = [&](int k) { return k >= 1 && k <= limit && series[k] != kEmptyValue; };
    int el = shift > 0 ? n - 1 : n; // the element bar c shows
    for (int i = c; i >= 1 && i <= e.BarCount() && e.KeyInDrawRange(e.ChartBars()[i].Key); --i, --el) {
        if (!present(el))
            continue;
        const int y = e.ValueToY(series[el], e.CurrentMax());
        if (!r.drawn)
            img->MoveTo(e.BarCentre()[c], y);
        img->LineTo(e.BarCentre()[i], y);
        r.endX = e.BarCentre()[i];
        r.drawn = true;
    }
    if (shift > 0 && r.drawn) {
        const int w = e.BarRight()[1] - e.BarLeft()[1] + 1;
        const int steps = w > 0 ? (img->Width() - e.BarRight()[1]) / w : 0;
        for (int h = 1; h <= steps; ++h, --el)
            if (present(el))
                img->LineTo(e.BarCentre()[1] + h * w, e.ValueToY(series[el], e.CurrentMax()));
    }
    e.ClipToClient(img);
    return r;
}

// The equilibrium chart of a view not scrolled back: the two leading spans traced in the probe
// colours and the cloud between them hatched dot by dot, then the five lines.
void cloudPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    const auto P = [&](int i) { return call.P[size_t(i)]; };
    const int bars = e.BarCount(), lead = P(3), lag = P(5) - 1;
    const int d = drawers::tickMode(e) ? bars : e.TickCount();
    const auto reach = [&](int i) { return std::max(0, std::min(d + lead, bars - P(i) + 1)); };
    std::array<Series, 6> s; // 1 conversion, 2 base, 3 and 4 the leading spans, 5 the lagging line
    for (Series& x : s)
        x = makeSeries();
    for (int i : {1, 2, 4})
        MidpointSeries(barsIn(e), P(i), reach(i), s[size_t(i)]);
    const int both = std::min(reach(1), reach(2)), shown = std::min(d, bars);
    for (int k = 1; k <= both; ++k)
        s[3][size_t(k)] = (s[1][size_t(k)] + s[2][size_t(k)]) / 2;
    for (int k = 1; k <= shown - lag; ++k)
        s[5][size_t(k)] = e.ChartBars()[k].Close;
    const int count[6] = {0,
                          std::min(d, reach(1)),
                          std::min(d, reach(2)),
                          std::min(d + lead, both + 1),
                          std::min(d + lead, reach(4) + 1),
                          shown - lag};
    const int shift[6] = {0, 0, 0, lead, lead, -lag};
    EngineState(e).CurrentMin() = drawers::priceMin(e);
    EngineState(e).CurrentMax() = drawers::priceMax(e);
    drawers::selectScaled(e, call.Pane);
    if (call.ScaleFlag % 2 == 0)
        e.DrawAxisLabels(e.LineColor(call.C[1]), true);
    e.ClipToClient(e.ChartImage());
    const auto hasColour = [&](int i) { return call.C[size_t(i)] != kEmpty; };
    if (count[3] > 1 && count[4] > 1 && (hasColour(3) || hasColour(4)) && e.Hatching()) {
        e.AllocBandBuffers();
        int startBar[3] = {1, 1, 1};
        for (int edge = 1; edge <= 2; ++edge) {
            const Series& span = s[size_t(edge + 2)];
            const int n = count[edge + 2];
            if (lead >= n)
                continue;
            const Shifted l = shiftedPointByPoint(e, n, lead, span.data(), -edge);
            startBar[edge] = l.startBar;
            if (n >= 2 && span[size_t(n - 1)] != kEmptyValue)
                e.TraceBandEdge(edge, e.BarCentre()[l.startBar], e.ValueToY(span[size_t(n - 1)], e.CurrentMax()),
                                l.endX);
        }
        const int32_t cloud = e.LineColor(call.C[3] == kEmpty ? 1 : call.C[3]);
        test::hatchDotByDot(e, e.BarCentre()[std::min(startBar[1], startBar[2])], cloud, 0, cloud);
        e.FreeBandBuffers();
    }
    bool drawn[6] = {};
    for (int i = 1; i <= 5; ++i)
        if (hasColour(i) && count[i] > shift[i])
            drawn[i] = shiftedPointByPoint(e, count[i], shift[i], s[size_t(i)].data(), call.C[size_t(i)]).drawn;
    // Legends: the element shown on bar 1.
    const auto presentAt = [&](int i, int k) {
        return k >= 1 && k <= kMaxChartBars && s[size_t(i)][size_t(k)] != kEmptyValue;
    };
    int group = 0, index = 0;
    for (int i = 1; i <= 5; ++i)
        group += hasColour(i) && presentAt(i, count[i]);
    for (int i = 1; i <= 5; ++i) {
        const int k = i == 3 || i == 4 ? lead : 1;
        if (hasColour(i) && presentAt(i, k))
            drawers::priceLegend(e, call.C[size_t(i)], s[size_t(i)][size_t(k)], group, ++index);
    }
    for (int i = 1; i <= 5; ++i)
        if (hasColour(i) && drawn[i])
            e.RegisterInfoSeries(count[i], i, call.C[size_t(i)], s[size_t(i)].data());
}

// Bollinger bands listed from the centre out: the first step's band hatched, each line a stroke
// per bar.
void bollingerPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    ASSERT_TRUE(call.P[4] != 2 && call.P[4] != 3); // not in price order
    const int n = call.P[1], m = call.P[2], bands = call.P[3];
    const int f = drawers::capShown(e, e.BarCount() - n + 1),
              g = std::min(f, drawers::capShown(e, e.BarCount() - m + 1));
    Series sigma = makeSeries(), centre = makeSeries();
    if (g < 1 || BollingerSigma(barsIn(e), m, g, sigma) < g)
        return;
    PriceAverage(barsIn(e), n, 4, f, true, centre);
    const auto band = [&](double steps) {
        Series s = makeSeries();
        for (int b = 1; b <= g; ++b)
            s[size_t(b)] = centre[size_t(b)] + steps * sigma[size_t(b)];
        return s;
    };
    const double max = drawers::priceMax(e), min = drawers::priceMin(e);
    const int colour2 = call.C[2] == kEmpty ? 1 : call.C[2];
    EngineState(e).CurrentPane() = call.Pane;
    drawers::priceLegend(e, call.C[1], centre[1]);
    e.RegisterInfoSeries(g, 0, call.C[1], centre.data());
    EngineState(e).AutoColorIndex() = colour2;
    for (int k = 1; k <= bands; ++k) {
        const int colour = k == 1 ? colour2 : e.NextAutoColor();
        const Series line = band(k), mirror = band(-k);
        if (k == 1 && e.Hatching())
            bandPointByPoint(e, line.data(), mirror.data(), g, true, max, min, e.LineColor(colour2), 0,
                             e.LineColor(colour2));
        for (const Series* s : {&line, &mirror})
            plotPointByPoint(e, s->data(), false, colour, call.ScaleFlag, g, max, min);
        drawers::priceLegend(e, colour, line[1]);
        drawers::priceLegend(e, colour, mirror[1]);
        e.RegisterInfoSeries(g, k, colour, line.data());
        e.RegisterInfoSeries(g, -k, colour, mirror.data());
    }
    plotPointByPoint(e, centre.data(), false, call.C[1], call.ScaleFlag, g, max, min);
}

// +DI and -DI with the band between them hatched in the colour of the line on top, then ADX and
// ADXR.
void directionalMovementPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    const int r = call.P[3];
    DmiSeries d;
    if (!DirectionalMovement(barsIn(e), call.P[1], call.P[2], r, call.P[4] != 0, drawers::shownCap(e), d))
        return;
    const bool adx = (call.P[5] != 0 || r == 1) && d.adxCount > 0, adxr = r > 1 && d.adxCount > 0 && d.adxrCount > 0;
    const MinMax range = DmiPaneRange(d, adx, adxr);
    EngineState(e).CurrentPane() = call.Pane;
    if (e.Hatching())
        bandPointByPoint(e, d.plusDi.data(), d.minusDi.data(), d.diCount, false, range.max, range.min,
                         e.LineColor(call.C[1]), 1, e.LineColor(call.C[2]));
    const auto line = [&](const Series& v, int count, int colour, int no) {
        plotPointByPoint(e, v.data(), false, colour, call.ScaleFlag, count, range.max, range.min, false, false);
        e.DrawValueLegend(0, 0, false, true, colour, 2, v[1], 0);
        e.RegisterInfoSeries(count, no, colour, v.data());
    };
    line(d.plusDi, d.diCount, call.C[1], 1);
    line(d.minusDi, d.diCount, call.C[2], 2);
    if (adx)
        line(d.adx, d.adxCount, call.C[3], 3);
    if (adxr)
        line(d.adxr, d.adxrCount, call.C[4], 4);
}

// The two ratio lines with the band between them hatched in the colour of the line on top.
void ratioLinesPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], m = call.P[2], c = drawers::capShown(e, e.BarCount() - n - m + 2);
    Series u = makeSeries(), d = makeSeries();
    MinMax r;
    if (c < 1 || RatioLines(barsIn(e), n, m, c, u, d, &r) < c)
        return;
    double max = r.max, min = r.min;
    if (max == 0 && min == 0)
        max = 10, min = -10;
    const double a = (max - min) / 10;
    max = max + a < 0.1 ? 0.11 : max + a;
    min = min - a > -0.1 ? -0.11 : min - a;
    EngineState(e).CurrentPane() = call.Pane;
    if (e.Hatching())
        bandPointByPoint(e, u.data(), d.data(), c, false, max, min, drawers::deviceColour(e, call.C[2]), 1,
                         drawers::deviceColour(e, call.C[1]));
    plotPointByPoint(e, u.data(), false, call.C[1], call.ScaleFlag, c, max, min, false, false);
    plotPointByPoint(e, d.data(), false, call.C[2], call.ScaleFlag, c, max, min, false, false);
    e.DrawValueLegend(0, 0, false, true, call.C[1], 2, u[1], 0);
    e.DrawValueLegend(0, 0, false, true, call.C[2], 2, d[1], 0);
    e.RegisterInfoSeries(c, 1, call.C[1], u.data());
    e.RegisterInfoSeries(c, 2, call.C[2], d.data());
}

// A bounded oscillator: its reference levels labelled, then the line.
void oscillatorPointByPoint(TRirarDraw& e, const TTechCall& call, const Series& s, int count, double min, double max,
                            std::initializer_list<int> levels)
{
    EngineState(e).CurrentMin() = min;
    EngineState(e).CurrentMax() = max;
    drawers::selectScaled(e, call.Pane);
    if (call.ScaleFlag % 2 == 0)
        for (int v : levels)
            e.DrawGridLabel(false, v, e.LineColor(call.C[1]));
    e.ClipToClient(e.ChartImage());
    plotPointByPoint(e, s.data(), false, call.C[1], call.ScaleFlag, count, max, min, false, false);
    e.DrawValueLegend(0, 0, false, true, call.C[1], 2, s[1], 0);
    e.RegisterInfoSeries(count, 0, call.C[1], s.data());
}

void rciPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], c = drawers::capShown(e, e.BarCount() - n + 1);
    Series s = makeSeries();
    if (c >= 1 && RciSeries(barsIn(e), n, c, true, s) >= c)
        oscillatorPointByPoint(e, call, s, c, -110, 110, {-100, -80, -50, 0, 50, 80, 100});
}

void slowStochasticPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    Series s = makeSeries();
    const int f = SlowStochasticD(barsIn(e), call.P[1], call.P[2], call.P[3], drawers::shownCap(e), s);
    if (f >= 1)
        oscillatorPointByPoint(e, call, s, f, -5, 105, {0, 20, 50, 80, 100});
}

// The vector's slope and its signal line on a range symmetric about zero, with the frames where
// they cross.
void vectorPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], m = call.P[2], full = e.BarCount() - n, c = drawers::capShown(e, full);
    int a = full - m;
    if (!drawers::tickMode(e) && e.TickCount() < e.BarCount() - n - m)
        a = e.TickCount();
    Series slope = makeSeries(), signal = makeSeries();
    if (c < 1 || VectorSlopeSeries(barsIn(e), n, full, slope) < full)
        return;
    MinMax own;
    for (int j = 1; j <= c; ++j)
        own.add(slope[size_t(j)]);
    double max = own.max, min = own.min;
    drawers::fixCommonRange(max, min, false, true);
    EngineState(e).CurrentPane() = call.Pane;
    plotPointByPoint(e, slope.data(), false, call.C[1], call.ScaleFlag, c, max, min, false);
    e.DrawValueLegend(0, 0, true, true, call.C[1], 2, slope[1], 0);
    e.RegisterInfoSeries(c, 1, call.C[1], slope.data());
    if (m <= 1 || a < 2 || (a = SeriesAverage(slope, m, a, signal)) < 2)
        return;
    plotPointByPoint(e, signal.data(), false, call.C[2], call.ScaleFlag, a, max, min, false);
    e.DrawValueLegend(0, 0, true, true, call.C[2], 2, signal[1], 0);
    e.RegisterInfoSeries(a, 2, call.C[2], signal.data());
    drawers::selectScaled(e, call.Pane);
    if (call.P[3] == 1)
        crossFramesOneByOne(e, slope.data(), signal.data(), a, e.LineColor(call.C[4]), e.LineColor(call.C[3]));
    e.ClipToClient(e.ChartImage());
}

// The windowed OBV on the pane's common scale when asked.
void windowedObvPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    const int w = call.P[1], shown = drawers::visibleCount(e);
    int c = e.BarCount() - std::max(w, 1);
    if (!drawers::tickMode(e) && c + 1 >= shown)
        c = std::min(shown, c);
    Series s = makeSeries();
    MinMax own;
    if (c < 1 || WindowedObv(barsIn(e), w, c, s, &own) < c)
        return;
    if (call.PrePass) {
        drawers::widenPair(call.Pair, own);
        return;
    }
    double max = own.max, min = own.min;
    if (call.P[2] == 1 && call.Pair && call.Pair->Min <= call.Pair->Max)
        max = call.Pair->Max, min = call.Pair->Min;
    drawers::fixCommonRange(max, min, true, false);
    EngineState(e).CurrentPane() = call.Pane;
    plotPointByPoint(e, s.data(), false, call.C[1], call.ScaleFlag, c, max, min, false, false);
    e.DrawValueLegend(0, 0, false, true, call.C[1], 2, s[1], 0);
    e.RegisterInfoSeries(c, 0, call.C[1], s.data());
}

// Price lines over bars d..1, the first with the entry's scale: series i of lines in colour
// colours[i], where on[i].
void priceLinesPointByPoint(TRirarDraw& e, const TTechCall& call, const Series* lines, int n, int d,
                            std::initializer_list<int> colours, std::initializer_list<bool> on = {})
{
    bool first = true;
    for (int i = 0; i < n; ++i) {
        if (on.size() != 0 && !on.begin()[i])
            continue;
        const int colour = call.C[size_t(colours.begin()[i])];
        EngineState(e).CurrentPane() = call.Pane;
        plotPointByPoint(e, lines[i].data(), false, colour, first ? call.ScaleFlag : 1, d, drawers::priceMax(e),
                         drawers::priceMin(e));
        first = false;
        drawers::priceLegend(e, colour, lines[i][1]);
        e.RegisterInfoSeries(d, i + 1, colour, lines[i].data());
    }
}

// The pivot and the pairs of levels each parameter turns on, coloured by pair.
void pivotsPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    const int d = !drawers::tickMode(e) && e.BarCount() >= e.TickCount() + 1 ? e.TickCount() : e.BarCount() - 1;
    PivotSeries p;
    if (d < 1 || Pivots(barsIn(e), d, p) < d)
        return;
    const auto pair = [&](int i) { return call.P[size_t(i)] == 1; };
    priceLinesPointByPoint(e, call, &p.s[1], 7, d, {1, 2, 2, 3, 3, 4, 4},
                           {true, pair(1), pair(1), pair(2), pair(2), pair(3), pair(3)});
}

void highLowBandPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    int c = e.BarCount() - n + 1;
    if (!drawers::tickMode(e) && e.BarCount() - n >= e.TickCount())
        c = e.TickCount() + 1;
    const Series none = makeSeries();
    Series lines[3] = {none, none, none};
    const int count = HighLowBand(barsIn(e), n, c, lines[0], lines[1], lines[2]);
    if (count >= 1)
        priceLinesPointByPoint(e, call, lines, 3, count, {1, 2, 3});
}

// The parabolic's rising and falling runs in their colours, each a stroke per bar; a run of one
// bar is a mark, and the newest bar's is drawn straight on the pane.
void parabolicPointByPoint(TRirarDraw& e, const TTechCall& call)
{
    SarSeries sar;
    if (!ParabolicSar(barsIn(e), call.P[1], call.P[2], sar))
        return;
    const double max = drawers::priceMax(e), min = drawers::priceMin(e);
    EngineState(e).CurrentMin() = min;
    EngineState(e).CurrentMax() = max;
    EngineState(e).CurrentPane() = call.Pane;
    const int shown = drawers::capShown(e, e.BarCount() - 4);
    const int h = ParabolicMarkHalfWidth(std::max(e.BarRight()[1] - e.BarLeft()[1], e.BarRight()[2] - e.BarLeft()[2]));
    const auto colourOf = [&](int bar) { return sar.rising[size_t(bar)] ? call.C[1] : call.C[2]; };
    TCanvas* img = e.ChartImage();
    const auto mark = [&](int bar, int32_t colour, int reach) {
        const int x = e.BarCentre()[bar], y = e.ValueToY(sar.sar[size_t(bar)], e.CurrentMax());
        if (h < 1) {
            img->SetPixel(x, y, colour);
            return;
        }
        img->Pen = TPen{colour, 1, psSolid, pmCopy};
        img->MoveTo(x - h, y);
        img->LineTo(x + reach, y);
    };
    bool first = true;
    for (int oldest = shown, newest = shown; oldest >= 1; oldest = newest - 1) {
        newest = oldest;
        while (newest > 1 && sar.rising[size_t(newest - 1)] == sar.rising[size_t(oldest)])
            --newest;
        const int colour = colourOf(oldest);
        if (oldest == 1) {
            drawers::selectScaled(e, call.Pane);
            img->Pen = TPen{e.LineColor(colour), 1, psSolid, pmCopy};
            mark(1, e.LineColor(colour), h);
            e.ClipToClient(img);
        } else if (newest < oldest) {
            plotPointByPoint(e, sar.sar.data(), false, colour, first ? call.ScaleFlag : 1, oldest, max, min, true, true,
                             newest);
        } else {
            drawers::selectScaled(e, call.Pane);
            if (first && colour >= 1 && call.ScaleFlag % 2 == 0)
                e.DrawAxisLabels(e.LineColor(colour), true);
            mark(oldest, e.LineColor(colour), h + 1);
            e.ClipToClient(img);
        }
        first = first && oldest == 1;
    }
    if (shown < 1)
        return;
    e.DrawValueLegend(0, 0, true, true, colourOf(1), 2, sar.sar[1], 0);
    e.RegisterInfoSeries(shown, 0, colourOf(1), sar.sar.data());
}

// An average scaled and drawn shift bars to the right, point by point with the pen lifted at a
// split, on into the margin right of bar 1 (shifted forward, a view not scrolled back).
void shiftedAveragePointByPoint(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], s = call.P[2];
    ASSERT_GT(s, 0);
    int f = drawers::capShown(e, e.BarCount() - n + 1);
    if (e.BarCount() - n + 1 >= f + s)
        f += s;
    f = std::min(s >= f ? 1 : f, e.BarCount() - n + 1);
    Series a = makeSeries();
    if (f < 1 || PriceAverage(barsIn(e), n, call.P[4], f, true, a) < f)
        return;
    ASSERT_GT(f, s);
    for (int i = 1; i <= f; ++i)
        a[size_t(i)] *= AverageScale(call.P[3], 100);
    drawers::selectPriceRange(e, call, e.ChartColors()[3]);
    TCanvas* img = e.ChartImage();
    img->Pen = TPen{drawers::deviceColour(e, call.C[1]), 1, psSolid, pmCopy};
    bool moved = false;
    const auto to = [&](int x, double v, int barOfSplit) {
        if (v == kEmptyValue)
            return;
        const int y = e.ValueToY(v, e.CurrentMax());
        if (!moved || e.ChartBars()[barOfSplit].SplitFactor != 100000)
            img->MoveTo(x, y);
        else
            img->LineTo(x, y);
        moved = true;
    };
    for (int j = f - s; j >= 1 && e.KeyInDrawRange(e.ChartBars()[j].Key); --j)
        to(e.BarCentre()[j], a[size_t(j + s)], j);
    const int w = e.BarRight()[1] - e.BarLeft()[1] + 1, room = w > 0 ? (e.ChartImageWidth() - e.BarRight()[1]) / w : 0;
    for (int k = 1; moved && k <= std::min(room, s); ++k)
        to(e.BarCentre()[1] + k * w, a[size_t(s + 1 - k)], std::min(k, e.BarCount()));
    e.ClipToClient(img);
    drawers::priceLegend(e, call.C[1], a[1]);
    e.RegisterInfoSeries(f, 0, call.C[1], a.data());
}

} // namespace

// The twenty entries of the paint benchmark, merged per column, on a minute chart (many bars a
// column, a split) and on a day chart, against the test's own routines: lines as a stroke per
// bar or point, histograms as a pixel per dot, a frame per crossing, bands and the cloud hatched
// dot by dot, candles and price bars one by one. Volume, Kagi, regression and Fibonacci lines
// draw single strokes that no canvas merges: the chart draws them with merging off.
TEST(MergedPlot, TwentyEntriesAsPointByPoint)
{
    PlotChart minute, day;
    ASSERT_NO_FATAL_FAILURE(loadMinuteAndDay(minute, day));
    for (PlotChart* c : {&minute, &day}) {
        SCOPED_TRACE(c == &minute ? "minute" : "day");
        const int s = c == &minute ? 1 : 0; // stored codes from 20 on are one lower on intraday charts
        struct Row {
            TTechEntry entry;
            TTechDrawer reference = nullptr; // none: the chart draws it with merging off
        };
        // The day chart's bars are wider than a column: its price pane lays no runs.
        const Row rows[] = {
            {{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}}, c == &minute ? priceBarByBar : nullptr},
            {{2, 2, 0, {0, 1, 0, 0, 0, 0}, {0, 2}}},
            {{9, 1, 1, {0, 25, 20, 2, 0, 0}, {0, 6, 3}}, bollingerPointByPoint},
            {{10, 1, 1, {0, 26, 9, 26, 52, 26}, {0, 1, 2, 3, 4, 6}}, cloudPointByPoint},
            {{11, 3, 0, {0, 14, 9, 9, 1, 1}, {0, 1, 2, 3, 6}}, directionalMovementPointByPoint},
            {{12, 4, 0, {0, 12, 26, 9, 1, 1}, {0, 1, 2, 3, 5, 6}}, macdPointByPoint},
            {{5, 5, 0, {0, 9, 0, 0, 0, 0}, {0, 3}}, rciPointByPoint},
            {{8, 6, 0, {0, 9, 3, 3, 0, 0}, {0, 3}}, slowStochasticPointByPoint},
            {{16, 7, 0, {0, 10, 5, 1, 0, 0}, {0, 1, 2, 5, 6}}, vectorPointByPoint},
            {{17, 1, 1, {0, 20, 20, 0, 0, 0}, {0, 3, 6}}, parabolicPointByPoint},
            {{55 - s, 1, 1, {0, 22, 12, 0, 0, 0}, {0, 3, 6}}},
            {{24 - s, 1, 1, {0, 25, 5, -51, 4, 0}, {0, 3}}, shiftedAveragePointByPoint},
            {{33 - s, 8, 0, {0, 52, 26, 26, 13, 1}, {0, 1, 2, 3, 4, 5}}, shinoharaCPointByPoint},
            {{30 - s, 8, 1, {0, 20, 1, 0, 0, 0}, {0, 6}}, windowedObvPointByPoint},
            {{42 - s, 1, 1, {0, 60, 2, 0, 0, 0}, {0, 3}}},
            {{43 - s, 1, 1, {0, 1, 1, 1, 0, 0}, {0, 3, 6, 2, 4}}, pivotsPointByPoint},
            {{46 - s, 1, 1, {0, 20, 0, 0, 0, 0}, {0, 3, 6, 2}}, highLowBandPointByPoint},
            {{50 - s, 1, 1, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}}, heikinCandleByCandle},
            {{22 - s, 8, 1, {0, 14, 3, 0, 0, 0}, {0, 3, 6}}, ratioLinesPointByPoint},
            {{41 - s, 8, 1, {0, 1, 1, 0, 0, 0}, {0, 3, 6}}},
        };
        EngineState(*c->e).Hatching() = true;
        EngineState(*c->e).ShowHighLowValues() = EngineState(*c->e).ShowLatestValues() = true;
        // The rows' entries drawn by the chart, merged, or by their references.
        const auto paint = [&](std::span<const Row> drawn, bool references) {
            std::vector<TTechEntry> entries;
            std::vector<std::pair<int, TTechDrawer>> chart; // the drawers the references stand in for
            for (const Row& r : drawn) {
                entries.push_back(r.entry);
                const int code = IndicatorId(r.entry.TechCode, c->e->ChartMode());
                if (references && r.reference) {
                    chart.emplace_back(code, GetTechDrawer(code));
                    SetTechDrawer(code, r.reference);
                }
            }
            TCanvas::SetColumnMerging(!references);
            const QImage picture = paintWith(*c, entries);
            TCanvas::SetColumnMerging(true);
            for (auto [code, drawer] : chart)
                SetTechDrawer(code, drawer);
            return picture;
        };
        InstallTechDrawers();
        EXPECT_EQ(paint(rows, false), paint(rows, true));
        // The same with the runs written eight and four columns a step (processors without the
        // widest sweep).
        for (int lanes : {8, 4}) {
            SCOPED_TRACE(testing::Message() << TCanvas::SetSweepLanes(lanes) << " columns a step");
            EXPECT_EQ(paint(rows, false), paint(rows, true));
        }
        TCanvas::SetSweepLanes(16);
        // Each entry over the price bars alone as well: in the whole set the candles drawn last
        // hide most of the price pane's lines on the minute chart.
        for (const Row& r : rows)
            if (r.reference) {
                SCOPED_TRACE(r.entry.TechCode);
                const Row pair[] = {rows[0], r};
                const std::span<const Row> drawn(pair + (&r == rows ? 1 : 0), pair + 2);
                EXPECT_EQ(paint(drawn, false), paint(drawn, true));
            }
    }
    ASSERT_LT(minute.e->BarCentre()[1] - minute.e->BarCentre()[30], 5); // many bars a column
}
