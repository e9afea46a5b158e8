#pragma once
// The window system's sizing commands of a borderless window's frame: which edge or corner a
// point near the frame sizes.

namespace qv {

// The window system's sizing commands, in this order.
enum TSizeCommand : int {
    kSizeLeft = 61441,
    kSizeRight,
    kSizeTop,
    kSizeTopLeft,
    kSizeTopRight,
    kSizeBottom,
    kSizeBottomLeft,
    kSizeBottomRight
};

// The sizing command for the point (x, y) of a window: at or left of the left limit 61441
// (61444 also at or above the top limit, 61447 also at or below the bottom limit); else at or
// right of the right limit 61442 (61445, 61448); else at or above the top limit 61443, at or
// below the bottom limit 61446; 0 inside.
int SizeCommandAtPoint(int x, int y, int bottom, int top, int right, int left);

} // namespace qv
