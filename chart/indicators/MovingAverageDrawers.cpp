// Codes 3 (moving average of a price kind) and 9 (Bollinger bands).
#include "chart/indicators/DrawerSupport.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/EngineState.h"

#include <cmath>

namespace qv {

using namespace drawers;

// Averages one price kind over n bars and plots the line on the price range of the chart rather
// than on a range of its own.
void DrawMovingAverage(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    // An average needs n bars, so 100 bars with n of 25 give 76 values before the cap.
    const int c = capShown(e, e.BarCount() - n + 1);
    if (c < 1)
        return;
    Series s = makeSeries();
    // A shorter result than asked for draws nothing, so the plot never runs past the computed
    // values.
    if (PriceAverage(barsOf(e), n, call.P[2], c, true, s) < c)
        return;
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(s.data(), true, true, call.C[1], call.ScaleFlag, 1, c, priceMax(e), priceMin(e));
    priceLegend(e, call.C[1], s[1]);
    e.RegisterInfoSeries(c, 0, call.C[1], s.data());
}

namespace {

constexpr int kMaxBollingerSteps = 100;

// Hatches between a line and its mirror about the centre, as the bands' first step does.
void hatchBetween(TRirarDraw& e, const Series& upper, const Series& lower, int g, int colour, double max, double min)
{
    // Each line is plotted and then traced as one edge, and the space between the two edges is
    // hatched. The buffers exist only for this call and are released on an exception as well.
    e.AllocBandBuffers();
    try {
        e.PlotLineSeries(upper.data(), true, true, -1, 1, 1, g, max, min);
        e.TraceBandEdge(1, e.BarCentre()[g], e.ValueToY(upper[g], e.CurrentMax()), e.BarCentre()[1]);
        e.PlotLineSeries(lower.data(), true, true, -2, 1, 1, g, max, min);
        e.TraceBandEdge(2, e.BarCentre()[g], e.ValueToY(lower[g], e.CurrentMax()), e.BarCentre()[1]);
        const int32_t device = e.LineColor(colour);
        e.HatchBand(e.BarCentre()[g], device, 0, device);
    } catch (...) {
        e.FreeBandBuffers();
        throw;
    }
    e.FreeBandBuffers();
}

} // namespace

// Gets sigma and the centre average first, derives each band line from them, and draws the lines
// in the order set by P[4]: pairs from the centre outwards by default, or a sorted run from top to
// bottom (2) or bottom to top (3).
void DrawBollingerBands(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], m = call.P[2], order = call.P[4];
    // Far more steps than any pane can show would only stall the paint.
    const int bands = std::min(call.P[3], kMaxBollingerSteps);
    if (n < 1 || e.BarCount() < n || e.BarCount() < m || m < 2)
        return;
    int f, c;
    if (tickMode(e)) {
        f = e.BarCount() - n + 1;
        c = e.BarCount() - m + 1;
    } else {
        f = std::min(e.BarCount() - n + 1, e.TickCount());
        c = std::min(e.TickCount(), e.BarCount() - m + 1);
    }
    // f counts the averages and c the sigmas; the shorter one limits the bands, as each point
    // needs both. In tick mode 100 bars with n of 25 and m of 20 give 76 and 81, so g is 76.
    const int g = std::min({c, f, e.BarCount()});
    if (g <= 0)
        return;
    const auto k = kept<SeriesSet<2>>(e, "BollingerSigmaAndAverage", {n, m, g, f, e.BarCount()}, [&](SeriesSet<2>& v) {
        const CalcBars bars = barsOf(e);
        // The 0 is kept like any other result, so during paints a failed sigma is not tried again
        // until the bars or the key change.
        if (BollingerSigma(bars, m, g, v.s[0]) < g)
            return 0;
        PriceAverage(bars, n, 4, f, true, v.s[1]);
        return 1;
    });
    if (!k->result)
        return;
    const Series &sigma = k->value.s[0], &centre = k->value.s[1];
    // The band lines, centre + steps * sigma over 1..g: the first few steps either side kept with
    // the sigma and the average, farther ones made as drawn (on the positive or negative side).
    const int keptSteps = std::clamp(bands, 1, 3);
    const auto fill = [&](Series& out, double steps) {
        for (int b = 1; b <= g; ++b)
            out[b] = centre[b] + steps * sigma[b];
    };
    // The lines derive from sigma and centre, so the key repeats all the numbers of that result
    // and adds the count of kept steps.
    const auto kb = kept<std::vector<Series>>(e, "BollingerBandLines", {n, m, g, f, e.BarCount(), keptSteps},
                                              [&](std::vector<Series>& lines) {
                                                  // The order +1, -1, +2, -2 and so on is what the
                                                  // index in band() relies on.
                                                  for (int j = 1; j <= keptSteps; ++j)
                                                      for (const double steps : {double(j), -double(j)})
                                                          fill(lines.emplace_back(makeSeries()), steps);
                                                  return 1;
                                              });
    // One buffer for each side, overwritten by the next farther step on that side. A reference
    // from band() therefore holds only until then, but a line and its mirror can be used together.
    thread_local Series farther[2];
    const auto band = [&](double steps) -> const Series& {
        const int j = int(std::fabs(steps));
        // Step 2 is found at index 2 and step -2 at index 3.
        if (j <= keptSteps)
            return kb->value[size_t(2 * (j - 1) + (steps < 0 ? 1 : 0))];
        Series& out = farther[steps < 0 ? 1 : 0];
        // Clears what an earlier step or paint left, so entries beyond g are empty; the extra
        // element is there because bars count from 1.
        out.assign(size_t(MaxChartBars) + 1, EmptyValue);
        fill(out, steps);
        return out;
    };
    const double max = priceMax(e), min = priceMin(e);
    EngineState(e).CurrentPane() = call.Pane;
    // An empty colour 2 counts as automatic colour 1.
    const int colour2 = call.C[2] == kEmpty ? 1 : call.C[2];

