// The price redrawn as other bars: average boxes (23), HLC (35), arrows (48), OHLC (49),
// heikin-ashi (50), average candles (51), upside-down candles (53).
#include "chart/indicators/ChartDrawerSupport.h"
#include "chart/indicators/ChartDrawers.h"
#include "chart/paint/ColumnSeries.h"
#include "chart/model/EngineState.h"

namespace qv {

using namespace drawers;

namespace {

// The call's C[1] to C[5] fill these fields in the order they are declared, so the two orders must
// change together.
struct Style {
    int32_t rise, fall, flat, newestRise, newestFall;
};

Style styleOf(const TRirarDraw& e, const TTechCall& call)
{
    return {deviceColour(e, call.C[1]), deviceColour(e, call.C[2]), deviceColour(e, call.C[3]),
            deviceColour(e, call.C[4]), deviceColour(e, call.C[5])};
}

// The newest bar gets its own colours when the view ends at the live bar of a day/week/month chart.
bool liveNewest(const TRirarDraw& e, int k) { return k == 1 && IsDailyType(e.ChartMode()) && e.ViewStart() <= 1; }

// A body between two rows; rows that coincide give a horizontal line.
void body(TCanvas* img, int left, int right, int y1, int y2, int32_t colour, bool filled)
{
    img->Pen = TPen{colour, 1, psSolid, pmCopy};
    if (y1 == y2) {
        // A flat body one column wide would be a line with the same start and end, so it is set as
        // a single pixel.
        if (left == right)
            img->SetPixel(left, y1, colour);
        else
            penLine(img, left, y1, right, y1);
        return;
    }
    // The close may lie above or below the open on screen, so the rows are sorted. Rectangles
    // leave out their right and bottom edges, hence the added ones: left 10, right 14 and rows 30
    // and 36 cover columns 10 to 14 and rows 30 to 36.
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (filled) {
        img->Brush = TBrush{colour, bsSolid};
        img->FillRect(TRect{left, top, right + 1, bottom + 1});
    } else {
        img->Brush.Style = bsClear;
        img->FrameRect(TRect{left, top, right + 1, bottom + 1});
    }
}

// A candle's colour and whether its body is filled.
struct CandleLook {
    int32_t colour;
    bool filled;
};

CandleLook lookOf(const TRirarDraw& e, const CandleSeries& c, int i, const Style& st, int styleNo, bool inverted)
{
    // With inverted set, a price that rose counts as falling here because it runs down the
    // reversed pane. Open 100 and close 110 then takes st.rise, unless it is the live newest bar,
    // so the colour follows the price while the fill follows the direction on screen.
    const bool falling = inverted ? c.open[i] < c.close[i] : c.open[i] > c.close[i];
    // Style 0 leaves bodies hollow, 1 fills the rising ones, 2 the falling ones and 3 both, with
    // rising and falling as seen on screen.
    if (falling)
        return {liveNewest(e, i) ? st.newestFall : (inverted ? st.rise : st.fall),
                inverted ? !(styleNo == 0 || styleNo == 1) : styleNo >= 2};
    // The live test comes first, so a newest bar with equal open and close takes newestRise and
    // not st.flat.
    return {liveNewest(e, i)          ? st.newestRise
            : c.open[i] == c.close[i] ? st.flat
                                      : (inverted ? st.fall : st.rise),
            styleNo == 1 || styleNo == 3};
}

// Candles one pixel column wide, as on a long minute chart where many bars share a column: the
// pixels the candle-by-candle drawing leaves. False (nothing drawn) where a candle is wider or the
// canvas does not take runs; the canvas is left as the candle-by-candle drawing leaves it.
bool columnCandles(TRirarDraw& e, const CandleSeries& c, int m, const Style& st, int styleNo, bool inverted)
{
    TCanvas* img = e.ChartImage();
    const TPen pen = img->Pen;
    // MergesColumns() is asked under the kind of pen the candles use. The old pen goes back at
    // once, so a false return hands candles() the canvas as it was.
    img->Pen = TPen{st.rise, 1, psSolid, pmCopy};
    const bool runs = img->MergesColumns();
    img->Pen = pen;
    if (!runs)
        return false;
    const bool everyKey = e.EveryKeyInDrawRange();
    // This is the test by which candles() skips bars. The two must stay alike, or the picture
    // would change with the candle width. everyKey saves the test of each key when the whole range
    // is drawn.
    const auto drawn = [&](int i) {
        return (everyKey || e.KeyInDrawRange(e.ChartBars()[i].Key)) && c.open[i] != kEmptyValue &&
               c.close[i] != kEmptyValue;
    };
    // Widths are checked before anything is painted, so that candles() can still start from an
    // untouched canvas. Bars that will not be drawn have no say.
    for (int i = m; i >= 1; --i)
        if (drawn(i) && (e.BarLeft()[i] != e.BarCentre()[i] || e.BarRight()[i] != e.BarCentre()[i]))
            return false;
    // The rows of the four prices, as ValueToY gives them.
    thread_local std::array<std::vector<int>, 4> rows;
    const size_t p = size_t(e.CurrentPane() >= 1 && e.CurrentPane() <= kPaneKinds ? e.CurrentPane() : kPaneKinds);
    // The rows are read back below as open, close, high and low, so this order is fixed.
    const Series* prices[4] = {&c.open, &c.close, &c.high, &c.low};
    for (int s = 0; s < 4; ++s) {
        // Slot 0 goes unused, as bars count from 1, the newest, up to m. The vectors live as long
        // as the thread, so later calls reuse their memory.
        rows[size_t(s)].resize(size_t(m) + 1);
        paneYs(prices[s]->data(), 1, m, e.CurrentMax(), e.PanePixelsPerUnit()[p], e.PaneTop()[p], e.PaneBottom()[p],
               e.PaneReverse()[p], rows[size_t(s)].data());
    }
    TColumnLayer layer(img);
    int x = INT_MIN;
    bool any = false;
    // From here to brush, these variables record the state the last candle would leave on the
    // canvas. It is applied once, after the loop.
    CandleLook last{};
    int lastX = 0, lastRow = 0;
    TBrush brush = img->Brush;
    for (int i = m; i >= 1; --i) {
        if (!drawn(i))
            continue;
        x = e.BarCentre()[i];
        layer.column(x);
        const size_t k = size_t(i);
        const int yo = rows[0][k], yc = rows[1][k], yh = rows[2][k], yl = rows[3][k];
        const CandleLook look = lookOf(e, c, i, st, styleNo, inverted);
        layer.colour(look.colour);
        const int upper = std::min(yo, yc), lower = std::max(yo, yc);
        // A flat body is a single row and leaves the brush alone, as body() does.
        if (yo == yc) {
            layer.lay(yo, yo);
        } else if (look.filled) {
            layer.lay(upper, lower);
            brush = TBrush{look.colour, bsSolid};
        } else {
            brush.Style = bsClear; // a hollow body of one column draws nothing
        }
        // The wicks: body top to the high row, body bottom to the low row.
        const std::pair<int, int> wicks[2] = {{upper, std::min(yh, yl)}, {lower, std::max(yh, yl)}};
        // Each pair runs from the body outwards. With open, close, high and low at rows 50, 60, 45
        // and 66, the wicks are 50 to 45 and 60 to 66. A wick without length, as when the close is
        // the high, is left out.
        for (const auto& [from, end] : wicks)
            if (from != end) {
                const auto [a, b] = strokeRows(from, end);
                layer.lay(a, b);
            }
        last = look;
        lastX = x;
        // The lower wick is the last line candles() draws for a bar, so the pen must come to rest
        // at its end.
        lastRow = std::max(yh, yl);
        any = true;
    }
    layer.flush();
    if (any) {
        img->Pen = TPen{last.colour, 1, psSolid, pmCopy};
        img->Brush = brush;
        img->MoveTo(lastX, lastRow);
    }
    // True even when every bar was skipped, since candles() would then have nothing to draw
    // either.
    return true;
}

void candles(TRirarDraw& e, const TTechCall& call, const CandleSeries& c, int m, int styleNo, bool inverted)
{
    TCanvas* img = e.ChartImage();
    if (!img)
        return;
    const Style st = styleOf(e, call);
    // The loop below runs only when the column method declines, and both must give the same
    // pixels. A change to colour, fill or wicks therefore belongs in both.
    if (columnCandles(e, c, m, st, styleNo, inverted))
        return;
    // The walk goes from the oldest bar to the newest, so a newer candle ends on top where two
    // overlap.
    for (int i = m; i >= 1; --i) {
        if (!e.KeyInDrawRange(e.ChartBars()[i].Key))
            continue;
        if (c.open[i] == kEmptyValue || c.close[i] == kEmptyValue)
            continue;
        const int yo = e.ValueToY(c.open[i], e.CurrentMax()), yc = e.ValueToY(c.close[i], e.CurrentMax());
        const int yh = e.ValueToY(c.high[i], e.CurrentMax()), yl = e.ValueToY(c.low[i], e.CurrentMax());
        const bool falling = inverted ? c.open[i] < c.close[i] : c.open[i] > c.close[i];
        int32_t colour;
        bool filled;
        if (falling) {
            colour = liveNewest(e, i) ? st.newestFall : (inverted ? st.rise : st.fall);
            filled = inverted ? !(styleNo == 0 || styleNo == 1) : styleNo >= 2;
        } else {
            colour = liveNewest(e, i)          ? st.newestRise
                     : c.open[i] == c.close[i] ? st.flat
                                               : (inverted ? st.fall : st.rise);
            filled = styleNo == 1 || styleNo == 3;
        }
        body(img, e.BarLeft()[i], e.BarRight()[i], yo, yc, colour, filled);
        const int x = e.BarCentre()[i];
        img->Pen = TPen{colour, 1, psSolid, pmCopy};
        const int upper = std::min(yo, yc), lower = std::max(yo, yc);
        // High and low are sorted by row because a reversed pane gives the high the larger row.
        // High at 80 and low at 40 still give hiRow 40 and loRow 80, so the wicks leave the body
        // outwards.
        const int hiRow = std::min(yh, yl), loRow = std::max(yh, yl);
        penLine(img, x, upper, x, hiRow);
        penLine(img, x, lower, x, loRow);
    }
}

// owner: what holds c unchanged while it lives (a kept result), if anything.
void candleSeriesInfo(TRirarDraw& e, const TTechCall& call, const CandleSeries& c, int m,
                      const std::shared_ptr<const void>& owner = {})
{
    const Series* s[4] = {&c.open, &c.high, &c.low, &c.close};
    for (int i = 0; i < 4; ++i)
        priceLegend(e, call.C[5], (*s[i])[1]);
    if (e.ChartMode() != TChartMode::Tick || e.IntervalKind() != 0)
        for (int i = 0; i < 4; ++i)
            e.RegisterInfoSeries(m, i + 1, 4, s[i]->data(), owner);
}

// Bars drawn from the bars' own prices: 35 HLC, 48 arrows, 49 OHLC.
void plainBars(TRirarDraw& e, const TTechCall& call, int code)
{
    const int m = visibleCount(e);
    if (m < 1)
        return;
    selectPriceRange(e, call, code == 35 ? deviceColour(e, call.C[1]) : e.ChartColors()[3]);
    TCanvas* img = e.ChartImage();
    if (!img)
        return;
    const Style st = styleOf(e, call);
    for (int i = m; i >= 1; --i) {
        const TChartBar& b = e.ChartBars()[i];
        // The first bar outside the range ends the walk, where candles() would only skip it.
        if (!e.KeyInDrawRange(b.Key))
            break;
        // Bars without trade are left out for arrows and OHLC, while HLC still draws them.
        if (code != 35 && b.Volume == 0 && b.High == b.Low)
            continue;
        const int x = e.BarCentre()[i], l = e.BarLeft()[i], r = e.BarRight()[i];
        const int yh = e.ValueToY(b.High, e.CurrentMax()), yl = e.ValueToY(b.Low, e.CurrentMax());
        const int yo = e.ValueToY(b.Open, e.CurrentMax()), yc = e.ValueToY(b.Close, e.CurrentMax());
        if (code == 35) {
            img->Pen = TPen{st.rise, 1, psSolid, pmCopy};
            penLine(img, x, yl, x, yh);
            // The pixel at the high is set by itself, so the bar shows even when low and high
            // share a row and the line has no length.
            img->SetPixel(x, yh, st.rise);
            img->Pen = TPen{st.fall, 1, psSolid, pmCopy};
            penLine(img, l, yc, r + 1, yc);
            continue;
        }
        const bool falling = b.Open > b.Close, flat = b.Open == b.Close;
        const int32_t colour = liveNewest(e, i) ? (falling ? st.newestFall : st.newestRise)
                               : falling        ? st.fall
                               : flat           ? st.flat
                                                : st.rise;
        img->Pen = TPen{colour, 1, psSolid, pmCopy};
        penLine(img, x, yl, x, yh);
        img->SetPixel(x, yh, colour);
        if (code == 48) {
            penLine(img, l, yo, r + 1, yo);
            if (falling) {
                // Each side of the head climbs as many rows as it runs columns, which gives 45
                // degrees: x 20, l 16, r 24 and yl 100 end at (16, 96) and (24, 96). A rising bar
                // mirrors this at its high; a flat one gets no head.
                penLine(img, x, yl, l, yl - (x - l));
                penLine(img, x, yl, r, yl - (r - x));
            } else if (!flat) {
                penLine(img, x, yh, l, yh + (x - l));
                penLine(img, x, yh, r, yh + (r - x));
            }
        } else {
            // The open is a tick to the left of the centre line, the close one to the right.
            penLine(img, l, yo, x, yo);
            penLine(img, x, yc, r + 1, yc);
        }
    }
    e.ClipToClient(img);
    if (code == 35) {
        const TChartBar& b = e.ChartBars()[1];
        for (int32_t v : {b.Open, b.High, b.Low, b.Close})
            priceLegend(e, 3, v);
    } else if (e.ShowHighLowValues()) {
        e.DrawPeakLabels(e.ChartBars().data());
    }
    if (e.ChartMode() != TChartMode::Tick || e.IntervalKind() != 0) {
        Series s[4] = {makeSeries(), makeSeries(), makeSeries(), makeSeries()};
        for (int i = 1; i <= m; ++i) {
            const TChartBar& b = e.ChartBars()[i];
            s[0][i] = b.Open, s[1][i] = b.High, s[2][i] = b.Low, s[3][i] = b.Close;
        }
        // HLC starts at 1 and so registers no open, yet high, low and close keep slots 2 to 4.
        for (int k = code == 35 ? 1 : 0; k < 4; ++k)
            e.RegisterInfoSeries(m, k + 1, 4, s[k].data());
    }
}

} // namespace

void DrawHlcBars(TRirarDraw& e, const TTechCall& call) { plainBars(e, call, 35); }
void DrawArrowBars(TRirarDraw& e, const TTechCall& call) { plainBars(e, call, 48); }
void DrawOhlcBars(TRirarDraw& e, const TTechCall& call) { plainBars(e, call, 49); }

void DrawHeikinAshi(TRirarDraw& e, const TTechCall& call)
{
    // The candles are kept under the visible count and the bar count. The lambda fills them and
    // returns how many are usable, which is read back as result.
    const auto k = kept<CandleSeries>(e, "HeikinAshi", {visibleCount(e), e.BarCount()},
                                      [&](CandleSeries& c) { return HeikinAshi(barsOf(e), visibleCount(e), c); });
    const int m = k->result;
    if (m < 1)
        return;
    const CandleSeries& c = k->value;
    // The range is selected before drawing because candles() turns prices into rows with
    // CurrentMax().
    selectPriceRange(e, call, e.ChartColors()[3]);
    candles(e, call, c, m, call.P[1], false);
    e.ClipToClient(e.ChartImage());
    candleSeriesInfo(e, call, c, m, k);
}

void DrawAverageCandles(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || n > e.BarCount())
        return;
    CandleSeries c;
    const int m = AverageCandles(barsOf(e), n, visibleCount(e), c);
    if (m < 1)
        return;
    selectPriceRange(e, call, e.ChartColors()[3]);
    // P[1] is the averaging length here, so the fill style comes from P[2].
    candles(e, call, c, m, call.P[2], false);
    e.ClipToClient(e.ChartImage());
    candleSeriesInfo(e, call, c, m);
}

