#include "platform/canvas/Canvas.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QRawFont>
#include <QTextLayout>

#include "platform/fonts/FontTable.h"

namespace qv {

namespace {

inline uint32_t rop2(TPenMode m, uint32_t s, uint32_t d)
{
    uint32_t r;
    switch (m) {
    case pmBlack:
        r = 0;
        break;
    case pmWhite:
        r = 0xFFFFFF;
        break;
    case pmNop:
        r = d;
        break;
    case pmNot:
        r = ~d;
        break;
    case pmCopy:
        r = s;
        break;
    case pmNotCopy:
        r = ~s;
        break;
    case pmMergePenNot:
        r = s | ~d;
        break;
    case pmMaskPenNot:
        r = s & ~d;
        break;
    case pmMergeNotPen:
        r = ~s | d;
        break;
    case pmMaskNotPen:
        r = ~s & d;
        break;
    case pmMerge:
        r = s | d;
        break;
    case pmNotMerge:
        r = ~(s | d);
        break;
    case pmMask:
        r = s & d;
        break;
    case pmNotMask:
        r = ~(s & d);
        break;
    case pmXor:
        r = s ^ d;
        break;
    case pmNotXor:
        r = ~(s ^ d);
        break;
    default:
        r = s;
        break;
    }
    // The alpha byte of the destination is left as it was.
    return (d & 0xFF000000u) | (r & 0xFFFFFFu);
}

inline uint32_t blt(TCopyMode m, uint32_t s, uint32_t d, uint32_t pattern)
{
    uint32_t r;
    switch (m) {
    case cmSrcInvert:
        r = s ^ d;
        break;
    case cmSrcAnd:
        r = s & d;
        break;
    case cmSrcPaint:
        r = s | d;
        break;
    case cmDstInvert:
        r = ~d;
        break;
    case cmBlackness:
        r = 0;
        break;
    case cmWhiteness:
        r = 0xFFFFFF;
        break;
    case cmNotSrcCopy:
        r = ~s;
        break;
    case cmSrcErase:
        r = s & ~d;
        break;
    case cmNotSrcErase:
        r = ~(s | d);
        break;
    case cmMergePaint:
        r = ~s | d;
        break;
    case cmPatCopy:
        r = pattern;
        break;
    case cmMergeCopy:
        r = s & pattern;
        break;
    default:
        r = s;
        break;
    }
    return (d & 0xFF000000u) | (r & 0xFFFFFFu);
}

// Hatches are 8x8 patterns aligned to the device origin.
inline bool hatchOn(TBrushStyle st, int x, int y)
{
    switch (st) {
    case bsHorizontal:
        return (y & 7) == 0;
    case bsVertical:
        return (x & 7) == 0;
    case bsFDiagonal:
        return ((x - y) & 7) == 0;
    case bsBDiagonal:
        return ((x + y) & 7) == 0;
    case bsCross:
        return (y & 7) == 0 || (x & 7) == 0;
    case bsDiagCross:
        return ((x - y) & 7) == 0 || ((x + y) & 7) == 0;
    default:
        return true;
    }
}

// Dash patterns of one-pixel styled pens, in pixels on/off.
struct Dashes {
    int n;
    int len[6];
    int period;
};
const Dashes* dashesOf(TPenStyle st)
{
    static const Dashes dash{2, {18, 6}, 24};
    static const Dashes dot{2, {3, 3}, 6};
    static const Dashes dashDot{4, {9, 6, 3, 6}, 24};
    static const Dashes dashDotDot{6, {9, 3, 3, 3, 3, 3}, 24};
    switch (st) {
    case psDash:
        return &dash;
    case psDot:
        return &dot;
    case psDashDot:
        return &dashDot;
    case psDashDotDot:
        return &dashDotDot;
    default:
        return nullptr;
    }
}
// Every dash period divides this, so a line's style position can be kept modulo it.
constexpr int kStylePeriod = 24;

inline bool dashOn(const Dashes* d, int step)
{
    int p = step % d->period;
    for (int i = 0; i < d->n; ++i) {
        if (p < d->len[i])
            return (i & 1) == 0;
        p -= d->len[i];
    }
    return true;
}

// The steps of a style period that are drawn, a bit a step (every step without a style).
inline uint32_t dashBits(const Dashes* d)
{
    uint32_t bits = 0;
    for (int step = 0; step < kStylePeriod; ++step)
        bits |= uint32_t(!d || dashOn(d, step)) << step;
    return bits;
}

// The brush as a painter brush; hatches use the same 8x8 device-aligned pattern as the raster fills.
QBrush qtBrush(const TBrush& b)
{
    switch (b.Style) {
    case bsSolid:
        return QBrush(toQColor(b.Color));
    case bsClear:
        return QBrush(Qt::NoBrush);
    default:
        break;
    }
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(0u);
    const uint32_t c = toRgb32(b.Color);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (hatchOn(b.Style, x, y))
                tile.setPixel(x, y, c);
    return QBrush(tile);
}

// Coordinates are brought within this distance before any arithmetic on them, so that far-away
// values (an unfilled 2147483647 turned into pixels) cannot overflow; it is far outside any image.
constexpr long long kFar = 1LL << 29;
constexpr int kMaxPenWidth = (1 << 15) - 1; // the widest pen QPen takes
inline int farClamp(long long v) { return int(std::clamp(v, -kFar, kFar)); }
inline TRect farClamp(const TRect& r)
{
    return TRect{farClamp(r.Left), farClamp(r.Top), farClamp(r.Right), farClamp(r.Bottom)};
}

// The corners of a shape clamped and put in order: left <= right, top <= bottom.
void orderCorners(int& l, int& t, int& r, int& b)
{
    l = farClamp(l), t = farClamp(t), r = farClamp(r), b = farClamp(b);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
}

// The pixels a polygon with a pen of that width can touch, limited to the drawable range.
QRect shapeBounds(const QPolygon& poly, int penWidth)
{
    long long l = kFar, t = kFar, r = -kFar, b = -kFar;
    for (const QPoint& p : poly) {
        l = std::min<long long>(l, p.x());
        t = std::min<long long>(t, p.y());
        r = std::max<long long>(r, p.x());
        b = std::max<long long>(b, p.y());
    }
    const long long w = (long long)std::clamp(penWidth, 1, kMaxPenWidth) + 1;
    const int L = farClamp(l - w), T = farClamp(t - w), R = farClamp(r + w), B = farClamp(b + w);
    return QRect(L, T, R - L + 1, B - T + 1);
}

inline uint32_t* rowOf(QImage* img, int y) { return reinterpret_cast<uint32_t*>(img->scanLine(y)); }

int g_sweepLanes = 16; // the widest sweep asked for
bool g_columnMerging = true;

// The columns a step the row sweep writes: the widest the processor has, up to the one asked for.
int sweepLanes()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has16 = __builtin_cpu_supports("avx512f"), has8 = __builtin_cpu_supports("avx2");
    if (g_sweepLanes >= 16 && has16)
        return 16;
    if (g_sweepLanes >= 8 && has8)
        return 8;
#endif
    return 4;
}

// Vertical runs of one colour (already clipped), gathered per pixel column before any is
// written: the runs of a column that touch become one range, so a pixel is set once however
// many strokes cross it. Columns form groups of sixteen (a cache line of a row). Walked down its
// column, a run touches a new cache line and page per row, so a group many of whose columns are
// set is swept row by row instead, sixteen columns a store, as memory lies. A run apart from its
// column's range is set on its own. One colour: the order of the writes does not change the
// pixels. Between calls every column is empty again, so a call clears only what it touched.
// Groups start where the image's cache lines do: a group's row is one line, not parts of two.
class ColumnRanges {
public:
    static constexpr int kGroup = 16;
    static constexpr int kBlock = 8; // rows swept together group by group

