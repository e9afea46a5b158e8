// The condition pictures: every number of the range has a shape, each shape its own picture,
// drawn inside the picture and readable on light and dark panels.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMap>
#include <QSet>

#include "viewer/ui/XKVPictures.h"

using namespace qv::viewer;

namespace {

// Perceived brightness from 0 (black) to 1 (white), with green weighing most.
double luma(QRgb c) { return (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0; }

// Converting to one pixel format first makes equal pictures give equal bytes. The size is not part
// of the digest, so compare only pictures of the same size.
QByteArray digest(const QImage& image)
{
    const QImage i = image.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int y = 0; y < i.height(); ++y)
        h.addData(QByteArrayView(reinterpret_cast<const char*>(i.constScanLine(y)), i.width() * 4));
    return h.result();
}

// Gives each kind its own number as long as Variant stays below 10; a larger one would run into
// the digit used for Up.
int kindKey(const TPictureKind& k) { return int(k.Shape) * 100 + (k.Up ? 10 : 0) + k.Variant; }

} // namespace

TEST(ConditionPictures, EveryNumberOfTheRangeHasAShapeAndNoOtherDoes)
{
    for (int n = 1; n <= kPictureCount; ++n)
        EXPECT_NE(PictureKind(n), nullptr) << n;
    for (int n : {-1, 0, kPictureCount + 1, 255}) {
        EXPECT_EQ(PictureKind(n), nullptr) << n;
        EXPECT_TRUE(ConditionPicture(n, QSize(108, 78), Qt::white).isNull()) << n;
    }
    // A valid number with an empty size also yields a null image.
    EXPECT_TRUE(ConditionPicture(1, QSize(0, 78), Qt::white).isNull());
}

TEST(ConditionPictures, EachShapeHasItsOwnPictureInsideTheBoundsOnLightAndDark)
{
    struct Case {
        QColor background;
        QSize size;
    };
    const Case cases[] = {
        {QColor(Qt::white), QSize(108, 78)},         {QColor(255, 251, 240), QSize(108, 78)},
        {QColor(0x20, 0x20, 0x20), QSize(108, 78)},  {QColor(Qt::black), QSize(60, 40)},
        {QColor(0x30, 0x30, 0x60), QSize(160, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background.name().toStdString() + " " + std::to_string(c.size.width()));
        // Both collections start afresh for each case, because digests change with size and
        // background.
        QMap<int, QByteArray> byKind;
        QSet<QByteArray> distinct;
        for (int n = 1; n <= kPictureCount; ++n) {
            const QImage image = ConditionPicture(n, c.size, c.background);
            ASSERT_EQ(image.size(), c.size) << n;
            const QRgb back = c.background.rgb();
            int edge = 0, strong = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    // The outer two pixels on every side must keep the exact background colour.
                    const bool ring = x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2;
                    if (ring && p != back)
                        ++edge;
                    // The limit works in both directions: on white a pixel must be darker than
                    // 0.7, on black lighter than 0.3. At width 108, at least 54 such pixels are
                    // required.
                    if (std::abs(luma(p) - luma(back)) > 0.3)
                        ++strong;
                }
            EXPECT_EQ(edge, 0) << n << ": drawn to the picture's edge";
            // Lines that stand out from the panel, whatever its lightness.
            EXPECT_GE(strong, c.size.width() / 2) << n;
            const QByteArray d = digest(image);
            // Several numbers may share a kind. They must then give the digest stored by the first
            // of them.
            const int key = kindKey(*PictureKind(n));
            if (byKind.contains(key))
                EXPECT_EQ(byKind[key], d) << n << ": one shape, one picture";
            else
                byKind.insert(key, d);
            distinct.insert(d);
        }
        // If two kinds looked alike, the set of digests would be smaller than the map of kinds.
        EXPECT_EQ(distinct.size(), byKind.size()) << "two shapes drew the same picture";
    }
}
