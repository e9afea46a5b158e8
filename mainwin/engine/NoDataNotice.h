#pragma once
// The notices of a chart or company reply that brought nothing to show: which replies count as
// empty and the caption the chart's base panel shows for them.
#include "core/vocabulary/RecvMode.h"

#include <QString>

namespace qv {

// "[東証] 指定" ... for a stock code by the chosen market digit (nothing for a market without
// a label), "[優先] 指定" for other codes. A night or session variant counts as market 0.
QString NoDataMarketLabel(bool stockCode, int marketChoice, int sessionKind);

// The no-data text of a chart mode; sessionByte is the chart header's session code.
QString ChartNoDataText(TRecvMode mode, int sessionKind, int sessionByte);

// Whether a chart reply shows the no-data notice: a tick reply without a tick, another reply
// without data (result 107), or data of another market than the one asked for (not "any" 255,
// not a night or session variant).
bool ChartReplyShowsNoData(TRecvMode mode, int result, int tickCount, int dataMarket, int marketChoice,
                           int sessionKind);

// code (4 characters) + market label + two blanks + the no-data text.
QString ChartNoDataCaption(const QString& code, bool stockCode, int marketChoice, TRecvMode mode, int sessionKind,
                           int sessionByte);

} // namespace qv
