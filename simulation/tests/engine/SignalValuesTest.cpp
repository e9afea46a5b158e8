// The values a backtest judges its signals on, against plain computations written here: the
// EMA's bars without a value, the high-low band on a split bar, and stochastic levels reached
// exactly with a split in the history (exact rationals). Each fixture compares the trades of
// the backtest with a plain scan over the plain series.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <vector>

#include "simulation/engine/RuleBacktest.h"

using namespace qv;
using namespace qv::sim;

namespace {

struct Bar {
    int open, high, low, close;
    int32_t split = NoSplit;
};

// Bars newest first (element 0 is bar 1), one day apart.
TSimBars simBars(const std::vector<Bar>& rows)
{
    TSimBars b;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Bar& r = rows[k];
        b.Bars[k + 1] =
            TCalcBar{20260000 + static_cast<int>(rows.size() - k), r.open, r.high, r.low, r.close, 1000, r.split, 0, 0};
    }
    b.finish(static_cast<int>(rows.size()));
    return b;
}

// A bar of one price with a range of one yen either side.
Bar around(int close, int32_t split = NoSplit) { return {close, close + 1, close - 1, close, split}; }

struct Trade {
    int entry, exit; // bars; an open position ends on bar 1
    bool operator==(const Trade& o) const { return entry == o.entry && exit == o.exit; }
};

std::ostream& operator<<(std::ostream& os, const Trade& t) { return os << "(" << t.entry << "->" << t.exit << ")"; }

// The trade scan written plainly: entries from bar N - 1 down, each closed by the first exit
// below it; the next entry is looked for below the exit bar.
std::vector<Trade> plainScan(int N, const std::function<bool(int)>& entry, const std::function<bool(int)>& exit)
{
    std::vector<Trade> out;
    for (int i = N - 1; i >= 1; --i) {
        if (!entry(i))
            continue;
        int e = i - 1;
        while (e >= 1 && !exit(e))
            --e;
        out.push_back({i, std::max(e, 1)});
        if (e < 1)
            break;
        i = e;
    }
    return out;
}

// The trades of one backtest as bar numbers.
std::vector<Trade> backtestTrades(const TSimBars& bars, int N, int r, int p, TTradeMode mode)
{
    TBacktestSetup s;
    s.Bars = &bars;
    s.N = N;
    s.Mode = mode;
    s.MinTrades = 1;
    s.Unit = 100;
    s.Kind = TBarKind::Day;
    s.Enabled.fill(true);
    TRuleBacktest bt(s);
    RuleResult result;
    TradeList trades;
    bt.run(r, p, result, trades);
    const auto barOf = [&](int32_t key) {
        for (int k = 1; k <= bars.n; ++k)
            if (bars.Bars[static_cast<size_t>(k)].Key == key)
                return k;
        return -1;
    };
    std::vector<Trade> out;
    for (const TradeEntry& t : trades.Trades)
        out.push_back({barOf(t.EntryKey), barOf(t.ExitKey)});
    return out;
}

const char* modeName(TTradeMode m) { return m == TTradeMode::BuyFirst ? "buy first" : "sell first"; }

using Test = std::function<bool(int)>;

// Both trade modes of technical r against the plain scan: buy first opens on the buy signal and
// closes on the sell signal, sell first the other way round. Each mode must trade at least
// `least` times, so the fixture shows what it is about.
void expectPlainTrades(const TSimBars& bars, int N, int r, int p, const Test& buySignal, const Test& sellSignal,
                       const Test& sellExit, const Test& buyExit, size_t least = 1)
{
    for (TTradeMode mode : {TTradeMode::BuyFirst, TTradeMode::SellFirst}) {
        SCOPED_TRACE(modeName(mode));
        const bool buy = mode == TTradeMode::BuyFirst;
        const std::vector<Trade> want = buy ? plainScan(N, buySignal, sellExit) : plainScan(N, sellSignal, buyExit);
        ASSERT_GE(want.size(), least);
        EXPECT_EQ(backtestTrades(bars, N, r, p, mode), want);
    }
}

