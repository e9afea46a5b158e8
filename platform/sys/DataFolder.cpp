/*
 * Finds the program's own folder and settles the data folder from a configured path or beside the
 * program.
 */
#include "platform/sys/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qv {

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without /proc the current folder stands in.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath() : QDir::currentPath();
}

QString DataFolder(const QString& installDataDir)
{
    QString folder = installDataDir.trimmed();
    if (folder.isEmpty()) {
        folder = ProgramFolder() + QStringLiteral("/Data");
        // mkpath also succeeds when the folder exists; a configured folder is neither created nor
        // checked here.
        if (!QDir().mkpath(folder))
            return {};
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace qv
