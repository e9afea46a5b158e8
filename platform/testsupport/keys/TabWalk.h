#pragma once
// A user's walk through a window with the keyboard alone: Tab from control to control as the
// window system hands the keys over (to the window that has the keyboard).
#include <QList>
#include <QString>
#include <Qt>

#include <functional>

class QPushButton;
class QWidget;

namespace qv::testsupport {

// The window is brought up and takes the keyboard, as a user's click on its title bar does.
bool TakeKeyboard(QWidget* window);

// A key as the user types it at the window that has the keyboard, then the events it caused run.
void TypeKey(Qt::Key key, Qt::KeyboardModifiers mods = {});

// Tab (Shift+Tab when back) until target has the focus; false when it never comes within limit
// presses (the round of the window's controls passes it by).
bool TabTo(QWidget* target, bool back = false, int limit = 80);

// Whether Tab stops at the control: shown, enabled, and taking the focus from Tab itself (not
// through a proxy).
bool IsTabStop(const QWidget* c);

// The Tab stops of the window, in the Tab order.
QList<QWidget*> TabStopsOf(QWidget* window);

// Whether the window of w has another control Tab stops at.
bool TabStopsBesides(QWidget* w);

// The push buttons of the window itself (not of a window it owns); the shown ones only unless
// told otherwise.
QList<QPushButton*> OwnPushButtons(QWidget* window, bool shownOnly = true);

// One round of Tab through the window that has the keyboard, from the control with the focus
// until it comes back (at most limit presses): each stop once, with the focus, given to at. A
// window given ends the round where the focus is not in it (none when it starts elsewhere). False
// when the focus is lost on the way.
bool ForEachTabStop(const std::function<void(QWidget*)>& at, int limit = 80, QWidget* window = nullptr);

// A control's name in a report: its class and object name, or "nothing".
QString StopName(const QWidget* w);

} // namespace qv::testsupport
