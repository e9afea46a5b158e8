/*
 * Brings the data folder up to date from a numbered file list fetched over FTP. RunProgramUpdate
 * is the entry: it compares the index date with the stored one, lets update() do the transfers,
 * closes the session and traces the outcome as one text. The address query, the FTP session, the
 * waits and the trace are borrowed from the TScreenComm passed in, so that object must outlive
 * this one. Two registry values carry state between runs, the date of the last check and the
 * number of the last installed entry. Failures inside update() are told through Status, which
 * starts at 1 and decides whether the date is recorded.
 */
#include "screening/engine/QVSSockTool.h"

#include "screening/engine/QVSSockData.h"

#include "core/system/SysHelpers.h"
#include "platform/ftp/FtpClient.h"
#include "platform/text/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace qv::scr {

namespace {
const QString kScreeningKey = QStringLiteral("SOFTWARE\\DWL\\QVSCREENING");
const QString kListName = QStringLiteral("QVSUPDATE.TXT");

QString withSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }
} // namespace

// Example: "00012 0 1 abc FILE.DAT 2048" gives Number 12, Run false, DataFolder true, FileName
// "FILE.DAT" and Size 2048. On false the entry may already be partly filled, so callers must not
// use it then.
bool ParseUpdateLine(const QString& line, TUpdateEntry& e)
{
    // The length test has to come first: it makes the fixed positions up to 9 readable and leaves
    // at least one character for the words.
    if (line.size() < 11 || line.at(5) != u' ' || line.at(7) != u' ' || line.at(9) != u' ')
        return false;
    bool ok = false;
    e.Number = line.left(5).trimmed().toInt(&ok);
    if (!ok)
        return false;
    const QChar run = line.at(6), folder = line.at(8);
    if ((run != u'0' && run != u'1') || (folder != u'0' && folder != u'1'))
        return false;
    e.Run = run == u'1';
    e.DataFolder = folder == u'1';
    // Splitting keeps empty parts, so two blanks in a row between words give four parts and the
    // line is refused.
    const QStringList words = line.mid(10).trimmed().split(u' ');
    if (words.size() != 3)
        return false;
    e.FileName = words[1];
    e.Size = words[2].toLongLong(&ok);
    return ok && e.Size >= 0 && IsPlainFileName(e.FileName);
}

// Only status 1 looks at entriesFound; it separates a finished run that had entries to fetch from
// one that had none.
QString UpdateStatusText(int status, bool entriesFound)
{
    switch (status) {
    case 1:
        return entriesFound ? QStringLiteral("すべての更新が完了しました")
                            : QStringLiteral("更新ファイルはありませんでした");
    case 2:
        return QStringLiteral("エラー発生！  受信タイムアウト");
    case 3:
        return QStringLiteral("ＦＴＰエラーが発生しました");
    case 4:
        return QStringLiteral("処理を中止しました");
    case 5:
        return QStringLiteral("サーバーへの接続に失敗しました");
    case 6:
        return QStringLiteral("更新情報の取得に失敗しました");
    case 7:
        return QStringLiteral("ファイルの受信に失敗しました");
    case 8:
        return QStringLiteral("ファイルの実行に失敗しました");
    default:
        return QStringLiteral("エラー発生！  原因不明[%1]").arg(status);
    }
}

TFileUpDate::TFileUpDate(TScreenComm& comm, const QString& dataFolder, const QString& programFolder)
    : ProgramFolder(withSlash(programFolder)), comm_(comm)
{
    // Set here and not in the initialiser list because DataFolder is declared before
    // ProgramFolder; members are initialised in declaration order, so ProgramFolder would still be
    // empty there.
    DataFolder = dataFolder.isEmpty() ? ProgramFolder + QStringLiteral("DATA/") : withSlash(dataFolder);
    QDir().mkpath(DataFolder);
    // A missing or negative stored number becomes 0, so on a first run every entry numbered 1 or
    // higher counts as new.
    int32_t n = 0;
    RegReadInteger(RegKey::openCurrentUser(kScreeningKey), QStringLiteral("UpDateNo"), n);
    UpDateNo = n > 0 ? n : 0;
}

