#pragma once
// Drawing with the window system's rules on a Format_RGB32 image (or through a painter for
// printer pages): right and bottom edges excluded, LineTo leaves out its end pixel, raster
// operations (XOR marks) applied pixel by pixel so that drawing twice restores every byte.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QString>

#include "platform/canvas/Color.h"
#include "platform/canvas/Rect.h"

class QPainter;
class QFontMetrics;

namespace qv {

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

// Binary raster operations of the pen (and of shape interiors), in the window system's order.
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

enum TFillStyle { fsSurface, fsBorder };

using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// How glyphs meet the pixel grid: hard-edged (every pixel text colour or untouched), or smoothed
// edges blended with what lies under the text.
enum TFontQuality { fqNonAntialiased, fqAntialiased };

// Block-transfer operations for CopyRect.
using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042, cmDstInvert = 0x00550009, cmMergeCopy = 0x00C000CA,
                    cmMergePaint = 0x00BB0226, cmNotSrcCopy = 0x00330008, cmNotSrcErase = 0x001100A6,
                    cmPatCopy = 0x00F00021, cmSrcAnd = 0x008800C6, cmSrcCopy = 0x00CC0020, cmSrcErase = 0x00440328,
                    cmSrcInvert = 0x00660046, cmSrcPaint = 0x00EE0086, cmWhiteness = 0x00FF0062;

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

struct TFont {
    QString Name = QStringLiteral("ＭＳ Ｐゴシック");
    TColor Color = clBlack;
    int Height = -12; // pixels; negative = character height, positive = cell height
    TFontStyles Style = 0;
    int PixelsPerInch = 96;
    TFontQuality Quality = fqNonAntialiased;

    int Size() const;         // points
    void SetSize(int points); // sets Height = -MulDiv(points, PixelsPerInch, 72)
    bool operator==(const TFont&) const = default;
};

// The points of a polyline that share one pixel column x, in drawing order: the first and the
// last point's y, the smallest and largest y among them, whether the last point's pixel is
// drawn by the strokes inside the column (it is when its y was met before the column's final
// run of equal points), and whether a stroke joins the first point to the previous column's
// last point (false where the pen was lifted).
struct TColumnRun {
    int x = 0;
    int first = 0, last = 0;
    int low = 0, high = 0;
    bool lastCovered = false;
    bool joined = false;
    // Adds the next point of the column.
    void add(int y)
    {
        if (y == last)
            return;
        lastCovered = y >= low && y <= high;
        last = y;
        low = y < low ? y : low;
        high = y > high ? y : high;
    }
};

// A vertical run of pixels top..bottom (both included) in column x.
struct TPixelRun {
    int x = 0, top = 0, bottom = 0;
};

// A text drawn where it does not show whole: its ink's box and the clip rectangle it was drawn in.
struct TCutText {
    QString text;
    QRect box;
    QRect clip;
};

// A rectangle and the colour it is drawn in.
struct TColoredRect {
    TRect Rect;
    TColor Color = clBlack;
};

// Reads pixels as TCanvas::Pixel does (-1 outside the image or the clip rectangle) without a
// call per pixel; valid while the canvas keeps its image, size and clip.
class TPixelReader {
public:
    TColor operator()(int x, int y) const
    {
        if (!bits_ || !area_.contains(x, y))
            return -1;
        return fromRgb32(reinterpret_cast<const uint32_t*>(bits_ + qsizetype(y) * bpl_)[x]);
    }

private:
    friend class TCanvas;
    const uchar* bits_ = nullptr;
    qsizetype bpl_ = 0;
    QRect area_;
};

class TCanvas {
public:
    // A canvas that owns its image (white).
    TCanvas();
    TCanvas(int width, int height, TColor fill = clWhite);
    // A canvas on the caller's image, which must outlive it; other formats are converted to RGB32.
    explicit TCanvas(QImage* target);
    // A canvas drawing through an active painter (printer pages): no raster operations other than
    // copy, no pixel reads, no flood fill. size is the device's page in pixels.
    TCanvas(QPainter* painter, QSize size, int pixelsPerInch);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TCopyMode CopyMode = cmSrcCopy;
    QPoint PenPos;
    // Called after every drawing call (an image view schedules its repaint here).
    std::function<void()> OnChange;

    // The image drawn on (null for a painter canvas).
    QImage* image() { return img_; }
    const QImage* image() const { return img_; }
    void setImage(QImage* target); // switch to the caller's image
    // Switch to drawing through a painter (null: draw nowhere); Font.PixelsPerInch follows the device.
    void setPainter(QPainter* painter, QSize size, int pixelsPerInch);
    int Width() const;
    int Height() const;
    // Resizes the image (owned or the caller's); old content is kept at the top left, new area white.
    void SetSize(int width, int height);