void DrawInvertedCandles(TRirarDraw& e, const TTechCall& call)
{
    const int m = visibleCount(e);
    // Tick charts get candles only with an interval: the prepared interval bars are the windows.
    if (m < 1 || (tickMode(e) && e.IntervalKind() == 0))
        return;
    EngineState(e).CurrentMax() = e.PriceMax()[0];
    EngineState(e).CurrentMin() = e.PriceMin()[0];
    const int pane = (call.Pane >= 1 && call.Pane <= 8) ? call.Pane : 8;
    // The flag is set before the scale is selected and the candles are drawn, because their rows
    // depend on it. A pane number outside 1 to 8 counts as 8.
    EngineState(e).PaneReverse()[static_cast<size_t>(pane)] = true;
    selectScaled(e, call.Pane);
    if (evenFlag(call.ScaleFlag))
        e.DrawAxisLabels(e.ChartColors()[3], true);
    CandleSeries c;
    for (int i = 1; i <= m; ++i) {
        const TChartBar& b = e.ChartBars()[i];
        // Bars without trade stay out, except for special index charts.
        if (b.Volume == 0 && b.High == b.Low && !e.RangeIndexChart())
            continue;
        // A bar left out keeps the entries c was created with; candles() passes over an open or
        // close equal to kEmptyValue.
        c.open[i] = b.Open, c.high[i] = b.High, c.low[i] = b.Low, c.close[i] = b.Close;
    }
    candles(e, call, c, m, call.P[1], true);
    e.ClipToClient(e.ChartImage());
    if (e.ShowHighLowValues() && !tickMode(e))
        e.DrawPeakLabels(e.ChartBars().data());
    if (e.ChartMode() != TChartMode::Tick || e.IntervalKind() != 0) {
        Series s = makeSeries();
        // Only the closes are registered, and they come from all m bars, including those left out
        // of the candles.
        for (int i = 1; i <= m; ++i)
            s[i] = e.ChartBars()[i].Close;
        e.RegisterInfoSeries(m, 0, 4, s.data());
    }
}

