#include "chartscreens/engine/SliderRange.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

TShownRange Daily(int start, int extent, int periodChoice = 5, int dayBars = 500)
{
    TShownRange r;
    r.ChartMode = 2;
    r.ShowStart = start;
    r.ShowExtent = extent;
    r.PeriodChoice = periodChoice;
    r.PeriodBars = PeriodWindowBars(periodChoice);
    r.DayBarCount = dayBars;
    return r;
}

TShownRange Minute(int days, int barsPerDay)
{
    TShownRange r;
    r.ChartMode = 1;
    r.BarsPerDay = barsPerDay;
    r.MinuteDays = days;
    return r;
}

TEST(ChartZoom, DailyStepsByShownCountAndLimits)
{
    // 60 bars zoom in by 6 per step down to 30 and stop; the mouse on the newest bar.
    TShownRange r = Daily(1, 60);
    std::vector<int> seen{r.ShowExtent};
    while (ZoomRange(r, kZoomIn, 1, 0, 0))
        seen.push_back(r.ShowExtent);
    EXPECT_EQ(seen, (std::vector<int>{60, 54, 48, 42, 36, 30}));
    EXPECT_FALSE(ZoomRange(r, kZoomIn, 1, 0, 0));
    EXPECT_EQ(r.ShowExtent, 30);

    struct Case {
        int shown;
        int step;
    };
    for (const Case c : {Case{90, 8}, Case{150, 11}, Case{300, 25}, Case{301, 50}, Case{450, 50}}) {
        TShownRange z = Daily(1, c.shown);
        ASSERT_TRUE(ZoomRange(z, kZoomIn, 1, 0, 0)) << c.shown;
        EXPECT_EQ(z.ShowExtent, c.shown - c.step) << c.shown;
    }
    // Zooming out never passes 500 bars, and the range stays inside the 500 records.
    TShownRange out = Daily(1, 480);
    EXPECT_TRUE(ZoomRange(out, kZoomOut, 100, 0, 0));
    EXPECT_EQ(out.ShowExtent, 500);
    EXPECT_EQ(out.ShowStart, 1);
    EXPECT_FALSE(ZoomRange(out, kZoomOut, 100, 0, 0));
    // An unset range starts from the period window.
    TShownRange unset = Daily(0, 0, 2);
    EXPECT_TRUE(ZoomRange(unset, kZoomIn, 1, 0, 0));
    EXPECT_EQ(unset.ShowExtent, 82);
}

TEST(ChartZoom, DailyKeepsTheBarUnderTheMouse)
{
    // 100 bars shown from bar 1, mouse on bar 50 (the middle): zooming in by 11 moves the newest
    // shown bar so that bar 50 stays near the middle.
    TShownRange r = Daily(1, 100);
    ASSERT_TRUE(ZoomRange(r, kZoomIn, 50, 0, 0));
    EXPECT_EQ(r.ShowExtent, 89);
    EXPECT_EQ(r.ShowStart, 1 + 6); // nearest(50 - 89/100 x 50) = nearest(5.5) = 6 (half to even)
    // Too few loaded bars: zooming in does not move past them.
    TShownRange few = Daily(1, 100, 5, 3);
    ASSERT_TRUE(ZoomRange(few, kZoomIn, 50, 0, 0));
    EXPECT_EQ(few.ShowExtent, 100);
    EXPECT_EQ(few.ShowStart, 1);
    // Trend choice 2 counts the right-margin positions off.
    TShownRange margin = Daily(1, 100);
    ASSERT_TRUE(ZoomRange(margin, kZoomIn, 60, 2, 10));
    EXPECT_EQ(margin.ShowStart, 7);
}

