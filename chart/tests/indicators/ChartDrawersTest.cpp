// The drawers of codes 20-55 painted through the real engine on the golden day bars, with a
// gallery of one picture per code in both colour schemes.
#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include "chart/calc/QVCalc2.h"
#include "chart/tests/indicators/DrawerChart.h"

using namespace qv;

namespace {

using test::addMargins;
using test::Chart;
using test::entry;

} // namespace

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
    // The newest average is that of day bars 7..11; the data window keeps it 4 bars back.
    EXPECT_DOUBLE_EQ(c.e->InfoSeries()[1].Values[5], sum / 5);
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
