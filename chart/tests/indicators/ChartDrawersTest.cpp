// The drawers of codes 20-55 painted through the real engine on the golden day bars, with a
// gallery of one picture per code in both colour schemes.
#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include "chart/calc/IndicatorTable.h"
#include "chart/calc/QVCalc2.h"
#include "chart/tests/indicators/DrawerChart.h"

using namespace qv;

namespace {

using test::addMargins;
using test::Chart;
using test::entry;

} // namespace

// The two galleries are kept by hand: a code added to the indicator table fails here until it has
// a case, and so is painted by the gallery tests. Codes 1 and 2 are the engine's price and volume
// panes, painted under every case (Chart::paint) and by the pane tests.
TEST(DrawerGallery, HoldsEveryCodeOfTheTableOnce)
{
    std::vector<int> codes;
    for (const auto* gallery : {&test::indicatorGallery(), &test::chartGallery()})
        for (const test::GalleryCase& gc : *gallery)
            codes.push_back(gc.entry.TechCode);
    std::sort(codes.begin(), codes.end());
    std::vector<int> want;
    for (const TechRow& row : TechTable)
        if (row.code > 2)
            want.push_back(row.code);
    EXPECT_EQ(codes, want);
}

TEST(ChartDrawers, GalleryOfEveryCode)
{
    for (int scheme : {0, 1}) {
        for (const test::GalleryCase& gc : test::chartGallery()) {
            const int code = gc.entry.TechCode;
            SCOPED_TRACE(code);
            Chart c(160, scheme);
            EngineState(*c.e).Hatching() = true;
            c.paint({}, scheme, 0); // bars first, then margin records dated on them
            addMargins(*c.e);
            // Candles in pane 1 stay off so that the entry's own colour is what shows.
            c.paint({gc.entry}, scheme, 0);
            EXPECT_TRUE(c.trace.isEmpty()) << c.trace.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(c.e->InfoSeriesCount(), gc.series) << c.labels().join(QLatin1Char('|')).toStdString();
            EXPECT_GT(c.count(GetLineColor(static_cast<uint8_t>(scheme), gc.entry.Colors[1])), 10);
            c.save(QStringLiteral("code-%1-scheme%2.png").arg(code, 2, 10, QLatin1Char('0')).arg(scheme));
        }
    }
}

TEST(ChartDrawers, ScrolledBackwardShiftReadsTheDayBars)
{
    Chart c(160);
    EngineState(*c.e).ViewStart() = 11;
    EngineState(*c.e).ViewCount() = 60;
    c.paint({entry(24, 1, {0, 5, -4, 0, 4, 0}, {0, 3})}, 0, 0);
    EXPECT_TRUE(c.trace.isEmpty());
    ASSERT_EQ(c.e->InfoSeriesCount(), 1);
    double sum = 0;
    for (int j = 7; j <= 11; ++j)
        sum += c.e->DayBars()[j].Close;
    // The newest average is that of day bars 7..11, drawn on the newest visible bar, where the data
    // window keeps it too.
    EXPECT_DOUBLE_EQ(c.e->InfoSeries()[1].Values[1], sum / 5);
    // The line reaches the newest visible bar.
    const TColor line = GetLineColor(0, 3);
    int hits = 0;
    for (int y = 0; y < c.chart.Height(); ++y)
        for (int x = c.e->BarCentre()[2] + 1; x <= c.e->BarCentre()[1]; ++x)
            hits += c.chart.Pixel(x, y) == line;
    EXPECT_GT(hits, 0);
}

TEST(ChartDrawers, CommonScaleIsSharedOnlyWhenAsked)
{
    Chart c(160);
    c.paint({entry(30, 2, {0, 5, 1, 0, 0, 0}, {0, 3}), entry(30, 3, {0, 20, 1, 0, 0, 0}, {0, 3}),
             entry(30, 4, {0, 5, 0, 0, 0, 0}, {0, 3})},
            0, 0);
    EXPECT_TRUE(c.trace.isEmpty());
    const auto& e = *c.e;
    EXPECT_EQ(e.PaneMax()[2], e.PaneMax()[3]);
    EXPECT_EQ(e.PaneMin()[2], e.PaneMin()[3]);
    EXPECT_LT(e.PaneMax()[4], e.PaneMax()[2]); // the 5-bar window alone keeps its narrower range
}

