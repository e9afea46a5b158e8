// The sliding-window routines against plain per-window rescans on a random walk with and
// without splits: the same doubles where whole numbers are summed, the last bits otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <utility>

#include "chart/calc/QVCalc.h"
#include "chart/calc/QVCalc2.h"
#include "chart/calc/CalcKernels.h"

using namespace qv;

namespace {

// A series as makeSeries gives it, in the memory it already has.
void refill(Series& s) { s.assign(static_cast<size_t>(MaxChartBars) + 1, EmptyValue); }

// A fixed sequence of 64-bit numbers from the seed (xorshift).
struct Xorshift {
    uint64_t seed;
    uint64_t operator()()
    {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    }
};

std::vector<TCalcBar> walk(int count, bool splits)
{
    std::vector<TCalcBar> v(static_cast<size_t>(count));
    Xorshift random{88172645463325252ULL};
    const auto next = [&random] { return static_cast<int>(random() % 1000); };
    int close = 3000;
    for (int i = count - 1; i >= 0; --i) { // oldest first
        TCalcBar& b = v[static_cast<size_t>(i)];
        b.Key = count - i;
        b.Open = close;
        close = std::max(50, close + next() / 20 - 25);
        b.Close = close;
        b.High = std::max(b.Open, b.Close) + next() / 100;
        b.Low = std::min(b.Open, b.Close) - next() / 100;
        b.Volume = 1000 + next() * 37;
    }
    if (splits) {
        v[400].SplitFactor = 200000;  // bar 401
        v[1100].SplitFactor = 30000;  // bar 1101
        v[1107].SplitFactor = 150000; // two splits inside one window
    }
    return v;
}

// The bars that carry a split, newest first: the rescans below meet only these.
std::vector<int> splitBars(const CalcBars& b)
{
    std::vector<int> at;
    for (int u = 1; u <= b.count; ++u)
        if (b.SplitFactor(u) != NoSplit && b.SplitFactor(u) > 0)
            at.push_back(u);
    return at;
}

// Bars of the window k..last on the basis of bar k: older prices divided by every split met.
double onBasisOf(const CalcBars& b, const std::vector<int>& splits, int k, int t, double price)
{
    for (int u : splits)
        if (u >= k && u < t)
            price *= 100000.0 / b.SplitFactor(u);
    return price;
}

// %D of window k added again from the prices adj(t, price) puts on one basis: the sums over the
// m windows k..k + m - 1 of close - lowest and of highest - lowest of their n bars, 50 where
// the latter is 0.
template <class Adj>
double resummedStochasticD(const CalcBars& b, const Adj& adj, int n, int m, int k)
{
    double sn = 0, sd = 0;
    for (int j = k; j <= k + m - 1; ++j) {
        double h = -1e300, l = 1e300;
        for (int t = j; t <= j + n - 1; ++t)
            h = std::max(h, adj(t, b.High(t))), l = std::min(l, adj(t, b.Low(t)));
        sn += adj(j, b.Close(j)) - l;
        sd += h - l;
    }
    return sd == 0 ? 50.0 : sn * 100.0 / sd;
}

void expectSame(std::span<const double> got, std::span<const double> want, int from, int to, double relTol,
                const char* what)
{
    SCOPED_TRACE(what);
    int bad = 0;
    for (int k = from; k <= to && bad < 5; ++k) {
        const double g = got[static_cast<size_t>(k)], w = want[static_cast<size_t>(k)];
        if (relTol == 0) {
            if (g != w)
                ++bad, ADD_FAILURE() << "bar " << k << ": " << g << " != " << w;
        } else if (std::fabs(g - w) > relTol * std::max(1.0, std::fabs(w))) {
            ++bad, ADD_FAILURE() << "bar " << k << ": " << g << " vs " << w;
        }
    }
}

struct Fixture {
    std::vector<TCalcBar> raw;
    CalcColumns columns;
    CalcBars bars;
    explicit Fixture(bool splits) : raw(walk(2000, splits))
    {
        bars = calcBars(raw);
        columns.build(bars);
        bars.columns = &columns;
    }
};

} // namespace

TEST(SlidingKernels, AveragesAndOscillatorsMatchRescannedWindows)
{
    for (bool splits : {false, true}) {
        SCOPED_TRACE(splits ? "with splits" : "without splits");
        const Fixture f(splits);
        const CalcBars& b = f.bars;
        const std::vector<int> splitAt = splitBars(b);
        // Whole numbers are summed exactly without a split; split-adjusted sums may move the last bits.
        const double tol = splits ? 1e-12 : 0;
        for (int n : {1, 9, 26, 200}) {
            SCOPED_TRACE(n);
            const int count = b.count - n - 1;
            for (int kind : {1, 2, 3, 4, 5}) {
                Series got = makeSeries(), want = makeSeries();
                ASSERT_EQ(PriceAverage(b, n, kind, count, true, got), count);
                for (int k = 1; k <= count; ++k) {
                    double s = 0;
                    for (int t = k; t <= k + n - 1; ++t)
                        s += onBasisOf(b, splitAt, k, t, PriceOfKind(b, t, kind));
                    want[k] = s / n;
                }
                expectSame(got, want, 1, count, tol, "PriceAverage");
                EXPECT_EQ(got[count + 1], EmptyValue);
            }
            Series got = makeSeries(), want = makeSeries();
            VolumeAverage(b, n, count, true, got);
            for (int k = 1; k <= count; ++k) {
                int64_t s = 0;
                for (int t = k; t <= k + n - 1; ++t)
                    s += b.Volume(t);
                want[k] = static_cast<double>(s) / n;
            }
            expectSame(got, want, 1, count, 0, "VolumeAverage");

            RsiSeries(b, n, count, true, got);
            for (int k = 1; k <= count; ++k) {
                int64_t up = 0, down = 0;
                for (int t = k; t <= k + n - 1; ++t) {
                    const int64_t d = int64_t(b.Close(t)) - b.Close(t + 1);
                    (d > 0 ? up : down) += d > 0 ? d : -d;
                }
                want[k] = up + down == 0 ? 50.0 : double(up) * 100.0 / double(up + down);
            }
            expectSame(got, want, 1, count, 0, "RsiSeries");

            BollingerSigma(b, n, count, got);
            for (int k = 1; k <= count; ++k) {
                double s = 0, q = 0;
                for (int t = k; t <= k + n - 1; ++t) {
                    const double c = onBasisOf(b, splitAt, 1, t, b.Close(t));
                    s += c, q += c * c;
                }
                want[k] = std::sqrt(std::max(0.0, (n * q - s * s) / (double(n) * n)));
            }
            // Sigma is a difference of large sums: compare it on the scale of the prices.
            for (int k = 1; k <= count; ++k)
                ASSERT_NEAR(got[k], want[k], splits ? 1e-4 : 0) << "BollingerSigma bar " << k;

            if (n >= 2) {
                VectorSlopeSeries(b, n, count, got);
                for (int k = 1; k <= count; ++k) {
                    double sy = 0, sxy = 0;
                    for (int t = k; t <= k + n - 1; ++t) {
                        const double y = onBasisOf(b, splitAt, 1, t, b.Close(t));
                        sy += y, sxy += (n + k - t) * y;
                    }
                    const double mx = (n + 1.0) / 2.0, den = n * (n + 1.0) * (2.0 * n + 1.0) / 6.0 - n * mx * mx;
                    want[k] = (sxy - n * mx * (sy / n)) / den;
                }
                for (int k = 1; k <= count; ++k)
                    ASSERT_NEAR(got[k], want[k], splits ? 1e-6 : 0) << "VectorSlopeSeries bar " << k;
            }
        }
    }
}

