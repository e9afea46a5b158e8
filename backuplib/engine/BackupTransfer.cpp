/*
 * Copies a batch of documents between the data folder and the file server, or deletes a batch from
 * the server, asking the user about conflicts on the way. UpDownData decides for each name whether
 * and under which name to copy, runs the copy through the session and returns the entries that
 * went through. The choice for the batch is held in dlMode, which the caller shares, and the last
 * answer in work.LastDLMode. CancelFlag ends either batch and is also set by a failed transfer.
 * The session must be connected beforehand, as nothing here opens it.
 */
#include "backuplib/engine/BackupTransfer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace qv::backup {

namespace {

// Chooses a registration number for the file; false when the user cancelled.
bool chooseNumber(TBackupAsk& ask, int kind, const TQVFileRec& src, const TQVFile& destination, QString& target)
{
    // Asks again for as long as the user picks a taken number and declines to overwrite it. A
    // number of 0 or less, or one above the kind's highest, counts as cancelling. For kind 0 the
    // answer 5 gives "QVLIST05.COD".
    for (;;) {
        const QStringList free = SetFreeNumList(destination, kind);
        const int n = ask.AskNumber(GetFileNumStr(kind, src.Name()) + src.TitleText(), kind, free);
        if (n <= 0 || n > FileKind(kind).MaxFileNo)
            return false;
        target = FileNameOf(kind, n);
        TQVFileRec existing;
        if (!GetQVFileInfo(target, destination, existing) || ask.AskOverwrite(existing))
            return true;
    }
}

} // namespace

// Gives a downloaded file the time of its catalogue entry, so that a later scan of the folder
// shows that time and not the moment of the download. The character between date and time is
// ignored; a text that is no valid time changes nothing.
bool ChangeFileDate(const QString& path, const QString& time)
{
    const QDateTime t =
        QDateTime::fromString(time.left(10) + u' ' + time.mid(11, 5), QStringLiteral("yyyy/MM/dd hh:mm"));
    if (!t.isValid())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.setFileTime(t, QFileDevice::FileModificationTime);
}

