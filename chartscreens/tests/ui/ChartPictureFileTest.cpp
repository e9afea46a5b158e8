/*
 * Checks the writing of sixteen-colour chart pictures by reading the results back with Qt's own
 * image reader. Generated images are reduced to sixteen colours, encoded as BMP or GIF in memory
 * and compared pixel by pixel with the reduced image, not the source, since the reduction loses
 * colours. A second test goes through real files in a temporary folder, then checks where the
 * working file is placed.
 */
#include "chartscreens/ui/ChartPictureFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

// The fixed seed gives the same noise on each run. Without noise the image is made of 7 by 5 pixel
// blocks: x=0, y=0 gives 0 and white, x=7 gives 1 and navy, x=14, y=5 gives 2+1=3 and white again.
QImage Sample(int w, int h, bool noisy)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rnd(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         noisy                 ? 0xFF000000u | rnd.bounded(0x1000000)
                         : (x / 7 + y / 5) % 3 ? 0xFF000080u
                                               : 0xFFFFFFFFu);
    return img;
}

TEST(ChartPictureFile, BmpAndGifReadBackAsTheSameSixteenColours)
{
    // Odd widths exercise row padding: 333 four-bit pixels take 167 bytes, padded to 168 in a BMP,
    // while 640 take exactly 320.
    for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(333, 121), QSize(640, 200)}) {
        for (bool noisy : {false, true}) {
            const QImage indexed = ToSixteenColours(Sample(size.width(), size.height(), noisy));
            ASSERT_EQ(indexed.colorCount(), 16);
            for (const char* format : {"bmp", "gif"}) {
                QByteArray bytes =
                    QByteArray(format) == "bmp" ? FourBitBmpBytes(indexed) : SixteenColourGifBytes(indexed);
                // The buffer reads from bytes in place, so bytes has to outlive the reader.
                QBuffer buf(&bytes);
                QImageReader reader(&buf, format);
                const QImage back = reader.read();
                ASSERT_FALSE(back.isNull()) << format << " " << reader.errorString().toStdString();
                EXPECT_EQ(back.size(), indexed.size()) << format;
                if (QByteArray(format) == "bmp") {
                    EXPECT_EQ(back.colorCount(), 16);
                }
                for (int y = 0; y < indexed.height(); ++y)
                    for (int x = 0; x < indexed.width(); ++x)
                        ASSERT_EQ(back.pixel(x, y) | 0xFF000000u, indexed.pixel(x, y))
                            << format << " " << size.width() << "x" << size.height() << " at " << x << "," << y;
            }
        }
    }
    // Nearest colours: navy and white stay themselves, a dark grey goes to grey.
    QImage one(1, 1, QImage::Format_RGB32);
    one.setPixel(0, 0, 0xFF777777u);
    // Each channel moves from 119 to 128.
    EXPECT_EQ(ToSixteenColours(one).pixel(0, 0), 0xFF808080u);
}

TEST(ChartPictureFile, WrittenByExtensionAndNeverHalf)
{
    QTemporaryDir dir;
    const QImage indexed = ToSixteenColours(Sample(50, 20, false));
    ASSERT_TRUE(WriteChartPicture(dir.path() + QStringLiteral("/a.GIF"), indexed));
    ASSERT_TRUE(WriteChartPicture(dir.path() + QStringLiteral("/a.bmp"), indexed));
    QImageReader gif(dir.path() + QStringLiteral("/a.GIF"));
    EXPECT_EQ(gif.format(), QByteArray("gif"));
    QImageReader bmp(dir.path() + QStringLiteral("/a.bmp"));
    EXPECT_EQ(bmp.format(), QByteArray("bmp"));
    EXPECT_EQ(bmp.read().colorCount(), 16);
    QString why;
    EXPECT_FALSE(WriteChartPicture(dir.path() + QStringLiteral("/none/a.bmp"), indexed, &why));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/none/a.bmp")));
    // The working file lives in the user's own cache folder, closed to others.
    qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
    // The path depends on the variable just set, so this call has to follow it.
    const QString work = ChartPictureWorkFile();
    EXPECT_TRUE(work.startsWith(dir.path()));
    EXPECT_TRUE(work.endsWith(QStringLiteral("/Charttmp.bmp")));
    const QFileInfo folder(QFileInfo(work).path());
    // Mode 0700 leaves 0 under this mask; 0755 does not.
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);
}

} // namespace
} // namespace qv