void DrawAverageBoxes(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1 || e.BarCount() <= n)
        return;
    // Box i needs averages i and i + 1, and average c + 1 reaches back to bar c + n. With 100 bars
    // and n 5, c is at most 95, and a[96] uses bars 96 to 100.
    const int c = std::min(e.TickCount(), e.BarCount() - n);
    Series a = makeSeries();
    if (c < 1 || PriceAverage(barsOf(e), n, 4, c + 1, true, a) < c + 1)
        return;
    // Unadjusted averages: recompute plainly (the boxes follow the printed closes).
    for (int j = 1; j <= c + 1; ++j) {
        // This replaces what PriceAverage() stored; its return value only served to check that c +
        // 1 averages exist. With n 3, closes of 100, 103 and 106 give 103.
        double sum = 0;
        for (int k = j; k <= j + n - 1; ++k)
            sum += e.ChartBars()[k].Close;
        a[j] = sum / n;
    }
    selectPriceRange(e, call, e.ChartColors()[3]);
    TCanvas* img = e.ChartImage();
    Series hi = makeSeries(), lo = makeSeries();
    int32_t last = deviceColour(e, call.C[1]);
    int lastNo = call.C[1];
    const int s = call.P[2];
    for (int i = c; i >= 1; --i) {
        // Both edges are stored before the draw range test, because the info series cover the
        // boxes that are not drawn too.
        hi[i] = std::max(a[i], a[i + 1]);
        lo[i] = std::min(a[i], a[i + 1]);
        if (!img || !e.KeyInDrawRange(e.ChartBars()[i].Key))
            continue;
        const bool rising = a[i] >= a[i + 1];
        // After the loop lastNo holds the colour number of the newest box drawn, which the legend
        // uses. Equal averages count as rising, and body() draws them as a line.
        lastNo = rising ? call.C[1] : call.C[2];
        last = deviceColour(e, lastNo);
        body(img, e.BarLeft()[i], e.BarRight()[i], e.ValueToY(a[i + 1], e.CurrentMax()),
             e.ValueToY(a[i], e.CurrentMax()), last, rising ? (s == 1 || s == 3) : !(s == 0 || s == 1));
    }
    e.ClipToClient(img);
    const TChartBar& b = e.ChartBars()[1];
    for (int32_t v : {b.Open, b.High, b.Low, b.Close})
        priceLegend(e, lastNo, v);
    e.RegisterInfoSeries(c, 1, call.C[1], hi.data());
    e.RegisterInfoSeries(c, 2, call.C[1], lo.data());
}

} // namespace qv
