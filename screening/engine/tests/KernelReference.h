/*
 * Recomputes indicator values with plain loops so that an engine result can be held against a
 * second calculation. A vector of Bar goes to the engine through seriesOf and, wrapped in a Ref,
 * to the reference methods, which number bars from 1 for the newest. referenceCases pairs a
 * condition row with a function calling the matching Ref method, and expectSame compares the two
 * results. The Ref only refers to the bars and the case functions only refer to the Ref, so both
 * must outlive the cases.
 */
#pragma once
// References of the indicator kernels written straight from their formulas, independent of the
// engine's code, and the table of (indicator id, parameters) cases they cover; the kernel tests
// run it on seeded series and the search tests on the test server's stocks.

#include "screening/engine/QVSCalc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qv::scr::test {

// These are the engine's own marker values, returned unchanged by the methods below, which is why
// they can be tested with == although they are doubles.
constexpr double NC = kNotComputable;
constexpr double OV = kOverflow;

// Prices are integers scaled by a power of ten; with two decimals 12345 stands for 123.45, and
// Ref::div must be the same power to undo it.
struct Bar {
    int32_t o, h, l, c;
    double v;
};

// Bars newest first.
inline TStockSeries seriesOf(const std::vector<Bar>& bars, int decimals = 0, int shown = 0)
{
    TStockSeries s;
    s.Count = int(bars.size());
    s.Decimals = uint8_t(decimals);
    s.ShownDecimals = uint8_t(shown);
    // The divisor follows from the decimals, for example 100 for two, so the two can't disagree.
    s.Divisor = uint32_t(std::pow(10, decimals));
    for (size_t k = 0; k < bars.size(); ++k) {
        s.Bars[k] = {int32_t(20240101 + k), bars[k].o, bars[k].h, bars[k].l, bars[k].c, bars[k].v};
        // Both tables receive the same bars, so a kernel reading either one sees the prices the
        // reference uses.
        s.Raw[k] = s.Bars[k];
    }
    // This comes last because it works on the series as filled in above; bars changed afterwards
    // would need another call.
    s.PrepareKernelBars();
    return s;
}

// All four prices equal the close, but the volume of 100 still makes each bar count as traded in
// tradedBar.
inline std::vector<Bar> closesOf(const std::vector<int32_t>& closes)
{
    std::vector<Bar> out;
    for (int32_t c : closes)
        out.push_back({c, c, c, c, 100});
    return out;
}

// The same seed gives the same bars everywhere: the generator's output is fixed by the standard,
// the remainders avoid library distributions, and each statement draws only once, so evaluation
// order can't matter.
inline std::vector<Bar> randomBars(int n, unsigned seed)
{
    std::mt19937 g(seed);
    std::vector<Bar> out(static_cast<size_t>(n));
    int32_t c = 15000;
    for (int k = n - 1; k >= 0; --k) { // oldest first
        // The open moves by -100 to 100 from the running close, and the close by -150 to 150 from
        // the open, never below 100.
        const int32_t o = c + int32_t(g() % 201) - 100;
        c = std::max<int32_t>(100, o + int32_t(g() % 301) - 150);
        const int32_t h = std::max(o, c) + int32_t(g() % 60);
        const int32_t l = std::min(o, c) - int32_t(g() % 60);
        out[size_t(k)] = {o, h, l, c, double(1000 * (g() % 500))};
        // About one bar in 17 repeats the close of the next older bar, which exercises the
        // equal-close branches of rsi, vr and obv. The running close c is left alone, so the walk
        // continues from the value before the copy. The oldest bar has nothing to copy.
        if (g() % 17 == 0 && k + 1 < n)
            out[size_t(k)].c = out[size_t(k + 1)].c; // some unchanged closes
        // The copied close may lie outside the high and low computed before, so both are widened
        // to keep l <= o, c <= h.
        out[size_t(k)].h = std::max({out[size_t(k)].h, out[size_t(k)].c, o});
        out[size_t(k)].l = std::min({out[size_t(k)].l, out[size_t(k)].c, o});
    }
    return out;
}

