/*
 * Runs checked writes against real temporary folders and compares three things afterwards: the
 * reported result, the bytes at the name, and the folder's listing, which shows up any new file
 * left behind. Most tests first put an old file in place, then make the write fail through a full
 * disk, an injected fault, a cancel or a kill. Many run both the whole-buffer call and the
 * streaming writer, chosen by a piece size of 0 or more. The last two tests cover the sweep that
 * clears new files of dead writers, using forked processes to get real process ids.
 */
#include "platform/files/CheckedWriter.h"
#include "platform/tests/core/TestFiles.h"
#include "platform/testsupport/FullDisk.h"
#include "platform/testsupport/WritePointKill.h"
#include "platform/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using test::readAll;
using test::writeBytes;
using testsupport::FullFolder;

namespace {

// Bytes that repeat every 23 positions, so a lost or swapped piece changes the content unless it
// moves things by a multiple of 23. Seed 'a' runs from 'a' to 'w'. Seeds above 'i' run past 127,
// which makes the content binary.
QByteArray pattern(qsizetype n, char seed = 'a')
{
    // Left unset because the loop below fills every byte.
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(seed + i % 23);
    return b;
}

// Every name in the folder, hidden ones included.
QStringList entries(const QString& folder)
{
    // Hidden is needed because the writer's new files start with a dot, and System brings in
    // dangling links. The name order is case-sensitive, capitals first, and the expected lists
    // rely on it.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes through the streaming form in pieces of `piece` bytes.
WriteResult writeInPieces(const QString& path, const QByteArray& bytes, qsizetype piece)
{
    CheckedWriter w(path);
    if (!w.open())
        return w.result();
    // The result of each write is dropped on purpose: commit has to report an earlier failure by
    // itself. The last piece may be short: 200000 bytes in pieces of 7 end with one of 3. Empty
    // bytes skip the loop and commit an empty file.
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        w.write(bytes.mid(at, piece));
    return w.commit();
}

// Keeps a fault hook set for one scope. The destructor clears it even when an ASSERT leaves the
// test early, so it cannot fail the writes of later tests. It sets an empty hook and does not
// bring back an earlier one, so guards must not be nested.
struct HookGuard {
    explicit HookGuard(WriteFaultHook hook) { setWriteFaultHook(std::move(hook)); }
    ~HookGuard() { setWriteFaultHook({}); }
};

} // namespace

// A write must give exactly the new bytes whether the old file was longer, shorter or absent.
TEST(CheckedWriter, WritesTheBytesWhole)
{
    struct Case {
        const char* name;
        QByteArray old; // empty: no old file
        QByteArray bytes;
        qsizetype piece; // 0: the whole-buffer call
    };
    // In the last case the pieces are 65535 and 4465 bytes, so the second one crosses the 65536
    // mark. The 5000 byte old file replaced by one byte would show a tail left over from writing
    // in place.
    const Case cases[] = {
        {"new file", {}, "7203,1\r\n", 0},
        {"shorter than the old", pattern(5000), "x", 0},
        {"empty", pattern(300), {}, 0},
        {"streamed in small pieces", pattern(300), pattern(200000, 'k'), 7},
        {"streamed in large pieces", {}, pattern(300000, 'q'), 100000},
        {"streamed across the buffer", {}, pattern(70000, 'r'), 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so the listing below can hold nothing from the case
        // before.
        QTemporaryDir dir;
        const QString path = dir.filePath("QVLIST01.COD");
        if (!c.old.isEmpty())
            writeBytes(path, c.old);
        const WriteResult r = c.piece ? writeInPieces(path, c.bytes, c.piece) : writeFileChecked(path, c.bytes);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(r.message.isEmpty());
        EXPECT_EQ(readAll(path), c.bytes);
        // The new file must have been renamed, not copied: no second name may remain.
        EXPECT_EQ(entries(dir.path()), QStringList{"QVLIST01.COD"});
    }
}

// The fault a full disk caused: the old file must stay whole, the failure must be reported and no
// new file may be left beside it, however the write runs out of room.
TEST(CheckedWriter, AFullDiskKeepsTheOldFileAndReportsTheError)
{
    struct Case {
        const char* name;
        qint64 room;     // bytes the disk still takes
        qsizetype size;  // bytes the new write means to write
        qsizetype piece; // 0: the whole-buffer call
    };
    // Room for 0 bytes fails at the start, 8192 fails part of the way through. The last case asks
    // for 3 MiB in pieces of 1 MiB, so a single piece is already larger than the room.
    const Case cases[] = {
        {"no room at all", 0, 1000, 0},
        {"no room, streamed", 0, 1000, 10},
        {"room for part of it", 8192, 100000, 0},
        {"room for part of it, streamed", 8192, 100000, 333},
        {"room for part of a large write", 8192, 3 << 20, 1 << 20},
    };
    const QByteArray old = pattern(300, 'A');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullFolder folder;
        const QString path = folder.filePath("QVback.dat");
        writeBytes(path, old);
        const QByteArray bytes = pattern(c.size);
        // The outcome leaves the run as text: the writer's message, or "ok", which the prefix
        // check below then rejects.
        const std::optional<QString> said = folder.run(
            [&] {
                const WriteResult r = c.piece ? writeInPieces(path, bytes, c.piece) : writeFileChecked(path, bytes);
                return r.ok ? QStringLiteral("ok") : r.message;
            },
            c.room);
        ASSERT_TRUE(said.has_value());
        EXPECT_TRUE(said->startsWith("cannot write " + path + ": ")) << said->toStdString();
        // The folder runs out of room in one of two ways. Mounted, it is a file system that is
        // really full and gives ENOSPC; otherwise the error is EFBIG, which a write past a file
        // size limit gets.
        const int err = folder.mounted() ? ENOSPC : EFBIG;
        EXPECT_TRUE(said->endsWith(QString::fromLocal8Bit(std::strerror(err)))) << said->toStdString();
        EXPECT_EQ(readAll(path), old);
        // The partly written new file must be gone too, or each failed save would use up more of a
        // full disk.
        EXPECT_EQ(folder.entries(), QStringList{"QVback.dat"});
    }
}

// What the writer replaced before: the toolkit's save file on the same full disk.
TEST(CheckedWriter, TheTextFileWritersKeepTheOldFileOnAFullDisk)
{
    FullFolder folder;
    const QString path = folder.filePath("NewsList.txt");
    const QByteArray old = pattern(300, 'A');
    writeBytes(path, old);
    // Both text writers must fail with WriteFailed. Only the first one's message is passed on;
    // "reported success" holds no path, so the check for the path below would fail on it.
    const std::optional<QString> said = folder.run([&] {
        const TextFileResult a = writeFileAtomic(path, pattern(5000));
        const TextFileResult b = writeSjisLines(path, {u"7203 トヨタ"_qs, "x"});
        if (a.code != TextFileResult::WriteFailed || b.code != TextFileResult::WriteFailed)
            return QStringLiteral("reported success");
        return a.message;
    });
    ASSERT_TRUE(said.has_value());
    EXPECT_TRUE(said->contains(path)) << said->toStdString();
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(folder.entries(), QStringList{"NewsList.txt"});
}

// Opening a link for writing would change the file it points to. Replacing the name must change
// the link itself and leave everything in the other folder alone.
TEST(CheckedWriter, ALinkAtTheNameIsReplacedNeverWrittenThrough)
{
    QTemporaryDir data, outside;
    const QString victim = outside.filePath("victim.txt");
    writeBytes(victim, "keep me");
    struct Case {
        const char* name;
        QString linkTo;
    };
    // Each target would go wrong differently if the link were followed: the victim would be
    // overwritten, absent.txt would be created, and the folder would refuse the write.
    const Case cases[] = {
        {"link to a file", victim},
        {"dangling link", outside.filePath("absent.txt")},
        {"link to a folder", outside.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = data.filePath("QVSEL001.JKN");
        // Clears the link left by the case before. Removing a link does not touch its target. The
        // result is not checked because the first case finds nothing here.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(c.linkTo, path));
        // Two rounds, first the whole-buffer call and then the streaming one. The first round
        // turns the link into a plain file, so the link is made again at the end of the round.
        for (int streamed = 0; streamed < 2; ++streamed) {
            const WriteResult r = streamed ? writeInPieces(path, "new bytes", 3) : writeFileChecked(path, "new bytes");
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            EXPECT_FALSE(QFileInfo(path).isSymLink());
            EXPECT_EQ(readAll(path), "new bytes");
            EXPECT_EQ(readAll(victim), "keep me");
            EXPECT_FALSE(QFile::exists(outside.filePath("absent.txt")));
            EXPECT_EQ(entries(outside.path()), QStringList{"victim.txt"});
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QFile::link(c.linkTo, path));
        }
    }
}

// Each step of a write is made to fail in turn, for both forms of the call.
TEST(CheckedWriter, AFailureAtAnyStepKeepsTheOldFile)
{
    // Sync and Rename fail after all bytes are written, so a complete new file exists at that
    // moment and still has to be removed.
    const WriteStep steps[] = {WriteStep::Create, WriteStep::Write, WriteStep::Sync, WriteStep::Rename};
    for (WriteStep failing : steps) {
        SCOPED_TRACE(int(failing));
        QTemporaryDir dir;
        const QString path = dir.filePath("registry.reg");
        writeBytes(path, pattern(300));
        // The hook answers false to make a step fail. It matches on the target path as well, so
        // writes to other names go through while it is set.
        const HookGuard hook(
            [&](const QString& target, WriteStep step) { return !(target == path && step == failing); });
        // With 2000 bytes, pieces of 50 make 40 writes; 0 stands for the whole-buffer call.
        for (qsizetype piece : {qsizetype(0), qsizetype(50)}) {
            const WriteResult r =
                piece ? writeInPieces(path, pattern(2000, 'z'), piece) : writeFileChecked(path, pattern(2000, 'z'));
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.step, failing);
            // An injected fault must look like a real one, with an error number and a message that
            // names the path.
            EXPECT_NE(r.errorNumber, 0);
            EXPECT_TRUE(r.message.startsWith("cannot write " + path + ": ")) << r.message.toStdString();
            EXPECT_EQ(readAll(path), pattern(300));
            EXPECT_EQ(entries(dir.path()), QStringList{"registry.reg"});
        }
        // Another file is not touched by the hook.
        EXPECT_TRUE(writeFileChecked(dir.filePath("other"), "x").ok);
    }
}

