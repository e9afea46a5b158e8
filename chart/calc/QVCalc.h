#pragma once
// Indicator series arithmetic over the chart's bar array: free functions, no state, no GUI.
// The chart drawers, the simulation and the screening engine share these routines.
//
// Conventions:
// - Bars are numbered from 1 = the newest bar towards older bars (CalcBars::operator[]).
// - A series is an array of doubles indexed like the bars: element k (out[k]) belongs to
//   bar k; out[0] is unused. makeSeries() gives one of MaxChartBars + 1 empty values.
// - EmptyValue (2147483647.0) marks an element without a value.
// - Every routine checks its period and count against the bars it is given and writes
//   nothing (returns 0) when they do not fit, so user-entered periods are safe to pass.
// - Prices of older bars are split-adjusted where a routine says so: a bar t whose
//   SplitFactor s is not 100000 (and above 0) divides the prices of all older bars by
//   s / 100000.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace qv {

inline constexpr int MaxChartBars = 28800;
inline constexpr double EmptyValue = 2147483647.0;
inline constexpr int32_t NoSplit = 100000;

// nearbyint() in the default rounding mode (half to even) without the library call, which
// baseline x86-64 has no instruction for: below 2^52, adding and taking away 2^52 leaves the
// nearest integer of the magnitude, which takes the sign back (so -0.4 gives -0.0); larger
// doubles, infinities and NaN come back as they are.
inline double NearestEven(double v)
{
    constexpr double big = 0x1p52;
    const double a = std::fabs(v);
    return a < big ? std::copysign((a + big) - big, v) : v;
}

// Layout of the chart engine's bar: nine 32-bit words.
struct TCalcBar {
    int32_t Key = 0;
    int32_t Open = 0;
    int32_t High = 0;
    int32_t Low = 0;
    int32_t Close = 0;
    int32_t Volume = 0;
    int32_t SplitFactor = NoSplit;
    int32_t RefPrice = 0;
    int32_t CumVolume = 0;
};
static_assert(sizeof(TCalcBar) == 36);

struct CalcColumns;

// A read-only view of count bars; bar 1 (the newest) is at first. Bars are read by value
// from the bytes, so any layout-compatible bar type (such as the engine's TChartBar) can be
// viewed without aliasing it as another type. columns, when set, are the same bars as
// contiguous columns (made once per data arrival); routines then read those instead.
struct CalcBars {
    const void* first = nullptr;
    int count = 0;
    const CalcColumns* columns = nullptr;
    TCalcBar operator[](int k) const
    {
        TCalcBar b;
        std::memcpy(&b, at(k), sizeof(TCalcBar));
        return b;
    }
    // Single words of bar k, without copying the whole bar.
    int32_t Key(int k) const { return word(k, 0); }
    int32_t Open(int k) const { return word(k, 1); }
    int32_t High(int k) const { return word(k, 2); }
    int32_t Low(int k) const { return word(k, 3); }
    int32_t Close(int k) const { return word(k, 4); }
    int32_t Volume(int k) const { return word(k, 5); }
    int32_t SplitFactor(int k) const { return word(k, 6); }

private:
    const unsigned char* at(int k) const
    {
        return static_cast<const unsigned char*>(first) + static_cast<size_t>(k - 1) * sizeof(TCalcBar);
    }
    int32_t word(int k, int index) const
    {
        int32_t v;
        std::memcpy(&v, at(k) + index * sizeof(int32_t), sizeof v);
        return v;
    }
};

template <class Bar>
CalcBars calcBars(const Bar* bar1, int count)
{
    static_assert(
        sizeof(Bar) == sizeof(TCalcBar) && std::is_standard_layout_v<Bar> && std::is_trivially_copyable_v<Bar>,
        "bar type must be nine 32-bit words");
    return CalcBars{bar1, count};
}
inline CalcBars calcBars(std::span<const TCalcBar> bars)
{
    return CalcBars{bars.data(), static_cast<int>(bars.size())};
}

// The bars as contiguous columns; element k belongs to bar k, element 0 is unused. The raw
// words as doubles (exact), and high, low and close on the basis of bar 1 (older bars
// multiplied by 100000 / s of every newer split, exactly as the routines adjust them).
struct CalcColumns {
    int count = 0;
    std::vector<double> open, high, low, close, volume;
    std::vector<double> adjHigh, adjLow, adjClose;
    std::vector<int32_t> splitFactor;
    std::vector<int> splits; // bars whose split factor counts, newest first
    double maxAbsClose = 0;  // largest |close|: tells when sums of closes stay exact
    double maxAbsVolume = 0; // largest |volume|: with maxAbsClose, when sums of their products do

    void build(const CalcBars& bars);
    // No split on bars 1..last - 1 (a split moves only the bars older than its own).
    bool noSplitBefore(int last) const { return splits.empty() || splits.front() >= last; }
};
// The columns of bars: its own when they cover it, else made into a per-thread buffer.
const CalcColumns& columnsOf(const CalcBars& bars);

using Series = std::vector<double>;
inline Series makeSeries() { return Series(MaxChartBars + 1, EmptyValue); }

// Largest and smallest element written; starts at (-2147483647, +2147483647).
struct MinMax {
    double max = -2147483647.0;
    double min = 2147483647.0;
    void add(double v)
    {
        if (v > max)
            max = v;
        if (v < min)
            min = v;
    }
};

// Price kinds: 1 open, 2 high, 3 low, 5 mid = (high + low) / 2, any other value close.
double PriceOfKind(const TCalcBar& bar, int kind);
double PriceOfKind(const CalcBars& bars, int k, int kind);

