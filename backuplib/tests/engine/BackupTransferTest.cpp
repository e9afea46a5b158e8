// Upload, download and delete batches against the real file server, with the window's answers
// scripted: conflicts by mode, "apply to all", renumbering, the stale result of a downloaded
// condition, and a delete cancelled half-way.

#include "BackupServerFixture.h"
#include "backuplib/engine/BackupTransfer.h"

#include <QFileInfo>

#include <deque>

using namespace qv;
using namespace qv::backup;
using namespace qv::backup::test;

namespace {

// Plays the window: each question takes the next answer from its queue and is noted in asked, so a
// test can check which questions came and in what order. An empty queue answers with cancel or no,
// so an unexpected question ends the batch or declines instead of blocking.
struct ScriptedAsk : TBackupAsk {
    std::deque<int> conflicts, numbers;
    std::deque<bool> overwrites;
    QStringList asked;
    // The number of WaitTime calls after which the user "cancels"; -1 means that never happens.
    int cancelAfterWaits = -1;
    TBackupWork* work = nullptr;

    int AskConflict(const TQVFileRec& s, const TQVFileRec&, int defaultMode, bool several, bool) override
    {
        asked << QStringLiteral("conflict %1 default %2 several %3").arg(s.Name()).arg(defaultMode).arg(several);
        if (conflicts.empty())
            return -1;
        const int r = conflicts.front();
        conflicts.pop_front();
        return r;
    }
    int AskNumber(const QString& line, int, const QStringList& free) override
    {
        // value(0) gives an empty text when no number is free, where first() would not be allowed.
        asked << QStringLiteral("number %1 free %2").arg(line).arg(free.value(0));
        if (numbers.empty())
            return -1;
        const int r = numbers.front();
        numbers.pop_front();
        return r;
    }
    bool AskOverwrite(const TQVFileRec& existing) override
    {
        asked << QStringLiteral("overwrite ") + existing.Name();
        const bool r = !overwrites.empty() && overwrites.front();
        if (!overwrites.empty())
            overwrites.pop_front();
        return r;
    }
    void SetCaption(int, const QString&) override {}
    void ShowProgress(bool) override {}
    void WaitTime(int) override
    {
        // With 2, the first wait counts down to 1 and the second to 0, which sets the flag. Later
        // waits do nothing, as the count is no longer above 0.
        if (cancelAfterWaits > 0 && --cancelAfterWaits == 0)
            work->CancelFlag = true;
    }
};

class BackupTransferTest : public BackupServerFixture {
protected:
    void SetUp() override
    {
        BackupServerFixture::SetUp();
        work.DataDir = dataDir;
        ask.work = &work;
    }
    // Writes the document and returns the entry that matches it: title "a" gives 3 bytes and the
    // size 3. The time goes into the entry only, not onto the file, so a conflict depends on the
    // entries and not on when the test ran.
    TQVFileRec local(const QString& name, const QString& title, const QString& time)
    {
        const QByteArray body = (title + QStringLiteral("\r\n")).toUtf8();
        writeFile(dataDir + name, body);
        return MakeEntry(0, name, title, time, int32_t(body.size()));
    }
    // Sends all of src in one batch with a connection of its own. The mode goes in and comes back
    // changed, so a caller must reset it before the next batch, or an earlier "for all" answer
    // would still hold.
    TQVFile upload(const TQVFile& src, const TQVFile& dst, int& mode)
    {
        QStringList names;
        for (const auto& e : src)
            names << e.Name();
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
        TQVFile done = UpDownData(session, work, ask, true, names, 0, src, dst, 2, "/", mode);
        session.UserDisConnect();
        return done;
    }
    static QStringList names(const TQVFile& l)
    {
        QStringList out;
        for (const auto& e : l)
            out << e.Name();
        return out;
    }

    TBackupSession session;
    TBackupWork work;
    ScriptedAsk ask;
};

} // namespace

