// The viewer's files byte by byte (business state, calendar, condition index, server result
// file, code lists, history), its settings and colour sets, and the files the test server
// generates read back through the download client.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstring>

#include "core/system/SysHelpers.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/FullDisk.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"
#include "platform/tests/core/TestApp.h"
#include "testserver/harness/TestServer.h"
#include "viewer/engine/DownloadDataFile.h"
#include "viewer/engine/XKVDef.h"
#include "viewer/engine/XKVFio.h"

using namespace qv;
using namespace qv::viewer;

namespace {

// The static lambda runs once per process, on the first call. The folder is never deleted, so its
// path stays valid for whichever test comes last.
QTemporaryDir* settingsDir()
{
    static QTemporaryDir* d = [] {
        auto* t = new QTemporaryDir;
        // This has to come before test::app(), so that settings opened from then on land in the
        // temporary folder and not in the user's own store.
        qputenv("QV_SETTINGS_DIR", t->path().toLocal8Bit());
        test::app();
        return t;
    }();
    return d;
}

// gtest builds a new fixture for each test, so dir and messages start empty every time. The
// settings folder is shared by the whole process, and values saved by one test are still there for
// the next.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsDir();
        message = [this](const QString& t, const QString& l1, const QString& l2, const QString&, int icon) {
            messages << QStringLiteral("%1|%2|%3|%4").arg(t, l1, l2).arg(icon);
        };
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // A failed ASSERT leaves this helper but not the calling test. The file is closed when f goes
    // out of scope, so the bytes are on disk before the reader under test opens it.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing file and an empty one both come back as an empty array.
    QByteArray read(const QString& name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QStringList messages;
    TMessageFn message;
};

// Kind is left unset, because the reader is expected to derive it. Exactly four bytes of text are
// copied, without a terminator, so text must point at four or more; "13\0\0" is a valid short
// code.
scr::THitRecord hit(int code, const char* text, int market, int section, int loan, int limit = 0)
{
    scr::THitRecord h;
    h.Code = uint16_t(code);
    h.Market = uint8_t(market);
    h.MarketSlot = 1;
    h.Section = uint8_t(section);
    h.Loan = uint8_t(loan);
    h.LimitMark = uint8_t(limit);
    h.setName(QStringLiteral("銘柄%1").arg(code));
    std::memcpy(h.CodeText.data(), text, 4);
    return h;
}

// count goes into the header as given and is not checked against hits.size(), which lets a test
// build a header that promises more records than follow.
QByteArray resultFile(int32_t date, int count, const std::vector<scr::THitRecord>& hits, int format = 9)
{
    TServerResultHeader h;
    h.Date = date;
    h.Format = uint8_t(format);
    h.Count = uint16_t(count);
    h.IndicatorIds.fill(255);
    h.IndicatorIds[0] = 1;
    h.IndicatorIds[1] = 5;
    h.CriterionIds.fill(255);
    h.CriterionIds[0] = 1;
    h.CriterionIds[1] = 2;
    // The order runs 25, 24, ... 1, so a reader that kept an ascending layout instead of the
    // file's would be caught by ColumnOrder[0].
    for (int c = 0; c < 25; ++c)
        h.ColumnOrder[size_t(c)] = uint8_t(25 - c);
    // serialise() writes into raw memory, so the buffer must have the full header size beforehand.
    // Records are then appended behind it.
    QByteArray b(kServerHeaderSize, '\0');
    h.serialise(b.data());
    for (const auto& x : hits)
        b += SerialiseServerRecord(x);
    return b;
}

} // namespace

