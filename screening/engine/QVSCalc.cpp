#include "screening/engine/QVSCalc.h"

#include "screening/engine/QVSTools.h"

#include "chart/calc/QVCalc.h"
#include "chart/calc/QVCalc2.h"
#include "core/NumberText.h"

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
    thread_local std::array<std::vector<double>, 4> b;
    auto& v = b[size_t(slot)];
    if (v.size() < size_t(kMaxBars) + 2)
        v.assign(size_t(kMaxBars) + 2, 0.0);
    return v;
}

int64_t fieldOf(const TPriceBar& b, int field)
{
    switch (field) {
    case 1:
        return b.Open;
    case 2:
        return b.High;
    case 3:
        return b.Low;
    default:
        return b.Close;
    }
}

bool traded(const TPriceBar& b) { return !(b.High == b.Open && b.High == b.Low && b.Low == b.Close && b.Volume == 0); }

double cap(double v) { return v > 999999999999.0 ? OV : v; }

} // namespace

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
    const double v = double(fieldOf(adjusted ? s.bar(i) : s.raw(i), field)) / s.Divisor;
    return s.ShownDecimals == 0 ? std::trunc(v) : v;
}

double VolumeAverage(const TStockSeries& s, int i, int n)
{
    const int count = s.Count;
    if (n < 1 || i < 1 || count < n || count < i + n - 1)
        return NC;
    double sum = 0; // whole numbers far below 2^53: exact
    for (int k = i; k <= i + n - 1; ++k)
        sum += s.bar(k).Volume;
    return sum / n;
}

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
    if (sell <= 0)
        return OV;
    return s.margin(i).Buy / sell;
}

double onBalanceVolume(const TStockSeries& s, int i, int n)
{
    const int count = s.Count;
    if (count <= 0 || i < 1)
        return NC;
    if (n == 0)
        n = count - i;
    if (n < 0 || count < i + n)
        return NC;
    double sum = 0;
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
    const int f = field >= 1 && field <= 4 ? field : 4;
    int64_t sum = 0;
    for (int k = i; k <= i + n - 1; ++k)
        sum += fieldOf(s.bar(k), f);
    return double(sum) / s.Divisor / n;
}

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
    const int j = i + p3 - 1;
    const double a = midpoint(s, j, p2), b = midpoint(s, j, p1);
    if (IsNotComputable(a) || IsNotComputable(b))
        return NC;
    return (a + b) / 2;
}

double leadingSpan2(const TStockSeries& s, int i, int p1, int p2)
{
    if (s.Count < p1 + i + p2 - 2)
        return NC;
    return midpoint(s, i + p2 - 1, p1);
}

double laggingSpan(const TStockSeries& s, int i, int p1)
{
    if (i < p1 || s.Count < i || i - p1 + 1 < 1)
        return NC;
    return double(s.bar(i - p1 + 1).Close) / s.Divisor;
}

// The exponential averages are the chart's (seeded with the mean of the p oldest closes).
void macdSeries(const TStockSeries& s, int p1, int p2, int signal, std::array<double, kMaxBars + 2>& out)
{
    out.fill(NC);
    const int n = s.Count;
    const int shortN = std::min(p1, p2), longN = std::max(p1, p2);
    if (shortN < 1 || signal < 1 || n < 1 + longN + signal - 1)
        return;
    const CalcBars bars = s.calcBars();
    std::vector<double>& es = buffer(0);
    std::vector<double>& el = buffer(1);
    EmaSeries(bars, shortN, n, es);
    EmaSeries(bars, longN, n, el);
    auto macdAt = [&](int k) { return k == n - longN + 1 ? 0.0 : es[size_t(k)] - el[size_t(k)]; };
    for (int i = 1; n >= i + longN + signal - 1; ++i) {
        double sum = 0;
        for (int k = i; k <= i + signal - 1; ++k)
            sum += macdAt(k);
        out[size_t(i)] = sum / signal / s.Divisor;
    }
}

double macd(const TStockSeries& s, int i, int p1, int p2, int signal)
{
    thread_local std::array<double, kMaxBars + 2> out;
    macdSeries(s, p1, p2, signal, out);
    return i >= 1 && i <= kMaxBars + 1 ? out[size_t(i)] : NC;
}

