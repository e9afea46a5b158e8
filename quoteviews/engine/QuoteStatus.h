#pragma once
// The status number of a table quote record as a text (項番): trading phase and the state of the
// sell-side and buy-side quotes for stocks, the report phase for indices.

#include <QString>

#include <cstdint>

namespace qv {

// Pure. market: the record's market digit; section: its section byte.
QString QuoteStatusText(uint16_t codeNo, uint8_t market, int16_t status, uint8_t section);

// The item-number cell of a table row: empty when the status has more than three characters;
// otherwise the text (method 2) or the number padded with "0" to three digits (any other method).
QString StatusCellText(uint16_t codeNo, uint8_t market, int16_t status, uint8_t section, int method);

} // namespace qv
