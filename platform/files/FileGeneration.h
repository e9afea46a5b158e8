#pragma once
// A set of files in one folder replaced together: the new versions are written beside the live
// ones, and a journal that lists them is the single step that switches them over. A kill at any
// moment leaves either every old file or (after Recover at the next start) every new one.
//
// Order of a switch: every staged file is synced; the journal is written to a temporary name,
// synced and renamed into place (the commit point); each staged file is renamed over its live
// name (or a removed name unlinked); the journal goes. Recover finishes a journal it finds and
// otherwise deletes what an unfinished generation staged.
//
// Staged files are "<name>~<tag>" and the journal "<tag>.JNL"; names are plain file names.
// Nothing is written through an existing link: staged files are created new, and a rename
// replaces a link at the live name rather than its target.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

namespace qv::files {

// Test hook: called before each write, sync, rename and unlink of the generation and of the
// record writers that work on staged files, with a short name of the step. A test stops a
// child process there to see what a kill at that moment leaves.
using WritePointHook = void (*)(const char* what);
void setWritePointHook(WritePointHook hook);
void writePoint(const char* what);

class FileGeneration {
public:
    enum class RecoverResult { Clean, Finished, Discarded, Failed };

    FileGeneration(const QString& folder, const QString& tag);
    ~FileGeneration(); // discards what was not committed
    FileGeneration(const FileGeneration&) = delete;
    FileGeneration& operator=(const FileGeneration&) = delete;

    // The staged copy of `name` to change record by record: made from the live file on first
    // use, the same path afterwards. Empty (with error()) when the live file is missing or the
    // copy failed.
    QString stageCopy(const QString& name);
    // Stages `name` with exactly these bytes (an earlier staged version is dropped).
    bool write(const QString& name, const QByteArray& bytes);
    // Marks `name` for removal at the switch.
    void remove(const QString& name);

    bool isStaged(const QString& name) const;
    bool isRemoved(const QString& name) const;
    // Where `name` is to be read now: its staged file, else the live file.
    QString currentPath(const QString& name) const;
    bool empty() const { return entries_.empty(); }

    // Syncs, journals and switches every change; false with error() when the journal could not
    // be written (nothing changed) or a switch step failed (the next Recover finishes it).
    bool commit();
    // Deletes every staged file; the live files stay as they were.
    void discard();

    QString error() const { return error_; }
    QString folder() const { return folder_; }

    // At a start: finishes a generation whose journal is complete, deletes the staged files of
    // one that never reached its journal.
    static RecoverResult Recover(const QString& folder, const QString& tag, QString* error = nullptr);
    static QString stagedName(const QString& name, const QString& tag);
    static QString journalName(const QString& tag);

private:
    enum class Op { Replace, Remove };
    QString livePath(const QString& name) const;
    QString stagedPath(const QString& name) const;
    bool validName(const QString& name);
    bool writeJournal();
    bool fail(const QString& why);

    QString folder_; // ends with '/'
    QString tag_;
    std::map<QString, Op> entries_;
    QString error_;
    bool committed_ = false;
};

} // namespace qv::files
