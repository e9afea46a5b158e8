#pragma once
// The next / back buttons of the chart view and the company page stepping the chart code list.

#include "core/vocabulary/ViewNo.h"
#include "mainwin/engine/CodeHistory.h"

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;

namespace qv {

class TMainFrameLink;
class TMainFrameParts;
struct TKeyAction;

// Applies the button states of the list (next, back, list buttons).
void ApplyStepButtons(const TStepButtons& b, QAbstractButton* next, QAbstractButton* back, QAbstractButton* list);

// CodeNextSBClick / CodeNextCIClick: only while the view's search button is enabled; steps the
// list (the sender's tag decides: next 0, back 1), puts the code into the code box and runs the
// view's code entry with the stepping button as sender.
void StepCodeListClick(TChartCodeList& list, QAbstractButton* sender, QAbstractButton* next, QAbstractButton* back,
                       const QAbstractButton* searchButton, QLineEdit* codeEdit,
                       const std::function<void(QAbstractButton* sender)>& codeEntry);

// The main window's chart code list (kept with the state of the six stepping buttons until the
// chart and company screens show them). One step without wrapping; the next and back buttons of
// the view (chart or company page) take the new states; an open code-list window follows the
// position. Returns the entry at the new position padded to 5 characters.
QString StepChartCodeList(TMainFrameLink& f, TViewNo view, int direction);
// A chart code list entry (code padded to 4, then the market digit) shown in the chart view.
void ShowChartCodeEntry(TMainFrameLink& f, const QString& entry);
// The next (tag 0) and back (tag 1) buttons of the chart view and of the company page: a click
// on a disabled button, or while the view's search button is disabled, does nothing. The code
// then runs through the view's code entry without being recorded in the code history.
void StepChartView(TMainFrameParts& f, int tag);
void StepCompanyPage(TMainFrameParts& f, int tag);
// Fills the chart code list from the current view and positions it at the handed stock; then
// the six stepping buttons (also when the view handed nothing). The board and the 225 board hand
// their codes; the list table, ranking and market status their table screens' rows (without a
// screen they hand nothing and the list stays as it was).
void SetChartCodeList(TMainFrameLink& f, int32_t codeNumber, int32_t market, const QString& codeText, int32_t listKind);
// "Show this code in the chart view": the chart view takes the code and searches it. The second
// form also sets the chart kind (a new kind shows its whole range again) and the chart code list
// of the view it came from (listKind) under listTitle.
void ShowInChartView(TMainFrameLink& f, int32_t codeNumber, const QString& codeText, int32_t market);
void ShowInChartView(TMainFrameLink& f, int32_t codeNumber, const QString& codeText, int32_t market, int kind,
                     int32_t listKind, const QString& listTitle);

// Shortcut actions the main window carries out itself: controls it keeps as state (the chart's
// next and back buttons, market choice and auto-update box, the ranking's auto-update box) and
// the common page's actions on the stock of the current view (chart windows, chart kinds, home
// page, window switching). Empty when the action is not one of them; otherwise true when done,
// false to wait for the next tick.
std::optional<bool> MainFrameShortcutAction(TMainFrameParts& f, const TKeyAction& a);

} // namespace qv
