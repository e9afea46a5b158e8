// Lines and levels over the price: shifted and scaled averages (24, 54), EMA (44), VWMA (45),
// price marks (47), regression bands (42), pivots (43), high-low band (46), Fibonacci levels (55).
#include "chart/indicators/ChartDrawerSupport.h"
#include "chart/indicators/ChartDrawers.h"
#include "chart/model/EngineState.h"

#include <vector>

#include "core/numbers/NumberText.h"

namespace qv {

using namespace drawers;

namespace {

int32_t scaleTextColour(const TRirarDraw& e) { return e.ChartColors()[3]; }

// Average of a price kind scaled by a factor and drawn shift bars to the right (into the margin).
void drawScaledLine(TRirarDraw& e, const TTechCall& call, const Series& a, int f, int shift)
{
    selectPriceRange(e, call, scaleTextColour(e));
    TCanvas* img = e.ChartImage();
    if (!img)
        return;
    img->Pen = TPen{deviceColour(e, call.C[1]), 1, psSolid, pmCopy};
    const int s = shift;
    bool moved = false;
    int i = f;
    // Shifted forward with every average present and every bar on the chart: bar j shows
    // element j + s, through the per-column plotter (lifted at a split as below).
    const int top = f - s;
    bool whole = s >= 0 && top >= 1 && img->MergesColumns();
    for (int j = top; whole && j >= 1; --j)
        whole = a[j + s] != kEmptyValue && e.KeyInDrawRange(e.ChartBars()[j].Key);
    if (whole) {
        e.StrokeSeries(a.data() + s, true, img->Pen.Color, 1, top);
        moved = true;
        i = s;
    }
    for (int j = whole ? 0 : std::max(f - s, 1); j >= 1 && i >= 1; --j, --i) {
        if (j > f)
            continue;
        if (!e.KeyInDrawRange(e.ChartBars()[j].Key))
            break;
        if (a[i] == kEmptyValue)
            continue;
        const int y = e.ValueToY(a[i], e.CurrentMax());
        if (!moved || e.ChartBars()[j].SplitFactor != 100000)
            img->MoveTo(e.BarCentre()[j], y);
        else
            img->LineTo(e.BarCentre()[j], y);
        moved = true;
    }
    if (s > 0 && moved) {
        const int w = e.BarRight()[1] - e.BarLeft()[1] + 1;
        const int room = w > 0 ? (e.ChartImageWidth() - e.BarRight()[1]) / w : 0;
        for (int k = 1; k <= room && i >= 1; ++k, --i) {
            if (a[i] == kEmptyValue)
                continue;
            const int y = e.ValueToY(a[i], e.CurrentMax());
            if (k <= kMaxChartBars &&
                e.ChartBars()[std::min(k, e.BarCount() > 0 ? e.BarCount() : 1)].SplitFactor != 100000)
                img->MoveTo(e.BarCentre()[1] + k * w, y);
            else
                img->LineTo(e.BarCentre()[1] + k * w, y);
        }
    }
    e.ClipToClient(img);
}

} // namespace

void DrawShiftedAverage(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], p2 = call.P[2], p3 = call.P[3];
    if (n < 1 || e.BarCount() < n || p2 <= -1000 || p2 >= 1000 || p3 <= -1000 || p3 >= 1000 || -p2 > e.BarCount())
        return;
    int f = capShown(e, e.BarCount() - n + 1);
    if (p2 > 0) {
        if (e.BarCount() - n + 1 >= f + p2)
            f += p2;
        if (p2 >= f)
            f = 1;
    } else if (p2 < 0 && IsDailyType(e.ChartMode())) {
        f = std::min(visibleCount(e), -p2 + e.BarCount() - n + 1);
    }
    CalcBars source = barsOf(e);
    int shift = p2;
    std::vector<TCalcBar> work;
    if (IsDailyType(e.ChartMode()) && e.ViewStart() > 0 && p2 < 0) {
        // A scrolled view shifted backwards reads the averages from the received day bars, which
        // reach past the first bar on screen.
        const int half = e.RightsOffAdjusted() == 1 ? kDayBarHalf : 0;
        const int start = std::max(e.ViewStart() + p2, 1);
        const int end = std::min(start + f + n - 1, kDayBarHalf);
        for (int j = start; j <= end && e.DayBars()[half + j].Date != 0; ++j) {
            const TDayBar& d = e.DayBars()[half + j];
            TCalcBar b;
            b.Key = d.Date, b.Open = d.Open, b.High = d.High, b.Low = d.Low, b.Close = d.Close;
            b.Volume = d.Volume, b.SplitFactor = d.SplitFactor;
            work.push_back(b);
        }
        source = calcBars(std::span<const TCalcBar>(work));
        shift = e.ViewStart() + p2 >= 2 ? 0 : e.ViewStart() + p2 - 1;
    } else {
        f = std::min(f, e.BarCount() - n + 1);
    }
    f = std::min(f, source.count - n + 1);
    if (f < 1)
        return;
    Series a;
    if (work.empty()) {
        const auto k = kept<SeriesSet<1>>(e, "PriceAverage", {n, call.P[4], f, e.BarCount()}, [&](SeriesSet<1>& v) {
            return PriceAverage(source, n, call.P[4], f, true, v.s[0]);
        });
        if (k->result < f)
            return;
        a = k->value.s[0]; // scaled below
    } else {
        a = makeSeries();
        if (PriceAverage(source, n, call.P[4], f, true, a) < f)
            return;
    }
    const double k = AverageScale(p3, 100);
    for (int i = 1; i <= f; ++i)
        a[i] *= k;
    drawScaledLine(e, call, a, f, shift);
    if (shift < 0 ? f >= 1 : f >= shift + 1)
        priceLegend(e, call.C[1], a[1]);
    e.RegisterInfoSeries(f, 0, call.C[1], a.data());
}

