#pragma once
// What Enter (Return and the keypad's Enter) does in a box, as a user meets it: the button it
// presses is marked at open, a framed button is the one pressed, and at every other stop it
// presses the box's answer or nothing that looks as if it would be pressed.
#include <QStringList>

class QPushButton;
class QWidget;

namespace qv::testsupport {

// Every problem of Enter in a shown box (the three checks below, in turn): what the whole-box
// checks run.
QStringList EnterProblems(QWidget* box);

// The button Enter presses when a box with buttons opens: the focus must be on a push button (or
// a box the user types in) that shows that it has it, or a button must be drawn as the default
// one. One line when neither shows (the focus on nothing, on a hidden control or one Enter does
// nothing in, or on a button without its frame).
QStringList UnmarkedEnterButton(QWidget* box);

// Enter (Return and the keypad's Enter) on each push button of the box that Tab reaches, as the
// desktop has it: the key presses the button with the focus, and no other button is drawn as the
// default meanwhile. One line a button that fails; the focus goes back where it was.
QStringList EnterMissesFocusedButton(QWidget* box);

// Return at the focus the box opens with and at each other stop of a Tab round that is no push
// button and no text of many lines (the stops where Enter is left to the box), pressed once a
// stop. One line a stop that fails; the focus goes back where it was.
// - A control that keeps Enter itself (it acts: sets, searches) is not pressed: no button may be
//   drawn as the default there.
// - Elsewhere Enter must press the button drawn as the default, if one is (not move the focus on,
//   open something or press another), and never a tool of the box in place of its answer (the
//   first push button of the Tab order, taken for a box that names no answer).
// - On a choice, a number or a check box (controls the user picks with Space or the arrows), while
//   the box has an enabled answer (its default button; any shown, enabled push button when it
//   names none), Enter must press a button or move on. A box that takes its keys itself first
//   (BorderlessDialog::OnKeyPress) is left out of this one.
QStringList EnterAtEachStop(QWidget* box, int limit = 80);

// Enter in a box's field that takes it itself to move on (a form filled in order), reached by Tab:
// while the field has the focus no button is drawn as the default, and Enter moves the focus off it
// with the box still open. One line a fault.
QStringList EnterMovesOnWithNoDefaultDrawn(QWidget* field);

// A push button of the window other than `focused` drawn as the default one: while a push button
// has the focus, no other may look like the button Enter presses.
QPushButton* OtherDefaultButton(QWidget* window, const QPushButton* focused);

// The answer the box names itself: the suite's dialog's default, or a dialog's default set before
// it showed (not the one the application's rule picked for it).
QPushButton* NamedAnswer(QWidget* window);

} // namespace qv::testsupport
