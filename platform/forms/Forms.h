#pragma once
// Small helpers the suite's windows share.
#include <exception>
#include <functional>
#include <utility>

class QAbstractButton;
class QWidget;

namespace qv {

// Detaches an event handler (a std::function member) for a scope and puts it back on every way
// out, exceptions included. Handlers assigned meanwhile are overwritten by the saved one.
template <class F>
class DetachedHandler {
public:
    explicit DetachedHandler(F& slot) : slot_(slot), saved_(std::move(slot)) { slot_ = F(); }
    ~DetachedHandler() { slot_ = std::move(saved_); }
    DetachedHandler(const DetachedHandler&) = delete;
    DetachedHandler& operator=(const DetachedHandler&) = delete;

private:
    F& slot_;
    F saved_;
};

// Setting a check box or radio button from code. The silent form fires no signal at all (no
// click, no toggle: for filling a form from settings). The clicking form fires the button's
// clicked signal when the state changes, as the class library does when code sets Checked
// (a radio button only when it becomes checked).
void setCheckedSilently(QAbstractButton* b, bool checked);
void setCheckedAndClick(QAbstractButton* b, bool checked);

// Processes pending events at least once, then keeps processing them until ms milliseconds
// have passed. Any window may close (and be deleted) meanwhile: callers hold their windows
// in QPointer and check them afterwards.
void WaitWithMessages(unsigned ms);

// Processes events until done() holds or ms milliseconds have passed, and sleeps while none
// come: done() is looked at before the first event and after each. True when it held. For
// waits on what events bring (a reply, a close); a loop of non-blocking passes would keep a
// core busy for the whole wait.
bool WaitWithMessagesUntil(unsigned ms, const std::function<bool()>& done);

// Notes when the widget first shows, and tells whether it has (or shows now). Only then do its
// size and the sizes inside it come from a layout: a stack page never shown keeps a made-up
// size, which must not be saved over what the user set in an earlier run. `shown` runs at that
// first show, laid out (sizes set before were only proportions of the made-up size).
void WatchFirstShow(QWidget* w, std::function<void()> shown = {});
bool ShownOnce(const QWidget* w);

} // namespace qv
