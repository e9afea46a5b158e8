#pragma once
// A tech set of candles with the ichimoku lines, and where a chart lists its series.
#include "chart/model/ChartRecords.h"
#include "chart/model/RirarDraw.h"

#include <QString>

#include <functional>
#include <vector>

namespace qv::test {

// Candles and the ichimoku lines (26, 9, 26, 52 and 26 bars), both in the price pane.
inline std::vector<TTechEntry> CandlesWithIchimoku()
{
    std::vector<TTechEntry> set(2);
    set[0].TechCode = 1;
    set[0].Pane = 1;
    set[0].Params.fill(kEmptyValue);
    set[0].Colors = {0, 5, 2, 1, 5, 2};
    set[1].TechCode = 10;
    set[1].Pane = 1;
    set[1].Params = {0, 26, 9, 26, 52, 26};
    set[1].Colors = {0, 1, 2, 3, 4, 5};
    return set;
}

// The last listed series (1 = the first) whose name passes, 0 when none does.
inline int SeriesWhere(const TRirarDraw& e, const std::function<bool(const QString&)>& pass)
{
    int found = 0;
    for (int i = 1; i <= e.InfoSeriesCount(); ++i)
        if (pass(e.InfoSeries()[size_t(i)].Name))
            found = i;
    return found;
}

inline int SeriesContaining(const TRirarDraw& e, const QString& part)
{
    return SeriesWhere(e, [&](const QString& name) { return name.contains(part); });
}

// The lagging line and the close it copies 25 bars back.
inline int LaggingSeries(const TRirarDraw& e) { return SeriesContaining(e, QStringLiteral("遅行")); }
inline int CloseSeries(const TRirarDraw& e)
{
    return SeriesWhere(e, [](const QString& name) { return name.trimmed() == QStringLiteral("終値"); });
}

} // namespace qv::test
