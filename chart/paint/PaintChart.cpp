// PaintChart and the image routines every drawer uses: pane layout, time axis, value
// labels, plotters, legends and band hatching.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <exception>
#include <functional>

#include "chart/calc/IndicatorTable.h"
#include "chart/indicators/TechDrawers.h"
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chart/paint/ColumnSeries.h"
#include "core/numbers/NumberText.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/Sjis.h"

namespace qv {

namespace {

const QString kGothic = QStringLiteral("ＭＳ ゴシック");

void setFont(TCanvas* c, int height, TColor colour)
{
    c->Font.Name = kGothic;
    c->Font.Height = height;
    c->Font.Color = colour;
    c->Font.Style = 0;
}

} // namespace

// Prices travel as whole numbers with PriceDecimals() implied decimal places; shown is how many of
// them the text displays.
QString TRirarDraw::PriceText(int64_t value, int shown) const
{
    return FormatScaledPrice(PriceDecimals(), shown, value);
}

// Lifts the clips before anything is painted. SelectChartPane leaves the scale image clipped to a
// pane and the plotters release the chart image only, so a clip from the last paint would
// otherwise keep the backgrounds to one pane.
void TRirarDraw::ClearImages()
{
    for (TCanvas* c : {ChartImage_, TimeImage_, ScaleImage_})
        if (c) {
            // No white fill: the pane backgrounds cover every pixel right after, in an opaque
            // colour, and a fill of the whole image is a good part of a long chart's paint.
            c->ClearClipRect();
            c->Brush.Style = bsSolid;
            c->Brush.Color = clWhite;
        }
}

// Fills the images with colour 0, then leaves the chart and scale images with the brush and pen
// that later drawing starts from, and rules the chart's bottom row. The rule ends at Width()
// because a line leaves out its end pixel.
void TRirarDraw::PaintPaneBackgrounds()
{
    for (TCanvas* c : {ChartImage_, TimeImage_, ScaleImage_})
        if (c) {
            c->Brush.Style = bsSolid;
            c->Brush.Color = ChartColors_[0];
            c->FillRect(Rect(0, 0, c->Width(), c->Height()));
        }
    if (ScaleImage_)
        ScaleImage_->Brush.Color = ChartColors_[1];
    if (ChartImage_) {
        ChartImage_->Brush.Color = ChartColors_[1];
        ChartImage_->Brush.Style = bsClear;
        ChartImage_->Pen = TPen{ChartColors_[2], 1, psSolid, pmCopy};
        const int y = ChartImage_->Height() - 1;
        line(ChartImage_, 0, y, ChartImage_->Width(), y);
    }
}

// Writes the two greys to the image and reads them back, so that ProbeColors_ holds what a pixel
// of this image really returns. TraceBandEdge compares pixels with these values for equality.
// PaintChart calls this before PaintPaneBackgrounds, whose fill covers the test pixel. An image
// too small to test on keeps the plain greys.
void TRirarDraw::ProbeGreyColours()
{
    if (!ChartImage_ || ChartImage_->Width() < 2 || ChartImage_->Height() < 2) {
        ProbeColors_[1] = 8421504;
        ProbeColors_[2] = 12632256;
        return;
    }
    ChartImage_->SetPixel(1, 1, 8421504);
    ProbeColors_[1] = ChartImage_->Pixel(1, 1);
    ChartImage_->SetPixel(1, 1, 12632256);
    ProbeColors_[2] = ChartImage_->Pixel(1, 1);
}

// Makes a pane current for drawing: fetches its rows from PaneRect, rules its edge, and clips the
// chart and scale images to it. A kind out of range falls back to pane 8. The clip stays on until
// ClipToClient or ClearClipRect, so a caller has to lift it when its drawing is done.
void TRirarDraw::SelectChartPane(int paneKind)
{
    const int p = (paneKind >= 1 && paneKind <= kPaneKinds) ? paneKind : 8;
    PaneRect(p, ChartImageHeight_, PaneTop_[p], PaneBottom_[p], PaneHeight_[p]);
    if (!ChartImage_)
        return;
    // The old clip goes first and the new one is set after the rules are drawn: the row
    // PaneBottom_ and, for pane 2, the row PaneTop_ - 1 lie just outside the pane's own clip and
    // would be cut off by it.
    ChartImage_->ClearClipRect();
    ChartImage_->Pen = TPen{ChartColors_[2], 1, psSolid, pmCopy};
    ChartImage_->Brush.Style = bsClear;
    line(ChartImage_, 0, PaneBottom_[p], ChartImage_->Width(), PaneBottom_[p]);
    if (p == 2)
        line(ChartImage_, 0, PaneTop_[p] - 1, ChartImage_->Width(), PaneTop_[p] - 1);
    ChartImage_->SetClipRect(Rect(0, PaneTop_[p], ChartImage_->Width(), PaneBottom_[p]));
    if (ScaleImage_) {
        ScaleImage_->ClearClipRect();
        ScaleImage_->Pen = TPen{ChartColors_[2], 1, psSolid, pmCopy};
        ScaleImage_->Brush.Style = bsClear;
        line(ScaleImage_, 0, PaneBottom_[p], ScaleImage_->Width(), PaneBottom_[p]);
        ScaleImage_->SetClipRect(Rect(0, PaneTop_[p], ScaleImage_->Width(), PaneBottom_[p]));
    }
}

void TRirarDraw::ClipToClient(TCanvas* image)
{
    if (image)
        image->ClearClipRect();
}


namespace {

// Two parallel lists: marks[i] is a bar's place in the day, counted from 1, and labels[i] is the
// hour written there. Both must have the same length, as minuteDayLabels indexes them together.
struct MinuteMarks {
    std::vector<int> marks;
    std::vector<const char*> labels;
};

// The marks by market kind. They need not be evenly spaced: kind 4 goes from slot 121 (\"11\") to
// slot 182 (\"13\"), 61 bars for two hours on the clock. The first mark is slot 1 in each row,
// which drawMinuteAxis relies on to place the day name. An unlisted kind gives no marks and so no
// labels.
MinuteMarks minuteMarks(int k)
{
    switch (k) {
    case 0:
    case 1:
        return {{1, 61, 152, 212}, {"9", "10", "13", "14"}};
    case 2:
        return {{1, 61, 121, 181, 241, 301}, {"9", "10", "11", "12", "13", "14"}};
    case 3:
        return {{1, 121, 241, 361, 461, 581, 701}, {"9", "11", "13", "16", "18", "20", "22"}};
    case 4:
    case 5:
    case 13:
        return {{1, 61, 121, 182, 242}, {"9", "10", "11", "13", "14"}};
    case 6:
        return {{1, 181, 361, 601, 841, 1081, 1261}, {"6", "9", "12", "16", "20", "0", "3"}};
    case 7:
        return {{1, 181, 371, 521, 701}, {"9", "12", "16", "19", "22"}};
    case 8:
    case 12:
        return {{1, 196, 386, 536, 716, 896}, {"8", "12", "16", "19", "22", "1"}};
    case 9:
        return {{1, 181, 371, 521, 701, 881}, {"9", "12", "16", "19", "22", "1"}};
    case 10:
        return {{1, 121, 241, 361}, {"9", "11", "13", "15"}};
    case 11:
        return {{1, 76, 136, 196, 256, 316}, {"8", "10", "11", "12", "13", "14"}};
    default:
        return {};
    }
}

// These kinds get a dotted rule between days instead of a solid one, and in a partial view they
// show hour labels at shorter spans than the others.
bool lateKind(int k) { return k == 3 || (k >= 6 && k <= 10) || k == 12; }

// The slot of the dotted rule within a day. For kind 4 it is 152, between the marks at 121
// (\"11\") and 182 (\"13\"). Every kind gets a number here; drawMinuteAxis decides which kinds
// draw the rule.
int lunchSlot(int k) { return (k == 4 || k == 5 || k == 13) ? 152 : k == 2 ? 182 : 122; }

} // namespace

// Hour labels of one minute day: the marks of the kind and the closing labels.
// Each label is (slot, text); inner marks are those after the first.
static std::vector<std::pair<int, QString>> minuteDayLabels(int k, int bpd, bool day1)
{
    // The first mark has to stay the first element: hourLabels in drawMinuteAxis writes the day's
    // name in place of element 0. The closing labels are therefore appended after the marks.
    std::vector<std::pair<int, QString>> out;
    const MinuteMarks mm = minuteMarks(k);
    for (size_t i = 0; i < mm.marks.size(); ++i)
        if (mm.marks[i] <= bpd)
            out.emplace_back(mm.marks[i], QString::fromLatin1(mm.labels[i]));
    // Closing slots are partly counted back from the day's end, so a short day can push them out
    // of range: with bpd 20, bpd - 30 is -10 and the label is dropped. A fixed slot such as 881 is
    // dropped likewise when the day has fewer bars.
    auto add = [&](int slot, const char* t) {
        if (slot >= 1 && slot <= bpd)
            out.emplace_back(slot, QString::fromLatin1(t));
    };
    // Day 1 is the newest and stands at the right end of the axis, so it can carry a label for its
    // close. On the other days the next day's first mark follows directly; they get an earlier
    // label or none. Kind 10, for example, ends with \"18\" at slot bpd on day 1 and has \"17\" at
    // slot 461 on the others.
    switch (k) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
        if (day1)
            add(bpd, "15");
        break;
    case 13:
        if (day1)
            add(bpd - 30, "15");
        break;
    case 3:
        if (day1)
            add(bpd, "23");
        break;
    case 7:
        if (day1)
            add(bpd - 55, "2");
        else
            add(881, "1");
        break;
    case 8:
    case 9:
    case 12:
        if (day1)
            add(k == 9 ? 1122 : 1137, "5");
        else
            add(bpd - 120, "3");
        break;
    case 10:
        if (day1)
            add(bpd, "18");
        else
            add(461, "17");
        break;
    default:
        break;
    }
    return out;
}

