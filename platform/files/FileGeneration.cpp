/*
 * Changes several files of one folder as a unit, so that an interruption leaves either the old set
 * or one that can still be completed. New contents are staged beside the live files under the name
 * plus "~tag", and entries_ records which names are replaced or removed. commit() syncs the staged
 * files, writes a journal listing the steps, carries them out by rename and unlink, and then
 * deletes the journal. The journal is the turning point: before it exists, dropping the staged
 * files undoes everything; once it is in place, the steps must be completed. Recover() makes that
 * decision after an interruption, from the folder's contents alone.
 */
#include "platform/files/FileGeneration.h"

#include "platform/files/CheckedWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::files {

namespace {

std::atomic<WritePointHook> g_hook{nullptr};

constexpr qint64 kMaxJournalBytes = 1 << 20;
const QByteArray kJournalHead = QByteArrayLiteral("QVGEN1\n");

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Reads errno when called, so call it straight after the failed step, before any cleanup that
// makes system calls of its own.
QString sysError(const QString& what, const QString& path)
{
    return what + u' ' + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Owns one descriptor and closes it on scope exit. It is not copyable, since two owners would
// close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // A close that reports a late write error.
    bool close()
    {
        // Given up before closing, so the destructor does not close the number again even when
        // this close reports an error.
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Loops because write() may take only part of the data; a call asks for 1 MiB at most, so 2.5 MiB
// needs at least three. On failure errno holds the reason for sysError, which is why a write that
// takes nothing sets EIO itself.
bool writeAll(int fd, const char* p, qint64 n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, size_t(std::min<qint64>(n, 1 << 20)));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= w;
    }
    return true;
}

// A new file that did not exist (never a link), mode rw for everyone the umask lets through.
int createNew(const QString& path, mode_t mode = 0666)
{
    return ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool syncFolder(const QString& folder)
{
    Fd d(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return d.ok() && ::fsync(d.get()) == 0;
}

// fsync works on the file and not on the descriptor, so opening it again read-only still flushes
// what was written through an earlier one.
bool syncFile(const QString& path)
{
    Fd f(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return f.ok() && ::fsync(f.get()) == 0;
}

// A file already missing counts as success, which lets the switch and the cleanup be repeated
// after an interruption.
bool unlinkIfPresent(const QString& path) { return ::unlink(native(path).constData()) == 0 || errno == ENOENT; }

// Copies the open file `in` of `size` bytes to `out`: a clone where the file system shares
// blocks, else a kernel copy, else plain reads and writes.
bool copyContents(int in, int out, qint64 size)
{
#ifdef FICLONE
    if (size > 0 && ::ioctl(out, FICLONE, in) == 0)
        return true;
#endif
    qint64 done = 0;
    bool kernel = true;
    while (done < size && kernel) {
        // With null offsets the kernel moves both file positions itself, so each round carries on
        // where the last one stopped.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(size - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Errors of the disk or its limits would hit a plain copy as well, so they end the copy;
        // other errors fall through to it.
        if (n < 0 && (errno == ENOSPC || errno == EIO || errno == EDQUOT || errno == EFBIG))
            return false;
        kernel = false; // not supported here, or the source shrank: read the rest plainly
    }
    if (done < size) {
        // Carries on from what the kernel copied: with 3 of 8 MiB done, both files are set to 3
        // MiB and the remaining 5 are read and written.
        if (::lseek(in, done, SEEK_SET) < 0 || ::lseek(out, done, SEEK_SET) < 0)
            return false;
        QByteArray buf(1 << 20, Qt::Uninitialized);
        while (done < size) {
            const ssize_t r = ::read(in, buf.data(), size_t(std::min<qint64>(buf.size(), size - done)));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                if (r == 0)
                    errno = EIO; // shorter than it was a moment ago
                return false;
            }
            if (!writeAll(out, buf.constData(), r))
                return false;
            done += r;
        }
    }
    return true;
}

// Entries count only when valid is true: a parse that stops at a bad line leaves the earlier ones
// in the list.
struct Journal {
    bool valid = false;
    QList<std::pair<char, QString>> entries;
};

// Names become lines of the journal and are appended to the folder, so line breaks and slashes are
// refused. The limit of 239 bytes leaves 16 for the "~tag" suffix under the usual 255-byte limit
// of a file name.
bool plainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(u'\n') && !name.contains(u'\r') && !name.contains(QChar(0)) && native(name).size() < 240;
}

// Accepts a journal only as a whole: the head, one "R name" or "D name" line per entry, then "END
// count sha1", the hash covering everything before END. A cut or altered journal fails one of the
// checks and comes back with valid false.
Journal parseJournal(const QByteArray& bytes)
{
    Journal j;
    if (!bytes.startsWith(kJournalHead) || !bytes.endsWith('\n'))
        return j;
    // Searched from the end, because a file name may itself contain "END "; the trailer must also
    // start a line, which the next check tests.
    const qsizetype endAt = bytes.lastIndexOf("END ", bytes.size() - 2);
    if (endAt < kJournalHead.size() || bytes.at(endAt - 1) != '\n')
        return j;
    const QByteArray body = bytes.left(endAt);
    const QList<QByteArray> end = bytes.mid(endAt + 4).trimmed().split(' ');
    if (end.size() != 2 || end[1] != QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex())
        return j;
    bool ok = false;
    const int count = end[0].toInt(&ok);
    const QList<QByteArray> lines = body.mid(kJournalHead.size()).split('\n');
    // The body ends with '\n', so the split leaves one empty piece at its end.
    if (!ok || count != lines.size() - 1)
        return j;
    for (int i = 0; i < count; ++i) {
        const QByteArray& l = lines[i];
        const QString name = QFile::decodeName(l.mid(2));
        // Names are checked again on reading, so that an entry cannot reach outside the folder.
        if (l.size() < 3 || (l[0] != 'R' && l[0] != 'D') || l[1] != ' ' || !plainName(name))
            return j;
        j.entries.append({l[0], name});
    }
    j.valid = true;
    return j;
}

// The switch steps of a complete journal; safe to repeat.
bool applyJournal(const QString& folder, const QString& tag, const Journal& j, QString* error)
{
    // A failed step does not stop the others; ok remembers it, and error keeps the text of the
    // last failure.
    bool ok = true;
    for (const auto& [op, name] : j.entries) {
        const QString live = folder + name;
        writePoint("switch");
        if (op == 'D') {
            if (!unlinkIfPresent(live)) {
                ok = false;
                if (error)
                    *error = sysError(QStringLiteral("cannot remove"), live);
            }
            continue;
        }
        const QString staged = folder + FileGeneration::stagedName(name, tag);
        // A staged file already gone was switched before the interruption.
        if (::rename(native(staged).constData(), native(live).constData()) != 0 && errno != ENOENT) {
            ok = false;
            if (error)
                *error = sysError(QStringLiteral("cannot rename"), staged);
        }
    }
    writePoint("switch-sync");
    // The caller deletes the journal only after this succeeds. Were it deleted before the renames
    // are durable, a power cut could leave a half-switched folder with nothing to finish it.
    if (!syncFolder(folder)) {
        if (error)
            *error = sysError(QStringLiteral("cannot sync"), folder);
        return false;
    }
    return ok;
}

// What an unfinished generation leaves: its staged files, and the checked writer's new file of
// a journal that never got its name.
QStringList leftovers(const QString& folder, const QString& tag)
{
    // For the tag T the patterns are "*~T" and ".T.JNL.*.tmp"; the second matches the writer's
    // ".T.JNL.qvwrite-<pid>-<hex>.tmp".
    return QDir(folder).entryList({u'*' + FileGeneration::stagedName(QString(), tag),
                                   u'.' + FileGeneration::journalName(tag) + QStringLiteral(".*.tmp")},
                                  QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void removeStaged(const QString& folder, const QString& tag)
{
    const QStringList left = leftovers(folder, tag);
    for (const QString& n : left) {
        writePoint("discard");
        unlinkIfPresent(folder + n);
    }
}

QString withSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

} // namespace

void setWritePointHook(WritePointHook hook) { g_hook.store(hook); }

// Marks a named moment, mostly just before a step that changes the disk, and does nothing unless a
// hook is set. Relaxed order is enough, as only the pointer itself is read.
void writePoint(const char* what)
{
    if (const WritePointHook h = g_hook.load(std::memory_order_relaxed))
        h(what);
}

QString FileGeneration::stagedName(const QString& name, const QString& tag) { return name + u'~' + tag; }
QString FileGeneration::journalName(const QString& tag) { return tag + QStringLiteral(".JNL"); }

FileGeneration::FileGeneration(const QString& folder, const QString& tag) : folder_(withSlash(folder)), tag_(tag) {}

// committed_ means that the journal has taken over the staged files, even if the switch then
// failed, so they must stay for Recover.
FileGeneration::~FileGeneration()
{
    if (!committed_)
        discard();
}

QString FileGeneration::livePath(const QString& name) const { return folder_ + name; }
QString FileGeneration::stagedPath(const QString& name) const { return folder_ + stagedName(name, tag_); }

bool FileGeneration::fail(const QString& why)
{
    error_ = why;
    return false;
}

// Refuses the journal's own name and names ending in "~tag", which Recover would take for
// leftovers and delete. After commit() no further change is accepted.
bool FileGeneration::validName(const QString& name)
{
    if (committed_)
        return fail(QStringLiteral("the generation is already switched"));
    if (!plainName(name) || name == journalName(tag_) || name.endsWith(u'~' + tag_))
        return fail(QStringLiteral("not a plain file name: ") + name);
    return true;
}

// Gives the caller a copy of the live file to edit and returns its path, or an empty string with
// error_ set. A name already staged returns the same path without copying again, so earlier edits
// are kept.
QString FileGeneration::stageCopy(const QString& name)
{
    if (!validName(name))
        return {};
    const auto it = entries_.find(name);
    if (it != entries_.end()) {
        if (it->second == Op::Replace)
            return stagedPath(name);
        error_ = livePath(name) + QStringLiteral(": removed in this generation");
        return {};
    }
    const QString live = livePath(name);
    // A link at the live name is followed for its contents; the switch later renames over the link
    // itself.
    Fd in(::open(native(live).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.ok() || ::fstat(in.get(), &st) != 0) {
        error_ = sysError(QStringLiteral("cannot open"), live);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = live + QStringLiteral(": not a regular file");
        return {};
    }
    const QString staged = stagedPath(name);
    writePoint("stage");
    // Clears what an earlier attempt left under this name, since createNew refuses a name that
    // exists.
    unlinkIfPresent(staged);
    // Keeps only read and write bits, less the umask: a live file of 0755 gives 0644 under umask
    // 022.
    Fd out(createNew(staged, st.st_mode & 0666));
    if (!out.ok()) {
        error_ = sysError(QStringLiteral("cannot create"), staged);
        return {};
    }
    entries_[name] = Op::Replace; // from here on a discard removes it
    if (!copyContents(in.get(), out.get(), qint64(st.st_size)) || !out.close()) {
        // The text is made before the unlink, which could change errno.
        error_ = sysError(QStringLiteral("cannot copy to"), staged);
        unlinkIfPresent(staged);
        entries_.erase(name);
        return {};
    }
    return staged;
}

// Stages whole contents without reading the live file, so it also serves for a new file. It
// overrides whatever was recorded for the name, be it an earlier stage or a removal.
bool FileGeneration::write(const QString& name, const QByteArray& bytes)
{
    if (!validName(name))
        return false;
    const QString staged = stagedPath(name);
    writePoint("stage");
    unlinkIfPresent(staged);
    Fd out(createNew(staged));
    if (!out.ok()) {
        // The earlier staged file is already unlinked, so its entry goes too; otherwise commit()
        // would look for a file that is not there.
        entries_.erase(name);
        return fail(sysError(QStringLiteral("cannot create"), staged));
    }
    entries_[name] = Op::Replace;
    writePoint("write");
    if (!writeAll(out.get(), bytes.constData(), bytes.size()) || !out.close())
        return fail(sysError(QStringLiteral("cannot write"), staged));
    return true;
}

// Only records the removal; the live file stays until commit(). A name with no live file is
// accepted, as the switch treats a missing file as removed.
void FileGeneration::remove(const QString& name)
{
    if (!validName(name))
        return;
    if (entries_.count(name) && entries_[name] == Op::Replace)
        unlinkIfPresent(stagedPath(name));
    entries_[name] = Op::Remove;
}

bool FileGeneration::isStaged(const QString& name) const
{
    const auto it = entries_.find(name);
    return it != entries_.end() && it->second == Op::Replace;
}

bool FileGeneration::isRemoved(const QString& name) const
{
    const auto it = entries_.find(name);
    return it != entries_.end() && it->second == Op::Remove;
}

// Lets a caller read its own uncommitted changes. A name marked for removal still gives the live
// path, so check isRemoved() first where that matters.
QString FileGeneration::currentPath(const QString& name) const
{
    return isStaged(name) ? stagedPath(name) : livePath(name);
}

bool FileGeneration::writeJournal()
{
    // Replacing a and removing b gives the lines "R a" and "D b" after the head, then "END 2" and
    // the hash, the form parseJournal checks.
    QByteArray body = kJournalHead;
    for (const auto& [name, op] : entries_)
        body += (op == Op::Replace ? "R " : "D ") + native(name) + '\n';
    const QByteArray bytes = body + "END " + QByteArray::number(qsizetype(entries_.size())) + ' ' +
                             QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex() + '\n';
    writePoint("journal");
    // The checked writer puts it in place whole: written beside, each write and the sync checked,
    // then renamed. Its rename is the switch.
    const WriteResult r = writeFileChecked(livePath(journalName(tag_)), bytes);
    return r.ok || fail(r.message);
}

bool FileGeneration::commit()
{
    if (committed_)
        return true;
    if (entries_.empty()) {
        committed_ = true;
        return true;
    }
    // Staged contents must be on the disk before the journal is, since from then on they will be
    // renamed over the live files, if need be after a crash.
    for (const auto& [name, op] : entries_) {
        if (op != Op::Replace)
            continue;
        writePoint("sync");
        if (!syncFile(stagedPath(name))) {
            // The message is built first, because discard() empties entries_, which holds the name
            // used here.
            const bool ok = fail(sysError(QStringLiteral("cannot sync"), stagedPath(name)));
            discard();
            return ok;
        }
    }
    if (!writeJournal()) {
        // Renamed or not, the journal decides: a journal in place is finished by the next start.
        if (!QFile::exists(livePath(journalName(tag_))))
            discard();
        else
            committed_ = true;
        return false;
    }
    // Set before the switch begins: if a step fails, the destructor must not delete staged files
    // that the journal still lists.
    committed_ = true;
    Journal j;
    j.valid = true;
    for (const auto& [name, op] : entries_)
        j.entries.append({op == Op::Replace ? 'R' : 'D', name});
    QString why;
    if (!applyJournal(folder_, tag_, j, &why))
        return fail(why); // the journal stays; the next Recover finishes the switch
    writePoint("journal-remove");
    unlinkIfPresent(livePath(journalName(tag_)));
    syncFolder(folder_);
    return true;
}

// Abandons the generation: the live files were never touched, so removing the staged ones is
// enough.
void FileGeneration::discard()
{
    for (const auto& [name, op] : entries_)
        if (op == Op::Replace)
            unlinkIfPresent(stagedPath(name));
    entries_.clear();
}

// Brings the folder back to a whole state after an interruption. Finished means a valid journal
// was carried out, Discarded that only remains were removed, and Clean that nothing was found. It
// must not run while a generation with the same folder and tag is being staged, because it deletes
// that one's files as leftovers.
FileGeneration::RecoverResult FileGeneration::Recover(const QString& folderIn, const QString& tag, QString* error)
{
    const QString folder = withSlash(folderIn);
    const QString journal = folder + journalName(tag);
    RecoverResult result = RecoverResult::Clean;
    QFile f(journal);
    if (f.exists()) {
        Journal j;
        if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxJournalBytes)
            j = parseJournal(f.readAll());
        f.close();
        if (j.valid) {
            // On failure the journal stays, so a later call can try the remaining steps again.
            if (!applyJournal(folder, tag, j, error))
                return RecoverResult::Failed;
            result = RecoverResult::Finished;
        } else {
            // Not ours or not whole: nothing was switched by it.
            result = RecoverResult::Discarded;
        }
        writePoint("journal-remove");
        if (!unlinkIfPresent(journal)) {
            if (error)
                *error = sysError(QStringLiteral("cannot remove"), journal);
            return RecoverResult::Failed;
        }
    }
    // Comes after the journal, whose steps need the staged files; those still here belong to no
    // switch.
    if (!leftovers(folder, tag).isEmpty()) {
        removeStaged(folder, tag);
        if (result == RecoverResult::Clean)
            result = RecoverResult::Discarded;
    }
    if (result != RecoverResult::Clean)
        syncFolder(folder);
    return result;
}

} // namespace qv::files
