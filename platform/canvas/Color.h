/*
 * Packs, unpacks and converts colours between the canvas's TColor, QColor and the pixels of an
 * RGB32 image. A TColor holds either plain channels or a tagged value (a system index, clNone,
 * clDefault), and the conversions out of TColor first resolve it through ColorToRGB. Conversions
 * back produce plain channels, so a system colour's identity is lost on a round trip.
 */
#pragma once
// Colours as the window system stores them: 0x00BBGGRR. Values with the top bit set name
// system colours (0x80000000 | index) and are turned into RGB by ColorToRGB.
#include <cstdint>

#include <QColor>

namespace qv {

using TColor = int32_t;

// Each channel wraps to its low 8 bits instead of being clamped: 256 becomes 0. The result is
// never negative, so it cannot be mistaken for a system colour.
constexpr TColor RGB(int r, int g, int b) { return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
// The getters read raw bits, so resolve system colours first: GetRValue(clWindow) gives the index
// 5, not 255.
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
// Both markers are positive, so ColorToRGB tests for them by value; masking alone would turn
// clNone into white.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours.
constexpr TColor clSystemColor = TColor(0x80000000u);
// The low byte indexes kSystem in Color.cpp, so both orders must match: clBtnFace has index 15 and
// becomes RGB(192, 192, 192).
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

// The 16 standard colours in palette order.
inline constexpr TColor Palette16[16] = {
    clBlack,  clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clGray,
    clSilver, clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite,
};

// A system colour becomes its fixed classic value; clNone/clDefault become black;
// anything else keeps its low 24 bits.
TColor ColorToRGB(TColor c);

QColor toQColor(TColor c);
// Alpha is dropped.
TColor fromQColor(const QColor& c);

// The pixel value of a Format_RGB32 image for a colour (0xFFRRGGBB).
inline uint32_t toRgb32(TColor c)
{
    // Red and blue trade places here: clRed, 0x0000FF, becomes 0xFFFF0000.
    const TColor v = ColorToRGB(c);
    return 0xFF000000u | (uint32_t(GetRValue(v)) << 16) | (uint32_t(GetGValue(v)) << 8) | uint32_t(GetBValue(v));
}
// The top byte is ignored, so no pixel yields the -1 that TPixelReader returns outside its area.
inline TColor fromRgb32(uint32_t p) { return RGB(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)); }

} // namespace qv
