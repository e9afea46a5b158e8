#include "mainwin/ui/Tickers.h"

#include "platform/sys/TickCount.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSemaphore>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace qv {

namespace {
void wrap(int& pos, int s, int width)
{
    if (std::abs(pos) >= width)
        pos = s * width;
}

void moveOne(TTickerScroll& t, int s)
{
    const int w = t.bitmap.width();
    if (t.second == kNotPlaced)
        t.second = s * w;
    t.first -= s;
    t.second -= s;
    wrap(t.first, s, w);
    wrap(t.second, s, w);
}
} // namespace

bool ScrollStep(TTickerScroll& t)
{
    if (t.direction == 2 || t.bitmap.width() <= 0 || t.step <= 0)
        return false;
    const int s = t.direction == 0 ? 1 : -1;
    for (int i = 0; i < t.step; ++i)
        moveOne(t, s);
    return true;
}

void ScrollBy(TTickerScroll& t, int delta)
{
    if (t.bitmap.width() <= 0 || delta == 0)
        return;
    const int s = delta > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(delta); ++i)
        moveOne(t, s);
}

TScrollMsg::TScrollMsg(TTickerImage* image) : image_(image) {}

void TScrollMsg::run()
{
    // What a step on the main thread hands back; shared, as a step may still be queued when
    // this thread ends.
    struct Step {
        QSemaphore done;
        std::atomic<int> pause{55};
    };
    const auto step = std::make_shared<Step>();
    while (!stop_) {
        int pause = 55;
        if (!suspended_) {
            // Every bitmap and image access runs on the main thread.
            TTickerImage* image = image_;
            QMetaObject::invokeMethod(
                image,
                [image, step] {
                    image->StepFromThread();
                    step->pause = image->Scroll.pause;
                    step->done.release();
                },
                Qt::QueuedConnection);
            // Not a blocking call: a window closing inside an event the main thread is handling
            // waits for this thread's end while it may not handle the step.
            while (!stop_ && !step->done.tryAcquire(1, 20)) {}
            if (stop_)
                break;
            pause = step->pause;
        }
        QThread::msleep(unsigned(std::clamp(pause, 1, 1000)));
    }
    ended_ = true;
}

TTickerImage::TTickerImage(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(16);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TTickerImage::~TTickerImage() { StopTicker(); }

void TTickerImage::SetLine(const QImage& bitmap)
{
    Scroll.bitmap = bitmap;
    if (Scroll.bitmap.width() < width() && !Scroll.bitmap.isNull())
        Scroll.bitmap = Scroll.bitmap.copy(0, 0, width(), Scroll.bitmap.height());
    if (Scroll.second != kNotPlaced)
        Scroll.second =
            Scroll.first < Scroll.second ? Scroll.first + Scroll.bitmap.width() : Scroll.first - Scroll.bitmap.width();
    update();
}

void TTickerImage::StartTicker()
{
    if (!thread_) {
        thread_ = new TScrollMsg(this);
        thread_->start();
    }
    thread_->SetSuspended(false);
}

void TTickerImage::StopTicker()
{
    TScrollMsg* t = thread_;
    if (!t)
        return;
    // Taken first: a stop that runs among the events below finds nothing left to stop.
    thread_ = nullptr;
    t->SetSuspended(false);
    t->Terminate();
    // The thread's last step needs the main thread's events.
    while (!t->Ended())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t->wait();
    delete t;
}

void TTickerImage::StepFromThread()
{
    const int dx = (Scroll.direction == 0 ? -1 : 1) * Scroll.step;
    if (!ScrollStep(Scroll))
        return;
    // A line at least as wide as the strip moves as a whole: the pixels shown move along and only
    // the part that comes in is drawn (about 18 steps a second, each drawing the whole strip
    // otherwise).
    if (Scroll.bitmap.width() < width() || std::abs(dx) >= width()) {
        repaint();
        return;
    }
    scroll(dx, 0);
    repaint(dx < 0 ? QRect(width() + dx, 0, -dx, height()) : QRect(0, 0, dx, height()));
}

void TTickerImage::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QRect r = e->rect();
    p.fillRect(r, Qt::black);
    if (Scroll.bitmap.isNull())
        return;
    for (const int x : {Scroll.first, Scroll.second}) {
        if (x == kNotPlaced)
            continue;
        const QRect part = r.translated(-x, 0) & Scroll.bitmap.rect();
        if (!part.isEmpty())
            p.drawImage(part.topLeft() + QPoint(x, 0), Scroll.bitmap, part);
    }
}

void TTickerImage::PressAt(int x)
{
    if (CanDrag && !CanDrag())
        return;
    if (thread_)
        thread_->SetSuspended(true);
    Scroll.direction = 2;
    dragging_ = true;
    startX_ = lastX_ = x;
    startTime_ = 0;
}

void TTickerImage::MoveTo(int x, uint32_t nowMs)
{
    if (!dragging_)
        return;
    if (startTime_ == 0) {
        startTime_ = nowMs == 0 ? 1 : nowMs;
        startX_ = x;
    }
    const int delta = lastX_ - x;
    lastX_ = x;
    if (delta > 0)
        Scroll.direction = 0;
    else if (delta < 0)
        Scroll.direction = 1;
    ScrollBy(Scroll, delta);
    update();
}

void TTickerImage::ReleaseAt(int x, uint32_t nowMs)
{
    if (!dragging_)
        return;
    dragging_ = false;
    if (Scroll.direction < 2) {
        const TTickerThrow t = TickerThrow(int(nowMs - startTime_), std::abs(startX_ - x));
        Scroll.step = t.step;
        Scroll.pause = t.pause;
        StartTicker();
    } else {
        StopTicker(); // a click: the line stands still until the next drag
    }
}

void TTickerImage::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        PressAt(int(e->position().x()));
}

void TTickerImage::mouseMoveEvent(QMouseEvent* e) { MoveTo(int(e->position().x()), GetTickCount()); }

void TTickerImage::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        ReleaseAt(int(e->position().x()), GetTickCount());
}

} // namespace qv
