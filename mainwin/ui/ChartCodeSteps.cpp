#include "mainwin/ui/ChartCodeSteps.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVariant>

namespace qv {

void ApplyStepButtons(const TStepButtons& b, QAbstractButton* next, QAbstractButton* back, QAbstractButton* list)
{
    if (next)
        next->setEnabled(b.Next);
    if (back)
        back->setEnabled(b.Back);
    if (list)
        list->setEnabled(b.List);
}

void StepCodeListClick(TChartCodeList& list, QAbstractButton* sender, QAbstractButton* next, QAbstractButton* back,
                       const QAbstractButton* searchButton, QLineEdit* codeEdit,
                       const std::function<void(QAbstractButton* sender)>& codeEntry)
{
    if (!searchButton || !searchButton->isEnabled() || !sender)
        return;
    TStepButtons b;
    const int direction = sender == back ? 1 : 0;
    const QString code = list.Step(direction, b);
    if (next)
        next->setEnabled(b.Next);
    if (back)
        back->setEnabled(b.Back);
    if (codeEdit)
        codeEdit->setText(code);
    if (codeEntry)
        codeEntry(sender);
}

} // namespace qv
