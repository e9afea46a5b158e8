/*
 * Sets buttons from code, notes a widget's first show and waits while events keep running. Both
 * setters go through applyChecked and differ in what the rest of the program hears: one blocks the
 * signals, the other emits a click. A first show is recorded as a property on the widget itself,
 * so it outlives the watch that set it. Handlers run inside most of these calls and may delete
 * widgets.
 */
#include "platform/forms/Forms.h"

#include <QAbstractButton>
#include <QEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace qv {

namespace {

// Qt refuses to uncheck the checked button of an exclusive group; code may do so, as it could
// with the class library's radio buttons.
void applyChecked(QAbstractButton* b, bool checked)
{
    if (!checked && b->autoExclusive() && b->isChecked()) {
        // With exclusivity lifted for this one call the group may end up with no button checked.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
        return;
    }
    b->setChecked(checked);
}

constexpr char kShownOnce[] = "qvShownOnce";

// Sets the mark at the widget's first show, then goes.
class FirstShowWatch : public QObject {
public:
    // The widget is the parent, so a watch whose widget never shows is deleted with it.
    FirstShowWatch(QWidget* w, std::function<void()> shown) : QObject(w), shown_(std::move(shown))
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            // The mark is set before the callback runs, so ShownOnce already holds inside it.
            // Deletion is deferred because this object's own filter is still running.
            o->setProperty(kShownOnce, true);
            o->removeEventFilter(this);
            deleteLater();
            if (shown_)
                shown_();
        }
        return false;
    }

private:
    std::function<void()> shown_;
};

} // namespace

void WatchFirstShow(QWidget* w, std::function<void()> shown)
{
    // For a widget already shown no watch is made and the callback never runs.
    if (w && !ShownOnce(w))
        new FirstShowWatch(w, std::move(shown));
}

bool ShownOnce(const QWidget* w) { return w && (w->isVisible() || w->property(kShownOnce).toBool()); }

void setCheckedSilently(QAbstractButton* b, bool checked)
{
    if (!b)
        return;
    // An exclusive radio also unchecks its siblings, which would signal in turn.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    // The blockers live until the function returns, past the state change below.
    blockers.push_back(std::make_unique<QSignalBlocker>(b));
    if (b->autoExclusive() && b->parentWidget()) {
        for (QAbstractButton* s : b->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (s != b && s->autoExclusive())
                blockers.push_back(std::make_unique<QSignalBlocker>(s));
    }
    applyChecked(b, checked);
}

void setCheckedAndClick(QAbstractButton* b, bool checked)
{
    if (!b || b->isChecked() == checked)
        return;
    // setChecked emits toggled, whose handlers may delete the button or set it back; in either
    // case no click follows.
    QPointer<QAbstractButton> guard(b);
    applyChecked(b, checked);
    if (!guard || b->isChecked() != checked)
        return;
    const bool isRadio = b->autoExclusive();
    if (!isRadio || checked)
        emit b->clicked(checked);
}

void WaitWithMessages(unsigned ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms == 0)
        return;
    QEventLoop loop;
    QTimer t;
    t.setSingleShot(true);
    t.setTimerType(Qt::PreciseTimer);
    QObject::connect(&t, &QTimer::timeout, &loop, &QEventLoop::quit);
    t.start(int(qMin<unsigned>(ms, unsigned(INT32_MAX))));
    loop.exec();
}

bool WaitWithMessagesUntil(unsigned ms, const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(std::chrono::milliseconds(ms), Qt::PreciseTimer);
    // Its tick is the event that ends the last sleep at the deadline.
    QTimer wake;
    // Without this timer a wait with no events coming would sleep past the deadline.
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        if (done && done())
            return true;
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        // A wait longer than an int holds is slept in parts: of 3000000000 ms the first tick comes
        // after 2147483647, and the next pass arms the timer for the rest.
        if (!wake.isActive())
            wake.start(int(std::min<qint64>(left, INT_MAX)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace qv
