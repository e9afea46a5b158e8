// The plain-method ADX truncates the mean of its DX window to two decimals, so the truncation
// must see the exact mean: checked against a reference that sums each window without any
// rounding (error-free expansion arithmetic) on a 500-day series whose steady climbs give
// windows of DX = 1 exactly, that is an ADX of exactly 100.00.
#include "chart/calc/QVCalc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace qv;

namespace {

// 500 days, newest first: a random walk broken by climbs in which every high and every low
// rises, so only +DM moves and every DX of such a stretch is |P - 0| / (P + 0) = 1.
std::vector<TCalcBar> climbingSeries()
{
    uint32_t seed = 20240110;
    const auto next = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    std::vector<TCalcBar> oldestFirst;
    int close = 5000, high = 5050, low = 4950;
    for (int t = 0; t < 500; ++t) {
        TCalcBar b;
        b.Key = 20140106 + t;
        if (t % 100 >= 40 && t % 100 < 80) { // a climb of 40 days
            low += next(1, 20);
            high = std::max(high + next(1, 40), low + 10);
            close = next(low, high);
        } else {
            close = std::max(100, close + next(-60, 60));
            high = close + next(0, 40);
            low = std::max(1, close - next(0, 40));
        }
        b.Open = b.Close = close;
        b.High = high;
        b.Low = low;
        b.Volume = 1000;
        oldestFirst.push_back(b);
    }
    return {oldestFirst.rbegin(), oldestFirst.rend()};
}

// Shewchuk's expansion sum: a list of doubles whose exact sum is the value; every step is
// error-free, so the sign of the largest component is the sign of the exact sum.
void addExact(std::vector<double>& e, double b)
{
    std::vector<double> h;
    double q = b;
    for (double x : e) {
        const double s = q + x;
        const double bv = s - q;
        const double err = (q - (s - bv)) + (x - bv);
        if (err != 0)
            h.push_back(err);
        q = s;
    }
    if (q != 0)
        h.push_back(q);
    e = std::move(h);
}

// trunc(mean(window) x 10000) / 100 with the mean taken exactly.
double exactTruncatedMean(const std::vector<double>& window)
{
    const double a = static_cast<double>(window.size());
    std::vector<double> scaled; // 10000 x the exact sum
    for (double x : window) {
        const double p = 10000.0 * x;
        addExact(scaled, p);
        addExact(scaled, std::fma(10000.0, x, -p)); // the product's rounding error, exactly
    }
    const auto atLeast = [&](double hundredths) { // 10000 x sum >= hundredths x a ?
        std::vector<double> d = scaled;
        addExact(d, -hundredths * a); // exact: both factors are small integers
        return d.empty() || d.back() > 0;
    };
    double k = std::floor(scaled.empty() ? 0.0 : scaled.back() / a);
    while (!atLeast(k))
        --k;
    while (atLeast(k + 1))
        ++k;
    return k / 100.0;
}

// The plain method's DX values in order of computation, written straight from the rule:
// every window sum recomputed from the bars, DX from the untruncated percentages.
std::vector<double> plainDx(const std::vector<TCalcBar>& bars, int f)
{
    const int n = static_cast<int>(bars.size());
    const auto bar = [&](int k) { return bars[static_cast<size_t>(k - 1)]; };
    std::vector<int64_t> tr, pdm, mdm;
    for (int k = n - 1; k >= 1; --k) {
        const TCalcBar b = bar(k), o = bar(k + 1);
        tr.push_back(std::max(b.High, o.Close) - std::min(b.Low, o.Close));
        const int64_t u = b.High - o.High, d = o.Low - b.Low;
        pdm.push_back(u > 0 && u > d ? u : 0);
        mdm.push_back(d > 0 && d > u ? d : 0);
    }
    std::vector<double> dx;
    double pp = 0, pm = 0;
    for (size_t j = static_cast<size_t>(f); j <= tr.size(); ++j) {
        int64_t st = 0, sp = 0, sm = 0;
        for (size_t i = j - static_cast<size_t>(f); i < j; ++i) {
            st += tr[i];
            sp += pdm[i];
            sm += mdm[i];
        }
        if (st != 0) {
            pp = static_cast<double>(sp) / static_cast<double>(st) * 100.0;
            pm = static_cast<double>(sm) / static_cast<double>(st) * 100.0;
        }
        dx.push_back(pp + pm != 0 ? std::fabs(pp - pm) / (pp + pm) : (dx.empty() ? 0.5 : dx.back()));
    }
    return dx;
}

} // namespace

TEST(PlainAdx, TruncatesTheExactMeanOfItsWindow)
{
    const std::vector<TCalcBar> bars = climbingSeries();
    const CalcBars cb = calcBars(bars);
    const int n = cb.count;
    struct Case {
        int f, a, r;
    };
    const Case cases[] = {{14, 14, 1}, {14, 14, 9}, {14, 9, 2}, {10, 25, 5}, {5, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "f=" << c.f << " a=" << c.a << " r=" << c.r);
        const std::vector<double> dx = plainDx(bars, c.f);
        DmiSeries d;
        ASSERT_TRUE(DirectionalMovement(cb, c.f, c.a, c.r, false, MaxChartBars, d));
        ASSERT_EQ(d.adxCount, n - c.f - c.a);
        std::vector<double> want(static_cast<size_t>(n + 1), EmptyValue);
        int hundreds = 0, mismatches = 0;
        for (size_t i = static_cast<size_t>(c.a); i <= dx.size(); ++i) {
            const int k = n - (c.f - 1 + static_cast<int>(i)); // the bar of the i-th DX
            const std::vector<double> window(dx.begin() + static_cast<std::ptrdiff_t>(i - c.a),
                                             dx.begin() + static_cast<std::ptrdiff_t>(i));
            want[static_cast<size_t>(k)] = exactTruncatedMean(window);
            hundreds += want[static_cast<size_t>(k)] == 100.0;
            if (d.adx[k] != want[static_cast<size_t>(k)] && ++mismatches <= 3)
                ADD_FAILURE() << "ADX of bar " << k << ": " << d.adx[k] << " != " << want[static_cast<size_t>(k)];
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(hundreds, 10) << "the series must reach 100.00";
        if (c.r > 1) {
            ASSERT_GT(d.adxrCount, 0);
            for (int k = 1; k <= d.adxrCount; ++k)
                ASSERT_EQ(d.adxr[k], (want[static_cast<size_t>(k)] + want[static_cast<size_t>(k + c.r - 1)]) / 2)
                    << "ADXR of bar " << k;
        }
    }
}
