// Indicator arithmetic against golden values computed once with the R package TTR
// (scripts/gen/ttr_golden.R) on a fixed 500-bar series, plus the edge cases that matter.
#include "chart/calc/QVCalc.h"
#include "chart/tests/calc/GoldenBars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace qv;

namespace {

std::vector<TCalcBar> loadBars()
{
    const std::vector<test::GoldenBarRow> rows = test::goldenBarRows();
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][0], static_cast<int>(i) + 1);
    return test::goldenCalcBars();
}

using Key = std::tuple<std::string, int, int, int>;
using Golden = std::map<Key, std::map<int, double>>; // (name, p1, p2, p3) -> bar -> value

// The fields of every line of a generated CSV file after its line of column names.
std::vector<std::vector<std::string>> csvRows(const char* path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::vector<std::string>& f = rows.emplace_back();
        for (std::string x; std::getline(ss, x, ',');)
            f.push_back(x);
        if (!line.empty() && line.back() == ',')
            f.emplace_back();
    }
    return rows;
}

const Golden& golden()
{
    static const Golden g = [] {
        Golden g;
        for (const auto& f : csvRows(QV_SOURCE_DIR "/scripts/gen/ttr_golden.csv"))
            g[{f[0], std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3])}][std::stoi(f[4])] = std::stod(f[5]);
        return g;
    }();
    return g;
}

const std::vector<TCalcBar>& goldenBars()
{
    static const std::vector<TCalcBar> b = loadBars();
    return b;
}

bool close(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Computes a series over the bars; returns the number of elements it claims (1..count).
using Calc = std::function<int(const CalcBars&, Series&)>;

struct GoldenCase {
    const char* name;
    int p1, p2, p3;
    Calc calc;
    // A reference form that this arithmetic deliberately does not follow: the golden file holds
    // its values too, and they must differ somewhere.
    const char* differsFrom = nullptr;
};

int all(const CalcBars& b, int extra) { return b.count - extra; }

std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> c;
    for (int n : {1, 5, 25, 75})
        c.push_back({"sma", n, 4, 0,
                     [n](const CalcBars& b, Series& o) { return PriceAverage(b, n, 4, all(b, n - 1), true, o); }});
    for (int kind : {1, 2, 3, 5})
        c.push_back({"sma", 25, kind, 0,
                     [kind](const CalcBars& b, Series& o) { return PriceAverage(b, 25, kind, all(b, 24), true, o); }});
    c.push_back({"volume_sma", 25, 0, 0,
                 [](const CalcBars& b, Series& o) { return VolumeAverage(b, 25, all(b, 24), true, o); }});
    c.push_back({"volume_deviation", 25, 0, 0,
                 [](const CalcBars& b, Series& o) { return VolumeDeviation(b, 25, all(b, 24), true, o); }});
    for (int n : {1, 12, 26})
        c.push_back({"ema", n, 0, 0, [n](const CalcBars& b, Series& o) { return EmaSeries(b, n, b.count, o); }});
    for (int n : {9, 14})
        c.push_back(
            {"stoch_k", n, 0, 0, [n](const CalcBars& b, Series& o) { return StochasticK(b, n, all(b, n - 1), o, 0); }});
    c.push_back(
        {"stoch_k_smooth", 9, 0, 0, [](const CalcBars& b, Series& o) { return StochasticK(b, 9, all(b, 8), o, 1); }});
    // %D is the ratio of summed numerators and denominators, not TTR's mean of %K.
    c.push_back({"stoch_d_sumratio", 14, 3, 0,
                 [](const CalcBars& b, Series& o) { return StochasticD(b, 14, 3, all(b, 15), o); }, "stoch_d_meanofk"});
    c.push_back({"stoch_slow_d", 14, 3, 3,
                 [](const CalcBars& b, Series& o) { return SlowStochasticD(b, 14, 3, 3, MaxChartBars, o); }});
    for (int n : {9, 26, 52})
        c.push_back({"midpoint", n, 0, 0,
                     [n](const CalcBars& b, Series& o) { return MidpointSeries(b, n, all(b, n - 1), o); }});
    // Tied closes share their mean rank in Spearman's sum-of-squares form; the correlation of
    // ranks (R's cor) equals it only for windows without ties.
    for (int n : {9, 26}) {
        c.push_back({"rci", n, 0, 0,
                     [n](const CalcBars& b, Series& o) { return RciSeries(b, n, all(b, n - 1), true, o); },
                     "rci_spearman"});
        c.push_back({"rci_spearman_noties", n, 0, 0,
                     [n](const CalcBars& b, Series& o) { return RciSeries(b, n, all(b, n - 1), true, o); }});
    }
    // RSI from simple sums of the moves, not Wilder's smoothing.
    for (int n : {9, 14})
        c.push_back({"rsi", n, 0, 0, [n](const CalcBars& b, Series& o) { return RsiSeries(b, n, all(b, n), true, o); },
                     "rsi_wilder"});
    c.push_back({"volume_rsi", 14, 0, 0,
                 [](const CalcBars& b, Series& o) { return VolumeRsiSeries(b, 14, all(b, 14), true, o); }});
    for (int n : {10, 25})
        c.push_back({"volume_ratio", n, 0, 0,
                     [n](const CalcBars& b, Series& o) { return VolumeRatioSeries(b, n, all(b, n), true, o); }});
    c.push_back(
        {"vwma", 25, 0, 0, [](const CalcBars& b, Series& o) { return VwmaSeries(b, 25, all(b, 24), true, o); }});
    for (int n : {2, 10})
        c.push_back(
            {"roc", n, 0, 0, [n](const CalcBars& b, Series& o) { return RocSeries(b, n, all(b, n - 1), true, o); }});
    c.push_back({"psychological", 12, 0, 0,
                 [](const CalcBars& b, Series& o) { return PsychologicalSeries(b, 12, all(b, 12), o); }});
    c.push_back({"bollinger_centre", 25, 0, 0,
                 [](const CalcBars& b, Series& o) { return PriceAverage(b, 25, 4, all(b, 24), true, o); }});
    c.push_back({"bollinger_sigma", 20, 0, 0,
                 [](const CalcBars& b, Series& o) { return BollingerSigma(b, 20, all(b, 19), o); }});
    c.push_back({"macd", 12, 26, 9, [](const CalcBars& b, Series& o) {
                     Series s = makeSeries();
                     return MacdSeries(b, 26, 12, 9, o, s).count;
                 }});
    // The signal line is a simple average of MACD, not TTR's EMA.
    c.push_back({"macd_signal_sma", 12, 26, 9,
                 [](const CalcBars& b, Series& o) {
                     Series m = makeSeries();
                     return MacdSeries(b, 12, 26, 9, m, o).signalCount;
                 },
                 "macd_signal_ema"});
    for (int n : {2, 10, 30})
        c.push_back(
            {"vector", n, 0, 0, [n](const CalcBars& b, Series& o) { return VectorSlopeSeries(b, n, all(b, n), o); }});
    c.push_back({"vector_signal", 10, 5, 0, [](const CalcBars& b, Series& o) {
                     Series v = makeSeries();
                     const int f = VectorSlopeSeries(b, 10, all(b, 10), v);
                     return SeriesAverage(v, 5, f - 5, o);
                 }});
    // Directional movement by the modified method equals TTR's ADX (Wilder sums, Wilder EMA).
    const auto dmi = [](int a, int r, bool modified, int which) {
        return [=](const CalcBars& b, Series& o) {
            DmiSeries d;
            DirectionalMovement(b, 14, a, r, modified, MaxChartBars, d);
            const Series* s[] = {&d.plusDi, &d.minusDi, &d.adx, &d.adxr};
            o = *s[which];
            return which < 2 ? d.diCount : (which == 2 ? d.adxCount : d.adxrCount);
        };
    };
    c.push_back({"dmi_plus", 14, 0, 0, dmi(14, 1, true, 0)});
    c.push_back({"dmi_minus", 14, 0, 0, dmi(14, 1, true, 1)});
    for (int a : {9, 14}) {
        c.push_back({"adx", 14, a, 0, dmi(a, 1, true, 2)});
        for (int r : {2, 9})
            c.push_back({"adxr", 14, a, r, dmi(a, r, true, 3)});
    }
    // The plain method (moving sums, two-decimal truncation) has no library counterpart: the
    // golden values come from a loop in the generator.
    c.push_back({"dmi_plain_plus", 14, 0, 0, dmi(9, 1, false, 0)});
    c.push_back({"dmi_plain_minus", 14, 0, 0, dmi(9, 1, false, 1)});
    c.push_back({"adx_plain", 14, 9, 0, dmi(9, 1, false, 2)});
    // The parabolic has no cap on the acceleration factor (TTR caps it at 0.2).
    c.push_back({"sar", 20, 20, 0,
                 [](const CalcBars& b, Series& o) {
                     SarSeries s;
                     ParabolicSar(b, 20, 20, s);
                     o = s.sar;
                     return s.count;
                 },
                 "sar_ttr_capped"});
    return c;
}

} // namespace

