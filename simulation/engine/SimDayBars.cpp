/*
 * Hands a stored reply of daily, weekly or monthly bars to the chart engine as one change: the
 * intake, with the simulation's rules, goes into a change record, which the engine then prepares.
 */
#include "simulation/engine/SimDayBars.h"

#include "chart/model/RirarDraw.h"

namespace qv::sim {

void AddDayBarsIntake(TChartChange& c, TSimDayState& st, TRecvMode mode, int sessionKind, int marketState,
                      int barsToShow)
{
    static const TDayIntakeRules rules = TDayIntakeRules::Simulation();
    TDayIntake in;
    in.Mode = mode;
    // Any other mode gives kind 0.
    in.Kind = mode == TRecvMode::DayBars ? 2 : mode == TRecvMode::WeekBars ? 3 : mode == TRecvMode::MonthBars ? 4 : 0;
    in.MarketState = marketState;
    in.SessionKind = sessionKind;
    in.BarsToShow = barsToShow;
    c.BarReply(rules, in, st);
}

void PrepareDayBars(TRirarDraw& e, TSimDayState& st, TRecvMode mode, int sessionKind, int marketState, int barsToShow)
{
    TChartChange c;
    AddDayBarsIntake(c, st, mode, sessionKind, marketState, barsToShow);
    e.Prepare(c);
}

} // namespace qv::sim