TEST(SlidingKernels, StochasticsAndMacdSignalMatchRescannedWindows)
{
    for (bool splits : {false, true}) {
        SCOPED_TRACE(splits ? "with splits" : "without splits");
        const Fixture f(splits);
        const CalcBars& b = f.bars;
        const std::vector<int> splitAt = splitBars(b);
        const int n = 14, m = 3, count = b.count - n - m;
        Series got = makeSeries(), want = makeSeries();
        ASSERT_EQ(StochasticD(b, n, m, count, got), count);
        const auto adj = [&](int t, double p) { return onBasisOf(b, splitAt, 1, t, p); };
        for (int k = 1; k <= count; ++k)
            want[k] = resummedStochasticD(b, adj, n, m, k);
        expectSame(got, want, 1, count, splits ? 1e-9 : 0, "StochasticD");

        Series macd = makeSeries(), signal = makeSeries();
        const MacdCounts c = MacdSeries(b, 12, 26, 9, macd, signal);
        ASSERT_GT(c.signalCount, 0);
        for (int j = 1; j <= c.signalCount; ++j) {
            double s = 0;
            for (int i = j; i <= j + 8; ++i)
                s += macd[i];
            want[j] = s / 9;
        }
        expectSame(signal, want, 1, c.signalCount, 1e-9, "MACD signal");
    }
}

// Older prices halved by a 2:1 split are still summed exactly: %D equals the re-added windows
// to the last bit for short and long sums, and %K the rescanned extremes.
TEST(SlidingKernels, StochasticsOverAHalvingSplitAreExact)
{
    Fixture f(false);
    f.raw[400].SplitFactor = 200000; // bar 401
    f.raw[1500].SplitFactor = 50000; // bar 1501: doubled again
    f.bars = calcBars(f.raw);
    f.columns.build(f.bars);
    f.bars.columns = &f.columns;
    const CalcBars& b = f.bars;
    const std::vector<int> splitAt = splitBars(b);
    const auto adj = [&](int t, double p) { return onBasisOf(b, splitAt, 1, t, p); };
    for (int n : {1, 14, 40}) {
        const auto window = [&](int j) {
            double h = -1e300, l = 1e300;
            for (int t = j; t <= j + n - 1; ++t)
                h = std::max(h, adj(t, b.High(t))), l = std::min(l, adj(t, b.Low(t)));
            return std::pair{h, l};
        };
        for (int m : {1, 3, 8, 12}) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", m " << m);
            const int count = b.count - n - m;
            Series got = makeSeries(), want = makeSeries();
            ASSERT_EQ(StochasticD(b, n, m, count, got), count);
            for (int k = 1; k <= count; ++k) {
                double sn = 0, sd = 0;
                for (int j = k; j <= k + m - 1; ++j) {
                    const auto [h, l] = window(j);
                    sn += adj(j, b.Close(j)) - l;
                    sd += h - l;
                }
                want[k] = sd == 0 ? 50.0 : sn * 100.0 / sd;
            }
            expectSame(got, want, 1, count, 0, "StochasticD");
            EXPECT_EQ(got[count + 1], EmptyValue);
        }
        Series got = makeSeries(), want = makeSeries();
        const int count = b.count - n;
        ASSERT_EQ(StochasticK(b, n, count, got, 0), count);
        for (int k = 1; k <= count; ++k) {
            const auto [h, l] = window(k);
            want[k] = h == l ? 50.0 : (adj(k, b.Close(k)) - l) * 100.0 / (h - l);
        }
        expectSame(got, want, 1, count, 0, "StochasticK");
        EXPECT_EQ(got[0], EmptyValue);
        EXPECT_EQ(got[count + 1], EmptyValue);
    }
}

// MACD runs its two averages and the signal in one loop; every value must be the double the
// separate routines give, also for spans shorter than the bars and periods given either way round.
TEST(SlidingKernels, MacdIsItsTwoAveragesAndTheirSignal)
{
    struct Case {
        int p1, p2, p3;
        size_t span; // elements of the output series
    };
    const Case cases[] = {{12, 26, 9, MaxChartBars + 1},
                          {26, 12, 9, MaxChartBars + 1},
                          {5, 5, 1, MaxChartBars + 1},
                          {12, 26, 9, 60},
                          {12, 26, 40, 60},
                          {3, 1990, 5, MaxChartBars + 1}};
    for (bool splits : {false, true}) {
        const Fixture f(splits);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.p1 << "/" << c.p2 << "/" << c.p3 << " span " << c.span);
            std::vector<double> macd(c.span, -7), signal(c.span, -7);
            const MacdCounts got = MacdSeries(f.bars, c.p1, c.p2, c.p3, macd, signal);
            const int total = std::min(f.bars.count, static_cast<int>(c.span) - 1);
            std::vector<double> shortEma(c.span), longEma(c.span), want(c.span, -7), wantSignal(c.span, -7);
            EmaSeries(f.bars, std::min(c.p1, c.p2), total, shortEma);
            const int w = EmaSeries(f.bars, std::max(c.p1, c.p2), total, longEma) - 1;
            ASSERT_EQ(got.count, std::max(w, 0));
            for (int i = w; i >= 1; --i)
                want[static_cast<size_t>(i)] = shortEma[static_cast<size_t>(i)] - longEma[static_cast<size_t>(i)];
            const int sc = std::max(0, SeriesAverage(want, c.p3, w - c.p3 + 1, wantSignal));
            EXPECT_EQ(got.signalCount, sc);
            expectSame(macd, want, 0, static_cast<int>(c.span) - 1, 0, "MACD");
            expectSame(signal, wantSignal, 0, static_cast<int>(c.span) - 1, 0, "signal");
        }
    }
}

