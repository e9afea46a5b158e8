#pragma once
// The one way to replace a file a user or the service relies on.
//
// The bytes go to a new file beside the target (created exclusively, never through an existing
// link), ".<name>.qvwrite-<pid>-<8 hex digits>.tmp", locked (flock) by its writer while it lives;
// every write, the flush to the disk and the size on disk are checked, and only then is the
// new file renamed over the target. On any failure the new file is removed, the old file stays as
// it was and the result carries a clear error text. A target that is a symbolic link is replaced by
// a plain file: the link's target is never written.
//
// QSaveFile is not used: it buffers the bytes and can report a successful commit of a file a
// full disk left empty.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv {

// The steps of a write: creating the new file, writing it, flushing it to the disk, renaming it
// over the target.
enum class WriteStep { Create, Write, Sync, Rename };

struct WriteResult {
    bool ok = true;
    WriteStep step = WriteStep::Create; // the step that failed
    int errorNumber = 0;                // the system's errno of the failed step, 0 when none applies
    QString message;                    // "cannot write <path>: <reason>", empty on success
    explicit operator bool() const { return ok; }
};

struct WriteOptions {
    // Flushes the new file (and the rename) to the disk before returning. Off only for a file
    // whose loss after a power cut costs nothing (a first write of a store that did not exist).
    bool sync = true;
    // Permission bits of the new file; -1 keeps an existing plain file's bits, and a new file gets
    // 0666 less the umask.
    int mode = -1;
};

// Replaces the file at path with bytes.
WriteResult writeFileChecked(const QString& path, const QByteArray& bytes, const WriteOptions& options = {});

// Replaces the file at to with a copy of the file at from (read as it is at the time).
WriteResult copyFileChecked(const QString& from, const QString& to, const WriteOptions& options = {});

// The streaming form: open(), write() as often as needed, then commit(). The first failure
// sticks: later writes do nothing and commit() reports it. Destroying a writer that was not
// committed removes its new file and leaves the target alone.
class CheckedWriter {
public:
    explicit CheckedWriter(const QString& path, const WriteOptions& options = {});
    ~CheckedWriter();
    CheckedWriter(const CheckedWriter&) = delete;
    CheckedWriter& operator=(const CheckedWriter&) = delete;

    bool open();
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Checks, flushes and renames over the target; the writer is closed afterwards either way.
    WriteResult commit();
    // Drops the new file; the target is untouched and a later commit() fails.
    void cancel();

    bool isOpen() const { return fd_ >= 0; }
    bool failed() const { return !result_.ok; }
    const WriteResult& result() const { return result_; }
    QString errorString() const { return result_.message; }
    qint64 written() const { return written_; }
    QString path() const { return path_; }

private:
    bool fail(WriteStep step, int err, const QString& reason);
    bool failErrno(WriteStep step);
    bool flushBuffer();
    void discard();

    QString path_;
    WriteOptions options_;
    QByteArray temp_; // the new file's name, in the file system's encoding
    int fd_ = -1;
    qint64 written_ = 0;
    QByteArray buffer_;
    WriteResult result_;
    bool committed_ = false;
};

// Removes from folder (not its subfolders) the new files of checked writes that a finished or
// killed process left behind: a new file is kept while its writer holds its lock, or while the
// process its name names still runs (a writer between creating and locking it) unless it is an
// hour old. Only names exactly as the writer makes them are taken, and only the user's own plain
// files. Returns how many went.
int SweepLeftoverWrites(const QString& folder);
// The same for each folder (empty and repeated ones are skipped).
int SweepLeftoverWrites(const QStringList& folders);

// For tests: the hook is called before each step with the target's path; returning false makes
// that step fail as an I/O error would (the hook may also end the process there, to stand for a
// kill at that moment).
using WriteFaultHook = std::function<bool(const QString& path, WriteStep step)>;
// Installs the process-wide hook (an empty one removes it).
void setWriteFaultHook(WriteFaultHook hook);

} // namespace qv
