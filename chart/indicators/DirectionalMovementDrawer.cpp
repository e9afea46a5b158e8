// Code 11: +DI, -DI, ADX and ADXR by the modified or the plain method.
#include "chart/indicators/DrawerSupport.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/EngineState.h"

namespace qv {

using namespace drawers;

// Computes the DI, ADX and ADXR series, then their common range, then hatches between the two DI
// lines if asked, and last plots each line with its legend and data window entry, so the lines are
// plotted after the hatching.
void DrawDirectionalMovement(TRirarDraw& e, const TTechCall& call)
{
    const int r = call.P[3];
    const bool modified = call.P[4] != 0;
    // The key holds each number the routine reads besides the bars, the shown cap included, so a
    // changed setting or cap computes anew.
    const auto kd =
        kept<DmiSeries>(e, "DirectionalMovement", {call.P[1], call.P[2], r, modified, shownCap(e)}, [&](DmiSeries& d) {
            return DirectionalMovement(barsOf(e), call.P[1], call.P[2], r, modified, shownCap(e), d);
        });
    if (!kd->result)
        return;
    const DmiSeries& d = kd->value;
    const int s = d.diCount;
    // A period r of 1 draws ADX even when P[5] is 0, while ADXR needs r above 1.
    const bool drawAdx = (call.P[5] != 0 || r == 1) && d.adxCount > 0;
    const bool drawAdxr = r > 1 && d.adxCount > 0 && d.adxrCount > 0;
    // The range depends on which lines are drawn, so both flags are part of the key.
    const auto kr = kept<MinMax>(e, "DmiPaneRange", {call.P[1], call.P[2], r, modified, shownCap(e), drawAdx, drawAdxr},
                                 [&](MinMax& m) {
                                     m = DmiPaneRange(d, drawAdx, drawAdxr);
                                     return 1;
                                 });
    const MinMax range = kr->value;
    // Must come before the hatching, whose edge points are placed with CurrentMax.
    EngineState(e).CurrentMax() = range.max;
    EngineState(e).CurrentMin() = range.min;
    EngineState(e).CurrentPane() = call.Pane;
    const double max = range.max, min = range.min;
    if (e.Hatching()) {
        e.AllocBandBuffers();
        try {
            e.PlotLineSeries(d.plusDi.data(), false, false, -1, 1, 1, s, max, min);
            e.TraceBandEdge(1, e.BarCentre()[s], e.ValueToY(d.plusDi[s], e.CurrentMax()), e.BarCentre()[1]);
            e.PlotLineSeries(d.minusDi.data(), false, false, -2, 1, 1, s, max, min);
            e.TraceBandEdge(2, e.BarCentre()[s], e.ValueToY(d.minusDi[s], e.CurrentMax()), e.BarCentre()[1]);
            // Colour 2 where -DI lies above +DI, colour 1 elsewhere.
            e.HatchBand(e.BarCentre()[s], e.LineColor(call.C[1]), 1, e.LineColor(call.C[2]));
        } catch (...) {
            // The band buffers are released on the error path too, before the exception goes on.
            e.FreeBandBuffers();
            throw;
        }
        e.FreeBandBuffers();
    }
    const auto line = [&](const Series& v, int count, int colour, int seriesNo) {
        e.PlotLineSeries(v.data(), false, false, colour, call.ScaleFlag, 1, count, max, min);
        plainLegend(e, colour, v[1]);
        // The values live inside kd, so it is passed along with the raw pointer.
        e.RegisterInfoSeries(count, seriesNo, colour, v.data(), kd);
    };
    line(d.plusDi, s, call.C[1], 1);
    line(d.minusDi, s, call.C[2], 2);
    if (drawAdx)
        line(d.adx, d.adxCount, call.C[3], 3);
    if (drawAdxr)
        line(d.adxr, d.adxrCount, call.C[4], 4);
}

} // namespace qv
