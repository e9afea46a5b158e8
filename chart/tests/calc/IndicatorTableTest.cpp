// The indicator table: one consistent row per code, the intraday code shift, and where each
// indicator's first value falls against the real arithmetic on the golden bars.
#include "chart/calc/IndicatorTable.h"
#include "chart/calc/QVCalc2.h"
#include "chart/tests/calc/GoldenBars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <vector>

using namespace qv;

namespace {

TEST(IndicatorTable, OneRowPerCode)
{
    EXPECT_EQ(FindTechRow(0), nullptr);
    EXPECT_EQ(FindTechRow(TechCodeCount + 1), nullptr);
    std::set<std::string> names;
    for (int code = 1; code <= TechCodeCount; ++code) {
        SCOPED_TRACE(code);
        const TechRow* row = FindTechRow(code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->code, code);
        EXPECT_TRUE(names.insert(row->name).second) << row->name;
    }
    // Only the margin balances are missing from the intraday catalogue; only the Fibonacci levels
    // read the second series.
    for (const TechRow& r : TechTable) {
        EXPECT_EQ(r.intraday, r.code != 20) << r.code;
        EXPECT_EQ(r.secondSeries, r.code == 55) << r.code;
    }
}

TEST(IndicatorTable, StoredCodesAndIds)
{
    // The last id, and one past it (an unknown id passes through).
    constexpr int last = TechCodeCount, unknown = TechCodeCount + 1;
    struct Case {
        int stored, mode, id;
    } cases[] = {
        {1, 2, 1},   {19, 2, 19}, {20, 2, 20}, {last, 2, last}, {unknown, 2, unknown}, {0, 2, 0},
        {-3, 2, -3}, {1, 0, 1},   {19, 0, 19}, {20, 0, 21},     {last - 1, 1, last},   {last, 0, unknown},
        {0, 1, 0},   {-3, 0, -3}, {20, 3, 20}, {20, 4, 20},     {30, 1, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IndicatorId(c.stored, c.mode), c.id) << c.stored << " mode " << c.mode;
    for (int mode = 0; mode <= 4; ++mode) {
        for (int id = 1; id <= TechCodeCount; ++id) {
            const int stored = StoredTechCode(id, mode);
            if (IntradayChartMode(mode) && id == 20) {
                EXPECT_EQ(stored, 0);
                continue;
            }
            EXPECT_EQ(IndicatorId(stored, mode), id) << id << " mode " << mode;
        }
    }
    EXPECT_EQ(StoredTechCode(unknown, 2), 0);
}

// Every part of a label and every setting names a parameter the row has.
bool usesParam(const TechRow& r, int i) { return i >= 1 && i <= 5 && r.param(i).used(); }

TEST(IndicatorTable, ParametersAndLabelsAreConsistent)
{
    std::map<int, int> pairOwner;
    for (const TechRow& r : TechTable) {
        SCOPED_TRACE(r.code);
        for (int i = 1; i <= 5; ++i) {
            const TechParam& p = r.param(i);
            if (!p.used()) {
                EXPECT_EQ(p.def, TechParamEmpty) << "p" << i;
                continue;
            }
            EXPECT_LE(p.min, p.max) << "p" << i;
            EXPECT_TRUE(p.contains(p.def)) << "p" << i << " default " << p.def;
            int options = 0;
            for (const char* o : p.options)
                options += o ? 1 : 0;
            switch (p.kind) {
            case TechParamKind::PriceKind:
                EXPECT_EQ(p.def, 4);
                EXPECT_EQ(p.min, 1);
                EXPECT_EQ(p.max, 5);
                break;
            case TechParamKind::Switch:
                EXPECT_TRUE(p.min >= 0 && p.max <= 1);
                break;
            case TechParamKind::Choice:
                EXPECT_EQ(options, p.max - p.min + 1) << "p" << i;
                break;
            case TechParamKind::Bits:
                EXPECT_EQ(options, 2) << "p" << i;
                break;
            default:
                break;
            }
        }
        EXPECT_TRUE(r.labels.count >= 0 && r.labels.count <= TechMaxSeries);
        int previousLast = INT_MIN;
        const size_t labelCount = r.seriesLabels().size();
        for (size_t k = 0; k < labelCount; ++k) {
            const TechSeriesLabel& l = r.seriesLabels()[k];
            // Labels are ordered and do not overlap; the last takes every series number left.
            EXPECT_LE(l.first, l.last);
            if (k > 0 && k + 1 < labelCount) {
                EXPECT_GT(l.first, previousLast);
            }
            previousLast = l.last;
            for (const TechLabelPart& part : l.parts) {
                const bool readsParam = part.kind != TechLabelPartKind::None && part.kind != TechLabelPartKind::Text;
                if (readsParam) {
                    EXPECT_TRUE(usesParam(r, part.param)) << "label part of p" << int(part.param);
                }
            }
            if (l.lagParam) {
                EXPECT_TRUE(usesParam(r, l.lagParam));
            }
        }
        if (r.labels.count > 0) {
            EXPECT_EQ(r.seriesLabels().back().last, INT_MAX);
        }
        if (r.commonScale.param) {
            EXPECT_TRUE(usesParam(r, r.commonScale.param));
            EXPECT_LT(r.commonScale.pair, 9);
            EXPECT_TRUE(pairOwner.emplace(r.commonScale.pair, r.code).second) << "pair " << int(r.commonScale.pair);
            EXPECT_FALSE(r.sharesScale(r.defaults()));
        }
        // A label on the price scale is never volume-like.
        for (const TechSeriesLabel& l : r.seriesLabels())
            if (r.priceScale) {
                EXPECT_FALSE(l.whole);
            }
    }
}

// ---- where the first value falls, against the arithmetic -------------------------------------

// Bars an indicator reads before its first full value (every series has one): counting the bars
// from the oldest at 0, the first value is at this index, and this many bars plus one give one
// value, on the newest bar. Written from each indicator's definition; indicators not listed
// start at once.
int windowOf(const TechParams& p) { return p[1] - 1; }         // p1 bars
int windowWithPreviousOf(const TechParams& p) { return p[1]; } // p1 bars, each with the bar before

const std::map<int, int (*)(const TechParams&)>& firstValueTable()
{
    static const std::map<int, int (*)(const TechParams&)> table = {
        {3, windowOf},
        {4, windowOf},
        {5, windowOf},
        {6, windowOf},
        {7, [](const TechParams& p) { return p[1] + p[2] - 2; }},
        {8, [](const TechParams& p) { return p[1] + p[3] - 2 + p[2] - 1; }},
        {9, [](const TechParams& p) { return std::max(p[1], p[2]) - 1; }},
        {10,
         [](const TechParams& p) {
             return std::max({p[1], p[2], p[4]}) - 1;
         }},
        {11, [](const TechParams& p) { return p[1] + p[2] + std::max(p[3] - 1, 0); }},
        {12, [](const TechParams& p) { return std::max(p[1], p[2]) + p[3] - 1; }},
        {13, windowWithPreviousOf},
        {14, windowWithPreviousOf},
        {16, [](const TechParams& p) { return p[1] - 1 + (p[2] > 1 ? p[2] - 1 : 0); }},
        // The stop and reverse seeds itself from the first bars.
        {17, [](const TechParams&) { return 3; }},
        {19, windowWithPreviousOf},
        {22, [](const TechParams& p) { return p[1] + p[2] - 2; }},
        {23, windowWithPreviousOf},
        {24, windowOf},
        {25, [](const TechParams& p) { return p[1] + p[2] - 1; }},
        {26, windowOf},
        // Three smoothed K values seed the first D.
        {27, [](const TechParams& p) { return p[1] + 1; }},
        {28, windowOf},
        {29, windowOf},
        {30, [](const TechParams& p) { return p[1] - 1; }},
        {31, windowWithPreviousOf},
        {32, windowWithPreviousOf},
        {33,
         [](const TechParams& p) {
             return std::max({p[1], p[2], p[3], p[4], p[5]});
         }},
        {34, windowWithPreviousOf},
        {36, windowOf},
        {38, windowWithPreviousOf},
        {39, [](const TechParams& p) { return std::max(p[1], p[2]) + std::max(p[3], 1) - 2; }},
        {40, [](const TechParams& p) { return 2 * p[1] - 1; }},
        // One regression over the newest p1 bars.
        {42, windowOf},
        {43, [](const TechParams&) { return 1; }},
        {44, windowOf},
        {45, windowOf},
        // The band of each bar is that of the p1 bars before it.
        {46, windowWithPreviousOf},
        // The first open is the mean price of the bar before.
        {50, [](const TechParams&) { return 1; }},
        {51, windowOf},
        {52, windowOf},
        {54, windowOf},
    };
    return table;
}

int firstValueAt(int code, const TechParams& p)
{
    const auto it = firstValueTable().find(code);
    return it == firstValueTable().end() ? 0 : std::max(0, it->second(p));
}

using Lines = std::vector<Series>;
using Runner = std::function<Lines(const CalcBars&, const TechParams&)>;

// Series of a routine called with the largest count it accepts (it writes nothing beyond the
// bars it is given).
template <class F>
Lines largest(const CalcBars& b, int lines, F fn)
{
    for (int c = b.count; c >= 1; --c) {
        Lines out(static_cast<size_t>(lines), makeSeries());
        if (fn(c, out) >= c)
            return out;
    }
    return Lines(static_cast<size_t>(lines), makeSeries());
}

// Elements 1..count of a routine's output; the rest empty.
Series firstOf(const Series& s, int count)
{
    Series out = makeSeries();
    for (int k = 1; k <= count; ++k)
        out[k] = s[k];
    return out;
}

// Index, counted from the oldest bar (0), of the oldest value of s; -1 when there is none.
int oldestValue(const Series& s, int barCount)
{
    for (int k = barCount; k >= 1; --k)
        if (s[k] != EmptyValue)
            return barCount - k;
    return -1;
}

// The first full value: the oldest bar at which every line has a value.
int firstFullValue(const Lines& lines, int barCount)
{
    int first = 0;
    for (const Series& s : lines) {
        const int o = oldestValue(s, barCount);
        if (o < 0)
            return -1;
        first = std::max(first, o);
    }
    return first;
}

Series scaled(Series s, double factor)
{
    for (double& v : s)
        if (v != EmptyValue)
            v *= factor;
    return s;
}

struct Arithmetic {
    int code;
    Runner run;
    bool curve = false; // the lines are the points of a curve, not data-window series
};

std::vector<Arithmetic> arithmetic()
{
    const auto one = [](auto fn) {
        return [fn](const CalcBars& b, const TechParams& p) {
            return largest(b, 1, [&](int c, Lines& o) { return fn(b, p, c, o[0]); });
        };
    };
    return {
        {3, one([](auto& b, auto& p, int c, Series& o) { return PriceAverage(b, p[1], p[2], c, true, o); })},
        {4,
         [](const CalcBars& b, const TechParams& p) {
             Lines l = largest(b, 1, [&](int c, Lines& o) { return PriceAverage(b, p[1], p[4], c, true, o[0]); });
             for (int k = 1; k <= b.count; ++k)
                 if (l[0][k] != EmptyValue)
                     l[0][k] = (PriceOfKind(b, k, p[2]) - l[0][k]) * 100 / l[0][k];
             return l;
         }},
        {5, one([](auto& b, auto& p, int c, Series& o) { return RciSeries(b, p[1], c, true, o); })},
        {6, one([](auto& b, auto& p, int c, Series& o) { return StochasticK(b, p[1], c, o, 0); })},
        {7, one([](auto& b, auto& p, int c, Series& o) { return StochasticD(b, p[1], p[2], c, o); })},
        {8,
         [](const CalcBars& b, const TechParams& p) {
             Series s = makeSeries();
             return Lines{firstOf(s, SlowStochasticD(b, p[1], p[2], p[3], INT_MAX, s))};
         }},
        {9,
         [](const CalcBars& b, const TechParams& p) {
             const Lines centre =
                 largest(b, 1, [&](int c, Lines& o) { return PriceAverage(b, p[1], 4, c, true, o[0]); });
             const Lines sigma = largest(b, 1, [&](int c, Lines& o) { return BollingerSigma(b, p[2], c, o[0]); });
             return Lines{centre[0], sigma[0]};
         }},
        {10,
         [](const CalcBars& b, const TechParams& p) {
             const auto mid = [&](int n) {
                 return largest(b, 1, [&](int c, Lines& o) { return MidpointSeries(b, n, c, o[0]); })[0];
             };
             const Series base = mid(p[1]), conversion = mid(p[2]), span2 = mid(p[4]);
             Series span1 = makeSeries(), lagging = makeSeries();
             for (int k = 1; k <= b.count; ++k) {
                 if (base[k] != EmptyValue && conversion[k] != EmptyValue)
                     span1[k] = (base[k] + conversion[k]) / 2;
                 lagging[k] = b.Close(k);
             }
             return Lines{base, conversion, span1, span2, lagging};
         }},
        {11,
         [](const CalcBars& b, const TechParams& p) {
             DmiSeries d;
             DirectionalMovement(b, p[1], p[2], p[3], p[4] != 0, INT_MAX, d);
             return Lines{firstOf(d.plusDi, d.diCount), firstOf(d.minusDi, d.diCount), firstOf(d.adx, d.adxCount),
                          firstOf(d.adxr, d.adxrCount)};
         }},
        {12,
         [](const CalcBars& b, const TechParams& p) {
             Series macd = makeSeries(), signal = makeSeries(), histogram = makeSeries();
             const MacdCounts n = MacdSeries(b, p[1], p[2], p[3], macd, signal);
             for (int k = 1; k <= n.signalCount; ++k)
                 histogram[k] = macd[k] - signal[k];
             return Lines{firstOf(macd, n.count), firstOf(signal, n.signalCount), histogram};
         }},
        {13, one([](auto& b, auto& p, int c, Series& o) { return VolumeRatioSeries(b, p[1], c, true, o); })},
        {14, one([](auto& b, auto& p, int c, Series& o) { return RsiSeries(b, p[1], c, true, o); })},
        {16,
         [](const CalcBars& b, const TechParams& p) {
             const Series slope =
                 largest(b, 1, [&](int c, Lines& o) { return VectorSlopeSeries(b, p[1], c, o[0]); })[0];
             int slopes = 0;
             while (slopes < b.count && slope[static_cast<size_t>(slopes + 1)] != EmptyValue)
                 ++slopes;
             // The signal averages p2 slopes, so it ends where the slopes do.
             Series signal = makeSeries();
             SeriesAverage(slope, p[2], slopes - p[2] + 1, signal);
             return Lines{slope, signal};
         }},
        {17,
         [](const CalcBars& b, const TechParams& p) {
             SarSeries s;
             ParabolicSar(b, p[1], p[2], s);
             return Lines{firstOf(s.sar, s.count)};
         }},
        {19, one([](auto& b, auto& p, int c, Series& o) { return PsychologicalSeries(b, p[1], c, o); })},
        {22,
         [](const CalcBars& b, const TechParams& p) {
             return largest(b, 2, [&](int c, Lines& o) { return RatioLines(b, p[1], p[2], c, o[0], o[1]); });
         }},
        {23,
         [](const CalcBars& b, const TechParams& p) {
             // A box spans the averages of a bar and of the bar before.
             const Series a =
                 largest(b, 1, [&](int c, Lines& o) { return PriceAverage(b, p[1], 4, c, true, o[0]); })[0];
             Series high = makeSeries(), low = makeSeries();
             for (int k = 1; k < b.count; ++k) {
                 if (a[k] == EmptyValue || a[k + 1] == EmptyValue)
                     continue;
                 high[k] = std::max(a[k], a[k + 1]);
                 low[k] = std::min(a[k], a[k + 1]);
             }
             return Lines{high, low};
         }},
        {24,
         [](const CalcBars& b, const TechParams& p) {
             Lines l = largest(b, 1, [&](int c, Lines& o) { return PriceAverage(b, p[1], p[4], c, true, o[0]); });
             return Lines{scaled(l[0], AverageScale(p[3], 100))};
         }},
        {25, one([](auto& b, auto& p, int c, Series& o) { return MomentumOfAverage(b, p[1], p[2], c, o); })},
        {26, one([](auto& b, auto& p, int c, Series& o) { return StochasticK(b, p[1], c, o, 1); })},
        {27,
         [](const CalcBars& b, const TechParams& p) {
             const Series k = largest(b, 1, [&](int c, Lines& o) { return StochasticK(b, p[1], c, o[0], 1); })[0];
             int kCount = 0;
             while (kCount < b.count && k[static_cast<size_t>(kCount + 1)] != EmptyValue)
                 ++kCount;
             Series d = makeSeries();
             return Lines{firstOf(d, SlowStochasticDFromK(k, kCount, d))};
         }},
        {28, one([](auto& b, auto& p, int c, Series& o) { return VolumeAverage(b, p[1], c, true, o); })},
        {29, one([](auto& b, auto& p, int c, Series& o) { return VolumeDeviation(b, p[1], c, true, o); })},
        {30, one([](auto& b, auto& p, int c, Series& o) { return WindowedObv(b, p[1], c, o); })},
        {31, one([](auto& b, auto& p, int c, Series& o) { return PricePsychology(b, p[1], c, o); })},
        {32,
         [](const CalcBars& b, const TechParams& p) {
             return largest(b, 2, [&](int c, Lines& o) { return ShinoharaAB(b, p[1], c, o[0], o[1]); });
         }},
        {33,
         [](const CalcBars& b, const TechParams& p) {
             Lines lines;
             for (int i = 1; i <= 5; ++i)
                 lines.push_back(largest(
                     b, 1, [&](int c, Lines& o) { return ShinoharaC(b, p[static_cast<size_t>(i)], c, o[0]); })[0]);
             return lines;
         }},
        {34, one([](auto& b, auto& p, int c, Series& o) { return VolumeRsiSeries(b, p[1], c, true, o); })},
        {36,
         [](const CalcBars& b, const TechParams& p) {
             return largest(b, 2, [&](int c, Lines& o) { return ReverseWatch(b, p[1], c, o[0], o[1]); });
         },
         true},
        {38, one([](auto& b, auto& p, int c, Series& o) { return WakoVolumeRatio(b, p[1], c, o); })},
        {39, one([](auto& b, auto& p, int c, Series& o) { return TwoLineDeviation(b, p[1], p[2], p[3], c, o); })},
        {40, one([](auto& b, auto& p, int c, Series& o) { return CoppockCurve(b, p[1], c, o); })},
        {42,
         // One regression over the newest p1 bars: its line and the deviation bands.
         [](const CalcBars& b, const TechParams& p) {
             Regression r;
             Series line = makeSeries(), band = makeSeries();
             if (LinearRegression(b, p[1], r))
                 for (int k = 1; k <= p[1]; ++k)
                     line[k] = r.at(k), band[k] = r.at(k) + r.sigma;
             return Lines{line, band};
         }},
        {43,
         [](const CalcBars& b, const TechParams&) {
             PivotSeries s;
             for (int d = b.count; d >= 1 && Pivots(b, d, s) < d; --d) {}
             return Lines(s.s.begin() + 1, s.s.end());
         }},
        {44,
         [](const CalcBars& b, const TechParams& p) {
             Series s = makeSeries();
             return Lines{firstOf(s, EmaSeries(b, p[1], b.count, s))};
         }},
        {45, one([](auto& b, auto& p, int c, Series& o) { return VwmaSeries(b, p[1], c, true, o); })},
        {46,
         [](const CalcBars& b, const TechParams& p) {
             // Asked for c windows it gives the c - 1 bars that have a bar before them.
             return largest(
                 b, 3, [&](int c, Lines& o) { return HighLowBand(b, p[1], c + 1, o[0], o[1], o[2]) == c ? c : 0; });
         }},
        {47, one([](auto& b, auto& p, int c, Series& o) { return PriceAverage(b, 1, p[1], c, true, o); })},
        {50,
         [](const CalcBars& b, const TechParams&) {
             CandleSeries s;
             const int m = HeikinAshi(b, b.count, s);
             return Lines{firstOf(s.open, m), firstOf(s.high, m), firstOf(s.low, m), firstOf(s.close, m)};
         }},
        {51,
         [](const CalcBars& b, const TechParams& p) {
             CandleSeries s;
             const int m = AverageCandles(b, p[1], b.count, s);
             return Lines{firstOf(s.open, m), firstOf(s.high, m), firstOf(s.low, m), firstOf(s.close, m)};
         }},
        {52, one([](auto& b, auto& p, int c, Series& o) { return RocSeries(b, p[1], c, true, o); })},
        {54,
         [](const CalcBars& b, const TechParams& p) {
             Lines l = largest(b, 1, [&](int c, Lines& o) { return PriceAverage(b, p[1], p[4], c, true, o[0]); });
             return Lines{scaled(l[0], AverageScale(p[2], 10000))};
         }},
    };
}

TEST(IndicatorTable, LookbackIsWhereTheArithmeticStarts)
{
    const std::vector<TCalcBar> all = test::goldenCalcBars(200);
    ASSERT_EQ(all.size(), 200u);
    std::set<int> covered;
    for (const Arithmetic& a : arithmetic()) {
        SCOPED_TRACE(a.code);
        covered.insert(a.code);
        const TechRow& row = *FindTechRow(a.code);
        const TechParams p = row.defaults();
        const int lookback = firstValueAt(a.code, p);
        const Lines lines = a.run(calcBars(std::span<const TCalcBar>(all)), p);
        if (!a.curve) {
            EXPECT_EQ(row.labels.count, static_cast<int>(lines.size()));
        }
        // The bars the first value needs: lookback + 1 bars give one on the newest bar, one bar
        // fewer gives none.
        const auto first = [&](int barCount) {
            const std::span<const TCalcBar> bars(all.data(), static_cast<size_t>(barCount));
            return firstFullValue(a.run(calcBars(bars), p), barCount);
        };
        if (lookback > 0) {
            EXPECT_EQ(first(lookback), -1);
        }
        if (a.code == 42) {
            // A single fit: its line covers all the bars it was fitted to.
            EXPECT_EQ(first(lookback + 1), 0);
            EXPECT_EQ(firstFullValue(lines, 200), 200 - p[1]);
            continue;
        }
        // (The stop and reverse seeds itself from five bars.)
        if (a.code != 17) {
            EXPECT_EQ(first(lookback + 1), lookback);
        }
        EXPECT_EQ(firstFullValue(lines, 200), lookback);
    }
    // Charts of the bars themselves (price, volume, reversal charts, levels) start at once.
    for (const TechRow& r : TechTable)
        if (!covered.count(r.code)) {
            EXPECT_EQ(firstValueAt(r.code, r.defaults()), 0) << r.code;
        }
    for (const auto& [code, fn] : firstValueTable())
        EXPECT_NE(FindTechRow(code), nullptr) << code;
}

TEST(IndicatorTable, LookbackFollowsTheParameters)
{
    struct Case {
        int code;
        TechParams p;
        int lookback;
    } cases[] = {
        {3, {0, 5, 4}, 4},
        {7, {0, 14, 5}, 17},
        {9, {0, 10, 30, 2, 1}, 29},
        {10, {0, 9, 26, 26, 52, 26}, 51},
        {12, {0, 26, 12, 9}, 34},
        {16, {0, 10, 1}, 9},
        {30, {0, 0}, 0},
        {39, {0, 25, 5, 0}, 24},
        {40, {0, 5}, 9},
    };
    const std::vector<TCalcBar> all = test::goldenCalcBars(200);
    std::map<int, Runner> runs;
    for (const Arithmetic& a : arithmetic())
        runs[a.code] = a.run;
    for (const Case& c : cases) {
        EXPECT_EQ(firstValueAt(c.code, c.p), c.lookback) << c.code;
        // The arithmetic is only run on parameters the row accepts (a stored 0 may reach the
        // table but not the editor).
        const TechRow& row = *FindTechRow(c.code);
        bool accepted = true;
        for (int i = 1; i <= 5; ++i)
            if (row.param(i).max > 0 && (c.p[size_t(i)] < row.param(i).min || c.p[size_t(i)] > row.param(i).max))
                accepted = false;
        if (accepted) {
            EXPECT_EQ(firstFullValue(runs.at(c.code)(calcBars(std::span<const TCalcBar>(all)), c.p), 200), c.lookback)
                << c.code;
        }
    }
}

} // namespace
