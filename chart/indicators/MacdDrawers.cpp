// Codes 12 (MACD with a simple-average signal line and histogram) and 16 (vector: slope of a
// rolling linear regression of the closes, with its signal line).
#include "chart/indicators/DrawerSupport.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/EngineState.h"

#include <cmath>

namespace qv {

using namespace drawers;

// Plots the MACD line, then the signal line and, on request, the histogram and cross frames, all
// on one scale. In the pre-pass it stops after adding its range to the common pair, before any
// drawing.
void DrawMacd(TRirarDraw& e, const TTechCall& call)
{
    int p1 = call.P[1], p2 = call.P[2];
    const int p3 = call.P[3];
    // The two periods may come in either order; afterwards p2 is the longer one, so checking the
    // bar count against p2 covers both.
    if (p2 < p1)
        std::swap(p1, p2);
    if (p1 < 1 || p3 < 1 || e.BarCount() - 1 < p2)
        return;
    struct Lines {
        Series macd = makeSeries(), signal = makeSeries();
        MacdCounts counts;
    };
    const auto km = kept<Lines>(e, "MacdSeries", {p1, p2, p3, e.BarCount()}, [&](Lines& v) {
        v.counts = MacdSeries(barsOf(e), p1, p2, p3, v.macd, v.signal);
        return v.counts.count;
    });
    const MacdCounts counts = km->value.counts;
    if (counts.count < 1)
        return;
    const Series &macd = km->value.macd, &signal = km->value.signal;
    const int c = capShown(e, counts.count);
    // A signal value needs p3 MACD values, so 50 of them with p3 of 9 leave 42. The result can be
    // zero or negative, and then only the MACD line is drawn.
    const int s = capShown(e, counts.count - p3 + 1);
    if (c < 1)
        return;
    // The line's range over the shown bars and the histogram, kept with the lines.
    struct Shown {
        MinMax own;
        Series hist;
    };
    // The shown counts c and s join the key because the range and the histogram cover just the
    // shown bars, so a changed cap must rebuild them.
    const auto ks = kept<Shown>(e, "MacdShown", {p1, p2, p3, e.BarCount(), c, s}, [&](Shown& v) {
        for (int i = 1; i <= c; ++i)
            v.own.add(macd[i]);
        if (s >= 1) {
            v.hist = makeSeries();
            for (int k = 1; k <= s; ++k)
                v.hist[k] = macd[k] - signal[k];
        }
        return 1;
    });
    // Works on a copy, since the kept result is shared between paints and must stay unrounded.
    MinMax own = ks->value.own;
    own.max = RoundI64(own.max);
    own.min = RoundI64(own.min);
    if (call.PrePass) {
        widenPair(call.Pair, own);
        return;
    }
    double max = own.max, min = own.min;
    // P[4] combines two choices: 2 and 3 use the common scale, 1 and 3 add the histogram.
    if ((call.P[4] == 2 || call.P[4] == 3) && call.Pair) {
        max = call.Pair->Max;
        min = call.Pair->Min;
    }
    fixCommonRange(max, min, false, true);
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(macd.data(), true, true, call.C[1], call.ScaleFlag, 1, c, max, min);
    e.DrawValueLegend(0, 0, true, true, call.C[1], 2, macd[1], 0);
    e.RegisterInfoSeries(c, 1, call.C[1], macd.data(), km);
    // The histogram was not allocated in this case, so nothing below may run.
    if (s < 1)
        return;
    e.PlotLineSeries(signal.data(), true, true, call.C[2], call.ScaleFlag, 1, s, max, min);
    e.DrawValueLegend(0, 0, true, true, call.C[2], 2, signal[1], 0);
    e.RegisterInfoSeries(s, 2, call.C[2], signal.data(), km);
    if (call.P[4] == 1 || call.P[4] == 3) {
        const Series& hist = ks->value.hist;
        e.PlotHistogram(hist.data(), s, call.C[3], call.ScaleFlag, 1, max, min);
        e.DrawValueLegend(0, 0, true, true, call.C[3], 2, hist[1], 0);
        // The histogram belongs to ks, whereas the two lines above belong to km.
        e.RegisterInfoSeries(s, 3, call.C[3], hist.data(), ks);
    }
    if (call.P[5] == 1)
        e.DrawCrossFrames(macd.data(), signal.data(), s, e.LineColor(call.C[5]), e.LineColor(call.C[4]));
}

// Plots the regression slope and, when m is above 1 and enough values exist, its average over m
// values as a signal line. Both lines use the range of the shown slope values.
void DrawVector(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], m = call.P[2];
    if (n < 2 || e.BarCount() < n)
        return;
    const int full = e.BarCount() - n;
    const int c = capShown(e, full);
    // a is the length of the signal line, full - m at most: 100 bars with n of 10 and m of 5 give
    // 85, and a tick count of 60 cuts that to 60. A long m can make it negative, which the tests
    // for a below 2 catch.
    int a = 0;
    if (m > 1 && m <= e.BarCount()) {
        a = full - m;
        if (!tickMode(e) && e.TickCount() < e.BarCount() - n - m)
            a = e.TickCount();
    }
    if (c <= 0)
        return;
    // Computed over the full length and not just the c shown bars, because the signal line
    // averages slopes older than the last shown bar.
    const auto ks = kept<SeriesSet<1>>(e, "VectorSlopeSeries", {n, full, e.BarCount()},
                                       [&](SeriesSet<1>& v) { return VectorSlopeSeries(barsOf(e), n, full, v.s[0]); });
    if (ks->result < full)
        return;
    const Series& slope = ks->value.s[0];
    // The slope's range over the shown bars and its signal line, kept with the slope.
    struct Shown {
        MinMax own;
        Series signal;
        int signalCount = 0;
    };
    const auto kv = kept<Shown>(e, "VectorShown", {n, full, e.BarCount(), c, m, a}, [&](Shown& v) {
        for (int j = 1; j <= c; ++j)
            v.own.add(slope[j]);
        if (m > 1 && a >= 2) {
            v.signal = makeSeries();
            // The count actually returned is kept, and it replaces a before the signal line is
            // plotted.
            v.signalCount = SeriesAverage(slope, m, a, v.signal);
        }
        return 1;
    });
    const MinMax own = kv->value.own;
    double max = own.max, min = own.min;
    fixCommonRange(max, min, false, true);
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(slope.data(), false, true, call.C[1], call.ScaleFlag, 1, c, max, min);
    e.DrawValueLegend(0, 0, true, true, call.C[1], 2, slope[1], 0);
    e.RegisterInfoSeries(c, 1, call.C[1], slope.data(), ks);
    if (m <= 1 || a < 2)
        return;
    const Series& signal = kv->value.signal;
    a = kv->value.signalCount;
    if (a < 2)
        return;
    e.PlotLineSeries(signal.data(), false, true, call.C[2], call.ScaleFlag, 1, a, max, min);
    e.DrawValueLegend(0, 0, true, true, call.C[2], 2, signal[1], 0);
    e.RegisterInfoSeries(a, 2, call.C[2], signal.data(), kv);
    e.SelectChartPane(call.Pane);
    EngineState(e).CurrentMax() = max;
    EngineState(e).CurrentMin() = min;
    e.SetPaneScale();
    // Frames only where both lines have values (the signal line is shorter than the slope).
    if (call.P[3] == 1)
        e.DrawCrossFrames(slope.data(), signal.data(), a, e.LineColor(call.C[4]), e.LineColor(call.C[3]));
    e.ClipToClient(e.ChartImage());
}

} // namespace qv
