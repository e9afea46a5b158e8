#include "platform/sys/Sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace qv {

namespace {

// The players started here that still run; each one frees itself when it has ended.
QList<QPointer<QProcess>>& players()
{
    static QList<QPointer<QProcess>> list;
    // A player's end is otherwise noted only when the event loop next runs: until then a sound
    // that has ended would still count as playing. Asking without waiting notes it now.
    list.removeIf(
        [](const QPointer<QProcess>& p) { return !p || p->state() == QProcess::NotRunning || p->waitForFinished(0); });
    return list;
}

} // namespace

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
        // Quiet: a desktop without a sound device must not fill the terminal with the player's
        // errors. A child of this program, so that it can be stopped; without an application
        // (no event loop to see it end) it runs on its own.
        auto* p = new QProcess(QCoreApplication::instance());
        p->setProgram(player);
        p->setArguments(args);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        if (!QCoreApplication::instance()) {
            const bool started = p->startDetached();
            delete p;
            return started;
        }
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        p->start(QIODevice::NotOpen);
        if (!p->waitForStarted()) {
            delete p;
            return false;
        }
        players().append(p);
        return true;
    }
    return false;
}

void StopSound()
{
    for (const QPointer<QProcess>& p : players()) {
        p->terminate();
        // A player that ignores the request is ended after a second.
        QTimer::singleShot(1000, p.data(), [q = p.data()] { q->kill(); });
    }
}

bool SoundPlaying() { return !players().isEmpty(); }

} // namespace qv