    // Room for columns 0..width - 1 of an image at bits (and whole groups at either end).
    void reserve(int width, const uchar* bits)
    {
        width_ = width;
        shift_ = int(reinterpret_cast<uintptr_t>(bits) % 64 / sizeof(uint32_t));
        const size_t n = (size_t(std::max(width, 0)) + kGroup - 1) / kGroup * kGroup + 2 * kGroup;
        if (top_.size() < n) {
            top_.resize(n, INT_MAX);
            bottom_.resize(n, INT_MIN);
        }
    }
    // Rows a..b (a <= b) of column x (0 <= x < the width reserved).
    __attribute__((always_inline)) void add(int x, int a, int b)
    {
        x += shift_;
        int& t = top_[size_t(x)];
        int& u = bottom_[size_t(x)];
        if (t > u) {
            t = a, u = b;
        } else if (a <= u + 1 && b + 1 >= t) {
            t = std::min(t, a), u = std::max(u, b);
        } else {
            apart_.push_back(TPixelRun{x - shift_, a, b});
            return;
        }
        left_ = std::min(left_, x);
        right_ = std::max(right_, x);
    }
    // Sets what was added to colour and empties every column again.
    void write(uchar* bits, qsizetype bpl, uint32_t colour, int lanes);

private:
    struct Band {
        int group, top, bottom;
        int fullTop, fullBottom; // the rows every column of the group covers
    };
    static void setColumn(uchar* bits, qsizetype bpl, int x, int top, int bottom, uint32_t colour)
    {
        uchar* p = bits + top * bpl + x * qsizetype(sizeof(uint32_t));
        for (int y = top; y <= bottom; ++y, p += bpl)
            *reinterpret_cast<uint32_t*>(p) = colour;
    }
    void sweepNarrow(uchar* bits, qsizetype bpl, int first, int last, uint32_t colour) const;
    void edgeGroup(uchar* bits, qsizetype bpl, int i, int a, int z, uint32_t colour) const;
#if defined(__x86_64__) && defined(__GNUC__)
    __attribute__((target("avx512f"))) void sweepWide(uchar* bits, qsizetype bpl, int first, int last,
                                                      uint32_t colour) const;
    __attribute__((target("avx2"))) void sweepEight(uchar* bits, qsizetype bpl, int first, int last,
                                                    uint32_t colour) const;
#endif

    std::vector<int> top_, bottom_; // per column (x + shift_); top > bottom where none
    std::vector<TPixelRun> apart_;
    std::vector<Band> bands_; // the groups swept by rows
    int left_ = INT_MAX, right_ = INT_MIN;
    int width_ = 0; // the columns the image has (a group may reach past them)
    int shift_ = 0; // the pixels of a cache line left of column 0
};

// This thread's ranges, with room for an image width columns wide at bits.
ColumnRanges& columnRanges(int width, const uchar* bits)
{
    thread_local ColumnRanges r;
    r.reserve(width, bits);
    return r;
}

void ColumnRanges::write(uchar* bits, qsizetype bpl, uint32_t colour, int lanes)
{
    for (const TPixelRun& r : apart_)
        setColumn(bits, bpl, r.x, r.top, r.bottom, colour);
    apart_.clear();
    if (left_ > right_)
        return;
    // A group is swept by rows when its columns set more pixels than it has rows (a vector
    // store a row; narrower sweeps take more steps a row, so they ask more), else walked.
    const int perRow = 16 / lanes;
    bands_.clear();
    int first = INT_MAX, last = INT_MIN;
    for (int g = left_ / kGroup; g <= right_ / kGroup; ++g) {
        const int* t = top_.data() + g * kGroup;
        const int* b = bottom_.data() + g * kGroup;
        int gt = INT_MAX, gb = INT_MIN, ft = INT_MIN, fb = INT_MAX, pixels = 0;
        for (int k = 0; k < kGroup; ++k) {
            ft = std::max(ft, t[k]);
            fb = std::min(fb, b[k]);
            if (t[k] <= b[k]) {
                gt = std::min(gt, t[k]);
                gb = std::max(gb, b[k]);
                pixels += b[k] - t[k] + 1;
            }
        }
        if (gt > gb)
            continue;
        if (pixels >= perRow * (gb - gt + 1)) {
            bands_.push_back(Band{g, gt, gb, ft, fb});
            first = std::min(first, gt);
            last = std::max(last, gb);
            continue;
        }
        for (int k = 0; k < kGroup; ++k)
            if (t[k] <= b[k])
                setColumn(bits, bpl, g * kGroup + k - shift_, t[k], b[k], colour);
    }
    if (!bands_.empty()) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (lanes == 16)
            sweepWide(bits, bpl, first, last, colour);
        else if (lanes == 8)
            sweepEight(bits, bpl, first, last, colour);
        else
#endif
            sweepNarrow(bits, bpl, first, last, colour);
    }
    std::fill(top_.begin() + left_, top_.begin() + right_ + 1, INT_MAX);
    std::fill(bottom_.begin() + left_, bottom_.begin() + right_ + 1, INT_MIN);
    left_ = INT_MAX, right_ = INT_MIN;
}

#if defined(__x86_64__) && defined(__GNUC__)
// One masked store per group and row: lanes outside the image's columns are empty, and a
// masked store leaves memory under its unset lanes alone. The rows go in blocks, each across
// the groups in memory order, so that a group's bounds are tested once a block, not once a row.
void ColumnRanges::sweepWide(uchar* bits, qsizetype bpl, int first, int last, uint32_t colour) const
{
    const __m512i fill = _mm512_set1_epi32(static_cast<int>(colour));
    for (int y0 = first; y0 <= last; y0 += kBlock) {
        const int y1 = std::min(y0 + kBlock - 1, last);
        for (const Band& band : bands_) {
            const int a = std::max(y0, band.top), z = std::min(y1, band.bottom);
            if (a > z)
                continue;
            const int i = band.group * kGroup;
            const __m512i t = _mm512_loadu_si512(top_.data() + i), b = _mm512_loadu_si512(bottom_.data() + i);
            uchar* p = bits + a * bpl + (i - shift_) * qsizetype(sizeof(uint32_t));
            for (int y = a; y <= z; ++y, p += bpl) {
                const __m512i yy = _mm512_set1_epi32(y);
                const __mmask16 on = _mm512_cmple_epi32_mask(t, yy) & _mm512_cmpge_epi32_mask(b, yy);
                _mm512_mask_storeu_epi32(p, on, fill);
            }
        }
    }
}

// Eight columns a step, two steps a group; a step every column of which is set is stored without
// reading the image, and one with columns outside the image is left to single pixels.
void ColumnRanges::sweepEight(uchar* bits, qsizetype bpl, int first, int last, uint32_t colour) const
{
    const __m256i fill = _mm256_set1_epi32(static_cast<int>(colour));
    for (int y0 = first; y0 <= last; y0 += kBlock) {
        const int y1 = std::min(y0 + kBlock - 1, last);
        for (const Band& band : bands_) {
            const int a = std::max(y0, band.top), z = std::min(y1, band.bottom);
            if (a > z)
                continue;
            const int i = band.group * kGroup, x = i - shift_;
            if (x < 0 || x + kGroup > width_) {
                edgeGroup(bits, bpl, i, a, z, colour);
                continue;
            }
            // Rows above a column's top or below its bottom are off.
            const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top_.data() + i));
            const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top_.data() + i + 8));
            const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom_.data() + i));
            const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom_.data() + i + 8));
            uchar* p = bits + a * bpl + x * qsizetype(sizeof(uint32_t));
            for (int y = a; y <= z; ++y, p += bpl) {
                __m256i* q = reinterpret_cast<__m256i*>(p);
                if (y >= band.fullTop && y <= band.fullBottom) {
                    _mm256_storeu_si256(q, fill);
                    _mm256_storeu_si256(q + 1, fill);
                    continue;
                }
                const __m256i yy = _mm256_set1_epi32(y);
                const __m256i off0 = _mm256_or_si256(_mm256_cmpgt_epi32(t0, yy), _mm256_cmpgt_epi32(yy, b0));
                const __m256i off1 = _mm256_or_si256(_mm256_cmpgt_epi32(t1, yy), _mm256_cmpgt_epi32(yy, b1));
                _mm256_storeu_si256(q, _mm256_blendv_epi8(fill, _mm256_loadu_si256(q), off0));
                _mm256_storeu_si256(q + 1, _mm256_blendv_epi8(fill, _mm256_loadu_si256(q + 1), off1));
            }
        }
    }
}
#endif

