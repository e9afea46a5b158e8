#pragma once
// Adding one typed code to the board's or the 225 board's code list, at the head or at the end,
// as the boards' code boxes do. The rows' own state (quotes, alarms, list-table references) moves
// with the codes through callbacks the board view supplies.

#include "core/protocol/QVSockTables.h"

#include <functional>
#include <vector>

namespace qv {

struct TBoardAddRules {
    int Capacity = 30;             // the board capacity in force (225 for the 225 board)
    bool FromHead = true;          // CodeAddFromHead
    bool DuplicationChange = true; // a code already on the board moves to where new codes go
};

struct TBoardAddHooks {
    std::function<void(int from, int to)> MoveRow; // 0-based rows; the row state follows its code
    std::function<void(int row)> DeleteRow;        // removes row (DeleteBoardSlot); default erases the code
    std::function<void(int row)> NewRow;           // marks the new row's state empty
};

// Markets that count as the same on a board: equal, 3 and 4, 2 and 5.
bool SameBoardMarket(int a, int b);

// Returns the 0-based row the code went to, or -1 when nothing changed.
int AddCodeToBoardList(std::vector<TRequestCode>& codes, const QString& code, uint8_t market,
                       const TBoardAddRules& rules, const TBoardAddHooks& hooks = {});

} // namespace qv