void DrawScaledAverage(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1], p2 = call.P[2];
    if (n < 1 || e.BarCount() < n || p2 < -99999 || p2 > 99999)
        return;
    const int f = capShown(e, e.BarCount() - n + 1);
    if (f < 1)
        return;
    Series a = makeSeries();
    if (PriceAverage(barsOf(e), n, call.P[4], f, true, a) < f)
        return;
    const double k = AverageScale(p2, 10000);
    for (int i = 1; i <= f; ++i)
        a[i] *= k;
    drawScaledLine(e, call, a, f, 0);
    priceLegend(e, call.C[1], a[1]);
    e.RegisterInfoSeries(f, 0, call.C[1], a.data());
}

void DrawEma(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() <= n)
        return;
    Series s = makeSeries();
    const int valid = EmaSeries(barsOf(e), n, e.BarCount(), s);
    const int f = capShown(e, std::min(valid, e.BarCount() - n));
    if (f < 1)
        return;
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(s.data(), true, true, call.C[1], call.ScaleFlag, 1, f, priceMax(e), priceMin(e));
    priceLegend(e, call.C[1], s[1]);
    e.RegisterInfoSeries(f, 1, call.C[1], s.data());
}

void DrawVwma(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n)
        return;
    const int f = capShown(e, e.BarCount() - n + 1);
    Series s = makeSeries();
    if (f < 1 || VwmaSeries(barsOf(e), n, f, true, s) < f)
        return;
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(s.data(), true, true, call.C[1], call.ScaleFlag, 1, f, priceMax(e), priceMin(e));
    e.DrawValueLegend(0, 0, true, true, call.C[1], 2, s[1], 0);
    e.RegisterInfoSeries(f, 0, call.C[1], s.data());
}

