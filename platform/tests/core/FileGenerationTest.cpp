// Files switched over together: staged beside the live ones, a journal as the single switch step,
// and what the next start finds after a kill at each write point.
#include "platform/files/FileGeneration.h"
#include "platform/tests/core/TestFiles.h"
#include "platform/testsupport/WritePointKill.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>

#include <sys/resource.h>

using namespace qv;
using files::FileGeneration;
using test::readAll;
using test::writeBytes;

namespace {

// Ends the staged names, as in B.DAT~GEN, so a staged file lies in the same folder as the live
// one.
const QString kTag = QStringLiteral("GEN");

using Files = std::map<QString, QByteArray>;

// Every entry of the folder (hidden ones and links too) with its bytes; a link as "->target".
Files folderFiles(const QString& folder)
{
    Files out;
    // Folders are not listed. System is needed for links whose target is missing.
    const QFileInfoList list =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& i : list)
        out[i.fileName()] = i.isSymLink() ? "->" + QFile::encodeName(i.symLinkTarget()) : readAll(i.filePath());
    return out;
}

// Empties the folder first, staged files and journals included, so each round starts from exactly
// the given files. Names are appended directly, so folder must end in a slash.
void putFiles(const QString& folder, const Files& files)
{
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QFile::remove(folder + n);
    for (const auto& [name, bytes] : files)
        writeBytes(folder + name, bytes);
}

// B.DAT has 5000 bytes, more than the 3000 the full-disk test allows, so copying it fails there.
const Files kOld{{"A.DAT", "old a"}, {"B.DAT", QByteArray(5000, 'b')}, {"C.DAT", "old c"}, {"KEEP.DAT", "keep"}};
// B.DAT keeps its length, 2500 + 1 + 2499 = 5000, with one byte changed at offset 2500. C.DAT is
// gone, E.DAT is new and KEEP.DAT is the same in both, so a mix of the two states matches neither.
const Files kNew{{"A.DAT", "new a, longer"},
                 {"B.DAT", QByteArray(2500, 'b') + "X" + QByteArray(2499, 'b')},
                 {"E.DAT", "new e"},
                 {"KEEP.DAT", "keep"}};

// The change from kOld to kNew: a whole new file, a record changed in a copy, a removal, a new name.
bool changeAll(const QString& folder)
{
    // Returning early drops the generation without a commit, which leaves the live files as they
    // were.
    FileGeneration g(folder, kTag);
    if (!g.write(QStringLiteral("A.DAT"), "new a, longer"))
        return false;
    const QString b = g.stageCopy(QStringLiteral("B.DAT"));
    QFile f(b);
    // The flush brings a failed write to light here, before the commit could switch in an
    // incomplete copy.
    if (b.isEmpty() || !f.open(QIODevice::ReadWrite) || !f.seek(2500) || f.write("X") != 1 || !f.flush())
        return false;
    f.close();
    g.remove(QStringLiteral("C.DAT"));
    return g.write(QStringLiteral("E.DAT"), "new e") && g.commit();
}

// Each test gets its own folder filled with kOld.
class Generation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slash lets the helpers and tests join folder and name directly.
        folder = dir.path() + u'/';
        putFiles(folder, kOld);
    }
    QTemporaryDir dir;
    QString folder;
};

} // namespace

TEST_F(Generation, TheLiveFilesChangeOnlyAtTheSwitchAndAllTogether)
{
    FileGeneration g(folder, kTag);
    ASSERT_TRUE(g.write(QStringLiteral("A.DAT"), "new a, longer"));
    const QString b = g.stageCopy(QStringLiteral("B.DAT"));
    ASSERT_FALSE(b.isEmpty()) << g.error().toStdString();
    // A fresh copy at this point would throw away edits already made to the staged one.
    EXPECT_EQ(g.stageCopy(QStringLiteral("B.DAT")), b) << "a second use goes on with the same copy";
    EXPECT_EQ(readAll(b), kOld.at("B.DAT"));
    EXPECT_EQ(g.currentPath(QStringLiteral("B.DAT")), b);
    // A name that is not staged resolves to its live file, so a reader of the generation sees the
    // coming state throughout.
    EXPECT_EQ(g.currentPath(QStringLiteral("KEEP.DAT")), folder + QStringLiteral("KEEP.DAT"));
    // A failed stageCopy sets the error but does not spoil the generation: the commit below still
    // succeeds.
    EXPECT_TRUE(g.stageCopy(QStringLiteral("MISSING.DAT")).isEmpty());
    EXPECT_FALSE(g.error().isEmpty());
    g.remove(QStringLiteral("C.DAT"));
    EXPECT_TRUE(g.isRemoved(QStringLiteral("C.DAT")));
    // Nothing live has changed yet.
    Files live = folderFiles(folder);
    // Compares the old names only, since the staged files lie in the same folder and would break a
    // full comparison.
    for (const auto& [name, bytes] : kOld)
        EXPECT_EQ(live[name], bytes) << name.toStdString();

    {
        // The block closes the file, and so writes out its buffer, before commit switches the copy
        // in.
        QFile f(b);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(2500));
        ASSERT_EQ(f.write("X"), 1);
    }
    ASSERT_TRUE(g.write(QStringLiteral("E.DAT"), "new e"));
    ASSERT_TRUE(g.commit()) << g.error().toStdString();
    EXPECT_EQ(folderFiles(folder), kNew) << "no staged file or journal is left";
}

