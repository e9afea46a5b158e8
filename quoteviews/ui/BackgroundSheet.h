#pragma once
// The style sheet that colours a view's scroll box and the panels in it. It names the kinds of
// widget that take the colour and leaves the scroll bars out: a background rule turns a scroll
// bar into a plain box without arrows.

#include "platform/canvas/Color.h"

#include <QString>

namespace qv {

inline QString BackgroundSheet(TColor c)
{
    const TColor v = ColorToRGB(c);
    return QStringLiteral("QFrame, QSplitterHandle, .QWidget, qv--TImage { background-color: #%1%2%3; }")
        .arg(v & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((v >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace qv
