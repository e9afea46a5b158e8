/*
 * Computes the values a stock screener compares: price, volume, margin, chart and financial
 * figures for one bar, margin record or settlement entry of a stock. A condition row's IndicatorId
 * selects an entry in a constant table, and that entry holds the kernel to run and the flags that
 * describe its value. ComputeIndicator answers for one index, ComputeIndicatorSeries for a whole
 * line at once. Bar 1 is the newest and higher indexes are older, so windows run upwards from i.
 * Scratch buffers and CalcState belong to the thread and are overwritten by later calls, so their
 * contents must be read before the next one.
 */
#include "screening/engine/QVSCalc.h"

#include "screening/engine/ScreenIndicators.h"

#include "screening/engine/QVSTools.h"

#include "chart/calc/QVCalc.h"
#include "chart/calc/QVCalc2.h"
#include "core/numbers/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::scr {

namespace {

constexpr double NC = kNotComputable;
constexpr double OV = kOverflow;

using SeriesOut = std::array<double, kMaxBars + 2>;

// A per-thread buffer of bar-indexed values (element k = bar k) for the shared chart kernels.
std::vector<double>& buffer(int slot)
{
    // Four slots, so slot must be 0 to 3. The contents outlive the call and the next kernel taking
    // the same slot overwrites them, so kernels copy their results out before returning. A kernel
    // that needs two lines at the same time must take two different slots.
    thread_local std::array<std::vector<double>, 4> b;
    auto& v = b[size_t(slot)];
    if (v.size() < size_t(kMaxBars) + 2)
        v.assign(size_t(kMaxBars) + 2, 0.0);
    return v;
}

// A bar with four equal prices and no volume is a placeholder for a day without trades. Four equal
// prices with a volume still count as traded, so both parts of the test are needed.
bool traded(const TPriceBar& b) { return !(b.High == b.Open && b.High == b.Low && b.Low == b.Close && b.Volume == 0); }

// Values above twelve digits become the overflow mark instead of a number; the test is on the
// upper side only.
double cap(double v) { return v > 999999999999.0 ? OV : v; }

} // namespace

// One state per thread. The closing-line and parabolic kernels leave their line in WorkTable, and
// the financial ratios set ZeroDenominatorFlag, so a caller must read either one on the same
// thread before it computes something else.
TCalcState& CalcState()
{
    thread_local TCalcState state;
    return state;
}

// ---- prices, volumes, margin -------------------------------------------------------------------

double BarPriceValue(const TStockSeries& s, int i, int field, bool adjusted)
{
    if (i < 1 || i > s.Count)
        return NC;
    // Prices are stored as whole numbers and scaled by Divisor. When no decimals are shown the
    // result is cut, not rounded: a stored 12345 with Divisor 10 is 1234.5 and comes back as 1234.
    const double v = double((adjusted ? s.bar(i) : s.raw(i)).price(field)) / s.Divisor;
    return s.ShownDecimals == 0 ? std::trunc(v) : v;
}

double VolumeAverage(const TStockSeries& s, int i, int n)
{
    const int count = s.Count;
    // The window i to i + n - 1 must lie wholly inside the series; a shorter window is not
    // averaged. With Count 10 and n 3, bar 8 is the oldest that has a value.
    if (n < 1 || i < 1 || count < n || count < i + n - 1)
        return NC;
    double sum = 0; // whole numbers far below 2^53: exact
    for (int k = i; k <= i + n - 1; ++k)
        sum += s.bar(k).Volume;
    return sum / n;
}

// The index counts margin records, which have their own MarginCount, and is not a bar number.
// MarginBuyBalance follows the same rule.
double MarginSellBalance(const TStockSeries& s, int i)
{
    if (s.MarginCount <= 0 || i < 1 || i > s.MarginCount)
        return NC;
    return s.margin(i).Sell;
}

double MarginBuyBalance(const TStockSeries& s, int i)
{
    if (s.MarginCount <= 0 || i < 1 || i > s.MarginCount)
        return NC;
    return s.margin(i).Buy;
}

namespace {

double marginRatio(const TStockSeries& s, int i)
{
    const double sell = MarginSellBalance(s, i);
    if (IsNotComputable(sell))
        return NC;
    // No selling balance gives the overflow mark, while a missing record gives the not-computable
    // one. This path does not set ZeroDenominatorFlag. Buy can be read directly afterwards because
    // MarginSellBalance has already checked the index.
    if (sell <= 0)
        return OV;
    return s.margin(i).Buy / sell;
}

double onBalanceVolume(const TStockSeries& s, int i, int n)
{
    const int count = s.Count;
    if (count <= 0 || i < 1)
        return NC;
    // A period of 0 means everything back to the oldest bar. With Count 100 and i 1, n becomes 99
    // and the last comparison is bar 99 against bar 100. An index beyond Count makes n negative
    // and is rejected by the next test.
    if (n == 0)
        n = count - i;
    if (n < 0 || count < i + n)
        return NC;
    double sum = 0;
    // Each step compares a close with the one before it, bar j + 1, which is why i + n and not i +
    // n - 1 must exist. Equal closes add nothing.
    for (int j = i; j <= i + n - 1; ++j) {
        const int32_t a = s.bar(j).Close, b = s.bar(j + 1).Close;
        if (a > b)
            sum += s.bar(j).Volume;
        else if (a < b)
            sum -= s.bar(j).Volume;
    }
    return sum;
}

double turnover(const TStockSeries& s, int i)
{
    if (i < 1 || i > s.Count || !traded(s.bar(i)))
        return NC;
    return cap(s.bar(i).Volume * s.bar(i).Close / s.Divisor);
}

// Bars without trades add nothing to the sum but still count in the divisor: five bars of which
// one is untraded give the sum of four turnovers divided by 5. A window with no turnover at all is
// not computable instead of 0.
double turnoverAverage(const TStockSeries& s, int i, int n)
{
    if (n < 1 || i < 1 || i + n - 1 > s.Count)
        return NC;
    double sum = 0;
    for (int k = i; k <= i + n - 1; ++k)
        if (traded(s.bar(k)))
            sum += s.bar(k).Volume * s.bar(k).Close / s.Divisor;
    if (FloatIsZero(sum))
        return NC;
    return cap(sum / n);
}

// Divides the turnover of the window by its volume, so busy bars weigh more. Two bars of 100 at
// price 10 and 300 at price 20 give 7000 / 400 = 17.5. A window without volume has no price.
double volumeWeightedPrice(const TStockSeries& s, int i, int n)
{
    if (n < 1 || i < 1 || i + n - 1 > s.Count)
        return NC;
    double money = 0, volume = 0;
    for (int k = i; k <= i + n - 1; ++k) {
        if (traded(s.bar(k)))
            money += s.bar(k).Volume * s.bar(k).Close / s.Divisor;
        volume += s.bar(k).Volume;
    }
    return volume == 0 ? NC : money / volume;
}

} // namespace

// ---- moving-average, band and trend kernels ----------------------------------------------------

// The chart's price average divides the window sum by N alone; here the sum is divided by the
// price divisor first and then by N, the order stored results were computed in.
double MovingAverage(const TStockSeries& s, int i, int n, int field)
{
    if (i <= 0 || n < 1 || s.Count < i + n - 1)
        return NC;
    // Field codes outside 1 to 4 fall back to 4, so callers may pass an unset mode. The sum stays
    // a 64-bit integer, so nothing is rounded before the two divisions.
    const int f = field >= 1 && field <= 4 ? field : 4;
    int64_t sum = 0;
    for (int k = i; k <= i + n - 1; ++k)
        sum += s.bar(k).price(f);
    return double(sum) / s.Divisor / n;
}

// p1 is the period of the middle line and p2 the period of the deviation, and they may differ. The
// deviation is taken around the mean of its own p2 closes, not around the middle line, and divides
// by p2 and not by p2 - 1. Both windows must fit into the series.
double BollingerBand(const TStockSeries& s, int i, int p1, int p2, int band)
{
    const int n = s.Count;
    if (p1 < 1 || p2 < 1 || i < 1 || n < p1 || n < p2 || n - p1 + 1 < i || n - p2 + 1 < i)
        return NC;
    const double middle = MovingAverage(s, i, p1, 4);
    double mean = 0;
    for (int k = i; k <= i + p2 - 1; ++k)
        mean += double(s.bar(k).Close) / s.Divisor;
    mean /= p2;
    double sq = 0;
    for (int k = i; k <= i + p2 - 1; ++k) {
        const double d = double(s.bar(k).Close) / s.Divisor - mean;
        sq += d * d;
    }
    const double sigma = std::sqrt(sq / p2);
    // Codes 1 to 3 lie above the middle line, 4 is the line itself, and the rest lie below. With a
    // middle of 100 and a sigma of 5, code 2 gives 110 and code 6 gives 90. Codes that are not
    // listed fall to the lowest band.
    switch (band) {
    case 1:
        return middle + 3 * sigma;
    case 2:
        return middle + 2 * sigma;
    case 3:
        return middle + sigma;
    case 4:
        return middle;
    case 5:
        return middle - sigma;
    case 6:
        return middle - 2 * sigma;
    default:
        return middle - 3 * sigma;
    }
}