TEST_F(BackupTransferTest, ConflictsFollowTheChosenMode)
{
    const TQVFile src{local("QVLIST01.COD", "a", "2024/01/10 09:00"), local("QVLIST02.COD", "b", "2024/01/10 09:00"),
                      local("QVLIST03.COD", "c", "2024/01/10 09:00")};
    // Nothing on the server: every file goes without a question.
    int mode = 0;
    EXPECT_EQ(names(upload(src, {}, mode)), names(src));
    EXPECT_TRUE(ask.asked.isEmpty());
    EXPECT_EQ(readFile(userArea() + "QVLIST02.COD"), QByteArray("b\r\n"));

    // Same times, "newer only": all skipped; the user area's default is preselected.
    TQVFile dst = src;
    // An answer above 10 is the mode plus 10 and holds for the rest of the batch: 11 is mode 1 for
    // all. So there is one question for three files, and 1 comes back in mode and in LastDLMode.
    ask.conflicts = {11};
    mode = 0;
    EXPECT_TRUE(upload(src, dst, mode).empty());
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(ask.asked, QStringList{"conflict QVLIST01.COD default 1 several 1"});
    EXPECT_EQ(work.LastDLMode, 1);

    // A newer source with "overwrite" for this file, then "skip" for all the rest.
    const TQVFile newer{local("QVLIST01.COD", "a2", "2024/02/01 09:00"),
                        local("QVLIST02.COD", "b2", "2024/02/01 09:00"),
                        local("QVLIST03.COD", "c2", "2024/02/01 09:00")};
    ask.asked.clear();
    // 2 overwrites the first file only, so the second one asks again. 13 then skips that file and
    // settles the third as well.
    ask.conflicts = {2, 13};
    mode = 0;
    EXPECT_EQ(names(upload(newer, dst, mode)), QStringList{"QVLIST01.COD"});
    EXPECT_EQ(ask.asked.size(), 2); // the third file is skipped without a question
    EXPECT_EQ(readFile(userArea() + "QVLIST01.COD"), QByteArray("a2\r\n"));
    // The content is still that of the first upload, although the local file has been rewritten
    // with "c2".
    EXPECT_EQ(readFile(userArea() + "QVLIST03.COD"), QByteArray("c\r\n"));

    // Cancel stops the command.
    ask.conflicts = {-1};
    mode = 0;
    EXPECT_TRUE(upload(newer, dst, mode).empty());
    // -1 tells the caller that the user cancelled, as opposed to a batch in which every file was
    // skipped.
    EXPECT_EQ(mode, -1);
}

TEST_F(BackupTransferTest, NumberChoiceAsksAgainWhenTheUsedNumberIsDeclined)
{
    const TQVFile src{local("QVLIST01.COD", "a", "2024/01/10 09:00"), local("QVLIST02.COD", "b", "2024/01/10 09:00")};
    const TQVFile dst{MakeEntry(0, "QVLIST05.COD", "five", "2024/01/01 00:00", 7)};
    work.NumberChoiceMode = true;
    // The first file gets 5, which is in use; the overwrite is declined, so the number is asked
    // for again and 6 is taken. The last answer, 2, is for the second file.
    ask.numbers = {5, 6, 2};
    ask.overwrites = {false};
    int mode = 0;
    const TQVFile done = upload(src, dst, mode);
    // The entries returned carry the names used at the destination, not those of the source files.
    EXPECT_EQ(names(done), (QStringList{"QVLIST06.COD", "QVLIST02.COD"}));
    // Number 1 is the lowest free one each time, since the destination uses only 5 and then 6. It
    // is offered although the source itself has a file 1.
    EXPECT_EQ(ask.asked, (QStringList{"number [001]a free 1", "overwrite QVLIST05.COD", "number [001]a free 1",
                                      "number [002]b free 1"}));
    EXPECT_EQ(readFile(userArea() + "QVLIST06.COD"), QByteArray("a\r\n"));

    // A cancelled number dialog stops everything.
    ask.asked.clear();
    ask.numbers = {-1};
    mode = 0;
    EXPECT_TRUE(upload(src, dst, mode).empty());
    EXPECT_EQ(mode, -1);
    // One question for two files: the second file is not asked about after the cancel.
    EXPECT_EQ(ask.asked.size(), 1);
}