TEST(ChartZoom, MinuteStepsAndFullRange)
{
    // 5 days of 331 bars, all shown: in by one day per step, out by two days.
    TShownRange in = Minute(5, 331);
    ASSERT_TRUE(ZoomRange(in, kZoomIn, 828, 0, 0));
    EXPECT_EQ(in.ShowExtent - in.ShowStart + 1, 1655 - 331);
    for (int mouseBar : {1, 828, 1655}) {
        TShownRange out = Minute(5, 331);
        ASSERT_TRUE(ZoomRange(out, kZoomOut, mouseBar, 0, 0));
        EXPECT_EQ(out.ShowStart, 1);
        EXPECT_EQ(out.ShowExtent - out.ShowStart + 1, 1655 + 662) << mouseBar;
    }
    // Within 50 bars of the 20-day limit: the whole 20 days.
    TShownRange near = Minute(5, 331);
    near.ShowStart = 1;
    near.ShowExtent = 6300;
    ASSERT_TRUE(ZoomRange(near, kZoomOut, 10, 0, 0));
    EXPECT_EQ(near.ShowStart, 1);
    EXPECT_EQ(near.ShowExtent, 20 * 331);
    // Never below 30 bars.
    TShownRange small = Minute(1, 331);
    small.ShowStart = 1;
    small.ShowExtent = 40;
    ASSERT_TRUE(ZoomRange(small, kZoomIn, 20, 0, 0));
    EXPECT_GE(small.ShowExtent - small.ShowStart + 1, 30);
    EXPECT_FALSE(ZoomRange(small, kZoomIn, 20, 0, 0));
}

TEST(ChartZoom, CommandsAndTickCharts)
{
    TShownRange tick;
    tick.ChartMode = 0;
    EXPECT_FALSE(ZoomRange(tick, kZoomIn, 1, 0, 0));
    TShownRange d = Daily(1, 90);
    EXPECT_TRUE(ZoomRange(d, kZoomRepaint, 1, 0, 0));
    EXPECT_EQ(d.ShowExtent, 90);
    EXPECT_FALSE(ZoomRange(d, 35, 1, 0, 0));
    EXPECT_EQ(ZoomBarChoice(Minute(5, 331), 1), 0);
    EXPECT_EQ(ZoomBarChoice(Minute(5, 331), 2), 102);
    EXPECT_EQ(ZoomBarChoice(Daily(1, 90), 2), 2);
    EXPECT_EQ(ZoomGridRow(Daily(1, 90), 10, 90), 80);
    EXPECT_EQ(ZoomGridRow(Minute(5, 331), 10, 1655), 1646);
    EXPECT_EQ(CentredTopRow(80, 21), 70);
    EXPECT_EQ(CentredTopRow(80, 20), 71);
    EXPECT_EQ(CentredTopRow(3, 20), 0);
}

TEST(SliderKey, ShiftKeysOnDailyCharts)
{
    struct Case {
        int start;
        int extent;
        TSliderKeyCode key;
        bool shift;
        bool handled;
        int newStart;
    };
    const Case cases[] = {
        {1, 90, TSliderKeyCode::End, true, true, 411},
        {411, 90, TSliderKeyCode::Left, true, false, 411},
        {411, 90, TSliderKeyCode::End, true, false, 411},
        {1, 90, TSliderKeyCode::Home, true, false, 1},
        {1, 90, TSliderKeyCode::Right, true, false, 1},
        {100, 90, TSliderKeyCode::Home, true, true, 1},
        {100, 90, TSliderKeyCode::Left, true, true, 101},
        {100, 90, TSliderKeyCode::Right, true, true, 99},
        {499, 1, TSliderKeyCode::Left, true, true, 500},
        {100, 90, TSliderKeyCode::Left, false, true, 100}, // without Shift the range stays
    };
    for (const Case& c : cases) {
        TShownRange r = Daily(c.start, c.extent);
        EXPECT_EQ(SliderKey(r, c.key, c.shift), c.handled) << c.start << " " << int(c.key);
        EXPECT_EQ(r.ShowStart, c.newStart) << c.start << " " << int(c.key);
    }
    // An unset range takes the period window from the newest bar.
    TShownRange unset = Daily(0, 0, 2);
    EXPECT_TRUE(SliderKey(unset, TSliderKeyCode::End, true));
    EXPECT_EQ(unset.ShowExtent, 90);
    EXPECT_EQ(unset.ShowStart, 411);
    // Minute charts have no keys.
    TShownRange m = Minute(5, 331);
    EXPECT_FALSE(SliderKey(m, TSliderKeyCode::End, true));
}

