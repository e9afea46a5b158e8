/*
 * Shows a strip of closing prices under the chart, with a movable window marking the bars on view,
 * and zooms the main chart by wheel, drag or key. The range on view lives in the engine: Range()
 * copies it out, the slider helpers alter the copy, and the copy goes back through Prepare()
 * before anything is painted. Window holds the matching pixel state, which drawing, hit testing
 * and dragging share. A drag or key passes through ZoomMainChart and RedrawChartAfterZoom, then
 * MoveSlider repaints the strip. The closes and dates behind the strip are cached by loadData, so
 * they must be loaded before a repaint can show them.
 */
#include "chartscreens/ui/ChartSliderView.h"

#include "chartscreens/engine/ValueGrid.h"

#include "chart/model/RirarDraw.h"
#include "chart/paint/UserObjects.h"
#include "chartscreens/ui/ChartMouse.h"
#include "chartscreens/ui/ChartView.h"
#include "core/vocabulary/ChartMode.h"
#include "core/settings/RegInfo.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Image.h"
#include "platform/forms/Timer.h"
#include "platform/text/Format.h"
#include "platform/grid/StringGrid.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr int kStripHeight = 34;
constexpr int kLabelHeight = 14;
// Colours hold blue in the high byte and red in the low one: 16764057 is 0xFFCC99, a light blue
// with red 0x99, and 0xFF0000 further down is pure blue.
constexpr TColor kWindowBlue = 16764057;
constexpr TColor kGrey = 6710886;

} // namespace

// The view is the QObject parent, so this object goes when the view does. The filters serve two
// separate needs: Image1 supplies the wheel for zooming, DrawPanel the resizes that call for a new
// layout.
TChartSliderView::TChartSliderView(TChartView& view, TMainFrameLink& frame)
    : QObject(&view), view_(view), frame_(frame), e_(view.Engine())
{
    QWidget* panel = view_.Page.SliderPanel;
    Strip = new QLabel(panel);
    Strip->setObjectName(QStringLiteral("ImageBar1"));
    Strip->setGeometry(0, 0, 400, 40);
    Strip->show();
    frame_.AttachPeriodSliderImage(Strip);
    Labels = new TImage(panel);
    Labels->setObjectName(QStringLiteral("SliderLabels"));
    DateBox = new TImage(panel);
    DateBox->setObjectName(QStringLiteral("SliderDateBox"));
    panel->setFixedHeight(kStripHeight + kLabelHeight);
    view_.Image1->installEventFilter(this);
    view_.DrawPanel->installEventFilter(this);
}

// Takes a fresh copy of the engine's state at each call. Changing the result moves nothing on the
// chart until it is handed back through ZoomMainChart or StoreRange.
TShownRange TChartSliderView::Range() const
{
    TShownRange r;
    r.ChartMode = e_.ChartMode();
    r.ShowStart = e_.ViewStart();
    r.ShowExtent = e_.ViewCount();
    r.PeriodChoice = e_.IntervalKind();
    // Daily type charts take this count from TickCount(), the others from BarCount().
    r.PeriodBars = IsDailyType(e_.ChartMode()) ? e_.TickCount() : e_.BarCount();
    r.DayBarCount = e_.DayCount();
    r.BarsPerDay = e_.BarsPerDay();
    r.MinuteDays = std::clamp(RegInfo.Chart.RecvDays, 1, 20);
    return r;
}

void TChartSliderView::AddRange(TChartChange& change, const TShownRange& r)
{
    change.RangeShown(r.ShowStart, r.ShowExtent);
}

// Puts the range into the engine without painting; ZoomMainChart falls back on it when a redraw is
// refused.
void TChartSliderView::StoreRange(const TShownRange& r)
{
    TChartChange change;
    AddRange(change, r);
    e_.Prepare(change);
}

// The strip's slot count depends on the chart kind and not on how much data has arrived: 500 for
// daily types, otherwise twenty days of bars, so 60 bars a day give 1200 slots. It is 0 while
// BarsPerDay() is 0, which callers must expect.
int TChartSliderView::totalSlots() const { return IsDailyType(e_.ChartMode()) ? 500 : 20 * e_.BarsPerDay(); }

