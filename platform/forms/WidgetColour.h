#pragma once
// Colours of a widget set through its palette, so that its children take them over.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace qv {

// A widget's colour for one palette role.
inline void SetRoleColour(QWidget* w, QPalette::ColorRole role, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

// The widget's background painted in the colour.
inline void FillBackground(QWidget* w, const QColor& c)
{
    SetRoleColour(w, QPalette::Window, c);
    w->setAutoFillBackground(true);
}

} // namespace qv