TEST_F(Files, BusinessStateAndCalendar)
{
    struct Case {
        QByteArray bytes;
        int state;
    };
    // The layout is a date in bytes 0-3, a second integer in bytes 4-7 and the state in byte 8.
    // Cut to eight bytes, the file loses its state and reads as 255, but its date is still usable.
    QByteArray nine;
    le::append<int32_t>(nine, 20261214);
    le::append<int32_t>(nine, 93000);
    nine.append(char(1));
    const Case cases[] = {{nine, 1}, {nine.left(8), 255}, {QByteArray(), 255}};
    for (const Case& k : cases) {
        write(QStringLiteral("CPSTATE.DAT"), k.bytes);
        // Starting at -1 shows that the date is written in every case: the 9-byte and 8-byte files
        // give 20261214, the empty one gives 0.
        int32_t date = -1;
        EXPECT_EQ(ReadBusinessState(dir.path(), &date), k.state) << k.bytes.size();
        EXPECT_EQ(date, k.bytes.size() >= 4 ? 20261214 : 0);
    }
    QFile::remove(path(QStringLiteral("CPSTATE.DAT")));
    EXPECT_EQ(ReadBusinessState(dir.path()), 255);

    // The leftover element proves that a successful read replaces the vector's contents instead of
    // appending to them.
    std::vector<int32_t> cal{1};
    EXPECT_FALSE(ReadCalendar(dir.path(), cal));
    write(QStringLiteral("XKVCalendar.dat"), "abc");
    ASSERT_TRUE(ReadCalendar(dir.path(), cal));
    EXPECT_TRUE(cal.empty()) << "three bytes hold no date";
    QByteArray days;
    for (int32_t d : {20261214, 20261211, 20261210})
        le::append<int32_t>(days, d);
    // Thirteen bytes hold three whole dates; the odd byte at the end is ignored and does not fail
    // the read.
    write(QStringLiteral("XKVCalendar.dat"), days + "x");
    ASSERT_TRUE(ReadCalendar(dir.path(), cal));
    EXPECT_EQ(cal, (std::vector<int32_t>{20261214, 20261211, 20261210}));

    // The cached downloads go; other files stay.
    for (const char* n : {"XKB000012300.RSL", "XKVIndex11.dat", "HISTLIST0.DAT", "XKVIndex1.dat"})
        write(QString::fromLatin1(n), "x");
    // The file was removed above, so it is written again to give the purge something to delete.
    // XKVCalendar.dat is still there from the calendar steps and must go too.
    write(QStringLiteral("CPSTATE.DAT"), nine);
    // XKVIndex11.dat goes while XKVIndex1.dat stays, so the purge must not widen its match to any
    // name that begins with XKVIndex.
    PurgeCachedFiles(dir.path());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("HISTLIST0.DAT"), QStringLiteral("XKVIndex1.dat")}));
}

