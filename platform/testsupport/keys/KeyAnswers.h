#pragma once
// A modal box answered at the keyboard as a user does: Tab to a button, then Return or Enter.
#include <QString>
#include <Qt>

#include <functional>
#include <initializer_list>

namespace qv::testsupport {

// Once `ask` has put the box up and it has the keyboard, Tab (Shift+Tab when back) moves the focus
// to the push button captioned `to` or the control of that name (empty: the focus stays where the
// box put it); a push button there must show its focus, with no other button drawn as the default.
// Then `key` is typed. Returns what `ask` returned; a box the key leaves open fails and is closed.
int AnswerAtKeyboard(const std::function<int()>& ask, const QString& to, bool back, Qt::Key key);

// One way of answering a box at the keyboard (AnswerAtKeyboard) and the answer it must give.
struct KeyAnswer {
    QString to;
    bool back;
    Qt::Key key;
    int answer;
};

// The box `ask` shows, answered each way in turn.
void ExpectKeyAnswers(const char* box, const std::function<int()>& ask, std::initializer_list<KeyAnswer> ways);

} // namespace qv::testsupport
