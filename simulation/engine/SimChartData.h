#pragma once
// The chart data of the optimiser's requests: the simulation's chart engine that takes the
// replies of modes 112 (minute bars of 20 days) and 186-188 (daily, weekly, monthly bars), the
// checks of the data-ready message (missing, other-market, too short data), the receive-error
// count, and the copy of the prepared bars for the sweep.

#include <memory>

#include <QString>

#include "core/protocol/QVSockRequest.h"
#include "simulation/engine/RuleBacktest.h"
#include "simulation/engine/SimDayBars.h"

namespace qv {
class TRirarDraw;
}

namespace qv::sim {

// Receive errors: counted for the chart modes, reported when the count reaches the limit of the
// Interval setting. 107 (no data) and 108 (forced end) never count.
class TReceiveErrorCounter {
public:
    // The data-ready result of a mode; true when the error box is to be shown now.
    bool onResult(int mode, int code, int interval);
    int count() const { return count_; }

private:
    int count_ = 0;
};

// What the data-ready checks (after the error count) decide for an optimiser chart request.
enum class TArrival {
    Run,          // enough data: start the sweep
    NoData,       // "存在しない銘柄の為検索出来ません."
    CommFailure,  // "データ通信に失敗しました."
    NoMinuteData, // "データが無い為検索出来ません."
    TooShort,     // "保有期間が足りない為検索出来ません."
};

// The "検索エラー" box of an outcome: its lines (empty for Run).
QStringList ArrivalMessage(TArrival a);

class TSimChartData : public ChartReplyTarget {
public:
    TSimChartData();
    ~TSimChartData() override;
    bool StoreChartReply(const TParsedReply& reply, bool mainChart) override;

    TRirarDraw& engine() { return *engine_; }
    const TRirarDraw& engine() const { return *engine_; }
    TSimDayState& dayState() { return dayState_; }

    // Before a request: the bar kind decides the chart mode and interval; clears the counters of
    // the previous request's bars.
    void prepareRequest(TBarKind kind);
    TBarKind kind() const { return kind_; }

    // Steps of the data-ready message after the error count, for modes 112 and 186-188.
    // requestedMarket: 0 優先, 1 東証, 3 名証, 7, 8 or 255; sessionKind of the requested code;
    // minimumBars: the optimiser's smallest period of the bar kind.
    TArrival onArrival(int mode, int code, int requestedMarket, int sessionKind, int marketState, int minimumBars);
    // Trading unit of the last reply (65535 counts as 1).
    int32_t tradeUnit() const { return tradeUnit_; }
    // Bars to show (day kinds: the day bars; minute kinds: the slots of 20 days).
    int barsToShow() const { return barsToShow_; }

    // The prepared bars of the kind into the sweep's array (bar 1 the newest); the count the
    // optimiser limits N by (day kinds: the bars; minute kinds: the minute bars / interval).
    int fillBars(TSimBars& bars);

private:
    std::unique_ptr<TRirarDraw> engine_;
    TSimDayState dayState_;
    TBarKind kind_ = TBarKind::Day;
    int32_t tradeUnit_ = 1;
    int barsToShow_ = 0;
};

} // namespace qv::sim