TEST(SliderWindow, GeometryAndHitTest)
{
    TSliderWindow s;
    s.ImageWidth = 500;
    ResetSliderWindow(s, Daily(0, 0, 2));
    EXPECT_EQ(s.SliderTotal, 500);
    EXPECT_EQ(s.EndSlot, 90);
    EXPECT_EQ(s.LeftX, 410);
    EXPECT_EQ(s.RightX, 499);
    EXPECT_EQ(SliderHitTest(s, 408, 5, 40, 444, 464), 1);
    EXPECT_EQ(SliderHitTest(s, 497, 5, 40, 444, 464), 2);
    EXPECT_EQ(SliderHitTest(s, 450, 5, 40, 444, 464), 3);
    EXPECT_EQ(SliderHitTest(s, 100, 5, 40, 444, 464), 0);
    EXPECT_EQ(SliderHitTest(s, 460, 35, 40, 444, 464), 3); // the grip
    EXPECT_EQ(ClampSliderX(s, -4), 1);
    EXPECT_EQ(ClampSliderX(s, 900), 499);
    EXPECT_EQ(SliderSlotX(1, 500, 500), 498);
    EXPECT_EQ(SliderSlotX(500, 500, 500), 0);

    TSliderWindow m;
    m.ImageWidth = 662;
    TShownRange mr = Minute(5, 331);
    ResetSliderWindow(m, mr);
    EXPECT_EQ(m.SliderTotal, 6620);
    EXPECT_EQ(m.EndSlot, 1655);
    mr.ShowStart = 10;
    mr.ShowExtent = 1000;
    SliderWindowFromRange(m, mr, m.SliderTotal);
    EXPECT_EQ(m.Width, 991);
    EXPECT_EQ(m.RightX, 661);
    EXPECT_EQ(m.LeftX, 562);
}

TEST(SliderDrag, HandlesKeepThirtyBarsAndSnap)
{
    TSliderWindow s;
    s.ImageWidth = 500;
    TShownRange r = Daily(1, 90, 2);
    ResetSliderWindow(s, r);
    // First drag of the right handle to within 5 pixels of the end snaps to the newest bar.
    s.Dragging = true;
    s.DragKind = 2;
    TSliderDragStep st = SliderDragMove(s, 497);
    ASSERT_EQ(st.Kind, 2);
    ApplySliderDrag(s, r, st.Kind, st.Sub);
    EXPECT_EQ(s.RightX, 500);
    EXPECT_EQ(r.ShowStart, 1);
    EXPECT_EQ(r.ShowExtent, 90);
    // The left handle dragged to within 30 bars of the right handle keeps 30 bars.
    s.DragKind = 1;
    st = SliderDragMove(s, 490);
    ApplySliderDrag(s, r, st.Kind, st.Sub);
    EXPECT_EQ(r.ShowStart, 1);
    EXPECT_EQ(r.ShowExtent, 30);
    EXPECT_EQ(s.EndSlot, 30);
    // The left handle to the far left: the whole 500 records.
    st = SliderDragMove(s, 2);
    ApplySliderDrag(s, r, st.Kind, st.Sub);
    EXPECT_EQ(s.LeftX, 0);
    EXPECT_EQ(r.ShowExtent, 500);
    // Handles crossing exchange their roles.
    TSliderWindow c;
    c.ImageWidth = 500;
    c.LeftX = 300;
    c.RightX = 400;
    c.Dragging = true;
    c.DragKind = 1;
    st = SliderDragMove(c, 450);
    EXPECT_EQ(st.Kind, 2);
    EXPECT_EQ(c.LeftX, 400);
    EXPECT_EQ(c.RightX, 450);
}

