#include "platform/forms/ButtonFocus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace qv {

namespace {

class FocusFromOpen : public QObject {
public:
    using QObject::QObject;

protected:
    // Every event of the application passes here. The sanitizer's type check of the receiver
    // reads its memory through a pipe, which fails once a process has used up its descriptors (a
    // window flooded with connections) and then reports a sound receiver: it is left out here.
#if defined(__clang__) || defined(__GNUC__)
    __attribute__((no_sanitize("vptr")))
#endif
    bool
    eventFilter(QObject* o, QEvent* e) override
    {
        // Only a window's own events are looked at (the receiver first: every object's events pass).
        if (!o->isWidgetType() || !static_cast<QWidget*>(o)->isWindow())
            return false;
        if (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate)
            static_cast<QWidget*>(o)->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
};

} // namespace

void ShowFocusFromOpen()
{
    static QPointer<FocusFromOpen> filter;
    if (filter || !qApp)
        return;
    filter = new FocusFromOpen(qApp);
    qApp->installEventFilter(filter);
    // Showing a window clears the state, and a modal box opened by a click (QVScreen's
    // communication box under a window manager) took its focus with the state gone: whichever
    // control takes the focus, its window shows it.
    QObject::connect(qApp, &QApplication::focusChanged, filter, [](QWidget*, QWidget* now) {
        if (now && !now->window()->testAttribute(Qt::WA_KeyboardFocusChange))
            now->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    });
}

ButtonFocusKeeper::ButtonFocusKeeper(QWidget* window, std::function<QPushButton*()> preferred)
    : QObject(window), window_(window), preferred_(std::move(preferred))
{
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { focusMoved(old, now); });
    window_->installEventFilter(this);
    WatchButtons();
}

ButtonFocusKeeper::~ButtonFocusKeeper() { disconnect(focusWatch_); }

bool ButtonFocusKeeper::takesFocus(const QPushButton* b) const
{
    return b && b->window() == window_ && b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus);
}

QList<QPushButton*> ButtonFocusKeeper::Buttons() const
{
    QList<QPushButton*> out;
    for (QWidget* w = window_->nextInFocusChain(); w && w != window_; w = w->nextInFocusChain())
        if (auto* b = qobject_cast<QPushButton*>(w); takesFocus(b))
            out << b;
    return out;
}

QPushButton* ButtonFocusKeeper::FirstButton() const
{
    const QList<QPushButton*> all = Buttons();
    return all.isEmpty() ? nullptr : all.first();
}

void ButtonFocusKeeper::WatchButtons()
{
    for (QPushButton* b : window_->findChildren<QPushButton*>())
        if (b->window() == window_)
            b->installEventFilter(this);
}

bool ButtonFocusKeeper::eventFilter(QObject* o, QEvent* e)
{
    const QEvent::Type t = e->type();
    if (o == window_) {
        if (t == QEvent::Show)
            WatchButtons();
        return false;
    }
    if (t == QEvent::EnabledChange || t == QEvent::Show || t == QEvent::Hide)
        buttonChanged(t == QEvent::Hide);
    return false;
}

void ButtonFocusKeeper::focusMoved(QWidget* old, QWidget* now)
{
    const bool fromHere = old && old->window() == window_;
    const bool toHere = now && now->window() == window_;
    if (!fromHere && !toHere)
        return;
    if (!window_->isVisible()) { // the window closes: nothing is owed the next time it shows
        owed_ = false;
        return;
    }
    const bool lost = fromHere && (!now || toHere) && (!old->isEnabled() || !old->isVisible());
    // From a push button, or from any control when Qt found nothing to hand the focus to.
    if (lost && (owed_ || qobject_cast<QPushButton*>(old) || !now)) {
        if (!owed_)
            lost_ = qobject_cast<QPushButton*>(old);
        owed_ = true;
        parkedOn_ = now;
    } else if (owed_ && toHere && now != parkedOn_) {
        owed_ = false; // the user or the program put it somewhere
    }
    if (owed_ && toHere && takesFocus(qobject_cast<QPushButton*>(now)))
        owed_ = false;
    if (OnChange)
        OnChange();
    if (owed_)
        pay();
}

void ButtonFocusKeeper::buttonChanged(bool hidden)
{
    if (OnChange)
        OnChange();
    if (owed_ && !hidden && window_->isVisible())
        pay();
}

// The button that lost the focus when it is back, the preferred one, or the first of the Tab
// order.
QPushButton* ButtonFocusKeeper::nextButton() const
{
    if (takesFocus(lost_))
        return lost_;
    if (QPushButton* p = preferred_ ? preferred_() : nullptr; takesFocus(p))
        return p;
    return FirstButton();
}

void ButtonFocusKeeper::pay()
{
    QPushButton* b = nextButton();
    if (!b)
        return;
    owed_ = false;
    lost_.clear();
    parkedOn_.clear();
    // Framed as after a Tab: the style frames a focused control once the keyboard moved the focus.
    window_->setAttribute(Qt::WA_KeyboardFocusChange);
    b->setFocus(Qt::OtherFocusReason);
    if (OnChange)
        OnChange();
}

} // namespace qv