TEST(QVCalcGolden, MatchesReferenceValues)
{
    const auto& bars = goldenBars();
    ASSERT_EQ(bars.size(), 500u);
    const CalcBars cb = calcBars(bars);
    for (const GoldenCase& gc : goldenCases()) {
        SCOPED_TRACE(std::string(gc.name) + " " + std::to_string(gc.p1) + "," + std::to_string(gc.p2) + "," +
                     std::to_string(gc.p3));
        const auto it = golden().find({gc.name, gc.p1, gc.p2, gc.p3});
        ASSERT_NE(it, golden().end());
        Series out = makeSeries();
        const int count = gc.calc(cb, out);
        int compared = 0, mismatches = 0;
        for (auto [k, want] : it->second) {
            if (k > count)
                continue; // the reference starts its warm-up one bar earlier
            ++compared;
            if (!close(out[k], want) && ++mismatches <= 3)
                ADD_FAILURE() << "bar " << k << ": " << out[k] << " != " << want;
        }
        EXPECT_GE(compared, static_cast<int>(it->second.size()) - 2);
        EXPECT_EQ(mismatches, 0);
        if (gc.differsFrom) {
            const auto& other = golden().at({gc.differsFrom, gc.p1, gc.p2, gc.p3});
            int differ = 0;
            for (auto [k, v] : other)
                if (k <= count && std::fabs(out[k] - v) > 1e-6)
                    ++differ;
            EXPECT_GT(differ, 0) << "expected to differ from " << gc.differsFrom;
        }
    }
}

