/*
 * Looks up one named value in a small text file of the settings folder, reading the file again on
 * each call. A failed check leaves the text empty, so the search below simply finds nothing.
 */
#include "core/settings/Deployment.h"

#include "platform/settings/Registry.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

QString DeploymentFilePath() { return QDir(UserSettingsFolder()).filePath(QStringLiteral("deployment.conf")); }

QString ReadDeploymentValue(const QString& name)
{
    const QByteArray path = QFile::encodeName(DeploymentFilePath());
    // Opened without following a link; the checks are made on what was opened.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray text;
    // The mask 077 refuses any group or other permission: 0640 leaves 040 and fails.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size <= 64 * 1024) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            text.append(buf, n);
    }
    ::close(fd);
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // The first matching line wins. Only the first '=' splits, so "a=b=c" gives "b=c".
        if (eq > 0 && QString::fromUtf8(line.left(eq).trimmed()) == name)
            return QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return {};
}

} // namespace qv