// Splits the panel into the strip with its labels on the left and the date box on the right. The
// box is as wide as the chart's right margin plus Image3, so the strip ends where the margin
// begins. With an 800 pixel image, a 10 percent margin, a 60 pixel Image3 and a panel no wider
// than 860, the box gets 80 + 60 = 140 and the strip 720.
void TChartSliderView::Layout()
{
    QWidget* panel = view_.Page.SliderPanel;
    const int imageWidth = view_.Image1->width();
    const int boxWidth =
        int(std::trunc(imageWidth * RightMarginTable[std::clamp(e_.RightMarginKind(), 0, 4)] / 100.0)) +
        view_.Image3->width();
    // The chart's panel keeps the slider's room below the time axis (see the chart view).
    const int width = std::max(panel->width(), imageWidth + view_.Image3->width());
    const int height = kStripHeight + kLabelHeight;
    panel->setFixedHeight(height);
    const int stripWidth = std::max(10, width - boxWidth);
    Strip->setGeometry(0, 0, stripWidth, kStripHeight);
    Labels->setGeometry(0, kStripHeight, stripWidth, kLabelHeight);
    DateBox->setGeometry(stripWidth, 0, std::max(1, width - stripWidth), height);
    panel->raise();
    // Slot positions and the strip's picture are worked out from this width, so it has to follow
    // the strip's geometry.
    Window.ImageWidth = stripWidth;
}

// Brings the whole slider in line with the engine: layout first, as the window's pixels depend on
// the width, then the window, then data and drawing. Does nothing on tick charts or with the
// slider switched off.
void TChartSliderView::SetSliderRange(bool reset)
{
    if (e_.ChartMode() == TChartMode::Tick || !RegInfo.Chart.SliderMode)
        return;
    Layout();
    const TShownRange r = Range();
    if (reset || Window.SliderTotal == 0)
        ResetSliderWindow(Window, r);
    Window.SliderTotal = totalSlots();
    if (Window.SliderTotal == 0)
        return;
    if (e_.ViewStart() > 0)
        SliderWindowFromRange(Window, r, Window.SliderTotal);
    else
        ResetSliderWindow(Window, r);
    // Mode 1 reloads the data but leaves Window alone, which is why the window is settled
    // beforehand.
    MoveSlider(Window.SliderTotal, 1);
    DrawSlider();
}

// Fills closes_ and dates_, where slot i sits at index i - 1. Slots without data keep kEmpty and
// date 0, so the arrays always have the full slot count and positions do not shift.
void TChartSliderView::loadData()
{
    const int n = totalSlots();
    closes_.assign(size_t(std::max(n, 0)), kEmpty);
    dates_.assign(size_t(std::max(n, 0)), 0);
    // The extremes start inverted. If no bar supplies a price they stay so, the padding below is
    // skipped and drawStrip gets a scale of 0, which draws no line.
    high_ = -1e300;
    low_ = 1e300;
    if (IsDailyType(e_.ChartMode())) {
        // The day bars hold two series in one array, each counted from 1; the second begins after
        // kDayBarHalf and is read when RightsOffAdjusted() is 1. The loop's limit of kDayBarHalf
        // keeps a read from running out of its own series.
        const int half = e_.RightsOffAdjusted() == 1 ? kDayBarHalf : 0;
        for (int i = 1; i <= std::min(n, std::clamp(e_.DayCount(), 0, kDayBarHalf)); ++i) {
            const TDayBar& d = e_.DayBars()[half + i];
            if (d.Date == 0 || d.Date == kEmpty)
                continue;
            closes_[size_t(i - 1)] = d.Close;
            dates_[size_t(i - 1)] = d.Date;
            if (d.High != kEmpty && d.High > 0)
                high_ = std::max(high_, double(d.High));
            if (d.Low != kEmpty && d.Low > 0)
                low_ = std::min(low_, double(d.Low));
        }
    } else if (e_.BarsPerDay() > 0) {
        // Minutes per bar, used to turn a bar number into an index among the day's minute bars.
        // With 300 minute slots and 60 bars a day it is 5, so bar 3 reads minute 15. The lower
        // bound of 1 covers a division that comes to 0.
        const int perMinute = std::max(1, MinuteSlotsPerDay(e_.MarketKind()) / e_.BarsPerDay());
        for (int i = 1; i <= n; ++i) {
            int barInDay = 0, day = 1;
            // The strip's slots are one-minute slots whatever the bars' interval.
            e_.SplitSlot(n - i + 1, kMaxMinuteDays, barInDay, day, 0);
            const TMinuteDay& md = e_.MinuteDays()[std::clamp(day, 1, kMaxMinuteDays)];
            if (md.isEmpty())
                continue;
            const TMinuteBar& b = md.Bars[size_t(std::clamp(barInDay * perMinute, 1, kMinutesPerDayMax))];
            closes_[size_t(i - 1)] = b.Close;
            dates_[size_t(i - 1)] = md.Date;
            if (b.High != kEmpty && b.High > 0)
                high_ = std::max(high_, double(b.High));
            if (b.Low != kEmpty && b.Low > 0)
                low_ = std::min(low_, double(b.Low));
        }
    }
    // Pads the price span by a tenth and one more unit on each side: 1000 to 1200 becomes 979 to
    // 1221. The extra unit matters for a flat price, where 500 to 500 becomes 499 to 501 and the
    // scale can still be computed.
    if (high_ >= low_) {
        const double b = (high_ - low_) * 0.1;
        low_ = double(DelphiRound(low_ - b) - 1);
        high_ = double(DelphiRound(high_ + b) + 1);
    }
}

