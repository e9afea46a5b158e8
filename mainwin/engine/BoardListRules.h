#pragma once
// Rules of the board's list buttons and code boxes, kept apart from the widgets: which page of
// the ten list buttons shows a list, how a typed code with its market digit is read, and the row
// state the board keeps per code.

#include "core/numbers/NumberText.h"
#include "mainwin/engine/CodeListFile.h"

#include <QString>

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int kListPages = 5; // list buttons show lists 1-50 as five pages of ten

// The page (0-4) of the ten list buttons that shows list n (1-50).
int ListPageOf(int listNo);
// The list button (1-10) that shows list n on a page; 0 when that page does not show it.
int ListButtonOf(int listNo, int page);

// What Enter in the board's or the 225 board's code box does with the box's text.
struct TBoardCodeEntry {
    enum Kind { Nothing, SelectText, Add } kind = Nothing;
    QString code;       // 4 characters, zero-padded
    uint8_t market = 0; // the market digit to add with
};
TBoardCodeEntry ParseBoardCodeEntry(const QString& text);

// What Enter in the company page's code box does: the stock to show and what the box keeps.
struct TCompanyCodeEntry {
    bool run = false;
    QString code;    // 4 characters, zero-padded
    int market = 0;  // the company market choice
    QString boxText; // the box's text afterwards when only the code stays in it
};
TCompanyCodeEntry ParseCompanyCodeEntry(const QString& text, const QString& currentCode, int currentMarket);

// The state the board keeps per row beside its code (alarm limits of the list, display mode).
struct TBoardRowState {
    int32_t AlarmRow = 0;
    int32_t AlarmItem = 255;
    int32_t Upper = kEmptyValue;
    int32_t Lower = kEmptyValue;
    bool UpperFiredToday = false, LowerFiredToday = false;
    bool UpperFiredCopy = false, LowerFiredCopy = false;
    int32_t AlarmValues[2] = {0, 0};
    int32_t LimitAlarmState = 0; // 0 none; the board view gives the other values their meaning
    int32_t InfoMode = 0;
    QString Homepage;
};
using TBoardRowStates = std::array<TBoardRowState, 30>;

// The row state of a code loaded from a list (row 1-based), or of a typed code (AddBoardCode).
TBoardRowState RowStateFromList(const TBoardListCode& c, int row, int infoMode);
TBoardRowState RowStateForTypedCode(int infoMode);
// The limit display mode changed: every row with a limit-alarm state shows it anew (state 3).
void MarkLimitAlarmsForRedraw(TBoardRowStates& rows);

} // namespace qv
