#include "chartscreens/engine/ChartArrival.h"

#include "chart/model/RirarDraw.h"

namespace qv {

int32_t HeaderSplitFactor(const TRirarDraw& e) { return e.HeadSplitFactor(true); }

int LoadChartRecords(TRirarDraw& e, TRecvMode mode, const TChartRecordContext& ctx, TCurrentBarCarry& carry)
{
    TDayIntake in;
    in.Mode = mode;
    in.Kind = e.ChartMode;
    in.ServerDate = ctx.ServerDate;
    in.MarketState = ctx.MarketState;
    in.SessionKind = ctx.SessionKind;
    return e.TakeDayRecords(TDayIntakeRules::ChartScreens(), in, carry);
}

int BuildTickList(TRirarDraw& e, const std::function<void()>& pump) { return e.BuildTickList(pump); }

} // namespace qv