namespace {

// m picks the price field that is averaged and f the field compared with it; a code outside 1 to 4
// becomes 4 for either. A price of 110 over an average of 100 gives 10. The price comes through
// BarPriceValue and so is cut when no decimals are shown, while the average is not.
double priceDeviation(const TStockSeries& s, int i, int p1, int f, int m)
{
    const double a = MovingAverage(s, i, p1, m >= 1 && m <= 4 ? m : 4);
    if (IsNotComputable(a))
        return NC;
    const double v = BarPriceValue(s, i, f >= 1 && f <= 4 ? f : 4, true);
    if (IsNotComputable(v) || a == 0)
        return NC;
    return (v - a) / a * 100;
}

// Half the sum of the highest high and the lowest low of n bars: a high of 120 and a low of 100
// give 110. The two leading spans are built on it and rely on its range check for their shifted
// windows.
double midpoint(const TStockSeries& s, int i, int n)
{
    if (n < 1 || i < 1 || s.Count < i + n - 1)
        return NC;
    int64_t hi = 0, lo = std::numeric_limits<int32_t>::max();
    for (int k = i; k <= i + n - 1; ++k) {
        hi = std::max<int64_t>(hi, s.bar(k).High);
        lo = std::min<int64_t>(lo, s.bar(k).Low);
    }
    return double(hi + lo) / 2 / s.Divisor;
}

double leadingSpan1(const TStockSeries& s, int i, int p1, int p2, int p3)
{
    // The value plotted at bar i is computed p3 - 1 bars further back, because the span is drawn
    // ahead of its data. With p3 at 26, bar 1 takes both midpoints from bar 26. The shift counts
    // the starting bar itself, hence the - 1.
    const int j = i + p3 - 1;
    const double a = midpoint(s, j, p2), b = midpoint(s, j, p1);
    if (IsNotComputable(a) || IsNotComputable(b))
        return NC;
    return (a + b) / 2;
}

double leadingSpan2(const TStockSeries& s, int i, int p1, int p2)
{
    // The shifted window ends at bar i + p2 - 1 + p1 - 1. For bar 1 with p1 52 and p2 26 it covers
    // bars 26 to 77, so at least 77 bars are required.
    if (s.Count < p1 + i + p2 - 2)
        return NC;
    return midpoint(s, i + p2 - 1, p1);
}

double laggingSpan(const TStockSeries& s, int i, int p1)
{
    // The span is drawn behind its data: bar i shows the close that came p1 - 1 bars later. With
    // p1 at 26, bar 26 shows the close of bar 1, and the 25 newest bars have no value.
    if (i < p1 || s.Count < i || i - p1 + 1 < 1)
        return NC;
    return double(s.bar(i - p1 + 1).Close) / s.Divisor;
}

// The exponential averages are the chart's (seeded with the mean of the p oldest closes).
void macdSeries(const TStockSeries& s, int p1, int p2, int signal, std::array<double, kMaxBars + 2>& out)
{
    out.fill(NC);
    const int n = s.Count;
    // The periods are sorted, so the result does not depend on the order in which a row stores
    // them, and the difference is always short minus long.
    const int shortN = std::min(p1, p2), longN = std::max(p1, p2);
    if (shortN < 1 || signal < 1 || n < 1 + longN + signal - 1)
        return;
    const CalcBars bars = s.calcBars();
    // The two averages are read together below, so they must sit in different buffer slots.
    std::vector<double>& es = buffer(0);
    std::vector<double>& el = buffer(1);
    EmaSeries(bars, shortN, n, es);
    EmaSeries(bars, longN, n, el);
    auto macdAt = [&](int k) { return k == n - longN + 1 ? 0.0 : es[size_t(k)] - el[size_t(k)]; };
    // The loop stops early enough that the oldest bar averaged is one newer than the seed bar of
    // the long average. With 100 bars, a long period of 26 and a signal of 9, the last i is 66 and
    // k reaches 74, while the seed is at bar 75. A signal of 1 leaves the plain difference, which
    // is how indicator 24 uses it.
    for (int i = 1; n >= i + longN + signal - 1; ++i) {
        double sum = 0;
        for (int k = i; k <= i + signal - 1; ++k)
            sum += macdAt(k);
        out[size_t(i)] = sum / signal / s.Divisor;
    }
}

// Averages the least-squares slope of the close over a successive windows of n bars, the first
// starting at bar i and each next one a bar older.
double regressionSlope(const TStockSeries& s, int i, int n, int a)
{
    if (n < 1 || a < 1 || i < 1 || s.Count < i + n + a - 1)
        return NC;
    double total = 0;
    for (int k = i; k <= i + a - 1; ++k) {
        double sx = 0, sy = 0, sxy = 0, sxx = 0;
        for (int u = 0; u < n; ++u) {
            // x counts up towards the newest bar, so a rising price has a positive slope. Closes
            // 12, 11, 10 from new to old give x 3, 2, 1, a numerator of 68 - 66 = 2 and a
            // denominator of 14 - 12 = 2: a slope of 1 per bar before the price divisor.
            const double x = n - u;
            const double y = s.bar(k + u).Close;
            sx += x;
            sy += y;
            sxy += x * y;
            sxx += x * x;
        }
        const double mx = sx / n, my = sy / n;
        const double den = sxx - n * mx * mx;
        // With n = 1 there is only one x, the denominator is 0 and the window counts as flat.
        total += den == 0 ? 0.0 : (sxy - n * mx * my) / den / s.Divisor;
    }
    return a == 1 ? total : total / a;
}

double twoLineDeviation(const TStockSeries& s, int i, int p1, int p2, int p3)
{
    if (i > kMaxBars || i < 1)
        return NC;
    const int shortN = std::min(p1, p2), longN = std::max(p1, p2);
    double sum = 0;
    // With p3 = 0 the loop has no limit of its own. It ends when an average runs out of bars, or
    // when the long average is 0, and returns there, so the division by p3 below is not reached
    // with a zero.
    for (int m = 0; p3 == 0 || m < p3; ++m) {
        const double a = MovingAverage(s, i + m, shortN, 4), b = MovingAverage(s, i + m, longN, 4);
        if (IsNotComputable(a) || IsNotComputable(b))
            return NC;
        if (b == 0)
            return OV;
        // Dividing by the absolute value keeps the sign of the difference: a short average of 105
        // over a long one of 100 gives 5, and 95 gives -5.
        sum += (a - b) / std::fabs(b) * 100;
    }
    return sum / p3;
}

// Compares the p1-bar average at bar i with the same average p2 - 1 bars earlier, in percent of
// the earlier one. The period counts both ends: p2 = 10 compares bar 1 with bar 10, and p2 = 1
// compares a bar with itself and gives 0.
double momentum(const TStockSeries& s, int i, int p1, int p2)
{
    if (p1 < 1 || p2 < 1 || s.Count < i + p1 + p2 - 1)
        return NC;
    const double a = MovingAverage(s, i, p1, 4), b = MovingAverage(s, i + p2 - 1, p1, 4);
    if (IsNotComputable(a) || IsNotComputable(b))
        return NC;
    return b == 0 ? OV : (a - b) * 100 / b;
}

double closingLineTrend(const TStockSeries& s, int i, int n, int criterion, SeriesOut* all = nullptr)
{
    // Returns the average line itself, or for criteria 10 and 11 a signed mark where the line
    // turns. Bars without a value give 0 here and not the not-computable mark. When all is given,
    // the index is not checked up front, because answer covers out-of-range bars itself.
    TCalcState& st = CalcState();
    if (n == 65535)
        n = 1;
    const int count = s.Count;
    const bool turn = criterion == 10 || criterion == 11;
    st.WorkTable.fill(0);
    if (all)
        all->fill(0);
    if (n < 1 || (!all && (i < 1 || count < i + n + (turn ? 1 : 0))))
        return 0;
    std::array<double, kMaxBars + 3> t{};
    for (int k = 1; k <= count - n + 1; ++k) {
        int64_t sum = 0;
        for (int u = k; u <= k + n - 1; ++u)
            sum += s.bar(u).Close;
        t[size_t(k)] = double(sum) / s.Divisor / n;
    }
    auto answer = [&](int b) -> double {
        // The turn test reads t[b + 2], whose window ends at bar b + n + 1, so it needs one bar
        // more than the plain line does.
        if (b < 1 || count < b + n + (turn ? 1 : 0))
            return 0;
        if (turn) {
            // An upturn needs a fall or a mark below before it: averages of 12, 10, 11 from new to
            // old give 1, because 12 >= 10 and 10 < 11. Equal neighbours count as rising, so a
            // fall that ends in a flat step is already marked as a turn.
            const bool rising = t[size_t(b)] >= t[size_t(b + 1)];
            if (rising && t[size_t(b + 1)] < t[size_t(b + 2)])
                return 1;
            if (!rising && t[size_t(b + 1)] >= t[size_t(b + 2)])
                return -1;
            return 0;
        }
        return t[size_t(b)];
    };
    // For the turn criteria WorkTable keeps the zeros set at the start; for the others it receives
    // the whole line, whichever bar was asked for.
    if (!turn)
        std::copy(t.begin(), t.begin() + kMaxBars + 2, st.WorkTable.begin());
    if (all)
        for (int b = 1; b <= kMaxBars + 1; ++b)
            (*all)[size_t(b)] = answer(b);
    return answer(i);
}

// ---- oscillators -------------------------------------------------------------------------------

// Whole-series forms: out[i] for every bar i = 1 .. 501 (the not-computable mark where the Part
// says so). The value at one bar is read from the whole series, so a search that caches a row's
// series gets exactly the values of the call per bar.
void rciSeries(const TStockSeries& s, int n, SeriesOut& out)
{
    out.fill(NC);
    // Bars older than this have no full window of n bars and keep the not-computable mark.
    const int valid = s.Count - n + 1;
    if (n < 1 || valid < 1)
        return;
    // A single bar cannot be ranked against others, so a period of 1 gives the fixed middle value
    // 50 and the chart kernel is not called.
    if (n == 1) {
        std::fill(out.begin() + 1, out.begin() + 1 + valid, 50.0);
        return;
    }
    std::vector<double>& v = buffer(0);
    RciSeries(s.calcBars(), n, valid, true, std::span<double>(v.data(), size_t(valid) + 1));
    std::copy(v.begin() + 1, v.begin() + 1 + valid, out.begin() + 1);
}

void rsiSeries(const TStockSeries& s, int n, SeriesOut& out)
{
    out.fill(NC);
    // n changes need n + 1 closes, so there is one value fewer than for a plain n-bar window. With
    // 100 bars and n = 14 the oldest value is at bar 86.
    const int valid = s.Count - n;
    if (n < 1 || valid < 1)
        return;
    std::vector<double>& v = buffer(0);
    RsiSeries(s.calcBars(), n, valid, true, std::span<double>(v.data(), size_t(valid) + 1));
    std::copy(v.begin() + 1, v.begin() + 1 + valid, out.begin() + 1);
}

// Fast (raw) or slow %K from the chart's stochastic: the slow line starts at the oldest window.
void stochasticKSeries(const TStockSeries& s, int n, bool slow, SeriesOut& out)
{
    out.fill(NC);
    const int count = s.Count;
    if (n < 1 || count < n)
        return;
    // The oldest bar with a full window of n bars. The span is one longer than the number of
    // values because element 0 is unused: element k belongs to bar k.
    const int first = count - n + 1;
    std::vector<double>& v = buffer(0);
    StochasticK(s.calcBars(), n, first, std::span<double>(v.data(), size_t(first) + 1), slow ? 1 : 0);
    std::copy(v.begin() + 1, v.begin() + 1 + first, out.begin() + 1);
}

void stochasticDSeries(const TStockSeries& s, int n, SeriesOut& out)
{
    out.fill(NC);
    // There are Count - n + 1 raw windows, and the three-bar smoothing uses up two more of them.
    // With 100 bars and n = 14 that leaves bars 1 to 85.
    const int valid = s.Count - n - 1;
    if (n < 1 || valid < 1)
        return;
    std::vector<double>& v = buffer(0);
    StochasticD(s.calcBars(), n, 3, valid, std::span<double>(v.data(), size_t(valid) + 1));
    std::copy(v.begin() + 1, v.begin() + 1 + valid, out.begin() + 1);
}

// Averages the smoothed stochastic line once more over m bars. The line is built in a buffer first
// and then averaged into out, so the oldest usable bar moves m - 1 bars towards the newest. A
// window whose sum is zero is reported as not computable instead of 0.
void stochasticSDSeries(const TStockSeries& s, int n, int m, SeriesOut& out)
{
    out.fill(NC);
    const int e = s.Count - n - 1;
    if (n < 1 || m < 1 || e < 1)
        return;
    std::vector<double>& d = buffer(1);
    StochasticD(s.calcBars(), n, 3, e, std::span<double>(d.data(), size_t(e) + 1));
    for (int i = 1; i <= e - m + 1; ++i) {
        double sum = 0;
        for (int k = i; k <= i + m - 1; ++k)
            sum += d[size_t(k)];
        out[size_t(i)] = FloatIsZero(sum) ? NC : sum / m;
    }
}

void slowStochasticDSeries(const TStockSeries& s, int n, SeriesOut& out)
{
    out.fill(NC);
    const int count = s.Count;
    if (n < 1 || count < n)
        return;
    const int first = count - n + 1;
    // The second smoothing leaves no value at the two oldest bars of the slow line, so fewer than
    // three windows give no result at all.
    const int t = std::min(count, first - 2);
    if (t <= 0)
        return;
    // The slow line is the input for the second kernel, so both buffers are in use together and
    // need separate slots.
    std::vector<double>& k = buffer(0);
    std::vector<double>& d = buffer(1);
    StochasticK(s.calcBars(), n, first, std::span<double>(k.data(), size_t(first) + 1), 1);
    SlowStochasticDFromK(std::span<const double>(k.data(), size_t(first) + 1), first,
                         std::span<double>(d.data(), size_t(first) + 1));
    std::copy(d.begin() + 1, d.begin() + 1 + (first - 2), out.begin() + 1);
}

// The share of the last n steps on which the price rose, in percent: 9 rises in 12 steps give 75.
// An unchanged price does not count as a rise. The last step reads bar i + n, so that bar must
// exist.
double psychologicalLine(const TStockSeries& s, int i, int n, int f)
{
    if (n < 1 || i < 1 || s.Count < i + n)
        return NC;
    int up = 0;
    for (int j = i; j <= i + n - 1; ++j)
        if (s.bar(j).price(f) > s.bar(j + 1).price(f))
            ++up;
    return double(up) / n * 100;
}

// The chart's volume ratio shows 100 without a denominator; here that value is not computable.
double volumeRatioVR(const TStockSeries& s, int i, int n)
{
    if (n < 1 || i < 1 || s.Count < i + n)
        return NC;
    double u = 0, d = 0, e = 0;
    for (int j = i; j <= i + n - 1; ++j) {
        const int32_t a = s.bar(j).Close, b = s.bar(j + 1).Close;
        (a > b ? u : a < b ? d : e) += s.bar(j).Volume;
    }
    // Volume on unchanged closes counts once and rising or falling volume twice. With 300 up, 100
    // down and 100 unchanged the result is (100 + 600) / (200 + 100) * 100 = 233.3. A window with
    // nothing but rising closes has no denominator.
    const double den = 2 * d + e;
    return den == 0 ? NC : (e + 2 * u) / den * 100;
}

double orRatio(const TStockSeries& s, int i, int n, int a, bool oRatio)
{
    if (n < 1 || a < 1 || i < 1 || s.Count < i + n + a)
        return NC;
    double total = 0;
    for (int k = i; k <= i + a - 1; ++k) {
        int64_t hi = std::numeric_limits<int64_t>::min(), lo = std::numeric_limits<int64_t>::max();
        for (int u = k; u <= k + n - 1; ++u) {
            hi = std::max<int64_t>(hi, s.bar(u).Close);
            lo = std::min<int64_t>(lo, s.bar(u).Close);
        }
        const double m = double(hi + lo) / 2;
        if (m == 0)
            return NC;
        const double c = s.bar(k).Close;
        // The terms reduce to twice the distance of the close from the window's highest close
        // (oRatio) or from its lowest, in percent of the midpoint. With closes between 80 and 120
        // and a latest close of 110, the first gives 20 and the second 60. The result is the mean
        // over a windows, and a zero midpoint in any of them voids it.
        total += oRatio ? (double(hi - lo) - 2 * (c - m)) / m * 100 : (double(hi - lo) + 2 * (c - m)) / m * 100;
    }
    return total / a;
}

// The directional movement of the screening side: mode 1 sums the last N steps and truncates the
// stored DIs and ADX to two decimals, which the chart's plain method does not.
void dmiSeries(const TStockSeries& s, int n, int mode, int kind, int b, int g, std::array<double, kMaxBars + 2>& result)
{
    // Computes the plus line (kind 1), the minus line (kind 2) or their averaged difference (kind
    // 3). n is the period of the directional lines, b the period of the average, and g above 1
    // also averages each value with the one g - 1 bars older.
    result.fill(NC);
    const int count = s.Count;
    if (n < 1 || b < 1 || g < 0 || count <= n + g)
        return;
    const int i = 1;
    std::vector<double>& plus = buffer(0);
    std::vector<double>& minus = buffer(1);
    std::vector<double>& adx = buffer(2);
    std::vector<double>& dxs = buffer(3);
    // Bars the loop leaves are 0 in the line returned; the others are written before they are read.
    std::vector<double>& table = kind == 1 ? plus : kind == 2 ? minus : adx;
    std::fill(table.begin(), table.end(), 0.0);
    thread_local std::vector<int64_t> trs, pds, mds;
    trs.clear();
    pds.clear();
    mds.clear();
    double prevPlus = 0, prevMinus = 0, prevPlusRaw = 0, prevMinusRaw = 0, prevDx = 0, prevAdx = 0;
    double sTr = 0, sPlus = 0, sMinus = 0;
    int64_t sumTr = 0, sumP = 0, sumM = 0;
    int dxCount = 0;
    double dxSum = 0;
    const double keep = double(n - 1) / n;
    // The DIs do not read the DX and its average.
    const bool wantAdx = kind == 3;
    // Runs from the oldest pair of bars to the newest, since each smoothed value builds on older
    // ones. t counts the steps made so far, starting at 1.
    for (int k = count - 1, t = 1; k >= i; --k, ++t) {
        const TPriceBar& cur = s.bar(k);
        const TPriceBar& old = s.bar(k + 1);
        // The true range also covers a gap from the previous close. With a high of 110, a low of
        // 105 and a previous close of 100 the range is 10 and not 5.
        const int64_t tr =
            old.Close < cur.High ? int64_t(cur.High) - std::min(cur.Low, old.Close) : int64_t(old.Close) - cur.Low;
        const int64_t up = int64_t(cur.High) - old.High, down = int64_t(old.Low) - cur.Low;
        int64_t pdm = 0, mdm = 0;
        // Only one direction can score per bar. If both the high and the low moved outwards, the
        // larger move counts and the other is dropped; a tie scores for neither.
        if (up > 0 && down <= 0)
            pdm = up;
        else if (down > 0 && up <= 0)
            mdm = down;
        else if (up > 0 && down > 0) {
            if (up > down)
                pdm = up;
            else if (down > up)
                mdm = down;
        }
        if (mode == 1) {
            trs.push_back(tr);
            pds.push_back(pdm);
            mds.push_back(mdm);
            sumTr += tr;
            sumP += pdm;
            sumM += mdm;
            if (t > n) {
                // Step t is stored at index t - 1, so the step that leaves the window, t - n, is
                // at t - n - 1. With n = 14, step 15 drops index 0.
                const size_t drop = size_t(t - n - 1);
                sumTr -= trs[drop];
                sumP -= pds[drop];
                sumM -= mds[drop];
            }
            if (t < n)
                continue;
            double pr, mr;
            // If the whole window had no range, the previous unrounded pair is repeated, or 50 and
            // 50 when there is no earlier value other than 0.
            if (sumTr != 0) {
                pr = double(sumP) / double(sumTr) * 100;
                mr = double(sumM) / double(sumTr) * 100;
            } else if (prevPlus == 0 && prevMinus == 0) {
                pr = mr = 50;
            } else {
                pr = prevPlusRaw;
                mr = prevMinusRaw;
            }
            // Only the stored lines are cut to two decimals, so 23.456 becomes 23.45. The uncut
            // pair feeds the difference below, which keeps the cut from carrying over into the
            // average.
            plus[size_t(k)] = std::trunc(pr * 100) / 100;
            minus[size_t(k)] = std::trunc(mr * 100) / 100;
            prevPlus = plus[size_t(k)];
            prevMinus = minus[size_t(k)];
            prevPlusRaw = pr;
            prevMinusRaw = mr;
            if (!wantAdx)
                continue;
            // Mode 1 works in fractions: a first DX without a sum takes one half.
            const double dx = pr + mr != 0 ? std::fabs(pr - mr) / (pr + mr) : (dxCount == 0 ? 0.5 : prevDx);
            prevDx = dx;
            // A ring of the latest differences; the modulo must be the same here and in the sum
            // below. The sum is built anew on each bar and the result is scaled from a fraction to
            // percent before it is cut.
            dxs[size_t(dxCount % (kMaxBars + 1))] = dx;
            ++dxCount;
            if (dxCount >= b) {
                double sum = 0;
                for (int u = dxCount - b; u < dxCount; ++u)
                    sum += dxs[size_t(u % (kMaxBars + 1))];
                adx[size_t(k)] = std::trunc(sum / b * 100 * 100) / 100;
            }
        } else {
            // The first n - 1 steps are only added up. From step n on, each total keeps (n - 1) /
            // n of itself and takes in the new step, so old bars fade out without being stored.
            if (t < n) {
                sTr += double(tr);
                sPlus += double(pdm);
                sMinus += double(mdm);
                continue;
            }
            sTr = double(tr) + keep * sTr;
            sPlus = double(pdm) + keep * sPlus;
            sMinus = double(mdm) + keep * sMinus;
            double pr, mr;
            if (sTr != 0) {
                pr = sPlus / sTr * 100;
                mr = sMinus / sTr * 100;
            } else if (prevPlus == 0) {
                pr = mr = 50;
            } else {
                pr = prevPlus;
                mr = prevMinus;
            }
            plus[size_t(k)] = pr;
            minus[size_t(k)] = mr;
            prevPlus = pr;
            prevMinus = mr;
            if (!wantAdx)
                continue;
            double dx;
            if (pr + mr != 0)
                dx = std::fabs(pr - mr) / (pr + mr) * 100;
            else
                dx = prevDx == 0 ? 50 : prevDx;
            prevDx = dx;
            ++dxCount;
            // The first b differences only form a starting mean, and the first value is written
            // one step later. With b = 2 and differences 10, 30, 50 the mean is 20 and the first
            // value (20 * 1 + 50) / 2 = 35; a following 25 gives (35 + 25) / 2 = 30.
            if (dxCount <= b) {
                dxSum += dx;
            } else if (dxCount == b + 1) {
                prevAdx = (dxSum / b * (b - 1) + dx) / b;
                adx[size_t(k)] = prevAdx;
            } else {
                prevAdx = ((b - 1) * prevAdx + dx) / b;
                adx[size_t(k)] = prevAdx;
            }
        }
    }
    // The averaging is done in place, so k must rise: element k + g - 1 is older and must still
    // hold its own value when it is read. The limit keeps that read within bar count - n - b.
    if (g > 1)
        for (int k = i; k <= count - n - b - g + 1; ++k)
            adx[size_t(k)] = (adx[size_t(k)] + adx[size_t(k + g - 1)]) / 2;
    std::copy(table.begin() + 1, table.begin() + kMaxBars + 2, result.begin() + 1);
}

// ---- reversal charts ---------------------------------------------------------------------------

// The chart's parabolic takes its first reversal extreme from the oldest bar; here it starts at
// the seed bar n - 3.
// The answer at bar i, or with all given the answers at every bar (one pass serves all bars: the
// values of bar k do not depend on the bar asked for).
double parabolic(const TStockSeries& s, int i, int p1, int p2, int criterion, SeriesOut* all = nullptr)
{
    // Besides the return value, the line goes into WorkTable for the criteria other than 10 and
    // 11. Those two ask for turn marks, where no turn is 0 instead of not computable, provided
    // there are at least 5 bars.
    TCalcState& st = CalcState();
    const int n = s.Count;
    for (double& v : st.WorkTable)
        v = NC;
    if (all)
        all->fill(n >= 5 && (criterion == 10 || criterion == 11) ? 0.0 : NC);
    if (n < 5 || (i < 1 && !all))
        return (criterion == 10 || criterion == 11) && n >= 5 ? 0.0 : NC;
    // The starting factor and its increment are given in thousandths: 20 means 0.02.
    const double a0 = p1 / 1000.0, da = p2 / 1000.0;
    std::array<double, kMaxBars + 2> sar;
    sar.fill(NC);
    std::array<int8_t, kMaxBars + 2> turn{};
    const int seed = n - 3;
    int64_t ep = 0, lo = std::numeric_limits<int64_t>::max();
    // The four oldest bars supply the starting extremes. The run begins as a rising one, with the
    // stop at their lowest low, so the first bar that can turn is n - 4.
    for (int k = seed; k <= n; ++k) {
        ep = std::max<int64_t>(ep, s.bar(k).High);
        lo = std::min<int64_t>(lo, s.bar(k).Low);
    }
    sar[size_t(seed)] = double(lo);
    bool up = true;
    double a = a0;
    double step = a * (double(ep) - sar[size_t(seed)]);
    int last = seed;
    // Goes from old to new because each stop is the previous one plus a step. The step is the
    // factor times the distance to the extreme: a stop of 100, an extreme of 110 and a factor of
    // 0.02 move the next stop to 100.2.
    for (int k = n - 4; k >= 1; --k) {
        double v = sar[size_t(k + 1)] + step;
        const TPriceBar& b = s.bar(k);
        if (up) {
            if (v <= b.Low) {
                if (b.High > ep) {
                    ep = b.High;
                    a += da;
                }
            } else {
                // The low fell through the stop, so the run turns down. The stop jumps to the
                // highest high from the last turn up to this bar, the extreme restarts at this
                // bar's low and the factor at its first value. The falling side mirrors this.
                int64_t hi = b.High;
                for (int u = last; u >= k; --u)
                    hi = std::max<int64_t>(hi, s.bar(u).High);
                v = double(hi);
                ep = b.Low;
                a = a0;
                up = false;
                last = k;
                turn[size_t(k)] = -1;
            }
        } else {
            if (b.High > v) {
                int64_t low = b.Low;
                for (int u = last; u >= k; --u)
                    low = std::min<int64_t>(low, s.bar(u).Low);
                v = double(low);
                ep = b.High;
                a = a0;
                up = true;
                last = k;
                turn[size_t(k)] = 1;
            } else if (b.Low < ep) {
                ep = b.Low;
                a += da;
            }
        }
        sar[size_t(k)] = v;
        step = a * (double(ep) - v);
    }
    auto answer = [&](int b) -> double {
        if (b < 1)
            return criterion == 10 || criterion == 11 ? 0.0 : NC;
        // Criterion 10 marks upturns and 11 downturns, and both use 1 as the mark.
        if (criterion == 10)
            return b <= n - 4 && turn[size_t(b)] == 1 ? 1.0 : 0.0;
        if (criterion == 11)
            return b <= n - 4 && turn[size_t(b)] == -1 ? 1.0 : 0.0;
        if (b > n - 3)
            return NC;
        return sar[size_t(b)] / s.Divisor;
    };
    if (criterion != 10 && criterion != 11)
        for (int k = 1; k <= kMaxBars; ++k)
            st.WorkTable[size_t(k)] = IsNotComputable(sar[size_t(k)]) ? NC : sar[size_t(k)] / s.Divisor;
    if (all)
        for (int b = 1; b <= kMaxBars + 1; ++b)
            (*all)[size_t(b)] = answer(b);
    return answer(i);
}

// The chart's kagi reverses by a price amount; here the reversal is P1 per cent of the extreme.
double kagi(const TStockSeries& s, int i, int p1, int criterion)
{
    // Replays the closes from the oldest bar to bar i and stops there, so the result at a bar does
    // not depend on newer bars. It returns the run of yang or yin lines for criteria 12 and 13,
    // and otherwise a signed mark if the colour changed on bar i itself.
    const int n = s.Count;
    if (n <= 1 || i < 1 || i > n)
        return NC;
    const double u = (100.0 + p1) / 100, w = (100.0 - p1) / 100;
    double extreme = s.bar(n).Close;
    int start = 0;
    bool upLine = true;
    // Looks for the first close that is p1 per cent away from the oldest close. The reference
    // stays fixed during this search; with p1 = 3 and an oldest close of 1000 the limits are 1030
    // and 970. Without such a close no line exists.
    for (int k = n - 1; k >= i; --k) {
        const double c = s.bar(k).Close;
        if (c >= extreme * u) {
            start = k;
            upLine = true;
            break;
        }
        if (c <= extreme * w) {
            start = k;
            upLine = false;
            break;
        }
    }
    if (start == 0)
        return NC;
    bool yang = upLine;
    int yangCount = yang ? 1 : 0, yinCount = yang ? 0 : 1;
    double level = extreme; // the turning level the current line started from
    double shoulder = NC;   // the previous turning level (shoulder or waist)
    extreme = s.bar(start).Close;
    int turnedAt = 0, turnedTo = 0;
    auto checkColour = [&](int k, double c) {
        // Until the first reversal there is no earlier turning level to break, so the first line
        // keeps the colour of its direction.
        if (IsNotComputable(shoulder))
            return;
        // A rising line turns yang once the close is above the top from which the preceding fall
        // started; a falling line turns yin below the bottom of the preceding rise. A change of
        // colour restarts the count at 1.
        if (upLine && !yang && c > shoulder) {
            yang = true;
            yangCount = 1;
            yinCount = 0;
            turnedAt = k;
            turnedTo = 1;
        } else if (!upLine && yang && c < shoulder) {
            yang = false;
            yinCount = 1;
            yangCount = 0;
            turnedAt = k;
            turnedTo = -1;
        }
    };
    for (int k = start - 1; k >= i; --k) {
        const double c = s.bar(k).Close;
        if (upLine ? c <= w * extreme : c >= u * extreme) {
            // The order matters: shoulder must take the old level before level takes the extreme.
            // After a fall from 120 to 100 reverses, shoulder is 120 and level 100, so the new
            // rising line becomes yang above 120.
            shoulder = level;
            level = extreme;
            extreme = c;
            upLine = !upLine;
            if (yang) {
                ++yangCount;
                yinCount = 0;
            } else {
                ++yinCount;
                yangCount = 0;
            }
            checkColour(k, c);
        } else if (upLine ? c > extreme : c < extreme) {
            extreme = c;
            checkColour(k, c);
        }
    }
    if (criterion == 12)
        return yangCount;
    if (criterion == 13)
        return yinCount;
    return turnedAt == i ? turnedTo : 0;
}

double newPriceBars(const TStockSeries& s, int i, int lines, int criterion)
{
    // Builds the new-price bars from the oldest close up to bar i and returns 0 where there is
    // nothing to report. criterion selects a bar count, a sign for two or more bars of one colour,
    // or a signed mark if the direction changed on bar i.
    const int n = s.Count;
    if (i < 1 || i > n || lines < 1)
        return 0;
    const int c = n - i + 1;
    if (c < lines)
        return 0;
    const double ref = s.bar(n).Close;
    int k = n - 1;
    // Closes equal to the oldest one cannot form a bar, so the first bar begins at the first
    // different close.
    while (k >= i && s.bar(k).Close == ref)
        --k;
    if (k < i)
        return 0;
    // Holds the bar boundaries from old to new, at most lines + 1 prices for the latest lines
    // bars. The last element is the newest price and the first is the level that must be passed to
    // reverse.
    std::vector<double> e;
    e.reserve(size_t(lines) + 2);
    e.push_back(ref);
    e.push_back(s.bar(k).Close);
    bool up = s.bar(k).Close > ref;
    int yang = up ? 1 : 0, yin = up ? 0 : 1;
    int turnedAt = k, turnedTo = up ? 1 : -1;
    for (--k; k >= i; --k) {
        const double v = s.bar(k).Close;
        const double top = e.back();
        // A close beyond the newest price adds a bar in the same direction. When lines bars are
        // already held the oldest boundary goes, which moves the reversal level along.
        if (up ? v > top : v < top) {
            if (int(e.size()) - 1 < lines)
                e.push_back(v);
            else {
                e.erase(e.begin());
                e.push_back(v);
            }
            (up ? yang : yin) += 1;
        } else if (up ? v < e.front() : v > e.front()) {
            // With lines = 3 and boundaries 100, 105, 110, 115, a close of 99 passes the first one
            // and reverses. The new list is 115, 110, 99: the new bar hangs from 110, and a later
            // close above 115 turns back up. With one line the list is just the start of the last
            // bar and the new price.
            const double last = e.back(), before = e[e.size() - 2];
            if (lines > 1)
                e = {last, before, v};
            else
                e = {before, v};
            up = !up;
            yang = up ? 1 : 0;
            yin = up ? 0 : 1;
            turnedAt = k;
            turnedTo = up ? 1 : -1;
        }
    }
    switch (criterion) {
    case 12:
        return yang;
    case 13:
        return yin;
    case 41:
        return yang >= 2 ? 1 : 0;
    case 42:
        return yin >= 2 ? -1 : 0;
    default:
        return turnedAt == i ? turnedTo : 0;
    }
}

// ---- financial items ---------------------------------------------------------------------------

bool itemOk(const TFinancialRecord::Item& it)
{
    // Either mark makes an item missing: a date of 0xFFFF or the largest 32-bit value. Both must
    // be tested before the value is used.
    return it.Date != 0xFFFF && it.Value != std::numeric_limits<int32_t>::max();
}

double itemValue(const TStockSeries& s, int n)
{
    const TFinancialRecord::Item& it = s.Zaimu.item(n);
    return itemOk(it) ? double(it.Value) : NC;
}

// A stored 0 is taken as 1 share per unit, so the result can be used as a divisor; a missing item
// stays not computable.
double sharesPerUnit(const TStockSeries& s)
{
    const double v = itemValue(s, 6);
    return IsNotComputable(v) ? NC : (v == 0 ? 1.0 : v);
}

// field is a member pointer that selects the column of entry k. With needPeriod set, an entry
// without a period is treated as missing even if the field holds a number.
double settlementValue(const TStockSeries& s, int k, int32_t TSettlementEntry::*field, bool needPeriod)
{
    const TSettlementEntry* e = CurrentSettlement(s, k);
    if (!e || (needPeriod && e->Period == 0xFFFF) || e->*field == std::numeric_limits<int32_t>::max())
        return NC;
    return double(e->*field);
}

// Reads the annual entries whether or not the stock currently reports interim ones, unlike
// settlementValue. The amount is stored in hundredths: 1250 is 12.5.
double annualDividend(const TStockSeries& s, int k)
{
    if (k < 1 || k > kAnnualEntries)
        return NC;
    const TSettlementEntry& e = s.Kessan.Annual[size_t(k - 1)];
    if (e.missing() || e.Period == 0xFFFF || e.Dividend == std::numeric_limits<int32_t>::max())
        return NC;
    return e.Dividend / 100.0;
}

// Entry 1 takes the forecast dividend; the older entries take the annual one.
double dividendFor(const TStockSeries& s, int k)
{
    if (k == 1)
        return s.ForecastDividend == kNoValue ? NC : s.ForecastDividend / 100.0;
    return annualDividend(s, k);
}

double eps(const TStockSeries& s, int k)
{
    const double v = settlementValue(s, k, &TSettlementEntry::Eps, true);
    return IsNotComputable(v) ? NC : v / 100;
}

// The ratio item is in hundredths of a percent, hence the two divisions by 100: 5000 shares with a
// stored 3050 are 30.5 percent, or 1525.
double floatingShares(const TStockSeries& s)
{
    const double shares = itemValue(s, 8), ratio = itemValue(s, 18);
    if (IsNotComputable(shares) || IsNotComputable(ratio))
        return NC;
    return shares * (ratio / 100) / 100;
}

// Results outside these limits are reported as not computable and are not clipped to them.
double ratioInRange(double v) { return v < -9999.99 || v > 99999.99 ? NC : v; }

// A zero denominator: the value overflows and the change criteria are told so.
double overflowed()
{
    // The flag stays set until ComputeIndicator clears it for the next side-data indicator, so it
    // has to be read right after the call.
    CalcState().ZeroDenominatorFlag = 1;
    return OV;
}

// Ordinary or net profit in percent of sales.
double profitMargin(const TStockSeries& s, int i, int32_t TSettlementEntry::*field)
{
    const double sales = settlementValue(s, i, &TSettlementEntry::Sales, false);
    const double v = settlementValue(s, i, field, false);
    if (IsNotComputable(sales) || IsNotComputable(v))
        return NC;
    if (sales == 0)
        return overflowed();
    return ratioInRange(v / sales * 100);
}

double payoutRatio(const TStockSeries& s, int i)
{
    const double d = dividendFor(s, i), e = eps(s, i);
    if (IsNotComputable(d) || IsNotComputable(e))
        return NC;
    return e == 0 ? overflowed() : d / e * 100;
}

// The settlement of the financial period that applies on bar i; 0 when there is none.
int32_t periodOn(const TStockSeries& s, int i)
{
    // Entry numbers start at 1, which leaves 0 free to stand for no period.
    const int32_t p = FindFinancialPeriod(s, i);
    return p == kNoValue ? 0 : p;
}

// The index is a bar, from which the settlement entry is found first. The yield uses the raw
// close, while priceEarnings and bookValue use the adjusted one. A dividend of 25 on a close of
// 1000 gives 2.5.
double dividendYield(const TStockSeries& s, int i)
{
    const int32_t p = periodOn(s, i);
    if (p == 0)
        return NC;
    const double d = dividendFor(s, p), c = BarPriceValue(s, i, 4, false);
    if (IsNotComputable(d) || IsNotComputable(c))
        return NC;
    return c == 0 ? overflowed() : d / c * 100;
}

double priceEarnings(const TStockSeries& s, int i)
{
    const int32_t p = periodOn(s, i);
    if (p == 0)
        return NC;
    const double e = eps(s, p), c = BarPriceValue(s, i, 4, true);
    if (IsNotComputable(e) || IsNotComputable(c))
        return NC;
    // A loss or zero earnings per share has no meaningful multiple and takes the overflow path,
    // whereas a resulting ratio of exactly 0 is not computable.
    if (e <= 0)
        return overflowed();
    const double v = c / e;
    return v == 0 ? NC : v;
}

// i selects the settlement entry for the sales, but the assets come from the single stored item,
// whatever i is. returnOnEquity pairs its figures in the same way.
double assetTurnover(const TStockSeries& s, int i)
{
    const double sales = settlementValue(s, i, &TSettlementEntry::Sales, false), assets = itemValue(s, 9);
    if (IsNotComputable(sales) || IsNotComputable(assets))
        return NC;
    return assets == 0 ? overflowed() : ratioInRange(sales / assets);
}

double returnOnEquity(const TStockSeries& s, int i)
{
    const double net = settlementValue(s, i, &TSettlementEntry::Net, false), equity = itemValue(s, 10);
    if (IsNotComputable(net) || IsNotComputable(equity))
        return NC;
    return equity == 0 ? overflowed() : net / equity * 100;
}

// Price to book value, or (perShare) the book value per share.
double bookValue(const TStockSeries& s, int i, bool perShare)
{
    const double equity = itemValue(s, 10), shares = itemValue(s, 8);
    if (IsNotComputable(equity) || IsNotComputable(shares))
        return NC;
    // Without shares the book value per share overflows and sets the flag, while the price ratio
    // is merely not computable. A book value of 0 or less is a different case and makes the price
    // ratio overflow.
    if (shares == 0)
        return perShare ? overflowed() : NC;
    const double bps = equity / shares * 1000;
    if (perShare)
        return bps;
    const double c = BarPriceValue(s, i, 4, true);
    if (IsNotComputable(c))
        return NC;
    return bps <= 0 ? overflowed() : c / bps;
}

double equityRatio(const TStockSeries& s)
{
    const double equity = itemValue(s, 10), assets = itemValue(s, 9);
    if (IsNotComputable(equity) || IsNotComputable(assets))
        return NC;
    return assets == 0 ? overflowed() : equity / assets * 100;
}

// A financial item stored in hundredths.
double hundredths(const TStockSeries& s, int item)
{
    const double v = itemValue(s, item);
    return IsNotComputable(v) ? NC : v / 100;
}

double settlementMonth(const TStockSeries& s, int i, int criterion)
{
    if (i < 1 || i > 5)
        return NC;
    const TSettlementEntry* e = CurrentSettlement(s, i);
    if (!e || e->Period == 0xFFFF)
        return NC;
    // Dropping the day turns 20240331 into 202403. For criteria 201 and 225 an entry with Flag 1
    // becomes 202403.1, which sorts after the plain month and before the next one.
    const double v = UnpackDate16(e->Period) / 100;
    return e->Flag == 1 && (criterion == 201 || criterion == 225) ? v + 0.1 : v;
}

double marketValue(const TStockSeries& s, int i)
{
    const double shares = itemValue(s, 8), c = BarPriceValue(s, i, 4, true);
    if (IsNotComputable(shares) || IsNotComputable(c))
        return NC;
    return shares * c * 1000 / 100000000;
}

// Price of one trading unit: a unit of 100 at a close of 250 costs 25000. A close of 0 counts as
// no price.
double unitPrice(const TStockSeries& s, int i)
{
    const double unit = sharesPerUnit(s), c = BarPriceValue(s, i, 4, true);
    if (IsNotComputable(unit) || IsNotComputable(c) || unit == 0 || c == 0)
        return NC;
    return unit * c;
}

// Average volume over p1 bars in percent of the (floating) shares; `overPeriod` sums it over them.
double shareTurnover(const TStockSeries& s, int i, int p1, bool floating, bool overPeriod)
{
    const double avg = VolumeAverage(s, i, p1);
    const double shares = floating ? floatingShares(s) : itemValue(s, 8);
    if (IsNotComputable(avg) || IsNotComputable(shares))
        return NC;
    if (shares == 0)
        return overflowed();
    // The share count is multiplied by 1000 to bring it to the scale of the volume. An average
    // volume of 50000 on a stored 2000 gives 50000 / 2000000 * 100 = 2.5, and with overPeriod and
    // p1 = 5 it gives 12.5.
    const double v = avg / (shares * 1000) * 100;
    return overPeriod ? p1 * v : v;
}

// The foreign share in percent; NC outside 0-100.
double foreignShare(const TStockSeries& s)
{
    const double v = itemValue(s, 20);
    if (IsNotComputable(v))
        return NC;
    const double r = v / 100;
    return r < 0 || r > 100 ? NC : r;
}

// The bar's volume against its p1-bar average: the change in percent or the ratio.
double volumeChange(const TStockSeries& s, int i, int p1, bool percent)
{
    // The average includes bar i itself. A volume of 300 against an average of 200 gives 50 as a
    // percentage or 1.5 as a ratio. An average of 0 yields 0 and not an overflow. VolumeAverage
    // has already checked i, so the bar can be read directly.
    const double a = VolumeAverage(s, i, p1);
    if (IsNotComputable(a))
        return NC;
    if (a == 0)
        return 0;
    return percent ? (s.bar(i).Volume - a) / a * 100 : s.bar(i).Volume / a;
}

} // namespace

