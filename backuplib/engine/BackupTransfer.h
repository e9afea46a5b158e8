#pragma once
// Upload, download and delete of registered documents between the data folder and a file area,
// with the conflict rules (newer only, overwrite, skip, another registration number) and the
// renumbering. The questions go to the window through TBackupAsk.

#include "backuplib/engine/BackupCatalog.h"
#include "backuplib/engine/BackupSession.h"

#include <QString>
#include <QStringList>

namespace qv::backup {

// The window's answers and progress lines.
class TBackupAsk {
public:
    virtual ~TBackupAsk() = default;
    // The conflict dialog: 1-4 a mode for this file, 11-14 a mode for all later conflicts, -1
    // cancel, 0 when it could not be shown.
    virtual int AskConflict(const TQVFileRec& source, const TQVFileRec& destination, int defaultMode, bool several,
                            bool upload) = 0;
    // The registration-number dialog: the number, or 0 or less when cancelled.
    virtual int AskNumber(const QString& nameLine, int kind, const QStringList& freeNumbers) = 0;
    // "同じ登録番号のファイルがあります": true for はい.
    virtual bool AskOverwrite(const TQVFileRec& existing) = 0;
    // Progress window: line 0 the subject, 1 the title, 2 the name.
    virtual void SetCaption(int line, const QString& text) = 0;
    virtual void ShowProgress(bool barVisible) = 0;
    // The destination list changed during a batch (a renumbered file): show it at file level.
    virtual void ShowDestination(const TQVFile&) {}
    // Lets window messages run for the milliseconds.
    virtual void WaitTime(int ms) = 0;
};

// The state of one use of the backup window that the commands share.
struct TBackupWork {
    QString DataDir; // ends with a slash
    int Area = 1;
    bool CancelFlag = false;
    // A transfer failed (not cancelled by the user): its error text.
    QString TransferError;
    bool NumberChoiceMode = false;
    int LastDLMode = 0;
    qint64 ExpectedSize = 0;
    QString TempDir() const { return DataDir + QStringLiteral("dltmp/"); }
};

// Transfers one batch of files of one kind; returns the entries transferred (also when an error
// ended the batch). dlMode is the command's conflict mode, in and out (-1: cancelled).
// remoteFolder is the server folder of the files ("/" or a sample group's folder).
TQVFile UpDownData(TBackupSession& session, TBackupWork& work, TBackupAsk& ask, bool upload, QStringList names,
                   int kind, const TQVFile& source, TQVFile destination, int viewLevel, const QString& remoteFolder,
                   int& dlMode);

// One file to delete on the server.
struct TDeleteItem {
    QString Name;
    QString Title;
    int Kind = 0;
};
// Deletes the files in order (a refusal is ignored) until CancelFlag; returns how many were
// processed.
int DeleteFiles(TBackupSession& session, TBackupWork& work, TBackupAsk& ask, const std::vector<TDeleteItem>& items);

// Sets the file's modification time from a "yyyy/mm/dd hh:mm" text (local time).
bool ChangeFileDate(const QString& path, const QString& time);

} // namespace qv::backup
