#pragma once
// The one table that maps the Windows font names the programs ask for to installed families,
// and the 96-DPI size arithmetic of the window system.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace qv {

// Windows MulDiv: a * b / c rounded half away from zero (c == 0 gives -1).
int MulDiv(int a, int b, int c);

// Font height in pixels (negative: character height) from a size in points, and back.
inline int FontHeightFromSize(int points, int pixelsPerInch = 96) { return -MulDiv(points, pixelsPerInch, 72); }
inline int FontSizeFromHeight(int height, int pixelsPerInch = 96) { return -MulDiv(height, 72, pixelsPerInch); }

// The installed family that stands in for a Windows font name ("ＭＳ ゴシック" -> "IPAGothic").
// Unknown names that are installed pass through; anything else gets the proportional gothic.
QString SubstituteFontName(const QString& windowsName);

// The families to try in order for a Windows font name (the substitute first, then Japanese fallbacks).
QStringList SubstituteFontFamilies(const QString& windowsName);

// The Japanese Windows fonts have no internal leading: their text cell is exactly the em square
// (an "ＭＳ ゴシック" of height -12 is 12 pixels high). Text drawn with these names keeps that cell.
bool FontCellIsEm(const QString& windowsName);
// The text cell of such a font of em pixels: its height and where the baseline lies inside it.
struct EmCell {
    int height;
    int ascent;
};
EmCell EmCellOf(const QFont& font, int em);

// A QFont for a Windows font: name, height in pixels as the window system counts it (negative:
// character height, positive: cell height), bold/italic/underline/strike-out, no antialiasing.
QFont MakeFont(const QString& windowsName, int height, bool bold = false, bool italic = false, bool underline = false,
               bool strikeOut = false);

// The forms' own font ("ＭＳ Ｐゴシック" of 9 points, 12 pixels at 96 DPI): the programs' default
// font for their windows and controls.
QFont DialogFont();

// The width of n half-width characters of a font: what a column or a field "n blanks wide" holds,
// as its digits and dates are that wide. The blank itself is no measure: in the proportional
// Japanese fonts it is about a third of a digit.
int HalfWidthChars(const QFontMetrics& fm, int n);

// Whether an installed family with this exact name exists.
bool FontFamilyInstalled(const QString& family);

} // namespace qv
