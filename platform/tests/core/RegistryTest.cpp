/*
 * Exercises the settings store through real files: typed values, key spelling, escaping, damaged
 * input, failed writes and several programs writing at once. The fixture points an environment
 * variable at a temporary folder, and the tests then compare the shared Registry object, further
 * Registry objects opened on the same path, and the raw bytes on disk. For the cross-process cases
 * the test program starts itself again, and a disabled test reads its orders from a second
 * variable. Those variables must be set before the Registry or the child that depends on them is
 * used.
 */
#include "platform/settings/Registry.h"
#include "platform/tests/core/TestApp.h"
#include "platform/tests/core/TestFiles.h"
#include "platform/testsupport/FullDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2");

using test::readAll;
using test::writeBytes;

// Every test gets its own store folder through QV_SETTINGS_DIR; the real home is never touched.
class RegistryTest : public ::testing::Test {
protected:
    // Runs before the test body, so the first call of Registry::currentUser() there already finds
    // this test's folder. The old value is kept for TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        savedDir_ = qgetenv("QV_SETTINGS_DIR");
        qputenv("QV_SETTINGS_DIR", QFile::encodeName(dir_.path()));
    }
    void TearDown() override
    {
        // A null array means the variable was not set at all, so it is removed again; setting it
        // to an empty text would leave a different environment for later tests.
        if (savedDir_.isNull())
            qunsetenv("QV_SETTINGS_DIR");
        else
            qputenv("QV_SETTINGS_DIR", savedDir_);
    }
    QString storePath() const { return dir_.filePath("registry.reg"); }

    // Starts this test program again as a second program working on the same store.
    QProcess* startChild(const QString& action)
    {
        test::app();
        // The fixture's list takes ownership, so callers borrow the returned pointer and must not
        // delete it.
        auto* p = new QProcess;
        children_.emplace_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_SETTINGS_DIR", dir_.path());
        env.insert("QV_REG_CHILD", action);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Both arguments are needed: gtest passes over a suite whose name starts with DISABLED_
        // unless told otherwise, and without the filter the child would run the whole program,
        // including the tests that start children.
        p->start(QFileInfo("/proc/self/exe").canonicalFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_RegistryChild.Run"});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    QTemporaryDir dir_;
    QByteArray savedDir_;
    // Declared after the folder and therefore destroyed before it: destroying a QProcess kills a
    // child that still runs, so none is left writing while the folder is removed.
    std::vector<std::unique_ptr<QProcess>> children_;
};

} // namespace

// The second program of the cross-process tests; runs only when a test starts it.
TEST(DISABLED_RegistryChild, Run)
{
    // The parts are split at colons, so a prefix or name must not contain one.
    const QStringList action = qEnvironmentVariable("QV_REG_CHILD").split(':');
    // An unset variable splits into a single empty part, so running the disabled tests by hand
    // ends here without touching a store.
    if (action.size() < 2)
        GTEST_SKIP();
    Registry& reg = Registry::currentUser();
    if (action[0] == "write") { // write:<prefix>:<count>
        // "write:child:3" stores child0 = 0, child1 = 1 and child2 = 2. A failed write ends the
        // child's test, which the parent sees as a non-zero exit code.
        for (int i = 0; i < action[2].toInt(); ++i)
            ASSERT_TRUE(reg.writeDword(kKey, action[1] + QString::number(i), uint32_t(i)))
                << qPrintable(reg.lastError());
    } else if (action[0] == "loop") { // loop:<name>: rewrite the store until killed
        // The letter changes from one round to the next because writing an unchanged value leaves
        // the file alone. The fixed length of 2000 lets the parent recognise a value that was cut
        // short.
        for (uint32_t i = 0;; ++i)
            reg.writeString(kKey, action[1], QString(2000, QChar(u'a' + i % 26)));
    }
}

