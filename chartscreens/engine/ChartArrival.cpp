#include "chartscreens/engine/ChartArrival.h"

#include "chart/model/RirarDraw.h"

namespace qv {

int32_t HeaderSplitFactor(const TRirarDraw& e) { return e.HeadSplitFactor(true); }

void AddChartRecords(TChartChange& c, const TRirarDraw& e, TRecvMode mode, const TChartRecordContext& ctx,
                     TCurrentBarCarry& carry)
{
    static const TDayIntakeRules rules = TDayIntakeRules::ChartScreens();
    c.Rules = &rules;
    c.Carry = &carry;
    c.Intake = {};
    c.Intake.Mode = mode;
    c.Intake.Kind = e.ChartMode();
    c.Intake.ServerDate = ctx.ServerDate;
    c.Intake.MarketState = ctx.MarketState;
    c.Intake.SessionKind = ctx.SessionKind;
}

int LoadChartRecords(TRirarDraw& e, TRecvMode mode, const TChartRecordContext& ctx, TCurrentBarCarry& carry)
{
    TChartChange c;
    AddChartRecords(c, e, mode, ctx, carry);
    return e.Prepare(c);
}

int BuildTickList(TRirarDraw& e, const std::function<void()>& pump) { return e.BuildTickList(pump); }

} // namespace qv