TEST(SlidingKernels, PaneLinesMatchRescannedWindows)
{
    for (bool splits : {false, true}) {
        SCOPED_TRACE(splits ? "with splits" : "without splits");
        const Fixture f(splits);
        const CalcBars& b = f.bars;
        const std::vector<int> splitAt = splitBars(b);
        for (int n : {1, 10, 25}) {
            SCOPED_TRACE(n);
            const int count = b.count - 3 * n - 30;
            Series got = makeSeries(), want = makeSeries(), got2 = makeSeries(), want2 = makeSeries();

            // High-low band: exact, split or not.
            Series mid = makeSeries(), wantMid = makeSeries();
            ASSERT_EQ(HighLowBand(b, n, count, got, got2, mid), count - 1);
            for (int j = 1; j <= count - 1; ++j) {
                double fct = 1.0, h = -1e300, l = 1e300;
                for (int k = j + 1; k <= j + n; ++k) {
                    h = std::max(h, b.High(k) / fct);
                    l = std::min(l, b.Low(k) / fct);
                    if (b.SplitFactor(k) != NoSplit && b.SplitFactor(k) > 0)
                        fct *= b.SplitFactor(k) / 100000.0;
                }
                want[j] = h, want2[j] = l, wantMid[j] = (h + l) / 2;
            }
            expectSame(got, want, 1, count - 1, 0, "HighLowBand upper");
            expectSame(got2, want2, 1, count - 1, 0, "HighLowBand lower");
            expectSame(mid, wantMid, 1, count - 1, 0, "HighLowBand middle");

            // Reverse watch: exact, split or not.
            ASSERT_EQ(ReverseWatch(b, n, count, got, got2), count);
            for (int k = 1; k <= count; ++k) {
                double s = 0;
                int64_t v = 0;
                for (int t = k; t <= k + n - 1; ++t)
                    s += onBasisOf(b, splitAt, k, t, b.Close(t)), v += b.Volume(t);
                want[k] = static_cast<int32_t>(std::nearbyint(s / n));
                want2[k] = static_cast<double>(v / n);
            }
            expectSame(got, want, 1, count, 0, "ReverseWatch price");
            expectSame(got2, want2, 1, count, 0, "ReverseWatch volume");

            // Two-line deviation: exact before its smoothing.
            for (int e : {1, 5}) {
                ASSERT_EQ(TwoLineDeviation(b, std::max(1, n / 2), n + 5, e, count, got), count);
                const int s = std::max(1, n / 2), l = n + 5;
                std::vector<double> v(static_cast<size_t>(count + e));
                for (int j = 1; j < count + e; ++j) {
                    double ss = 0, sl = 0;
                    for (int k = j; k <= j + l - 1; ++k) {
                        sl += b.Close(k);
                        if (k <= j + s - 1)
                            ss += b.Close(k);
                    }
                    const double S = ss / s, L = sl / l;
                    v[static_cast<size_t>(j)] = (S == L || L == 0) ? 0.0 : (S - L) * 100 / L;
                }
                for (int j = 1; j <= count; ++j) {
                    double sum = 0;
                    for (int k = j; k <= j + e - 1; ++k)
                        sum += v[static_cast<size_t>(k)];
                    want[j] = e > 1 ? sum / e : v[static_cast<size_t>(j)];
                }
                expectSame(got, want, 1, count, e > 1 ? 1e-9 : 0, "TwoLineDeviation");
            }

            // O and R ratio lines and the Coppock curve: running sums.
            const int m = 5;
            ASSERT_EQ(RatioLines(b, n, m, count, got, got2), count);
            {
                std::vector<double> c(static_cast<size_t>(b.count) + 2);
                double fct = 1.0;
                const int span = count + m - 1 + n - 1;
                for (int k = span; k >= 1; --k) {
                    c[static_cast<size_t>(k)] = b.Close(k) * fct;
                    if (b.SplitFactor(k) != NoSplit && b.SplitFactor(k) > 0)
                        fct *= 100000.0 / b.SplitFactor(k);
                }
                std::vector<double> ru(static_cast<size_t>(count + m)), rd(ru.size());
                for (int j = 1; j < count + m; ++j) {
                    double h = c[j], l = c[j];
                    for (int k = j + 1; k <= j + n - 1; ++k)
                        h = std::max(h, c[k]), l = std::min(l, c[k]);
                    const double md = (h + l) / 2;
                    ru[j] = md == 0 ? 0 : 2 * (h - c[j]) / md * 100;
                    rd[j] = md == 0 ? 0 : 2 * (c[j] - l) / md * 100;
                }
                for (int j = 1; j <= count; ++j) {
                    double su = 0, sd = 0;
                    for (int k = j; k <= j + m - 1; ++k)
                        su += ru[k], sd += rd[k];
                    want[j] = su / m, want2[j] = sd / m;
                }
            }
            expectSame(got, want, 1, count, 1e-9, "RatioLines O");
            expectSame(got2, want2, 1, count, 1e-9, "RatioLines R");

            ASSERT_EQ(CoppockCurve(b, n, count, got), count);
            for (int k = 1; k <= count; ++k) {
                const auto midOf = [&](int t) {
                    return onBasisOf(b, splitAt, 1, t, (double(b.High(t)) + b.Low(t)) / 2);
                };
                double sum = 0;
                for (int v = 0; v <= n - 1; ++v) {
                    const double a = midOf(k + v), z = midOf(k + v + n);
                    sum += (n - v) * (a == 0 || z == 0 ? 0.0 : (a / z - 1) * 100);
                }
                want[k] = sum / (n * (n + 1) / 2.0);
            }
            expectSame(got, want, 1, count, 1e-9, "CoppockCurve");

            ASSERT_EQ(PricePsychology(b, n, count, got), count);
            for (int j = 1; j <= count; ++j) {
                double up = 0, down = 0;
                for (int k = j; k <= j + n - 1; ++k) {
                    const double c = b.Close(k), prev = b.Close(k + 1), ch = c - prev;
                    if (ch > 0)
                        up += ch / prev;
                    else if (ch < 0)
                        down += -ch / prev;
                }
                want[j] = up + down == 0 ? 50.0 : up / (up + down) * 100;
            }
            expectSame(got, want, 1, count, 1e-9, "PricePsychology");
        }
    }
}

