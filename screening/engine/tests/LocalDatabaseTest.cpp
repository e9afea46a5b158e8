// Record layouts byte by byte, and the data unit's files: upgrade, reset, tables, home pages.
#include "screening/engine/QVSFio.h"
#include "screening/engine/tests/ScreenTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace qv;
using namespace qv::scr;

// Pins down the byte layout of the stock database records and what TScreenData does with the files
// that hold them. The ScreenRecords tests compare serialised records with little-endian bytes
// written out by hand and parse several of them back, so a layout change that would make stored
// files unreadable fails here. The LocalDatabase tests write files into a temporary
// DatabaseFolder, call TScreenData on it, and check the files, tables or return values that
// result. Files have to be in place before the matching load or open call, and lookups and reads
// come after that call.
TEST(ScreenRecords, IndexEntryAndRecordOffsets)
{
    TStockIndexRecord r = InitStockIndexRecord();
    TStockIndexEntry& e = r.at(2, 3);
    // The multi-byte values have distinct bytes, so a swapped byte order or a shifted field shows
    // up: 0x1234 must be stored as 34 12, and -2 as FE FF.
    e = {0x1234, -2, 3, 0x5678, 9, 17, 1, 4, 5, 1, 6, 7, 0x01020304, 2, 1, 0x0A0B0C0D, 0xEE};
    std::memcpy(r.Name.data(), "ABCDEFGHIJKL", 12);
    r.Split[19] = {20240105, 200000, 1};
    const QByteArray b = r.bytes();
    // 3 rows of 8 entries at 26 bytes make 624, the name adds 12 and the 20 splits add 9 bytes
    // each: 624 + 12 + 180 = 816.
    ASSERT_EQ(b.size(), 816);
    // Both indices of at() start at 1 and a row takes 8 x 26 = 208 bytes, so entry (2, 3) starts
    // at 208 + 52 = 260.
    const int o = 1 * 208 + 2 * 26;
    const unsigned char entry[26] = {0x34, 0x12, 0xFE, 0xFF, 3,    0x78, 0x56, 9, 17,   1,    4,    5,    1,
                                     6,    7,    0x04, 0x03, 0x02, 0x01, 2,    1, 0x0D, 0x0C, 0x0B, 0x0A, 0xEE};
    EXPECT_EQ(b.mid(o, 26), QByteArray(reinterpret_cast<const char*>(entry), 26));
    // An empty entry: record 0xFFFF, count 0, time 0xFFFF, market and section 255, the rest 0.
    const unsigned char empty[26] = {0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                     0,    0,    0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0};
    EXPECT_EQ(b.mid(0, 26), QByteArray(reinterpret_cast<const char*>(empty), 26));
    EXPECT_EQ(b.mid(624, 12), QByteArray("ABCDEFGHIJKL"));
    // 20240105 is 0x0134D6E9 and 200000 is 0x00030D40, both stored low byte first, followed by the
    // one-byte flag.
    const unsigned char split[9] = {0xE9, 0xD6, 0x34, 0x01, 0x40, 0x0D, 0x03, 0x00, 1};
    EXPECT_EQ(b.mid(636 + 19 * 9, 9), QByteArray(reinterpret_cast<const char*>(split), 9));
    // An unused split holds 0x7FFFFFFF in both numbers and 0 in the flag, so it differs from a
    // split whose values are really 0.
    EXPECT_EQ(b.mid(636, 9), QByteArray::fromHex("ffffff7fffffff7f00"));
    EXPECT_EQ(TStockIndexRecord::parse(b.constData()), r);
    EXPECT_EQ(InitStockIndexRecord().name(), QStringLiteral("            "));
}