TEST_F(Files, ConditionIndex)
{
    TConditionIndex idx;
    idx.Title = toSjis(QStringLiteral("値動きで検索"));
    for (int g = 0; g < 2; ++g) {
        TConditionGroup group;
        group.Name = toSjis(QStringLiteral("分類%1").arg(g + 1));
        for (int c = 0; c < 3; ++c) {
            TConditionEntry e;
            // Numbers run 1-3 in the first group and 101-103 in the second, so the last condition
            // of the second group is 100 * 1 + 2 + 1 = 103.
            e.Number = uint16_t(100 * g + c + 1);
            e.BarKind = uint8_t(c + 1);
            // The blanks around the name are there to be trimmed on the way through the file.
            e.Name = toSjis(QStringLiteral("  条件%1  ").arg(c));
            e.Picture = uint8_t(c);
            e.Explanation = toSjis(QStringLiteral("解説"));
            e.Tail = QByteArray("\x01\x02\x03\x04\x05\x06", 6);
            group.Conditions.push_back(e);
        }
        idx.Groups.push_back(group);
    }
    const QByteArray bytes = SerialiseConditionIndex(idx);
    // A 33-byte name and a 4-byte count make 37 bytes: once for the index itself and once for each
    // of the two groups, whose three records follow.
    ASSERT_EQ(bytes.size(), 37 + 2 * (37 + 3 * kConditionRecordSize));
    write(IndexFileName(11), bytes);
    TConditionIndex read;
    ASSERT_TRUE(LoadConditionIndex(dir.path(), 11, read, message));
    ASSERT_EQ(read.Groups.size(), 2u);
    EXPECT_EQ(read.Groups[1].Conditions[2].Number, 103);
    EXPECT_EQ(read.Groups[1].Conditions[2].name(), QStringLiteral("条件2"));
    // Name is the raw fixed-width field: five Shift-JIS bytes of text and 28 zeros. name() returns
    // the text without that padding.
    EXPECT_EQ(read.Groups[1].Conditions[2].Name.size(), 33) << "trimmed and zero filled";
    EXPECT_EQ(read.Groups[1].Conditions[2].Tail, QByteArray("\x01\x02\x03\x04\x05\x06", 6));
    EXPECT_EQ(read.GroupNames.size(), 2);
    EXPECT_TRUE(messages.isEmpty());

    // Damaged: cut inside a record, a count beyond the file, a missing file. The index stays.
    const QByteArray tooMany = [&] {
        QByteArray b = bytes;
        // Offset 70 is past the title (33), the group count (4) and the first group's name (33),
        // so this overwrites that group's condition count. The file's length is unchanged, and the
        // loader has to compare the count with the bytes that remain.
        le::put<int32_t>(b.data(), 33 + 4 + 33, 1000000);
        return b;
    }();
    // read still holds the good index from above. Each failed load must report once and leave
    // those two groups in place, so a caller can go on using the old index.
    for (const QByteArray& damaged : {bytes.left(bytes.size() - 10), tooMany, QByteArray("short")}) {
        write(IndexFileName(12), damaged);
        messages.clear();
        EXPECT_FALSE(LoadConditionIndex(dir.path(), 12, read, message));
        EXPECT_EQ(messages, QStringList{QStringLiteral("警告|ファイル読み込みに失敗しました|処理を中止します|2")});
        EXPECT_EQ(read.Groups.size(), 2u);
    }
    EXPECT_FALSE(LoadConditionIndex(dir.path(), 13, read, message));

    // At most 29 groups are kept.
    TConditionIndex big;
    // Too many groups is not treated as damage: the load succeeds and the surplus is dropped.
    big.Groups.resize(31);
    write(IndexFileName(14), SerialiseConditionIndex(big));
    ASSERT_TRUE(LoadConditionIndex(dir.path(), 14, read, message));
    EXPECT_EQ(read.Groups.size(), size_t(kMaxGroups));
}