// Stores one value of each type under the same key, then asks for them with the wrong type or
// name. A mismatch must give an empty result, not a converted value: the text "4" does not read as
// a number.
TEST_F(RegistryTest, MissingAndWrongTypedValuesReadAsNothing)
{
    Registry& reg = Registry::currentUser();
    ASSERT_EQ(reg.filePath(), storePath());
    ASSERT_TRUE(reg.writeDword(kKey, "Interval", 4));
    ASSERT_TRUE(reg.writeString(kKey, "UserId", "abc"));
    ASSERT_TRUE(reg.writeBinary(kKey, "Layout", QByteArray("\x01\x02", 2)));

    EXPECT_EQ(reg.readDword(kKey, "Interval"), 4u);
    EXPECT_EQ(reg.readString(kKey, "UserId"), "abc");
    EXPECT_EQ(reg.readBinary(kKey, "Layout"), QByteArray("\x01\x02", 2));
    // wrong type, missing value, missing key
    EXPECT_FALSE(reg.readString(kKey, "Interval").has_value());
    EXPECT_FALSE(reg.readDword(kKey, "UserId").has_value());
    EXPECT_FALSE(reg.readDword(kKey, "Layout").has_value());
    EXPECT_FALSE(reg.readDword(kKey, "RankInterval").has_value());
    EXPECT_FALSE(reg.readDword(kKey + "\\CHART", "Interval").has_value());
    EXPECT_EQ(reg.valueType(kKey, "UserId"), RegType::String);
    EXPECT_EQ(reg.valueType(kKey, "Nothing"), RegType::None);
    // Writing what is already stored leaves the file alone (other programs need not re-read).
    const QDateTime before = QFileInfo(storePath()).lastModified();
    const QByteArray bytes = readAll(storePath());
    // The pause lets a rewrite show up as a later modification time; without it, an unwanted write
    // could carry the same time stamp and go unnoticed.
    QThread::msleep(20);
    // The lower-case name also has to find the existing "Interval"; otherwise a second value would
    // be added and the file rewritten.
    ASSERT_TRUE(reg.writeDword(kKey, "interval", 4));
    EXPECT_EQ(QFileInfo(storePath()).lastModified(), before);
    // Changing a value's type replaces it.
    ASSERT_TRUE(reg.writeString(kKey, "Interval", "4"));
    EXPECT_FALSE(reg.readDword(kKey, "Interval").has_value());
    EXPECT_NE(readAll(storePath()), bytes);
}

TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndKeepTheFirstSpelling)
{
    Registry& reg = Registry::currentUser();
    // Backslashes at either end of the path are ignored, so this names the same key as the plain
    // spelling in kKey.
    ASSERT_TRUE(reg.writeDword("\\SOFTWARE\\DWL\\QUORVEL2\\", "QVVersion", 475));
    ASSERT_TRUE(reg.writeDword("software\\dwl\\quorvel2", "qvversion", 476));
    ASSERT_TRUE(reg.createKey("Software\\Dwl\\Quorvel2\\Chart"));
    // The key was created as "Chart" on the line before, and that spelling is the one listed
    // below.
    ASSERT_TRUE(reg.writeDword("SOFTWARE\\DWL\\QUORVEL2\\chart\\", "Interval", 4));

    EXPECT_EQ(reg.readDword(kKey, "QVVERSION"), 476u);
    EXPECT_EQ(reg.valueNames(kKey), QStringList{"QVVersion"});
    EXPECT_EQ(reg.subKeys("software\\DWL"), QStringList{"QUORVEL2"});
    EXPECT_EQ(reg.subKeys(kKey), QStringList{"Chart"});
    EXPECT_EQ(reg.subKeys(""), QStringList{"SOFTWARE"});
    EXPECT_TRUE(reg.keyExists("software\\dwl\\QUORVEL2\\CHART"));
    EXPECT_TRUE(reg.keyExists(""));
    EXPECT_TRUE(reg.dump().contains("[SOFTWARE\\DWL\\QUORVEL2\\Chart]"));

    // An empty part between two backslashes, a line break and a name of 300 characters are refused
    // alike. Looking such a key up just answers that it does not exist.
    for (const QString& bad : {QString("A\\\\B"), QString("A\nB"), QString(300, u'x')}) {
        EXPECT_FALSE(reg.writeDword(bad, "x", 1)) << qPrintable(bad);
        EXPECT_FALSE(reg.createKey(bad));
        EXPECT_FALSE(reg.keyExists(bad));
    }
    // The root exists as a key, as checked above, but holds no values of its own.
    EXPECT_FALSE(reg.writeDword("", "AtRoot", 1));

    ASSERT_TRUE(reg.deleteValue(kKey, "QVVERSION"));
    // The value went with the deletion before, whatever the spelling, so a second deletion has
    // nothing to remove and reports false.
    EXPECT_FALSE(reg.deleteValue(kKey, "QVVersion"));
    // Deleting a key takes its whole subtree, here QUORVEL2 and Chart, and leaves the parent
    // SOFTWARE in place.
    ASSERT_TRUE(reg.deleteKey("software\\dwl"));
    EXPECT_FALSE(reg.keyExists(kKey + "\\CHART"));
    EXPECT_FALSE(reg.deleteKey("SOFTWARE\\DWL"));
    EXPECT_TRUE(reg.keyExists("SOFTWARE"));
}

