#pragma once
// What one communication run receives beside the archives: the date reply, the latest values of
// every stock (50-byte records) and the day's five-minute data (minute tables folded into
// five-minute slot tables), and the slot arithmetic of the trading day's 312 minutes.

#include "screening/engine/QVSFio.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qv::scr {

inline constexpr int kDayMinutes = 312;
inline constexpr int kDaySlots = 62;
inline constexpr int kFiveMinuteMarkets = 4;
inline constexpr int kMaxMinuteTables = 6000;
inline constexpr int kLatestRecordSize = 50;
inline constexpr int kFiveMinuteRecordSize = 405;

// Minute -> slot (mode 5), the slot's first minute (mode 1) or its last minute (other modes).
int MinuteToSlot(int minute, int mode);
// Market number -> five-minute market 1-4 (9 -> 4, 5 -> 2; outside 1-4 counts as 1).
int MarketToFiveMinuteIndex(int market);

// One 50-byte latest-values record.
struct TLatestRecord {
    uint8_t Market = 0;
    uint16_t Code = 0;
    uint8_t VolumeExp = 0;
    uint32_t Open = 0, High = 0, Low = 0, Close = 0;
    int32_t Volume = kNoValue;
    uint8_t Class = 0;
    uint16_t Time = 0xFFFF;
    uint8_t Section = 0;
    double SplitRatio = 1.0;
    uint8_t Loan = 0, Type = 0, Group = 0, Class1 = 0, Class2 = 0;
    int32_t Dividend = kNoValue;
    uint8_t Decimals = 0, ShownDecimals = 0;
    int32_t Extra = 0;
    uint8_t ExtraByte = 0;

    static TLatestRecord parse(const char* p);
    void serialise(char* p) const;
    bool traded() const { return Time != 0xFFFF && Close != 0 && Close != uint32_t(kNoValue); }
};

// Open, high, low, close, cumulative volume; 2147483647 = none.
using TFiveValues = std::array<int32_t, 5>;

struct TMinuteTable {
    uint16_t Code = 0;
    uint8_t MarketIndex = 1; // five-minute market 1-4
    std::array<TFiveValues, kDayMinutes> Minute;
    TMinuteTable();
};
struct TFiveMinuteTable {
    uint16_t Code = 0;
    uint8_t MarketIndex = 1;
    std::array<TFiveValues, kDaySlots> Slot;
    TFiveMinuteTable();
};

// The five-minute state of a run, per five-minute market 1-4 (index 0-3).
struct TFiveMinuteState {
    std::array<int, kFiveMinuteMarkets> FromMinute{1, 1, 1, 1};
    std::array<int, kFiveMinuteMarkets> NextMinute{1, 1, 1, 1};
    std::array<int, kFiveMinuteMarkets> LastMinute{0, 0, 0, 0};
    int LastSlot = 1; // D: the last slot of the day received
    std::vector<TMinuteTable> Minutes;
    std::vector<TFiveMinuteTable> Slots;

    // Stores one 405-byte reply record into its minute table (created when missing, at most
    // 6000); false when the record had to be dropped for the cap.
    bool StoreReplyRecord(const char* record);
    void BuildFiveMinuteTables();
    const TFiveMinuteTable* FindSlots(int code, int marketIndex) const;
    // Writes today's slots of one stock into its bar buffer (item 0 = bar 1 = slot D).
    void MergeFiveMinuteBars(int code, int market, bool lastSlotOnly, std::vector<TStoredBar>& bars) const;
    void Clear();

private:
    // (code, market index) -> position in Minutes / Slots.
    std::unordered_map<uint32_t, size_t> minuteAt_, slotAt_;
};

// Everything a run received that the database update folds in.
struct TReceivedData {
    // Latest-values records as received (a whole number of 50-byte records).
    QByteArray Latest;
    int LatestCount() const { return int(Latest.size() / kLatestRecordSize); }
    TFiveMinuteState Five;
};

} // namespace qv::scr
