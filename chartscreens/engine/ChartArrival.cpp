/*
 * Gathers what the day-record rules need from the replies and the engine's header, then hands it
 * with the engine's chart mode and the chart screens' rules to the chart change, which does the
 * intake.
 */
#include "chartscreens/engine/ChartArrival.h"

#include "chart/model/RirarDraw.h"
#include "core/codes/StockCodes.h"
#include "core/protocol/QVSockTables.h"

namespace qv {

int32_t HeaderSplitFactor(const TRirarDraw& e) { return e.HeadSplitFactor(true); }

void AddChartRecords(TChartChange& c, const TRirarDraw& e, TRecvMode mode, const TChartRecordContext& ctx,
                     TCurrentBarCarry& carry)
{
    static const TDayIntakeRules rules = TDayIntakeRules::ChartScreens();
    TDayIntake in;
    in.Mode = mode;
    in.Kind = e.ChartMode();
    in.ServerDate = ctx.ServerDate;
    in.MarketState = ctx.MarketState;
    in.SessionKind = ctx.SessionKind;
    c.BarReply(rules, in, carry);
}

TChartRecordContext ChartRecordContext(const TRirarDraw& e, const TReplyTables& t)
{
    TChartRecordContext ctx;
    ctx.ServerDate = t.ServerDateNumber();
    ctx.MarketState = t.MarketState;
    const int code = e.HeaderCodeNumber();
    // Only a market flags value of exactly 1 is passed on as 1; every other value counts as 0.
    ctx.SessionKind = GetSessionKind(
        code, GetEffectiveMarket(code, uint8_t(e.MarketByte()), e.SessionCode(), e.MarketFlags() == 1 ? 1 : 0));
    return ctx;
}

} // namespace qv
