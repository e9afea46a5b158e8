// Reply tables: merges, display rows and their figures, names and the home-page lookup.
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "platform/text/Sjis.h"
#include "testserver/harness/ClientAtServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include <cstring>

namespace qv {
namespace {

// Tests run against the process-wide reply tables and RegInfo, so SetUp empties both before each
// test and no test may count on what another left. Inside a test body the plain name ReplyTables
// means this class, which is why the tables are reached as qv::ReplyTables().
class ReplyTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetReplyTables(qv::ReplyTables());
        // The code lists are cleared one by one here, so that their state doesn't hang on what the
        // reset covers.
        qv::ReplyTables().TickerCodes.clear();
        qv::ReplyTables().BoardCodes.clear();
        qv::ReplyTables().Board225Codes.clear();
        RegInfo = TRegInfo{};
    }
};

// Baseline board record: code 7203 both as a number at offset 6 and as text at 450, price at 29,
// previous close at 54. The optional figures start empty, so a test sets just the fields it is
// about.
TBoardQuoteRec stockRecord(int32_t price, int32_t prevClose)
{
    TBoardQuoteRec r;
    r.setI32(0, 20240110);
    r.setU16(6, 7203);
    std::memcpy(r.b.data() + 450, "7203", 4);
    // Offsets 17, 21, 25 and so on up to 49 include the price at 29, so the price has to be
    // written after this loop.
    for (int o = 17; o <= 49; o += 4)
        r.setI32(o, kEmptyField);
    r.setI32(29, price);
    r.setI32(54, prevClose);
    // The inputs of the valuation figures; ValuationFigures overwrites them case by case.
    for (int o : {99, 103, 107, 115, 119, 423})
        r.setI32(o, kEmptyField);
    return r;
}

TEST_F(ReplyTables, ValuationFigures)
{
    // The v columns are named after the byte offset they are written to. Expected figures are in
    // hundredths: 1500 is a PER of 15.00. In the third stock, 5000000 x 1000 / 10000000 gives the
    // book value of 500. A missing input leaves the figure empty, while zero or negative earnings
    // give a PER of 0, and so does a PER too large for 32 bits.
    struct Case {
        const char* what;
        int32_t price, v99, v103, v107, v115, v119, v423;
        int32_t per, pbr, roe, yield;
    } cases[] = {
        // earnings per share 100.00 at 1500: PER 15.00
        {"per", 1500, 1, 10000, kEmptyField, kEmptyField, kEmptyField, kEmptyField, 1500, kEmptyField, kEmptyField,
         kEmptyField},
        {"zero eps", 1500, 1, 0, kEmptyField, kEmptyField, kEmptyField, kEmptyField, 0, kEmptyField, kEmptyField,
         kEmptyField},
        {"loss", 1500, 1, -10000, kEmptyField, kEmptyField, kEmptyField, kEmptyField, 0, kEmptyField, kEmptyField,
         kEmptyField},
        // equity x 1000 needs 64 bits: book value 500, PBR 3.00; ROE 10.00 %; yield 30/1500 = 2.00 %
        {"pbr roe yield", 1500, 1, kEmptyField, 500000, 5000000, 10000000, 3000, kEmptyField, 300, 1000, 200},
        {"no shares", 1500, 1, kEmptyField, kEmptyField, 5000000, 0, 0, kEmptyField, kEmptyField, kEmptyField, 0},
        {"huge per", 2000000000, 1, 1, kEmptyField, kEmptyField, kEmptyField, kEmptyField, 0, kEmptyField, kEmptyField,
         kEmptyField},
    };
    for (const auto& c : cases) {
        TBoardQuoteRec r = stockRecord(c.price, 1400);
        r.setI32(99, c.v99);
        r.setI32(103, c.v103);
        r.setI32(107, c.v107);
        r.setI32(115, c.v115);
        r.setI32(119, c.v119);
        r.setI32(423, c.v423);
        TBoardRow row;
        BoardRecordToRow(row, r, 1);
        EXPECT_EQ(row.PER, c.per) << c.what;
        EXPECT_EQ(row.PBR, c.pbr) << c.what;
        EXPECT_EQ(row.ROE, c.roe) << c.what;
        EXPECT_EQ(row.DividendYield, c.yield) << c.what;
    }
}