double regressionSlope(const TStockSeries& s, int i, int n, int a)
{
    if (n < 1 || a < 1 || i < 1 || s.Count < i + n + a - 1)
        return NC;
    double total = 0;
    for (int k = i; k <= i + a - 1; ++k) {
        double sx = 0, sy = 0, sxy = 0, sxx = 0;
        for (int u = 0; u < n; ++u) {
            const double x = n - u;
            const double y = s.bar(k + u).Close;
            sx += x;
            sy += y;
            sxy += x * y;
            sxx += x * x;
        }
        const double mx = sx / n, my = sy / n;
        const double den = sxx - n * mx * mx;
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
    for (int m = 0; p3 == 0 || m < p3; ++m) {
        const double a = MovingAverage(s, i + m, shortN, 4), b = MovingAverage(s, i + m, longN, 4);
        if (IsNotComputable(a) || IsNotComputable(b))
            return NC;
        if (b == 0)
            return OV;
        sum += (a - b) / std::fabs(b) * 100;
    }
    return sum / p3;
}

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
        if (b < 1 || count < b + n + (turn ? 1 : 0))
            return 0;
        if (turn) {
            const bool rising = t[size_t(b)] >= t[size_t(b + 1)];
            if (rising && t[size_t(b + 1)] < t[size_t(b + 2)])
                return 1;
            if (!rising && t[size_t(b + 1)] >= t[size_t(b + 2)])
                return -1;
            return 0;
        }
        return t[size_t(b)];
    };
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
    const int valid = s.Count - n + 1;
    if (n < 1 || valid < 1)
        return;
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
    const int first = count - n + 1;
    std::vector<double>& v = buffer(0);
    StochasticK(s.calcBars(), n, first, std::span<double>(v.data(), size_t(first) + 1), slow ? 1 : 0);
    std::copy(v.begin() + 1, v.begin() + 1 + first, out.begin() + 1);
}

void stochasticDSeries(const TStockSeries& s, int n, SeriesOut& out)
{
    out.fill(NC);
    const int valid = s.Count - n - 1;
    if (n < 1 || valid < 1)
        return;
    std::vector<double>& v = buffer(0);
    StochasticD(s.calcBars(), n, 3, valid, std::span<double>(v.data(), size_t(valid) + 1));
    std::copy(v.begin() + 1, v.begin() + 1 + valid, out.begin() + 1);
}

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
    const int t = std::min(count, first - 2);
    if (t <= 0)
        return;
    std::vector<double>& k = buffer(0);
    std::vector<double>& d = buffer(1);
    StochasticK(s.calcBars(), n, first, std::span<double>(k.data(), size_t(first) + 1), 1);
    SlowStochasticDFromK(std::span<const double>(k.data(), size_t(first) + 1), first,
                         std::span<double>(d.data(), size_t(first) + 1));
    std::copy(d.begin() + 1, d.begin() + 1 + (first - 2), out.begin() + 1);
}

double pick(const SeriesOut& out, int i) { return i >= 1 && i <= kMaxBars + 1 ? out[size_t(i)] : NC; }

double rci(const TStockSeries& s, int i, int n)
{
    thread_local SeriesOut out;
    rciSeries(s, n, out);
    return pick(out, i);
}

double rsi(const TStockSeries& s, int i, int n)
{
    thread_local SeriesOut out;
    rsiSeries(s, n, out);
    return pick(out, i);
}

double stochasticK(const TStockSeries& s, int i, int n, bool slow)
{
    thread_local SeriesOut out;
    stochasticKSeries(s, n, slow, out);
    return pick(out, i);
}

double stochasticD(const TStockSeries& s, int i, int n)
{
    thread_local SeriesOut out;
    stochasticDSeries(s, n, out);
    return pick(out, i);
}

double stochasticSD(const TStockSeries& s, int i, int n, int m)
{
    thread_local SeriesOut out;
    stochasticSDSeries(s, n, m, out);
    return pick(out, i);
}

double slowStochasticD(const TStockSeries& s, int i, int n)
{
    thread_local SeriesOut out;
    slowStochasticDSeries(s, n, out);
    return pick(out, i);
}

