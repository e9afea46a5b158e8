#pragma once
// The scrolled picture of a board or chart page: a frameless scroll box over a panel that keeps
// the size it is given, with the picture on the panel.

#include "platform/canvas/Image.h"

#include <QFrame>
#include <QScrollArea>
#include <QWidget>

#include <tuple>

namespace qv {

// The scroll box, its panel and the picture, named as given.
inline std::tuple<QScrollArea*, QWidget*, TImage*> NewPictureScroll(QWidget* parent, const char* box, const char* panel,
                                                                    const char* image)
{
    auto* b = new QScrollArea(parent);
    b->setObjectName(QLatin1String(box));
    b->setFrameShape(QFrame::NoFrame);
    b->setWidgetResizable(false);
    auto* p = new QWidget;
    p->setObjectName(QLatin1String(panel));
    auto* i = new TImage(p);
    i->setObjectName(QLatin1String(image));
    b->setWidget(p);
    return {b, p, i};
}

} // namespace qv