    void MoveTo(int x, int y) { PenPos = QPoint(x, y); }
    void LineTo(int x, int y);
    void Polyline(std::span<const QPoint> points);
    void Polyline(std::initializer_list<QPoint> points)
    {
        Polyline(std::span<const QPoint>(points.begin(), points.size()));
    }
    // A polyline merged per pixel column, drawn with clip, colour and raster set up once: the same
    // pixels as MoveTo to the first point and LineTo to every later one (a lifted pen where a run
    // is not joined). Only for a raster canvas with a solid one-pixel pen in copy mode
    // (MergesColumns()); elsewhere the caller draws point by point.
    bool MergesColumns() const;
    // Off: no canvas merges columns, so every plotter draws point by point (the pictures are
    // the same; for comparing the two ways).
    static void SetColumnMerging(bool on);
    void ColumnPolyline(std::span<const TColumnRun> runs);
    // Vertical pixel runs in one colour, as SetPixel would set them one by one.
    void PixelRuns(std::span<const TPixelRun> runs, TColor c);
    // A picture laid out elsewhere: the pixels of area, row by row, set as SetPixel would set them
    // one by one to palette[n - 1] for their number n in indices (area's width a row), where n is
    // not 0 (nor past the palette).
    void PalettePixels(const TRect& area, std::span<const uint8_t> indices, std::span<const TColor> palette);
    // How many columns a step many runs are written: the widest of 16, 8 and 4 the processor
    // can, up to lanes (16 by default); returns the width in use. The pixels are the same
    // either way.
    static int SetSweepLanes(int lanes);
    void Polygon(std::span<const QPoint> points);
    void Polygon(std::initializer_list<QPoint> points)
    {
        Polygon(std::span<const QPoint>(points.begin(), points.size()));
    }

    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
    // With the brush, always copying (the pen mode does not apply).
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    // FrameRect of each rectangle in turn with a solid brush of its colour, clip and raster set
    // up once; the brush stays as it was.
    void FrameRects(std::span<const TColoredRect> frames);

    // Text with its top left at (x, y); a solid brush fills the text cell first, bsClear leaves it.
    // The pen moves to the end of the text.
    void TextOut(int x, int y, const QString& text);
    // As TextOut, clipped to r; a solid brush fills all of r.
    void TextRect(const TRect& r, int x, int y, const QString& text);
    int TextWidth(const QString& text);
    int TextHeight(const QString& text);
    QSize TextExtent(const QString& text);
    // The width of n half-width characters (digits) of the font: a field "n blanks wide".
    int CharsWidth(int n);
    // While set, every text whose ink (its blanks left out) reaches past the left or right edge of
    // the clip rectangle it is drawn in is added to *into, for checks that texts show whole.
    // nullptr stops it.
    void WatchCutTexts(std::vector<TCutText>* into) { cutWatch_ = into; }
    // Off: every text is laid out and drawn by a painter anew and only the last face is kept,
    // as a canvas did before it kept the pixels of its texts (the pictures are the same; for
    // comparing the two ways).
    static void SetTextCaching(bool on);

    void Draw(int x, int y, const QImage& picture);
    void StretchDraw(const TRect& r, const QImage& picture);
    // Copies source's rect into dest (stretched when the sizes differ) with CopyMode.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

    // -1 outside the image or the clip rectangle.
    TColor Pixel(int x, int y) const;
    TPixelReader PixelReader() const;
    void SetPixel(int x, int y, TColor c);

    void FloodFill(int x, int y, TColor color, TFillStyle style);

    void SetClipRect(const TRect& r);
    void ClearClipRect();
    TRect ClipRect() const;
    bool HasClipRect() const { return hasClip_; }

    // The QFont the current Font maps to.
    QFont qfont() const;

private:
    struct ChangeNotice;
    bool rasterReady();
    QRect clipArea() const;
    void line(int x0, int y0, int x1, int y1, int& styleStep);
    void columnRuns(std::span<const TColumnRun> runs);
    void wideLines(std::span<const QPoint> points, bool closed);
    template <class F>
    void paintShape(QRect bounds, bool usePen, bool useBrush, F&& draw);
    void setupPainter(QPainter& p, bool usePen, bool useBrush) const;
    void fillBrushRect(QRect r, TPenMode mode);
    static void fillSpan(uint32_t* row, int x0, int x1, uint32_t color, TPenMode mode);
    static void patternSpan(uint32_t* row, int y, int x0, int x1, uint32_t color, TBrushStyle style, TPenMode mode);
    struct Face;
    struct Text;
    Face& face() const;
    const QFontMetrics& metrics() const;
    static Text& textOf(Face& f, const QString& text);
    void findInk(const Face& f, Text& t, const QString& text) const;
    void drawText(int x, int y, const QString& text, const QRect* clip, const QRect* fill, Text* known = nullptr);

    QImage own_;
    QImage* img_ = nullptr;
    QPainter* painter_ = nullptr;
    QSize painterSize_;
    bool hasClip_ = false;
    QRect clip_;
    std::vector<TCutText>* cutWatch_ = nullptr;

    // The faces drawn in lately (fonts, metrics, widths and text pixels of each), the current one
    // first to look at: charts switch between a few faces all the time.
    mutable std::vector<std::unique_ptr<Face>> faces_;
    mutable Face* face_ = nullptr;
    mutable uint64_t faceClock_ = 0;
};

} // namespace qv