// Draws the rules and labels of the minute chart in one of two ways: day by day when the whole
// period is shown (ViewStart_ <= 0), or by running slot number when a part is shown. The grid
// callback rules the chart image, and the caller must have checked that TimeImage_ exists, as
// DrawTimeAxis does.
void TRirarDraw::drawMinuteAxis(const std::function<void(int, bool)>& grid)
{
    const int k = MarketKind();
    const int days = std::clamp(MinuteDayCount_, 0, kMaxMinuteDays);
    const int bpd = std::clamp(BarsPerDay_, 0, kMinutesPerDayMax);
    if (days < 1 || bpd < 1)
        return;
    TimeImage_->Font.Name = QStringLiteral("ＭＳ ゴシック");
    TimeImage_->Font.SetSize(9);
    TimeImage_->Font.Color = ChartColors_[5];
    TimeImage_->Brush.Style = bsClear;
    // Only the slot m is clamped here; the day d must already be within the days SlotX_ holds.
    auto x = [&](int d, int m) {
        return static_cast<int>(SlotX_[static_cast<size_t>(d)][static_cast<size_t>(std::clamp(m, 0, kMaxTickSlots))]);
    };
    // Under the hour rule each day's first mark names the day ("16日", as the value grid names
    // minute rows): without it no day of a few days' chart could be told. The day names are
    // written first, so that none gives way to an hour label that would run into it.
    std::vector<std::pair<int, QString>> dayNames, hours;
    // Labels are chosen by running slot number, counted from the oldest day across kMaxMinuteDays
    // days. With twenty days of 300 bars, day 20 starts at slot 1 and day 1 at 19 * 300 + 1 =
    // 5701. Labels outside first..last are skipped, and without inner just the day name remains.
    // The texts are collected here and written later by writeHourLabels.
    auto hourLabels = [&](int d, int first, int last, bool inner) {
        const auto labels = minuteDayLabels(k, bpd, d == 1);
        const int dayFirst = (kMaxMinuteDays - d) * bpd + 1;
        for (size_t i = 0; i < labels.size(); ++i) {
            const int s = dayFirst + labels[i].first - 1;
            if (s < first || s > last || (i > 0 && !inner))
                continue;
            if (i == 0)
                dayNames.emplace_back(x(d, labels[i].first) + 2, QString::number(MinuteDays_[d].Date % 100) + u'日');
            else
                hours.emplace_back(x(d, labels[i].first) - 2, labels[i].second);
        }
    };
    auto writeHourLabels = [&] {
        for (const auto* list : {&dayNames, &hours})
            for (const auto& [lx, text] : *list)
                WriteTimeLabel(lx, 2, text);
    };
    if (ViewStart_ <= 0) {
        // With many days on the chart the hours would not fit, so a day gets its number alone:
        // from ten days on, or from five for the kinds listed, whatever bars a day has.
        const bool dayOnly = days >= 10 || (days >= 5 && (k == 3 || (k >= 6 && k <= 9) || k == 12));
        for (int d = days; d >= 1; --d) {
            if (MinuteDays_[d].isEmpty())
                continue;
            grid(x(d, 1) - 1, lateKind(k));
            if (k == 3 || k == 7 || k == 9 || k == 10)
                grid(x(d, 371), false);
            else if (k == 8 || k == 12)
                grid(x(d, 386), false);
            else if (k == 6)
                grid(x(d, 1080), false);
            if ((k >= 1 && k <= 5) || (k >= 7 && k <= 10) || k == 12 || k == 13)
                grid(x(d, lunchSlot(k)), true);
            // Day 1 has no following day whose opening rule would close it, so its last bar gets a
            // rule of its own.
            if (d == 1)
                grid(x(d, bpd), false);
            // The number stands a little inside the day, at bar 13, or at the last bar of a
            // shorter day.
            if (dayOnly)
                WriteTimeLabel(x(d, std::min(13, bpd)), 2, QString::asprintf("%2d", MinuteDays_[d].Date % 100));
            else
                hourLabels(d, 1, kMaxMinuteDays * bpd, true);
        }
        writeHourLabels();
        return;
    }
    // A view over part of the twenty days.
    const int total = bpd * kMaxMinuteDays;
    // ViewStart_ and ViewCount_ count back from the newest slot, while F and last count forward
    // from the oldest. With 300 bars a day and twenty days, total is 6000; ViewStart_ 301 and
    // ViewCount_ 900 give F = 5101 and last = 5700, a span of 600 bars.
    const int F = total - ViewCount_ + 1;
    const int last = total + 1 - ViewStart_;
    if (F <= 0 || last > total || last < F)
        return;
    const int span = last - F + 1;
    const bool late = lateKind(k);
    // The narrower the view, the more is written. For a total of 6000, hours appear up to a span
    // of 2000, or 1500 for the late kinds, which moreover show just the day names between 1001 and
    // 1500. Wider views get day numbers alone.
    const bool hourRule = span <= total / (late ? 4 : 3);
    const bool inner = !late || span <= total / 6;
    for (int s = F; s <= last; ++s) {
        int m, d;
        // SplitSlot turns the running slot into bar m of day d, so a rule is drawn when its own
        // slot lies in the view, even if the day is cut off at either side.
        SplitSlot(s, kMaxMinuteDays, m, d, 0);
        if (m == 1)
            grid(x(d, 1), late);
        if (m == lunchSlot(k) && (k <= 2 || k == 4 || k == 5 || k == 13))
            grid(x(d, m), true);
        if (m == 371 && (k == 3 || k == 6 || k == 7))
            grid(x(d, m), false);
        if (m == 386 && k == 8)
            grid(x(d, m), false);
    }
    for (int d = kMaxMinuteDays; d >= 1; --d) {
        const int dayFirst = (kMaxMinuteDays - d) * bpd + 1;
        if (MinuteDays_[d].isEmpty())
            continue;
        if (hourRule) {
            hourLabels(d, F, last, inner);
        } else {
            // A day number is written when a probe bar, 36 or 13 bars into the day, is in view. A
            // day that shows just its first few bars at the right edge thus gets no number there.
            const int probe = late ? 36 : 13;
            const int s = dayFirst + probe - 1;
            if (s >= F && s <= last)
                WriteTimeLabel(x(d, 13), 2, QString::asprintf("%2d", MinuteDays_[d].Date % 100));
        }
    }
    writeHourLabels();
}