// An exact rational with a positive denominator.
struct Q {
    __int128 n = 0, d = 1;
    Q(__int128 num = 0, __int128 den = 1) : n(num), d(den)
    {
        if (d < 0) {
            n = -n;
            d = -d;
        }
        __int128 a = n < 0 ? -n : n, b = d;
        while (b) {
            const __int128 t = a % b;
            a = b;
            b = t;
        }
        if (a > 1) {
            n /= a;
            d /= a;
        }
    }
    friend Q operator+(Q a, Q b) { return {a.n * b.d + b.n * a.d, a.d * b.d}; }
    friend Q operator-(Q a, Q b) { return {a.n * b.d - b.n * a.d, a.d * b.d}; }
    friend Q operator*(Q a, Q b) { return {a.n * b.n, a.d * b.d}; }
    friend Q operator/(Q a, Q b) { return {a.n * b.d, a.d * b.n}; }
    friend bool operator<(Q a, Q b) { return a.n * b.d < b.n * a.d; }
    friend bool operator==(Q a, Q b) { return a.n == b.n && a.d == b.d; }
    friend bool operator<=(Q a, Q b) { return !(b < a); }
};

// Prices of bar t on the basis of bar 1: each split divides the prices of the bars older than it.
struct Adjusted {
    const TSimBars& bars;
    Q factor(int t) const
    {
        Q f(1);
        for (int u = 1; u < t; ++u) {
            const int32_t s = bars.Bars[static_cast<size_t>(u)].SplitFactor;
            if (s != NoSplit && s > 0)
                f = f * Q(NoSplit, s);
        }
        return f;
    }
    Q H(int t) const { return Q(bars.Bars[static_cast<size_t>(t)].High) * factor(t); }
    Q L(int t) const { return Q(bars.Bars[static_cast<size_t>(t)].Low) * factor(t); }
    Q C(int t) const { return Q(bars.Bars[static_cast<size_t>(t)].Close) * factor(t); }
};

} // namespace

TEST(SimSignalValues, EmaBarsWithoutAValueMakeNoSignal)
{
    // The oldest p = 8 bars seed the average; the newest of them closes below that seed, which
    // against a zero on the bar before would read as a close crossing below the average.
    const int p = 8;
    std::vector<Bar> rows;
    const int waves[] = {110, 112, 95, 90, 104, 108, 92, 96, 111, 99, 88, 107};
    for (int k = 0; k < 22; ++k)
        rows.push_back(around(waves[k % 12]));
    rows.push_back(around(90)); // bar 23, the newest bar of the seed
    for (int k = 0; k < 7; ++k)
        rows.push_back(around(100));
    const TSimBars bars = simBars(rows);
    const int n = bars.n, N = n;
    ASSERT_EQ(n, 30);

    // The plain EMA: seeded on bar n - p + 1 with the mean of the p oldest closes.
    const int valid = n - p + 1;
    std::vector<std::optional<double>> ema(static_cast<size_t>(n) + 2);
    double e = 0;
    for (int k = valid; k <= n; ++k)
        e += bars.C(k);
    e /= p;
    ema[static_cast<size_t>(valid)] = e;
    for (int k = valid - 1; k >= 1; --k) {
        e = e + (2.0 / (p + 1)) * (bars.C(k) - e);
        ema[static_cast<size_t>(k)] = e;
    }
    const auto at = [&](int k) { return ema[static_cast<size_t>(k)]; };
    const auto above = [&](int i) { return at(i) && at(i + 1) && bars.C(i + 1) <= *at(i + 1) && bars.C(i) > *at(i); };
    const auto below = [&](int i) { return at(i) && at(i + 1) && bars.C(i + 1) >= *at(i + 1) && bars.C(i) < *at(i); };
    expectPlainTrades(bars, N, 13, p, above, below, below, above, 2);
}