// Mode 4 selects the close in f(), so a case names a mode only when it wants something else.
// Counts fill BarCount from the front, and p must not be longer than that array.
inline TConditionRow rowOf(int id, std::vector<int> p, int mode1 = 4, int mode2 = 4, int criterion = 1)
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
    // Held by reference: the vector must outlive the Ref and must not be a temporary.
    const std::vector<Bar>& b;
    double div;
    bool truncate = false; // prices shown in whole yen
    int n() const { return int(b.size()); }
    // Bar numbers start at 1, hence the shift by one; the accessors do no range check, so the
    // methods test the length first.
    double c(int k) const { return b[size_t(k - 1)].c; }
    double h(int k) const { return b[size_t(k - 1)].h; }
    double l(int k) const { return b[size_t(k - 1)].l; }
    double o(int k) const { return b[size_t(k - 1)].o; }
    double v(int k) const { return b[size_t(k - 1)].v; }
    // Any field other than 1, 2 or 3 means the close, so both 0 and 4 select it.
    double f(int k, int field) const { return field == 1 ? o(k) : field == 2 ? h(k) : field == 3 ? l(k) : c(k); }

    double ma(int i, int N, int field = 4) const
    {
        // The window runs from bar i to i + N - 1 and must lie inside the series: with 30 bars and
        // N = 25, i may go up to 6.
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
    // Neither hh nor ll checks that the window fits; the callers do. The start value 0 works
    // because highs are taken to be positive.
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
        // A window without any range would divide by zero, so it counts as the middle, 50.
        return FloatEq(H, L) ? 50 : (c(j) - L) / (H - L) * 100;
    }
    double stochK(int i, int N, bool slow) const
    {
        if (n() < N)
            return NC;
        // s is the oldest bar that still has N bars to look at; with 100 bars and N = 9 it is 92.
        const int s = n() - N + 1;
        if (i > s)
            return NC;
        if (!slow)
            return rawK(i, N);
        // The slow line starts at the oldest possible bar and is carried forward to i, so its
        // value depends on the whole series and not just on N bars. A previous 40 with a raw value
        // of 70 gives (80 + 70) / 3 = 50.
        double S = rawK(s, N);
        for (int j = s - 1; j >= i; --j)
            S = (2 * S + rawK(j, N)) / 3;
        return S;
    }
    double dRatio(int i, int N) const
    {
        // The three numerators and denominators are summed before dividing, which is not the same
        // as averaging three raw %K values.
        double a = 0, d = 0;
        for (int j = i; j <= i + 2; ++j) {
            a += c(j) - ll(j, N);
            d += hh(j, N) - ll(j, N);
        }
        return d == 0 ? 50 : a / d * 100;
    }
    // dRatio looks at windows starting at i, i + 1 and i + 2, so the oldest bar it reads is i + N
    // + 1.
    double stochD(int i, int N) const { return n() < i + N + 1 ? NC : dRatio(i, N); }
    double stochSD(int i, int N, int M) const
    {
        if (n() - i - 1 < N)
            return NC;
        // e is the oldest bar where dRatio has its data, and M bars from i must end there: with n
        // = 100, N = 9 and M = 3, e is 90 and i may reach 88.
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
        // The first D averages three S values, so it exists at s - 2 at the earliest; an older i,
        // or a series too short for three, has no result.
        if (std::min(n(), s - 2) <= 0 || i > s - 2)
            return NC;
        // Indexed by bar number with slot 0 unused, so S[s] is the oldest smoothed value and S[1]
        // the newest.
        std::vector<double> S(size_t(s) + 1);
        S[size_t(s)] = rawK(s, N);
        for (int j = s - 1; j >= 1; --j)
            S[size_t(j)] = (2 * S[size_t(j + 1)] + rawK(j, N)) / 3;
        // D begins as a plain mean of the three oldest S values and only then uses the same
        // two-thirds smoothing as S.
        double D = (S[size_t(s)] + S[size_t(s - 1)] + S[size_t(s - 2)]) / 3;
        for (int j = s - 3; j >= i; --j)
            D = (2 * D + S[size_t(j)]) / 3;
        return D;
    }
    double rci(int i, int N) const
    {
        if (N == 0 || n() < i + N - 1)
            return NC;
        // The rank formula divides by N * (N * N - 1), which is zero for N = 1.
        if (N == 1)
            return 50;
        double sum = 0;
        for (int k = i; k < i + N; ++k) {
            // The newest bar has time rank N and the oldest 1. Steadily rising closes give equal
            // time and price ranks, a sum of 0 and a result of 100.
            const double time = N - (k - i);
            int below = 0, equal = 0;
            for (int u = i; u < i + N; ++u) {
                below += c(u) < c(k);
                equal += c(u) == c(k);
            }
            // Equal closes share the mean of their ranks: two below and two equal give 1 + 2 + 0.5
            // = 3.5.
            const double price = 1 + below + (equal - 1) / 2.0;
            sum += (time - price) * (time - price);
        }
        return (1 - 6 * sum / (N * (double(N) * N - 1))) * 100;
    }
    double rsi(int i, int N) const
    {
        // N changes need N + 1 closes, so one bar more than for an average of N.
        if (n() < i + N)
            return NC;
        double u = 0, d = 0;
        for (int j = i; j < i + N; ++j) {
            const double x = c(j) - c(j + 1);
            (x > 0 ? u : d) += x > 0 ? x : -x;
        }
        // With no movement at all the quotient would be 0 / 0; the result is then 50.
        return u == 0 && d == 0 ? 50 : u / (u + d) * 100;
    }
    double ema(int k, int p) const // E_p at bar k, seeded at bar n - p + 1
    {
        // The oldest p closes are averaged as the starting value, and the smoothing then walks to
        // newer bars with weight 2 / (p + 1), for example 0.2 for p = 9. A different seed would
        // change the later values too.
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
        // The two periods may come in either order; the difference is always the shorter average
        // minus the longer. S = 1 gives the line itself, a larger S its simple average.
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
        // The centre is the average of p1 closes, while the deviation comes from p2 closes around
        // their own mean, divided by p2 and not p2 - 1. With p1 different from p2 the two means
        // differ.
        const double mid = ma(i, p1);
        double mean = 0, sq = 0;
        for (int k = i; k < i + p2; ++k)
            mean += c(k) / div;
        mean /= p2;
        for (int k = i; k < i + p2; ++k)
            sq += (c(k) / div - mean) * (c(k) / div - mean);
        const double sg = std::sqrt(sq / p2);
        // The band number indexes this table; numbers outside 1 to 7 use slot 0 and therefore mean
        // -3 sigma, like band 7.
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
        // One bar more is required than the windows read: the oldest bar used is i + N + A - 2.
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
            // N = 1 leaves no spread in x, and the slope is then 0. Because x grows toward the
            // newest bar, rising closes give a positive slope.
            t += den == 0 ? 0 : num / den / div;
        }
        return t / A;
    }
    double psy(int i, int N, int field) const
    {
        if (n() < i + N)
            return NC;
        int up = 0;
        // Only a strict rise counts; an unchanged price counts as no rise but stays in the divisor
        // N.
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
        // Volume on unchanged closes counts half as much as that on rises or falls. With 300 up,
        // 100 down and 100 unchanged the result is 700 / 300 * 100, about 233.3. Without falling
        // or unchanged volume there is no denominator.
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
            // The range is that of the closes, not of highs and lows. With H = 110, L = 90 and a
            // close of 105 the middle is 100, so the O form gives 20 - 10 = 10 percent and the
            // other 20 + 10 = 30.
            t += ((H - L) + (O ? -2 : 2) * (c(k) - m)) / m * 100;
        }
        return t / A;
    }
    double obv(int i, int N) const
    {
        // N = 0 sums all steps back to the oldest bar. For i beyond the series N turns negative,
        // the length check passes and the sum is 0, so the case using it tests i itself.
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
        // The comparison average lies b - 1 bars back, so b counts both ends: b = 5 compares bar i
        // with bar i + 4.
        const double A = ma(i, a), B = ma(i + b - 1, a);
        return (A - B) * 100 / B;
    }
    double twoLine(int i, int p1, int p2, int p3) const
    {
        double s = 0;
        for (int m = 0; m < p3; ++m) {
            const double S = ma(i + m, std::min(p1, p2)), L = ma(i + m, std::max(p1, p2));
            // A single missing average anywhere in the p3 bars makes the whole result not
            // computable instead of shortening the mean.
            if (S == NC || L == NC)
                return NC;
            s += (S - L) / std::fabs(L) * 100;
        }
        return s / p3;
    }
    // Four equal prices with no volume mark a bar without trading; a flat bar with volume is still
    // a traded one.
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
        // The close stands for the price of the bar's whole volume, and a window without volume
        // has no weighted price.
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
        // Untraded bars add nothing but still count in N, so they lower the average; only a window
        // with no turnover at all is not computable.
        return FloatIsZero(m) ? NC : m / N;
    }
    double priceValue(int i, int field) const
    {
        if (i < 1 || i > n())
            return NC;
        const double v = f(i, field) / div;
        return truncate ? std::trunc(v) : v;
    }
    double turnover(int i) const
    {
        if (i < 1 || i > n() || !tradedBar(i))
            return NC;
        // this-> is needed because the local v hides the method of that name inside its own
        // initializer. Amounts beyond twelve digits become the overflow marker.
        const double v = this->v(i) * c(i) / div;
        return v > 999999999999.0 ? OV : v;
    }
    // Closing-line trend: T(k) the N-bar average of closes.
    double trend(int i, int N, bool turn) const
    {
        // Too short a series gives 0 here and not NC. The turn form reads T(i + 2), whose oldest
        // bar is i + N + 1, hence the extra bar.
        if (n() < i + N + (turn ? 1 : 0))
            return 0;
        auto T = [&](int k) {
            double s = 0;
            for (int u = k; u < k + N; ++u)
                s += c(u);
            return s / div / N;
        };
        if (!turn)
            return T(i);
        // An unchanged average counts as rising. Averages of 101, 100, 102 from newest to oldest
        // give 1 at the newest bar, since the fall before it has just ended.
        const bool rising = T(i) >= T(i + 1);
        if (rising && T(i + 1) < T(i + 2))
            return 1;
        if (!rising && T(i + 1) >= T(i + 2))
            return -1;
        return 0;
    }
    // Directional movement, each table filled from the oldest step; sums taken afresh per step.
    double dmi(int i, int N, int mode, int kind, int b, int g) const
    {
        if (i < 1 || i > 500 || n() <= N + g)
            return NC;
        // The tables are indexed by bar number and start at 0, so a bar for which no average was
        // reached yields 0, not NC.
        std::vector<double> P(size_t(n()) + 2, 0), M(size_t(n()) + 2, 0), A(size_t(n()) + 2, 0);
        std::vector<double> tr, pdm, mdm, dx;
        double lastP = 0, lastM = 0, lastPr = 0, lastMr = 0, lastDx = 0, adx = 0, zT = 0, zP = 0, zM = 0;
        for (int k = n() - 1; k >= 1; --k) {
            // t counts the steps handled so far, this one included, and equals the size of tr
            // after the push below.
            const int t = n() - k;
            // The range includes the previous close, so a gap counts: the high down to the lower
            // of low and previous close, or the previous close down to the low when it is not
            // below the high.
            tr.push_back(c(k + 1) < h(k) ? h(k) - std::min(l(k), c(k + 1)) : c(k + 1) - l(k));
            const double up = h(k) - h(k + 1), dn = l(k + 1) - l(k);
            // At most one direction is credited per bar, the larger one when both moved: up 5 and
            // down 3 give p = 5 and m = 0, and a tie gives neither.
            double p = 0, m = 0;
            if (up > 0 && dn <= 0)
                p = up;
            else if (dn > 0 && up <= 0)
                m = dn;
            else if (up > 0 && dn > 0)
                (up > dn ? p : m) = up > dn ? up : (dn > up ? dn : 0);
            pdm.push_back(p);
            mdm.push_back(m);
            if (mode == 1) {
                if (t < N)
                    continue;
                double st = 0, sp = 0, sm = 0;
                for (int u = t - N; u < t; ++u) {
                    st += tr[size_t(u)];
                    sp += pdm[size_t(u)];
                    sm += mdm[size_t(u)];
                }
                // When the N bars have no range, the previous unrounded ratios are carried on; if
                // both stored values were 0, both sides become 50.
                double pr = lastPr, mr = lastMr;
                if (st != 0) {
                    pr = sp / st * 100;
                    mr = sm / st * 100;
                } else if (lastP == 0 && lastM == 0) {
                    pr = mr = 50;
                }
                // The stored lines are cut, not rounded, to two decimals, so 14.567 becomes 14.56,
                // while the index below uses the uncut pr and mr. Using the stored values there
                // would shift the average.
                P[size_t(k)] = std::trunc(pr * 100) / 100;
                M[size_t(k)] = std::trunc(mr * 100) / 100;
                lastP = P[size_t(k)];
                lastM = M[size_t(k)];
                lastPr = pr;
                lastMr = mr;
                // In this mode the index is a fraction and is multiplied by 100 only after
                // averaging; the smoothed mode works in percent from the start.
                const double d = pr + mr != 0 ? std::fabs(pr - mr) / (pr + mr) : (dx.empty() ? 0.5 : lastDx);
                lastDx = d;
                dx.push_back(d);
                if (int(dx.size()) >= b) {
                    double s = 0;
                    for (size_t u = dx.size() - size_t(b); u < dx.size(); ++u)
                        s += dx[u];
                    A[size_t(k)] = std::trunc(s / b * 100 * 100) / 100;
                }
            } else {
                // The first N - 1 steps only add up. From step N on, the old sum is reduced by one
                // Nth before the new value is added, so nothing drops out of the window at once.
                if (t < N) {
                    zT += tr.back();
                    zP += p;
                    zM += m;
                    continue;
                }
                zT = tr.back() + double(N - 1) / N * zT;
                zP = p + double(N - 1) / N * zP;
                zM = m + double(N - 1) / N * zM;
                double pr = lastP, mr = lastM;
                if (zT != 0) {
                    pr = zP / zT * 100;
                    mr = zM / zT * 100;
                } else if (lastP == 0) {
                    pr = mr = 50;
                }
                P[size_t(k)] = pr;
                M[size_t(k)] = mr;
                lastP = pr;
                lastM = mr;
                const double d = pr + mr != 0 ? std::fabs(pr - mr) / (pr + mr) * 100 : (lastDx == 0 ? 50 : lastDx);
                lastDx = d;
                dx.push_back(d);
                // The average first appears at index b + 1: the mean of the first b values
                // smoothed once with the newest. With b = 2 and 20, 40, 60 it is (30 * 1 + 60) / 2
                // = 45.
                if (int(dx.size()) == b + 1) {
                    double s = 0;
                    for (int u = 0; u < b; ++u)
                        s += dx[size_t(u)];
                    adx = (s / b * (b - 1) + d) / b;
                    A[size_t(k)] = adx;
                } else if (int(dx.size()) > b + 1) {
                    adx = ((b - 1) * adx + d) / b;
                    A[size_t(k)] = adx;
                }
            }
        }
        // The average is combined with the one g - 1 bars older, both read from the copy A0. The
        // limit stops where the older partner would be the first smoothed value, at bar n - N - b;
        // older bars keep their plain average.
        if (g > 1) {
            const std::vector<double> A0 = A;
            for (int k = 1; k <= n() - N - b - g + 1; ++k)
                A[size_t(k)] = (A0[size_t(k)] + A0[size_t(k + g - 1)]) / 2;
        }
        return kind == 1 ? P[size_t(i)] : kind == 2 ? M[size_t(i)] : A[size_t(i)];
    }
    // Parabolic stop and reverse: the value, or 1 at a turn up (10) / down (11).
    double sar(int i, int p1, int p2, int criterion) const
    {
        const int N = n();
        const bool turns = criterion == 10 || criterion == 11;
        if (N < 5)
            return NC;
        // The start is assumed to be a rise: the four oldest bars give the highest high as extreme
        // point and the lowest low as first stop.
        double ep = 0, lo = 1e300;
        for (int k = N - 3; k <= N; ++k) {
            ep = std::max(ep, h(k));
            lo = std::min(lo, l(k));
        }
        std::vector<double> S(size_t(N) + 2, NC);
        std::vector<int> turn(size_t(N) + 2, 0);
        S[size_t(N - 3)] = lo;
        bool up = true;
        // Both parameters are thousandths: 20 means a factor of 0.020, and p2 is the step added at
        // each new extreme.
        double a = p1 / 1000.0;
        int last = N - 3;
        for (int k = N - 4; k >= 1; --k) {
            // The stop moves by the factor a toward the extreme: from 100 with an extreme of 110
            // and 0.02 it goes to 100.2.
            double v = S[size_t(k + 1)] + a * (ep - S[size_t(k + 1)]);
            // A low that just touches the stop keeps the rise going. Likewise, in a fall only a
            // high strictly above the stop turns it.
            if (up && v <= l(k)) {
                if (h(k) > ep) {
                    ep = h(k);
                    a += p2 / 1000.0;
                }
            } else if (up) {
                // On a turn the new stop is the highest high from the previous turn's bar through
                // this one; the first pass replaces the old v. The turn up further down mirrors
                // this with the lows.
                for (int u = last; u >= k; --u)
                    v = u == last ? std::max(h(u), h(k)) : std::max(v, h(u));
                ep = l(k);
                // Each turn starts again with the initial factor; otherwise the stop would keep
                // the speed of the finished trend.
                a = p1 / 1000.0;
                up = false;
                last = k;
                turn[size_t(k)] = -1;
            } else if (h(k) > v) {
                for (int u = last; u >= k; --u)
                    v = u == last ? std::min(l(u), l(k)) : std::min(v, l(u));
                ep = h(k);
                a = p1 / 1000.0;
                up = true;
                last = k;
                turn[size_t(k)] = 1;
            } else if (l(k) < ep) {
                ep = l(k);
                a += p2 / 1000.0;
            }
            S[size_t(k)] = v;
        }
        // For the turn criteria bars outside the calculated range answer 0, meaning no turn, while
        // the plain value there is NC.
        if (turns)
            return i <= N - 4 && turn[size_t(i)] == (criterion == 10 ? 1 : -1) ? 1.0 : 0.0;
        return i > N - 3 ? NC : S[size_t(i)] / div;
    }
};

