#pragma once
// Colours of the viewer window's panels and texts, as BGR values of its colour set.

#include "viewer/engine/XKVDef.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <cstdint>

namespace qv::viewer {

inline void setBackground(QWidget* w, uint32_t bgr)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(ToRgb(bgr)));
    p.setColor(QPalette::Base, QColor::fromRgb(ToRgb(bgr)));
    w->setPalette(p);
}

inline void setTextColor(QWidget* w, uint32_t bgr)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, QColor::fromRgb(ToRgb(bgr)));
    p.setColor(QPalette::WindowText, QColor::fromRgb(ToRgb(bgr)));
    w->setPalette(p);
}

} // namespace qv::viewer
