#pragma once
// The adviser window's colours shared by its parts: the two colour sets of the grids, the caption
// colour and the automatic-update check boxes' text colour.

#include "platform/canvas/Color.h"

#include <QCheckBox>
#include <QString>

namespace qv::adv {

inline constexpr TColor kActiveCaption = RGB(0, 84, 227);

// The two colour sets of the grids.
struct TGridPalette {
    TColor oddRow, evenRow, selectedRow, hitRow, emphasis, text, codeName, positive, negative, noColumn, hiText,
        hiCodeName, hiPositive, hiNegative, draggedHeader, header;
};
inline constexpr TGridPalette kPalettes[2] = {
    {RGB(0, 0, 0), RGB(54, 54, 54), RGB(128, 128, 128), RGB(96, 0, 96), RGB(0, 255, 255), RGB(255, 255, 255),
     RGB(255, 255, 0), RGB(255, 0, 0), RGB(0, 128, 255), RGB(150, 150, 150), RGB(255, 255, 255), RGB(255, 255, 0),
     RGB(255, 136, 0), RGB(0, 206, 206), RGB(255, 0, 0), RGB(0, 0, 0)},
    {RGB(255, 255, 208), RGB(255, 255, 255), RGB(255, 255, 128), RGB(255, 159, 159), RGB(0, 0, 255), RGB(0, 0, 0),
     RGB(0, 128, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(100, 100, 100), RGB(0, 0, 0), RGB(0, 128, 0), RGB(255, 0, 0),
     RGB(0, 128, 255), RGB(255, 0, 0), RGB(0, 0, 0)},
};

inline QString colorCss(TColor c)
{
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'));
}

inline void setBoxColour(QCheckBox* box)
{
    box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(box->isChecked() ? "red" : "aqua"));
}

} // namespace qv::adv
