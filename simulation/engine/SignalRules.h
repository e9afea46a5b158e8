#pragma once
// The sixteen technicals of the optimiser: names, the series each one computes for a parameter p,
// the two state machines that stand in for a series (new price bars, % kagi), the parameter
// limits, and the entry and exit tests of both trade modes.
//
// Bars are numbered 1 (newest) to n (oldest valid bar); element i of a series belongs to bar i.

#include <array>
#include <cstdint>
#include <vector>

#include <QString>

#include "chart/calc/QVCalc.h"
#include "simulation/engine/RuleResult.h"

namespace qv::sim {

enum class TTradeMode : uint8_t { BuyFirst = 0, SellFirst = 1 };

inline constexpr int kSeriesSize = MaxChartBars + 1; // elements 0..28800
inline constexpr int kPrefilledBars = 5440;          // the reset writes the marker into these
inline constexpr int kDmiBars = 2000;

// Technical r (1-16): the 14-byte blank-padded name and the list-box text.
QString TechnicalName(int r);
QString TechnicalListText(int r);

// The stock's bars as the optimiser copies them out of its chart engine.
struct TSimBars {
    std::vector<TCalcBar> Bars = std::vector<TCalcBar>(kSeriesSize); // [1..28800]
    int n = 0;                                                       // oldest valid bar
    CalcColumns Columns;

    // After the bars are filled: a split factor of 0 becomes 100000 for the newest 5440 bars,
    // n is found (key and open other than 2147483647, searched down from count) and the
    // contiguous columns are built.
    void finish(int count);
    CalcBars view() const
    {
        CalcBars v = calcBars(&Bars[1], n);
        v.columns = &Columns;
        return v;
    }
    // A view of the newest `count` bars (at most n) sharing the columns.
    CalcBars view(int count) const
    {
        CalcBars v = calcBars(&Bars[1], std::min(count, n));
        v.columns = &Columns;
        return v;
    }
    double C(int i) const { return Bars[static_cast<size_t>(i)].Close; }
    double O(int i) const { return Bars[static_cast<size_t>(i)].Open; }
    double H(int i) const { return Bars[static_cast<size_t>(i)].High; }
    double L(int i) const { return Bars[static_cast<size_t>(i)].Low; }
    bool valid(int i) const
    {
        const TCalcBar& b = Bars[static_cast<size_t>(i)];
        return b.Key != 2147483647 && b.Close != 2147483647;
    }
};

// New price bars (technical 11): up to p + 1 line prices.
struct TNewPriceState {
    int Direction = 0;
    int Count = 0; // index of the newest line
    int P = 0;
    std::array<double, 22> Lines{};
    void start(int p, double firstClose);
    // One bar's close: +1 a turn up, -1 a turn down, 0 neither.
    int step(double x);
    void PushNewPriceLine(double x);
    void DropOldestLine();
    void ReverseNewPriceLines();
};

// % kagi (technical 15).
struct TKagiState {
    bool Valid = false; // a start direction was found
    int Direction = 1;
    double R = 0, P1 = 0, P2 = 0;
    bool UpFlag = false, DownFlag = false;
    double Up = 1, Down = 1;
    // Only when p <= 30 and n > 1; false when the closes never move p percent from C(n).
    bool start(const TSimBars& bars, int p);
    // One bar's close: +1 a yang turn, -1 a yin turn, 0 neither.
    int step(double x);
};

// Work series of the optimiser.
struct TSignalSeries {
    std::vector<double> S = std::vector<double>(kSeriesSize, 0);
    std::vector<double> S2 = std::vector<double>(kSeriesSize, 0);
    std::vector<double> S3 = std::vector<double>(kSeriesSize, 0);
    std::vector<double> BandUp = std::vector<double>(kSeriesSize, 0);   // centre + 2 sigma
    std::vector<double> BandDown = std::vector<double>(kSeriesSize, 0); // centre - 2 sigma
    std::vector<double> PlusDi = std::vector<double>(kSeriesSize, 0);
    std::vector<double> MinusDi = std::vector<double>(kSeriesSize, 0);
    std::vector<double> Adx = std::vector<double>(kSeriesSize, 0);
    std::vector<double> Sar = std::vector<double>(kSeriesSize, 0);
    std::vector<double> Extreme = std::vector<double>(kSeriesSize, 0);
    std::vector<uint8_t> Trend = std::vector<uint8_t>(kSeriesSize, 0);
    std::vector<uint8_t> Turn = std::vector<uint8_t>(kSeriesSize, 0);
    TNewPriceState NewPrice;
    TKagiState Kagi;
    TSignalSeries();

    // The reset before every (technical, p): S and S2 get 999999999999 on bars 1..5440 and 0
    // beyond, over bars 1..upto (the bars a backtest reads).
    void reset(int upto);
    // The same for a backtest of technical r, on the series it reads: the others are never read
    // before the next reset.
    void resetFor(int r, int upto);
    // The DI series' start of a run: 999999999999 over 2000 entries.
    void resetDi();
};

// Parameter limits (t = n - p + 1); technical 15's start direction is checked by its state.
bool ParameterHolds(int r, int p, int n);

// Series or start state of technical r for p; N is the diagnosis window. Reads only what a
// backtest of N bars reads. False when technical 15 finds no start direction.
bool PrepareTechnical(TSignalSeries& s, const TSimBars& bars, int r, int p, int N);

// Entry test of the trade mode at bar i (the guard included); technicals 11 and 15 step their
// state. N and p serve technical 7's window rule.
bool EntrySignal(TSignalSeries& s, const TSimBars& bars, int r, TTradeMode mode, int p, int N, int i);
// Exit test of the trade mode at bar e; technicals 11 and 15 step their state.
bool ExitSignal(TSignalSeries& s, const TSimBars& bars, int r, TTradeMode mode, int p, int e);

// ---- the optimiser's own series routines ----
// Simple moving average of a price kind (1 open, 2 high, 3 low, 4 close, 5 mid) over `count`
// bars; with reset all elements of the bars first get 2147483647. Each window is made
// comparable across splits on the basis of its newest bar.
void CalcMovingAverageSeries(int period, int priceKind, int count, std::vector<double>& out, const TSimBars& bars,
                             bool reset);
// Centre into s.S and the +-2 sigma bands into BandUp/BandDown for bars 1..count (count <= n - p + 1).
// Returns the bars written (0 when none).
int CalcBollingerBands(TSignalSeries& s, const TSimBars& bars, int p, int count);
// Plain-sum +DI and -DI over p bars (two truncated decimals) for the newest min(n - p, 2000) bars.
void CalcDmiSeries(TSignalSeries& s, const TSimBars& bars, int p);
// H band into S, L band into S2, middle into S3 over the p bars before each bar, bars 1..count.
void CalcHighLowBand(TSignalSeries& s, const TSimBars& bars, int p, int count);
// Psychological line over p bars for bars 1..min(N, 2000) - p + 1.
void CalcPsychological(TSignalSeries& s, const TSimBars& bars, int p, int N);
// Parabolic SAR, start 0.02, the given step; over the newest min(n, 2000) bars.
void CalcParabolicSar(TSignalSeries& s, const TSimBars& bars, double step);

} // namespace qv::sim
