// Hand-built compressed files, byte by byte from the block layout, through ExpandCompressedData.
#include "screening/engine/QVSMainte.h"
#include "screening/engine/tests/ScreenTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace qv;
using namespace qv::scr;

namespace {

// A compressed file: one hundred head dates (2024-01-10 first, then none) and the blocks.
struct Cmp {
    QByteArray bytes;
    // The default of one hundred dates at two bytes each makes 200 bytes before the first block;
    // tests that cut the head short or count the bytes read rely on that size.
    explicit Cmp(int hundreds = 1)
    {
        // A date packs as year * 416 + month * 32 + day with a two-digit year. 416 is 13 * 32, so
        // months 1 to 12 never run into the year: 2024-01-10 becomes 9984 + 32 + 10 = 10026.
        le::append<uint16_t>(bytes, uint16_t(24 * 416 + 1 * 32 + 10));
        le::append<uint16_t>(bytes, uint16_t(24 * 416 + 1 * 32 + 9));
        for (int i = 2; i < hundreds * 100; ++i)
            le::append<uint16_t>(bytes, 0xFFFF);
    }
    // The first word holds the code above two market bits. In the digits byte the low nibble is
    // the volume exponent kept in the index, and the high nibble is the power of ten that
    // multiplies volumes or margin balances: 0x12 gives exponent 2 and volumes x 10. The caller
    // has to append the closing 255 itself.
    Cmp& block(int code, int marketBits, int digits)
    {
        le::append<uint16_t>(bytes, uint16_t((code << 2) | marketBits));
        bytes.append(char(digits));
        return *this;
    }
    Cmp& b(std::initializer_list<int> values)
    {
        for (int v : values)
            bytes.append(char(v));
        return *this;
    }
    Cmp& u16(int v)
    {
        le::append<uint16_t>(bytes, uint16_t(v));
        return *this;
    }
    Cmp& u32(uint32_t v)
    {
        le::append<uint32_t>(bytes, v);
        return *this;
    }
};

// The members must stay in this order: data takes the path of dir and the address of sink, and
// mainte takes data, so each has to exist before the one that uses it. dir goes last on
// destruction, after its users.
struct ArchiveFolder {
    QTemporaryDir dir;
    RecordingSink sink;
    TScreenData data{dir.path() + u'/', &sink};
    TDataMainte mainte{data, &sink};

    ArchiveFolder() { mainte.BarHundreds = 1; }
    bool expand(int slot, const Cmp& c)
    {
        writeBytes(data.path(CompressedFileName(slot)), c.bytes);
        return mainte.ExpandCompressedData(slot);
    }
    // The index has one fixed-size record per code, so a record is found by its distance from
    // kFirstCode. The size is checked with EXPECT because ASSERT needs a void function and this
    // one returns a value.
    TStockIndexRecord index(int code)
    {
        const QByteArray b = readBytes(data.path(QStringLiteral("SCGIDX.DAT")));
        EXPECT_EQ(b.size(), kCodeCount * kIndexRecordSize);
        return TStockIndexRecord::parse(b.constData() + qsizetype(code - kFirstCode) * kIndexRecordSize);
    }
    // The record number comes from the index entry, not from the code. The file holds one record
    // per decoded block, hence a minimum size here and not an exact one.
    std::vector<TStoredBar> bars(int slot, int record)
    {
        const QByteArray b = readBytes(data.path(DataFileName(slot)));
        EXPECT_GE(b.size(), qsizetype(record + 1) * kBarRecordSize);
        return ParseBarRecord(b.constData() + qsizetype(record) * kBarRecordSize);
    }
    std::vector<TStoredMargin> margins(int record)
    {
        const QByteArray b = readBytes(data.path(DataFileName(kMarginSlot)));
        EXPECT_GE(b.size(), qsizetype(record + 1) * kMarginRecordSize);
        return ParseMarginRecord(b.constData() + qsizetype(record) * kMarginRecordSize);
    }
};

} // namespace

