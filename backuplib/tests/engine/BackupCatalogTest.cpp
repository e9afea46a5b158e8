// Kinds, names, the catalogue files and the list operations of the backup library.

#include "backuplib/engine/BackupCatalog.h"
#include "platform/testsupport/FullDisk.h"
#include "platform/text/Sjis.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::backup;

namespace {

// The QFile closes when it goes out of scope, so the bytes are on disk when the call returns.
// WriteOnly truncates, which lets a test write the same path again with shorter content. A failed
// open ends only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file and an empty one both come back as an empty array, so a test that must tell them
// apart needs another check.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the order of the list, so a comparison with the result checks the order of the entries as
// well as their names.
QStringList names(const TQVFile& l)
{
    QStringList out;
    for (const auto& e : l)
        out << e.Name();
    return out;
}

} // namespace

TEST(BackupNames, NumbersPatternsAndLabels)
{
    // Kind 0 runs from 01 to 50 with exactly two digits: 00, 51 and a single "5" are refused. The
    // lower-case name passes the local check only, as the server check wants the exact case. The
    // name with "../" in front shows that the whole text must match, not just its end.
    struct Case {
        int kind;
        const char* name;
        bool local;
        bool server;
    } cases[] = {
        {0, "QVLIST50.COD", true, true},   {0, "QVLIST00.COD", false, false}, {0, "QVLIST51.COD", false, false},
        {0, "qvlist05.cod", true, false},  {0, "QVLIST5.COD", false, false},  {1, "QVTECH10.TIC", true, true},
        {3, "QVTECH01.TIC", false, false}, {6, "QV225B06.COD", false, false}, {7, "QVSEL999.JKN", true, true},
        {8, "QVREG123.COD", true, true},   {8, "QVREG12A.COD", false, false}, {8, "../QVREG123.COD", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLocalFileName(c.kind, QString::fromLatin1(c.name)), c.local) << c.name;
        EXPECT_EQ(IsServerFileName(c.kind, QString::fromLatin1(c.name)), c.server) << c.name;
    }
    // GetFileNum keeps the digits as they stand in the name, while GetFileNumStr pads to three
    // whatever the kind, so "05" gives "[005]". Digits that can't be read give the number 0.
    EXPECT_EQ(GetFileNum(0, QStringLiteral("QVLIST05.COD")), QStringLiteral("05"));
    EXPECT_EQ(GetFileNumInt(8, QStringLiteral("QVREGabc.COD")), 0);
    EXPECT_EQ(GetFileNumStr(0, QStringLiteral("QVLIST05.COD")), QStringLiteral("[005]"));
    EXPECT_EQ(GetFileNumStr(7, QStringLiteral("QVSEL012.JKN")), QStringLiteral("[012]"));
    // The number of digits depends on the kind: two for kind 6, three for kind 7.
    EXPECT_EQ(FileNameOf(6, 3), QStringLiteral("QV225B03.COD"));
    EXPECT_EQ(FileNameOf(7, 7), QStringLiteral("QVSEL007.JKN"));
}

