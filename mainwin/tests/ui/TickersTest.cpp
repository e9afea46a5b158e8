// The ticker scroller: wrapping steps, the scroller thread drawing on the main thread and
// ending on request, a click that stops the line and a drag that throws it.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "mainwin/ui/Tickers.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

// What paints a ticker gets, and how many of its pixels they cover.
struct TickerPaints : QObject {
    int paints = 0, widest = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            widest = std::max(widest, static_cast<QPaintEvent*>(e)->rect().width());
        }
        return false;
    }
};

// A scrolling line on the screen moves the pixels shown and draws only the columns that come in,
// not the whole strip at every step; what shows is the line where the scroll has put it.
TEST(TickerScroll, AStepDrawsOnlyTheColumnsThatComeIn)
{
    ensureApp();
    QWidget window;
    window.resize(320, 40);
    auto* image = new TTickerImage(&window);
    image->setGeometry(10, 10, 300, 16);
    // A line of distinct columns, wider than the strip.
    QImage line(700, 16, QImage::Format_RGB32);
    for (int x = 0; x < line.width(); ++x)
        for (int y = 0; y < line.height(); ++y)
            line.setPixel(x, y, qRgb((x * 7) & 255, (x * 13 + y) & 255, x / 3));
    image->SetLine(line);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Leftwards (as it starts) and rightwards (as a drag throws it).
    for (const uint8_t direction : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(direction);
        TickerPaints seen;
        image->installEventFilter(&seen);
        image->Scroll.direction = direction;
        image->Scroll.pause = 5;
        image->Scroll.step = 2;
        const int from = image->Scroll.first;
        image->StartTicker();
        ASSERT_TRUE(pumpUntil([&] { return seen.paints >= 20 && std::abs(image->Scroll.first - from) >= 40; }, 10000))
            << "the line scrolls";
        image->StopTicker();
        image->removeEventFilter(&seen);
        EXPECT_LE(seen.widest, 2) << "widest area drawn at one step, of " << seen.paints << " paints";

        // Whatever was shown has settled: the strip shows the two copies at their places.
        pumpUntil([] { return false; }, 50);
        QImage expected(image->size(), QImage::Format_RGB32);
        expected.fill(Qt::black);
        {
            QPainter p(&expected);
            p.drawImage(image->Scroll.first, 0, line);
            p.drawImage(image->Scroll.second, 0, line);
        }
        const QPoint at = image->mapTo(&window, QPoint());
        const QImage shown =
            window.screen()->grabWindow(window.winId(), at.x(), at.y(), image->width(), image->height()).toImage();
        EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), expected) << "the strip shows the line as scrolled";
    }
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