// Volume-weighted average (each window on the basis of its newest bar) and volume deviation,
// also where close x volume passes 2^53 and where a window has no volume at all.
TEST(SlidingKernels, VolumeWeightedAndDeviationMatchRescannedWindows)
{
    struct Case {
        const char* name;
        bool splits;
        int64_t closeScale, volumeScale; // multiply the walk's prices and volumes
        bool quietStretch;               // bars 300..349 trade nothing
    };
    const Case cases[] = {{"plain", false, 1, 1, false},
                          {"splits", true, 1, 1, false},
                          {"no volume for a while", true, 1, 1, true},
                          {"products beyond 2^53", true, 20000, 50000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.splits);
        for (size_t i = 0; i < f.raw.size(); ++i) {
            TCalcBar& b = f.raw[i];
            for (int32_t* p : {&b.Open, &b.High, &b.Low, &b.Close})
                *p = static_cast<int32_t>(*p * c.closeScale);
            b.Volume = static_cast<int32_t>(std::min<int64_t>(b.Volume * c.volumeScale, INT32_MAX));
            if (c.quietStretch && i >= 300 && i < 350)
                b.Volume = 0;
        }
        f.columns.build(f.bars);
        const CalcBars& b = f.bars;
        const std::vector<int> splitAt = splitBars(b);
        // Exact sums without a split; re-based and slid sums may move the last bits.
        const double tol = c.splits ? 1e-12 : 0;
        // Counts of every remainder by 4 and below 4: the windows slide in four chains.
        for (auto [n, count] : {std::pair{1, 1998}, {9, 1990}, {25, 1972}, {26, 1973}, {200, 1799}, {9, 13}, {26, 3}}) {
            SCOPED_TRACE(testing::Message() << n << " " << count);
            Series got = makeSeries(), want = makeSeries();
            ASSERT_EQ(VwmaSeries(b, n, count, true, got), count);
            for (int k = 1; k <= count; ++k) {
                double pv = 0, v = 0;
                for (int t = k; t <= k + n - 1; ++t)
                    pv += onBasisOf(b, splitAt, k, t, b.Close(t)) * b.Volume(t), v += b.Volume(t);
                want[k] = v == 0 ? b.Close(k) : pv / v;
            }
            expectSame(got, want, 1, count, c.closeScale > 1 ? 1e-12 : tol, "VwmaSeries");
            EXPECT_EQ(got[count + 1], EmptyValue);

            ASSERT_EQ(VolumeDeviation(b, n, count, true, got), count);
            for (int k = 1; k <= count; ++k) {
                double s = 0;
                for (int t = k; t <= k + n - 1; ++t)
                    s += b.Volume(t);
                const double average = s / n;
                want[k] = average == 0 ? 0.0 : (b.Volume(k) - average) * 100.0 / average;
            }
            expectSame(got, want, 1, count, 1e-12, "VolumeDeviation");
        }
    }
}

TEST(SlidingKernels, ColumnsOfTheEngineOrMadeOnTheSpotGiveTheSameValues)
{
    const Fixture f(true);
    CalcBars plain = f.bars;
    plain.columns = nullptr;
    Series a = makeSeries(), b = makeSeries();
    StochasticK(f.bars, 14, 1500, a, 0);
    StochasticK(plain, 14, 1500, b, 0);
    expectSame(a, b, 1, 1500, 0, "StochasticK");
    for (bool modified : {false, true}) {
        DmiSeries da, db;
        DirectionalMovement(f.bars, 14, 9, 3, modified, MaxChartBars, da);
        DirectionalMovement(plain, 14, 9, 3, modified, MaxChartBars, db);
        expectSame(da.plusDi, db.plusDi, 0, f.bars.count, 0, "+DI");
        expectSame(da.minusDi, db.minusDi, 0, f.bars.count, 0, "-DI");
        expectSame(da.adx, db.adx, 0, f.bars.count, 0, "ADX");
        expectSame(da.adxr, db.adxr, 0, f.bars.count, 0, "ADXR");
    }
    SarSeries sa, sb;
    ParabolicSar(f.bars, 20, 20, sa);
    ParabolicSar(plain, 20, 20, sb);
    expectSame(sa.sar, sb.sar, 0, f.bars.count, 0, "SAR");
    // A shorter view of the same bars may use the longer columns.
    CalcBars shorter = f.bars;
    shorter.count = 600;
    PriceAverage(shorter, 25, 4, 576, true, a);
    plain.count = 600;
    PriceAverage(plain, 25, 4, 576, true, b);
    expectSame(a, b, 1, 576, 0, "PriceAverage on a shorter view");
    EXPECT_EQ(a[577], EmptyValue);
}

// The slides run in chains over quarters of the bars with the newest few bars finishing the
// newest chain: every count gives what plain rescans give, the signs of zero included, and
// nothing past the count is written. Closes and volumes around zero make means of -0.25 and
// halves that round to even.
TEST(SlidingKernels, ChainedSlidesAtEveryCount)
{
    for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 13, 30}) {
        for (int n : {2, 4}) {
            SCOPED_TRACE(testing::Message() << "count " << count << ", n " << n);
            std::vector<TCalcBar> raw(static_cast<size_t>(count + 2 * n + 2));
            for (size_t i = 0; i < raw.size(); ++i) {
                raw[i].Close = static_cast<int32_t>((i * 5 + i / 3) % 7) - 3;
                raw[i].High = raw[i].Close + 1;
                raw[i].Low = raw[i].Close - static_cast<int32_t>(i % 2);
                raw[i].Volume = static_cast<int32_t>((i * 3) % 7) - 3;
            }
            const CalcBars b = calcBars(raw);
            Series got = makeSeries(), got2 = makeSeries();
            const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };

            ASSERT_EQ(ReverseWatch(b, n, count, got, got2), count);
            for (int k = 1; k <= count; ++k) {
                int64_t s = 0, v = 0;
                for (int t = k; t <= k + n - 1; ++t)
                    s += b.Close(t), v += b.Volume(t);
                const double price = static_cast<int32_t>(std::nearbyint(double(s) / n));
                ASSERT_EQ(bits(got[k]), bits(price)) << "ReverseWatch price bar " << k << ": " << got[k];
                ASSERT_EQ(bits(got2[k]), bits(static_cast<double>(v / n))) << "ReverseWatch volume bar " << k;
            }
            EXPECT_EQ(got[count + 1], EmptyValue);
            EXPECT_EQ(got2[count + 1], EmptyValue);

            // Exact without smoothing; its 3-bar mean is a running sum.
            for (int e : {1, 3}) {
                got = makeSeries();
                ASSERT_EQ(TwoLineDeviation(b, 1, n, e, count, got), count);
                Series dev = makeSeries(), want = makeSeries();
                for (int k = 1; k <= count + e - 1; ++k) {
                    double sl = 0;
                    for (int t = k; t <= k + n - 1; ++t)
                        sl += b.Close(t);
                    const double S = b.Close(k), L = sl / n;
                    dev[k] = (S == L || L == 0) ? 0.0 : (S - L) * 100 / L;
                }
                for (int k = 1; k <= count; ++k) {
                    double sum = 0;
                    for (int t = k; t <= k + e - 1; ++t)
                        sum += dev[t];
                    want[k] = e > 1 ? sum / e : dev[k];
                }
                expectSame(got, want, 1, count, e > 1 ? 1e-12 : 0, "TwoLineDeviation");
                EXPECT_EQ(got[count + 1], EmptyValue);
            }

            got = makeSeries();
            ASSERT_EQ(VectorSlopeSeries(b, n, count, got), count);
            for (int k = 1; k <= count; ++k) {
                double sy = 0, sxy = 0;
                for (int t = k; t <= k + n - 1; ++t)
                    sy += b.Close(t), sxy += (n + k - t) * double(b.Close(t));
                const double mx = (n + 1.0) / 2.0, den = n * (n + 1.0) * (2.0 * n + 1.0) / 6.0 - n * mx * mx;
                ASSERT_EQ(got[k], (sxy - n * mx * (sy / n)) / den) << "VectorSlopeSeries bar " << k;
            }
            EXPECT_EQ(got[count + 1], EmptyValue);

            got = makeSeries();
            ASSERT_EQ(CoppockCurve(b, n, count, got), count);
            Series want = makeSeries();
            for (int k = 1; k <= count; ++k) {
                const auto midOf = [&](int t) { return (double(b.High(t)) + b.Low(t)) / 2; };
                double sum = 0;
                for (int v = 0; v <= n - 1; ++v) {
                    const double a = midOf(k + v), z = midOf(k + v + n);
                    sum += (n - v) * (a == 0 || z == 0 ? 0.0 : (a / z - 1) * 100);
                }
                want[k] = sum / (n * (n + 1) / 2.0);
            }
            expectSame(got, want, 1, count, 1e-12, "CoppockCurve");
            EXPECT_EQ(got[count + 1], EmptyValue);
        }
    }
}