    const auto drawLine = [&](const Series& s, int colour, int seriesNo) {
        e.PlotLineSeries(s.data(), true, true, colour, call.ScaleFlag, 1, g, max, min);
        priceLegend(e, colour, s[1]);
        e.RegisterInfoSeries(g, seriesNo, colour, s.data());
    };
    // Separate from plotting the centre line, because its legend has a fixed place in the list
    // while the line itself is plotted last.
    const auto centreLegend = [&] {
        priceLegend(e, call.C[1], centre[1]);
        e.RegisterInfoSeries(g, 0, call.C[1], centre.data(), k);
    };

    if (order != 2 && order != 3) {
        centreLegend();
        EngineState(e).AutoColorIndex() = colour2;
        // Inside this loop k is the step number and hides the kept result of the same name.
        for (int k = 1; k <= bands; ++k) {
            const int colour = k == 1 ? colour2 : e.NextAutoColor();
            const Series &line = band(k), &mirror = band(-k);
            if (k == 1 && e.Hatching())
                hatchBetween(e, line, mirror, g, colour2, max, min);
            e.PlotLineSeries(line.data(), true, true, colour, call.ScaleFlag, 1, g, max, min);
            e.PlotLineSeries(mirror.data(), true, true, colour, call.ScaleFlag, 1, g, max, min);
            priceLegend(e, colour, line[1]);
            priceLegend(e, colour, mirror[1]);
            // Only lines stored in kb can name it as owner; the buffer of a farther line is reused
            // by later steps.
            const auto owner = k <= keptSteps ? kb : nullptr; // farther lines are made as drawn
            e.RegisterInfoSeries(g, k, colour, line.data(), owner);
            e.RegisterInfoSeries(g, -k, colour, mirror.data(), owner);
        }
    } else {
        // Price order: legends and data window list the lines top to bottom (2) or bottom to top (3).
        const double side = order == 2 ? 1.0 : -1.0;
        // The colour index starts beyond the outermost band and is wrapped into 1 to 6: colour 3
        // with 5 bands gives 8, which becomes 2. A negative band count adds nothing.
        int start = colour2 + std::max(bands, 0);
        while (start > 6)
            start -= 6;
        EngineState(e).AutoColorIndex() = start;
        // Runs from the outermost band inwards on the first side; the centre and then the other
        // side outwards follow, which keeps the whole list in price order.
        for (int j = bands; j >= 1; --j) {
            const int colour = j == 1 ? colour2 : e.PrevAutoColor();
            const Series& line = band(side * j);
            if (j == 1 && e.Hatching())
                hatchBetween(e, line, band(-side), g, colour2, max, min);
            // The series number is positive above the centre and negative below it in both orders,
            // matching the default branch.
            drawLine(line, colour, order == 2 ? j : -j);
        }
        centreLegend();
        // Restarts the colour sequence, as the first side has moved the index.
        EngineState(e).AutoColorIndex() = colour2;
        for (int k = 1; k <= bands; ++k) {
            const int colour = k == 1 ? colour2 : e.NextAutoColor();
            drawLine(band(-side * k), colour, order == 2 ? -k : k);
        }
    }
    // Plotted after the bands in both branches, so the centre line lies over them.
    e.PlotLineSeries(centre.data(), true, true, call.C[1], call.ScaleFlag, 1, g, max, min);
}

} // namespace qv
