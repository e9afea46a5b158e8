#pragma once
// The lines of the time-line window: one line per extraction event of the day (newest first when
// shown), each followed by the same stock's earlier events as the members of its group. The lines
// are counted before any is built; above kTimeLineMaxLines nothing changes.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "adviser/engine/AdviserFiles.h"

namespace qv::adv {

inline constexpr int kTimeLineMaxLines = 300000;
inline constexpr uint8_t kHiddenMember = 255;
inline constexpr uint8_t kShownMember = 254;

// Buy side: conditions 1, 3, 5, 6, 7, 8; sell side: the others of 1-12.
bool IsBuyCondition(int conditionNo);

struct TTimeLineFilter {
    std::array<uint8_t, 12> Titles = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}; // TLTitle
    int Display1 = 0;                                                      // 1 extractions only, 2 removals only
    int Display2 = 0;                                                      // 1 buy side only, 2 sell side only
};

// The lines of the last build, sorted, with their group marks (members that follow a head, or
// 255/254 for a hidden/shown member).
struct TTimeLine {
    std::vector<QString> Lines;
    std::vector<uint8_t> Marks;
    int LineCount = 0; // 0 forces a full rebuild
};

enum class TTimeLineOutcome { Cancelled, NoData, Same, TooMany, Built };
struct TTimeLineResult {
    TTimeLineOutcome Outcome = TTimeLineOutcome::NoData;
    int64_t Lines = 0; // counted lines
    QString CountText; // what the count panel shows
};

// Counts the lines the history gives under the filter (no line is built).
int64_t CountTimeLineLines(const ExtractHistoryTable& history, const TTimeLineFilter& filter);

// Builds and sorts the lines and their marks into tl. name(code text) gives a stock's name (by
// its text, which alone names an alphabetic code);
// condition(number) a condition's name; cancel() is asked after each stock with earlier entries
// (the caller serves its events there).
TTimeLineResult BuildTimeLine(const ExtractHistoryTable& history, const TTimeLineFilter& filter,
                              const std::function<QString(const QString&)>& name,
                              const std::function<QString(int)>& condition, TTimeLine& tl,
                              const std::function<bool()>& cancel = {});

// The five cell texts of display row r (1 = the newest line).
std::array<QString, 5> TimeLineRowTexts(const TTimeLine& tl, int row);
// The condition name as the title column shows it: a trailing "銘柄・抽出条件", else "銘柄", cut.
QString TimeLineTitle(const QString& conditionName);

} // namespace qv::adv
