/*
 * Resets one backtest result and converts it to and from its fixed little-endian byte block.
 * toBytes and fromBytes use the same offsets, so a field moved in one must move in the other, or
 * values land in the wrong fields.
 */
#include "simulation/engine/RuleResult.h"

#include "platform/text/LittleEndian.h"

namespace qv::sim {

// The three kept fields are copied aside before the whole object is overwritten with defaults.
// Parameter becomes 0, so empty() is true afterwards even though AvgInvestment may still hold a
// value.
void RuleResult::clear()
{
    const float investment = AvgInvestment;
    const uint16_t techRank = TechRank;
    const uint8_t end = EndState;
    *this = RuleResult{};
    AvgInvestment = investment;
    TechRank = techRank;
    EndState = end;
}

void RuleResult::toBytes(uint8_t* p) const
{
    using le::put;
    put<uint16_t>(p, 0, Rank);
    put<uint16_t>(p, 2, Technical);
    put<uint16_t>(p, 4, Parameter);
    // A float at offset 6 is unaligned: the block has no gaps, whereas a plain copy of the struct
    // would carry the compiler's padding and shift what follows.
    put<float>(p, 6, AvgInvestment);
    put<float>(p, 10, RealisedProfit);
    put<float>(p, 14, GrossLoss);
    put<float>(p, 18, GrossProfit);
    put<float>(p, 22, ProfitRate);
    put<uint16_t>(p, 26, TradeCount);
    put<uint16_t>(p, 28, WinCount);
    put<uint16_t>(p, 30, LossCount);
    put<float>(p, 32, WinRate);
    put<uint16_t>(p, 36, TechRank);
    put<float>(p, 38, AvgReturn);
    put<float>(p, 42, AvgRise);
    put<float>(p, 46, AvgFall);
    put<float>(p, 50, AvgChange);
    put<float>(p, 54, LargestGain);
    put<float>(p, 58, LargestLoss);
    put<float>(p, 62, AvgGain);
    put<float>(p, 66, AvgLoss);
    put<float>(p, 70, PayoffRatio);
    put<int32_t>(p, 74, AvgHoldWins);
    put<int32_t>(p, 78, AvgHoldLosses);
    // The last field ends at 82 + 1 = 83, which must agree with kRuleResultSize; p needs that much
    // room.
    put<uint8_t>(p, 82, EndState);
}

RuleResult RuleResult::fromBytes(const uint8_t* p)
{
    using le::get;
    RuleResult r;
    r.Rank = get<uint16_t>(p, 0);
    r.Technical = get<uint16_t>(p, 2);
    r.Parameter = get<uint16_t>(p, 4);
    r.AvgInvestment = get<float>(p, 6);
    r.RealisedProfit = get<float>(p, 10);
    r.GrossLoss = get<float>(p, 14);
    r.GrossProfit = get<float>(p, 18);
    r.ProfitRate = get<float>(p, 22);
    r.TradeCount = get<uint16_t>(p, 26);
    r.WinCount = get<uint16_t>(p, 28);
    r.LossCount = get<uint16_t>(p, 30);
    r.WinRate = get<float>(p, 32);
    r.TechRank = get<uint16_t>(p, 36);
    r.AvgReturn = get<float>(p, 38);
    r.AvgRise = get<float>(p, 42);
    r.AvgFall = get<float>(p, 46);
    r.AvgChange = get<float>(p, 50);
    r.LargestGain = get<float>(p, 54);
    r.LargestLoss = get<float>(p, 58);
    r.AvgGain = get<float>(p, 62);
    r.AvgLoss = get<float>(p, 66);
    r.PayoffRatio = get<float>(p, 70);
    r.AvgHoldWins = get<int32_t>(p, 74);
    r.AvgHoldLosses = get<int32_t>(p, 78);
    r.EndState = get<uint8_t>(p, 82);
    return r;
}

} // namespace qv::sim
