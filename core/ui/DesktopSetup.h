#pragma once
// What every program of the suite sets up on the desktop before its first window: Qt's own
// Japanese texts for the standard dialogs, the focus style, which shows the keyboard focus in
// every window from its opening (InstallFocusStyle), Enter on a dialog pressing its answer
// (EnterPressesAnswer), one placement rule for its top-level windows, and a message when a web
// link finds no browser.
#include <QString>
#include <QVariant>
#include <QWidget>

#include <utility>

class QRect;
class QScreen;

namespace qv {

void SetUpDesktop();

// Each top-level window, when it shows, is fitted into its screen's work area. A window of its
// own (no owner) showing for the first time is centred when nothing placed it; a program's main
// window (not a dialog) is also moved clear of the other programs' windows it would hide.
void InstallWindowPlacement();
// The rule for one window (what the placement does when w shows): a window that nothing placed
// or that stands on no screen goes on the home screen, and every window ends inside the work area
// of its screen.
void PlaceTopLevel(QWidget* w, bool firstShow);
// Set on a window while it settles in the window manager's frame (WindowSettling).
inline constexpr char kWindowSettlingProperty[] = "qvFramePending";

// Whether the window, shown a moment ago, is still being fitted to the frame the window manager
// gives it. Inline: a plugin loaded into a program asks it without the program's libraries.
inline bool WindowSettling(const QWidget* w) { return w->property(kWindowSettlingProperty).toBool(); }

// The program's main window, whose screen the program's other windows open on; until it shows,
// the place it is going to take (its saved bounds; a null rectangle: none).
void SetHomeWindow(QWidget* w);
void SetHomePlace(const QRect& r);
// The screen of the main window (or of its coming place), else the primary screen.
QScreen* HomeScreen();
// A main window's first place (none kept), worked out from the home screen's sizes alone as if that
// screen's corner were the desktop's (where the login before the window opened): moved onto it.
// Another monitor may lie at the desktop's corner.
QRect OntoHomeScreen(const QRect& fromItsCorner);

// A program started from another program's window opens on that window's monitor: the starter
// hands the place of its main window in the started program's environment (name and value; an
// empty name when it has no window shown), and the started program takes it as its home place
// (SetUpDesktop). Until its own main window is home (SetHomeWindow), and for its later windows
// too, each window showing for the first time on another monitor is carried onto the home one
// at the same place from the work area's corner.
std::pair<QString, QString> HomePlaceForStartedProgram();
// Whether this program was started so (its windows are carried onto the starter's monitor).
bool OpensOnStartersMonitor();

// A web link that finds no browser says so in the message window.
void InstallBrowserFailureMessage();

} // namespace qv