TEST(ScreenRecords, BarMarginDateAndNameRecords)
{
    std::vector<TStoredBar> bars = {{1, 2, 3, 4, 0x01020304}};
    // The buffer starts out full of 'x', so the zero check on the tail proves that the serialiser
    // clears the unused places itself and does not rely on a zeroed buffer.
    QByteArray b(kBarRecordSize, 'x');
    SerialiseBarRecord(bars, b.data());
    EXPECT_EQ(b.left(20), QByteArray::fromHex("0100000002000000030000000400000004030201"));
    EXPECT_EQ(b.mid(20), QByteArray(kBarRecordSize - 20, '\0'));
    EXPECT_EQ(ParseBarRecord(b.constData())[0], bars[0]);

    QByteArray m(kMarginRecordSize, 'x');
    SerialiseMarginRecord({{-1, 5}}, m.data());
    EXPECT_EQ(m.left(8), QByteArray::fromHex("ffffffff05000000"));
    EXPECT_EQ(m.mid(8), QByteArray(kMarginRecordSize - 8, '\0'));

    TDateTable t;
    t.at(1, 1) = 20240110;
    // The last cell lies at (7 x 500 + 499) x 4 = 15996, the final four bytes of the table. 65535
    // has to survive there as a full 32-bit value, ff ff 00 00, and not come back as -1.
    t.at(8, 500) = 65535;
    QByteArray d(kDateTableSize, 0);
    t.serialise(d.data());
    EXPECT_EQ(d.left(4), QByteArray::fromHex("eed63401"));
    EXPECT_EQ(d.mid(15996), QByteArray::fromHex("ffff0000"));
    EXPECT_EQ(TDateTable::parse(d.constData()).at(8, 500), 65535);

    TCodeNameRec n;
    n.setCodeNo(1301);
    n.setName("NAME        ");
    n.setFlags(7);
    n.setCodeText("130A");
    n.setMarket(9);
    QByteArray nb(20, 0);
    n.serialise(nb.data());
    // The 20 bytes are code number (2), name (12), flags (1), code text (4) and market (1); 1301
    // is 0x0515, hence 15 05. The flag byte is a literal of its own because in "\x07130A" the hex
    // escape would swallow the digits after it.
    EXPECT_EQ(nb, QByteArray::fromHex("1505") + "NAME        " + "\x07" + "130A" + "\x09");
    EXPECT_EQ(TCodeNameRec::parse(nb.constData()), n);
}

TEST(ScreenRecords, SlotsNamesAndMarkets)
{
    EXPECT_EQ(DataFileName(5), QStringLiteral("SCGM05.DAT"));
    EXPECT_EQ(CompressedFileName(4), QStringLiteral("V01SHINYOU.CMP"));
    EXPECT_EQ(KindName(5), QStringLiteral("５分足"));
    EXPECT_EQ(KindName(9), QStringLiteral("業績"));
    EXPECT_EQ(BarKindToFileSlot(3), 3);
    // File slot 4 belongs to the margin records, so bar kinds from 4 on sit one slot higher than
    // their number: kind 4 reads slot 5, SCGM05.DAT.
    EXPECT_EQ(BarKindToFileSlot(4), 5);
    EXPECT_EQ(BarKindToFileSlot(7), 8);
    const int markets[][2] = {{1, 1}, {2, 2}, {3, 3}, {5, 2}, {9, 3}, {4, 3}, {7, 3}};
    for (auto [m, s] : markets)
        EXPECT_EQ(MarketToSlot(m), s) << m;
}

namespace {

// The order of the members matters: data is built from the path of dir and the address of sink, so
// both must be declared before it. They are then also destroyed after it, which keeps the folder
// and the sink alive for as long as data exists. The path ends in a slash.
struct DatabaseFolder {
    QTemporaryDir dir;
    RecordingSink sink;
    TScreenData data{dir.path() + u'/', &sink};
};

} // namespace

