// QVReader: the news and disclosure reader. Argument 1 is the reception number of a session that
// is already logged in (empty: its own login dialog); argument 2 a command ("code:", "news:").
#include <QApplication>

#include "core/ui/DesktopSetup.h"

#include "reader/ui/ReaderStart.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::SetUpDesktop();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return qv::reader::RunQVReader(args);
}
