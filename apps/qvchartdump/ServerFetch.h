#pragma once
// One chart request to a data server (the service's protocol over loopback), as the
// market-data client makes it: "Ready?", "Ready!", the request text, the framed reply.
#include "core/vocabulary/RecvMode.h"

#include <QByteArray>
#include <QString>

namespace qv::chartdump {

// Returns the checked payload of a chart mode (ticks, minute bars, day bars) for code+market
// (5 characters),
// or an empty array with the reason in error.
QByteArray fetchChartReply(const QString& host, quint16 port, TRecvMode receiveMode, const QString& codeMarket,
                           const QString& count, QString& error);

} // namespace qv::chartdump
