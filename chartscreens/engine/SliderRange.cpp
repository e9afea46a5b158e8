/*
 * Converts between slots, counted from the newest bar at 1, and strip pixels, where older bars lie
 * further left. A drag runs in two stages: SliderDragMove shifts the pixel edges and reports a
 * step, then ApplySliderDrag turns those edges into slots and writes the shown range. Keys and
 * zoom change the range alone, and SliderWindowFromRange carries it back to the slider. ShowExtent
 * is a bar count on daily-type charts but the oldest position on minute charts, so the arithmetic
 * branches on dailyType().
 */
#include "chartscreens/engine/SliderRange.h"

#include "core/vocabulary/ChartMode.h"
#include "platform/text/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

namespace {

int nearest(double v) { return static_cast<int>(DelphiRound(v)); }
int trunc(double v) { return static_cast<int>(std::trunc(v)); }

// x of a slot position p on the strip.
int slotPosX(int imageWidth, double p, int total)
{
    // An empty strip puts the position at the right, newest edge instead of dividing by zero. With
    // 600 pixels and 500 slots, position 150 lands at 600 - 180 = 420.
    if (total <= 0)
        return imageWidth;
    return nearest(imageWidth - double(imageWidth) * p / total);
}

} // namespace

int PeriodWindowBars(int periodChoice)
{
    static const int bars[6] = {30, 60, 90, 150, 300, 500};
    return periodChoice >= 0 && periodChoice <= 5 ? bars[periodChoice] : 500;
}

int SliderSlotX(int i, int n, int imageWidth)
{
    if (n <= 0)
        return 0;
    // Scaling by W - 1 keeps slot n on pixel 0 and the rest inside the image: with W = 501 and n =
    // 500, slot 1 is at 499.
    const double w1 = imageWidth - 1;
    return nearest(w1 - i * w1 / n);
}

void ResetSliderWindow(TSliderWindow& s, const TShownRange& r)
{
    if (r.ChartMode == TChartMode::Tick)
        return;
    if (r.dailyType()) {
        s.SliderTotal = 500;
        s.EndSlot = PeriodWindowBars(r.PeriodChoice);
    } else {
        s.SliderTotal = 20 * r.BarsPerDay;
        s.EndSlot = r.MinuteDays * r.BarsPerDay;
    }
    s.StartSlot = 1;
    s.Width = s.EndSlot - s.StartSlot + 1;
    // Without bars per day the total is 0, so the slots are set but the pixel edges keep their old
    // values.
    if (s.SliderTotal == 0)
        return;
    s.LeftX = slotPosX(s.ImageWidth, s.EndSlot, s.SliderTotal);
    s.RightX = slotPosX(s.ImageWidth, s.StartSlot, s.SliderTotal);
}

void SliderWindowFromRange(TSliderWindow& s, const TShownRange& r, int total)
{
    s.StartSlot = r.ShowStart;
    if (r.dailyType()) {
        s.EndSlot = std::min(r.ShowStart + r.ShowExtent - 1, 500);
        // The edge is placed at start plus count, one slot older than the window's last: start 11
        // with 90 bars gives EndSlot 100 and an edge at position 101.
        s.LeftX = slotPosX(s.ImageWidth, double(r.ShowStart) + r.ShowExtent, total);
    } else {
        s.EndSlot = r.ShowExtent;
        s.LeftX = slotPosX(s.ImageWidth, r.ShowExtent, total);
    }
    s.Width = s.EndSlot - s.StartSlot + 1;
    s.RightX = slotPosX(s.ImageWidth, r.ShowStart, total);
}

int SliderHitTest(const TSliderWindow& s, int x, int y, int imageHeight, int gripLeft, int gripRight)
{
    // Tested before the handles, so the grip still moves the window when the handles are close
    // enough to cover it.
    if (y >= imageHeight - 10 && x >= gripLeft && x <= gripRight)
        return 3;
    // Where both handles are within 3 pixels of the mouse, the left one wins.
    if (std::abs(x - s.LeftX) <= 3)
        return 1;
    if (std::abs(x - s.RightX) <= 3)
        return 2;
    if (s.LeftX + 3 < x && x < s.RightX - 3)
        return 3;
    return 0;
}

