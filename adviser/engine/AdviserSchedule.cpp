/*
 * Works out how long the file timer waits before its next check, from the schedule record's
 * next-update and data times, and holds the replaceable clock. Times are hour times 100 plus
 * minute, compared with the hour and seconds of the time passed in. A cycle that ends with an
 * auto-checked grid still behind overrides the result with a ten-second retry.
 */
#include "adviser/engine/AdviserSchedule.h"

#include "platform/text/Format.h"

#include <utility>

namespace qv::adv {

namespace {
std::function<QDateTime()> g_clock;
}

QDateTime AdviserNow()
{
    if (g_clock)
        return g_clock();
    // The service's stamps are Japan's wall-clock times (no daylight saving there), whatever
    // zone this machine is set to.
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(9 * 3600);
}
// Passing an empty function brings the system clock back.
void SetAdviserClock(std::function<QDateTime()> clock) { g_clock = std::move(clock); }

TFileSchedule ScheduleNextFileCheck(const TUpdateScheduleRec& rec, bool cycleEnds,
                                    const std::function<bool(int)>& autoChecked, const QTime& now)
{
    TFileSchedule out;
    const int next = rec[0];
    const int data = rec[1];
    if (next == 65535 || !now.isValid()) {
        out.changed = false;
        return out;
    }
    const int nextHour = next / 100, nextMinute = next % 100;
    const int hour = now.hour();
    const int nowSec = now.minute() * 60 + now.second();
    int64_t wait = 0;
    // Example: at 09:58:30 with next 1003, the next-hour branch gives 180 + 3600 - 3510 = 270
    // seconds, so the period is 280000 ms.
    if (next != data) {
        if (nextHour == hour) {
            // A minute already past still gives 1, so the check follows in 11 seconds rather than
            // the 60 of a zero wait.
            wait = std::max<int64_t>(nextMinute * 60 - nowSec, 1);
        } else if (nextHour == hour + 1) {
            wait = nextMinute * 60 + 3600 - nowSec;
        } else if (nextHour == hour + 2 && next < data) {
            wait = nextMinute * 60 + 7200 - nowSec;
        } else if (nextHour > hour) {
            out.updatesOver = true;
            out.trace = QStringLiteral("【エラー】次回更新ファイルが2時間以上離れている") +
                        Format("次回更新時刻 ( %.2d:%.2d )", {nextHour, nextMinute});
            wait = 0;
        } else {
            wait = 0;
        }
    } else {
        out.updatesOver = true;
    }
    int64_t period = wait > 0 ? wait * 1000 + 10000 : 60000;
    if (cycleEnds) {
        for (int g = 1; g <= 4; ++g)
            if (rec[static_cast<size_t>(1 + g)] != data && autoChecked && autoChecked(g)) {
                period = 10000;
                out.clearUpdatesOver = true;
                out.updatesOver = false;
                break;
            }
    }
    out.periodMs = static_cast<int>(period);
    out.debugLabel = Format("%.2d:%.2d", {nextHour, nextMinute}) + QStringLiteral(" 更新") +
                     QStringLiteral("   ( %1 秒後 )").arg(period / 1000);
    return out;
}

} // namespace qv::adv
