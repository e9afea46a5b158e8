#include "simulation/engine/SimDayBars.h"

#include "chart/model/RirarDraw.h"

namespace qv::sim {

void AddDayBarsIntake(TChartChange& c, TSimDayState& st, TRecvMode mode, int sessionKind, int marketState,
                      int barsToShow)
{
    static const TDayIntakeRules rules = TDayIntakeRules::Simulation();
    c.Rules = &rules;
    c.Carry = &st;
    c.Intake = {};
    c.Intake.Mode = mode;
    c.Intake.Kind = mode == TRecvMode::DayBars     ? 2
                    : mode == TRecvMode::WeekBars  ? 3
                    : mode == TRecvMode::MonthBars ? 4
                                                   : 0;
    c.Intake.MarketState = marketState;
    c.Intake.SessionKind = sessionKind;
    c.Intake.BarsToShow = barsToShow;
}

void PrepareDayBars(TRirarDraw& e, TSimDayState& st, TRecvMode mode, int sessionKind, int marketState, int barsToShow)
{
    TChartChange c;
    AddDayBarsIntake(c, st, mode, sessionKind, marketState, barsToShow);
    e.Prepare(c);
}

} // namespace qv::sim
