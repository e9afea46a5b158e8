// Arithmetic of the drawers of codes 20-55 on small hand-made bar sets.
#include <gtest/gtest.h>

#include <initializer_list>

#include "chart/calc/CalcKernels.h"
#include "chart/calc/QVCalc2.h"

using namespace qv;

namespace {

// Bars from closes given oldest first; bar 1 (the newest) ends up at index 0.
std::vector<TCalcBar> fromOldest(std::initializer_list<int32_t> closes, int32_t volume = 100)
{
    std::vector<TCalcBar> bars;
    int key = 20260101;
    for (int32_t c : closes) {
        TCalcBar b;
        b.Key = key++;
        b.Open = b.High = b.Low = b.Close = c;
        b.Volume = volume;
        bars.insert(bars.begin(), b);
    }
    return bars;
}

} // namespace

TEST(PointFigure, BoxSizeAndFourBoxReversal)
{
    EXPECT_EQ(PointFigureBox(0, true, 999), 250);
    EXPECT_EQ(PointFigureBox(0, true, 1000), 500);
    EXPECT_EQ(PointFigureBox(0, true, 49999999), 2000000);
    EXPECT_EQ(PointFigureBox(0, true, 50000000), 10000000);
    EXPECT_EQ(PointFigureBox(3, false, 999), 300);

    const int64_t b = 100;
    struct Case {
        int state;
        int64_t s, a, top;
        int want;
    } cases[] = {
        {0, 10400, 10000, 10000, 1},                              // exactly 4 boxes up starts an X column
        {0, 10390, 10000, 10000, 0},                              // 3.9 boxes does not
        {0, 9600, 10000, 10000, 2},  {1, 9600, 10000, 10000, 2},  // X column reverses at 4 boxes below B
        {1, 9610, 10000, 10000, 0},  {1, 10100, 10000, 10000, 1}, // one box more extends
        {2, 9900, 9900, 10000, 2},   {2, 10300, 9900, 9900, 1},   // O column reverses at 4 boxes above A
        {2, 10290, 9900, 9900, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointFigureMove(c.state, c.s, c.a, c.top, b), c.want) << c.state << " " << c.s;

    // 100 -> 104 (X, 5 marks 100..104), -> 100 (O from 103 down to 100), -> 106 (X above the old top).
    const auto bars = fromOldest({100, 104, 100, 106});
    const auto marks = PointFigureMarks(calcBars(bars), 4, 10);
    ASSERT_FALSE(marks.empty());
    int x1 = 0, o2 = 0, breaking = 0;
    for (const auto& m : marks) {
        if (m.column == 1 && m.kind == 1)
            ++x1;
        if (m.column == 2 && m.kind == 2)
            ++o2;
        if (m.column == 3 && m.breaks)
            ++breaking;
    }
    EXPECT_EQ(x1, 5);
    EXPECT_EQ(o2, 4);
    EXPECT_EQ(marks.back().column, 3);
    EXPECT_EQ(marks.back().level, 1060);
    EXPECT_EQ(breaking, 2); // 1050 and 1060 lie above the first column's top of 1040
}

TEST(Kagi, ReversalAmountAndFlatSeries)
{
    const std::pair<int32_t, int32_t> amounts[] = {{1999, 30}, {2000, 40}, {1000, 30},   {999, 23}, {0, 4},
                                                   {49, 4},    {50, 5},    {12345, 143}, {-1, 0}};
    for (auto [p, a] : amounts)
        EXPECT_EQ(KagiReversalAmount(p), a) << p;

    EXPECT_FALSE(KagiLines(calcBars(fromOldest({500, 500, 500, 500})), 4).started);

    // 1000 -> 1030 up (amount 30), 1000 turns (amount at 1030 is 30), 960 breaks the waist of 1000.
    const auto w = KagiLines(calcBars(fromOldest({1000, 1030, 1000, 960})), 4);
    ASSERT_TRUE(w.started);
    EXPECT_TRUE(w.firstUp);
    ASSERT_GE(w.steps.size(), 3u);
    EXPECT_FALSE(w.steps[0].turn);
    EXPECT_EQ(w.steps[0].to, 1030);
    EXPECT_TRUE(w.steps[1].turn);
    EXPECT_FALSE(w.steps.back().turn);
    EXPECT_EQ(w.steps.back().to, 960);
    EXPECT_TRUE(w.steps.back().crosses);
    EXPECT_EQ(w.steps.back().colourAt, 1000);
    EXPECT_FALSE(w.steps.back().yang);
}

TEST(LineBreak, SingleLineReversal)
{
    const auto boxes = LineBreakBoxes(calcBars(fromOldest({100, 101, 99})), 3, 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].rising);
    EXPECT_EQ(boxes[0].from, 100);
    EXPECT_EQ(boxes[0].to, 101);
    EXPECT_FALSE(boxes[1].rising);
    EXPECT_EQ(boxes[1].to, 99);
}

