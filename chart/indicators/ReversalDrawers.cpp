// Charts that do not advance one step per bar: line break (21), reverse watch (36), point and
// figure (37), kagi (41); and the weekly margin balances (20).
#include "chart/indicators/ChartDrawerSupport.h"
#include "chart/indicators/ChartDrawers.h"
#include "chart/model/EngineState.h"

namespace qv {

using namespace drawers;

// Draws the boxes from LineBreakBoxes() side by side, each starting at the right edge of the one
// before. Layout 1 ends a box at the right edge of its bar, so widths follow time; layout 2 gives
// each box the same width.
void DrawLineBreak(TRirarDraw& e, const TTechCall& call)
{
    const int lines = call.P[1], layout = call.P[2];
    if (e.BarCount() < 2 || lines < 1)
        return;
    const int g = visibleCount(e);
    selectPriceRange(e, call, e.ChartColors()[3]);
    TCanvas* img = e.ChartImage();
    if (!img)
        return;
    img->Font.Name = QStringLiteral("ＭＳ ゴシック");
    img->Font.SetSize(10);
    int width = 4;
    // The more bars in view, the narrower the boxes of layout 2. With g 150, g - 1 is 149, so the
    // width is 2 for one line, 3 for two and 4 for three.
    if (lines == 1)
        width = g - 1 >= 196 ? 1 : g - 1 >= 147 ? 2 : g - 1 >= 98 ? 3 : 4;
    else if (lines == 2)
        width = g - 1 >= 196 ? 2 : g - 1 >= 147 ? 3 : 4;
    else if (lines == 3)
        width = g - 1 >= 196 ? 3 : 4;
    // Layout 1 starts at a bar only when the view holds all the bars; otherwise it starts at the
    // left edge. The max keeps the index at 1 or more when g is 1.
    int xs = layout == 1 && e.BarCount() <= g ? e.BarLeft()[std::max(g - 1, 1)] : 0;
    int xe = xs;
    // The walk (oldest to newest) stops at the first bar outside the drawing range.
    int newest = 1;
    for (int i = e.BarCount() - 1; i >= 1; --i)
        if (!e.KeyInDrawRange(e.ChartBars()[i].Key)) {
            // If bar 5 is the first one outside, newest becomes 6 and the boxes stop there.
            newest = i + 1;
            break;
        }
    const int32_t rise = deviceColour(e, call.C[1]), fall = deviceColour(e, call.C[2]);
    for (const LineBox& b : LineBreakBoxes(barsOf(e), e.BarCount(), lines, newest)) {
        // The boxes are worked out from all the bars, so those formed at bar g or earlier are
        // passed over. xs does not move for them.
        if (b.bar != 0 && b.bar >= g)
            continue;
        if (layout == 1 && b.bar >= 1)
            xe = e.BarRight()[b.bar];
        if (layout == 2)
            xe = xs + width;
        const int y1 = e.ValueToY(b.from, e.CurrentMax()), y2 = e.ValueToY(b.to, e.CurrentMax());
        const int top = std::min(y1, y2), bottom = std::max(y1, y2);
        if (b.rising) {
            img->Brush = TBrush{rise, bsSolid};
            img->FrameRect(TRect{xs, top, xe + 1, bottom + 1});
            img->Pen = TPen{rise, 1, psSolid, pmCopy};
            penLine(img, xs, top, xe, top);
        } else {
            img->Brush = TBrush{fall, bsSolid};
            img->FillRect(TRect{xs, top, xe + 1, bottom + 1});
            img->Pen = TPen{fall, 1, psSolid, pmCopy};
            penLine(img, xs, y1, xe, y1);
        }
        // The label gives the price the box reached, in the colour of the opposite direction.
        if (layout == 1 && call.P[3] == 1) {
            img->Brush.Style = bsClear;
            img->Font.Color = b.rising ? fall : rise;
            const QString t = e.PriceText(b.to, e.DisplayDecimals());
            if (b.rising)
                img->TextOut(xs, bottom - 13, t);
            else
                img->TextOut(xs - 11, y2 + 1, t);
        }
        xs = xe;
    }
    e.ClipToClient(img);
}

// Draws each mark from PointFigureMarks() in its own column, as a cross for kind 1 and otherwise
// as a circle. Box sizes and levels are in tenths of a price unit, hence the divisions by 10
// below.
void DrawPointAndFigure(TRirarDraw& e, const TTechCall& call)
{
    if (e.BarCount() < 1)
        return;
    const int64_t box = PointFigureBox(call.P[1], call.P[2] == 1, e.ChartBars()[1].Close);
    if (box <= 0)
        return;
    const int32_t cx = deviceColour(e, call.C[1]), co = deviceColour(e, call.C[2]);
    selectPriceRange(e, call, cx);
    TCanvas* img = e.ChartImage();
    if (!img)
        return;
    const int pane = (call.Pane >= 1 && call.Pane <= 8) ? call.Pane : 8;
    const int64_t h = e.PaneHeight()[static_cast<size_t>(pane)];
    const int64_t t = RoundI64(e.CurrentMax() * 10) - RoundI64(e.CurrentMin() * 10);
    const int64_t span = RoundI64(e.CurrentMax()) - RoundI64(e.CurrentMin());
    // Both spans are divisors below, and each can round to zero on its own: a range of 100.2 to
    // 100.4 gives t 2 but span 0.
    if (t <= 0 || span <= 0)
        return;
    // A mark takes about four fifths of the box height. With h 400, box 100 and a price range of
    // 500, t is 5000, the quotient is 64, and (64 - 1) / 10 gives s 6. Then half is 3, columnWidth
    // 8 and boxHeight 8.
    const int s = static_cast<int>(std::max<int64_t>(0, ((h * 10 * box * 4) / (t * 5) - 1) / 10));
    const int half = s / 2, columnWidth = 2 * half + 2;
    const int boxHeight = static_cast<int>((box / 10 * h) / span);
    for (const PfMark& m : PointFigureMarks(barsOf(e), visibleCount(e), box)) {
        const int x = m.column * columnWidth;
        // Half a box height is added so that the mark is centred below the row of its level and
        // not on it.
        const int y = e.ValueToY(m.level / 10.0, e.CurrentMax()) + boxHeight / 2;
        if (m.kind == 1) {
            img->Pen = TPen{cx, 1, psSolid, pmCopy};
            penLine(img, x - half, y - half, x + half + 1, y + half + 1);
            penLine(img, x - half, y + half, x + half + 1, y - half - 1);
            // A breaking cross also gets its two sides, and the triangles between them and the
            // strokes are filled. The fill stops at colour cx, so strokes and sides must be drawn
            // first and in that colour.
            if (m.breaks) {
                penLine(img, x - half, y - half, x - half, y + half + 1);
                penLine(img, x + half + 1, y - half, x + half + 1, y + half + 1);
                if (half > 1) {
                    img->Brush = TBrush{cx, bsSolid};
                    img->FloodFill(x - half + 2, y, cx, fsBorder);
                    img->FloodFill(x + half - 2, y, cx, fsBorder);
                }
            }
        } else if (half == 0) {
            // With half 0 there is no radius left for a circle, so one pixel stands for the mark.
            img->SetPixel(x, y, co);
        } else {
            e.DrawCircle(img, x, y, m.breaks, co, half);
        }
    }
    e.ClipToClient(img);
}

// Draws one joined line through the steps of KagiLines(). The canvas pen position carries the line
// from step to step, so anything drawn in between has to put it back.
void DrawKagi(TRirarDraw& e, const TTechCall& call)
{
    const int g = visibleCount(e);
    if (g < 1)
        return;
    const KagiWalk w = KagiLines(barsOf(e), g);
    if (!w.started)
        return;
    const int32_t yang = deviceColour(e, call.C[1]), yin = deviceColour(e, call.C[2]);
    selectPriceRange(e, call, yang);
    TCanvas* img = e.ChartImage();
    if (!img)
        return;
    img->Font.Name = QStringLiteral("ＭＳ ゴシック");
    img->Font.SetSize(10);
    img->Font.Color = e.ChartColors()[3];
    const bool layout1 = call.P[1] != 2;
    // Layout 1 places the line at the bars' centres; the other starts at column 3 and moves 3
    // columns at each turn.
    int x = layout1 ? e.BarCentre()[g] : 3;
    img->MoveTo(x, e.ValueToY(w.start, e.CurrentMax()));
    bool isYang = w.firstUp;
    for (const KagiStep& st : w.steps) {
        // A turn runs across to the bar before the one that turns; lines stay joined.
        if (layout1)
            x = e.BarCentre()[std::min(st.bar + 1, g)];
        if (st.turn) {
            // A turn at the oldest visible bar or before it has no room in the view, so neither
            // line nor label is drawn.
            if (st.bar < g) {
                if (!layout1)
                    x += 3;
                img->Pen = TPen{isYang ? yang : yin, 1, psSolid, pmCopy};
                img->LineTo(x, img->PenPos.y());
            }
            if (layout1 && call.P[2] == 1 && st.bar < g) {
                const QString t = QString::number(st.to);
                // Rows grow downwards, so a price row at or above the pen means a shoulder,
                // labelled above the corner; a waist is labelled below. The text starts 7 columns
                // to the left per character, so that it ends near the corner.
                const bool shoulder = e.ValueToY(st.to, e.CurrentMax()) <= img->PenPos.y();
                img->Brush.Style = bsClear;
                const QPoint pen = img->PenPos;
                img->TextOut(pen.x() - 7 * static_cast<int>(t.size()), pen.y() + (shoulder ? -13 : 1), t);
                // The pen returns to the corner after the text, so that the next LineTo joins on
                // there.
                img->MoveTo(pen.x(), pen.y());
            }
            continue;
        }
        const int px = img->PenPos.x();
        // A step that crosses is drawn in two pieces. Rising from 100 to 130 with colourAt 120, it
        // keeps the old colour up to 120 and takes the new one from there to 130.
        if (st.crosses) {
            img->Pen = TPen{isYang ? yang : yin, 1, psSolid, pmCopy};
            img->LineTo(px, e.ValueToY(st.colourAt, e.CurrentMax()));
        }
        // The new state also colours the next turn, so it is stored before the second piece is
        // drawn.
        isYang = st.yang;
        img->Pen = TPen{isYang ? yang : yin, 1, psSolid, pmCopy};
        img->LineTo(px, e.ValueToY(st.to, e.CurrentMax()));
    }
    e.ClipToClient(img);
}

// Plots the series from ReverseWatch(), volume across and price upwards, as a path from the oldest
// point to the newest. The plot is square: its width equals the pane height.
void DrawReverseWatch(TRirarDraw& e, const TTechCall& call)
{
    const int n = call.P[1];
    if (n < 1)
        return;
    int m = e.BarCount() - n;
    if (!tickMode(e) && m + 1 >= visibleCount(e))
        m = visibleCount(e);
    // There are BarCount() - n + 1 full windows of n bars, so m may not exceed that. With 100 bars
    // and n 25, a view of 60 gives 60 points and a view of 90 gives 75.
    m = std::min(m, e.BarCount() - n + 1);
    if (m < 1)
        return;
    Series price = makeSeries(), vol = makeSeries();
    if (ReverseWatch(barsOf(e), n, m, price, vol) < m)
        return;
    // The newest bar's own volume starts the range, because the circle at the end is placed by it
    // and must fall inside the plot.
    double vmin = e.ChartBars()[1].Volume, vmax = vmin;
    for (int k = 1; k <= m; ++k)
        vmin = std::min(vmin, vol[k]), vmax = std::max(vmax, vol[k]);
    vmax += RoundI((vmax - vmin) * 0.1);
    // The lower margin is taken from the range already widened at the top: volumes 1000 to 2000
    // become 2100 first and then 890.
    vmin -= RoundI((vmax - vmin) * 0.1);
    const int pane = (call.Pane >= 1 && call.Pane <= 8) ? call.Pane : 8;
    EngineState(e).CurrentMax() = priceMax(e);
    EngineState(e).CurrentMin() = priceMin(e);
    selectScaled(e, call.Pane);
    const int h = e.PaneHeight()[static_cast<size_t>(pane)];
    // Maps vmin to column 0 and vmax to column h - 1. With h 201 and a range of 890 to 2100, a
    // volume of 1495 lands at 100. A range without width gives 0 and avoids the division by zero.
    auto vx = [&](double v) { return v == vmin || vmax == vmin ? 0 : RoundI((h - 1) * (v - vmin) / (vmax - vmin)); };
    TCanvas* img = e.ChartImage();
    if (!img)
        return;
    const int32_t c1 = deviceColour(e, call.C[1]), c2 = deviceColour(e, call.C[2]);
    const int top = e.PaneTop()[static_cast<size_t>(pane)];
    if (evenFlag(call.ScaleFlag)) {
        // Volume lines across the square plot area, numbered along its bottom.
        const int64_t step = ReverseWatchVolumeStep(vmax);
        img->Font.Name = QStringLiteral("ＭＳ ゴシック");
        img->Font.Height = -15;
        img->Font.Color = c2;
        img->Brush.Style = bsClear;
        // The test for a positive step keeps the loop from running forever on a step of zero.
        for (int64_t v = step; v <= vmax && step > 0; v += step) {
            const int x = vx(static_cast<double>(v));
            if (x <= 0 || x >= h)
                continue;
            img->TextOut(x + 2, top + h - 16, QString::number(v).left(5));
            if (e.MemoriLineVew() == 1) {
                img->Pen = TPen{e.ChartColors()[2], 1, psDot, pmCopy};
                penLine(img, x, top, x, top + h);
            }
        }
        if (e.MemoriLineVew() == 1) {
            img->Pen = TPen{e.ChartColors()[2], 1, psSolid, pmCopy};
            penLine(img, h, top, h, top + h);
        }
        e.DrawAxisLabels(c1, true);
    }
    img->Pen = TPen{c1, 1, psSolid, pmCopy};
    img->MoveTo(vx(vol[m]), e.ValueToY(price[m], e.CurrentMax()));
    for (int k = m - 1; k >= 1; --k) {
        img->SetPixel(img->PenPos.x(), img->PenPos.y(), c2);
        img->LineTo(vx(vol[k]), e.ValueToY(price[k], e.CurrentMax()));
    }
    img->Font.Name = QStringLiteral("ＭＳ ゴシック");
    img->Brush.Style = bsClear;
    img->Font.Color = deviceColour(e, call.C[3]);
    img->TextOut(vx(vol[m]), e.ValueToY(price[m], e.CurrentMax()), QStringLiteral("S"));
    img->Font.Color = deviceColour(e, call.C[4]);
    img->TextOut(vx(vol[1]), e.ValueToY(price[1], e.CurrentMax()), QStringLiteral("E"));
    // The circle marks the newest bar by its own volume and close, so it can lie away from the end
    // of the path.
    e.DrawCircle(img, vx(e.ChartBars()[1].Volume), e.ValueToY(e.ChartBars()[1].Close, e.CurrentMax()), false,
                 deviceColour(e, call.C[5]), 4);
    e.ClipToClient(img);
    e.DrawValueLegend(0, 0, false, true, call.C[3], 0, 0, e.ChartBars()[m].Key);
    e.DrawValueLegend(0, 0, false, true, call.C[4], 0, 0, e.ChartBars()[1].Key);
}

// Draws sell and buy balances as two lines over the bars and registers both with their ratio.
// Intraday charts get nothing.
void DrawMarginBalance(TRirarDraw& e, const TTechCall& call)
{
    int count = std::clamp(e.MarginCount(), 0, kMaxMargins);
    if (count < 1 || IsIntraday(e.ChartMode()))
        return;
    const int g = visibleCount(e);
    if (g < 1)
        return;
    // Records count from 1 like the bars, so slot 0 stays unused.
    std::vector<MarginRecord> rec(static_cast<size_t>(count) + 1);
    for (int f = 1; f <= count; ++f) {
        const TMarginBalance& m = e.MarginBalances()[f];
        rec[static_cast<size_t>(f)] = {m.Date, static_cast<uint32_t>(m.SellBalance),
                                       static_cast<uint32_t>(m.BuyBalance)};
    }
    const int d = OldestMarginRecord(rec, count, e.ChartBars()[g].Key);
    const double top = FillMarginRecords(rec, count, d);
    // Five percent of headroom keeps the highest balance off the top edge: 2000 gives a maximum of
    // 2100.
    EngineState(e).CurrentMax() = top * 1.05;
    EngineState(e).CurrentMin() = 0;
    EngineState(e).CurrentPane() = call.Pane;
    e.SelectChartPane(call.Pane);
    if (count < 1)
        return;
    e.SetPaneScale();
    if (evenFlag(call.ScaleFlag))
        e.DrawAxisLabels(e.ChartColors()[3], false);
    // Bars that receive no balance keep 4294967295, the largest uint32_t value.
    Series sell(static_cast<size_t>(MaxChartBars) + 1, 4294967295.0), buy = sell, ratio = makeSeries();
    TCanvas* img = e.ChartImage();
    const int32_t cBuy = deviceColour(e, call.C[1]), cSell = deviceColour(e, call.C[2]);
    int prevBar = 0, px = 0, pySell = 0, pyBuy = 0;
    bool any = false;
    for (const MarginPoint& p : MarginBalancePoints(barsOf(e), g, e.ChartMode(), rec, count)) {
        const MarginRecord& r = rec[static_cast<size_t>(p.record)];
        // Without a sell balance there is no ratio, so it is left empty. Buy 3000 over sell 1200
        // gives 2.5.
        const double s = r.sell, b = r.buy, q = r.sell == 0 ? kEmptyValue : static_cast<double>(r.buy) / r.sell;
        sell[p.bar] = s, buy[p.bar] = b, ratio[p.bar] = q;
        // Slot 0 is overwritten at each point and ends with the last one, which the legend reads.
        sell[0] = s, buy[0] = b, ratio[0] = q;
        const int x = e.BarLeft()[p.bar], ys = e.ValueToY(s, e.CurrentMax()), yb = e.ValueToY(b, e.CurrentMax());
        if (any && img) {
            img->Pen = TPen{cSell, 1, psSolid, pmCopy};
            penLine(img, px, pySell, x, ys);
            img->Pen = TPen{cBuy, 1, psSolid, pmCopy};
            penLine(img, px, pyBuy, x, yb);
        }
        // Points run from older to newer bars, and the bars between two points take the newer
        // values. After bar 10 a point at bar 5 also fills bars 6 to 9. Month charts leave the
        // gaps.
        if (any && e.ChartMode() != TChartMode::Month)
            for (int k = p.bar + 1; k < prevBar; ++k)
                sell[k] = s, buy[k] = b, ratio[k] = q;
        prevBar = p.bar, px = x, pySell = ys, pyBuy = yb;
        any = true;
    }
    e.ClipToClient(img);
    if (any) {
        // The legend takes a signed 32-bit value while a balance can be up to 4294967295, so it is
        // capped before the cast.
        e.DrawValueLegend(0, 0, false, true, call.C[2], 0, 0, static_cast<int32_t>(std::min(sell[0], 2147483646.0)));
        e.DrawValueLegend(0, 0, false, true, call.C[1], 0, 0, static_cast<int32_t>(std::min(buy[0], 2147483646.0)));
        e.DrawValueLegend(0, 0, false, true, 4, 2, ratio[0], 0);
    }
    e.RegisterInfoSeries(g, 1, call.C[2], sell.data());
    e.RegisterInfoSeries(g, 2, call.C[1], buy.data());
    e.RegisterInfoSeries(g, 3, 4, ratio.data());
}

} // namespace qv
