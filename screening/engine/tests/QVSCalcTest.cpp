// The indicator kernels against references written here straight from their formulas (every bar
// of a seeded series, so both not-computable edges are covered), and the hand-checked cases of
// the kernels without a simple closed form.
#include "screening/engine/QVSCalc.h"
#include "screening/engine/tests/KernelReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

TEST(ScreenKernels, EveryBarMatchesTheFormulas)
{
    const std::vector<Bar> bars = randomBars(120, 7);
    for (int decimals : {0, 1}) {
        for (int shown : {0, 1}) {
            const TStockSeries s = seriesOf(bars, decimals, shown);
            const Ref r{bars, std::pow(10.0, decimals), shown == 0};
            for (const RefCase& c : referenceCases(r))
                for (int i = 1; i <= 121; ++i)
                    expectSame(ComputeIndicator(i, c.row, s), c.want(i),
                               std::string(c.name) + " bar " + std::to_string(i) + " decimals " +
                                   std::to_string(decimals) + "/" + std::to_string(shown));
        }
    }
}

TEST(ScreenKernels, PricesVolumesAndMarks)
{
    TStockSeries s = seriesOf({{12300, 12400, 12200, 12345, 5000}, {12000, 12100, 11900, 12000, 0}}, 1, 0);
    s.Raw[0].Close = 24690;                                         // as received before a split
    EXPECT_EQ(ComputeIndicator(1, rowOf(1, {}), s), 2469);          // raw, truncated to whole yen
    EXPECT_EQ(ComputeIndicator(1, rowOf(1, {}, 4, 4, 2), s), 1234); // adjusted for a rate of change
    s.ShownDecimals = 1;
    EXPECT_DOUBLE_EQ(ComputeIndicator(1, rowOf(1, {}, 4, 4, 2), s), 1234.5);
    EXPECT_EQ(ComputeIndicator(1, rowOf(2, {}), s), 1230);
    EXPECT_EQ(ComputeIndicator(2, rowOf(1, {}), s), 1200); // i = n: the oldest bar
    EXPECT_EQ(ComputeIndicator(3, rowOf(1, {}), s), NC);   // i = n + 1
    EXPECT_EQ(ComputeIndicator(3, rowOf(5, {}), s), NC);
    EXPECT_EQ(ComputeIndicator(2, rowOf(5, {}), s), 0);
    EXPECT_EQ(ComputeIndicator(1, rowOf(48, {}), s), NC);
    EXPECT_EQ(ComputeIndicator(1, rowOf(0, {}), s), NC);
    // A bar without a trade is left out of turnover; only such bars leave nothing to average.
    TStockSeries flat = seriesOf({{500, 500, 500, 500, 0}, {500, 500, 500, 500, 0}});
    EXPECT_EQ(ComputeIndicator(1, rowOf(46, {}), flat), NC);
    EXPECT_EQ(ComputeIndicator(1, rowOf(47, {2}), flat), NC);
    TStockSeries big = seriesOf({{2000000, 2000000, 2000000, 2000000, 1e9}});
    EXPECT_EQ(ComputeIndicator(1, rowOf(46, {}), big), OV);
    // Margin balances by record position.
    s.MarginCount = 2;
    s.Margin[0] = {20240105, 0, 300};
    s.Margin[1] = {20240104, 200, 500};
    EXPECT_EQ(ComputeIndicator(1, rowOf(34, {}), s), OV);
    EXPECT_EQ(ComputeIndicator(2, rowOf(34, {}), s), 2.5);
    EXPECT_EQ(ComputeIndicator(2, rowOf(32, {}), s), 200);
    EXPECT_EQ(ComputeIndicator(3, rowOf(33, {}), s), NC);
    s.MarginCount = 0;
    EXPECT_EQ(ComputeIndicator(1, rowOf(34, {}), s), NC);
}