TEST(BackupCatalog, LocalScanSkipsOutOfRangeAndEmptyFilesAndReadsTitles)
{
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    // 00 and 51 are out of range and 03 is in range but empty, so of the four list files only
    // QVLIST50.COD may be found.
    writeFile(d + "QVLIST00.COD", "x\r\n");
    writeFile(d + "QVLIST51.COD", "x\r\n");
    writeFile(d + "QVLIST03.COD", "");
    writeFile(d + "QVLIST50.COD", toSjis(u"主力株\r\n72031,\r\n"));
    // A condition file has its title in the 32 bytes from offset 1, padded with spaces that
    // TitleText must not return.
    QByteArray jkn(120, ' ');
    jkn[0] = 1;
    jkn.replace(1, 32, toSjis(u"ゴールデンクロス").leftJustified(32, ' '));
    writeFile(d + "QVSEL007.JKN", jkn);
    // Five bytes end before the title field does. The file is still listed, since only empty files
    // are left out, but with an empty title.
    writeFile(d + "QVSEL008.JKN", "short");

    const TQVFile lists = GetFileInfo(0, d);
    ASSERT_EQ(names(lists), QStringList{"QVLIST50.COD"});
    EXPECT_EQ(lists[0].TitleText(), QStringLiteral("主力株"));
    // The size counts encoded bytes, line ends included: 6 for the three kanji, 2, 6 for "72031,"
    // and 2 make 16.
    EXPECT_EQ(lists[0].FileSize, toSjis(u"主力株\r\n72031,\r\n").size());
    // A time is "yyyy/mm/dd hh:mm", which is 16 characters.
    EXPECT_EQ(lists[0].Time().size(), 16);

    TQVFile conditions = GetFileInfo(7, d);
    // Sorted here so that the test doesn't depend on the order in which the scan finds the files.
    std::sort(conditions.begin(), conditions.end(), [](auto& a, auto& b) { return a.Name() < b.Name(); });
    ASSERT_EQ(names(conditions), (QStringList{"QVSEL007.JKN", "QVSEL008.JKN"}));
    EXPECT_EQ(GetFileNumStr(7, conditions[0].Name()) + conditions[0].TitleText(),
              QStringLiteral("[007]ゴールデンクロス"));
    EXPECT_EQ(conditions[1].TitleText(), QString()); // too short for a title
}

// A full disk must not leave an empty catalogue that would then be taken for the server's.
TEST(BackupCatalog, AFullDiskKeepsTheOldCatalogueAndSaysSo)
{
    testsupport::FullFolder folder;
    const QString path = folder.filePath("QVback.dat");
    TQVFileLists old;
    old[0].push_back(MakeEntry(0, "QVLIST01.COD", "主力株", "2024/01/10 09:00", 120));
    ASSERT_TRUE(WriteBackFile(path, old));
    const QByteArray before = readFile(path);
    TQVFileLists lists = old;
    // 201 entries need far more room than the one entry of the old catalogue, so the write can't
    // succeed by fitting into the space that file already has.
    for (int i = 0; i < 200; ++i)
        lists[8].push_back(MakeEntry(8, "QVREG123.COD", "監視", "2024/01/11 15:30", 40));
    // The outcome travels back as text because run hands over an optional string. It has to be
    // checked for a value before it is read below.
    const std::optional<QString> said =
        folder.run([&] { return WriteBackFile(path, lists) ? QStringLiteral("written") : QStringLiteral("failed"); });
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(*said, "failed");
    // The old file must be the same byte for byte and still readable. The folder listing then
    // shows that the failed write left no second file behind.
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(ReadBackFile(path), old);
    EXPECT_EQ(folder.entries(), QStringList{"QVback.dat"});
}