TEST(LocalDatabase, OldIndexIsUpgradedOnceOtherSizesStay)
{
    DatabaseFolder f;
    // An old record has 24 entries of 15 bytes (360), the name (12) and 20 splits of 9 bytes
    // (180), 552 bytes in all.
    QByteArray old(int(kOldIndexFileSize), '\0');
    // Code 1302: entry (2, 1) bytes 0-14, the name and split 20 at their old places.
    char* rec = old.data() + kOldIndexRecordSize;
    // Bytes 1 to 15 give every position its own value, so a misplaced copy cannot pass. Entry (2,
    // 1) is the ninth one and starts at 8 x 15 = 120.
    for (int i = 0; i < 15; ++i)
        rec[(1 * 8 + 0) * 15 + i] = char(i + 1);
    std::memcpy(rec + 360, "OLDNAME     ", 12);
    std::memset(rec + 372 + 19 * 9, 0x11, 9);
    writeBytes(f.data.path(QStringLiteral("SCGIDX.DAT")), old);
    ASSERT_TRUE(f.data.UpgradeStockIndexFile());
    const QByteArray n = readBytes(f.data.path(QStringLiteral("SCGIDX.DAT")));
    ASSERT_EQ(n.size(), kCodeCount * kIndexRecordSize);
    EXPECT_FALSE(QFileInfo::exists(f.data.path(QStringLiteral("SCGIDX.TES"))));
    const TStockIndexRecord r = TStockIndexRecord::parse(n.constData() + kIndexRecordSize);
    // The same entry now starts at 208, because the entries have grown from 15 to 26 bytes. The
    // old 15 bytes must be its first 15, unchanged.
    const char* e = n.constData() + kIndexRecordSize + 208;
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(e[i], char(i + 1)) << i;
    // The old layout has no room for the last 11 bytes of an entry, so the upgrade must fill them
    // with the defaults of an empty record, both for the filled entry and for one that was all
    // zero.
    EXPECT_EQ(r.at(2, 1).Dividend, kNoValue);
    EXPECT_EQ(r.at(1, 1).Dividend, kNoValue);
    EXPECT_EQ(r.at(1, 1).Decimals, 0);
    EXPECT_EQ(r.name(), QStringLiteral("OLDNAME     "));
    EXPECT_EQ(n.mid(kIndexRecordSize + 636 + 19 * 9, 9), QByteArray(9, 0x11));
    // Once upgraded, the size no longer matches: a second call leaves it alone.
    EXPECT_FALSE(f.data.UpgradeStockIndexFile());
    EXPECT_EQ(readBytes(f.data.path(QStringLiteral("SCGIDX.DAT"))), n);
    // The old layout is recognised by the exact file size. One byte less or one whole old record
    // more must be refused, and the file must stay as it was byte for byte.
    for (qint64 size : {kOldIndexFileSize - 1, kOldIndexFileSize + 552}) {
        DatabaseFolder g;
        const QByteArray other(int(size), '\x01');
        writeBytes(g.data.path(QStringLiteral("SCGIDX.DAT")), other);
        EXPECT_FALSE(g.data.UpgradeStockIndexFile());
        EXPECT_EQ(readBytes(g.data.path(QStringLiteral("SCGIDX.DAT"))), other);
    }
}

TEST(LocalDatabase, ResetDeletesTheReceivedFilesOnly)
{
    DatabaseFolder f;
    const QStringList received = {
        "SCGDAY.DAT", "SCGWEK.DAT",      "SCGMON.DAT",       "SCGSIN.DAT",      "SCGM05.DAT",      "SCGM10.DAT",
        "SCGM15.DAT", "SCGM30.DAT",      "SCRVDATE.DAT",     "SCGDATE.DAT",     "SCGIDX.DAT",      "SCVWEK.DAT",
        "SCVMON.DAT", "allcodename.dat", "V01SCG_GSIDX.DAT", "V01SCGZAIMU.DAT", "V01SCGKESSAN.DAT"};
    const QStringList kept = {"CMLST.DAT", "QVSKRDATE.txt", "HOMEPAGE.DAT", "QVRSL001.RSL", "QVREG001.COD"};
    for (const QString& n : received + kept)
        writeBytes(f.data.path(n), "x");
    // The code names in memory come from a file that the reset deletes, so they must go with it;
    // three entries are put in first so that the clearing can be seen.
    f.data.CodeNames.resize(3);
    f.data.ResetReceivedData();
    QStringList left = QDir(f.dir.path()).entryList(QDir::Files);
    QStringList want = kept;
    left.sort();
    want.sort();
    EXPECT_EQ(left, want);
    EXPECT_TRUE(f.data.CodeNames.empty());
}

