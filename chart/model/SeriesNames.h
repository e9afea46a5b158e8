#pragma once
// Marks in the names of data-window series that readers of the series look for: series drawn
// ahead of the last bar (the cloud's leading spans, an average moved to later bars, the
// Shinohara C lines) and how far. The cloud's and Shinohara's names are the indicator table's
// label stems; the moved average's marks are the ones its label is built with.
#include <QString>

namespace qv {

// A moved average's label starts with this mark, and ">" and the number of bars follow when it
// is moved to later bars ("<" earlier, "^" up, "v" down by a percentage).
inline constexpr char16_t kMovedAverageMark[] = u"平";
inline constexpr char16_t kLaterBarsMark[] = u">";
inline constexpr char16_t kEarlierBarsMark[] = u"<";
inline constexpr char16_t kUpPercentMark[] = u"^";
inline constexpr char16_t kDownPercentMark[] = u"v";

struct TSeriesNameMarks {
    QString LeadingSpan1;                // the cloud's first leading span ("-目先１")
    QString LeadingSpan;                 // both leading spans ("-目先")
    QString LeadingSpanCore;             // "目先"
    QString ShinoharaMain, ShinoharaSub; // "篠原C主", "篠原C副"
    QString Shinohara;                   // "篠原C"
};
// From the indicator table's rows of codes 10 and 33.
const TSeriesNameMarks& SeriesNameMarks();

} // namespace qv