void TFileUpDate::trace(const QString& text) { comm_.AddTraceLine(text); }

// The result has two meanings: with write set it is the outcome of the registry write, otherwise
// true means the date has not been checked yet. A missing value reads as "0", which differs from a
// real date and so lets the first check happen.
bool TFileUpDate::UpdateCheckDate(const QString& date, bool write)
{
    const RegKey key = RegKey::openCurrentUser(kScreeningKey);
    if (write)
        return RegWriteString(key, QStringLiteral("UpDateCheck"), date);
    QString stored;
    if (!RegReadString(key, QStringLiteral("UpDateCheck"), stored))
        stored = QStringLiteral("0");
    return stored != date;
}

// Called after each installed entry, so a broken run resumes where it stopped: with 10 installed
// and entries 11, 12 and 13 listed, a failure at 12 leaves 11 stored and the next run takes 12 and
// 13. This relies on the list being in ascending order, as nothing here sorts it.
void TFileUpDate::StoreUpdateNo(int number)
{
    UpDateNo = number;
    RegWriteInteger(RegKey::openCurrentUser(kScreeningKey), QStringLiteral("UpDateNo"), number);
}

bool TFileUpDate::FileSizeMatches(const QString& path, qint64 size)
{
    const QFileInfo f(path);
    return f.exists() && f.size() == size;
}

bool TFileUpDate::RunHidden(const QString& path)
{
    (void)path;
    return false;
}

bool TFileUpDate::ReadUpdateList(QStringList& lines)
{
    const QString path = DataFolder + kListName;
    QStringList all;
    const bool ok = readSjisLines(path, all).ok();
    // Removed whether or not it could be read; a leftover list would satisfy the existence wait in
    // update() on a later run.
    QFile::remove(path);
    if (!ok)
        return false;
    for (const QString& l : all) {
        if (l.trimmed().isEmpty())
            continue;
        bool num = false;
        // Lines whose first five characters are no number are dropped silently here, while a newer
        // line with any other defect is kept and makes ParseUpdateLine end the update.
        const int n = l.left(5).trimmed().toInt(&num);
        if (num && n > UpDateNo)
            lines << l;
    }
    return true;
}

void TFileUpDate::RunProgramUpdate(const QString& indexDate)
{
    if (!UpdateCheckDate(indexDate, false))
        return;
    Status = 1;
    bool entriesFound = false;
    update(indexDate, entriesFound);
    comm_.CloseFtpSession();
    // A run that ended with a failure status leaves the old date in place, so the next
    // communication run with the same date tries again.
    if (Status == 1)
        UpdateCheckDate(indexDate, true);
    trace(UpdateStatusText(Status, entriesFound));
}

