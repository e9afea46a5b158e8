// Indicator lines in a pane of their own: fixed-range oscillators (codes 22, 26-28, 31-34, 38)
// and the common-scale family (25, 29, 30, 39, 40, 52).
#include "chart/indicators/ChartDrawerSupport.h"
#include "chart/indicators/ChartDrawers.h"
#include "chart/model/EngineState.h"

#include <initializer_list>

#include "core/numbers/NumberText.h"

namespace qv {

using namespace drawers;

namespace {

struct Look {
    double min, max;
    std::initializer_list<int> references;
    bool liftAtSplit;
    int decimals; // legend decimals (0: integer)
};

void legend(TRirarDraw& e, int colour, double v, int decimals)
{
    if (decimals > 0)
        e.DrawValueLegend(0, 0, false, true, colour, decimals, v, 0);
    else
        e.DrawValueLegend(0, 0, false, true, colour, 0, 0, v == kEmptyValue ? kEmpty : RoundI(v));
}

// Fixed range, reference lines in c1, one or more lines from bar count to bar 1.
void drawFixed(TRirarDraw& e, const TTechCall& call, const Look& look,
               std::initializer_list<std::pair<const Series*, int>> lines, int count, int firstSeriesNo)
{
    EngineState(e).CurrentMin() = look.min;
    EngineState(e).CurrentMax() = look.max;
    selectScaled(e, call.Pane);
    if (evenFlag(call.ScaleFlag))
        for (int v : look.references)
            e.DrawGridLabel(false, v, e.LineColor(call.C[1]));
    int no = firstSeriesNo;
    int i = 1;
    for (auto [s, colourIndex] : lines) {
        (void)i;
        const int colour = call.C[static_cast<size_t>(colourIndex)];
        e.PlotLineSeries(s->data(), look.liftAtSplit, false, colour, call.ScaleFlag, 1, count, look.max, look.min);
        legend(e, colour, (*s)[1], look.decimals);
        e.RegisterInfoSeries(count, no++, colour, s->data());
    }
}

// Common-scale line: pre-pass folds the own range into the pair; main pass draws.
void drawCommon(TRirarDraw& e, const TTechCall& call, const Series& s, int count, MinMax own, bool commonParam,
                bool flatWiden, bool symmetric, bool liftAtSplit, int decimals, bool rocRules = false)
{
    if (call.PrePass) {
        widenPair(call.Pair, own);
        return;
    }
    double max = own.max, min = own.min;
    if (commonParam && call.Pair && call.Pair->Min <= call.Pair->Max) {
        max = call.Pair->Max;
        min = call.Pair->Min;
    }
    if (rocRules) {
        const double a = (max - min) / 10;
        max += a;
        min -= a;
        if (max == min)
            max += 1, min -= 1;
    } else {
        fixCommonRange(max, min, flatWiden, symmetric);
    }
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(s.data(), liftAtSplit, false, call.C[1], call.ScaleFlag, 1, count, max, min);
    legend(e, call.C[1], s[1], decimals);
    e.RegisterInfoSeries(count, 0, call.C[1], s.data());
}

} // namespace

void DrawRatioLines(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], m = call.P[2];
    if (n < 1 || m < 1 || e.BarCount() < int64_t{n} + m - 1)
        return;
    const int c = capShown(e, e.BarCount() - n - m + 2);
    if (c < 1)
        return;
    const auto kr = kept<SeriesSet<2>>(e, "RatioLines", {n, m, c, e.BarCount()}, [&](SeriesSet<2>& v) {
        return RatioLines(barsOf(e), n, m, c, v.s[0], v.s[1], &v.range);
    });
    if (kr->result < c)
        return;
    const Series &u = kr->value.s[0], &d = kr->value.s[1];
    const MinMax r = kr->value.range;
    double max = r.max, min = r.min;
    if (max == 0 && min == 0)
        max = 10, min = -10;
    const double a = (max - min) / 10;
    max += a;
    min -= a;
    if (max < 0.1)
        max = 0.11;
    if (min > -0.1)
        min = -0.11;
    EngineState(e).CurrentPane() = call.Pane;
    if (e.Hatching()) {
        // Both lines traced in the probe colours first, then the area between them hatched in
        // the colour of the line on top.
        e.AllocBandBuffers();
        try {
            e.PlotLineSeries(u.data(), false, false, -1, 1, 1, c, max, min);
            e.TraceBandEdge(1, e.BarCentre()[c], e.ValueToY(u[c], e.CurrentMax()), e.BarCentre()[1]);
            e.PlotLineSeries(d.data(), false, false, -2, 1, 1, c, max, min);
            e.TraceBandEdge(2, e.BarCentre()[c], e.ValueToY(d[c], e.CurrentMax()), e.BarCentre()[1]);
            e.HatchBand(e.BarCentre()[c], deviceColour(e, call.C[2]), 1, deviceColour(e, call.C[1]));
        } catch (...) {
            e.FreeBandBuffers();
            throw;
        }
        e.FreeBandBuffers();
    }
    e.PlotLineSeries(u.data(), false, false, call.C[1], call.ScaleFlag, 1, c, max, min);
    e.PlotLineSeries(d.data(), false, false, call.C[2], call.ScaleFlag, 1, c, max, min);
    legend(e, call.C[1], u[1], 2);
    legend(e, call.C[2], d[1], 2);
    e.RegisterInfoSeries(c, 1, call.C[1], u.data());
    e.RegisterInfoSeries(c, 2, call.C[2], d.data());
}