// Picks the interim or the annual list by InterimCurrent and returns null for a number outside it
// or a missing entry. k starts at 1. The pointer leads into s and must not be kept longer than s
// lives.
const TSettlementEntry* CurrentSettlement(const TStockSeries& s, int k)
{
    const int size = s.InterimCurrent ? kInterimEntries : kAnnualEntries;
    if (k < 1 || k > size)
        return nullptr;
    const TSettlementEntry& e = s.InterimCurrent ? s.Kessan.Interim[size_t(k - 1)] : s.Kessan.Annual[size_t(k - 1)];
    return e.missing() ? nullptr : &e;
}

int32_t FindFinancialPeriod(const TStockSeries& s, int i)
{
    // Stands in for the date table when the stock has none: each cell is kNoDate, so the search
    // below needs no null test. It is built once, on first use.
    static const TDateTable empty = [] {
        TDateTable t;
        for (auto& row : t.Row)
            row.fill(kNoDate);
        return t;
    }();
    std::array<uint16_t, kAnnualEntries> annual{};
    std::array<uint16_t, kInterimEntries> interim{};
    for (int k = 0; k < kAnnualEntries; ++k)
        annual[size_t(k)] = s.Kessan.Annual[size_t(k)].Update;
    for (int k = 0; k < kInterimEntries; ++k)
        interim[size_t(k)] = s.Kessan.Interim[size_t(k)].Update;
    const TSettlementDates dates{s.HasSideData != 0, s.InterimCurrent != 0, annual, interim};
    // Forwards to the overload that takes a date table, a bar kind and the update dates; the
    // argument types select it, so this is not a recursion.
    return qv::scr::FindFinancialPeriod(s.Dates ? *s.Dates : empty, s.BarKind, i, dates);
}

