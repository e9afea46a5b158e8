#include "core/ui/EdgeSizing.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace qv {

Qt::Edges SizeEdgesForCommand(int command)
{
    switch (command) {
    case kSizeLeft:
        return Qt::LeftEdge;
    case kSizeRight:
        return Qt::RightEdge;
    case kSizeTop:
        return Qt::TopEdge;
    case kSizeBottom:
        return Qt::BottomEdge;
    case kSizeTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case kSizeTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case kSizeBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case kSizeBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

Qt::CursorShape SizeCursorForCommand(int command)
{
    switch (command) {
    case kSizeLeft:
    case kSizeRight:
        return Qt::SizeHorCursor;
    case kSizeTop:
    case kSizeBottom:
        return Qt::SizeVerCursor;
    case kSizeTopLeft:
    case kSizeBottomRight:
        return Qt::SizeFDiagCursor;
    case kSizeTopRight:
    case kSizeBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

Qt::CursorShape SizeCursorAtPoint(int x, int y, int width, int command)
{
    if (x >= 5 && x < width - 4 && y >= 5 && y <= 15)
        return Qt::ArrowCursor;
    return SizeCursorForCommand(command);
}

TEdgeSizer::TEdgeSizer(QWidget* window, const QList<QWidget*>& frames, int zone)
    : QObject(window), window_(window), zone_(zone)
{
    for (QWidget* f : frames) {
        f->setMouseTracking(true);
        f->installEventFilter(this);
    }
}

int TEdgeSizer::CommandAt(QPoint p) const
{
    const int w = window_->width(), h = window_->height();
    return SizeCommandAtPoint(p.x(), p.y(), h - 1 - zone_, zone_, w - 1 - zone_, zone_);
}

bool TEdgeSizer::eventFilter(QObject* o, QEvent* e)
{
    auto* frame = qobject_cast<QWidget*>(o);
    if (!frame || !window_)
        return false;
    switch (e->type()) {
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (command_) {
            follow(m->globalPosition().toPoint());
            return true;
        }
        const QPoint at = frame->mapTo(window_, m->position().toPoint());
        frame->setCursor(SizeCursorAtPoint(at.x(), at.y(), window_->width(), CommandAt(at)));
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton)
            return false;
        const int command = CommandAt(frame->mapTo(window_, m->position().toPoint()));
        if (!command)
            return false;
        // The window system sizes the window where it can; else the window follows the mouse.
        QWindow* handle = window_->windowHandle();
        if (handle && handle->startSystemResize(SizeEdgesForCommand(command)))
            return true;
        command_ = command;
        pressGlobal_ = m->globalPosition().toPoint();
        startGeometry_ = window_->geometry();
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The last move placed the window.
        if (command_ && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            command_ = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

QRect FollowedGeometry(const QRect& start, Qt::Edges edges, QPoint moved, QSize least, QSize most, const QRect& screen)
{
    const bool bounded = !screen.isEmpty();
    if (bounded)
        most = most.boundedTo(screen.size());
    // The least size wins over the screen's.
    const int loW = least.width(), hiW = std::max(loW, most.width());
    const int loH = least.height(), hiH = std::max(loH, most.height());
    // A following edge goes no further off the screen than it was.
    const auto keepMin = [&](int at, int from, int edge) { return bounded ? std::max(at, std::min(from, edge)) : at; };
    const auto keepMax = [&](int at, int from, int edge) { return bounded ? std::min(at, std::max(from, edge)) : at; };
    QRect r = start;
    if (edges & Qt::LeftEdge) {
        const int left = keepMin(start.left() + moved.x(), start.left(), screen.left());
        r.setLeft(start.right() + 1 - std::clamp(start.right() + 1 - left, loW, hiW));
    }
    if (edges & Qt::RightEdge) {
        const int right = keepMax(start.right() + moved.x(), start.right(), screen.right());
        r.setWidth(std::clamp(right + 1 - start.left(), loW, hiW));
    }
    if (edges & Qt::TopEdge) {
        const int top = keepMin(start.top() + moved.y(), start.top(), screen.top());
        r.setTop(start.bottom() + 1 - std::clamp(start.bottom() + 1 - top, loH, hiH));
    }
    if (edges & Qt::BottomEdge) {
        const int bottom = keepMax(start.bottom() + moved.y(), start.bottom(), screen.bottom());
        r.setHeight(std::clamp(bottom + 1 - start.top(), loH, hiH));
    }
    return r;
}

void TEdgeSizer::follow(QPoint global)
{
    const QScreen* screen = window_->screen();
    window_->setGeometry(FollowedGeometry(startGeometry_, SizeEdgesForCommand(command_), global - pressGlobal_,
                                          window_->minimumSize(), window_->maximumSize(),
                                          screen ? screen->availableGeometry() : QRect()));
}

} // namespace qv