namespace {

QV_FUSED_BEGIN
QV_FUSED_BUILD double fusedQuotient(double a, double d) { return kernels::FusedDivide(d)(a); }
QV_FUSED_BUILD double wholeQuotient(double a, double d) { return kernels::WholeDivide(d)(a); }
QV_FUSED_BUILD double fusedMulAdd(double a, double b, double c) { return std::fma(a, b, c); }
QV_FUSED_END

} // namespace

// Division without the divider is the division, bit for bit: the divisors of averages, of
// deviations and of regression slopes (n, n x n and n (n^2 - 1) / 12) over whole numbers of
// every size, halves and arbitrary doubles.
TEST(SlidingKernels, FusedDivisionIsTheDivision)
{
    if (!kernels::fusedArithmetic())
        GTEST_SKIP() << "the processor has no fused multiply-add";
    std::vector<double> divisors;
    for (int n = 1; n <= 64; ++n) {
        divisors.insert(divisors.end(), {double(n), double(n) * n});
        if (n >= 2) // the regression slope's n (n^2 - 1) / 12, formed as the routine forms it
            divisors.push_back(n * (n + 1.0) * (2.0 * n + 1.0) / 6.0 - n * ((n + 1.0) / 2.0) * ((n + 1.0) / 2.0));
    }
    divisors.insert(divisors.end(), {1000.0, 28800.0, 28800.0 * 28800.0});
    Xorshift next{0x9E3779B97F4A7C15ULL};
    int bad = 0;
    for (const double d : divisors) {
        std::vector<double> as = {0.0, 1.0, d, d - 1, d + 1, 0x1p52 - 1, 0x1p53 - 1, -7.0, 0.5};
        for (int i = 0; i < 2000; ++i) {
            const uint64_t r = next();
            as.push_back(static_cast<double>(static_cast<int64_t>(r >> (11 + r % 40)))); // whole, up to 2^53
            as.push_back(static_cast<double>(static_cast<int64_t>(r >> 20)) / 2);        // halves
            as.push_back(std::bit_cast<double>((r & ((1ULL << 52) - 1)) | ((1023ULL + r % 120 - 60) << 52)));
        }
        for (const double a : as)
            if (std::bit_cast<uint64_t>(fusedQuotient(a, d)) != std::bit_cast<uint64_t>(a / d) && ++bad <= 5)
                ADD_FAILURE() << a << " / " << d << ": " << fusedQuotient(a, d) << " != " << a / d;
    }
}

// The two-step division of whole numbers (below 2^64, or with quotients below 2^53) and halves
// below 2^53 (other than -0) by whole divisors is the division, bit for bit: every divisor up to
// 300, their squares and large ones, over numbers of every size and over those whose quotient
// lies next to a midway point between two doubles (within a half over the divisor of it), where
// a reciprocal rounded once would go astray.
TEST(SlidingKernels, WholeDivisionIsTheDivision)
{
    if (!kernels::fusedArithmetic())
        GTEST_SKIP() << "the processor has no fused multiply-add";
    std::vector<double> divisors;
    for (int n = 1; n <= 300; ++n)
        divisors.insert(divisors.end(), {double(n), double(n) * n});
    divisors.insert(divisors.end(), {28800.0, 28800.0 * 28800.0, 999999937.0, 0x1p30 - 1});
    Xorshift next{0x2545F4914F6CDD1DULL};
    int bad = 0;
    for (const double d : divisors) {
        std::vector<double> as = {0.0, 1.0, 0.5, d, d - 1, d + 1, d / 2, 0x1p52 - 1, 0x1p53 - 1, 0x1p52 - 0.5};
        for (int i = 0; i < 300; ++i) {
            const uint64_t r = next();
            as.push_back(static_cast<double>(r >> (11 + r % 50))); // whole, up to 2^53
            as.push_back(static_cast<double>(r | 1ULL << 63));     // whole, 2^63 to 2^64
            if (d >= 0x1p17)                                       // whole, 2^66 to 2^67, the quotient below 2^53
                as.push_back(std::ldexp(static_cast<double>(r | 1ULL << 63), 3));
            as.push_back(static_cast<double>(r >> (12 + r % 50)) + 0.5); // halves
            // Around d times a midway point q + ulp(q) / 2 of a quotient q below 2^53 / d.
            const double q = std::ldexp(1.0 + static_cast<double>(next() >> 12) * 0x1p-52,
                                        static_cast<int>(r % static_cast<uint64_t>(std::max(1.0, 53 - std::log2(d)))));
            const long double mid = static_cast<long double>(q) + (std::nextafter(q, 1e300) - q) / 2.0L;
            const double center = static_cast<double>(std::roundl(2.0L * mid * d)) / 2;
            for (const double off : {-1.0, -0.5, 0.0, 0.5, 1.0})
                if (center + off < 0x1p53 && center + off >= 0)
                    as.push_back(center + off);
        }
        for (const double a : as)
            for (const double v : {a, -a})
                if (v != 0 || !std::signbit(v)) // not -0, which no sum of numbers other than -0 gives
                    if (std::bit_cast<uint64_t>(wholeQuotient(v, d)) != std::bit_cast<uint64_t>(v / d) && ++bad <= 5)
                        ADD_FAILURE() << std::setprecision(17) << v << " / " << d << ": " << wholeQuotient(v, d)
                                      << " != " << v / d;
    }
}

// The builds for processors with fused multiply-add (window sums four bars a step, divisions
// without the divider, the averages' fma in one instruction) against the plain builds, bit for
// bit, at every count from 1 to 47 (each remainder of the four-bar steps, of the stretches
// between splits and of the blocks of four steps in chains of 8 to 11 bars): values around
// zero, and large ones with splits inside and at the ends of the windows. Nothing is written
// past the count.
// Under the sanitizers the routines run about a hundred times slower: there the counts up to 12
// (below and past the four-chain split, every remainder of four) and a few longer ones, not every
// count.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kEveryCount = false;
#else
constexpr bool kEveryCount = true;
#endif

