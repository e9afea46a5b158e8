#pragma once
// Sizing a borderless window from its edges, as the companions' resizable dialogs do: the cursor
// and edges of the system sizing command of a point near an edge or corner (core/system/SizeCommands.h),
// and a helper that sizes the window when the mouse is pressed on its frame there.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "core/system/SizeCommands.h"

class QWidget;

namespace qv {

// The sizing zone of the suite's dialogs: 20 pixels plus their 4-pixel border.
inline constexpr int kEdgeZone = 24;

// The cursor shape over a point of the window for the command there (Qt::ArrowCursor inside).
Qt::CursorShape SizeCursorForCommand(int command);

// The cursor over (x, y) of a window `width` wide whose command there is `command`: the plain
// cursor on the strip along the top between the corners, else the command's.
Qt::CursorShape SizeCursorAtPoint(int x, int y, int width, int command);

// The edges the command sizes (none for 0).
Qt::Edges SizeEdgesForCommand(int command);

// The geometry of a window sized by following the mouse: it started at `start`, the mouse has
// moved `moved` since the press on the frame and `edges` follow it. The other edges stay; the size
// keeps within least and most and no larger than `screen`; a following edge stops at the screen's
// edge (no screen limit when `screen` is empty).
QRect FollowedGeometry(const QRect& start, Qt::Edges edges, QPoint moved, QSize least, QSize most, const QRect& screen);

// Sizes `window` from its edges: a press of the left button on one of `frames` within `zone`
// pixels of an edge of the window starts sizing from that edge or corner (through the window
// system where it offers it, else by following the mouse until the release); moving over the
// frames shows the matching cursor. The window's least and largest sizes hold.
class TEdgeSizer : public QObject {
public:
    TEdgeSizer(QWidget* window, const QList<QWidget*>& frames, int zone);

    // The command for a point given in the window's coordinates.
    int CommandAt(QPoint windowPoint) const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void follow(QPoint global);

    QPointer<QWidget> window_;
    int zone_;
    int command_ = 0; // the command being followed by hand, 0 when none
    QPoint pressGlobal_;
    QRect startGeometry_;
};

} // namespace qv