TEST_F(ReplyTables, BoardRowFields)
{
    // An empty record gives empty values.
    TBoardQuoteRec empty = stockRecord(1500, 1400);
    // An empty first field makes the whole record count as empty, although its price of 1500 is
    // still filled in.
    empty.setI32(0, kEmptyField);
    TBoardRow row;
    BoardRecordToRow(row, empty, 1);
    EXPECT_EQ(row.Prices[3], kEmptyField);
    EXPECT_EQ(row.PrevClose, kEmptyField);
    EXPECT_EQ(row.Time, kEmptyField);
    // The volume is 64 bits wide and has its own empty value, -1.
    EXPECT_EQ(row.Volume, -1);
    EXPECT_EQ(row.PER, kEmptyField);
    // Ten trades of 11 bytes each. The AND is 0xFF only if both leading bytes are 0xFF, so one
    // check covers the pair.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(row.LastTrades[size_t(11 * k)] & row.LastTrades[size_t(11 * k + 1)], 0xFF) << "no trade " << k;

    // Code 1000: the four amounts are 64-bit values, two from the earnings bytes.
    TBoardQuoteRec idx = stockRecord(1500, 1400);
    idx.setU16(6, 1000);
    // More than 32 bits can hold, so reading either amount as an int32 would fail the test.
    const int64_t big = 5000000000LL;
    std::memcpy(idx.b.data() + 200, &big, 8);
    // These eight bytes cover offsets 103 to 110, the place of two separate 32-bit fields in a
    // stock's record. The code decides which reading applies.
    std::memcpy(idx.b.data() + 103, &big, 8);
    BoardRecordToRow(row, idx, 0);
    EXPECT_EQ(row.Amounts[0], big);
    EXPECT_EQ(row.Amounts[1], big);

    // Volume in units of 10^power; price time past midnight with the wrap bit.
    TBoardQuoteRec v = stockRecord(1500, 1400);
    v.setI32(41, 1234);
    v.b[8] = 3;
    // The expected time is 1800 + 64800 = 66600, which would not fit the 16-bit field itself.
    v.setU16(13, 1800);
    v.b[419] = 1;
    v.b[53] = 1;
    // The same 1500 as the price at offset 29, the setting in which HighLowMark is expected to be
    // 1.
    v.setI32(21, 1500);
    BoardRecordToRow(row, v, 1);
    EXPECT_EQ(row.Volume, 1234000);
    EXPECT_EQ(row.Time, 66600);
    EXPECT_EQ(row.HighLowMark, 1);
    EXPECT_TRUE(SameBoardQuote(row, v));
    // A change in this one field must be enough for the row to count as out of date.
    v.setI32(129, 7);
    EXPECT_FALSE(SameBoardQuote(row, v));
}

TEST_F(ReplyTables, VolumeExponentIsSigned)
{
    // Bytes 8 and 84 are signed exponents of the volume and the previous day's volume.
    const struct {
        int32_t raw;
        int8_t power;
        int64_t volume;
    } cases[] = {
        {1234, 0, 1234},   {1234, 3, 1234000}, {1234, -2, 12},
        {-1234, -1, -123}, {1234, -128, 0},    {2000000000, 30, std::numeric_limits<int64_t>::max()},
    };
    // Negative exponents divide and drop the fraction towards zero: 1234 with -2 gives 12, and
    // -1234 with -1 gives -123, not -124. Exponent -128 ends at 0, and 2000000000 with 30 is held
    // at the int64 maximum instead of overflowing.
    for (const auto& c : cases) {
        TBoardQuoteRec r = stockRecord(1500, 1400);
        r.setI32(41, c.raw);
        // The cast keeps the bit pattern: -2 is stored as 254, which an unsigned reading would
        // take for a huge power.
        r.b[8] = uint8_t(c.power);
        r.setI32(58, c.raw);
        r.b[84] = uint8_t(c.power);
        TBoardRow row;
        BoardRecordToRow(row, r, 1);
        EXPECT_EQ(row.Volume, c.volume) << int(c.power);
        EXPECT_EQ(row.PrevVolume, c.volume) << int(c.power);
    }
}

