// Bounded oscillators on fixed scales: codes 5 (RCI), 6 (%K), 7 (%D), 8 (slow %D), 14 (RSI)
// and 19 (psychological line).
#include "chart/indicators/DrawerSupport.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/EngineState.h"

#include <initializer_list>

namespace qv {

using namespace drawers;

namespace {

struct OscillatorLook {
    double min, max;
    std::initializer_list<int> references;
    bool plotterLabels; // false: the plotter gets flag 1 (no axis labels of its own)
    bool liftAtSplit;
};

void drawOscillator(TRirarDraw& e, const TTechCall& call, const Series& s, int count, const OscillatorLook& look)
{
    EngineState(e).CurrentMin() = look.min;
    EngineState(e).CurrentMax() = look.max;
    EngineState(e).CurrentPane() = call.Pane;
    e.SelectChartPane(call.Pane);
    e.SetPaneScale();
    if (evenFlag(call.ScaleFlag)) {
        const int32_t colour = e.LineColor(call.C[1]);
        for (int v : look.references)
            e.DrawGridLabel(false, v, colour);
    }
    e.ClipToClient(e.ChartImage());
    e.PlotLineSeries(s.data(), look.liftAtSplit, false, call.C[1], look.plotterLabels ? call.ScaleFlag : 1, 1, count,
                     e.CurrentMax(), e.CurrentMin());
    plainLegend(e, call.C[1], s[1]);
    e.RegisterInfoSeries(count, 0, call.C[1], s.data());
}

const OscillatorLook kStochasticLook{-5, 105, {0, 20, 50, 80, 100}, true, false};

} // namespace

void DrawRci(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    const int c = capShown(e, e.BarCount() - n + 1);
    if (c < 1)
        return;
    const auto k = kept<SeriesSet<1>>(e, "RciSeries", {n, c, e.BarCount()},
                                      [&](SeriesSet<1>& v) { return RciSeries(barsOf(e), n, c, true, v.s[0]); });
    if (k->result < c)
        return;
    drawOscillator(e, call, k->value.s[0], c, {-110, 110, {-100, -80, -50, 0, 50, 80, 100}, true, false});
}

void DrawStochasticK(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    const int c = capShown(e, e.BarCount() - n + 1);
    Series s = makeSeries();
    if (c < 1 || StochasticK(barsOf(e), n, c, s, 0) < c)
        return;
    drawOscillator(e, call, s, c, kStochasticLook);
}

void DrawStochasticD(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], m = call.P[2];
    if (n < 1 || m < 1 || e.BarCount() < n)
        return;
    const int c = capShown(e, e.BarCount() + 2 - n - m);
    Series s = makeSeries();
    if (c < 1 || StochasticD(barsOf(e), n, m, c, s) < c)
        return;
    drawOscillator(e, call, s, c, kStochasticLook);
}

void DrawSlowStochastic(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], smooth = call.P[2], m = call.P[3];
    if (n < 1 || e.BarCount() < n)
        return;
    const auto k = kept<SeriesSet<1>>(
        e, "SlowStochasticD", {n, smooth, m, shownCap(e), e.BarCount()},
        [&](SeriesSet<1>& v) { return SlowStochasticD(barsOf(e), n, smooth, m, shownCap(e), v.s[0]); });
    const int f = k->result;
    if (f < 1)
        return;
    drawOscillator(e, call, k->value.s[0], f, kStochasticLook);
}

void DrawRsi(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() <= n)
        return;
    const int c = capShown(e, e.BarCount() - n);
    Series s = makeSeries();
    if (c < 1 || RsiSeries(barsOf(e), n, c, true, s) < c)
        return;
    drawOscillator(e, call, s, c, {-5, 105, {0, 30, 50, 80, 100}, false, false});
}

void DrawPsychological(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() <= n)
        return;
    const int c = capShown(e, e.BarCount() - n);
    Series s = makeSeries();
    if (c < 1 || PsychologicalSeries(barsOf(e), n, c, s) < c)
        return;
    drawOscillator(e, call, s, c, {-5, 105, {0, 25, 50, 75, 100}, false, true});
}

} // namespace qv