// Rows a..z of the group at index i, whose columns reach outside the image, pixel by pixel.
void ColumnRanges::edgeGroup(uchar* bits, qsizetype bpl, int i, int a, int z, uint32_t colour) const
{
    const int x = i - shift_;
    const int* t = top_.data() + i;
    const int* b = bottom_.data() + i;
    for (int y = a; y <= z; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bits + y * bpl);
        for (int k = std::max(-x, 0); k < std::min(kGroup, width_ - x); ++k)
            if (t[k] <= y && y <= b[k])
                row[x + k] = colour;
    }
}

void ColumnRanges::sweepNarrow(uchar* bits, qsizetype bpl, int first, int last, uint32_t colour) const
{
    using Lanes = int __attribute__((vector_size(16))); // four columns at once
    const Lanes fill = Lanes{} + static_cast<int>(colour);
    for (int y0 = first; y0 <= last; y0 += kBlock) {
        const int y1 = std::min(y0 + kBlock - 1, last);
        for (const Band& band : bands_) {
            const int a = std::max(y0, band.top), z = std::min(y1, band.bottom);
            if (a > z)
                continue;
            const int j = band.group * kGroup, x = j - shift_;
            const int* t = top_.data() + j;
            const int* b = bottom_.data() + j;
            if (x < 0 || x + kGroup > width_) { // the stores stay inside the row
                edgeGroup(bits, bpl, j, a, z, colour);
                continue;
            }
            // Rows every column of the group covers are stored without reading the image.
            for (int y = a; y <= z; ++y) {
                uint32_t* px = reinterpret_cast<uint32_t*>(bits + y * bpl) + x;
                if (y >= band.fullTop && y <= band.fullBottom) {
                    for (int k = 0; k < kGroup; k += 4)
                        std::memcpy(px + k, &fill, sizeof fill);
                    continue;
                }
                for (int k = 0; k < kGroup; k += 4) {
                    Lanes lt, lb, lp;
                    std::memcpy(&lt, t + k, sizeof lt);
                    std::memcpy(&lb, b + k, sizeof lb);
                    std::memcpy(&lp, px + k, sizeof lp);
                    const Lanes on = (lt <= y) & (lb >= y);
                    lp = (lp & ~on) | (fill & on);
                    std::memcpy(px + k, &lp, sizeof lp);
                }
            }
        }
    }
}

} // namespace

int TCanvas::SetSweepLanes(int lanes)
{
    g_sweepLanes = lanes;
    return sweepLanes();
}

int TFont::Size() const { return FontSizeFromHeight(Height, PixelsPerInch); }
void TFont::SetSize(int points) { Height = FontHeightFromSize(points, PixelsPerInch); }

// Tells OnChange once the drawing call returns, whichever way it returns.
struct TCanvas::ChangeNotice {
    TCanvas* canvas;
    explicit ChangeNotice(TCanvas* c) : canvas(c) {}
    ~ChangeNotice()
    {
        if (canvas->OnChange)
            canvas->OnChange();
    }
};

TCanvas::TCanvas() : img_(&own_) {}

TCanvas::TCanvas(int width, int height, TColor fill)
    : own_(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32), img_(&own_)
{
    if (!own_.isNull())
        own_.fill(toRgb32(fill));
}

TCanvas::TCanvas(QImage* target) : img_(target) { rasterReady(); }

TCanvas::TCanvas(QPainter* painter, QSize size, int pixelsPerInch) : painter_(painter), painterSize_(size)
{
    Font.PixelsPerInch = pixelsPerInch;
    Font.SetSize(9);
}

TCanvas::~TCanvas() = default;

void TCanvas::setPainter(QPainter* painter, QSize size, int pixelsPerInch)
{
    img_ = nullptr;
    painter_ = painter;
    painterSize_ = size;
    Font.PixelsPerInch = pixelsPerInch;
    faces_.clear();
    face_ = nullptr;
}

void TCanvas::setImage(QImage* target)
{
    img_ = target;
    // Faces measured on a painter's device are not those of an image.
    if (painter_) {
        faces_.clear();
        face_ = nullptr;
    }
    painter_ = nullptr;
    rasterReady();
}

bool TCanvas::rasterReady()
{
    if (!img_ || img_->isNull())
        return false;
    if (img_->format() != QImage::Format_RGB32)
        *img_ = img_->convertToFormat(QImage::Format_RGB32);
    return true;
}

int TCanvas::Width() const { return img_ ? img_->width() : painterSize_.width(); }
int TCanvas::Height() const { return img_ ? img_->height() : painterSize_.height(); }

void TCanvas::SetSize(int width, int height)
{
    const ChangeNotice notice(this);
    if (!img_)
        return;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (img_->width() == width && img_->height() == height && img_->format() == QImage::Format_RGB32)
        return;
    QImage n(width, height, QImage::Format_RGB32);
    if (n.isNull()) {
        *img_ = QImage();
        return;
    }
    n.fill(0xFFFFFFFFu);
    if (rasterReady()) {
        const int w = std::min(width, img_->width()), h = std::min(height, img_->height());
        for (int y = 0; y < h; ++y)
            std::copy_n(rowOf(img_, y), w, rowOf(&n, y));
    }
    *img_ = std::move(n);
}

QRect TCanvas::clipArea() const
{
    QRect r(0, 0, Width(), Height());
    if (hasClip_)
        r &= clip_;
    return r;
}

void TCanvas::SetClipRect(const TRect& rect)
{
    const TRect r = farClamp(rect);
    hasClip_ = true;
    clip_ = r.IsEmpty() ? QRect() : r.toQRect();
}

void TCanvas::ClearClipRect()
{
    hasClip_ = false;
    clip_ = QRect();
}

TRect TCanvas::ClipRect() const { return TRect::fromQRect(clipArea()); }

// ---- spans and pixels ----

void TCanvas::fillSpan(uint32_t* row, int x0, int x1, uint32_t color, TPenMode mode)
{
    if (mode == pmCopy) {
        std::fill(row + x0, row + x1, color);
        return;
    }
    for (int x = x0; x < x1; ++x)
        row[x] = rop2(mode, color, row[x]);
}

void TCanvas::patternSpan(uint32_t* row, int y, int x0, int x1, uint32_t color, TBrushStyle style, TPenMode mode)
{
    for (int x = x0; x < x1; ++x)
        if (hatchOn(style, x, y))
            row[x] = rop2(mode, color, row[x]);
}

void TCanvas::fillBrushRect(QRect r, TPenMode mode)
{
    if (Brush.Style == bsClear || mode == pmNop || !rasterReady())
        return;
    r &= clipArea();
    if (r.isEmpty())
        return;
    const uint32_t c = toRgb32(Brush.Color);
    uchar* bits = img_->bits();
    const qsizetype bpl = img_->bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bits + y * bpl);
        if (Brush.Style == bsSolid)
            fillSpan(row, r.left(), r.right() + 1, c, mode);
        else
            patternSpan(row, y, r.left(), r.right() + 1, c, Brush.Style, mode);
    }
}

TColor TCanvas::Pixel(int x, int y) const
{
    if (!img_ || img_->isNull() || img_->format() != QImage::Format_RGB32 || !clipArea().contains(x, y))
        return -1;
    return fromRgb32(reinterpret_cast<const uint32_t*>(img_->constScanLine(y))[x]);
}

TPixelReader TCanvas::PixelReader() const
{
    TPixelReader r;
    if (!img_ || img_->isNull() || img_->format() != QImage::Format_RGB32)
        return r;
    r.bits_ = img_->constBits();
    r.bpl_ = img_->bytesPerLine();
    r.area_ = clipArea();
    return r;
}