// The order of the records matters: the second and third bars open from the previous close, and
// signed volume forms start from the previous volume. The volume nibble gives the size in its low
// two bits (0 for none, then 1, 2 or 3 for one, two or four bytes) and the sign above them, so 0xA
// is plus with two bytes and 0x5 is minus with one.
TEST(CompressedDecoder, PriceRecordKindsAndForms)
{
    ArchiveFolder f;
    Cmp c;
    // 1301 on market 1, volume exponent 2, multiplier 1.
    c.block(1301, 1, 0x12)
        // kind 1, volume 1 byte "itself"; flags: open itself (bit 3), high/low short (bit 5), close open+v (bit 7), S=1
        .b({0x11, 0x08 | 0x20 | 0x80 | 1, 100, 5, 3, 2, 50})
        // kind 4 (open, low, close; high = open), volume same as before (V = 0); open = prev close - v (bit 4), S=0
        .b({0x04, 0x10 | 0x20 | 0x40, 20, 10, 5})
        // kind 12: kind 4 again with its flags, volume prev + 2-byte value
        .b({0xA0 | 0x0C, 1, 2, 3})
        .u16(1000)
        // kind 2: flat with a one-byte price, volume prev - value (1 byte)
        .b({0x52, 0x08, 200, 10})
        // kind 3: flat without trading, 16-bit price
        .b({0x03, 0x00})
        .u16(300)
        // kind 11: three more of the last bar
        .b({0x0B})
        .u16(3)
        // kind 1 under 0xC0: every price absolute 32-bit; volume 4-byte itself
        .b({0x31, 0xC0})
        .u32(70000)
        .u32(70010)
        .u32(69990)
        .u32(70005)
        .u32(123456)
        // kind 7 (close = high) and 8 (close = low), 16-bit forms, volume unchanged
        .b({0x07, 0x00})
        .u16(500)
        .u16(510)
        .u16(490)
        .b({0x08, 0x00})
        .u16(500)
        .u16(510)
        .u16(490)
        // kinds 9 and 10
        .b({0x09, 0x08 | 0x20, 100, 4})
        .b({0x0A, 0x08 | 0x20, 100, 6})
        .b({0x00})
        .b({255});
    ASSERT_TRUE(f.expand(1, c)) << f.sink.text().toStdString();
    EXPECT_TRUE(f.sink.boxes.isEmpty()) << f.sink.text().toStdString();
    const TStockIndexEntry e = f.index(1301).at(1, 1);
    EXPECT_EQ(e.RecordNo, 0);
    // Ten bar records and the three copies from kind 11 make 13; the kind 0 byte before the 255
    // adds none.
    EXPECT_EQ(e.Count, 13);
    EXPECT_EQ(e.VolumeExp, 2);
    EXPECT_EQ(e.Market, 1);
    const auto bars = f.bars(1, 0);
    // Oldest first as decoded; the record holds them newest first. Volumes x 10 (multiplier 1).
    const std::vector<TStoredBar> want = {
        {1000, 1050, 970, 1020, 500}, // S=1 scales every value before it is combined
        {1000, 1000, 990, 995, 500},  // open = 1020 - 20; high = open
        {994, 994, 992, 991, 10500},  // kind 12: open = 995 - 1, low = 994 - 2, close = 994 - 3; 50 + 1000
        {200, 200, 200, 200, 10400},  // 1050 - 10
        {300, 300, 300, 300, 0},
        {300, 300, 300, 300, 0},
        {300, 300, 300, 300, 0},
        {300, 300, 300, 300, 0},
        {70000, 70010, 69990, 70005, 1234560},
        {500, 510, 490, 510, 1234560},
        {500, 510, 490, 490, 1234560},
        {100, 100, 96, 100, 1234560},
        {100, 106, 100, 100, 1234560},
    };
    ASSERT_EQ(size_t(e.Count), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(bars[want.size() - 1 - i], want[i]) << "decoded bar " << i;
    EXPECT_EQ(bars[13], TStoredBar{}) << "zeros after the count";
}

TEST(CompressedDecoder, EdgeCasesOfBlocks)
{
    ArchiveFolder f;
    Cmp c;
    // An empty block still takes a record number.
    c.block(1301, 1, 0).b({255});
    // Kind 12 first changes nothing; kind 11 with n = 0 appends nothing.
    c.block(1302, 1, 0).b({0x0C, 0x0B}).u16(0).b({0x03, 0x08, 7, 0x0B}).u16(0).b({255});
    // One code heading two blocks (markets 1 and 9) keeps both entries; its splits go to entries 1, 2.
    c.block(1303, 1, 0).b({0x0F}).u16(24 * 416 + 32 + 5).u32(200000).b({0x0F}).u16(23 * 416 + 64 + 1).u32(50000);
    c.b({0x03, 0x08, 9, 255});
    // Market bits 0 stand for market 9, which has entry 3 of the index record, so this block
    // leaves the entry of the market 1 block alone.
    c.block(1303, 0, 0).b({0x03, 0x08, 8, 255});
    ASSERT_TRUE(f.expand(1, c)) << f.sink.text().toStdString();
    // Record numbers count blocks, not codes: 1301 takes 0, 1302 takes 1, and the two blocks of
    // 1303 take 2 and 3.
    EXPECT_EQ(f.index(1301).at(1, 1).RecordNo, 0);
    EXPECT_EQ(f.index(1301).at(1, 1).Count, 0);
    EXPECT_EQ(f.bars(1, 0)[0], TStoredBar{});
    EXPECT_EQ(f.index(1302).at(1, 1).Count, 1);
    const TStockIndexRecord r = f.index(1303);
    EXPECT_EQ(r.at(1, 1).RecordNo, 2);
    EXPECT_EQ(r.at(3, 1).RecordNo, 3);
    EXPECT_EQ(r.at(3, 1).Market, 9);
    EXPECT_EQ(r.Split[0], (TSplitEntry{20240105, 200000, 0}));
    EXPECT_EQ(r.Split[1], (TSplitEntry{20230201, 50000, 0}));
    EXPECT_EQ(r.Split[2], TSplitEntry{});
    EXPECT_EQ(f.bars(1, 3)[0].Close, 8u);
    // The date row: the head, then no dates.
    const TDateTable d = TDateTable::parse(readBytes(f.data.path(QStringLiteral("SCGDATE.DAT"))).constData());
    EXPECT_EQ(d.at(1, 1), 20240110);
    EXPECT_EQ(d.at(1, 2), 20240109);
    EXPECT_EQ(d.at(1, 3), kNoDate);
    EXPECT_EQ(d.at(1, 500), kNoDate);
}

// Each point starts with a byte of two nibbles, the low one for the first balance and the high one
// for the second, coded like the volume nibble of a bar. So 0xA5, 2 and the word 1 read as first
// minus 2, second plus 1. With no point before it, a zero nibble gives 0.
TEST(CompressedDecoder, MarginPointsAndNibbles)
{
    ArchiveFolder f;
    // The day slot goes first because the margin slot adds its entry to an existing index and
    // refuses to run without one.
    ASSERT_TRUE(f.expand(1, Cmp().block(1301, 1, 0).b({0x03, 0x08, 9, 255})));
    Cmp c;
    // Multiplier 2: balances x 100. First point nibble 0 = 0; then itself, minus, plus, same.
    c.block(1301, 1, 0x20).b({0x00, 0x11, 5, 7, 0xA5, 2}).u16(1).b({0x59, 3, 4, 0x00, 255});
    ASSERT_TRUE(f.expand(kMarginSlot, c)) << f.sink.text().toStdString();
    const TStockIndexEntry e = f.index(1301).at(1, kMarginSlot);
    EXPECT_EQ(e.Count, 5);
    const auto m = f.margins(e.RecordNo);
    EXPECT_EQ(m[4], (TStoredMargin{0, 0}));
    EXPECT_EQ(m[3], (TStoredMargin{500, 700}));
    EXPECT_EQ(m[2], (TStoredMargin{300, 800})); // 5 - 2, 7 + 1
    EXPECT_EQ(m[1], (TStoredMargin{600, 400})); // 3 + 3, 8 - 4
    EXPECT_EQ(m[0], (TStoredMargin{600, 400})); // nibbles 0: the same again
    EXPECT_EQ(m[5], TStoredMargin{});
    EXPECT_EQ(f.index(1301).at(1, 1).Count, 1) << "the day entry stays";
}

TEST(CompressedDecoder, MarginSlotWithoutIndexChangesNothing)
{
    ArchiveFolder f;
    EXPECT_FALSE(f.expand(kMarginSlot, Cmp().block(1301, 1, 0).b({255})));
    ASSERT_EQ(f.sink.boxes.size(), 1);
    EXPECT_EQ(f.sink.boxes[0].line1, f.data.path(QStringLiteral("SCGIDX.DAT")) + QStringLiteral("が見つかりません"));
    // The refusal comes before any change: no index is created and the compressed file stays,
    // whereas a damaged file is deleted with the rest.
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("V01SHINYOU.CMP")});
}