TEST_F(Generation, WhatIsNotSwitchedLeavesNothingBehind)
{
    {
        FileGeneration g(folder, kTag);
        // Staged and then abandoned: the destructor must remove the staged files and forget the
        // planned removal.
        ASSERT_TRUE(g.write(QStringLiteral("A.DAT"), "x"));
        ASSERT_FALSE(g.stageCopy(QStringLiteral("B.DAT")).isEmpty());
        g.remove(QStringLiteral("C.DAT"));
    }
    EXPECT_EQ(folderFiles(folder), kOld);
    FileGeneration g(folder, kTag);
    ASSERT_TRUE(g.write(QStringLiteral("A.DAT"), "x"));
    // Discard does the same on a live object, which can still be committed afterwards as an empty
    // generation.
    g.discard();
    EXPECT_TRUE(g.commit()) << "an empty generation switches nothing";
    EXPECT_EQ(folderFiles(folder), kOld);
}

TEST_F(Generation, NamesOutsideTheFolderAreRefused)
{
    FileGeneration g(folder, kTag);
    // Besides paths that lead out of the folder, this covers names that clash with the staged
    // files and the journal. A line break is refused because the journal holds one name per line.
    for (const char* bad : {"", ".", "..", "../A.DAT", "sub/A.DAT", "/tmp/A.DAT", "A.DAT~GEN", "GEN.JNL", "a\nb"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(g.write(QString::fromLatin1(bad), "x"));
        EXPECT_FALSE(g.error().isEmpty());
        EXPECT_TRUE(g.stageCopy(QString::fromLatin1(bad)).isEmpty());
    }
    // Refused names leave no trace in the generation, so the commit has nothing to switch and
    // succeeds.
    EXPECT_TRUE(g.empty());
    EXPECT_TRUE(g.commit());
    EXPECT_EQ(folderFiles(folder), kOld);
}

TEST_F(Generation, ALinkAtALiveNameIsReplacedNeverWrittenThrough)
{
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("precious"));
    writeBytes(target, "outside");
    QFile::remove(folder + QStringLiteral("A.DAT"));
    QFile::remove(folder + QStringLiteral("B.DAT"));
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("A.DAT")));
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("B.DAT")));
    // A staged file of that name that is itself a link is not written through either.
    ASSERT_TRUE(QFile::link(target, folder + FileGeneration::stagedName(QStringLiteral("E.DAT"), kTag)));

    FileGeneration g(folder, kTag);
    ASSERT_TRUE(g.write(QStringLiteral("A.DAT"), "new a"));
    const QString b = g.stageCopy(QStringLiteral("B.DAT"));
    ASSERT_FALSE(b.isEmpty());
    // The copy is made from what the link points to, but it is a file of its own.
    EXPECT_EQ(readAll(b), QByteArray("outside"));
    {
        // Overwrites the first three bytes, so "outside" becomes "OUTside" in the copy while the
        // link's target must keep its bytes.
        QFile f(b);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write("OUT"), 3);
    }
    ASSERT_TRUE(g.write(QStringLiteral("E.DAT"), "new e"));
    ASSERT_TRUE(g.commit());
    EXPECT_EQ(readAll(target), QByteArray("outside"));
    for (const char* name : {"A.DAT", "B.DAT", "E.DAT"})
        EXPECT_FALSE(QFileInfo(folder + QString::fromLatin1(name)).isSymLink()) << name;
    EXPECT_EQ(readAll(folder + QStringLiteral("A.DAT")), QByteArray("new a"));
    EXPECT_EQ(readAll(folder + QStringLiteral("B.DAT")), QByteArray("OUTside"));
    EXPECT_EQ(readAll(folder + QStringLiteral("E.DAT")), QByteArray("new e"));
}