void TCanvas::SetPixel(int x, int y, TColor c)
{
    const ChangeNotice notice(this);
    if (painter_) {
        if (!clipArea().contains(x, y))
            return;
        painter_->fillRect(QRect(x, y, 1, 1), toQColor(c));
        return;
    }
    if (!rasterReady() || !clipArea().contains(x, y))
        return;
    rowOf(img_, y)[x] = toRgb32(c);
}

// ---- lines ----

void TCanvas::line(int ix0, int iy0, int ix1, int iy1, int& styleStep)
{
    // 64-bit arithmetic and a jump to the first visible step: far-away coordinates (such as an
    // unfilled 2147483647) neither overflow nor walk billions of invisible pixels.
    const long long x0 = ix0, y0 = iy0, x1 = ix1, y1 = iy1;
    const long long adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
    const long long n = std::max(adx, ady);
    if (n == 0)
        return;
    const int startStep = styleStep;
    styleStep = int((startStep + n) % kStylePeriod);
    const TPenMode mode = Pen.Mode;
    if (mode == pmNop || !rasterReady())
        return;
    const QRect c = clipArea();
    if (c.isEmpty())
        return;
    const Dashes* dashes = dashesOf(Pen.Style);
    const uint32_t drawn = dashBits(dashes);
    const uint32_t pc = toRgb32(Pen.Color);
    // Gaps of a styled pen take the background (the brush colour) when the brush is solid.
    const bool gapsOpaque = dashes && Brush.Style == bsSolid;
    const uint32_t gc = toRgb32(Brush.Color);
    uchar* bits = img_->bits();
    const qsizetype bpl = img_->bytesPerLine();
    const int sx = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0);
    const int sy = y1 > y0 ? 1 : (y1 < y0 ? -1 : 0);

    if (!dashes && (adx == 0 || ady == 0)) {
        // Axis-parallel solid line: clip the run once.
        if (ady == 0) {
            if (y0 < c.top() || y0 > c.bottom())
                return;
            const long long a = std::max<long long>(sx > 0 ? x0 : x1 + 1, c.left());
            const long long b = std::min<long long>(sx > 0 ? x1 - 1 : x0, c.right());
            if (a <= b)
                fillSpan(reinterpret_cast<uint32_t*>(bits + y0 * bpl), int(a), int(b) + 1, pc, mode);
        } else {
            if (x0 < c.left() || x0 > c.right())
                return;
            const long long a = std::max<long long>(sy > 0 ? y0 : y1 + 1, c.top());
            const long long b = std::min<long long>(sy > 0 ? y1 - 1 : y0, c.bottom());
            for (long long y = a; y <= b; ++y) {
                uint32_t* p = reinterpret_cast<uint32_t*>(bits + y * bpl) + x0;
                *p = mode == pmCopy ? pc : rop2(mode, pc, *p);
            }
        }
        return;
    }

    // Bresenham along the major axis; the end pixel is left out.
    const bool xMajor = adx >= ady;
    const long long dMaj = xMajor ? adx : ady, dMin = xMajor ? ady : adx;
    const int sMaj = xMajor ? sx : sy, sMin = xMajor ? sy : sx;
    const long long maj0 = xMajor ? x0 : y0, min0 = xMajor ? y0 : x0;
    const long long lo = xMajor ? c.left() : c.top(), hi = xMajor ? c.right() : c.bottom();
    long long first = sMaj > 0 ? lo - maj0 : maj0 - hi;
    long long last = sMaj > 0 ? hi - maj0 : maj0 - lo;
    first = std::max(first, 0LL);
    last = std::min(last, n - 1);
    if (first > last)
        return;
    const long long e0 = dMaj / 2;
    const long long dec = first * dMin;
    const long long k = dec > e0 ? (dec - e0 + dMaj - 1) / dMaj : 0; // minor steps taken before `first`
    long long err = e0 - dec + k * dMaj;
    long long ma = maj0 + sMaj * first, mi = min0 + sMin * k;
    const long long minLo = xMajor ? c.top() : c.left(), minHi = xMajor ? c.bottom() : c.right();
    int step = int((startStep + first) % kStylePeriod);
    for (long long i = first; i <= last; ++i) {
        if (mi >= minLo && mi <= minHi) {
            const bool on = (drawn >> step) & 1u;
            if (on || gapsOpaque) {
                const long long x = xMajor ? ma : mi, y = xMajor ? mi : ma;
                uint32_t* p = reinterpret_cast<uint32_t*>(bits + y * bpl) + x;
                // A copy needs no read of the pixel (as the axis-parallel runs above).
                *p = mode == pmCopy ? (on ? pc : gc) : rop2(mode, on ? pc : gc, *p);
            }
        }
        step = step + 1 == kStylePeriod ? 0 : step + 1;
        err -= dMin;
        if (err < 0) {
            mi += sMin;
            err += dMaj;
        }
        ma += sMaj;
    }
}

void TCanvas::setupPainter(QPainter& p, bool usePen, bool useBrush) const
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (usePen && Pen.Style != psClear) {
        QPen pen(toQColor(Pen.Color));
        if (Pen.Width <= 1) {
            pen.setWidth(0);
            if (const Dashes* d = dashesOf(Pen.Style)) {
                QList<qreal> pattern;
                for (int i = 0; i < d->n; ++i)
                    pattern << d->len[i];
                pen.setDashPattern(pattern);
            }
            pen.setCapStyle(Qt::FlatCap);
        } else {
            // Wide pens are always solid, with round ends and joins.
            pen.setWidth(std::min(Pen.Width, kMaxPenWidth));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        }
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    if (useBrush)
        p.setBrush(qtBrush(Brush));
    else
        p.setBrush(Qt::NoBrush);
    if (Brush.Style == bsSolid) {
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(QBrush(toQColor(Brush.Color)));
    } else {
        p.setBackgroundMode(Qt::TransparentMode);
    }
}

// Draws a shape with the painter: straight onto the image in copy mode; otherwise into a mask of
// the shape's bounds whose pixels are then combined with the pen mode one by one.
template <class F>
void TCanvas::paintShape(QRect bounds, bool usePen, bool useBrush, F&& draw)
{
    if (painter_) {
        painter_->save();
        setupPainter(*painter_, usePen, useBrush);
        if (hasClip_)
            painter_->setClipRect(clip_);
        draw(*painter_);
        painter_->restore();
        return;
    }
    if (!rasterReady())
        return;
    const TPenMode mode = Pen.Mode;
    const QRect area = bounds & clipArea();
    if (area.isEmpty() || mode == pmNop)
        return;
    if (mode == pmCopy) {
        QPainter p(img_);
        p.setClipRect(area);
        setupPainter(p, usePen, useBrush);
        draw(p);
        return;
    }
    QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull())
        return;
    mask.fill(0u);
    {
        QPainter p(&mask);
        p.translate(-area.topLeft());
        setupPainter(p, usePen, useBrush);
        draw(p);
    }
    for (int y = 0; y < area.height(); ++y) {
        const uint32_t* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        uint32_t* d = rowOf(img_, area.top() + y) + area.left();
        for (int x = 0; x < area.width(); ++x)
            if (m[x] >> 24)
                d[x] = rop2(mode, m[x], d[x]);
    }
}

