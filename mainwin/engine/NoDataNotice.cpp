#include "mainwin/engine/NoDataNotice.h"

namespace qv {

namespace {
bool variantSession(int sessionKind) { return sessionKind == 3 || sessionKind == 7 || sessionKind == 8; }
} // namespace

QString NoDataMarketLabel(bool stockCode, int marketChoice, int sessionKind)
{
    if (!stockCode)
        return QStringLiteral("[優先] 指定");
    switch (variantSession(sessionKind) ? 0 : marketChoice) {
    case 0:
        return QStringLiteral("[優先] 指定");
    case 1:
        return QStringLiteral("[東証] 指定");
    case 3:
        return QStringLiteral("[名証] 指定");
    case 6:
        return QStringLiteral("[福証] 指定");
    case 8:
        return QStringLiteral("[札証] 指定");
    default:
        return QString();
    }
}

QString ChartNoDataText(TRecvMode mode, int sessionKind, int sessionByte)
{
    switch (mode) {
    case TRecvMode::QuoteTicks:
    case TRecvMode::TradeTicks:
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
    if (tickMode && tickCount <= 0)
        return true;
    if (!tickMode && result == 107)
        return true;
    return dataMarket != marketChoice && marketChoice != 255 && !variantSession(sessionKind);
}

QString ChartNoDataCaption(const QString& code, bool stockCode, int marketChoice, TRecvMode mode, int sessionKind,
                           int sessionByte)
{
    return code + NoDataMarketLabel(stockCode, marketChoice, sessionKind) + QStringLiteral("  ") +
           ChartNoDataText(mode, sessionKind, sessionByte);
}

} // namespace qv
