#include "platform/sys/Process.h"

#include <QProcess>
#include <QStandardPaths>

namespace qv {

bool StartProcess(const QString& program, const QStringList& args, const QString& workDir, qint64* pid)
{
    if (program.isEmpty())
        return false;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    return p.startDetached(pid);
}

bool IsWebUrl(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool OpenUrl(const QUrl& url)
{
    if (!IsWebUrl(url))
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    return StartProcess(opener, {url.toString(QUrl::FullyEncoded)});
}

} // namespace qv