double psychologicalLine(const TStockSeries& s, int i, int n, int f)
{
    if (n < 1 || i < 1 || s.Count < i + n)
        return NC;
    int up = 0;
    for (int j = i; j <= i + n - 1; ++j)
        if (fieldOf(s.bar(j), f) > fieldOf(s.bar(j + 1), f))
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
        total += oRatio ? (double(hi - lo) - 2 * (c - m)) / m * 100 : (double(hi - lo) + 2 * (c - m)) / m * 100;
    }
    return total / a;
}

// The directional movement of the screening side: mode 1 sums the last N steps and truncates the
// stored DIs and ADX to two decimals, which the chart's plain method does not.
void dmiSeries(const TStockSeries& s, int n, int mode, int kind, int b, int g, std::array<double, kMaxBars + 2>& result)
{
    result.fill(NC);
    const int count = s.Count;
    if (n < 1 || b < 1 || g < 0 || count <= n + g)
        return;
    const int i = 1;
    std::vector<double>& plus = buffer(0);
    std::vector<double>& minus = buffer(1);
    std::vector<double>& adx = buffer(2);
    std::vector<double>& dxs = buffer(3);
    std::fill(plus.begin(), plus.end(), 0.0);
    std::fill(minus.begin(), minus.end(), 0.0);
    std::fill(adx.begin(), adx.end(), 0.0);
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
    for (int k = count - 1, t = 1; k >= i; --k, ++t) {
        const TPriceBar& cur = s.bar(k);
        const TPriceBar& old = s.bar(k + 1);
        const int64_t tr =
            old.Close < cur.High ? int64_t(cur.High) - std::min(cur.Low, old.Close) : int64_t(old.Close) - cur.Low;
        const int64_t up = int64_t(cur.High) - old.High, down = int64_t(old.Low) - cur.Low;
        int64_t pdm = 0, mdm = 0;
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
                const size_t drop = size_t(t - n - 1);
                sumTr -= trs[drop];
                sumP -= pds[drop];
                sumM -= mds[drop];
            }
            if (t < n)
                continue;
            double pr, mr;
            if (sumTr != 0) {
                pr = double(sumP) / double(sumTr) * 100;
                mr = double(sumM) / double(sumTr) * 100;
            } else if (prevPlus == 0 && prevMinus == 0) {
                pr = mr = 50;
            } else {
                pr = prevPlusRaw;
                mr = prevMinusRaw;
            }
            plus[size_t(k)] = std::trunc(pr * 100) / 100;
            minus[size_t(k)] = std::trunc(mr * 100) / 100;
            prevPlus = plus[size_t(k)];
            prevMinus = minus[size_t(k)];
            prevPlusRaw = pr;
            prevMinusRaw = mr;
            // Mode 1 works in fractions: a first DX without a sum takes one half.
            const double dx = pr + mr != 0 ? std::fabs(pr - mr) / (pr + mr) : (dxCount == 0 ? 0.5 : prevDx);
            prevDx = dx;
            dxs[size_t(dxCount % (kMaxBars + 1))] = dx;
            ++dxCount;
            if (dxCount >= b) {
                double sum = 0;
                for (int u = dxCount - b; u < dxCount; ++u)
                    sum += dxs[size_t(u % (kMaxBars + 1))];
                adx[size_t(k)] = std::trunc(sum / b * 100 * 100) / 100;
            }
        } else {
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
            double dx;
            if (pr + mr != 0)
                dx = std::fabs(pr - mr) / (pr + mr) * 100;
            else
                dx = prevDx == 0 ? 50 : prevDx;
            prevDx = dx;
            ++dxCount;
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
    if (g > 1)
        for (int k = i; k <= count - n - b - g + 1; ++k)
            adx[size_t(k)] = (adx[size_t(k)] + adx[size_t(k + g - 1)]) / 2;
    const std::vector<double>& table = kind == 1 ? plus : kind == 2 ? minus : adx;
    std::copy(table.begin() + 1, table.begin() + kMaxBars + 2, result.begin() + 1);
}

double dmi(const TStockSeries& s, int i, int n, int mode, int kind, int b, int g)
{
    thread_local std::array<double, kMaxBars + 2> out;
    dmiSeries(s, n, mode, kind, b, g, out);
    return i >= 1 && i <= kMaxBars ? out[size_t(i)] : NC;
}

