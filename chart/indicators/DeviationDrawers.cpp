// Codes 4 (deviation of a price from its moving average) and 13 (volume ratio), each able to
// share one scale with the other entries of its code through the pre-pass.
#include "chart/indicators/DrawerSupport.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/EngineState.h"

namespace qv {

using namespace drawers;

void DrawPriceDeviation(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    const int c = capShown(e, e.BarCount() - n + 1);
    if (c < 1)
        return;
    const CalcBars bars = barsOf(e);
    Series s = makeSeries();
    if (PriceAverage(bars, n, call.P[4], c, true, s) < c)
        return;
    MinMax own;
    for (int k = c; k >= 1; --k) {
        const double avg = s[k];
        // A zero average (bars without a price) gives no deviation rather than a division by zero.
        s[k] = avg == 0 ? 0.0 : (PriceOfKind(bars[k], call.P[2]) - avg) * 100.0 / avg;
        own.add(s[k]);
    }
    if (call.PrePass) {
        widenPair(call.Pair, own);
        return;
    }
    double max = own.max, min = own.min;
    if (call.P[3] == 1 && call.Pair) {
        max = call.Pair->Max;
        min = call.Pair->Min;
    }
    fixCommonRange(max, min, false, true);
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(s.data(), false, false, call.C[1], call.ScaleFlag, 1, c, max, min);
    plainLegend(e, call.C[1], s[1]);
    e.RegisterInfoSeries(c, 0, call.C[1], s.data());
}

void DrawVolumeRatio(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() - 1 < n)
        return;
    int d = e.BarCount() - n;
    if (!tickMode(e) && e.BarCount() - e.TickCount() >= n)
        d = e.TickCount();
    if (d <= 0)
        return;
    Series s = makeSeries();
    MinMax own;
    if (VolumeRatioSeries(barsOf(e), n, d, false, s, &own) < d)
        return;
    if (call.PrePass) {
        widenPair(call.Pair, own);
        return;
    }
    double max = own.max, min = own.min;
    if (call.P[2] == 1 && call.Pair) {
        max = call.Pair->Max;
        min = call.Pair->Min;
    }
    fixCommonRange(max, min, true, false);
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(s.data(), false, false, call.C[1], call.ScaleFlag, 1, d, max, min);
    e.DrawValueLegend(0, 0, false, true, call.C[1], 0, 0, RoundI(s[1]));
    e.RegisterInfoSeries(d, 0, call.C[1], s.data());
}

} // namespace qv
