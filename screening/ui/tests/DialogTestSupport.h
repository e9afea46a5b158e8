#pragma once
// Shared steps of the screening dialogs' tests: answering the message window that a modal step
// puts up, choosing combo items with the keyboard, clicking grid cells, the layout check.
#include "core/ui/QVInfo.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/OffscreenApp.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace qv::scr::test {

using testsupport::pumpUntil;

// What a message window showed.
struct BoxSeen {
    QString title, line1, line2;
};

enum class Answer { Enter, Yes, No };

// Arranges for the next message window to be answered: its texts are recorded into seen, then
// it is closed with Enter or its "はい"/"いいえ" button, clicked where it shows.
inline void AnswerNextBox(std::shared_ptr<std::vector<BoxSeen>> seen, Answer a = Answer::Enter)
{
    QTimer::singleShot(0, [seen, a] {
        ASSERT_TRUE(pumpUntil([] { return CurrentInfoForm && CurrentInfoForm->isVisible(); }, 5000));
        TInfoForm* f = CurrentInfoForm;
        seen->push_back({f->Title(), f->Label1()->text(), f->Label2()->text()});
        if (a == Answer::Yes)
            testsupport::ClickControl(f->Button1());
        else if (a == Answer::No)
            testsupport::ClickControl(f->Button2());
        else
            QTest::keyClick(f, Qt::Key_Return);
    });
}

// Waits until no message window shows any more.
inline void WaitBoxesGone()
{
    pumpUntil([] { return CurrentInfoForm.isNull() || !CurrentInfoForm->isVisible(); }, 3000);
}

// Selects item `index` of a combo with Up/Down keys, as a user does with the keyboard.
inline void ChooseItem(QComboBox* cb, int index)
{
    cb->setFocus(Qt::OtherFocusReason);
    while (cb->currentIndex() < index) {
        const int before = cb->currentIndex();
        testsupport::Key(cb, Qt::Key_Down);
        if (cb->currentIndex() == before)
            break;
    }
    while (cb->currentIndex() > index) {
        const int before = cb->currentIndex();
        testsupport::Key(cb, Qt::Key_Up);
        if (cb->currentIndex() == before)
            break;
    }
    EXPECT_EQ(cb->currentIndex(), index) << cb->objectName().toStdString();
}

// A click in the middle of a grid cell (scrolled into view first by the grid's own keys).
inline void ClickCell(TStringGrid* g, int col, int row, Qt::KeyboardModifiers mods = {})
{
    const TRect r = g->CellRect(col, row);
    testsupport::ClickAt(g->viewport(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), Qt::LeftButton, mods);
}

inline void ExpectGoodLayout(QWidget* w, const testsupport::LayoutCheckOptions& opt = {})
{
    testsupport::SettleLayouts();
    const QStringList problems = testsupport::LayoutProblems(w, opt);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

} // namespace qv::scr::test