// Leaving the scope without commit and calling cancel must both drop the new bytes.
TEST(CheckedWriter, AWriteNotCommittedLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TechSet.txt");
    writeBytes(path, "old");
    {
        // The destructor at the end of this block is what ends the write: nothing calls commit or
        // cancel.
        CheckedWriter w(path);
        ASSERT_TRUE(w.open());
        ASSERT_TRUE(w.write("new"));
    }
    EXPECT_EQ(readAll(path), "old");
    CheckedWriter w(path);
    // There is no open() here: the first write has to open the new file by itself.
    ASSERT_TRUE(w.write("new"));
    w.cancel();
    // A commit after cancel must not pass for a success, so it fails with ECANCELED and the old
    // file stays.
    const WriteResult r = w.commit();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorNumber, ECANCELED);
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"TechSet.txt"});
}

TEST(CheckedWriter, ANameThatCannotTakeAFileIsAnError)
{
    QTemporaryDir dir;
    // The inner folder makes "folder" non-empty, so the checks at the end can tell that its
    // contents survived the refused write.
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder/inner"));
    struct Case {
        QString path;
        int err;
    };
    // A folder at the name gives EISDIR. A missing parent folder gives ENOENT, as does an empty
    // path; the writer does not create parent folders.
    const Case cases[] = {
        {dir.filePath("folder"), EISDIR},
        {dir.filePath("no/such/x.dat"), ENOENT},
        {QString(), ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const WriteResult r = writeFileChecked(c.path, "abc");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorNumber, c.err);
        EXPECT_FALSE(r.message.isEmpty());
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("folder/inner")).isDir());
    EXPECT_EQ(entries(dir.path()), QStringList{"folder"});
}

