// Our indicator kernels against the TA-Lib and Tulip Indicators C kernels on the same
// 28,800-bar series with one split, in one run. Each repeat times every kernel (best of a few
// calls) and divides ours by the faster reference; the median and the largest ratio of the
// repeats are printed per kernel. Ours read the engine's bar columns, made once per data
// arrival (outside the timing, as the references get their arrays ready-made). An indicator
// that neither library has is measured against a plain C loop written from its definition
// (below, named "plain C" in the output).
//
// A serial recurrence (each bar's value waits on the one before) cannot run faster than its
// dependency chain: such kernels are also timed beside a floor loop, the bare recurrence with
// the same arithmetic and rounding (so the same doubles, checked before the timing). A kernel
// meets the goal at or below 0.8x the faster reference, or at its floor: within 5 % of it while
// the reference is no faster than the floor.
// Usage: qv_bench_kernels_vs_ref [repeats] [part of a kernel's name]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include "indicators.h"
#include "ta_libc.h"
}

#include "bench/ResultLine.h"
#include "chart/calc/CalcKernels.h"
#include "chart/calc/QVCalc.h"
#include "chart/calc/QVCalc2.h"

using namespace qv;

namespace {

// ---- the floor loops and the plain C references (oldest bar first, as the libraries take them)

inline double meanOfFirst(const double* c, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += c[i];
    return sum / n;
}

// The exponential average's chain: out[i] for i = n - 1 .. size - 1.
template <bool Fused>
void emaFloor(const double* c, int size, int n, double* out)
{
    double e = meanOfFirst(c, n);
    out[n - 1] = e;
    const double a = 2.0 / (n + 1);
    for (int i = n; i < size; ++i) {
        e = kernels::emaStep<Fused>(e, a, c[i]);
        out[i] = e;
    }
}

// MACD's two chains side by side: macd[i] = e1 - e2 for i = p2 .. size - 1.
template <bool Fused>
void macdFloor(const double* c, int size, int p1, int p2, double* macd)
{
    double e1 = meanOfFirst(c, p1), e2 = meanOfFirst(c, p2);
    const double a1 = 2.0 / (p1 + 1), a2 = 2.0 / (p2 + 1);
    for (int i = p1; i < p2; ++i)
        e1 = kernels::emaStep<Fused>(e1, a1, c[i]);
    for (int i = p2; i < size; ++i) {
        e1 = kernels::emaStep<Fused>(e1, a1, c[i]);
        e2 = kernels::emaStep<Fused>(e2, a2, c[i]);
        macd[i] = e1 - e2;
    }
}

// The heikin-ashi opens' chain: each open is the mid of the candle before, (O + H + L + C) / 4
// the close; open[i] for i = 1 .. size - 1.
template <bool Fused>
void heikinAshiFloor(const double* o, const double* h, const double* l, const double* c, int size, double* open)
{
    double e = (o[0] + h[0] + l[0] + c[0]) / 4, close = e;
    for (int i = 1; i < size; ++i) {
        e = kernels::candleMid<Fused>(e, close);
        open[i] = e;
        close = (o[i] + h[i] + l[i] + c[i]) / 4;
    }
}

QV_FUSED_BEGIN
QV_FUSED_BUILD void emaFloorFused(const double* c, int size, int n, double* out) { emaFloor<true>(c, size, n, out); }
QV_FUSED_BUILD void macdFloorFused(const double* c, int size, int p1, int p2, double* macd)
{
    macdFloor<true>(c, size, p1, p2, macd);
}
QV_FUSED_BUILD void heikinAshiFloorFused(const double* o, const double* h, const double* l, const double* c, int size,
                                         double* open)
{
    heikinAshiFloor<true>(o, h, l, c, size, open);
}
QV_FUSED_END

// Heikin-ashi candles as plain C from their definition, the reference for an indicator
// neither library has: the first open is the mean price of the bar before.
void heikinAshiPlainC(const double* o, const double* h, const double* l, const double* c, int size, double* ho,
                      double* hh, double* hl, double* hc)
{
    double prevOpen = (o[0] + h[0] + l[0] + c[0]) / 4, prevClose = prevOpen;
    for (int i = 1; i < size; ++i) {
        const double open = (prevOpen + prevClose) / 2, close = (o[i] + h[i] + l[i] + c[i]) / 4;
        ho[i] = open;
        hc[i] = close;
        double top = h[i] > open ? h[i] : open, bottom = l[i] < open ? l[i] : open;
        hh[i] = top > close ? top : close;
        hl[i] = bottom < close ? bottom : close;
        prevOpen = open;
        prevClose = close;
    }
}

struct Data {
    std::vector<TCalcBar> bars;                         // newest first
    std::vector<double> open, high, low, close, volume; // oldest first, for the references
    CalcColumns columns;
    CalcBars view;
};

Data makeData()
{
    Data d;
    d.bars.resize(MaxChartBars);
    uint64_t seed = 0x2545F4914F6CDD1DULL;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<int>(seed % 1000);
    };
    int close = 20000;
    for (int i = MaxChartBars - 1; i >= 0; --i) {
        TCalcBar& b = d.bars[static_cast<size_t>(i)];
        b.Open = close;
        close = std::max(100, close + next() / 10 - 50);
        b.Close = close;
        b.High = std::max(b.Open, b.Close) + next() / 50;
        b.Low = std::min(b.Open, b.Close) - next() / 50;
        b.Volume = 10000 + next() * 100;
        b.Key = i;
    }
    d.bars[5000].SplitFactor = 200000;
    for (int i = MaxChartBars - 1; i >= 0; --i) {
        const TCalcBar& b = d.bars[static_cast<size_t>(i)];
        d.open.push_back(b.Open);
        d.high.push_back(b.High);
        d.low.push_back(b.Low);
        d.close.push_back(b.Close);
        d.volume.push_back(b.Volume);
    }
    d.view = calcBars(d.bars);
    d.columns.build(d.view);
    d.view.columns = &d.columns;
    return d;
}