TEST(LocalDatabase, TheStartFinishesOrDropsWhatAnInterruptedUpdateLeft)
{
    const QString idx = QStringLiteral("SCGIDX.DAT"), day = QStringLiteral("SCGDAY.DAT");
    const QByteArray oldIdx(kCodeCount * kIndexRecordSize, 'o'), newIdx(kCodeCount * kIndexRecordSize, 'n');
    const QByteArray oldDay(2 * kBarRecordSize, 'o'), newDay(3 * kBarRecordSize, 'n');
    // A journal as the switch writes it.
    const QByteArray body = "QVGEN1\nR SCGDAY.DAT\nR SCGIDX.DAT\n";
    // The closing line carries the number of files and the SHA-1 of everything before it, in hex,
    // which ties it to a complete list.
    const QByteArray journal =
        body + "END 2 " + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex() + '\n';
    struct Case {
        const char* what;
        std::map<QString, QByteArray> left; // beside the old database
        QByteArray idx, day;                // afterwards; empty: gone
        bool fits;
    };
    // Staged files count only together with a journal: without one they are dropped and the old
    // database stays, with one the switch is carried to its end. In the third case the index has
    // already been moved, so only the day file is still staged. If either file has an impossible
    // size, both are deleted, since the index refers to the bar files by record number.
    const Case cases[] = {
        {"nothing left", {}, oldIdx, oldDay, true},
        {"staged files, no journal",
         {{"SCGIDX.DAT~QVSDB", newIdx}, {"SCGDAY.DAT~QVSDB", newDay}},
         oldIdx,
         oldDay,
         true},
        {"journal, the index already switched",
         {{"QVSDB.JNL", journal}, {"SCGDAY.DAT~QVSDB", newDay}, {idx, newIdx}},
         newIdx,
         newDay,
         true},
        {"a day file of a partial record", {{day, oldDay + "x"}}, {}, {}, false},
        {"an index of another size", {{idx, oldIdx.left(816)}}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DatabaseFolder f;
        writeBytes(f.data.path(idx), oldIdx);
        writeBytes(f.data.path(day), oldDay);
        writeBytes(f.data.path(QStringLiteral("CMLST.DAT")), "kept");
        // Written after the old database, so that an entry named like one of its files replaces
        // that file.
        for (const auto& [name, bytes] : c.left)
            writeBytes(f.data.path(name), bytes);
        EXPECT_EQ(f.data.RecoverInterruptedUpdate(), c.fits);
        // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print the whole index,
        // several megabytes.
        EXPECT_TRUE(readBytes(f.data.path(idx)) == c.idx);
        EXPECT_TRUE(readBytes(f.data.path(day)) == c.day);
        QStringList want{QStringLiteral("CMLST.DAT")};
        if (c.fits)
            want << day << idx;
        // The complete listing also proves that the journal and the staged files are gone and that
        // CMLST.DAT survives even when the database is dropped. The names in want are already in
        // sorted order.
        EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files, QDir::Name), want);
    }
}