TEST_F(Files, ResultFileWithTheMarketFilter)
{
    // Market and section vary so that the filters can be told apart. The last hit has the number
    // 1306 but the text "130A", which shows whether a reader takes the code from the text or
    // rebuilds it from the number.
    const std::vector<scr::THitRecord> hits = {hit(1301, "1301", 1, 11, 1, 13), hit(1302, "1302", 1, 12, 0),
                                               hit(1303, "1303", 1, 17, 0),     hit(1304, "1304", 2, 11, 0),
                                               hit(1305, "1305", 5, 0, 0),      hit(1306, "130A", 9, 14, 0)};
    write(ServerResultFileName(56, 0), resultFile(20261214, 6, hits));
    // The name has ten digits, eight for the condition number and two for the type: 56 and 0 give
    // 00000056 and 00.
    EXPECT_EQ(ServerResultFileName(56, 0), QStringLiteral("XKB0000005600.RSL"));
    EXPECT_EQ(ServerResultFileName(1234, 12), QStringLiteral("XKB0000123412.RSL"));
    struct Case {
        int filter;
        std::vector<int> codes;
    };
    // Filter 3 takes 1301 but not 1304, which has the same section 11 in market 2, so market and
    // section both count. Filter 6 leaves out just 1302 and 1303, and 9 gives the same six hits as
    // 2.
    const Case cases[] = {
        {1, {1301, 1302, 1303, 1304}}, {2, {1301, 1302, 1303, 1304, 1305, 1306}}, {3, {1301}}, {4, {1302}}, {5, {1303}},
        {6, {1301, 1304, 1305, 1306}}, {9, {1301, 1302, 1303, 1304, 1305, 1306}}};
    for (const Case& k : cases) {
        TViewerResult r;
        ASSERT_TRUE(ReadResultFile(dir.path(), 56, 0, true, k.filter, 20261214, r, message));
        std::vector<int> codes;
        for (const auto& h : r.Hits)
            codes.push_back(h.Code);
        EXPECT_EQ(codes, k.codes) << k.filter;
        EXPECT_EQ(r.Header.RowCount(), 2);
        EXPECT_EQ(r.Header.ColumnOrder[0], 25) << "the layout is taken";
    }
    TViewerResult r;
    ASSERT_TRUE(ReadResultFile(dir.path(), 56, 0, false, 2, 20261214, r, message));
    EXPECT_EQ(QByteArray(r.Hits[5].CodeText.data(), 4), QByteArray("130A"));
    EXPECT_EQ(r.Hits[0].LimitMark, 13) << "the business day keeps the limit mark";
    // The kind is not stored by hit(); the reader works it out from market 1 and section 11.
    EXPECT_EQ(r.Hits[0].Kind, scr::DisplayKind(1, 11));
    ASSERT_TRUE(ReadResultFile(dir.path(), 56, 0, false, 2, 20261211, r, message));
    EXPECT_EQ(r.Hits[0].LimitMark, 0) << "an older search date drops it";
    EXPECT_TRUE(messages.isEmpty());

    // A header count beyond the records present: the records present and the body message.
    write(ServerResultFileName(57, 0), resultFile(20261214, 10, hits).left(kServerHeaderSize + 3 * 224 + 100));
    // The file holds three whole 224-byte records and 100 bytes of a fourth, while its header
    // promises ten. The read still counts as a success, so callers learn of the loss through the
    // message alone.
    ASSERT_TRUE(ReadResultFile(dir.path(), 57, 0, true, 2, 20261214, r, message));
    EXPECT_EQ(r.Hits.size(), 3u);
    EXPECT_EQ(messages, QStringList{QStringLiteral("ＩＯエラー|XKB0000005700.RSLの読み込みに失敗しました(Body)||3")});
    messages.clear();
    // A hundred bytes do not fill the header, so this is a failure and not a partial read. The
    // three hits left in r by the previous read must be cleared.
    write(ServerResultFileName(58, 0), QByteArray(100, '\0'));
    EXPECT_FALSE(ReadResultFile(dir.path(), 58, 0, true, 2, 20261214, r, message));
    EXPECT_EQ(messages, QStringList{QStringLiteral("ＩＯエラー|XKB0000005800.RSLの読み込みに失敗しました(Header)||3")});
    EXPECT_TRUE(r.Hits.empty());
    messages.clear();
    EXPECT_FALSE(ReadResultFile(dir.path(), 59, 0, true, 2, 20261214, r, message));
    EXPECT_EQ(messages.size(), 1);

    // Header only, with its defaults when the file is missing; NaN time reads as 0.
    const TServerResultHeader none = ReadServerResultHeader(dir.path(), 59, 0);
    // These defaults are how a caller recognises a missing file, since this function takes no
    // message callback.
    EXPECT_EQ(none.Date, kNoDate);
    EXPECT_EQ(none.Byte4, -1);
    EXPECT_EQ(none.Format, 255);
    QByteArray nan = resultFile(20261214, 0, {});
    // BarDateTime is the double at offset 124. NaN compares unequal to everything, itself
    // included, so it is turned into 0 on reading.
    le::put<double>(nan.data(), 124, std::nan(""));
    write(ServerResultFileName(60, 0), nan);
    EXPECT_EQ(ReadServerResultHeader(dir.path(), 60, 0).BarDateTime, 0.0);
}

