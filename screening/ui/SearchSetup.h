#pragma once
// The search set-up's rules without widgets: the date list of a bar kind, the month calendar
// over the data's dates and the cascading checks of the target items.

#include "screening/engine/QVSFio.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace qv::scr {

inline constexpr int kTargetItems = 14;
using TTargetItems = std::array<bool, kTargetItems>;

// The 14 items of the target list (item 13 without its list number).
QString TargetItemText(int item);

// Date list items of a bar kind (1-7): "yyyy年mm月dd日 HH:MM i本前" (no time for day, week and
// month). Minute kinds list the session times of their slot table, newest first.
QStringList DateListItems(const TDateTable& dates, int barKind);
// Characters 16-20 (Shift-JIS bytes) of an item: the time text the search reads.
QString DateItemTime(const QString& item);

// Month calendar: months numbered from the newest, each with its days and data flags.
struct TCalendarMonth {
    int Year = 0, Month = 0;
    int FirstWeekday = 1; // 1 Sunday .. 7 Saturday
    std::array<int32_t, 31> Date{};
    std::array<bool, 31> HasData{};
};
struct TCalendarModel {
    std::vector<TCalendarMonth> Months; // index 0 the newest month
    // Index of the month holding yyyymmdd; -1 when none.
    int monthOf(int32_t date) const;
};
// Up to 28 years back from `from` (the later of today and the newest date), flags set from the
// 500 dates of the data kind.
TCalendarModel BuildCalendarModel(const TDateTable& dates, int fileSlot, QDate from);

// A click on target item `clicked` whose new state is already in items: the cascade.
void ApplyTargetClick(TTargetItems& items, int clicked);
// Bytes 1-11 of the search targets from the items (bytes 12-18 untouched).
void TargetFlagsFromItems(const TTargetItems& items, std::array<uint8_t, 18>& flags);
// The items shown for the stored flags (before the file checks of the window).
TTargetItems ItemsFromTargetFlags(const std::array<uint8_t, 18>& flags);

} // namespace qv::scr