// Paints from back to front: background, window, grip, close line, separators, handles, frame. A
// changed order would hide the later parts under the window's fill.
void TChartSliderView::drawStrip()
{
    const int W = std::max(Window.ImageWidth, 10);
    QImage img(W, kStripHeight, QImage::Format_RGB32);
    TCanvas cv;
    cv.setImage(&img);
    const TColor back = TColor(e_.ChartColors()[0]);
    cv.Brush = TBrush{back, bsSolid};
    cv.FillRect(TRect{0, 0, W, kStripHeight});
    cv.Brush.Color = kWindowBlue;
    cv.FillRect(TRect{Window.LeftX, 0, Window.RightX, kStripHeight});
    const int mid = (Window.LeftX + Window.RightX) / 2;
    // The grip's edges are kept for SliderMouse, whose hit test therefore works with the grip as
    // last drawn.
    gripLeft_ = mid - 10;
    gripRight_ = mid + 10;
    cv.FillRect(TRect{gripLeft_, kStripHeight - 10, gripRight_, kStripHeight});
    // The close line, blue inside the window and grey outside.
    const int n = int(closes_.size());
    // The price span covers 22 of the 34 rows: high_ lands on y = 1 and low_ on y = 23, just above
    // the grip, which starts at 24.
    const double scale = high_ > low_ ? (kStripHeight - 12) / (high_ - low_) : 0;
    bool started = false;
    for (int i = 1; i <= n; ++i) {
        const int32_t v = closes_[size_t(i - 1)];
        if (v == kEmpty || v == 0 || scale == 0)
            continue;
        const int x = SliderSlotX(i, n, W);
        const int y = int(DelphiRound((high_ - v) * scale)) + 1;
        // The pen is chosen by the segment's right end, so a segment crossing into the window is
        // already blue. Skipped slots do not break the line; the next close is joined to the last
        // one drawn.
        cv.Pen = TPen{x >= Window.LeftX && x <= Window.RightX ? TColor(0xFF0000) : kGrey, 1, psSolid, pmCopy};
        if (!started) {
            cv.MoveTo(x, y);
            started = true;
        } else {
            cv.LineTo(x, y);
        }
    }
    // Separators of days (minute charts) and years (daily charts) across the strip.
    const std::vector<TSliderLabel> labels = SliderLabels(e_.ChartMode(), dates_);
    for (const TSliderLabel& l : labels) {
        if (!l.Separator)
            continue;
        const int x = SliderSlotX(l.Slot, n, W);
        const bool inside = x >= Window.LeftX && x <= Window.RightX;
        cv.Pen = TPen{inside ? kGrey : (RegInfo.Chart.ColorNo != 0 ? clSilver : TColor(3618615)), 1, psSolid, pmCopy};
        cv.MoveTo(x, 1);
        cv.LineTo(x, kStripHeight - 1);
    }
    // Handles and frame.
    for (int edge : {Window.LeftX, Window.RightX}) {
        cv.Pen = TPen{0, 1, psSolid, pmCopy};
        cv.Brush = TBrush{0xFFFFFF, bsSolid};
        const int l = edge - 3, r = edge + 4, t = 0, b = kStripHeight - 10;
        cv.Rectangle(l, t, r, b);
        cv.Brush.Color = 0;
        if (edge == Window.LeftX)
            cv.Polygon({QPoint(r - 3, t + 6), QPoint(r - 3, b - 6), QPoint(l + 1, b / 2)});
        else
            cv.Polygon({QPoint(l + 2, t + 6), QPoint(l + 2, b - 6), QPoint(r - 1, b / 2)});
    }
    cv.Pen = TPen{0xFF0000, 1, psSolid, pmCopy};
    cv.MoveTo(0, 0);
    cv.LineTo(W, 0);
    cv.MoveTo(0, kStripHeight - 1);
    cv.LineTo(W, kStripHeight - 1);
    Strip->setPixmap(QPixmap::fromImage(img));
    Strip->setProperty("sliderPicture", img);

    // Date labels: at each change of the label, the run to the right is named.
    TCanvas& lc = Labels->Canvas();
    lc.SetSize(W, kLabelHeight);
    lc.Brush = TBrush{back, bsSolid};
    lc.FillRect(TRect{0, 0, W, kLabelHeight});
    lc.Brush.Style = bsClear;
    lc.Font.Name = QStringLiteral("ＭＳ ゴシック");
    lc.Font.Height = -11;
    lc.Font.Color = RegInfo.Chart.ColorNo != 0 ? 0 : 0xFFFFFF;
    for (const TSliderLabel& l : labels)
        lc.TextOut(SliderSlotX(l.Slot, n, W) + 2, 1, l.Text);
    Labels->update();
}

