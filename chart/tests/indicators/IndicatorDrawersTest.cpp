// The drawers of codes 3-19 painted through the real engine on one fixed data set (the 500
// bars of the golden series), with a gallery of one picture per code in both colour schemes.
#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include "chart/calc/QVCalc.h"
#include "chart/tests/indicators/DrawerChart.h"
#include "platform/text/Sjis.h"

using namespace qv;

namespace {

using test::Chart;
using test::entry;

bool installed(int code) { return GetTechDrawer(code) != nullptr; }

} // namespace

// One picture per code in both colour schemes, from the same 160 bars.
TEST(IndicatorDrawers, GalleryOfEveryCode)
{
    for (int scheme : {0, 1}) {
        for (const test::GalleryCase& gc : test::indicatorGallery()) {
            const int code = gc.entry.TechCode;
            SCOPED_TRACE(code);
            Chart c(160, scheme);
            if (!installed(code))
                continue;
            EngineState(*c.e).Hatching() = true;
            c.paint({gc.entry}, scheme);
            EXPECT_TRUE(c.trace.isEmpty()) << c.trace.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(static_cast<int>(c.colours().size()), gc.series)
                << c.labels().join(QLatin1Char('|')).toStdString();
            // The indicator's first colour shows on the chart.
            EXPECT_GT(c.count(GetLineColor(static_cast<uint8_t>(scheme), gc.entry.Colors[1])), 20);
            c.save(QStringLiteral("code-%1-scheme%2.png").arg(code, 2, 10, QLatin1Char('0')).arg(scheme));
        }
    }
}

TEST(IndicatorDrawers, MovingAverageLabelAndValues)
{
    Chart c;
    c.paint({entry(3, 1, {0, 25, 4, 0, 0, 0}, {0, 6})});
    const TInfoSeries* s = c.series(QStringLiteral("株平均C 25"));
    ASSERT_NE(s, nullptr) << c.labels().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sjisLength(s->Name), 10);
    Series want = makeSeries();
    const int n =
        PriceAverage(calcBars(&c.e->ChartBars()[1], c.e->BarCount()), 25, 4, c.e->BarCount() - 24, true, want);
    ASSERT_EQ(n, 136);
    for (int k = 1; k <= n; ++k)
        ASSERT_EQ(s->Values[static_cast<size_t>(k)], want[k]);
    EXPECT_EQ(s->Values[static_cast<size_t>(n + 1)], kEmptyValue);
}