TEST(LocalDatabase, InstallationTablesAndCodeNames)
{
    DatabaseFolder f;
    QByteArray cm;
    // Records of 5 bytes, a 32-bit code and a section. 1301 and 9999 are the first and last codes
    // of the table; 1300 and 10000 lie just outside and must be skipped without touching a
    // neighbour.
    for (auto [code, sec] : {std::pair{1301, 11}, {9999, 17}, {1300, 12}, {10000, 12}}) {
        le::append<int32_t>(cm, code);
        cm.append(char(sec));
    }
    cm.append("\x01\x02", 2); // a partial record at the end
    writeBytes(f.data.path(QStringLiteral("CMLST.DAT")), cm);
    f.data.LoadMarketSectionList();
    EXPECT_EQ(f.data.Sections[0], 11);
    EXPECT_EQ(f.data.Sections[kCodeCount - 1], 17);
    // Two codes were set, and the rest must keep 255, the mark for no section.
    EXPECT_EQ(std::count(f.data.Sections.begin(), f.data.Sections.end(), uint8_t(255)), kCodeCount - 2);

    QByteArray kr;
    // A line is an 8-digit date, a week-start digit and a month-start digit, so the first is
    // 2000010111. The 3005 lines exceed the 3000 that are kept.
    for (int i = 0; i < 3005; ++i)
        kr += QByteArray::number(20000101 + i % 28) + (i % 5 == 0 ? "1" : "0") + (i == 0 ? "1" : "0") + "\r\n";
    writeBytes(f.data.path(QStringLiteral("QVSKRDATE.txt")), kr);
    f.data.ReadKrDateFile();
    ASSERT_EQ(f.data.Calendar.size(), 3000u);
    EXPECT_EQ(f.data.Calendar[0].Date, 20000101);
    EXPECT_EQ(f.data.Calendar[0].WeekStart, 1);
    EXPECT_EQ(f.data.Calendar[0].MonthStart, 1);
    EXPECT_EQ(f.data.Calendar[1].WeekStart, 0);

    // allcodename.dat: 20-byte records, at most 6000 taken.
    QByteArray names;
    for (int i = 0; i < 6002; ++i) {
        TCodeNameRec r;
        r.setCodeNo(uint16_t(1301 + i % 8699));
        r.setName(QByteArray(12, 'N'));
        r.setCodeText(i == 1 ? QByteArray("130A") : QByteArray::number(1301 + i));
        QByteArray b(20, 0);
        r.serialise(b.data());
        names += b;
    }
    writeBytes(f.data.path(QStringLiteral("allcodename.dat")), names);
    ASSERT_TRUE(f.data.LoadCodeNameTable());
    EXPECT_EQ(f.data.CodeNames.size(), 6000u);
    EXPECT_EQ(f.data.CodeText(1302), QStringLiteral("130A"));
    // The 6000 records taken end at code 7300, so 9000 is not in the table and its text falls back
    // to the plain number.
    EXPECT_EQ(f.data.CodeText(9000), QStringLiteral("9000"));
    EXPECT_EQ(f.data.LookupCodeNumber(QStringLiteral("130A")), 1302);
    EXPECT_EQ(f.data.LookupCodeNumber(QStringLiteral("1301")), 1301);
    // An unknown text gives 0, which is no valid code, while an unknown code gives a name of 12
    // spaces, the full width of the field.
    EXPECT_EQ(f.data.LookupCodeNumber(QStringLiteral("ZZZZ")), 0);
    EXPECT_EQ(QByteArray(f.data.LookupCodeName(1301).data(), 12), QByteArray(12, 'N'));
    EXPECT_EQ(QByteArray(f.data.LookupCodeName(9999).data(), 12), QByteArray(12, ' '));
}

TEST(LocalDatabase, HomePagesAndReceiveDates)
{
    DatabaseFolder f;
    QByteArray hp;
    for (int i = 0; i < 300; ++i)
        hp += QByteArray::number(1301 + i) + " http://127.0.0.1:7000/company/" + QByteArray::number(1301 + i) + "\r\n";
    hp += "9999 http://example.invalid/last"; // no line end at the end of the file
    writeBytes(f.data.path(QStringLiteral("HOMEPAGE.DAT")), hp);
    EXPECT_EQ(f.data.LookupHomePage(QStringLiteral("1301")), QString()) << "not open yet";
    ASSERT_TRUE(f.data.OpenHomePageFile());
    EXPECT_EQ(f.data.LookupHomePage(QStringLiteral("1301")), QStringLiteral("http://127.0.0.1:7000/company/1301"));
    EXPECT_EQ(f.data.LookupHomePage(QStringLiteral("1599")), QStringLiteral("http://127.0.0.1:7000/company/1599"));
    EXPECT_EQ(f.data.LookupHomePage(QStringLiteral("9999")), QStringLiteral("http://example.invalid/last"));
    EXPECT_EQ(f.data.LookupHomePage(QStringLiteral("0301")), QString());
    EXPECT_EQ(f.data.LookupHomePage(QStringLiteral("A301")), QString());
    EXPECT_EQ(f.data.LookupHomePage(QStringLiteral("8888")), QString());

    // Without the file there are still 12 entries of ten zeros, so callers can index the list
    // without checking its length.
    EXPECT_EQ(f.data.ReadReceiveDates(), QStringList(12, QStringLiteral("0000000000")));
    // The second line is too short and is replaced by the default. The file is read again on each
    // call, as the changed result shows.
    writeBytes(f.data.path(QStringLiteral("SCRVDATE.DAT")), "5202401100\r\n3\r\n");
    const QStringList d = f.data.ReadReceiveDates();
    EXPECT_EQ(d[0], QStringLiteral("5202401100"));
    EXPECT_EQ(d[1], QStringLiteral("0000000000"));
}