// Writes a label unless it would touch one written before it in this paint; the return value tells
// whether it was drawn. First come, first served, so callers write the more important labels
// first. The gap applies sideways: next to a label whose right edge is 40, one starting at 43 on
// the same row is refused and one starting at 44 is written.
bool TRirarDraw::WriteTimeLabel(int x, int y, const QString& text)
{
    // Labels closer than this read as one ("1011").
    constexpr int kGap = 4;
    const TRect r = Bounds(x, y, TimeImage_->TextWidth(text), TimeImage_->TextHeight(text));
    for (const TAxisLabel& o : TimeLabels_)
        if (r.Left < o.Rect.Right + kGap && o.Rect.Left < r.Right + kGap && r.Top < o.Rect.Bottom &&
            o.Rect.Top < r.Bottom)
            return false;
    TimeImage_->TextOut(x, y, text);
    TimeLabels_.push_back({r, text});
    return true;
}

// Reads pixel positions from SlotX_, so PaintChart calls it after LayoutSlots and, for a tick
// chart, after BuildTickSlots. The vertical rules go onto the chart image before the entries are
// drawn, so the series lie on top of them.
void TRirarDraw::DrawTimeAxis()
{
    if (!TimeImage_ || !ChartImage_)
        return;
    const bool narrow = TimeImage_->Width() < 461;
    setFont(TimeImage_, narrow ? 12 : 14, ChartColors_[5]);
    TimeImage_->Brush.Style = bsClear;
    ChartImage_->Pen = TPen{ChartColors_[4], 1, psSolid, pmCopy};
    auto grid = [&](int x, bool dotted) {
        if (TimeLineVew_ != 1)
            return;
        ChartImage_->Pen.Style = dotted ? psDot : psSolid;
        line(ChartImage_, x, 0, x, ChartImage_->Height());
    };
    const int k = MarketKind();
    if (ChartMode_ == TChartMode::Tick) {
        const bool night = NightSession();
        // Picks the timetable of labels. Kinds 4, 5 and 6 have their own; 3, 7 to 10 and 12 use
        // theirs in the night session and table 2 by day, together with 2 and 11; the rest take
        // table 1.
        int row = 1;
        if (k == 4 || k == 5 || k == 6)
            row = k;
        else if (night && (k == 3 || (k >= 7 && k <= 10) || k == 12))
            row = k;
        else if (k == 2 || k == 11 || k == 3 || (k >= 7 && k <= 10) || k == 12)
            row = 2;
        std::vector<int> times;
        // Times are seconds from midnight and the end is included: 32400 to 54000 by 1800 gives
        // the thirteen half hours from 9:00 to 15:00. Times after midnight run on past 86400, and
        // the hour is folded back when written: 95400 / 3600 is 26, shown as 2:30.
        auto every = [&](int from, int to, int step) {
            for (int t = from; t <= to; t += step)
                times.push_back(t);
        };
        switch (row) {
        case 1:
            times = {32400, 34200, 36000, 37800, 39600, 45000, 46800, 48600, 50400, 52200, 54000};
            break;
        case 2:
        case 6:
            every(32400, 54000, 1800);
            break;
        case 3:
            every(59400, 84600, 1800);
            break;
        case 4:
        case 5:
            every(32400, 41400, 1800);
            every(45000, 54000, 1800);
            break;
        case 7:
            every(59400, 84600, 3600);
            times.insert(times.end(), {88200, 91800, 95400});
            break;
        case 8:
        case 9:
        case 12:
            every(59400, 84600, 3600);
            every(88200, 106200, 3600);
            break;
        case 10:
            every(59400, 68400, 1800);
            break;
        default:
            break;
        }
        int idx = 0;
        for (int t : times) {
            ++idx;
            const int x = SlotX_[1][static_cast<size_t>(FindTimeSlot(t))];
            grid(x, false);
            // Table 3 is too dense to label in full. The first time and then every second one get
            // text: 16:30, 17:00, 18:00 and so on. The rule at 17:30 has been drawn by then and
            // stays.
            if (row == 3 && idx % 2 == 1 && idx > 1)
                continue;
            const int h = (t / 3600) % 24, m = (t % 3600) / 60;
            WriteTimeLabel(x - (narrow ? 14 : 20), 0, QString::asprintf("%2d:%.2d", h, m));
        }
    } else if (ChartMode_ == TChartMode::Minute) {
        drawMinuteAxis(grid);
    } else {
        // Only the bars on the chart get labels: bars beyond the shown period have no place on the
        // axis, and their labels would pile up at its left end.
        const int from = ViewStart_ >= 1 ? ViewStart_ : 1;
        // Stops one short of DayCount_ because the loop compares a bar with the next older one at
        // j + 1, and the oldest bar has none.
        const int to = ViewStart_ >= 1 ? std::min(ViewStart_ + ViewCount_ - 1, DayCount_ - 1)
                                       : std::min(DayCount_ - 1, TickCount_ > 0 ? TickCount_ : DayCount_ - 1);
        // DayBars_ holds two sets of bars one after the other; with RightsOffAdjusted_ at 1 the
        // second set, kDayBarHalf further on, is read.
        const int half = RightsOffAdjusted_ == 1 ? kDayBarHalf : 0;
        int prevX = -1000;
        for (int j = from; j <= to && j < kDayBarHalf; ++j) {
            // A label goes to the first bar of a new year or month, found where its date differs
            // from that of the next older bar. On a day chart 20240104 after 20231229 gives
            // \"24/\" plus \"1\", so \"24/1\". Month charts show the year alone, and week charts
            // leave out even months to save room.
            const int a = DayBars_[half + j].Date, b = DayBars_[half + j + 1].Date;
            QString text;
            if (a / 10000 != b / 10000)
                text = QString::asprintf("%.2d", (a / 10000) % 100) +
                       (ChartMode_ == TChartMode::Month ? QString() : QStringLiteral("/"));
            if (ChartMode_ != TChartMode::Month && (a / 100) % 100 != (b / 100) % 100) {
                const int month = (a / 100) % 100;
                if (!(ChartMode_ == TChartMode::Week && month % 2 == 0))
                    text += QString::number(month);
            }
            if (text.isEmpty())
                continue;
            const int slot = ViewStart_ >= 1 ? j - ViewStart_ + 1 : j;
            const int x = SlotX_[1][static_cast<size_t>(slot)];
            if (x < 0)
                continue;
            grid(x, false);
            // The loop runs from the newest bar leftwards, so prevX is the label to the right. A
            // year label less than 33 pixels from it is written in the smaller font. The start
            // value of -1000 keeps the first label from counting as close.
            setFont(TimeImage_, (text.contains(QLatin1Char('/')) && std::abs(prevX - x) < 33) ? 12 : 14,
                    ChartColors_[5]);
            TimeImage_->TextOut(x + 2, 0, text);
            prevX = x;
        }
    }
    // The grid callback may have left the pen dotted; later drawing on the chart image starts from
    // a solid one.
    ChartImage_->Pen.Style = psSolid;
}

