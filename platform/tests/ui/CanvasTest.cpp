#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>

#include "platform/canvas/Canvas.h"
#include "platform/tests/ui/CanvasTestApp.h"

using namespace qv;

namespace {

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { canvastest::ensureApp(); }
};

// A picture where every pixel differs from its neighbours, so any misplaced write shows.
QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    uint32_t s = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            row[x] = 0xFF000000u | (s >> 8);
        }
    }
    return img;
}

QImage solid(int w, int h, TColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(toRgb32(c));
    return img;
}

// Pixels of one colour inside r (right/bottom exclusive).
int countIn(const TCanvas& c, const TRect& r, TColor col)
{
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            n += c.Pixel(x, y) == col;
    return n;
}

} // namespace

TEST_F(CanvasTest, XorDrawnTwiceRestoresEveryByte)
{
    struct Shape {
        const char* name;
        std::function<void(TCanvas&)> draw;
    };
    const Shape shapes[] = {
        {"diagonal line",
         [](TCanvas& c) {
             c.MoveTo(3, 5);
             c.LineTo(57, 41);
         }},
        {"steep line",
         [](TCanvas& c) {
             c.MoveTo(50, 2);
             c.LineTo(40, 47);
         }},
        {"horizontal line",
         [](TCanvas& c) {
             c.MoveTo(60, 10);
             c.LineTo(1, 10);
         }},
        {"vertical line",
         [](TCanvas& c) {
             c.MoveTo(7, 0);
             c.LineTo(7, 48);
         }},
        {"line leaving the image",
         [](TCanvas& c) {
             c.MoveTo(-10, -4);
             c.LineTo(90, 70);
         }},
        {"polyline",
         [](TCanvas& c) {
             c.Polyline({{2, 2}, {30, 40}, {55, 3}, {10, 20}});
         }},
        {"rectangle", [](TCanvas& c) { c.Rectangle(4, 6, 50, 44); }},
        {"thin rectangle", [](TCanvas& c) { c.Rectangle(10, 10, 11, 30); }},
        {"ellipse", [](TCanvas& c) { c.Ellipse(5, 4, 55, 40); }},
        {"round rect", [](TCanvas& c) { c.RoundRect(5, 4, 55, 40, 10, 8); }},
        {"polygon",
         [](TCanvas& c) {
             c.Polygon({{5, 5}, {50, 10}, {30, 45}});
         }},
        {"wide line",
         [](TCanvas& c) {
             c.Pen.Width = 3;
             c.MoveTo(5, 40);
             c.LineTo(55, 8);
         }},
    };
    const TPenStyle styles[] = {psSolid, psDot, psDash};
    const TBrushStyle brushes[] = {bsClear, bsSolid, bsDiagCross};
    for (const Shape& s : shapes)
        for (TPenStyle ps : styles)
            for (TBrushStyle bs : brushes) {
                SCOPED_TRACE(testing::Message() << s.name << " pen " << ps << " brush " << bs);
                const QImage before = noise(60, 48);
                QImage img = before;
                TCanvas c(&img);
                c.Pen.Color = clWhite;
                c.Pen.Style = ps;
                c.Pen.Mode = pmXor;
                c.Brush.Color = RGB(0x12, 0x34, 0x56);
                c.Brush.Style = bs;
                s.draw(c);
                ASSERT_NE(img, before) << "nothing was drawn";
                s.draw(c);
                ASSERT_EQ(0, memcmp(img.constBits(), before.constBits(), size_t(img.sizeInBytes())));
            }
}

TEST_F(CanvasTest, NotModeTwiceRestoresAndBlackXorBrushKeepsInterior)
{
    const QImage before = noise(40, 40);
    QImage img = before;
    TCanvas c(&img);
    c.Pen.Mode = pmNot;
    c.Rectangle(2, 2, 30, 30);
    c.Rectangle(2, 2, 30, 30);
    EXPECT_EQ(img, before);
    // A black brush under exclusive-or leaves the inside as it was; only the outline changes.
    c.Pen.Mode = pmXor;
    c.Pen.Color = clWhite;
    c.Brush.Color = clBlack;
    c.Ellipse(2, 2, 38, 38);
    EXPECT_EQ(img.pixel(20, 20), before.pixel(20, 20));
    EXPECT_NE(img, before);
}

