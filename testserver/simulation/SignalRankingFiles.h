#pragma once
// SIMRK001.DAT-SIMRK008.DAT of the test server: each stock's trades by its relative strength on
// its last 500 day bars, worked out here with plain arithmetic so that the program's ranking-detail
// run of a row is checked against them; the stocks with a result ranked by win rate.

#include <cstdint>

#include <QByteArray>

namespace qv::ts {

class Market;

// damaged: the head counts one record more than the file holds.
QByteArray SignalRankingFile(Market& market, int kind, int32_t date, uint8_t sequence, bool damaged);

} // namespace qv::ts
