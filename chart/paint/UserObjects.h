#pragma once
// The user's drawing objects on the chart image and the services around the mouse cursor:
// the bar under an x pixel, the empty positions right of the newest bar that leading lines
// need, and the value label that follows the cursor on the value scale.
#include <QImage>

#include "chart/model/RirarDraw.h"
#include "platform/canvas/Canvas.h"

namespace qv {

// Object types of TRirarDraw::DrawObjects.
enum TDrawObjectType { doDottedLine = 0, doLine = 1, doRectangle = 2, doEllipse = 3, doParallelLines = 4 };

// One stored object in relative units (0..100000 of the chart image's width and height).
struct TDrawObject {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int32_t ObjectType = 0;
    int32_t OffsetPercent = 0; // type 4: distance of the parallel line, % of the image height
};

// Draws one object in pixels on the chart image with the pen mode given (pmXor while dragging,
// so a second identical call erases the first).
void DrawUserObject(TRirarDraw& e, int x1, int y1, int offsetPercent, int objectType, TPenMode mode, int y2, int x2);
// Stored object k (1..DrawObjectCount) as a value, and storing one (false when the list is full).
TDrawObject StoredDrawObject(const TRirarDraw& e, int k);
bool AddDrawObject(TRirarDraw& e, const TDrawObject& object);

// Empty bar positions needed right of the newest bar by the leading lines of the paint.
int RightMarginBars(const TRirarDraw& e);
// Bar index (1 = newest) under the x pixel. mode 0 follows the chart mode, 102 forces the
// minute-slot walk, 2 adds the right-margin positions, any other value uses the bar spans.
int BarIndexAt(const TRirarDraw& e, int x, int mode);
// The BarIndexAt mode of a cross-hair's value row: the unified bars with the right margin in the
// indicator trend; otherwise the drawn bars of a minute chart (its rows are bars, not 1-minute
// slots) and the chart mode's own walk for the other kinds.
int CursorHitMode(int chartMode, bool indicatorTrend);

// The cursor's value label on the value-scale image, with the strip of the scale it covers.
class TCursorValue {
public:
    // show false: puts back the strip saved at y. show true: saves the strip at y and draws the
    // label of the value under y; y moves to the row of the label's grid value.
    void DrawCursorValue(TRirarDraw& e, int& y, bool show);
    const QImage& CursorStrip() const { return strip_; }

private:
    void save(const TRirarDraw& e, int y);
    QImage strip_;
};

} // namespace qv
