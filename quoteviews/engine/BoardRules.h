#pragma once
// Rules of the board-type views without widgets: the 24-colour scheme with its two palettes, the
// double-click action codes, the cell metrics and layouts of the quote board and the 225 board,
// the hit test, and the texts, colours and limit alarms of one board cell or 225 cell.
//
// Widths and paddings count Shift-JIS bytes (the views draw in a fixed-pitch font).

#include "core/vocabulary/MarketDigit.h"
#include "core/protocol/QVSockTables.h"
#include "mainwin/engine/BoardListRules.h"
#include "platform/canvas/Rect.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

// ---- colour scheme ----

// Colours as the window system stores them (0x00BBGGRR; the top bit names a system colour), the
// canvas's TColor.
using TBoardColor = int32_t;
constexpr TBoardColor BoardRGB(int r, int g, int b)
{
    return TBoardColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int kBoardColorCount = 24;
using TBoardColorScheme = std::array<TBoardColor, kBoardColorCount>;
// The light palette's background: the tool-tip background colour of the window system (clInfoBk).
inline constexpr TBoardColor kLightBackground = TBoardColor(0x80000000u | 24);
// Fills the scheme with the dark palette for colour number 0, the light one for any other number.
void SetBoardColors(TBoardColorScheme& scheme, int colorNo);

// ---- double-click actions ----

// A stored action as the views use it: a negative value reads as 4 (nothing).
inline int EffectiveAction(int stored) { return stored < 0 ? 4 : stored; }
// The chart kind an action names (0 tick, 1 minute, 2 daily, 3 weekly, 4 monthly); -1 for the
// actions that name none (4 nothing, 7 company page, unknown codes).
int ActionChartKind(int action);
// True for the actions that open a new chart window (0 and 8-11).
bool ActionOpensWindow(int action);
// OpenChartFromView: the chart kind of an action or kind code c.
int ChartKindOfCode(int c);
// The twelve double-click actions in the order the popups list them, with their captions.
struct TActionCaption {
    int Code;
    const char16_t* Caption;
};
inline constexpr TActionCaption kDoubleClickActions[12] = {
    {0, u"新しいｳｨﾝﾄﾞｳでティックを表示"},
    {8, u"新しいｳｨﾝﾄﾞｳで分足を表示"},
    {9, u"新しいｳｨﾝﾄﾞｳで日足を表示"},
    {10, u"新しいｳｨﾝﾄﾞｳで週足を表示"},
    {11, u"新しいｳｨﾝﾄﾞｳで月足を表示"},
    {1, u"ティック表示"},
    {2, u"分足表示"},
    {3, u"日足表示"},
    {5, u"週足表示"},
    {6, u"月足表示"},
    {7, u"企業情報表示"},
    {4, u"何も表示しない"},
};

// ---- metrics and layout ----

struct TCellMetrics {
    int FontHeight = 12;
    int Width = 0;
    int Height = 0;
    int CharWidth = 8;     // board only: character width for column offsets
    int MarkReduction = 0; // board only: height reduction of the price mark
};
// The board's metrics for size number 1-5 (others clamp into it) and weight (0 regular, 1 bold).
TCellMetrics BoardMetrics(int sizeNo, int style);
// The 225 board's metrics, from the small table when small is true.
TCellMetrics Board225Metrics(int sizeNo, int style, bool small);

struct TBoardLayout {
    int PanelWidth = 0;
    int PanelHeight = 0;
    std::vector<TRect> Cells; // cell 1 at index 0
};
// The board: count cells, cols per row (values below 1 count as 1).
TBoardLayout LayoutBoard(const TCellMetrics& m, int cols, int count);
// The 225 board: always 225 cells.
TBoardLayout Layout225(const TCellMetrics& m, int cols);
// The first cell (1-based) whose rectangle holds the point, edges included; 255 when none.
int BoardCellAt(const std::vector<TRect>& cells, int count, int x, int y);

// ---- texts ----

// The market labels of the board header and the company summary are MarketLabel's.
// The section label of a market (nothing for sections the market does not name).
QString SectionLabel(int market, int section, bool halfWidthOption = false);

// A 16-bit value is none at 0xFFFF; the update time "--:--" when missing.
QString BoardTimeText(int32_t internalTime);

// What the header, code line and notice title of a board cell read.
struct TBoardHeader {
    QString Text;        // padded to 27 bytes
    bool Red = false;    // a halted market or a system failure
    int LabelStart = 0;  // byte offset of the market part (drawn in entry 5), -1 when red
    QString NoticeTitle; // the header before the session part, " " and the trimmed code line
    QString CodeLine;    // padded to 27 bytes
};
TBoardHeader BoardHeaderTexts(const TBoardRow& row);

// The price mark: "Ｃ", "ザ" or an ideographic space.
QString BoardPriceMark(const TBoardRow& row);
// The price text right-aligned in `width` bytes ("*" before it at a stop flag).
QString BoardPriceText(const TBoardRow& row, int width);
// The change text and its colour entry (15 positive, 16 negative, 1 otherwise); empty when the
// price or the previous close is missing.
struct TChangeText {
    QString Text;
    int Entry = 1;
};
TChangeText BoardChangeText(const TBoardRow& row);
// The 225 cell's third line (18 bytes) and its colour entry.
TChangeText Board225ChangeText(const TTickerRow& row);
// The 225 cell's first line: code, blank and name padded to 18 bytes.
QString Board225NameLine(const TTickerRow& row);
// The 225 cell's price: stop mark and price, padded to 9 bytes.
QString Board225PriceText(const TTickerRow& row);

// One value's colours: font and brush entries of the scheme.
struct TValueColor {
    int Font = 1;
    int Brush = 0;
    bool Set = true; // false: the kind leaves the colours as they were
};
// SetValueColor: the colours of a board value of field kind 1 (price), 2 (volume), 3-22 (order
// book); flashing only when prev has values (Time not empty) and noFlash is false.
TValueColor BoardValueColor(const TBoardRow& row, const TBoardPrev& prev, bool noFlash, int kind);
// The 225 cell's price colours.
TValueColor Board225PriceColor(const TTickerRow& row, const TTickerPrev& prev, bool noFlash);

// Order-book value of a field kind 3-22 (level k: 4k-1 sell price, 4k sell quantity, 4k+1 buy
// price, 4k+2 buy quantity) from a row or a snapshot.
int32_t BookValue(const int32_t (&four)[4], const int32_t (&rest)[16], int kind);

// Whether the cell is redrawn in full (labels rewritten, nothing flashes).
bool BoardFullRedraw(const TBoardRow& row, const TBoardPrev& prev);

// ---- limit alarms ----

struct TAlarmNotice {
    int Side = 1; // 1 above, 2 below
    QString Message;
};
struct TAlarmOutcome {
    std::vector<TAlarmNotice> Notices; // notices to raise, in order
    bool SoundRequest = false;
};
// Evaluates the limits of one slot on its row: moves the alarm state to the previous state,
// recomputes it, marks the notice-shown flags of the sides whose notice is to be raised (only
// when showNotices) and tells whether the alarm sound is requested. The state's fields used:
// AlarmItem (0 price, 1 volume, 2 change), Upper, Lower, UpperFiredToday/LowerFiredToday (notice
// shown), UpperFiredCopy/LowerFiredCopy (acknowledged), LimitAlarmState, AlarmValues[0] (previous
// state).
TAlarmOutcome EvaluateBoardAlarm(const TBoardRow& row, TBoardRowState& state, bool showNotices);

} // namespace qv