// ---- reversal charts ---------------------------------------------------------------------------

// The chart's parabolic takes its first reversal extreme from the oldest bar; here it starts at
// the seed bar n - 3.
// The answer at bar i, or with all given the answers at every bar (one pass serves all bars: the
// values of bar k do not depend on the bar asked for).
double parabolic(const TStockSeries& s, int i, int p1, int p2, int criterion, SeriesOut* all = nullptr)
{
    TCalcState& st = CalcState();
    const int n = s.Count;
    for (double& v : st.WorkTable)
        v = NC;
    if (all)
        all->fill(n >= 5 && (criterion == 10 || criterion == 11) ? 0.0 : NC);
    if (n < 5 || (i < 1 && !all))
        return (criterion == 10 || criterion == 11) && n >= 5 ? 0.0 : NC;
    const double a0 = p1 / 1000.0, da = p2 / 1000.0;
    std::array<double, kMaxBars + 2> sar;
    sar.fill(NC);
    std::array<int8_t, kMaxBars + 2> turn{};
    const int seed = n - 3;
    int64_t ep = 0, lo = std::numeric_limits<int64_t>::max();
    for (int k = seed; k <= n; ++k) {
        ep = std::max<int64_t>(ep, s.bar(k).High);
        lo = std::min<int64_t>(lo, s.bar(k).Low);
    }
    sar[size_t(seed)] = double(lo);
    bool up = true;
    double a = a0;
    double step = a * (double(ep) - sar[size_t(seed)]);
    int last = seed;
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
    const int n = s.Count;
    if (n <= 1 || i < 1 || i > n)
        return NC;
    const double u = (100.0 + p1) / 100, w = (100.0 - p1) / 100;
    double extreme = s.bar(n).Close;
    int start = 0;
    bool upLine = true;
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
        if (IsNotComputable(shoulder))
            return;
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
    const int n = s.Count;
    if (i < 1 || i > n || lines < 1)
        return 0;
    const int c = n - i + 1;
    if (c < lines)
        return 0;
    const double ref = s.bar(n).Close;
    int k = n - 1;
    while (k >= i && s.bar(k).Close == ref)
        --k;
    if (k < i)
        return 0;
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
        if (up ? v > top : v < top) {
            if (int(e.size()) - 1 < lines)
                e.push_back(v);
            else {
                e.erase(e.begin());
                e.push_back(v);
            }
            (up ? yang : yin) += 1;
        } else if (up ? v < e.front() : v > e.front()) {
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
    return it.Date != 0xFFFF && it.Value != std::numeric_limits<int32_t>::max();
}

double itemValue(const TStockSeries& s, int n)
{
    const TFinancialRecord::Item& it = s.Zaimu.item(n);
    return itemOk(it) ? double(it.Value) : NC;
}

double sharesPerUnit(const TStockSeries& s)
{
    const double v = itemValue(s, 6);
    return IsNotComputable(v) ? NC : (v == 0 ? 1.0 : v);
}

double settlementValue(const TStockSeries& s, int k, int32_t TSettlementEntry::*field, bool needPeriod)
{
    const TSettlementEntry* e = CurrentSettlement(s, k);
    if (!e || (needPeriod && e->Period == 0xFFFF) || e->*field == std::numeric_limits<int32_t>::max())
        return NC;
    return double(e->*field);
}

double annualDividend(const TStockSeries& s, int k)
{
    if (k < 1 || k > kAnnualEntries)
        return NC;
    const TSettlementEntry& e = s.Kessan.Annual[size_t(k - 1)];
    if (e.missing() || e.Period == 0xFFFF || e.Dividend == std::numeric_limits<int32_t>::max())
        return NC;
    return e.Dividend / 100.0;
}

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

double floatingShares(const TStockSeries& s)
{
    const double shares = itemValue(s, 8), ratio = itemValue(s, 18);
    if (IsNotComputable(shares) || IsNotComputable(ratio))
        return NC;
    return shares * (ratio / 100) / 100;
}

double ratioInRange(double v) { return v < -9999.99 || v > 99999.99 ? NC : v; }

double financial(const TStockSeries& s, int i, const TConditionRow& row)
{
    TCalcState& st = CalcState();
    st.ZeroDenominatorFlag = 0;
    if (!s.HasSideData)
        return NC;
    const int id = row.IndicatorId;
    auto over = [&st] {
        st.ZeroDenominatorFlag = 1;
        return OV;
    };
    switch (id) {
    case 201:
        return settlementValue(s, i, &TSettlementEntry::Sales, false);
    case 202:
        return settlementValue(s, i, &TSettlementEntry::Ordinary, false);
    case 203:
        return settlementValue(s, i, &TSettlementEntry::Net, false);
    case 204:
    case 205: {
        const double sales = settlementValue(s, i, &TSettlementEntry::Sales, false);
        const double v = settlementValue(s, i, id == 204 ? &TSettlementEntry::Ordinary : &TSettlementEntry::Net, false);
        if (IsNotComputable(sales) || IsNotComputable(v))
            return NC;
        if (sales == 0)
            return over();
        return ratioInRange(v / sales * 100);
    }
    case 206:
        return eps(s, i);
    case 207:
        return annualDividend(s, i);
    case 208: {
        const double d = dividendFor(s, i), e = eps(s, i);
        if (IsNotComputable(d) || IsNotComputable(e))
            return NC;
        return e == 0 ? over() : d / e * 100;
    }
    case 209:
    case 213: {
        const int32_t p = FindFinancialPeriod(s, i);
        if (p == 0 || p == kNoValue)
            return NC;
        if (id == 209) {
            const double d = dividendFor(s, p), c = BarPriceValue(s, i, 4, false);
            if (IsNotComputable(d) || IsNotComputable(c))
                return NC;
            return c == 0 ? over() : d / c * 100;
        }
        const double e = eps(s, p), c = BarPriceValue(s, i, 4, true);
        if (IsNotComputable(e) || IsNotComputable(c))
            return NC;
        if (e <= 0)
            return over();
        const double v = c / e;
        return v == 0 ? NC : v;
    }
    case 210: {
        const double sales = settlementValue(s, i, &TSettlementEntry::Sales, false), assets = itemValue(s, 9);
        if (IsNotComputable(sales) || IsNotComputable(assets))
            return NC;
        return assets == 0 ? over() : ratioInRange(sales / assets);
    }
    case 211:
        return floatingShares(s);
    case 212: {
        const double net = settlementValue(s, i, &TSettlementEntry::Net, false), equity = itemValue(s, 10);
        if (IsNotComputable(net) || IsNotComputable(equity))
            return NC;
        return equity == 0 ? over() : net / equity * 100;
    }
    case 214:
    case 221: {
        const double equity = itemValue(s, 10), shares = itemValue(s, 8);
        if (IsNotComputable(equity) || IsNotComputable(shares))
            return NC;
        if (shares == 0)
            return id == 221 ? over() : NC;
        const double bps = equity / shares * 1000;
        if (id == 221)
            return bps;
        const double c = BarPriceValue(s, i, 4, true);
        if (IsNotComputable(c))
            return NC;
        return bps <= 0 ? over() : c / bps;
    }
    case 215:
        return itemValue(s, 7);
    case 216:
        return itemValue(s, 8);
    case 217:
        return itemValue(s, 9);
    case 218:
        return itemValue(s, 10);
    case 219:
        return itemValue(s, 11);
    case 220: {
        const double equity = itemValue(s, 10), assets = itemValue(s, 9);
        if (IsNotComputable(equity) || IsNotComputable(assets))
            return NC;
        return assets == 0 ? over() : equity / assets * 100;
    }
    case 222:
        return sharesPerUnit(s);
    case 223: {
        const double v = itemValue(s, 20);
        if (IsNotComputable(v))
            return NC;
        const double r = v / 100;
        return r < 0 || r > 100 ? NC : r;
    }
    case 224:
        return itemValue(s, 23);
    case 225:
        return itemValue(s, 15);
    case 226:
    case 227:
    case 228:
    case 229: {
        const double v = itemValue(s, 16 + (id - 226));
        return IsNotComputable(v) ? NC : v / 100;
    }
    case 230: {
        if (i < 1 || i > 5)
            return NC;
        const TSettlementEntry* e = CurrentSettlement(s, i);
        if (!e || e->Period == 0xFFFF)
            return NC;
        const double v = UnpackDate16(e->Period) / 100;
        return e->Flag == 1 && (row.CriterionId == 201 || row.CriterionId == 225) ? v + 0.1 : v;
    }
    case 231:
        return itemValue(s, 12);
    case 232:
        return itemValue(s, 13);
    case 233:
        return itemValue(s, 14);
    case 234: {
        const double shares = itemValue(s, 8), c = BarPriceValue(s, i, 4, true);
        if (IsNotComputable(shares) || IsNotComputable(c))
            return NC;
        return shares * c * 1000 / 100000000;
    }
    case 235: {
        const double unit = sharesPerUnit(s), c = BarPriceValue(s, i, 4, true);
        if (IsNotComputable(unit) || IsNotComputable(c) || unit == 0 || c == 0)
            return NC;
        return unit * c;
    }
    case 236:
    case 237:
    case 238:
    case 239: {
        const int p1 = row.bar(1);
        const double avg = VolumeAverage(s, i, p1);
        const double shares = id <= 237 ? itemValue(s, 8) : floatingShares(s);
        if (IsNotComputable(avg) || IsNotComputable(shares))
            return NC;
        if (shares == 0)
            return over();
        const double v = avg / (shares * 1000) * 100;
        return (id == 236 || id == 238) ? p1 * v : v;
    }
    default:
        return NC;
    }
}

} // namespace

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
    return qv::scr::FindFinancialPeriod(s.Dates ? *s.Dates : empty, s.BarKind, i, dates);
}