TEST_F(Files, CodeListsForTheMainProgram)
{
    TViewerResult r;
    r.Header.Date = 20261214;
    r.Title = QStringLiteral("上昇");
    r.Hits = {hit(1301, "1301", 1, 11, 0), hit(1302, "1302", 5, 0, 0), hit(1303, "130A", 9, 14, 0)};
    // The number is taken modulo 1000 to fit the three digits of the file name: 1234 becomes 234.
    EXPECT_EQ(CodeListNumber(1234), 234);
    EXPECT_EQ(CodeListNumber(7), 7);
    ASSERT_TRUE(WriteResultCodeList(dir.path(), 1234, r, {}, 7, message));
    // After the title line come five bytes per stock, the code text and one market digit: 13011,
    // 13025, 130A4. The digit is not always the market number, as market 9 is written as 4.
    EXPECT_EQ(read(QStringLiteral("QVRES234.COD")), toSjis(QStringLiteral("20261214上昇\r\n")) + "1301113025130A4");
    // One marked row: all hits; two: only those.
    ASSERT_TRUE(WriteResultCodeList(dir.path(), 7, r, {1}, 7, message));
    EXPECT_TRUE(read(QStringLiteral("QVRES007.COD")).endsWith("1301113025130A4"));
    // The marked rows are written in the order given, here 130A before 1301. The leading line
    // break in the expected ending proves that no other stock precedes them.
    ASSERT_TRUE(WriteResultCodeList(dir.path(), 7, r, {2, 0}, 7, message));
    EXPECT_TRUE(read(QStringLiteral("QVRES007.COD")).endsWith("\n130A413011"));
    EXPECT_FALSE(WriteResultCodeList(dir.path(), 8, r, {}, 5, message)) << "five grid rows or fewer";
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("QVRES008.COD"))));

    std::vector<scr::THitRecord> many(40, hit(1301, "13\0\0", 1, 11, 0));
    // The pointers refer into many, which must not grow or shrink while they are in use.
    std::vector<const scr::THitRecord*> ptrs;
    for (const auto& h : many)
        ptrs.push_back(&h);
    ASSERT_TRUE(WriteBoardCodeFile(dir.path(), ptrs, message));
    const QList<QByteArray> lines = read(QStringLiteral("SCQVCODE.DAT")).split('\n');
    // Forty hits give 30 lines, the file's limit; the 31st piece is the empty rest after the last
    // line break.
    EXPECT_EQ(lines.size(), 31);
    // The two-character code is filled with zeros on the left to 0013, followed by the market
    // digit 1.
    EXPECT_EQ(lines[0], QByteArray("00131\r"));
}

TEST_F(Files, WrapTextNeverSplitsACharacter)
{
    const QString wide(70, QChar(0x3042)); // 140 bytes
    const QStringList pieces = WrapText(wide, 64).split(QStringLiteral("\r\n"));
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(sjisLength(pieces[0]), 64);
    EXPECT_EQ(sjisLength(pieces[1]), 64);
    EXPECT_EQ(sjisLength(pieces[2]), 12);
    // A character straddling byte 64 moves to the next line.
    const QStringList odd = WrapText(QStringLiteral("a") + wide, 64).split(QStringLiteral("\r\n"));
    // One byte and 31 double-byte characters make 63. The next character would take bytes 64 and
    // 65, so the line ends one byte short.
    EXPECT_EQ(sjisLength(odd[0]), 63);
    // Joining the pieces gives the input back, so wrapping adds breaks but loses no text.
    EXPECT_EQ(odd.join(QString()), QStringLiteral("a") + wide);
    EXPECT_EQ(WrapText(QString(), 64), QString());
}

TEST(ViewerLimitMarks, DigitsByMarkFormatIndicatorAndCloseAtLimit)
{
    struct Case {
        int indicator, mark, closeAtLimit;
        bool format;
        int units, tens;
    };
    // In the mark format, digits 1 and 3 come out as 1 and digit 2 as 2, so 13 gives 1 and 1. For
    // indicator 1 the same mark 33 gives 1, 2 or 0 in both places, following closeAtLimit. Read by
    // characters, a single digit counts as the tens, so mark 1 gives tens 1 and units 0.
    const Case cases[] = {
        {3, 13, 0, true, 1, 1},  // units then tens, both upper
        {3, 3, 0, true, 1, 0},   // "03": the units digit only
        {4, 22, 0, true, 2, 2},  // lower limit
        {1, 33, 1, true, 1, 1},  // the close price follows the close-at-limit mark
        {1, 33, 2, true, 2, 2},  //
        {1, 33, 0, true, 0, 0},  //
        {2, 11, 1, true, 0, 0},  // the open price never
        {5, 11, 0, true, 0, 0},  // other indicators never
        {3, 0, 0, true, 0, 0},   // no mark
        {3, 12, 0, false, 0, 1}, // by characters: "2" needs indicator 1 or 4
        {1, 21, 0, false, 1, 2}, //
        {4, 2, 0, false, 0, 2},  // one character is the first one
        {3, 1, 0, false, 0, 1},  // ... where the mark format reads "01"
    };
    for (const Case& c : cases) {
        const TLimitDigits d = LimitMarkDigits(c.indicator, c.mark, c.closeAtLimit, c.format);
        EXPECT_EQ(d.Units, c.units) << c.indicator << "/" << c.mark << "/" << c.format;
        EXPECT_EQ(d.Tens, c.tens) << c.indicator << "/" << c.mark << "/" << c.format;
    }
}

