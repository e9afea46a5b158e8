/*
 * Pins the exact bytes and strings that the CP932 line reader and writer and the INI reader must
 * produce. The text tests go from splitting bytes in memory, through a write that is read back, to
 * paths that cannot be read or written. The INI test writes one file by hand and puts its
 * questions to a single IniFile. Tests that touch the disk make a temporary folder of their own,
 * so they share no state and need no order.
 */
#include "platform/settings/IniFile.h"
#include "platform/tests/core/TestFiles.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

using test::readAll;
using test::writeBytes;

TEST(TextFile, SplitsEveryLineEnd)
{
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    // A line end closes a line and does not open another: "a\r\n" gives one line, "a\r\n\r\n"
    // gives "a" and an empty one, and no bytes give no lines. CR LF counts as one end.
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
        {"", {}},
        {"\x93\xfa\x96\x7b\r\nx", {u"日本"_qs, "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitSjisLines(c.bytes), c.lines) << c.bytes.toStdString();
}

TEST(TextFile, WritesCp932WithCrLfAndReadsItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    // ～ and ① are characters where CP932 goes its own way from plain Shift_JIS, so another
    // converter would show here.
    const QStringList lines{u"7203 トヨタ"_qs, "", u"～①"_qs};
    ASSERT_TRUE(writeSjisLines(path, lines));
    // The last line gets its CR LF too, and the empty line is a CR LF alone.
    EXPECT_EQ(readAll(path), QByteArray("7203 \x83\x67\x83\x88\x83\x5e\r\n\r\n\x81\x60\x87\x40\r\n"));
    QStringList back;
    ASSERT_TRUE(readSjisLines(path, back));
    EXPECT_EQ(back, lines);
}

TEST(TextFile, BytesWithoutACharacterOfTheirOwnSurviveAReadAndWrite)
{
    // A0, FD, FE and FF stand alone in a file Windows wrote; reading and writing it back keeps
    // them, and the byte-width helpers count each as one byte.
    QTemporaryDir dir;
    const QString path = dir.filePath("codes.txt");
    const QByteArray bytes("7203\xa0\x83\x67\xfd\r\n\xfe\xff\x80x\r\n");
    writeBytes(path, bytes);
    QStringList lines;
    ASSERT_TRUE(readSjisLines(path, lines));
    ASSERT_EQ(lines.size(), 2);
    // The lone bytes map to private-use characters in order, A0 to U+F8F0 up to FF to U+F8F3,
    // while 80 becomes U+0080.
    EXPECT_EQ(lines[0], QString::fromUtf16(u"7203\uF8F0\u30C8\uF8F1"));
    EXPECT_EQ(lines[1], QString::fromUtf16(u"\uF8F2\uF8F3\u0080x"));
    // Four digits, A0, two bytes for ト and FD: 4 + 1 + 2 + 1 = 8.
    EXPECT_EQ(sjisLength(lines[0]), 8);
    ASSERT_TRUE(writeSjisLines(path, lines));
    EXPECT_EQ(readAll(path), bytes);
}

TEST(TextFile, ErrorsAreReportedAndLeaveTheOldFile)
{
    QTemporaryDir dir;
    // The old entry shows that a failed read empties the list.
    QStringList lines{"stale"};
    const TextFileResult missing = readSjisLines(dir.filePath("none.txt"), lines);
    EXPECT_EQ(missing.code, TextFileResult::NotFound);
    EXPECT_TRUE(lines.isEmpty());

    const TextFileResult noDir = writeSjisLines(dir.filePath("no/such/dir/x.txt"), {"a"});
    EXPECT_EQ(noDir.code, TextFileResult::WriteFailed);
    EXPECT_FALSE(noDir.message.isEmpty());

    // The target is replaced, never written in place: a file of the same name that is a folder
    // makes the write fail and stays as it was.
    const QString blocked = dir.filePath("blocked");
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    EXPECT_FALSE(writeSjisLines(blocked, {"a"}));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST(IniFile, ReadsLikeTheClassLibrary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("QVdebug.ini");
    writeBytes(path,
               "; servers\r\n"
               "[IP]\r\n"
               "Index = 2\r\n"
               "IP01=\x8a\x4a\x94\xad:10.0.0.1\r\n" // 開発:10.0.0.1
               "IP02 = \"192.168.1.5\"\r\n"
               "ip01=ignored, the first one wins\r\n"
               "Hex=0x1F\r\n"
               "Bad=12a\r\n"
               "noequals\r\n"
               "[path]\n"
               "loacalf=\n"
               "[ip]\n"
               "Extra=1\n");
    const IniFile ini(path);
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(ini.ReadInteger("IP", "Index", 0), 2);
    // Names match without regard to case, and the later ip01 does not replace the first.
    EXPECT_EQ(ini.ReadString("ip", "ip01", ""), u"開発:10.0.0.1"_qs);
    EXPECT_EQ(ini.ReadString("IP", "IP02", ""), "192.168.1.5");
    EXPECT_EQ(ini.ReadInteger("IP", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("IP", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("IP", "IP09", 5), 5);
    EXPECT_TRUE(ini.ReadBool("IP", "Extra", false)); // repeated section adds to the first
    // A key with an empty value is present, so the default is not used.
    EXPECT_EQ(ini.ReadString("path", "loacalf", "dflt"), "");
    EXPECT_TRUE(ini.ValueExists("path", "LOACALF"));
    EXPECT_FALSE(ini.ValueExists("path", "other"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"IP", "path"}));
    // Keys keep the order of the file; the repeated ip01 and the line without an equals sign add
    // nothing.
    EXPECT_EQ(ini.ReadSection("IP"), (QStringList{"Index", "IP01", "IP02", "Hex", "Bad", "Extra"}));

    const IniFile none(dir.filePath("missing.ini"));
    EXPECT_FALSE(none.exists());
    EXPECT_EQ(none.ReadString("IP", "IP01", "d"), "d");
}
