#pragma once
// Wire payloads of the chart replies (after the frame's head and tail are removed):
// 110/111 header + ticks; 82/112 header + minute days + executions; 114/186-188 header,
// 10-byte counts block, day bars, margin balances, executions.
#include <vector>

#include <QByteArray>

#include "chart/model/ChartRecords.h"

namespace qv {

QByteArray BuildTickReply(const std::array<uint8_t, kChartHeadSize>& header, const std::vector<TTickRecord>& ticks);
// Days are written with the slot count of the header's market kind.
QByteArray BuildMinuteReply(const std::array<uint8_t, kChartHeadSize>& header, const std::vector<TMinuteDay>& days,
                            const std::vector<TTickListEntry>& executions = {});
QByteArray BuildDayReply(const std::array<uint8_t, kChartHeadSize>& header, const std::vector<TDayBar>& bars,
                         const std::vector<TMarginBalance>& margins = {},
                         const std::vector<TTickListEntry>& executions = {}, std::array<uint8_t, 3> bytes = {});

} // namespace qv