TEST_F(ReplyTables, TickerRowTimeOfFullRecord)
{
    TBasicQuoteRec r;
    r.setI32(0, 20240110);
    r.setU16(5, 7203);
    r.setU16(8, 0);
    r.setU16(69, 1800);
    r.setI32(24, 1500);
    r.setI32(16, 1500);
    r.b[48] = 1;
    TTickerRow row;
    // The last argument decides how the stored 1800 is read: 255 adds 64800 and gives 66600, while
    // 0 below leaves it as it is.
    TickerRecordToRow(row, r, 255);
    EXPECT_EQ(row.Time, 66600);
    EXPECT_EQ(row.HighLowMark, 1);
    TickerRecordToRow(row, r, 0);
    EXPECT_EQ(row.Time, 1800);
}

TEST_F(ReplyTables, BoardMergeEmptiesOnlyTheFirstSessionChange)
{
    // Two derivative codes (day session) whose updates move to the night session.
    qv::ReplyTables().BoardCount = 2;
    // Both entries get the same code, values and session change, so any difference afterwards
    // comes from their order in the merge.
    for (int i = 0; i < 2; ++i) {
        auto& r = qv::ReplyTables().BoardQuotes[static_cast<size_t>(i)];
        r.setI32(0, 20240110);
        r.setU16(6, 950);
        r.b[194] = 7;
        r.b[76] = 15;
        r.setI32(54, 1000);
        r.setI32(58, 2000);
        auto& u = qv::ReplyTables().BoardUpdates[static_cast<size_t>(i)];
        u.setU16(1, 950);
        u.b[47] = 22;
    }
    qv::ReplyTables().BoardBasicLoaded = true;
    // The merge gets the flag that lives in the same tables and clears it. Entry 0 loses its
    // fields at 54 and 58, entry 1 keeps its own, and the session byte 47 of the update ends up in
    // byte 76 of the quote.
    MergeBoardUpdates(qv::ReplyTables(), qv::ReplyTables().BoardBasicLoaded);
    EXPECT_EQ(qv::ReplyTables().BoardQuotes[0].i32(54), kEmptyField);
    EXPECT_EQ(qv::ReplyTables().BoardQuotes[0].i32(58), kEmptyField);
    EXPECT_EQ(qv::ReplyTables().BoardQuotes[1].i32(54), 1000);
    EXPECT_EQ(qv::ReplyTables().BoardQuotes[0].b[76], 22);
    EXPECT_FALSE(qv::ReplyTables().BoardBasicLoaded);
}

TEST_F(ReplyTables, TickerMergeStaysInsideTheQuotes)
{
    qv::ReplyTables().TickerCount = 30; // update table's capacity, three times the quotes'
    // Each update carries its own index in its value, so a quote shows which update it was filled
    // from.
    for (int i = 0; i < 30; ++i)
        qv::ReplyTables().TickerUpdates[static_cast<size_t>(i)].setI32(3, 100 + i);
    MergeTickerUpdates(qv::ReplyTables(), TRecvMode::TickerUpdate);
    // Index 9 is the last quote; updates 10 to 29 have no quote to go to and must not be written
    // past the end.
    EXPECT_EQ(qv::ReplyTables().TickerQuotes[9].i32(24), 109);
    // In this mode the update table itself is marked, up to its last entry.
    MergeTickerUpdates(qv::ReplyTables(), TRecvMode::TickerBasicBoardUpdate);
    EXPECT_EQ(qv::ReplyTables().TickerUpdates[29].b[14], 255);
}

