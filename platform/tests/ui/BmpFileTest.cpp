#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "platform/canvas/BmpFile.h"
#include "platform/canvas/Canvas.h"
#include "platform/tests/ui/CanvasTestApp.h"
#include "platform/testsupport/FullDisk.h"

using namespace qv;

namespace {
// 16 stripes of the standard colours, odd width so rows need padding.
QImage stripes(int w, int h)
{
    TCanvas c(w, h);
    for (int i = 0; i < 16; ++i) {
        c.Brush.Color = Palette16[i];
        c.FillRect(Rect(0, i * h / 16, w, (i + 1) * h / 16));
    }
    return *c.image();
}
} // namespace

TEST(BmpFileTest, WrittenBitmapsReadBackWithTheirColours)
{
    canvastest::ensureApp();
    QTemporaryDir dir;
    const QImage picture = stripes(13, 32);
    for (int bpp : {4, 8, 24}) {
        SCOPED_TRACE(bpp);
        const QString path = dir.filePath(QStringLiteral("p%1.bmp").arg(bpp));
        QString error;
        ASSERT_TRUE(SaveBitmap(picture, path, bpp, &error)) << error.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const int rowBytes = ((13 * bpp + 31) / 32) * 4;
        const int palette = bpp == 24 ? 0 : (bpp == 4 ? 16 : 16); // 16 distinct colours either way
        EXPECT_EQ(bytes.size(), 14 + 40 + palette * 4 + rowBytes * 32);
        EXPECT_EQ(uint8_t(bytes[28]), bpp);
        QImage back;
        ASSERT_TRUE(back.load(path, "BMP"));
        back = back.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(back.size(), picture.size());
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(back.pixel(x, y) & 0xFFFFFF, picture.pixel(x, y) & 0xFFFFFF) << x << "," << y;
    }
}

TEST(BmpFileTest, ColoursOutsideThePaletteTakeTheNearest)
{
    canvastest::ensureApp();
    TCanvas c(4, 1);
    c.SetPixel(0, 0, RGB(250, 5, 5));     // near red
    c.SetPixel(1, 0, RGB(130, 126, 129)); // near gray
    QImage back;
    ASSERT_TRUE(back.loadFromData(EncodeBitmap(*c.image(), 4), "BMP"));
    EXPECT_EQ(back.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(back.pixel(1, 0) & 0xFFFFFF, 0x808080u);
    // 8 bits with more than 256 colours: a fixed palette, nearest colour.
    QImage many(300, 1, QImage::Format_RGB32);
    for (int x = 0; x < 300; ++x)
        many.setPixel(x, 0, qRgb(x % 256, x / 2 % 256, 255 - x % 256));
    ASSERT_TRUE(back.loadFromData(EncodeBitmap(many, 8), "BMP"));
    for (int x = 0; x < 300; x += 37) {
        const QRgb a = many.pixel(x, 0), b = back.pixel(x, 0);
        EXPECT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)),
                  3 * 26);
    }
}

TEST(BmpFileTest, FailuresLeaveNoFileBehind)
{
    canvastest::ensureApp();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.bmp"));
    QString error;
    EXPECT_FALSE(SaveBitmap(stripes(4, 16), path, 16, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(SaveBitmap(QImage(), path, 24));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(SaveBitmap(stripes(4, 16), dir.filePath(QStringLiteral("missing/x.bmp")), 24, &error));
    // An existing file survives a failed write.
    ASSERT_TRUE(SaveBitmap(stripes(4, 16), path, 24));
    const qint64 size = QFileInfo(path).size();
    EXPECT_FALSE(SaveBitmap(QImage(), path, 24));
    EXPECT_EQ(QFileInfo(path).size(), size);
}

TEST(BmpFileTest, AFullDiskKeepsTheOldPictureAndSaysWhy)
{
    canvastest::ensureApp();
    testsupport::FullFolder folder;
    const QString path = folder.filePath(QStringLiteral("chart.bmp"));
    ASSERT_TRUE(SaveBitmap(stripes(4, 16), path, 24));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const std::optional<QString> said = folder.run([&] {
        QString error;
        return SaveBitmap(stripes(400, 160), path, 24, &error) ? QStringLiteral("saved") : error;
    });
    ASSERT_TRUE(said.has_value());
    EXPECT_TRUE(said->startsWith(QStringLiteral("cannot write ") + path)) << said->toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("chart.bmp")});
}
