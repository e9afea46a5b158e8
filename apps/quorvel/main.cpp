// Quorvel: the main program. Argument 1 is the reception number of a session that is already
// logged in (empty: the login dialog), argument 2 the start request.
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/QuorvelStart.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/ui/MainScreens.h"

#include <QApplication>

#include "core/ui/DesktopSetup.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::SetUpDesktop();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    qv::TQuorvelStartHooks hooks;
    // The screens are made after the login: the dialog shows without waiting for them.
    hooks.screens = [](qv::TQVMainFrame& frame) { qv::InstallMainScreens(frame); };
    hooks.tableGrids = &qv::StoredTableGrids();
    return qv::RunQuorvel(args, hooks);
}
