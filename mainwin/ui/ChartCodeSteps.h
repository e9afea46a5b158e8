#pragma once
// The next / back buttons of the chart view and the company page stepping the chart code list.

#include "mainwin/files/CodeHistory.h"

#include <functional>

class QAbstractButton;
class QLineEdit;

namespace qv {

// Applies the button states of the list (next, back, list buttons).
void ApplyStepButtons(const TStepButtons& b, QAbstractButton* next, QAbstractButton* back, QAbstractButton* list);

// CodeNextSBClick / CodeNextCIClick: only while the view's search button is enabled; steps the
// list (the sender's tag decides: next 0, back 1), puts the code into the code box and runs the
// view's code entry with the stepping button as sender.
void StepCodeListClick(TChartCodeList& list, QAbstractButton* sender, QAbstractButton* next, QAbstractButton* back,
                       const QAbstractButton* searchButton, QLineEdit* codeEdit,
                       const std::function<void(QAbstractButton* sender)>& codeEntry);

} // namespace qv
