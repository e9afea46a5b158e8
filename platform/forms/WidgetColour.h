#pragma once
// Colours of a widget set through its palette, so that its children take them over.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace qv {

// A widget's colour for one palette role.
inline void SetRoleColour(QWidget* w, QPalette::ColorRole role, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

// A widget's style sheet, set only when it differs from the one it has: every set repolishes the
// widget with a palette of its own, and the style keeps its drawings of buttons per palette in
// the pixmap cache, so a sheet set again at each update would fill that cache with drawings that
// are never used again.
inline void SetStyleSheetIfChanged(QWidget* w, const QString& sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

// The widget's background painted in the colour.
inline void FillBackground(QWidget* w, const QColor& c)
{
    SetRoleColour(w, QPalette::Window, c);
    w->setAutoFillBackground(true);
}

} // namespace qv