// ---- the indicator rows ------------------------------------------------------------------------
namespace {

using R = const TConditionRow&;
using S = const TStockSeries&;
using A = TLineA;
using B = TLineB;
using D = TValueDate;

// The cross and gap criteria.
constexpr uint16_t kCrossCriteria = Criteria({6, 7, 8, 9});
// The id of the shares per trading unit, which the volume ratios divide by.
constexpr uint8_t kSharesPerUnit = 222;

// Criterion 2 compares adjusted prices and the others raw ones, which is why the four price rows
// are marked as reading the criterion.
double barPrice(int i, R r, S s, int field) { return BarPriceValue(s, i, field, r.CriterionId == 2); }

// A financial item as it is stored (the newest), dated by the item.
constexpr TScreenIndicator item(int id, TKernel kernel, int dateItem)
{
    // A starting row for one stored item. The value is the same for each index, so it is taken as
    // the latest, and its date is that of dateItem, which may differ from the item the kernel
    // reads. The helpers below take a row by value and return a changed copy, so they can be
    // nested in the table.
    return {.id = id,
            .sideData = true,
            .items = true,
            .valueAt = TValueAt::Latest,
            .kernel = kernel,
            .dateFrom = D::Item,
            .dateItem = uint8_t(dateItem)};
}
constexpr TScreenIndicator ratioItem(TScreenIndicator r)
{
    r.ratio = true;
    return r;
}
// A value of the settlement entries, dated by the entry.
constexpr TScreenIndicator settled(int id, TKernel kernel, bool ratio = false)
{
    // Leaves valueAt at its default; perPeriod or latest around it decides which entry the value
    // is taken from.
    return {
        .id = id, .ratio = ratio, .sideData = true, .settlements = true, .kernel = kernel, .dateFrom = D::Settlement};
}
// One that reads the financial items too.
constexpr TScreenIndicator withItems(TScreenIndicator r)
{
    r.items = true;
    return r;
}

// The value of the financial period's settlement entry.
constexpr TScreenIndicator perPeriod(TScreenIndicator r)
{
    r.valueAt = TValueAt::Settlement;
    return r;
}
// The newest value, whatever the date.
constexpr TScreenIndicator latest(TScreenIndicator r)
{
    r.valueAt = TValueAt::Latest;
    return r;
}
// The period runs follow the value.
constexpr TScreenIndicator runsByPeriod(TScreenIndicator r)
{
    r.periodRuns = true;
    return r;
}
// A value of the financial period's entry, whose period runs follow it.
constexpr TScreenIndicator periodValue(TScreenIndicator r) { return runsByPeriod(perPeriod(r)); }
// The growth average reads this field of the entries as stored.
constexpr TScreenIndicator growthOf(TScreenIndicator r, int32_t TSettlementEntry::*field)
{
    r.growthField = field;
    return r;
}
// The growth average reads the values.
constexpr TScreenIndicator valueGrowth(TScreenIndicator r)
{
    r.growthOfValues = true;
    return r;
}
// The settlement month, judged by criterion and compared as a year and month.
constexpr TScreenIndicator monthOfSettlement(TScreenIndicator r)
{
    r.readsCriterion = true;
    r.yearMonth = true;
    return r;
}

// One row per indicator. Ids must be unique and within 0 to 255, because the lookup uses them as
// an index and a later duplicate would replace the earlier row. What the kernel's index means
// depends on the row: a bar for most chart lines, a margin record for 32 to 34, a settlement entry
// for rows such as 201 to 208. Rows 29 and 43 have both kernel forms, and these must give the same
// values.
const std::array<TScreenIndicator, 87> kRows = {{
    {.id = 1,
     .modeSet = 1,
     .priceMode = 4,
     .readsCriterion = true,
     .candleColours = true,
     .stored = TStoredField::Price,
     .kernel = [](int i, R r, S s) { return barPrice(i, r, s, 4); }},
    {.id = 2,
     .modeSet = 1,
     .priceMode = 1,
     .readsCriterion = true,
     .stored = TStoredField::Price,
     .kernel = [](int i, R r, S s) { return barPrice(i, r, s, 1); }},
    {.id = 3,
     .modeSet = 1,
     .priceMode = 2,
     .readsCriterion = true,
     .stored = TStoredField::Price,
     .kernel = [](int i, R r, S s) { return barPrice(i, r, s, 2); }},
    {.id = 4,
     .modeSet = 1,
     .priceMode = 3,
     .readsCriterion = true,
     .stored = TStoredField::Price,
     .kernel = [](int i, R r, S s) { return barPrice(i, r, s, 3); }},
    {.id = 5,
     .stored = TStoredField::Volume,
     .volumeLine = true,
     .ratioDivisor = kSharesPerUnit,
     .kernel = [](int i, R, S s) { return i < 1 || i > s.Count ? NC : s.bar(i).Volume; }},
    {.id = 6,
     .bars = {11},
     .crossBars = {11, 2},
     .volumeLine = true,
     .ratioDivisor = kSharesPerUnit,
     .kernel = [](int i, R r, S s) { return VolumeAverage(s, i, r.bar(1)); }},
    {.id = 7,
     .bars = {11},
     .crossBars = {11, 2},
     .volumeLine = true,
     .kernel = [](int i, R r, S s) { return volumeChange(s, i, r.bar(1), true); }},
    {.id = 8,
     .bars = {11},
     .crossBars = {11, 2},
     .volumeLine = true,
     .kernel = [](int i, R r, S s) { return volumeChange(s, i, r.bar(1), false); }},
    {.id = 9,
     .modeSet = 1,
     .mode2List = true,
     .bars = {1},
     .crossBars = {63, 62},
     .modes = {4, 0},
     .crossModes = {4, 4},
     .crossMode2FromMode1 = true,
     .kernel = [](int i, R r, S s) { return MovingAverage(s, i, r.bar(1), r.Mode1); },
     .lineA = A::OrderedModes,
     .lineB = B::OrderedModes},
    {.id = 10,
     .modeSet = 1,
     .mode2List = true,
     .bars = {1},
     .crossBars = {11, 2},
     .gapBars = {1, 2},
     .modes = {4, 0},
     .crossModes = {4, 4},
     .pairedCriteria = Criteria({1}),
     .crossMode2FromMode1 = true,
     .kernel = [](int i, R r, S s) { return priceDeviation(s, i, r.bar(1), r.Mode1, r.Mode2); },
     .lineA = A::SharedMode,
     .lineB = B::SharedMode},
    {.id = 11,
     .bars = {31},
     .crossBars = {31, 17},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { rciSeries(s, r.bar(1), out); }},
    {.id = 12,
     .modeSet = 2,
     .bars = {16},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {2, 0},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { stochasticKSeries(s, r.bar(1), false, out); },
     .lineA = A::Own,
     .lineB = B::ModeLine,
     .lineFrom = 2,
     .modeLines = {12, 13, 14},
     .otherLine = 12},
    {.id = 13,
     .modeSet = 2,
     .bars = {16},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {3, 0},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { stochasticDSeries(s, r.bar(1), out); },
     .lineA = A::Own,
     .lineB = B::ModeLine,
     .lineFrom = 2,
     .modeLines = {12, 13, 14},
     .otherLine = 12},
    {.id = 14,
     .modeSet = 2,
     .bars = {16, 15},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {2, 0},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { stochasticSDSeries(s, r.bar(1), r.bar(2), out); },
     .lineA = A::Own,
     .lineB = B::ModeLine,
     .lineFrom = 3,
     .modeLines = {12, 13, 14},
     .otherLine = 12},
    {.id = 15,
     .modeSet = 1,
     .mode2List = true,
     .bands = true,
     .bars = {11, 11},
     .crossBars = {11, 11},
     .gapBars = {11, 11, 11, 11},
     .changeBars = {11, 11, 11, 11},
     .modeBarCriteria = Criteria({2, 3, 8, 9}),
     .modes = {3, 0},
     .crossModes = {11, 3},
     .pairedCriteria = Criteria({2, 3, 8, 9}),
     .kernel = [](int i, R r, S s) { return BollingerBand(s, i, r.bar(1), r.bar(2), r.Mode1); },
     .lineA = A::Bollinger,
     .lineB = B::Bollinger},
    {.id = 16,
     .modeSet = 3,
     .bars = {23},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {2, 0},
     .flatRuns = true,
     .kernel = [](int i, R r, S s) { return midpoint(s, i, r.bar(1)); },
     .lineA = A::Own,
     .lineB = B::LineOrPrice,
     .lineFrom = 2,
     .modeLines = {16, 17, 18, 19, 20}},
    {.id = 17,
     .modeSet = 3,
     .bars = {31},
     .modeBarCriteria = kCrossCriteria,
     .modeCrossBars = {TBarCodes{31, 23, 0, 0, 0, 0}, TBarCodes{}, TBarCodes{31, 23, 31, 51, 0, 0}},
     .crossModes = {1, 0},
     .flatRuns = true,
     .kernel = [](int i, R r, S s) { return midpoint(s, i, r.bar(1)); },
     .lineA = A::Own,
     .lineB = B::LineOrPrice,
     .lineFrom = 2,
     .modeLines = {16, 17, 18, 19, 20}},
    {.id = 18,
     .modeSet = 3,
     .bars = {23, 31, 51},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {1, 0},
     .flatRuns = true,
     .kernel = [](int i, R r, S s) { return leadingSpan1(s, i, r.bar(1), r.bar(2), r.bar(3)); },
     .lineA = A::Own,
     .lineB = B::LineOrPrice,
     .lineFrom = 4,
     .modeLines = {16, 17, 18, 19, 20}},
    {.id = 19,
     .modeSet = 3,
     .bars = {41, 51},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {1, 0},
     .flatRuns = true,
     .kernel = [](int i, R r, S s) { return leadingSpan2(s, i, r.bar(1), r.bar(2)); },
     .lineA = A::Own,
     .lineB = B::LineOrPrice,
     .lineFrom = 3,
     .modeLines = {16, 17, 18, 19, 20}},
    {.id = 20,
     .modeSet = 3,
     .bars = {23},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {2, 0},
     .flatRuns = true,
     .lagging = true,
     .kernel = [](int i, R r, S s) { return laggingSpan(s, i, r.bar(1)); },
     .lineA = A::Own,
     .lineB = B::LineOrPrice,
     .lineFrom = 2,
     .modeLines = {16, 17, 18, 19, 20}},
    {.id = 21,
     .modeSet = 4,
     .mode2Set = 13,
     .mode2List = true,
     .bars = {39},
     .modeBarCriteria = kCrossCriteria,
     .modes = {0, 1},
     .crossModes = {1, 1},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { dmiSeries(s, r.bar(1), r.Mode2, 1, 1, 0, out); },
     .seriesOpenEnd = true,
     .lineA = A::OwnOnCross,
     .lineB = B::DmiPartner,
     .modeLines = {22, 23, 121}},
    {.id = 22,
     .modeSet = 5,
     .mode2Set = 13,
     .mode2List = true,
     .bars = {39},
     .modeBarCriteria = kCrossCriteria,
     .modes = {0, 1},
     .crossModes = {1, 1},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { dmiSeries(s, r.bar(1), r.Mode2, 2, 1, 0, out); },
     .seriesOpenEnd = true,
     .lineA = A::OwnOnCross,
     .lineB = B::DmiPartner,
     .modeLines = {21, 23, 121}},
    {.id = 23,
     .modeSet = 6,
     .crossModeSet = 12,
     .mode2Set = 13,
     .mode2List = true,
     .bars = {39, 39},
     .modeBarCriteria = Criteria({1, 2, 3, 6, 7, 8, 9}),
     .modeCrossBars = {TBarCodes{39, 39, 40}, TBarCodes{39, 39, 0}, TBarCodes{39, 39, 0}, TBarCodes{39, 39, 0}},
     .modes = {1, 1},
     .crossModes = {2, 1},
     .modeValues = {23, 121},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { dmiSeries(s, r.bar(1), r.Mode2, 3, r.bar(2), 1, out); },
     .seriesOpenEnd = true,
     .lineA = A::OwnOnCross,
     .lineB = B::DmiPartner,
     .modeLines = {TModeLine{23, 2}, 121, 21, 22}},
    {.id = 24,
     .modeSet = 7,
     .bars = {6, 18},
     .modeBarCriteria = kCrossCriteria,
     .modeCrossBars = {TBarCodes{6, 18, 54, 55, 0, 0}, TBarCodes{6, 18, 64, 0, 0, 0}},
     .crossModes = {2, 0},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { macdSeries(s, r.bar(1), r.bar(2), 1, out); },
     .lineA = A::Own,
     .lineB = B::ModeLine,
     .lineFrom = 3,
     .modeLines = {24, TModeLine{25, 1}}},
    {.id = 25,
     .modeSet = 7,
     .bars = {6, 18, 31},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {1, 0},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { macdSeries(s, r.bar(1), r.bar(2), r.bar(3), out); },
     .lineA = A::Own,
     .lineB = B::ShiftedOwn,
     .lineFrom = 4,
     .swapsLines = true},
    {.id = 26,
     .bars = {11},
     .crossBars = {11, 12},
     .kernel = [](int i, R r, S s) { return volumeRatioVR(s, i, r.bar(1)); }},
    {.id = 27,
     .bars = {9},
     .crossBars = {9, 10},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { rsiSeries(s, r.bar(1), out); }},
    {.id = 28,
     .modeSet = 8,
     .bars = {1, 44},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {1, 0},
     .kernel = [](int i, R r, S s) { return regressionSlope(s, i, r.bar(1), r.bar(2)); },
     .lineA = A::Own,
     .lineB = B::ModeLine,
     .lineFrom = 3,
     .modeLines = {36},
     .otherLine = 28},
    {.id = 29,
     .bars = {40200, 40200},
     .crossBars = {40200, 40200, 40400, 40100},
     .barInput = TBarInput::Thousandths,
     .readsCriterion = true,
     .turnMark = TTurnMark::One,
     .kernel = [](int i, R r, S s) { return parabolic(s, i, r.bar(1), r.bar(2), r.CriterionId); },
     .seriesKernel = [](R r, S s, TSeriesValues& out) { parabolic(s, 1, r.bar(1), r.bar(2), r.CriterionId, &out); },
     .lineA = A::Own,
     .lineB = B::ShiftedOwn,
     .lineFrom = 3,
     .swapsLines = true},
    {.id = 30,
     .bars = {15},
     .crossBars = {15},
     .readsCriterion = true,
     .turnMark = TTurnMark::Signed,
     .countsRuns = true,
     .kernel = [](int i, R r, S s) { return kagi(s, i, r.bar(1), r.CriterionId); }},
    {.id = 31,
     .modeSet = 1,
     .mode2List = true,
     .bars = {6},
     .crossBars = {6, 7},
     .modes = {4, 0},
     .crossModes = {4, 4},
     .kernel = [](int i, R r, S s) { return psychologicalLine(s, i, r.bar(1), r.Mode1); }},
    {.id = 32,
     .valueAt = TValueAt::MarginRecord,
     .stored = TStoredField::Sell,
     .kernel = [](int i, R, S s) { return MarginSellBalance(s, i); }},
    {.id = 33,
     .valueAt = TValueAt::MarginRecord,
     .stored = TStoredField::Buy,
     .kernel = [](int i, R, S s) { return MarginBuyBalance(s, i); }},
    {.id = 34,
     .ratio = true,
     .valueAt = TValueAt::MarginRecord,
     .sellDivisor = true,
     .kernel = [](int i, R, S s) { return marginRatio(s, i); }},
    {.id = 35,
     .bars = {60, 1, 43},
     .crossBars = {60, 11, 43, 1, 61, 43},
     .kernel = [](int i, R r, S s) { return twoLineDeviation(s, i, r.bar(1), r.bar(2), r.bar(3)); },
     .lineA = A::Own,
     .lineB = B::ShiftedOwn,
     .lineFrom = 4},
    {.id = 36,
     .modeSet = 8,
     .bars = {1},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {2, 0},
     .kernel = [](int i, R r, S s) { return regressionSlope(s, i, r.bar(1), 1); },
     .lineA = A::Own,
     .lineB = B::ModeLine,
     .lineFrom = 2,
     .modeLines = {36},
     .otherLine = 28},
    {.id = 37,
     .modeSet = 9,
     .bars = {16},
     .crossBars = {16, 16},
     .crossModes = {2, 0},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { stochasticKSeries(s, r.bar(1), true, out); },
     .lineA = A::Own,
     .lineB = B::ModeLine,
     .lineFrom = 2,
     .modeLines = {37, 38},
     .otherLine = 37},
    {.id = 38,
     .modeSet = 9,
     .bars = {16},
     .crossBars = {16, 16},
     .crossModes = {1, 0},
     .seriesKernel = [](R r, S s, TSeriesValues& out) { slowStochasticDSeries(s, r.bar(1), out); },
     .lineA = A::Own,
     .lineB = B::ModeLine,
     .lineFrom = 2,
     .modeLines = {37, 38},
     .otherLine = 37},
    {.id = 39,
     .modeSet = 10,
     .bars = {30, 49},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {2, 0},
     .kernel = [](int i, R r, S s) { return orRatio(s, i, r.bar(1), r.bar(2), true); },
     .lineA = A::Own,
     .lineB = B::FilledLine,
     .lineFrom = 3,
     .modeLines = {39, 40}},
    {.id = 40,
     .modeSet = 11,
     .bars = {30, 49},
     .modeBarCriteria = kCrossCriteria,
     .crossModes = {1, 0},
     .kernel = [](int i, R r, S s) { return orRatio(s, i, r.bar(1), r.bar(2), false); },
     .lineA = A::Own,
     .lineB = B::FilledLine,
     .lineFrom = 3,
     .modeLines = {39, 40}},
    {.id = 41,
     .bars = {24},
     .crossBars = {24, 25},
     .barInput = TBarInput::Cumulative,
     .kernel = [](int i, R r, S s) { return onBalanceVolume(s, i, r.bar(1)); }},
    {.id = 42,
     .bars = {30, 37},
     .crossBars = {30, 37, 38, 37},
     .kernel = [](int i, R r, S s) { return momentum(s, i, r.bar(1), r.bar(2)); },
     .lineA = A::Own,
     .lineB = B::ShiftedOwn,
     .lineFrom = 3},
    {.id = 43,
     .bars = {1},
     .crossBars = {1, 2},
     .readsCriterion = true,
     .turnMark = TTurnMark::Signed,
     .kernel = [](int i, R r, S s) { return closingLineTrend(s, i, r.bar(1), r.CriterionId); },
     .seriesKernel = [](R r, S s, TSeriesValues& out) { closingLineTrend(s, 1, r.bar(1), r.CriterionId, &out); }},
    {.id = 44,
     .bars = {15},
     .crossBars = {15},
     .readsCriterion = true,
     .turnMark = TTurnMark::Signed,
     .countsRuns = true,
     .kernel = [](int i, R r, S s) { return newPriceBars(s, i, r.bar(1), r.CriterionId); }},
    {.id = 45,
     .bars = {11},
     .crossBars = {63, 62},
     .kernel = [](int i, R r, S s) { return volumeWeightedPrice(s, i, r.bar(1)); }},
    {.id = 46, .keepsOverflow = true, .passesUnit = true, .kernel = [](int i, R, S s) { return turnover(s, i); }},
    {.id = 47,
     .bars = {11},
     .crossBars = {11},
     .keepsOverflow = true,
     .passesUnit = true,
     .kernel = [](int i, R r, S s) { return turnoverAverage(s, i, r.bar(1)); }},
    // The ADXR over its own average period.
    {.id = 121,
     .seriesKernel = [](R r, S s, TSeriesValues& out) { dmiSeries(s, r.bar(1), r.Mode2, 3, r.bar(2), r.bar(2), out); },
     .seriesOpenEnd = true},
    growthOf(
        periodValue(settled(201, [](int i, R, S s) { return settlementValue(s, i, &TSettlementEntry::Sales, false); })),
        &TSettlementEntry::Sales),
    growthOf(periodValue(
                 settled(202, [](int i, R, S s) { return settlementValue(s, i, &TSettlementEntry::Ordinary, false); })),
             &TSettlementEntry::Ordinary),
    growthOf(
        periodValue(settled(203, [](int i, R, S s) { return settlementValue(s, i, &TSettlementEntry::Net, false); })),
        &TSettlementEntry::Net),
    valueGrowth(
        periodValue(settled(204, [](int i, R, S s) { return profitMargin(s, i, &TSettlementEntry::Ordinary); }))),
    valueGrowth(periodValue(settled(205, [](int i, R, S s) { return profitMargin(s, i, &TSettlementEntry::Net); }))),
    valueGrowth(periodValue(settled(206, [](int i, R, S s) { return eps(s, i); }))),
    growthOf(periodValue(settled(207, [](int i, R, S s) { return annualDividend(s, i); })),
             &TSettlementEntry::Dividend),
    valueGrowth(runsByPeriod(latest(settled(
        208, [](int i, R, S s) { return payoutRatio(s, i); }, true)))),
    {.id = 209,
     .ratio = true,
     .sideData = true,
     .settlements = true,
     .valueAt = TValueAt::Latest,
     .periodRuns = true,
     .growthOfValues = true,
     .kernel = [](int i, R, S s) { return dividendYield(s, i); },
     .dateFrom = D::FinancialPeriod},
    valueGrowth(runsByPeriod(latest(withItems(settled(
        210, [](int i, R, S s) { return assetTurnover(s, i); }, true))))),
    {.id = 211,
     .sideData = true,
     .items = true,
     .valueAt = TValueAt::Latest,
     .growthOfValues = true,
     .kernel = [](int, R, S s) { return floatingShares(s); }},
    valueGrowth(latest(withItems(settled(
        212, [](int i, R, S s) { return returnOnEquity(s, i); }, true)))),
    {.id = 213,
     .ratio = true,
     .sideData = true,
     .settlements = true,
     .items = true,
     .valueAt = TValueAt::Latest,
     .growthOfValues = true,
     .kernel = [](int i, R, S s) { return priceEarnings(s, i); },
     .dateFrom = D::FinancialPeriod},
    {.id = 214,
     .ratio = true,
     .sideData = true,
     .settlements = true,
     .items = true,
     .valueAt = TValueAt::Latest,
     .growthOfValues = true,
     .kernel = [](int i, R, S s) { return bookValue(s, i, false); }},
    item(
        215, [](int, R, S s) { return itemValue(s, 7); }, 7),
    item(
        216, [](int, R, S s) { return itemValue(s, 8); }, 8),
    item(
        217, [](int, R, S s) { return itemValue(s, 9); }, 9),
    item(
        218, [](int, R, S s) { return itemValue(s, 10); }, 10),
    item(
        219, [](int, R, S s) { return itemValue(s, 11); }, 11),
    ratioItem(item(
        220, [](int, R, S s) { return equityRatio(s); }, 10)),
    ratioItem(item(
        221, [](int i, R, S s) { return bookValue(s, i, true); }, 10)),
    item(
        kSharesPerUnit, [](int, R, S s) { return sharesPerUnit(s); }, 6),
    item(
        223, [](int, R, S s) { return foreignShare(s); }, 20),
    ratioItem(item(
        224, [](int, R, S s) { return itemValue(s, 23); }, 23)),
    item(
        225, [](int, R, S s) { return itemValue(s, 15); }, 15),
    ratioItem(item(
        226, [](int, R, S s) { return hundredths(s, 16); }, 16)),
    ratioItem(item(
        227, [](int, R, S s) { return hundredths(s, 17); }, 17)),
    item(
        228, [](int, R, S s) { return hundredths(s, 18); }, 18),
    item(
        229, [](int, R, S s) { return hundredths(s, 19); }, 19),
    latest(withItems(
        monthOfSettlement(settled(230, [](int i, R r, S s) { return settlementMonth(s, i, r.CriterionId); })))),
    {.id = 231,
     .sideData = true,
     .items = true,
     .valueAt = TValueAt::Latest,
     .kernel = [](int, R, S s) { return itemValue(s, 12); }},
    {.id = 232,
     .sideData = true,
     .items = true,
     .valueAt = TValueAt::Latest,
     .kernel = [](int, R, S s) { return itemValue(s, 13); }},
    {.id = 233,
     .sideData = true,
     .items = true,
     .valueAt = TValueAt::Latest,
     .kernel = [](int, R, S s) { return itemValue(s, 14); }},
    {.id = 234,
     .sideData = true,
     .items = true,
     .valueAt = TValueAt::Latest,
     .kernel = [](int i, R, S s) { return marketValue(s, i); }},
    {.id = 235,
     .sideData = true,
     .items = true,
     .valueAt = TValueAt::Latest,
     .kernel = [](int i, R, S s) { return unitPrice(s, i); }},
    {.id = 236,
     .bars = {1},
     .ratio = true,
     .sideData = true,
     .items = true,
     .kernel = [](int i, R r, S s) { return shareTurnover(s, i, r.bar(1), false, true); }},
    {.id = 237,
     .bars = {1},
     .ratio = true,
     .sideData = true,
     .items = true,
     .periodCode = 43,
     .kernel = [](int i, R r, S s) { return shareTurnover(s, i, r.bar(1), false, false); }},
    {.id = 238,
     .bars = {1},
     .sideData = true,
     .items = true,
     .periodCode = 43,
     .kernel = [](int i, R r, S s) { return shareTurnover(s, i, r.bar(1), true, true); }},
    {.id = 239,
     .bars = {1},
     .sideData = true,
     .items = true,
     .periodCode = 43,
     .kernel = [](int i, R r, S s) { return shareTurnover(s, i, r.bar(1), true, false); }},
}};

} // namespace