void TCanvas::wideLines(std::span<const QPoint> points, bool closed)
{
    if (points.size() < 2)
        return;
    QPolygon poly(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        poly[int(i)] = points[i];
    const QRect bounds = shapeBounds(poly, Pen.Width);
    paintShape(bounds, true, false, [&](QPainter& p) {
        if (closed)
            p.drawPolygon(poly);
        else
            p.drawPolyline(poly);
    });
}

void TCanvas::LineTo(int x, int y)
{
    const ChangeNotice notice(this);
    const QPoint from = PenPos;
    PenPos = QPoint(x, y);
    if (Pen.Style == psClear)
        return;
    if (painter_ || Pen.Width > 1) {
        const QPoint pts[2] = {from, QPoint(x, y)};
        wideLines(pts, false);
        return;
    }
    int step = 0;
    line(from.x(), from.y(), x, y, step);
}

void TCanvas::Polyline(std::span<const QPoint> points)
{
    const ChangeNotice notice(this);
    if (Pen.Style == psClear || points.size() < 2)
        return;
    if (painter_ || Pen.Width > 1) {
        wideLines(points, false);
        return;
    }
    if (MergesColumns()) {
        // Points sharing a pixel column become one run: the same pixels in one pass.
        thread_local std::vector<TColumnRun> runs;
        runs.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const int x = points[i].x(), y = points[i].y();
            if (i > 0 && x == runs.back().x)
                runs.back().add(y);
            else
                runs.push_back(TColumnRun{x, y, y, y, y, false, i > 0});
        }
        columnRuns(runs);
        return;
    }
    int step = 0;
    for (size_t i = 1; i < points.size(); ++i)
        line(points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y(), step);
}

bool TCanvas::MergesColumns() const
{
    return g_columnMerging && !painter_ && img_ && !img_->isNull() && Pen.Style == psSolid && Pen.Width <= 1 &&
           Pen.Mode == pmCopy;
}

void TCanvas::SetColumnMerging(bool on) { g_columnMerging = on; }

void TCanvas::ColumnPolyline(std::span<const TColumnRun> runs)
{
    const ChangeNotice notice(this);
    columnRuns(runs);
}

void TCanvas::columnRuns(std::span<const TColumnRun> runs)
{
    if (runs.empty() || !MergesColumns() || !rasterReady())
        return;
    const QRect c = clipArea();
    if (c.isEmpty())
        return;
    const uint32_t pc = toRgb32(Pen.Color);
    uchar* bits = img_->bits();
    const qsizetype bpl = img_->bytesPerLine();
    int step = 0;
    // Every pixel set here takes the pen colour, so the vertical runs are gathered per column
    // and written together at the end (strokes through the line routine set theirs at once).
    ColumnRanges& ranges = columnRanges(img_->width(), img_->bits());
    // Column x from row ya to row yb (both included, either order), clipped.
    const auto span = [&](long long x, long long ya, long long yb) __attribute__((always_inline))
    {
        if (x < c.left() || x > c.right())
            return;
        if (ya > yb)
            std::swap(ya, yb);
        ya = std::max<long long>(ya, c.top());
        yb = std::min<long long>(yb, c.bottom());
        if (ya <= yb)
            ranges.add(int(x), int(ya), int(yb));
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        const TColumnRun& r = runs[i];
        // The stroke into the column, as LineTo draws it (its end pixel left out); a solid
        // stroke with both ends on one side outside the clip sets no pixel.
        if (r.joined && i > 0) {
            const int px = runs[i - 1].x, py = runs[i - 1].last;
            if (r.x - px == 1 || px - r.x == 1) {
                // Into the neighbouring column, the line routine's steps in closed form: the
                // first half of the rows (and the middle one) in the old column, the rest
                // but the end point in the new one.
                const long long dy = static_cast<long long>(r.first) - py, ady = std::llabs(dy);
                const long long sy = dy < 0 ? -1 : 1, half = ady / 2;
                span(px, py, py + sy * half);
                if (ady - 1 > half) // rows half + 1 .. ady - 1
                    span(r.x, py + sy * (half + 1), r.first - sy);
            } else if (!((px < c.left() && r.x < c.left()) || (px > c.right() && r.x > c.right()))) {
                line(px, py, r.x, r.first, step);
            }
        }
        // The strokes inside the column cover low..high, all but a last point met only at
        // the end; a stroke out of the column draws that pixel itself.
        if (r.low >= r.high)
            continue;
        long long a = r.low, b = r.high;
        if (!r.lastCovered) {
            if (r.last == r.low)
                ++a;
            else if (r.last == r.high)
                --b;
        }
        if (a <= b)
            span(r.x, a, b);
    }
    ranges.write(bits, bpl, pc, sweepLanes());
}

void TCanvas::PixelRuns(std::span<const TPixelRun> runs, TColor colour)
{
    const ChangeNotice notice(this);
    if (runs.empty())
        return;
    if (painter_) {
        for (const TPixelRun& r : runs)
            for (int y = r.top; y <= r.bottom; ++y)
                SetPixel(r.x, y, colour);
        return;
    }
    if (!rasterReady())
        return;
    const QRect c = clipArea();
    if (c.isEmpty())
        return;
    ColumnRanges& ranges = columnRanges(img_->width(), img_->bits());
    for (const TPixelRun& r : runs) {
        if (r.x < c.left() || r.x > c.right())
            continue;
        const int a = std::max(r.top, c.top()), b = std::min(r.bottom, c.bottom());
        if (a <= b)
            ranges.add(r.x, a, b);
    }
    ranges.write(img_->bits(), img_->bytesPerLine(), toRgb32(colour), sweepLanes());
}

void TCanvas::PalettePixels(const TRect& area, std::span<const uint8_t> indices, std::span<const TColor> palette)
{
    const ChangeNotice notice(this);
    const long long w = std::max(area.Width(), 0), h = std::max(area.Height(), 0);
    if (w == 0 || h == 0 || (long long)indices.size() < w * h)
        return;
    const auto number = [&](long long x, long long y) { return indices[size_t((y - area.Top) * w + (x - area.Left))]; };
    if (painter_) {
        for (long long y = area.Top; y < area.Bottom; ++y)
            for (long long x = area.Left; x < area.Right; ++x)
                if (const uint8_t n = number(x, y); n != 0 && n <= palette.size())
                    SetPixel(int(x), int(y), palette[n - 1u]);
        return;
    }
    if (!rasterReady())
        return;
    const QRect c = clipArea();
    const long long left = std::max<long long>(area.Left, c.left()),
                    right = std::min<long long>(area.Right - 1LL, c.right());
    const long long top = std::max<long long>(area.Top, c.top()),
                    bottom = std::min<long long>(area.Bottom - 1LL, c.bottom());
    if (left > right || top > bottom)
        return;
    thread_local std::vector<uint32_t> rgb;
    rgb.resize(palette.size() + 1);
    for (size_t i = 0; i < palette.size(); ++i)
        rgb[i + 1] = toRgb32(palette[i]);
    uchar* bits = img_->bits();
    const qsizetype bpl = img_->bytesPerLine();
    for (long long y = top; y <= bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bits + y * bpl);
        const uint8_t* n = &indices[size_t((y - area.Top) * w + (left - area.Left))];
        for (long long x = left; x <= right; ++x, ++n)
            if (*n != 0 && *n < rgb.size())
                row[x] = rgb[*n];
    }
}

