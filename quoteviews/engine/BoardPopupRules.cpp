/*
 * Plans the night-session switch from a board's codes and changes nothing itself. Switching off
 * just picks snapshots to clear; switching on also marks later duplicates in gone, which become
 * the delete list at the end.
 */
#include "quoteviews/engine/BoardPopupRules.h"

#include "core/codes/StockCodes.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv {

TEveningPlan PlanEveningSession(const std::vector<TSessionCode>& codes, bool on)
{
    TEveningPlan plan;
    const int n = int(codes.size());
    std::vector<bool> gone(size_t(n), false);
    // The kind a code is matched by: its session kind 3 or 8, else its market digit.
    auto matchKind = [&](int i) {
        const int k = GetSessionKind(codes[size_t(i)].CodeNo, codes[size_t(i)].Market);
        return k == 3 || k == 8 ? k : int(codes[size_t(i)].Market);
    };
    for (int i = 0; i < n; ++i) {
        if (gone[size_t(i)])
            continue;
        const TSessionCode& c = codes[size_t(i)];
        int k = GetSessionKind(c.CodeNo, c.Market);
        if (k <= 0)
            continue;
        if (!on) {
            if (k == 2 || k == 7) {
                plan.ClearPrice.push_back(i + 1);
                plan.RequestDue = true;
            }
            continue;
        }
        if ((k == 3 && c.Market == TMarketDigit::Index) || (k == 8 && c.Market == TMarketDigit::DerivativeDay)) {
            plan.ClearPrice.push_back(i + 1);
            plan.RequestDue = true;
        }
        // Reduced as in matchKind, so both sides of the comparison below use the same scale.
        if (k != 3 && k != 8)
            k = c.Market;
        // The earliest slot of equal codes stays: if slots 2, 4 and 5 match, DeleteSlots becomes
        // 5, 4.
        for (int j = i + 1; j < n; ++j) {
            if (gone[size_t(j)] || codes[size_t(j)].CodeText != c.CodeText || matchKind(j) != k)
                continue;
            gone[size_t(j)] = true;
            plan.RequestDue = true;
        }
    }
    for (int j = n - 1; j >= 0; --j)
        if (gone[size_t(j)])
            plan.DeleteSlots.push_back(j + 1);
    return plan;
}

} // namespace qv