const TScreenIndicator* FindScreenIndicator(int id)
{
    // The index is filled on the first call and then only read. Ids without a row stay null, and
    // the pointers lead into the constant table, so they remain valid for the whole run.
    static const std::array<const TScreenIndicator*, 256> byId = [] {
        std::array<const TScreenIndicator*, 256> t{};
        for (const TScreenIndicator& r : kRows)
            t[size_t(r.id)] = &r;
        return t;
    }();
    return id >= 0 && id < 256 ? byId[size_t(id)] : nullptr;
}

// Gives the date that belongs to an indicator value. The row decides how the arguments are read:
// index and offset together number a settlement entry, index alone is a bar for the financial
// period, and an item's date uses neither.
double FinancialItemDate(const TStockSeries& s, int index, int offset, int id)
{
    auto asDate = [](uint16_t packed) {
        if (packed == 0xFFFF)
            return NC;
        const int32_t d = UnpackDate16(packed);
        // Writes the date as a number with the year before the point: 20240331 becomes 2024.0331,
        // so dates compare in calendar order. The first division is a whole-number one and must
        // stay so.
        return d / 10000 + (d % 10000) / 10000.0;
    };
    const TScreenIndicator* row = FindScreenIndicator(id);
    switch (row ? row->dateFrom : TValueDate::None) {
    case TValueDate::Settlement: {
        const TSettlementEntry* e = CurrentSettlement(s, index + offset - 1);
        return e ? asDate(e->Update) : NC;
    }
    case TValueDate::FinancialPeriod: {
        const int32_t p = FindFinancialPeriod(s, index);
        const TSettlementEntry* e = p == kNoValue ? nullptr : CurrentSettlement(s, p);
        return e ? asDate(e->Update) : NC;
    }
    case TValueDate::Item:
        return asDate(s.Zaimu.item(row->dateItem).Date);
    default:
        return NC;
    }
}

