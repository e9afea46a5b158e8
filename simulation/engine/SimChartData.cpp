/*
 * Takes chart replies into one chart engine, judges whether they can be simulated and copies the
 * bars out for the sweep. A request runs through prepareRequest, StoreChartReply, onArrival and,
 * on Run, fillBars. The bar kind set by the first step picks the length test in onArrival, so the
 * steps must keep this order. The receive-error counter stands apart and shares no state with the
 * chart data.
 */
#include "simulation/engine/SimChartData.h"

#include <algorithm>

#include "core/vocabulary/RecvMode.h"
#include "core/vocabulary/ResultCode.h"
#include "chart/model/RirarDraw.h"
#include "platform/text/LittleEndian.h"
#include "simulation/engine/SimSettings.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv::sim {

// The box shows on the failure after the count has reached the limit: with a limit of 3, chart
// failures 1 to 3 return false and the fourth returns true. Results that are not counted failures
// leave the count as it is.
bool TReceiveErrorCounter::onResult(int mode, int code, int interval)
{
    if (!IsCountedFailure(code))
        return false;
    const int limit = ReceiveErrorLimit(interval);
    const TRecvMode m = RecvModeOf(mode);
    const bool chart = m == TRecvMode::MinuteBars || IsBarsMode(m);
    bool show = false;
    if ((m == TRecvMode::ServerDate || m == TRecvMode::CodeNames || chart) && count_ >= limit) {
        show = true;
        // -1 becomes 0 through the increment below, so the next round starts afresh. ServerDate
        // and CodeNames failures test the count but neither raise nor clear it.
        if (chart)
            count_ = -1;
    }
    if (chart && count_ < limit)
        ++count_;
    return show;
}

QStringList ArrivalMessage(TArrival a)
{
    switch (a) {
    case TArrival::NoData:
        return {QStringLiteral("存在しない銘柄の為検索出来ません."), QStringLiteral("他の銘柄コードに変更して下さい")};
    case TArrival::CommFailure:
        return {QStringLiteral("データ通信に失敗しました."), QStringLiteral("再度実行してください")};
    case TArrival::NoMinuteData:
        return {QStringLiteral("データが無い為検索出来ません."), QStringLiteral("他の銘柄コードに変更するか"),
                QStringLiteral("足を変更してください")};
    case TArrival::TooShort:
        return {QStringLiteral("保有期間が足りない為検索出来ません."),
                QStringLiteral("他の銘柄コードに変更して下さい")};
    case TArrival::Run:
        break;
    }
    return {};
}

TSimChartData::TSimChartData() : engine_(std::make_unique<TRirarDraw>()) { engine_->SetHasTickList(false); }

// Defined here because unique_ptr needs the complete TRirarDraw to delete it; the header only
// declares that class.
TSimChartData::~TSimChartData() = default;

bool TSimChartData::StoreChartReply(const TParsedReply& reply, bool) { return engine_->StoreReply(reply); }

void TSimChartData::prepareRequest(TBarKind kind)
{
    kind_ = kind;
    if (IsIntraday(kind))
        engine_->Prepare(TChartChange().NewRequestFor(ChartModeNumber(TChartMode::Minute), static_cast<int>(kind)));
    else
        engine_->Prepare(TChartChange().NewRequestFor(ChartModeNumber(kind == TBarKind::Day    ? TChartMode::Day
                                                                      : kind == TBarKind::Week ? TChartMode::Week
                                                                                               : TChartMode::Month),
                                                      0));
}