TEST_F(Generation, TheNextStartFinishesAWholeJournalAndDropsAnythingElse)
{
    const QString jnl = FileGeneration::journalName(kTag);
    auto staged = [](const char* name) { return FileGeneration::stagedName(QString::fromLatin1(name), kTag); };
    // A journal as a switch writes it, for a replaced and a removed file.
    QByteArray body = "QVGEN1\nR A.DAT\nD C.DAT\n";
    // R stands for a replaced file and D for a removed one. The END line holds the number of
    // entries, 2 here, and the SHA-1 of everything before it; that is how a journal is known to be
    // whole.
    const QByteArray whole = body + "END 2 " + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex() + '\n';
    Files switched = kOld;
    switched["A.DAT"] = "new a";
    switched.erase("C.DAT");

    struct Case {
        const char* what;
        Files extra; // beside the old files
        Files expect;
        FileGeneration::RecoverResult result;
    };
    // With a whole journal, a missing staged file means its switch was already done, and recovery
    // goes on with the rest. Cutting 5 bytes takes the newline and four hash digits. Changing
    // C.DAT to K.DAT keeps the length and the count, so the hash alone gives it away.
    const Case cases[] = {
        {"nothing left", {}, kOld, FileGeneration::RecoverResult::Clean},
        {"journal and staged file",
         {{jnl, whole}, {staged("A.DAT"), "new a"}},
         switched,
         FileGeneration::RecoverResult::Finished},
        {"journal, staged file already switched",
         {{jnl, whole}, {"A.DAT", "new a"}},
         switched,
         FileGeneration::RecoverResult::Finished},
        {"staged files without a journal",
         {{staged("A.DAT"), "new a"}, {staged("GEN.JNL"), body}, {staged("Z.DAT"), "z"}},
         kOld,
         FileGeneration::RecoverResult::Discarded},
        {"journal cut short",
         {{jnl, whole.left(whole.size() - 5)}, {staged("A.DAT"), "new a"}},
         kOld,
         FileGeneration::RecoverResult::Discarded},
        {"journal of another hash",
         {{jnl, QByteArray(whole).replace("D C.DAT", "D K.DAT")}, {staged("A.DAT"), "n"}},
         kOld,
         FileGeneration::RecoverResult::Discarded},
        {"journal naming a path",
         {{jnl, "QVGEN1\nR ../A.DAT\nEND 1 x\n"}},
         kOld,
         FileGeneration::RecoverResult::Discarded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files start = kOld;
        // An extra file of the same name replaces the old one, as A.DAT does in the already
        // switched case.
        for (const auto& [n, b] : c.extra)
            start[n] = b;
        putFiles(folder, start);
        QString why;
        EXPECT_EQ(FileGeneration::Recover(folder, kTag, &why), c.result) << why.toStdString();
        EXPECT_EQ(folderFiles(folder), c.expect);
        // The first run must have removed the journal and the staged files, so a second one finds
        // nothing to do.
        EXPECT_EQ(FileGeneration::Recover(folder, kTag), FileGeneration::RecoverResult::Clean) << "once is enough";
    }
}

TEST_F(Generation, AKillAtEveryWritePointLeavesTheOldFilesOrTheNew)
{
    int olds = 0, news = 0;
    // Kills the change at write point 1, then 2, and so on, until a run gets through because n is
    // past its last point. New write points are covered without a change here.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Bounds the loop in case the change never finishes.
        ASSERT_LT(n, 200) << "the change never got through";
        putFiles(folder, kOld);
        const test::KilledChild child = test::runKilledAt(n, [&] { return changeAll(folder); });
        if (child.end == test::ChildEnd::Finished) {
            EXPECT_EQ(folderFiles(folder), kNew);
            break;
        }
        ASSERT_EQ(child.end, test::ChildEnd::Killed);
        EXPECT_EQ(child.points, n);
        // The result is not checked, since it depends on where the kill fell; the files found
        // afterwards are what counts.
        FileGeneration::Recover(folder, kTag);
        const Files found = folderFiles(folder);
        if (found == kOld)
            ++olds;
        else if (found == kNew)
            ++news;
        else
            ADD_FAILURE() << "a mix after a kill at " << child.at;
    }
    // Both outcomes must occur, which shows that the kills fell on both sides of the switch.
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0) << "a kill after the journal is finished by the next start";
}

TEST_F(Generation, AFullDiskKeepsTheOldFilesAndSaysWhy)
{
    // The child may write files of at most 3000 bytes: B's copy and the last write fail.
    for (const char* step : {"copy", "write"}) {
        SCOPED_TRACE(step);
        putFiles(folder, kOld);
        // Point 0 means no kill: the helper serves here to run the code in a child, so the lowered
        // limit and the ignored signal do not stay with the test process.
        const test::KilledChild child = test::runKilledAt(0, [&] {
            // By default this signal ends the process when a write passes the limit. Ignored, the
            // write fails with EFBIG instead.
            std::signal(SIGXFSZ, SIG_IGN);
            // 3000 bytes let "new a" through but stop both the 5000 byte copy and the 4000 byte
            // write.
            const rlimit small{3000, 3000};
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
                return false;
            FileGeneration g(folder, kTag);
            if (!g.write(QStringLiteral("A.DAT"), "new a"))
                return false;
            // Each round tries one way to fail after A.DAT is already staged. The error must name
            // the staged file and carry the system's reason, "File too large".
            const bool copy = std::strcmp(step, "copy") == 0;
            const bool failed = copy ? g.stageCopy(QStringLiteral("B.DAT")).isEmpty()
                                     : !g.write(QStringLiteral("E.DAT"), QByteArray(4000, 'e'));
            // The failure says what and why; the caller drops the generation.
            return failed && g.error().contains(QLatin1String(copy ? "B.DAT~GEN" : "E.DAT~GEN")) &&
                   g.error().contains(QLatin1String("large"));
        });
        EXPECT_EQ(child.end, test::ChildEnd::Finished);
        // The staged A.DAT must be gone as well, dropped with the generation when the child's
        // function returned.
        EXPECT_EQ(folderFiles(folder), kOld);
    }
}
