#pragma once
// Arithmetic of the main chart's shown range: the period slider's window in slots and pixels,
// its handles and window drags, the Shift keys of daily-type charts and the zoom around the
// mouse. The widgets (slider image, chart view) feed in pixels and bar indices and apply the
// results; nothing here draws.
//
// The shown range counts from the newest loaded bar (position 1): ShowStart is the newest shown
// bar, ShowExtent the oldest shown position on minute charts and the shown bar count on
// daily-type charts; 0 means not set.

#include <cstdint>
#include <vector>

#include "core/vocabulary/ChartMode.h"

#include <QString>

namespace qv {

// What of the chart the range rules read and write.
struct TShownRange {
    int ChartMode = 2; // 1 minute, 2-4 daily-type (0 tick: no range)
    int ShowStart = 0;
    int ShowExtent = 0;
    int PeriodChoice = 5; // daily-type window 0-5
    int PeriodBars = 0;   // the display row count of the chart
    int DayBarCount = 0;  // loaded day-type bars
    int BarsPerDay = 0;   // minute charts
    int MinuteDays = 0;   // minute days asked for (RecvDays)
    bool dailyType() const { return IsDailyType(ChartMode); }
    // Slots of the strip: 500 day-type records, 20 minute days.
    int total() const { return dailyType() ? 500 : 20 * BarsPerDay; }
};

// The slider's own state (TQV_Slider's fields the arithmetic needs).
struct TSliderWindow {
    int ImageWidth = 0;                        // W
    int SliderTotal = 0;                       // T
    int StartSlot = 1, EndSlot = 0, Width = 0; // slots from the newest: start newest, end oldest
    int LeftX = 0, RightX = 0;                 // pixel edges (left = oldest side)
    int DragKind = 0;                          // 0 none, 1 left handle, 2 right handle, 3 window
    bool Dragging = false;
    int AnchorX = 0;
    bool Initialised = false;
};

// Bars of a daily-type window by PeriodChoice (30, 60, 90, 150, 300, 500).
int PeriodWindowBars(int periodChoice);
// x pixel of slot i (1 = newest) of n slots on an image W pixels wide.
int SliderSlotX(int i, int n, int imageWidth);
// Window edges of a reset slider: SliderTotal, start and end slot, left and right x.
void ResetSliderWindow(TSliderWindow& s, const TShownRange& r);
// Window taken from the chart's shown range (MoveSlider how 2), for the total T.
void SliderWindowFromRange(TSliderWindow& s, const TShownRange& r, int total);

// 1 left handle, 2 right handle, 3 window or grip, 0 elsewhere. imageHeight locates the grip
// (the lowest 10 pixels between gripLeft and gripRight).
int SliderHitTest(const TSliderWindow& s, int x, int y, int imageHeight, int gripLeft, int gripRight);
// A handle's x: 1 for x <= 0, at most W - 1.
int ClampSliderX(const TSliderWindow& s, int x);

// A drag step: which ApplySliderDrag call the mouse at x asks for. kind 0: no change.
struct TSliderDragStep {
    int Kind = 0;
    int Sub = 0;
};
TSliderDragStep SliderDragMove(TSliderWindow& s, int x);

// Applies a dragged window to the slider and the shown range (the caller then zooms with 100
// and redraws the strip).
void ApplySliderDrag(TSliderWindow& s, TShownRange& r, int kind, int sub);

// Shift + End/Home/Left/Right on daily-type charts. False: not handled (the range is untouched).
enum class TSliderKeyCode { Home, End, Left, Right };
bool SliderKey(TShownRange& r, TSliderKeyCode key, bool shift);

// Zoom of the shown range: 33 more bars, 34 fewer bars, around the bar under the mouse.
// mouseBar is BarIndexAt of the mouse x with the choice ZoomBarChoice gives; marginBars the
// right-margin positions (daily-type charts with trend choice 2). True when the range changed.
inline constexpr int kZoomOut = 33;
inline constexpr int kZoomIn = 34;
inline constexpr int kZoomRepaint = 100;
int ZoomBarChoice(const TShownRange& r, int trendChoice);
bool ZoomRange(TShownRange& r, int command, int mouseBar, int trendChoice, int marginBars);

// Grid row the value grid scrolls to after a zoom for the bar index under the cursor (daily-type:
// ShowExtent - index; minute: rows - index + 1), and the top row that centres it.
int ZoomGridRow(const TShownRange& r, int barIndex, int rowCount);
int CentredTopRow(int row, int visibleRows);

// The slider's date labels. dates[i - 1] is the date (yyyymmdd) of slot i, newest first; 0 or
// 2147483647 for none. At a slot whose label differs from the run to its right, that run has
// ended: its label goes after the run's last slot (Slot), with a separator there where the rule
// draws one. Minute charts (mode 1) label every day by its day of the month with a separator,
// the oldest day too; daily charts (2) odd months, and at a year change "YY/M" with a separator;
// weekly charts (3) every change of year, monthly charts (4) every second one, as "YY".
struct TSliderLabel {
    int Slot = 0;
    QString Text;
    bool Separator = false;
};
std::vector<TSliderLabel> SliderLabels(int chartMode, const std::vector<int32_t>& dates);

} // namespace qv
