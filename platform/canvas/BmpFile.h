#pragma once
// Windows bitmap files (BITMAPINFOHEADER, uncompressed, bottom-up) at 4, 8 or 24 bits per pixel.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace qv {

// The file bytes of the picture. 4 bits use the 16 standard colours (each pixel takes the nearest);
// 8 bits use the picture's own colours when there are at most 256, else a fixed 256-colour palette.
// An empty array for a null picture or another bit depth.
QByteArray EncodeBitmap(const QImage& picture, int bitsPerPixel);

// Writes the file whole or not at all (an existing file is only replaced on success).
bool SaveBitmap(const QImage& picture, const QString& path, int bitsPerPixel = 24, QString* error = nullptr);

} // namespace qv