double FinancialItemDate(const TStockSeries& s, int index, int offset, int id)
{
    auto asDate = [](uint16_t packed) {
        if (packed == 0xFFFF)
            return NC;
        const int32_t d = UnpackDate16(packed);
        return d / 10000 + (d % 10000) / 10000.0;
    };
    if ((id >= 201 && id <= 208) || id == 210 || id == 212 || id == 230) {
        const TSettlementEntry* e = CurrentSettlement(s, index + offset - 1);
        return e ? asDate(e->Update) : NC;
    }
    if (id == 209 || id == 213) {
        const int32_t p = FindFinancialPeriod(s, index);
        const TSettlementEntry* e = p == kNoValue ? nullptr : CurrentSettlement(s, p);
        return e ? asDate(e->Update) : NC;
    }
    int item = 0;
    switch (id) {
    case 215:
        item = 7;
        break;
    case 216:
        item = 8;
        break;
    case 217:
        item = 9;
        break;
    case 218:
    case 220:
    case 221:
        item = 10;
        break;
    case 219:
        item = 11;
        break;
    case 222:
        item = 6;
        break;
    case 223:
        item = 20;
        break;
    case 224:
        item = 23;
        break;
    case 225:
        item = 15;
        break;
    case 226:
    case 227:
    case 228:
    case 229:
        item = 16 + (id - 226);
        break;
    default:
        return NC;
    }
    return asDate(s.Zaimu.item(item).Date);
}