int ClampSliderX(const TSliderWindow& s, int x)
{
    if (x <= 0)
        return 1;
    return std::min(x, s.ImageWidth - 1);
}

TSliderDragStep SliderDragMove(TSliderWindow& s, int x)
{
    TSliderDragStep step;
    if (!s.Dragging)
        return step;
    if (s.DragKind == 1 || s.DragKind == 2) {
        const int cx = ClampSliderX(s, x);
        if (s.DragKind == 1)
            s.LeftX = cx;
        else
            s.RightX = cx;
        // When one handle is pulled past the other, edges and kind swap together, so LeftX stays
        // the older side and the mouse keeps its edge. Left 200 dragged to 320 over right 300
        // gives 300 and 320, now dragging kind 2.
        if (s.RightX < s.LeftX) {
            std::swap(s.LeftX, s.RightX);
            s.DragKind = s.DragKind == 1 ? 2 : 1;
        }
        step.Kind = s.DragKind;
        return step;
    }
    if (s.DragKind != 3)
        return step;
    // The inner max keeps the bounds of std::clamp in order when the image has no width.
    x = std::clamp(x, 1, std::max(1, s.ImageWidth));
    const int diff = s.AnchorX - x;
    const int width = s.RightX - s.LeftX;
    if (diff < 0) {
        // diff is negative for a move to the right, so subtracting it adds. The leading edge stops
        // at the image border and the other is derived from it, which preserves the pixel width.
        s.RightX = std::min(s.RightX - diff, s.ImageWidth);
        s.LeftX = s.RightX - width;
        step.Sub = 1;
    } else if (diff > 0) {
        s.LeftX = std::max(s.LeftX - diff, 0);
        s.RightX = s.LeftX + width;
        step.Sub = 2;
    } else {
        return step;
    }
    // The anchor follows the mouse, so the next diff covers only the movement since this step.
    s.AnchorX = x;
    step.Kind = 3;
    return step;
}