TEST(CompressedDecoder, MissingCompressedFileFailsWithoutReset)
{
    ArchiveFolder f;
    ASSERT_TRUE(f.expand(1, Cmp().block(1301, 1, 0).b({0x03, 0x08, 9, 255})));
    const QByteArray index = readBytes(f.data.path(QStringLiteral("SCGIDX.DAT")));
    EXPECT_FALSE(f.mainte.ExpandCompressedData(2));
    EXPECT_EQ(f.sink.boxes.last().line1,
              f.data.path(QStringLiteral("V01REALWEK.CMP")) + QStringLiteral("が見つかりません"));
    // A missing file is reported but does not count as damage, so the index must stay the same
    // byte for byte.
    EXPECT_EQ(readBytes(f.data.path(QStringLiteral("SCGIDX.DAT"))), index);
    EXPECT_TRUE(QFileInfo::exists(f.data.path(QStringLiteral("SCGDAY.DAT"))));
}

// Each damaged file: its boxes, false, and the received data reset.
TEST(CompressedDecoder, DamagedFilesResetTheReceivedData)
{
    struct Case {
        const char* name;
        Cmp cmp;
        int slot;
        QString firstLine; // line 1 of the first box
        QString title;
    };
    const QString err = QStringLiteral("エラー");
    const QString range = QStringLiteral("例外エラー発生(範囲チェック)");
    Cmp many;
    many.block(1301, 1, 0).b({0x03, 0x08, 1, 0x0B}).u16(500).b({255});
    Cmp splits;
    splits.block(1301, 1, 0);
    for (int i = 0; i < 21; ++i)
        splits.b({0x0F}).u16(24 * 416 + 32 + 5).u32(200000);
    splits.b({255});
    // The negative cases work by plain subtraction: open 5 less 9 makes a low or close of -4, and
    // the first volume less 3 starts from 0. Kind 2 reports the same volume fault as a read
    // failure, and an open of previous close 0 less 5 ends in the range exception. Volume nibble 8
    // has a sign but no size and is refused. Scale 7 turns 65535 into 655350000000, past the
    // 32-bit limit of 4294967295.
    const std::vector<Case> cases = {
        {"short head",
         [] {
             Cmp c;
             c.bytes.truncate(150);
             return c;
         }(),
         1, QStringLiteral("日付データの読み込みに失敗しました"), err},
        {"bad date",
         [] {
             Cmp c;
             // This replaces the first head date. Year 69 is read as 1969, not 2069, which gives
             // the 19691230 in the message.
             le::put<uint16_t>(c.bytes.data(), 0, uint16_t(69 * 416 + 12 * 32 + 30));
             return c;
         }(),
         1, QStringLiteral("日付データが不正です [19691230]"), err},
        {"reserved kind", Cmp().block(1301, 1, 0).b({0x0D, 255}), 1,
         QStringLiteral("予備データ構成フラグが使用されています"), err},
        {"code above 9999", Cmp().block(10000, 1, 0).b({255}), 1,
         QStringLiteral("日足[10000] コード・市場フラグの読み込みに失敗しました"), err},
        {"short code word",
         [] {
             Cmp c;
             c.block(1301, 1, 0).b({255, 0x01});
             return c;
         }(),
         1, QStringLiteral("日足[1301] IOResult[100] コード・市場フラグの読み込みに失敗しました"), err},
        {"short prices", Cmp().block(1301, 3, 0).b({0x01, 0x00, 1}), 1,
         QStringLiteral("日足[1301][名証] 圧縮株価データの読み込みに失敗しました"), err},
        {"short flag byte", Cmp().block(1301, 0, 0).b({0x01}), 1,
         QStringLiteral("日足[1301][ＪＱ] 株情報フラグの読み込みに失敗しました"), err},
        {"negative low", Cmp().block(1301, 1, 0).b({0x01, 0x28, 5, 1, 9, 1}), 1,
         QStringLiteral("【重要】安値がマイナス値なので中止します"), err},
        {"negative close", Cmp().block(1301, 1, 0).b({0x04, 0x68, 5, 1, 9}), 1,
         QStringLiteral("【重要】終値がマイナス値なので中止します"), err},
        {"negative volume", Cmp().block(1301, 1, 0).b({0x51, 0xA8, 5, 1, 1, 1, 3}), 1,
         QStringLiteral("【重要】出来高がマイナス値なので中止します"), err},
        {"sign without size", Cmp().block(1301, 1, 0).b({0x81, 0xA8, 5, 1, 1, 1}), 1,
         QStringLiteral("日足[1301][東証] 圧縮出来高データの読み込みに失敗しました"), err},
        {"flat bar volume below 0", Cmp().block(1301, 1, 0).b({0x52, 0x08, 5, 3}), 1,
         QStringLiteral("日足[1301][東証] 圧縮出来高データの読み込みに失敗しました"), err},
        {"501 bars", many, 1, QStringLiteral("データが壊れている可能性があります"), range},
        {"21 splits", splits, 1, QStringLiteral("データが壊れている可能性があります"), range},
        {"price above 32 bits", Cmp().block(1301, 1, 0).b({0x03, 0x07}).u16(65535).b({255}), 1,
         QStringLiteral("データが壊れている可能性があります"), QStringLiteral("例外エラー発生(整数のオーバーフロー)")},
        {"open below 0", Cmp().block(1301, 1, 0).b({0x0A, 0x30, 5, 1, 255}), 1,
         QStringLiteral("データが壊れている可能性があります"), range},
        {"negative margin", Cmp().block(1301, 1, 0).b({0x05, 1}), kMarginSlot,
         QStringLiteral("【重要】信用残がマイナス値なので中止します"), err},
        {"short margin", Cmp().block(1301, 1, 0).b({0x03, 1}), kMarginSlot,
         QStringLiteral("信用残[1301][東証] 圧縮信用残データの読み込みに失敗しました"), err},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveFolder f;
        // A good day file goes in first, so that the reset has received data to remove and the
        // margin cases find the index they need.
        ASSERT_TRUE(f.expand(1, Cmp().block(1301, 1, 0).b({0x03, 0x08, 9, 255})));
        // The reset must take this file too, since the listing at the end has to be empty.
        writeBytes(f.data.path(QStringLiteral("allcodename.dat")), QByteArray(20, '\0'));
        ASSERT_FALSE(f.expand(c.slot, c.cmp));
        ASSERT_FALSE(f.sink.boxes.isEmpty());
        EXPECT_EQ(f.sink.boxes[0].title, c.title);
        EXPECT_EQ(f.sink.boxes[0].line1, c.firstLine) << f.sink.text().toStdString();
        if (c.title == err) {
            EXPECT_EQ(f.sink.boxes[0].line2, QStringLiteral("データが壊れている可能性があります"));
            EXPECT_EQ(f.sink.boxes[0].line3, QStringLiteral("再度通信処理を行ってください"));
        }
        EXPECT_TRUE(f.mainte.ErrorFlag);
        EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files), QStringList()) << "reset, compressed file deleted";
    }
}

// The box must name the block being decoded, 1302, and not the good one before it. The nine bytes
// of the second block are three of header, three for the flat bar and three for kind 11 with its
// count; the closing 255 is not reached, so the total is 216.
TEST(CompressedDecoder, ExceptionBoxNamesTheBlock)
{
    // LineNo is the byte count read: 200 head bytes, 7 of the first block, 9 of the second.
    ArchiveFolder f;
    Cmp c;
    c.block(1301, 1, 0).b({0x03, 0x08, 1, 255});
    c.block(1302, 3, 0).b({0x03, 0x08, 1, 0x0B}).u16(500).b({255});
    ASSERT_FALSE(f.expand(1, c));
    ASSERT_EQ(f.sink.boxes.size(), 1);
    EXPECT_EQ(f.sink.boxes[0].line3, QStringLiteral("日足 Code[1302] Market[ 3]LineNo[216] ProgramStep[11]"));
}