TEST(SlidingKernels, FusedBuildsGiveThePlainDoubles)
{
    if (!kernels::setFusedArithmetic(true))
        GTEST_SKIP() << "the processor has no fused multiply-add";
    struct Case {
        const char* name;
        int32_t scale;
        int32_t factor9, factor; // the split factors of bar 9 and of bars 3 and 10; 0 for none
    };
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    // Allocated once and refilled: a new series each call (230 KB, beyond the sanitizer
    // allocator's small sizes, so a fresh mapping every time) was most of the case's time there.
    Series fused = makeSeries(), fused2 = makeSeries(), plain = makeSeries(), plain2 = makeSeries(), mid = makeSeries();
    for (const Case& c : {Case{"around zero", 1, 0, 0}, Case{"large, with splits", 10000019, 50000, 300000},
                          Case{"large, with splits by powers of two", 10000019, 50000, 400000}}) {
        for (int count = 1; count <= 47; ++count) {
            if (!kEveryCount && count > 12 && (count < 15 || count > 18) && count < 45)
                continue;
            for (int n : {1, 2, 4, 7}) {
                SCOPED_TRACE(testing::Message() << c.name << ", count " << count << ", n " << n);
                std::vector<TCalcBar> raw(static_cast<size_t>(count + n + 3));
                for (size_t i = 0; i < raw.size(); ++i) {
                    raw[i].Close = (static_cast<int32_t>((i * 5 + i / 3) % 7) - 3) * c.scale;
                    raw[i].High = raw[i].Close + static_cast<int32_t>(i % 3);
                    raw[i].Low = raw[i].Close - static_cast<int32_t>(i % 2);
                    raw[i].Volume = static_cast<int32_t>((i * 3 + i / 2) % 5) * c.scale;
                    if (c.factor != 0 && (i == 3 || i == 9 || i == 10))
                        raw[i].SplitFactor = i == 9 ? c.factor9 : c.factor;
                }
                CalcBars b = calcBars(raw);
                CalcColumns columns;
                columns.build(b);
                b.columns = &columns;
                const std::function<int(Series&, Series&)> routines[] = {
                    [&](Series& o, Series&) { return PriceAverage(b, n, 4, count, false, o); },
                    [&](Series& o, Series&) { return PriceAverage(b, n, 5, count, false, o); },
                    [&](Series& o, Series&) { return BollingerSigma(b, n, count, o); },
                    [&](Series& o, Series&) { return VolumeAverage(b, n, count, false, o); },
                    [&](Series& o, Series&) { return EmaSeries(b, n, count + n - 1, o); },
                    [&](Series& o, Series& o2) {
                        const MacdCounts m = MacdSeries(b, n, n + 2, 2, o, o2);
                        return m.count * 100 + m.signalCount;
                    },
                    [&](Series& o, Series& o2) { return ReverseWatch(b, n, count, o, o2); },
                    [&](Series& o, Series&) { return VwmaSeries(b, n, count, false, o); },
                    [&](Series& o, Series&) { return VolumeDeviation(b, n, count, false, o); },
                    [&](Series& o, Series&) { return StochasticK(b, n, count, o, 0); },
                    [&](Series& o, Series&) { return StochasticK(b, n, count, o, 1); },
                    [&](Series& o, Series&) { return StochasticD(b, n, 1, count, o); },
                    [&](Series& o, Series&) { return StochasticD(b, n, 3, count, o); },
                    [&](Series& o, Series&) { return MidpointSeries(b, n, count, o); },
                    [&](Series& o, Series& o2) {
                        refill(mid);
                        return HighLowBand(b, n, count, o, o2, mid);
                    },
                    [&](Series& o, Series& o2) { return RatioLines(b, n, 2, count, o, o2); },
                    [&](Series& o, Series&) { return CoppockCurve(b, n, count, o); },
                    [&](Series& o, Series&) { return VectorSlopeSeries(b, n, count, o); },
                    [&](Series& o, Series&) { return RsiSeries(b, n, count, false, o); },
                    [&](Series& o, Series&) { return VolumeRsiSeries(b, n, count, false, o); },
                    [&](Series& o, Series& o2) {
                        CandleSeries candles;
                        const int m = HeikinAshi(b, count, candles);
                        o = candles.open, o2 = candles.low;
                        return m;
                    },
                    // From the oldest bar on, right after a routine that leaves its own numbers in
                    // the work buffers.
                    [&](Series& o, Series&) { return WindowedObv(b, 0, count + n + 3, o); },
                    [&](Series& o, Series&) { return TwoLineDeviation(b, n, n + 3, 1, count, o); },
                    [&](Series& o, Series&) { return TwoLineDeviation(b, n, n + 3, 2, count, o); },
                    [&](Series& o, Series&) { return MomentumOfAverage(b, n, 2, count, o); },
                    [&](Series& o, Series&) { return WindowedObv(b, 0, count, o); },
                    [&](Series& o, Series&) { return WindowedObv(b, n, count, o); },
                    [&](Series& o, Series&) { return WindowedObv(b, n + 4, count, o); }, // back to the oldest bar
                    [&](Series& o, Series& o2) {
                        DmiSeries d;
                        const bool drawn = DirectionalMovement(b, n, 3, 1, false, count, d);
                        o = d.plusDi, o2 = d.minusDi;
                        return drawn ? d.diCount * 100 + d.adxCount : -1;
                    },
                    [&](Series& o, Series& o2) {
                        DmiSeries d;
                        const bool drawn = DirectionalMovement(b, 2, n, 2, false, count, d);
                        o = d.adx, o2 = d.adxr;
                        return drawn ? d.adxCount * 100 + d.adxrCount : -1;
                    }};
                for (size_t r = 0; r < std::size(routines); ++r) {
                    for (Series* s : {&fused, &fused2, &plain, &plain2})
                        refill(*s);
                    kernels::setFusedArithmetic(true);
                    const int got = routines[r](fused, fused2);
                    kernels::setFusedArithmetic(false);
                    ASSERT_EQ(routines[r](plain, plain2), got) << "routine " << r;
                    for (int k = 0; k <= count + 1; ++k) {
                        ASSERT_EQ(bits(fused[k]), bits(plain[k]))
                            << "routine " << r << " bar " << k << ": " << fused[k];
                        ASSERT_EQ(bits(fused2[k]), bits(plain2[k])) << "routine " << r << " bar " << k;
                    }
                }
            }
        }
    }
    kernels::setFusedArithmetic(true);
}