TEST(BackupCatalog, CatalogueRoundTripAndDamagedFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("QVback.dat");
    TQVFileLists lists;
    lists[0].push_back(MakeEntry(0, "QVLIST01.COD", "主力株", "2024/01/10 09:00", 120));
    lists[8].push_back(MakeEntry(8, "QVREG123.COD", "監視", "2024/01/11 15:30", 40));
    ASSERT_TRUE(WriteBackFile(path, lists));
    const QByteArray bytes = readFile(path);
    // The header is one 4-byte number and nine 4-byte counts, one for each kind, which makes 40
    // bytes. The entries follow in the order of the kinds.
    ASSERT_EQ(bytes.size(), 40 + 2 * kEntrySize);
    // The length 4 is given because the text contains NUL bytes; without it the array would end
    // after the first byte.
    EXPECT_EQ(bytes.left(4), QByteArray("\x72\0\0\0", 4));
    EXPECT_EQ(ReadBackFile(path), lists);

    // Each case replaces the whole file and gives the number of entries that must survive for each
    // kind. The "short" one holds the kind 0 entry and 10 bytes of the kind 8 entry, so kind 8
    // ends up with none although its count says 1.
    struct Damage {
        const char* what;
        QByteArray bytes;
        std::vector<int> counts;
    } damages[] = {
        {"empty", QByteArray(), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"header only, counts 0", QByteArray(40, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // The counts say more than the file holds: only whole entries are kept.
        {"short", bytes.left(40 + kEntrySize + 10), {1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (Damage& d : damages) {
        writeFile(path, d.bytes);
        const TQVFileLists got = ReadBackFile(path);
        for (int k = 0; k < kKindCount; ++k)
            EXPECT_EQ(int(got[size_t(k)].size()), d.counts[size_t(k)]) << d.what << " kind " << k;
    }
    // A negative count is none; an entry whose name is not of its kind is dropped.
    QByteArray bad = bytes;
    const int32_t minus = -5;
    // The counts start at byte 4, after the leading number, so this overwrites the count of kind
    // 0.
    std::memcpy(bad.data() + 4, &minus, 4);
    writeFile(path, bad);
    EXPECT_TRUE(ReadBackFile(path)[0].empty());
    bad = bytes;
    // The first entry starts at byte 40 and its name at 41. The new name also has 12 characters,
    // so nothing after it moves.
    bad.replace(41, 12, "../etc/pass ");
    writeFile(path, bad);
    const TQVFileLists cleaned = ReadBackFile(path);
    EXPECT_TRUE(cleaned[0].empty());
    // The dropped entry still takes up its place in the file; otherwise the kind 8 entry after it
    // would be read from the wrong offset.
    EXPECT_EQ(names(cleaned[8]), QStringList{"QVREG123.COD"});
}

// The sample file has the same 40-byte start, but its nine counts are numbers of groups. Each
// group is a kind byte, a 32-byte name and a file count, followed directly by its entries.
TEST(BackupCatalog, SampleCatalogueGroupsAndFiles)
{
    QTemporaryDir dir;
    QByteArray b;
    auto i32 = [&](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto group = [&](const QString& name, int32_t files) {
        b.append(char(9)); // the stored kind byte is ignored
        b.append(toSjis(name).leftJustified(32, ' '));
        i32(files);
    };
    i32(114);
    // Two groups for kind 0 and one for kind 3. The reader has only these counts to tell which
    // kind a group belongs to, because the kind byte in the group is ignored.
    for (int32_t c : {2, 0, 0, 1, 0, 0, 0, 0, 0})
        i32(c);
    group("業種別", 2);
    b += EntryBytes(MakeEntry(0, "QVLIST01.COD", "自動車", "2024/01/10 09:00", 30));
    b += EntryBytes(MakeEntry(0, "QVLIST02.COD", "銀行", "2024/01/10 09:00", 30));
    group("テーマ別", 1);
    b += EntryBytes(MakeEntry(0, "QVLIST03.COD", "半導体", "2024/01/10 09:00", 30));
    group("基本セット", 1);
    b += EntryBytes(MakeEntry(3, "QVTECH01.DAY", "基本", "2024/01/10 09:00", 12));
    writeFile(dir.filePath("QVback2.DAT"), b);

    const TSampleCatalogue c = ReadBackFile2(dir.filePath("QVback2.DAT"));
    ASSERT_EQ(c.Groups[0].size(), 2u);
    EXPECT_EQ(c.Groups[0][1].Name(), QStringLiteral("テーマ別"));
    // The byte stored in the file is 9, so the 0 must come from the group's place among the
    // counts.
    EXPECT_EQ(c.Groups[0][0].Kind, 0);
    EXPECT_EQ(names(c.FilesOf(0, 0)), (QStringList{"QVLIST01.COD", "QVLIST02.COD"}));
    // The second argument counts within the kind: the third group in the file is group 0 of kind
    // 3.
    EXPECT_EQ(names(c.FilesOf(3, 0)), QStringList{"QVTECH01.DAY"});
    EXPECT_EQ(c.FilesOf(3, 0)[0].Kind, 3);
}

TEST(BackupCatalog, ListOperations)
{
    TQVFile list{MakeEntry(0, "QVLIST01.COD", "a", "2024/01/10 09:00", 10),
                 MakeEntry(0, "QVLIST02.COD", "b", "2024/01/10 09:00", 20)};
    TQVFileRec e;
    EXPECT_TRUE(GetQVFileInfo("QVLIST02.COD", list, e));
    EXPECT_EQ(e.TitleText(), QStringLiteral("b"));
    // The search is case-sensitive, unlike the check for local file names.
    EXPECT_FALSE(GetQVFileInfo("qvlist02.cod", list, e));

    // An entry with a name already in the list replaces the old one in its place, so the size
    // stays 2 and the order is kept.
    ChangeQVData2(MakeEntry(0, "QVLIST02.COD", "new", "2024/02/01 10:00", 5), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].TitleText(), QStringLiteral("new"));
    // The version for a whole list adds an entry whose name isn't there yet at the end.
    ChangeQVData({MakeEntry(0, "QVLIST07.COD", "c", "2024/02/01 10:00", 5)}, list);
    EXPECT_EQ(names(list), (QStringList{"QVLIST01.COD", "QVLIST02.COD", "QVLIST07.COD"}));

    QStringList free = SetFreeNumList(list, 0);
    // Kind 0 has 50 numbers and 1, 2 and 7 are used, which leaves 47. They are texts without
    // leading zeros, so the first is "3" and not "03".
    EXPECT_EQ(free.size(), 47);
    EXPECT_EQ(free.first(), QStringLiteral("3"));
    EXPECT_FALSE(free.contains("7"));
    // With nothing used, the result is the full range of the kind, 1 to 5 for kind 6.
    EXPECT_EQ(SetFreeNumList({}, 6), (QStringList{"1", "2", "3", "4", "5"}));
}

TEST(BackupCatalog, ListingRepairsTheCatalogue)
{
    // Seven lines in two listing formats, Unix and DOS. Only the garbage line is lost in parsing;
    // the folder, the catalogue file and the out-of-range QVLIST99.COD are parsed but must not
    // become entries.
    const QByteArray listing = toSjis(
        u"-rw-r--r--   1 owner    group         120 Jan 10  2024 QVLIST01.COD\r\n"
        u"-rw-r--r--   1 owner    group          77 Jan 10 09:15 QVREG123.COD\r\n"
        u"drwxr-xr-x   2 owner    group        4096 Jan 10  2024 QVLIST02.COD\r\n"
        u"-rw-r--r--   1 owner    group          50 Jan 10  2024 QVback.dat\r\n"
        u"-rw-r--r--   1 owner    group          50 Jan 10  2024 QVLIST99.COD\r\n"
        u"01-10-24  09:15AM                  33 QVSEL012.JKN\r\n"
        u"garbage line\r\n");
    const auto items = ParseListing(listing);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_TRUE(items[2].IsFolder);
    // The DOS form puts the month first and has a two-digit year: 01-10-24 is 10 January 2024.
    EXPECT_EQ(items[5].Time, QDateTime(QDate(2024, 1, 10), QTime(9, 15)));
    const TQVFileLists listed = ListedEntries(items);
    EXPECT_EQ(names(listed[0]), QStringList{"QVLIST01.COD"});
    EXPECT_EQ(names(listed[7]), QStringList{"QVSEL012.JKN"});
    ASSERT_EQ(names(listed[8]), QStringList{"QVREG123.COD"});
    // A listing carries no titles, so the title field stays all zero bytes until a catalogue entry
    // supplies one.
    EXPECT_EQ(listed[8][0].Title, (std::array<char, 32>{}));

    // Kind 0: same name and size keeps the title; the entry without a file leaves.
    TQVFile catalogue{MakeEntry(0, "QVLIST01.COD", "主力株", "2023/12/01 10:00", 120),
                      MakeEntry(0, "QVLIST04.COD", "gone", "2023/12/01 10:00", 9)};
    // The result says whether the catalogue was changed. The same call a few lines down returns
    // false, because the first one has already brought the list into line.
    EXPECT_TRUE(CheckQVData(listed[0], catalogue));
    ASSERT_EQ(names(catalogue), QStringList{"QVLIST01.COD"});
    EXPECT_EQ(catalogue[0].TitleText(), QStringLiteral("主力株"));
    EXPECT_FALSE(CheckQVData(listed[0], catalogue));
    // Another size takes the listed entry, without a title.
    TQVFile resized{MakeEntry(8, "QVREG123.COD", "old", "2023/12/01 10:00", 70)};
    // The listing says 77 bytes and the catalogue 70, so the old title may describe other content
    // and is not kept.
    EXPECT_TRUE(CheckQVData(listed[8], resized));
    EXPECT_EQ(resized[0].TitleText(), QString());
}
