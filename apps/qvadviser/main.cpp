// QVAdviser: the intraday monitor of the service's ready-made conditions. Argument 1 is the
// reception number of a session that is already logged in (empty: its own login dialog).
#include <QApplication>

#include "core/ui/DesktopSetup.h"

#include "adviser/ui/AdviserStart.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::SetUpDesktop();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return qv::adv::RunQVAdviser(args);
}