TEST_F(CanvasTest, RightAndBottomEdgesAreExcluded)
{
    QImage img = solid(20, 20, clWhite);
    TCanvas c(&img);
    c.Brush.Color = clRed;
    c.FillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(countIn(c, Rect(0, 0, 10, 10), clRed), 100);
    EXPECT_EQ(countIn(c, Rect(0, 0, 20, 20), clRed), 100);

    img.fill(toRgb32(clWhite));
    c.Pen.Color = clBlue;
    c.Brush.Color = clYellow;
    c.Rectangle(2, 3, 8, 9); // outline x 2..7, y 3..8
    EXPECT_EQ(c.Pixel(2, 3), clBlue);
    EXPECT_EQ(c.Pixel(7, 8), clBlue);
    EXPECT_EQ(c.Pixel(8, 5), clWhite);
    EXPECT_EQ(c.Pixel(5, 9), clWhite);
    EXPECT_EQ(countIn(c, Rect(3, 4, 7, 8), clYellow), 16);
    EXPECT_EQ(countIn(c, Rect(0, 0, 20, 20), clBlue), 2 * 6 + 2 * 4);

    // Without a pen the filled area is one pixel smaller on the right and bottom.
    img.fill(toRgb32(clWhite));
    c.Pen.Style = psClear;
    c.Rectangle(2, 3, 8, 9);
    EXPECT_EQ(countIn(c, Rect(0, 0, 20, 20), clYellow), 5 * 5);
    EXPECT_EQ(c.Pixel(6, 7), clYellow);
    EXPECT_EQ(c.Pixel(7, 7), clWhite);

    img.fill(toRgb32(clWhite));
    c.Brush.Color = clGreen;
    c.FrameRect(Rect(1, 1, 6, 5));
    EXPECT_EQ(countIn(c, Rect(0, 0, 20, 20), clGreen), 2 * 5 + 2 * 2);
    EXPECT_EQ(c.Pixel(5, 4), clGreen);
    EXPECT_EQ(c.Pixel(3, 2), clWhite);
}

TEST_F(CanvasTest, LineToLeavesOutItsEndPixel)
{
    struct Case {
        QPoint from, to;
        int pixels;
    };
    const Case cases[] = {
        {{0, 0}, {5, 0}, 5}, {{5, 2}, {0, 2}, 5}, {{3, 0}, {3, 7}, 7},
        {{0, 0}, {6, 6}, 6}, {{0, 9}, {8, 1}, 8}, {{4, 4}, {4, 4}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from.x() << "," << k.from.y() << " -> " << k.to.x() << "," << k.to.y());
        TCanvas c(12, 12);
        c.MoveTo(k.from.x(), k.from.y());
        c.LineTo(k.to.x(), k.to.y());
        EXPECT_EQ(countIn(c, Rect(0, 0, 12, 12), clBlack), k.pixels);
        if (k.pixels) {
            EXPECT_EQ(c.Pixel(k.from.x(), k.from.y()), clBlack);
            EXPECT_EQ(c.Pixel(k.to.x(), k.to.y()), clWhite);
        }
        EXPECT_EQ(c.PenPos, k.to);
    }
}

TEST_F(CanvasTest, LinesStartingOutsideTheImageHitTheSamePixels)
{
    // The same lines on a large canvas and, shifted by (-100, -100), on a small one.
    const QPoint lines[][2] = {
        {{50, 70}, {250, 190}}, {{260, 40}, {120, 230}}, {{90, 300}, {170, 20}}, {{0, 150}, {400, 151}}};
    for (TPenStyle ps : {psSolid, psDot, psDashDot}) {
        TCanvas big(400, 400), small(100, 100);
        for (TCanvas* c : {&big, &small}) {
            c->Pen.Style = ps;
            c->Brush.Style = bsClear;
        }
        for (const auto& l : lines) {
            big.MoveTo(l[0].x(), l[0].y());
            big.LineTo(l[1].x(), l[1].y());
            small.MoveTo(l[0].x() - 100, l[0].y() - 100);
            small.LineTo(l[1].x() - 100, l[1].y() - 100);
        }
        EXPECT_EQ(*small.image(), big.image()->copy(100, 100, 100, 100)) << "pen style " << ps;
    }
}

