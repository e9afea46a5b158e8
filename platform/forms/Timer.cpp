/*
 * Drives OnTimer from a precise QTimer, with each setter storing its value and leaving update to
 * decide whether the timer runs.
 */
#include "platform/forms/Timer.h"

#include <QTimer>

namespace qv {

TTimer::TTimer(QObject* parent) : QObject(parent), timer_(new QTimer(this))
{
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (OnTimer) {
            auto h = OnTimer; // the handler may replace itself or delete the owner's state
            h();
        }
    });
    update();
}

void TTimer::SetEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    update();
}

void TTimer::SetInterval(int ms)
{
    if (ms < 0)
        ms = 0;
    if (ms == interval_)
        return;
    interval_ = ms;
    update();
}

bool TTimer::Running() const { return timer_->isActive(); }

void TTimer::SetHeld(bool held)
{
    if (held == held_)
        return;
    // Releasing starts a full interval; the time left when it was held is not kept.
    held_ = held;
    update();
}

void TTimer::update()
{
    // Stopping first covers every case in which the timer must not run.
    timer_->stop();
    if (enabled_ && interval_ > 0 && !held_)
        timer_->start(interval_);
}

} // namespace qv
