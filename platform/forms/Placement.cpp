/*
 * Works out where windows go and moves them there. The rectangle functions compute on outer
 * rectangles and touch no window, while the BringForward functions apply their result to a live
 * box. Places travel as text and are checked when read back. TitleDrag carries a hold from Press
 * through Follow until the release, and PlaceHolder restores a position once, at the first expose.
 */
#include "platform/forms/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace qv {

QRect OuterRect(const QWidget* window)
{
    if (!window)
        return {};
    const QRect own = window->geometry();
    // A child widget has no frame of its own, and its rectangle is relative to its parent.
    if (!window->isWindow())
        return own;
    const QRect frame = window->frameGeometry();
    return frame.isValid() && frame.contains(own) ? frame : own;
}

QRect FitInWorkArea(const QRect& frame, const QRect& work)
{
    if (work.isEmpty() || frame.isEmpty())
        return frame;
    // Shrinking comes first: a rectangle larger than the work area would give std::clamp an upper
    // bound below its lower one, which is undefined.
    QRect r(frame.topLeft(), frame.size().boundedTo(work.size()));
    // QRect's right() is the last pixel inside, hence the + 1: in a work area from 0 to 1919 a
    // width of 800 may start at 1120 at most.
    r.moveLeft(std::clamp(r.left(), work.left(), work.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), work.top(), work.bottom() + 1 - r.height()));
    return r;
}

QRect ClearOfOthers(const QRect& frame, const QList<QRect>& others, const QRect& work, int step)
{
    QRect r = FitInWorkArea(frame, work);
    if (step <= 0 || work.isEmpty())
        return r;
    const auto covers = [&](const QRect& at) {
        return std::any_of(others.begin(), others.end(), [&](const QRect& o) {
            // Both axes must be close: at step 32 a window 16 pixels off in each still counts as
            // covered, one 17 off in either does not.
            return std::abs(o.left() - at.left()) <= step / 2 && std::abs(o.top() - at.top()) <= step / 2;
        });
    };
    // As many tries as windows: each step passes at most one of them.
    for (int k = 0; k <= others.size() && covers(r); ++k) {
        QRect next = r.translated(step, step);
        // The restart point moves with the try count, by 8 pixels a try at step 32, so repeated
        // restarts do not land on the same spot.
        if (next.right() > work.right() || next.bottom() > work.bottom())
            next.moveTopLeft(work.topLeft() + QPoint(step / 4 * (k + 1), step / 4 * (k + 1)));
        r = FitInWorkArea(next, work);
    }
    return r;
}

QRect PlaceOverOwner(const QRect& box, const QRect& owner)
{
    if (owner.isEmpty() || owner.contains(box))
        return box;
    QRect r = box;
    r.moveCenter(owner.center());
    // No screen is found when the owner's centre lies off all of them; the box is then centred
    // without fitting.
    if (const QScreen* s = QGuiApplication::screenAt(owner.center()))
        r = FitInWorkArea(r, s->availableGeometry());
    return r;
}

void BringForwardOver(QWidget* box, const QWidget* owner)
{
    if (owner && owner->window()->isVisible()) {
        const QRect now = OuterRect(box);
        const QRect at = PlaceOverOwner(now, OuterRect(owner->window()));
        // Moving by the difference works whether OuterRect gave the framed or the bare rectangle,
        // as pos() includes the frame.
        if (at.topLeft() != now.topLeft())
            box->move(box->pos() + at.topLeft() - now.topLeft());
    }
    box->show();
    box->raise();
}

void BringForwardToKeyboard(QWidget* box, const QWidget* owner, QWidget* focus)
{
    BringForwardOver(box, owner);
    box->activateWindow();
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

QByteArray PlaceText(const QRect& r)
{
    return QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' ' + QByteArray::number(r.width()) + ' ' +
           QByteArray::number(r.height());
}

std::optional<QRect> PlaceFromText(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(' ');
    // Each blank separates, so a doubled one yields an empty fifth part and the text is refused.
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int k = 0; k < 4; ++k) {
        bool ok = false;
        v[k] = parts[k].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0)
        return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

bool StartSystemMoveWhereNeeded(QWindow* window)
{
    return window && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && window->startSystemMove();
}

bool TitleDrag::Press(QWidget* window, QWidget* handle, QPoint pos)
{
    // Once the system has the move no hold is recorded, and Follow leaves the handle's events
    // alone. If it declines, the mouse drag below takes over.
    if (StartSystemMoveWhereNeeded(window->windowHandle()))
        return true;
    source_ = handle;
    // Held at (30, 10) in the window, a pointer at (250, 160) puts the window at (220, 150).
    offset_ = handle->mapTo(window, pos);
    return true;
}

bool TitleDrag::Follow(QWidget* window, const QObject* handle, const QEvent* e)
{
    if (!source_ || handle != source_)
        return false;
    if (e->type() == QEvent::MouseMove)
        window->move(static_cast<const QMouseEvent*>(e)->globalPosition().toPoint() - offset_);
    else if (e->type() == QEvent::MouseButtonRelease)
        source_.clear();
    else
        return false;
    return true;
}

namespace {

// Watches a window until it is first exposed, then puts it back where it was shown.
class PlaceHolder : public QObject {
public:
    static constexpr const char* kName = "qvPlaceHolder";
    explicit PlaceHolder(QWidget* w) : QObject(w), widget_(w), at_(w->pos())
    {
        setObjectName(QLatin1String(kName));
        w->windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Expose events also come when a window is hidden, so the state is asked too.
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(o)->isExposed()) {
            o->removeEventFilter(this);
            if (widget_ && widget_->pos() != at_)
                widget_->move(at_);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
    QPoint at_;
};

} // namespace

void HoldPlaceUntilShown(QWidget* window)
{
    // WA_Moved limits this to windows given a position, and the filter needs a native window to
    // sit on.
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_Moved) || !window->windowHandle())
        return;
    // An earlier holder still waiting would put back an older place.
    for (QObject* old : window->findChildren<QObject*>(QLatin1String(PlaceHolder::kName), Qt::FindDirectChildrenOnly))
        delete old;
    new PlaceHolder(window);
}

} // namespace qv
