#include "platform/sys/Sound.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace qv {

bool PlaySoundFile(const QString& path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || !file.isReadable())
        return false;
    // Players in order of preference; each takes the file as its only argument.
    for (const char* name : {"paplay", "pw-play", "aplay"}) {
        const QString player = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (player.isEmpty())
            continue;
        QStringList args;
        if (QLatin1String(name) == QLatin1String("aplay"))
            args << QStringLiteral("-q");
        args << file.absoluteFilePath();
        // Quiet: a desktop without a sound device must not fill the terminal with the player's errors.
        QProcess p;
        p.setProgram(player);
        p.setArguments(args);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        return p.startDetached();
    }
    return false;
}

} // namespace qv
