#pragma once
// Where the screening program's main window goes: its first place from the settings, and the
// place a restore from the minimised state puts it when its top lies off the screen. The result
// viewer places its main window with the same rules.

#include "core/system/SysHelpers.h"

#include <QRect>

class QWidget;
#include <QString>

namespace qv::scr {

struct TMainPlace {
    QRect Rect;            // the window's (normal) rectangle
    bool Maximize = false; // maximise after placing
};

// RestoreMainWindowPlace's arithmetic: no stored place (left and width -1) gives 900 x 670 (790 x
// 590 on screens up to 810 pixels wide) centred by the work area's size; otherwise the stored
// place with negative left or top taken as 0.
TMainPlace ComputeMainWindowPlace(int left, int top, int width, int height, int maximize, int screenWidth,
                                  const WorkArea& workArea);

// RestoreMainWindowPlace: places and sizes w by the stored place (as above) on its screen's work
// area, maximised when asked. The screening window and the result viewer both use it.
void RestoreMainWindowPlace(QWidget* w, int left, int top, int width, int height, int maximize);

// After a restore while not maximised: a top that is negative or below the screen puts the
// window at (2, 2), 790 x 590; true when the rectangle was changed.
bool SysCommandRestore(QRect& rect, int screenHeight);

// 1 "東", 2 "大", 5 "Ｈ", 3 "名", 4 "Ｊ" by the first of these found in that order, else 1.
int MarketNumberFromText(const QString& text);

} // namespace qv::scr
