#pragma once
// The two news tickers' scrolling: a line drawn once into a bitmap, moved through its image in
// small steps by a scroller thread that only sleeps and asks the main thread to draw; a click
// stops a ticker, a drag throws it at a speed taken from the drag.
#include "core/numbers/TickerThrow.h"
#include <QImage>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>

namespace qv {

inline constexpr int kNotPlaced = INT_MAX;

// One ticker's scroll state (main thread only).
struct TTickerScroll {
    QImage bitmap;
    int first = 0;
    int second = kNotPlaced;
    int step = 1;
    int pause = 55;        // ms between steps
    uint8_t direction = 0; // 0 left, 1 right, 2 stopped
};

// One scroller call: moves both copies step times by one pixel (wrapping at the bitmap width).
// False when nothing moved (stopped, no bitmap, or no step).
bool ScrollStep(TTickerScroll& t);
// Moves both copies by |delta| pixels in the direction delta's sign gives (a drag).
void ScrollBy(TTickerScroll& t, int delta);


class TTickerImage;

// The scroller thread of one ticker. It ends when asked, and says so through its own flag.
class TScrollMsg : public QThread {
public:
    explicit TScrollMsg(TTickerImage* image);
    void Terminate() { stop_ = true; }
    bool Ended() const { return ended_; }
    void SetSuspended(bool on) { suspended_ = on; }

protected:
    void run() override;

private:
    TTickerImage* image_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> suspended_{false};
};

// A ticker image: shows the two copies of its bitmap; click and drag handling.
class TTickerImage : public QWidget {
    Q_OBJECT
public:
    explicit TTickerImage(QWidget* parent = nullptr);
    ~TTickerImage() override;
    TTickerScroll Scroll;
    // Replaces the line (widened to the image's width when narrower).
    void SetLine(const QImage& bitmap);
    // The scroller: started when none runs; StopTicker waits until it has ended.
    void StartTicker();
    void StopTicker();
    bool TickerRunning() const { return thread_ != nullptr; }
    // A press is taken only while this holds (the quote ticker: while ticker codes exist).
    std::function<bool()> CanDrag;
    // The main-thread step the scroller asks for.
    void StepFromThread();
    // Drag as the mouse handlers run it (times in ms).
    void PressAt(int x);
    void MoveTo(int x, uint32_t nowMs);
    void ReleaseAt(int x, uint32_t nowMs);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TScrollMsg* thread_ = nullptr;
    bool dragging_ = false;
    int startX_ = 0, lastX_ = 0;
    uint32_t startTime_ = 0;
};

} // namespace qv
