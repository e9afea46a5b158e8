/*
 * Turns a picture into the bytes of an uncompressed Windows bitmap and saves them. EncodeBitmap
 * converts to 32-bit RGB, settles the palette for the depth, then fills one zeroed buffer with
 * headers, palette and rows, using Matcher to turn colours into palette indices. SaveBitmap
 * repeats the argument checks before encoding, so that each kind of failure gets its own message,
 * and hands the finished bytes to writeFileChecked.
 */
#include "platform/canvas/BmpFile.h"

#include <QHash>

#include <vector>

#include "platform/canvas/Color.h"
#include "platform/files/CheckedWriter.h"

namespace qv {

namespace {

void put16(QByteArray& b, int pos, uint16_t v)
{
    b[pos] = char(v & 0xFF);
    b[pos + 1] = char(v >> 8);
}
// Stores the low byte first whatever the host's byte order, so 0x00RRGGBB lands as B, G, R, 0.
void put32(QByteArray& b, int pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char((v >> (8 * i)) & 0xFF);
}

// Palette entries as 0x00RRGGBB.
std::vector<uint32_t> standardPalette16()
{
    std::vector<uint32_t> p;
    for (TColor c : Palette16)
        p.push_back(toRgb32(c) & 0xFFFFFFu);
    return p;
}

// With 16 standard colours, the 6x6x6 cube adds 216 and the grey ramp the last 24, from 8 to 238
// in steps of 10.
std::vector<uint32_t> fixedPalette256()
{
    std::vector<uint32_t> p = standardPalette16();
    static const int levels[6] = {0, 51, 102, 153, 204, 255};
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                p.push_back(uint32_t(r << 16 | g << 8 | b));
    for (int i = 0; p.size() < 256; ++i) {
        const int v = 8 + i * 10;
        p.push_back(uint32_t(v << 16 | v << 8 | v));
    }
    return p;
}

// Holds the palette by reference, so the vector must outlive the matcher and stay unchanged.
// Remembered answers limit the full search to once per distinct colour.
class Matcher {
public:
    explicit Matcher(const std::vector<uint32_t>& palette) : pal_(palette)
    {
        // Goes backwards because insert replaces: a colour listed twice ends up with its lowest
        // index.
        for (int i = int(pal_.size()) - 1; i >= 0; --i)
            cache_.insert(pal_[size_t(i)], uint8_t(i));
    }
    // Expects the top byte of rgb to be clear, as in the palette entries; otherwise the exact
    // lookup misses.
    uint8_t index(uint32_t rgb)
    {
        auto it = cache_.constFind(rgb);
        if (it != cache_.constEnd())
            return *it;
        int best = 0;
        long bestD = -1;
        for (size_t i = 0; i < pal_.size(); ++i) {
            const long dr = long((rgb >> 16) & 0xFF) - long((pal_[i] >> 16) & 0xFF);
            const long dg = long((rgb >> 8) & 0xFF) - long((pal_[i] >> 8) & 0xFF);
            const long db = long(rgb & 0xFF) - long(pal_[i] & 0xFF);
            const long d = dr * dr + dg * dg + db * db;
            // A negative bestD means nothing has been compared yet; the strict comparison gives
            // ties to the lower index.
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = int(i);
            }
        }
        cache_.insert(rgb, uint8_t(best));
        return uint8_t(best);
    }

private:
    const std::vector<uint32_t>& pal_;
    QHash<uint32_t, uint8_t> cache_;
};

} // namespace

QByteArray EncodeBitmap(const QImage& picture, int bitsPerPixel)
{
    if (picture.isNull() || (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24))
        return QByteArray();
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();

    std::vector<uint32_t> palette;
    if (bitsPerPixel == 4) {
        palette = standardPalette16();
    } else if (bitsPerPixel == 8) {
        QHash<uint32_t, int> seen;
        // Colours are numbered in order of first appearance. The 257th makes seen.size() 257,
        // which ends the scan; exactly 256 still keep their own palette.
        for (int y = 0; y < h && seen.size() <= 256; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint32_t c = row[x] & 0xFFFFFFu;
                if (!seen.contains(c)) {
                    if (seen.size() == 256) {
                        seen.insert(c, 256); // one too many: marks overflow
                        break;
                    }
                    seen.insert(c, int(palette.size()));
                    palette.push_back(c);
                }
            }
        }
        if (seen.size() > 256)
            palette = fixedPalette256();
    }

    // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, 12 bytes.
    const qint64 rowBytes = ((qint64(w) * bitsPerPixel + 31) / 32) * 4;
    const qint64 paletteBytes = qint64(palette.size()) * 4;
    const qint64 offBits = 14 + 40 + paletteBytes;
    const qint64 total = offBits + rowBytes * h;
    // Must come before the casts to int and the 32-bit size fields below.
    if (total > 0x7FFFFFFF)
        return QByteArray();
    // The zero fill supplies the row padding and the unset reserved fields, and the 4-bit branch
    // ORs into it.
    QByteArray out(int(total), '\0');
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, uint32_t(total));
    put32(out, 10, uint32_t(offBits));
    put32(out, 14, 40);
    put32(out, 18, uint32_t(w));
    // A positive height declares the rows bottom-up, which the row placement below must match.
    put32(out, 22, uint32_t(h));
    put16(out, 26, 1);
    put16(out, 28, uint16_t(bitsPerPixel));
    put32(out, 30, 0);
    put32(out, 34, uint32_t(rowBytes * h));
    put32(out, 38, 3780); // 96 dpi
    put32(out, 42, 3780);
    put32(out, 46, uint32_t(palette.size()));
    put32(out, 50, 0);
    for (size_t i = 0; i < palette.size(); ++i)
        put32(out, int(54 + 4 * i), palette[i]); // B, G, R, 0

    // At 24 bits the palette is empty and the matcher is never asked.
    Matcher match(palette);
    uchar* data = reinterpret_cast<uchar*>(out.data()) + offBits;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        uchar* dst = data + rowBytes * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = row[x] & 0xFFFFFFu;
            if (bitsPerPixel == 24) {
                dst[3 * x] = uchar(c & 0xFF);
                dst[3 * x + 1] = uchar((c >> 8) & 0xFF);
                dst[3 * x + 2] = uchar((c >> 16) & 0xFF);
            } else if (bitsPerPixel == 8) {
                dst[x] = match.index(c);
            } else {
                const uchar i = match.index(c);
                // The left pixel of a pair takes the high half: indices 3 and 5 give 0x30, then
                // 0x35.
                dst[x / 2] |= (x & 1) ? i : uchar(i << 4);
            }
        }
    }
    return out;
}

bool SaveBitmap(const QImage& picture, const QString& path, int bitsPerPixel, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return fail(QStringLiteral("unsupported bits per pixel: %1").arg(bitsPerPixel));
    if (picture.isNull())
        return fail(QStringLiteral("empty picture"));
    const QByteArray bytes = EncodeBitmap(picture, bitsPerPixel);
    // Depth and null picture are ruled out above, so an empty result here means the size limit was
    // exceeded.
    if (bytes.isEmpty())
        return fail(QStringLiteral("picture too large"));
    const WriteResult r = writeFileChecked(path, bytes);
    return r ? true : fail(r.message);
}

} // namespace qv
