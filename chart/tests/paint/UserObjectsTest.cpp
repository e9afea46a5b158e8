// Drawing objects, the bar under the cursor, the right margin of leading lines and the cursor
// value label, on a painted day chart.
#include <gtest/gtest.h>

#include <QImage>

#include "chart/calc/IndicatorTable.h"
#include "chart/indicators/TechDrawers.h"
#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chart/paint/UserObjects.h"
#include "chart/tests/paint/GuiApp.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/LittleEndian.h"
#include "chart/tests/model/ChartFixtures.h"

using namespace qv;

namespace {

// Fixture: a TRirarDraw loaded with made-up day bars that paints into three canvases owned here.
// The engine is given plain pointers to the canvases and a trace callback that captures this, so a
// DayChart must stay where it was built. The canvases are declared before the engine and so
// outlive it when the members are destroyed in reverse order.
struct DayChart {
    TCanvas chart{640, 360}, time{640, 20}, scale{90, 360};
    std::unique_ptr<TRirarDraw> e = std::make_unique<TRirarDraw>();
    QStringList trace;

    explicit DayChart(int count = 120)
    {
        test::ensureGuiApp();
        std::array<uint8_t, kChartHeadSize> h{};
        le::put<uint16_t>(h.data(), 6, 7203);
        le::put<int32_t>(h.data(), 54, 1000);
        h[76] = 15;
        h[194] = 1;
        // gtest's ASSERT macros return from the function and can't be used in a constructor, so a
        // refused reply is recorded as a failure and the set-up goes on.
        EXPECT_TRUE(e->StoreDayReply(BuildDayReply(h, test::makeDayBars(count))));
        EngineState(*e).ChartImage() = &chart;
        EngineState(*e).TimeImage() = &time;
        EngineState(*e).ScaleImage() = &scale;
        EngineState(*e).ChartMode() = 2;
        EngineState(*e).TraceLog() = [this](const QString& s) { trace << s; };
        e->CalcPriceRange();
    }
    void paint(std::vector<TTechEntry> entries)
    {
        // Starting from zero keeps entries of an earlier paint from piling up. The count is raised
        // before each store, so the fixed first entry lands in slot 1 and the caller's entries
        // follow from slot 2.
        EngineState(*e).TechCount() = 0;
        EngineState(*e).TechList()[++EngineState(*e).TechCount()] =
            TTechEntry{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
        for (const TTechEntry& t : entries)
            EngineState(*e).TechList()[++EngineState(*e).TechCount()] = t;
        e->PaintChart(0);
    }
    QImage image() const { return chart.image()->copy(); }
};

} // namespace

// Relies on XOR being its own inverse: the first draw must change the image, unless the case says
// otherwise, and the same draw again must give back every pixel.
TEST(UserObjects, SecondDrawRestoresTheImage)
{
    DayChart c;
    c.paint({});
    // Raised after the paint and without storing an object, so the base image holds none while the
    // direct draws below still find the count they need.
    EngineState(*c.e).DrawObjectCount() = 1;
    struct Case {
        int x1, y1, x2, y2, type, offset;
        bool changes;
    } cases[] = {
        {40, 50, 300, 200, doDottedLine, 0, true},
        {120, 300, 120, 30, doDottedLine, 0, true}, // vertical, dragged upwards
        {400, 90, 60, 90, doDottedLine, 0, true},   // horizontal, dragged leftwards
        {10, 10, 600, 330, doLine, 0, true},
        {50, 40, 250, 200, doRectangle, 0, true},
        {300, 60, 500, 260, doEllipse, 0, true},
        {30, 200, 500, 100, doParallelLines, 15, true},
        {30, 200, 500, 100, doParallelLines, 0, false}, // the two lines cancel
        {30, 200, 500, 100, 9, 0, false},               // unknown type
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        const QImage before = c.image();
        DrawUserObject(*c.e, k.x1, k.y1, k.offset, k.type, pmXor, k.y2, k.x2);
        EXPECT_EQ(c.image() != before, k.changes);
        DrawUserObject(*c.e, k.x1, k.y1, k.offset, k.type, pmXor, k.y2, k.x2);
        EXPECT_TRUE(c.image() == before);
    }
    // A rectangle without width is a vertical line; an ellipse without height a horizontal one.
    const QImage base = c.image();
    // The last two arguments are the end point as y, then x: the shape runs from x 100, y 20 to x
    // 100, y 200, so its width is zero.
    DrawUserObject(*c.e, 100, 20, 0, doRectangle, pmXor, 200, 100);
    const QImage rect = c.image();
    DrawUserObject(*c.e, 100, 20, 0, doRectangle, pmXor, 200, 100);
    DrawUserObject(*c.e, 100, 20, 0, doLine, pmXor, 200, 100);
    EXPECT_TRUE(c.image() == rect);
    DrawUserObject(*c.e, 100, 20, 0, doLine, pmXor, 200, 100);
    EXPECT_TRUE(c.image() == base);
    // Lines, rectangles and ellipses wait for the first stored object.
    EngineState(*c.e).DrawObjectCount() = 0;
    DrawUserObject(*c.e, 10, 10, 0, doLine, pmXor, 300, 300);
    EXPECT_TRUE(c.image() == base);
}

namespace {

// Bounding box of the pixels where two images differ.
QRect changed(const QImage& a, const QImage& b)
{
    // A default QRect is null and uniting it with a pixel gives that pixel's box, so equal images
    // return a null rectangle. Both images must have the same size, as the loops run over the
    // first one's.
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

// Stored coordinates are parts of 100000 of the image size, not pixels: 25000 and 75000 are
// expected at x 160 and 480 on the 640 wide image, and at 200 and 600 on the 800 wide one.
TEST(UserObjects, StoredObjectsKeepTheirPlaceAcrossAResize)
{
    DayChart c;
    for (QSize size : {QSize(640, 360), QSize(800, 400)}) {
        SCOPED_TRACE(size.width());
        c.chart.SetSize(size.width(), size.height());
        // Drops the object of the previous size, so the plain image has none and the difference
        // shows the new rectangle alone.
        EngineState(*c.e).DrawObjectCount() = 0;
        c.paint({});
        const QImage plain = c.image();
        ASSERT_TRUE(AddDrawObject(*c.e, {25000, 25000, 75000, 75000, doRectangle, 0}));
        c.paint({});
        const QRect r = changed(plain, c.image());
        EXPECT_NEAR(r.left(), size.width() / 4, 1);
        EXPECT_NEAR(r.top(), size.height() / 4, 1);
        EXPECT_NEAR(r.right(), size.width() * 3 / 4, 1);
        EXPECT_NEAR(r.bottom(), size.height() * 3 / 4, 1);
    }
    // The count is set straight to the limit, which is enough to have the next object refused.
    EngineState(*c.e).DrawObjectCount() = kMaxDrawObjects;
    EXPECT_FALSE(AddDrawObject(*c.e, {}));
}

// The two code 24 cases differ in one parameter: 5 gives a margin of 6 bars, -5 gives none. Each
// case paints on its own engine, so no margin carries over from the one before.
TEST(ChartCursor, RightMarginOfLeadingLines)
{
    InstallTechDrawers();
    struct Case {
        TTechEntry entry;
        int margin;
    } cases[] = {
        {TTechEntry{33, 2, 0, {0, 52, 26, 26, 13, 1}, {0, 1, 2, 3, 4, 5}}, 26},
        {TTechEntry{24, 1, 0, {0, 25, 5, 0, 4, 0}, {0, 3}}, 6},
        {TTechEntry{24, 1, 0, {0, 25, -5, 0, 4, 0}, {0, 3}}, 0},
        {TTechEntry{3, 1, 0, {0, 25, 4, 0, 0, 0}, {0, 3}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry.TechCode);
        DayChart c;
        c.paint({k.entry});
        EXPECT_EQ(RightMarginBars(*c.e), k.margin);
    }
}

// Day bars are numbered from the right, bar 1 being the rightmost, and positions beyond either end
// give the nearest bar when no margin is counted.
TEST(ChartCursor, BarIndexAtBarsAndMargin)
{
    InstallTechDrawers();
    DayChart c;
    c.paint({});
    TRirarDraw& e = *c.e;
    const int n = std::min(e.BarCount(), e.TickCount());
    // Guards the fixed bar numbers used below, up to 7, and keeps them apart from n - 1 and n.
    ASSERT_GT(n, 10);
    for (int k : {1, 2, 7, n - 1, n})
        EXPECT_EQ(BarIndexAt(e, e.BarCentre()[k], 0), k) << k;
    EXPECT_EQ(BarIndexAt(e, e.BarRight()[1] + 30, 0), 1);
    EXPECT_EQ(BarIndexAt(e, e.BarLeft()[n] - 1, 0), n);
    EXPECT_EQ(BarIndexAt(e, e.BarCentre()[5], 2), 5); // no leading line: no margin

    // A forward shift of 5: positions right of bar 1 count down to 0 at the far end.
    c.paint({TTechEntry{24, 1, 0, {0, 25, 5, 0, 4, 0}, {0, 3}}});
    const int t = RightMarginBars(e);
    ASSERT_EQ(t, 6);
    const int w = e.BarRight()[1] - e.BarLeft()[1] + 1;
    // With t = 6, one bar width right of bar 1 gives 5 and three widths give 3. Bar k itself moves
    // up to k + t - 1, so bar 1 gives 6 and bar 4 gives 9.
    EXPECT_EQ(BarIndexAt(e, e.BarCentre()[1] + w, 2), t - 1);
    EXPECT_EQ(BarIndexAt(e, e.BarCentre()[1] + 3 * w, 2), t - 3);
    EXPECT_EQ(BarIndexAt(e, e.BarCentre()[1], 2), t);
    EXPECT_EQ(BarIndexAt(e, e.BarCentre()[4], 2), 4 + t - 1);
    EXPECT_EQ(BarIndexAt(e, e.BarCentre()[1] + w, 1), 1); // bar spans only
}

TEST(ChartCursor, ValueLabelSavesAndRestoresTheScale)
{
    DayChart c;
    c.paint({});
    TRirarDraw& e = *c.e;
    TCursorValue cursor;
    const QImage before = c.scale.image()->copy();
    const int mid = (e.PaneTop()[1] + e.PaneBottom()[1]) / 2;
    int y = mid;
    // The call may move y, hence a variable and not mid itself. The shift allowed below is one
    // label step in pixels plus 1, but at least 2.
    cursor.DrawCursorValue(e, y, true);
    EXPECT_TRUE(c.scale.image()->copy() != before);
    EXPECT_LE(std::abs(y - mid), std::max(2, RoundI(e.PaneLabelStep()[1] * e.PanePixelsPerUnit()[1]) + 1));
    cursor.DrawCursorValue(e, y, false);
    EXPECT_TRUE(c.scale.image()->copy() == before);

    // A pane without a range: the strip is saved, nothing is drawn.
    EngineState(e).PaneMax().fill(kEmptyValue);
    // The first call may have moved y; starting from mid again lets the next check show that a
    // pane without a range leaves it alone.
    y = mid;
    cursor.DrawCursorValue(e, y, true);
    EXPECT_EQ(y, mid);
    cursor.DrawCursorValue(e, y, false);
    EXPECT_TRUE(c.scale.image()->copy() == before);
}

TEST(ChartCursor, EntriesOutsideTheTableAreReported)
{
    DayChart c;
    constexpr int unknown = TechCodeCount + 1;
    // The whole trace is compared, so the fixture's own first entry must report nothing and the
    // two bad ones must be reported in list order.
    c.paint({TTechEntry{unknown, 1, 0, {0, 22, 0, 0, 0, 0}, {0, 3}}, TTechEntry{0, 1, 0, {}, {0, 3}}});
    EXPECT_EQ(c.trace, (QStringList{QStringLiteral("Exception! Technical [%1]").arg(unknown),
                                    QStringLiteral("Exception! Technical [0]")}));
    DayChart d;
    // Code 3 with 9 in its second field, where the margin test has 1, is reported under its code.
    // The new chart starts with an empty trace.
    d.paint({TTechEntry{3, 9, 0, {0, 25, 4, 0, 0, 0}, {0, 3}}});
    EXPECT_EQ(d.trace, QStringList{QStringLiteral("Exception! Technical [3]")});
}

TEST(ChartCursor, BarIndexAtMinuteSlots)
{
    // Two minute days of kind 0, the newest one traded up to its slot 100, on a wide chart.
    auto e = test::makeEngine();
    const int S = MinuteSlotsPerDay(0);
    std::vector<TMinuteDay> list{test::makeMinuteDay(20261219, S, 100, 1000),
                                 test::makeMinuteDay(20261218, S, S, 1000)};
    // Filled up with empty days to the 20 that StoreMinuteReply is told to expect.
    while (list.size() < 20)
        list.push_back(TMinuteDay{});
    ASSERT_TRUE(e->StoreMinuteReply(BuildMinuteReply(test::makeHeader(0), list), 20));
    EngineState(*e).ChartMode() = 1;
    e->SetBarInterval();
    // Room for two days of S + 2 slots at 8 pixels each, plus 40.
    e->LayoutSlots(8 * (S + 2) * 2 + 40);
    ASSERT_GE(e->PixelsPerSlot(), 2.0);
    const auto x = [&](int d, int m) {
        return static_cast<int>(e->SlotX()[static_cast<size_t>(d)][static_cast<size_t>(m)]);
    };
    // Bars count back from the newest: slot 100 of day 1 is bar 1 and slot 90 is 100 - 90 + 1 =
    // 11. Day 2 goes on after the 100 bars of day 1, so its last slot is 101 and its first 100 +
    // S.
    EXPECT_EQ(BarIndexAt(*e, x(1, 100), 0), 1);
    EXPECT_EQ(BarIndexAt(*e, x(1, 90), 0), 11);
    EXPECT_EQ(BarIndexAt(*e, x(1, 1), 102), 100);
    EXPECT_EQ(BarIndexAt(*e, x(2, S), 0), 101);
    EXPECT_EQ(BarIndexAt(*e, x(2, 1), 0), 100 + S);
}

TEST(ChartCursor, BarIndexAtTickSlots)
{
    // 09:00 .. 09:29, one tick a minute.
    auto e = test::makeEngine();
    ASSERT_TRUE(e->StoreTickReply(BuildTickReply(test::makeHeader(0), test::makeMinuteTicks(30, 1000, 1))));
    EngineState(*e).ChartMode() = 0;
    e->BuildTickSlots();
    e->SetBarInterval();
    e->LayoutSlots(4000);
    int slot = 0;
    for (int s = 1; s <= e->TickSlotCount(); ++s)
        if (e->TickSlots()[s] == 9 * 3600 + 10 * 60)
            slot = s;
    // The slot stays 0 when no slot has the time 09:10, and the positions below would then mean
    // nothing.
    ASSERT_GT(slot, 1);
    const int x = (e->SlotX()[1][static_cast<size_t>(slot)] + e->SlotX()[3][static_cast<size_t>(slot)]) / 2;
    // Tick times are held 21600 seconds (six hours) lower than the slot times: 09:10 is 33000 as a
    // slot and 11400 as a tick. Ticks count from the oldest, unlike bars, so ten minutes after the
    // first is tick 11.
    EXPECT_EQ(e->TickTime()[11] + 21600, 9 * 3600 + 10 * 60);
    EXPECT_EQ(BarIndexAt(*e, x, 0), 11);
    EXPECT_EQ(BarIndexAt(*e, -5, 0), 1);    // left of the first slot
    EXPECT_EQ(BarIndexAt(*e, 5000, 0), 30); // right of the last: the newest tick
}
