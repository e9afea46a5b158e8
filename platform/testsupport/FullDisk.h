#pragma once
// A real file system that runs out of room, for tests of what a full disk does to our files.
//
// SmallDisk mounts a small tmpfs on a temporary folder in a mount namespace of the calling thread
// (so the mount is private to the test and goes away with it). It needs the right to mount (root,
// as on the build machines); where that is missing, ok() is false and a test falls back to
// runWithFileSizeLimit(), which runs a step in a child process whose files cannot grow past a
// limit (RLIMIT_FSIZE with SIGXFSZ ignored: the write fails with EFBIG as it would with ENOSPC).
//
// The mount is seen by the calling thread and the threads it starts afterwards.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::testsupport {

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 256 * 1024)
    {
        if (!base_.isValid()) {
            why_ = QStringLiteral("no temporary folder");
            return;
        }
        path_ = base_.filePath(QStringLiteral("disk"));
        QDir().mkpath(path_);
        if (::unshare(CLONE_NEWNS) != 0) {
            why_ = QStringLiteral("cannot make a mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        // Nothing mounted here may reach the rest of the machine.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = QStringLiteral("cannot make the mounts private: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            why_ = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }

    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    QString why() const { return why_; }
    QString path() const { return path_; }
    QString filePath(const QString& name) const { return QDir(path_).filePath(name); }

    // Fills the disk so that only about `room` bytes (whole pages) still fit. False if the disk
    // would not fill.
    bool fill(qint64 room = 0)
    {
        const QByteArray spacer = QFile::encodeName(filePath(QStringLiteral(".spacer")));
        if (room > 0 && !writeUntilFull(spacer, room))
            return false;
        const QByteArray filler = QFile::encodeName(filePath(QStringLiteral(".filler")));
        const bool full = writeUntilFull(filler, -1);
        ::unlink(spacer.constData());
        return full;
    }

    // Gives the filled room back.
    void drain() { ::unlink(QFile::encodeName(filePath(QStringLiteral(".filler"))).constData()); }

private:
    // Writes `bytes` (or, with -1, until the disk is full); true when that is what happened.
    static bool writeUntilFull(const QByteArray& path, qint64 bytes)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const QByteArray block(4096, 'f');
        qint64 done = 0;
        bool full = false;
        while (bytes < 0 || done < bytes) {
            const qint64 chunk = bytes < 0 ? block.size() : std::min<qint64>(block.size(), bytes - done);
            const ssize_t n = ::write(fd, block.constData(), size_t(chunk));
            if (n <= 0) {
                full = n < 0 && errno == ENOSPC;
                break;
            }
            done += n;
        }
        ::close(fd);
        return bytes < 0 ? full : done == bytes;
    }

    QTemporaryDir base_;
    QString path_;
    QString why_;
    bool mounted_ = false;
};

// Runs step in a child process where no file can grow past limit bytes and returns the text
// step returned there (nullopt when the child did not end normally). Only for headless steps:
// the child is a fork of the test and must not touch a window.
inline std::optional<QString> runWithFileSizeLimit(qint64 limit, const std::function<QString()>& step)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {
            rlim_t(limit), rlim_t(limit)
        };
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            ::_exit(3);
        const QByteArray text = step().toUtf8();
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fds[1], text.constData() + done, size_t(text.size() - done));
            if (n <= 0)
                ::_exit(4);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(text);
}

// A folder where a step runs out of room: on a SmallDisk filled up when this process may mount
// one, else a plain temporary folder whose step runs in a child limited by RLIMIT_FSIZE. The step
// reports what it saw as a text; afterwards the test checks the folder's files (in the child's
// case only the files carry over, not the step's memory).
class FullFolder {
public:
    explicit FullFolder(qint64 bytes = 256 * 1024) : disk_(bytes) {}

    bool mounted() const { return disk_.ok(); }
    QString path() const { return disk_.ok() ? disk_.path() : plain_.path(); }
    QString filePath(const QString& name) const { return QDir(path()).filePath(name); }

    // Runs step with about `room` bytes left for new data; nullopt when the step could not run
    // (the disk would not fill, or the child died).
    std::optional<QString> run(const std::function<QString()>& step, qint64 room = 0)
    {
        if (!disk_.ok())
            return runWithFileSizeLimit(room, step);
        if (!disk_.fill(room)) {
            disk_.drain();
            return std::nullopt;
        }
        QString text = step();
        disk_.drain();
        return text;
    }

    // Runs step as run() does and tells whether the file at path still holds the bytes it had
    // before (what a failed save must leave).
    struct KeptRun {
        std::optional<QString> said;
        bool kept = false;
    };
    KeptRun runKeeping(const QString& path, const std::function<QString()>& step, qint64 room = 0)
    {
        const auto bytes = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        KeptRun r;
        r.said = run(step, room);
        r.kept = bytes() == before;
        return r;
    }

    // Files of the folder the step may have left, the disk's own fillers aside.
    QStringList entries() const
    {
        QStringList names =
            QDir(path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        names.removeAll(QStringLiteral(".filler"));
        names.removeAll(QStringLiteral(".spacer"));
        return names;
    }

private:
    SmallDisk disk_;
    QTemporaryDir plain_;
};

} // namespace qv::testsupport