TEST_F(CanvasTest, FarAwayCoordinatesAreClippedWithoutOverflow)
{
    constexpr int kEmpty = 2147483647;
    TCanvas c(50, 50, clWhite);
    c.Brush.Color = clRed;
    c.MoveTo(10, -kEmpty);
    c.LineTo(10, kEmpty);
    c.MoveTo(-kEmpty, -kEmpty);
    c.LineTo(kEmpty, kEmpty);
    c.Pen.Style = psDot;
    c.MoveTo(-kEmpty, 20);
    c.LineTo(kEmpty, 20);
    c.Pen.Style = psSolid;
    c.Rectangle(-kEmpty, 30, kEmpty, kEmpty);
    c.FillRect(Rect(-kEmpty, 45, kEmpty, kEmpty));
    c.Polygon({{-kEmpty, 0}, {kEmpty, 0}, {0, 5}});
    c.Ellipse(40, 40, kEmpty, kEmpty);
    c.TextOut(kEmpty, kEmpty, QStringLiteral("x"));
    EXPECT_EQ(c.Pixel(10, 5), clBlack);  // vertical line
    EXPECT_EQ(c.Pixel(25, 25), clBlack); // diagonal line
    EXPECT_EQ(c.Pixel(49, 30), clBlack); // rectangle's top edge
    EXPECT_EQ(c.Pixel(20, 47), clRed);
    // A far-away pen width is drawn at the widest pen there is: it covers the whole image.
    TCanvas wide(50, 50, clWhite);
    wide.Pen.Width = kEmpty;
    wide.MoveTo(0, 0);
    wide.LineTo(1, 1);
    EXPECT_EQ(wide.Pixel(49, 49), clBlack);
}

TEST_F(CanvasTest, DottedPenGapsTakeTheSolidBrushColour)
{
    TCanvas c(30, 3, clRed);
    c.Pen.Style = psDot;
    c.Brush.Style = bsClear;
    c.MoveTo(0, 0);
    c.LineTo(24, 0);
    EXPECT_EQ(countIn(c, Rect(0, 0, 24, 1), clBlack), 12);
    EXPECT_EQ(countIn(c, Rect(0, 0, 24, 1), clRed), 12);
    c.Brush.Style = bsSolid;
    c.Brush.Color = clWhite;
    c.MoveTo(0, 1);
    c.LineTo(24, 1);
    EXPECT_EQ(countIn(c, Rect(0, 1, 24, 2), clBlack), 12);
    EXPECT_EQ(countIn(c, Rect(0, 1, 24, 2), clWhite), 12);
}

TEST_F(CanvasTest, HatchesLineUpWithTheDeviceWhateverTheShape)
{
    TCanvas reference(40, 40, clWhite);
    reference.Brush.Style = bsDiagCross;
    reference.Brush.Color = clRed;
    reference.FillRect(Rect(0, 0, 40, 40));
    for (TPenMode mode : {pmCopy, pmXor}) {
        SCOPED_TRACE(mode);
        TCanvas c(40, 40, clWhite);
        c.Pen.Style = psClear;
        c.Pen.Mode = mode;
        c.Brush = reference.Brush;
        c.Ellipse(3, 5, 37, 35);
        int changed = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (c.Pixel(x, y) != clWhite) {
                    ++changed;
                    ASSERT_EQ(reference.Pixel(x, y), clRed) << x << "," << y;
                }
        EXPECT_GT(changed, 100);
    }
}