TEST(ChartDrawers, MarginRatioEmptyWithoutSellBalance)
{
    Chart c(160);
    c.paint({}, 0, 0);
    addMargins(*c.e);
    EngineState(*c.e).MarginBalances()[1].SellBalance = 0;
    c.paint({entry(20, 2, {}, {0, 3, 6})}, 0, 0);
    ASSERT_EQ(c.e->InfoSeriesCount(), 3);
    const TInfoSeries& ratio = c.e->InfoSeries()[3];
    const TInfoSeries& sell = c.e->InfoSeries()[1];
    EXPECT_EQ(ratio.Values[1], kEmptyValue); // the newest record has no sell balance
    EXPECT_EQ(sell.Values[1], 0);
    EXPECT_NE(ratio.Values[6], kEmptyValue);
    EXPECT_DOUBLE_EQ(ratio.Values[6],
                     double(c.e->MarginBalances()[2].BuyBalance) / c.e->MarginBalances()[2].SellBalance);
}

// Lines shifted into the past (the cloud's lagging line, an average moved to earlier bars) keep in
// the data window, at each bar, the value drawn there: the oldest values too, and in a view scrolled
// back the values taken from the day records newer than the view.
TEST(ChartDrawers, DataWindowOfLinesShiftedIntoThePastHoldsWhatIsDrawnAtEachBar)
{
    constexpr int kLag = 25, kBack = 5, kPeriod = 5;
    for (int viewStart : {0, 11, 26, 40}) {
        SCOPED_TRACE(testing::Message() << "view start " << viewStart);
        Chart c(160);
        if (viewStart > 0) {
            EngineState(*c.e).ViewStart() = viewStart;
            EngineState(*c.e).ViewCount() = 80;
        }
        c.paint({entry(10, 1, {0, 9, 26, 26, 52, kLag + 1}, {0, 1, 2, 3, 4, 6}),
                 entry(24, 1, {0, kPeriod, -kBack, 0, 4, 0}, {0, 3})},
                0, 0);
        EXPECT_TRUE(c.trace.isEmpty()) << c.trace.join(QLatin1Char(' ')).toStdString();
        const TInfoSeries *lagging = nullptr, *moved = nullptr;
        for (int i = 1; i <= c.e->InfoSeriesCount(); ++i) {
            const TInfoSeries& s = c.e->InfoSeries()[size_t(i)];
            if (s.Name.contains(QStringLiteral("遅行")))
                lagging = &s;
            else if (s.Name.contains(QStringLiteral("<")))
                moved = &s;
        }
        ASSERT_TRUE(lagging && moved) << c.labels().join(QLatin1Char('|')).toStdString();
        const auto& records = c.e->DayBars();
        // Bar k of the chart is day record first + k - 1.
        const int first = std::max(viewStart, 1);
        const int shown = std::min(c.e->BarCount(), viewStart > 0 ? 80 : c.e->BarCount());
        ASSERT_GT(shown, kLag + 20);
        for (int k = 1; k <= shown; ++k) {
            SCOPED_TRACE(k);
            const int r = first + k - 1 - kLag;
            EXPECT_EQ(lagging->Values[size_t(k)], r >= 1 ? double(records[r].Close) : kEmptyValue);
            const int a = first + k - 1 - kBack;
            if (a < 1) {
                EXPECT_EQ(moved->Values[size_t(k)], kEmptyValue);
                continue;
            }
            double sum = 0;
            for (int j = a; j < a + kPeriod; ++j)
                sum += records[j].Close;
            EXPECT_NEAR(moved->Values[size_t(k)], sum / kPeriod, 1e-6);
        }
    }
}
