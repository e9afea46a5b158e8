// Code 10: the equilibrium chart: base and conversion lines, the two leading spans shifted into
// the future with the cloud between them, and the lagging line shifted into the past.
#include "chart/calc/IndicatorTable.h"
#include "chart/indicators/DrawerSupport.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/paint/ColumnSeries.h"
#include "chart/model/EngineState.h"

#include "platform/canvas/Canvas.h"

#include <cstdlib>

namespace qv {

using namespace drawers;

void PlotShiftedLine(TRirarDraw& e, int n, int start, int shift, const double* series, int colour, bool& drawn,
                     int& lastX, int& lastBar)
{
    drawn = false;
    lastBar = 1;
    lastX = e.ChartImage() ? e.ChartImage()->Width() : 0;
    if (n < 1 || start < 1 || start >= n || !e.ChartImage())
        return;
    e.SelectChartPane(e.CurrentPane());
    const int limit = std::min(IsIntraday(e.ChartMode()) ? e.BarCount() : kDayBarHalf, kMaxChartBars);
    const int c = std::clamp(n - shift, 1, std::max(limit, 1));
    lastBar = c;
    int el = shift > 0 ? n - 1 : n;
    TCanvas* img = e.ChartImage();
    img->Pen = TPen{deviceColour(e, colour), 1, psSolid, pmCopy};
    const auto present = [&](int k) { return k >= 1 && k <= limit && series[k] != kEmptyValue; };
    // Every bar from c to 1 with its value and on the chart: the polyline through them goes
    // through the per-column plotter (the same pixels, the pen ends on the last point).
    const int d = el - c; // bar i shows element i + d
    bool whole = c <= e.BarCount() && img->MergesColumns() && d >= 0 && c + d <= limit &&
                 !anyValueIs(series, 1 + d, c + d, kEmptyValue);
    if (whole && !e.EveryKeyInDrawRange())
        for (int i = c; whole && i >= 1; --i)
            whole = e.KeyInDrawRange(e.ChartBars()[i].Key);
    if (whole) {
        e.StrokeSeries(series + d, false, img->Pen.Color, 1, c);
        lastX = e.BarCentre()[1];
        drawn = true;
        el = d;
    }
    // From bar c's x at the first value's height through every present value, as one polyline.
    thread_local std::vector<QPoint> points;
    points.clear();
    for (int i = whole ? 0 : c; i >= 1; --i) {
        if (i > e.BarCount() || !e.KeyInDrawRange(e.ChartBars()[i].Key))
            break;
        if (present(el)) {
            const int y = e.ValueToY(series[el], e.CurrentMax());
            if (points.empty())
                points.emplace_back(e.BarCentre()[c], y);
            points.emplace_back(e.BarCentre()[i], y);
            lastX = e.BarCentre()[i];
            drawn = true;
        }
        --el;
    }
    if (!whole)
        strokePoints(img, points);
    if (shift > 0 && drawn) {
        // On into the empty area right of bar 1, one bar width per element.
        const int w = e.BarRight()[1] - e.BarLeft()[1] + 1;
        const int steps = w > 0 ? (img->Width() - e.BarRight()[1]) / w : 0;
        for (int h = 1; h <= steps; ++h) {
            if (present(el))
                img->LineTo(e.BarCentre()[1] + h * w, e.ValueToY(series[el], e.CurrentMax()));
            --el;
        }
    }
    e.ClipToClient(img);
}

void DrawCloudChart(TRirarDraw& e, const TTechCall& call)
{
    const int barCount = std::min(e.BarCount(), kMaxChartBars);
    if (barCount < 1)
        return;
    // A period that does not fit the bars stands for its default.
    const TechRow& row = *FindTechRow(10);
    const TechParams defaults = row.defaults();
    std::array<int, 6> p{};
    for (int i = 1; i <= 5; ++i) {
        const int v = call.P[static_cast<size_t>(i)];
        p[static_cast<size_t>(i)] = (i != 3 && (v <= 0 || v > barCount)) ? defaults[static_cast<size_t>(i)] : v;
    }
    // The lag counts the current bar as 1; the data window stores the line with the same lag.
    const int lag = row.labelOf(5)->lag(call.P, barCount, kMaxChartBars);
    // The lead is used as given; beyond twice the bar capacity nothing more could show, and
    // the cap keeps the count arithmetic inside int.
    const int lead = std::clamp(p[3], -2 * kMaxChartBars, 2 * kMaxChartBars);
    p[3] = lead;
    const int d = tickMode(e) ? barCount : e.TickCount();
    std::array<int, 6> reach{};
    for (int i = 1; i <= 5; ++i)
        reach[static_cast<size_t>(i)] = std::max(0, std::min(d + lead, barCount - p[static_cast<size_t>(i)] + 1));

    // The three midpoint lines, kept while the bars stay the same; the other two are made here.
    const auto midpoints = [&](int n, int count) {
        return kept<SeriesSet<1>>(e, "MidpointSeries", {n, count, e.BarCount()},
                                  [&](SeriesSet<1>& v) { return MidpointSeries(barsOf(e), n, count, v.s[0]); });
    };
    const auto m1 = midpoints(p[1], reach[1]), m2 = midpoints(p[2], reach[2]), m4 = midpoints(p[4], reach[4]);
    thread_local Series span1, lagging;
    span1.assign(size_t(MaxChartBars) + 1, EmptyValue);
    lagging.assign(size_t(MaxChartBars) + 1, EmptyValue);
    struct Lines {
        const Series* l[6];
        const Series& operator[](size_t i) const { return *l[i]; }
    } s{{nullptr, &m1->value.s[0], &m2->value.s[0], &span1, &m4->value.s[0], &lagging}};
    std::array<int, 6> count{}, shift{};
    count[1] = std::min(d, reach[1]);
    count[2] = std::min(d, reach[2]);
    const int both = std::min(reach[1], reach[2]);
    for (int k = 1; k <= both; ++k)
        span1[size_t(k)] = (s[1][size_t(k)] + s[2][size_t(k)]) / 2;
    count[3] = std::min(d + lead, both + 1);
    count[4] = std::min(d + lead, reach[4] + 1);
    shift[3] = shift[4] = lead;

    // Lagging line: closes, shifted into the past.
    const int shownBars = std::min(d, barCount);
    if (e.ViewStart() > 0 && IsDailyType(e.ChartMode())) {
        // Scrolled back: closes newer than the view come from the day records.
        const int P = e.ViewStart();
        const int base = kDayBarHalf * (e.RightsOffAdjusted() ? 1 : 0);
        const auto recordClose = [&](int r) {
            return r >= 1 && r <= kDayBarHalf && e.DayBars()[base + r].Close != kEmpty
                       ? static_cast<double>(e.DayBars()[base + r].Close)
                       : kEmptyValue;
        };
        if (P - lag >= 2) {
            for (int j = 1; j <= shownBars; ++j)
                lagging[size_t(j)] = recordClose(P - lag + j - 1);
            shift[5] = 0;
            count[5] = shownBars;
        } else {
            for (int j = 1; j <= shownBars; ++j)
                lagging[size_t(j)] = recordClose(j);
            shift[5] = P - lag - 1;
            count[5] = shownBars - std::abs(shift[5]);
        }
    } else {
        count[5] = shownBars - lag;
        for (int k = 1; k <= count[5]; ++k)
            lagging[size_t(k)] = e.ChartBars()[k].Close;
        shift[5] = -lag;
    }

    EngineState(e).CurrentMin() = priceMin(e);
    EngineState(e).CurrentMax() = priceMax(e);
    EngineState(e).CurrentPane() = call.Pane;
    e.SelectChartPane(call.Pane);
    e.SetPaneScale();
    if (evenFlag(call.ScaleFlag))
        e.DrawAxisLabels(e.LineColor(call.C[1]), true);
    e.ClipToClient(e.ChartImage());

    const auto hasColour = [&](int i) { return call.C[static_cast<size_t>(i)] != kEmpty; };
    if (count[3] > 1 && count[4] > 1 && (hasColour(3) || hasColour(4)) && e.Hatching()) {
        e.AllocBandBuffers();
        try {
            int lastBar[3] = {1, 1, 1};
            for (int edge = 1; edge <= 2; ++edge) {
                const Series& span = s[static_cast<size_t>(edge + 2)];
                const int n = count[static_cast<size_t>(edge + 2)];
                if (lead >= n)
                    continue;
                bool drawn = false;
                int lastX = 0;
                PlotShiftedLine(e, n, 1, lead, span.data(), -edge, drawn, lastX, lastBar[edge]);
                if (n - 1 >= 1 && span[n - 1] != kEmptyValue)
                    e.TraceBandEdge(edge, e.BarCentre()[lastBar[edge]], e.ValueToY(span[n - 1], e.CurrentMax()), lastX);
            }
            const int32_t cloud = e.LineColor(call.C[3] == kEmpty ? 1 : call.C[3]);
            e.HatchBand(e.BarCentre()[std::min(lastBar[1], lastBar[2])], cloud, 0, cloud);
        } catch (...) {
            e.FreeBandBuffers();
            throw;
        }
        e.FreeBandBuffers();
    }

    std::array<bool, 6> drawn{};
    for (int i = 1; i <= 5; ++i) {
        if (!hasColour(i) || count[static_cast<size_t>(i)] <= shift[static_cast<size_t>(i)])
            continue;
        int lastX = 0, lastBar = 0;
        bool ok = false;
        PlotShiftedLine(e, count[static_cast<size_t>(i)], 1, shift[static_cast<size_t>(i)],
                        s[static_cast<size_t>(i)].data(), call.C[static_cast<size_t>(i)], ok, lastX, lastBar);
        drawn[static_cast<size_t>(i)] = ok;
    }

    // Legends: the element shown on bar 1.
    const auto legendIndex = [&](int i) { return (i == 3 || i == 4) ? lead : 1; };
    const auto presentAt = [&](int i, int k) {
        return k >= 1 && k <= kMaxChartBars && s[static_cast<size_t>(i)][k] != kEmptyValue;
    };
    int group = 0;
    for (int i = 1; i <= 5; ++i)
        if (hasColour(i) && presentAt(i, count[static_cast<size_t>(i)]))
            ++group;
    int index = 0;
    for (int i = 1; i <= 5; ++i) {
        if (!hasColour(i))
            continue;
        const int k = legendIndex(i);
        if (!presentAt(i, k))
            continue;
        priceLegend(e, call.C[static_cast<size_t>(i)], s[static_cast<size_t>(i)][k], group, ++index);
    }
    for (int i = 1; i <= 5; ++i)
        if (hasColour(i) && drawn[static_cast<size_t>(i)])
            e.RegisterInfoSeries(count[static_cast<size_t>(i)], i, call.C[static_cast<size_t>(i)],
                                 s[static_cast<size_t>(i)].data());
}

} // namespace qv