TEST(SimSignalValues, HighLowBandOfASplitBarIsOnItsOwnBasis)
{
    // A 1:2 split on bar 10: the older bars' raw prices are twice those of the same market.
    const int splitBar = 10, p = 5;
    const int closes[] = {100, 101, 96,  93,  99,  103, 107, 105, 104, 99,  100, 100, 98,  101, 100,
                          100, 99,  100, 101, 100, 100, 99,  98,  100, 101, 100, 100, 100, 100, 100};
    std::vector<Bar> rows;
    for (int k = 1; k <= 30; ++k) {
        Bar b = around(closes[k - 1], k == splitBar ? 200000 : NoSplit);
        if (k > splitBar)
            b = {2 * b.open, 2 * b.high, 2 * b.low, 2 * b.close};
        rows.push_back(b);
    }
    const TSimBars bars = simBars(rows);
    const int n = bars.n, N = n;

    // H and L of bar i: the extremes of bars i + 1 .. i + p on the basis of bar i.
    const auto basisOf = [&](int i, int t) { return t > splitBar && i <= splitBar ? 0.5 : 1.0; };
    const auto band = [&](int i, bool high) -> std::optional<double> {
        if (i < 1 || i > n - p)
            return std::nullopt;
        double v = high ? -1e300 : 1e300;
        for (int t = i + 1; t <= i + p; ++t)
            v = high ? std::max(v, bars.H(t) * basisOf(i, t)) : std::min(v, bars.L(t) * basisOf(i, t));
        return v;
    };
    const auto mid = [&](int i) { return (*band(i, true) + *band(i, false)) / 2; };
    const auto crossAboveH = [&](int i) {
        return band(i + 1, true) && bars.C(i + 1) <= *band(i + 1, true) && bars.C(i) > *band(i, true);
    };
    const auto crossBelowL = [&](int i) {
        return band(i + 1, true) && bars.C(i + 1) >= *band(i + 1, false) && bars.C(i) < *band(i, false);
    };
    const auto crossBelowM = [&](int e) { return bars.C(e + 1) >= mid(e + 1) && bars.C(e) < mid(e); };
    const auto crossAboveM = [&](int e) { return bars.C(e + 1) <= mid(e + 1) && bars.C(e) > mid(e); };
    expectPlainTrades(bars, N, 14, p, crossAboveH, crossBelowL, crossBelowM, crossAboveM);
}

TEST(SimSignalValues, StochasticLevelsReachedExactlyAcrossASplit)
{
    // A 1:3 split on bar 2 puts every older price on a third of its raw value; the windows of
    // bars 3 and older all range from 92 to 102 raw, so a close of 100 is %K 80 and 94 is 20
    // exactly, which scaled doubles miss by a few units in the last place.
    const std::vector<int> kCloses = {97, 97, 97, 96, 94, 96, 100, 97, 94, 97, 100, 97, 97, 97, 97, 97, 97, 97};
    // %D over three windows: 100, 100, 100 averages 80 and 94, 94, 94 averages 20.
    const std::vector<int> dCloses = {97, 97, 94, 94, 94, 97, 97, 100, 100, 100, 97, 97, 97, 97, 97, 97, 97, 97};
    struct Case {
        const char* name;
        int r;
        const std::vector<int>& closes;
    };
    for (const Case& c : {Case{"%K", 4, kCloses}, Case{"%D", 5, dCloses}}) {
        SCOPED_TRACE(c.name);
        std::vector<Bar> rows = {{33, 34, 31, 33}, {33, 34, 31, 33, 300000}};
        for (int close : c.closes)
            rows.push_back({close, 102, 92, close});
        const TSimBars bars = simBars(rows);
        const int n = bars.n, N = n, p = 5, m = c.r == 5 ? 3 : 1;
        const Adjusted adj{bars};
        // Sum of (close - lowest low) over the sum of (highest high - lowest low) of m windows.
        const auto value = [&](int k) -> std::optional<Q> {
            if (k < 1 || k + p + m - 2 > n)
                return std::nullopt;
            Q sn, sd;
            for (int j = k; j < k + m; ++j) {
                Q hh = adj.H(j), ll = adj.L(j);
                for (int t = j; t < j + p; ++t) {
                    hh = std::max(hh, adj.H(t));
                    ll = std::min(ll, adj.L(t));
                }
                sn = sn + (adj.C(j) - ll);
                sd = sd + (hh - ll);
            }
            return sd == Q(0) ? Q(50) : sn * Q(100) / sd;
        };
        const Q v20(20), v80(80);
        int at20 = 0, at80 = 0;
        for (int k = 1; k <= n; ++k) {
            at20 += value(k) && *value(k) == v20;
            at80 += value(k) && *value(k) == v80;
        }
        ASSERT_GE(at20, 1);
        ASSERT_GE(at80, 1);
        const auto fallsTo20 = [&](int i) { return value(i + 1) && *value(i) <= v20 && v20 < *value(i + 1); };
        const auto risesTo80 = [&](int i) { return value(i + 1) && v80 <= *value(i) && *value(i + 1) < v80; };
        const auto atLeast80 = [&](int e) { return value(e) && v80 <= *value(e); };
        const auto atMost20 = [&](int e) { return value(e) && *value(e) <= v20; };
        expectPlainTrades(bars, N, c.r, p, fallsTo20, risesTo80, atLeast80, atMost20);
    }
}
