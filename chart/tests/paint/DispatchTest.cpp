/*
 * Checks how PaintChart hands the entries in TechList to the registered drawers, and how legends
 * and the reference line are placed. The fixture stores a day reply in an engine, points it at
 * three canvases and registers record as the drawer for three codes. Each paint then appends the
 * calls it makes to g_seen, and the tests read their order, codes, pairs and colours from there.
 * The last test instead reads legend slots and canvas pixels.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/LittleEndian.h"
#include "chart/tests/paint/GuiApp.h"

using namespace qv;

namespace {

// One drawer call, copied while the paint runs because DayCount can differ once it has ended. The
// pair pointer is kept for comparing identity and is not dereferenced later.
struct Seen {
    int code;
    int pre;
    TCommonPair* pair;
    int c1, c2;
    int dayCount;
};
std::vector<Seen> g_seen;

void record(TRirarDraw& e, const TTechCall& c)
{
    g_seen.push_back({c.Code, c.PrePass, c.Pair, c.C[1], c.C[2], e.DayCount()});
    // In the pre-pass a drawer widens the pair by its own range, here P[1] to ten times P[1]:
    // entries with 2 and 7 contribute 2..20 and 7..70.
    if (c.PrePass && c.Pair) {
        c.Pair->Min = std::min(c.Pair->Min, 1.0 * c.P[1]);
        c.Pair->Max = std::max(c.Pair->Max, 10.0 * c.P[1]);
    }
}

struct Fixture : ::testing::Test {
    // Declared before the engine, so the canvases are destroyed after it; the engine holds their
    // addresses.
    TCanvas chart{600, 300}, time{600, 20}, scale{80, 300};
    std::unique_ptr<TRirarDraw> e = std::make_unique<TRirarDraw>();
    void SetUp() override
    {
        test::ensureGuiApp();
        std::array<uint8_t, kChartHeadSize> h{};
        le::put<int32_t>(h.data(), 54, 100);
        std::vector<TDayBar> bars(40);
        for (int j = 0; j < 40; ++j)
            bars[static_cast<size_t>(j)] = TDayBar{20261130 - j, 100, 110, 90, 105, 1000, 0, 100000, {}};
        ASSERT_TRUE(e->StoreDayReply(BuildDayReply(h, bars)));
        EngineState(*e).ChartImage() = &chart;
        EngineState(*e).TimeImage() = &time;
        EngineState(*e).ScaleImage() = &scale;
        EngineState(*e).ChartMode() = 2;
        e->CalcPriceRange();
        // 21 is registered too, because a stored 20 reaches that drawer on a minute chart.
        for (int code : {4, 20, 21})
            SetTechDrawer(code, &record);
        // g_seen is global, so calls left by an earlier test would upset the counts.
        g_seen.clear();
    }
    void TearDown() override
    {
        // The registrations are not tied to an engine and would outlast the fixture.
        for (int code : {4, 20, 21})
            SetTechDrawer(code, nullptr);
    }
};

} // namespace

TEST_F(Fixture, CommonScalePairsAndAutomaticColours)
{
    EngineState(*e).TechCount() = 3;
    // Entries start at index 1. P[3] is 1 in the first two and 0 in the third, which therefore
    // gets no pair and no pre-pass call.
    EngineState(*e).TechList()[1] = TTechEntry{4, 3, 0, {0, 2, 0, 1, 0, 0}, {}};
    EngineState(*e).TechList()[2] = TTechEntry{4, 4, 0, {0, 7, 0, 1, 0, 0}, {}};
    EngineState(*e).TechList()[3] = TTechEntry{4, 5, 0, {0, 3, 0, 0, 0, 0}, {}};
    e->PaintChart(0);
    ASSERT_EQ(g_seen.size(), 5u); // two pre-pass calls, three drawn entries
    EXPECT_EQ(g_seen[0].pre, 1);
    EXPECT_EQ(g_seen[1].pre, 1);
    EXPECT_EQ(g_seen[0].pair, g_seen[1].pair);
    EXPECT_EQ(g_seen[2].pair, g_seen[3].pair);
    EXPECT_EQ(g_seen[4].pair, nullptr);
    // The shared pair holds both entries' ranges during the main pass.
    EXPECT_EQ(g_seen[2].pair, g_seen[0].pair);
    // The second entry's first colour is line number 6; its second wraps to 1.
    EXPECT_EQ(g_seen[3].c1, 6);
    EXPECT_EQ(g_seen[3].c2, 1);
}

TEST_F(Fixture, IntradayCodesFromTwentyNameTheNextDrawer)
{
    EngineState(*e).TechCount() = 1;
    EngineState(*e).TechList()[1] = TTechEntry{20, 3, 0, {}, {}};
    e->PaintChart(0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].code, 20);

    // The same set on a minute chart.
    auto m = std::make_unique<TRirarDraw>();
    std::array<uint8_t, kChartHeadSize> h{};
    std::vector<TMinuteDay> days(20);
    days[0].Date = 20261201;
    // Minute bars also count from 1, and their last value is a running total: 10, 20, up to 300.
    for (int i = 1; i <= 30; ++i)
        days[0].Bars[static_cast<size_t>(i)] = {100, 101, 99, 100, i * 10};
    days[0].FilledCount = 30;
    ASSERT_TRUE(m->StoreMinuteReply(BuildMinuteReply(h, days), 20));
    EngineState(*m).ChartImage() = &chart;
    EngineState(*m).TimeImage() = &time;
    EngineState(*m).ScaleImage() = &scale;
    EngineState(*m).ChartMode() = 1;
    EngineState(*m).TechCount() = 1;
    EngineState(*m).TechList()[1] = TTechEntry{20, 3, 0, {}, {}};
    // Drops the day chart's call so that the size check counts the minute chart's alone.
    g_seen.clear();
    m->PaintChart(0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].code, 21);
}

TEST_F(Fixture, ViewKeepsDayCountOnlyDuringThePaint)
{
    EngineState(*e).ViewStart() = 5;
    EngineState(*e).ViewCount() = 20;
    EngineState(*e).TechCount() = 1;
    EngineState(*e).TechList()[1] = TTechEntry{21, 3, 0, {}, {}};
    e->PaintChart(0);
    ASSERT_EQ(g_seen.size(), 1u);
    // Recorded inside the paint, where DayCount is the view's 20; afterwards it must be back at
    // the 40 stored bars.
    EXPECT_EQ(g_seen[0].dayCount, 20);
    EXPECT_EQ(e->DayCount(), 40);
    EXPECT_FALSE(e->Busy());
}

TEST_F(Fixture, LegendSlotsWrapAndReferenceLetters)
{
    EngineState(*e).ShowLatestValues() = true;
    EngineState(*e).CurrentPane() = 3;
    e->SelectChartPane(3);
    e->ClearPaneLegends();
    for (int i = 1; i <= 11; ++i)
        e->DrawValueLegend(0, 0, false, false, 1, 0, 0, i);
    EXPECT_EQ(e->LegendSlot()[3], 1); // the eleventh single legend goes back to slot 1
    // Six more single legends move the slot from 1 to 7, so a group of four would need 8 to 11.
    for (int i = 2; i <= 7; ++i)
        e->DrawValueLegend(0, 0, false, false, 1, 0, 0, i);
    EXPECT_EQ(e->LegendSlot()[3], 7);
    e->DrawValueLegend(4, 1, false, false, 1, 0, 0, 99); // a group of four would pass slot 10
    EXPECT_EQ(e->LegendSlot()[3], 1);
    // With latest values off, a legend call must leave the slot where it is.
    EngineState(*e).ShowLatestValues() = false;
    e->DrawValueLegend(0, 0, false, false, 1, 0, 0, 5);
    EXPECT_EQ(e->LegendSlot()[3], 1);

    // Reference lines: letters only when the time strip is wider than 460 pixels.
    for (int width : {460, 461}) {
        TCanvas t(width, 20);
        auto r = std::make_unique<TRirarDraw>();
        std::array<uint8_t, kChartHeadSize> h{};
        // The same 500 is the price at which the line is looked for below; the ticks at 490, 500
        // and 510 keep it inside the price range.
        le::put<int32_t>(h.data(), 54, 500);
        std::vector<TTickRecord> ticks(3);
        for (int i = 0; i < 3; ++i)
            ticks[static_cast<size_t>(i)] =
                TTickRecord{static_cast<uint16_t>(10800 + i), 0, 490 + 10 * i, kEmpty, kEmpty, 100 * (i + 1), 0, 0, 0};
        ASSERT_TRUE(r->StoreTickReply(BuildTickReply(h, ticks)));
        EngineState(*r).ChartImage() = &chart;
        EngineState(*r).TimeImage() = &t;
        EngineState(*r).ScaleImage() = &scale;
        EngineState(*r).ShowPrevCloseLine() = true;
        EngineState(*r).TechCount() = 1;
        EngineState(*r).TechList()[1] = TTechEntry{1, 1, 1, {}, {0, 1, 2, 3, 4, 5}};
        r->CalcPriceRange();
        r->PaintChart(0);
        const int y = r->ValueToY(500, r->PriceMax()[r->PriceRangeSlot(0)]);
        const TColor c = r->ChartColors()[15];
        bool dotAtEnd = false, letter = false;
        // On the 600-pixel chart this covers columns 566 to 573. The canvas is reused, so the 461
        // pass also needs the paint to clear the dots left by the 460 pass.
        for (int x = chart.Width() - 34; x < chart.Width() - 26; ++x) // between the line's end and the letter
            dotAtEnd = dotAtEnd || chart.Pixel(x, y) == c;
        // Row y is skipped, since a line running to the edge would otherwise count as a letter.
        for (int x = chart.Width() - 25; x < chart.Width(); ++x)
            for (int yy = y - 4; yy < y + 10; ++yy)
                letter = letter || (yy != y && chart.Pixel(x, yy) == c);
        EXPECT_EQ(dotAtEnd, width == 460) << width;
        EXPECT_EQ(letter, width == 461) << width;
    }
}
