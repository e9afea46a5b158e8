/*
 * Shows a QImage in a widget and keeps drawing apart from painting: a change made through the
 * canvas only queues a repaint, and paintEvent later draws the picture where pictureRect puts it.
 * The canvas holds the address of picture_, so Canvas and SetPicture replace the image inside that
 * member and then tell the canvas through setImage. Mouse events go out as signals in widget
 * coordinates, with pressedLeft_ tying a left press to its release to decide whether it was a
 * click.
 */
#include "platform/canvas/Image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace qv {

TImage::TImage(QWidget* parent) : QWidget(parent), canvas_(&picture_)
{
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
    canvas_.OnChange = [this] { scheduleRepaint(); };
}

TImage::~TImage() { canvas_.OnChange = nullptr; }

TCanvas& TImage::Canvas()
{
    // A control without a size leaves the picture null; once made, the picture does not follow
    // later resizes.
    if (picture_.isNull() && width() > 0 && height() > 0) {
        picture_ = QImage(width(), height(), QImage::Format_RGB32);
        picture_.fill(0xFFFFFFFFu);
        canvas_.setImage(&picture_);
    }
    return canvas_;
}

void TImage::SetPicture(const QImage& picture)
{
    picture_ = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    canvas_.setImage(&picture_);
    scheduleRepaint();
}

void TImage::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

void TImage::SetCenter(bool on)
{
    center_ = on;
    update();
}

// Many drawing calls make one repaint.
void TImage::scheduleRepaint()
{
    if (repaintPending_)
        return;
    repaintPending_ = true;
    QPointer<TImage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // Cleared before update(), so a change after this point can queue the next repaint.
            self->repaintPending_ = false;
            self->update();
        },
        Qt::QueuedConnection);
}

QRect TImage::pictureRect() const
{
    if (stretch_)
        return rect();
    // A picture larger than the control gets a negative offset and is cropped on both sides: 300
    // wide in 100 gives (100 - 300) / 2 = -100.
    if (center_)
        return QRect((width() - picture_.width()) / 2, (height() - picture_.height()) / 2, picture_.width(),
                     picture_.height());
    return QRect(0, 0, picture_.width(), picture_.height());
}

void TImage::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(pictureRect(), picture_);
}

void TImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressedLeft_ = true;
    const QPoint pos = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TImage::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    emit mouseMove(event->modifiers(), pos.x(), pos.y());
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Must be worked out before pressedLeft_ is cleared; a release outside the control gives
    // mouseUp but no click.
    const bool wasClick = event->button() == Qt::LeftButton && pressedLeft_ && rect().contains(pos);
    if (event->button() == Qt::LeftButton)
        pressedLeft_ = false;
    QPointer<TImage> self(this);
    if (wasClick)
        emit click(); // a handler may close the window; the release is still reported while we live
    if (self)
        emit mouseUp(event->button(), event->modifiers(), pos.x(), pos.y());
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // As the window system reports it: the double click, then a button press; no click on its release.
    QPointer<TImage> self(this);
    // pressedLeft_ is left false here, which is what keeps the following release from counting as
    // a click.
    if (event->button() == Qt::LeftButton)
        emit dblClick();
    if (!self)
        return;
    const QPoint pos = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), pos.x(), pos.y());
}

} // namespace qv
