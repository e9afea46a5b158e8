#include "platform/files/CheckedWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr qsizetype kBufferBytes = 64 * 1024;

std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}

WriteFaultHook& hookSlot()
{
    static WriteFaultHook hook;
    return hook;
}

// False when a test's hook makes this step fail.
bool stepAllowed(const QString& path, WriteStep step)
{
    WriteFaultHook hook;
    {
        std::lock_guard lock(hookMutex());
        hook = hookSlot();
    }
    return !hook || hook(path, step);
}

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Folder and name of the target, in the file system's encoding.
void splitPath(const QString& path, QByteArray& folder, QByteArray& name)
{
    const QFileInfo info(path);
    folder = QFile::encodeName(info.absolutePath());
    name = QFile::encodeName(info.fileName());
}

void syncFolder(const QByteArray& folder)
{
    // Makes the rename itself durable; a file system that cannot sync a folder loses nothing here.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// A new file unlocked for this long is left over whatever process its name names (that id
// passed on to another process).
constexpr qint64 kLeftoverSeconds = 3600;

// The name of a writer's new file: ".<name>.qvwrite-<pid>-<random>.tmp", the random part a 32-bit
// number in eight lower-case hex digits. The marker and the fixed width keep it apart from any
// name a user gives a file of their own (".report.2024-q1.tmp").
QByteArray newFileName(const QByteArray& name, qint64 pid, quint32 random)
{
    return "." + name + ".qvwrite-" + QByteArray::number(pid) + "-" +
           QByteArray::number(random, 16).rightJustified(8, '0') + ".tmp";
}

// The process id in a name that newFileName makes, or 0 for any other name. The form an earlier
// version used (".<name>.<pid>-<base36>.tmp") is not taken: a user's own names fit it too.
qint64 writerOfNewFile(const QString& fileName)
{
    static const QRegularExpression shape(QStringLiteral(R"(^\..+\.qvwrite-([1-9][0-9]{0,9})-[0-9a-f]{8}\.tmp$)"));
    const QRegularExpressionMatch m = shape.match(fileName);
    if (!m.hasMatch())
        return 0;
    const qint64 pid = m.captured(1).toLongLong();
    return pid > std::numeric_limits<pid_t>::max() ? 0 : pid;
}

bool processRuns(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Removes one new file when nothing writes it any more; true when it went.
bool sweepOne(const QByteArray& path, qint64 pid)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool gone = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
        // Held by a writer: kept. A file system without locks leaves the other tests.
        const bool held = locked != 0 && errno == EWOULDBLOCK;
        const bool old = ::time(nullptr) - st.st_mtime >= kLeftoverSeconds;
        if (!held && (old || (pid > 0 && !processRuns(pid)))) {
            // Still the file examined (not one made under the same name since).
            struct stat now {};
            if (::lstat(path.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                gone = ::unlink(path.constData()) == 0;
        }
    }
    ::close(fd); // lets the lock go
    return gone;
}

} // namespace

int SweepLeftoverWrites(const QString& folder)
{
    if (folder.isEmpty())
        return 0;
    const QDir dir(folder);
    int removed = 0;
    const QStringList names =
        dir.entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const qint64 pid = writerOfNewFile(name);
        if (pid > 0 && sweepOne(QFile::encodeName(dir.filePath(name)), pid))
            ++removed;
    }
    return removed;
}

int SweepLeftoverWrites(const QStringList& folders)
{
    QSet<QString> seen;
    int removed = 0;
    for (const QString& f : folders) {
        if (f.isEmpty())
            continue;
        const QString key = QDir(f).absolutePath();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        removed += SweepLeftoverWrites(key);
    }
    return removed;
}

void setWriteFaultHook(WriteFaultHook hook)
{
    std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}

CheckedWriter::CheckedWriter(const QString& path, const WriteOptions& options) : path_(path), options_(options) {}

CheckedWriter::~CheckedWriter() { discard(); }

bool CheckedWriter::fail(WriteStep step, int err, const QString& reason)
{
    if (result_.ok) {
        result_.ok = false;
        result_.step = step;
        result_.errorNumber = err;
        result_.message = QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path_), reason);
    }
    discard();
    return false;
}

bool CheckedWriter::failErrno(WriteStep step)
{
    const int err = errno;
    return fail(step, err, systemReason(err));
}

void CheckedWriter::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(temp_.constData());
        temp_.clear();
    }
    buffer_.clear();
}