inline void expectSame(double got, double want, const std::string& what)
{
    // Markers must match exactly: a tolerance relative to such a number could let a wrong result
    // pass as a marker.
    if (want == NC || want == OV || got == NC || got == OV) {
        EXPECT_EQ(got, want) << what;
        return;
    }
    // The tolerance grows with the value but never falls below 1e-9; for 250000 it is 0.00025,
    // which leaves room for sums added in a different order.
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}


struct RefCase {
    const char* name;
    TConditionRow row;
    // Takes a bar number counted from 1 for the newest and returns the expected value or a marker.
    std::function<double(int)> want;
};

// Every technical id with the parameters a condition typically gives it.
inline std::vector<RefCase> referenceCases(const Ref& r)
{
    // The functions capture r by reference, so the returned cases must not be used after the Ref
    // or its bars are gone.
    return {
        {"1 close, adjusted for a rate", rowOf(1, {}, 4, 4, 2), [&](int i) { return r.priceValue(i, 4); }},
        {"2 open", rowOf(2, {}, 4, 4, 2), [&](int i) { return r.priceValue(i, 1); }},
        {"3 high", rowOf(3, {}, 4, 4, 2), [&](int i) { return r.priceValue(i, 2); }},
        {"4 low", rowOf(4, {}, 4, 4, 2), [&](int i) { return r.priceValue(i, 3); }},
        {"5 volume", rowOf(5, {}), [&](int i) { return i > r.n() ? NC : r.v(i); }},
        {"6 volume average", rowOf(6, {20}), [&](int i) { return r.volAvg(i, 20); }},
        {"7 volume deviation", rowOf(7, {10}),
         [&](int i) {
             const double a = r.volAvg(i, 10);
             // An average of zero gives a deviation of 0, whereas an average that can't be formed
             // stays NC.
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
             // The close comes through priceValue and is cut to whole yen when truncate is set,
             // while the average of opens is never cut.
             const double v = r.priceValue(i, 4);
             return a == NC || v == NC || a == 0 ? NC : (v - a) / a * 100;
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
        {"17 conversion line", rowOf(17, {9}), [&](int i) { return r.mid(i, 9); }},
        {"18 leading 1", rowOf(18, {9, 26, 26}),
         [&](int i) {
             // A line drawn 26 bars ahead counts the current bar, so the value at bar i comes from
             // bar i + 25.
             const double a = r.mid(i + 25, 26), b = r.mid(i + 25, 9);
             return a == NC || b == NC ? NC : (a + b) / 2;
         }},
        {"19 leading 2", rowOf(19, {52, 26}), [&](int i) { return r.n() < 52 + i + 26 - 2 ? NC : r.mid(i + 25, 52); }},
        {"20 lagging", rowOf(20, {26}), [&](int i) { return i < 26 || r.n() < i ? NC : r.c(i - 25) / r.div; }},
        {"21 +DI sums", rowOf(21, {14}, 4, 1), [&](int i) { return r.dmi(i, 14, 1, 1, 1, 0); }},
        {"22 -DI smoothed", rowOf(22, {14}, 4, 2), [&](int i) { return r.dmi(i, 14, 2, 2, 1, 0); }},
        {"23 ADX sums", rowOf(23, {14, 9}, 4, 1), [&](int i) { return r.dmi(i, 14, 1, 3, 9, 1); }},
        {"23 ADX smoothed", rowOf(23, {14, 9}, 4, 2), [&](int i) { return r.dmi(i, 14, 2, 3, 9, 1); }},
        {"121 ADX averaged with its past", rowOf(121, {14, 9}, 4, 2), [&](int i) { return r.dmi(i, 14, 2, 3, 9, 9); }},
        {"24 macd", rowOf(24, {26, 12}), [&](int i) { return r.macd(i, 12, 26, 1); }},
        {"25 macd average", rowOf(25, {12, 26, 9}), [&](int i) { return r.macd(i, 12, 26, 9); }},
        {"26 volume ratio", rowOf(26, {12}), [&](int i) { return r.vr(i, 12); }},
        {"27 rsi", rowOf(27, {14}), [&](int i) { return r.rsi(i, 14); }},
        {"28 slope average", rowOf(28, {10, 3}), [&](int i) { return r.slope(i, 10, 3); }},
        {"29 parabolic", rowOf(29, {20, 20}), [&](int i) { return r.sar(i, 20, 20, 1); }},
        {"29 parabolic turn up", rowOf(29, {20, 20}, 4, 4, 10), [&](int i) { return r.sar(i, 20, 20, 10); }},
        {"29 parabolic turn down", rowOf(29, {20, 20}, 4, 4, 11), [&](int i) { return r.sar(i, 20, 20, 11); }},
        {"31 psychological of highs", rowOf(31, {12}, 2), [&](int i) { return r.psy(i, 12, 2); }},
        {"35 two-line deviation", rowOf(35, {25, 5, 3}), [&](int i) { return r.twoLine(i, 5, 25, 3); }},
        {"36 slope", rowOf(36, {10}), [&](int i) { return r.slope(i, 10, 1); }},
        {"39 O ratio", rowOf(39, {10, 2}), [&](int i) { return r.orr(i, 10, 2, true); }},
        {"40 R ratio", rowOf(40, {10, 2}), [&](int i) { return r.orr(i, 10, 2, false); }},
        {"41 obv", rowOf(41, {20}), [&](int i) { return r.obv(i, 20); }},
        {"41 obv to the oldest", rowOf(41, {0}), [&](int i) { return i > r.n() ? NC : r.obv(i, 0); }},
        {"42 momentum", rowOf(42, {10, 5}), [&](int i) { return r.momentum(i, 10, 5); }},
        {"43 closing-line trend", rowOf(43, {5}), [&](int i) { return r.trend(i, 5, false); }},
        {"43 closing-line turn", rowOf(43, {5}, 4, 4, 10), [&](int i) { return r.trend(i, 5, true); }},
        {"45 volume weighted", rowOf(45, {10}), [&](int i) { return r.vwap(i, 10); }},
        {"46 turnover", rowOf(46, {}), [&](int i) { return r.turnover(i); }},
        {"47 turnover average", rowOf(47, {10}), [&](int i) { return r.turnAvg(i, 10); }},
    };
}

} // namespace qv::scr::test
