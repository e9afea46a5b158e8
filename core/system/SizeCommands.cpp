/*
 * Turns a point near a window's frame into a sizing command, testing left and right first so that
 * the corners are found there.
 */
#include "core/system/SizeCommands.h"

namespace qv {

int SizeCommandAtPoint(int x, int y, int bottom, int top, int right, int left)
{
    if (x <= left)
        return y <= top ? kSizeTopLeft : y >= bottom ? kSizeBottomLeft : kSizeLeft;
    if (x >= right)
        return y <= top ? kSizeTopRight : y >= bottom ? kSizeBottomRight : kSizeRight;
    if (y <= top)
        return kSizeTop;
    if (y >= bottom)
        return kSizeBottom;
    return 0;
}

} // namespace qv