TEST_F(RegistryTest, EveryValueSurvivesTheFile)
{
    // Texts that strain a line-based format: quotes, backslashes, line breaks, a zero character, a
    // lone surrogate, and two that look like a key line and a default-value line. The zero
    // character needs the explicit length, or the text would end at "nul".
    const QString texts[] = {"",
                             "plain",
                             "quote \" and back\\slash",
                             "line\nbreak\r\ttab",
                             u"日本語～①"_qs,
                             QString::fromLatin1("nul\0in", 6),
                             u"emoji 😀"_qs,
                             u"\xD800 lone"_qs,
                             "[not a key]",
                             "@=\"x\""};
    {
        // The writer lives in its own scope and a second object does the reading, so the values
        // must come from the file and not from memory.
        Registry w(storePath());
        int i = 0;
        for (const QString& t : texts)
            ASSERT_TRUE(w.writeString(kKey, "S" + QString::number(i++), t));
        // An empty name is a legal value name, separate from the named values, and counts as one
        // in the total below.
        ASSERT_TRUE(w.writeString(kKey, "", "default value"));
        ASSERT_TRUE(w.writeString(kKey, u"名前 \"q\""_qs, "n"));
        ASSERT_TRUE(w.writeDword(kKey, "D", 0xFFFFFFFFu));
        ASSERT_TRUE(w.writeBinary(kKey, "B0", {}));
        ASSERT_TRUE(w.writeBinary(kKey, "B1", QByteArray("\x00\xff\x10", 3)));
    }
    Registry r(storePath());
    EXPECT_FALSE(r.loadedDamaged());
    // An empty optional never equals a text, so S0 also proves that an empty text is stored as a
    // value and not read back as missing.
    int i = 0;
    for (const QString& t : texts)
        EXPECT_EQ(r.readString(kKey, "S" + QString::number(i++)), t) << i;
    EXPECT_EQ(r.readString(kKey, ""), "default value");
    EXPECT_EQ(r.readString(kKey, u"名前 \"q\""_qs), "n");
    EXPECT_EQ(r.readDword(kKey, "D"), 0xFFFFFFFFu);
    EXPECT_EQ(r.readBinary(kKey, "B0"), QByteArray());
    EXPECT_EQ(r.readBinary(kKey, "B1"), QByteArray("\x00\xff\x10", 3));
    // Ten texts and five more values (the empty name, the Japanese name, D, B0 and B1) make 15; a
    // name broken by escaping would change the count.
    EXPECT_EQ(r.valueNames(kKey).size(), qsizetype(std::size(texts)) + 5);
    EXPECT_EQ(QFileInfo(storePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(RegistryTest, AValueWrittenByAnotherProgramIsReadHere)
{
    Registry& reg = Registry::currentUser();
    ASSERT_TRUE(reg.writeDword(kKey, "MessageNo", 1));
    EXPECT_FALSE(reg.readDword(kKey, "child0").has_value()); // loaded before the child writes

    QProcess* child = startChild("write:child:3");
    ASSERT_TRUE(child->waitForFinished(30000));
    ASSERT_EQ(child->exitCode(), 0);

    // The same object is asked again without being reopened, so it has to notice that the file
    // changed after its last load. MessageNo shows that the child added to the stored values
    // instead of replacing them.
    EXPECT_EQ(reg.readDword(kKey, "child2"), 2u);
    EXPECT_EQ(reg.readDword(kKey, "MessageNo"), 1u);
}

// Three writers put 40 values each into one key under different prefixes. A writer that saved from
// a stale copy would drop values of the others, so all 120 must be there at the end.
TEST_F(RegistryTest, ProgramsWritingAtOnceKeepEachOthersValues)
{
    Registry& reg = Registry::currentUser();
    QProcess* a = startChild("write:a:40");
    QProcess* b = startChild("write:b:40");
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(reg.writeDword(kKey, "p" + QString::number(i), uint32_t(i)));
    ASSERT_TRUE(a->waitForFinished(60000));
    ASSERT_TRUE(b->waitForFinished(60000));
    ASSERT_EQ(a->exitCode(), 0);
    ASSERT_EQ(b->exitCode(), 0);

    // Opened after both children have ended, so the check rests on the file and not on what reg
    // remembers.
    Registry fresh(storePath());
    for (const char* prefix : {"a", "b", "p"})
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(fresh.readDword(kKey, prefix + QString::number(i)), uint32_t(i)) << prefix << i;
}

TEST_F(RegistryTest, AWriterKilledMidWriteLeavesTheOldFileWhole)
{
    Registry& reg = Registry::currentUser();
    // Written before the child starts, so there is an older value that each of its rewrites has to
    // carry along.
    ASSERT_TRUE(reg.writeString(kKey, "Keep", "kept"));
    QProcess* child = startChild("loop:Busy");
    // Wait until it has written at least once (a loaded machine starts it slowly), let it
    // rewrite the store many times, then kill it wherever it is (often inside a write,
    // holding the lock).
    QElapsedTimer started;
    started.start();
    // A new object per round reads the store afresh. If nothing arrives within 30 seconds the loop
    // still ends, and the check for the Busy value below then fails the test.
    while (!Registry(storePath(), true).readString(kKey, "Busy") && started.elapsed() < 30000)
        QThread::msleep(20);
    QThread::msleep(300);
    child->kill();
    // The child must be gone before the checks, or it could still change the store under them.
    ASSERT_TRUE(child->waitForFinished(10000));

    // Leftovers of an interrupted write in the folder must not matter either.
    writeBytes(dir_.filePath("registry.reg.AbCdEf"), "[SOFTWARE\\DWL\\QUORVEL2]\n\"Keep\"=\"wr");

    Registry fresh(storePath());
    EXPECT_FALSE(fresh.loadedDamaged());
    EXPECT_EQ(fresh.readString(kKey, "Keep"), "kept");
    const auto busy = fresh.readString(kKey, "Busy");
    ASSERT_TRUE(busy.has_value());
    // Any letter will do, since the kill comes at an unknown round, but a shorter text would mean
    // that half a write became visible.
    EXPECT_EQ(busy->size(), 2000);
    // The dead writer's lock does not block the next writer.
    EXPECT_TRUE(fresh.writeDword(kKey, "After", 1)) << qPrintable(fresh.lastError());
    EXPECT_EQ(reg.readDword(kKey, "After"), 1u);
}

TEST_F(RegistryTest, ADamagedFileLoadsItsValidPartAndIsKeptBeforeTheFirstWrite)
{
    // A dword needs eight digits: Broken has four and the cut last line seven, so both are
    // dropped. A bad line does not end the load, which is why UserId and the CHART key after it
    // are still expected.
    const QByteArray damaged =
        "; Quorvel settings store\n"
        "\n"
        "[SOFTWARE\\DWL\\QUORVEL2]\n"
        "\"Interval\"=dword:00000004\n"
        "\"Broken\"=dword:0004\n" // cut short
        "\x01\x02garbage\xff\xfe\n"
        "\"UserId\"=\"abc\"\n"
        "[SOFTWARE\\DWL\\\\BAD]\n" // bad key: its values are skipped
        "\"Lost\"=dword:00000001\n"
        "[SOFTWARE\\DWL\\QUORVEL2\\CHART]\n"
        "\"RecvDays\"=dword:00000005\n"
        "\"AshiNo\"=dword:0000000"; // file ends mid-line
    writeBytes(storePath(), damaged);

    Registry& reg = Registry::currentUser();
    EXPECT_TRUE(reg.loadedDamaged());
    EXPECT_EQ(reg.readDword(kKey, "Interval"), 4u);
    EXPECT_EQ(reg.readString(kKey, "UserId"), "abc");
    EXPECT_EQ(reg.readDword(kKey + "\\CHART", "RecvDays"), 5u);
    EXPECT_FALSE(reg.readDword(kKey, "Broken").has_value());
    EXPECT_FALSE(reg.readDword(kKey + "\\CHART", "AshiNo").has_value());
    EXPECT_FALSE(reg.keyExists("SOFTWARE\\DWL\\BAD"));
    EXPECT_EQ(readAll(storePath()), damaged); // reading never changes the file

    ASSERT_TRUE(reg.writeDword(kKey, "MessageNo", 9));
    // The copy appears with the first write, not with the load, and holds the damaged bytes
    // unchanged.
    const QStringList copies = QDir(dir_.path()).entryList({"registry.reg.damaged-*"}, QDir::Files);
    // Must stop the test when it fails, because the next line takes the first entry of the list.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readAll(dir_.filePath(copies[0])), damaged);

    // The store itself now holds the valid part plus the new value, so it loads without damage.
    Registry fresh(storePath());
    EXPECT_FALSE(fresh.loadedDamaged());
    EXPECT_EQ(fresh.readDword(kKey, "Interval"), 4u);
    EXPECT_EQ(fresh.readString(kKey, "UserId"), "abc");
    EXPECT_EQ(fresh.readDword(kKey + "\\CHART", "RecvDays"), 5u);
    EXPECT_EQ(fresh.readDword(kKey, "MessageNo"), 9u);
    // Later writes make no further copies.
    ASSERT_TRUE(reg.writeDword(kKey, "MessageNo", 10));
    EXPECT_EQ(QDir(dir_.path()).entryList({"registry.reg.damaged-*"}, QDir::Files).size(), 1);
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverOverwritten)
{
    // Larger than any store the programs write: refused unread, so it must stay as it is.
    {
        // Resizing sets the length without writing 65 MiB of data. The inner scope closes the file
        // before the Registry looks at it.
        QFile f(storePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(65LL * 1024 * 1024));
    }
    Registry& reg = Registry::currentUser();
    EXPECT_FALSE(reg.readDword(kKey, "Interval").has_value());
    // The store's contents are unknown here, so writing would replace them with this one value.
    // The refusal must also leave a reason in lastError().
    EXPECT_FALSE(reg.writeDword(kKey, "Interval", 4));
    EXPECT_FALSE(reg.lastError().isEmpty());
    {
        // Batching must not get round the refusal: the write fails inside the batch, and the
        // commit reports failure too.
        Registry::Batch batch(reg);
        EXPECT_FALSE(reg.writeDword(kKey, "Interval", 4));
        EXPECT_FALSE(batch.commit());
    }
    EXPECT_EQ(QFileInfo(storePath()).size(), 65LL * 1024 * 1024);
}

TEST_F(RegistryTest, BatchWritesOnceAndOthersSeeAllOfIt)
{
    Registry& reg = Registry::currentUser();
    ASSERT_TRUE(reg.writeDword(kKey, "Before", 1));
    // A second object on the same path stands in for another program.
    Registry other(storePath());
    {
        // commit() is not called here; leaving the scope is what writes the batch, as the reads
        // through the other object below show.
        Registry::Batch batch(reg);
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(reg.writeDword(kKey + "\\TABLE", "W" + QString::number(i), uint32_t(i)));
        EXPECT_EQ(reg.readDword(kKey + "\\TABLE", "W199"), 199u);          // the batch sees its own changes
        EXPECT_FALSE(other.readDword(kKey + "\\TABLE", "W0").has_value()); // nothing written yet
    }
    EXPECT_EQ(other.readDword(kKey + "\\TABLE", "W199"), 199u);
    EXPECT_EQ(other.readDword(kKey, "Before"), 1u);
    EXPECT_EQ(other.valueNames(kKey + "\\TABLE").size(), 200);
}

// The store's first write (it did not exist) and the ones after it: each leaves one whole private
// file that another program reads, and no part file, also over a part left by a crash.
TEST_F(RegistryTest, TheFirstWriteAndTheNextLeaveOneWholePrivateFile)
{
    // A part file cut off in the middle of a name, as a crash would leave it. The next write must
    // replace it and not fail on it or append to it.
    writeBytes(storePath() + ".new", "[SOFTWARE\\DWL\\QUORVEL2]\n\"Half");
    Registry& reg = Registry::currentUser();
    // The first round creates the store and the second replaces an existing one; both must end in
    // the same state.
    for (uint32_t n : {1u, 2u}) {
        ASSERT_TRUE(reg.writeDword(kKey, "Count", n)) << qPrintable(reg.lastError());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &st), 0);
        // The mask keeps the permission bits: read and write for the owner, nothing for group or
        // others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << n;
        EXPECT_FALSE(QFile::exists(storePath() + ".new")) << n;
        Registry other(storePath());
        EXPECT_FALSE(other.loadedDamaged()) << n;
        EXPECT_EQ(other.readDword(kKey, "Count"), n);
    }
}

TEST(RegistryFullDisk, AFullDiskKeepsTheStoreAndSaysWhy)
{
    testsupport::FullFolder folder;
    const QString path = folder.filePath("registry.reg");
    {
        Registry reg(path);
        // Stored while there is still room, so that the failing write has an older value to
        // preserve.
        ASSERT_TRUE(reg.writeString(kKey, "Name", "old")) << qPrintable(reg.lastError());
    }
    const QByteArray before = readAll(path);
    // The list of names is compared afterwards to show that the failed write left no extra file
    // behind.
    const QStringList files = folder.entries();
    // The outcome comes back as text: the error message, or "written" if the write went through,
    // which then fails the prefix check below.
    const std::optional<QString> said = folder.run([&] {
        Registry reg(path);
        return reg.writeString(kKey, "Big", QString(20000, u'x')) ? QStringLiteral("written") : reg.lastError();
    });
    ASSERT_TRUE(said.has_value());
    EXPECT_TRUE(said->startsWith("cannot write " + path + ": ")) << said->toStdString();
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(folder.entries(), files);
    Registry again(path);
    EXPECT_EQ(again.readString(kKey, "Name").value_or(QString()), QStringLiteral("old"));
}

// Does not use the fixture, so it saves and restores its own variable. The file is written first
// and the variable set before localMachine() is called.
TEST(RegistryMachine, IsReadOnlyAndComesFromItsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("machine.reg");
    writeBytes(path, "[SOFTWARE\\DWL\\MERIDIAN\\1.00]\n\"Path\"=\"/opt/meridian\"\n");
    const QByteArray saved = qgetenv("QV_MACHINE_REGISTRY");
    qputenv("QV_MACHINE_REGISTRY", QFile::encodeName(path));
    Registry& m = Registry::localMachine();
    EXPECT_TRUE(m.isReadOnly());
    EXPECT_EQ(m.readString("SOFTWARE\\DWL\\MERIDIAN\\1.00\\", "Path"), "/opt/meridian");
    EXPECT_FALSE(m.writeString("SOFTWARE\\DWL\\MERIDIAN\\1.00", "Path", "x"));
    EXPECT_FALSE(m.createKey("SOFTWARE\\X"));
    EXPECT_FALSE(m.deleteKey("SOFTWARE\\DWL"));
    // Comparing the bytes shows that the refused calls changed nothing on disk either.
    EXPECT_EQ(readAll(path), QByteArray("[SOFTWARE\\DWL\\MERIDIAN\\1.00]\n\"Path\"=\"/opt/meridian\"\n"));

    qunsetenv("QV_MACHINE_REGISTRY");
    // Asks for the object again: with the variable gone, the earlier file's keys must no longer be
    // visible.
    EXPECT_FALSE(Registry::localMachine().keyExists("SOFTWARE\\DWL\\MERIDIAN\\1.00"));
    if (!saved.isNull())
        qputenv("QV_MACHINE_REGISTRY", saved);
}

TEST_F(RegistryTest, GarbageNeverCrashesTheLoad)
{
    // Valid lines cut and spliced with random bytes at random places.
    const QByteArray valid =
        "[SOFTWARE\\DWL\\QUORVEL2]\n\"A\"=dword:00000001\n\"S\"=\"x\\\"y\\u0041\"\n"
        "\"B\"=hex:01,02,03\n@=\"d\"\n[SOFTWARE\\DWL\\QUORVEL2\\CHART]\n";
    // The fixed seed gives the same 150 files in every run, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 150; ++round) {
        QByteArray bytes = valid;
        // Counts down to zero inclusive, so each round makes one to six edits.
        for (int k = int(next() % 6); k >= 0; --k) {
            // The extra one allows a position at the very end and keeps the divisor above zero
            // when an earlier cut has emptied the bytes.
            const int at = int(next() % uint32_t(bytes.size() + 1));
            QByteArray noise;
            for (int n = int(next() % 12); n > 0; --n)
                noise.append(char(next() >> 24));
            if (next() % 2)
                bytes.insert(at, noise);
            else
                bytes.truncate(at);
        }
        writeBytes(storePath(), bytes);
        Registry reg(storePath());
        // The results are ignored because the damage may have hit any of these values; the calls
        // just have to return.
        reg.readDword(kKey, "A");
        reg.readString(kKey, "S");
        reg.subKeys(kKey);
        EXPECT_EQ(reg.dump().isEmpty(), false);
        EXPECT_EQ(readAll(storePath()), bytes); // reading never rewrites
    }
}