// Repaints the strip, with how deciding what is refreshed first: 1 reloads the data, 2 derives the
// window again from the engine's range, 0 uses both as they stand. Mode 2 needs the new range to
// be in the engine already.
void TChartSliderView::MoveSlider(int total, int how)
{
    if (total <= 0)
        return;
    if (how == 1)
        loadData();
    if (how == 2)
        SliderWindowFromRange(Window, Range(), total);
    drawStrip();
}

// Writes the first and last date on view into the box. The dates are read from the cells of
// ValueGrid1, so after a range change the grid must be filled before this runs.
void TChartSliderView::DrawSlider()
{
    if (!RegInfo.Chart.SliderMode || e_.ChartMode() == TChartMode::Tick)
        return;
    TCanvas& cv = DateBox->Canvas();
    const int w = std::max(DateBox->width(), 1), h = std::max(DateBox->height(), 1);
    cv.SetSize(w, h);
    cv.Brush = TBrush{TColor(e_.ChartColors()[0]), bsSolid};
    cv.FillRect(TRect{0, 0, w, h});
    cv.Pen = TPen{0xFF0000, 1, psSolid, pmCopy};
    cv.MoveTo(0, 0);
    cv.LineTo(w, 0);
    cv.MoveTo(0, h - 1);
    cv.LineTo(w, h - 1);
    cv.MoveTo(0, 0);
    cv.LineTo(0, h);
    cv.Font.Name = QStringLiteral("ＭＳ ゴシック");
    cv.Font.Height = -12;
    cv.Font.Color = RegInfo.Chart.ColorNo != 0 ? 0 : 0xFFFFFF;
    cv.Brush.Style = bsClear;
    const TStringGrid& g = *view_.ValueGrid1;
    const int R = g.RowCount();
    QString from, to;
    // Rows of another chart kind (the grid is refilled after this) name no date of this chart.
    if (R > 0 && g.ColCount() == ValueGridColumnCount(e_.ChartMode())) {
        if (e_.ChartMode() == TChartMode::Minute) {
            const int n = std::min(e_.BarCount(), e_.TickCount() > 0 ? e_.TickCount() : e_.BarCount());
            // The last n rows of the grid are the ones on view: with 60 rows and n = 50 the first
            // is row 10 and the last row 59. A grid shorter than n starts at row 0.
            const int first = R < n ? 0 : R - n;
            from = g.Cell(0, first).left(4) + g.Cell(1, first);
            to = g.Cell(0, R - 1).left(4) + g.Cell(1, R - 1);
        } else {
            const int n = std::min(e_.DayCount(), e_.TickCount());
            // Leading rows with a blank date are passed over until one gives text.
            for (int r = R < n ? 0 : R - n; r < R && from.isEmpty(); ++r)
                from = g.Cell(0, r).trimmed().mid(2);
            to = g.Cell(0, R - 1).trimmed().mid(2);
        }
    }
    if (!from.isEmpty())
        from += QStringLiteral("～");
    else
        to.clear();
    // Uses two lines when the joined text and 8 pixels of slack do not fit the box.
    if (w < cv.TextWidth(from + to) + 8) {
        cv.TextOut(6, 6, from);
        cv.TextOut(22, 24, to);
    } else {
        cv.TextOut(6, 16, from + to);
    }
    DateBox->update();
}

