#pragma once
// Series arithmetic of the drawers of technical codes 20-55: free functions over CalcBars,
// same conventions as QVCalc.h (bar 1 = newest, series element k belongs to bar k, EmptyValue
// marks a missing element, counts that do not fit the bars give 0 and write nothing).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/calc/QVCalc.h"

namespace qv {

// ---- point and figure ------------------------------------------------------------------------
// Box size in tenths (prices enter as close x 10): p1 x 100, or chosen by the newest close.
int64_t PointFigureBox(int p1, bool automatic, int32_t newestClose);
// Move of one price S against the next X bottom A and O top B: 0 none, 1 X, 2 O.
int PointFigureMove(int state, int64_t s, int64_t a, int64_t b, int64_t box);
struct PfMark {
    int column = 0;      // 1 = first column
    int kind = 0;        // 1 X, 2 O
    int64_t level = 0;   // tenths
    bool breaks = false; // X above the previous X top / O below the previous O bottom
};
// Marks of the columns built from the closes of bars count..1 (oldest first).
std::vector<PfMark> PointFigureMarks(const CalcBars& bars, int count, int64_t box);

// ---- kagi ------------------------------------------------------------------------------------
int32_t KagiReversalAmount(int32_t price);
struct KagiStep {
    int bar = 0;          // bar index the step belongs to
    bool turn = false;    // horizontal turn (true) or vertical extension (false)
    int32_t from = 0;     // price where the vertical part starts
    int32_t to = 0;       // price where it ends (turn: both the extreme being left)
    int32_t colourAt = 0; // extension crossing the extreme two back: price where the colour changes
    bool crosses = false;
    bool yang = true; // colour after the step
};
struct KagiWalk {
    bool started = false;
    bool firstUp = true;
    int32_t start = 0;
    std::vector<KagiStep> steps;
};
// Walk over bars g..1 from the rounded close of bar g.
KagiWalk KagiLines(const CalcBars& bars, int g);

// ---- N-line break ----------------------------------------------------------------------------
struct LineBox {
    int bar = 0; // bar after which the box was closed (0: the final box)
    bool rising = true;
    int32_t from = 0; // A[n-1]
    int32_t to = 0;   // A[n]
};
// Boxes of an N-line break over the closes of bars count..newest (oldest first).
std::vector<LineBox> LineBreakBoxes(const CalcBars& bars, int count, int lines, int newest = 1);

// ---- Fibonacci -------------------------------------------------------------------------------
// Levels 1..17 chosen by the two digits of p1 (element 0 unused).
std::array<bool, FibonacciLevelCount + 1> FibonacciSelection(int p1);
inline constexpr double FibonacciRatio[FibonacciLevelCount + 1] = {
    0, 1.382, 1.0, 0.764, 0.618, 0.5, 0.382, 0.236, 0.0, 0.236, 0.382, 0.5, 0.618, 1.0, 1.382, 1.618, 2.0, 2.618};

// ---- averages over the price -----------------------------------------------------------------
// Factor of a scaled average: (p + t) / t, t = base, or for p < 0 (round(|p| / base) + 1) x base.
double AverageScale(int p, int base);

// ---- margin balances -------------------------------------------------------------------------
struct MarginRecord {
    int32_t key = 0;
    uint32_t sell = 0, buy = 0;
};
inline constexpr uint32_t MissingBalance = 0xFFFFFFFFu;
// Fills missing balances of records d..1 (older records serve as the source) and returns the
// largest balance among them; count is lowered when the oldest record holds two zeros.
double FillMarginRecords(std::vector<MarginRecord>& rec, int& count, int d);
// The oldest record not older than bar g (count when none is).
int OldestMarginRecord(const std::vector<MarginRecord>& rec, int count, int32_t barKeyG);
struct MarginPoint {
    int bar = 0;
    int record = 0;
};
// Where records (1 = newest) are drawn over bars g..1 in day (2), week (3) or month (4) mode.
std::vector<MarginPoint> MarginBalancePoints(const CalcBars& bars, int g, int chartMode,
                                             const std::vector<MarginRecord>& rec, int count);

// ---- oscillators in own panes ----------------------------------------------------------------
// O and R ratios of the close in its n-bar range, each smoothed over m bars; elements 1..count.
int RatioLines(const CalcBars& bars, int n, int m, int count, std::span<double> u, std::span<double> d,
               MinMax* range = nullptr);
int PricePsychology(const CalcBars& bars, int n, int count, std::span<double> out);
int ShinoharaAB(const CalcBars& bars, int n, int count, std::span<double> a, std::span<double> b);
int ShinoharaC(const CalcBars& bars, int n, int count, std::span<double> out);
int WakoVolumeRatio(const CalcBars& bars, int n, int count, std::span<double> out);
// Slow stochastic D from the smoothed K over 1..kCount: the oldest three K values seed D.
int SlowStochasticDFromK(std::span<const double> k, int kCount, std::span<double> out);

// ---- common-scale family ---------------------------------------------------------------------
// On-balance volume over w bars (0: cumulative) for bars 1..c.
int WindowedObv(const CalcBars& bars, int w, int c, std::span<double> out, MinMax* range = nullptr);
// Momentum of the n-bar average over m bars for 1..count (count + m - 1 averages needed).
int MomentumOfAverage(const CalcBars& bars, int n, int m, int count, std::span<double> out, MinMax* range = nullptr);
// (S - L) x 100 / L of the unadjusted closes, then an e-bar average when e > 1.
int TwoLineDeviation(const CalcBars& bars, int shortN, int longN, int e, int count, std::span<double> out,
                     MinMax* range = nullptr);
int CoppockCurve(const CalcBars& bars, int n, int count, std::span<double> out, MinMax* range = nullptr);

// ---- bands and levels over the price ---------------------------------------------------------
struct Regression {
    double slope = 0, intercept = 0, r = 1, sigma = 0;
    double at(int k) const { return k * slope + intercept; }
};
bool LinearRegression(const CalcBars& bars, int n, Regression& out);
struct PivotSeries {
    std::array<Series, 8> s{makeSeries(), makeSeries(), makeSeries(), makeSeries(), makeSeries(),
                            makeSeries(), makeSeries(), makeSeries()}; // 1 P, 2 S1, 3 B1, 4 S2, 5 B2, 6 HBOP, 7 LBOP
};
int Pivots(const CalcBars& bars, int d, PivotSeries& out);
// Highest high and lowest low of the n bars before each bar (the bar itself excluded), their mid.
int HighLowBand(const CalcBars& bars, int n, int c, std::span<double> upper, std::span<double> lower,
                std::span<double> middle);

// ---- candles ---------------------------------------------------------------------------------
struct CandleSeries {
    Series open = makeSeries(), high = makeSeries(), low = makeSeries(), close = makeSeries();
};
int HeikinAshi(const CalcBars& bars, int m, CandleSeries& out);
int AverageCandles(const CalcBars& bars, int n, int count, CandleSeries& out);

// ---- reverse watch ---------------------------------------------------------------------------
int ReverseWatch(const CalcBars& bars, int n, int m, std::span<double> price, std::span<double> volume);
// Spacing of the volume lines of the reverse-watch plot for its largest volume.
int64_t ReverseWatchVolumeStep(double maxVolume);

} // namespace qv
