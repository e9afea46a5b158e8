// QVScreen: whole-market screening over the local price database. Argument 1 is the reception
// number of the running session; further arguments have no effect.
#include <QApplication>

#include "core/ui/DesktopSetup.h"

#include "screening/ui/QVSStart.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::SetUpDesktop();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return qv::scr::RunQVScreen(args);
}