void DrawPriceMarks(TRirarDraw& e, const TTechCall& call)
{
    const int f = visibleCount(e);
    Series s = makeSeries();
    if (f < 1 || PriceAverage(barsOf(e), 1, call.P[1], f, true, s) < f)
        return;
    EngineState(e).CurrentPane() = call.Pane;
    e.PlotLineSeries(s.data(), true, true, call.C[1], call.ScaleFlag, 1, f, priceMax(e), priceMin(e));
    if (TCanvas* img = e.ChartImage()) {
        e.SelectChartPane(call.Pane);
        img->Pen = TPen{deviceColour(e, call.C[2]), 1, psSolid, pmCopy};
        for (int k = f; k >= 1; --k) {
            if (!e.KeyInDrawRange(e.ChartBars()[k].Key))
                break;
            const int x = e.BarCentre()[k], y = e.ValueToY(s[k], e.CurrentMax());
            penLine(img, x, y - 1, x, y + 2);
            penLine(img, x - 1, y, x + 2, y);
        }
        e.ClipToClient(img);
    }
    if (e.ShowHighLowValues()) {
        // The peak labels read bars whose four prices are the drawn value.
        std::vector<TChartBar> marks(static_cast<size_t>(kMaxChartBars) + 1);
        for (int k = 1; k <= f; ++k) {
            TChartBar& b = marks[static_cast<size_t>(k)]; // element 0 is not a bar
            b = e.ChartBars()[k];
            b.Open = b.High = b.Low = b.Close = RoundI(s[k]);
        }
        e.DrawPeakLabels(marks.data());
    }
    priceLegend(e, call.C[1], s[1]);
    e.RegisterInfoSeries(f, 0, call.C[1], s.data());
}

void DrawRegression(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    int pairs = call.P[2] == kEmpty ? 1 : call.P[2];
    if (n < 2 || n > e.BarCount())
        return;
    Regression r;
    if (!LinearRegression(barsOf(e), n, r))
        return;
    EngineState(e).CurrentMax() = priceMax(e);
    EngineState(e).CurrentMin() = priceMin(e);
    selectScaled(e, call.Pane);
    const int d = std::min(n, std::max(e.TickCount(), 1));
    TCanvas* img = e.ChartImage();
    auto segment = [&](double offset, TPenStyle style, const Series& values) {
        if (!img)
            return;
        int from = d, to = 1;
        while (from >= 1 && values[from] < e.CurrentMin())
            --from;
        while (to <= d && values[to] < e.CurrentMin())
            ++to;
        if (from < to || from < 1)
            return;
        if (!e.KeyInDrawRange(e.ChartBars()[from].Key) || !e.KeyInDrawRange(e.ChartBars()[to].Key))
            return;
        (void)offset;
        img->Pen = TPen{deviceColour(e, call.C[1]), 1, style, pmCopy};
        penLine(img, e.BarCentre()[from], e.ValueToY(values[from], e.CurrentMax()), e.BarCentre()[to],
                e.ValueToY(values[to], e.CurrentMax()));
    };
    // Elements 1..d are all that is read of the lines: scratch kept from call to call.
    thread_local Series line, up, low;
    for (Series* s : {&line, &up, &low})
        s->resize(size_t(MaxChartBars) + 1, EmptyValue);
    for (int k = 1; k <= d; ++k)
        line[k] = r.at(k);
    segment(0, psSolid, line);
    priceLegend(e, call.C[1], line[1]);
    e.DrawValueLegend(0, 0, false, true, call.C[1], 2, r.r * r.r, 0);
    e.RegisterInfoSeries(d, 0, call.C[1], line.data());
    pairs = std::clamp(pairs, 0, 3);
    for (int g = 1; g <= pairs; ++g) {
        for (int k = 1; k <= d; ++k)
            up[k] = line[k] + g * r.sigma, low[k] = line[k] - g * r.sigma;
        segment(g, psDot, up);
        segment(-g, psDot, low);
        e.RegisterInfoSeries(d, g, call.C[1], up.data());
        e.RegisterInfoSeries(d, -g, call.C[1], low.data());
    }
    e.ClipToClient(img);
}

