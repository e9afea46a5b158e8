#pragma once
// Post-processing of a main-chart reply held in the chart engine: the day records (gaps filled,
// the current period composed from the live quote, the split-adjusted copy) and the tick list
// of the newest executions.

#include "core/RecvMode.h"

#include <cstdint>
#include <functional>

namespace qv {

class TRirarDraw;

// What the day-record rules read besides the engine.
struct TChartRecordContext {
    int32_t ServerDate = 2147483647; // YYYYMMDD of the server date reply; 2147483647 = unknown
    int MarketState = 1;             // 0-3, from the server date reply
    int SessionKind = 0;             // session kind of the header's code
};

// Volume and turnover the last ComposeCurrentBar added to the current bar (an update
// subtracts them before adding the new ones).
struct TCurrentBarCarry {
    int64_t Volume = 0;
    int64_t Turnover = 0;
};

// Split factor of a record as the rules use it: 0, below 0 or empty mean no split (100000).
int32_t EffectiveSplitFactor(int32_t factor);
// The header's split ratio (6-byte real at byte 78) as a factor, rounded to nearest; a ratio of
// 0, below 0 or not finite gives 100000.
int32_t HeaderSplitFactor(const TRirarDraw& engine);

// Modes 114 and 186-188: the day records of the engine after a reply. Returns the record count
// (0: nothing left to draw).
int LoadChartRecords(TRirarDraw& engine, TRecvMode mode, const TChartRecordContext& ctx, TCurrentBarCarry& carry);

// The current period's bar in raw slot `slot` (1 or 2) from the header's live values.
void ComposeCurrentBar(TRirarDraw& engine, bool newBar, bool mergeSession, TRecvMode mode, int slot, int32_t date,
                       TCurrentBarCarry& carry);

// Tick charts: the engine's tick list (at most 15,000 newest executions) from its tick records.
// `pump` runs every 100 records (window messages). Returns the entry count.
int BuildTickList(TRirarDraw& engine, const std::function<void()>& pump = {});

} // namespace qv
