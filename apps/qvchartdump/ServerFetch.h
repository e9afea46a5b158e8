#pragma once
// One chart request to a data server (the service's protocol over loopback), as the
// market-data client makes it: "Ready?", "Ready!", the request text, the framed reply.
#include <QByteArray>
#include <QString>

namespace qv::chartdump {

// Returns the parsed payload of receive mode 110, 112 or 186 for code+market (5 characters),
// or an empty array with the reason in error.
QByteArray fetchChartReply(const QString& host, quint16 port, int receiveMode, const QString& codeMarket,
                           const QString& count, QString& error);

} // namespace qv::chartdump