// Returns false and leaves out untouched when the indicator has no whole-series kernel; the caller
// then has to ask ComputeIndicator bar by bar.
bool ComputeIndicatorSeries(const TConditionRow& row, const TStockSeries& s, std::array<double, kMaxBars + 2>& out)
{
    const TScreenIndicator* r = FindScreenIndicator(row.IndicatorId);
    if (!r || !r->seriesKernel)
        return false;
    r->seriesKernel(row, s, out);
    // Bars start at 1. Some kernels fill the whole array with 0, so element 0 is marked here for
    // all of them.
    out[0] = NC;
    // The directional kernels also write the element after kMaxBars; rows with this flag have it
    // blanked.
    if (r->seriesOpenEnd)
        out[kMaxBars + 1] = NC;
    return true;
}

double ComputeIndicator(int i, const TConditionRow& row, const TStockSeries& s)
{
    const TScreenIndicator* r = FindScreenIndicator(row.IndicatorId);
    if (!r)
        return NC;
    // The flag is cleared only for side-data indicators, before any early return, so that a ratio
    // from a previous call cannot be mistaken for this one. After a price or chart indicator it
    // still holds the earlier state.
    if (r->sideData) {
        CalcState().ZeroDenominatorFlag = 0;
        if (!s.HasSideData)
            return NC;
    }
    // A per-bar kernel is preferred where a row has both forms, since it answers for the one index
    // asked for.
    if (r->kernel)
        return r->kernel(i, row, s);
    // A row with a whole-series kernel only: the value is read from the series.
    thread_local std::array<double, kMaxBars + 2> out;
    // The series must be computed before the element is read, and the order of the && operands
    // ensures that. The whole line is rebuilt on each call, so a caller that needs many bars of
    // one row does better with ComputeIndicatorSeries.
    return ComputeIndicatorSeries(row, s, out) && i >= 1 && i <= kMaxBars + 1 ? out[size_t(i)] : NC;
}

} // namespace qv::scr
