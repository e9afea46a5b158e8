#pragma once
// The chart picture as a 16-colour image and its files: a 4-bit Windows bitmap and a GIF
// (LZW, 4-bit codes) of the same 16 colours. The file written matches its extension.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>

namespace qv {

// The 16 colours of the window system's standard palette (black, maroon, green, olive, navy,
// purple, teal, silver, grey, red, lime, yellow, blue, fuchsia, aqua, white), as 0xRRGGBB.
const std::array<uint32_t, 16>& PictureColours();

// A picture reduced to 16 colours: each pixel the index of its nearest colour.
QImage ToSixteenColours(const QImage& picture);

// File bytes of a 16-colour picture (Format_Indexed8 with the 16 colours).
QByteArray FourBitBmpBytes(const QImage& indexed);
QByteArray SixteenColourGifBytes(const QImage& indexed);

// Writes the picture by the file's extension (".gif" a GIF, anything else a bitmap), replacing
// the file whole. False with the reason when it cannot be written.
bool WriteChartPicture(const QString& path, const QImage& indexed, QString* error = nullptr);

// The per-user working file (mode 0700 folder under the user's cache folder).
QString ChartPictureWorkFile();

} // namespace qv