// Rules one scale value across the chart and writes its number on the scale image. The pane must
// already be selected and scaled, since the row comes from ValueToY. The chart's rule is drawn
// first and remains even when the number is left out for lack of room.
void TRirarDraw::DrawGridLabel(bool priceFormat, int64_t value, int32_t colour)
{
    const int p = (CurrentPane_ >= 1 && CurrentPane_ <= 8) ? CurrentPane_ : 8;
    const int y = ValueToY(static_cast<double>(value), CurrentMax_);
    if (MemoriLineVew_ == 1 && ChartImage_) {
        ChartImage_->Pen = TPen{ChartColors_[2], 1, psDot, pmCopy};
        ChartImage_->Brush.Style = bsClear;
        line(ChartImage_, 0, y, ChartImage_->Width(), y);
    }
    if (!ScaleImage_)
        return;
    setFont(ScaleImage_, 14, colour);
    const QString raw = priceFormat ? PriceText(value, DisplayDecimals()) : QString::number(value);
    // Padding to ten columns in the fixed-width font lines the numbers up on the right, whatever
    // their length.
    const QString text = sjisPadLeft(raw, 10);
    const int th = ScaleImage_->TextHeight(text);
    if (PaneTop_[p] < y - 8 && PaneBottom_[p] >= y + th - 8) {
        // Entries sharing a pane each label their own scale; a label that would cover one drawn
        // before (the pane's first entry comes first) is left out, as are labels closer than
        // their height in a short pane.
        const TRect r = Bounds(-1, y - 8, ScaleImage_->TextWidth(text), th);
        for (const TRect& o : ScaleLabelRects_)
            if (r.Top < o.Bottom && o.Top < r.Bottom && r.Left < o.Right && o.Left < r.Right)
                return;
        ScaleLabelRects_.push_back(r);
        ScaleImage_->Brush.Style = bsSolid;
        ScaleImage_->Brush.Color = ChartColors_[0];
        ScaleImage_->TextOut(-1, y - 8, text);
        if (MemoriLineVew_ == 1) {
            ScaleImage_->Pen = TPen{ChartColors_[2], 1, psDot, pmCopy};
            ScaleImage_->Brush.Style = bsClear;
            // The scale's dotted rule stops before the digits, at ten pixels for each column of
            // the unpadded number: a five-digit value leaves the last 50 pixels free.
            line(ScaleImage_, 0, y, ScaleImage_->Width() - 10 * sjisLength(raw), y);
        }
    }
}

// Labels the multiples of GridStep within the current scale. An empty, reversed or non-finite
// range is turned away first, as it gives no usable step.
void TRirarDraw::DrawAxisLabels(int32_t colour, bool priceFormat)
{
    if (!std::isfinite(CurrentMin_) || !std::isfinite(CurrentMax_) || CurrentMax_ <= CurrentMin_)
        return;
    const int64_t step = GridStep(CurrentMin_, CurrentMax_);
    int64_t v;
    // Integer division cuts towards zero, so the two signs need their own form. With step 10, a
    // minimum of 103 gives (103 + 9) / 10 = 11 and starts at 110, while -25 gives (-25 - 9) / 10 =
    // -3 and starts at -30, below the minimum. The pane clip and the room test in DrawGridLabel
    // deal with a value off the pane.
    if (CurrentMin_ < 0)
        v = ((RoundI64(CurrentMin_) - (step - 1)) / step) * step;
    else
        v = ((RoundI64(CurrentMin_) + step - 1) / step) * step;
    QString prev;
    int guard = 0;
    // The guard bounds the work to 1000 steps when the range is huge compared with the step. Where
    // the shown decimals are fewer than the step needs, neighbouring values read alike, and just
    // the first of them is labelled.
    for (; v <= CurrentMax_ && guard < 1000; v += step, ++guard) {
        if (priceFormat) {
            const QString t = PriceText(v, DisplayDecimals());
            if (t == prev)
                continue;
            prev = t;
        }
        DrawGridLabel(priceFormat, v, colour);
    }
}

void TRirarDraw::DrawCircle(TCanvas* image, int x, int y, bool filled, int32_t colour, int r)
{
    if (!image)
        return;
    image->Pen = TPen{colour, 1, psSolid, pmCopy};
    image->Brush.Color = colour;
    image->Brush.Style = filled ? bsSolid : bsClear;
    image->Ellipse(x - r, y - r, x + r, y + r);
}

// Colours -1 and -2 select the two greys as read back from the image. A line drawn in one of them
// can be found again by TraceBandEdge; other numbers go through LineColor.
static int32_t plotterColour(const TRirarDraw& e, int colour)
{
    if (colour == -1)
        return e.ProbeColors()[1];
    if (colour == -2)
        return e.ProbeColors()[2];
    return e.LineColor(colour);
}

// Scales the current pane to max..min and gives the plotter's colour, with the pane's axis
// labels in it when the entry shows its own scale.
static int32_t scalePlot(TRirarDraw& e, double max, double min, int colour, int scaleFlag, bool priceFormat)
{
    // The order matters: the range is stored first, SelectChartPane then fixes the pane's rows,
    // and SetPaneScale and the labels work from both. The chart stays clipped to the pane, so the
    // plotter must call ClipToClient at its end. Labels need a colour of 1 or more and an even
    // scaleFlag; the probe colours therefore bring none.
    EngineState(e).CurrentMin() = min;
    EngineState(e).CurrentMax() = max;
    e.SelectChartPane(e.CurrentPane());
    e.SetPaneScale();
    const int32_t c = plotterColour(e, colour);
    if (colour >= 1 && scaleFlag % 2 == 0)
        e.DrawAxisLabels(c, priceFormat);
    return c;
}

// Scales the pane and strokes values[last] down to values[first] as one line. A bound of 0 means
// there is nothing to plot and has to be tested before the clamp, which would turn it into bar 1.
void TRirarDraw::PlotLineSeries(const double* values, bool liftAtSplit, bool priceFormat, int colour, int scaleFlag,
                                int first, int last, double max, double min)
{
    if (last == 0 || first == 0 || !ChartImage_ || !values)
        return;
    first = std::clamp(first, 1, kMaxChartBars);
    last = std::clamp(last, 1, kMaxChartBars);
    const int32_t c = scalePlot(*this, max, min, colour, scaleFlag, priceFormat);
    ChartImage_->Brush = TBrush{ChartColors_[0], bsSolid};
    StrokeSeries(values, liftAtSplit, c, first, last);
    ClipToClient(ChartImage_);
}

