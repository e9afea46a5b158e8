#pragma once
// The screening indicator table: one row per indicator id (technical 1-47 and 121, financial
// 201-239) with what the engine knows of an id: the mode list the condition editor offers, the
// bar-count codes of its criterion entries, the first mode a cross entry sets, whether a change
// between two of its values is a ratio, its kernel (and whole-series kernel), where the date of a
// financial value comes from, how the cross and gap criteria form its two lines, and what the
// run, range and ratio criteria read of it. The rows sit beside the kernels they name
// (QVSCalc.cpp); nothing else lists facts per id.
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
    LongerBars,   // the id with the longer of bar counts 1 and 2
    OrderedModes, // as LongerBars, with the mode of that bar count
    SharedMode,   // as LongerBars, with the second mode
    ModeLine,     // the line Mode1 picks (modeLines, else otherLine; none: no line)
    Bollinger,    // the second band (Mode2) or a price (Mode2 8-11)
    LineOrPrice,  // Mode1 6-9 a price of the bar, else ModeLine
    DmiPartner,   // ModeLine on a cross, else LongerBars
    ShiftedOwn,   // the id itself from bar count lineFrom
    FilledLine,   // ModeLine; bar counts 1 and 2 it leaves empty are line A's
};

// A line another id draws for the two-line criteria: that id with the row's bar counts from
// bar count `from` on (0: the row's lineFrom).
struct TModeLine {
    uint8_t id = 0; // 0: no line
    uint8_t from = 0;

    constexpr TModeLine() = default;
    constexpr TModeLine(int lineId, int firstBar = 0) : id(uint8_t(lineId)), from(uint8_t(firstBar)) {}
};

// Which value of the series a criterion judges.
enum class TValueAt : uint8_t {
    Bar,          // the evaluation bar's
    MarginRecord, // the margin record's of the search date
    Settlement,   // the settlement entry's of the financial period that applies
    Latest,       // the newest, whatever the date
};

// Turns the kernel marks itself.
enum class TTurnMark : uint8_t {
    None,   // a turn is found in the values
    Signed, // 1 on a turn up, -1 on a turn down
    One,    // 1 on the turn the criterion asks for
};

// How typed bar counts of an id are read.
enum class TBarInput : uint8_t {
    Whole,       // whole bars, 0 refused
    Thousandths, // a step below 1 with three decimals, kept as thousandths
    Cumulative,  // whole bars, 0 counts every bar; only the first two are read
};

// The stored field a value is, for the criteria that read the records themselves.
enum class TStoredField : uint8_t {
    None,
    Price,  // the bar's price field priceMode
    Volume, // the bar's volume
    Sell,   // the margin record's sell balance
    Buy,    // the margin record's buy balance
};

using TKernel = double (*)(int i, const TConditionRow& row, const TStockSeries& s);
using TSeriesKernel = void (*)(const TConditionRow& row, const TStockSeries& s, TSeriesValues& out);

struct TScreenIndicator {
    int id = 0;
    uint8_t modeSet = 0;      // the condition editor's mode list (0: none)
    uint8_t crossModeSet = 0; // the first list on the cross and gap criteria 6-9 (0: modeSet)
    uint8_t mode2Set = 0;     // the names of the second list, two averages (0: as the first)
    bool mode2List = false;   // the editor offers the second mode list
    bool bands = false;       // the modes pick band lines and prices (the band's own sets)
    TBarCodes bars{};         // bar-count codes of the criterion entries
    TBarCodes crossBars{};    // of the cross criteria 6-7 (empty: bars twice)
    TBarCodes gapBars{};      // of the gap criteria 8-9 (empty: as the cross criteria)
    TBarCodes changeBars{};   // of the change criteria 2-3 (empty: bars)
    // Criteria (bit c, 1-9) whose bar-count codes follow the chosen modes, and the codes of the
    // cross and gap criteria by Mode1 1-4 (empty: the criterion's own).
    uint16_t modeBarCriteria = 0;
    std::array<TBarCodes, 4> modeCrossBars{};
    std::array<uint8_t, 2> modes{};      // the editor's Mode1 and Mode2 of a new entry
    std::array<uint8_t, 2> crossModes{}; // of a cross or gap entry (6-9)
    // Criteria (bit c) comparing the two lines the modes pick: their Mode2 is that of crossModes.
    uint16_t pairedCriteria = 0;
    bool crossMode2FromMode1 = false; // a stored cross or gap entry without Mode2 takes Mode1
    uint8_t priceMode = 0;            // the price the id is (1 open, 2 high, 3 low, 4 close; 0: none)
    TBarInput barInput = TBarInput::Whole;
    bool ratio = false;       // a change between two values is a ratio: a zero denominator overflows
    bool sideData = false;    // reads the settlement and financial records
    bool settlements = false; // a search loads the settlement records for it
    bool items = false;       // a search loads the financial items for it
    TValueAt valueAt = TValueAt::Bar;
    bool readsCriterion = false; // the kernel's value depends on the criterion id
    bool yearMonth = false;      // a year and month: bounds given with a day read without it
    // The value is that of the id Mode1 1 or 2 picks, no value for any other Mode1 (0: its own).
    std::array<uint8_t, 2> modeValues{};
    bool keepsOverflow = false; // an overflow value takes part in a change like any other
    bool passesUnit = false;    // on week and month bars the value may pass its largest unit
    bool flatRuns = false;      // a run goes on through equal values
    bool lagging = false;       // the value stands on the bar the evaluation period goes back to
    TTurnMark turnMark = TTurnMark::None;
    bool countsRuns = false;                  // the value's size is the length of the run it is in
    bool candleColours = false;               // the candle runs (12-13) count candles of one colour
    TStoredField stored = TStoredField::None; // runs (4-5) count over this field, 0 past the data
    bool sellDivisor = false;                 // over the newest margin record's sell balance
    bool periodRuns = false;                  // the period runs (204-205) follow the value (else none)
    bool volumeLine = false;                  // a search loads the financial items for its volume ratio (43)
    uint8_t ratioDivisor = 0;                 // the id the volume ratio divides the value by (0: no ratio)
    uint8_t periodCode = 47;                  // the default-code row of a financial one-period word
    // What the growth average (208) averages: this field of the settlement entries as stored, else
    // the values where growthOfValues is set, else nothing (every period 0).
    int32_t TSettlementEntry::*growthField = nullptr;
    bool growthOfValues = false;
    TKernel kernel = nullptr;             // the value at one bar (nullptr: read from the whole series)
    TSeriesKernel seriesKernel = nullptr; // every bar at once (nullptr: bar by bar)
    bool seriesOpenEnd = false;           // the whole series leaves the bar past the last unset
    TValueDate dateFrom = TValueDate::None;
    uint8_t dateItem = 0;
    TLineA lineA = TLineA::ShorterBars;
    TLineB lineB = TLineB::LongerBars;
    uint8_t lineFrom = 1;
    bool swapsLines = false;              // the lines change places while bar count lineFrom is below bar count 1
    std::array<TModeLine, 5> modeLines{}; // ModeLine: the lines of Mode1 1-5
    TModeLine otherLine{};                // ModeLine: the line of any other Mode1

    // Whether bit `criterion` of a criterion mask is set.
    static constexpr bool has(uint16_t mask, int criterion)
    {
        return criterion >= 0 && criterion < 16 && (mask >> criterion) & 1;
    }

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

// A criterion mask of the listed criteria (1-15).
constexpr uint16_t Criteria(std::initializer_list<int> list)
{
    uint16_t m = 0;
    for (int c : list)
        m = uint16_t(m | (1u << c));
    return m;
}

} // namespace qv::scr
