#include "mainwin/ui/ChartCodeSteps.h"

#include "core/StockCodes.h"
#include "mainwin/files/KeyAssign.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVCodeList.h"
#include "mainwin/ui/QVMainFrame.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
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

QString StepChartCodeList(TQVMainFrame& f, bool& next, bool& back, int direction)
{
    TChartCodeList list;
    list.Codes = f.ChartCodeList;
    list.Pos = f.ChartCodePos;
    TStepButtons b;
    const QString code = list.Step(direction, b);
    f.ChartCodePos = list.Pos;
    next = b.Next;
    back = b.Back;
    if (TCodeListForm* open = CodeListForm())
        open->SelectPos(f.ChartCodePos);
    return code;
}

namespace {

// The handlers are detached while one step runs (a code entry may pump events).
bool g_stepping = false;

struct SteppingGuard {
    SteppingGuard() { g_stepping = true; }
    ~SteppingGuard() { g_stepping = false; }
};

} // namespace

void StepChartView(TQVMainFrame& f, int tag)
{
    if (g_stepping || !f.QVSearch4 || !f.QVSearch4->isEnabled() || !(tag == 0 ? f.CodeNextSB : f.CodeBackSB))
        return;
    SteppingGuard guard;
    const QString code = StepChartCodeList(f, f.CodeNextSB, f.CodeBackSB, tag);
    if (code.isEmpty())
        return;
    f.ChartCodeText = code.left(4);
    f.ChartCodeNo = CodeTextToNumber(f.ChartCodeText);
    f.ChartMarket = code[4].isDigit() ? code[4].digitValue() : 0;
    if (f.OnChartSearch)
        f.OnChartSearch();
}

void StepCompanyPage(TQVMainFrame& f, int tag)
{
    if (g_stepping || !f.QVSearch6 || !f.QVSearch6->isEnabled() || !(tag == 0 ? f.CodeNextCI : f.CodeBackCI))
        return;
    SteppingGuard guard;
    const QString code = StepChartCodeList(f, f.CodeNextCI, f.CodeBackCI, tag);
    if (code.isEmpty() || !f.BoardLists || !f.BoardLists->CodeEdit4)
        return;
    f.BoardLists->CodeEdit4->setText(code);
    f.BoardLists->CodeEdit4KeyPress(u'\r', TBoardLists::EnterSource::Stepping);
}

bool MainFrameShortcutAction(TQVMainFrame& f, const TKeyAction& a)
{
    if (a.Page == 2 && a.Action == 5) {
        f.UpdateBox = !f.UpdateBox;
        return true;
    }
    if (a.Page == 2 && (a.Action == 13 || a.Action == 14)) {
        StepChartView(f, a.Action == 13 ? 0 : 1);
        return true;
    }
    if (a.Page == 4 && a.Action == 1) {
        f.RnUpDateBox = !f.RnUpDateBox;
        return true;
    }
    return false;
}

} // namespace qv