// Runs a drag from press to release. A press counts only with the left button and on a part the
// hit test knows; moves without a drag merely set the hover cursor. The chart follows during the
// drag, and the release has the view lay itself out again.
void TChartSliderView::SliderMouse(QEvent* ev)
{
    if (ev->type() != QEvent::MouseButtonPress && ev->type() != QEvent::MouseMove &&
        ev->type() != QEvent::MouseButtonRelease)
        return;
    auto* me = static_cast<QMouseEvent*>(ev);
    const int x = int(me->position().x()), y = int(me->position().y());
    if (ev->type() == QEvent::MouseButtonPress) {
        if (me->button() != Qt::LeftButton)
            return;
        const int kind = SliderHitTest(Window, x, y, kStripHeight, gripLeft_, gripRight_);
        if (kind == 0)
            return;
        Window.DragKind = kind;
        if (kind == 3)
            frame_.SetPeriodSliderCursor(3);
        Window.Dragging = true;
        Window.AnchorX = x;
        return;
    }
    if (ev->type() == QEvent::MouseButtonRelease) {
        if (me->button() != Qt::LeftButton || !Window.Dragging)
            return;
        Window.Dragging = false;
        frame_.SetPeriodSliderCursor(0);
        view_.BasePanelResize();
        return;
    }
    if (!Window.Dragging) {
        const int kind = SliderHitTest(Window, x, y, kStripHeight, gripLeft_, gripRight_);
        frame_.SetPeriodSliderCursor(kind == 1 || kind == 2 ? 1 : kind == 3 ? 2 : 0);
        return;
    }
    const TSliderDragStep step = SliderDragMove(Window, x);
    if (step.Kind == 0)
        return;
    // The automatic update waits while the range moves.
    frame_.SetTimerEnabled(TFrameTimer::Chart, false);
    // Each step starts from the engine's current range, which already contains the steps before
    // it.
    TShownRange r = Range();
    ApplySliderDrag(Window, r, step.Kind, step.Sub);
    ZoomMainChart(kZoomRepaint, QPoint(-1, -1), &r);
    // Mode 0 keeps the window as the drag left it and spares a reload, since a drag changes the
    // range and not the prices.
    MoveSlider(r.total(), 0);
    if (view_.UpdateBox->isChecked())
        frame_.SetTimerEnabled(TFrameTimer::Chart, true);
}

bool TChartSliderView::SliderKey(TSliderKeyCode key, bool shift)
{
    TShownRange r = Range();
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // free function that alters the range.
    if (!qv::SliderKey(r, key, shift))
        return false;
    ZoomMainChart(kZoomRepaint, QPoint(-1, -1), &r);
    MoveSlider(500, 2);
    return true;
}

