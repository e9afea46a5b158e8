/*
 * Turns what the user entered into a chart request. ApplyChartCodeEntry settles code, market and
 * kind in the shared entry state and says whether to ask for a chart and what to add to the
 * history. The other functions derive the request from such values: the market digit to send, the
 * receive mode, the record count and a key that tells charts apart. The mode comes first, since
 * the count depends on it.
 */
#include "chartscreens/engine/ChartRequest.h"

#include "chart/model/RirarDraw.h"
#include "core/vocabulary/ChartMode.h"
#include "core/protocol/ChartReplyLayout.h"
#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv {

TChartEntryResult ApplyChartCodeEntry(TChartEntryState& s, TChartEntrySender sender)
{
    TChartEntryResult r;
    // The timer works from the stored CodeText, not the box: it changes at most the code number
    // and market, adds no history and still asks for the chart.
    if (sender == TChartEntrySender::ChartTimer) {
        s.CodeNumber = CodeTextToNumber(s.CodeText);
        const int sk = GetSessionKind(s.CodeNumber, s.Market);
        if ((sk == 3 && s.Market != TMarketDigit::IndexEvening) ||
            (sk == 8 && s.Market != TMarketDigit::DerivativeEvening))
            s.Market = sk;
        r.Request = true;
        return r;
    }
    const QString text = s.BoxText.trimmed();
    if (text.isEmpty())
        return r;
    if (s.CodeEdited) {
        s.Market = 0;
        s.CodeEdited = false;
        // A freshly typed 4-character code confirmed in the box itself asks "優先".
        if (sender == TChartEntrySender::CodeEdit)
            s.MarketBoxIndex = 0;
    }
    s.CodeNumber = CodeTextToNumber(text.left(4));
    QString code;
    if (text.size() >= 5) {
        // A fifth character is the market: "72033" gives code "7203" and market 3. Shorter input
        // takes the market from the box unless the session kind is 3, 6, 7 or 8, and is padded,
        // "72" to "0072".
        s.Market = StrToIntZero(text.mid(4, 1));
        code = PadZeroLeft(text.left(4).trimmed(), 4);
    } else {
        const int sk = GetSessionKind(s.CodeNumber, s.Market);
        if (sk != 3 && sk != 6 && sk != 7 && sk != 8)
            s.Market = s.MarketBoxIndex == 2 ? MarketNumber(TMarketDigit::Nagoya)
                                             : (s.MarketBoxIndex == 1 ? MarketNumber(TMarketDigit::Tokyo) : 0);
        code = PadZeroLeft(text, 4);
    }
    s.BoxText = code;
    if (s.Market > TMarketDigit::Nagoya && (s.Market < TMarketDigit::Fukuoka || s.Market > TMarketDigit::Sapporo))
        s.Market = 0;
    s.CodeText = code;
    if ((s.Market == TMarketDigit::Fukuoka || s.Market == TMarketDigit::Sapporo) && IsStockCode(code))
        s.Market = 0;
    s.Kind = s.ChartModeBoxIndex;
    // Read again because the market may have changed since the first look. Kinds 3 and 8 serve
    // directly as the market number.
    const int sk = GetSessionKind(s.CodeNumber, s.Market);
    if (sk == 3 || sk == 8) {
        s.MarketBoxIndex = 0;
        s.Market = sk;
    } else if (s.Market == TMarketDigit::DerivativeDay) {
        s.MarketBoxIndex = 0;
    } else {
        if (!IsStockCode(code))
            s.Market = 0;
        // Market 2 has no item of its own; the box shows its index 2.
        s.MarketBoxIndex =
            (s.Market == TMarketDigit::Nagoya || s.Market == TMarketDigit::Osaka)
                ? 2
                : (s.Market == TMarketDigit::Tokyo ? 1 : (s.Market == TMarketDigit::Index ? 0 : s.MarketBoxIndex));
    }
    switch (sender) {
    case TChartEntrySender::HisPopup:
        s.BoxText = s.BoxText.left(4);
        r.AddHistory = true;
        break;
    case TChartEntrySender::CodeStep:
    case TChartEntrySender::CodeList:
        s.BoxText = s.BoxText.left(4);
        break;
    default:
        r.AddHistory = true;
        break;
    }
    r.HistoryEntry = s.CodeText + QString::number(s.Market % 10);
    r.Request = true;
    return r;
}

int32_t RequestMarketDigit(int32_t market)
{
    return market == TMarketDigit::JasdaqHandOff ? 0 : (market == TMarketDigit::Hercules ? 2 : market);
}

TRecvMode MainChartMode(int chartKind, int recvRirarMode, bool indexCode, bool sameChart)
{
    using M = TRecvMode;
    switch (ChartModeOf(chartKind)) {
    case TChartMode::Tick:
        // An index code gets quote ticks whatever recvRirarMode says.
        return (indexCode || recvRirarMode != 0) ? M::QuoteTicks : M::TradeTicks;
    case TChartMode::Minute:
        return M::MinuteBars;
    case TChartMode::Day:
        // Day, week and month share one mode when the same chart is updated, so the mode alone no
        // longer tells the period.
        return sameChart ? M::LatestBars : M::DayBars;
    case TChartMode::Week:
        return sameChart ? M::LatestBars : M::WeekBars;
    case TChartMode::Month:
        return sameChart ? M::LatestBars : M::MonthBars;
    default:
        return M::KeepAlive;
    }
}

int32_t MainChartRequestCount(TRecvMode mode, bool sameChart, const TRirarDraw& e)
{
    if (!sameChart)
        return IsBarsMode(mode) ? 99999 : 0;
    if (IsTickMode(mode)) {
        // Without any tick held the header's count is not used, and the request starts from 0.
        if (e.TickRecordCount() <= 0)
            return 0;
        return e.HeadI32(mode == TRecvMode::QuoteTicks ? ChartHeadAt::ExecutionsA : ChartHeadAt::ExecutionsB);
    }
    return e.HeadI32(ChartHeadAt::ExecutionsB);
}

QString MainChartKey(const QString& codeText, int32_t market, int chartKind, int recvRirarMode)
{
    QString k = PadZeroLeft(codeText, 4) + QString::number(market % 10) + QString::number(chartKind);
    // The tick mode picks between quote and trade ticks, so it is part of the key; "7203", market
    // 1, kind 2 gives "720312" without it.
    if (chartKind == TChartMode::Tick)
        k += QString::number(recvRirarMode);
    return k;
}

} // namespace qv
