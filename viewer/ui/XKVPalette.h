#pragma once
// Colours of the viewer window's panels and texts, as BGR values of its colour set.

#include "platform/forms/WidgetColour.h"
#include "viewer/engine/XKVDef.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <cstdint>

namespace qv::viewer {

// The panel and its boxes in the colour, with the text colour that reads on it (captions inside
// take it; a box's own text colour comes from setTextColor).
inline void setBackground(QWidget* w, uint32_t bgr)
{
    const QColor back = QColor::fromRgb(ToRgb(bgr));
    FillBackground(w, back);
    SetRoleColour(w, QPalette::Base, back);
}

inline void setTextColor(QWidget* w, uint32_t bgr)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, QColor::fromRgb(ToRgb(bgr)));
    p.setColor(QPalette::WindowText, QColor::fromRgb(ToRgb(bgr)));
    w->setPalette(p);
}

} // namespace qv::viewer