void TCanvas::Polygon(std::span<const QPoint> points)
{
    const ChangeNotice notice(this);
    if (points.size() < 2)
        return;
    QPolygon poly(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        poly[int(i)] = points[i];
    paintShape(shapeBounds(poly, Pen.Width), true, true, [&](QPainter& p) { p.drawPolygon(poly, Qt::OddEvenFill); });
}

// ---- rectangles and ellipses ----

void TCanvas::Rectangle(int l, int t, int r, int b)
{
    const ChangeNotice notice(this);
    orderCorners(l, t, r, b);
    const int w = r - l, h = b - t;
    if (w <= 0 || h <= 0)
        return;
    if (painter_ || (Pen.Width > 1 && Pen.Style != psClear)) {
        const int pw = std::clamp(Pen.Width, 1, kMaxPenWidth);
        paintShape(QRect(l, t, w, h).adjusted(-pw, -pw, pw, pw), true, true,
                   [&](QPainter& p) { p.drawRect(QRect(l, t, w - 1, h - 1)); });
        return;
    }
    if (Pen.Style == psClear) {
        // Without a pen the filled area is one pixel narrower and lower.
        fillBrushRect(QRect(l, t, w - 1, h - 1), Pen.Mode);
        return;
    }
    if (w > 2 && h > 2)
        fillBrushRect(QRect(l + 1, t + 1, w - 2, h - 2), Pen.Mode);
    int step = 0;
    if (h == 1) {
        line(l, t, r, t, step);
    } else if (w == 1) {
        line(l, t, l, b, step);
    } else {
        line(l, t, r - 1, t, step);
        line(r - 1, t, r - 1, b - 1, step);
        line(r - 1, b - 1, l, b - 1, step);
        line(l, b - 1, l, t, step);
    }
}

void TCanvas::FillRect(const TRect& rect)
{
    const ChangeNotice notice(this);
    const TRect r = farClamp(rect);
    if (r.IsEmpty())
        return;
    if (painter_) {
        paintShape(r.toQRect(), false, true, [&](QPainter& p) { p.fillRect(r.toQRect(), qtBrush(Brush)); });
        return;
    }
    fillBrushRect(r.toQRect(), pmCopy);
}

void TCanvas::FrameRect(const TRect& rect)
{
    const ChangeNotice notice(this);
    const TRect r = farClamp(rect);
    if (r.IsEmpty())
        return;
    const int l = r.Left, t = r.Top, w = r.Width(), h = r.Height();
    const QRect parts[4] = {QRect(l, t, w, 1), h > 1 ? QRect(l, r.Bottom - 1, w, 1) : QRect(),
                            h > 2 ? QRect(l, t + 1, 1, h - 2) : QRect(),
                            (h > 2 && w > 1) ? QRect(r.Right - 1, t + 1, 1, h - 2) : QRect()};
    for (const QRect& part : parts) {
        if (part.isEmpty())
            continue;
        if (painter_)
            FillRect(TRect::fromQRect(part));
        else
            fillBrushRect(part, pmCopy);
    }
}

void TCanvas::FrameRects(std::span<const TColoredRect> frames)
{
    const ChangeNotice notice(this);
    if (painter_) {
        const TBrush brush = Brush;
        for (const TColoredRect& f : frames) {
            Brush = TBrush{f.Color, bsSolid};
            FrameRect(f.Rect);
        }
        Brush = brush;
        return;
    }
    if (!rasterReady())
        return;
    const QRect c = clipArea();
    if (c.isEmpty())
        return;
    uchar* bits = img_->bits();
    const qsizetype bpl = img_->bytesPerLine();
    // Rows t..b of columns l..r (both included), held to the clip.
    const auto fill = [&](int l, int t, int r, int b, uint32_t colour) {
        l = std::max(l, c.left()), t = std::max(t, c.top());
        r = std::min(r, c.right()), b = std::min(b, c.bottom());
        for (int y = t; y <= b && l <= r; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(bits + y * bpl);
            std::fill(row + l, row + r + 1, colour);
        }
    };
    for (const TColoredRect& f : frames) {
        const TRect r = farClamp(f.Rect);
        if (r.IsEmpty())
            continue;
        const uint32_t colour = toRgb32(f.Color);
        const int h = r.Height();
        fill(r.Left, r.Top, r.Right - 1, r.Top, colour);
        if (h > 1)
            fill(r.Left, r.Bottom - 1, r.Right - 1, r.Bottom - 1, colour);
        if (h > 2) {
            fill(r.Left, r.Top + 1, r.Left, r.Bottom - 2, colour);
            fill(r.Right - 1, r.Top + 1, r.Right - 1, r.Bottom - 2, colour);
        }
    }
}

void TCanvas::Ellipse(int l, int t, int r, int b)
{
    const ChangeNotice notice(this);
    orderCorners(l, t, r, b);
    if (r - l <= 0 || b - t <= 0)
        return;
    const int pw = std::clamp(Pen.Width, 1, kMaxPenWidth);
    paintShape(QRect(l, t, r - l, b - t).adjusted(-pw, -pw, pw, pw), true, true,
               [&](QPainter& p) { p.drawEllipse(QRect(l, t, r - l - 1, b - t - 1)); });
}

void TCanvas::RoundRect(int l, int t, int r, int b, int cw, int ch)
{
    const ChangeNotice notice(this);
    orderCorners(l, t, r, b);
    cw = farClamp(cw), ch = farClamp(ch);
    if (r - l <= 0 || b - t <= 0)
        return;
    const int pw = std::clamp(Pen.Width, 1, kMaxPenWidth);
    paintShape(QRect(l, t, r - l, b - t).adjusted(-pw, -pw, pw, pw), true, true, [&](QPainter& p) {
        p.drawRoundedRect(QRect(l, t, r - l - 1, b - t - 1), cw / 2.0, ch / 2.0, Qt::AbsoluteSize);
    });
}

// ---- text ----

namespace {

bool g_textCaching = true;

constexpr size_t kFacesKept = 8;
// Texts kept per face, in each of two generations: a text not met during a whole generation is
// forgotten.
constexpr int kTextsPerGeneration = 1024;
// Texts whose trial drawing would be larger than this many pixels are drawn by a painter each time.
constexpr long long kLargestTrial = 1 << 20;

// A row of ink pixels x0..x1-1 at dy below the baseline, from the text's origin on the baseline.
struct InkSpan {
    int16_t dy, x0, x1;
};

// Labels are short: a multiply per character hashes them in a fraction of a general string hash.
struct ShortTextHash {
    size_t operator()(const QString& s) const noexcept
    {
        uint64_t h = 0xCBF29CE484222325ull ^ uint64_t(s.size());
        for (const QChar c : s)
            h = (h ^ c.unicode()) * 0x100000001B3ull;
        return size_t(h ^ (h >> 32));
    }
};

} // namespace

void TCanvas::SetTextCaching(bool on) { g_textCaching = on; }

// What the canvas knows of one text in one face: its width and, once drawn, its pixels. Hard-edged
// text sets every pixel the painter touches to the text colour, so a text is the same pixels
// wherever it is placed; smoothed text blends with what is under it and is always painted.
struct TCanvas::Text {
    int width = 0;
    // A text drawn once is left to the painter; drawn again, its pixels are kept (Exact) unless
    // they cannot be (Painted: the painter draws it each time).
    enum { Unknown, Once, Exact, Painted } ink = Unknown;
    std::vector<InkSpan> spans;
};

namespace {

// A face without a bold design is made bold by widening each glyph to the right by about a 24th
// of the em while the advances stay the regular ones, so the last glyph's ink runs past the
// text's width. The layout keeps the advance; a background filled behind the text covers it.
int emboldenedOverhang(const QFont& font)
{
    if (font.weight() < QFont::DemiBold)
        return 0;
    const QByteArray os2 = QRawFont::fromFont(font).fontTable("OS/2");
    if (os2.size() < 6)
        return 0;
    const int designWeight = (uchar(os2[4]) << 8) | uchar(os2[5]);
    if (designWeight >= QFont::DemiBold)
        return 0;
    return (std::max(font.pixelSize(), 1) + 23) / 24;
}

} // namespace

struct TCanvas::Face {
    // The face's key; the colour is not part of it.
    QString name;
    int height = 0;
    TFontStyles style = 0;
    int pixelsPerInch = 0;
    TFontQuality quality = fqNonAntialiased;

    QFont font;
    std::unique_ptr<QFontMetrics> metrics;
    int textHeight = 0;
    int ascent = 0;
    // Pixels a made-up bold inks past the advance of the last glyph.
    int overhang = 0;
    std::unordered_map<QString, Text, ShortTextHash> texts, older;
    Text unkept; // without caching: measured anew each time
    uint64_t used = 0;

    bool is(const TFont& f) const
    {
        return height == f.Height && style == f.Style && pixelsPerInch == f.PixelsPerInch && quality == f.Quality &&
               name == f.Name;
    }
};

QFont TCanvas::qfont() const { return face().font; }

TCanvas::Face& TCanvas::face() const
{
    if (face_ && face_->is(Font))
        return *face_;
    ++faceClock_;
    if (!g_textCaching)
        faces_.clear();
    for (const auto& f : faces_)
        if (f->is(Font)) {
            f->used = faceClock_;
            face_ = f.get();
            return *face_;
        }
    if (faces_.size() >= kFacesKept)
        faces_.erase(std::min_element(faces_.begin(), faces_.end(),
                                      [](const auto& a, const auto& b) { return a->used < b->used; }));
    auto f = std::make_unique<Face>();
    f->name = Font.Name;
    f->height = Font.Height;
    f->style = Font.Style;
    f->pixelsPerInch = Font.PixelsPerInch;
    f->quality = Font.Quality;
    f->used = faceClock_;
    f->font = MakeFont(Font.Name, Font.Height, Font.Style & fsBold, Font.Style & fsItalic, Font.Style & fsUnderline,
                       Font.Style & fsStrikeOut);
    if (f->quality == fqAntialiased)
        f->font.setStyleStrategy(QFont::PreferAntialias);
    if (painter_ && painter_->device())
        f->metrics = std::make_unique<QFontMetrics>(f->font, painter_->device());
    else
        f->metrics = std::make_unique<QFontMetrics>(f->font);
    f->overhang = emboldenedOverhang(f->font);
    if (FontCellIsEm(Font.Name)) {
        const EmCell cell = EmCellOf(f->font, f->font.pixelSize());
        f->textHeight = cell.height;
        f->ascent = cell.ascent;
    } else {
        f->textHeight = f->metrics->height();
        f->ascent = f->metrics->ascent();
    }
    face_ = f.get();
    faces_.push_back(std::move(f));
    return *face_;
}

const QFontMetrics& TCanvas::metrics() const { return *face().metrics; }

// Charts measure and draw the same few labels on every paint.
TCanvas::Text& TCanvas::textOf(Face& f, const QString& text)
{
    if (!g_textCaching) {
        f.unkept.width = f.metrics->horizontalAdvance(text);
        return f.unkept;
    }
    if (const auto it = f.texts.find(text); it != f.texts.end())
        return it->second;
    if (f.texts.size() >= kTextsPerGeneration) {
        f.older = std::move(f.texts);
        f.texts.clear();
    }
    if (auto kept = f.older.extract(text))
        return f.texts.insert(std::move(kept)).position->second;
    Text& t = f.texts[text];
    t.width = f.metrics->horizontalAdvance(text);
    return t;
}

int TCanvas::TextWidth(const QString& text) { return textOf(face(), text).width; }
int TCanvas::TextHeight(const QString&) { return face().textHeight; }
QSize TCanvas::TextExtent(const QString& text) { return QSize(TextWidth(text), TextHeight(text)); }
int TCanvas::CharsWidth(int n) { return HalfWidthChars(metrics(), n); }

// The text's pixels, drawn once by the painter as drawText would draw it: white on black and
// black on white, one above the other, over the glyphs' boxes as laid out and the text cell with
// room around them. A pixel that is not plainly one or the other (a blended or coloured glyph)
// or ink at the trial's edge (it may reach further) leaves the text to the painter.
void TCanvas::findInk(const Face& f, Text& t, const QString& text) const
{
    t.ink = Text::Painted;
    const int em = std::max({f.textHeight, f.font.pixelSize(), 1});
    const int pad = em / 2 + 4;
    QRectF glyphs(0, -f.ascent, std::max(t.width, 1), std::max(f.textHeight, 1)); // the cell
    {
        // Each glyph's box where shaping puts it (marks may sit far from their letter).
        QTextLayout layout(text, f.font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            return;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont font = run.rawFont();
            const QList<quint32> ids = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            for (qsizetype i = 0; i < ids.size() && i < at.size(); ++i)
                glyphs |= font.boundingRect(ids[i]).translated(at[i] - QPointF(0, line.ascent()));
        }
    }
    const QRect box = glyphs.toAlignedRect().adjusted(-pad, -pad, pad, pad);
    const long long w = box.width(), h = box.height();
    if (w * h * 2 > kLargestTrial || w > SHRT_MAX || h > SHRT_MAX || box.left() < SHRT_MIN || box.top() < SHRT_MIN ||
        box.right() > SHRT_MAX || box.bottom() > SHRT_MAX)
        return;
    QImage trial(int(w), int(2 * h), QImage::Format_RGB32);
    if (trial.isNull())
        return;
    for (int y = 0; y < 2 * h; ++y)
        std::fill_n(rowOf(&trial, y), w, y < h ? 0xFF000000u : 0xFFFFFFFFu);
    {
        QPainter p(&trial);
        setupPainter(p, false, false);
        p.setBackgroundMode(Qt::TransparentMode);
        p.setFont(f.font);
        p.setPen(Qt::white);
        p.drawText(QPoint(-box.left(), -box.top()), text);
        p.setPen(Qt::black);
        p.drawText(QPoint(-box.left(), int(h) - box.top()), text);
    }
    constexpr uint32_t kRgb = 0xFFFFFFu;
    std::vector<InkSpan> spans;
    for (int y = 0; y < h; ++y) {
        const uint32_t* onBlack = rowOf(&trial, y);
        const uint32_t* onWhite = rowOf(&trial, int(h) + y);
        // Every pixel black on one and white on the other.
        uint32_t mixed = 0;
        for (int x = 0; x < w; ++x) {
            const uint32_t a = onBlack[x] & kRgb, b = onWhite[x] & kRgb;
            mixed |= (((a + 1) & kRgb) > 1) | ((a ^ b) != kRgb);
        }
        if (mixed)
            return;
        const bool edgeRow = y == 0 || y == h - 1;
        for (int x = 0; x < w; ++x) {
            if ((onBlack[x] & kRgb) == 0)
                continue;
            int end = x + 1;
            while (end < w && (onBlack[end] & kRgb) != 0)
                ++end;
            if (edgeRow || x == 0 || end == w)
                return; // the ink may reach past the trial
            spans.push_back({int16_t(y + box.top()), int16_t(x + box.left()), int16_t(end + box.left())});
            x = end;
        }
    }
    t.spans = std::move(spans);
    t.ink = Text::Exact;
}

// Text ignores the pen mode: it is always copied, as the window system does.
void TCanvas::drawText(int x, int y, const QString& text, const QRect* clip, const QRect* fill, Text* known)
{
    Face& f = face();
    if (cutWatch_) {
        qsizetype first = 0, end = text.size();
        while (first < end && text.at(first).isSpace())
            ++first;
        while (end > first && text.at(end - 1).isSpace())
            --end;
        QRect room = hasClip_ ? clip_ : QRect(0, 0, Width(), Height());
        if (clip)
            room &= *clip;
        if (first < end && !room.isEmpty()) {
            const int left = x + f.metrics->horizontalAdvance(text.left(first));
            const int right = x + f.metrics->horizontalAdvance(text.left(end));
            if (left < room.left() || right > room.right() + 1)
                cutWatch_->push_back({text, QRect(left, y, right - left, f.textHeight), room});
        }
    }
    if (painter_) {
        painter_->save();
        setupPainter(*painter_, false, false);
        if (hasClip_)
            painter_->setClipRect(clip_);
        if (clip)
            painter_->setClipRect(*clip, hasClip_ ? Qt::IntersectClip : Qt::ReplaceClip);
        if (fill && Brush.Style == bsSolid)
            painter_->fillRect(*fill, toQColor(Brush.Color));
        painter_->setRenderHint(QPainter::TextAntialiasing, f.quality == fqAntialiased);
        painter_->setBackgroundMode(Qt::TransparentMode); // the cell was filled above
        painter_->setFont(f.font);
        painter_->setPen(toQColor(Font.Color));
        painter_->drawText(QPoint(x, y + f.ascent), text);
        painter_->restore();
        return;
    }
    if (!rasterReady())
        return;
    QRect area = clipArea();
    if (clip)
        area &= *clip;
    if (area.isEmpty())
        return;
    if (fill && Brush.Style == bsSolid) {
        const QRect r = *fill & area;
        const uint32_t c = toRgb32(Brush.Color);
        for (int yy = r.top(); yy <= r.bottom() && !r.isEmpty(); ++yy)
            fillSpan(rowOf(img_, yy), r.left(), r.right() + 1, c, pmCopy);
    }
    if (text.isEmpty())
        return;
    // Pixels of a scaled image are not the painter's pixels one to one.
    if (g_textCaching && img_->devicePixelRatio() == 1.0 && f.quality == fqNonAntialiased) {
        Text& t = known ? *known : textOf(f, text);
        if (t.ink == Text::Unknown)
            t.ink = Text::Once;
        else if (t.ink == Text::Once)
            findInk(f, t, text);
        if (t.ink == Text::Exact) {
            const uint32_t c = toRgb32(Font.Color);
            const int baseline = y + f.ascent;
            const int left = area.left(), right = area.right() + 1;
            uchar* const bits = img_->bits(); // one detach check, not one per row
            const qsizetype bpl = img_->bytesPerLine();
            for (const InkSpan& s : t.spans) {
                const int yy = baseline + s.dy;
                if (yy < area.top() || yy > area.bottom())
                    continue;
                const int x0 = std::max(x + s.x0, left), x1 = std::min(x + s.x1, right);
                if (x0 < x1) {
                    uint32_t* row = reinterpret_cast<uint32_t*>(bits + qsizetype(yy) * bpl);
                    std::fill(row + x0, row + x1, c);
                }
            }
            return;
        }
    }
    QPainter p(img_);
    p.setClipRect(area);
    setupPainter(p, false, false);
    p.setRenderHint(QPainter::TextAntialiasing, f.quality == fqAntialiased);
    p.setBackgroundMode(Qt::TransparentMode); // the cell was filled above
    p.setFont(f.font);
    p.setPen(toQColor(Font.Color));
    p.drawText(QPoint(x, y + f.ascent), text);
}

void TCanvas::TextOut(int x, int y, const QString& text)
{
    const ChangeNotice notice(this);
    x = farClamp(x), y = farClamp(y);
    Face& f = face();
    Text& t = textOf(f, text);
    const QSize ext(t.width, f.textHeight);
    // The background reaches the last glyph's ink, so a coloured cell holds the whole number.
    const QRect cell(x, y, ext.width() + (text.isEmpty() ? 0 : f.overhang), ext.height());
    drawText(x, y, text, nullptr, &cell, &t);
    PenPos = QPoint(x + ext.width(), y);
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const QString& text)
{
    const ChangeNotice notice(this);
    const TRect r = farClamp(rect);
    x = farClamp(x), y = farClamp(y);
    const QRect rr = r.IsEmpty() ? QRect() : r.toQRect();
    if (rr.isEmpty())
        return;
    drawText(x, y, text, &rr, &rr);
}

// ---- pictures ----

void TCanvas::Draw(int x, int y, const QImage& picture)
{
    x = farClamp(x), y = farClamp(y);
    if (picture.isNull())
        return;
    StretchDraw(Bounds(x, y, picture.width(), picture.height()), picture);
}

void TCanvas::StretchDraw(const TRect& rect, const QImage& picture)
{
    const ChangeNotice notice(this);
    const TRect r = farClamp(rect);
    if (picture.isNull() || r.IsEmpty())
        return;
    if (painter_) {
        painter_->save();
        if (hasClip_)
            painter_->setClipRect(clip_);
        painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter_->drawImage(r.toQRect(), picture);
        painter_->restore();
        return;
    }
    if (!rasterReady())
        return;
    const QRect area = clipArea() & r.toQRect();
    if (area.isEmpty())
        return;
    QPainter p(img_);
    p.setClipRect(area);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(r.toQRect(), picture);
}

void TCanvas::CopyRect(const TRect& destRect, TCanvas& source, const TRect& sourceArea)
{
    const ChangeNotice notice(this);
    const TRect dest = farClamp(destRect), sourceRect = farClamp(sourceArea);
    if (!source.rasterReady() || source.painter_)
        return;
    const int dw = dest.Width(), dh = dest.Height();
    const int sw = sourceRect.Width(), sh = sourceRect.Height();
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return;
    // Negative extents mirror, as a stretching block transfer does.
    const QRect sr(std::min(sourceRect.Left, sourceRect.Right), std::min(sourceRect.Top, sourceRect.Bottom),
                   std::abs(sw), std::abs(sh));
    QImage part = source.img_->copy(sr); // a private copy: source and destination may overlap
    const bool flipX = (sw < 0) != (dw < 0), flipY = (sh < 0) != (dh < 0);
    if (flipX || flipY)
        part = part.mirrored(flipX, flipY);
    if (part.width() != std::abs(dw) || part.height() != std::abs(dh))
        part = part.scaled(std::abs(dw), std::abs(dh), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (part.format() != QImage::Format_RGB32)
        part = part.convertToFormat(QImage::Format_RGB32);
    const QRect dr(std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom), std::abs(dw), std::abs(dh));
    if (painter_) {
        painter_->save();
        if (hasClip_)
            painter_->setClipRect(clip_);
        painter_->drawImage(dr, part);
        painter_->restore();
        return;
    }
    if (!rasterReady())
        return;
    const QRect area = dr & clipArea();
    if (area.isEmpty())
        return;
    const uint32_t pat = toRgb32(Brush.Color) & 0xFFFFFFu;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(part.constScanLine(y - dr.top())) - dr.left();
        uint32_t* d = rowOf(img_, y);
        if (CopyMode == cmSrcCopy) {
            std::copy(s + area.left(), s + area.right() + 1, d + area.left());
            continue;
        }
        for (int x = area.left(); x <= area.right(); ++x)
            d[x] = blt(CopyMode, s[x], d[x], pat);
    }
}