void DrawPivots(TRirarDraw& e, const TTechCall& call)
{
    const int d = !tickMode(e) && e.BarCount() >= e.TickCount() + 1 ? e.TickCount() : e.BarCount() - 1;
    if (d < 1)
        return;
    const auto kp =
        kept<PivotSeries>(e, "Pivots", {d, e.BarCount()}, [&](PivotSeries& p) { return Pivots(barsOf(e), d, p); });
    if (kp->result < d)
        return;
    const PivotSeries& p = kp->value;
    const bool on[8] = {false,          true,           call.P[1] == 1, call.P[1] == 1,
                        call.P[2] == 1, call.P[2] == 1, call.P[3] == 1, call.P[3] == 1};
    const int colourOf[8] = {0, 1, 2, 2, 3, 3, 4, 4};
    bool first = true;
    for (int s = 1; s <= 7; ++s) {
        if (!on[s])
            continue;
        const int colour = call.C[static_cast<size_t>(colourOf[s])];
        EngineState(e).CurrentPane() = call.Pane;
        e.PlotLineSeries(p.s[static_cast<size_t>(s)].data(), true, true, colour, first ? call.ScaleFlag : 1, 1, d,
                         priceMax(e), priceMin(e));
        first = false;
        priceLegend(e, colour, p.s[static_cast<size_t>(s)][1]);
        e.RegisterInfoSeries(d, s, colour, p.s[static_cast<size_t>(s)].data(), kp);
    }
}

void DrawHighLowBand(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() < n + 1)
        return;
    int c = e.BarCount() - n + 1;
    if (!tickMode(e) && e.BarCount() - n >= e.TickCount())
        c = e.TickCount() + 1;
    const auto k = kept<SeriesSet<3>>(e, "HighLowBand", {n, c, e.BarCount()}, [&](SeriesSet<3>& v) {
        return HighLowBand(barsOf(e), n, c, v.s[0], v.s[1], v.s[2]);
    });
    const int count = k->result;
    if (count < 1)
        return;
    const Series* lines[3] = {&k->value.s[0], &k->value.s[1], &k->value.s[2]};
    for (int i = 0; i < 3; ++i) {
        const int colour = call.C[static_cast<size_t>(i + 1)];
        EngineState(e).CurrentPane() = call.Pane;
        e.PlotLineSeries(lines[i]->data(), true, true, colour, i == 0 ? call.ScaleFlag : 1, 1, count, priceMax(e),
                         priceMin(e));
        priceLegend(e, colour, (*lines[i])[1]);
        e.RegisterInfoSeries(count, i + 1, colour, lines[i]->data(), k);
    }
}