bool TFileUpDate::update(const QString& indexDate, bool& entriesFound)
{
    (void)indexDate;
    trace(QStringLiteral("■UPDATE開始"));
    trace(QStringLiteral("■アドレス受信"));
    comm_.RequestReceiverAddress();
    trace(QStringLiteral("■FTPOPEN ( ") + comm_.ReceiveServerAddress + QStringLiteral(" )"));
    // A failed first connection is closed and the address asked for again, since the new answer
    // may name another server. Only the second failure counts.
    if (!comm_.OpenFtpSession(comm_.ReceiveServerAddress)) {
        comm_.CloseFtpSession();
        comm_.RequestReceiverAddress();
        trace(QStringLiteral("■FTPOPEN 2 ( ") + comm_.ReceiveServerAddress + QStringLiteral(" )"));
        if (!comm_.OpenFtpSession(comm_.ReceiveServerAddress)) {
            Status = 3;
            return false;
        }
    }
    trace(QStringLiteral("■ダウンロード (QVSUPDATE.TXT)"));
    const QString listPath = DataFolder + kListName;
    if (!comm_.GetFtpFile(QStringLiteral("/autoupdate/"), kListName, listPath))
        return true;
    QElapsedTimer t;
    t.start();
    // Waits up to 5 seconds in 50 ms steps for the file to appear, with window messages still
    // handled in between.
    while (!QFileInfo::exists(listPath) && t.elapsed() < 5000)
        comm_.WaitWithMessages(50);
    trace(QStringLiteral("■更新情報チェック"));
    QStringList lines;
    if (!ReadUpdateList(lines)) {
        trace(QStringLiteral("→→CheckFileInfo Error!"));
        Status = 6;
        return false;
    }
    if (lines.isEmpty()) {
        trace(QStringLiteral("■更新なし"));
        return true;
    }
    entriesFound = true;
    trace(QStringLiteral("■ダウンロード数 %1").arg(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        TUpdateEntry e;
        if (!ParseUpdateLine(lines[i], e)) {
            trace(QStringLiteral("→→GetRecvFileInfo Error!"));
            Status = 6;
            return false;
        }
        trace(QStringLiteral("--- 受信ファイル情報 ---"));
        trace(u'[' + lines[i] + u']');
        const QString target = (e.DataFolder ? DataFolder : ProgramFolder) + e.FileName;
        trace(QStringLiteral("■ダウンロード開始 %1/%2 (").arg(i + 1).arg(lines.size()) + e.FileName + u')');
        // The program's own folder and files are never written by a download.
        const bool programFile = QFileInfo::exists(ProgramFolder + e.FileName) ||
                                 e.FileName == QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // Even an entry bound for the data folder is refused when its name matches a file in the
        // program folder or the running executable. The first refused entry ends the whole update,
        // so later ones are not fetched.
        if (!e.DataFolder || programFile) {
            trace(QStringLiteral("■ダウンロード失敗 (") + e.FileName + u')');
            Status = 7;
            return false;
        }
        // The temporary file lies beside its target, which keeps the later rename within one
        // folder and leaves the target untouched until the size has been checked.
        const QString tmp = target + QStringLiteral(".tmp");
        if (!comm_.GetFtpFile(QString(), e.FileName, tmp)) {
            Status = 7;
            return false;
        }
        t.restart();
        while (!QFileInfo::exists(tmp) && t.elapsed() < 5000)
            comm_.WaitWithMessages(50);
        if (!QFileInfo::exists(tmp)) {
            trace(QStringLiteral("■ダウンロード失敗 (") + e.FileName + u')');
            Status = 7;
            return false;
        }
        trace(QStringLiteral("■ダウンロード完了 (") + e.FileName + u')');
        // Removes the temporary file, though the trace line names the target; the target itself is
        // not touched.
        auto dropTmp = [&] {
            const bool removed = QFile::remove(tmp);
            trace((removed ? QStringLiteral("■ファイル削除完了 (") : QStringLiteral("■ファイル削除失敗 (")) + target +
                  u')');
        };
        // Checked before anything is replaced or started.
        if (!FileSizeMatches(tmp, e.Size)) {
            trace(QStringLiteral("→→FileSize Comp Error!"));
            Status = 7;
            dropTmp();
            return false;
        }
        trace(QStringLiteral("■サイズチェック完了 (") + target + u')');
        if (e.Run) {
            if (!RunHidden(tmp)) {
                trace(QStringLiteral("→→CreateProcessExec Error!"));
                Status = 8;
                dropTmp();
                return false;
            }
            StoreUpdateNo(e.Number);
            dropTmp();
            continue;
        }
        comm_.WaitWithMessages(PauseMs);
        // One rename replaces the file: a failure keeps the old one.
        if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
            trace(QStringLiteral("■リネーム失敗 (") + target + u')');
            Status = 7;
            QFile::remove(tmp);
            return false;
        }
        comm_.WaitWithMessages(PauseMs);
        StoreUpdateNo(e.Number);
    }
    return true;
}

} // namespace qv::scr