TEST_F(Files, TheExplanationSplitKeepsCharactersWhole)
{
    // 34 double-byte characters and one more straddling bytes 69-70: it opens the body.
    const QString text = QString(34, QChar(0x3042)) + QStringLiteral("いう") + QString(300, u'x');
    // The title may take 69 bytes. Thirty-four characters fill 68, and the next would end at byte
    // 70, so the title stops at 68. The remaining 304 bytes fit the body, and nothing is lost.
    const TExplanationParts p = SplitExplanation(text);
    EXPECT_EQ(sjisLength(p.Title), 68);
    EXPECT_TRUE(p.Body.startsWith(QStringLiteral("いう")));
    EXPECT_EQ(p.Title + p.Body, text);
    // Plain text: 69 and 429 bytes.
    const QString plain(600, u'a');
    // Of 600 bytes the title takes 69 and the body 429; the last 102 are dropped.
    EXPECT_EQ(SplitExplanation(plain).Title.size(), 69);
    EXPECT_EQ(SplitExplanation(plain).Body.size(), 429);
}

TEST_F(Files, SettingsAndColourSets)
{
    const RegKey key = RegKey::openCurrentUser(QString::fromLatin1(kViewerKey));
    // Two stored values that need translating on load: -1 becomes kNoAction, and a market mark of
    // 0 becomes 1. Grid 2 has no value written here and shows the default action.
    RegWriteInteger(key, QStringLiteral("GridWCAction1"), -1);
    RegWriteInteger(key, QStringLiteral("LastVlistMark"), 0);
    TRegInfo r;
    LoadViewerSettings(r);
    EXPECT_EQ(r.Grid[1].WCAction, kNoAction);
    EXPECT_EQ(r.Grid[2].WCAction, 2);
    EXPECT_EQ(r.Grid[0].FontSizeNo, 3);
    EXPECT_EQ(r.LastVlistMark, 1);
    r.LastVlistMark = 5;
    r.Grid[3].Thickness = 1;
    r.Grid[0].CsvInitialDir = QStringLiteral("/tmp/csv");
    SaveViewerSettings(r);
    // A fresh structure, so the values compared below can only have come from the store.
    TRegInfo back;
    LoadViewerSettings(back);
    EXPECT_EQ(back.LastVlistMark, 5);
    EXPECT_EQ(back.Grid[3].Thickness, 1);
    EXPECT_EQ(back.Grid[0].CsvInitialDir, QStringLiteral("/tmp/csv"));

    std::array<TColorRec, 4> sets;
    LoadColorScheme(sets);
    EXPECT_EQ(sets[1].c[clBGround1], 0x060226u);
    EXPECT_EQ(sets[2].c[clBGround1], 0xA4EBF2u);
    EXPECT_EQ(sets[0].c[28], 0u) << "clRankColor has no default";
    sets[0].c[clMemoBack] = 0x123456;
    SaveColorScheme(sets);
    std::array<TColorRec, 4> again;
    LoadColorScheme(again);
    EXPECT_EQ(again[0].c[clMemoBack], 0x123456u);
    // This resets the structure in memory, replacing the colour that was just loaded from the
    // store.
    DefaultColorScheme(0, again[0]);
    EXPECT_EQ(again[0].c[clMemoBack], 0xC0C0C0u);
    // The stored colour has its red and blue bytes the other way round from RGB: 06 02 26 becomes
    // 26 02 06.
    EXPECT_EQ(ToRgb(0x060226), 0x260206u);
}