// A given range is never lost: when the redraw is refused, for example while the popup panel is
// open, it is still stored in the engine for the next painting.
void TChartSliderView::ZoomMainChart(int command, QPoint mouse, const TShownRange* range)
{
    if (!zoomMainChart(command, mouse, range) && range)
        StoreRange(*range);
}

// Returns false when the command is refused and true when it was dealt with, which includes a zoom
// that ZoomRange turns down and that repaints nothing.
bool TChartSliderView::zoomMainChart(int command, QPoint mouse, const TShownRange* range)
{
    if (e_.ChartMode() == TChartMode::Tick || frame_.ChartCode().CodeNo < 0 || !frame_.SearchEnabled(4) ||
        e_.ChartKey().isEmpty())
        return false;
    if (view_.Mouse && view_.Mouse->PopPanel->isVisible())
        return false;
    if (command != kZoomOut && command != kZoomIn && command != kZoomRepaint)
        return false;
    TImage* img = view_.Image1;
    // Only real zooms need a mouse position inside the image, as the bar under it is passed to
    // ZoomRange. A repaint ignores the position, so its callers pass (-1, -1).
    if (command != kZoomRepaint) {
        if (mouse.x() < 0 || mouse.y() < 0 || mouse.x() >= img->width() || mouse.y() >= img->height())
            return false;
        Window.Initialised = false;
    }
    // The earlier busy state is put back at the end instead of false, so a call made while the
    // engine is already busy does not end that state early.
    const bool remembered = e_.Busy();
    TShownRange r = range ? *range : Range();
    if (command != kZoomRepaint) {
        const int tc = RegInfo.Chart.TrendLineMode;
        const int choice = ZoomBarChoice(r, tc);
        const int bar = BarIndexAt(e_, mouse.x(), choice);
        const int margin = r.dailyType() && tc == 2 ? RightMarginBars(e_) : 0;
        if (!ZoomRange(r, command, bar, tc, margin))
            return true;
        range = &r;
    }
    e_.SetBusy(true);
    RedrawChartAfterZoom(range);
    if (command != kZoomRepaint && RegInfo.Chart.SliderMode)
        MoveSlider(r.total(), 2);
    e_.SetBusy(remembered);
    return true;
}

// Carries a range change through every part of the screen. Prepare() must come first, since the
// painting and the grids work from the engine, and DrawSlider follows FillValueGrid because it
// takes its dates from there. A null range keeps the one the engine has.
void TChartSliderView::RedrawChartAfterZoom(const TShownRange* range)
{
    // Interval 2 stands in when no radio button is checked.
    int p = 2;
    for (int k = 0; k < 6; ++k)
        if (view_.IntervalRadios[size_t(k)]->isChecked())
            p = k;
    // The engine takes the range at once: the measures go, the interval's bars follow the range and
    // a day chart's price range is taken again.
    TChartChange change = view_.PeriodChange(p);
    change.ClearMeasures = true;
    change.PriceRange = TChartChange::TRange::DailyOnly;
    if (range)
        AddRange(change, *range);
    e_.Prepare(change);
    view_.SyncChartModeControls(p, false);
    view_.DrawChartTitle(false);
    view_.PaintChart();
    view_.FillValueGrid();
    if (RegInfo.Chart.SliderMode)
        DrawSlider();
    view_.FillTrendGrid();
    if (view_.CodeEdit2->isEnabled())
        view_.CodeEdit2->setFocus();
}

// Wheel events over the chart end here even without vertical movement, so no other handler scrolls
// on them. Resizes are only observed and passed on.
bool TChartSliderView::eventFilter(QObject* o, QEvent* e)
{
    if (o == view_.Image1 && e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        const QPoint p = w->position().toPoint();
        if (w->angleDelta().y() != 0)
            ZoomMainChart(w->angleDelta().y() > 0 ? kZoomOut : kZoomIn, p);
        return true;
    }
    if (o == view_.DrawPanel && e->type() == QEvent::Resize && RegInfo.Chart.SliderMode &&
        e_.ChartMode() > TChartMode::Tick)
        Layout();
    return QObject::eventFilter(o, e);
}

} // namespace qv
