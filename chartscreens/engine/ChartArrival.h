#pragma once
// Post-processing of a main-chart reply held in the chart engine: the day records (gaps filled,
// the current period composed from the live quote, the split-adjusted copy) and the tick list
// of the newest executions. The engine does the work; these give the chart screens' rules.

#include "chart/model/DayIntake.h"
#include "core/vocabulary/RecvMode.h"

#include <cstdint>
#include <functional>

namespace qv {

class TRirarDraw;
struct TChartChange;

// What the day-record rules read besides the engine.
struct TChartRecordContext {
    int32_t ServerDate = 2147483647; // YYYYMMDD of the server date reply; 2147483647 = unknown
    int MarketState = 1;             // 0-3, from the server date reply
    int SessionKind = 0;             // session kind of the header's code
};

// Volume and turnover the last composition of the current bar added to it (an update
// subtracts them before adding the new ones).
using TCurrentBarCarry = TDayIntakeCarry;

// The header's split ratio as a factor, rounded to nearest; a ratio of 0, below 0 or not finite
// gives 100000.
int32_t HeaderSplitFactor(const TRirarDraw& engine);

// The part of a chart change that takes the day records of modes 114 and 186-188 by the chart
// screens' rules.
void AddChartRecords(TChartChange& change, const TRirarDraw& engine, TRecvMode mode, const TChartRecordContext& ctx,
                     TCurrentBarCarry& carry);

// Modes 114 and 186-188: the day records of the engine after a reply. Returns the record count
// (0: nothing left to draw).
int LoadChartRecords(TRirarDraw& engine, TRecvMode mode, const TChartRecordContext& ctx, TCurrentBarCarry& carry);

// Tick charts: the engine's tick list (at most 15,000 newest executions) from its tick records.
// `pump` runs every 100 records (window messages). Returns the entry count.
int BuildTickList(TRirarDraw& engine, const std::function<void()>& pump = {});

} // namespace qv
