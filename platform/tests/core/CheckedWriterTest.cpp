#include "platform/files/CheckedWriter.h"
#include "platform/tests/core/TestFiles.h"
#include "platform/testsupport/FullDisk.h"
#include "platform/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using test::readAll;
using test::writeBytes;
using testsupport::FullFolder;

namespace {

QByteArray pattern(qsizetype n, char seed = 'a')
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(seed + i % 23);
    return b;
}

// Every name in the folder, hidden ones included.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes through the streaming form in pieces of `piece` bytes.
WriteResult writeInPieces(const QString& path, const QByteArray& bytes, qsizetype piece)
{
    CheckedWriter w(path);
    if (!w.open())
        return w.result();
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        w.write(bytes.mid(at, piece));
    return w.commit();
}

struct HookGuard {
    explicit HookGuard(WriteFaultHook hook) { setWriteFaultHook(std::move(hook)); }
    ~HookGuard() { setWriteFaultHook({}); }
};

} // namespace

TEST(CheckedWriter, WritesTheBytesWhole)
{
    struct Case {
        const char* name;
        QByteArray old; // empty: no old file
        QByteArray bytes;
        qsizetype piece; // 0: the whole-buffer call
    };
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
        QTemporaryDir dir;
        const QString path = dir.filePath("QVLIST01.COD");
        if (!c.old.isEmpty())
            writeBytes(path, c.old);
        const WriteResult r = c.piece ? writeInPieces(path, c.bytes, c.piece) : writeFileChecked(path, c.bytes);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(r.message.isEmpty());
        EXPECT_EQ(readAll(path), c.bytes);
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
        const std::optional<QString> said = folder.run(
            [&] {
                const WriteResult r = c.piece ? writeInPieces(path, bytes, c.piece) : writeFileChecked(path, bytes);
                return r.ok ? QStringLiteral("ok") : r.message;
            },
            c.room);
        ASSERT_TRUE(said.has_value());
        EXPECT_TRUE(said->startsWith("cannot write " + path + ": ")) << said->toStdString();
        const int err = folder.mounted() ? ENOSPC : EFBIG;
        EXPECT_TRUE(said->endsWith(QString::fromLocal8Bit(std::strerror(err)))) << said->toStdString();
        EXPECT_EQ(readAll(path), old);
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

TEST(CheckedWriter, ALinkAtTheNameIsReplacedNeverWrittenThrough)
{
    QTemporaryDir data, outside;
    const QString victim = outside.filePath("victim.txt");
    writeBytes(victim, "keep me");
    struct Case {
        const char* name;
        QString linkTo;
    };
    const Case cases[] = {
        {"link to a file", victim},
        {"dangling link", outside.filePath("absent.txt")},
        {"link to a folder", outside.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = data.filePath("QVSEL001.JKN");
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(c.linkTo, path));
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

TEST(CheckedWriter, AFailureAtAnyStepKeepsTheOldFile)
{
    const WriteStep steps[] = {WriteStep::Create, WriteStep::Write, WriteStep::Sync, WriteStep::Rename};
    for (WriteStep failing : steps) {
        SCOPED_TRACE(int(failing));
        QTemporaryDir dir;
        const QString path = dir.filePath("registry.reg");
        writeBytes(path, pattern(300));
        const HookGuard hook(
            [&](const QString& target, WriteStep step) { return !(target == path && step == failing); });
        for (qsizetype piece : {qsizetype(0), qsizetype(50)}) {
            const WriteResult r =
                piece ? writeInPieces(path, pattern(2000, 'z'), piece) : writeFileChecked(path, pattern(2000, 'z'));
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.step, failing);
            EXPECT_NE(r.errorNumber, 0);
            EXPECT_TRUE(r.message.startsWith("cannot write " + path + ": ")) << r.message.toStdString();
            EXPECT_EQ(readAll(path), pattern(300));
            EXPECT_EQ(entries(dir.path()), QStringList{"registry.reg"});
        }
        // Another file is not touched by the hook.
        EXPECT_TRUE(writeFileChecked(dir.filePath("other"), "x").ok);
    }
}

TEST(CheckedWriter, AWriteNotCommittedLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TechSet.txt");
    writeBytes(path, "old");
    {
        CheckedWriter w(path);
        ASSERT_TRUE(w.open());
        ASSERT_TRUE(w.write("new"));
    }
    EXPECT_EQ(readAll(path), "old");
    CheckedWriter w(path);
    ASSERT_TRUE(w.write("new"));
    w.cancel();
    const WriteResult r = w.commit();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorNumber, ECANCELED);
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"TechSet.txt"});
}

TEST(CheckedWriter, ANameThatCannotTakeAFileIsAnError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder/inner"));
    struct Case {
        QString path;
        int err;
    };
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
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileChecked(path, "new").ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    WriteOptions privateFile;
    privateFile.mode = 0600;
    const QString other = dir.filePath("registry.reg");
    ASSERT_TRUE(writeFileChecked(other, "x", privateFile).ok);
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(CheckedWriter, ACopyReplacesTheTargetOnlyWhenItIsWhole)
{
    FullFolder folder;
    QTemporaryDir source;
    const QString from = source.filePath("QVSEL001.JKN");
    const QString to = folder.filePath("QVSEL002.JKN");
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

    const WriteResult missing = copyFileChecked(source.filePath("absent"), to);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.contains("absent"));
    EXPECT_EQ(readAll(to), pattern(300));

    ASSERT_TRUE(copyFileChecked(from, to).ok);
    EXPECT_EQ(readAll(to), pattern(150000, 'c'));
    EXPECT_EQ(folder.entries(), QStringList{"QVSEL002.JKN"});
}