TEST(CheckedWriter, TheNewFileTakesTheModeOfTheOneItReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keys.dat");
    writeBytes(path, "old");
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so finding it
    // afterwards shows the mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileChecked(path, "new").ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions with the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Without an old file to copy the mode from, the mode given in the options decides.
    WriteOptions privateFile;
    privateFile.mode = 0600;
    const QString other = dir.filePath("registry.reg");
    ASSERT_TRUE(writeFileChecked(other, "x", privateFile).ok);
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(CheckedWriter, ACopyReplacesTheTargetOnlyWhenItIsWhole)
{
    // Only the target lies in the folder that fills up. The source sits elsewhere, so a failure
    // can come only from writing.
    FullFolder folder;
    QTemporaryDir source;
    const QString from = source.filePath("QVSEL001.JKN");
    const QString to = folder.filePath("QVSEL002.JKN");
    // At 150000 bytes the source is far larger than the 8192 bytes of room, so the copy breaks off
    // partway.
    writeBytes(from, pattern(150000, 'c'));
    writeBytes(to, pattern(300));

    const std::optional<QString> said = folder.run(
        [&] {
            const WriteResult r = copyFileChecked(from, to);
            return r.ok ? QStringLiteral("ok") : r.message;
        },
        8192);
    ASSERT_TRUE(said.has_value());
    EXPECT_TRUE(said->startsWith("cannot write " + to + ": ")) << said->toStdString();
    EXPECT_EQ(readAll(to), pattern(300));
    EXPECT_EQ(folder.entries(), QStringList{"QVSEL002.JKN"});

    // When the source cannot be read, the message has to name the source and the target must stay
    // as it was.
    const WriteResult missing = copyFileChecked(source.filePath("absent"), to);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.contains("absent"));
    EXPECT_EQ(readAll(to), pattern(300));

    // The same copy succeeds once the limit is gone, so the earlier failure left nothing that
    // stands in its way.
    ASSERT_TRUE(copyFileChecked(from, to).ok);
    EXPECT_EQ(readAll(to), pattern(150000, 'c'));
    EXPECT_EQ(folder.entries(), QStringList{"QVSEL002.JKN"});
}

