// QVSmlton: the signal-rule optimiser. Argument 1 is the reception number of a session that is
// already logged in (empty: its own login dialog); argument 2 the main program's window.
#include <QApplication>

#include "core/ui/DesktopSetup.h"

#include "simulation/ui/SimStart.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::SetUpDesktop();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return qv::sim::RunQVSmlton(args);
}
