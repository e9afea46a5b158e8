/*
 * Reduces a chart image to 16 indexed colours and encodes it, in memory, as a bitmap or a GIF.
 * ToSixteenColours comes first: both encoders read scan lines as one index per byte and keep the
 * low four bits, so an image in another pixel format would come out wrong. Both take their colour
 * table from PictureColours, whose order gives the indices their meaning. WriteChartPicture picks
 * the encoder and writes the finished bytes.
 */
#include "chartscreens/ui/ChartPictureFile.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unordered_map>
#include <vector>

namespace qv {

const std::array<uint32_t, 16>& PictureColours()
{
    static const std::array<uint32_t, 16> c = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                               0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return c;
}

QImage ToSixteenColours(const QImage& picture)
{
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    QImage out(src.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    for (uint32_t c : PictureColours())
        table << (0xFF000000u | c);
    out.setColorTable(table);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            int best = 0;
            long bestD = -1;
            for (int i = 0; i < 16; ++i) {
                const uint32_t c = PictureColours()[size_t(i)];
                const long dr = r - int((c >> 16) & 0xFF), dg = g - int((c >> 8) & 0xFF), db = b - int(c & 0xFF);
                const long d = dr * dr + dg * dg + db * db;
                // The distance is the sum of the squared channel differences, and the strict
                // comparison gives a tie to the lower index. Pixel 0x404040 is 12288 away from
                // both black (index 0) and grey (index 8), so it becomes black.
                if (bestD < 0 || d < bestD) {
                    bestD = d;
                    best = i;
                }
            }
            o[x] = uchar(best);
        }
    }
    return out;
}

QByteArray FourBitBmpBytes(const QImage& img)
{
    const int w = img.width(), h = img.height();
    // Two pixels share a byte, an odd last pixel takes one of its own, and rows are padded to a
    // multiple of 4 bytes: 9 pixels need 5 bytes and take 8.
    const int rowBytes = ((w + 1) / 2 + 3) & ~3;
    const uint32_t pixelOffset = 14 + 40 + 16 * 4;
    const uint32_t size = pixelOffset + uint32_t(rowBytes) * uint32_t(h);
    // The zero fill supplies the header fields not set below and the row padding, and lets the
    // pixel nibbles be merged in with OR.
    QByteArray b(int(size), '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[0] = 'B';
    p[1] = 'M';
    le::put<uint32_t>(p, 2, size);
    le::put<uint32_t>(p, 10, pixelOffset);
    le::put<uint32_t>(p, 14, 40);
    le::put<int32_t>(p, 18, w);
    le::put<int32_t>(p, 22, h);
    le::put<uint16_t>(p, 26, 1);
    le::put<uint16_t>(p, 28, 4);
    le::put<uint32_t>(p, 34, uint32_t(rowBytes) * uint32_t(h));
    le::put<int32_t>(p, 38, 3780);
    le::put<int32_t>(p, 42, 3780);
    le::put<uint32_t>(p, 46, 16);
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = PictureColours()[size_t(i)];
        // The bitmap's table holds blue, green, red and a zero byte; the GIF's starts with red.
        p[54 + 4 * i] = uint8_t(c & 0xFF);
        p[55 + 4 * i] = uint8_t((c >> 8) & 0xFF);
        p[56 + 4 * i] = uint8_t((c >> 16) & 0xFF);
    }
    for (int y = 0; y < h; ++y) {
        const uchar* s = img.constScanLine(h - 1 - y); // bottom-up
        uint8_t* row = p + pixelOffset + size_t(y) * size_t(rowBytes);
        for (int x = 0; x < w; ++x) {
            const uint8_t v = uint8_t(s[x] & 0x0F);
            // The left pixel of a pair goes into the high nibble: indices 9 and 12 make 0x9C.
            row[x / 2] |= x % 2 == 0 ? uint8_t(v << 4) : v;
        }
    }
    return b;
}

