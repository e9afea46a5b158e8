#pragma once
// Whether the control a user reaches with the keyboard shows that it has the focus, judged by its
// pixels, and the marks of a whole Tab round.
#include <QRect>
#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace qv::testsupport {

// The smallest rectangle holding every pixel where two pictures of one size differ (null when
// they are alike).
QRect ChangedArea(const QImage& a, const QImage& b);

// Why the focused control does not show that it has the focus, judged by its pixels: its picture
// with the focus is the same as its picture once the focus has moved on to the next control of its
// window (not to a part of its own, such as a spin box's edit, whose focus it takes itself); a list
// or grid with rows must show the change on its current row. Empty when it shows it, or when its
// window has no other stop to tell it from. The focus comes back to it as Tab brings it.
QString FocusMarkProblem(QWidget* w);

// Whether the focused control shows it (FocusMarkProblem finds nothing; a window's only stop
// cannot be told apart and does not count as shown).
bool ShowsFocusMark(QWidget* w);

// The name of a stop in a Tab round's report: the control, and why unless it simply looks the
// same with and without the focus.
QString UnmarkedStop(QWidget* w, const QString& why);

// One round of Tab through the window that has the keyboard, from the control with the focus
// until it comes back (at most limit presses): every stop that shows no focus mark, by class, name
// and caption.
QStringList UnmarkedTabStops(int limit = 80);

// The control with the focus when the window takes the keyboard, before any key: it must show
// that it has the focus (judged by its pixels, FocusMarkProblem). One line when it does not, or
// when the window has Tab stops and the focus is on none of them.
QStringList UnmarkedAtOpen(QWidget* window);

// Two rounds of Tab through the window that has the keyboard (at most limit presses each): the
// first finds where each stop shows its focus; the second grabs the whole window at each stop, and
// each stop must look different there with the keys from how it looks while any other stop has
// them. A control judged by its own pixels against the next stop only (FocusMarkProblem) passes
// when something else changes its look there, so a list whose current row is filled alike with
// and without the keys, or a default button that shows nothing more with the focus, would go
// unseen. One line a stop that looks the same, naming where the focus was.
QStringList LookAlikeStops(int limit = 80);

// The shown text boxes of the window that only show text (read-only) yet are Tab stops: the focus
// lands there with nothing to do and nothing to see; a status line or a log is read, not entered.
// A text longer than its box is a page to read, whose keys scroll it: it may be a stop.
QStringList ReadOnlyTabStops(QWidget* window);

// Every Tab stop of the window whose focus mark hardly shows against the control's own colours,
// each given the focus as Tab gives it. The focus goes back where it was.
QStringList FaintFocusMarks(QWidget* window);

// The shown entry boxes of the window that the user types in (edit lines, those of number and
// choice boxes too): the entry boxes of one box look alike, so that each reads as a place to type.
// A box's face is the commonest colour inside its frame; one line for each box whose face differs
// clearly from the first one's (a box with a style sheet of its own keeps the desktop's colours,
// not its box's).
QStringList UnlikeEntryBoxes(QWidget* window);

// Tab to the control, which must then show its focus mark (a test's failure otherwise).
void ExpectTabReaches(QWidget* target, const char* what, bool back = false);

} // namespace qv::testsupport