TEST_F(Files, ViewHistory)
{
    std::array<THistoryList, 2> lists;
    auto entry = [](int group, int number, int kind = 1) {
        THistoryEntry e;
        e.Group = uint8_t(group);
        e.Tab = 2;
        e.Category = 3;
        e.Index = 4;
        e.Number = number;
        // The name is filled with zeros to the 33 bytes of its field in the file.
        e.Name = toSjis(QStringLiteral("条件%1").arg(number)).leftJustified(33, '\0');
        e.BarKind = uint8_t(kind);
        return e;
    };
    // New entries go to the front, so after 1, 2, 3 the list reads 3, 2, 1.
    for (int n = 1; n <= 3; ++n)
        lists[0].Add(entry(1, n));
    lists[0].Add(entry(1, 1)); // already listed: stays where it is
    EXPECT_EQ(lists[0].Count, 3);
    EXPECT_EQ(lists[0].Entries[0].Number, 3);
    EXPECT_EQ(lists[0].Entries[2].Number, 1);
    // Eleven different entries have now been added to a list of ten. It runs from 11 down to 2,
    // and entry 1 has fallen off the end.
    for (int n = 4; n <= 11; ++n)
        lists[0].Add(entry(1, n));
    EXPECT_EQ(lists[0].Count, 10);
    EXPECT_EQ(lists[0].Entries[9].Number, 2) << "the eleventh drops the oldest";
    lists[1].Add(entry(2, 56, 4));
    lists[1].Add(entry(1, 57)); // another group's entry is kept but not listed
    // A line is made of the four-digit number, the bar kind's text (4 is 分足) and the name. The
    // newer entry 57 belongs to group 1 and is skipped when group 2 is asked for.
    EXPECT_EQ(lists[1].Lines(2), QStringList{QStringLiteral("0056  分足 条件56 ")});
    ASSERT_TRUE(SaveViewHistory(dir.path(), lists));
    EXPECT_EQ(read(QStringLiteral("HISTLIST0.DAT")).size(), kHistoryRecordSize);
    std::array<THistoryList, 2> back;
    ASSERT_TRUE(LoadViewHistory(dir.path(), back));
    // Comparing the serialised bytes covers every stored field of the list at once.
    EXPECT_EQ(back[0].serialise(), lists[0].serialise());
    EXPECT_EQ(back[1].Entries[0].Group, 1);
    // A fresh list: group and bar kind 255.
    EXPECT_EQ(THistoryList().serialise().at(1 + 50), char(255));
    // A short file is a failed read and leaves the list empty.
    write(QStringLiteral("HISTLIST1.DAT"), "x");
    std::array<THistoryList, 2> shortRead;
    // One unreadable file makes the whole call report failure, although HISTLIST0.DAT is still
    // good.
    EXPECT_FALSE(LoadViewHistory(dir.path(), shortRead));
    EXPECT_EQ(shortRead[1].Count, 0);
}