namespace {

// GIF's variable-length LZW over 4-bit pixels.
class GifLzw {
public:
    explicit GifLzw(QByteArray& out) : out_(out) {}
    // Extends prefix for as long as the table knows the sequence, then writes its code and enters
    // the sequence together with the next pixel. Pixels 15, 15, 15 give the codes 16 (clear), 15,
    // 18 and 17 (end), 18 being the pair just entered. Without pixels, just clear and end are
    // written.
    void encode(const std::vector<uint8_t>& pixels)
    {
        const int minCode = 4;
        const int clear = 1 << minCode, end = clear + 1;
        reset(clear);
        put(clear);
        int prefix = -1;
        for (uint8_t px : pixels) {
            if (prefix < 0) {
                prefix = px;
                continue;
            }
            const uint32_t key = (uint32_t(prefix) << 8) | px;
            const auto it = table_.find(key);
            if (it != table_.end()) {
                prefix = it->second;
                continue;
            }
            put(prefix);
            // Codes have at most 12 bits, so the table is dropped before it runs past them. The
            // clear code still goes out at the old width, which is why reset comes after it.
            if (next_ >= 4095) {
                put(clear);
                reset(clear);
            } else {
                table_.emplace(key, next_++);
            }
            prefix = px;
        }
        if (prefix >= 0)
            put(prefix);
        put(end);
        // The bits left over are filled up with zeros to a last byte; the empty block written
        // after it ends the image data.
        if (bitCount_ > 0)
            byte(uint8_t(bits_ & 0xFF));
        flushBlock();
        out_.append(char(0));
    }

private:
    void reset(int clear)
    {
        table_.clear();
        next_ = clear + 2;
        width_ = 5;
    }
    // Writes a code; the width grows once the table has reached it (the decoder adds its entry
    // one code later).
    void put(int code)
    {
        bits_ |= uint32_t(code) << bitCount_;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            byte(uint8_t(bits_ & 0xFF));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
        // With next_ at 32 this code has gone out in 5 bits and the following one takes 6.
        if (next_ >= (1 << width_) && width_ < 12)
            ++width_;
    }
    void byte(uint8_t b)
    {
        block_.append(char(b));
        // A length byte precedes the block's data, so a block can hold no more than 255 bytes.
        if (block_.size() == 255)
            flushBlock();
    }
    void flushBlock()
    {
        if (block_.isEmpty())
            return;
        out_.append(char(block_.size()));
        out_.append(block_);
        block_.clear();
    }

    QByteArray& out_;
    QByteArray block_;
    std::unordered_map<uint32_t, int> table_;
    int next_ = 0;
    int width_ = 5;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
};

} // namespace

QByteArray SixteenColourGifBytes(const QImage& img)
{
    QByteArray b("GIF89a");
    auto u16 = [&](int v) {
        b.append(char(v & 0xFF));
        b.append(char((v >> 8) & 0xFF));
    };
    u16(img.width());
    u16(img.height());
    b.append(char(0xF3)); // global colour table of 16 entries
    b.append(char(0));
    b.append(char(0));
    for (uint32_t c : PictureColours()) {
        b.append(char((c >> 16) & 0xFF));
        b.append(char((c >> 8) & 0xFF));
        b.append(char(c & 0xFF));
    }
    b.append(char(0x2C));
    u16(0);
    u16(0);
    u16(img.width());
    u16(img.height());
    b.append(char(0));
    b.append(char(4)); // LZW minimum code size
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(img.width()) * size_t(img.height()));
    for (int y = 0; y < img.height(); ++y) {
        const uchar* s = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            pixels.push_back(uint8_t(s[x] & 0x0F));
    }
    GifLzw(b).encode(pixels);
    b.append(char(0x3B));
    return b;
}

bool WriteChartPicture(const QString& path, const QImage& indexed, QString* error)
{
    const QByteArray bytes = path.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive) ? SixteenColourGifBytes(indexed)
                                                                                        : FourBitBmpBytes(indexed);
    const TextFileResult r = writeFileAtomic(path, bytes);
    if (!r && error)
        *error = r.message;
    return r.ok();
}

QString ChartPictureWorkFile()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString dir = base + QStringLiteral("/quorvel");
    QDir().mkpath(dir);
    // Set on each call, so a folder that existed before gets the owner's rights as well.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir + QStringLiteral("/Charttmp.bmp");
}

} // namespace qv