// Moving average of a price kind, each window adjusted to its newest bar. Elements 1..count.
int PriceAverage(const CalcBars& bars, int n, int kind, int count, bool clear, std::span<double> out);
// Moving average of volumes (64-bit sum, no adjustment).
int VolumeAverage(const CalcBars& bars, int n, int count, bool clear, std::span<double> out);
// (volume - average) x 100 / average in percent; 0 where the average is 0.
int VolumeDeviation(const CalcBars& bars, int n, int count, bool clear, std::span<double> out, MinMax* range = nullptr);
// Rank correlation index (Spearman, percent) of the adjusted closes; ties (closes within 1e-9
// of their neighbour in price order) share their mean rank. n = 1 gives 50.
int RciSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out);
// Stochastic %K (mode 0) or its (K + 2 x previous) / 3 smoothing (mode 1). Always clears.
int StochasticK(const CalcBars& bars, int n, int count, std::span<double> out, int mode);
// Stochastic %D as the ratio of the sums over m windows. Always clears.
int StochasticD(const CalcBars& bars, int n, int m, int count, std::span<double> out);
// (highest high + lowest low) / 2 of raw prices; bars with a high of 0 or less do not count.
// Does not clear; a window without a counted bar gets EmptyValue.
int MidpointSeries(const CalcBars& bars, int n, int count, std::span<double> out);
// Exponential average of closes over the count available bars, seeded with the mean of the
// n oldest. Elements 1..count are zero-filled; returns the valid count (0 when n is out of range).
int EmaSeries(const CalcBars& bars, int n, int count, std::span<double> out);
// Volume ratio in percent: (unchanged + 2 up) x 100 / (unchanged + 2 down); 100 without denominator.
int VolumeRatioSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out,
                      MinMax* range = nullptr);
// RSI of closes from simple 64-bit sums of up and down moves; 50 when there is no move.
int RsiSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out);
// RSI of volumes from double sums.
int VolumeRsiSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out);
// Volume-weighted average close (adjusted products, unadjusted volumes); the bar's close when
// the window has no volume.
int VwmaSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out);
// close[k] x 100 / close[k+n-1], adjusted; EmptyValue where the older close is 0.
int RocSeries(const CalcBars& bars, int n, int count, bool clear, std::span<double> out, MinMax* range = nullptr);

// Fibonacci retracement (8) and expansion (9) levels over bars first..last (first the newer).
inline constexpr int FibonacciLevelCount = 17;
int FibonacciLevels(const CalcBars& bars, int highKind, int lowKind, int first, int last, bool clear,
                    std::array<double, FibonacciLevelCount>& levels);

// ---- Arithmetic of the drawers of technical codes 3-19 -------------------------------------

// Population standard deviation of the closes (adjusted to bar 1) over m bars; elements 1..count.
int BollingerSigma(const CalcBars& bars, int m, int count, std::span<double> out);
// Slow %D: mean of s consecutive sum-ratio %D values. cap limits the shown count (the tick
// count outside tick mode). Returns the shown count.
int SlowStochasticD(const CalcBars& bars, int n, int s, int m, int cap, std::span<double> out);
// Psychological line: up-bars (close above the predecessor's) x 100 / n. Elements 1..count.
int PsychologicalSeries(const CalcBars& bars, int n, int count, std::span<double> out);
// Mean of src[j..j+m-1] for j = 1..count.
int SeriesAverage(std::span<const double> src, int m, int count, std::span<double> out);

// MACD = EMA(p1) - EMA(p2) (p1 <= p2 after ordering) over elements 1..count, and its signal,
// a simple average over p3, over 1..signalCount.
struct MacdCounts {
    int count = 0;
    int signalCount = 0;
};
MacdCounts MacdSeries(const CalcBars& bars, int p1, int p2, int p3, std::span<double> macd, std::span<double> signal);

// Slope of the rolling linear regression of the closes (adjusted to bar 1) on time over n bars.
int VectorSlopeSeries(const CalcBars& bars, int n, int count, std::span<double> out);

// Directional movement (+DI, -DI, ADX, ADXR) by the modified (Wilder) or plain method.
struct DmiSeries {
    Series plusDi = makeSeries();
    Series minusDi = makeSeries();
    Series adx = makeSeries();
    Series adxr = makeSeries();
    int diCount = 0;   // S: +DI and -DI valid over 1..diCount
    int adxCount = 0;  // M
    int adxrCount = 0; // N (only when r > 1)
};
// cap: the tick count outside tick mode, or a large value. Returns false when nothing is drawn.
bool DirectionalMovement(const CalcBars& bars, int f, int a, int r, bool modified, int cap, DmiSeries& out);
// Value range of the directional-movement pane: -5 up to the largest drawn value widened by
// 5 % of (max + 5) when any drawn value exceeds 50, else up to 55.
MinMax DmiPaneRange(const DmiSeries& d, bool drawAdx, bool drawAdxr);

// Parabolic stop and reverse without a cap on the acceleration factor.
struct SarSeries {
    Series sar = makeSeries();
    std::vector<uint8_t> rising = std::vector<uint8_t>(MaxChartBars + 1, 0);
    int count = 0;     // SAR valid over 1..count (BarCount - 3)
    double lastAf = 0; // acceleration factor after bar 1
    double lastEp = 0; // extreme point after bar 1
};
bool ParabolicSar(const CalcBars& bars, int afStart, int afStep, SarSeries& out);

// Volume by price: band width for a price span, and 101 band totals of the closes of bars 1..n.
int VolumeBandWidth(double span);
struct VolumeBands {
    std::array<int64_t, 101> total{};
    int64_t base = 0;
    int highest = -1;
    int64_t largest = 0;
    bool inRange = true; // false: a close fell outside the 101 bands
};
VolumeBands VolumeByPrice(const CalcBars& bars, int n, int bandWidth);

} // namespace qv