TEST(Fibonacci, LevelChoiceDigits)
{
    auto chosen = [](int p1) {
        std::vector<int> v;
        const auto s = FibonacciSelection(p1);
        for (int l = 1; l <= FibonacciLevelCount; ++l)
            if (s[static_cast<size_t>(l)])
                v.push_back(l);
        return v;
    };
    EXPECT_EQ(chosen(22), (std::vector<int>{2, 4, 5, 6, 10, 12, 13, 14, 15}));
    EXPECT_EQ(chosen(10), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(chosen(1), (std::vector<int>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(chosen(33).size(), 15u); // levels 9 and 17 are never drawn
    EXPECT_TRUE(chosen(0).empty());
    EXPECT_TRUE(chosen(-5).empty());
}

TEST(ScaledAverage, PercentFactor)
{
    struct Case {
        int p, base;
        double factor;
    } cases[] = {
        {-50, 100, 0.5}, {-51, 100, 0.745},   {-150, 100, 0.5},     {0, 100, 1.0},
        {20, 100, 1.2},  {-5000, 10000, 0.5}, {-15000, 10000, 0.5}, {250, 10000, 1.025},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AverageScale(c.p, c.base), c.factor, 1e-12) << c.p;
}

TEST(MarginBalance, MatchingAndFilling)
{
    // Month bars (newest first) and weekly records; two records in March give one point.
    std::vector<TCalcBar> months(3);
    months[0].Key = 20260331;
    months[1].Key = 20260227;
    months[2].Key = 20260130;
    std::vector<MarginRecord> rec(4);
    rec[1] = {20260324, 500, 900};
    rec[2] = {20260310, 400, 800};
    rec[3] = {20260224, 300, 700};
    auto pts = MarginBalancePoints(calcBars(months), 3, 4, rec, 3);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].bar, 2);
    EXPECT_EQ(pts[0].record, 3);
    EXPECT_EQ(pts[1].bar, 1);
    EXPECT_EQ(pts[1].record, 1);

    // Week mode: the newest record between two week keys still lands on bar 1.
    std::vector<TCalcBar> weeks(3);
    weeks[0].Key = 20260327;
    weeks[1].Key = 20260320;
    weeks[2].Key = 20260313;
    std::vector<MarginRecord> wr(3);
    wr[1] = {20260324, 1, 1};
    wr[2] = {20260313, 1, 1};
    pts = MarginBalancePoints(calcBars(weeks), 3, 3, wr, 2);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].bar, 3);
    EXPECT_EQ(pts[1].bar, 1);
    EXPECT_EQ(pts[1].record, 1);

    // A missing balance of the oldest used record takes the next older usable one; newer ones
    // take their predecessor's. Records older than the view do not widen the maximum.
    std::vector<MarginRecord> f(5);
    f[1] = {4, MissingBalance, 10};
    f[2] = {3, 20, MissingBalance};
    f[3] = {2, 0, 30};
    f[4] = {1, 7000, 5000};
    int count = 4;
    EXPECT_EQ(OldestMarginRecord(f, count, 3), 2);
    EXPECT_EQ(FillMarginRecords(f, count, 2), 30);
    EXPECT_EQ(f[2].buy, 30u);
    EXPECT_EQ(f[1].sell, 20u);
    EXPECT_EQ(count, 4);
}