// The plain directional movement on a 28,800-bar minute series (scripts/gen/minute_dmi_golden.py,
// exact rational arithmetic): quiet minutes keep the directional sums small, so many ADX windows
// hold DX values whose exact mean lands on a hundredth, where a rounded sum truncates a step low.
TEST(QVCalcGolden, MinuteSeriesPlainDirectionalMovement)
{
    std::vector<TCalcBar> bars;
    for (const auto& f : csvRows(QV_SOURCE_DIR "/scripts/gen/minute_bars.csv")) {
        ASSERT_EQ(std::stoi(f.at(0)), static_cast<int>(bars.size()) + 1);
        TCalcBar& b = bars.emplace_back();
        b.Key = 10800 + 60 * (static_cast<int>(bars.size()) % 300);
        b.Open = std::stoi(f.at(1));
        b.High = std::stoi(f.at(2));
        b.Low = std::stoi(f.at(3));
        b.Close = std::stoi(f.at(4));
    }
    ASSERT_EQ(bars.size(), static_cast<size_t>(MaxChartBars));
    struct Row {
        int plus, minus, adx9, adx14; // hundredths; -1 where the bar has no ADX
    };
    std::map<int, Row> want;
    const auto hundredths = [](const std::string& t) { return t.empty() ? -1 : std::stoi(t); };
    for (const auto& f : csvRows(QV_SOURCE_DIR "/scripts/gen/minute_dmi_golden.csv"))
        want[std::stoi(f.at(0))] = {std::stoi(f.at(1)), std::stoi(f.at(2)), hundredths(f.at(3)), hundredths(f.at(4))};
    ASSERT_EQ(want.size(), static_cast<size_t>(MaxChartBars - 14));
    const CalcBars cb = calcBars(bars);
    for (int a : {9, 14}) {
        SCOPED_TRACE("a=" + std::to_string(a));
        DmiSeries d;
        ASSERT_TRUE(DirectionalMovement(cb, 14, a, 1, false, MaxChartBars, d));
        ASSERT_EQ(d.diCount, MaxChartBars - 14);
        int compared = 0, mismatches = 0;
        for (const auto& [k, row] : want) {
            const int adx = a == 9 ? row.adx9 : row.adx14;
            const bool diOk = d.plusDi[k] == row.plus / 100.0 && d.minusDi[k] == row.minus / 100.0;
            const bool adxOk = adx < 0 || k > d.adxCount || d.adx[k] == adx / 100.0;
            compared += adx >= 0 && k <= d.adxCount;
            if ((!diOk || !adxOk) && ++mismatches <= 3)
                ADD_FAILURE() << "bar " << k << ": " << d.plusDi[k] << " " << d.minusDi[k] << " " << d.adx[k]
                              << " != " << row.plus << " " << row.minus << " " << adx << " (hundredths)";
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GE(compared, MaxChartBars - 14 - a - 1);
    }
}

// A 1:2 split on bar s with all older prices doubled is the same market as no split: every
// adjusted routine must give the unsplit series, on the basis of bar 1 or, for routines that
// express each window on its newest bar, doubled where that bar is older than the split.
TEST(QVCalcSplits, AdjustedRoutinesIgnoreAConsistentSplit)
{
    const auto& plain = goldenBars();
    std::vector<TCalcBar> split = plain;
    const int s = 40;
    split[s - 1].SplitFactor = 200000;
    for (size_t i = s; i < split.size(); ++i) {
        split[i].Open *= 2;
        split[i].High *= 2;
        split[i].Low *= 2;
        split[i].Close *= 2;
    }
    struct Case {
        const char* name;
        std::function<int(const CalcBars&, Series&)> calc;
        bool windowBasis = false;
    };
    const Case cases[] = {
        {"PriceAverage close", [](const CalcBars& b, Series& o) { return PriceAverage(b, 25, 4, 400, true, o); }, true},
        {"PriceAverage mid", [](const CalcBars& b, Series& o) { return PriceAverage(b, 25, 5, 400, true, o); }, true},
        {"RciSeries", [](const CalcBars& b, Series& o) { return RciSeries(b, 26, 400, true, o); }},
        {"StochasticK", [](const CalcBars& b, Series& o) { return StochasticK(b, 14, 400, o, 1); }},
        {"StochasticD", [](const CalcBars& b, Series& o) { return StochasticD(b, 14, 3, 400, o); }},
        {"VwmaSeries", [](const CalcBars& b, Series& o) { return VwmaSeries(b, 25, 400, true, o); }, true},
        {"RocSeries", [](const CalcBars& b, Series& o) { return RocSeries(b, 60, 400, true, o); }},
        {"BollingerSigma", [](const CalcBars& b, Series& o) { return BollingerSigma(b, 20, 400, o); }},
        {"VectorSlopeSeries", [](const CalcBars& b, Series& o) { return VectorSlopeSeries(b, 30, 400, o); }},
        {"FibonacciLevels",
         [](const CalcBars& b, Series& o) {
             std::array<double, FibonacciLevelCount> lv;
             FibonacciLevels(b, 2, 3, 1, 120, true, lv);
             for (int i = 0; i < FibonacciLevelCount; ++i)
                 o[i + 1] = lv[i];
             return FibonacciLevelCount;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Series a = makeSeries(), b = makeSeries();
        const int na = c.calc(calcBars(plain), a);
        const int nb = c.calc(calcBars(split), b);
        ASSERT_EQ(na, nb);
        ASSERT_GT(na, 0);
        for (int k = 1; k <= na; ++k)
            if (const double want = c.windowBasis && k > s ? 2 * a[k] : a[k]; !close(b[k], want)) {
                ADD_FAILURE() << "bar " << k << ": " << b[k] << " != " << want;
                break;
            }
    }
}

namespace {

std::vector<TCalcBar> closes(std::initializer_list<int> newestFirst)
{
    std::vector<TCalcBar> v;
    for (int c : newestFirst) {
        TCalcBar b;
        b.Open = b.High = b.Low = b.Close = c;
        b.Volume = 1000;
        v.push_back(b);
    }
    return v;
}

std::vector<TCalcBar> ramp(int count, int start, int step)
{
    std::vector<TCalcBar> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) { // i = 0 is bar 1, the newest
        TCalcBar& b = v[static_cast<size_t>(i)];
        b.Close = start + step * (count - 1 - i);
        b.Open = b.Close;
        b.High = b.Close + 5;
        b.Low = b.Close - 5;
        b.Volume = 100 + i;
        b.Key = 20250101 + (count - i);
    }
    return v;
}

} // namespace

TEST(QVCalcEdges, PriceAverageAdjustsOlderBarsOfEachWindow)
{
    auto bars = closes({110, 120, 130, 140, 150, 300, 320, 340});
    bars[4].SplitFactor = 200000; // bar 5
    Series out = makeSeries();
    ASSERT_EQ(PriceAverage(calcBars(bars), 3, 4, 6, true, out), 6);
    EXPECT_DOUBLE_EQ(out[4], (140 + 150 + 300 / 2.0) / 3);
    EXPECT_DOUBLE_EQ(out[5], (150 + 300 / 2.0 + 320 / 2.0) / 3);
    EXPECT_DOUBLE_EQ(out[6], (300 + 320 + 340) / 3.0);
    EXPECT_DOUBLE_EQ(out[1], (110 + 120 + 130) / 3.0);
    // n = 1 gives the price itself; a split factor of 0 (damaged data) is ignored.
    bars[2].SplitFactor = 0;
    ASSERT_EQ(PriceAverage(calcBars(bars), 1, 4, 8, true, out), 8);
    EXPECT_EQ(out[3], 130);
    EXPECT_EQ(out[9], EmptyValue);
}

TEST(QVCalcEdges, RankCorrelationOfRunsAndTies)
{
    Series out = makeSeries();
    const auto up = ramp(30, 100, 1), down = ramp(30, 100, -1);
    ASSERT_EQ(RciSeries(calcBars(up), 9, 22, true, out), 22);
    EXPECT_DOUBLE_EQ(out[1], 100);
    EXPECT_DOUBLE_EQ(out[22], 100);
    RciSeries(calcBars(down), 9, 22, true, out);
    EXPECT_DOUBLE_EQ(out[1], -100);
    RciSeries(calcBars(up), 1, 30, true, out);
    EXPECT_EQ(out[30], 50);
    // Ties: closes 3 1 2 2 (newest first), date ranks 4 3 2 1, price ranks 4 1 2.5 2.5:
    // doubled differences 0, 4, -1, -3 give D = 26 and 100 - 150 x 26 / 60 = 35.
    const auto tie = closes({3, 1, 2, 2});
    RciSeries(calcBars(tie), 4, 1, true, out);
    EXPECT_DOUBLE_EQ(out[1], 35);
    // A long falling run: the squared rank sum exceeds 32 bits.
    const auto longDown = ramp(3000, 100000, -1);
    RciSeries(calcBars(longDown), 2500, 2, true, out);
    EXPECT_DOUBLE_EQ(out[1], -100);
}

// The rank correlation straight from its definition: ranks by sorting each window.
double naiveRci(const std::vector<double>& newestFirst, int k, int n)
{
    std::vector<std::pair<double, int>> w;
    for (int m = k; m <= k + n - 1; ++m)
        w.push_back({newestFirst[static_cast<size_t>(m - 1)], m});
    std::sort(w.begin(), w.end());
    double d = 0;
    for (size_t i = 0; i < w.size();) {
        size_t j = i;
        while (j + 1 < w.size() && std::fabs(w[j + 1].first - w[j].first) <= 1e-9)
            ++j;
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j + 1)) / 2;
        for (size_t q = i; q <= j; ++q) {
            const double diff = (k + n - w[q].second) - rank;
            d += diff * diff;
        }
        i = j + 1;
    }
    return 100.0 - 600.0 * d / ((static_cast<double>(n) * n - 1) * n);
}

