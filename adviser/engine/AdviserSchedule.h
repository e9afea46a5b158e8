#pragma once
// The adviser's refresh arithmetic: when the next file cycle starts (from the next-update and
// data times the service stamps its condition files with), the error counting and its limit,
// and the clock all of it reads, which tests replace.

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

#include "adviser/engine/AdviserPages.h"
#include "core/vocabulary/RecvMode.h"
#include "core/vocabulary/ResultCode.h"

namespace qv::adv {

// The adviser's clock: Japan's time (the service's) unless a test sets another.
QDateTime AdviserNow();
void SetAdviserClock(std::function<QDateTime()> clock);

struct TFileSchedule {
    int periodMs = 60000;
    bool changed = true;      // false: word 0 unknown, FileTimer keeps its period
    bool updatesOver = false; // set: the day's updates are over
    bool clearUpdatesOver = false;
    QString trace;      // the "more than two hours" line, when any
    QString debugLabel; // "hh:mm 更新   ( n 秒後 )"
};

// rec: word 0 next update, word 1 data time, 2-5 the grids' data times. cycleEnds: the last grid
// of a cycle arrived; autoChecked(g): grid g's "自動更新" box.
TFileSchedule ScheduleNextFileCheck(const TUpdateScheduleRec& rec, bool cycleEnds,
                                    const std::function<bool(int)>& autoChecked, const QTime& now);

// Consecutive failures of one kind of request.
struct TErrorCount {
    int count = 0;
    // A failed result: true when this failure reaches the limit (the count starts again);
    // otherwise the count is the try to trace.
    bool fail(int interval)
    {
        if (++count >= ReceiveErrorLimit(interval)) {
            count = 0;
            return true;
        }
        return false;
    }
};

// Results that are neither counted nor reported: success, no data, forced end.
using ::qv::IsCountedFailure;

} // namespace qv::adv