void DrawFibonacciLevels(TRirarDraw& e, const TTechCall& call)
{
    if (e.BarCount() < 1)
        return;
    // Work buffer: the second series (stored after the last bar) followed by the chart's bars.
    const int a = std::clamp(call.SecondCount, 0, kMaxChartBars - std::min(e.BarCount(), kMaxChartBars));
    const int barCount = std::min(e.BarCount(), kMaxChartBars);
    thread_local std::vector<TCalcBar> work;
    const auto fillWork = [&] {
        work.resize(static_cast<size_t>(a + barCount));
        for (int i = 0; i < a; ++i)
            std::memcpy(static_cast<void*>(&work[static_cast<size_t>(i)]), &e.ChartBars()[barCount + 1 + i],
                        sizeof(TCalcBar));
        for (int i = 0; i < barCount; ++i)
            std::memcpy(static_cast<void*>(&work[static_cast<size_t>(a + i)]), &e.ChartBars()[i + 1], sizeof(TCalcBar));
    };
    const int k = a + barCount;
    int first, last;
    if (call.P[3] == 1) {
        if (call.P[4] == kEmpty || call.P[5] == kEmpty || call.P[5] <= 0)
            return;
        first = std::max(call.P[4], 1);
        if (k < first)
            return;
        last = k - first + 1 < call.P[5] ? barCount : first + call.P[5] - 1;
    } else {
        last = tickMode(e) ? k : visibleCount(e);
        first = e.ViewStart() > 0 ? e.ViewStart() : 1;
        if (e.ViewStart() > 0 && e.ChartMode() == TChartMode::Minute) {
            first = 1;
            fillWork();
            for (int i = 1; i <= k; ++i)
                if (work[static_cast<size_t>(i - 1)].Key == e.ChartBars()[1].Key) {
                    first = i;
                    break;
                }
        }
        last = last + first - 1;
        if (k < last)
            last = barCount;
    }
    // The levels, kept while the bars and the second series stay the same.
    const auto kl = kept<std::array<double, FibonacciLevelCount>>(
        e, "FibonacciLevels", {a, barCount, first, last}, [&](std::array<double, FibonacciLevelCount>& out) {
            fillWork();
            return FibonacciLevels(calcBars(std::span<const TCalcBar>(work)), 2, 3, first, last, true, out);
        });
    const std::array<double, FibonacciLevelCount>& levels = kl->value;
    const auto sel = FibonacciSelection(call.P[1]);
    double lo = kEmptyValue, hi = -kEmptyValue;
    std::vector<std::pair<double, int>> chosen;
    for (int l = 1; l <= FibonacciLevelCount; ++l) {
        const double v = levels[static_cast<size_t>(l - 1)];
        if (!sel[static_cast<size_t>(l)] || v == kEmptyValue)
            continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        chosen.push_back({v, l});
    }
    if (call.PrePass) {
        const int o = tickMode(e) ? e.ShowQuotes() + (e.ShowPrevCloseLine() ? 2 : 0) : 0;
        const size_t so = static_cast<size_t>(std::clamp(o, 0, 4));
        EngineState(e).PriceMin()[4] = e.PriceMin()[so];
        EngineState(e).PriceMax()[4] = e.PriceMax()[so];
        if (!chosen.empty()) {
            const double dd = (hi - lo) * 5 / 100;
            EngineState(e).PriceMin()[4] = std::min<int32_t>(e.PriceMin()[4], RoundI(lo - dd));
            EngineState(e).PriceMax()[4] = std::max<int32_t>(e.PriceMax()[4], RoundI(hi + dd));
        }
        return;
    }
    selectPriceRange(e, call, e.ChartColors()[3]);
    std::stable_sort(chosen.begin(), chosen.end());
    if (e.RightMarginKind() >= -3 && e.RightMarginKind() <= -1)
        EngineState(e).RightMarginKind() = 1;
    static const int marginPercent[3] = {0, 7, 20};
    const int q = marginPercent[std::clamp(e.RightMarginKind(), 0, 2)];
    const int width = e.ChartImageWidth();
    const int m = RoundI(width * q / 100.0);
    TCanvas* img = e.ChartImage();
    const bool labels = e.TimeImage() && e.TimeImage()->Width() > 460 && call.P[2] / 10 == 1;
    int index = 0;
    for (auto [v, l] : chosen) {
        if (!img)
            break;
        // The level number is the first level holding the value.
        int first = l;
        for (int i = 1; i <= FibonacciLevelCount; ++i)
            if (levels[static_cast<size_t>(i - 1)] == v) {
                first = i;
                break;
            }
        const int32_t colour = deviceColour(e, first <= 8 ? call.C[1] : call.C[2]);
        img->Pen = TPen{colour, 1, call.P[2] % 10 == 2 ? psDot : psSolid, pmCopy};
        const int y = e.ValueToY(v, e.CurrentMax());
        penLine(img, 0, y, width - m, y);
        if (labels) {
            img->Font.Name = QStringLiteral("ＭＳ ゴシック");
            img->Font.Height = -12;
            img->Font.Color = colour;
            img->Brush.Style = bsClear;
            const QString t = QString::asprintf("(%.3f", FibonacciRatio[first]) + QStringLiteral("%) ") +
                              FormatScaledNumber(1, 2, 0, v);
            const int x = index % 2 == 0 ? std::max(0, width - m - img->TextWidth(t)) : 5;
            img->TextOut(x, y - 11, t);
        }
        ++index;
    }
    e.ClipToClient(img);
    e.DrawTextLegend(0, 0, true, call.C[1], QStringLiteral("%1-%2").arg(call.P[4]).arg(call.P[5]));
}

} // namespace qv
