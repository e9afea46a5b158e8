// One step of the shown range as the user moves it, with everything it repaints: a slider
// window drag on a 20-day one-minute chart and a wheel step on 500 daily bars with the full
// indicator set and 27 trend columns (range arithmetic, chart paint, price grid of the shown
// range, indicator trend grid). Target: well under 50 ms per step. The counters split a step
// into its parts (paint, value grid, trend grid; processor time), so each part reads against
// the whole.
#include <benchmark/benchmark.h>
#include "chart/model/EngineState.h"

#include <ctime>
#include <memory>

#include "bench/chart/ChartBench.h"
#include "chartscreens/engine/SliderRange.h"
#include "chartscreens/engine/ValueGrid.h"

using namespace qv;
using namespace qv::bench;

namespace {

// As the chart view repaints, with its memos of the two grids (the first fill writes every row).
struct Repaint {
    TTextTable grid{11};
    TTextTable trend{40};
    TValueGridMemo gridMemo;
    TTrendGridMemo trendMemo;
    // Seconds spent in each part, for the counters.
    double paint = 0, values = 0, trends = 0;
    int steps = 0;
    // This thread's processor time (on a shared machine, waiting for a processor is no part).
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    void operator()(TRirarDraw& e)
    {
        const double t0 = now();
        if (IsDailyType(e.ChartMode()))
            e.CalcPriceRange();
        e.PaintChart(0);
        const double t1 = now();
        TValueGridFill fill;
        fill.Memo = &gridMemo;
        FillValueGridRange(e, grid, fill);
        const double t2 = now();
        TTrendGridFill tf;
        tf.Memo = &trendMemo;
        FillTrendGrid(e, trend, tf);
        const double t3 = now();
        paint += t1 - t0;
        values += t2 - t1;
        trends += t3 - t2;
        ++steps;
    }
    // The share of each part in the step, in ms per step.
    void report(benchmark::State& state) const
    {
        const double n = std::max(steps, 1);
        state.counters["paint_ms"] = 1000 * paint / n;
        state.counters["value_grid_ms"] = 1000 * values / n;
        state.counters["trend_grid_ms"] = 1000 * trends / n;
    }
};

TShownRange rangeOf(const TRirarDraw& e)
{
    TShownRange r;
    r.ChartMode = e.ChartMode();
    r.ShowStart = e.ViewStart();
    r.ShowExtent = e.ViewCount();
    r.PeriodChoice = e.IntervalKind();
    r.PeriodBars = IsDailyType(e.ChartMode()) ? e.TickCount() : e.BarCount();
    r.DayBarCount = e.DayCount();
    r.BarsPerDay = e.BarsPerDay();
    r.MinuteDays = 20;
    return r;
}

void BM_SliderDragStepTwentyMinuteDays(benchmark::State& state)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    e->StoreMinuteReply(BuildMinuteReply(header(6), twentyMinuteDays(3)), 20);
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 1;
    EngineState(*e).IntervalKind() = 0;
    EngineState(*e).TrendColsCount() = 27;
    indicatorSet(*e, true);
    Repaint repaint;
    repaint(*e); // lays the slots out
    repaint.paint = repaint.values = repaint.trends = 0;
    repaint.steps = 0;
    TSliderWindow s;
    s.ImageWidth = 1800;
    // The default window: the newest five days of the twenty.
    TShownRange r = rangeOf(*e);
    r.MinuteDays = 5;
    ResetSliderWindow(s, r);
    s.Dragging = true;
    s.DragKind = 3;
    s.AnchorX = s.RightX;
    // The window walks left and back in 40-pixel steps.
    int x = s.AnchorX, dir = -40;
    for (auto _ : state) {
        x += dir;
        if (x < 200 || x > s.ImageWidth) {
            dir = -dir;
            x += 2 * dir;
        }
        const TSliderDragStep step = SliderDragMove(s, x);
        r = rangeOf(*e);
        r.MinuteDays = 5;
        if (step.Kind != 0) {
            ApplySliderDrag(s, r, step.Kind, step.Sub);
            EngineState(*e).ViewStart() = r.ShowStart;
            EngineState(*e).ViewCount() = r.ShowExtent;
        }
        repaint(*e);
    }
    repaint.report(state);
    state.counters["bars"] = e->BarCount();
    state.counters["series"] = e->InfoSeriesCount();
}
BENCHMARK(BM_SliderDragStepTwentyMinuteDays)->Unit(benchmark::kMillisecond);

void BM_WheelStepFiveHundredDays(benchmark::State& state)
{
    app();
    auto e = std::make_unique<TRirarDraw>();
    e->StoreDayReply(BuildDayReply(header(1), fiveHundredDays()));
    Images img;
    img.bind(*e);
    EngineState(*e).ChartMode() = 2;
    EngineState(*e).IntervalKind() = 5;
    EngineState(*e).TickCount() = 500;
    EngineState(*e).TrendColsCount() = 27;
    indicatorSet(*e, false);
    Repaint repaint;
    repaint(*e);
    repaint.paint = repaint.values = repaint.trends = 0;
    repaint.steps = 0;
    // The wheel turns in (fewer bars) until the limit, then out, around the middle bar.
    int command = kZoomIn;
    for (auto _ : state) {
        TShownRange r = rangeOf(*e);
        if (!ZoomRange(r, command, std::max(r.ShowExtent / 2, 1), 0, 0)) {
            command = command == kZoomIn ? kZoomOut : kZoomIn;
            ZoomRange(r, command, std::max(r.ShowExtent / 2, 1), 0, 0);
        }
        EngineState(*e).ViewStart() = r.ShowStart;
        EngineState(*e).ViewCount() = r.ShowExtent;
        repaint(*e);
    }
    repaint.report(state);
    state.counters["bars"] = e->BarCount();
    state.counters["series"] = e->InfoSeriesCount();
}
BENCHMARK(BM_WheelStepFiveHundredDays)->Unit(benchmark::kMillisecond);

} // namespace