TEST(SliderDrag, FirstLeftHandleDragOnANarrowStripKeepsTheNewestBar)
{
    // 330 pixels for 500 slots: the right edge's pixel reads back as slot 2.
    TSliderWindow s;
    s.ImageWidth = 330;
    TShownRange r = Daily(0, 0, 2);
    ResetSliderWindow(s, r);
    ASSERT_LT(s.RightX, 330);
    s.Dragging = true;
    s.DragKind = 1;
    const TSliderDragStep st = SliderDragMove(s, 1);
    ApplySliderDrag(s, r, st.Kind, st.Sub);
    EXPECT_EQ(r.ShowStart, 1);
    EXPECT_GE(r.ShowExtent, 495);
}

TEST(SliderDrag, WindowMovesKeepTheWidth)
{
    TSliderWindow s;
    s.ImageWidth = 500;
    TShownRange r = Daily(1, 90, 2);
    ResetSliderWindow(s, r);
    s.Dragging = true;
    s.DragKind = 3;
    s.AnchorX = 450;
    // Moved left by 100 pixels: 100 older bars, same count.
    TSliderDragStep st = SliderDragMove(s, 350);
    ASSERT_EQ(st.Kind, 3);
    EXPECT_EQ(st.Sub, 2);
    ApplySliderDrag(s, r, st.Kind, st.Sub);
    // The first drag takes the window's width from its pixels (89 slots between the edges).
    EXPECT_EQ(s.Width, 89);
    EXPECT_EQ(r.ShowExtent, 89);
    EXPECT_EQ(r.ShowStart, s.StartSlot);
    EXPECT_GT(r.ShowStart, 90);
    EXPECT_LE(r.ShowStart + r.ShowExtent - 1, 500);
    // Back to the right end: the newest bar again.
    st = SliderDragMove(s, 480);
    EXPECT_EQ(st.Sub, 1);
    ApplySliderDrag(s, r, st.Kind, st.Sub);
    st = SliderDragMove(s, 500);
    ApplySliderDrag(s, r, st.Kind, st.Sub);
    EXPECT_EQ(s.RightX, 500);
    EXPECT_EQ(r.ShowStart, 1);
    EXPECT_EQ(r.ShowExtent, 89);
    // No movement: no step.
    EXPECT_EQ(SliderDragMove(s, 500).Kind, 0);
}

TEST(SliderLabels, RunsEndWhereTheirLabelChanges)
{
    auto texts = [](const std::vector<TSliderLabel>& labels) {
        QStringList out;
        for (const TSliderLabel& l : labels)
            out << QStringLiteral("%1:%2%3").arg(l.Slot).arg(l.Text, l.Separator ? QStringLiteral("|") : QString());
        return out.join(u' ');
    };
    // Daily, newest first: 2024-01 (2 bars), 2023-12, -11, -10 (one each), then 2023-09.
    const std::vector<int32_t> daily = {20240110, 20240109, 20231229, 20231130, 20231031, 20230929};
    EXPECT_EQ(texts(SliderLabels(2, daily)), QStringLiteral("2:24/1| 4:11")) << "the year, then odd months";
    // Weekly: every change of year; monthly: every second one.
    const std::vector<int32_t> years = {20240105, 20231229, 20221230, 20211231, 20201225};
    EXPECT_EQ(texts(SliderLabels(3, years)), QStringLiteral("1:24 2:23 3:22 4:21"));
    EXPECT_EQ(texts(SliderLabels(4, years)), QStringLiteral("1:24 3:22"));
    // Minute: every day with a separator, the oldest one too; empty days are skipped.
    const std::vector<int32_t> minutes = {20240110, 20240110, 2147483647, 20240109, 20240109, 20240105, 0};
    EXPECT_EQ(texts(SliderLabels(1, minutes)), QStringLiteral("2:10| 5:9|"));
    const std::vector<int32_t> twoDays = {20240110, 20240109, 20240109};
    EXPECT_EQ(texts(SliderLabels(1, twoDays)), QStringLiteral("1:10| 2:9|")) << "the oldest day labelled";
}

} // namespace
} // namespace qv