void ApplySliderDrag(TSliderWindow& s, TShownRange& r, int kind, int sub)
{
    const int W = s.ImageWidth;
    const int T = s.SliderTotal;
    if (W <= 0 || T <= 0)
        return;
    const int L = r.dailyType() ? 500 : 20 * r.BarsPerDay;
    // ClampSliderX holds a handle at least one pixel off the border, so the last few pixels snap
    // to it; otherwise the newest or oldest slot could not be reached on a strip with several
    // slots per pixel.
    if (kind == 2 && W - s.RightX < 5)
        s.RightX = W;
    if (kind == 1 && s.LeftX < 5)
        s.LeftX = 0;
    // Inverse of slotPosX: with W = 600 and T = 500, a right edge at 540 gives slot 50 and a left
    // edge at 420 gives 150. A right edge at W gives 0, which is raised to 1 further down.
    int st = nearest(double(W - s.RightX) * T / W);
    double x = double(W - s.LeftX) * T / W;
    if (kind == 3 && (s.LeftX > 0 || s.RightX < W)) {
        if (s.RightX == W) {
            st = 1;
            // On a minute chart the oldest slot then comes from the bar span, not the pixel: start
            // 101 and extent 400 give 300.
            if (20 * r.BarsPerDay > x)
                x = r.ShowExtent - r.ShowStart + 1;
        }
        if (s.LeftX == 0 && st > 1)
            ++st;
    }
    if (r.ShowStart == 0)
        s.Width = r.dailyType() ? r.PeriodBars : r.MinuteDays * r.BarsPerDay;
    // The first drag takes the width from the pixels, at least 30. Clearing ShowExtent makes the
    // write-back below set it even for a window drag, which otherwise leaves the daily-type count
    // alone.
    if (!s.Initialised) {
        s.Width = std::max(trunc(x) - st, 30);
        r.ShowExtent = 0;
        s.Initialised = true;
    }
    int e = trunc(x);
    // A handle moves its own end only: the other end keeps its slot, also on the first drag,
    // where reading it back from its pixel can be one slot off on a strip narrower than the
    // slots it shows.
    if ((kind == 1 || kind == 2) && (r.ShowExtent > 0 || (kind == 1 ? s.StartSlot : s.EndSlot) >= 1)) {
        if (kind == 1)
            st = s.StartSlot;
        else
            e = s.EndSlot;
    } else if (kind == 3) {
        // A window drag reads one end from the pixels and derives the other from Width, so
        // rounding cannot change the bar count from step to step. Width 100 with start 41 ends at
        // 140.
        if (sub == 1) {
            st = std::max(st, 1);
            e = s.Width + st - 1;
        } else if (sub == 2) {
            e = std::min(e, L);
            st = e - s.Width + 1;
        }
    }
    st = std::max(st, 1);
    e = std::min(e, L);
    // A handle cannot shrink the window below 30 bars. The left handle gives way at the old end:
    // start 10 and end 25 become 10 to 39. The right handle moves the start back, using L as the
    // end when there is no room: 480 to 490 of 500 becomes 471 to 500.
    if ((kind == 1 || kind == 2) && e - st < 30) {
        if (kind == 1) {
            e = st + 29;
        } else {
            if (st + 30 > L)
                e = L;
            if (e < 30)
                e = 30;
            st = e - 29;
        }
    }
    s.EndSlot = e;
    s.StartSlot = st;
    if (kind == 1 || kind == 2)
        s.Width = e - st + 1;
    if (kind == 1 || kind == 2 || r.ShowExtent == 0) {
        r.ShowExtent = e - st + 1;
        if (r.dailyType())
            r.ShowExtent = std::max(r.ShowExtent, 30);
    }
    // Must follow the count written above: on minute charts the extent is the oldest position, not
    // a count.
    if (!r.dailyType())
        r.ShowExtent = e;
    r.ShowStart = st;
}

bool SliderKey(TShownRange& r, TSliderKeyCode key, bool shift)
{
    if (!r.dailyType())
        return false;
    // An unset range first becomes the newest PeriodBars bars, since the edge tests below need a
    // real start.
    if (r.ShowExtent == 0 || r.ShowStart == 0) {
        r.ShowExtent = r.PeriodBars;
        r.ShowStart = 1;
    }
    const int b = r.ShowExtent;
    if ((key == TSliderKeyCode::Home || key == TSliderKeyCode::Right) && r.ShowStart == 1)
        return false;
    // Start plus count is 501 when slot 500 is the oldest shown, for example start 411 with 90
    // bars.
    if ((key == TSliderKeyCode::End || key == TSliderKeyCode::Left) && r.ShowStart + b == 501)
        return false;
    if (shift) {
        switch (key) {
        case TSliderKeyCode::End:
            r.ShowStart = 501 - b;
            break;
        case TSliderKeyCode::Home:
            r.ShowStart = 1;
            break;
        case TSliderKeyCode::Left:
            r.ShowStart = r.ShowStart + 1 > 499 ? 501 - b : r.ShowStart + 1;
            break;
        case TSliderKeyCode::Right:
            r.ShowStart = std::max(r.ShowStart - 1, 1);
            break;
        }
    }
    return true;
}

int ZoomBarChoice(const TShownRange& r, int trendChoice)
{
    if (r.dailyType())
        return trendChoice;
    if (trendChoice == 1)
        return 0;
    if (trendChoice == 2)
        return 102;
    return trendChoice;
}

