#pragma once
// Where a top-level window may open: inside the desktop's work area (the screen without its
// panels) and not exactly over a window of another program, which it would hide.
#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <optional>

class QEvent;
class QObject;
class QWidget;
class QWindow;

namespace qv {

// A top-level window's outer rectangle as it stands: frame included where the window manager's
// frame is known. The toolkit reads the frame's margins once and keeps them until the window
// manager next reports the window; read while the window manager was still fitting its frame, they
// can be nonsense (a frame narrower than the window, even of negative size), and a window placed
// over such a rectangle lands at the screen's corner. A frame that does not enclose the window is
// not taken: the window's own rectangle is.
QRect OuterRect(const QWidget* window);

// The window's outer rectangle (frame included) moved, and shrunk where it is larger than the
// work area, so that it lies inside the work area.
QRect FitInWorkArea(const QRect& frame, const QRect& work);

// The rectangle moved down and right in steps of `step` pixels while its top-left corner
// lies within step / 2 of another window's (the other would be hidden behind it), then fitted
// into the work area; a step that would leave the work area starts again at its top-left.
QRect ClearOfOthers(const QRect& frame, const QList<QRect>& others, const QRect& work, int step = 32);

// Where a box that opens over its owner's window goes: where it is (or was kept) while it lies
// wholly over the owner's outer rectangle, else in the owner's middle, inside the work area of the
// owner's screen. The same rule places it when it is brought forward again while open: its owner
// may have gone to another monitor meanwhile.
QRect PlaceOverOwner(const QRect& box, const QRect& owner);
// An open box brought forward again (its button pressed again): placed by PlaceOverOwner over its
// owner's window as it stands now, then shown in front of it.
void BringForwardOver(QWidget* box, const QWidget* owner);
// The same for a box that takes the keys once it is in front (a list the user reads with the
// keys): it becomes the active window with the keyboard on `focus`, its control for the keys.
void BringForwardToKeyboard(QWidget* box, const QWidget* owner, QWidget* focus);

// A window's place as it travels between programs: "x y width height".
QByteArray PlaceText(const QRect& r);
// The place of such a text; none unless it is four whole numbers with a positive size.
std::optional<QRect> PlaceFromText(const QByteArray& text);

// A frameless window dragged by its own title: hands the move to the window system only where a
// window cannot place itself (Wayland) and says whether it did; elsewhere the caller moves the
// window with the mouse. An X11 window manager handed a move whose button is already up (the
// release reached it first) keeps moving the window with the pointer until the next click.
bool StartSystemMoveWhereNeeded(QWindow* window);

// A frameless window dragged by a title of its own: a left press on the handle takes hold (or
// hands the move to the window system where only it can move the window), the window then follows
// the mouse until the release. The hold is kept in the window's own coordinates, as the window
// system's report of the window's place may be stale (HoldPlaceUntilShown).
class TitleDrag {
public:
    // A left press on handle at pos (the handle's coordinates); true when the press is taken.
    bool Press(QWidget* window, QWidget* handle, QPoint pos);
    // A mouse move or release of the handle a drag holds; true when the drag took it.
    bool Follow(QWidget* window, const QObject* handle, const QEvent* e);

private:
    QPointer<QWidget> source_; // the handle a running drag started on
    QPoint offset_;
};

// An X11 window manager that frames a window may report the window's place relative to its frame,
// the screen's corner, when the window asks before the frame got there; the window then believes
// itself at the corner, and a place stored from it reopens it there. Called as a placed window
// shows, this asserts its place again once it is on the screen, which brings the report in line.
void HoldPlaceUntilShown(QWidget* window);

} // namespace qv