// ---- flood fill ----

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style)
{
    const ChangeNotice notice(this);
    if (painter_ || !rasterReady())
        return;
    const QRect c = clipArea();
    if (!c.contains(x, y))
        return;
    const uint32_t target = toRgb32(color) & 0xFFFFFFu;
    auto inside = [&](uint32_t p) {
        p &= 0xFFFFFFu;
        return style == fsSurface ? p == target : p != target;
    };
    uchar* bits = img_->bits();
    const qsizetype bpl = img_->bytesPerLine();
    auto px = [&](int xx, int yy) { return reinterpret_cast<const uint32_t*>(bits + yy * bpl)[xx]; };
    if (!inside(px(x, y)))
        return;
    // Find the region first, then paint it: painting may change what counts as inside.
    const int W = c.width(), H = c.height();
    std::vector<uint8_t> seen(size_t(W) * size_t(H), 0);
    auto mark = [&](int xx, int yy) -> uint8_t& { return seen[size_t(yy - c.top()) * W + size_t(xx - c.left())]; };
    std::vector<QPoint> stack{QPoint(x, y)};
    while (!stack.empty()) {
        const QPoint s = stack.back();
        stack.pop_back();
        const int sy = s.y();
        if (mark(s.x(), sy))
            continue;
        int a = s.x(), b = s.x();
        while (a > c.left() && !mark(a - 1, sy) && inside(px(a - 1, sy)))
            --a;
        while (b < c.right() && !mark(b + 1, sy) && inside(px(b + 1, sy)))
            ++b;
        for (int xx = a; xx <= b; ++xx)
            mark(xx, sy) = 1;
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < c.top() || ny > c.bottom())
                continue;
            bool run = false;
            for (int xx = a; xx <= b; ++xx) {
                const bool in = !mark(xx, ny) && inside(px(xx, ny));
                if (in && !run)
                    stack.push_back(QPoint(xx, ny));
                run = in;
            }
        }
    }
    if (Brush.Style == bsClear)
        return;
    const uint32_t bc = toRgb32(Brush.Color);
    for (int yy = c.top(); yy <= c.bottom(); ++yy) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bits + yy * bpl);
        const uint8_t* m = &seen[size_t(yy - c.top()) * W];
        for (int xx = 0; xx < W; ++xx)
            if (m[xx] && (Brush.Style == bsSolid || hatchOn(Brush.Style, xx + c.left(), yy)))
                row[xx + c.left()] = bc;
    }
}

} // namespace qv
