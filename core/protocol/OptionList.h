#pragma once
// The ordering of the derivative option entries of the all-names table.

#include "core/protocol/CodeNameRecord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

namespace qv {

// Orders the derivative option entries among the loaded records of the all-names table: calls
// before puts, then months (next year's January-March after December), then strikes. `trace`
// receives the line written when more than 2000 entries take part in debug mode.
void BuildOptionList(std::span<TCodeNameRec> records, bool debugMode,
                     const std::function<void(const QString&)>& trace = {});

} // namespace qv
