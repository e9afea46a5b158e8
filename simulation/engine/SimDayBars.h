#pragma once
// The preparation of received daily, weekly and monthly bars before the optimiser uses them:
// cleaning, the new bar or the merge of the latest values (the evening session and the weekly and
// monthly merges), and the split adjustment on the engine's adjusted copy.

#include <cstdint>

#include "core/RecvMode.h"

namespace qv {
class TRirarDraw;
}

namespace qv::sim {

// What the simulation keeps beside its chart engine across replies.
struct TSimDayState {
    int32_t KeptSplitFactor = 100000; // x 100000
    int64_t AddedVolume = 0;          // of the last merge
    int64_t AddedTurnover = 0;
};

// The header's current split factor x 100000, rounded toward zero (100000 when unusable).
int32_t HeaderSplitFactor100k(const TRirarDraw& e);

// After a reply of mode 186 (daily), 187 (weekly) or 188 (monthly) stored in the engine (raw bars
// 1..500, adjusted copy 501..1000). sessionKind is the code's session kind, marketState the server
// date reply's market state; barsToShow is the engine's bars-to-show count before this reply.
void PrepareDayBars(TRirarDraw& e, TSimDayState& st, TRecvMode mode, int sessionKind, int marketState, int barsToShow);

// The latest values (target bar 1) or the day-session values (target 2) as a new bar or merged.
void MergeLatestValues(TRirarDraw& e, TSimDayState& st, bool newBar, bool eveningClose, TRecvMode mode, int target,
                       int32_t date);

} // namespace qv::sim