TEST(ScreenKernels, OscillatorEdgeCases)
{
    const TStockSeries flat = seriesOf(closesOf(std::vector<int32_t>(30, 700)));
    EXPECT_EQ(ComputeIndicator(1, rowOf(12, {9}), flat), 50);
    EXPECT_EQ(ComputeIndicator(1, rowOf(13, {9}), flat), 50);
    EXPECT_EQ(ComputeIndicator(1, rowOf(37, {9}), flat), 50);
    EXPECT_EQ(ComputeIndicator(1, rowOf(27, {14}), flat), 50);
    EXPECT_EQ(ComputeIndicator(1, rowOf(26, {14}), flat), 100);
    std::vector<int32_t> rising, falling;
    for (int k = 0; k < 30; ++k) {
        rising.push_back(1000 - k); // newest first: rising over time
        falling.push_back(1000 + k);
    }
    EXPECT_NEAR(ComputeIndicator(1, rowOf(11, {9}), seriesOf(closesOf(rising))), 100, 1e-9);
    EXPECT_NEAR(ComputeIndicator(1, rowOf(11, {9}), seriesOf(closesOf(falling))), -100, 1e-9);
    EXPECT_NEAR(ComputeIndicator(1, rowOf(36, {10}), seriesOf(closesOf(rising))), 1, 1e-12);
    // %D values all 0 over the M bars: the slow %D is not computable.
    std::vector<Bar> bottom;
    for (int k = 0; k < 30; ++k)
        bottom.push_back({1000, 1100 + k, 900, 900, 100});
    EXPECT_EQ(ComputeIndicator(1, rowOf(14, {5, 3}), seriesOf(bottom)), NC);
    // Moving average and Macd edges.
    const TStockSeries five = seriesOf(closesOf({10, 20, 30, 40, 50}));
    EXPECT_EQ(ComputeIndicator(1, rowOf(9, {5}), five), 30);
    EXPECT_EQ(ComputeIndicator(2, rowOf(9, {5}), five), NC);
    EXPECT_EQ(ComputeIndicator(1, rowOf(24, {2, 3}), five), ComputeIndicator(1, rowOf(24, {3, 2}), five));
    // A zero long average gives the overflow mark; momentum over a zero average too.
    const TStockSeries zeros = seriesOf(closesOf(std::vector<int32_t>(12, 0)));
    EXPECT_EQ(ComputeIndicator(1, rowOf(35, {2, 5, 1}), zeros), OV);
    EXPECT_EQ(ComputeIndicator(1, rowOf(42, {3, 3}), zeros), OV);
    EXPECT_EQ(ComputeIndicator(1, rowOf(43, {5}), seriesOf(closesOf({1, 2, 3}))), 0); // too few bars: 0
}

TEST(ScreenKernels, DirectionalMovement)
{
    // Highs rising by 10 each bar, lows by 5: only +DM, so +DI is 100 x +DM / TR.
    std::vector<Bar> up;
    for (int k = 0; k < 20; ++k) {
        const int32_t base = 2000 - 10 * k;
        up.push_back({base, base + 20, base - 10 + 5 * 0, base, 100});
    }
    const TStockSeries s = seriesOf(up);
    // TR: close(k+1) = base - 10 < high(k): high - min(low, prevClose) = base + 20 - (base - 10) = 30; +DM 10.
    EXPECT_NEAR(ComputeIndicator(1, rowOf(21, {5}, 0, 1), s), 33.33, 1e-9); // mode 1 truncates to 2 decimals
    EXPECT_NEAR(ComputeIndicator(1, rowOf(21, {5}, 0, 2), s), 100.0 / 3, 1e-9);
    EXPECT_EQ(ComputeIndicator(1, rowOf(22, {5}, 0, 2), s), 0);
    EXPECT_NEAR(ComputeIndicator(1, rowOf(23, {5, 3}, 0, 1), s), 100, 1e-9);
    EXPECT_NEAR(ComputeIndicator(1, rowOf(23, {5, 3}, 0, 2), s), 100, 1e-9);
    EXPECT_NEAR(ComputeIndicator(1, rowOf(121, {5, 3}, 0, 2), s), 100, 1e-9);
    // Within the first N steps from the oldest bar: 0, not the mark; too few bars: the mark.
    EXPECT_EQ(ComputeIndicator(17, rowOf(21, {5}, 0, 1), s), 0);
    EXPECT_NEAR(ComputeIndicator(1, rowOf(21, {19}, 0, 1), s), 33.33, 1e-9);
    EXPECT_EQ(ComputeIndicator(1, rowOf(21, {20}, 0, 1), s), NC);
}

TEST(ScreenKernels, ReversalCharts)
{
    // Parabolic: four bars are too few; five seed at bar 2 with bar 1 the only step.
    std::vector<Bar> five = {{100, 110, 95, 105, 1},
                             {100, 104, 96, 100, 1},
                             {100, 103, 97, 100, 1},
                             {100, 102, 98, 100, 1},
                             {100, 101, 99, 100, 1}};
    EXPECT_EQ(ComputeIndicator(1, rowOf(29, {20, 20}), seriesOf({five.begin() + 1, five.end()})), NC);
    const TStockSeries p = seriesOf(five);
    // Seed at bar 2: EP = 104, SAR = 96; bar 1: SAR = 96 + 0.02 x 8 = 96.16 <= low 95? no: turns down.
    EXPECT_EQ(ComputeIndicator(1, rowOf(29, {20, 20}, 4, 4, 11), p), 1);
    EXPECT_EQ(ComputeIndicator(1, rowOf(29, {20, 20}, 4, 4, 10), p), 0);
    EXPECT_EQ(ComputeIndicator(1, rowOf(29, {20, 20}), p), 110); // the highest high since the seed bar
    EXPECT_EQ(CalcState().WorkTable[1], 110);
    EXPECT_EQ(CalcState().WorkTable[2], 96);
    EXPECT_EQ(ComputeIndicator(2, rowOf(29, {20, 20}), p), 96);
    EXPECT_EQ(ComputeIndicator(3, rowOf(29, {20, 20}), p), NC);
    // Accelerating without a cap: 20 new highs after the seed.
    std::vector<Bar> climb;
    for (int k = 0; k < 25; ++k)
        climb.push_back({1000 - k, 1000 - k + 1, 1000 - k - 1, 1000 - k, 1});
    const TStockSeries c = seriesOf(climb);
    // Seed at bar 22 (EP 979 + 1... ) then 21 bars with new highs: A = 0.02 + 21 x 0.02.
    const double sar2 = ComputeIndicator(2, rowOf(29, {20, 20}), c);
    const double sar1 = ComputeIndicator(1, rowOf(29, {20, 20}), c);
    EXPECT_NEAR(sar1 - sar2, 0.42 * (climb[1].h - sar2), 1e-9);

    // Kagi with every close equal is not computable.
    EXPECT_EQ(ComputeIndicator(1, rowOf(30, {5}, 4, 4, 12), seriesOf(closesOf(std::vector<int32_t>(10, 300)))), NC);

    // New price lines, N = 3: 100, 101, 102, 103 then 99 (oldest first) turns down at bar i.
    const TStockSeries down = seriesOf(closesOf({99, 103, 102, 101, 100}));
    EXPECT_EQ(ComputeIndicator(1, rowOf(44, {3}, 4, 4, 10), down), -1);
    EXPECT_EQ(ComputeIndicator(1, rowOf(44, {3}, 4, 4, 13), down), 1);
    EXPECT_EQ(ComputeIndicator(2, rowOf(44, {3}, 4, 4, 12), down), 3);
    EXPECT_EQ(ComputeIndicator(2, rowOf(44, {3}, 4, 4, 41), down), 1);
    const TStockSeries none = seriesOf(closesOf({101, 103, 102, 101, 100}));
    EXPECT_EQ(ComputeIndicator(1, rowOf(44, {3}, 4, 4, 10), none), 0);
    EXPECT_EQ(ComputeIndicator(3, rowOf(44, {4}), down), 0); // fewer bars from i to n than N
}

