/*
 * Checks fonts from name to pixels: Windows face names must lead to installed families, sizes and
 * heights must convert with Windows rounding, and text measured on a canvas must keep full-width
 * characters twice as wide as half-width ones. The tests that look up or measure fonts call
 * ensureApp first, since Qt's fonts need the application object; the arithmetic test does without
 * it.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/tests/ui/CanvasTestApp.h"

using namespace qv;

TEST(FontTableTest, WindowsNamesResolveToInstalledFamilies)
{
    canvastest::ensureApp();
    EXPECT_EQ(SubstituteFontName(QStringLiteral("ＭＳ ゴシック")), QStringLiteral("IPAGothic"));
    EXPECT_EQ(SubstituteFontName(QStringLiteral("ＭＳ Ｐゴシック")), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(SubstituteFontName(QStringLiteral("MS Gothic")), QStringLiteral("IPAGothic"));
    // These names may resolve to any family as long as it is installed, and even an unknown name
    // must get one.
    for (const char* name :
         {"ＭＳ 明朝", "ＭＳ Ｐ明朝", "FixedSys", "Terminal", "Arial", "Tahoma", "MS Sans Serif", "NoSuchFont"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(FontFamilyInstalled(SubstituteFontName(QString::fromUtf8(name))));
    }
    // Equal widths for W and i show that the substitute is a fixed-pitch font.
    const QFontMetrics fixed(MakeFont(QStringLiteral("FixedSys"), -12));
    EXPECT_EQ(fixed.horizontalAdvance(QStringLiteral("W")), fixed.horizontalAdvance(QStringLiteral("i")));
}

TEST(FontTableTest, SizesFollowTheWindowsArithmetic)
{
    EXPECT_EQ(MulDiv(9, 96, 72), 12);
    EXPECT_EQ(MulDiv(-7, 96, 72), -9); // -9.33
    EXPECT_EQ(MulDiv(3, 1, 2), 2);     // halves round away from zero
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    // A zero divisor gives -1 instead of a division error.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(FontHeightFromSize(9), -12);
    // 10 * 96 / 72 is 13.33, rounded to 13; the minus sign marks an em height.
    EXPECT_EQ(FontHeightFromSize(10), -13);
    EXPECT_EQ(FontSizeFromHeight(-16), 12);
    TFont f;
    f.SetSize(12);
    EXPECT_EQ(f.Height, -16);
    EXPECT_EQ(f.Size(), 12);
}

TEST(FontTableTest, FixedPitchGothicHasFullWidthTwiceHalfWidth)
{
    canvastest::ensureApp();
    // Board pictures lay out columns by Shift-JIS bytes: one full-width character = two half-width.
    TCanvas c(10, 10);
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    // At -12 a half-width character is 6 pixels, "株" 12 and "ｶﾌﾞ" 18, as its voicing mark takes a
    // cell of its own.
    for (int h : {-12, -14, -16}) {
        c.Font.Height = h;
        const int half = c.TextWidth(QStringLiteral("9"));
        EXPECT_EQ(c.TextWidth(QStringLiteral("株")), 2 * half) << h;
        EXPECT_EQ(c.TextWidth(QStringLiteral("ｶﾌﾞ")), 3 * half) << h;
        EXPECT_EQ(half, -h / 2) << h;
        // No internal leading: the cell is the em, whichever way the height is given.
        EXPECT_EQ(c.TextHeight(QStringLiteral("株")), -h) << h;
        c.Font.Height = -h;
        EXPECT_EQ(c.TextHeight(QStringLiteral("株")), -h) << h;
        EXPECT_EQ(c.TextWidth(QStringLiteral("9")), half) << h;
    }
}