TEST(OwnPaneOscillators, EdgeValues)
{
    Series a = makeSeries(), b = makeSeries();
    const auto flat = fromOldest({100, 100, 100, 100, 100, 100}, 0);
    ASSERT_EQ(PricePsychology(calcBars(flat), 3, 3, a), 3);
    EXPECT_EQ(a[1], 50);
    ASSERT_EQ(WakoVolumeRatio(calcBars(flat), 3, 3, a), 3);
    EXPECT_EQ(a[1], 0);
    ASSERT_EQ(ShinoharaAB(calcBars(flat), 3, 3, a, b), 3); // open = low: denominators 0
    EXPECT_EQ(a[1], 100);
    EXPECT_EQ(b[1], 100);
    EXPECT_EQ(PricePsychology(calcBars(flat), 3, 4, a), 0); // window reaches past the oldest bar

    // Range lines on a constant close: both 0.
    MinMax r;
    ASSERT_EQ(RatioLines(calcBars(flat), 3, 2, 2, a, b, &r), 2);
    EXPECT_EQ(r.max, 0);
    EXPECT_EQ(r.min, 0);

    // Running window sums against the windows summed out, on bars with distinct prices.
    std::vector<TCalcBar> varied;
    for (int i = 0; i < 40; ++i) {
        TCalcBar b;
        b.Close = 1000 + (i * 37) % 23;
        b.Open = b.Close - 3 + i % 7;
        b.High = std::max(b.Open, b.Close) + i % 5;
        b.Low = std::min(b.Open, b.Close) - i % 4;
        b.Volume = 100 + i * 13;
        varied.push_back(b);
    }
    const CalcBars vb = calcBars(varied);
    Series c = makeSeries(), w = makeSeries();
    ASSERT_EQ(ShinoharaC(vb, 7, 30, c), 30);
    ASSERT_EQ(ShinoharaAB(vb, 7, 30, a, b), 30);
    ASSERT_EQ(WakoVolumeRatio(vb, 7, 30, w), 30);
    for (int j : {1, 2, 17, 30}) {
        double up = 0, down = 0, an = 0, ad = 0, bn = 0, bd = 0, vu = 0, vd = 0;
        for (int k = j; k <= j + 6; ++k) {
            const double mp = vb.High(k + 1) + vb.Low(k + 1);
            up += 2.0 * vb.High(k) - mp, down += mp - 2.0 * vb.Low(k);
            an += vb.High(k) - vb.Open(k), ad += vb.Open(k) - vb.Low(k);
            bn += vb.High(k) - vb.Close(k + 1), bd += vb.Close(k + 1) - vb.Low(k);
            if (vb.Close(k) > vb.Close(k + 1))
                vu += vb.Volume(k);
            if (vb.Close(k) < vb.Close(k + 1))
                vd += vb.Volume(k);
        }
        EXPECT_NEAR(c[j], down == 0 ? 100 : up * 100 / down, 1e-9) << j;
        EXPECT_NEAR(a[j], ad == 0 ? 100 : an * 100 / ad, 1e-9) << j;
        EXPECT_NEAR(b[j], bd == 0 ? 100 : bn * 100 / bd, 1e-9) << j;
        EXPECT_NEAR(w[j], vu + vd == 0 ? 0 : (vu - vd) * 100 / (vu + vd), 1e-9) << j;
    }

    auto rising = fromOldest({100, 102, 101, 104, 103, 106});
    ASSERT_EQ(PricePsychology(calcBars(rising), 2, 1, a), 1);
    const double up = 3.0 / 103, down = 1.0 / 104;
    EXPECT_NEAR(a[1], up / (up + down) * 100, 1e-9);
}

TEST(CommonScaleFamily, WindowsAndCounts)
{
    Series s = makeSeries();
    // Volumes 10, 20, ... on closes up, down, up: the window of 2 sums the last two moves.
    auto bars = fromOldest({100, 101, 100, 102, 103});
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i].Volume = static_cast<int32_t>(10 * (i + 1));
    ASSERT_EQ(WindowedObv(calcBars(bars), 2, 2, s), 2);
    EXPECT_EQ(s[1], 10 + 20); // bar 1 up 10, bar 2 up 20
    EXPECT_EQ(s[2], 20 - 30); // bar 2 up 20, bar 3 down 30
    ASSERT_EQ(WindowedObv(calcBars(bars), 0, 3, s), 3);
    EXPECT_EQ(s[3], -30); // cumulative from the oldest drawn bar's own move
    EXPECT_EQ(s[1], -30 + 20 + 10);

    std::vector<TCalcBar> many;
    for (int i = 0; i < 20; ++i)
        many.push_back(fromOldest({100 + i % 7})[0]);
    EXPECT_EQ(CoppockCurve(calcBars(many), 10, 1, s), 1);
    EXPECT_EQ(CoppockCurve(calcBars(std::span(many).first(19)), 10, 1, s), 0);

    Series t = makeSeries();
    ASSERT_EQ(TwoLineDeviation(calcBars(many), 5, 10, 1, 5, s), 5);
    ASSERT_EQ(TwoLineDeviation(calcBars(many), 10, 5, 1, 5, t), 5);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(s[k], t[k]);
}

