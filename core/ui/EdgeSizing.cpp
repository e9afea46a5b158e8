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

void TEdgeSizer::follow(QPoint global)
{
    const QPoint d = global - pressGlobal_;
    const Qt::Edges edges = SizeEdgesForCommand(command_);
    const QSize least = window_->minimumSize();
    QSize most = window_->maximumSize();
    if (const QScreen* screen = window_->screen())
        most = most.boundedTo(screen->geometry().size());
    QRect r = startGeometry_;
    // The opposite edge stays where it is; the size keeps within the window's limits.
    if (edges & Qt::LeftEdge)
        r.setLeft(r.right() + 1 - std::clamp(startGeometry_.width() - d.x(), least.width(), most.width()));
    if (edges & Qt::RightEdge)
        r.setWidth(std::clamp(startGeometry_.width() + d.x(), least.width(), most.width()));
    if (edges & Qt::TopEdge)
        r.setTop(r.bottom() + 1 - std::clamp(startGeometry_.height() - d.y(), least.height(), most.height()));
    if (edges & Qt::BottomEdge)
        r.setHeight(std::clamp(startGeometry_.height() + d.y(), least.height(), most.height()));
    window_->setGeometry(r);
}

} // namespace qv