// dlMode is 0 to ask at each conflict, 1 to copy what is newer, 2 to overwrite, 3 to skip, 4 to
// choose a new number and -1 to end the batch. destination is passed by value, so changes made
// here do not reach the caller's list.
TQVFile UpDownData(TBackupSession& session, TBackupWork& work, TBackupAsk& ask, bool upload, QStringList names,
                   int kind, const TQVFile& source, TQVFile destination, int viewLevel, const QString& remoteFolder,
                   int& dlMode)
{
    TQVFile transferred;
    const int total = int(names.size());
    const QString suffix = upload ? QStringLiteral(" (アップロード)") : QStringLiteral(" (ダウンロード)");
    int remaining = total;
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        QString target = name;
        TQVFileRec src;
        // Names that the source list does not hold are passed over and do not lower the remaining
        // count.
        if (!GetQVFileInfo(name, source, src))
            continue;
        ask.SetCaption(0, QString::number(remaining) + u'/' + QString::number(total) + suffix);
        --remaining;

        bool proceed = false, newerOnly = false, renumber = false;
        TQVFileRec dst;
        const bool conflict = GetQVFileInfo(name, destination, dst);
        // In this mode each file gets a number from the user, whether or not its name is taken.
        if (work.NumberChoiceMode) {
            proceed = renumber = true;
        } else if (dlMode == 2 || !conflict) {
            proceed = true;
        } else {
            target = dst.Name();
            int mode = dlMode;
            if (mode == 0) {
                // The last answer is offered again if there was one; otherwise the area decides: 1
                // suggests newer files, 2 overwriting, any other a new number.
                const int preset = work.LastDLMode > 0 ? work.LastDLMode
                                                       : (work.Area == 1   ? 1
                                                          : work.Area == 2 ? 2
                                                                           : 4);
                int r = ask.AskConflict(src, dst, preset, total > 1, upload);
                // Answers 11 to 14 mean 1 to 4 for the rest of the batch: 12 overwrites here and
                // sets dlMode to 2, so no later conflict is asked about.
                if (r >= 11 && r <= 14) {
                    r -= 10;
                    dlMode = r;
                }
                work.LastDLMode = r;
                // An answer of 0 is treated as 1, newer files; any value outside 1 to 4 ends the
                // batch in the switch below.
                mode = r == 0 ? 1 : r;
            }
            switch (mode) {
            case 1:
                proceed = newerOnly = true;
                break;
            case 2:
                proceed = true;
                break;
            case 3:
                break;
            case 4:
                proceed = renumber = true;
                break;
            default:
                dlMode = -1;
                break;
            }
        }
        // The times are texts with the year first, so ">" compares them as times: "2024/10/01
        // 09:00" is above "2024/09/30 10:00". Equal times are not copied.
        if (proceed && newerOnly)
            proceed = src.Time() > dst.Time();
        if (proceed && renumber && !chooseNumber(ask, kind, src, destination, target))
            dlMode = -1;
        if (dlMode == -1)
            break;
        if (!proceed) {
            ask.SetCaption(1, QString());
            ask.SetCaption(2, QString());
            continue;
        }
        if (!renumber)
            target = name;
        // The returned entry keeps the source's title, time and size but carries the name the file
        // was stored under.
        TQVFileRec entry = src;
        SetChar(target, entry.FileName, 31);

        ask.ShowProgress(true);
        ask.SetCaption(1, GetFileNumStr(kind, target) + src.TitleText());
        ask.SetCaption(2, target);
        bool done = false;
        if (upload) {
            // DataDir is joined without a separator, so it must end with one.
            done = session.Store(work.DataDir + name, u'/' + target);
            if (!done) {
                // After a cancel by the user the failure is expected, so no transfer error is kept
                // for it.
                if (!work.CancelFlag)
                    work.TransferError = session.LastError();
                work.CancelFlag = true;
            }
        } else if (src.FileSize >= 1) {
            work.ExpectedSize = src.FileSize;
            QDir().mkpath(work.TempDir());
            const QString temp = work.TempDir() + target;
            const QString remote = (remoteFolder.endsWith(u'/') ? remoteFolder : remoteFolder + u'/') + name;
            // One rename puts the new copy in place. A copy that cannot take the file's place is
            // a failed download: the old file stays and the batch stops there.
            const QString finalPath = work.DataDir + target;
            done = session.Fetch(remote, temp) == TBackupSession::Result::Ok &&
                   session.MoveInto(temp, finalPath, QStringLiteral("#Get#"));
            if (done) {
                // A new condition file makes the .RSL file of the same number out of date: for
                // "QVSEL005.JKN" that is "QVRSL005.RSL".
                if (kind == 7) {
                    const QString stale =
                        work.DataDir + QStringLiteral("QVRSL") + GetFileNum(7, target) + QStringLiteral(".RSL");
                    if (QFile::exists(stale))
                        QFile::remove(stale);
                }
                ChangeFileDate(finalPath, entry.Time());
            } else {
                if (!work.CancelFlag)
                    work.TransferError = session.LastError();
                work.CancelFlag = true;
            }
        }
        if (done) {
            transferred.push_back(entry);
            if (renumber) {
                // The new number has to enter the list before the next file, so that chooseNumber
                // no longer offers it as free.
                ChangeQVData2(entry, destination);
                if (viewLevel == 2)
                    ask.ShowDestination(destination);
            }
        }
        if (work.CancelFlag)
            break;
        ask.SetCaption(1, QString());
        ask.SetCaption(2, QString());
    }
    return transferred;
}

// Returns how many items were gone through, including those the server refused or whose name was
// not sent.
int DeleteFiles(TBackupSession& session, TBackupWork& work, TBackupAsk& ask, const std::vector<TDeleteItem>& items)
{
    ask.ShowProgress(false);
    const int total = int(items.size());
    int processed = 0;
    for (const TDeleteItem& item : items) {
        ask.SetCaption(0,
                       QString::number(total - processed) + u'/' + QString::number(total) + QStringLiteral(" (削除)"));
        ask.SetCaption(1, item.Title);
        ask.SetCaption(2, item.Name);
        // Only names of the kind's pattern reach the server; a refusal leaves the file there and
        // the listing check brings its entry back.
        if (IsServerFileName(item.Kind, item.Name))
            session.Delete(u'/' + item.Name);
        ++processed;
        // Waits before reading CancelFlag, so a cancel made during the pause stops the batch
        // before the next deletion.
        ask.WaitTime(100);
        if (work.CancelFlag)
            break;
    }
    ask.ShowProgress(true);
    return processed;
}

} // namespace qv::backup
