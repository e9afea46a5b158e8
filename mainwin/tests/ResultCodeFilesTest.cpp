// The companions' code files as the main program reads them: SCQVCODE.DAT and QVRES<nnn>.COD.
#include "mainwin/engine/ResultCodeFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Returns the path so that a fixture can be written inside the call that reads it. A failed write
// is reported but does not end the test.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    EXPECT_TRUE(WriteCodeFileAtomic(path, bytes));
    return path;
}

TEST(ScreenCodeFile, ReadsFiveCharacterLinesUpToThirty)
{
    QTemporaryDir dir;
    QByteArray text = "72031 \r\n\r\n130\r\n"; // six characters, empty, three: no entries
    for (int i = 0; i < 35; ++i)
        text += QByteArray::number(1301 + i) + "1\r\n";
    QStringList entries;
    ASSERT_TRUE(ReadScreenCodeFile(write(dir, QStringLiteral("SCQVCODE.DAT"), text), entries));
    // Skipped lines do not use up the limit: the three bad lines come first, yet thirty entries
    // follow, from 1301 to 1301 + 29 = 1330.
    ASSERT_EQ(entries.size(), 30);
    EXPECT_EQ(entries.first(), QStringLiteral("13011"));
    EXPECT_EQ(entries.last(), QStringLiteral("13301"));

    // A half-width katakana byte counts as one character; a double-byte one as two.
    ASSERT_TRUE(ReadScreenCodeFile(write(dir, QStringLiteral("K.DAT"),
                                         QByteArray("123\xb1"
                                                    "1\r\n\x82\xa0"
                                                    "1211\r\n")),
                                   entries));
    // The first line is 1, 2, 3, ｱ, 1, which makes five characters. The second has one double-byte
    // character and four digits, 2 + 4 = 6, and is dropped. The result also replaces the thirty
    // entries left from the read before.
    EXPECT_EQ(entries, QStringList{QStringLiteral("123ｱ1")});

    QString why;
    EXPECT_FALSE(ReadScreenCodeFile(dir.path() + QStringLiteral("/missing.DAT"), entries, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(ResultListFile, HeaderKindsTitlesAndCutRecords)
{
    // After the header line the records follow without separators, five bytes apiece: 1301172031
    // is 13011 and 72031. In 7203113 two bytes remain after the first record, which sets cutShort.
    // Kinds 3 and 5 have titles of their own; the other kinds listed here share the screening
    // title.
    struct C {
        QByteArray bytes;
        bool flag;
        int kind;
        int entries;
        bool cutShort;
        const char* title; // list 5, registered stocks
    } cases[] = {
        {"V0101\r\n1301172031", true, 1, 2, false, "ｽｸﾘｰﾆﾝｸﾞ銘柄登録  5番"},
        {"V0103\n72031", true, 3, 1, false, "ﾆｭｰｽ銘柄登録  5番"},
        {"V0105\n", true, 5, 0, false, "ｱﾄﾞﾊﾞｲｻﾞｰ銘柄登録  5番"},
        {"V0109\n72031", true, 9, 1, false, "ｽｸﾘｰﾆﾝｸﾞ銘柄登録  5番"},
        {"header\n7203113", false, 0, 1, true, "ｽｸﾘｰﾆﾝｸﾞ銘柄登録  5番"},
        {"V01", true, 0, 0, false, "ｽｸﾘｰﾆﾝｸﾞ銘柄登録  5番"},
        {"", false, 0, 0, false, "ｽｸﾘｰﾆﾝｸﾞ銘柄登録  5番"},
    };
    QTemporaryDir dir;
    for (const C& c : cases) {
        TResultList list;
        ASSERT_TRUE(ReadResultList(write(dir, ResultListFileName(5), c.bytes), list));
        EXPECT_EQ(list.header.flag, c.flag) << c.bytes.constData();
        EXPECT_EQ(list.header.kind, c.kind) << c.bytes.constData();
        EXPECT_EQ(list.entries.size(), c.entries) << c.bytes.constData();
        EXPECT_EQ(list.cutShort, c.cutShort) << c.bytes.constData();
        EXPECT_EQ(ChartCodeListTitleFor(list.header, true, 5), QString::fromUtf8(c.title)) << c.bytes.constData();
    }
    // The number is padded to three digits but not limited to them.
    EXPECT_EQ(ResultListFileName(5), QStringLiteral("QVRES005.COD"));
    EXPECT_EQ(ResultListFileName(1234), QStringLiteral("QVRES1234.COD"));
    // With false as second argument the title ignores the header's kind.
    EXPECT_EQ(ChartCodeListTitleFor(TResultListHeader{true, 1, 2}, false, 123), QStringLiteral("ﾋﾞｭｰｱ123番"));

    TResultList list;
    EXPECT_FALSE(ReadResultList(dir.path() + QStringLiteral("/QVRES999.COD"), list));

    // Longer lists are cut at the list's capacity.
    QByteArray big = "V0101\n";
    // Three records more than fit, so that a reader stopping one late would show.
    for (int i = 0; i < kChartCodeListMax + 3; ++i)
        big += "72031";
    ASSERT_TRUE(ReadResultList(write(dir, ResultListFileName(7), big), list));
    EXPECT_EQ(list.entries.size(), kChartCodeListMax);
    EXPECT_TRUE(list.cutAtMax);
}

// The two digits after V are the version and the next two the kind: V0204 gives 2 and 4. The
// position must end at 6, five characters and the line feed, because the records or, as here, the
// next header are read from there.
TEST(ResultListFile, HeaderReadStopsAtTheFirstLineFeed)
{
    QByteArray bytes = "V0204\nV0101\n";
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    const TResultListHeader h = ReadResultListHeader(b);
    EXPECT_TRUE(h.flag);
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.kind, 4);
    EXPECT_EQ(b.pos(), 6);
    const TResultListHeader second = ReadResultListHeader(b);
    EXPECT_EQ(second.kind, 1);
    const TResultListHeader atEnd = ReadResultListHeader(b);
    EXPECT_FALSE(atEnd.flag);
}

// A file the size of which says nothing about what it holds (here: zeros, as a file left half
// written or damaged holds them) is read only as far as its format goes.
QString sparse(const QTemporaryDir& dir, const QString& name, const QByteArray& head, qint64 size)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The head is written first; lengthening the file afterwards leaves it in front and fills the
    // rest with zeros, without building megabytes in memory.
    f.write(head);
    EXPECT_TRUE(f.resize(size));
    return path;
}

TEST(ScreenCodeFile, OversizeAndDamagedFilesAreRefusedWithAReason)
{
    QTemporaryDir dir;
    QByteArray thirty;
    for (int i = 0; i < 30; ++i)
        thirty += QByteArray::number(1301 + i) + "1\r\n";
    QByteArray wide;
    // Six-character lines are no entries, so the scan limit is used up before the good line that
    // is appended to this text below.
    while (wide.size() <= kCodeFileScanMax)
        wide += "130111\r\n";
    struct C {
        const char* name;
        QString path;
        bool ok;
        int entries;
    } cases[] = {
        {"zeros, no line end", sparse(dir, "Z.DAT", {}, 16 * 1024 * 1024), false, 0},
        {"one long line before entries", sparse(dir, "L.DAT", "72031\r\n", 8 * 1024 * 1024), false, 0},
        {"only lines of another width", write(dir, "W.DAT", wide + "72031\r\n"), false, 0},
        {"thirty entries, then damage", sparse(dir, "T.DAT", thirty, 16 * 1024 * 1024), true, 30},
        {"an entry with CR CR LF is no entry", write(dir, "C.DAT", "72031\r\r\n13011\n72035"), true, 2},
    };
    // The list starts with an entry of its own, so a size of 0 proves that a refused read empties
    // it. That also holds for the file whose first line was good. Thirty entries before the damage
    // succeed because reading ends at the thirtieth. In the last case the extra CR makes six
    // characters, while a bare line feed or the end of the file closes an entry properly, which
    // leaves two.
    for (const C& c : cases) {
        QStringList entries{QStringLiteral("kept")};
        QString why;
        EXPECT_EQ(ReadScreenCodeFile(c.path, entries, &why), c.ok) << c.name;
        EXPECT_EQ(entries.size(), c.entries) << c.name;
        EXPECT_EQ(why.isEmpty(), c.ok) << c.name << ": " << why.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(why.contains(QLatin1String("damaged"))) << why.toStdString();
        }
    }
}

