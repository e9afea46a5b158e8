#pragma once
// Whether one stock meets one condition on the search date: the rows in order, each judged by its
// criterion routine (values, changes, runs and turns, candle patterns, two lines, ranges), the
// fuzzy groups, and the shared evaluation bar, margin lookups and bound tests.

#include "screening/engine/ConditionFile.h"
#include "screening/engine/QVSCalc.h"
#include "screening/engine/StockSeries.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace qv::scr {

inline constexpr int kNoHit = 2147483647;

// Indicator values of one stock, kept for the rows of one judgement: a kernel's value at a bar is
// computed once per distinct kernel input. Reset for every stock.
class TKernelCache {
public:
    // The series of one row's kernel: the values asked so far, or every bar where a whole-series
    // kernel filled them at once.
    struct Entry {
        std::array<uint16_t, 12> key{};
        std::array<double, kMaxBars + 2> v{};
        std::array<uint8_t, kMaxBars + 2> known{};

        // ComputeIndicator (i, row, series) for i in 1 .. kMaxBars + 1, row being the entry's.
        double at(int i, const TConditionRow& row, const TStockSeries& s)
        {
            if (!known[size_t(i)]) {
                v[size_t(i)] = ComputeIndicator(i, row, s);
                known[size_t(i)] = 1;
            }
            return v[size_t(i)];
        }
    };

    void reset() { used_ = 0; }
    // The value of ComputeIndicator (i, row, series), from the cache when it was asked before.
    double value(int i, const TConditionRow& row, const TStockSeries& s);
    // The entry of the row, made on the first ask for the stock; nullptr where the row's values are
    // not kept (financial ids, a full cache). A caller reading many bars of one row resolves it once.
    Entry* entry(const TConditionRow& row, const TStockSeries& s);
    // Whether value () keeps the value of bar i of the row.
    static bool kept(int i, const TConditionRow& row) { return i >= 1 && i <= kMaxBars + 1 && row.IndicatorId <= 200; }

private:
    std::array<Entry, 24> entries_{};
    int used_ = 0;
};

struct TJudgeOptions {
    bool FuzzyMode = false;
    const std::atomic<bool>* SearchCancelled = nullptr;
    // One byte per condition column: 1 when the row showed the newest price, else 255.
    std::array<uint8_t, kConditionRows>* Highlight = nullptr;
    // Optional: the kernel values of the stock are computed once per input.
    TKernelCache* Cache = nullptr;
};

// 0 when the stock is a hit, kNoHit when not or when the search was cancelled. values[k] gets the
// value of row k + 1; rows not evaluated keep what the caller set.
int JudgeStock(int d, const TConditionRecord& condition, const TStockSeries& series,
               std::array<double, kConditionRows>& values, const TStockIndexRecord& index, int code, int marketSlot,
               const TJudgeOptions& options);

// Shared routines, for the row given.
int ShiftToEvalBar(const TConditionRow& row, int d);
int FindMarginRecord(const TStockSeries& s, int bar, int barKind);
int FindMarginBar(const TStockSeries& s, int p, int barKind);
TBoundRange GetBoundRange(const TConditionRow& row);

} // namespace qv::scr
