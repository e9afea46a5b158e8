// The drawers of codes 20-55 painted through the real engine on the golden day bars, with a
// gallery of one picture per code in both colour schemes.
#include <gtest/gtest.h>

#include "chart/calc/QVCalc2.h"
#include "chart/tests/indicators/DrawerChart.h"

using namespace qv;

namespace {

using test::Chart;
using test::entry;

struct GalleryCase {
    TTechEntry entry;
    int series; // data-window series the entry registers
};

// Weekly margin records on every fifth bar's date, newest first.
void addMargins(TRirarDraw& e)
{
    int n = 0;
    for (int k = 1; k <= e.BarCount && n < 40; k += 5) {
        ++n;
        e.MarginBalances[n] = TMarginBalance{e.ChartBars[k].Key, 100000 + 1000 * (k % 7), 300000 - 900 * k};
    }
    e.MarginCount = n;
}

} // namespace

TEST(ChartDrawers, GalleryOfEveryCode)
{
    const GalleryCase cases[] = {
        {entry(20, 2, {0, 0, 0, 0, 0, 0}, {0, 3, 6}), 3},
        {entry(21, 2, {0, 3, 1, 1, 0, 0}, {0, 3, 6}), 0},
        {entry(22, 2, {0, 14, 3, 0, 0, 0}, {0, 3, 6}), 2},
        {entry(23, 1, {0, 3, 1, 0, 0, 0}, {0, 3, 6}), 2},
        {entry(24, 1, {0, 25, 5, -51, 4, 0}, {0, 3}), 1},
        {entry(25, 2, {0, 10, 5, 0, 0, 0}, {0, 3}), 1},
        {entry(26, 2, {0, 9, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(27, 2, {0, 9, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(28, 2, {0, 5, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(29, 2, {0, 10, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(30, 2, {0, 20, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(31, 2, {0, 12, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(32, 2, {0, 26, 0, 0, 0, 0}, {0, 3, 6}), 2},
        {entry(33, 2, {0, 52, 26, 26, 13, 1}, {0, 3, 6, 2, 4, 5}), 5},
        {entry(34, 2, {0, 14, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(35, 1, {0, 0, 0, 0, 0, 0}, {0, 3, 6}), 3},
        {entry(36, 2, {0, 25, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 0},
        {entry(37, 2, {0, 0, 1, 0, 0, 0}, {0, 3, 6}), 0},
        {entry(38, 2, {0, 10, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(39, 2, {0, 25, 5, 1, 0, 0}, {0, 3}), 1},
        {entry(40, 2, {0, 10, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(41, 2, {0, 1, 1, 0, 0, 0}, {0, 3, 6}), 0},
        {entry(42, 1, {0, 60, 2, 0, 0, 0}, {0, 3}), 5},
        {entry(43, 1, {0, 1, 1, 1, 0, 0}, {0, 3, 6, 2, 4}), 7},
        {entry(44, 1, {0, 20, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(45, 1, {0, 20, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(46, 1, {0, 20, 0, 0, 0, 0}, {0, 3, 6, 2}), 3},
        {entry(47, 1, {0, 5, 0, 0, 0, 0}, {0, 3, 6}), 1},
        {entry(48, 1, {0, 0, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 4},
        {entry(49, 1, {0, 0, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 4},
        {entry(50, 1, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 4},
        {entry(51, 1, {0, 3, 1, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 4},
        {entry(52, 2, {0, 12, 0, 0, 0, 0}, {0, 3}), 1},
        {entry(53, 2, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}), 1},
        {entry(54, 1, {0, 25, -250, 0, 4, 0}, {0, 3}), 1},
        {entry(55, 1, {0, 22, 12, 0, 0, 0}, {0, 3, 6}), 0},
    };
    for (int scheme : {0, 1}) {
        for (const GalleryCase& gc : cases) {
            const int code = gc.entry.TechCode;
            SCOPED_TRACE(code);
            Chart c(160, scheme);
            c.e->Hatching = true;
            c.paint({}, scheme, 0); // bars first, then margin records dated on them
            addMargins(*c.e);
            // Candles in pane 1 stay off so that the entry's own colour is what shows.
            c.paint({gc.entry}, scheme, 0);
            EXPECT_TRUE(c.trace.isEmpty()) << c.trace.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(c.e->InfoSeriesCount, gc.series) << c.labels().join(QLatin1Char('|')).toStdString();
            EXPECT_GT(c.count(GetLineColor(static_cast<uint8_t>(scheme), gc.entry.Colors[1])), 10);
            c.save(QStringLiteral("code-%1-scheme%2.png").arg(code, 2, 10, QLatin1Char('0')).arg(scheme));
        }
    }
}

TEST(ChartDrawers, ScrolledBackwardShiftReadsTheDayBars)
{
    Chart c(160);
    c.e->ViewStart = 11;
    c.e->ViewCount = 60;
    c.paint({entry(24, 1, {0, 5, -4, 0, 4, 0}, {0, 3})}, 0, 0);
    EXPECT_TRUE(c.trace.isEmpty());
    ASSERT_EQ(c.e->InfoSeriesCount, 1);
    double sum = 0;
    for (int j = 7; j <= 11; ++j) sum += c.e->DayBars[j].Close;
    // The newest average is that of day bars 7..11; the data window keeps it 4 bars back.
    EXPECT_DOUBLE_EQ(c.e->InfoSeries[1].Values[5], sum / 5);
    // The line reaches the newest visible bar.
    const TColor line = GetLineColor(0, 3);
    int hits = 0;
    for (int y = 0; y < c.chart.Height(); ++y)
        for (int x = c.e->BarCentre[2] + 1; x <= c.e->BarCentre[1]; ++x) hits += c.chart.Pixel(x, y) == line;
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
    EXPECT_EQ(e.PaneMax[2], e.PaneMax[3]);
    EXPECT_EQ(e.PaneMin[2], e.PaneMin[3]);
    EXPECT_LT(e.PaneMax[4], e.PaneMax[2]); // the 5-bar window alone keeps its narrower range
}

TEST(ChartDrawers, MarginRatioEmptyWithoutSellBalance)
{
    Chart c(160);
    c.paint({}, 0, 0);
    addMargins(*c.e);
    c.e->MarginBalances[1].SellBalance = 0;
    c.paint({entry(20, 2, {}, {0, 3, 6})}, 0, 0);
    ASSERT_EQ(c.e->InfoSeriesCount, 3);
    const TInfoSeries& ratio = c.e->InfoSeries[3];
    const TInfoSeries& sell = c.e->InfoSeries[1];
    EXPECT_EQ(ratio.Values[1], kEmptyValue); // the newest record has no sell balance
    EXPECT_EQ(sell.Values[1], 0);
    EXPECT_NE(ratio.Values[6], kEmptyValue);
    EXPECT_DOUBLE_EQ(ratio.Values[6], double(c.e->MarginBalances[2].BuyBalance) / c.e->MarginBalances[2].SellBalance);
}
