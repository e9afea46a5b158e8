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
    uint8_t Section = 0;    // slot entry byte 8
    uint8_t Hit = 0;        // 1 after the stock hit, 0 after it was judged without a hit
    uint8_t LimitMark = 0;  // 10-40 by the class byte, plus 1-3 by the type byte
    bool operator==(const TSearchTarget&) const = default;
};

using TTargetList = std::vector<TSearchTarget>;

} // namespace qv::scr
