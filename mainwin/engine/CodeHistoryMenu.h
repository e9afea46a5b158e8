#pragma once
// The texts of the code history menu ("↓" beside each code box): the last ten codes of a
// context with their market tag and name, then the fixed indices and derivatives; and the code
// a chosen item enters into its code box.

#include "core/protocol/QVSockTables.h"

#include <QString>

#include <span>
#include <vector>

namespace qv {

struct TCodeHistoryItem {
    QString Caption;
    int Tag = 0; // the market digit of a history item, the code and market of a fixed one
    bool Separator = false;
};

// The menu of a history (entries 0-9, the newest at the highest used position).
std::vector<TCodeHistoryItem> CodeHistoryMenuItems(const QString (&history)[10], std::span<const TCodeNameRec> names,
                                                   bool eveningSession);

// The five characters a chosen item enters (code padded to 4 and the market digit).
QString CodeHistoryChoice(const QString& caption, int tag);

} // namespace qv
