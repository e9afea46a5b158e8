#pragma once
// The screening indicator table: one row per indicator id (technical 1-47 and 121, financial
// 201-239) with what the engine knows of an id: the mode list the condition editor offers, the
// bar-count codes of its criterion entries, the first mode a cross entry sets, whether a change
// between two of its values is a ratio, its kernel (and whole-series kernel), where the date of a
// financial value comes from, and how the cross and gap criteria form its two lines. The rows sit
// beside the kernels they name (QVSCalc.cpp); nothing else lists facts per id.
#include "screening/engine/ConditionFile.h"
#include "screening/engine/StockSeries.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace qv::scr {

using TSeriesValues = std::array<double, kMaxBars + 2>;

// Bar-count codes: words 6-11 of a criterion entry (count 0: none).
struct TBarCodes {
    std::array<uint16_t, 6> codes{};
    uint8_t count = 0;

    constexpr TBarCodes() = default;
    constexpr TBarCodes(std::initializer_list<uint16_t> list)
    {
        for (uint16_t c : list)
            codes[count++] = c;
    }
    constexpr bool empty() const { return count == 0; }
    constexpr TBarCodes twice() const
    {
        TBarCodes b = *this;
        for (uint8_t k = 0; k < count && b.count < 6; ++k)
            b.codes[b.count++] = codes[k];
        return b;
    }
};

// Where the date of a financial value comes from.
enum class TValueDate : uint8_t {
    None,
    Settlement,      // the settlement entry the value was read from
    FinancialPeriod, // the settlement of the financial period that applies on the bar
    Item,            // the financial item dateItem
};

// Line A of the two-line criteria (cross 6-7, gap 8-9).
enum class TLineA : uint8_t {
    ShorterBars,  // the id with the shorter of bar counts 1 and 2
    OrderedModes, // as ShorterBars, with the mode of that bar count
    SharedMode,   // as ShorterBars, both modes the first
    Own,          // the row as it is
    Bollinger,    // a band (Mode1) or a price (Mode1 8-11; on a cross Mode1 1-3, else close)
    OwnOnCross,   // Own on a cross, else ShorterBars
};

// Line B of the two-line criteria.
enum class TLineB : uint8_t {
    LongerBars,     // the id with the longer of bar counts 1 and 2
    OrderedModes,   // as LongerBars, with the mode of that bar count
    SharedMode,     // as LongerBars, with the second mode
    Stochastic,     // %K, %D or %SD by Mode1 (2 %D, 3 %SD), from bar count lineFrom
    Bollinger,      // the second band (Mode2) or a price (Mode2 8-11)
    Ichimoku,       // the line Mode1 picks (1-5) or a price (6-9), from bar count lineFrom
    DmiPartner,     // on a cross the partner Mode1 picks (the id itself from bar count 2), else LongerBars
    ShiftedOwn,     // the id itself from bar count lineFrom
    MacdPair,       // Mode1 1: the id from bar count lineFrom; 2: MACD average
    RegressionPair, // Mode1 1: the vector (36), else its average (28), from bar count lineFrom
    SlowPair,       // Mode1 2: slow %D, else slow %K, from bar count lineFrom
    OrRatioPair,    // Mode1 1 or 2: O or R ratio from bar count lineFrom (empty counts keep A's)
};

using TKernel = double (*)(int i, const TConditionRow& row, const TStockSeries& s);
using TSeriesKernel = void (*)(const TConditionRow& row, const TStockSeries& s, TSeriesValues& out);

struct TScreenIndicator {
    int id = 0;
    uint8_t modeSet = 0;    // the condition editor's mode list (0: none)
    TBarCodes bars{};       // bar-count codes of the criterion entries
    TBarCodes crossBars{};  // of the cross criteria 6-7 (empty: bars twice)
    TBarCodes gapBars{};    // of the gap criteria 8-9 (empty: as the cross criteria)
    TBarCodes changeBars{}; // of the change criteria 2-3 (empty: bars)
    uint8_t crossMode = 0;  // the first mode of a cross or gap entry, where no other rule sets it
    bool ratio = false;     // a change between two values is a ratio: a zero denominator overflows
    bool sideData = false;  // reads the settlement and financial records
    TKernel kernel = nullptr;
    TSeriesKernel seriesKernel = nullptr; // every bar at once (nullptr: bar by bar)
    bool seriesOpenEnd = false;           // the whole series leaves the bar past the last unset
    TValueDate dateFrom = TValueDate::None;
    uint8_t dateItem = 0;
    TLineA lineA = TLineA::ShorterBars;
    TLineB lineB = TLineB::LongerBars;
    uint8_t lineFrom = 1;
    bool swapsLines = false;           // the lines change places while bar count lineFrom is below bar count 1
    std::array<uint8_t, 4> partners{}; // DmiPartner: the ids of Mode1 1-4 (0: none)

    // The codes of a criterion entry.
    constexpr TBarCodes barsOf(int criterion) const
    {
        const TBarCodes cross = crossBars.empty() ? bars.twice() : crossBars;
        if (criterion == 6 || criterion == 7)
            return cross;
        if (criterion == 8 || criterion == 9)
            return gapBars.empty() ? cross : gapBars;
        if (criterion == 2 || criterion == 3)
            return changeBars.empty() ? bars : changeBars;
        return bars;
    }
};

// The row of an id; nullptr for ids outside the table.
const TScreenIndicator* FindScreenIndicator(int id);

} // namespace qv::scr
