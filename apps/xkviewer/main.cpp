// XKViewer: the results of the service's ready-made screening conditions. Argument 1 is the
// reception number of a running session; without it the viewer logs in itself.
#include <QApplication>

#include "core/ui/DesktopSetup.h"
#include <QStringList>

#include "viewer/ui/XKVStart.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::SetUpDesktop();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    return qv::viewer::RunXKViewer(args);
}
