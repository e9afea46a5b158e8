#pragma once
// Where a top-level window may open: inside the desktop's work area (the screen without its
// panels) and not exactly over a window of another program, which it would hide.
#include <QByteArray>
#include <QList>
#include <QRect>

#include <optional>

namespace qv {

// The window's outer rectangle (frame included) moved, and shrunk where it is larger than the
// work area, so that it lies inside the work area.
QRect FitInWorkArea(const QRect& frame, const QRect& work);

// The rectangle moved down and right in steps of `step` pixels while its top-left corner
// lies within step / 2 of another window's (the other would be hidden behind it), then fitted
// into the work area; a step that would leave the work area starts again at its top-left.
QRect ClearOfOthers(const QRect& frame, const QList<QRect>& others, const QRect& work, int step = 32);

// A window's place as it travels between programs: "x y width height".
QByteArray PlaceText(const QRect& r);
// The place of such a text; none unless it is four whole numbers with a positive size.
std::optional<QRect> PlaceFromText(const QByteArray& text);

} // namespace qv