bool ComputeIndicatorSeries(const TConditionRow& row, const TStockSeries& s, std::array<double, kMaxBars + 2>& out)
{
    const int p1 = row.bar(1), p2 = row.bar(2), p3 = row.bar(3);
    const int m = row.Mode2;
    switch (row.IndicatorId) {
    case 11:
        rciSeries(s, p1, out);
        break;
    case 12:
    case 37:
        stochasticKSeries(s, p1, row.IndicatorId == 37, out);
        break;
    case 13:
        stochasticDSeries(s, p1, out);
        break;
    case 14:
        stochasticSDSeries(s, p1, p2, out);
        break;
    case 38:
        slowStochasticDSeries(s, p1, out);
        break;
    case 21:
        dmiSeries(s, p1, m, 1, 1, 0, out);
        break;
    case 22:
        dmiSeries(s, p1, m, 2, 1, 0, out);
        break;
    case 23:
        dmiSeries(s, p1, m, 3, p2, 1, out);
        break;
    case 121:
        dmiSeries(s, p1, m, 3, p2, p2, out);
        break;
    case 24:
        macdSeries(s, p1, p2, 1, out);
        break;
    case 25:
        macdSeries(s, p1, p2, p3, out);
        break;
    case 27:
        rsiSeries(s, p1, out);
        break;
    case 29:
        parabolic(s, 1, p1, p2, row.CriterionId, &out);
        break;
    case 43:
        closingLineTrend(s, 1, p1, row.CriterionId, &out);
        break;
    default:
        return false;
    }
    out[0] = NC;
    if (row.IndicatorId >= 21 && row.IndicatorId <= 23)
        out[kMaxBars + 1] = NC;
    if (row.IndicatorId == 121)
        out[kMaxBars + 1] = NC;
    return true;
}

