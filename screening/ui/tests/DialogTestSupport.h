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
#include <QPointer>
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

// Answers the next message windows one after another, each once it shows: their texts are
// recorded into seen, then each is closed with Enter or its "はい"/"いいえ" button, clicked where
// it shows. The wait polls from the event loop, so a modal step that shows a later window is
// never held up by it.
inline void AnswerBoxes(std::shared_ptr<std::vector<BoxSeen>> seen, std::vector<Answer> answers,
                        QPointer<TInfoForm> previous = nullptr, int polls = 0)
{
    if (answers.empty())
        return;
    QTimer::singleShot(polls ? 10 : 0, [seen, answers, previous, polls]() mutable {
        TInfoForm* f = CurrentInfoForm;
        if (!f || !f->isVisible() || f == previous.data()) {
            if (polls > 1000)
                ADD_FAILURE() << "no message window showed";
            else
                AnswerBoxes(seen, answers, previous, polls + 1);
            return;
        }
        seen->push_back({f->Title(), f->Label1()->text(), f->Label2()->text()});
        const Answer a = answers.front();
        answers.erase(answers.begin());
        QPointer<TInfoForm> shown = f;
        if (a == Answer::Yes)
            testsupport::ClickControl(f->Button1());
        else if (a == Answer::No)
            testsupport::ClickControl(f->Button2());
        else
            QTest::keyClick(f, Qt::Key_Return);
        AnswerBoxes(seen, answers, shown, 0);
    });
}

inline void AnswerNextBox(std::shared_ptr<std::vector<BoxSeen>> seen, Answer a = Answer::Enter)
{
    AnswerBoxes(std::move(seen), {a});
}

// Waits until no message window shows any more.
inline void WaitBoxesGone()
{
    pumpUntil([] { return CurrentInfoForm.isNull() || !CurrentInfoForm->isVisible(); }, 3000);
}

// Closes every message window that shows while it lives (cancelled), recording its title and first
// line: for keys that must put none up.
class BoxesPutUp {
public:
    BoxesPutUp()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            TInfoForm* f = CurrentInfoForm;
            if (!f || !f->isVisible())
                return;
            Seen << f->Title() + u'|' + f->Label1()->text();
            f->done(mrCancel);
        });
        timer_.start();
    }
    QStringList Seen;

private:
    QTimer timer_;
};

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