namespace {

// The fused build of routine gives the plain build's count and doubles, elements 0..count + 1.
void expectFusedIsPlain(const std::function<int(Series&)>& routine, int count)
{
    Series fused = makeSeries(), plain = makeSeries();
    kernels::setFusedArithmetic(true);
    const int got = routine(fused);
    kernels::setFusedArithmetic(false);
    ASSERT_EQ(routine(plain), got);
    for (int k = 0; k <= count + 1; ++k)
        ASSERT_EQ(std::bit_cast<uint64_t>(fused[k]), std::bit_cast<uint64_t>(plain[k]))
            << "bar " << k << ": " << fused[k] << " != " << plain[k];
}

} // namespace

// Long windows over long chains, and splits on every bar, each by the largest or the smallest
// factor a file can hold: the divisor of the older prices leaves the doubles, above or below.
// The fused builds still give the plain doubles, whatever those are.
TEST(SlidingKernels, FusedBuildsGiveThePlainDoublesPastAnyDivisor)
{
    if (!kernels::setFusedArithmetic(true))
        GTEST_SKIP() << "the processor has no fused multiply-add";
    for (const int32_t factor : {NoSplit, 2147483647, 1}) {
        std::vector<TCalcBar> raw = walk(300, false);
        for (size_t i = 1; i < raw.size(); ++i)
            raw[i].SplitFactor = factor;
        CalcBars b = calcBars(raw);
        CalcColumns columns;
        columns.build(b);
        b.columns = &columns;
        for (const int count : {40, 45, 200})
            for (const int n : {1, 10, 13}) {
                const std::function<int(Series&)> routines[] = {
                    [&](Series& o) { return CoppockCurve(b, n, count, o); },
                    [&](Series& o) { return TwoLineDeviation(b, n, n + 5, 1, count, o); },
                    [&](Series& o) { return MomentumOfAverage(b, n, 10, count, o); },
                    [&](Series& o) { return WindowedObv(b, 0, count, o); },
                    [&](Series& o) { return VolumeDeviation(b, n, count, false, o); },
                    [&](Series& o) { return WindowedObv(b, n, count, o); },
                    [&](Series& o) { return VectorSlopeSeries(b, n, count, o); },
                    [&](Series& o) { return PriceAverage(b, n, 4, count, false, o); },
                    [&](Series& o) { return PriceAverage(b, n, 5, count, false, o); },
                    [&](Series& o) { return VolumeAverage(b, n, count, false, o); },
                    [&](Series& o) { return BollingerSigma(b, n, count, o); },
                };
                for (size_t r = 0; r < std::size(routines); ++r) {
                    SCOPED_TRACE(testing::Message()
                                 << "factor " << factor << ", count " << count << ", n " << n << ", routine " << r);
                    ASSERT_NO_FATAL_FAILURE(expectFusedIsPlain(routines[r], count));
                }
            }
    }
    kernels::setFusedArithmetic(true);
}

// Windows nearly as long as the longest series, over closes of 400,000 to 500,000 with a split:
// the sums behind the deviations pass 2^64 while their quotients stay below 2^53. The fused
// builds give the plain doubles.
TEST(SlidingKernels, FusedBuildsGiveThePlainDoublesOverWindowsOfTheWholeSeries)
{
    if (!kernels::setFusedArithmetic(true))
        GTEST_SKIP() << "the processor has no fused multiply-add";
    std::vector<TCalcBar> raw(MaxChartBars);
    for (size_t i = 0; i < raw.size(); ++i) {
        const int32_t close = 400000 + static_cast<int32_t>(i * 7919 % 100000);
        raw[i].Open = raw[i].Close = close;
        raw[i].High = close + static_cast<int32_t>(i % 7);
        raw[i].Low = close - static_cast<int32_t>(i % 5);
        raw[i].Volume = 1000 + static_cast<int32_t>(i % 13);
    }
    raw[14000].SplitFactor = 200000;
    CalcBars b = calcBars(raw);
    CalcColumns columns;
    columns.build(b);
    b.columns = &columns;
    for (const int m : {20000, 28000}) {
        const int count = MaxChartBars - m + 1;
        const std::function<int(Series&)> routines[] = {
            [&](Series& o) { return BollingerSigma(b, m, count, o); },
            [&](Series& o) { return PriceAverage(b, m, 4, count, false, o); },
            [&](Series& o) { return VectorSlopeSeries(b, m, count, o); },
        };
        for (size_t r = 0; r < std::size(routines); ++r) {
            SCOPED_TRACE(testing::Message() << "window " << m << ", routine " << r);
            ASSERT_NO_FATAL_FAILURE(expectFusedIsPlain(routines[r], count));
        }
    }
    kernels::setFusedArithmetic(true);
}

// The plain builds' fused multiply-add is the processor's, bit for bit: products and sums of
// every size, heavy cancellation, and sums whose exact value lies on or next to a tie.
TEST(SlidingKernels, ExactFmaIsTheFusedInstruction)
{
    if (!kernels::fusedArithmetic())
        GTEST_SKIP() << "the processor has no fused multiply-add";
    Xorshift next{0x2545F4914F6CDD1DULL};
    const auto any = [&](int lo, int hi) { // a random double with exponent lo..hi - 1 and either sign
        const uint64_t r = next();
        const uint64_t e = static_cast<uint64_t>(1023 + lo + static_cast<int>(r % static_cast<uint64_t>(hi - lo)));
        return std::bit_cast<double>((next() & ((1ULL << 52) - 1)) | (e << 52) | ((r >> 40 & 1) << 63));
    };
    std::vector<std::array<double, 3>> cases;
    // (2^27 + x)(2^26 + y) with x y odd is odd above 2^53, where the doubles are 2 apart: a tie,
    // moved off it or onto an even number by c.
    for (int x = -41; x <= 41; x += 2)
        for (int y = -41; y <= 41; y += 2)
            for (double c : {0.0, 0x1p-30, -0x1p-30, 1.0, -3.0})
                cases.push_back({0x1p27 + x, 0x1p26 + y, c});
    // c plus a product of half c's last digit times 1 + d, with d below 2^-52 and known only to
    // the product's low part: a tie in c's digits unless d says which way.
    for (int i = 0; i < 20000; ++i) {
        const double x = any(0, 1), c = std::ldexp(1 + static_cast<double>(next() % 8) * 0x1p-52, i % 41 - 20);
        cases.push_back({std::ldexp(x, i % 41 - 20 - 53), 1 / x, i % 3 == 0 ? -c : c});
    }
    for (int i = 0; i < 200000; ++i) {
        const double a = any(-30, 30), b = any(-30, 30);
        cases.push_back({a, b, any(-60, 60)});
        cases.push_back({a, b, -(a * b) * (1 + any(-60, -45))});   // cancellation
        cases.push_back({any(-3, 0), any(-20, 20), any(-20, 20)}); // an average's step
    }
    int bad = 0;
    for (const auto& [a, b, c] : cases)
        if (std::bit_cast<uint64_t>(kernels::exactFma(a, b, c)) != std::bit_cast<uint64_t>(fusedMulAdd(a, b, c)) &&
            ++bad <= 5)
            ADD_FAILURE() << std::hexfloat << a << " * " << b << " + " << c << ": " << kernels::exactFma(a, b, c)
                          << " != " << fusedMulAdd(a, b, c);
}