namespace {

// The shift of the newest shown bar that keeps the bar under the mouse in place.
int zoomShift(int command, int k, int shown, int d)
{
    // k counts from the newest shown bar. The result is how many bars of the step d fall on the
    // newest side so that k keeps its relative place: with 100 shown, k = 40 and d = 20, zooming
    // in gives 40 - 32 = 8. At or beyond the oldest bar the whole step goes there.
    if (shown <= k)
        return d;
    const double ratio = k / (shown / 100.0);
    const int kk =
        command == kZoomIn ? nearest(k - (shown - d) / 100.0 * ratio) : nearest((shown + d) / 100.0 * ratio - k);
    return kk < 1 ? 0 : kk;
}

bool zoomDaily(TShownRange& r, int command, int k, int trendChoice, int marginBars)
{
    if (r.ShowExtent == 0)
        r.ShowExtent = PeriodWindowBars(r.PeriodChoice);
    const int n = r.ShowExtent;
    const int base = n <= 60 ? 12 : n <= 90 ? 16 : n <= 150 ? 22 : n <= 300 ? 50 : 100;
    // The step is half the base: 6, 8, 11, 25 or 50 bars as the window grows. It is then cut so
    // that the count stays within 30 to 500; at either limit nothing is left to do.
    int d = base * 500 / 1000;
    if (command == kZoomIn && n - d < 30)
        d = n - 30;
    if (command == kZoomOut && n + d > 500)
        d = 500 - n;
    if (d <= 0)
        return false;
    // Margin positions hold no bars, so they are taken off, and a mouse inside the margin counts
    // as on the newest bar.
    if (trendChoice == 2 && marginBars > 0)
        k = k <= marginBars ? 1 : k - marginBars;
    const int kk = zoomShift(command, k, n, d);
    r.ShowStart = std::max(r.ShowStart, 1);
    if (command == kZoomIn) {
        // The new start may not pass the last loaded bar, or the window would show none.
        if (r.ShowStart + kk - 1 < r.DayBarCount) {
            r.ShowExtent -= d;
            r.ShowStart += kk;
        }
    } else {
        r.ShowExtent += d;
        r.ShowStart = std::max(r.ShowStart - kk, 1);
    }
    // Slides the window back inside the 500 slots: start 450 with 60 bars becomes 441.
    if (500 - r.ShowStart < r.ShowExtent)
        r.ShowStart = 500 - r.ShowExtent + 1;
    return true;
}

bool zoomMinute(TShownRange& r, int command, int mouseBar)
{
    const int B = r.BarsPerDay;
    const int T = 20 * B;
    if (B <= 0)
        return false;
    if (r.ShowExtent == 0 || r.ShowStart == 0)
        r.ShowExtent = r.MinuteDays * B;
    // Turns the oldest position into a bar count; the step sizes below compare this count with
    // whole days.
    const int w = r.ShowStart <= 0 ? r.ShowExtent : r.ShowExtent - r.ShowStart + 1;
    int d;
    if (command == kZoomIn)
        d = w >= 12 * B ? 4 * B : w >= 6 * B ? 2 * B : w > 1.5 * B ? B : B / 3;
    else
        d = w >= 8 * B ? 4 * B : w >= 4 * B ? 2 * B : w >= B ? B : B / 3;
    bool full = false;
    if (command == kZoomIn && w - d < 30)
        d = w - 30;
    // A step ending within 50 bars of the full 20 days goes all the way. With 60 bars a day, 960 +
    // 240 exceeds 1150 and shows all 1200.
    if (command == kZoomOut && w + d > T - 50) {
        d = T - w;
        full = true;
    }
    if (d <= 0)
        return false;
    if (full) {
        r.ShowStart = 1;
        r.ShowExtent = T;
        return true;
    }
    r.ShowStart = std::max(r.ShowStart, 1);
    // Flips mouseBar, which counts from the oldest bar here, into the count from the newest that
    // zoomShift expects.
    const int k = w - mouseBar + 1;
    const int kk = k < T ? zoomShift(command, k, w, d) : d;
    int ne, ns;
    if (command == kZoomIn) {
        // The step is split between both ends: 1 to 300 with d = 60 and kk = 24 becomes 25 to 264,
        // which is 240 bars.
        ne = r.ShowExtent - (d - kk);
        ns = r.ShowStart + kk;
        if (ne - ns < 30) {
            if (ns + 29 > T)
                ns = ne - 29;
            else
                ne = ns + 29;
        }
    } else {
        ne = r.ShowExtent + (d - kk);
        ns = r.ShowStart - kk;
        // The bars pushed past the newest one (1 - ns of them) go to the old end, so the
        // window grows by the whole step.
        if (ns < 1 && ne < T)
            ne += 1 - ns;
        // Likewise, bars past the old end go to the newest one; this must precede the clamping,
        // which would lose them.
        if (ns > 1 && ne > T)
            ns -= ne - T;
    }
    ns = std::max(ns, 1);
    ne = std::min(ne, T);
    if (ns >= ne || (ns == r.ShowStart && ne == r.ShowExtent))
        return false;
    r.ShowStart = ns;
    r.ShowExtent = ne;
    return true;
}

} // namespace