TEST_F(ReplyTables, CodeNameOfDerivative)
{
    auto put = [](int i, const char* code, const char* name, uint8_t flags) {
        auto& e = qv::ReplyTables().CodeNameTable[static_cast<size_t>(i)];
        // The padding is counted in Shift-JIS bytes after the conversion: a name of two kanji
        // takes 4 bytes and gets 8 blanks. That is why the lookups below trim.
        e.setName(toSjis(QString::fromUtf8(name)).leftJustified(12, ' '));
        e.setFlags(flags);
        e.setCodeText(QByteArrayView(code, 4));
    };
    // Two entries share code 0950 and differ in flag 0x40 only, so the market has to choose
    // between them.
    put(0, "0950", "指数", 0);
    put(1, "0950", "先物", 0x40);
    put(2, "7203", "トヨタ", 0);
    qv::ReplyTables().CodeNameCount = 3;
    // The market goes in and out: 0 finds the unflagged entry and stays 0, and 8 finds the flagged
    // one.
    uint8_t market = 0;
    EXPECT_EQ(GetCodeName(qv::ReplyTables(), QStringLiteral("0950"), market).trimmed(), QStringLiteral("指数"));
    EXPECT_EQ(market, 0);
    market = 8;
    EXPECT_EQ(GetCodeName(qv::ReplyTables(), QStringLiteral("0950"), market).trimmed(), QStringLiteral("先物"));
    market = 0;
    // With no unflagged entry left, market 0 falls back to the first flagged one and is changed to
    // 7 for the caller.
    qv::ReplyTables().CodeNameTable[0].setFlags(0x40);
    EXPECT_EQ(GetCodeName(qv::ReplyTables(), QStringLiteral("0950"), market).trimmed(), QStringLiteral("指数"));
    EXPECT_EQ(market, 7);
    market = 1;
    EXPECT_EQ(GetCodeName(qv::ReplyTables(), QStringLiteral("7203"), market).trimmed(), QStringLiteral("トヨタ"));
    EXPECT_TRUE(GetCodeName(qv::ReplyTables(), QStringLiteral("9999"), market).isEmpty());
}

// The names view stays inside the table whatever count a reply left behind.
TEST_F(ReplyTables, CodeNamesViewHeldToTheTable)
{
    const struct {
        int32_t count;
        size_t size;
    } cases[] = {
        {0, 0}, {-1, 0}, {3, 3}, {kCodeNameCapacity, kCodeNameCapacity}, {kCodeNameCapacity + 1, kCodeNameCapacity}};
    // A negative count gives an empty view and one past the capacity is cut to it, so walking the
    // view can't leave the array.
    for (const auto& c : cases) {
        qv::ReplyTables().CodeNameCount = c.count;
        const auto& tables = qv::ReplyTables();
        EXPECT_EQ(tables.CodeNames().size(), c.size) << c.count;
        // The view points at the table itself even when it is empty; nothing is copied.
        EXPECT_EQ(tables.CodeNames().data(), tables.CodeNameTable.data());
        EXPECT_EQ(qv::ReplyTables().CodeNames().size(), c.size) << c.count;
    }
}