TArrival TSimChartData::onArrival(int mode, int code, int requestedMarket, int sessionKind, int marketState,
                                  int minimumBars)
{
    TRirarDraw& e = *engine_;
    const bool dayMode = IsBarsMode(RecvModeOf(mode));
    // One preparation: the day records where they came, the volumes of a reply that came whole.
    TChartChange c;
    c.TickVolumes = code == TResultCode::Success;
    const bool intake = dayMode && code != TResultCode::NoData;
    // Day bars are taken in even after a failed transfer; only NoData skips the step. The intake
    // has to be in the change before Prepare runs, since DayCount is read right after.
    if (intake)
        AddDayBarsIntake(c, dayState_, RecvModeOf(mode), sessionKind, marketState, barsToShow_);
    e.Prepare(c);
    if (intake) {
        // An empty result outranks the failure code: a failed transfer without day bars ends as
        // NoData, one with day bars as CommFailure below.
        if (e.DayCount() <= 0)
            code = ResultNumber(TResultCode::NoData);
        else
            barsToShow_ = e.DayCount();
    }
    if (code == TResultCode::NoData)
        return TArrival::NoData;
    // The replied market against the requested one.
    bool noData = false;
    if (code == TResultCode::Success) {
        int replied = e.ChartHeader()[static_cast<size_t>(ChartHeadAt::MarketDigit)];
        // A replied 9 counts as 0, so it satisfies a request for 0 but not one for 1. Derivative
        // requests take over their own digit and therefore always match.
        if (requestedMarket == TMarketDigit::Index || replied == 9)
            replied = 0;
        if (requestedMarket == TMarketDigit::DerivativeDay || requestedMarket == TMarketDigit::DerivativeEvening)
            replied = requestedMarket;
        if (replied != requestedMarket && requestedMarket != TMarketDigit::None && sessionKind != 3 && sessionKind != 8)
            noData = true;
    }
    if (code != TResultCode::Success)
        return TArrival::CommFailure;
    if (noData)
        return TArrival::NoData;
    if (e.ChartMode() == TChartMode::Minute) {
        bool any = false;
        for (int d = 1; d <= kMaxMinuteDays && !any; ++d)
            any = !e.MinuteDays()[d].isEmpty() && e.MinuteDays()[d].FilledCount > 0;
        if (!any)
            return TArrival::NoMinuteData;
        const int perDay = e.BarsPerDay();
        // 19 full days of slots plus the filled bars of day 1: 60 slots a day and 12 filled give
        // 60 * 19 + 12 = 1152.
        barsToShow_ = perDay * 19 + e.MinuteDays()[1].FilledCount;
    }
    const uint16_t unit = le::u16(e.ChartHeader().data(), ChartHeadAt::TradeUnit);
    // Set only once the checks above have passed; an earlier return keeps the previous unit.
    tradeUnit_ = unit == 65535 || unit == 0 ? 1 : unit;
    if (IsIntraday(kind_)) {
        // The minute kinds compare slots, not filled bars, and never accept fewer than 3. The day
        // kinds ignore minimumBars and need 3 day bars.
        if (barsToShow_ < std::max(minimumBars, 3))
            return TArrival::TooShort;
    } else if (e.DayCount() < 3) {
        return TArrival::TooShort;
    }
    return TArrival::Run;
}

int TSimChartData::fillBars(TSimBars& bars)
{
    TRirarDraw& e = *engine_;
    TChartChange c;
    c.ViewStart = 0;
    c.LayoutWidth = 1200;
    int count = 0;
    if (e.Prepare(c) != 0)
        count = std::clamp(e.BarCount(), 0, MaxChartBars);
    // Every element is first set to the no-value marker, so bars of a longer previous request
    // cannot survive behind the new ones. Element 0 keeps the marker because bars count from 1.
    bars.Bars.assign(kSeriesSize,
                     TCalcBar{2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 0, NoSplit, 0, 0});
    for (int k = 1; k <= count; ++k) {
        const TChartBar& b = e.ChartBars()[k];
        bars.Bars[static_cast<size_t>(k)] =
            TCalcBar{b.Key, b.Open, b.High, b.Low, b.Close, b.Volume, b.SplitFactor, 0, 0};
    }
    // Must follow the copy, as it derives n and the columns from the bars. n can end up below the
    // returned count when the oldest bars hold the marker.
    bars.finish(count);
    return count;
}

} // namespace qv::sim