// Gives the bars' pixel column groups and split bars, shared by the series of one paint. The
// stored set is reused while paint, layout and bar count are unchanged. Outside a paint it is
// rebuilt in a per-thread object, so that reference holds good until the next such call on the
// same thread.
const TRirarDraw::TStrokeColumns& TRirarDraw::strokeColumns()
{
    const int n = std::clamp(BarCount_, 0, kMaxChartBars);
    TStrokeColumns* c = &StrokeColumns_;
    if (BarColumnsValid_ && c->Paint == PaintSerial_ && c->Layout == LayoutStamp_ && c->Count == n)
        return *c;
    // Outside a paint the bars may change between calls: made anew each time.
    thread_local TStrokeColumns fresh;
    if (!BarColumnsValid_)
        c = &fresh;
    c->Paint = PaintSerial_;
    c->Layout = LayoutStamp_;
    c->Count = n;
    columnStarts(BarCentre_.data(), n, c->Starts);
    c->Splits.clear();
    const bool fromColumns = BarColumnsValid_ && BarColumns_.count >= n;
    // A factor of 100000 means no split. The walk goes downwards, so Splits is in descending
    // order, which both the binary searches in StrokeSeries and mergeColumns depend on.
    for (int k = n; k >= 1; --k)
        if ((fromColumns ? BarColumns_.splitFactor[size_t(k)] : ChartBars_[k].SplitFactor) != 100000)
            c->Splits.push_back(k);
    return *c;
}

// Strokes a series on a pane that is already selected and scaled, with values held to lo..hi. A
// canvas that merges columns gets the whole series as runs; another gets one stroke per bar. Both
// ways stop at the first bar, counted down from last, whose key is out of range, and both must
// leave the same pixels and pen position.
void TRirarDraw::StrokeSeries(const double* values, bool liftAtSplit, int32_t c, int first, int last, double lo,
                              double hi)
{
    if (last == 0 || first == 0 || !ChartImage_ || !values)
        return;
    first = std::clamp(first, 1, kMaxChartBars);
    last = std::clamp(last, 1, kMaxChartBars);
    ChartImage_->Pen = TPen{c, 1, psSolid, pmCopy};
    if (ChartImage_->MergesColumns()) {
        // Bars sharing a pixel column become one run: the canvas draws the same pixels as a
        // stroke per bar would, in one pass per series.
        int from = first; // the oldest bar drawn: the walk stops at the first key out of range
        // If the key of last itself is out of range, from becomes last + 1. The range is then
        // empty, no run is made, and just the pen is moved at the end.
        if (!EveryKeyInDrawRange()) {
            int k = last;
            while (k >= first && KeyInDrawRange(ChartBars_[k].Key))
                --k;
            from = k + 1;
        }
        thread_local std::vector<int> ys;
        // Grown once to the full chart size, since the rows are stored under the bars' own
        // indices, from..last.
        if (ys.size() < size_t(last) + 1)
            ys.resize(size_t(kMaxChartBars) + 1);
        const size_t p = size_t(CurrentPane_ >= 1 && CurrentPane_ <= kPaneKinds ? CurrentPane_ : kPaneKinds);
        const TPaneScale scale{CurrentMax_, PanePixelsPerUnit_[p], PaneTop_[p], PaneBottom_[p], PaneReverse_[p], lo,
                               hi};
        thread_local std::vector<TColumnRun> runs;
        runs.clear();
        const TStrokeColumns& columns = strokeColumns();
        // Points where the pen is lifted (a split), oldest first (the drawing order).
        std::span<const int> lifts;
        if (liftAtSplit) {
            const auto& f = columns.Splits;
            // Both searches use std::greater because Splits descends. With Splits {90, 60, 20},
            // last 80 and from 30, the first search stops at 60 and the second at 20, which leaves
            // {60}: the splits within from..last.
            const auto a = std::lower_bound(f.begin(), f.end(), last, std::greater<int>());
            const auto b = std::upper_bound(a, f.end(), from, std::greater<int>());
            lifts = std::span<const int>(f.data() + (a - f.begin()), size_t(b - a));
        }
        // The column groups cover the chart's own bars, 1 to Count. A series reaching beyond them,
        // into bars stored after the chart's, has no groups or collected splits there, so its
        // rows, splits and runs are worked out directly.
        if (last <= columns.Count) {
            foldColumns(values, BarCentre_.data(), columns.Starts, from, last, lifts, scale, ys.data(), runs);
        } else {
            scale.rows(values, from, last, ys.data());
            thread_local std::vector<int> splits;
            splits.clear();
            if (liftAtSplit)
                for (int k = last; k >= from; --k)
                    if (ChartBars_[k].SplitFactor != 100000)
                        splits.push_back(k);
            mergeColumns(BarCentre_.data(), ys.data(), from, last, splits, runs);
        }
        ChartImage_->ColumnPolyline(runs);
        // Leaves the pen where strokes per bar would have left it: on the last point drawn, or on
        // the point of last when there were no runs.
        ChartImage_->MoveTo(runs.empty() ? BarCentre_[last] : runs.back().x,
                            runs.empty() ? ValueToY(std::clamp(values[last], lo, hi), CurrentMax_) : runs.back().last);
        return;
    }
    ChartImage_->MoveTo(BarCentre_[last], ValueToY(std::clamp(values[last], lo, hi), CurrentMax_));
    for (int k = last; k >= first; --k) {
        if (!KeyInDrawRange(ChartBars_[k].Key))
            break;
        const int y = ValueToY(std::clamp(values[k], lo, hi), CurrentMax_);
        // At a split the pen is lifted onto the point, so no line joins the values before and
        // after the split.
        if (liftAtSplit && ChartBars_[k].SplitFactor != 100000)
            ChartImage_->MoveTo(BarCentre_[k], y);
        else
            ChartImage_->LineTo(BarCentre_[k], y);
        ChartImage_->LineTo(BarCentre_[k], y);
    }
}

// A series of one bar would be a line of no length and leave nothing to see, so it is drawn as a
// short mark. Longer series go to PlotLineSeries, with labels in price format.
void TRirarDraw::PlotLineSeriesMark(const double* values, bool liftAtSplit, int markHalfWidth, int colour,
                                    int scaleFlag, int first, int last, double max, double min)
{
    if (first != 0 && first == last && ChartImage_ && values) {
        const int32_t c = scalePlot(*this, max, min, colour, scaleFlag, true);
        StrokeSeriesMark(values, liftAtSplit, markHalfWidth, c, first, last);
        ClipToClient(ChartImage_);
        return;
    }
    PlotLineSeries(values, liftAtSplit, true, colour, scaleFlag, first, last, max, min);
}