double once(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

struct Kernel {
    std::string name;
    std::function<void()> ours, talib, tulip; // a missing reference is empty
    std::function<void()> plainC = {};        // for an indicator neither library has
    std::function<void()> floor = {};         // for a serial recurrence: its bare chain
};

struct Times {
    double ours = 1e30, ref = 1e30, floor = 1e30;
    const char* refName = "";
};

// The best of calls runs of each side, the sides taking turns call by call, so that a stretch
// of load from other programs or a change of clock falls on both rather than on one side's calls.
Times bestOf(const Kernel& k, int calls)
{
    const std::pair<const char*, const std::function<void()>*> refs[] = {
        {"TA-Lib", &k.talib}, {"Tulip", &k.tulip}, {"plain C", &k.plainC}};
    double best[3] = {1e30, 1e30, 1e30};
    Times t;
    for (int i = 0; i < calls; ++i) {
        t.ours = std::min(t.ours, once(k.ours));
        for (int r = 0; r < 3; ++r)
            if (*refs[r].second)
                best[r] = std::min(best[r], once(*refs[r].second));
        if (k.floor)
            t.floor = std::min(t.floor, once(k.floor));
    }
    for (int r = 0; r < 3; ++r)
        if (best[r] < t.ref) {
            t.ref = best[r];
            t.refName = refs[r].first;
        }
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A Tulip indicator over inputs with options; outputs sized to the series.
struct Tulip {
    std::vector<std::vector<double>> out;
    std::vector<double*> outPtr;
    Tulip(int outputs, size_t n) : out(static_cast<size_t>(outputs), std::vector<double>(n))
    {
        for (auto& o : out)
            outPtr.push_back(o.data());
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string only = argc > 2 ? argv[2] : "";
    TA_Initialize();
    Data d = makeData();
    const int N = MaxChartBars;
    const CalcBars& b = d.view;
    Series o1 = makeSeries(), o2 = makeSeries(), o3 = makeSeries(), o4 = makeSeries();
    std::vector<double> r1(N), r2(N), r3(N), r4(N), f1(N);
    int beg = 0, nb = 0;
    const bool fused = kernels::fusedArithmetic();
    const double* op = d.open.data();
    const double* c = d.close.data();
    const double* h = d.high.data();
    const double* l = d.low.data();
    const double* v = d.volume.data();
    Tulip t1(3, N), t2(3, N);
    const auto ti = [&](auto fn, std::initializer_list<const double*> in, std::initializer_list<double> opt, Tulip& t) {
        std::vector<const double*> inputs(in);
        std::vector<double> options(opt);
        fn(N, inputs.data(), options.data(), t.outPtr.data());
    };
    DmiSeries dmi;
    SarSeries sar;
    CandleSeries candles;

    std::vector<Kernel> k = {
        {"SMA 25", [&] { PriceAverage(b, 25, 4, N - 24, false, o1); },
         [&] { TA_SMA(0, N - 1, c, 25, &beg, &nb, r1.data()); }, [&] { ti(ti_sma, {c}, {25}, t1); }},
        {"EMA 12",
         [&] { EmaSeries(b, 12, N, o1); },
         [&] { TA_EMA(0, N - 1, c, 12, &beg, &nb, r1.data()); },
         [&] { ti(ti_ema, {c}, {12}, t1); },
         {},
         [&] { fused ? emaFloorFused(c, N, 12, f1.data()) : emaFloor<false>(c, N, 12, f1.data()); }},
        {"Bollinger 20",
         [&] {
             PriceAverage(b, 20, 4, N - 19, false, o1);
             BollingerSigma(b, 20, N - 19, o2);
         },
         [&] { TA_BBANDS(0, N - 1, c, 20, 2, 2, TA_MAType_SMA, &beg, &nb, r1.data(), r2.data(), r3.data()); },
         [&] {
             ti(ti_bbands, {c}, {20, 2}, t1);
         }},
        {"RSI 14", [&] { RsiSeries(b, 14, N - 14, false, o1); }, [&] { TA_RSI(0, N - 1, c, 14, &beg, &nb, r1.data()); },
         [&] { ti(ti_rsi, {c}, {14}, t1); }},
        {"volume RSI 14", [&] { VolumeRsiSeries(b, 14, N - 14, false, o1); },
         [&] { TA_RSI(0, N - 1, v, 14, &beg, &nb, r1.data()); }, [&] { ti(ti_rsi, {v}, {14}, t1); }},
        {"MACD 12 26 9",
         [&] { MacdSeries(b, 12, 26, 9, o1, o2); },
         [&] { TA_MACD(0, N - 1, c, 12, 26, 9, &beg, &nb, r1.data(), r2.data(), r3.data()); },
         [&] {
             ti(ti_macd, {c}, {12, 26, 9}, t1);
         },
         {},
         [&] { fused ? macdFloorFused(c, N, 12, 26, f1.data()) : macdFloor<false>(c, N, 12, 26, f1.data()); }},
        {"stochastics 14 3",
         [&] {
             StochasticK(b, 14, N - 13, o1, 0);
             StochasticD(b, 14, 3, N - 16, o2);
         },
         [&] { TA_STOCH(0, N - 1, h, l, c, 14, 3, TA_MAType_SMA, 3, TA_MAType_SMA, &beg, &nb, r1.data(), r2.data()); },
         [&] {
             ti(ti_stoch, {h, l, c}, {14, 3, 3}, t1);
         }},
        {"slow stochastic 14 3 3", [&] { SlowStochasticD(b, 14, 3, 3, N, o1); },
         [&] { TA_STOCH(0, N - 1, h, l, c, 14, 3, TA_MAType_SMA, 3, TA_MAType_SMA, &beg, &nb, r1.data(), r2.data()); },
         [&] {
             ti(ti_stoch, {h, l, c}, {14, 3, 3}, t1);
         }},
        {"high-low band 20", [&] { HighLowBand(b, 20, N - 20, o1, o2, o3); },
         [&] {
             TA_MAX(0, N - 1, h, 20, &beg, &nb, r1.data());
             TA_MIN(0, N - 1, l, 20, &beg, &nb, r2.data());
         },
         [&] {
             ti(ti_max, {h}, {20}, t1);
             ti(ti_min, {l}, {20}, t2);
         }},
        {"midpoint 9", [&] { MidpointSeries(b, 9, N - 8, o1); },
         [&] { TA_MIDPRICE(0, N - 1, h, l, 9, &beg, &nb, r1.data()); },
         [&] {
             ti(ti_max, {h}, {9}, t1);
             ti(ti_min, {l}, {9}, t2);
         }},
        {"regression slope 20", [&] { VectorSlopeSeries(b, 20, N - 19, o1); },
         [&] { TA_LINEARREG_SLOPE(0, N - 1, c, 20, &beg, &nb, r1.data()); },
         [&] { ti(ti_linregslope, {c}, {20}, t1); }},
        {"two-line deviation 5 25", [&] { TwoLineDeviation(b, 5, 25, 1, N - 25, o1); },
         [&] {
             TA_SMA(0, N - 1, c, 5, &beg, &nb, r1.data());
             TA_SMA(0, N - 1, c, 25, &beg, &nb, r2.data());
         },
         [&] {
             ti(ti_sma, {c}, {5}, t1);
             ti(ti_sma, {c}, {25}, t2);
         }},
        {"Coppock 10", [&] { CoppockCurve(b, 10, N - 20, o1); },
         [&] {
             TA_ROC(0, N - 1, c, 10, &beg, &nb, r1.data());
             TA_WMA(0, nb - 1, r1.data(), 10, &beg, &nb, r2.data());
         },
         [&] {
             ti(ti_roc, {c}, {10}, t1);
             ti(ti_wma, {t1.outPtr[0]}, {10}, t2);
         }},
        {"O/R ratio lines 20 5", [&] { RatioLines(b, 20, 5, N - 25, o1, o2); },
         [&] {
             TA_MAX(0, N - 1, c, 20, &beg, &nb, r1.data());
             TA_MIN(0, N - 1, c, 20, &beg, &nb, r2.data());
             TA_SMA(0, nb - 1, r1.data(), 5, &beg, &nb, r3.data());
             TA_SMA(0, nb - 1, r2.data(), 5, &beg, &nb, r3.data());
         },
         [&] {
             ti(ti_max, {c}, {20}, t1);
             ti(ti_min, {c}, {20}, t2);
             ti(ti_sma, {t1.outPtr[0]}, {5}, t1);
             ti(ti_sma, {t2.outPtr[0]}, {5}, t2);
         }},
        {"reverse watch 25", [&] { ReverseWatch(b, 25, N - 25, o1, o2); },
         [&] {
             TA_SMA(0, N - 1, c, 25, &beg, &nb, r1.data());
             TA_SMA(0, N - 1, v, 25, &beg, &nb, r2.data());
         },
         [&] {
             ti(ti_sma, {c}, {25}, t1);
             ti(ti_sma, {v}, {25}, t2);
         }},
        {"volume average 25", [&] { VolumeAverage(b, 25, N - 24, false, o1); },
         [&] { TA_SMA(0, N - 1, v, 25, &beg, &nb, r1.data()); }, [&] { ti(ti_sma, {v}, {25}, t1); }},
        {"VWMA 20",
         [&] { VwmaSeries(b, 20, N - 19, false, o1); },
         {},
         [&] {
             ti(ti_vwma, {c, v}, {20}, t1);
         }},
        {"ROC 10", [&] { RocSeries(b, 10, N - 9, false, o1); },
         [&] { TA_ROCR100(0, N - 1, c, 10, &beg, &nb, r1.data()); }, [&] { ti(ti_rocr, {c}, {10}, t1); }},
        {"momentum of average 25 10", [&] { MomentumOfAverage(b, 25, 10, N - 35, o1); },
         [&] {
             TA_SMA(0, N - 1, c, 25, &beg, &nb, r1.data());
             TA_ROC(0, nb - 1, r1.data(), 10, &beg, &nb, r2.data());
         },
         [&] {
             ti(ti_sma, {c}, {25}, t1);
             ti(ti_roc, {t1.outPtr[0]}, {10}, t2);
         }},
        {"OBV", [&] { WindowedObv(b, 0, N - 1, o1); }, [&] { TA_OBV(0, N - 1, c, v, &beg, &nb, r1.data()); },
         [&] {
             ti(ti_obv, {c, v}, {}, t1);
         }},
        {"DMI 14 14", [&] { DirectionalMovement(b, 14, 14, 1, false, N, dmi); },
         [&] {
             TA_PLUS_DI(0, N - 1, h, l, c, 14, &beg, &nb, r1.data());
             TA_MINUS_DI(0, N - 1, h, l, c, 14, &beg, &nb, r2.data());
             TA_ADX(0, N - 1, h, l, c, 14, &beg, &nb, r3.data());
         },
         [&] {
             ti(ti_di, {h, l, c}, {14}, t1);
             ti(ti_adx, {h, l, c}, {14}, t2);
         }},
        {"parabolic SAR", [&] { ParabolicSar(b, 20, 20, sar); },
         [&] { TA_SAR(0, N - 1, h, l, 0.02, 0.2, &beg, &nb, r1.data()); },
         [&] {
             ti(ti_psar, {h, l}, {0.02, 0.2}, t1);
         }},
        {"volume deviation 25", [&] { VolumeDeviation(b, 25, N - 24, false, o1); },
         [&] { TA_SMA(0, N - 1, v, 25, &beg, &nb, r1.data()); }, [&] { ti(ti_sma, {v}, {25}, t1); }},
        {"average candles (heikin-ashi)",
         [&] { HeikinAshi(b, N - 1, candles); },
         {},
         {},
         [&] { heikinAshiPlainC(op, h, l, c, N, r1.data(), r2.data(), r3.data(), r4.data()); },
         [&] {
             fused ? heikinAshiFloorFused(op, h, l, c, N, f1.data())
                   : heikinAshiFloor<false>(op, h, l, c, N, f1.data());
         }},
    };

    std::erase_if(k, [&](const Kernel& kernel) { return kernel.name.find(only) == std::string::npos; });
    // Every output column is written once before the timing, so that no side pays for its first
    // touch; a floor loop must give the kernel's own doubles (bar i of ours is element N - i).
    for (const Kernel& kernel : k) {
        bestOf(kernel, 1);
        if (!kernel.floor)
            continue;
        const Series& mine = kernel.name.rfind("average candles", 0) == 0 ? candles.open : o1;
        const int from = kernel.name.rfind("MACD", 0) == 0 ? 26 : kernel.name.rfind("EMA", 0) == 0 ? 11 : 1;
        for (int i = from; i < N; ++i)
            if (std::memcmp(&f1[static_cast<size_t>(i)], &mine[static_cast<size_t>(N - i)], sizeof(double)) != 0) {
                std::printf("%s: the floor loop differs from the kernel at bar %d\n", kernel.name.c_str(), N - i);
                return 1;
            }
    }
    std::vector<std::vector<double>> ratios(k.size()), toFloor(k.size()), refToFloor(k.size());
    for (int r = 0; r < repeats; ++r)
        for (size_t i = 0; i < k.size(); ++i) {
            const Times t = bestOf(k[i], 5);
            ratios[i].push_back(t.ours / t.ref);
            if (k[i].floor) {
                toFloor[i].push_back(t.ours / t.floor);
                refToFloor[i].push_back(t.ref / t.floor);
            }
        }
    std::printf("%-30s %9s %9s %-8s %8s %8s %9s %9s\n", "kernel (28,800 bars, 1 split)", "ours us", "ref us", "faster",
                "median", "worst", "floor us", "to floor");
    int below = 0;
    std::string atFloor;
    for (size_t i = 0; i < k.size(); ++i) {
        const double mid = median(ratios[i]), worst = *std::max_element(ratios[i].begin(), ratios[i].end());
        const Times t = bestOf(k[i], 20);
        std::printf("%-30s %9.1f %9.1f %-8s %7.2fx %7.2fx", k[i].name.c_str(), t.ours * 1e6, t.ref * 1e6, t.refName,
                    mid, worst);
        if (k[i].floor)
            std::printf(" %9.1f %8.2fx", t.floor * 1e6, median(toFloor[i]));
        bool floorMet = false;
        if (mid <= 0.8) {
            ++below;
        } else if (k[i].floor && median(toFloor[i]) <= 1.05 && median(refToFloor[i]) >= 1.0) {
            atFloor += (atFloor.empty() ? "" : ", ") + k[i].name;
            floorMet = true;
            std::printf("  at floor");
        }
        std::printf("\n");
        qvbench::ResultLine("kernel")
            .add("name", k[i].name)
            .add("ours_us", t.ours * 1e6)
            .add("ref_us", t.ref * 1e6)
            .add("median", mid)
            .add("at_floor", floorMet ? 1 : 0)
            .print();
    }
    const int floors = static_cast<int>(std::count(atFloor.begin(), atFloor.end(), ',')) + (atFloor.empty() ? 0 : 1);
    std::printf(
        "%d of %zu kernels meet the goal (median of %d repeats): %d at or below 0.8x the faster reference, "
        "%d at their dependency-chain floor%s%s%s\n",
        below + floors, k.size(), repeats, below, floors, atFloor.empty() ? "" : " (", atFloor.c_str(),
        atFloor.empty() ? "" : ")");
    qvbench::ResultLine("kernels").add("meet", below + floors).add("of", static_cast<int>(k.size())).print();
    TA_Shutdown();
    return 0;
}
