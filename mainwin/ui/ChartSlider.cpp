/*
 * Passes the mouse events of one bound image to a callback and sets that image's cursor; the
 * filter lets them through, so the image still handles them itself.
 */
#include "mainwin/ui/ChartSlider.h"

#include <QEvent>
#include <QWidget>

namespace qv {

bool TQV_Slider::eventFilter(QObject* o, QEvent* e)
{
    if (o == Image && OnMouse) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Leave:
            OnMouse(e);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(o, e);
}

void AttachSliderImage(TQV_Slider& slider, QWidget* image)
{
    // The old image drops its filter first, or its mouse would still reach the slider.
    if (slider.Image)
        slider.Image->removeEventFilter(&slider);
    slider.Image = image;
    if (image) {
        // Without tracking, Qt reports moves only while a button is held.
        image->setMouseTracking(true);
        image->installEventFilter(&slider);
    }
}

void SetSliderCursor(TQV_Slider& slider, int kind)
{
    slider.CursorKind = kind;
    if (!slider.Image)
        return;
    if (kind == 0)
        slider.Image->unsetCursor();
    else
        slider.Image->setCursor(Qt::SizeHorCursor);
}

} // namespace qv
