// A polyline merged per pixel column draws the same pixels as a stroke per point, and pixel runs
// the same pixels as SetPixel one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QImage>

#include "platform/canvas/Canvas.h"
#include "platform/tests/ui/CanvasTestApp.h"

using namespace qv;

namespace {

struct Point {
    int x, y;
    bool lift = false; // MoveTo instead of LineTo
};

// What a chart plotter did for each point: MoveTo the first, LineTo (or MoveTo where lifted)
// every later one.
QImage strokes(const std::vector<Point>& pts, const TRect* clip, QSize size = {120, 90})
{
    TCanvas c(size.width(), size.height());
    if (clip)
        c.SetClipRect(*clip);
    c.Pen = TPen{clRed, 1, psSolid, pmCopy};
    c.MoveTo(pts[0].x, pts[0].y);
    for (const Point& p : pts) {
        if (p.lift)
            c.MoveTo(p.x, p.y);
        else
            c.LineTo(p.x, p.y);
        c.LineTo(p.x, p.y);
    }
    return c.image()->copy();
}

QImage merged(const std::vector<Point>& pts, const TRect* clip, QSize size = {120, 90})
{
    TCanvas c(size.width(), size.height());
    if (clip)
        c.SetClipRect(*clip);
    c.Pen = TPen{clRed, 1, psSolid, pmCopy};
    EXPECT_TRUE(c.MergesColumns());
    std::vector<TColumnRun> runs;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Point& p = pts[i];
        const bool lifted = i == 0 || p.lift;
        if (!lifted && p.x == runs.back().x)
            runs.back().add(p.y);
        else
            runs.push_back(TColumnRun{p.x, p.y, p.y, p.y, p.y, false, !lifted});
    }
    c.ColumnPolyline(runs);
    return c.image()->copy();
}

class ColumnPolyline : public ::testing::Test {
protected:
    void SetUp() override { canvastest::ensureApp(); }
};

} // namespace

