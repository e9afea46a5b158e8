#include "platform/forms/ButtonFocus.h"

#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/Fitting.h"
#include "platform/sys/Sanitizers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <utility>

namespace qv {

namespace {

// The application's rule for every window, switched on once: the focus shown from a window's
// opening (InstallFocusStyle).
class DesktopRules : public QObject {
public:
    using QObject::QObject;

    static DesktopRules* Installed()
    {
        static QPointer<DesktopRules> rules;
        if (!rules && qApp) {
            rules = new DesktopRules(qApp);
            qApp->installEventFilter(rules);
        }
        return rules;
    }

    bool ShowFocus = false;

protected:
    // Every event of the application passes here. The sanitizer's type check of the receiver
    // reads its memory through a pipe, which fails once a process has used up its descriptors (a
    // window flooded with connections) and then reports a sound receiver: it is left out here.
    QV_NO_VPTR_CHECK bool eventFilter(QObject* o, QEvent* e) override
    {
        // Only widgets' events are looked at, the receiver first: every object's events pass, and
        // the event of a timer firing in a flooded process is one the check misreads.
        if (!o->isWidgetType())
            return false;
        // Only a window's own events are looked at.
        if (ShowFocus && static_cast<QWidget*>(o)->isWindow() &&
            (e->type() == QEvent::Show || e->type() == QEvent::WindowActivate))
            static_cast<QWidget*>(o)->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
};

// The desktop's style, with the focus shown where the style shows it alike with and without the
// keys: a push button's focus framed as the system's buttons frame it (a default button looked
// the same focused), a list's current row framed in the row's text colour (the style's faint
// frame all but vanished on a selected row), and an empty list's own frame in the highlight, as
// an edit's (it has no row to frame).
class FocusMarkStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p, const QWidget* w) const override
    {
        QProxyStyle::drawControl(element, option, p, w);
        const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        // A button that frames its own focus (flat or under a style sheet too) is left to it: one frame.
        if (element == CE_PushButton && button && focused && !(button->features & QStyleOptionButton::Flat) &&
            !dynamic_cast<const TFocusFramedButton*>(w))
            DrawButtonFocusFrame(*p, *button, w);
        const auto* view = qobject_cast<const QAbstractItemView*>(w);
        if (element == CE_ShapedFrame && focused && view &&
            (!view->model() || view->model()->rowCount(view->rootIndex()) == 0))
            DrawFocusFrame(*p, option->rect, option->palette.color(QPalette::Highlight), Qt::SolidLine);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* w) const override
    {
        QProxyStyle::drawPrimitive(element, option, p, w);
        if (element != PE_FrameFocusRect || !qobject_cast<const QAbstractItemView*>(w))
            return;
        DrawFocusFrame(
            *p, option->rect,
            option->palette.color((option->state & State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    }
};

} // namespace

void DrawButtonFocusFrame(QPainter& p, const QStyleOptionButton& button, const QWidget* w)
{
    const QStyle* style = w ? w->style() : QApplication::style();
    DrawFocusFrame(p, style->subElementRect(QStyle::SE_PushButtonFocusRect, &button, w).adjusted(1, 1, -1, -1),
                   button.palette.color(QPalette::ButtonText));
}

void DrawFocusFrame(QPainter& p, const QRect& r, const QColor& ink, Qt::PenStyle line)
{
    p.save();
    p.setPen(QPen(ink, 1, line));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

void InstallFocusStyle()
{
    DesktopRules* rules = DesktopRules::Installed();
    if (!rules || rules->ShowFocus)
        return;
    rules->ShowFocus = true;
    QApplication::setStyle(new FocusMarkStyle(QApplication::style()->name()));
    // Showing a window clears the state, and a modal box opened by a click (QVScreen's
    // communication box under a window manager) took its focus with the state gone: whichever
    // control takes the focus, its window shows it.
    QObject::connect(qApp, &QApplication::focusChanged, rules, [](QWidget*, QWidget* now) {
        if (now && !now->window()->testAttribute(Qt::WA_KeyboardFocusChange))
            now->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    });
}

QStyle* NewApplicationStyle()
{
    const QStyle* app = QApplication::style();
    if (const auto* focus = dynamic_cast<const FocusMarkStyle*>(app))
        return new FocusMarkStyle(focus->baseStyle()->name());
    return QStyleFactory::create(app->name());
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
    if (owed_ && toHere && takesFocus(qobject_cast<QPushButton*>(now))) {
        // Parked on another push button: the button that lost it takes it back if it comes back
        // before the focus moves again (a button turned off while it works).
        owed_ = false;
        comeBack_ = lost_;
        lost_.clear();
    } else if (now != parkedOn_) {
        comeBack_.clear();
    }
    if (OnChange)
        OnChange();
    if (owed_)
        pay();
}

void ButtonFocusKeeper::buttonChanged(bool hidden)
{
    if (comeBack_ && takesFocus(comeBack_) && parkedOn_ && QApplication::focusWidget() == parkedOn_) {
        QPushButton* b = comeBack_;
        comeBack_.clear();
        parkedOn_.clear();
        b->setFocus(Qt::OtherFocusReason);
    }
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
