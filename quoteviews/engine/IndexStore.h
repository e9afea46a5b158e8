#pragma once
// The daily index data of the index lists and the multi-chart view: two groups (main indices from
// reply 71, sector indices from reply 72), each with 250 trading dates and up to 50 indices of 250
// days, completed on each reply (days without trade filled, today prepended); the nine indicator
// kernels and the cell texts of an index row.

#include "quoteviews/engine/TableColumns.h"

#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr int kIndexDays = 250;
inline constexpr int kIndexRecords = 50;
inline constexpr int32_t kNoIndexValue = 2147483647;
// An indicator that cannot be computed.
inline constexpr double kIndexEmpty = 72057594037927936.0; // 2^56

struct TIndexDay {
    int32_t Open = 0, High = 0, Low = 0, Close = 0;
    int64_t Volume = 0; // sectors; today's may be mantissa x 10^exponent
};

struct TIndexStoreRec {
    int16_t CodeNo = -1;
    QString Name;
    int32_t Word1 = 0, YearHigh = 0, Word2 = 0, YearLow = 0;
    std::array<TIndexDay, kIndexDays> Days{}; // index 0 the newest
    int32_t LatestDate = kNoIndexValue;
    uint16_t Time = 65535;
    int32_t Open = kNoIndexValue, High = kNoIndexValue, Low = kNoIndexValue, Current = kNoIndexValue;
    int32_t Volume = kNoIndexValue;
    uint8_t VolumeExp = 0;
    int32_t PrevClose = kNoIndexValue;
    uint8_t Held = 0, Shown = 0;
};

struct TIndexGroup {
    std::array<int32_t, kIndexDays> Dates{};
    std::array<TIndexStoreRec, kIndexRecords> Recs{};
    std::array<int32_t, kIndexRecords> DayCounts{};
    int32_t Count = 0;
};

struct TIndexPriceStore {
    std::array<TIndexGroup, 2> Groups{}; // 0 main, 1 sector
    int CurrentGroup = 0;
};

void ClearIndexGroup(TIndexGroup& g);
void ClearIndexPriceStore(TIndexPriceStore& s);

// One reply into its group: sector false for reply 71 (records of 4066 bytes), true for 72
// (5076 bytes). header: the 250 dates; records: count records of the reply's size. The group is
// cleared, the records copied, days without trade filled, today prepended; the current group is
// set. A count outside 0-50 or beyond what records hold is cut to fit.
void ResetIndexPriceStore(TIndexPriceStore& s, bool sector, std::span<const uint8_t> header,
                          std::span<const uint8_t> records, int count);

// Indicator kernels over record k (0-based) of a group; days numbered from 1 = the newest.
double RangePosition(const TIndexGroup& g, int k);
double IndexCloseAverage(const TIndexGroup& g, int k, int b, int n);
double AverageDeviation(const TIndexGroup& g, int k, int b, int n);
double PsychologicalLine(const TIndexGroup& g, int k, int b, int n);
double IndexRsi(const TIndexGroup& g, int k, int b, int n);
double StochasticK(const TIndexGroup& g, int k, int b, int n);
double SlowStochasticD(const TIndexGroup& g, int k, int b, int n);
int LineBreakCount(const TIndexGroup& g, int k, int b, int n, bool& empty);

// Column id of each field slot in view 5 (main) or 6 (sector); kNoColumn where none.
std::array<uint8_t, kFieldSlots> IndexFieldSlots(bool sector);

// Cell texts of index row record k by field slot.
struct TIndexCells {
    std::array<QString, kFieldSlots> Text;
    std::bitset<kFieldSlots> Has;
    bool NoData = false; // name "該当無し" or blank
};
TIndexCells IndexCellTexts(const TIndexGroup& g, int k, bool sector, const std::array<int, kFieldSlots>& chars);

} // namespace qv