namespace {

// Bars from stretches, oldest first: moving ones walk by up to `step` a bar, flat ones repeat
// the last close as open, high, low and close. A stretch marked split opens with a 1:3 split
// (its prices a third of the older ones, whose adjusted prices become fractions). Bar 1 is
// the newest.
struct Stretch {
    int bars;
    bool moving;
    bool split = false;
};
std::vector<TCalcBar> stretches(std::initializer_list<Stretch> parts, int32_t start, int step, int32_t scale)
{
    std::vector<TCalcBar> v;
    Xorshift random{2463534242ULL};
    const auto upTo = [&random](int most) { return static_cast<int32_t>(random() % static_cast<uint64_t>(most + 1)); };
    int32_t close = start;
    for (const Stretch& s : parts)
        for (int i = 0; i < s.bars; ++i) {
            TCalcBar b;
            b.Key = static_cast<int32_t>(v.size()) + 1;
            b.Volume = 1000 + upTo(5000);
            if (s.split && i == 0) {
                close /= 3;
                b.SplitFactor = 300000;
            }
            b.Open = close;
            if (s.moving) {
                close = std::max(step + 1, close + upTo(2 * step) - step);
                b.High = std::max(b.Open, close) + upTo(step);
                b.Low = std::max(1, std::min(b.Open, close) - upTo(step));
            } else {
                b.Open = b.High = b.Low = close;
            }
            b.Close = close;
            v.push_back(b);
        }
    std::reverse(v.begin(), v.end());
    for (TCalcBar& b : v)
        for (int32_t* p : {&b.Open, &b.High, &b.Low, &b.Close})
            *p *= scale;
    return v;
}

} // namespace

// Running sums of fractions (moves as ratios of closes, prices adjusted by a 1:3 split, squares
// beyond exact sums) slid over a long moving stretch into a flat one: a window without any move
// gives its value exactly (50, or a deviation of 0), every other window the re-summed one
// within the rounding.
TEST(SlidingKernels, FlatWindowsAfterMovingOnesGiveTheirValueExactly)
{
    struct Bars {
        const char* name;
        std::vector<TCalcBar> raw;
    };
    const Bars series[] = {
        {"day", stretches({{900, true}, {80, false}, {60, true}, {40, false}, {20, true}}, 3000, 40, 1)},
        {"one-minute", stretches({{1200, true}, {300, false}, {100, true}, {200, false}}, 2000, 2, 1)},
        {"1:3 split", stretches({{600, true}, {60, false}, {300, true, true}, {80, false}, {30, true}}, 900, 150, 1)},
        {"prices beyond exact squares",
         stretches({{600, true}, {60, false}, {300, true, true}, {80, false}, {30, true}}, 900, 150, 100000)},
    };
    struct Kernel {
        const char* name;
        int reach;                                        // window k reads bars k..k + reach
        bool closesOnly;                                  // and of them only the closes
        double flat;                                      // the value of a window without a move
        std::function<int(const CalcBars&, Series&)> run; // returns the count of values
        std::function<double(const CalcBars&, const std::function<double(int, double)>&, int)> resummed;
    };
    const auto stochastic = [](int n, int m) {
        return [n, m](const CalcBars& b, const std::function<double(int, double)>& adj, int k) {
            return resummedStochasticD(b, adj, n, m, k);
        };
    };
    const Kernel kernels[] = {
        {"PricePsychology 12", 12, true, 50.0,
         [](const CalcBars& b, Series& o) { return PricePsychology(b, 12, b.count - 13, o); },
         [](const CalcBars& b, const std::function<double(int, double)>&, int j) {
             double up = 0, down = 0;
             for (int k = j; k <= j + 11; ++k) {
                 const double c = b.Close(k), prev = b.Close(k + 1), ch = c == 0 || prev == 0 ? 0.0 : c - prev;
                 if (ch > 0)
                     up += ch / prev;
                 else if (ch < 0)
                     down += -ch / prev;
             }
             return up + down == 0 ? 50.0 : up / (up + down) * 100;
         }},
        {"StochasticD 9 3", 10, false, 50.0,
         [](const CalcBars& b, Series& o) { return StochasticD(b, 9, 3, b.count - 12, o); }, stochastic(9, 3)},
        {"StochasticD 9 12", 19, false, 50.0,
         [](const CalcBars& b, Series& o) { return StochasticD(b, 9, 12, b.count - 21, o); }, stochastic(9, 12)},
        {"BollingerSigma 25", 24, true, 0.0,
         [](const CalcBars& b, Series& o) { return BollingerSigma(b, 25, b.count - 25, o); },
         [](const CalcBars& b, const std::function<double(int, double)>& adj, int k) {
             double s = 0, q = 0;
             for (int t = k; t <= k + 24; ++t) {
                 const double c = adj(t, b.Close(t));
                 s += c, q += c * c;
             }
             return std::sqrt(std::max(0.0, (25 * q - s * s) / 625.0));
         }},
    };
    for (const Bars& s : series) {
        const CalcBars b = calcBars(s.raw);
        const std::vector<int> splitAt = splitBars(b);
        const std::function<double(int, double)> adj = [&](int t, double p) { return onBasisOf(b, splitAt, 1, t, p); };
        double scale = 0;
        for (int t = 1; t <= b.count; ++t)
            scale = std::max(scale, double(b.High(t)));
        for (const Kernel& k : kernels) {
            SCOPED_TRACE(testing::Message() << s.name << ", " << k.name);
            Series got = makeSeries();
            const int count = k.run(b, got);
            ASSERT_GT(count, 0);
            int flat = 0, bad = 0;
            for (int j = 1; j <= count && bad < 5; ++j) {
                bool still = true; // no move inside the bars the window reads
                for (int t = j; t <= j + k.reach && still; ++t)
                    for (double p : {b.Open(t), b.High(t), b.Low(t), b.Close(t)})
                        still = still && (k.closesOnly ? b.Close(t) : p) == b.Close(j) &&
                                adj(t, b.Close(t)) == adj(j, b.Close(j));
                if (still) {
                    ++flat;
                    if (!(got[j] == k.flat && !std::signbit(got[j])))
                        ++bad, ADD_FAILURE() << "flat window " << j << ": " << got[j] << " != " << k.flat;
                    continue;
                }
                const double want = k.resummed(b, adj, j);
                const double tol = k.flat == 0.0 ? 1e-9 * scale : 1e-9 * std::max(1.0, std::fabs(want));
                if (std::fabs(got[j] - want) > tol)
                    ++bad, ADD_FAILURE() << "window " << j << ": " << got[j] << " vs re-summed " << want;
            }
            EXPECT_GT(flat, 0) << "the series has flat windows";
        }
    }
}
