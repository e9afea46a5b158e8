/*
 * Turns font steps into points and points into row heights: step 0 gives 11 points, and with
 * height step 2 a row of 24 (24.2 rounded).
 */
#include "core/settings/GridFont.h"

#include "platform/text/Format.h"

namespace qv {

int GridFontPoints(int sizeStep)
{
    switch (sizeStep) {
    case -2:
        return 9;
    case -1:
        return 10;
    case 1:
        return 12;
    case 2:
        return 13;
    default:
        return 11;
    }
}

int GridRowHeight(int points, int heightStep)
{
    const double factor = heightStep == 2 ? 2.2 : heightStep == 3 ? 2.5 : 1.8;
    return int(DelphiRound(points * factor));
}

} // namespace qv
