#pragma once
// RuleResult: the result of one technical and parameter (83 bytes on file, also the block at bytes
// 12-94 of every signal-ranking record), and the trades of one backtest.

#include <array>
#include <cstdint>
#include <vector>

namespace qv::sim {

inline constexpr int kRuleResultSize = 83;
inline constexpr int kTechnicals = 16;
inline constexpr int kMaxParameter = 660;
inline constexpr int kResultSlots = kTechnicals * kMaxParameter; // 10,560

struct RuleResult {
    uint16_t Rank = 0;      // by realised profit within the run
    uint16_t Technical = 0; // 1-16
    uint16_t Parameter = 0; // 0 marks an empty slot
    float AvgInvestment = 0;
    float RealisedProfit = 0;
    float GrossLoss = 0;
    float GrossProfit = 0;
    float ProfitRate = 0;
    uint16_t TradeCount = 0;
    uint16_t WinCount = 0;
    uint16_t LossCount = 0;
    float WinRate = 0;
    uint16_t TechRank = 0;
    float AvgReturn = 0;
    float AvgRise = 0;
    float AvgFall = 0;
    float AvgChange = 0;
    float LargestGain = 0;
    float LargestLoss = 0;
    float AvgGain = 0;
    float AvgLoss = 0;
    float PayoffRatio = 0;
    int32_t AvgHoldWins = 0;
    int32_t AvgHoldLosses = 0;
    uint8_t EndState = 0; // 0 open at the newest bar, 1 last exit on the newest bar, 2 flat

    bool empty() const { return Parameter == 0; }
    // Clearing keeps the average investment, the rank within the technical and the end state.
    void clear();
    void toBytes(uint8_t* p) const;
    static RuleResult fromBytes(const uint8_t* p);
};

// One booked trade: keys of the signal bars and the amounts (price x unit).
struct TradeEntry {
    int32_t EntryKey = 0;
    int32_t EntryAmount = 0;
    int32_t ExitKey = 0;
    int32_t ExitAmount = 0;
};

// The trades of the last backtest of one (technical, parameter), oldest trade first.
struct TradeList {
    static constexpr int kCapacity = 1000;
    uint16_t Technical = 0;
    uint16_t Parameter = 0;
    uint8_t EntryOnNewest = 0;
    uint8_t ExitOnNewest = 0;
    bool Allocated = false;
    std::vector<TradeEntry> Trades;
    int count() const { return static_cast<int>(Trades.size()); }
};

} // namespace qv::sim
