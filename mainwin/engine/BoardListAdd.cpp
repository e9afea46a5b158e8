/*
 * Puts one code into a board's list and keeps the list within its capacity, dropping the row at
 * the far end when it is full. A copy already listed is removed first, then rows shift to open a
 * place and the code is written there. The hooks run beside these steps so that state kept per row
 * stays lined up with the codes.
 */
#include "mainwin/engine/BoardListAdd.h"

#include <algorithm>

namespace qv {

bool SameBoardMarket(int a, int b)
{
    return a == b || ((a == 3 || a == 4) && (b == 3 || b == 4)) || ((a == 2 || a == 5) && (b == 2 || b == 5));
}

int AddCodeToBoardList(std::vector<TRequestCode>& codes, const QString& code, uint8_t market,
                       const TBoardAddRules& rules, const TBoardAddHooks& hooks)
{
    const int c = std::max(1, rules.Capacity);
    for (int i = 0; i < static_cast<int>(codes.size()); ++i) {
        if (codes[static_cast<size_t>(i)].Code != code ||
            !SameBoardMarket(codes[static_cast<size_t>(i)].Market, market))
            continue;
        if (!rules.DuplicationChange)
            return -1;
        // At the tail this tests the last place of a full board. In a shorter list even the last
        // code is removed and added again, so NewRow runs for it.
        if ((rules.FromHead && i == 0) || (!rules.FromHead && i == c - 1))
            return -1;
        // A supplied hook has to erase the code from the vector itself, because the row count is
        // read from it afterwards.
        if (hooks.DeleteRow)
            hooks.DeleteRow(i);
        else
            codes.erase(codes.begin() + i);
        break;
    }
    const int count = static_cast<int>(codes.size());
    int row = 0;
    if (rules.FromHead) {
        const int last = std::min(c, count + 1) - 1; // rows last-1 .. 0 move one down
        codes.resize(static_cast<size_t>(std::max(count, last + 1)));
        // Runs bottom-up so that no row is overwritten before it is copied. With 30 rows and
        // capacity 30, rows 28 to 0 move down and the old row 29 is lost.
        for (int r = last - 1; r >= 0; --r) {
            codes[static_cast<size_t>(r + 1)] = codes[static_cast<size_t>(r)];
            if (hooks.MoveRow)
                hooks.MoveRow(r, r + 1);
        }
        codes.resize(static_cast<size_t>(std::min(c, count + 1)));
        row = 0;
    } else if (count >= c) {
        for (int r = 1; r < count; ++r) {
            codes[static_cast<size_t>(r - 1)] = codes[static_cast<size_t>(r)];
            if (hooks.MoveRow)
                hooks.MoveRow(r, r - 1);
        }
        codes.resize(static_cast<size_t>(c));
        row = c - 1;
    } else {
        codes.resize(static_cast<size_t>(count + 1));
        row = count;
    }
    codes[static_cast<size_t>(row)] = TRequestCode{code, market};
    if (hooks.NewRow)
        hooks.NewRow(row);
    return row;
}

} // namespace qv
