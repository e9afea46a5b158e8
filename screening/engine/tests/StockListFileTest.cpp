// The stock list file QVREG<nnn>.COD: the writer's bytes and the target reader.
#include "screening/engine/StockListFile.h"
#include "screening/engine/tests/ScreenTestSupport.h"

#include "platform/text/Sjis.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace qv;
using namespace qv::scr;

namespace {

// A temporary folder with the code names and index the list reader needs. The order of the members
// matters: data is built from the folder path and the sink, so both must be declared before it and
// are destroyed after it.
struct ListFolder {
    QTemporaryDir dir;
    RecordingSink sink;
    TScreenData data{dir.path() + u'/', &sink};

    ListFolder()
    {
        // Gives the alphabetic text 130A the number 1302, so a list entry with that text can be
        // resolved.
        TCodeNameRec r;
        r.setCodeNo(1302);
        r.setCodeText("130A");
        data.CodeNames.push_back(r);
        // An index where 1301 is listed on JASDAQ in the Nagoya slot and 7203 on Nagoya.
        QByteArray idx(kCodeCount * kIndexRecordSize, 0);
        // One record is written for every code, at code minus kFirstCode, so the file has its full
        // size even though only two codes are listed.
        for (int i = 0; i < kCodeCount; ++i) {
            TStockIndexRecord rec = InitStockIndexRecord();
            if (i == 0 || i == 7203 - kFirstCode) {
                rec.at(3, 1).RecordNo = 0;
                rec.at(3, 1).Market = i == 0 ? 9 : 3;
            }
            rec.serialise(idx.data() + qsizetype(i) * kIndexRecordSize);
        }
        // The file must be on disk before the index is opened.
        writeBytes(data.path(QStringLiteral("SCGIDX.DAT")), idx);
        data.OpenStockIndexFile();
    }
    // Writes the bytes as list 1, replacing any earlier one, and reads them into an empty list. A
    // failed read is reported as a test failure, and whatever was read is still returned.
    TTargetList read(const QByteArray& bytes)
    {
        writeBytes(data.path(QStringLiteral("QVREG001.COD")), bytes);
        TTargetList t;
        EXPECT_TRUE(ReadCodeListFile(data, 1, 1, t));
        return t;
    }
};

// A blank title: 32 bytes plus a line end, so the entries start at byte 34.
const QByteArray kTitle = QByteArray(32, ' ') + "\r\n";

} // namespace

TEST(StockListFile, WriterBytes)
{
    ListFolder f;
    ASSERT_TRUE(WriteCodeListFile(f.data, 7, QStringLiteral("my list"), {{"1301", '1'}}));
    const QByteArray one = readBytes(f.data.path(QStringLiteral("QVREG007.COD")));
    // 32 title bytes, 2 for the line end and 5 for the single entry, which is four code characters
    // and one market character.
    EXPECT_EQ(one.size(), 39);
    EXPECT_EQ(one, QByteArray("my list").leftJustified(32, ' ') + "\r\n13011");
    // A null title becomes 32 blanks, and entries follow each other without a separator.
    ASSERT_TRUE(WriteCodeListFile(f.data, 7, QString(), {{"130A", '3'}, {"7203", '5'}}));
    EXPECT_EQ(readBytes(f.data.path(QStringLiteral("QVREG007.COD"))), kTitle + "130A372035");
    const QString t32 = QStringLiteral("A").repeated(32);
    // The 33rd character is cut off, so the line end stays in place.
    ASSERT_TRUE(WriteCodeListFile(f.data, 7, t32 + u'B', {{"1301", '1'}}));
    EXPECT_EQ(readBytes(f.data.path(QStringLiteral("QVREG007.COD"))).left(32), t32.toLatin1());
    // A double-byte character across byte 32 is left out whole and the title blank-padded.
    ASSERT_TRUE(WriteCodeListFile(f.data, 7, QStringLiteral("A").repeated(31) + QStringLiteral("株"), {{"1301", '1'}}));
    EXPECT_EQ(readBytes(f.data.path(QStringLiteral("QVREG007.COD"))).left(34), QByteArray(31, 'A') + " \r\n");
    TStockListText text;
    // Reading back drops the blank that filled byte 32.
    ASSERT_TRUE(ReadCodeListText(f.data, 7, text));
    EXPECT_EQ(text.title, QString(31, u'A'));
    ASSERT_EQ(text.entries.size(), 1u);
    EXPECT_EQ(text.entries[0].first, QStringLiteral("1301"));
    // An empty list is never written.
    EXPECT_FALSE(WriteCodeListFile(f.data, 8, QStringLiteral("x"), {}));
    EXPECT_TRUE(readBytes(f.data.path(QStringLiteral("QVREG008.COD"))).isEmpty());
    EXPECT_EQ(StockListFileName(12), QStringLiteral("QVREG012.COD"));
}

