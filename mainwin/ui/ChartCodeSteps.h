#pragma once
// The next / back buttons of the chart view and the company page stepping the chart code list.

#include "mainwin/files/CodeHistory.h"

#include <functional>

class QAbstractButton;
class QLineEdit;

namespace qv {

class TQVMainFrame;
struct TKeyAction;

// Applies the button states of the list (next, back, list buttons).
void ApplyStepButtons(const TStepButtons& b, QAbstractButton* next, QAbstractButton* back, QAbstractButton* list);

// CodeNextSBClick / CodeNextCIClick: only while the view's search button is enabled; steps the
// list (the sender's tag decides: next 0, back 1), puts the code into the code box and runs the
// view's code entry with the stepping button as sender.
void StepCodeListClick(TChartCodeList& list, QAbstractButton* sender, QAbstractButton* next, QAbstractButton* back,
                       const QAbstractButton* searchButton, QLineEdit* codeEdit,
                       const std::function<void(QAbstractButton* sender)>& codeEntry);

// The main window's chart code list (ChartCodeList, ChartCodePos and the state of the six
// stepping buttons, kept by the main window until the chart and company screens show them).
// One step without wrapping; next and back take the new states; an open code-list window
// follows the position. Returns the entry at the new position padded to 5 characters.
QString StepChartCodeList(TQVMainFrame& f, bool& next, bool& back, int direction);
// The next (tag 0) and back (tag 1) buttons of the chart view and of the company page: a click
// on a disabled button, or while the view's search button is disabled, does nothing. The code
// then runs through the view's code entry without being recorded in the code history.
void StepChartView(TQVMainFrame& f, int tag);
void StepCompanyPage(TQVMainFrame& f, int tag);
// Shortcut actions on controls the main window keeps as state: the chart's next and back buttons
// and its auto-update box, the ranking's auto-update box. False when the action is not one of them.
bool MainFrameShortcutAction(TQVMainFrame& f, const TKeyAction& a);

} // namespace qv
