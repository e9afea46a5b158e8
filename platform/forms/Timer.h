#pragma once
// A timer with the class library's semantics: it runs while Enabled is set and Interval is not
// 0; switching Enabled on (from off) or changing Interval starts the interval afresh; setting
// Enabled to the value it already has changes nothing. Tag is free for the owner's use.
#include <cstdint>
#include <functional>

#include <QObject>

class QTimer;

namespace qv {

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    int Interval() const { return interval_; } // milliseconds; 0 = off
    void SetInterval(int ms);
    intptr_t Tag = 0;

    std::function<void()> OnTimer;

    // True while the underlying timer is armed.
    bool Running() const;

    // A held timer keeps Enabled and Interval as its owner sets them but does not fire until it is
    // released (a test's way to keep a timed event out from between its steps).
    void SetHeld(bool held);
    bool Held() const { return held_; }

private:
    void update();

    QTimer* timer_;
    bool enabled_ = true;
    int interval_ = 1000;
    bool held_ = false;
};

} // namespace qv
