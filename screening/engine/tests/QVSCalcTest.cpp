// The indicator kernels against references written here straight from their formulas (every bar
// of a seeded series, so both not-computable edges are covered), and the hand-checked cases of
// the kernels without a simple closed form.
#include "screening/engine/QVSCalc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace qv;
using namespace qv::scr;

namespace {

constexpr double NC = kNotComputable;
constexpr double OV = kOverflow;

struct Bar {
    int32_t o, h, l, c;
    double v;
};

// Bars newest first.
TStockSeries seriesOf(const std::vector<Bar>& bars, int decimals = 0, int shown = 0)
{
    TStockSeries s;
    s.Count = int(bars.size());
    s.Decimals = uint8_t(decimals);
    s.ShownDecimals = uint8_t(shown);
    s.Divisor = uint32_t(std::pow(10, decimals));
    for (size_t k = 0; k < bars.size(); ++k) {
        s.Bars[k] = {int32_t(20240101 + k), bars[k].o, bars[k].h, bars[k].l, bars[k].c, bars[k].v};
        s.Raw[k] = s.Bars[k];
    }
    s.PrepareKernelBars();
    return s;
}

std::vector<Bar> closesOf(const std::vector<int32_t>& closes)
{
    std::vector<Bar> out;
    for (int32_t c : closes)
        out.push_back({c, c, c, c, 100});
    return out;
}

std::vector<Bar> randomBars(int n, unsigned seed)
{
    std::mt19937 g(seed);
    std::vector<Bar> out(static_cast<size_t>(n));
    int32_t c = 15000;
    for (int k = n - 1; k >= 0; --k) { // oldest first
        const int32_t o = c + int32_t(g() % 201) - 100;
        c = std::max<int32_t>(100, o + int32_t(g() % 301) - 150);
        const int32_t h = std::max(o, c) + int32_t(g() % 60);
        const int32_t l = std::min(o, c) - int32_t(g() % 60);
        out[size_t(k)] = {o, h, l, c, double(1000 * (g() % 500))};
        if (g() % 17 == 0 && k + 1 < n)
            out[size_t(k)].c = out[size_t(k + 1)].c; // some unchanged closes
        out[size_t(k)].h = std::max({out[size_t(k)].h, out[size_t(k)].c, o});
        out[size_t(k)].l = std::min({out[size_t(k)].l, out[size_t(k)].c, o});
    }
    return out;
}

TConditionRow rowOf(int id, std::vector<int> p, int mode1 = 4, int mode2 = 4, int criterion = 1)
{
    TConditionRow r;
    r.IndicatorId = uint8_t(id);
    r.CriterionId = uint8_t(criterion);
    for (size_t k = 0; k < p.size(); ++k)
        r.BarCount[k] = uint16_t(p[k]);
    r.Mode1 = uint16_t(mode1);
    r.Mode2 = uint16_t(mode2);
    return r;
}

// ---- references, literally from the formulas ----------------------------------------------------

struct Ref {
    const std::vector<Bar>& b;
    double div;
    int n() const { return int(b.size()); }
    double c(int k) const { return b[size_t(k - 1)].c; }
    double h(int k) const { return b[size_t(k - 1)].h; }
    double l(int k) const { return b[size_t(k - 1)].l; }
    double o(int k) const { return b[size_t(k - 1)].o; }
    double v(int k) const { return b[size_t(k - 1)].v; }
    double f(int k, int field) const { return field == 1 ? o(k) : field == 2 ? h(k) : field == 3 ? l(k) : c(k); }