TEST_F(CanvasTest, TextOutFillsItsCellOnlyWithASolidBrush)
{
    for (TBrushStyle bs : {bsSolid, bsClear}) {
        SCOPED_TRACE(bs);
        TCanvas c(200, 40, clRed);
        c.Font.Name = QStringLiteral("ＭＳ ゴシック");
        c.Font.Height = -16;
        c.Font.Color = clBlack;
        c.Brush.Color = clWhite;
        c.Brush.Style = bs;
        const QString text = QStringLiteral("日経225 +1.5");
        c.TextOut(10, 5, text);
        const int w = c.TextWidth(text), h = c.TextHeight(text);
        ASSERT_GT(w, 0);
        ASSERT_GE(h, 16);
        EXPECT_EQ(c.PenPos, QPoint(10 + w, 5));
        const TRect cell = Bounds(10, 5, w, h);
        const int ink = countIn(c, cell, clBlack);
        EXPECT_GT(ink, 20);
        const TColor background = bs == bsSolid ? clWhite : clRed;
        EXPECT_EQ(countIn(c, cell, background) + ink, w * h);
        // Nothing outside the cell changes.
        EXPECT_EQ(countIn(c, Rect(0, 0, 200, 40), clRed),
                  200 * 40 - w * h + (bs == bsClear ? countIn(c, cell, clRed) : 0));
    }
}

TEST_F(CanvasTest, TextRectClipsAndTextIsNotAntialiased)
{
    TCanvas c(120, 30, clSilver);
    c.Font.Name = QStringLiteral("ＭＳ Ｐゴシック");
    c.Font.Height = -14;
    c.Font.Color = clNavy;
    c.Brush.Color = clYellow;
    c.TextRect(Rect(10, 5, 40, 22), 12, 6, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            const TColor p = c.Pixel(x, y);
            if (Rect(10, 5, 40, 22).Contains(x, y)) {
                ASSERT_TRUE(p == clYellow || p == clNavy) << x << "," << y;
            } else {
                ASSERT_EQ(p, clSilver) << x << "," << y;
            }
        }
    EXPECT_GT(countIn(c, Rect(10, 5, 40, 22), clNavy), 10);
}

// A smoothed face blends its edges with what is under the text, every time the same text is
// drawn (the pixels kept for hard-edged texts are never used for it) and also right after the
// hard-edged face of the same name, height and style; its widths are the hard-edged face's.
TEST_F(CanvasTest, SmoothedTextBlendsEveryTimeAndKeepsTheWidths)
{
    TCanvas c(300, 80, clBlack);
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Height = -12;
    c.Font.Style = fsBold;
    c.Font.Color = clYellow;
    c.Brush.Color = clBlack;
    const QString text = QStringLiteral("7203 1080 ﾄﾖﾀ");
    c.TextOut(4, 4, text);
    const int hardWidth = c.TextWidth(text), hardHeight = c.TextHeight(text);
    const auto blended = [&](int top) {
        int n = 0;
        for (int y = top; y < top + hardHeight; ++y)
            for (int x = 0; x < 300; ++x)
                n += c.Pixel(x, y) != clBlack && c.Pixel(x, y) != clYellow;
        return n;
    };
    EXPECT_EQ(blended(4), 0) << "hard-edged";
    c.Font.Quality = fqAntialiased;
    EXPECT_EQ(c.TextWidth(text), hardWidth);
    EXPECT_EQ(c.TextHeight(text), hardHeight);
    QImage first;
    for (int i = 0; i < 3; ++i) {
        const int top = 20 + 18 * i;
        c.TextOut(4, top, text);
        EXPECT_GT(blended(top), 10) << "drawing " << i;
        const QImage line = c.image()->copy(0, top, 300, hardHeight);
        if (i == 0)
            first = line;
        else
            EXPECT_EQ(line, first) << "drawing " << i;
    }
}

