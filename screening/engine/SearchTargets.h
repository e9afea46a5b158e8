#pragma once
// The search target list: the stocks a search judges, filled from the markets, a stock list
// or a result file.

#include <cstdint>
#include <vector>

namespace qv::scr {

inline constexpr int kMaxTargets = 6000;

struct TSearchTarget {
    uint16_t Code = 0;
    uint8_t MarketSlot = 0; // 1 Tokyo, 2 Osaka, 3 Nagoya block of the index record
    uint8_t Market = 0;     // 1 東証, 2 大証, 3 名証, 5 ＨＣ, 9 ＪＱ
    bool operator==(const TSearchTarget&) const = default;
};

using TTargetList = std::vector<TSearchTarget>;

} // namespace qv::scr
