#pragma once
// The value of one indicator of one stock at one bar, as the stock judgement asks for it row by
// row: every kernel behind indicator ids 1-47, 121 and 201-239, reached through the indicator rows
// (ScreenIndicators.h).
//
// Bar 1 is the newest bar of the series; prices stay the stored integers (units of 10^-d yen)
// until a value leaves a kernel. 999999999999 marks a value that cannot be computed and
// 999999999998 an overflow (a zero divisor or a value beyond the range).

#include "screening/engine/ConditionFile.h"
#include "screening/engine/StockSeries.h"

#include <array>

namespace qv::scr {

// Per-thread state the criterion routines read right after a kernel call: the table left by the
// closing-line trend and the parabolic (element k = bar k) and the zero-denominator flag of the
// financial ratios.
struct TCalcState {
    std::array<double, kMaxBars + 2> WorkTable{};
    uint8_t ZeroDenominatorFlag = 0;
};
TCalcState& CalcState();

// The series is read in place, never changed.
double ComputeIndicator(int i, const TConditionRow& row, const TStockSeries& s);

// The values at every bar i = 1 .. 501 at once (out[i]), for the kernels whose whole series costs
// about as much as one value; false (out untouched) for the others. Each value equals
// ComputeIndicator at that bar.
bool ComputeIndicatorSeries(const TConditionRow& row, const TStockSeries& s, std::array<double, kMaxBars + 2>& out);

// Kernels the criterion routines call directly.
double BarPriceValue(const TStockSeries& s, int i, int field, bool adjusted); // 1 open 2 high 3 low 4 close
double VolumeAverage(const TStockSeries& s, int i, int n);
double MovingAverage(const TStockSeries& s, int i, int n, int field);
double BollingerBand(const TStockSeries& s, int i, int p1, int p2, int band);
double MarginSellBalance(const TStockSeries& s, int i);
double MarginBuyBalance(const TStockSeries& s, int i);
// yyyy.mmdd of the item behind an id, or the not-computable mark.
double FinancialItemDate(const TStockSeries& s, int index, int offset, int id);
// The financial period that applies on bar index i of the series' bar kind.
int32_t FindFinancialPeriod(const TStockSeries& s, int i);
// Settlement entry k (1-based) of the current table, or nullptr when missing or beyond it.
const TSettlementEntry* CurrentSettlement(const TStockSeries& s, int k);

} // namespace qv::scr