    double ma(int i, int N, int field = 4) const
    {
        if (i <= 0 || n() < i + N - 1)
            return NC;
        double s = 0;
        for (int k = i; k < i + N; ++k)
            s += f(k, field);
        return s / div / N;
    }
    double volAvg(int i, int N) const
    {
        if (n() < N || n() < i + N - 1)
            return NC;
        double s = 0;
        for (int k = i; k < i + N; ++k)
            s += v(k);
        return s / N;
    }
    double hh(int j, int N) const
    {
        double m = 0;
        for (int k = j; k < j + N; ++k)
            m = std::max(m, h(k));
        return m;
    }
    double ll(int j, int N) const
    {
        double m = 999999999999.0;
        for (int k = j; k < j + N; ++k)
            m = std::min(m, l(k));
        return m;
    }
    double rawK(int j, int N) const
    {
        const double H = hh(j, N), L = ll(j, N);
        return FloatEq(H, L) ? 50 : (c(j) - L) / (H - L) * 100;
    }
    double stochK(int i, int N, bool slow) const
    {
        if (n() < N)
            return NC;
        const int s = n() - N + 1;
        if (i > s)
            return NC;
        if (!slow)
            return rawK(i, N);
        double S = rawK(s, N);
        for (int j = s - 1; j >= i; --j)
            S = (2 * S + rawK(j, N)) / 3;
        return S;
    }
    double dRatio(int i, int N) const
    {
        double a = 0, d = 0;
        for (int j = i; j <= i + 2; ++j) {
            a += c(j) - ll(j, N);
            d += hh(j, N) - ll(j, N);
        }
        return d == 0 ? 50 : a / d * 100;
    }
    double stochD(int i, int N) const { return n() < i + N + 1 ? NC : dRatio(i, N); }
    double stochSD(int i, int N, int M) const
    {
        if (n() - i - 1 < N)
            return NC;
        const int e = n() - N - 1;
        if (i > e - M + 1)
            return NC;
        double s = 0;
        for (int j = i; j < i + M; ++j)
            s += dRatio(j, N);
        return FloatIsZero(s) ? NC : s / M;
    }
    double slowD(int i, int N) const
    {
        if (n() < N)
            return NC;
        const int s = n() - N + 1;
        if (std::min(n(), s - 2) <= 0 || i > s - 2)
            return NC;
        std::vector<double> S(size_t(s) + 1);
        S[size_t(s)] = rawK(s, N);
        for (int j = s - 1; j >= 1; --j)
            S[size_t(j)] = (2 * S[size_t(j + 1)] + rawK(j, N)) / 3;
        double D = (S[size_t(s)] + S[size_t(s - 1)] + S[size_t(s - 2)]) / 3;
        for (int j = s - 3; j >= i; --j)
            D = (2 * D + S[size_t(j)]) / 3;
        return D;
    }
    double rci(int i, int N) const
    {
        if (N == 0 || n() < i + N - 1)
            return NC;
        if (N == 1)
            return 50;
        double sum = 0;
        for (int k = i; k < i + N; ++k) {
            const double time = N - (k - i);
            int below = 0, equal = 0;
            for (int u = i; u < i + N; ++u) {
                below += c(u) < c(k);
                equal += c(u) == c(k);
            }
            const double price = 1 + below + (equal - 1) / 2.0;
            sum += (time - price) * (time - price);
        }
        return (1 - 6 * sum / (N * (double(N) * N - 1))) * 100;
    }
    double rsi(int i, int N) const
    {
        if (n() < i + N)
            return NC;
        double u = 0, d = 0;
        for (int j = i; j < i + N; ++j) {
            const double x = c(j) - c(j + 1);
            (x > 0 ? u : d) += x > 0 ? x : -x;
        }
        return u == 0 && d == 0 ? 50 : u / (u + d) * 100;
    }
    double ema(int k, int p) const // E_p at bar k, seeded at bar n - p + 1
    {
        const int seed = n() - p + 1;
        double e = 0;
        for (int u = seed; u <= n(); ++u)
            e += c(u);
        e /= p;
        for (int u = seed - 1; u >= k; --u)
            e = e + (c(u) - e) * 2 / (p + 1);
        return e;
    }
    double macd(int i, int p1, int p2, int S) const
    {
        const int sN = std::min(p1, p2), lN = std::max(p1, p2);
        if (n() < i + lN + S - 1)
            return NC;
        double sum = 0;
        for (int k = i; k < i + S; ++k)
            sum += k == n() - lN + 1 ? 0 : ema(k, sN) - ema(k, lN);
        return sum / S / div;
    }
    double boll(int i, int p1, int p2, int band) const
    {
        if (n() < p1 || n() < p2 || n() - p1 + 1 < i || n() - p2 + 1 < i)
            return NC;
        const double mid = ma(i, p1);
        double mean = 0, sq = 0;
        for (int k = i; k < i + p2; ++k)
            mean += c(k) / div;
        mean /= p2;
        for (int k = i; k < i + p2; ++k)
            sq += (c(k) / div - mean) * (c(k) / div - mean);
        const double sg = std::sqrt(sq / p2);
        const double m[8] = {-3, 3, 2, 1, 0, -1, -2, -3};
        return mid + m[band >= 1 && band <= 7 ? band : 0] * sg;
    }
    double mid(int i, int N) const
    {
        if (n() < i + N - 1)
            return NC;
        return (hh(i, N) + ll(i, N)) / 2 / div;
    }
    double slope(int i, int N, int A) const
    {
        if (n() < i + N + A - 1)
            return NC;
        double t = 0;
        for (int k = i; k < i + A; ++k) {
            // least squares of y on x = N (bar k) .. 1 (oldest)
            double mx = (N + 1) / 2.0, my = 0;
            for (int u = 0; u < N; ++u)
                my += c(k + u);
            my /= N;
            double num = 0, den = 0;
            for (int u = 0; u < N; ++u) {
                num += (N - u - mx) * (c(k + u) - my);
                den += (N - u - mx) * (N - u - mx);
            }
            t += den == 0 ? 0 : num / den / div;
        }
        return t / A;
    }
    double psy(int i, int N, int field) const
    {
        if (n() < i + N)
            return NC;
        int up = 0;
        for (int j = i; j < i + N; ++j)
            up += f(j, field) > f(j + 1, field);
        return 100.0 * up / N;
    }
    double vr(int i, int N) const
    {
        if (n() < i + N)
            return NC;
        double u = 0, d = 0, e = 0;
        for (int j = i; j < i + N; ++j)
            (c(j) > c(j + 1) ? u : c(j) < c(j + 1) ? d : e) += v(j);
        return 2 * d + e == 0 ? NC : (e + 2 * u) / (2 * d + e) * 100;
    }
    double orr(int i, int N, int A, bool O) const
    {
        if (n() < i + N + A)
            return NC;
        double t = 0;
        for (int k = i; k < i + A; ++k) {
            double H = -1e18, L = 1e18;
            for (int u = k; u < k + N; ++u) {
                H = std::max(H, c(u));
                L = std::min(L, c(u));
            }
            const double m = (H + L) / 2;
            t += ((H - L) + (O ? -2 : 2) * (c(k) - m)) / m * 100;
        }
        return t / A;
    }
    double obv(int i, int N) const
    {
        if (N == 0)
            N = n() - i;
        if (n() < i + N)
            return NC;
        double s = 0;
        for (int j = i; j < i + N; ++j)
            s += c(j) > c(j + 1) ? v(j) : c(j) < c(j + 1) ? -v(j) : 0;
        return s;
    }
    double momentum(int i, int a, int b) const
    {
        if (n() < i + a + b - 1)
            return NC;
        const double A = ma(i, a), B = ma(i + b - 1, a);
        return (A - B) * 100 / B;
    }
    double twoLine(int i, int p1, int p2, int p3) const
    {
        double s = 0;
        for (int m = 0; m < p3; ++m) {
            const double S = ma(i + m, std::min(p1, p2)), L = ma(i + m, std::max(p1, p2));
            if (S == NC || L == NC)
                return NC;
            s += (S - L) / std::fabs(L) * 100;
        }
        return s / p3;
    }
    bool tradedBar(int k) const { return !(h(k) == o(k) && h(k) == l(k) && l(k) == c(k) && v(k) == 0); }
    double vwap(int i, int N) const
    {
        if (i + N - 1 > n())
            return NC;
        double m = 0, vol = 0;
        for (int k = i; k < i + N; ++k) {
            if (tradedBar(k))
                m += v(k) * c(k) / div;
            vol += v(k);
        }
        return vol == 0 ? NC : m / vol;
    }
    double turnAvg(int i, int N) const
    {
        if (i + N - 1 > n())
            return NC;
        double m = 0;
        for (int k = i; k < i + N; ++k)
            if (tradedBar(k))
                m += v(k) * c(k) / div;
        return FloatIsZero(m) ? NC : m / N;
    }
};

void expectSame(double got, double want, const std::string& what)
{
    if (want == NC || want == OV || got == NC || got == OV) {
        EXPECT_EQ(got, want) << what;
        return;
    }
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

} // namespace

TEST(ScreenKernels, EveryBarMatchesTheFormulas)
{
    const std::vector<Bar> bars = randomBars(120, 7);
    for (int decimals : {0, 1}) {
        const TStockSeries s = seriesOf(bars, decimals, decimals);
        const Ref r{bars, std::pow(10.0, decimals)};
        struct Case {
            const char* name;
            TConditionRow row;
            std::function<double(int)> want;
        };
        const Case cases[] = {
            {"6 volume average", rowOf(6, {20}), [&](int i) { return r.volAvg(i, 20); }},
            {"7 volume deviation", rowOf(7, {10}),
             [&](int i) {
                 const double a = r.volAvg(i, 10);
                 return a == NC ? NC : a == 0 ? 0 : (r.v(i) - a) / a * 100;
             }},
            {"8 volume multiple", rowOf(8, {10}),
             [&](int i) {
                 const double a = r.volAvg(i, 10);
                 return a == NC ? NC : a == 0 ? 0 : r.v(i) / a;
             }},
            {"9 average of highs", rowOf(9, {25}, 2), [&](int i) { return r.ma(i, 25, 2); }},
            {"9 average, field 0 is close", rowOf(9, {5}, 0), [&](int i) { return r.ma(i, 5, 4); }},
            {"10 deviation", rowOf(10, {25}, 4, 1),
             [&](int i) {
                 const double a = r.ma(i, 25, 1);
                 return a == NC ? NC : (r.c(i) / r.div - a) / a * 100;
             }},
            {"11 rci", rowOf(11, {9}), [&](int i) { return r.rci(i, 9); }},
            {"11 rci of 1", rowOf(11, {1}), [&](int i) { return r.rci(i, 1); }},
            {"12 fast k", rowOf(12, {9}), [&](int i) { return r.stochK(i, 9, false); }},
            {"37 slow k", rowOf(37, {9}), [&](int i) { return r.stochK(i, 9, true); }},
            {"13 %D", rowOf(13, {9}), [&](int i) { return r.stochD(i, 9); }},
            {"14 slow %D", rowOf(14, {9, 3}), [&](int i) { return r.stochSD(i, 9, 3); }},
            {"38 slow D", rowOf(38, {9}), [&](int i) { return r.slowD(i, 9); }},
            {"15 +2 sigma", rowOf(15, {25, 20}, 2), [&](int i) { return r.boll(i, 25, 20, 2); }},
            {"15 band 0 is -3 sigma", rowOf(15, {20, 20}, 0), [&](int i) { return r.boll(i, 20, 20, 0); }},
            {"15 band 9 is -3 sigma", rowOf(15, {20, 20}, 9), [&](int i) { return r.boll(i, 20, 20, 7); }},
            {"16 base line", rowOf(16, {26}), [&](int i) { return r.mid(i, 26); }},
            {"18 leading 1", rowOf(18, {9, 26, 26}),
             [&](int i) {
                 const double a = r.mid(i + 25, 26), b = r.mid(i + 25, 9);
                 return a == NC || b == NC ? NC : (a + b) / 2;
             }},
            {"19 leading 2", rowOf(19, {52, 26}),
             [&](int i) { return r.n() < 52 + i + 26 - 2 ? NC : r.mid(i + 25, 52); }},
            {"20 lagging", rowOf(20, {26}), [&](int i) { return i < 26 || r.n() < i ? NC : r.c(i - 25) / r.div; }},
            {"24 macd", rowOf(24, {26, 12}), [&](int i) { return r.macd(i, 12, 26, 1); }},
            {"25 macd average", rowOf(25, {12, 26, 9}), [&](int i) { return r.macd(i, 12, 26, 9); }},
            {"26 volume ratio", rowOf(26, {12}), [&](int i) { return r.vr(i, 12); }},
            {"27 rsi", rowOf(27, {14}), [&](int i) { return r.rsi(i, 14); }},
            {"28 slope average", rowOf(28, {10, 3}), [&](int i) { return r.slope(i, 10, 3); }},
            {"36 slope", rowOf(36, {10}), [&](int i) { return r.slope(i, 10, 1); }},
            {"31 psychological of highs", rowOf(31, {12}, 2), [&](int i) { return r.psy(i, 12, 2); }},
            {"35 two-line deviation", rowOf(35, {25, 5, 3}), [&](int i) { return r.twoLine(i, 5, 25, 3); }},
            {"39 O ratio", rowOf(39, {10, 2}), [&](int i) { return r.orr(i, 10, 2, true); }},
            {"40 R ratio", rowOf(40, {10, 2}), [&](int i) { return r.orr(i, 10, 2, false); }},
            {"41 obv", rowOf(41, {20}), [&](int i) { return r.obv(i, 20); }},
            {"41 obv to the oldest", rowOf(41, {0}), [&](int i) { return i > r.n() ? NC : r.obv(i, 0); }},
            {"42 momentum", rowOf(42, {10, 5}), [&](int i) { return r.momentum(i, 10, 5); }},
            {"45 volume weighted", rowOf(45, {10}), [&](int i) { return r.vwap(i, 10); }},
            {"47 turnover average", rowOf(47, {10}), [&](int i) { return r.turnAvg(i, 10); }},
        };
        for (const Case& c : cases)
            for (int i = 1; i <= 121; ++i)
                expectSame(ComputeIndicator(i, c.row, s), c.want(i),
                           std::string(c.name) + " bar " + std::to_string(i) + " decimals " + std::to_string(decimals));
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
