// Drawers of codes 1 (price) and 2 (volume) and the overlays of the price pane.
#include <algorithm>
#include <cmath>
#include <vector>

#include "chart/indicators/TechDrawers.h"
#include "chart/model/RirarDraw.h"
#include "chart/paint/ColumnSeries.h"
#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/Sjis.h"

namespace qv {

namespace {

// Upper bound for the 1-based tick loops of these drawers: the tick count, capped by the records
// held and by kMaxTicks. With 500 ticks but 320 records it returns 320, and a negative count gives
// 0, so the loops do not run.
int shownTickCount(const TRirarDraw& e)
{
    return std::clamp(e.TickCount(), 0, std::clamp(e.TickRecordCount(), 0, kMaxTicks));
}

// The first of n ticks that has a time, at or after the window start S.
int firstTickFrom(const TRirarDraw& e, int S, int n)
{
    int i = 1;
    while (i <= n && (e.TickTime()[i] == kEmpty || e.TickTime()[i] + 21600 < S))
        ++i;
    return i;
}

// The x in the middle of the time window S..E.
int windowMidX(const TRirarDraw& e, int S, int E)
{
    const int x1 = e.SlotX()[1][static_cast<size_t>(e.FindTimeSlot(S))];
    int x2 = e.SlotX()[1][static_cast<size_t>(e.FindTimeSlot(E))];
    if (x2 > x1)
        x2 -= 1;
    return (x1 + x2) / 2;
}

// Body and wicks of one candle between x1 and x2.
void candle(TCanvas* img, int x1, int x2, int mid, int yo, int yh, int yl, int yc, bool rising, bool filled)
{
    img->Brush.Style = filled ? bsSolid : bsClear;
    if (yo == yc) {
        line(img, x1, yo, x2, yc);
    } else {
        const int top = std::min(yo, yc), bottom = std::max(yo, yc);
        if (filled)
            img->Rectangle(x1, top, x2 + 1, bottom + 1);
        else
            img->FrameRect(Rect(x1, top, x2 + 1, bottom + 1));
    }
    if (rising) {
        line(img, mid, yc, mid, yh);
        line(img, mid, yo, mid, yl);
    } else {
        line(img, mid, yo, mid, yh);
        line(img, mid, yc, mid, yl);
    }
}

} // namespace

// Does nothing on the pre-pass. Otherwise P[1] of the call becomes the body style and C the colour
// table that DrawPricePane indexes by bar direction.
void DrawPriceChart(TRirarDraw& e, const TTechCall& c)
{
    if (c.PrePass)
        return;
    e.DrawPricePane(c.Pane, c.ScaleFlag, c.P[1], c.C);
}

// The cumulative line comes second because DrawCumulativeVolume selects the pane again and
// replaces the value range, which the volume strokes still need while they are drawn.
void DrawVolumeChart(TRirarDraw& e, const TTechCall& c)
{
    if (c.PrePass)
        return;
    e.DrawVolumePane(c.Pane, c.ScaleFlag, c.P, c.C[1]);
    if (e.ChartMode() == TChartMode::Tick && e.ShowCumulativeVolume())
        e.DrawCumulativeVolume(c.Pane, c.C[2]);
}

// Tick mode gathers ticks into time windows and draws each window as it closes; the other modes
// draw the finished records of ChartBars_. Both go from old to new, so newer bars lie over older
// ones.
void TRirarDraw::DrawPricePane(int pane, int scaleFlag, int bodyStyle, const std::array<int32_t, 6>& colours)
{
    TCanvas* img = ChartImage_;
    if (!img)
        return;
    // Pane and value range are members that the helpers read too: DrawQuoteLines and
    // DrawPeakLabels convert prices with the CurrentMax_ set here, so they must be called after
    // this block.
    CurrentPane_ = pane;
    SelectChartPane(pane);
    const int slot = PriceRangeSlot(ChartMode_);
    CurrentMin_ = PriceMin_[static_cast<size_t>(slot)];
    CurrentMax_ = PriceMax_[static_cast<size_t>(slot)];
    SetPaneScale();
    if (scaleFlag % 2 == 0)
        DrawAxisLabels(ChartColors_[3], true);
    // Bit 0 fills rising bodies and any value from 2 up fills falling ones: 0 fills none, 1
    // rising, 2 falling, 3 both. The unsigned cast makes a negative style count as 2 or more.
    const unsigned style = static_cast<unsigned>(bodyStyle);
    const bool fillUp = (style & 1) != 0, fillDown = style >= 2;
    auto y = [&](int32_t v) { return ValueToY(v, CurrentMax_); };
    if (ChartMode_ == TChartMode::Tick) {
        // Quotes are drawn first so that the price line or the candles lie over them.
        if (ShowQuotes_)
            DrawQuoteLines();
        int S, E;
        FirstTickWindow(S, E, 0);
        const int n = shownTickCount(*this);
        int i = firstTickFrom(*this, S, n);
        // first == kEmpty marks a window without a price. hi and lo start at opposite extremes so
        // that the window's first price replaces both.
        int32_t first = kEmpty, hi = -kEmpty, lo = kEmpty, last = kEmpty;
        int prevWidth = 0, px = 0, py = 0;
        bool havePrev = false;
        const int stop16 = TickSlots_[FindTimeSlot(57600)];
        // Draws the window S..E from the collected prices. It captures by reference, so it must
        // run before S, E and the prices move on. A window without a price returns early and keeps
        // px and py, so the line chart bridges the gap.
        auto drawWindow = [&]() {
            if (first == kEmpty)
                return;
            int x1 = SlotX_[1][static_cast<size_t>(FindTimeSlot(S))];
            // When both ends fall into one slot, the window borrows the width of the last one that
            // had its own. Slots at 100 and 106 store a width of 7; a following window with both
            // ends at 106 gets x2 = 113, then 112 after the step below.
            int x2 = SlotX_[1][static_cast<size_t>(FindTimeSlot(E))];
            if (x1 == x2)
                x2 += prevWidth;
            else
                prevWidth = x2 - x1 + 1;
            if (x2 > x1)
                x2 -= 1;
            const int mid = (x1 + x2) / 2;
            // Kind 0 is a line chart: the last prices of successive windows are joined, and a
            // vertical stroke in each window shows its range from low to high.
            if (IntervalKind_ == 0) {
                img->Pen = TPen{ChartColors_[10], 1, psSolid, pmCopy};
                img->Brush = TBrush{ChartColors_[10], bsSolid};
                const int ly = y(last);
                // The first window has no earlier point to join, so it just stores its own. A lone
                // tick gets a pixel, because its low and high are the same row and the stroke
                // between them has no length.
                if (!havePrev) {
                    if (TickCount_ == 1)
                        img->SetPixel(mid, ly, ChartColors_[10]);
                } else {
                    line(img, px, py, mid, ly);
                    img->LineTo(mid, ly);
                }
                line(img, mid, y(lo), mid, y(hi));
                img->LineTo(mid, y(hi));
                px = mid;
                py = ly;
                havePrev = true;
            } else {
                // An unchanged window counts as rising for fill and wicks but takes its own
                // colour, colours[3].
                const bool rising = first <= last;
                const int32_t col = LineColor(rising ? (first == last ? colours[3] : colours[1]) : colours[2]);
                img->Pen = TPen{col, 1, psSolid, pmCopy};
                img->Brush = TBrush{col, bsSolid};
                candle(img, x1, x2, mid, y(first), y(hi), y(lo), y(last), rising, rising ? fillUp : fillDown);
            }
        };
        while (i <= n) {
            // E changes only after a window has been drawn and its prices cleared, so stopping
            // here loses no collected price.
            if (RangeIndexChart_ && stop16 <= E)
                break;
            // A tick without a time is given the window's start and so counts in the window being
            // filled.
            const int t = TickTime_[i] == kEmpty ? S : TickTime_[i] + 21600;
            if (t < E) {
                const int32_t p = TickRecords_[i].Price;
                if (p != kEmpty) {
                    if (first == kEmpty)
                        first = p;
                    hi = std::max(hi, p);
                    lo = std::min(lo, p);
                    last = p;
                }
                ++i;
                // No later tick will close the last window, so the final tick has to draw it.
                if (i > n)
                    drawWindow();
                continue;
            }
            // The tick at i lies past this window. It is not consumed here: the window is drawn
            // and moved on, and the next pass looks at the same tick again.
            drawWindow();
            S = E;
            E = S + std::max(1, BarInterval_);
            first = last = lo = kEmpty;
            hi = -kEmpty;
            // With an interval of 60, E = 1060 and t = 1200, skip is 140 / 60 + 1 = 3, so S goes
            // from 1000 to 1180 and E to 1240, which holds the tick. The floor of 1 on the
            // interval prevents a division by zero.
            if (E <= t) {
                // Jump over windows without ticks.
                const int skip = (t - E) / std::max(1, BarInterval_) + 1;
                S += skip * std::max(1, BarInterval_);
                E = S + std::max(1, BarInterval_);
            }
        }
        // Labels follow the candles so that the text stays on top. The line chart has no candles
        // to label and gets none.
        if (IntervalKind_ != 0 && ShowHighLowValues_)
            DrawPeakLabels(ChartBars_.data());
    } else {
        img->Pen.Style = psSolid;
        img->Pen.Mode = pmCopy;
        const bool index = IsSpecialIndexCode(HeaderCodeNumber(), MarketFlags() == 1 ? 1 : 0);
        const int count = std::min(TickCount_, BarCount_);
        // A bar with no volume and no range is left out, except on index charts, where volume does
        // not decide. A bar lacking its open or close is left out in any case.
        const auto drawn = [&](const TChartBar& b) {
            return (index || RangeIndexChart_ || b.Volume > 0 || b.High != b.Low) && b.Open != kEmpty &&
                   b.Close != kEmpty;
        };
        // The newest bar has a colour pair of its own, colours[4] and colours[5], on daily-type
        // charts whose view reaches the newest bar. There an unchanged bar takes the rising
        // colour, not colours[3].
        const auto colourOf = [&](int j, const TChartBar& b) {
            const bool live = j == 1 && IsDailyType(ChartMode_) && ViewStart_ <= 1;
            const bool rising = b.Open <= b.Close;
            int ln = rising ? (b.Open == b.Close ? colours[3] : colours[1]) : colours[2];
            if (live)
                ln = rising ? colours[4] : colours[5];
            return LineColor(ln);
        };
        // Bars one pixel column wide (a long minute chart: many bars to a column) are laid column
        // by column: the same pixels as the bar-by-bar strokes below, without a call per stroke.
        bool narrow = img->MergesColumns();
        // A single drawn bar wider than one pixel sends the whole series to the bar-by-bar loop;
        // bars that are not drawn have no say.
        for (int j = count; j >= 1 && narrow; --j)
            narrow = !drawn(ChartBars_[j]) || (BarLeft_[j] == BarCentre_[j] && BarRight_[j] == BarCentre_[j]);
        if (narrow) {
            TColumnLayer layer(img);
            int32_t col = 0;
            int lastX = 0, lastRow = 0;
            bool any = false;
            const auto stroke = [&](int a, int b) {
                const auto [from, to] = strokeRows(a, b);
                layer.lay(from, to);
            };
            for (int j = count; j >= 1; --j) {
                const TChartBar& b = ChartBars_[j];
                if (!drawn(b))
                    continue;
                col = colourOf(j, b);
                layer.colour(col);
                layer.column(BarCentre_[j]);
                const int yo = y(b.Open), yc = y(b.Close), yh = y(b.High), yl = y(b.Low);
                // A flat body is one pixel, as with SetPixel in the loop below. The strokes that
                // follow keep the ends and the order of that loop's line calls; change both places
                // together.
                if (yo == yc)
                    layer.lay(yo, yo);
                else
                    stroke(yo, yc);
                if (b.Open <= b.Close) {
                    stroke(yh, yc);
                    stroke(yo, yl);
                } else {
                    stroke(yo, yh);
                    stroke(yc, yl);
                }
                // Whether the bar rises or falls, its last stroke ends at the low, so that is
                // where the pen would have stopped.
                lastX = BarCentre_[j];
                lastRow = yl;
                any = true;
            }
            layer.flush();
            // Leaves pen colour, brush and pen position as the bar-by-bar loop would, so later
            // drawing does not depend on the path taken. With no bar drawn, nothing is touched.
            if (any) {
                img->Pen.Color = col;
                img->Brush = TBrush{col, bsSolid};
                img->MoveTo(lastX, lastRow);
            }
        }
        // Starting at 0 skips this loop when the column path has already drawn the bars.
        for (int j = narrow ? 0 : count; j >= 1; --j) {
            const TChartBar& b = ChartBars_[j];
            if (!drawn(b))
                continue;
            const bool rising = b.Open <= b.Close;
            const int32_t col = colourOf(j, b);
            img->Pen.Color = col;
            img->Brush = TBrush{col, bsSolid};
            const int yo = y(b.Open), yc = y(b.Close), yh = y(b.High), yl = y(b.Low);
            const int L = BarLeft_[j], R = BarRight_[j], C = BarCentre_[j];
            // The body's shape depends on its width: more than two columns give a box, two columns
            // two vertical lines, and one column a pixel if flat. The last branch serves two cases
            // with one call: a horizontal line for a flat wide bar and a vertical one for a
            // one-column bar.
            if (yo != yc && R - L > 1) {
                const bool fill = rising ? fillUp : fillDown;
                img->Brush.Style = fill ? bsSolid : bsClear;
                const int top = std::min(yo, yc), bottom = std::max(yo, yc);
                if (fill)
                    img->Rectangle(L, top, R + 1, bottom + 1);
                else
                    img->FrameRect(Rect(L, top, R + 1, bottom + 1));
            } else if (L == R && yo == yc) {
                img->SetPixel(L, yo, col);
            } else if (R - L == 1) {
                line(img, L, yo, L, yc);
                line(img, R, yo, R, yc);
            } else {
                line(img, L, yo, R, yc);
            }
            if (rising) {
                line(img, C, yh, C, yc);
                line(img, C, yo, C, yl);
            } else {
                line(img, C, yo, C, yh);
                line(img, C, yc, C, yl);
            }
        }
        if (ShowHighLowValues_)
            DrawPeakLabels(ChartBars_.data());
    }
    ClipToClient(img);
    // A tick line chart has no bars behind it, so it registers no values.
    if (ChartMode_ != TChartMode::Tick || IntervalKind_ != 0) {
        // Index 0 stays unused because bars count from 1. The buffer serves all the series in
        // turn: each pass overwrites 1..n, and entries past n keep kEmptyValue.
        std::vector<double> v(kMaxChartBars + 1, kEmptyValue);
        const int n = std::clamp(BarCount_, 0, kMaxChartBars);
        // Series 1 to 4 are open, high, low and close. The close is registered even when
        // CandleValueDisplay_ is off.
        for (int no = 1; no <= 4; ++no) {
            if (no <= 3 && !CandleValueDisplay_)
                continue;
            for (int j = 1; j <= n; ++j) {
                const TChartBar& b = ChartBars_[j];
                const int32_t x = no == 1 ? b.Open : no == 2 ? b.High : no == 3 ? b.Low : b.Close;
                // The integer marker for a missing price must become the double marker, or it
                // would be passed on as a real price.
                v[static_cast<size_t>(j)] = x == kEmpty ? kEmptyValue : x;
            }
            RegisterInfoSeries(n, no, 4, v.data());
        }
    }
}

// Sets pane, range and scale itself, so it does not rely on DrawPricePane having run just before.
// Each line is drawn by ref when its switch is on and its value is present.
void TRirarDraw::DrawReferenceLines(int pane)
{
    TCanvas* img = ChartImage_;
    if (!img)
        return;
    CurrentPane_ = pane;
    SelectChartPane(pane);
    const int slot = PriceRangeSlot(ChartModeNumber(TChartMode::Tick));
    CurrentMin_ = PriceMin_[static_cast<size_t>(slot)];
    CurrentMax_ = PriceMax_[static_cast<size_t>(slot)];
    SetPaneScale();
    img->Brush.Style = bsClear;
    // Letters need room: the line then stops 35 pixels before the right edge and the letter starts
    // 25 before it. On a chart 600 wide that is 565 and 575.
    const bool letters = TimeImage_ && TimeImage_->Width() > 460;
    const int W = img->Width();
    auto ref = [&](double value, int32_t colour, const QString& letter) {
        const int yy = ValueToY(value, CurrentMax_);
        img->Pen = TPen{colour, 1, psDot, pmCopy};
        line(img, 0, yy, letters ? W - 35 : W, yy);
        if (letters) {
            img->Font.Name = QStringLiteral("ＭＳ ゴシック");
            img->Font.Height = 12;
            img->Font.Color = colour;
            img->Brush.Style = bsClear;
            img->TextOut(W - 25, yy - 4, letter);
        }
    };
    const bool tick = ChartMode_ == TChartMode::Tick;
    const int32_t pc = HeaderPrevClose();
    // Both kEmpty and -kEmpty stand for a missing value here, as a minimum and a maximum search
    // start from opposite ends.
    if (tick && ShowPrevCloseLine_ && pc != kEmpty && pc != -kEmpty)
        ref(pc, ChartColors_[15], QStringLiteral("C"));
    if (tick && ShowHighLowLines_ && TradeMax_ != kEmpty && TradeMax_ != -kEmpty)
        ref(TradeMax_, ChartColors_[13], QStringLiteral("H"));
    if (tick && ShowHighLowLines_ && TradeMin_ != kEmpty && TradeMin_ != -kEmpty)
        ref(TradeMin_, ChartColors_[14], QStringLiteral("L"));
    const double vwap = HeaderVwap();
    if (((tick && ShowTickVwap_) || (ChartMode_ == TChartMode::Minute && ShowMinuteVwap)) && vwap > 1e-9) {
        // Chart prices are integers without a decimal point, so the average is scaled to match:
        // 1234.5 with one decimal becomes 12345.
        double v = vwap;
        for (int i = 0; i < PriceDecimals(); ++i)
            v *= 10;
        ref(v, ChartColors_[17], QStringLiteral("VWAP"));
    }
    img->Pen.Style = psSolid;
    ClipToClient(img);
}

// Draws the two quotes of a tick as horizontal strokes across its time window. Ticks sharing a
// window each draw their own, so several levels can appear in it. The scale is the one the caller
// has set.
void TRirarDraw::DrawQuoteLines()
{
    TCanvas* img = ChartImage_;
    if (!img)
        return;
    int S, E;
    FirstTickWindow(S, E, 0);
    const int n = shownTickCount(*this);
    img->Brush.Style = bsSolid;
    for (int i = 1; i < n; ++i) {
        if (TickTime_[i] == kEmpty)
            continue;
        const int t = TickTime_[i] + 21600;
        if (t < S)
            continue;
        if (t >= E) {
            // Moves straight to the window holding t: with a step of 60, E = 1060 and t = 1200,
            // skip is 3, S becomes 1060 + 120 = 1180 and E 1240.
            const int step = std::max(1, BarInterval_);
            const int skip = (t - E) / step + 1;
            S = E + (skip - 1) * step;
            E = S + step;
        }
        const int x1 = SlotX_[1][static_cast<size_t>(FindTimeSlot(S))];
        // The end is exclusive, hence the - 1. A window too narrow to show is widened: with both
        // slots at 100, x2 is 99 and then 104.
        int x2 = SlotX_[1][static_cast<size_t>(FindTimeSlot(E))] - 1;
        if (x2 <= x1)
            x2 += 5;
        const TTickRecord& r = TickRecords_[i];
        if (r.Quote1 != kEmpty) {
            img->Pen = TPen{ChartColors_[11], 1, psSolid, pmCopy};
            const int yy = ValueToY(r.Quote1, CurrentMax_);
            line(img, x1, yy, x2, yy);
        }
        if (r.Quote2 != kEmpty) {
            img->Pen = TPen{ChartColors_[12], 1, psSolid, pmCopy};
            const int yy = ValueToY(r.Quote2, CurrentMax_);
            line(img, x1, yy, x2, yy);
        }
    }
}

// Tick mode uses two scales in turn, one for the axis labels and one for the strokes; the other
// modes use one for both. The pen must be set before volumeBars runs, since it draws in the pen's
// colour.
void TRirarDraw::DrawVolumePane(int pane, int scaleFlag, const std::array<int32_t, 6>& params, int colour1)
{
    TCanvas* img = ChartImage_;
    if (!img)
        return;
    CurrentPane_ = pane;
    SelectChartPane(pane);
    // A pane number outside 1..8 falls back to 8, so it can index PaneTop_ and PaneBottom_.
    const int p = (pane >= 1 && pane <= 8) ? pane : 8;
    const int32_t col = LineColor(colour1);
    // A stroke from the pane's bottom to the volume of each bar from `from` down to 1 in the pen.
    // Where the canvas merges columns, the strokes go as pixel runs in one call, merged per
    // column: the same pixels, and the pen ends where the last stroke did.
    const auto volumeBars = [&](int from) {
        if (!img->MergesColumns()) {
            for (int j = from; j >= 1; --j)
                if (ChartBars_[j].Volume != 0)
                    line(img, BarCentre_[j], PaneBottom_[p], BarCentre_[j],
                         ValueToY(ChartBars_[j].Volume, CurrentMax_));
            return;
        }
        // The buffer outlives the call to reuse its memory, so it must be cleared before it is
        // filled.
        thread_local std::vector<TPixelRun> runs;
        runs.clear();
        int lastX = 0, lastY = 0;
        bool any = false;
        for (int j = from; j >= 1; --j) {
            if (ChartBars_[j].Volume == 0)
                continue;
            lastX = BarCentre_[j];
            lastY = ValueToY(ChartBars_[j].Volume, CurrentMax_);
            const auto [a, b] = strokeRows(PaneBottom_[p], lastY);
            // A stroke that covers no row adds no run, yet it still counts for the final pen
            // position below.
            if (a <= b)
                runs.push_back(TPixelRun{lastX, a, b});
            any = true;
        }
        img->PixelRuns(runs, img->Pen.Color);
        if (any)
            img->MoveTo(lastX, lastY);
    };
    int64_t labelMax = 0;
    if (ChartMode_ == TChartMode::Tick) {
        CurrentMin_ = 0;
        // With the cumulative line shown, the axis is labelled in that line's range; otherwise in
        // the range of the bars plus 2 percent headroom, so a maximum of 1000 gives 1020.
        CurrentMax_ = ShowCumulativeVolume_ ? static_cast<double>(VolumeMax_) : RoundI64(MaxBarVolume_[0] * 1.02);
        SetPaneScale();
        if (scaleFlag % 2 == 0)
            DrawAxisLabels(ChartColors_[3], false);
        // This line reads CurrentMax_, so it has to be drawn before the range is switched to that
        // of the bars.
        if (params[1] == 1)
            DrawPrevDayVolumeLine();
        labelMax = MaxBarVolume_[0];
        CurrentMin_ = 0;
        CurrentMax_ = RoundI64(labelMax * 1.02);
        SetPaneScale();
        img->Pen = TPen{IntervalKind_ == 0 ? ChartColors_[7] : col, 1, psSolid, pmCopy};
        if (IntervalKind_ == 0) {
            int S, E;
            FirstTickWindow(S, E, 0);
            const int n = shownTickCount(*this);
            int i = firstTickFrom(*this, S, n);
            int64_t sum = 0;
            // Draws one stroke for the sum of window S..E, so it must run before S and E move. A
            // window with no volume leaves no mark.
            auto flush = [&]() {
                if (sum == 0)
                    return;
                const int x = windowMidX(*this, S, E);
                line(img, x, PaneBottom_[p], x, ValueToY(static_cast<double>(sum), CurrentMax_));
            };
            const int step = std::max(1, BarInterval_);
            while (i <= n) {
                const int t = TickTime_[i] == kEmpty ? S : TickTime_[i] + 21600;
                if (t < E) {
                    // A tick adds its volume only when its price, cumulative volume and own volume
                    // are all present; a missing marker would otherwise be added as a number.
                    if (TickRecords_[i].Price != kEmpty && TickRecords_[i].CumVolume != kEmpty &&
                        TickVolume_[i] != kEmpty)
                        sum += TickVolume_[i];
                    ++i;
                    continue;
                }
                flush();
                sum = 0;
                const int skip = (t - E) / step + 1;
                S = E + (skip - 1) * step;
                E = S + step;
            }
            // The last window is never followed by a later tick, so it is drawn here.
            flush();
        } else {
            volumeBars(std::clamp(BarCount_, 0, kMaxChartBars));
        }
    } else {
        CurrentMin_ = 0;
        if (ChartMode_ == TChartMode::Minute) {
            CurrentMax_ = RoundI64(MaxBarVolume_[1] * 1.02);
            labelMax = MaxBarVolume_[1];
        } else {
            // The range comes from VolumeMax_, while the largest volume for the text is searched
            // among the bars themselves.
            CurrentMax_ = static_cast<double>(VolumeMax_);
            for (int j = 1; j <= std::min(TickCount_, BarCount_); ++j)
                labelMax = std::max<int64_t>(labelMax, ChartBars_[j].Volume);
        }
        SetPaneScale();
        if (scaleFlag % 2 == 0)
            DrawAxisLabels(ChartColors_[3], false);
        img->Pen = TPen{col, 1, psSolid, pmCopy};
        volumeBars(std::min(TickCount_, BarCount_));
    }
    // Writes the newest bar's volume and then the largest one. The second starts 12 pixels after
    // the measured end of the first: a first text 36 wide puts it at 6 + 36 + 12 = 54.
    if (params[1] == 1) {
        img->Font.Name = QStringLiteral("ＭＳ ゴシック");
        img->Font.Height = 12;
        img->Font.Color = col;
        img->Brush = TBrush{ChartColors_[0], bsSolid};
        const int64_t latest = BarCount_ >= 1 ? ChartBars_[1].Volume : 0;
        const int step = HeaderVolumeStep();
        const QString a = sjisPadLeft(FormatFixed10(DayReplyBytes_[0], step, latest).trimmed(), 6);
        const QString b = sjisPadLeft(FormatFixed10(DayReplyBytes_[0], step, labelMax).trimmed(), 6);
        img->TextOut(6, PaneTop_[p] + 1, a);
        img->TextOut(6 + img->TextWidth(a) + 12, PaneTop_[p] + 1, b);
    }
    ClipToClient(img);
    // Volume is registered as series 0, beside the prices' 1 to 4, and likewise not for the tick
    // line chart.
    if (ChartMode_ != TChartMode::Tick || IntervalKind_ != 0) {
        std::vector<double> v(kMaxChartBars + 1, kEmptyValue);
        const int n = std::clamp(BarCount_, 0, kMaxChartBars);
        for (int j = 1; j <= n; ++j)
            v[static_cast<size_t>(j)] = ChartBars_[j].Volume;
        RegisterInfoSeries(n, 0, 4, v.data());
    }
}

// Relies on the range its caller has set. A missing volume draws nothing and leaves the pen as it
// was.
void TRirarDraw::DrawPrevDayVolumeLine()
{
    const int32_t v = HeaderPrevVolume();
    if (v == kEmpty || !ChartImage_)
        return;
    // 64-bit: a large volume in a coarse unit passes 2^32.
    int64_t value = v;
    // The exponent gives the unit: 1234 with exponent 3 is 1234000. The cap of 9 keeps the product
    // within 64 bits, since a 32-bit value times 10^9 stays near 2.1 * 10^18.
    for (int i = 0; i < std::clamp(HeaderPrevVolumeExponent(), 0, 9); ++i)
        value *= 10;
    ChartImage_->Pen = TPen{ChartColors_[16], 1, psDot, pmCopy};
    ChartImage_->Brush.Style = bsClear;
    const int yy = ValueToY(static_cast<double>(value), CurrentMax_);
    line(ChartImage_, 0, yy, ChartImage_->Width(), yy);
    ChartImage_->Pen.Style = psSolid;
}

// Joins the highest cumulative volume of each window into one line. The range 0..VolumeMax_ is the
// one DrawVolumePane labels the axis with when this line is shown, so the two must stay the same.
void TRirarDraw::DrawCumulativeVolume(int pane, int colour2)
{
    TCanvas* img = ChartImage_;
    if (!img)
        return;
    CurrentPane_ = pane;
    SelectChartPane(pane);
    CurrentMin_ = 0;
    CurrentMax_ = static_cast<double>(VolumeMax_);
    SetPaneScale();
    // The windows are 10 long whatever BarInterval_ is, so the line's detail does not follow the
    // chosen bar interval.
    int S = TickSlots_[FindTimeSlot(32400)], E = S + 10;
    const int n = shownTickCount(*this);
    int i = firstTickFrom(*this, S, n);
    int64_t best = 0;
    bool havePrev = false;
    img->Pen = TPen{LineColor(colour2), 1, psSolid, pmCopy};
    int64_t mult = 1;
    for (int k = 0; k < std::clamp(HeaderVolumeExponent(), 0, 9); ++k)
        mult *= 10;
    // The line continues from the pen's position, so nothing else may move the pen between two
    // calls. The first point just places it; a window without a value is skipped, and the line
    // runs straight on to the next point.
    auto flush = [&]() {
        if (best == 0)
            return;
        const int x = windowMidX(*this, S, E), yy = ValueToY(static_cast<double>(best), CurrentMax_);
        if (havePrev)
            img->LineTo(x, yy);
        else
            img->MoveTo(x, yy);
        havePrev = true;
    };
    for (; i < n; ++i) {
        const int t = TickTime_[i] == kEmpty ? S : TickTime_[i] + 21600;
        if (t >= E) {
            flush();
            best = 0;
            // With E = 32410 and t = 32437, skip is 27 / 10 + 1 = 3, which gives S = 32430 and E =
            // 32440.
            const int skip = (t - E) / 10 + 1;
            S = E + (skip - 1) * 10;
            E = S + 10;
        }
        // The cast comes before the product because 3000000 * 1000 already exceeds 32 bits. Taking
        // the maximum makes the order of ticks inside a window irrelevant.
        if (TickRecords_[i].CumVolume != kEmpty)
            best = std::max<int64_t>(best, static_cast<int64_t>(TickRecords_[i].CumVolume) * mult);
    }
    // Adds the point of the last window, which no later tick has closed.
    flush();
    ClipToClient(img);
}

} // namespace qv