bool CheckedWriter::open()
{
    if (committed_)
        return fail(WriteStep::Create, EBADF, QStringLiteral("the file was already written"));
    if (failed())
        return false;
    if (fd_ >= 0)
        return true;
    if (path_.isEmpty())
        return fail(WriteStep::Create, ENOENT, QStringLiteral("no file name"));
    if (!stepAllowed(path_, WriteStep::Create))
        return fail(WriteStep::Create, EIO, systemReason(EIO));
    QByteArray folder, name;
    splitPath(path_, folder, name);
    if (name.isEmpty())
        return fail(WriteStep::Create, EISDIR, systemReason(EISDIR));
    // A name at the file system's limit still leaves room for the new file's suffix. The
    // writer's process id in the name tells a later sweep whether its writer may still run.
    int err = EEXIST;
    for (int attempt = 0; attempt < 64 && err == EEXIST; ++attempt) {
        const QByteArray candidate =
            folder + '/' + newFileName(name.left(200), qint64(::getpid()), QRandomGenerator::global()->generate());
        // Exclusive creation: a name someone placed there (a file or a link) is never opened.
        fd_ = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     options_.mode >= 0 ? 0600 : 0666);
        if (fd_ >= 0) {
            // Held until the file is renamed or removed: a sweep leaves a locked file alone.
            // A file system without locks still has the process id to go by.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
            temp_ = candidate;
            written_ = 0;
            buffer_.reserve(kBufferBytes);
            return true;
        }
        err = errno;
    }
    return fail(WriteStep::Create, err, systemReason(err));
}

bool CheckedWriter::flushBuffer()
{
    const char* p = buffer_.constData();
    qsizetype left = buffer_.size();
    while (left > 0) {
        if (!stepAllowed(path_, WriteStep::Write))
            return fail(WriteStep::Write, ENOSPC, systemReason(ENOSPC));
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failErrno(WriteStep::Write);
        if (n == 0) // a write that takes nothing is a full disk by another name
            return fail(WriteStep::Write, ENOSPC, systemReason(ENOSPC));
        p += n;
        left -= n;
        written_ += n;
    }
    buffer_.clear();
    return true;
}

bool CheckedWriter::write(const char* data, qint64 size)
{
    if (failed())
        return false;
    if (fd_ < 0 && !open())
        return false;
    if (size <= 0)
        return true;
    if (buffer_.size() + size > kBufferBytes && !flushBuffer())
        return false;
    if (size >= kBufferBytes) {
        buffer_ = QByteArray::fromRawData(data, qsizetype(size));
        const bool ok = flushBuffer();
        buffer_ = QByteArray();
        buffer_.reserve(kBufferBytes);
        return ok;
    }
    buffer_.append(data, qsizetype(size));
    return true;
}

WriteResult CheckedWriter::commit()
{
    if (committed_)
        return result_;
    if (!failed() && fd_ < 0)
        open();
    if (failed())
        return result_;
    const qint64 meant = written_ + buffer_.size();
    if (!flushBuffer())
        return result_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        failErrno(WriteStep::Write);
        return result_;
    }
    if (qint64(st.st_size) != meant) {
        fail(WriteStep::Write, ENOSPC,
             QStringLiteral("only %1 of %2 bytes reached the file").arg(qint64(st.st_size)).arg(meant));
        return result_;
    }
    if (options_.sync) {
        if (!stepAllowed(path_, WriteStep::Sync)) {
            fail(WriteStep::Sync, EIO, systemReason(EIO));
            return result_;
        }
        if (::fsync(fd_) != 0) {
            failErrno(WriteStep::Sync);
            return result_;
        }
    }
    // The new file takes the bits of the plain file it replaces, or the ones asked for.
    struct stat old {};
    const QByteArray target = QFile::encodeName(path_);
    int mode = options_.mode;
    if (mode < 0 && ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        mode = int(old.st_mode & 07777);
    if (mode >= 0 && ::fchmod(fd_, mode_t(mode)) != 0) {
        failErrno(WriteStep::Sync);
        return result_;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        failErrno(WriteStep::Sync);
        return result_;
    }
    if (!stepAllowed(path_, WriteStep::Rename)) {
        fail(WriteStep::Rename, EIO, systemReason(EIO));
        return result_;
    }
    // rename() replaces a link by the new file; it never writes where the link points.
    if (::rename(temp_.constData(), target.constData()) != 0) {
        failErrno(WriteStep::Rename);
        return result_;
    }
    temp_.clear();
    committed_ = true;
    if (options_.sync) {
        QByteArray folder, name;
        splitPath(path_, folder, name);
        syncFolder(folder);
    }
    return result_;
}

void CheckedWriter::cancel()
{
    if (!committed_)
        fail(WriteStep::Create, ECANCELED, QStringLiteral("the write was cancelled"));
}

WriteResult writeFileChecked(const QString& path, const QByteArray& bytes, const WriteOptions& options)
{
    CheckedWriter w(path, options);
    if (w.open())
        w.write(bytes);
    return w.commit();
}

WriteResult copyFileChecked(const QString& from, const QString& to, const WriteOptions& options)
{
    CheckedWriter w(to, options);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        WriteResult r;
        r.ok = false;
        r.errorNumber = ENOENT;
        r.message = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(from), in.errorString());
        return r;
    }
    if (!w.open())
        return w.result();
    QByteArray buf(kBufferBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) {
            WriteResult r;
            r.ok = false;
            r.errorNumber = EIO;
            r.message = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(from), in.errorString());
            return r; // the writer's destructor drops the new file
        }
        if (n == 0)
            break;
        if (!w.write(buf.constData(), n))
            return w.result();
    }
    return w.commit();
}

} // namespace qv
