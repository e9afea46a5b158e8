#pragma once
// The start of the main program after the application object exists: single instance, settings,
// the two arguments, the main window and the trace window, the login when no reception number
// was handed over, the message loop.
#include "core/settings/TableLayouts.h"

#include <QStringList>
#include <functional>

namespace qv {

class TQVMainFrame;

struct TQuorvelStartHooks {
    QString programFolder; // empty: the program's own folder
    // After the windows exist, before the login. Without a reception number the login dialog is
    // already on the screen: the windows are made right after its first paint.
    std::function<void(TQVMainFrame&)> created;
    // Attaches the views' screens: after a login through the dialog (never when it is cancelled)
    // or at once with a reception number, before the main window shows. Nothing of them is seen
    // before, so the login dialog does not wait for them.
    std::function<void(TQVMainFrame&)> screens;
    // The list grids' columns as the stored layouts need them, from the views that show them;
    // null: no grid has a column (a start without the views).
    const TStoredGrids* tableGrids = nullptr;
    bool runLoop = true; // false: return after the start instead of running the loop
    // Runs once the main window is shown (tests look at it there).
    std::function<void(TQVMainFrame&)> shown;
};

// args: the program's arguments without the program name. Returns the exit code.
int RunQuorvel(const QStringList& args, const TQuorvelStartHooks& hooks = {});

} // namespace qv