TEST(QVCalcEdges, RankCorrelationWithManyTiesMatchesTheDefinition)
{
    // Closes from a handful of prices, so most windows hold ties; with and without a split
    // (the split takes the tolerant path, the plain series the incremental one).
    uint32_t seed = 7;
    std::vector<TCalcBar> bars(400);
    for (auto& b : bars) {
        seed = seed * 1103515245u + 12345u;
        b.Close = 100 + static_cast<int>((seed >> 16) % 6);
    }
    for (bool split : {false, true}) {
        SCOPED_TRACE(split);
        std::vector<TCalcBar> v = bars;
        std::vector<double> adj(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            adj[i] = v[i].Close;
        if (split) {
            v[99].SplitFactor = 200000;
            for (size_t i = 100; i < v.size(); ++i)
                v[i].Close *= 2;
        }
        // Periods one after another over the same closes, as a sweep asks them, each over all
        // the bars and over the newest few only.
        for (int n : {2, 5, 26, 120}) {
            for (int count : {static_cast<int>(v.size()) - n + 1, 37}) {
                Series out = makeSeries();
                ASSERT_EQ(RciSeries(calcBars(v), n, count, true, out), count);
                for (int k = 1; k <= count; ++k)
                    ASSERT_NEAR(out[k], naiveRci(adj, k, n), 1e-9) << "n " << n << " count " << count << " bar " << k;
            }
        }
    }
}

TEST(QVCalcEdges, StochasticFlatWindowAndSmoothingSeed)
{
    Series out = makeSeries();
    const auto flat = closes({500, 500, 500, 500, 500});
    ASSERT_EQ(StochasticK(calcBars(flat), 3, 3, out, 0), 3);
    EXPECT_EQ(out[1], 50);
    StochasticD(calcBars(flat), 2, 2, 3, out);
    EXPECT_EQ(out[3], 50);
    const auto bars = closes({10, 20, 30, 5, 40});
    StochasticK(calcBars(bars), 3, 1, out, 1);
    EXPECT_DOUBLE_EQ(out[1], (10 - 10) * 100.0 / (30 - 10));
    EXPECT_EQ(out[2], EmptyValue);
    // Slow %D with s = 1 is %D itself.
    Series d = makeSeries();
    const auto& g = goldenBars();
    const int n = SlowStochasticD(calcBars(g), 14, 1, 3, 200, out);
    ASSERT_EQ(n, 200);
    StochasticD(calcBars(g), 14, 3, 200, d);
    for (int k = 1; k <= n; ++k)
        ASSERT_EQ(out[k], d[k]);
}

TEST(QVCalcEdges, NeutralValuesWithoutMovement)
{
    Series out = makeSeries();
    const auto flat = closes({700, 700, 700, 700, 700, 700});
    ASSERT_EQ(RsiSeries(calcBars(flat), 4, 2, true, out), 2);
    EXPECT_EQ(out[1], 50);
    // Only up bars: no down or unchanged volume, the ratio is 100.
    const auto up = ramp(10, 100, 3);
    VolumeRatioSeries(calcBars(up), 5, 5, true, out);
    EXPECT_EQ(out[1], 100);
    // No volume in the window: the bar's own close.
    auto quiet = closes({101, 102, 103, 104});
    for (auto& b : quiet)
        b.Volume = 0;
    VwmaSeries(calcBars(quiet), 3, 2, true, out);
    EXPECT_EQ(out[1], 101);
    EXPECT_EQ(out[2], 102);
    // EMA with count = n: one valid element, the plain mean.
    const auto e = closes({10, 20, 60});
    EXPECT_EQ(EmaSeries(calcBars(e), 3, 3, out), 1);
    EXPECT_DOUBLE_EQ(out[1], 30);
    // Psychological line: 6 up, 3 unchanged, 3 down among 12 compared bars gives 50.
    const auto psy = closes({13, 12, 11, 11, 10, 9, 9, 8, 8, 9, 10, 11, 10});
    ASSERT_EQ(PsychologicalSeries(calcBars(psy), 12, 1, out), 1);
    EXPECT_DOUBLE_EQ(out[1], 50);
}

TEST(QVCalcEdges, MidpointSkipsBarsWithoutAHigh)
{
    // Bars 2 and 3 carry no trade (all zero): they count for neither extreme.
    auto bars = closes({110, 0, 0, 90, 130});
    bars[0].High = 112;
    bars[0].Low = 108;
    Series out = makeSeries();
    ASSERT_EQ(MidpointSeries(calcBars(bars), 2, 4, out), 4);
    EXPECT_DOUBLE_EQ(out[1], (112 + 108) / 2.0);
    EXPECT_EQ(out[2], EmptyValue);
    EXPECT_DOUBLE_EQ(out[3], 90);
    EXPECT_DOUBLE_EQ(out[4], (130 + 90) / 2.0);
    EXPECT_EQ(out[5], EmptyValue); // never written
}

TEST(QVCalcEdges, WideIntegerSums)
{
    // Closes swinging by two billion overflow 32-bit sums of the moves.
    std::vector<TCalcBar> bars = closes({2000000000, 1, 2000000000, 1, 2000000000, 1, 2000000000});
    Series out = makeSeries();
    ASSERT_EQ(RsiSeries(calcBars(bars), 4, 3, true, out), 3);
    EXPECT_DOUBLE_EQ(out[1], 50);
    EXPECT_DOUBLE_EQ(out[2], 50);
}

TEST(QVCalcEdges, PeriodsOutsideTheBarsWriteNothing)
{
    const auto bars = ramp(20, 100, 1);
    const CalcBars cb = calcBars(bars);
    struct Case {
        const char* name;
        std::function<int(Series&)> calc;
    };
    const Case cases[] = {
        {"PriceAverage 0", [&](Series& o) { return PriceAverage(cb, 0, 4, 20, true, o); }},
        {"PriceAverage -3", [&](Series& o) { return PriceAverage(cb, -3, 4, 20, true, o); }},
        {"PriceAverage 21", [&](Series& o) { return PriceAverage(cb, 21, 4, 1, true, o); }},
        {"VolumeAverage 0", [&](Series& o) { return VolumeAverage(cb, 0, 20, true, o); }},
        {"RciSeries 0", [&](Series& o) { return RciSeries(cb, 0, 20, true, o); }},
        {"StochasticK 21", [&](Series& o) { return StochasticK(cb, 21, 1, o, 0); }},
        {"StochasticD m 0", [&](Series& o) { return StochasticD(cb, 5, 0, 5, o); }},
        {"StochasticD 20+2", [&](Series& o) { return StochasticD(cb, 20, 2, 1, o); }},
        {"MidpointSeries 0", [&](Series& o) { return MidpointSeries(cb, 0, 20, o); }},
        {"EmaSeries 21", [&](Series& o) { return EmaSeries(cb, 21, 20, o); }},
        {"VolumeRatioSeries 20", [&](Series& o) { return VolumeRatioSeries(cb, 20, 1, true, o); }},
        {"RsiSeries 0", [&](Series& o) { return RsiSeries(cb, 0, 20, true, o); }},
        {"VolumeRsiSeries 20", [&](Series& o) { return VolumeRsiSeries(cb, 20, 1, true, o); }},
        {"VwmaSeries -1", [&](Series& o) { return VwmaSeries(cb, -1, 20, true, o); }},
        {"RocSeries 0", [&](Series& o) { return RocSeries(cb, 0, 20, true, o); }},
        {"BollingerSigma 21", [&](Series& o) { return BollingerSigma(cb, 21, 1, o); }},
        {"VectorSlopeSeries 1", [&](Series& o) { return VectorSlopeSeries(cb, 1, 19, o); }},
        {"PsychologicalSeries 20", [&](Series& o) { return PsychologicalSeries(cb, 20, 1, o); }},
        {"SlowStochasticD s 0", [&](Series& o) { return SlowStochasticD(cb, 5, 0, 3, 100, o); }},
        {"MacdSeries 0",
         [&](Series& o) {
             Series s = makeSeries();
             return MacdSeries(cb, 0, 5, 3, o, s).count;
         }},
        {"MacdSeries 20",
         [&](Series& o) {
             Series s = makeSeries();
             return MacdSeries(cb, 5, 20, 3, o, s).count;
         }},
        // The largest periods a set file can hold must not overflow the count arithmetic.
        {"StochasticD max", [&](Series& o) { return StochasticD(cb, INT32_MAX, INT32_MAX, 5, o); }},
        {"RsiSeries max", [&](Series& o) { return RsiSeries(cb, INT32_MAX, 5, true, o); }},
        {"VolumeRatioSeries max", [&](Series& o) { return VolumeRatioSeries(cb, INT32_MAX, 5, true, o); }},
        {"VolumeRsiSeries max", [&](Series& o) { return VolumeRsiSeries(cb, INT32_MAX, 5, true, o); }},
        {"PsychologicalSeries max", [&](Series& o) { return PsychologicalSeries(cb, INT32_MAX, 5, o); }},
        {"SlowStochasticD max", [&](Series& o) { return SlowStochasticD(cb, 3, INT32_MAX, 3, 100, o); }},
        {"MacdSeries max",
         [&](Series& o) {
             Series s = makeSeries();
             return MacdSeries(cb, 5, INT32_MAX, INT32_MAX, o, s).count;
         }},
        {"PriceAverage max", [&](Series& o) { return PriceAverage(cb, INT32_MAX, 4, INT32_MAX, true, o); }},
        {"VectorSlopeSeries max", [&](Series& o) { return VectorSlopeSeries(cb, INT32_MAX, INT32_MAX, o); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Series out = makeSeries();
        EXPECT_EQ(c.calc(out), 0);
        for (int k = 1; k <= 20; ++k)
            ASSERT_EQ(out[k], k <= 20 && std::string(c.name).starts_with("EmaSeries") ? 0.0 : EmptyValue);
    }
    // A count beyond the bars is cut to what the bars cover.
    Series out = makeSeries();
    EXPECT_EQ(PriceAverage(cb, 5, 4, 100, true, out), 16);
    EXPECT_EQ(RsiSeries(cb, 5, 100, true, out), 15);
    DmiSeries d;
    EXPECT_FALSE(DirectionalMovement(cb, 0, 14, 1, true, MaxChartBars, d));
    EXPECT_FALSE(DirectionalMovement(cb, 20, 14, 1, true, MaxChartBars, d));
    ASSERT_TRUE(DirectionalMovement(cb, 5, INT32_MAX, INT32_MAX, true, INT32_MAX, d));
    EXPECT_EQ(d.diCount, 15);
    EXPECT_EQ(d.adxCount, 0);
    EXPECT_EQ(d.adxrCount, 0);
    ASSERT_TRUE(DirectionalMovement(cb, 5, 3, INT32_MIN, false, 10, d));
    EXPECT_EQ(d.diCount, 10);
    SarSeries s;
    EXPECT_FALSE(ParabolicSar(calcBars(bars.data(), 4), 20, 20, s));
}

TEST(QVCalcEdges, RocOfAZeroBaseIsEmpty)
{
    const auto bars = closes({120, 110, 0, 100});
    Series out = makeSeries();
    MinMax r;
    ASSERT_EQ(RocSeries(calcBars(bars), 2, 3, true, out, &r), 3);
    EXPECT_DOUBLE_EQ(out[1], 120 * 100.0 / 110);
    EXPECT_EQ(out[2], EmptyValue);
    EXPECT_EQ(r.min, 0);
}

TEST(QVCalcEdges, DirectionalMovementFallbacks)
{
    // A flat start: no range, so both DIs are 50; the plain method's DX falls back to 0.5 and
    // its ADX (a percentage) is then 50, not 5000.
    const std::vector<TCalcBar> flat(30, closes({800})[0]);
    DmiSeries d;
    ASSERT_TRUE(DirectionalMovement(calcBars(flat), 5, 3, 1, false, MaxChartBars, d));
    EXPECT_EQ(d.plusDi[1], 50);
    EXPECT_EQ(d.minusDi[1], 50);
    EXPECT_EQ(d.adx[1], 50);
    ASSERT_TRUE(DirectionalMovement(calcBars(flat), 5, 3, 1, true, MaxChartBars, d));
    EXPECT_EQ(d.plusDi[1], 50);
    EXPECT_EQ(d.adx[1], 0); // equal DIs: DX 0
    // A bar whose high rises by 3 while its low falls by 3 moves neither DM.
    auto b = closes({100, 100});
    b[0].High = 103;
    b[0].Low = 97;
    ASSERT_TRUE(DirectionalMovement(calcBars(b), 1, 1, 1, true, MaxChartBars, d));
    EXPECT_EQ(d.diCount, 1);
    EXPECT_EQ(d.plusDi[1], 0);
    EXPECT_EQ(d.minusDi[1], 0);
    EXPECT_EQ(d.adxCount, 0);
    EXPECT_FALSE(DirectionalMovement(calcBars(b.data(), 1), 1, 1, 1, true, MaxChartBars, d));
    // The plain DI is truncated to two decimals: +DM 10 over a true range of 81 is 12.345...%.
    auto t = closes({1010, 929});
    t[1].High = 1000;
    t[1].Low = 900;
    t[0].Low = 950;
    ASSERT_TRUE(DirectionalMovement(calcBars(t), 1, 1, 1, false, MaxChartBars, d));
    EXPECT_DOUBLE_EQ(d.plusDi[1], 12.34);
    EXPECT_EQ(d.minusDi[1], 0);
}

// A series object used again for fewer bars keeps none of the earlier call's values among
// the bars given: each element is what a fresh object gets.
TEST(QVCalcEdges, ReusedOutputsHoldNothingOfALongerCall)
{
    const std::vector<TCalcBar> longer = goldenBars(), shorter(longer.begin(), longer.begin() + 120);
    struct Case {
        const char* name;
        int f, a, r;
        bool modified;
        int cap;
    };
    const Case cases[] = {{"plain", 14, 9, 3, false, MaxChartBars},
                          {"plain, capped", 14, 9, 3, false, 30},
                          {"plain, cap 0", 14, 9, 3, false, 0},
                          {"plain, ADX longer than the bars", 14, 200, 1, false, MaxChartBars},
                          {"modified", 14, 9, 3, true, MaxChartBars}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DmiSeries reused, fresh;
        DirectionalMovement(calcBars(longer), c.f, c.a, c.r, c.modified, MaxChartBars, reused);
        EXPECT_EQ(DirectionalMovement(calcBars(shorter), c.f, c.a, c.r, c.modified, c.cap, reused),
                  DirectionalMovement(calcBars(shorter), c.f, c.a, c.r, c.modified, c.cap, fresh));
        for (int k = 0; k <= 120; ++k) {
            ASSERT_EQ(reused.plusDi[k], fresh.plusDi[k]) << k;
            ASSERT_EQ(reused.minusDi[k], fresh.minusDi[k]) << k;
            ASSERT_EQ(reused.adx[k], fresh.adx[k]) << k;
            ASSERT_EQ(reused.adxr[k], fresh.adxr[k]) << k;
        }
    }
    for (size_t bars : {size_t{120}, size_t{4}}) {
        SCOPED_TRACE(bars);
        const std::vector<TCalcBar> few(longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(bars));
        SarSeries reused, fresh;
        ParabolicSar(calcBars(longer), 20, 20, reused);
        ParabolicSar(calcBars(few), 20, 20, reused);
        ParabolicSar(calcBars(few), 20, 20, fresh);
        EXPECT_EQ(reused.count, fresh.count);
        for (size_t k = 0; k <= bars; ++k) {
            ASSERT_EQ(reused.sar[k], fresh.sar[k]) << k;
            ASSERT_EQ(reused.rising[k], fresh.rising[k]) << k;
        }
    }
}

// A clearing call on an output another call filled leaves exactly what a fresh output gets:
// elements it does not write are emptied, whatever the count it was asked for.
TEST(QVCalcEdges, ClearingCallsEmptyWhatTheyDoNotWrite)
{
    using Routine = int (*)(const CalcBars&, int, int, bool, std::span<double>);
    const struct {
        const char* name;
        Routine calc;
    } routines[] = {
        {"ROC",
         [](const CalcBars& b, int n, int c, bool clear, std::span<double> o) { return RocSeries(b, n, c, clear, o); }},
        {"VWMA", VwmaSeries},
        {"RSI", RsiSeries},
        {"volume RSI", VolumeRsiSeries},
        {"volume ratio", [](const CalcBars& b, int n, int c, bool clear,
                            std::span<double> o) { return VolumeRatioSeries(b, n, c, clear, o); }},
    };
    const std::vector<TCalcBar> bars = goldenBars();
    for (const auto& r : routines) {
        for (const int count : {400, 30, 1, 0}) {
            SCOPED_TRACE(testing::Message() << r.name << " " << count);
            Series reused = makeSeries(), fresh = makeSeries();
            r.calc(calcBars(bars), 5, 400, true, reused);
            EXPECT_EQ(r.calc(calcBars(bars), 12, count, true, reused), r.calc(calcBars(bars), 12, count, true, fresh));
            for (size_t k = 0; k <= bars.size(); ++k)
                ASSERT_EQ(reused[k], fresh[k]) << k;
        }
    }
}

TEST(QVCalcEdges, DirectionalMovementPaneRange)
{
    DmiSeries d;
    d.diCount = 2;
    d.plusDi[1] = 60;
    d.plusDi[2] = 20;
    d.minusDi[1] = 10;
    d.minusDi[2] = 5;
    MinMax r = DmiPaneRange(d, false, false);
    EXPECT_DOUBLE_EQ(r.max, 63.25);
    EXPECT_EQ(r.min, -5);
    d.plusDi[1] = 50;
    r = DmiPaneRange(d, false, false);
    EXPECT_EQ(r.max, 55);
    // A drawn ADX above 50 counts; an undrawn one does not.
    d.adxCount = 1;
    d.adx[1] = 75;
    EXPECT_EQ(DmiPaneRange(d, false, false).max, 55);
    EXPECT_DOUBLE_EQ(DmiPaneRange(d, true, false).max, 75 + 80 * 0.05);
}

TEST(QVCalcEdges, ParabolicAccelerationHasNoCap)
{
    // Four seed bars, then 20 bars each making a new high.
    const auto bars = ramp(24, 1000, 10);
    SarSeries s;
    ASSERT_TRUE(ParabolicSar(calcBars(bars), 20, 20, s));
    EXPECT_EQ(s.count, 21);
    EXPECT_NEAR(s.lastAf, 0.42, 1e-12);
    EXPECT_EQ(s.rising[1], 1);
    // Without acceleration the SAR stays at the seed's lowest low (995): a low equal to it does
    // not reverse, one below does, and the new SAR is the highest high since the seed,
    // the reversal bar included.
    auto v = ramp(8, 1000, 10);
    v[0].Low = 995;
    ParabolicSar(calcBars(v), 0, 0, s);
    EXPECT_EQ(s.sar[1], 995);
    EXPECT_EQ(s.rising[1], 1);
    v[0].Low = 994;
    v[0].High = 2000;
    ParabolicSar(calcBars(v), 0, 0, s);
    EXPECT_EQ(s.sar[1], 2000);
    EXPECT_EQ(s.rising[1], 0);
    EXPECT_EQ(s.lastEp, 994);
}

TEST(QVCalcEdges, VectorOfAStraightRiseIsTheDailyRise)
{
    const auto bars = ramp(40, 500, 7);
    Series out = makeSeries();
    ASSERT_EQ(VectorSlopeSeries(calcBars(bars), 10, 30, out), 30);
    for (int k = 1; k <= 30; ++k)
        ASSERT_NEAR(out[k], 7, 1e-12);
}

TEST(QVCalcEdges, VolumeByPriceBands)
{
    const std::pair<double, int> widths[] = {{800, 50},       {300, 10},       {301, 20},  {20, 1},
                                             {21, 2},         {1000, 50},      {1001, 50}, {6000000, 200000},
                                             {500001, 20000}, {1000001, 50000}};
    for (auto [span, w] : widths)
        EXPECT_EQ(VolumeBandWidth(span), w) << span;
    auto bars = closes({1234, 1260, 1349, 1250});
    bars[1].Volume = 500;
    const VolumeBands v = VolumeByPrice(calcBars(bars), 4, 50);
    EXPECT_TRUE(v.inRange);
    EXPECT_EQ(v.base, 1200);
    EXPECT_EQ(v.total[0], 1000);
    EXPECT_EQ(v.total[1], 1500);
    EXPECT_EQ(v.total[2], 1000);
    EXPECT_EQ(v.highest, 2);
    EXPECT_EQ(v.largest, 1500);
    const auto wide = closes({100, 100 + 101 * 10});
    EXPECT_FALSE(VolumeByPrice(calcBars(wide), 2, 10).inRange);
}

TEST(QVCalcEdges, FibonacciLevelsOfARise)
{
    // Low 100 on bar 5, high 200 on bar 2, then a pullback to a high of 180 on bar 1.
    auto bars = closes({170, 190, 150, 120, 110});
    for (int i = 0; i < 5; ++i)
        bars[i].Key = 20250110 - i;
    bars[0].High = 180;
    bars[1].High = 200;
    bars[4].Low = 100;
    std::array<double, FibonacciLevelCount> lv;
    ASSERT_EQ(FibonacciLevels(calcBars(bars), 2, 3, 1, 5, true, lv), 17);
    EXPECT_DOUBLE_EQ(lv[0], 200 - 1.382 * 100);
    EXPECT_EQ(lv[1], 100);
    EXPECT_DOUBLE_EQ(lv[4], 150);
    EXPECT_EQ(lv[7], 200);
    EXPECT_DOUBLE_EQ(lv[8], 100 * 0.236 + 180);
    EXPECT_DOUBLE_EQ(lv[16], 100 * 2.618 + 180);
}

// The rounding the drawers and kernels use in place of nearbyint() gives what it gives: ties to
// even, signs kept, big and non-finite values untouched.
TEST(QVCalc, NearestEvenIsNearbyInt)
{
    const double cases[] = {0.0,
                            -0.0,
                            0.5,
                            1.5,
                            2.5,
                            -0.5,
                            -1.5,
                            -2.5,
                            0.49999,
                            1234.5001,
                            -1234.4999,
                            0x1p52 - 0.5,
                            0x1p52,
                            -0x1p52 + 0.5,
                            1e300,
                            -1e300,
                            2147483647.5,
                            -2147483648.5,
                            4503599627370495.5,
                            1e-310,
                            -1e-310};
    for (double v : cases) {
        const double got = NearestEven(v), want = std::nearbyint(v);
        EXPECT_EQ(got, want) << v;
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << v;
    }
    EXPECT_TRUE(std::isnan(NearestEven(std::nan(""))));
    EXPECT_EQ(NearestEven(INFINITY), INFINITY);
    EXPECT_EQ(NearestEven(-INFINITY), -INFINITY);
}