TEST(ScreenKernels, WholeSeriesEqualsEveryBarExactly)
{
    const std::vector<Bar> bars = randomBars(300, 21);
    const TStockSeries s = seriesOf(bars, 1, 1);
    const TConditionRow rows[] = {
        rowOf(11, {9}),
        rowOf(12, {9}),
        rowOf(37, {14}),
        rowOf(13, {5}),
        rowOf(14, {9, 3}),
        rowOf(38, {9}),
        rowOf(21, {14}, 0, 1),
        rowOf(22, {14}, 0, 2),
        rowOf(23, {14, 9}, 0, 1),
        rowOf(23, {14, 9}, 0, 2),
        rowOf(121, {14, 9}, 0, 2),
        rowOf(24, {12, 26}),
        rowOf(25, {12, 26, 9}),
        rowOf(27, {14}),
        rowOf(29, {20, 20}),
        rowOf(29, {20, 20}, 4, 4, 10),
        rowOf(29, {20, 20}, 4, 4, 11),
        rowOf(43, {5}),
        rowOf(43, {5}, 4, 4, 10),
        rowOf(43, {65535}, 4, 4, 11),
    };
    std::array<double, kMaxBars + 2> all;
    for (const TConditionRow& r : rows) {
        ASSERT_TRUE(ComputeIndicatorSeries(r, s, all)) << int(r.IndicatorId);
        for (int i = 1; i <= kMaxBars + 1; ++i) {
            const double one = ComputeIndicator(i, r, s);
            EXPECT_TRUE(one == all[size_t(i)] || (std::isnan(one) && std::isnan(all[size_t(i)])))
                << int(r.IndicatorId) << "/" << int(r.CriterionId) << " bar " << i << ": " << one << " "
                << all[size_t(i)];
        }
    }
    EXPECT_FALSE(ComputeIndicatorSeries(rowOf(9, {5}), s, all));
}

TEST(ScreenKernels, KagiLinesAndTurns)
{
    // Oldest first 100, 106 (the first line up), 110, 104 (turns down), 112 (turns up): yang throughout.
    const TStockSeries yang = seriesOf(closesOf({112, 104, 110, 106, 100}));
    EXPECT_EQ(ComputeIndicator(1, rowOf(30, {5}, 4, 4, 12), yang), 3);
    EXPECT_EQ(ComputeIndicator(1, rowOf(30, {5}, 4, 4, 13), yang), 0);
    EXPECT_EQ(ComputeIndicator(1, rowOf(30, {5}, 4, 4, 10), yang), 0);
    // 100, 106, 110, then 95: turns down and below the waist of 100, so the chart turns yin at bar 1.
    const TStockSeries yin = seriesOf(closesOf({95, 110, 106, 100}));
    EXPECT_EQ(ComputeIndicator(1, rowOf(30, {5}, 4, 4, 10), yin), -1);
    EXPECT_EQ(ComputeIndicator(1, rowOf(30, {5}, 4, 4, 13), yin), 1);
    EXPECT_EQ(ComputeIndicator(2, rowOf(30, {5}, 4, 4, 12), yin), 1);
    // At the oldest bar no close has moved 5 per cent yet: not computable there.
    EXPECT_EQ(ComputeIndicator(4, rowOf(30, {5}), yin), NC);
    EXPECT_EQ(ComputeIndicator(3, rowOf(30, {5}), yin), 0);
}