TEST(LocalDatabase, ReadStockRecordsFromTheFiles)
{
    DatabaseFolder f;
    QByteArray idx(kCodeCount * kIndexRecordSize, 0);
    // Empty records are needed here, since in a zeroed one every entry would point at record 0
    // instead of holding 0xFFFF for none.
    for (int i = 0; i < kCodeCount; ++i)
        InitStockIndexRecord().serialise(idx.data() + qsizetype(i) * kIndexRecordSize);
    TStockIndexRecord r = InitStockIndexRecord();
    // Record numbers count from 0, so 1 means the second record of SCGM05.DAT; the first is left
    // zero, and a read at the wrong offset would return zeros. For the margin in slot 4, record 0
    // is a valid number.
    r.at(3, 5).RecordNo = 1;
    r.at(3, 5).Count = 1;
    r.at(3, 4).RecordNo = 0;
    r.serialise(idx.data() + qsizetype(7203 - kFirstCode) * kIndexRecordSize);
    writeBytes(f.data.path(QStringLiteral("SCGIDX.DAT")), idx);
    QByteArray m5(2 * kBarRecordSize, 0);
    SerialiseBarRecord({{10, 11, 9, 10, 5}}, m5.data() + kBarRecordSize);
    writeBytes(f.data.path(QStringLiteral("SCGM05.DAT")), m5);
    QByteArray sin(kMarginRecordSize, 0);
    SerialiseMarginRecord({{7, 8}}, sin.data());
    writeBytes(f.data.path(QStringLiteral("SCGSIN.DAT")), sin);
    ASSERT_TRUE(f.data.OpenStockIndexFile());
    // This 5 is the file slot, whereas the 4 passed to ReadStockRecords below is the bar kind that
    // maps to it.
    ASSERT_TRUE(f.data.OpenBarFiles(5));
    TStockIndexRecord got;
    std::vector<TStoredBar> bars;
    std::vector<TStoredMargin> margin;
    ASSERT_TRUE(f.data.ReadStockRecords(got, bars, margin, 4, true, 3, 7203));
    EXPECT_EQ(bars[0], (TStoredBar{10, 11, 9, 10, 5}));
    EXPECT_EQ(margin[0], (TStoredMargin{7, 8}));
    // An entry without a record is an ordinary miss: the call returns false and shows no message
    // box.
    EXPECT_FALSE(f.data.ReadStockRecords(got, bars, margin, 4, true, 1, 7203)) << "no record in slot 1";
    EXPECT_TRUE(f.sink.boxes.isEmpty());
    // A record number beyond the file: the I/O box with the code on its second line.
    r.at(3, 5).RecordNo = 9;
    r.serialise(idx.data() + qsizetype(7203 - kFirstCode) * kIndexRecordSize);
    // The index is closed, rewritten and opened again so that the next read works on the new
    // record number.
    f.data.CloseStockIndexFile();
    writeBytes(f.data.path(QStringLiteral("SCGIDX.DAT")), idx);
    ASSERT_TRUE(f.data.OpenStockIndexFile());
    EXPECT_FALSE(f.data.ReadStockRecords(got, bars, margin, 4, false, 3, 7203));
    ASSERT_EQ(f.sink.boxes.size(), 1);
    EXPECT_EQ(f.sink.boxes[0].title, QStringLiteral("ＩＯエラー"));
    EXPECT_EQ(f.sink.boxes[0].line1,
              f.data.path(QStringLiteral("SCGM05.DAT")) + QStringLiteral("の読み込みに失敗しました100"));
    EXPECT_EQ(f.sink.boxes[0].line2, QStringLiteral("7203"));
}