void TRirarDraw::StrokeSeriesMark(const double* values, bool liftAtSplit, int markHalfWidth, int32_t c, int first,
                                  int last)
{
    if (first == 0 || first != last || !ChartImage_ || !values) {
        StrokeSeries(values, liftAtSplit, c, first, last);
        return;
    }
    const int x = BarCentre_[std::clamp(first, 1, kMaxChartBars)];
    const int y = ValueToY(values[first], CurrentMax_);
    // A half width of 0 or less gives one pixel. Otherwise the line runs one further to make up
    // for the end pixel it leaves out: at x 50 with half width 2 it goes from 48 to 53 and sets 48
    // to 52.
    if (markHalfWidth <= 0) {
        ChartImage_->SetPixel(x, y, c);
    } else {
        ChartImage_->Pen = TPen{c, 1, psSolid, pmCopy};
        line(ChartImage_, x - markHalfWidth, y, x + markHalfWidth + 1, y);
    }
}

int32_t TRirarDraw::PlotterColour(int colour) const { return plotterColour(*this, colour); }

void TRirarDraw::PlotHistogram(const double* values, int last, int colour, int scaleFlag, int first, double max,
                               double min)
{
    if (last < first || !ChartImage_ || !values)
        return;
    first = std::clamp(first, 1, kMaxChartBars);
    last = std::clamp(last, 1, kMaxChartBars);
    const int32_t c = scalePlot(*this, max, min, colour, scaleFlag, true);
    const int y0 = ValueToY(0, CurrentMax_);
    // Each bar sets the pixels strictly between the zero line and its value; bars sharing a
    // pixel column give one run above and one below the zero line.
    thread_local std::vector<TPixelRun> runs;
    runs.clear();
    // Starting with top and bottom on the zero row makes the first flush add nothing, so column 0
    // needs no special case.
    int x = 0, top = y0, bottom = y0; // the column's furthest values above and below zero
    const auto flush = [&] {
        if (top < y0 - 1)
            runs.push_back({x, top + 1, y0 - 1});
        if (bottom > y0 + 1)
            runs.push_back({x, y0 + 1, bottom - 1});
    };
    const bool allKeys = EveryKeyInDrawRange();
    for (int k = last; k >= first; --k) {
        if (!allKeys && !KeyInDrawRange(ChartBars_[k].Key))
            break;
        const double v = values[k];
        // An empty, zero or non-finite value is passed over without ending the column, whereas a
        // key out of range ends the series.
        if (v == kEmptyValue || v == 0 || !std::isfinite(v))
            continue;
        const int y1 = ValueToY(v, CurrentMax_);
        if (BarCentre_[k] != x) {
            flush();
            x = BarCentre_[k];
            top = bottom = y0;
        }
        top = std::min(top, y1);
        bottom = std::max(bottom, y1);
    }
    flush();
    ChartImage_->PixelRuns(runs, c);
    ClipToClient(ChartImage_);
}

// Takes the legends of all panes back to their first slot. PaintChart calls it for each paint, as
// the stored boxes describe text that the new backgrounds wipe out.
void TRirarDraw::ClearPaneLegends()
{
    LegendSlot_.fill(0);
    for (auto& r : LegendX_)
        r.fill(0);
    for (auto& r : LegendEnd_)
        r.fill(0);
    for (auto& r : LegendUsed)
        r.fill(false);
}

// Writes a legend at the right edge of the pane, one slot of 10 pixels below the previous one.
// Without selectPane the caller must have selected the pane, because PaneTop_ is read here.
void TRirarDraw::DrawTextLegend(int groupSize, int indexInGroup, bool selectPane, int colour, const QString& text)
{
    if (!ChartImage_ || !ShowLatestValues_)
        return;
    const int p = (CurrentPane_ >= 1 && CurrentPane_ <= 8) ? CurrentPane_ : 8;
    if (selectPane)
        SelectChartPane(CurrentPane_);
    ChartImage_->Brush = TBrush{ChartColors_[0], bsSolid};
    setFont(ChartImage_, 12, LineColor(colour));
    const int th = ChartImage_->TextHeight(text.isEmpty() ? QStringLiteral("0") : text);
    const int uw = ChartImage_->TextWidth(QStringLiteral("_"));
    int s = LegendSlot_[static_cast<size_t>(p)];
    // A legend is written with a trailing \"_\", which starts at its LegendEnd_. The next legend
    // wipes that cell, so the sign stays on the latest one alone.
    if (s != 0) {
        const int y = PaneTop_[p] + 10 * s - 6;
        ChartImage_->FillRect(Rect(LegendEnd_[p][s], y - 1, LegendEnd_[p][s] + uw, y + th + 1));
    }
    s += 1;
    // Wraps to slot 1 when the rest of the group would not fit, which keeps a group together. For
    // the first of three (index 1), slot s + 2 must still exist.
    if (s + groupSize - indexInGroup > kLegendSlots)
        s = 1;
    const int y = PaneTop_[p] + 10 * s - 6;
    // After a wrap the slot may hold an older, wider text, so its stored box is cleared before the
    // new box replaces it.
    if (LegendUsed[p][s])
        ChartImage_->FillRect(Rect(LegendX_[p][s], y, LegendEnd_[p][s], y + th));
    const int tw = ChartImage_->TextWidth(text);
    const int W = ChartImage_->Width();
    LegendX_[p][s] = W - tw - 6;
    LegendEnd_[p][s] = LegendX_[p][s] + tw + 1;
    LegendUsed[p][s] = true;
    ChartImage_->FillRect(Rect(LegendX_[p][s], y, LegendEnd_[p][s], y + th));
    ChartImage_->TextOut(W - tw - 5, y - 1, text + QStringLiteral("_"));
    LegendSlot_[static_cast<size_t>(p)] = static_cast<uint8_t>(s);
    if (selectPane)
        ClipToClient(ChartImage_);
}

// With decimals other than 0 the text comes from realValue, otherwise from intValue; the other
// argument is ignored. An empty value returns before DrawTextLegend and so uses up no slot.
void TRirarDraw::DrawValueLegend(int groupSize, int indexInGroup, bool priceFormat, bool selectPane, int colour,
                                 int decimals, double realValue, int32_t intValue)
{
    if (!ShowLatestValues_)
        return;
    QString text;
    if (decimals != 0) {
        if (realValue == kEmptyValue || !std::isfinite(realValue))
            return;
        double v = realValue;
        // Undoes the implied decimals of a price: with PriceDecimals() at 1, 12345 becomes 1234.5.
        if (priceFormat)
            for (int i = 0; i < PriceDecimals(); ++i)
                v /= 10.0;
        text = sjisCut(QString::asprintf("%11.*f", decimals, v).trimmed(), 30);
    } else {
        if (intValue == kEmpty)
            return;
        text = priceFormat ? PriceText(intValue, 0) : QString::number(intValue);
    }
    DrawTextLegend(groupSize, indexInGroup, selectPane, colour, text);
}

// Sets up one sample per four pixels of width for both edges, counting a started group as a whole:
// 801 pixels give 201 columns, at x 0, 4, ..., 800. Rows start as kEmpty, which HatchBand skips.
// This has to run before TraceBandEdge, which does nothing on empty buffers.
void TRirarDraw::AllocBandBuffers()
{
    const int w = ChartImage_ ? ChartImage_->Width() : ChartImageWidth_;
    BandColumns = std::clamp(w / 4 + (w % 4 ? 1 : 0), 0, kBandColumnsMax);
    BandEdgeA_.assign(static_cast<size_t>(BandColumns), {0, kEmpty});
    BandEdgeB_.assign(static_cast<size_t>(BandColumns), {0, kEmpty});
    for (int i = 0; i < BandColumns; ++i)
        BandEdgeA_[static_cast<size_t>(i)].x = BandEdgeB_[static_cast<size_t>(i)].x = 4 * i;
}

