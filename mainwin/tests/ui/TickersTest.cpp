// The ticker scroller: wrapping steps, the scroller thread drawing on the main thread and
// ending on request, a click that stops the line and a drag that throws it.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "mainwin/ui/Tickers.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

TEST(TickerScroll, StepsWrapAtTheBitmapWidth)
{
    ensureApp();
    TTickerScroll t;
    t.bitmap = QImage(10, 4, QImage::Format_RGB32);
    t.step = 3;
    ASSERT_TRUE(ScrollStep(t));
    EXPECT_EQ(t.first, -3);
    EXPECT_EQ(t.second, 7) << "the second copy enters from the right";
    for (int i = 0; i < 3; ++i)
        ScrollStep(t);
    EXPECT_EQ(t.first, 8) << "a copy that left wraps to the far side (-10 -> 10, then 9, 8)";
    EXPECT_EQ(t.second, -2);
    t.direction = 1;
    ScrollStep(t);
    EXPECT_EQ(t.first, -9) << "9, 10 -> -10, -9";
    EXPECT_EQ(t.second, 1);
    t.direction = 2;
    EXPECT_FALSE(ScrollStep(t));
    t.direction = 0;
    t.step = 0;
    EXPECT_FALSE(ScrollStep(t));
}

TEST(TickerScroll, ThreadScrollsAndStopsAndADragThrowsTheLine)
{
    ensureApp();
    TTickerImage image;
    image.resize(100, 16);
    QImage line(300, 16, QImage::Format_RGB32);
    line.fill(Qt::black);
    image.SetLine(line);
    image.Scroll.pause = 5;
    image.StartTicker();
    ASSERT_TRUE(pumpUntil([&] { return image.Scroll.first <= -5; }, 5000)) << "the scroller steps on the main thread";
    image.StopTicker();
    EXPECT_FALSE(image.TickerRunning());
    const int stoppedAt = image.Scroll.first;
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(image.Scroll.first, stoppedAt);

    // A click without movement stops a running line for good.
    image.Scroll.direction = 0;
    image.StartTicker();
    image.PressAt(50);
    image.ReleaseAt(50, 1000);
    EXPECT_EQ(image.Scroll.direction, 2);
    EXPECT_FALSE(image.TickerRunning());

    // A drag of 100 px to the left in 200 ms.
    bool allowed = true;
    image.CanDrag = [&] { return allowed; };
    image.PressAt(150);
    image.MoveTo(150, 5000);
    const int before = image.Scroll.first;
    image.MoveTo(100, 5100);
    EXPECT_EQ(image.Scroll.first, before - 50) << "the line follows the mouse";
    image.ReleaseAt(50, 5200);
    EXPECT_EQ(image.Scroll.direction, 0);
    EXPECT_EQ(image.Scroll.step, 2);
    EXPECT_EQ(image.Scroll.pause, 12);
    EXPECT_TRUE(image.TickerRunning());
    image.StopTicker();

    // Without ticker codes the quote line takes no drag.
    allowed = false;
    image.Scroll.direction = 1;
    image.PressAt(10);
    EXPECT_EQ(image.Scroll.direction, 1);
}

TEST(TickerScroll, StopRunningAmongTheEventsOfAnotherStopEndsTheThreadOnce)
{
    ensureApp();
    TTickerImage image;
    image.resize(100, 16);
    QImage line(300, 16, QImage::Format_RGB32);
    line.fill(Qt::black);
    image.SetLine(line);
    image.Scroll.pause = 200; // the thread sleeps while the first stop waits
    image.StartTicker();
    bool nested = false;
    QTimer::singleShot(0, &image, [&] {
        image.StopTicker();
        nested = true;
    });
    image.StopTicker();
    EXPECT_TRUE(nested);
    EXPECT_FALSE(image.TickerRunning());
}

} // namespace
} // namespace qv
