/*
 * Computes the series behind sixteen chart technicals over a stock's bars and dispatches the tests
 * that turn them into entry and exit signals. Bar 1 is the newest and higher indexes are older, so
 * the running calculations go from high index to low. Data passes from TSimBars::finish, which
 * settles the bar count, through PrepareTechnical, which fills the shared TSignalSeries for one
 * technical, to EntrySignal and ExitSignal, which pick that technical's test from a table. The
 * series object is reused between technicals, so resetting and preparing must come before testing
 * with the same technical and parameter. New price bars and kagi keep a walking state instead of a
 * finished series.
 */
#include "simulation/engine/SignalRules.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "chart/calc/QVCalc2.h"
#include "platform/text/Sjis.h"
#include "simulation/engine/SignalTests.h"
#include "simulation/engine/SimMath.h"

namespace qv::sim {

namespace {

struct TechnicalText {
    const char16_t* Name;
    const char16_t* List;
};
// Indexed directly by technical number, so the order must match the case numbers in
// PrepareTechnical and ParameterHolds; entry 0 is a blank placeholder.
constexpr std::array<TechnicalText, kTechnicals + 1> kTechnicalTexts = {{
    {u"", u""},
    {u"移動平均", u"①移動平均線"},
    {u"ＲＳＩ", u"②ＲＳＩ"},
    {u"一目均衡基準線", u"③一目均衡表"},
    {u"ＳＲＶ％Ｋ", u"④ＳＲＶ％Ｋ"},
    {u"ＳＲＶ％Ｄ", u"⑤ＳＲＶ％Ｄ"},
    {u"ＲＣＩ", u"⑥ＲＣＩ"},
    {u"ボリンジャ+2", u"⑦ボリンジャー＋２σ"},
    {u"５日線ｶｲﾘ率", u"⑧５日線カイリ率"},
    {u"ＤＭＩ", u"⑨ＤＭＩ"},
    {u"ＶＲ", u"⑩ボリュームレシオ"},
    {u"新値足", u"⑪新値足"},
    {u"パラボリック", u"⑫パラボリック"},
    {u"ＥＭＡ", u"⑬ＥＭＡ"},
    {u"ＨＬバンド", u"⑭ＨＬバンド"},
    {u"カギ足", u"⑮カギ足"},
    {u"サイコロ", u"⑯サイコロ"},
}};


// Both ends are clamped to the vector, so a range past the end is cut short and one with from
// above to writes nothing.
void fillRange(std::vector<double>& v, int from, int to, double value)
{
    to = std::min(to, static_cast<int>(v.size()) - 1);
    for (int k = std::max(from, 0); k <= to; ++k)
        v[static_cast<size_t>(k)] = value;
}

// Bars a backtest of N bars reads: 1..N + 1.
int readLimit(int N) { return std::clamp(N + 1, 1, MaxChartBars); }

} // namespace

// A number outside 1 to kTechnicals gives an empty string without padding, not a blank of full
// width.
QString TechnicalName(int r)
{
    if (r < 1 || r > kTechnicals)
        return QString();
    return sjisPadRight(QString::fromUtf16(kTechnicalTexts[static_cast<size_t>(r)].Name), 14);
}

QString TechnicalListText(int r)
{
    if (r < 1 || r > kTechnicals)
        return QString();
    return QString::fromUtf16(kTechnicalTexts[static_cast<size_t>(r)].List);
}

// Must run after the bars are loaded and before any calculation, because n and Columns are set
// here.
void TSimBars::finish(int count)
{
    count = std::clamp(count, 0, MaxChartBars);
    // A split factor of 0 would later act as a ratio, so it is turned into NoSplit, but only
    // within the first kPrefilledBars bars.
    for (int k = 1; k <= std::min(count, kPrefilledBars); ++k)
        if (Bars[static_cast<size_t>(k)].SplitFactor == 0)
            Bars[static_cast<size_t>(k)].SplitFactor = NoSplit;
    n = count;
    // Trims from the oldest end only: the loop stops at the first bar with real values, so a
    // marked bar between good ones stays counted.
    while (n > 0 && (Bars[static_cast<size_t>(n)].Key == 2147483647 || Bars[static_cast<size_t>(n)].Open == 2147483647))
        --n;
    // Built last, because the columns must cover the trimmed n and not the count passed in.
    Columns.build(calcBars(&Bars[1], n));
}

// ---- new price bars ----

void TNewPriceState::start(int p, double firstClose)
{
    // Direction 0 means no move has been seen yet. Lines[Count] is the newest line and Lines[0]
    // the price a reversal has to cross.
    Direction = 0;
    Count = 0;
    P = std::clamp(p, 0, 20);
    Lines.fill(0);
    Lines[0] = firstClose;
}

void TNewPriceState::PushNewPriceLine(double x)
{
    // At the last slot Count stops growing and the newest line overwrites that slot, so the index
    // stays inside the array.
    Count = std::min(Count + 1, static_cast<int>(Lines.size()) - 1);
    Lines[static_cast<size_t>(Count)] = x;
}

void TNewPriceState::DropOldestLine()
{
    for (int k = 0; k < std::min(P + 1, static_cast<int>(Lines.size()) - 1); ++k)
        Lines[static_cast<size_t>(k)] = Lines[static_cast<size_t>(k + 1)];
    Count = std::max(Count - 1, 0);
}

void TNewPriceState::ReverseNewPriceLines()
{
    // The two newest lines change places (read both before writing either).
    if (P >= 2 && Count > 0) {
        const double newest = Lines[static_cast<size_t>(Count)];
        const double before = Lines[static_cast<size_t>(Count - 1)];
        Lines[0] = newest;
        Lines[1] = before;
        Count = 1;
    } else {
        Lines[0] = Lines[static_cast<size_t>(std::max(Count - 1, 0))];
        Count = 0;
    }
}

// Returns 1 or -1 only on the close that turns the direction, the first move included, and 0 when
// a trend merely extends or nothing is drawn. Closes must be fed from old to new, once each, since
// every call may change the lines.
int TNewPriceState::step(double x)
{
    const double last = Lines[static_cast<size_t>(Count)];
    if (Direction == 0) {
        if (last < x) {
            Direction = 1;
            PushNewPriceLine(x);
            return 1;
        }
        if (last > x) {
            Direction = -1;
            PushNewPriceLine(x);
            return -1;
        }
        return 0;
    }
    if (Direction == 1) {
        if (last < x) {
            // The oldest line is dropped before the push, which keeps Count at P once the trend is
            // long enough.
            if (Count >= P)
                DropOldestLine();
            PushNewPriceLine(x);
            return 0;
        }
        // The comparison is strict: a close equal to Lines[0] neither extends nor reverses the
        // trend.
        if (x < Lines[0]) {
            ReverseNewPriceLines();
            Direction = -1;
            PushNewPriceLine(x);
            return -1;
        }
        return 0;
    }
    if (last > x) {
        if (Count >= P)
            DropOldestLine();
        PushNewPriceLine(x);
        return 0;
    }
    if (x > Lines[0]) {
        ReverseNewPriceLines();
        Direction = 1;
        PushNewPriceLine(x);
        return 1;
    }
    return 0;
}

// ---- % kagi ----

bool TKagiState::start(const TSimBars& bars, int p)
{
    // Stays false on every early return, so a failed start cannot leave an earlier stock's state
    // marked as usable.
    Valid = false;
    if (p > 30 || bars.n <= 1)
        return false;
    // Both factors apply to the current extreme R: p = 3 gives 1.03 and 0.97.
    Up = (100.0 + p) / 100.0;
    Down = (100.0 - p) / 100.0;
    R = bars.C(bars.n);
    int dir = 0;
    // Looks forward from the oldest close for the first close at least p percent away, just to
    // learn the opening direction. From 1000 with p = 3, a close of 1031 gives up and 969 gives
    // down. R is not moved, so the stepping still begins at the oldest close.
    for (int k = bars.n - 1; k >= 1 && dir == 0; --k) {
        const double c = bars.C(k);
        if (c >= R * Up)
            dir = 1;
        else if (c <= R * Down)
            dir = -1;
    }
    // No close ever moved p percent away, so there is no line to draw and no signal to test.
    if (dir == 0)
        return false;
    Direction = dir;
    P1 = P2 = R;
    UpFlag = dir == 1;
    DownFlag = !UpFlag;
    Valid = true;
    return true;
}

// R is the extreme of the current leg, P1 the last turning price and P2 the one before it. A
// signal comes when a leg passes P2 while the matching flag is not yet set, so it fires once per
// change of flag. Starting upward at 100 with p = 3, closes of 110 and 105 turn the line down with
// P1 = 110 and P2 = 100; a close of 99 then returns -1.
int TKagiState::step(double x)
{
    if (Direction == 1 && x <= R * Down) {
        Direction = -1;
        // P2 has to take the old P1 before P1 takes R. R still holds the finished leg's extreme
        // here and moves to x just below.
        P2 = P1;
        P1 = R;
    } else if (Direction == -1 && x >= R * Up) {
        Direction = 1;
        P2 = P1;
        P1 = R;
    }
    if (Direction == 1) {
        if (x > R) {
            R = x;
            if (!UpFlag && x > P2) {
                UpFlag = true;
                DownFlag = false;
                return 1;
            }
        }
    } else if (x < R) {
        R = x;
        if (!DownFlag && x < P2) {
            DownFlag = true;
            UpFlag = false;
            return -1;
        }
    }
    return 0;
}

// ---- series ----

TSignalSeries::TSignalSeries() = default;

namespace {

// Bars up to kPrefilledBars get the "no value" marker and older ones 0. Slot 0 is left alone
// because bars start at 1; the vector must hold at least upto + 1 elements.
void resetSeries(std::vector<double>& v, int upto)
{
    upto = std::clamp(upto, 0, MaxChartBars);
    const int marked = std::min(upto, kPrefilledBars);
    std::fill(v.begin() + 1, v.begin() + 1 + marked, kUnwritten);
    if (upto > marked)
        std::fill(v.begin() + 1 + marked, v.begin() + 1 + upto, 0.0);
}

} // namespace

void TSignalSeries::reset(int upto)
{
    resetSeries(S, upto);
    resetSeries(S2, upto);
}

void TSignalSeries::resetFor(int r, int upto)
{
    // DMI, new price bars, parabolic and kagi keep their own series or state.
    if (r != 9 && r != 11 && r != 12 && r != 15)
        resetSeries(S, upto);
    // The high-low band needs its second series cleared too, since both of its edges are kept in S
    // and S2.
    if (r == 14)
        resetSeries(S2, upto);
}

void TSignalSeries::resetDi()
{
    fillRange(PlusDi, 1, kDmiBars, kUnwritten);
    fillRange(MinusDi, 1, kDmiBars, kUnwritten);
}

void CalcMovingAverageSeries(int period, int priceKind, int count, std::vector<double>& out, const TSimBars& bars,
                             bool reset)
{
    const CalcBars v = bars.view();
    PriceAverage(v, period, priceKind, count, reset, out);
}

// Returns how many bars, counted from bar 1, received bands, or 0 when the history is too short;
// PrepareTechnical relies on this to zero the rest. The centre line is left in S.
int CalcBollingerBands(TSignalSeries& s, const TSimBars& bars, int p, int count)
{
    const int n = bars.n;
    if (n < p || p < 2)
        return 0;
    // The window of bar i runs to bar i + p - 1, so the oldest usable bar is n - p + 1: 81 for n =
    // 100 and p = 20.
    count = std::min(count, n - p + 1);
    if (count < 1)
        return 0;
    PriceAverage(bars.view(), p, 4, count, true, s.S);
    // Exact integer window sums of the raw closes: sigma^2 = (p sum x^2 - (sum x)^2) / p^2.
    __int128 sx = 0, sxx = 0;
    const auto close = [&](int k) { return static_cast<int64_t>(bars.Bars[static_cast<size_t>(k)].Close); };
    for (int k = count; k <= count + p - 1; ++k) {
        sx += close(k);
        sxx += static_cast<__int128>(close(k)) * close(k);
    }
    const double pp = static_cast<double>(p) * p;
    for (int i = count;; --i) {
        // For p = 2 and closes 100 and 104 the sums are 204 and 20816, so num = 41632 - 41616 =
        // 16, var = 16 / 4 = 4 and sigma = 2, giving bands of 106 and 98 around 102.
        const __int128 num = static_cast<__int128>(p) * sxx - sx * sx;
        const double var = static_cast<double>(num) / pp;
        const double sigma = var < 0 ? 0.0 : std::sqrt(var);
        const double centre = s.S[static_cast<size_t>(i)];
        s.BandUp[static_cast<size_t>(i)] = centre + 2 * sigma;
        s.BandDown[static_cast<size_t>(i)] = centre - 2 * sigma;
        if (i == 1)
            return count;
        // Slides the window one bar newer: bar i - 1 enters and bar i - 1 + p, the oldest, leaves.
        // Integer sums keep this free of accumulated rounding.
        const int64_t in = close(i - 1), out = close(i - 1 + p);
        sx += in - out;
        sxx += static_cast<__int128>(in) * in - static_cast<__int128>(out) * out;
    }
}

void CalcDmiSeries(TSignalSeries& s, const TSimBars& bars, int p)
{
    fillRange(s.PlusDi, 1, kDmiBars, 0);
    fillRange(s.MinusDi, 1, kDmiBars, 0);
    fillRange(s.Adx, 1, kDmiBars, 0);
    const int n = bars.n;
    if (n <= p + 1 || p < 1)
        return;
    // Each move compares a bar with the one before it, so a window of p moves starting at bar i
    // reads up to bar i + p, which must not exceed n.
    const int m = std::min(n - p, kDmiBars);
    const auto& b = bars.Bars;
    struct Move {
        int64_t tr, plus, minus;
    };
    const auto moveOf = [&](int i) {
        const int64_t h = b[static_cast<size_t>(i)].High, l = b[static_cast<size_t>(i)].Low;
        const int64_t hj = b[static_cast<size_t>(i + 1)].High, lj = b[static_cast<size_t>(i + 1)].Low;
        const int64_t cj = b[static_cast<size_t>(i + 1)].Close;
        Move mv{};
        // True range, which includes a gap from the previous close. High 105, low 101 and previous
        // close 98 give 7; a previous close of 110 gives 9.
        mv.tr = cj < h ? h - std::min(l, cj) : cj - l;
        const int64_t up = h - hj, down = lj - l;
        if (hj < h && l >= lj)
            mv.plus = up;
        else if (hj >= h && l < lj)
            mv.minus = down;
        else if (hj < h && l < lj) {
            // The bar reaches beyond the previous one on both sides, so only the larger move
            // counts, and equal moves count for neither.
            if (up > down)
                mv.plus = up;
            else if (down > up)
                mv.minus = down;
        }
        return mv;
    };
    int64_t tr = 0, plus = 0, minus = 0;
    for (int k = m; k <= m + p - 1; ++k) {
        const Move mv = moveOf(k);
        tr += mv.tr;
        plus += mv.plus;
        minus += mv.minus;
    }
    bool havePrevious = false;
    double prevPlus = 50, prevMinus = 50;
    for (int i = m;; --i) {
        double pd, md;
        // With no range in the whole window the ratio is undefined, so the previous bar's values
        // carry on, or 50 at the oldest bar.
        if (tr == 0) {
            pd = havePrevious ? prevPlus : 50.0;
            md = havePrevious ? prevMinus : 50.0;
        } else {
            // Cut, not rounded, to two decimals: plus = 1 with tr = 3 gives 3333 and then 33.33.
            pd = std::trunc(static_cast<double>(10000 * plus) / static_cast<double>(tr)) / 100.0;
            md = std::trunc(static_cast<double>(10000 * minus) / static_cast<double>(tr)) / 100.0;
        }
        s.PlusDi[static_cast<size_t>(i)] = pd;
        s.MinusDi[static_cast<size_t>(i)] = md;
        prevPlus = pd;
        prevMinus = md;
        havePrevious = true;
        if (i == 1)
            break;
        const Move in = moveOf(i - 1), out = moveOf(i - 1 + p);
        tr += in.tr - out.tr;
        plus += in.plus - out.plus;
        minus += in.minus - out.minus;
    }
}

// Leaves the series as they were when there are fewer than p + 1 usable bars, so the caller must
// have filled them first.
void CalcHighLowBand(TSignalSeries& s, const TSimBars& bars, int p, int count)
{
    const int used = std::min(bars.n, kPrefilledBars);
    if (used < p + 1 || p < 1)
        return;
    count = std::min(count, used - p);
    if (count < 1)
        return;
    // The chart kernel's c counts the windows plus one.
    HighLowBand(bars.view(used), p, count + 1, s.S, s.S2, s.S3);
    // The kernel keeps each band on the basis of the bar before it (the chart plots it so), but
    // the tests compare it with the bar's own close: on a split bar every bar of the window is
    // older than the split, so the band moves to the new basis.
    for (int j = 1; j <= count; ++j) {
        const int32_t f = bars.Bars[static_cast<size_t>(j)].SplitFactor;
        if (f == NoSplit || f < 1)
            continue;
        const size_t k = static_cast<size_t>(j);
        // A factor of 50000 turns a band of 800 into 1600. The middle series is worked out again
        // afterwards from the two moved edges.
        s.S[k] = s.S[k] * 100000.0 / f;
        s.S2[k] = s.S2[k] * 100000.0 / f;
        s.S3[k] = (s.S[k] + s.S2[k]) / 2;
    }
}

void CalcPsychological(TSignalSeries& s, const TSimBars& bars, int p, int N)
{
    // Only the newest N bars are used, capped at kDmiBars, which leaves w - p + 1 full windows.
    // With fewer than p bars nothing is written.
    const int w = std::min(N, kDmiBars);
    if (w < p)
        return;
    PsychologicalSeries(bars.view(), p, w - p + 1, s.S);
}

void CalcParabolicSar(TSignalSeries& s, const TSimBars& bars, double step)
{
    const int r = std::min(bars.n, kDmiBars);
    fillRange(s.Sar, 1, kPrefilledBars, 0);
    fillRange(s.Extreme, 1, kPrefilledBars, 0);
    std::fill(s.Trend.begin() + 1, s.Trend.begin() + 1 + kPrefilledBars, 0);
    std::fill(s.Turn.begin() + 1, s.Turn.begin() + 1 + kPrefilledBars, 0);
    // The seed takes four bars and the walk at least one more. The arrays are already zeroed, so a
    // short history shows no trend and no turn.
    if (bars.n < 5)
        return;
    const auto H = [&](int k) { return bars.H(k); };
    const auto L = [&](int k) { return bars.L(k); };
    double sar = L(r), e = H(r);
    // The four oldest bars seed a rising trend at bar r - 3, with their lowest low as the stop and
    // their highest high as the extreme.
    for (int k = r - 3; k <= r; ++k) {
        sar = std::min(sar, L(k));
        e = std::max(e, H(k));
    }
    bool lng = true;
    double a = 0.02;
    int t = r;
    s.Sar[static_cast<size_t>(r - 3)] = sar;
    s.Extreme[static_cast<size_t>(r - 3)] = e;
    s.Trend[static_cast<size_t>(r - 3)] = 1;
    double d = (e - sar) * a;
    for (int k = r - 4; k >= 1; --k) {
        // The stop moves a fraction a of its distance to the extreme: stop 100, extreme 110 and a
        // = 0.02 give 100.2 on the next bar.
        double v = s.Sar[static_cast<size_t>(k + 1)] + d;
        if (!lng) {
            if (H(k) > v) {
                lng = true;
                s.Turn[static_cast<size_t>(k)] = 1;
                double lo = L(k);
                // On a turn the stop jumps to the lowest low since the previous turn at bar t,
                // both ends included, so t may be updated only after this search.
                for (int j = k; j <= t; ++j)
                    lo = std::min(lo, L(j));
                v = lo;
                e = H(k);
                a = 0.02;
                t = k;
            } else if (L(k) < e) {
                e = L(k);
                // Each new extreme speeds the stop up by step; a turn puts a back to 0.02.
                a += step;
            }
        } else {
            if (L(k) < v) {
                lng = false;
                s.Turn[static_cast<size_t>(k)] = 1;
                double hi = H(k);
                for (int j = k; j <= t; ++j)
                    hi = std::max(hi, H(j));
                v = hi;
                e = L(k);
                a = 0.02;
                t = k;
            } else if (H(k) > e) {
                e = H(k);
                a += step;
            }
        }
        s.Sar[static_cast<size_t>(k)] = v;
        s.Extreme[static_cast<size_t>(k)] = e;
        s.Trend[static_cast<size_t>(k)] = lng ? 1 : 0;
        d = (e - v) * a;
    }
}

namespace {

// Sign of (stochastic value - v) at bar k, judged exactly: %K over n bars (m = 1) or %D, the
// ratio of the sums over m windows of n bars. The prices of the span are brought to the basis of
// bar k as whole numbers: bar t is scaled by the split ratios (in lowest terms) between k and t
// and by those older than t, which keeps every ratio. 2 when the numbers outgrow 127 bits.
int exactStochasticSign(const TSimBars& bars, int n, int m, int k, int v)
{
    using I = __int128;
    const int last = k + n + m - 2; // the oldest bar of the span
    // Returning 2 makes the caller fall back to the stored series, since the span would reach past
    // the oldest bar.
    if (n < 1 || m < 1 || k < 1 || last > bars.n)
        return 2;
    const int span = last - k + 1;
    // Kept between calls to spare allocations. Old contents remain, so each slot has to be written
    // before it is read.
    thread_local std::vector<I> hi, lo, cl, older;
    for (std::vector<I>* w : {&hi, &lo, &cl, &older})
        w->resize(static_cast<size_t>(span) + 1);
    const auto ratioOf = [&](int u, I& num, I& den) {
        const int32_t f = bars.Bars[static_cast<size_t>(u)].SplitFactor;
        num = den = 1;
        if (f == NoSplit || f <= 0)
            return;
        // Lowest terms keep the products small and delay overflow: a factor of half NoSplit
        // becomes 1 / 2.
        const int32_t g = std::gcd(f, NoSplit);
        num = f / g;
        den = NoSplit / g;
    };
    // older[i]: the product of the numerators of the splits on bars k + i .. last - 1.
    older[static_cast<size_t>(span - 1)] = 1;
    for (int i = span - 2; i >= 0; --i) {
        I num, den;
        ratioOf(k + i, num, den);
        if (__builtin_mul_overflow(older[static_cast<size_t>(i + 1)], num, &older[static_cast<size_t>(i)]))
            return 2;
    }
    I newer = 1; // the product of the denominators of the splits on bars k .. t - 1
    // Scaling by whole numbers avoids division. If only bar k has a split, with a factor twice
    // NoSplit, num = 2 and den = 1: bar k is scaled by 2 and older bars by 1, so older prices
    // count half.
    for (int i = 0; i < span; ++i) {
        const TCalcBar& b = bars.Bars[static_cast<size_t>(k + i)];
        I scale;
        if (__builtin_mul_overflow(newer, older[static_cast<size_t>(i)], &scale) ||
            __builtin_mul_overflow(scale, static_cast<I>(b.High), &hi[static_cast<size_t>(i)]) ||
            __builtin_mul_overflow(scale, static_cast<I>(b.Low), &lo[static_cast<size_t>(i)]) ||
            __builtin_mul_overflow(scale, static_cast<I>(b.Close), &cl[static_cast<size_t>(i)]))
            return 2;
        I num, den;
        ratioOf(k + i, num, den);
        // Updated after the bar itself is scaled, because a split on a bar changes the basis of
        // older bars only.
        if (__builtin_mul_overflow(newer, den, &newer))
            return 2;
    }
    I sn = 0, sd = 0;
    for (int j = 0; j < m; ++j) {
        I hh = hi[static_cast<size_t>(j)], ll = lo[static_cast<size_t>(j)];
        for (int t = j + 1; t < j + n; ++t) {
            hh = std::max(hh, hi[static_cast<size_t>(t)]);
            ll = std::min(ll, lo[static_cast<size_t>(t)]);
        }
        if (__builtin_add_overflow(sn, cl[static_cast<size_t>(j)] - ll, &sn) ||
            __builtin_add_overflow(sd, hh - ll, &sd))
            return 2;
    }
    // High equals low throughout the span, so the value is taken as 50 and compared with v as
    // such.
    if (sd == 0)
        return 50 < v ? -1 : (50 > v ? 1 : 0);
    // Cross-multiplying avoids a rounded quotient. Close 107 in a range of 100 to 110 against v =
    // 70 compares 700 with 700 and gives 0, a tie that floating point could tip either way.
    I left, right; // 100 sn against v sd (sd > 0)
    if (__builtin_mul_overflow(sn, static_cast<I>(100), &left) || __builtin_mul_overflow(sd, static_cast<I>(v), &right))
        return 2;
    return left < right ? -1 : (left > right ? 1 : 0);
}

} // namespace

// Technical 5 is judged as %D over three windows, others as a single %K window. The stored value
// in S decides only when the exact comparison gives up, so S must already be prepared for the same
// r and p.
int signal::StochasticSignNear(const TSignalSeries& s, const TSimBars& bars, int r, int p, int k, int v)
{
    const double x = s.S[static_cast<size_t>(k)];
    const int exact = exactStochasticSign(bars, p, r == 5 ? 3 : 1, k, v);
    if (exact != 2)
        return exact;
    return x < v ? -1 : (x > v ? 1 : 0);
}

bool ParameterHolds(int r, int p, int n)
{
    // The number of full p-bar windows in n bars. For n = 28 and p = 14, t = 15 and t - p = 1, so
    // technical 2 fails; n = 30 gives 3 and passes.
    const int t = n - p + 1;
    switch (r) {
    case 1:
    case 4:
    case 6:
    case 7:
    case 10:
        return t > 1;
    case 2:
        return t - p >= 2;
    case 5:
        return t > 2;
    case 13:
        return t - p + 1 > 0;
    case 8:
        return p <= 200;
    case 11:
        // Matches the clamp in TNewPriceState::start, which would otherwise silently run a larger
        // p as 20.
        return p <= 20;
    case 12:
        // Limits the acceleration step to 2.0. p = 102 gives 100 * 0.02, right on the limit, hence
        // the comparison through FloatGE.
        return FloatGE(2.0, (p - 2) * 0.02);
    case 15:
        return p <= 30;
    case 3:
    case 9:
    case 14:
    case 16:
        return true;
    default:
        return false;
    }
}

// Expects the series to have been reset, because most cases write only the bars that have enough
// history and leave the others as they are. False means there is nothing to test: an unknown
// number or a kagi line without direction.
bool PrepareTechnical(TSignalSeries& s, const TSimBars& bars, int r, int p, int N)
{
    const int n = bars.n;
    // Values older than bar N + 1 are not read by the backtest, so the counts below are capped
    // here to save work.
    const int lim = readLimit(N);
    // The kernels read windows of at most p + 3 bars beyond the bars they write.
    const CalcBars near = bars.view(lim + p + 3);
    switch (r) {
    case 1:
        PriceAverage(near, p, 4, std::min(n - p + 1, lim), true, s.S);
        return true;
    case 2:
        RsiSeries(near, p, std::min(n - 2 * p + 1, lim), false, s.S);
        return true;
    case 3:
        MidpointSeries(near, p, std::min(n - 2 * p + 1, lim), s.S);
        return true;
    case 4:
        StochasticK(near, p, std::min(n - p + 1, lim), s.S, 0);
        return true;
    case 5:
        StochasticD(near, p, 3, std::min(n - p - 1, lim), s.S);
        // %D needs two more windows than %K, so two fewer bars qualify: n = 20 and p = 9 give 10,
        // whose span ends exactly at bar 20.
        return true;
    case 6:
        RciSeries(near, p, std::min(n - p + 1, lim), true, s.S);
        return true;
    case 7: {
        // The bands read beyond the bars written are 0.
        const int written = CalcBollingerBands(s, bars, p, std::min(n - p + 1, lim));
        fillRange(s.BandUp, written + 1, lim, 0);
        fillRange(s.BandDown, written + 1, lim, 0);
        return true;
    }
    case 8:
        // The average is fixed at 5 bars, so p does not set a window here.
        PriceAverage(bars.view(lim + 8), 5, 4, std::min(n - 4, lim), true, s.S);
        return true;
    case 9:
        CalcDmiSeries(s, bars, p);
        return true;
    case 10:
        VolumeRatioSeries(near, p, std::min(n - p, lim), false, s.S);
        return true;
    case 11:
        // The walk starts from the close of bar N, unlike kagi, which starts from the oldest bar.
        s.NewPrice.start(p, bars.C(std::max(N, 1)));
        return true;
    case 12:
        // p = 2 gives a step of 0, p = 3 gives 0.02 and p = 4 gives 0.04.
        CalcParabolicSar(s, bars, (p - 2) * 20 / 1000.0);
        return true;
    case 13: {
        // The routine zero-fills the bars older than its valid ones; a zero there would pass
        // the guard and cross every close, so those bars get the marker of "no value".
        const int valid = EmaSeries(bars.view(), p, n, s.S);
        fillRange(s.S, valid + 1, std::max(n, lim), kUnwritten);
        return true;
    }
    case 14:
        // Replaces the "no value" markers left by the reset, so bars without a full window hold 0
        // in S.
        fillRange(s.S, 1, std::min(kPrefilledBars, lim), 0);
        CalcHighLowBand(s, bars, p, lim);
        return true;
    case 15:
        return s.Kagi.start(bars, p);
    case 16:
        CalcPsychological(s, bars, p, N);
        return true;
    default:
        return false;
    }
}

namespace {

// One entry per technical 1-16 (0 unused), made from the templates.
template <int... R>
constexpr auto entryTable(std::integer_sequence<int, R...>)
{
    // Deducing one std::array type requires every EntryOf instance, number 0 included, to have the
    // same signature.
    return std::array{&EntryOf<R>...};
}
template <int... R>
constexpr auto exitTable(std::integer_sequence<int, R...>)
{
    return std::array{&ExitOf<R>...};
}
constexpr auto kEntryTests = entryTable(std::make_integer_sequence<int, kTechnicals + 1>{});
constexpr auto kExitTests = exitTable(std::make_integer_sequence<int, kTechnicals + 1>{});

} // namespace

// PrepareTechnical must have succeeded for the same r, p and N. The series is passed writable
// because technicals 11 and 15 keep their walking state in it.
bool EntrySignal(TSignalSeries& s, const TSimBars& bars, int r, TTradeMode mode, int p, int N, int i)
{
    if (r < 1 || r > kTechnicals)
        return false;
    return kEntryTests[static_cast<size_t>(r)](s, bars, mode == TTradeMode::BuyFirst, p, N, i);
}

bool ExitSignal(TSignalSeries& s, const TSimBars& bars, int r, TTradeMode mode, int p, int e)
{
    // The range check has to come before the lookup, as the table is indexed without a check of
    // its own.
    if (r < 1 || r > kTechnicals)
        return false;
    return kExitTests[static_cast<size_t>(r)](s, bars, mode == TTradeMode::BuyFirst, p, e);
}

} // namespace qv::sim
