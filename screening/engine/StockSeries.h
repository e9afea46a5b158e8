#pragma once
// One stock's working data for a search (its split-adjusted and raw bars, margin points and
// financial side data), how it is built from the stock's records, the financial side files,
// and the list of stocks a search visits.

#include "screening/engine/QVSFio.h"
#include "screening/engine/SearchTargets.h"

#include "chart/calc/QVCalc.h"

#include <QFile>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::scr {

class TResultStore;

struct TPriceBar {
    int32_t Date = 0;
    int32_t Open = 0, High = 0, Low = 0, Close = 0;
    double Volume = 0;
    // The price a field number picks: 1 open, 2 high, 3 low, any other the close.
    int32_t price(int field) const
    {
        switch (field) {
        case 1:
            return Open;
        case 2:
            return High;
        case 3:
            return Low;
        default:
            return Close;
        }
    }
};

struct TMarginPoint {
    int32_t Date = 0;
    double Sell = 0, Buy = 0;
};

inline constexpr int kZaimuSize = 206;
inline constexpr int kKessanSize = 1102;
inline constexpr int kGsIdxSize = 10;
inline constexpr int kSettlementEntrySize = 33;
inline constexpr int kAnnualEntries = 20;
inline constexpr int kInterimEntries = 10;
inline constexpr int kFinancialItems = 24;

// Financial-data record: 24 items (value, packed update date; 0xFFFF = missing).
struct TFinancialRecord {
    int16_t Marker = -1;
    struct Item {
        int32_t Value = 0;
        uint16_t Date = 0xFFFF;
    };
    std::array<Item, kFinancialItems> Items{};
    // Item n (1-24).
    const Item& item(int n) const { return Items[size_t(n - 1)]; }
    static TFinancialRecord parse(const char* p);
    void serialise(char* p) const; // the unread bytes zero
};

// 33-byte settlement entry.
struct TSettlementEntry {
    uint16_t Update = 0xFFFF; // packed date; 0xFFFF = missing
    uint16_t Period = 0xFFFF; // packed date; 0xFFFF = none
    uint8_t Flag = 255;
    int32_t Sales = 0, Ordinary = 0, Net = 0, Eps = 0, Dividend = 0;
    bool missing() const { return Update == 0xFFFF; }
    static TSettlementEntry parse(const char* p);
    void serialise(char* p) const;
};

struct TSettlementRecord {
    int16_t Marker = -1;
    std::array<TSettlementEntry, kAnnualEntries> Annual{};
    std::array<TSettlementEntry, kInterimEntries> Interim{};
    static TSettlementRecord parse(const char* p);
    void serialise(char* p) const;
};

struct TStockSeries {
    uint32_t Time = 0xFFFF;
    int32_t Code = 0;
    uint8_t MarketSlot = 0;
    uint8_t Traded = 0;
    std::array<char, 12> Name{};
    int32_t Count = 0;
    std::array<TPriceBar, kMaxBars> Bars{}; // adjusted, index 0 = bar 1
    std::array<TPriceBar, kMaxBars> Raw{};
    int32_t MarginCount = 0;
    std::array<TMarginPoint, kMaxBars> Margin{};
    uint8_t BarKind = 1;
    uint8_t Class1 = 0, Class2 = 0;
    TSettlementRecord Kessan;
    TFinancialRecord Zaimu;
    uint8_t InterimCurrent = 0;
    uint8_t HasSideData = 0;
    int32_t ForecastDividend = kNoValue;
    uint8_t Decimals = 0;
    uint8_t ShownDecimals = 0;
    uint32_t Divisor = 1;
    // The date table of the search (bar dates of every file slot); not owned.
    const TDateTable* Dates = nullptr;

    // Bar k (1-based) of the adjusted and raw tables.
    const TPriceBar& bar(int k) const { return Bars[size_t(k - 1)]; }
    const TPriceBar& raw(int k) const { return Raw[size_t(k - 1)]; }
    const TMarginPoint& margin(int k) const { return Margin[size_t(k - 1)]; }
    int fileSlot() const { return BarKindToFileSlot(BarKind); }

    // The adjusted bars as the chart kernels read them (split factors already applied), made on
    // the first kernel that needs them after BuildStockSeries; a series filled by hand calls
    // PrepareKernelBars when its bars are complete.
    mutable std::vector<TCalcBar> CalcBarsData;
    mutable CalcColumns Columns;
    mutable bool KernelBarsReady = false;
    void PrepareKernelBars() const;
    CalcBars calcBars() const;
};

// Builds the series of one stock; false when it has no bar. dateIndex is the search-date index
// (the time value is kept only for the newest date); calendar: the week and month flags.
bool BuildStockSeries(const TStockIndexRecord& index, const std::vector<TStoredBar>& bars,
                      const std::vector<TStoredMargin>& margin, int barKind, bool marginWanted, TStockSeries& series,
                      int marketSlot, int code, const TDateTable& dates, const std::vector<TKrDate>& calendar,
                      int dateIndex);

class TSideData;
// Reads one stock's records and builds its series (the index and bar files of the kind open, the
// date table and calendar read); side data when side is given and either part is wanted.
bool ReadStockSeries(TScreenData& data, TSideData* side, int code, int marketSlot, int barKind, int dateIndex,
                     bool marginWanted, bool financial, bool settlement, TStockSeries& series,
                     TStockIndexRecord* indexOut = nullptr);

// The three financial side files of a search.
class TSideData {
public:
    explicit TSideData(TScreenData& data) : data_(data) {}
    bool OpenSideDataFiles();
    void CloseSideDataFiles();
    // Record number of the code, or -1.
    int ReadSideDataIndex(int code);
    // Fills the financial part of the series; 0 when a record was read, else -1.
    int ReadSideData(int code, TStockSeries& series, bool financial, bool settlement);

private:
    TScreenData& data_;
    QFile index_, zaimu_, kessan_;
};
void SortSettlementEntries(TStockSeries& series);

// Search targets.
struct TTargetOptions {
    std::array<uint8_t, 18> Flags{}; // bytes 1-18 of the search set-up at index 0-17
    int SelectedConditionNumber = 0;
    int SelectRegCodeNo = 0;
    bool byte(int n) const { return n >= 1 && n <= 18 && Flags[size_t(n - 1)] != 0; }
};
void SetTargetEntry(TTargetList& list, int code, int slot, int market, int type, int cls, int position, int section);
// Entries before `from` are known not to hold the code.
bool IsTargetListed(const TTargetList& list, int code, int slot, size_t from = 0);
void AddTargetEntry(TTargetList& list, int code, int slot, int market, int type, int cls, int section, size_t from = 0);
int LimitMarkOf(int type, int cls);
// The index file must be open.
void BuildTargetList(TScreenData& data, TResultStore& results, const TTargetOptions& options, int barKind,
                     TTargetList& list);

} // namespace qv::scr