// Texts are drawn from pixels the canvas keeps per face and text; a painter drawing every text
// anew with only the last face kept must give the same pixels, widths and pen positions.
TEST_F(CanvasTest, KeptTextPixelsMatchAPainterDrawingEveryText)
{
    using Log = std::vector<int>;
    const auto face = [](TCanvas& c, const char* name, int height, TFontStyles style, TColor colour) {
        c.Font.Name = QString::fromUtf8(name);
        c.Font.Height = height;
        c.Font.Style = style;
        c.Font.Color = colour;
    };
    const auto out = [](TCanvas& c, Log& log, int x, int y, const QString& text) {
        c.TextOut(x, y, text);
        log.insert(log.end(), {c.PenPos.x(), c.TextWidth(text), c.TextHeight(text)});
    };
    struct Case {
        const char* name;
        std::function<void(TCanvas&, Log&)> draw;
    };
    const Case cases[] = {
        {"ASCII on a solid cell",
         [&](TCanvas& c, Log& log) { out(c, log, 3, 4, QStringLiteral("Vol 1,234.5 (+0.25%)")); }},
        {"Japanese on a clear cell",
         [&](TCanvas& c, Log& log) {
             c.Brush.Style = bsClear;
             face(c, "ＭＳ 明朝", -16, 0, clNavy);
             out(c, log, 2, 10, QStringLiteral("日経平均　２２５ ｶﾅ 株価"));
         }},
        {"empty texts fill nothing or their rectangle",
         [&](TCanvas& c, Log& log) {
             out(c, log, 5, 5, QString());
             c.TextRect(Rect(20, 20, 60, 30), 20, 20, QString());
         }},
        {"cut at the image's edges",
         [&](TCanvas& c, Log& log) {
             out(c, log, -9, -6, QStringLiteral("Wgjy|"));
             out(c, log, 140, 40, QStringLiteral("Wgjy|株"));
             out(c, log, 1 << 29, 1 << 29, QStringLiteral("far"));
         }},
        {"clip rectangle and text rectangle",
         [&](TCanvas& c, Log& log) {
             c.SetClipRect(Rect(10, 6, 70, 20));
             out(c, log, 2, 2, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
             c.ClearClipRect();
             c.Brush.Color = clYellow;
             c.TextRect(Rect(20, 24, 90, 34), 14, 22, QStringLiteral("gjpqy 出来高"));
         }},
        {"bold, italic, underline and strike-out",
         [&](TCanvas& c, Log& log) {
             const TFontStyles styles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut, fsBold | fsItalic | fsUnderline};
             for (int i = 0; i < 5; ++i) {
                 face(c, i % 2 ? "ＭＳ Ｐゴシック" : "Arial", -11, styles[i], clBlack);
                 out(c, log, 2 + (i % 2) * 80, 2 + (i / 2) * 15, QStringLiteral("fxj 高値W"));
             }
         }},
        {"faces alternating in colours",
         [&](TCanvas& c, Log& log) {
             // Each face differs from the first in one thing only: name, style or height.
             struct Face {
                 const char* name;
                 int height;
                 TFontStyles style;
             };
             const Face faces[] = {{"ＭＳ ゴシック", -12, 0},
                                   {"Arial", -12, 0},
                                   {"ＭＳ ゴシック", -12, fsBold},
                                   {"ＭＳ ゴシック", -10, 0}};
             const TColor colours[] = {clRed, clBtnFace, RGB(1, 2, 3), clWhite, clHighlight, clLime};
             for (int i = 0; i < 16; ++i) {
                 const Face& f = faces[i % 4];
                 face(c, f.name, f.height, f.style, colours[i % 6]);
                 c.Brush.Color = colours[(i + 3) % 6];
                 out(c, log, (i % 3) * 55, (i / 3) * 9,
                     i % 8 < 4 ? QStringLiteral("12:30") : QString::number(i * 137.5));
             }
         }},
        {"more texts than a face keeps",
         [&](TCanvas& c, Log& log) {
             for (int i = 0; i < 1100; ++i)
                 out(c, log, (i * 37) % 150, (i * 11) % 44, QString::number(i));
         }},
        {"large and cell-height faces, joined, right-to-left and stacked letters",
         [&](TCanvas& c, Log& log) {
             face(c, "ＭＳ ゴシック", -70, fsItalic | fsUnderline, clMaroon);
             out(c, log, -4, -12, QStringLiteral("Ag漢"));
             face(c, "Tahoma", 15, 0, clGreen);
             out(c, log, 90, 4, QStringLiteral("e\u0301 ffi"));
             out(c, log, 90, 24, QStringLiteral("שלום abc"));
             // Marks stacked far above the cell, and one before any letter.
             out(c, log, 130, 30, QStringLiteral("\u0301Ź\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QImage pictures[2];
        Log logs[2];
        for (const bool kept : {false, true}) {
            TCanvas::SetTextCaching(kept);
            pictures[kept] = noise(160, 48);
            TCanvas c(&pictures[kept]);
            c.Brush.Color = clAqua;
            // Twice: the second time the kept pixels are drawn.
            k.draw(c, logs[kept]);
            k.draw(c, logs[kept]);
        }
        TCanvas::SetTextCaching(true);
        EXPECT_EQ(logs[0], logs[1]);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 160; ++x)
                ASSERT_EQ(pictures[0].pixel(x, y), pictures[1].pixel(x, y)) << x << "," << y;
    }
}

TEST_F(CanvasTest, FloodFillFillsTheEnclosedAreaAndStopsAtTheBorder)
{
    TCanvas c(40, 40, clWhite);
    c.Brush.Style = bsClear;
    c.Pen.Color = clBlue;
    c.Rectangle(5, 5, 25, 25);
    c.Ellipse(28, 2, 38, 12);
    c.Brush.Style = bsSolid;
    c.Brush.Color = clRed;
    c.FloodFill(10, 10, clBlue, fsBorder);
    EXPECT_EQ(countIn(c, Rect(6, 6, 24, 24), clRed), 18 * 18);
    EXPECT_EQ(countIn(c, Rect(0, 0, 40, 40), clRed), 18 * 18);
    EXPECT_EQ(countIn(c, Rect(0, 0, 26, 26), clBlue), 4 * 19);

    // Surface fill: the white outside, around the box, but not the ellipse's inside.
    c.Brush.Color = clLime;
    c.FloodFill(0, 0, clWhite, fsSurface);
    EXPECT_EQ(c.Pixel(39, 39), clLime);
    EXPECT_EQ(c.Pixel(33, 7), clWhite);
    EXPECT_EQ(c.Pixel(10, 10), clRed);
    // Starting on a pixel of another colour does nothing.
    c.FloodFill(10, 10, clWhite, fsSurface);
    EXPECT_EQ(c.Pixel(10, 10), clRed);
}

TEST_F(CanvasTest, ClipRectLimitsDrawingAndPixelReads)
{
    TCanvas c(30, 30, clWhite);
    c.SetClipRect(Rect(5, 5, 15, 15));
    c.Brush.Color = clRed;
    c.FillRect(Rect(0, 0, 30, 30));
    c.MoveTo(0, 20);
    c.LineTo(30, 0);
    c.TextOut(0, 0, QStringLiteral("WWWWWWWW"));
    EXPECT_EQ(c.Pixel(4, 4), -1);
    c.ClearClipRect();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (!Rect(5, 5, 15, 15).Contains(x, y)) {
                ASSERT_EQ(c.Pixel(x, y), clWhite) << x << "," << y;
            }
    EXPECT_EQ(c.Pixel(-1, 0), -1);
    EXPECT_EQ(c.Pixel(30, 0), -1);
}

TEST_F(CanvasTest, PixelsKeepExactColoursAndCopyRectCombines)
{
    TCanvas c(20, 20, clWhite);
    for (TColor col : {TColor(8421504), TColor(12632256), RGB(1, 2, 3), clBtnFace}) {
        c.SetPixel(1, 1, col);
        EXPECT_EQ(c.Pixel(1, 1), ColorToRGB(col));
    }

    TCanvas src(10, 10, clWhite);
    src.Brush.Color = clBlue;
    src.FillRect(Rect(0, 0, 5, 10));
    QImage base = noise(20, 20);
    const QImage before = base;
    TCanvas dst(&base);
    dst.CopyRect(Rect(2, 2, 12, 12), src, Rect(0, 0, 10, 10));
    EXPECT_EQ(dst.Pixel(2, 2), clBlue);
    EXPECT_EQ(dst.Pixel(11, 11), clWhite);
    EXPECT_EQ(base.pixel(12, 12), before.pixel(12, 12));
    // Stretched to double size.
    dst.CopyRect(Rect(0, 0, 20, 20), src, Rect(0, 0, 10, 10));
    EXPECT_EQ(dst.Pixel(9, 0), clBlue);
    EXPECT_EQ(dst.Pixel(10, 0), clWhite);
    // Source-invert twice restores.
    base = before;
    dst.CopyMode = cmSrcInvert;
    dst.CopyRect(Rect(3, 3, 13, 13), src, Rect(0, 0, 10, 10));
    EXPECT_NE(base, before);
    dst.CopyRect(Rect(3, 3, 13, 13), src, Rect(0, 0, 10, 10));
    EXPECT_EQ(base, before);
}

TEST_F(CanvasTest, ForeignImageFormatsAreDrawnAsRgb32)
{
    QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    TCanvas c(&img);
    c.Brush.Color = clRed;
    c.FillRect(Rect(0, 0, 3, 3));
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(c.Pixel(2, 2), clRed);
    EXPECT_EQ(c.Pixel(3, 3), clWhite);
    c.SetSize(12, 8);
    EXPECT_EQ(img.size(), QSize(12, 8));
    EXPECT_EQ(c.Pixel(0, 0), clRed);
    EXPECT_EQ(c.Pixel(11, 0), clWhite);
}

// Draws on two equal noise pictures, on a raster and through a painter, whole and clipped to
// clip: oneByOne on the first canvas, atOnce on the second; the pictures must be the same.
template <class OneByOne, class AtOnce>
void expectSamePictures(const TRect& clip, const OneByOne& oneByOne, const AtOnce& atOnce)
{
    for (bool clipped : {false, true})
        for (bool painted : {false, true}) {
            SCOPED_TRACE(testing::Message() << (clipped ? "clipped" : "whole") << (painted ? " painter" : " raster"));
            QImage a = noise(40, 30), b = noise(40, 30);
            QPainter pa, pb;
            std::unique_ptr<TCanvas> ca, cb;
            if (painted) {
                pa.begin(&a);
                pb.begin(&b);
                ca = std::make_unique<TCanvas>(&pa, a.size(), 96);
                cb = std::make_unique<TCanvas>(&pb, b.size(), 96);
            } else {
                ca = std::make_unique<TCanvas>(&a);
                cb = std::make_unique<TCanvas>(&b);
            }
            for (TCanvas* c : {ca.get(), cb.get()})
                if (clipped)
                    c->SetClipRect(clip);
            oneByOne(*ca);
            atOnce(*cb);
            ca.reset();
            cb.reset();
            if (painted) {
                pa.end();
                pb.end();
            }
            EXPECT_EQ(a, b);
        }
}

// Frames in a batch draw what FrameRect draws frame by frame with each colour as the brush: later
// frames over earlier ones, thin and flat frames, frames across the clip and the image's edges,
// empty and far-away ones; on a raster and through a painter. The brush is kept.
TEST_F(CanvasTest, FrameRectsAsFrameRectOneByOne)
{
    const std::vector<TColoredRect> frames = {
        {Rect(2, 2, 10, 10), clRed},
        {Rect(6, 5, 14, 13), clBlue},
        {Rect(4, 4, 12, 12), clRed},
        {Rect(20, 3, 21, 9), clGreen},
        {Rect(22, 3, 30, 4), clGreen},
        {Rect(22, 6, 30, 8), clBlue},
        {Rect(24, 10, 26, 13), clYellow},
        {Rect(-3, 15, 5, 23), clRed},
        {Rect(35, 25, 43, 33), clBlue},
        {Rect(8, 28, 16, 40), clGreen},
        {Rect(10, 10, 10, 20), clRed},
        {Rect(12, 20, 5, 25), clRed},
        {Rect(-2000000000, 1, 2000000000, 30), clNavy},
    };
    expectSamePictures(
        Rect(3, 4, 33, 26),
        [&](TCanvas& c) {
            for (const TColoredRect& f : frames) {
                c.Brush = TBrush{f.Color, bsSolid};
                c.FrameRect(f.Rect);
            }
        },
        [&](TCanvas& c) {
            c.Brush = TBrush{clMaroon, bsDiagCross};
            c.FrameRects(frames);
            EXPECT_EQ(c.Brush.Color, clMaroon);
            EXPECT_EQ(c.Brush.Style, bsDiagCross);
        });
}

// A picture of palette numbers sets the pixels SetPixel sets one by one: 0 and numbers past the
// palette leave the pixel, the clip and the image's edges hold; on a raster and through a painter;
// too few numbers for the area draw nothing.
TEST_F(CanvasTest, PalettePixelsAsSetPixelOneByOne)
{
    const TRect area = Rect(-3, 5, 13, 35);
    std::vector<uint8_t> numbers(size_t(area.Width() * area.Height()));
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = uint8_t(i * 7 % 5); // 0, the three colours and one past them
    const std::vector<TColor> palette = {clRed, clBlue, clGreen};
    expectSamePictures(
        Rect(2, 8, 9, 26),
        [&](TCanvas& c) {
            for (int y = area.Top; y < area.Bottom; ++y)
                for (int x = area.Left; x < area.Right; ++x)
                    if (const uint8_t n = numbers[size_t((y - area.Top) * area.Width() + x - area.Left)];
                        n != 0 && n <= palette.size())
                        c.SetPixel(x, y, palette[n - 1u]);
        },
        [&](TCanvas& c) {
            c.PalettePixels(area, numbers, palette);
            c.PalettePixels(Rect(0, 0, 40, 30), numbers, palette); // fewer numbers than pixels
        });
}

// A number written over a coloured cell (a board's changed price) must have all of its ink on
// that colour: a made-up bold inks past the advance, and ink past the cell is lost on a dark
// board. The width used for layout stays the advance.
TEST_F(CanvasTest, TextOutFillsBehindEveryPixelItInks)
{
    const QStringList texts = {QStringLiteral("168"), QStringLiteral("369200"), QStringLiteral("+1.5%"),
                               QStringLiteral("日経225")};
    for (const char* name : {"ＭＳ ゴシック", "ＭＳ Ｐゴシック"})
        for (int px = 8; px <= 16; ++px)
            for (TFontStyles style : {TFontStyles(0), TFontStyles(fsBold)})
                for (const QString& text : texts) {
                    SCOPED_TRACE(testing::Message()
                                 << name << " " << px << "px style " << int(style) << " " << text.toStdString());
                    TCanvas c(300, 40, clNavy);
                    c.Font.Name = QString::fromUtf8(name);
                    c.Font.Height = -px;
                    c.Font.Style = style;
                    c.Font.Quality = fqNonAntialiased;
                    c.Font.Color = clBlack;
                    const int left = 20;
                    // Twice: the second drawing comes from the pixels the canvas keeps.
                    for (int round = 0; round < 2; ++round) {
                        c.Brush.Color = clNavy;
                        c.FillRect(Rect(0, 0, 300, 40));
                        c.Brush.Color = clYellow;
                        c.TextOut(left, 8, text);
                        int inkRight = -1, fillRight = -1;
                        for (int y = 0; y < 40; ++y)
                            for (int x = 0; x < 300; ++x) {
                                if (c.Pixel(x, y) == clBlack)
                                    inkRight = std::max(inkRight, x);
                                else if (c.Pixel(x, y) == clYellow)
                                    fillRight = std::max(fillRight, x);
                            }
                        ASSERT_GE(inkRight, left) << "round " << round;
                        EXPECT_LE(inkRight, fillRight) << "ink past the coloured cell, round " << round;
                    }
                }
}