void DrawSlowStochasticK(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    const int d = capShown(e, e.BarCount() - n + 1);
    if (d < 1)
        return;
    // Outside tick mode the smoothing starts 25 bars earlier when the bars allow it.
    const int computed = !tickMode(e) && d + 25 <= e.BarCount() - n + 1 ? d + 25 : d;
    Series s = makeSeries();
    if (StochasticK(barsOf(e), n, computed, s, 1) < d)
        return;
    drawFixed(e, call, {-5, 105, {0, 20, 50, 80, 100}, false, 2}, {{&s, 1}}, d, 0);
}

void DrawSlowStochasticD(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    int computed = tickMode(e) ? e.BarCount() - n : std::min(visibleCount(e) + 25, e.BarCount() - n + 1);
    Series k = makeSeries(), d = makeSeries();
    computed = StochasticK(barsOf(e), n, computed, k, 1);
    const int f = SlowStochasticDFromK(k, computed, d);
    if (f < 1)
        return;
    const int shown = std::min(tickMode(e) ? e.BarCount() - n + 1 : visibleCount(e), f);
    if (shown < 1)
        return;
    drawFixed(e, call, {-5, 105, {0, 20, 50, 80, 100}, false, 2}, {{&d, 1}}, shown, 0);
}

void DrawVolumeAverage(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    const int c = capShown(e, e.BarCount() - n + 1);
    Series s = makeSeries();
    if (c < 1 || VolumeAverage(barsOf(e), n, c, true, s) < c)
        return;
    double max = static_cast<double>(e.VolumeMax());
    if (IsIntraday(e.ChartMode()))
        max = RoundI(1.02 * e.MaxBarVolume()[static_cast<size_t>(e.ChartMode())]);
    if (max <= 0)
        max = 1;
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(s.data(), true, false, call.C[1], call.ScaleFlag, 1, c, max, 0);
    // The legend shows the average in the volume unit of the reply.
    QString unit = FormatFixed10(e.DayReplyBytes()[0], e.HeaderVolumeStep(), RoundI64(s[1])).trimmed();
    unit.remove(QLatin1Char(','));
    legend(e, call.C[1], unit.toDouble(), 2);
    e.RegisterInfoSeries(c, 0, call.C[1], s.data());
}

void DrawPricePsychology(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() <= n)
        return;
    const int m = capShown(e, e.BarCount() - n);
    Series s = makeSeries();
    if (m < 1 || PricePsychology(barsOf(e), n, m, s) < m)
        return;
    drawFixed(e, call, {-5, 105, {0, 30, 50, 80, 100}, true, 2}, {{&s, 1}}, m, 0);
}

void DrawShinoharaAB(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() <= n)
        return;
    const int m = capShown(e, e.BarCount() - n);
    Series a = makeSeries(), b = makeSeries();
    if (m < 1 || ShinoharaAB(barsOf(e), n, m, a, b) < m)
        return;
    drawFixed(e, call, {-20, 530, {}, true, 0}, {{&a, 1}, {&b, 2}}, m, 1);
}

void DrawShinoharaC(TRirarDraw& e, const TTechCall& call)
{
    static const int shifts[6] = {0, 17, 26, 5, 9, 0};
    EngineState(e).CurrentMin() = -70;
    EngineState(e).CurrentMax() = 450;
    selectScaled(e, call.Pane);
    TCanvas* img = e.ChartImage();
    const int visible = visibleCount(e);
    for (int r = 1; r <= 5; ++r) {
        const int n = call.P[static_cast<size_t>(r)], s = shifts[r];
        if (n < 1 || e.BarCount() <= n)
            continue;
        const int colourNo = call.C[static_cast<size_t>(r)];
        const int32_t colour = deviceColour(e, colourNo);
        if (evenFlag(call.ScaleFlag))
            e.DrawAxisLabels(colour, false);
        int m = capShown(e, e.BarCount() - n);
        if (r <= 4 && e.BarCount() - n + 1 >= m + s - 1)
            m += s;
        m = std::min(m, e.BarCount() - n); // the window reads the bar before each bar
        if (m <= 1)
            continue;
        const auto kc = kept<SeriesSet<1>>(e, "ShinoharaC", {n, m, e.BarCount()},
                                           [&](SeriesSet<1>& v) { return ShinoharaC(barsOf(e), n, m, v.s[0]); });
        if (kc->result < m)
            continue;
        const Series& c = kc->value.s[0];
        const int v = std::min(m - s, visible);
        bool drawn = false;
        if (img && v >= 1) {
            // One polyline through the bars, the values held to -140..900 (merged per pixel column).
            drawn = e.KeyInDrawRange(e.ChartBars()[v].Key);
            if (drawn)
                e.StrokeSeries(c.data() + s, false, colour, 1, v, -140.0, 900.0);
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
            legend(e, colourNo, c[s + 1], 0);
        if (drawn)
            e.RegisterInfoSeries(m, r, colourNo, c.data(), kc);
    }
    e.ClipToClient(img);
}

void DrawVolumeRsi(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() <= n)
        return;
    const int m = capShown(e, e.BarCount() - n);
    Series s = makeSeries();
    if (m < 1 || VolumeRsiSeries(barsOf(e), n, m, true, s) < m)
        return;
    drawFixed(e, call, {-5, 105, {0, 30, 50, 80, 100}, false, 2}, {{&s, 1}}, m, 0);
}