void TRirarDraw::FreeBandBuffers()
{
    BandEdgeA_.clear();
    BandEdgeB_.clear();
}

// Finds a band's edge by reading back the line drawn for it, so that line must already be on the
// image in the matching probe colour. The walk starts at the first sample at or right of x with
// the given row, then follows the line from sample to sample up to lastX.
void TRirarDraw::TraceBandEdge(int edge, int x, int y, int lastX)
{
    auto& buf = edge == 1 ? BandEdgeA_ : BandEdgeB_;
    if (!ChartImage_ || buf.empty())
        return;
    const TColor probe = edge == 1 ? ProbeColors_[1] : ProbeColors_[2];
    const int p = (CurrentPane_ >= 1 && CurrentPane_ <= 8) ? CurrentPane_ : 8;
    const int T = PaneTop_[p], B = PaneBottom_[p];
    size_t i = 0;
    while (i < buf.size() && buf[i].x < x)
        ++i;
    if (i >= buf.size() || buf[i].x + 4 > lastX)
        return;
    int cy = std::clamp(y, T, B);
    buf[i].y = cy;
    const TPixelReader pixel = ChartImage_->PixelReader(); // the image is only read here
    for (++i; i < buf.size() && buf[i].x < lastX; ++i) {
        const int cx = buf[i].x;
        int found = kEmpty;
        const int start = std::clamp(cy, T, B);
        if (pixel(cx, start) == probe)
            found = start;
        // Looks outwards from the previous row, one row up and one down at a time, so the nearest
        // pixel of the line is taken and the upper one wins a tie.
        for (int d = 1; found == kEmpty && (start - d >= T || start + d <= B); ++d) {
            if (start - d >= T && pixel(cx, start - d) == probe)
                found = start - d;
            else if (start + d <= B && pixel(cx, start + d) == probe)
                found = start + d;
        }
        // The line is not in this column, so it may have left the pane. The next columns to the
        // right are searched for it along the pane's edges, to tell which side it is on; the
        // sample is then held to that edge, the bottom being tested first.
        if (found == kEmpty) {
            for (int px = cx + 1; px <= lastX && found == kEmpty; ++px) {
                const bool top = pixel(px, T) == probe || pixel(px, T + 1) == probe;
                const bool bottom = pixel(px, B) == probe || pixel(px, B - 1) == probe;
                if (bottom)
                    found = B;
                else if (top)
                    found = T;
            }
        }
        buf[i].y = found;
        // After a miss the last known row is kept as the start of the next search.
        if (found != kEmpty)
            cy = found;
    }
}

// Fills the space between the two traced edges with dots, from the last sample at or left of x
// onwards. Both edges must have been traced first; a sample with either one missing is skipped.
void TRirarDraw::HatchBand(int x, int32_t colourA, int mode, int32_t colourB)
{
    if (!ChartImage_ || BandEdgeA_.empty() || BandEdgeB_.empty())
        return;
    size_t i = 0;
    while (i + 1 < BandEdgeA_.size() && BandEdgeA_[i + 1].x <= x)
        ++i;
    // The dots of colour A and of colour B; each band column is one colour, so the two sets
    // share no pixel and are written in one call each.
    thread_local std::vector<TPixelRun> dots[2];
    dots[0].clear();
    dots[1].clear();
    int phase = 0;
    for (; i < BandEdgeA_.size() && i < BandEdgeB_.size(); ++i) {
        const int ya = BandEdgeA_[i].y, yb = BandEdgeB_[i].y;
        if (ya == kEmpty || yb == kEmpty)
            continue;
        // Rows grow downwards, so yb < ya means edge B is the upper one. Mode 1 uses colour B
        // there and colour A elsewhere, mode 2 the reverse, and other modes colour A throughout.
        const bool b = (mode == 1 && yb < ya) || (mode == 2 && !(yb < ya));
        // Just the rows strictly between the edges are dotted, which keeps the edge lines intact.
        // Every fourth row is set and the phase moves by two after a drawn column, so one has rows
        // 4, 8, 12 and the next 6, 10, 14: a staggered pattern.
        for (int y = std::min(ya, yb) + 1; y < std::max(ya, yb); ++y)
            if (y % 4 == phase)
                dots[b].push_back({BandEdgeA_[i].x, y, y});
        phase = phase == 0 ? 2 : 0;
    }
    ChartImage_->PixelRuns(dots[0], colourA);
    ChartImage_->PixelRuns(dots[1], colourB);
}

void TRirarDraw::RedrawMeasureLines()
{
    if (!DrawMeasureLine)
        return;
    for (int k = 1; k <= MeasureCount_ - 1; ++k)
        DrawMeasureLine(k);
    // The newest measure line is left out while both drag flags are set; the earlier ones are
    // drawn regardless.
    if (MeasureCount_ >= 1 && !(MeasureDragFlags[0] && MeasureDragFlags[1]))
        DrawMeasureLine(MeasureCount_);
}

// Tells whether stored results may be used, which is so during a paint alone. The first call in a
// paint compares the bars with the copy taken earlier and empties the store if they differ. It
// returns true even then, as the emptied store can be filled anew.
bool TRirarDraw::KeptResultsValid()
{
    if (!KeepingResults)
        return false;
    if (!KeptBarsChecked) {
        KeptBarsChecked = true;
        // The chart's bars and the second series stored after them.
        const int n = std::clamp(BarCount_ + SecondSeriesCount, 0, kMaxChartBars);
        // The sizes are compared before memcmp so that it stays within the copy. BarCount_ is
        // checked on its own because the same total could be divided differently between the
        // chart's bars and the second series.
        const bool same =
            KeptBarCount == BarCount_ && KeptBars.size() == size_t(n) &&
            std::memcmp(static_cast<const void*>(KeptBars.data()), &ChartBars_[1], size_t(n) * sizeof(TChartBar)) == 0;
        if (!same) {
            KeptResults_.clear();
            KeptBars.assign(&ChartBars_[1], &ChartBars_[1] + n);
            KeptBarCount = BarCount_;
        }
    }
    return true;
}

