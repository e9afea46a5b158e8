#pragma once
// A deterministic synthetic market for chart fixtures: replies 110, 112 and 186.
#include <QByteArray>

namespace qv::chartdump {

QByteArray makeTickReply(int marketKind, int ticks, unsigned seed);
QByteArray makeMinuteReply(int marketKind, int days, unsigned seed);
QByteArray makeDayReply(int bars, unsigned seed);

} // namespace qv::chartdump