bool ZoomRange(TShownRange& r, int command, int mouseBar, int trendChoice, int marginBars)
{
    if (r.ChartMode == TChartMode::Tick)
        return false;
    // Reports a change without touching the range, which ApplySliderDrag has already written.
    if (command == kZoomRepaint)
        return true;
    if (command != kZoomOut && command != kZoomIn)
        return false;
    return r.dailyType() ? zoomDaily(r, command, mouseBar, trendChoice, marginBars) : zoomMinute(r, command, mouseBar);
}

int ZoomGridRow(const TShownRange& r, int barIndex, int rowCount)
{
    const int row = r.dailyType() ? r.ShowExtent - barIndex : rowCount - barIndex + 1;
    return std::max(row, 0);
}

int CentredTopRow(int row, int visibleRows)
{
    const int v = visibleRows / 2;
    // With 9 visible rows, row 20 gets top 16 and four rows on each side; with 10 it also gets 16,
    // leaving the extra row below.
    const int top = visibleRows % 2 ? row - v : row - v + 1;
    return std::max(top, 0);
}

std::vector<TSliderLabel> SliderLabels(int chartMode, const std::vector<int32_t>& dates)
{
    std::vector<TSliderLabel> out;
    const int n = int(dates.size());
    auto valid = [&](int i) { return dates[size_t(i - 1)] > 0 && dates[size_t(i - 1)] != 2147483647; };
    int lastValid = 0;
    for (int i = n; i >= 1 && lastValid == 0; --i)
        if (valid(i))
            lastValid = i;
    auto labelOf = [&](int32_t d) {
        return chartMode == TChartMode::Minute ? d % 100
               : chartMode == TChartMode::Day  ? (d / 100) % 100
                                               : (d / 10000) % 100;
    };
    int run = -1, prev = 0, yearChanges = 0;
    int32_t runDate = 0;
    for (int i = 1; i <= n; ++i) {
        // Slots without a date neither end a run nor move prev, so a label stays on a dated slot.
        if (!valid(i))
            continue;
        // No day of the month is 0, so this value differs from the run and forces its label out.
        // In the other modes the oldest run stays unlabelled.
        const int32_t d = dates[size_t(i - 1)];
        // The oldest day of a minute chart ends its run too.
        const int label = chartMode == TChartMode::Minute && i == lastValid ? 0 : labelOf(d);
        if (run >= 0 && label != run) {
            if (chartMode == TChartMode::Minute) {
                out.push_back({prev, QString::number(run), true});
            } else if (chartMode == TChartMode::Day) {
                // Slots run back in time, so a year change shows when January ends: a run from
                // 20240104 followed by 20231229 gives "24/1".
                if (d / 10000 != runDate / 10000)
                    out.push_back({prev, Format("%.2d/%d", {(runDate / 10000) % 100, (runDate / 100) % 100}), true});
                else if (run % 2 == 1)
                    out.push_back({prev, QString::number(run), false});
            } else {
                ++yearChanges;
                if (chartMode == TChartMode::Week || yearChanges % 2 == 1)
                    out.push_back({prev, Format("%.2d", {run}), false});
            }
        }
        if (label != run) {
            run = label;
            runDate = d;
        }
        prev = i;
    }
    return out;
}

} // namespace qv