TEST_F(ReplyTables, HomepageFileWriteAndLookup)
{
    QTemporaryDir dir;
    SetHomepageFolder(dir.path());
    // Exactly 1024 bytes: the lines fill the first block, the second read returns nothing.
    QByteArray content = "7203,http://example.invalid/toyota\r\n";
    // Adds 31-byte lines to the 36-byte first one until 997 bytes are reached. The last line then
    // fills the remaining 27: 24 bytes of text, one z and the line end.
    while (content.size() < 1024 - 40)
        content += "1301,http://example.invalid/x\r\n";
    QByteArray last = "9984,http://e.invalid/sb";
    last += QByteArray(1024 - content.size() - last.size() - 2, 'z') + "\r\n";
    content += last;
    ASSERT_EQ(content.size(), 1024);
    QStringList lines;
    ASSERT_TRUE(WriteHomepageFile(content, [&](const QString& s) { lines << s; }));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[191]∥Path[")));
    // Found without an explicit open, so a successful write has to leave the new file open for
    // lookups.
    EXPECT_EQ(GetCompanyHomepage(QStringLiteral("7203")), QStringLiteral("http://example.invalid/toyota"));
    EXPECT_TRUE(GetCompanyHomepage(QStringLiteral("9984")).startsWith(QStringLiteral("http://e.invalid/sb")));
    EXPECT_TRUE(GetCompanyHomepage(QStringLiteral("0000")).isEmpty());
    EXPECT_EQ(RegInfo.HomepageStampChanged, 1);

    // A folder that cannot take the file keeps the old one.
    SetHomepageFolder(dir.path() + QStringLiteral("/missing/sub"));
    lines.clear();
    EXPECT_FALSE(WriteHomepageFile("x", [&](const QString& s) { lines << s; }));
    EXPECT_EQ(lines.value(0), QStringLiteral("【エラー】ファイルのオープンに失敗しました"));
    // Back in the first folder, the earlier file must still be complete after the failed write.
    SetHomepageFolder(dir.path());
    OpenHomepageFile();
    EXPECT_EQ(GetCompanyHomepage(QStringLiteral("7203")), QStringLiteral("http://example.invalid/toyota"));
    CloseHomepageFile();
    // A lookup does not open the file by itself: once closed, even a known code gives an empty
    // string.
    EXPECT_TRUE(GetCompanyHomepage(QStringLiteral("7203")).isEmpty());
    // The folder is global and SetUp does not restore it, while the temporary directory goes away
    // with this test.
    SetHomepageFolder(QString());
}

// The trace sink while it lives.
struct TraceLines : test::TraceLines {
    // The sink is a bare pointer to this object, so the destructor must take it back before the
    // object is gone.
    TraceLines() { SetTraceSink(this); }
    ~TraceLines() override { SetTraceSink(nullptr); }
};

// A download is at most 640,000 bytes, so a larger file is damaged: it is left closed and as it
// is. Within that size, lines of any length (or none ended at all) still look up correctly.
TEST_F(ReplyTables, HomepageLookupIsBoundByTheFileFormat)
{
    QTemporaryDir dir;
    SetHomepageFolder(dir.path());
    const QString path = dir.path() + QStringLiteral("/HOMEPAGE.DAT");
    // 417 characters, longer than the 252 a lookup returns.
    const QByteArray longUrl = "http://e.invalid/" + QByteArray(400, 'u');
    // An empty url7203 means that no address is found; nullptr stands for the long address cut to
    // 252 characters. In the last case the entry starts at byte 5002, so its address crosses the
    // 1024-byte block boundary at 5120.
    struct C {
        const char* name;
        QByteArray bytes;
        bool open;
        const char* url7203;
    } cases[] = {
        {"larger than a download", "7203,http://e.invalid/t\r\n" + QByteArray(kHomepageMaxSize, 'x'), false, ""},
        {"no line end at all", QByteArray(kHomepageMaxSize, 'x'), true, ""},
        {"a long line first", QByteArray(600000, 'x') + "\r\n7203,http://e.invalid/t\r\n", true, "http://e.invalid/t"},
        {"a long line split by a block", QByteArray(5000, 'y') + "\r\n7203," + longUrl + "\r\n", true, nullptr},
    };
    for (const C& c : cases) {
        // Ends the previous case's open file before the same path is rewritten.
        CloseHomepageFile();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        // Set up after the file is written and dropped at the end of each pass, so it holds the
        // lines of this case alone.
        TraceLines trace;
        EXPECT_EQ(OpenHomepageFile(), c.open) << c.name;
        EXPECT_EQ(HomepageFileOpen(), c.open) << c.name;
        const QString got = GetCompanyHomepage(QStringLiteral("7203"));
        if (c.url7203)
            EXPECT_EQ(got, QLatin1String(c.url7203)) << c.name;
        else
            EXPECT_EQ(got, QString::fromLatin1(longUrl.left(252))) << c.name;
        EXPECT_EQ(QFileInfo(path).size(), c.bytes.size()) << c.name;
        // A refused file is reported exactly once; the lookup on the closed file adds no second
        // line.
        EXPECT_EQ(trace.lines.size(), c.open ? 0 : 1) << c.name;
        if (!c.open) {
            EXPECT_TRUE(trace.lines.value(0).contains(QLatin1String("HOMEPAGE.DAT")))
                << trace.lines.value(0).toStdString();
        }
    }
    CloseHomepageFile();
    SetHomepageFolder(QString());
}

TEST_F(ReplyTables, HomepageCheck)
{
    // stored is what StoreReplyTables returns, pending whether a download is due. A size of 0 or
    // above the limit is refused with two lines, whereas a stamp that isn't newer is accepted
    // without a download. The date is compared before the time: 20240109 at 90000 is older than
    // 20240110 at 80000.
    struct Case {
        int64_t size;
        int32_t date, time;
        bool stored, pending;
        const char* firstLine;
    } cases[] = {
        {0, 20240110, 80000, false, false, "【Size 0byte】Homepage.infファイル内の記述サイズが0byteです"},
        {640001, 20240110, 80000, false, false, "【SizeOver】Homepage.infファイル内の記述サイズが640Kを越えました"},
        {1000, 20240109, 90000, true, false, nullptr}, // older than the stored stamp
        {1000, 20240110, 80000, true, false, nullptr}, // the same
        {1000, 20240110, 80001, true, true, nullptr},
    };
    for (const auto& c : cases) {
        // Set again for each case, because an accepted newer stamp replaces the stored one.
        RegInfo.HomepageUpDate = 20240110;
        RegInfo.HomepageUpTime = 80000;
        qv::ReplyTables().HomepageUpdatePending = false;
        TParsedReply r;
        r.ReceiveMode = TRecvMode::HomepageCheck;
        r.HomepageSize = c.size;
        r.HomepageDate = c.date;
        r.HomepageTime = c.time;
        QStringList lines;
        EXPECT_EQ(StoreReplyTables(qv::ReplyTables(), r, [&](const QString& s) { lines << s; }), c.stored) << c.size;
        EXPECT_EQ(qv::ReplyTables().HomepageUpdatePending, c.pending) << c.time;
        if (c.firstLine) {
            EXPECT_EQ(lines.value(0), QString::fromUtf8(c.firstLine));
            EXPECT_EQ(lines.value(1), QStringLiteral("HOMEPAGE.DATはダウンロードしません"));
        }
    }
    // Left by the last case, whose time was newer by one.
    EXPECT_EQ(RegInfo.HomepageUpTime, 80001);
}

TEST_F(ReplyTables, RepeatedTickerEntry)
{
    // Entries are numbered from 1: entry 3 repeats entry 1 with the same code and kind, entry 1
    // has nothing before it, and 11 lies past the end of the list and gives false.
    qv::ReplyTables().TickerCodes = {{"0950", 7}, {"7203", 1}, {"0950", 7}, {"7203", 1}};
    EXPECT_FALSE(IsRepeatedTickerEntry(qv::ReplyTables(), 1));
    EXPECT_TRUE(IsRepeatedTickerEntry(qv::ReplyTables(), 3));
    EXPECT_FALSE(IsRepeatedTickerEntry(qv::ReplyTables(), 4)); // a stock has no session kind
    EXPECT_FALSE(IsRepeatedTickerEntry(qv::ReplyTables(), 11));
}

} // namespace
} // namespace qv
