// Our indicator kernels against the TA-Lib and Tulip Indicators C kernels on the same
// 28,800-bar series with one split, in one run. Each repeat times every kernel (best of a few
// calls) and divides ours by the faster reference; the median and the largest ratio of the
// repeats are printed per kernel. Ours read the engine's bar columns, made once per data
// arrival (outside the timing, as the references get their arrays ready-made).
// Usage: qv_bench_kernels_vs_ref [repeats] [part of a kernel's name]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include "indicators.h"
#include "ta_libc.h"
}

#include "chart/calc/QVCalc.h"
#include "chart/calc/QVCalc2.h"

using namespace qv;

namespace {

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
};

struct Times {
    double ours = 1e30, ref = 1e30;
};

// The best of calls runs of each side, the sides taking turns call by call, so that a stretch
// of load from other programs or a change of clock falls on both rather than on one side's calls.
Times bestOf(const Kernel& k, int calls)
{
    double talib = 1e30, tulip = 1e30;
    Times t;
    for (int i = 0; i < calls; ++i) {
        t.ours = std::min(t.ours, once(k.ours));
        if (k.talib)
            talib = std::min(talib, once(k.talib));
        if (k.tulip)
            tulip = std::min(tulip, once(k.tulip));
    }
    t.ref = std::min(talib, tulip);
    return t;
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
    std::vector<double> r1(N), r2(N), r3(N);
    int beg = 0, nb = 0;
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

    std::vector<Kernel> k = {
        {"SMA 25", [&] { PriceAverage(b, 25, 4, N - 24, false, o1); },
         [&] { TA_SMA(0, N - 1, c, 25, &beg, &nb, r1.data()); }, [&] { ti(ti_sma, {c}, {25}, t1); }},
        {"EMA 12", [&] { EmaSeries(b, 12, N, o1); }, [&] { TA_EMA(0, N - 1, c, 12, &beg, &nb, r1.data()); },
         [&] { ti(ti_ema, {c}, {12}, t1); }},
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
        {"MACD 12 26 9", [&] { MacdSeries(b, 12, 26, 9, o1, o2); },
         [&] { TA_MACD(0, N - 1, c, 12, 26, 9, &beg, &nb, r1.data(), r2.data(), r3.data()); },
         [&] {
             ti(ti_macd, {c}, {12, 26, 9}, t1);
         }},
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
    };

    std::erase_if(k, [&](const Kernel& kernel) { return kernel.name.find(only) == std::string::npos; });
    // Every output column is written once before the timing, so that no side pays for its first touch.
    for (const Kernel& kernel : k)
        bestOf(kernel, 1);
    std::vector<std::vector<double>> ratios(k.size());
    for (int r = 0; r < repeats; ++r)
        for (size_t i = 0; i < k.size(); ++i) {
            const Times t = bestOf(k[i], 5);
            ratios[i].push_back(t.ours / t.ref);
        }
    std::printf("%-28s %10s %10s %10s %10s\n", "kernel (28,800 bars, 1 split)", "ours us", "faster ref", "median",
                "worst");
    int atOrBelow = 0;
    for (size_t i = 0; i < k.size(); ++i) {
        std::vector<double> s = ratios[i];
        std::sort(s.begin(), s.end());
        const double median = s[s.size() / 2], worst = s.back();
        const Times t = bestOf(k[i], 20);
        if (median <= 0.8)
            ++atOrBelow;
        std::printf("%-28s %10.1f %10.1f %9.2fx %9.2fx\n", k[i].name.c_str(), t.ours * 1e6, t.ref * 1e6, median, worst);
    }
    std::printf("%d of %zu kernels at or below 0.8x the faster reference (median of %d repeats)\n", atOrBelow, k.size(),
                repeats);
    TA_Shutdown();
    return 0;
}
