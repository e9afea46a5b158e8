#pragma once
// Post-processing of a chart reply held in the chart engine: the day records (gaps filled, the
// current period composed from the live quote, the split-adjusted copy). The engine does the
// work; these give the chart screens' rules.

#include "chart/model/DayIntake.h"
#include "core/vocabulary/RecvMode.h"

#include <cstdint>

namespace qv {

class TRirarDraw;
struct TChartChange;
struct TReplyTables;

// What the day-record rules read besides the engine.
struct TChartRecordContext {
    int32_t ServerDate = 2147483647; // YYYYMMDD of the server date reply; 2147483647 = unknown
    int MarketState = 1;             // 0-3, from the server date reply
    int SessionKind = 0;             // session kind of the header's code
};

// The context of the engine's reply: the server date and market state of the replies, the session
// kind of the header's code.
TChartRecordContext ChartRecordContext(const TRirarDraw& engine, const TReplyTables& tables);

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

} // namespace qv