TEST(ViewerServerFiles, DownloadedAndRead)
{
    settingsDir();
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    // The clock is fixed before anything is downloaded, because the dates, the state and the
    // result times expected below depend on it.
    ASSERT_EQ(server.control(QStringLiteral("clock 2024-01-10 13:00")), QStringLiteral("OK"));
    QTemporaryDir dir;
    TDownloadConnection c;
    c.BalancerPort = server.balancerPort();
    c.DataPort = server.dataPort();
    c.UserId = server.demoLoginText();
    c.ReceptNo = QStringLiteral("123456");
    c.DataFolder = dir.path();
    c.Wait = [](int) {};
    // The readers below work on local files, so the downloads must come first and go into the same
    // folder.
    for (const char* n : {"CPSTATE.DAT", "XKVCalendar.dat", "XKVIndex11.dat", "XKVIndex28.dat"})
        ASSERT_EQ(DownloadDataFile(c, QString::fromLatin1(n)), 0) << n;
    int32_t date = 0;
    EXPECT_EQ(ReadBusinessState(dir.path(), &date), 1) << "after the morning session";
    EXPECT_EQ(date, 20240110);
    std::vector<int32_t> cal;
    ASSERT_TRUE(ReadCalendar(dir.path(), cal));
    // An ASSERT, since the next lines index the first two dates. The calendar runs from the newest
    // day backwards.
    ASSERT_GE(cal.size(), 2u);
    EXPECT_EQ(cal[0], 20240110);
    EXPECT_EQ(cal[1], 20240109);
    TConditionIndex idx;
    ASSERT_TRUE(LoadConditionIndex(dir.path(), 11, idx, {}));
    ASSERT_EQ(idx.Groups.size(), 3u);
    const TConditionEntry& first = idx.Groups[0].Conditions[0];
    EXPECT_EQ(first.Number, 1111);
    EXPECT_FALSE(first.explanation().isEmpty());
    EXPECT_GT(first.Picture, 0);
    ASSERT_TRUE(LoadConditionIndex(dir.path(), 28, idx, {}));
    // The number's digits are the index (28), the group counted from 1 (3) and the condition
    // counted from 1 (4), which gives 2834.
    EXPECT_EQ(idx.Groups[2].Conditions[3].Number, 2834);

    ASSERT_EQ(DownloadDataFile(c, ServerResultFileName(1111, 0)), 0);
    TViewerResult r;
    ASSERT_TRUE(ReadResultFile(dir.path(), 1111, 0, true, 2, date, r, {}));
    ASSERT_FALSE(r.Hits.empty());
    EXPECT_EQ(r.Header.Date, 20240110) << "the daily screening of the day so far";
    EXPECT_EQ(fromTDateTime(r.Header.BarDateTime), QDateTime(QDate(2024, 1, 10), QTime(13, 0)));
    EXPECT_EQ(r.Header.RowCount(), 3);
    EXPECT_NE(r.Hits[0].CodeText[0], '\xff');
    // Group 2: morning today (state 1), closing still yesterday's.
    ASSERT_EQ(DownloadDataFile(c, ServerResultFileName(2111, 11)), 0);
    // Type 11 is the morning result and type 12 the closing one. At 13:00 the server has today's
    // morning but no closing yet, so the two files carry different dates.
    ASSERT_EQ(DownloadDataFile(c, ServerResultFileName(2111, 12)), 0);
    EXPECT_EQ(ReadServerResultHeader(dir.path(), 2111, 11).Date, 20240110);
    EXPECT_EQ(ReadServerResultHeader(dir.path(), 2111, 12).Date, 20240109);
    EXPECT_EQ(fromTDateTime(ReadServerResultHeader(dir.path(), 2111, 12).BarDateTime).time(), QTime(15, 15));
    // A group-1 number with a group-2 type does not exist.
    EXPECT_EQ(DownloadDataFile(c, ServerResultFileName(1111, 12)), 13);
}

// A disk with no room for the store at close: the save says it failed and the old store stays.
TEST_F(Files, AFullDiskFailsTheSettingsSaveAndKeepsTheOldStore)
{
    testsupport::FullFolder full;
    // The variable belongs to the whole process. Without the guard, later tests would look for
    // their settings in the full folder; it also runs when an ASSERT leaves the test early.
    const QByteArray settings = qgetenv("QV_SETTINGS_DIR");
    const auto restore = qScopeGuard([&] { qputenv("QV_SETTINGS_DIR", settings); });
    qputenv("QV_SETTINGS_DIR", QFile::encodeName(full.path()));
    const QString path = full.filePath(QStringLiteral("registry.reg"));
    TRegInfo r;
    LoadViewerSettings(r);
    // This first save must succeed, as it creates the old store that the failed save has to leave
    // untouched.
    ASSERT_TRUE(SaveViewerSettings(r));
    r.LastVlistMark = 5;
    // The long path makes the second store larger than the first, so it needs room that the disk
    // no longer has.
    r.Grid[0].CsvInitialDir = QString(5000, u'x');
    // The lambda turns the outcome into text, "saved" or the registry's last error, so one
    // comparison shows both that the save failed and which file it named.
    const auto saved = full.runKeeping(
        path, [&] { return SaveViewerSettings(r) ? QStringLiteral("saved") : Registry::currentUser().lastError(); });
    ASSERT_TRUE(saved.said.has_value());
    EXPECT_TRUE(saved.said->startsWith(QStringLiteral("cannot write ") + path)) << saved.said->toStdString();
    EXPECT_TRUE(saved.kept);
}