TEST_F(ColumnPolyline, SamePixelsAsAStrokePerPoint)
{
    const TRect clip{10, 5, 100, 80};
    struct Case {
        const char* what;
        std::vector<Point> pts;
    } cases[] = {
        {"one point per column", {{5, 40}, {6, 42}, {7, 30}, {8, 30}, {9, 60}, {10, 10}}},
        {"last point a new low, no stroke out", {{20, 40}, {20, 50}, {20, 60}}},
        {"last point a low met before", {{20, 60}, {20, 40}, {20, 60}}},
        {"last point inside", {{20, 40}, {20, 60}, {20, 50}}},
        {"a run of equal points at the end", {{20, 40}, {20, 60}, {20, 60}, {20, 60}}},
        {"equal points only", {{20, 40}, {20, 40}, {21, 40}, {21, 40}}},
        {"columns joined by steep strokes", {{30, 10}, {30, 20}, {31, 70}, {31, 65}, {31, 80}, {32, 5}, {32, 6}}},
        {"lifted pen in a column and between columns",
         {{40, 10}, {40, 30}, {40, 50, true}, {40, 20}, {41, 60}, {42, 20, true}, {42, 25}}},
        {"far away values", {{50, -1000000}, {50, 40}, {51, 1000000}, {51, 20}, {52, 30}}},
        {"right to left with shared columns", {{90, 30}, {90, 35}, {89, 31}, {88, 60}, {88, 20}, {88, 40}, {60, 40}}},
        {"outside the clip", {{2, 40}, {2, 45}, {4, 3}, {4, 88}, {110, 50}, {110, 10}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const TRect* clip_ : {static_cast<const TRect*>(nullptr), &clip})
            EXPECT_EQ(strokes(k.pts, clip_), merged(k.pts, clip_));
    }
    // A long walk with about fifteen points per column, as a minute chart has.
    uint32_t s = 7;
    std::vector<Point> walk;
    int y = 45;
    for (int i = 0; i < 1500; ++i) {
        s = s * 1103515245u + 12345u;
        y = std::clamp(y + static_cast<int>((s >> 16) % 9) - 4, -5, 95);
        walk.push_back({110 - i / 15, y, (s >> 8) % 97 == 0});
    }
    EXPECT_EQ(strokes(walk, nullptr), merged(walk, nullptr));
    EXPECT_EQ(strokes(walk, &clip), merged(walk, &clip));

    // Tall columns (written in bands of rows) over many groups of columns, leftwards, then
    // rightwards back over the same columns, with jumps between far columns.
    const QSize tall{300, 700};
    const TRect tallClip{7, 40, 290, 650};
    std::vector<Point> swings;
    for (int i = 0; i < 4000; ++i) {
        s = s * 1103515245u + 12345u;
        const int x = i < 2500 ? 290 - i / 9 : 12 + (i - 2500) / 7 + ((s >> 20) % 41 == 0 ? 60 : 0);
        swings.push_back({x, static_cast<int>((s >> 12) % 760) - 30, (s >> 8) % 89 == 0});
    }
    EXPECT_EQ(strokes(swings, nullptr, tall), merged(swings, nullptr, tall));
    EXPECT_EQ(strokes(swings, &tallClip, tall), merged(swings, &tallClip, tall));
}

// Polyline merges its points per column itself and draws what LineTo from point to point draws.
TEST_F(ColumnPolyline, PolylineSamePixelsAsLineToPerPoint)
{
    const TRect clip{10, 5, 100, 80};
    uint32_t s = 11;
    std::vector<QPoint> walk;
    int y = 45;
    for (int i = 0; i < 1500; ++i) {
        s = s * 1103515245u + 12345u;
        y = std::clamp(y + static_cast<int>((s >> 16) % 9) - 4, -5, 95);
        walk.push_back({115 - i / 14, y});
    }
    const std::vector<std::vector<QPoint>> cases = {
        {{5, 40}, {6, 42}, {7, 30}, {8, 30}, {9, 60}, {10, 10}},
        {{20, 60}, {20, 40}, {20, 60}, {21, 60}, {21, 60}},
        {{50, -1000000}, {50, 40}, {51, 1000000}, {51, 20}, {52, 30}},
        {{2, 40}, {2, 45}, {4, 3}, {4, 88}, {110, 50}, {110, 10}},
        walk,
    };
    for (const auto& pts : cases)
        for (const TRect* clip_ : {static_cast<const TRect*>(nullptr), &clip}) {
            TCanvas a(120, 90), b(120, 90);
            for (TCanvas* c : {&a, &b}) {
                if (clip_)
                    c->SetClipRect(*clip_);
                c->Pen = TPen{clRed, 1, psSolid, pmCopy};
            }
            a.MoveTo(pts[0].x(), pts[0].y());
            for (const QPoint& p : pts)
                a.LineTo(p.x(), p.y());
            b.Polyline(pts);
            EXPECT_EQ(*a.image(), *b.image()) << pts.size() << " points";
        }
}

TEST_F(ColumnPolyline, PixelRunsAsSetPixel)
{
    TCanvas a(60, 40), b(60, 40);
    for (TCanvas* c : {&a, &b})
        c->SetClipRect(TRect{5, 5, 50, 30});
    const std::vector<TPixelRun> runs = {{10, 2, 20}, {11, 25, 39}, {3, 8, 9}, {55, 10, 12}, {20, 14, 14}, {21, 9, 8}};
    for (const TPixelRun& r : runs)
        for (int y = r.top; y <= r.bottom; ++y)
            a.SetPixel(r.x, y, clBlue);
    b.PixelRuns(runs, clBlue);
    EXPECT_EQ(*a.image(), *b.image());

    // Tall runs close together, written in bands of rows: scattered ones (several a column), and
    // one a column over most of the rows as a noisy series gives, from a column that starts no
    // group of sixteen; by every row sweep.
    std::vector<TPixelRun> tall, dense;
    uint32_t s = 5;
    for (int i = 0; i < 600; ++i) {
        s = s * 1103515245u + 12345u;
        const int top = static_cast<int>((s >> 10) % 540) - 20;
        tall.push_back({static_cast<int>((s >> 4) % 210) - 5, top, top + static_cast<int>((s >> 20) % 300)});
    }
    std::sort(tall.begin(), tall.end(), [](const TPixelRun& p, const TPixelRun& q) { return p.x > q.x; });
    for (int x = 196; x >= 3; --x) {
        s = s * 1103515245u + 12345u;
        dense.push_back({x, 100 + static_cast<int>((s >> 8) % 50), 300 + static_cast<int>((s >> 18) % 50)});
    }
    for (int lanes : {16, 8, 4}) {
        SCOPED_TRACE(testing::Message() << TCanvas::SetSweepLanes(lanes) << " columns a step");
        for (const auto* runs : {&tall, &dense}) {
            TCanvas c(200, 500), d(200, 500);
            for (const TPixelRun& r : *runs)
                for (int y = r.top; y <= r.bottom; ++y)
                    c.SetPixel(r.x, y, clBlue);
            d.PixelRuns(*runs, clBlue);
            EXPECT_EQ(*c.image(), *d.image());
        }
    }
    TCanvas::SetSweepLanes(16);
}

// The merged runs are written sixteen columns a step from wherever the image's rows start in
// memory: images at every four-byte offset, rows of a length no multiple of sixteen, clipped,
// by every row sweep, get the pixels of a stroke per point.
TEST_F(ColumnPolyline, SamePixelsWhereverTheImageLies)
{
    const QSize size{203, 260};
    const TRect clip{3, 10, 199, 250};
    uint32_t s = 3;
    std::vector<Point> pts;
    for (int i = 0; i < 2400; ++i) {
        s = s * 1103515245u + 12345u;
        const int x = i < 1500 ? 201 - i / 7 : (i - 1500) / 4;
        pts.push_back({x, static_cast<int>((s >> 12) % 300) - 20, (s >> 8) % 97 == 0});
    }
    std::vector<TPixelRun> runs;
    for (int x = 0; x < size.width(); x += 1 + x % 3)
        runs.push_back({x, 5 + x % 40, 120 + x % 90});
    const QImage expected = strokes(pts, &clip, size);
    QImage expectedRuns(size, QImage::Format_RGB32);
    expectedRuns.fill(0xFFFFFFFFu);
    for (const TPixelRun& r : runs)
        for (int y = std::max(r.top, clip.Top); y <= std::min(r.bottom, clip.Bottom - 1); ++y)
            if (r.x >= clip.Left && r.x < clip.Right)
                expectedRuns.setPixel(r.x, y, toRgb32(clBlue));
    std::vector<uint32_t> memory(size_t(size.width()) * size_t(size.height()) + 64);
    for (int lanes : {16, 8, 4}) {
        SCOPED_TRACE(testing::Message() << TCanvas::SetSweepLanes(lanes) << " columns a step");
        for (int offset = 0; offset < 16; ++offset) {
            SCOPED_TRACE(offset);
            std::fill(memory.begin(), memory.end(), 0xFFFFFFFFu);
            QImage image(reinterpret_cast<uchar*>(memory.data() + offset), size.width(), size.height(),
                         size.width() * 4, QImage::Format_RGB32);
            TCanvas c(&image);
            c.SetClipRect(clip);
            c.Pen = TPen{clRed, 1, psSolid, pmCopy};
            std::vector<TColumnRun> merged;
            for (size_t i = 0; i < pts.size(); ++i) {
                const Point& p = pts[i];
                const bool lifted = i == 0 || p.lift;
                if (!lifted && p.x == merged.back().x)
                    merged.back().add(p.y);
                else
                    merged.push_back(TColumnRun{p.x, p.y, p.y, p.y, p.y, false, !lifted});
            }
            c.ColumnPolyline(merged);
            EXPECT_EQ(image, expected);
            std::fill(memory.begin(), memory.end(), 0xFFFFFFFFu);
            c.PixelRuns(runs, clBlue);
            EXPECT_EQ(image, expectedRuns);
            // Nothing outside the image is touched.
            EXPECT_TRUE(
                std::all_of(memory.begin(), memory.begin() + offset, [](uint32_t v) { return v == 0xFFFFFFFFu; }));
            EXPECT_TRUE(std::all_of(memory.begin() + offset + size.width() * size.height(), memory.end(),
                                    [](uint32_t v) { return v == 0xFFFFFFFFu; }));
        }
    }
    TCanvas::SetSweepLanes(16);
}

TEST_F(ColumnPolyline, OnlyASolidThinCopyPenOnARasterMerges)
{
    TCanvas c(10, 10);
    c.Pen = TPen{clRed, 1, psSolid, pmCopy};
    EXPECT_TRUE(c.MergesColumns());
    for (TPen p : {TPen{clRed, 2, psSolid, pmCopy}, TPen{clRed, 1, psDot, pmCopy}, TPen{clRed, 1, psSolid, pmXor}}) {
        c.Pen = p;
        EXPECT_FALSE(c.MergesColumns());
    }
}
