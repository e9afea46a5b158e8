// The plain-method ADX truncates the mean of its DX window to two decimals, so the truncation
// must see the exact mean: checked against a reference that sums each window's DX fractions
// exactly (whole numbers of any size) on a 500-day series whose steady climbs give windows of
// DX = 1 exactly, that is an ADX of exactly 100.00.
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

// A whole number of any size in 32-bit limbs, least significant first: just enough to hold the
// common-denominator form of a window's DX fractions.
struct Whole {
    std::vector<uint32_t> limb{0};
    static Whole of(uint64_t v)
    {
        Whole w;
        w.limb = {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
        return w;
    }
    Whole times(uint32_t m) const
    {
        Whole r;
        r.limb.assign(limb.size() + 1, 0);
        uint64_t carry = 0;
        for (size_t i = 0; i < limb.size(); ++i) {
            carry += static_cast<uint64_t>(limb[i]) * m;
            r.limb[i] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
        r.limb.back() = static_cast<uint32_t>(carry);
        return r;
    }
    Whole plus(const Whole& o) const
    {
        Whole r;
        r.limb.assign(std::max(limb.size(), o.limb.size()) + 1, 0);
        uint64_t carry = 0;
        for (size_t i = 0; i + 1 < r.limb.size(); ++i) {
            carry += static_cast<uint64_t>(i < limb.size() ? limb[i] : 0) + (i < o.limb.size() ? o.limb[i] : 0);
            r.limb[i] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
        r.limb.back() = static_cast<uint32_t>(carry);
        return r;
    }
    // -1, 0, 1 as this is below, equal to or above o.
    int compare(const Whole& o) const
    {
        for (size_t i = std::max(limb.size(), o.limb.size()); i-- > 0;) {
            const uint32_t a = i < limb.size() ? limb[i] : 0, b = i < o.limb.size() ? o.limb[i] : 0;
            if (a != b)
                return a < b ? -1 : 1;
        }
        return 0;
    }
};

struct Fraction {
    uint32_t num, den;
};

// trunc(mean(window) x 10000) / 100 with the mean taken exactly: the fractions over the product
// of their denominators.
double exactTruncatedMean(const std::vector<Fraction>& window)
{
    const uint32_t a = static_cast<uint32_t>(window.size());
    Whole num, den = Whole::of(1);
    double approx = 0;
    for (size_t i = 0; i < window.size(); ++i) {
        Whole term = Whole::of(window[i].num);
        for (size_t j = 0; j < window.size(); ++j)
            if (j != i)
                term = term.times(window[j].den);
        num = num.plus(term);
        den = den.times(window[i].den);
        approx += static_cast<double>(window[i].num) / window[i].den;
    }
    const Whole scaled = num.times(10000);
    const auto atLeast = [&](int64_t hundredths) { // 10000 x sum >= hundredths x a ?
        return hundredths <= 0 || scaled.compare(den.times(a).times(static_cast<uint32_t>(hundredths))) >= 0;
    };
    int64_t k = static_cast<int64_t>(std::floor(approx * 10000 / a));
    while (!atLeast(k))
        --k;
    while (atLeast(k + 1))
        ++k;
    return static_cast<double>(k) / 100.0;
}

// The plain method's DX values in order of computation, written straight from the rule: every
// window sum recomputed from the bars, DX the exact fraction of the untruncated percentages,
// |+DM - -DM| / (+DM + -DM) of the sums.
std::vector<Fraction> plainDx(const std::vector<TCalcBar>& bars, int f)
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
    std::vector<Fraction> dx;
    for (size_t j = static_cast<size_t>(f); j <= tr.size(); ++j) {
        int64_t st = 0, sp = 0, sm = 0;
        for (size_t i = j - static_cast<size_t>(f); i < j; ++i) {
            st += tr[i];
            sp += pdm[i];
            sm += mdm[i];
        }
        EXPECT_LT(sp + sm, int64_t{1} << 32);
        if (st != 0 && sp + sm != 0)
            dx.push_back({static_cast<uint32_t>(std::llabs(sp - sm)), static_cast<uint32_t>(sp + sm)});
        else
            dx.push_back(dx.empty() ? Fraction{1, 2} : dx.back());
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
        const std::vector<Fraction> dx = plainDx(bars, c.f);
        DmiSeries d;
        ASSERT_TRUE(DirectionalMovement(cb, c.f, c.a, c.r, false, MaxChartBars, d));
        ASSERT_EQ(d.adxCount, n - c.f - c.a);
        std::vector<double> want(static_cast<size_t>(n + 1), EmptyValue);
        int hundreds = 0, mismatches = 0;
        for (size_t i = static_cast<size_t>(c.a); i <= dx.size(); ++i) {
            const int k = n - (c.f - 1 + static_cast<int>(i)); // the bar of the i-th DX
            const std::vector<Fraction> window(dx.begin() + static_cast<std::ptrdiff_t>(i - c.a),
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

// A DI is trunc(sum(+DM) / sum(TR) x 10000) / 100 of the exact quotient: 57 / 100 is 57.00, though
// 57 / 100 x 10000 in doubles is 5699.999...
TEST(PlainAdx, DirectionalIndicatorsTruncateTheExactPercentage)
{
    for (int s : {57, 69, 58, 100}) {
        SCOPED_TRACE(s);
        // The newer bar's high and low both rise by s over a range of 100: TR 100, +DM s.
        TCalcBar older, newer;
        older.Open = older.Close = older.High = 1000;
        older.Low = 900;
        newer.Open = newer.Close = newer.High = 1000 + s;
        newer.Low = 900 + s;
        const std::vector<TCalcBar> bars = {newer, older};
        DmiSeries d;
        ASSERT_TRUE(DirectionalMovement(calcBars(bars), 1, 1, 1, false, MaxChartBars, d));
        ASSERT_EQ(d.diCount, 1);
        EXPECT_EQ(d.plusDi[1], s / 1.0);
        EXPECT_EQ(d.minusDi[1], 0.0);
        EXPECT_EQ(d.adx[1], 100.0);
    }
}