TEST(PriceBands, RegressionBandAndCandles)
{
    Regression r;
    ASSERT_TRUE(LinearRegression(calcBars(fromOldest({500, 500, 500, 500})), 4, r));
    EXPECT_EQ(r.slope, 0);
    EXPECT_EQ(r.r, 1);
    EXPECT_EQ(r.sigma, 0);
    EXPECT_EQ(r.at(1), 500);

    // The newest bar's own high of 900 stays out of its band.
    auto bars = fromOldest({100, 110, 120, 900});
    Series u = makeSeries(), l = makeSeries(), m = makeSeries();
    ASSERT_EQ(HighLowBand(calcBars(bars), 2, 3, u, l, m), 2);
    EXPECT_EQ(u[1], 120);
    EXPECT_EQ(l[1], 110);
    EXPECT_EQ(m[1], 115);

    PivotSeries pv;
    EXPECT_EQ(Pivots(calcBars(fromOldest({100})), 1, pv), 0);

    CandleSeries c;
    auto two = fromOldest({100, 120});
    two[1].High = 104;
    two[1].Low = 96;
    EXPECT_EQ(HeikinAshi(calcBars(two), 5, c), 1);
    EXPECT_EQ(c.open[1], 100);
    EXPECT_EQ(c.close[1], 120);
    EXPECT_EQ(c.open[2], EmptyValue);
}

// Candles from the engine's columns or made on the spot, fused or plain, against the candle
// walk written out: each open is the mid of the nearest older candle with both values, so
// candles at the top of the int32 range, whose close is the empty value, are stepped over.
TEST(PriceBands, HeikinAshiStepsOverEmptyCandles)
{
    for (bool tops : {false, true}) {
        SCOPED_TRACE(tops ? "with empty candles" : "without");
        std::vector<TCalcBar> bars(301); // bar k at index k - 1
        for (size_t i = 0; i < bars.size(); ++i) {
            const auto v = static_cast<int32_t>(i);
            bars[i].Close = 1000 + (v * 37) % 101 - (v % 7) * 13;
            bars[i].High = bars[i].Close + v % 5;
            bars[i].Low = bars[i].Close - v % 3;
            bars[i].Open = bars[i].Close + v % 4 - 2;
        }
        for (int k : {40, 41, 120, 299}) { // bars whose candle close is EmptyValue
            TCalcBar& b = bars[static_cast<size_t>(k - 1)];
            if (tops)
                b.Open = b.High = b.Low = b.Close = 2147483647;
        }
        const int m = static_cast<int>(bars.size()) - 1;
        CandleSeries want;
        const auto ohlc4 = [&](int k) {
            const TCalcBar& b = bars[static_cast<size_t>(k - 1)];
            return (static_cast<double>(b.Open) + b.High + b.Low + b.Close) / 4;
        };
        for (int i = m; i >= 1; --i) {
            double open = ohlc4(m + 1);
            for (int k = i + 1; k <= m; ++k)
                if (want.open[k] != EmptyValue && want.close[k] != EmptyValue) {
                    open = (want.open[k] + want.close[k]) / 2;
                    break;
                }
            const double close = ohlc4(i), high = bars[static_cast<size_t>(i - 1)].High,
                         low = bars[static_cast<size_t>(i - 1)].Low;
            want.open[i] = open;
            want.close[i] = close;
            want.high[i] = std::max({high, open, close});
            want.low[i] = std::min({low, open, close});
        }
        ASSERT_EQ(want.close[40] == EmptyValue, tops);
        CalcBars withColumns = calcBars(bars);
        CalcColumns columns;
        columns.build(withColumns);
        withColumns.columns = &columns;
        const bool fused = kernels::fusedArithmetic();
        for (bool on : {false, true})
            for (const CalcBars& b : {calcBars(bars), withColumns}) {
                kernels::setFusedArithmetic(on);
                CandleSeries got;
                ASSERT_EQ(HeikinAshi(b, m, got), m);
                EXPECT_EQ(got.open, want.open);
                EXPECT_EQ(got.high, want.high);
                EXPECT_EQ(got.low, want.low);
                EXPECT_EQ(got.close, want.close);
            }
        kernels::setFusedArithmetic(fused);
    }
}

TEST(ReverseWatchPlot, VolumeStepsAndAverages)
{
    const std::pair<double, int64_t> steps[] = {
        {20, 5}, {21, 10}, {600, 100}, {601, 200}, {2000000000, 250000000}, {2000000001, 500000000}};
    for (auto [max, step] : steps)
        EXPECT_EQ(ReverseWatchVolumeStep(max), step) << max;
    // A split on bar 2 brings the older close (bar 3) to the newer basis before averaging.
    auto bars = fromOldest({400, 200, 210});
    bars[1].SplitFactor = 200000;
    Series p = makeSeries(), v = makeSeries();
    ASSERT_EQ(ReverseWatch(calcBars(bars), 2, 2, p, v), 2);
    EXPECT_EQ(p[1], 205);
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(v[1], 100);
}
