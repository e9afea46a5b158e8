/*
 * Decides whether a chart reply has nothing to show and builds the Japanese caption for that case.
 * ChartReplyShowsNoData makes the decision, while ChartNoDataCaption joins the code, the market
 * label and the text for the mode. Both the decision and the label treat session kinds 3, 7 and 8
 * specially through variantSession, so a change there affects both.
 */
#include "mainwin/engine/NoDataNotice.h"
#include "core/vocabulary/MarketDigit.h"
#include "core/vocabulary/ResultCode.h"


namespace qv {

namespace {
bool variantSession(int sessionKind) { return sessionKind == 3 || sessionKind == 7 || sessionKind == 8; }
} // namespace

QString NoDataMarketLabel(bool stockCode, int marketChoice, int sessionKind)
{
    // Codes that are not stock codes get the fixed label, whatever market was chosen.
    if (!stockCode)
        return QStringLiteral("[優先] 指定");
    const int choice = variantSession(sessionKind) ? 0 : marketChoice;
    // Index is let through separately from IsChoiceMarket; a market passing neither test gives an
    // empty label, and the caption then goes straight on to the blanks.
    if (choice != TMarketDigit::Index && !IsChoiceMarket(choice))
        return QString();
    return u'[' + MarketChoiceName(choice) + QStringLiteral("] 指定");
}

QString ChartNoDataText(TRecvMode mode, int sessionKind, int sessionByte)
{
    switch (mode) {
    case TRecvMode::QuoteTicks:
    case TRecvMode::TradeTicks:
        // The night wording needs session byte 22 or 23 for kind 3 but only 23 for kind 8; kind 7
        // gets the plain tick text.
        if ((sessionKind == 3 && (sessionByte == 22 || sessionByte == 23)) || (sessionKind == 8 && sessionByte == 23))
            return QStringLiteral("夜間のティックデータはありません　");
        return QStringLiteral("ティックデータはありません　");
    case TRecvMode::MinuteBars:
        return QStringLiteral("分足データはありません　");
    case TRecvMode::DayBars:
        return QStringLiteral("日足データはありません　");
    case TRecvMode::WeekBars:
        return QStringLiteral("週足データはありません　");
    case TRecvMode::MonthBars:
        return QStringLiteral("月足データはありません　");
    default:
        return QStringLiteral("表示データはありません  ");
    }
}

bool ChartReplyShowsNoData(TRecvMode mode, int result, int tickCount, int dataMarket, int marketChoice, int sessionKind)
{
    const bool tickMode = IsTickMode(mode);
    // Tick replies are judged by their count alone, and the result code is looked at only for the
    // other modes.
    if (tickMode && tickCount <= 0)
        return true;
    if (!tickMode && result == TResultCode::NoData)
        return true;
    // Data that did arrive still counts as empty when it belongs to another market than the one
    // asked for.
    return dataMarket != marketChoice && marketChoice != TMarketDigit::None && !variantSession(sessionKind);
}

QString ChartNoDataCaption(const QString& code, bool stockCode, int marketChoice, TRecvMode mode, int sessionKind,
                           int sessionByte)
{
    return code + NoDataMarketLabel(stockCode, marketChoice, sessionKind) + QStringLiteral("  ") +
           ChartNoDataText(mode, sessionKind, sessionByte);
}

} // namespace qv