namespace {

// The new files of checked writes in the folder.
QStringList newFiles(const QString& folder)
{
    // The pattern is wider than the writer's own names, and Hidden is needed for the leading dot
    // to match.
    return QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden, QDir::Name);
}

// Moves the access and modification times into the past, so a file's age can be tested without
// waiting. A failed ASSERT here returns from this helper only; the calling test goes on.
void makeOld(const QString& path, int seconds)
{
    const timeval then[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), then), 0);
}

} // namespace

// A writer killed in the middle leaves its new file; the next start's sweep removes it, while
// the new file of a writer still at work, in another process or in this one, stays and is
// committed afterwards.
TEST(CheckedWriter, TheSweepRemovesWhatAKilledWriterLeftAndKeepsALiveWritersFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.reg");
    writeBytes(path, "old");
    // Killed at its first write: the new file is there, the old file whole.
    const test::KilledChild killed = test::runKilledAt(2, [&] { return writeFileChecked(path, pattern(5000)).ok; });
    ASSERT_EQ(killed.end, test::ChildEnd::Killed);
    // The kill ran no destructor, so exactly one new file is left, and its name starts with a dot
    // and the target's name.
    ASSERT_EQ(newFiles(dir.path()).size(), 1) << entries(dir.path()).join(' ').toStdString();
    EXPECT_TRUE(newFiles(dir.path())[0].startsWith(".registry.reg.")) << newFiles(dir.path())[0].toStdString();

    // Another process writing now: it holds its new file until told to commit.
    int ready[2], go[2];
    // The child reports on ready and waits on go, which fixes the order: it has its file open
    // before the sweep and commits after it.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const QString other = dir.filePath("QVAdviser.ini");
    // The fork comes before `mine` is opened, so the child inherits nothing of that writer.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child leaves through _exit, which runs no destructors. A normal return would let its
    // copy of `dir` delete the folder under the parent.
    if (writer == 0) {
        CheckedWriter w(other);
        const bool opened = w.open() && w.write(pattern(3000, 'k'));
        // A failed open sends 'f', so the parent stops at its check instead of sweeping without a
        // live writer.
        char c = opened ? 'r' : 'f';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(go[0], &c, 1);
        ::_exit(w.commit().ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'r');
    CheckedWriter mine(dir.filePath("TechSet.txt"));
    ASSERT_TRUE(mine.open());
    ASSERT_TRUE(mine.write("mine"));
    // Three new files now: the killed writer's, the child's and this process's own.
    ASSERT_EQ(newFiles(dir.path()).size(), 3);

    // Only the killed writer's file may go. The other two belong to running processes, one of them
    // this very process.
    EXPECT_EQ(SweepLeftoverWrites(dir.path()), 1);
    const QStringList kept = newFiles(dir.path());
    ASSERT_EQ(kept.size(), 2) << kept.join(' ').toStdString();
    // The indexes rely on the name order, 'Q' before 'T'.
    EXPECT_TRUE(kept[0].startsWith(".QVAdviser.ini.") && kept[1].startsWith(".TechSet.txt."))
        << kept.join(' ').toStdString();
    EXPECT_EQ(readAll(path), "old");

    // Lets the child go on to its commit; its exit code 0 then shows that its new file was still
    // there to be renamed.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(mine.commit().ok);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
    EXPECT_EQ(readAll(other), pattern(3000, 'k'));
    EXPECT_EQ(readAll(dir.filePath("TechSet.txt")), "mine");
    EXPECT_EQ(entries(dir.path()), (QStringList{"QVAdviser.ini", "TechSet.txt", "registry.reg"}));
}

// Which unlocked files a sweep takes: a new file whose process has ended, or one an hour old
// whatever process its name says (the id passed on); never a file of another name, however old,
// also not one that only looks like a new file: a user's ".my.list.tmp", ".report.2024-q1.tmp", or
// the form an earlier version gave its new files, which a user's names fit as well.
TEST(CheckedWriter, TheSweepTakesOnlyNewFilesNobodyCanStillWrite)
{
    // The wait matters as much as the exit: until it is reaped, an ended child still holds its
    // process id and would count as existing.
    pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString gone = QString::number(ended);
    const QString running = QString::number(::getpid());
    // Ages of 3700 seconds lie just past the hour of 3600. A name counts when it has a leading
    // dot, a target name, a process id without leading zeros and exactly eight lowercase hex
    // digits; the rows with six, nine or capital digits break one part each. The id 2147483648 is
    // 2^31, one more than a signed 32-bit value holds.
    const struct {
        QString name;
        int age; // seconds
        bool removed;
    } cases[] = {
        {".registry.reg.qvwrite-" + gone + "-00c1a9f2.tmp", 0, true},
        {".registry.reg.qvwrite-" + running + "-00c1a9f2.tmp", 0, false},
        {".registry.reg.qvwrite-" + running + "-10c1a9f2.tmp", 3700, true},
        {".a.name.with.dots.qvwrite-" + gone + "-ffffffff.tmp", 0, true},
        {".registry.reg.qvwrite-" + gone + "-00000000.tmp", 0, true},
        {"registry.reg.qvwrite-" + gone + "-00c1a9f2.tmp", 3700, false},
        {".notes.tmp", 3700, false},
        {".registry.reg.backup", 3700, false},
        {".registry.reg.qvwrite-" + gone + "-00C1A9F2.tmp", 3700, false},
        // Names the writer never makes, however old.
        {".my.list.tmp", 7200, false},
        {".report.2024-q1.tmp", 7200, false},
        {".backup.2023-dec.tmp", 0, false},
        {".registry.reg." + gone + "-1x9q.tmp", 7200, false}, // an earlier version's form
        {".allcodename.dat.k3j9b.tmp", 7200, false},
        {".registry.reg.qvwrite-" + gone + "-c1a9f2.tmp", 7200, false},
        {".registry.reg.qvwrite-" + gone + "-100c1a9f2.tmp", 7200, false},
        {".registry.reg.qvwrite-0" + gone + "-00c1a9f2.tmp", 7200, false},
        {".registry.reg.qvwrite-2147483648-00c1a9f2.tmp", 7200, false}, // more than a process id holds
        {".registry.reg.qvwrite-" + gone + "-.tmp", 7200, false},
        {".registry.reg.qvwrite--00c1a9f2.tmp", 7200, false},
        {".qvwrite-" + gone + "-00c1a9f2.tmp", 7200, false},
    };
    QTemporaryDir dir;
    for (const auto& k : cases) {
        writeBytes(dir.filePath(k.name), "x");
        makeOld(dir.filePath(k.name), k.age);
    }
    // Counted from the table, so a new row needs no second change; the rows above give 4.
    int expected = 0;
    for (const auto& k : cases)
        expected += k.removed ? 1 : 0;
    // The same folder is passed twice, once with a slash at its end, together with an empty name.
    // The sum must still count each removed file once, and the empty name must add nothing.
    EXPECT_EQ(SweepLeftoverWrites(QStringList{dir.path(), dir.path() + "/", QString()}), expected);
    for (const auto& k : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(k.name)), !k.removed) << k.name.toStdString();
}
