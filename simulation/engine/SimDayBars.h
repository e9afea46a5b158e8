#pragma once
// The preparation of received daily, weekly and monthly bars before the optimiser uses them:
// cleaning, the new bar or the merge of the latest values (the evening session and the weekly and
// monthly merges), and the split adjustment on the engine's adjusted copy. The engine does the
// work; this gives the simulation's rules.

#include "chart/model/DayIntake.h"
#include "core/vocabulary/RecvMode.h"

namespace qv {
class TRirarDraw;
struct TChartChange;
} // namespace qv

namespace qv::sim {

// What the simulation keeps beside its chart engine across replies: the kept split factor and
// the volume and turnover the last merge added.
using TSimDayState = TDayIntakeCarry;

// After a reply of mode 186 (daily), 187 (weekly) or 188 (monthly) stored in the engine (raw bars
// 1..500, adjusted copy 501..1000). sessionKind is the code's session kind, marketState the server
// date reply's market state; barsToShow is the engine's bars-to-show count before this reply.
void PrepareDayBars(TRirarDraw& e, TSimDayState& st, TRecvMode mode, int sessionKind, int marketState, int barsToShow);
// The same intake as the part of a chart change that takes the records.
void AddDayBarsIntake(TChartChange& change, TSimDayState& st, TRecvMode mode, int sessionKind, int marketState,
                      int barsToShow);

} // namespace qv::sim