TEST(IndicatorDrawers, BollingerBandColours)
{
    struct Case {
        int colour2, order;
        std::vector<int> colours; // in registration order
    };
    const Case cases[] = {
        {3, 0, {6, 3, 3, 4, 4, 5, 5}},      // centre, +1 -1, +2 -2, +3 -3
        {3, 2, {5, 4, 3, 6, 3, 4, 5}},      // +3 +2 +1, centre, -1 -2 -3
        {3, 3, {5, 4, 3, 6, 3, 4, 5}},      // -3 -2 -1, centre, +1 +2 +3
        {6, 0, {6, 6, 6, 1, 1, 2, 2}},      // the second band wraps to 1
        {kEmpty, 0, {6, 1, 1, 2, 2, 3, 3}}, // an empty colour 2 is automatic colour 1
        {kEmpty, 2, {3, 2, 1, 6, 1, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.colour2 << " order " << k.order);
        Chart c;
        c.paint({entry(9, 1, {0, 20, 20, 3, k.order, 0}, {0, 6, k.colour2})});
        EXPECT_TRUE(c.trace.isEmpty());
        EXPECT_EQ(c.colours(), k.colours) << c.labels().join(QLatin1Char('|')).toStdString();
    }
    // m = 1 draws nothing; L = 0 only the centre line.
    Chart c;
    c.paint({entry(9, 1, {0, 20, 1, 2, 0, 0}, {0, 6, 3})});
    EXPECT_TRUE(c.colours().empty());
    c.paint({entry(9, 1, {0, 20, 20, 0, 0, 0}, {0, 6, 3})});
    EXPECT_EQ(c.colours(), std::vector<int>{6});
    // A step count far beyond the pane is drawn up to a limit instead of stalling the paint.
    c.paint({entry(9, 1, {0, 20, 20, kEmpty, 0, 0}, {0, 6, 3})});
    EXPECT_TRUE(c.trace.isEmpty());
    EXPECT_EQ(c.e->InfoSeriesCount(), 27);
}

// Each band line holds the average plus or minus its steps of sigma, in every order, with more
// steps than are kept between paints and on a repaint.
TEST(IndicatorDrawers, BollingerBandValues)
{
    for (int order : {0, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        Chart c;
        EngineState(*c.e).Hatching() = true;
        const TTechEntry bands = entry(9, 1, {0, 20, 20, 5, order, 0}, {0, 6, 3});
        c.paint({bands});
        const int bars = c.e->BarCount();
        const int g = c.e->ChartMode() == 0 ? bars - 19 : std::min(bars - 19, c.e->TickCount());
        ASSERT_GT(g, 100);
        Series sigma = makeSeries(), centre = makeSeries();
        ASSERT_EQ(BollingerSigma(calcBars(&c.e->ChartBars()[1], bars), 20, g, sigma), g);
        PriceAverage(calcBars(&c.e->ChartBars()[1], bars), 20, 4, g, true, centre);
        // Steps of the series in registration order (0 the centre).
        std::vector<int> steps = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
        if (order != 0) {
            const int side = order == 2 ? 1 : -1;
            steps = {5 * side, 4 * side,  3 * side,  2 * side,  side,     0,
                     -side,    -2 * side, -3 * side, -4 * side, -5 * side};
        }
        for (int paint = 0; paint < 2; ++paint) { // the first and a repaint
            if (paint > 0)
                c.paint({bands});
            const int first = c.e->InfoSeriesCount() - int(steps.size()) + 1; // after the price's
            ASSERT_GE(first, 1);
            for (size_t i = 0; i < steps.size(); ++i)
                for (int b = 1; b <= g; ++b)
                    ASSERT_EQ(c.e->InfoSeries()[size_t(first) + i].Values[size_t(b)], centre[b] + steps[i] * sigma[b])
                        << "steps " << steps[i] << " bar " << b;
        }
    }
}

TEST(IndicatorDrawers, HatchingFillsBetweenTheBands)
{
    Chart c;
    const TColor band = GetLineColor(0, 3);
    c.paint({entry(9, 1, {0, 20, 20, 1, 0, 0}, {0, 6, 3})});
    const int plain = c.count(band);
    EngineState(*c.e).Hatching() = true;
    c.paint({entry(9, 1, {0, 20, 20, 1, 0, 0}, {0, 6, 3})});
    EXPECT_GT(c.count(band), plain + 200);
}

TEST(IndicatorDrawers, SharedScaleOfDeviationEntries)
{
    // Periods 5 and 25 in two panes: with the share flag both panes get one symmetric range.
    for (int share : {1, 0}) {
        SCOPED_TRACE(share);
        Chart c;
        c.paint({entry(4, 5, {0, 5, 4, share, 4, 0}, {0, 2}), entry(4, 2, {0, 25, 4, share, 4, 0}, {0, 3})}, 0, 6);
        EXPECT_TRUE(c.trace.isEmpty());
        EXPECT_DOUBLE_EQ(c.e->PaneMax()[5], -c.e->PaneMin()[5]);
        if (share)
            EXPECT_DOUBLE_EQ(c.e->PaneMax()[5], c.e->PaneMax()[2]);
        else
            EXPECT_LT(c.e->PaneMax()[5], c.e->PaneMax()[2]);
    }
}

TEST(IndicatorDrawers, PeriodsOutsideTheBarsDrawNothing)
{
    // Set files are user input: any parameter must neither fail nor register a series.
    const std::array<int32_t, 6> bad[] = {{0, 0, 0, 0, 0, 0},
                                          {0, -5, -5, -5, -5, -5},
                                          {0, 100000, 100000, 100000, 100000, 100000},
                                          {0, 161, 161, 161, 161, 161},
                                          {0, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
                                          {0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}};
    for (int code = 3; code <= 19; ++code) {
        for (const auto& p : bad) {
            SCOPED_TRACE(testing::Message() << "code " << code << " p1 " << p[1]);
            Chart c;
            if (!installed(code))
                continue;
            c.paint({entry(code, 2, p, {0, 1, 2, 3, 4, 6})});
            EXPECT_TRUE(c.trace.isEmpty()) << c.trace.join(QLatin1Char(' ')).toStdString();
            // The cloud falls back to its default periods; 15, 17 and 18 take no period.
            if (code != 10 && code != 15 && code != 17 && code != 18) {
                EXPECT_TRUE(c.colours().empty()) << c.labels().join(QLatin1Char('|')).toStdString();
            }
        }
    }
}

TEST(IndicatorDrawers, CloudLeadsIntoTheEmptyArea)
{
    Chart c;
    EngineState(*c.e).RightMarginKind() = 3;
    c.paint({entry(10, 1, {0, 26, 9, 26, 52, 26}, {0, 1, 2, 3, 4, 6})});
    const int right = c.e->BarRight()[1] + 1;
    EXPECT_GT(c.count(GetLineColor(0, 3), right), 10);
    EXPECT_GT(c.count(GetLineColor(0, 4), right), 10);
    // An empty colour hides its line, legend and series.
    c.paint({entry(10, 1, {0, 26, 9, 26, 52, 26}, {0, 1, 2, 3, 4, kEmpty})});
    EXPECT_EQ(c.colours(), (std::vector<int>{1, 2, 3, 4}));
}

// The lagging line's lag, drawn and stored in the data window alike: a lag parameter that does not
// fit the bars held (0 or less, above the bars) stands for 26 bars, a fitting one counts the
// current bar as 1. Bar j of both shows the close of bar j - lag.
TEST(IndicatorDrawers, CloudLaggingLineIsStoredWithTheLagItIsDrawnWith)
{
    Chart c;
    c.paint({}, 0, 0); // lays the bars out
    const int held = c.e->BarCount();
    ASSERT_GT(held, 60);
    const struct {
        int p5;
        int lag; // -1: nothing drawn or stored
    } cases[] = {{0, 26}, {-7, 26}, {held, -1}, {held + 1, 26}, {10, 9}, {held - 20, held - 21}};
    const int lagging = 6;
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "p5 " << t.p5);
        c.paint({entry(10, 1, {0, 26, 9, 26, 52, t.p5}, {0, kEmpty, kEmpty, kEmpty, kEmpty, lagging})}, 0, 0);
        EXPECT_TRUE(c.trace.isEmpty()) << c.trace.join(QLatin1Char(' ')).toStdString();
        const TInfoSeries* s = c.series(c.e->InfoSeriesLabel(5));
        if (t.lag < 0) {
            EXPECT_EQ(s, nullptr) << "a line of one point is neither drawn nor stored";
            continue;
        }
        ASSERT_NE(s, nullptr) << c.labels().join(QLatin1Char('|')).toStdString();
        const TRirarDraw& e = *c.e;
        int checked = 0;
        for (int j = 1; j <= held; ++j) {
            const double v = s->Values[size_t(j)];
            if (j <= t.lag) {
                ASSERT_EQ(v, kEmptyValue) << "bar " << j;
                continue;
            }
            ASSERT_EQ(v, double(e.ChartBars()[j - t.lag].Close)) << "bar " << j;
            // The line passes the bar's centre at that value (its newest end is left open, as a
            // line's end is).
            if (j == t.lag + 1)
                continue;
            EXPECT_EQ(c.chart.Pixel(e.BarCentre()[j], e.ValueToY(v, e.CurrentMax())), GetLineColor(0, lagging))
                << "bar " << j;
            ++checked;
        }
        EXPECT_GT(checked, 10);
    }
}

TEST(IndicatorDrawers, KagiCompactLayoutAdvancesPerTurn)
{
    // Oldest close 1000, a rise to 1300 starts the chart, then ten turns between 900 and 1300.
    std::vector<TDayBar> bars;
    for (int j = 1; j <= 12; ++j) {
        const int close = j == 12 ? 1000 : (j == 11 ? 1300 : (j % 2 == 0 ? 900 : 1300));
        bars.push_back(TDayBar{20261231 - j, close, close, close, close, 1000, 1, 100000, {}});
    }
    Chart c(0, 0, bars);
    c.paint({entry(18, 8, {0, 2500, 2, 1, 0, 0}, {0, 3, 6})}, 0, 0);
    EXPECT_TRUE(c.trace.isEmpty());
    const int r = std::max(c.rightmost(GetLineColor(0, 3)), c.rightmost(GetLineColor(0, 6)));
    EXPECT_EQ(r, 33);
}

TEST(IndicatorDrawers, ParabolicRegistersItsSar)
{
    Chart c;
    c.paint({entry(17, 1, {0, 20, 20, 0, 0, 0}, {0, 3, 6})});
    ASSERT_EQ(c.e->InfoSeriesCount(), 2);
    const TInfoSeries& s = c.e->InfoSeries()[2];
    SarSeries want;
    ASSERT_TRUE(ParabolicSar(calcBars(&c.e->ChartBars()[1], c.e->BarCount()), 20, 20, want));
    for (int k = 1; k <= c.e->BarCount() - 4; ++k)
        ASSERT_EQ(s.Values[static_cast<size_t>(k)], want.sar[k]);
    EXPECT_EQ(s.Color, want.rising[1] ? 3 : 6);
}

namespace {

std::vector<TDayBar> closesOf(std::initializer_list<int> newestFirst)
{
    std::vector<TDayBar> bars;
    int date = 20261230;
    for (int c : newestFirst)
        bars.push_back(TDayBar{date--, c, c + 5, c - 5, c, 1000, 1, 100000, {}});
    return bars;
}

std::vector<TDayBar> rampBars(int count, int step)
{
    std::vector<TDayBar> bars;
    for (int j = 0; j < count; ++j) {
        const int c = 1000 + step * (count - j);
        bars.push_back(TDayBar{20261230 - j, c, c + 5, c - 5, c, 1000 + j, 1, 100000, {}});
    }
    return bars;
}

} // namespace

TEST(IndicatorDrawers, PaneRanges)
{
    struct Case {
        const char* name;
        std::vector<TDayBar> bars;
        TTechEntry entry;
        double max, min;
    };
    const Case cases[] = {
        // A deviation of 0 everywhere: -10..10 widened by a tenth of the span on each side.
        {"deviation flat", rampBars(40, 0), entry(4, 2, {0, 5, 4, 0, 4, 0}, {0, 2}), 12, -12},
        // Closes that never fall: a ratio of 100 everywhere, moved to 90..110 and widened to 112;
        // the widening keeps zero in view, so the bottom is -1.1.
        {"volume ratio rising", rampBars(40, 3), entry(13, 2, {0, 10, 0, 0, 0, 0}, {0, 2}), 112, -1.1},
        // Equal EMA periods: MACD 0 everywhere.
        {"macd equal periods", rampBars(60, 3), entry(12, 2, {0, 9, 9, 5, 0, 0}, {0, 1, 2, 3, 4, 5}), 12, -12},
        // All DI values at or below 50: the fixed -5..55.
        {"dmi low", rampBars(60, 0), entry(11, 2, {0, 5, 3, 1, 1, 0}, {0, 1, 2, 3, 4}), 55, -5},
        {"rci", rampBars(40, 3), entry(5, 2, {0, 9, 0, 0, 0, 0}, {0, 2}), 110, -110},
        {"rsi", rampBars(40, 3), entry(14, 2, {0, 9, 0, 0, 0, 0}, {0, 2}), 105, -5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chart c(0, 0, k.bars);
        if (!installed(k.entry.TechCode))
            continue;
        c.paint({k.entry});
        EXPECT_TRUE(c.trace.isEmpty());
        EXPECT_FALSE(c.colours().empty());
        EXPECT_NEAR(c.e->PaneMax()[2], k.max, 1e-9);
        EXPECT_NEAR(c.e->PaneMin()[2], k.min, 1e-9);
    }
}

TEST(IndicatorDrawers, KagiStartsOnlyAtTheReversalAmount)
{
    // 25 % of an oldest close of 1000: 1250 starts a rise and 750 a fall; 1249 and 751 nothing.
    const struct {
        int close;
        bool drawn;
        int colour; // 3 yang (rising), 6 yin (falling)
    } cases[] = {{1250, true, 3}, {1249, false, 0}, {750, true, 6}, {751, false, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.close);
        Chart c(0, 0, closesOf({k.close, 1000}));
        c.paint({entry(18, 8, {0, 2500, 1, 0, 0, 0}, {0, 3, 6})}, 0, 0);
        EXPECT_TRUE(c.trace.isEmpty());
        const int yang = c.count(GetLineColor(0, 3)), yin = c.count(GetLineColor(0, 6));
        if (!k.drawn) {
            EXPECT_EQ(yang + yin, 0);
        } else {
            EXPECT_GT(k.colour == 3 ? yang : yin, 5);
            EXPECT_EQ(k.colour == 3 ? yin : yang, 0);
        }
    }
}

TEST(IndicatorDrawers, ParabolicMarkWidth)
{
    const std::pair<int, int> cases[] = {{10, 2}, {30, 5}, {4, 0}, {5, 2}, {13, 3}, {22, 4}, {100, 5}};
    for (auto [body, half] : cases)
        EXPECT_EQ(ParabolicMarkHalfWidth(body), half) << body;
}

TEST(IndicatorDrawers, KagiWaistBreakSwitchesColourAtTheWaist)
{
    // Oldest 1000, a rise to 1300 (yang), then a fall to 900 through the waist at 1000: the
    // vertical keeps the yang colour down to 1000 and is yin below it.
    Chart c(0, 0, closesOf({900, 1300, 1000}));
    c.paint({entry(18, 8, {0, 2500, 2, 0, 0, 0}, {0, 3, 6})}, 0, 0);
    ASSERT_TRUE(c.trace.isEmpty());
    const int x = 6; // one turn inside the shown bars moves the compact chart 3 pixels right
    const TColor yang = GetLineColor(0, 3), yin = GetLineColor(0, 6);
    EXPECT_EQ(c.chart.Pixel(x, c.e->ValueToY(1100, c.e->CurrentMax())), yang);
    EXPECT_EQ(c.chart.Pixel(x, c.e->ValueToY(1010, c.e->CurrentMax())), yang);
    EXPECT_EQ(c.chart.Pixel(x, c.e->ValueToY(990, c.e->CurrentMax())), yin);
    EXPECT_EQ(c.chart.Pixel(x, c.e->ValueToY(920, c.e->CurrentMax())), yin);
}
