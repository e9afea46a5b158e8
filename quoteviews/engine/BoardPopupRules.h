#pragma once
// Board maintenance without widgets: moving the later slots down when one board or 225 slot is
// deleted, and the plan of the night-session switch (which snapshots lose their price, which
// duplicate derivative codes go).

#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv {

// Slots n .. count-1 (1-based) take the contents of the next slot; the last filled slot is set to
// `empty`. Index 0 of v holds slot 1. Nothing for an n outside 1..count.
template <class T>
void ShiftSlotsDown(std::vector<T>& v, int n, int count, const T& empty)
{
    count = std::min<int>(count, int(v.size()));
    if (n < 1 || n > count)
        return;
    for (int i = n; i < count; ++i)
        v[size_t(i - 1)] = std::move(v[size_t(i)]);
    v[size_t(count - 1)] = empty;
}

struct TSessionCode {
    QString CodeText;
    int32_t CodeNo = 0;
    uint8_t Market = 0;
};

struct TEveningPlan {
    std::vector<int> ClearPrice;  // slots (1-based) whose snapshot loses its price
    std::vector<int> DeleteSlots; // slots to delete, highest first, so none is skipped
    bool RequestDue = false;
};

// The plan for switching the night session on or off over the codes of one board (slot 1 first),
// in the slot numbers before any deletion.
TEveningPlan PlanEveningSession(const std::vector<TSessionCode>& codes, bool on);

} // namespace qv
