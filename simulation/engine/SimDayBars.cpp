#include "simulation/engine/SimDayBars.h"

#include "chart/model/RirarDraw.h"

namespace qv::sim {

void PrepareDayBars(TRirarDraw& e, TSimDayState& st, TRecvMode mode, int sessionKind, int marketState, int barsToShow)
{
    TDayIntake in;
    in.Mode = mode;
    in.Kind = mode == TRecvMode::DayBars ? 2 : mode == TRecvMode::WeekBars ? 3 : mode == TRecvMode::MonthBars ? 4 : 0;
    in.MarketState = marketState;
    in.SessionKind = sessionKind;
    in.BarsToShow = barsToShow;
    e.TakeDayRecords(TDayIntakeRules::Simulation(), in, st);
}

} // namespace qv::sim
