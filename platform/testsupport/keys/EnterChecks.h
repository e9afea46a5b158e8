#pragma once
// What Enter (Return and the keypad's Enter) does in a box, judged by what it does at every stop
// as a user meets it, not by the marks the box carries: a framed button is the one pressed, a
// button with no focus is pressed only as the box's named answer, a control that keeps Enter acts
// itself, and Enter elsewhere changes nothing in the box and puts up nothing.
#include <QStringList>

class QPushButton;
class QWidget;

namespace qv::testsupport {

// Every problem of Enter in a shown box (the opening mark and the walk below): what the whole-box
// checks run.
QStringList EnterProblems(QWidget* box);

// What Enter presses at the focus a box opens with must show: a framed button its focus frame,
// the named answer drawn as the default. One line when it does not, or when the focus is on
// nothing or on a hidden control.
QStringList UnmarkedEnterButton(QWidget* box);

// Enter (Return, and the keypad's Enter on a button) at the focus the box opens with and at each
// other stop of a Tab round, what the buttons do held (a press shows, nothing runs). One line a
// stop that fails; the focus goes back where it was.
// - A framed button of any kind (push, tool, toggle, swatch) is the one pressed.
// - No other button is pressed but the box's named answer (EnterAnswer.h).
// - Where no button is pressed and the control does not keep Enter, the box stays as it was (its
//   checks, texts, choices, lists, grids) and no box is put up.
// - A button drawn as the default is the one Enter presses.
// - Where the focus leaves Enter to the box and its answer is ready, Enter presses it, or moves on.
QStringList EnterAtEachStop(QWidget* box, int limit = 80);

// The same judgement at each button of the box that Tab reaches, on the key's own.
QStringList EnterMissesFocusedButton(QWidget* box);

// Enter in a box's field that takes it itself to move on (a form filled in order), reached by Tab:
// while the field has the focus no button is drawn as the default, and Enter moves the focus off it
// with the box still open. One line a fault.
QStringList EnterMovesOnWithNoDefaultDrawn(QWidget* field);

// A push button of the window other than `focused` drawn as the default one: while a push button
// has the focus, no other may look like the button Enter presses.
QPushButton* OtherDefaultButton(QWidget* window, const QPushButton* focused);

} // namespace qv::testsupport
