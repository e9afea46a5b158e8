#include "core/ui/EdgeSizing.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace qv {

namespace {

constexpr int kLeft = 61441, kRight = 61442, kTop = 61443, kTopLeft = 61444, kTopRight = 61445, kBottom = 61446,
              kBottomLeft = 61447, kBottomRight = 61448;

Qt::Edges edgesOf(int command)
{
    switch (command) {
    case kLeft:
        return Qt::LeftEdge;
    case kRight:
        return Qt::RightEdge;
    case kTop:
        return Qt::TopEdge;
    case kBottom:
        return Qt::BottomEdge;
    case kTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case kTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case kBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case kBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

} // namespace

int SizeCommandAtPoint(int x, int y, int bottom, int top, int right, int left)
{
    if (x <= left)
        return y <= top ? kTopLeft : y >= bottom ? kBottomLeft : kLeft;
    if (x >= right)
        return y <= top ? kTopRight : y >= bottom ? kBottomRight : kRight;
    if (y <= top)
        return kTop;
    if (y >= bottom)
        return kBottom;
    return 0;
}

Qt::CursorShape SizeCursorForCommand(int command)
{
    switch (command) {
    case kLeft:
    case kRight:
        return Qt::SizeHorCursor;
    case kTop:
    case kBottom:
        return Qt::SizeVerCursor;
    case kTopLeft:
    case kBottomRight:
        return Qt::SizeFDiagCursor;
    case kTopRight:
    case kBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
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
        // The strip along the top between the corners keeps the plain cursor.
        const bool strip = at.x() >= 5 && at.x() < window_->width() - 4 && at.y() >= 5 && at.y() <= 15;
        frame->setCursor(strip ? Qt::ArrowCursor : SizeCursorForCommand(CommandAt(at)));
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
        if (handle && handle->startSystemResize(edgesOf(command)))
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
    const Qt::Edges edges = edgesOf(command_);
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