// Runs one whole paint: clean images and backgrounds, slot layout and time axis, bar data, a
// pre-pass and a main pass over the entries, then the objects on top. Later stages read what
// earlier ones set. A failure to prepare the bars ends the paint with backgrounds and axis drawn;
// the guards put the state back on any way out.
void TRirarDraw::PaintChart(int colorScheme)
{
    Busy_ = true;
    ColorScheme = colorScheme;
    struct BusyGuard {
        bool& b;
        ~BusyGuard() { b = false; }
    } guard{Busy_};
    InstallTechDrawers();
    if (ChartImage_) {
        ChartImageWidth_ = ChartImage_->Width();
        ChartImageHeight_ = ChartImage_->Height();
    }
    if (ChartMode_ == TChartMode::Tick)
        BuildTickSlots();
    ClearImages();
    ScaleLabelRects_.clear();
    PeakLabelRects_.clear();
    TimeLabels_.clear();
    ClearPaneLegends();
    PaneMax_.fill(kEmptyValue);
    ProbeGreyColours();
    PaintPaneBackgrounds();
    if (ChartMode_ == TChartMode::Tick || ChartMode_ == TChartMode::Minute)
        SetBarInterval();
    LayoutSlots(ChartImageWidth_);
    DrawTimeAxis();
    InfoSeriesCount_ = 0;
    // Marks the bar columns invalid at the end of the paint, early returns and exceptions
    // included: the bars may change afterwards, and strokeColumns would go on trusting the stored
    // copy.
    struct ColumnsGuard {
        TRirarDraw& e;
        ~ColumnsGuard()
        {
            EngineState(e).BarColumnsValid() = false;
            e.KeepingResults = false;
            // Results no entry of this paint asked for are let go.
            std::erase_if(EngineState(e).KeptResults(),
                          [&](const TKeptResult& r) { return r.Paint != e.PaintSerial(); });
        }
    } columnsGuard{*this};
    // The new serial makes strokeColumns rebuild for this paint, and it is the stamp by which the
    // guard above tells used results from stale ones.
    ++PaintSerial_;
    KeptBarsChecked = false;
    SecondSeriesCount = 0;
    KeepingResults = true;
    BarColumnsValid_ = false;
    if (!PrepareBars())
        return;
    // Built after PrepareBars has set up the bars, and marked valid once complete, since
    // strokeColumns takes the split factors from here.
    BarColumns_.build(calcBars(&ChartBars_[1], std::clamp(BarCount_, 0, kMaxChartBars)));
    BarColumnsValid_ = true;
    HasSecondSeries = false;
    for (int k = 1; k <= std::clamp(TechCount_, 0, kMaxTech); ++k) {
        const TechRow* row = FindTechRow(IndicatorId(TechList_[k].TechCode, ChartMode_));
        if (row && row->secondSeries) {
            HasSecondSeries = true;
            break;
        }
    }
    int secondCount = 0;
    if (HasSecondSeries && !PrepareSecondSeries(secondCount, BarCount_))
        return;
    SecondSeriesCount = secondCount;
    const int savedDayCount = DayCount_;
    // A partial view may change DayCount_ for the length of the paint; the saved count is put back
    // on leaving.
    struct DayGuard {
        TRirarDraw& e;
        int saved;
        bool on;
        ~DayGuard()
        {
            if (on)
                EngineState(e).DayCount() = saved;
        }
    } dayGuard{*this, savedDayCount, ViewStart_ > 0};
    if (ViewStart_ > 0 && IsDailyType(ChartMode_))
        CalcBarRange();
    AutoColorIndex_ = 0;
    int priceEntry = 0;
    std::array<TCommonPair, 9> pairs{};
    // The common-scale pair an entry asks for, or none.
    auto pairOf = [&](const TechRow* row, const TTechEntry& t) -> TCommonPair* {
        return row && row->sharesScale(t.Params) ? &pairs[row->commonScale.pair] : nullptr;
    };
    const int n = std::clamp(TechCount_, 0, kMaxTech);
    auto callGuarded = [&](const TTechEntry& t, TTechCall& call) {
        TTechDrawer d = GetTechDrawer(call.Code);
        if (!d)
            return;
        try {
            d(*this, call);
        } catch (...) {
            // A failing drawer costs only its own entry.
            if (TraceLog_)
                TraceLog_(QStringLiteral("Exception! Technical [%1]").arg(t.TechCode));
            // The drawer may have thrown with its pane still clipped, which would cut off what the
            // following entries draw.
            if (ChartImage_)
                ChartImage_->ClearClipRect();
        }
    };
    // Common-scale pre-pass.
    for (int k = 1; k <= n; ++k) {
        const TTechEntry& t = TechList_[k];
        const int code = IndicatorId(t.TechCode, ChartMode_);
        const TechRow* row = FindTechRow(code);
        TCommonPair* pair = pairOf(row, t);
        if ((!pair && !(row && row->secondSeries)) || t.Pane < 1 || t.Pane > 8)
            continue;
        TTechCall call;
        call.Pane = t.Pane;
        call.ScaleFlag = t.ScaleFlag;
        call.StoredCode = t.TechCode;
        call.Code = code;
        call.P = t.Params;
        call.Pair = pair;
        call.PrePass = 1;
        call.SecondCount = secondCount;
        callGuarded(t, call);
    }
    // Main pass.
    for (int k = 1; k <= n; ++k) {
        const TTechEntry& t = TechList_[k];
        TTechCall call;
        // A colour of 0 is replaced by the next automatic one. This happens before the entry is
        // checked, so an entry that is refused further down still uses up its colours and does not
        // shift those of later entries.
        for (int i = 1; i <= 5; ++i)
            call.C[static_cast<size_t>(i)] =
                t.Colors[static_cast<size_t>(i)] != 0 ? t.Colors[static_cast<size_t>(i)] : NextAutoColor();
        CurrentTech_.Code = t.TechCode;
        CurrentTech_.Params = t.Params;
        const int code = IndicatorId(t.TechCode, ChartMode_);
        const TechRow* row = FindTechRow(code);
        // A code unknown to the table and above TechCodeCount is offered to the outside drawer
        // first. If that declines or throws, the entry goes on to the ordinary check below.
        if (!FindTechRow(t.TechCode) && ExtraDrawer_ && t.Pane >= 1 && t.Pane <= 8 && t.TechCode > TechCodeCount) {
            call.Pane = t.Pane;
            call.ScaleFlag = t.ScaleFlag;
            call.StoredCode = call.Code = t.TechCode;
            call.P = t.Params;
            bool taken = false;
            try {
                taken = ExtraDrawer_(call);
            } catch (...) {
                taken = false;
            }
            if (taken)
                continue;
        }
        if (!row || t.Pane < 1 || t.Pane > 8) {
            // An entry no drawer or pane can take is reported, not drawn somewhere else.
            if (TraceLog_)
                TraceLog_(QStringLiteral("Exception! Technical [%1]").arg(t.TechCode));
            continue;
        }
        const int pane = t.Pane;
        // Cleared for every entry, so that a reversed scale set for an earlier entry in the same
        // pane does not carry over.
        PaneReverse_[static_cast<size_t>(pane)] = false;
        PanePriceScale_[static_cast<size_t>(pane)] = row->priceScale;
        call.Pane = t.Pane;
        call.ScaleFlag = t.ScaleFlag;
        call.StoredCode = t.TechCode;
        call.Code = code;
        call.P = t.Params;
        call.Pair = pairOf(row, t);
        call.SecondCount = secondCount;
        callGuarded(t, call);
        if (code == 1)
            priceEntry = k;
    }
    // Reference lines go into the pane of the last entry with code 1. They come after the main
    // pass because that pane and its drawing must be known by then; with no such entry they fall
    // back to pane 1 if the matching switch is on.
    if (ChartMode_ == TChartMode::Tick || (ChartMode_ == TChartMode::Minute && ShowMinuteVwap)) {
        if (priceEntry != 0)
            DrawReferenceLines(TechList_[priceEntry].Pane);
        else if ((ChartMode_ == TChartMode::Tick && ShowTickVwap_) ||
                 (ChartMode_ == TChartMode::Minute && ShowMinuteVwap))
            DrawReferenceLines(1);
    }
    if (PostPass)
        PostPass();
    // User objects and measure lines are drawn last so that they lie over the series, and the
    // repaint is requested once the images are complete.
    RedrawUserObjects();
    RedrawMeasureLines();
    if (RepaintRequest_)
        RepaintRequest_();
}

} // namespace qv