TEST_F(BackupTransferTest, ADownloadedConditionReplacesTheFileDropsItsStaleResultAndTakesTheCatalogueTime)
{
    writeFile(userArea() + "QVSEL012.JKN", "new condition");
    writeFile(dataDir + "QVSEL012.JKN", "old condition");
    // The stored result of condition 012 has the same number. It was made with the old condition,
    // so it must go when the condition is replaced.
    writeFile(dataDir + "QVRSL012.RSL", "stale");
    const TQVFile server{MakeEntry(7, "QVSEL012.JKN", "cond", "2023/05/06 07:08", 13)};
    // The server's entry is older than the local one, so "newer only" would skip it; 2 overwrites
    // regardless of the times.
    ask.conflicts = {2};
    int mode = 0;
    ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
    const TQVFile done = UpDownData(session, work, ask, false, {"QVSEL012.JKN"}, 7, server,
                                    {MakeEntry(7, "QVSEL012.JKN", "", "2024/01/01 00:00", 13)}, 2, "/", mode);
    session.UserDisConnect();
    ASSERT_EQ(names(done), QStringList{"QVSEL012.JKN"});
    EXPECT_EQ(readFile(dataDir + "QVSEL012.JKN"), QByteArray("new condition"));
    EXPECT_FALSE(QFile::exists(dataDir + "QVRSL012.RSL"));
    // The file gets the time of the catalogue entry and not that of the download. Entries hold
    // minutes only, so the seconds are 0.
    EXPECT_EQ(QFileInfo(dataDir + "QVSEL012.JKN").lastModified(), QDateTime(QDate(2023, 5, 6), QTime(7, 8)));

    // A failed fetch keeps the local file and stops the batch.
    writeFile(dataDir + "QVSEL013.JKN", "mine");
    // QVSEL013.JKN is in the source list but was never put on the server, so the fetch fails. The
    // destination list is empty, so no conflict comes up before that.
    mode = 2;
    ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
    EXPECT_TRUE(UpDownData(session, work, ask, false, {"QVSEL013.JKN"}, 7,
                           {MakeEntry(7, "QVSEL013.JKN", "", "2024/01/01 00:00", 10)}, {}, 2, "/", mode)
                    .empty());
    session.UserDisConnect();
    // A failed transfer sets the same flag as a cancel by the user.
    EXPECT_TRUE(work.CancelFlag);
    EXPECT_EQ(readFile(dataDir + "QVSEL013.JKN"), QByteArray("mine"));
}

TEST_F(BackupTransferTest, ADownloadThatCannotTakeTheFilesPlaceFailsAndKeepsWhatWasThere)
{
    // The data folder holds a folder where the document goes: no rename can replace it, also
    // not for root.
    writeFile(userArea() + "QVLIST07.COD", "seven\r\n");
    writeFile(userArea() + "QVLIST08.COD", "eight\r\n");
    // Creates QVLIST07.COD as a folder with a file in it, which stands in the way of the download
    // of that name.
    writeFile(dataDir + "QVLIST07.COD/kept.txt", "mine");
    QStringList record;
    session.OnErrorRecord = [&](const QString& line) { record << line; };
    const TQVFile server{MakeEntry(0, "QVLIST07.COD", "", "2024/01/01 00:00", 7),
                         MakeEntry(0, "QVLIST08.COD", "", "2024/01/01 00:00", 7)};
    int mode = 2;
    ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
    // The fetch itself can succeed, as both files are on the server; what fails is moving the
    // first one to its place in the data folder.
    const TQVFile done =
        UpDownData(session, work, ask, false, {"QVLIST07.COD", "QVLIST08.COD"}, 0, server, {}, 2, "/", mode);
    session.UserDisConnect();

    EXPECT_TRUE(done.empty()) << "counted as transferred";
    EXPECT_TRUE(work.CancelFlag);
    EXPECT_TRUE(work.TransferError.startsWith("cannot replace " + dataDir + "QVLIST07.COD"))
        << work.TransferError.toStdString();
    // Exactly one record: the failure is reported once, and the second file adds none because it
    // is not tried.
    ASSERT_EQ(record.size(), 1) << record.join('\n').toStdString();
    EXPECT_TRUE(record[0].startsWith("#Get#cannot replace ")) << record[0].toStdString();
    EXPECT_EQ(readFile(dataDir + "QVLIST07.COD/kept.txt"), QByteArray("mine"));
    EXPECT_FALSE(QFile::exists(dataDir + "QVLIST08.COD")) << "the batch goes on after a failed download";
    // The copy already fetched into the temporary folder must be removed as well.
    EXPECT_FALSE(QFile::exists(work.TempDir() + "QVLIST07.COD"));
}

TEST_F(BackupTransferTest, ADeleteCancelledAfterTheSecondFileKeepsTheThird)
{
    std::vector<TDeleteItem> items;
    for (const char* n : {"QVREG001.COD", "QVREG002.COD", "QVREG003.COD"}) {
        writeFile(userArea() + n, "x");
        items.push_back({QString::fromLatin1(n), QStringLiteral("t"), 8});
    }
    // The flag is set during the second wait. This counts on DeleteFiles waiting once for each
    // file and looking at CancelFlag before it starts the next, so the third file is not touched.
    ask.cancelAfterWaits = 2;
    ASSERT_EQ(session.UserConnect(user), TBackupSession::Connect::Ok);
    // The result counts the files processed, not the length of the list.
    EXPECT_EQ(DeleteFiles(session, work, ask, items), 2);
    session.UserDisConnect();
    EXPECT_FALSE(QFile::exists(userArea() + "QVREG001.COD"));
    EXPECT_FALSE(QFile::exists(userArea() + "QVREG002.COD"));
    EXPECT_TRUE(QFile::exists(userArea() + "QVREG003.COD"));
}
