/*
 * Answers a modal box with typed keys while the call that shows it is still blocking.
 * AnswerAtKeyboard queues the key work on a zero timer and then calls ask, whose event loop runs
 * that work: the focus is moved and checked first, then the closing key goes out, and what ask
 * returns is the answer. ExpectKeyAnswers repeats this for each listed way, so ask must be
 * callable again and again.
 */
#include "platform/testsupport/keys/KeyAnswers.h"

#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/EnterChecks.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/TabWalk.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace qv::testsupport {

int AnswerAtKeyboard(const std::function<int()>& ask, const QString& to, bool back, Qt::Key key)
{
    // Queued before ask is called, since ask does not return while the box is open; the values are
    // captured by copy so that the timer needs nothing from this call's frame.
    QTimer::singleShot(0, [to, back, key] {
        QPointer<QWidget> w;
        pumpUntil(
            [&] {
                w = QApplication::activeModalWidget();
                return w && w->isVisible() && w->isActiveWindow();
            },
            5000);
        if (!w || !w->isActiveWindow()) {
            ADD_FAILURE() << "no box has the keyboard";
            // Ends the box's modal loop, so that ask can return.
            if (w)
                w->close();
            return;
        }
        QPointer<QWidget> focused = QApplication::focusWidget();
        if (!to.isEmpty()) {
            focused = nullptr;
            for (QWidget* c : w->findChildren<QWidget*>()) {
                auto* b = qobject_cast<QPushButton*>(c);
                // The mnemonic mark is dropped, so "Yes" finds a button captioned "&Yes"; among
                // several matches the last one wins.
                if (c->isVisible() && (c->objectName() == to || (b && b->text().remove(u'&') == to)))
                    focused = c;
            }
            if (!focused)
                ADD_FAILURE() << "no control " << to.toStdString();
            else if (!TabTo(focused, back))
                ADD_FAILURE() << (back ? "Shift+Tab" : "Tab") << " never reaches " << to.toStdString();
        }
        if (auto* b = qobject_cast<QPushButton*>(focused.data()); b && b->hasFocus()) {
            // (A box's only stop keeps the focus: nothing to tell it from.)
            EXPECT_TRUE(!TabStopsBesides(b) || ShowsFocusMark(b)) << b->text().toStdString() << ": no focus mark";
            const QPushButton* other = OtherDefaultButton(w, b);
            EXPECT_FALSE(other) << b->text().toStdString() << ": " << other->text().toStdString()
                                << " is drawn as the default button";
        }
        KeyClosingBox(w, key);
    });
    return ask();
}

void ExpectKeyAnswers(const char* box, const std::function<int()>& ask, std::initializer_list<KeyAnswer> ways)
{
    for (const KeyAnswer& w : ways) {
        SCOPED_TRACE(std::string(box) + ": to \"" + w.to.toStdString() + (w.back ? "\" by Shift+Tab, " : "\", ") +
                     (w.key == Qt::Key_Enter ? "Enter" : "Return"));
        EXPECT_EQ(AnswerAtKeyboard(ask, w.to, w.back, w.key), w.answer);
    }
}

} // namespace qv::testsupport
