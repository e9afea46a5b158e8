#pragma once
// Arithmetic and texts of the main chart's mouse tools: the measurement of a span of bars (the
// floating box and the measurement lines it leaves), the price pair of the change rate, the
// parallel-line offset and the list of drawn objects. The chart view draws with these.

#include "chart/model/ChartRecords.h"

#include <QString>

#include <array>
#include <cstdint>

namespace qv {

// Caption of the menu item HSetting<n> (n 1-16).
QString DailyRateCaption(int n);
// Start and end price of a bar pair for the rate choice n (1-16): start close/open/high/low for
// 1-4/5-8/9-12/13-16, end open/high/low/close by (n - 1) mod 4.
int32_t RateStartPrice(const TChartBar& bar, int n);
int32_t RateEndPrice(const TChartBar& bar, int n);

// One measurement: bars lo..hi (1 = newest) of the unified bars [1..count].
struct TMeasureSums {
    int64_t Volume = 0;   // sum of the volumes that are not empty
    double Rate = 0;      // (end - start) / start x 100; 0 when a bar index is not above 0 or start is 0
    int64_t BarCount = 0; // hi - lo + 1
};
TMeasureSums MeasureSpan(const TChartBar* bars, int count, int startBar, int endBar, int rateNo);

// Texts of the measurement box at x 10: volume "%13s" with separators (y 22), rate "%13.2f"
// (y 54), bar count "%13d" (y 86).
struct TMeasureBoxTexts {
    QString Volume, Rate, Bars;
};
TMeasureBoxTexts MeasureBoxTexts(const TMeasureSums& m);
// Colour of the rate text: fuchsia above 0, below 0 green (light scheme 1) or aqua, else colour 54.
int32_t MeasureRateColour(double rate, int colorNo, int32_t colour54);

// The measurement lines of the main chart: entries 1..count (at most 100).
inline constexpr int kMaxMeasureLines = 100;
struct TMeasureLine {
    int32_t StartBar = 0, EndBar = 0, Y = 0;
    int64_t Volume = 0, Rate100 = 0, BarCount = 0;
};
struct TMeasureLines {
    std::array<TMeasureLine, kMaxMeasureLines + 1> Lines{}; // [1..100]
    // A new entry at the end; the 101st drops the oldest. Returns its index (the new count).
    int Open(int32_t& count);
    void Set(int index, int32_t startBar, int32_t endBar, int32_t y, const TMeasureSums& m);
};
// Labels of a measurement line: above, the volume with separators; below, "count(rate%)".
QString MeasureLineUpperText(const TMeasureLine& l);
QString MeasureLineLowerText(const TMeasureLine& l);

// The parallel-line dialog's offset after a click: ↑ +1, ↓ -1, within -100..100.
int StepParallelOffset(int offset, bool up);

// Menu hint of the type of object to draw: 1 line, 2 rectangle, 3 ellipse, 4 parallel lines;
// offset of a new object (5 for parallel lines).
inline int NewObjectOffset(int type) { return type == 4 ? 5 : 0; }

} // namespace qv