double ComputeIndicator(int i, const TConditionRow& row, const TStockSeries& s)
{
    const int p1 = row.bar(1), p2 = row.bar(2), p3 = row.bar(3);
    const int f = row.Mode1, m = row.Mode2;
    switch (row.IndicatorId) {
    case 1:
    case 2:
    case 3:
    case 4: {
        static constexpr int field[5] = {0, 4, 1, 2, 3};
        return BarPriceValue(s, i, field[row.IndicatorId], row.CriterionId == 2);
    }
    case 5:
        return i < 1 || i > s.Count ? NC : s.bar(i).Volume;
    case 6:
        return VolumeAverage(s, i, p1);
    case 7:
    case 8: {
        const double a = VolumeAverage(s, i, p1);
        if (IsNotComputable(a))
            return NC;
        if (a == 0)
            return 0;
        return row.IndicatorId == 7 ? (s.bar(i).Volume - a) / a * 100 : s.bar(i).Volume / a;
    }
    case 9:
        return MovingAverage(s, i, p1, f);
    case 10:
        return priceDeviation(s, i, p1, f, m);
    case 11:
        return rci(s, i, p1);
    case 12:
        return stochasticK(s, i, p1, false);
    case 13:
        return stochasticD(s, i, p1);
    case 14:
        return stochasticSD(s, i, p1, p2);
    case 15:
        return BollingerBand(s, i, p1, p2, f);
    case 16:
    case 17:
        return midpoint(s, i, p1);
    case 18:
        return leadingSpan1(s, i, p1, p2, p3);
    case 19:
        return leadingSpan2(s, i, p1, p2);
    case 20:
        return laggingSpan(s, i, p1);
    case 21:
        return dmi(s, i, p1, m, 1, 1, 0);
    case 22:
        return dmi(s, i, p1, m, 2, 1, 0);
    case 23:
        return dmi(s, i, p1, m, 3, p2, 1);
    case 121:
        return dmi(s, i, p1, m, 3, p2, p2);
    case 24:
        return macd(s, i, p1, p2, 1);
    case 25:
        return macd(s, i, p1, p2, p3);
    case 26:
        return volumeRatioVR(s, i, p1);
    case 27:
        return rsi(s, i, p1);
    case 28:
        return regressionSlope(s, i, p1, p2);
    case 29:
        return parabolic(s, i, p1, p2, row.CriterionId);
    case 30:
        return kagi(s, i, p1, row.CriterionId);
    case 31:
        return psychologicalLine(s, i, p1, f);
    case 32:
        return MarginSellBalance(s, i);
    case 33:
        return MarginBuyBalance(s, i);
    case 34:
        return marginRatio(s, i);
    case 35:
        return twoLineDeviation(s, i, p1, p2, p3);
    case 36:
        return regressionSlope(s, i, p1, 1);
    case 37:
        return stochasticK(s, i, p1, true);
    case 38:
        return slowStochasticD(s, i, p1);
    case 39:
        return orRatio(s, i, p1, p2, true);
    case 40:
        return orRatio(s, i, p1, p2, false);
    case 41:
        return onBalanceVolume(s, i, p1);
    case 42:
        return momentum(s, i, p1, p2);
    case 43:
        return closingLineTrend(s, i, p1, row.CriterionId);
    case 44:
        return newPriceBars(s, i, p1, row.CriterionId);
    case 45:
        return volumeWeightedPrice(s, i, p1);
    case 46:
        return turnover(s, i);
    case 47:
        return turnoverAverage(s, i, p1);
    default:
        if (row.IndicatorId >= 201 && row.IndicatorId <= 239)
            return financial(s, i, row);
        return NC;
    }
}

} // namespace qv::scr