void DrawWakoVolumeRatio(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() <= n)
        return;
    const int m = capShown(e, e.BarCount() - n);
    Series s = makeSeries();
    if (m < 1 || WakoVolumeRatio(barsOf(e), n, m, s) < m)
        return;
    drawFixed(e, call, {-110, 110, {}, false, 2}, {{&s, 1}}, m, 0);
}

// ---- common scale ----

void DrawMomentum(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], m = call.P[2];
    if (n < 1 || m < 1 || e.BarCount() < int64_t{n} + m)
        return;
    int a = e.BarCount() - n + 1;
    if (!tickMode(e))
        a = std::min(visibleCount(e) + m - 1, a);
    const int c = std::min(a, e.BarCount() - n + 1 - m);
    Series s = makeSeries();
    MinMax own;
    if (c < 1 || MomentumOfAverage(barsOf(e), n, m, c, s, &own) < c)
        return;
    drawCommon(e, call, s, c, own, call.P[3] == 1, false, true, false, 0);
}

void DrawVolumeDeviation(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    const int c = capShown(e, e.BarCount() - n + 1);
    Series s = makeSeries();
    MinMax own;
    if (c < 1 || VolumeDeviation(barsOf(e), n, c, true, s, &own) < c)
        return;
    own.max = std::nearbyint(own.max * 100) / 100;
    own.min = std::nearbyint(own.min * 100) / 100;
    drawCommon(e, call, s, c, own, call.P[2] == 1, true, true, false, 2);
}

void DrawWindowedObv(TRirarDraw& e, const TTechCall& call)
{
    const int w = call.P[1];
    if (w < 0 || e.BarCount() < w)
        return;
    int c = e.BarCount() - std::max(w, 1);
    if (!tickMode(e) && c + 1 >= visibleCount(e))
        c = std::min(visibleCount(e), c);
    if (c < 1)
        return;
    const auto k = kept<SeriesSet<1>>(e, "WindowedObv", {w, c, e.BarCount()},
                                      [&](SeriesSet<1>& v) { return WindowedObv(barsOf(e), w, c, v.s[0], &v.range); });
    if (k->result < c)
        return;
    drawCommon(e, call, k->value.s[0], c, k->value.range, call.P[2] == 1, true, false, false, 2);
}

void DrawTwoLineDeviation(TRirarDraw& e, const TTechCall& call)
{
    int s = call.P[1], l = call.P[2];
    if (l < s)
        std::swap(s, l);
    const int smooth = std::max(call.P[3], 1);
    if (s < 1 || e.BarCount() < l)
        return;
    int c = tickMode(e) ? e.BarCount() - l - s + 1 : visibleCount(e);
    c = std::min(c, e.BarCount() - l + 1) - (smooth - 1);
    Series v = makeSeries();
    MinMax own;
    if (c < 1 || TwoLineDeviation(barsOf(e), s, l, smooth, c, v, &own) < c)
        return;
    drawCommon(e, call, v, c, own, call.P[4] == 1, false, true, true, 2);
}

void DrawCoppock(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < 2 * int64_t{n})
        return;
    int c = e.BarCount() - 2 * n + 1;
    if (!tickMode(e) && e.BarCount() - 2 * n - 1 >= visibleCount(e))
        c = visibleCount(e);
    Series s = makeSeries();
    MinMax own;
    if (c < 1 || CoppockCurve(barsOf(e), n, c, s, &own) < c)
        return;
    drawCommon(e, call, s, c, own, call.P[2] == 1, false, true, false, 2);
}

void DrawRoc(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    const int c = capShown(e, e.BarCount() - n + 1);
    Series s = makeSeries();
    MinMax own;
    if (c < 1 || RocSeries(barsOf(e), n, c, true, s, &own) < c)
        return;
    drawCommon(e, call, s, c, own, call.P[2] == 1, false, false, true, 0, true);
}

} // namespace qv
