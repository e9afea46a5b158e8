/*
 * Paints the user's drawing objects, turns a pixel x into a bar or slot number, and shows the
 * value under the cursor on the scale image. Objects are kept in 1-based parallel arrays in
 * relative coordinates, and become pixels only when they are redrawn. BarIndexAt picks one of
 * three lookups by mode and chart mode; the bar and minute lookups share one cache on the chart
 * object, which is dropped when the layout stamp changes. The value label saves the pixels beneath
 * it before painting, so a show must be followed by a hide at the y it handed back.
 */
#include "chart/paint/UserObjects.h"
#include "chart/model/EngineState.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "chart/calc/IndicatorTable.h"
#include "chart/model/SeriesNames.h"

namespace qv {

namespace {

// One pixel in the pen's raster mode: a one-pixel line (the end point is not drawn).
void modePixel(TCanvas* img, int x, int y)
{
    img->MoveTo(x, y);
    img->LineTo(x + 1, y);
}

} // namespace

// Note the parameter order: the second point arrives as y2, then x2, after the pen mode. Swapping
// them compiles without complaint, as both are int.
void DrawUserObject(TRirarDraw& e, int x1, int y1, int offsetPercent, int type, TPenMode mode, int y2, int x2)
{
    TCanvas* img = e.ChartImage();
    if (!img)
        return;
    // These three shapes need at least one stored object; dotted and parallel lines are drawn even
    // when the store is empty.
    if ((type == doLine || type == doRectangle || type == doEllipse) && e.DrawObjectCount() < 1)
        return;
    // A rectangle or ellipse with no width or height becomes a plain line. Under an XOR pen the
    // flat rectangle's sides would run over each other and cancel out.
    if ((type == doRectangle || type == doEllipse) && (x1 == x2 || y1 == y2))
        type = doLine;
    img->Brush = TBrush{clBlack, bsSolid};
    img->Pen = TPen{clWhite, 1, psSolid, mode};
    switch (type) {
    case doDottedLine:
        if (x1 == x2 || y1 == y2) {
            // Axis-parallel: every third pixel, in the pen mode so that a second draw erases it;
            // the ends are ordered so that a drag upwards or leftwards draws too.
            img->Pen.Style = psSolid;
            if (x1 == x2) {
                // The test uses the absolute coordinate, not the distance from the start, so the
                // same pixels are hit whichever end the drag began at. From 10 to 20 these are 12,
                // 15 and 18.
                for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
                    if (y % 3 == 0)
                        modePixel(img, x1, y);
            } else {
                for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
                    if (x % 3 == 0)
                        modePixel(img, x, y1);
            }
            return;
        }
        img->Pen.Style = psDot;
        img->MoveTo(x1, y1);
        img->LineTo(x2, y2);
        return;
    case doLine:
        img->MoveTo(x1, y1);
        img->LineTo(x2, y2);
        return;
    // The outline is traced as four joined lines, so nothing is filled; each LineTo starts where
    // the last one ended.
    case doRectangle:
        img->MoveTo(x1, y1);
        img->LineTo(x1, y2);
        img->LineTo(x2, y2);
        img->LineTo(x2, y1);
        img->LineTo(x1, y1);
        return;
    case doEllipse:
        img->Ellipse(x1, y1, x2, y2);
        return;
    case doParallelLines: {
        img->MoveTo(x1, y1);
        img->LineTo(x2, y2);
        // The second line's distance is a percentage of the chart image height: 25 on a 400-pixel
        // image gives 100 pixels. A positive offset puts it above the first line, a negative one
        // below.
        const int d =
            offsetPercent == 0 ? 0 : RoundI(e.ChartImageHeight() * static_cast<double>(offsetPercent) / 100.0);
        img->MoveTo(x1, y1 - d);
        img->LineTo(x2, y2 - d);
        return;
    }
    default:
        return; // unknown types are ignored
    }
}

// Index 0 is unused. A k outside 1..kMaxDrawObjects is clamped, not rejected, so 0 yields the
// object in slot 1.
TDrawObject StoredDrawObject(const TRirarDraw& e, int k)
{
    const auto& o = e.DrawObjects();
    const size_t i = static_cast<size_t>(std::clamp(k, 1, kMaxDrawObjects));
    return {o.X1[i], o.Y1[i], o.X2[i], o.Y2[i], o.ObjectType[i], o.OffsetPercent[i]};
}

// Appends the object and returns false, storing nothing, when the store is full. Coordinates must
// already be relative, since RedrawUserObjects runs them through the ConvertRelative functions.
bool AddDrawObject(TRirarDraw& e, const TDrawObject& d)
{
    // A negative count is treated as empty; without the reset the increment below could give an
    // index below 1.
    if (e.DrawObjectCount() < 0)
        EngineState(e).DrawObjectCount() = 0;
    if (e.DrawObjectCount() >= kMaxDrawObjects)
        return false;
    // The count is raised first and then used as the index, so the first object lands in slot 1.
    const size_t i = static_cast<size_t>(++EngineState(e).DrawObjectCount());
    auto& o = EngineState(e).DrawObjects();
    o.X1[i] = d.X1, o.Y1[i] = d.Y1, o.X2[i] = d.X2, o.Y2[i] = d.Y2;
    o.ObjectType[i] = d.ObjectType, o.OffsetPercent[i] = d.OffsetPercent;
    return true;
}

void TRirarDraw::RedrawUserObjects()
{
    const int n = std::clamp(DrawObjectCount_, 0, kMaxDrawObjects);
    // Lifts the clip rectangle left by earlier painting, so that objects are not cut off at its
    // edges.
    if (ChartImage_)
        ChartImage_->ClearClipRect();
    for (int k = 1; k <= n; ++k) {
        const TDrawObject d = StoredDrawObject(*this, k);
        // With the XOR pen a second pass over the same image removes the objects again, so the
        // number of calls matters as much as their order.
        DrawUserObject(*this, ConvertRelativeX(d.X1, true), ConvertRelativeY(d.Y1, true), d.OffsetPercent, d.ObjectType,
                       pmXor, ConvertRelativeY(d.Y2, true), ConvertRelativeX(d.X2, true));
    }
}

// Gives the number of bars the indicators need to the right of bar 1, as the largest need among
// the displayed series. A series counts only if its label carries the mark and the indicator list
// holds the matching code. A cloud entry with Params[3] = 26 and a moved average with Params[2] =
// 30 give max(26, 31) = 31. No match, or an exception, gives 0.
int RightMarginBars(const TRirarDraw& e)
{
    try {
        const int cloudCode = StoredTechCode(10, e.ChartMode()), averageCode = StoredTechCode(24, e.ChartMode()),
                  shinoharaCode = StoredTechCode(33, e.ChartMode());
        const int techCount = std::clamp(e.TechCount(), 0, kMaxTech);
        int best = 0;
        for (int s = 1; s <= std::clamp(e.InfoSeriesCount(), 0, kMaxInfoSeries); ++s) {
            const QString& label = e.InfoSeries()[static_cast<size_t>(s)].Name;
            const TSeriesNameMarks& marks = SeriesNameMarks();
            const bool cloud = label.contains(marks.LeadingSpanCore);
            const bool shifted = label.contains(QString::fromUtf16(kMovedAverageMark)) &&
                                 label.contains(QString::fromUtf16(kLaterBarsMark));
            const bool shinohara = label.contains(marks.ShinoharaMain) || label.contains(marks.ShinoharaSub);
            // Each list entry with the code is considered, not just the one behind this label, so
            // the widest setting wins when an indicator is listed twice.
            for (int k = 1; k <= techCount; ++k) {
                const TTechEntry& t = e.TechList()[k];
                if (cloud && t.TechCode == cloudCode)
                    best = std::max(best, t.Params[3]);
                if (shifted && t.TechCode == averageCode)
                    best = std::max(best, t.Params[2] + 1);
                if (shinohara && t.TechCode == shinoharaCode)
                    best = std::max(best, 26);
            }
        }
        return best;
    } catch (const std::exception& x) {
        if (e.TraceLog())
            e.TraceLog()(QString::fromLocal8Bit(x.what()));
        return 0;
    }
}

// What the cursor's lookups need of a layout, made once per layout: whether the bar spans and
// the minute slots run right to left as laid out (then the bar under x is found by binary
// search, with the results of the plain scan), and the slots in the order the scan visits them.
struct TCursorIndex {
    // The defaults fit no real layout: a null owner and counts of -1 differ from the values they
    // are compared with, so the first lookup fills the cache.
    const TRirarDraw* owner = nullptr;
    uint64_t stamp = ~uint64_t{0};
    // Bar spans 1..n.
    int n = -1;
    bool barsOrdered = false;
    std::vector<int> nextFlat; // [i]: the first bar j >= i with BarLeft == BarRight (n + 1: none)
    // Minute slots in scan order.
    int days = -1, bpd = -1, newestLast = -1, viewStart = 0, viewCount = 0, kind = -1;
    bool slotsOrdered = false;
    std::vector<int> slotX;
};

namespace {

// Hands out the cache, emptied if it belongs to another object or an older layout. Code that moves
// bars or slots must therefore change LayoutStamp, or lookups keep answering from old positions.
// The bar and slot parts are reset together but filled separately, on first use.
TCursorIndex& cursorIndex(const TRirarDraw& e)
{
    if (!e.CursorIndex())
        EngineState(const_cast<TRirarDraw&>(e)).CursorIndex() =
            std::make_shared<TCursorIndex>(); // a cache, held mutable
    TCursorIndex& ix = *e.CursorIndex();
    if (ix.owner != &e || ix.stamp != e.LayoutStamp()) {
        ix = TCursorIndex{};
        ix.owner = &e;
        ix.stamp = e.LayoutStamp();
    }
    return ix;
}

// Bars 1..n run right to left: lefts and rights never grow, no bar's right lies left of its left.
const TCursorIndex& barIndex(const TRirarDraw& e, int n)
{
    TCursorIndex& ix = cursorIndex(e);
    if (ix.n == n)
        return ix;
    ix.n = n;
    ix.barsOrdered = true;
    // The last bar has no successor, so only its own left and right are compared; the loop stops
    // at the first bar out of order.
    for (int i = 1; i <= n && ix.barsOrdered; ++i)
        ix.barsOrdered = e.BarLeft()[i] <= e.BarRight()[i] &&
                         (i == n || (e.BarLeft()[i + 1] <= e.BarLeft()[i] && e.BarRight()[i + 1] <= e.BarRight()[i]));
    // Two entries beyond n - 1 leave room for index n + 1, which the backward pass reads as the
    // neighbour of bar n.
    ix.nextFlat.assign(static_cast<size_t>(n) + 2, n + 1);
    if (ix.barsOrdered)
        for (int i = n; i >= 1; --i)
            ix.nextFlat[static_cast<size_t>(i)] =
                e.BarLeft()[i] == e.BarRight()[i] ? i : ix.nextFlat[static_cast<size_t>(i) + 1];
    return ix;
}

// The first position p of a non-increasing sequence at(0..size-1) with at(p) <= x (size: none).
template <class At>
int firstAtOrBelow(int size, int x, At&& at)
{
    int lo = 0, hi = size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (at(mid) <= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Bar 1 is the rightmost. Positions beyond either end stick to the end bar, and a gap belongs to
// the bar on its left: with bar 1 at 90..96 and bar 2 at 80..86, x = 88 gives 2. No bars gives 0.
int barSpans(const TRirarDraw& e, int x)
{
    const int n = std::min({e.BarCount(), e.TickCount(), kMaxChartBars});
    if (n <= 0)
        return 0;
    if (x >= e.BarRight()[1])
        return 1;
    if (x <= e.BarLeft()[n])
        return n;
    const TCursorIndex& ix = barIndex(e, n);
    if (ix.barsOrdered) {
        // What the scan below finds on ordered bars: p, the first bar whose left is at or left of
        // x, when x lies right of its left (the gap or span before it); else the first bar from
        // p on that x falls in, or that has no width.
        const int p = 1 + firstAtOrBelow(n, x, [&](int i) { return int(e.BarLeft()[i + 1]); });
        if (p > n)
            return 1;
        if (p >= 2 && e.BarLeft()[p] < x)
            return p;
        if (x <= e.BarRight()[p])
            return p;
        const int flat = ix.nextFlat[static_cast<size_t>(p)];
        return flat <= n ? flat : 1;
    }
    // The plain scan for bars that are out of order. mark notes the bar left of the gap or span
    // holding x and takes precedence over hit, which is the first bar that contains x.
    int hit = 0, mark = 0;
    for (int i = 1; i <= n; ++i) {
        const int l = e.BarLeft()[i], r = e.BarRight()[i];
        if ((l <= x && x <= r) || (r <= l && x >= r)) {
            hit = i;
            break;
        }
        if (i < n && x < l && x > e.BarLeft()[i + 1])
            mark = i + 1;
    }
    if (mark > 1)
        return mark;
    return hit > 0 ? hit : 1;
}

// Tick slots run left to right, the reverse of the bars: slot 1 is leftmost. SlotX row 1 holds the
// left edges and row 3 the right edges.
int tickSlotAt(const TRirarDraw& e, int x)
{
    const int last = std::clamp(e.TickSlotCount(), 1, kMaxTickSlots);
    const auto left = [&](int s) { return static_cast<int>(e.SlotX()[1][static_cast<size_t>(s)]); };
    const auto right = [&](int s) { return static_cast<int>(e.SlotX()[3][static_cast<size_t>(s)]); };
    if (x <= left(1))
        return 1;
    if (x >= right(last))
        return last;
    for (int s = 1; s <= last; ++s)
        if (left(s) <= x && x <= right(s))
            return s;
    return x < right(1) ? 1 : last;
}

// Returns a count from the newest slot, not a slot number: 1 is the newest and the count grows
// towards older slots. An x that no slot holds usually gives 1 as well, so 1 does not prove a hit.
int minuteSlotAt(const TRirarDraw& e, int x)
{
    const int bpd = std::clamp(e.BarsPerDay(), 0, kMinutesPerDayMax);
    // Slots narrower than a pixel are widened to one, otherwise an integer x could miss them.
    const double w = std::max(e.PixelsPerSlot(), 1.0);
    if (bpd < 1)
        return 1;
    // The right edge is excluded, so an x on the border of two touching slots belongs to the right
    // one alone.
    const auto inside = [&](int d, int m) {
        const int l = e.SlotX()[static_cast<size_t>(d)][static_cast<size_t>(m)];
        return x >= l && x < l + w;
    };
    // The slots in the order the scans below visit them, once per layout; when their x never
    // grows in that order, the first slot holding x is found by binary search.
    const auto ordered = [&](auto&& fill) -> const TCursorIndex* {
        TCursorIndex& ix = cursorIndex(e);
        const int days = std::clamp(e.MinuteDayCount(), 0, kMaxMinuteDays);
        // Both scan orders share slotX, so everything that shapes either order is part of the key.
        // A new input to a fill function must be added here too.
        if (ix.bpd != bpd || ix.days != days || ix.newestLast != e.MinuteLastSlot() || ix.viewStart != e.ViewStart() ||
            ix.viewCount != e.ViewCount() || ix.kind != e.MarketKind()) {
            ix.bpd = bpd, ix.days = days, ix.newestLast = e.MinuteLastSlot(), ix.viewStart = e.ViewStart();
            ix.viewCount = e.ViewCount(), ix.kind = e.MarketKind();
            ix.slotX.clear();
            fill(ix.slotX);
            // Sorted when read backwards means never growing when read forwards, equal values
            // included. If that fails, the null result sends the caller to its plain scan.
            ix.slotsOrdered = std::is_sorted(ix.slotX.rbegin(), ix.slotX.rend());
        }
        return ix.slotsOrdered ? &ix : nullptr;
    };
    // The scan's result over ordered slots: the count of the first slot whose x range holds x.
    const auto search = [&](const TCursorIndex& ix) {
        const int size = static_cast<int>(ix.slotX.size());
        // If the first slot starting at or left of x does not reach x, later ones lie no further
        // right and cannot either. With lefts 50, 45, 40 and w = 5, x = 47 finds position 1 and
        // returns count 2; 0 means no slot.
        const int p = firstAtOrBelow(size, x, [&](int i) { return ix.slotX[static_cast<size_t>(i)]; });
        return p < size && x < ix.slotX[static_cast<size_t>(p)] + w ? p + 1 : 0;
    };
    if (e.ViewStart() > 0) {
        // The visible period: slot 1 is its newest slot, the count grows to the left.
        const int total = bpd * kMaxMinuteDays;
        // Both limits are counted back from the newest slot, so ViewCount marks the far end, not
        // the width. Were total 1000, ViewStart 11 and ViewCount 50 would give slots 951 to 990,
        // hence counts 1 to 40.
        const int first = total - e.ViewCount() + 1, last = total + 1 - e.ViewStart();
        if (first <= 0 || last > total || last < first)
            return 1;
        int m = 0, d = 0;
        e.SplitSlot(first, kMaxMinuteDays, m, d, 0);
        // Left of the oldest visible slot the answer is that slot's count, the largest possible
        // here.
        if (x < e.SlotX()[static_cast<size_t>(d)][static_cast<size_t>(m)])
            return last - first + 1;
        if (const TCursorIndex* ix = ordered([&](std::vector<int>& v) {
                for (int s = last; s >= first; --s) {
                    int sm = 0, sd = 0;
                    e.SplitSlot(s, kMaxMinuteDays, sm, sd, 0);
                    v.push_back(e.SlotX()[static_cast<size_t>(sd)][static_cast<size_t>(sm)]);
                }
            })) {
            const int found = search(*ix);
            return found > 0 ? found : 1;
        }
        for (int s = last; s >= first; --s) {
            e.SplitSlot(s, kMaxMinuteDays, m, d, 0);
            if (inside(d, m))
                return last - s + 1;
        }
        return 1;
    }
    const int days = std::clamp(e.MinuteDayCount(), 0, kMaxMinuteDays);
    // Slots after the newest minute with data do not count.
    const int filled = e.MinuteLastSlot() - (kMaxMinuteDays - 1) * bpd;
    const int newestLast = filled >= 1 && filled <= bpd ? filled : bpd;
    if (const TCursorIndex* ix = ordered([&](std::vector<int>& v) {
            for (int d = 1; d <= days; ++d)
                for (int m = d == 1 ? newestLast : bpd; m >= 1; --m)
                    v.push_back(e.SlotX()[static_cast<size_t>(d)][static_cast<size_t>(m)]);
        })) {
        const int found = search(*ix);
        return found > 0 ? found : 1;
    }
    int count = 0;
    for (int d = 1; d <= days; ++d)
        for (int m = d == 1 ? newestLast : bpd; m >= 1; --m) {
            ++count;
            if (inside(d, m))
                return count;
        }
    return 1;
}

} // namespace

// Mode 102 forces the minute lookup, and mode 0 follows the chart mode. Mode 2 counts the right
// margin as well, and the rest go straight to the bar spans.
int BarIndexAt(const TRirarDraw& e, int x, int mode)
{
    if (mode == 102 || (mode == 0 && e.ChartMode() == TChartMode::Minute))
        return minuteSlotAt(e, x);
    if (mode == 0 && e.ChartMode() == TChartMode::Tick) {
        const int slot = tickSlotAt(e, x);
        const int start = e.TickSlots()[std::clamp(slot, 1, kMaxTickSlots)];
        // Searches from the highest tick index down for the first tick whose time plus 21600 is
        // not past the slot's start. For a start of 30000, that is a time of 8400 or less.
        for (int i = std::min(e.TickCount(), kMaxTicks); i >= 1; --i)
            if (e.TickTime()[i] + 21600 <= start)
                return i;
        return 1;
    }
    const int n = std::min({e.BarCount(), e.TickCount(), kMaxChartBars});
    if (mode == 2 && n > 0) {
        const int t = RightMarginBars(e);
        if (t > 0) {
            // The margin is laid out as t copies of bar 1, each shifted by its full width w, so
            // they touch without gaps. With t = 26 the copy next to bar 1 gives 25, the farthest
            // 0, bar 1 itself 26 and bar 5 gives 30.
            const int w = e.BarRight()[1] - e.BarLeft()[1] + 1;
            int result = 0;
            bool found = false;
            for (int k = 1; k <= t && !found; ++k)
                if (x >= e.BarLeft()[1] + k * w && x <= e.BarRight()[1] + k * w)
                    result = t - k, found = true;
            if (!found) {
                if (x > e.BarRight()[1] + t * w)
                    result = 1;
                else
                    result = barSpans(e, x) + t - 1;
            }
            // With no view start set, the numbers are shifted so that bar 1 is 0, bar 5 is 4 and
            // the margin is negative.
            if (e.ViewStart() == kEmpty)
                result -= t;
            return result;
        }
    }
    return barSpans(e, x);
}

int CursorHitMode(int chartMode, bool indicatorTrend)
{
    // Tested first, so an indicator trend on a minute chart gives 2, not 1.
    if (indicatorTrend)
        return 2;
    return chartMode == TChartMode::Minute ? 1 : 0;
}

// Keeps the full-width strip of 16 rows from y - 8, the same band the label fills. If the label's
// height changes, this must change with it.
void TCursorValue::save(const TRirarDraw& e, int y)
{
    const TCanvas* scale = e.ScaleImage();
    if (!scale || !scale->image())
        return;
    strip_ = scale->image()->copy(0, y - 8, scale->image()->width(), 16);
}

// On show, y is moved to the row of the labelled value, and the caller must pass that y back to
// hide, because the strip is put back at y - 8. Showing twice without a hide would save the old
// label as background wherever the two overlap.
void TCursorValue::DrawCursorValue(TRirarDraw& e, int& y, bool show)
{
    TCanvas* scale = e.ScaleImage();
    if (!scale || !scale->image())
        return;
    try {
        if (!show) {
            if (!strip_.isNull()) {
                scale->ClearClipRect();
                scale->Draw(0, y - 8, strip_);
            }
            return;
        }
        if (y == kEmpty)
            return;
        // Saved before the early exits, so that a later hide at this y puts back matching pixels
        // even if no label was drawn.
        save(e, y);
        if (y == 0)
            return;
        // Pane 8 is the fallback when y lies in no pane that has a maximum.
        int p = 8;
        for (int q = 1; q <= 8; ++q)
            if (e.PaneTop()[q] <= y && y < e.PaneBottom()[q] && e.PaneMax()[q] != kEmptyValue) {
                p = q;
                break;
            }
        const double max = e.PaneMax()[p], min = e.PaneMin()[p], ppu = e.PanePixelsPerUnit()[p];
        if (max == kEmptyValue || max == 0 || ppu == 0)
            return;
        // Converts the row to a value; the formula for y further down is its inverse. With top 10,
        // maximum 1000 and 2 pixels per unit, y = 25 gives 1000 - 16 / 2 = 992.
        const int64_t g = RoundI64(max - (y - e.PaneTop()[p] + 1) / ppu);
        const int64_t m = RoundI64(min);
        if (g < m)
            return;
        // At least 1, as it is used as a divisor below.
        const int64_t step = std::max(1, e.PaneLabelStep()[p]);
        // Starts at the first step above the minimum, then rounds up to reach g. With minimum 903,
        // step 5 and g = 992, v starts at 905, gains 18 steps and ends at 995, which moves y from
        // 25 to 19.
        int64_t v = m - (std::llabs(m) % step) + step;
        if (v < g)
            v += ((g - v + step - 1) / step) * step;
        y = RoundI(e.PaneTop()[p] + (max - v) * ppu - 1);
        int64_t shown = v;
        // A reversed pane mirrors only the printed number, not the row: with a range of 900 to
        // 1000, 995 is shown as 905.
        if (e.PaneReverse()[p])
            shown = RoundI64(max + min) - v;
        QString text;
        if (e.PanePriceScale()[p])
            text = e.PriceText(shown, e.DisplayDecimals()).rightJustified(10);
        else
            text = QString::number(shown).rightJustified(10);
        // The strip is taken again because y has moved; it must come before the fill, or hiding
        // would restore the label's own background.
        save(e, y);
        scale->ClearClipRect();
        scale->Brush = TBrush{e.ChartColors()[0], bsSolid};
        scale->FillRect(TRect{0, y - 8, scale->Width(), y + 8});
        scale->Font.Name = QStringLiteral("ＭＳ ゴシック");
        scale->Font.Height = -14;
        scale->Font.Color = e.ChartColors()[3];
        // Text is then drawn without a background box of its own, over the band just filled.
        scale->Brush.Style = bsClear;
        scale->TextOut(-1, y - 8, text);
    } catch (...) {
        // The label is a convenience; a failure leaves the scale as it is.
    }
}

} // namespace qv