TEST(StockListFile, TargetReader)
{
    ListFolder f;
    // Expected entries are code, slot and market. Character 3 gives slot 3 but takes the market
    // from the index: 9 for 1301 and 3 for 7203. Character 5 gives slot 2 with market 5. A skipped
    // entry still uses up its five bytes, so 72031 is read correctly after two bad ones, while
    // leading blanks are passed over one by one and an incomplete entry at the end is dropped.
    const struct {
        const char* name;
        QByteArray run;
        TTargetList want;
    } cases[] = {
        {"stray blanks", "    13011", {{1301, 1, 1}}},
        {"JASDAQ and Nagoya with 3", "1301372033", {{1301, 3, 9}, {7203, 3, 3}}},
        {"Hercules 5 and Osaka 2", "1301513012", {{1301, 2, 5}, {1301, 2, 2}}},
        {"alphabetic code text", "130A1", {{1302, 1, 1}}},
        {"unknown text and out of range codes skipped",
         "ZZZZ1"
         "00011"
         "12991",
         {}},
        {"other market characters skip the entry",
         "13014"
         "1301x"
         "72031",
         {{7203, 1, 1}}},
        {"partial entry at the end", "13011720", {{1301, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.read(kTitle + c.run), c.want);
    }
    // Unusable entries are dropped without a message box.
    EXPECT_TRUE(f.sink.boxes.isEmpty());
}

TEST(StockListFile, BoundsAndMissingFile)
{
    ListFolder f;
    QByteArray run;
    // 6100 distinct codes from 1301 to 7400, all four digits, so each entry is five bytes. The
    // reader stops at 6000 entries.
    for (int i = 0; i < 6100; ++i)
        run += QByteArray::number(1301 + i % 8000) + "1";
    EXPECT_EQ(f.read(kTitle + run).size(), 6000u);
    // Starts with an entry so that the failed read can be seen to leave the caller's list as it
    // was.
    TTargetList keep = {{1301, 1, 1}};
    EXPECT_FALSE(ReadCodeListFile(f.data, 99, 1, keep));
    EXPECT_EQ(keep, (TTargetList{{1301, 1, 1}}));
    ASSERT_EQ(f.sink.boxes.size(), 1);
    EXPECT_EQ(f.sink.boxes[0].title, QStringLiteral("ＩＯエラー"));
    EXPECT_EQ(f.sink.boxes[0].line1,
              f.data.path(QStringLiteral("QVREG099.COD")) + QStringLiteral("の読み込みモードオープンに失敗しました"));
    EXPECT_EQ(f.sink.boxes[0].icon, 3);
    // The earlier of several set flags decides: the second gives 2 although the later ones are set
    // too, the fourth alone gives 5, and with none set the result is 1.
    EXPECT_EQ(ListingDataKind(false, true, true, true), 2);
    EXPECT_EQ(ListingDataKind(false, false, false, true), 5);
    EXPECT_EQ(ListingDataKind(false, false, false, false), 1);
}
