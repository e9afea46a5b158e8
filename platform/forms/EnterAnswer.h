#pragma once
// What Enter presses, in every window of the application:
// - a button with the focus (push, tool, toggle, swatch: any button but a check box or a radio
//   button, which leave Enter to their box) is pressed by Enter and Space as by a click;
// - a control that takes Enter itself (an edit whose Enter moves on or sets, a list whose Enter
//   picks its row) keeps it: no button is pressed, none is drawn as the default;
// - anywhere else in a box, Enter presses the answer the box named, drawn as the default there;
//   a box that named none presses nothing.
// A button is the default only because its box named it, never by its place in the box. Qt's own
// boxes (message box, print dialog) name theirs by setting a default before they show.
#include <QList>

class QAbstractButton;
class QWidget;

namespace qv {

// The box's answer and the controls of the box that keep Enter, in one call (answer may be null:
// the box has none). Called again, it names another answer; the controls add to those named.
void NameAnswer(QWidget* box, QAbstractButton* answer, const QList<QWidget*>& keepEnter = {});
QAbstractButton* NamedAnswer(const QWidget* box);

// A control that keeps Enter, made after its box named its answer (a row of a form built later).
void KeepsEnter(QWidget* w);
bool KeepsEnterItself(const QWidget* w);

// The button Enter presses now in the window, if any: the button with the focus, else the named
// answer, shown and enabled, unless the control with the focus keeps Enter.
QAbstractButton* EnterTarget(const QWidget* window);

// Enter that reached the box itself (no control took it): presses the named answer, if the
// control with the focus does not keep Enter. The suite's dialogs call it after their key hook.
void PressAnswer(QWidget* box);

// Draws the named answer as the default while Enter presses it and no other button as one; the
// engine calls it when the focus moves or a button shows, hides or changes its state.
void MarkEnterButton(QWidget* window);

// Installs the engine for the application (every program's desktop set-up); a second call does
// nothing.
void EnterPressesAnswer();

} // namespace qv