TEST(ResultListFile, DamagedHeaderIsRefusedAndLongListsAreReadOnlyAsFarAsTheListHolds)
{
    QTemporaryDir dir;
    TResultList list;
    QString why;
    // No line feed where the header line must end.
    EXPECT_FALSE(ReadResultList(sparse(dir, ResultListFileName(1), "V0101", 8 * 1024 * 1024), list, &why));
    EXPECT_TRUE(why.contains(QLatin1String("damaged"))) << why.toStdString();
    EXPECT_TRUE(list.entries.isEmpty());
    EXPECT_FALSE(list.header.flag);

    // The longest header line that fits.
    QByteArray header = "V0102" + QByteArray(kResultListHeaderMax - 6, ' ') + "\n";
    // 5 characters + (kResultListHeaderMax - 6) blanks + 1 line feed come to exactly
    // kResultListHeaderMax bytes.
    ASSERT_TRUE(ReadResultList(write(dir, ResultListFileName(2), header + "7203113011"), list, &why));
    EXPECT_EQ(list.header.kind, 2);
    EXPECT_EQ(list.entries, (QStringList{QStringLiteral("72031"), QStringLiteral("13011")}));

    // A list far beyond its capacity: the first kChartCodeListMax records.
    ASSERT_TRUE(ReadResultList(sparse(dir, ResultListFileName(3), "V0101\n72031", 64 * 1024 * 1024), list, &why));
    EXPECT_EQ(list.entries.size(), kChartCodeListMax);
    EXPECT_EQ(list.entries.first(), QStringLiteral("72031"));
    EXPECT_TRUE(list.cutAtMax);
    // Reading stopped at the capacity and not at a partial record, so the two flags stay distinct.
    // Records made of zeros count like others here.
    EXPECT_FALSE(list.cutShort);
}

// The stored code files and the hand-off files alike (the latter only not waited for onto the disk).
TEST(CodeFileWrite, ReplacesWholeOrLeavesTheOldFile)
{
    using Writer = bool (*)(const QString&, const QByteArray&, QString*);
    // Both writers must keep the same promise. Calls through a function pointer get no default
    // arguments, hence the explicit nullptr below. A new folder per writer keeps the final listing
    // free of the other's files.
    for (Writer writeFile : {&WriteCodeFileAtomic, &WriteHandOffFile}) {
        QTemporaryDir dir;
        const QString path = write(dir, QStringLiteral("SCQVCODE.DAT"), "72031\r\n");
        QString why;
        // The writer does not create missing folders; it fails and gives a reason.
        EXPECT_FALSE(writeFile(dir.path() + QStringLiteral("/no/such/folder/X.DAT"), "1", &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(writeFile(path, "13011\r\n", nullptr));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("13011\r\n"));
        // The listing would reveal a temporary file left beside the target.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  QStringList{QStringLiteral("SCQVCODE.DAT")}); // nothing left over
    }
}

} // namespace
} // namespace qv
