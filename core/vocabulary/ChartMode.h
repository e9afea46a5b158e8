#pragma once
// The chart modes (the engine's ChartMode, the mode boxes' positions, the chart kind of the
// messages between programs) and one table of their names.

#include <QString>

#include <compare>
#include <span>

namespace qv {

enum class TChartMode : int {
    Tick = 0,
    Minute = 1,
    Day = 2,
    Week = 3,
    Month = 4,
};

inline constexpr int kChartModes = 5;

constexpr int ChartModeNumber(TChartMode m) { return static_cast<int>(m); }
constexpr TChartMode ChartModeOf(int number) { return static_cast<TChartMode>(number); }

// The mode is held as a plain number in records, settings and boxes; it compares with a name.
constexpr bool operator==(int number, TChartMode m) { return number == ChartModeNumber(m); }
constexpr std::strong_ordering operator<=>(int number, TChartMode m) { return number <=> ChartModeNumber(m); }

// Every number from day on is a daily-type chart (day, week, month bars), every number below
// it intraday (ticks, minute bars); that is how the engine has always split them.
constexpr bool IsDailyType(int mode) { return mode >= TChartMode::Day; }
constexpr bool IsIntraday(int mode) { return mode < TChartMode::Day; }
// A number some row has (header-only: readers without core's library check stored modes too).
constexpr bool IsChartModeNumber(int mode) { return mode >= 0 && mode < kChartModes; }

struct TChartModeInfo {
    TChartMode Mode;
    const char* Name;    // UTF-8, the menus' and radios' name ("ティック", "分足", ...)
    const char* BoxName; // UTF-8, the mode boxes' item
    const char* Unit;    // UTF-8, what one bar of a daily-type chart spans ("日", "週", "月"); empty intraday
};

// Every row, in mode order.
std::span<const TChartModeInfo> ChartModes();
// The row of a mode number; nullptr for a number no row has.
const TChartModeInfo* FindChartMode(int mode);
// The names of a mode number; empty for a number no row has.
QString ChartModeName(int mode);
QString ChartModeBoxName(int mode);
QString ChartModeUnit(int mode);

} // namespace qv
