// Result, code-list and swap files against fixtures built here from their layouts.
#include "screening/engine/ResultFiles.h"
#include "screening/engine/tests/ScreenTestSupport.h"

#include "platform/files/CheckedWriter.h"
#include "platform/text/Sjis.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace qv;
using namespace qv::scr;

namespace {

// Gives the tests a temporary folder with a screen data object and a result store working in it,
// plus a sink that records the message boxes. The tests fill the store's hits and search header,
// have it write a file, then compare the raw bytes with hand-built ones and read the file back.
// The helpers hit() and header() supply the records, with differing column values so that a
// shifted field shows. Failed opens and writes are checked through the last recorded box and the
// files left in the folder.
struct ResultFolder {
    QTemporaryDir dir;
    RecordingSink sink;
    // Members are built in declaration order: data needs the path of dir and the address of sink,
    // and store needs data. Reordering them would use objects before they exist.
    TScreenData data{dir.path() + u'/', &sink};
    TResultStore store{data};

    ResultFolder()
    {
        // The code table: 1301 -> "1301", 1302 -> alphabetic "130A".
        for (auto [code, text] : {std::pair{1301, "1301"}, {1302, "130A"}, {7203, "7203"}}) {
            TCodeNameRec r;
            r.setCodeNo(uint16_t(code));
            r.setCodeText(text);
            data.CodeNames.push_back(r);
        }
        // The newest daily bar and the search share one date, so a result file loaded back counts
        // as current and keeps its limit marks.
        data.Dates.at(1, 1) = 20240110;
        store.Search.Date = 20240110;
        store.Search.setTitle(QStringLiteral("ゴールデンクロス"));
    }
    QByteArray file(const QString& name) { return readBytes(data.path(name)); }
};

THitRecord hit(uint16_t no, uint16_t code, uint8_t slot, uint8_t market, const char* text)
{
    THitRecord h;
    // Only hit number 1 gets a real time. 16200 is 0x3F48, which the layout tests expect as the
    // bytes 48 3f; the others get 65535, seen as ff ff.
    h.Time = no == 1 ? 16200 : 65535;
    h.HitNo = no;
    h.Code = code;
    h.MarketSlot = slot;
    h.Market = market;
    h.Section = 11;
    h.Kind = uint8_t(DisplayKind(market, 11));
    h.setName(QStringLiteral("トヨタ自動車"));
    h.Loan = 1;
    h.Group = 1;
    // Even columns hold 1.5, 4.5, 7.5 and so on, and odd ones the not-computable mark, so both
    // kinds of six-byte value pass through each file format.
    for (int i = 0; i < kConditionColumns; ++i)
        h.Values[size_t(i)] = i % 2 ? kNotComputable48 : *doubleToReal48(1.5 * (i + 1));
    h.LimitMark = 3;
    h.CloseAtLimit = 1;
    h.ShownDecimals = 1;
    std::memcpy(h.CodeText.data(), text, 4);
    return h;
}

TResultFileHeader header()
{
    TResultFileHeader h;
    h.Date = 20240110;
    // Order runs 1 to 25 and widths 40 to 64, so each column can be recognised by its bytes. Count
    // is left alone here, because the store fills it in when it writes.
    for (int c = 0; c < kResultColumns; ++c) {
        h.ColumnOrder[size_t(c)] = uint8_t(c + 1);
        h.Widths[size_t(c)] = uint16_t(40 + c);
    }
    h.SortColumn = 6;
    h.SortDirection = 2;
    h.DateIndex = 1;
    h.Options[3] = 7;
    h.Highlight[4] = 1;
    h.BarDateTime = 45301.5;
    return h;
}

} // namespace

TEST(ResultFiles, HitRecordLayout)
{
    const THitRecord h = hit(1, 7203, 1, 1, "7203");
    char b[kHitRecordSize];
    h.serialise(b);
    const QByteArray bytes(b, kHitRecordSize);
    // Numbers are little-endian: 7203 is 0x1C23 and appears as 23 1c. The last byte, 0x16, is the
    // display kind 22 that market 1 and section 11 give.
    EXPECT_EQ(bytes.left(12), QByteArray::fromHex("483f0000"
                                                  "0100"
                                                  "231c"
                                                  "01"
                                                  "01"
                                                  "0b"
                                                  "16"));
    // The name is a length byte followed by Shift-JIS bytes: six two-byte characters make 12,
    // which fills the field.
    EXPECT_EQ(bytes.mid(12, 13), "\x0c" + toSjis(QStringLiteral("トヨタ自動車")));
    EXPECT_EQ(bytes.mid(25, 2), QByteArray::fromHex("0101"));
    // The column values start at byte 27 and take six bytes each, so the second one, not
    // computable, sits at 33. Twenty of them end at 147, where the three limit fields and the four
    // code characters bring the record to 154 bytes.
    EXPECT_EQ(bytes.mid(33, 6), QByteArray::fromHex("a8ff0fa5d468"));
    EXPECT_EQ(real48ToDouble(b + 27), 1.5);
    EXPECT_EQ(bytes.mid(147, 7), QByteArray::fromHex("030101") + "7203");
    EXPECT_EQ(THitRecord::parse(b), h);
    // The name is cut at a whole character within 12 bytes.
    THitRecord n;
    // Eleven letters plus a two-byte kana would need 13 bytes. The kana is dropped whole rather
    // than split, leaving length 11.
    n.setName(QStringLiteral("ABCDEFGHIJKあ"));
    EXPECT_EQ(n.name(), QStringLiteral("ABCDEFGHIJK"));
    EXPECT_EQ(uint8_t(n.Name[0]), 11);
}

TEST(ResultFiles, DisplayKinds)
{
    // The cases pin exceptions as well as regular values: in market 9, section 11 gives 100 but
    // section 14 gives 123, not 103. Market 7 gives 0.
    const int cases[][3] = {{1, 11, 22},  {1, 17, 28},   {1, 0, 2},   {2, 12, 54},  {2, 20, 32},
                            {3, 17, 80},  {3, 1, 53},    {5, 11, 30}, {9, 14, 123}, {9, 255, 89},
                            {9, 11, 100}, {9, 170, 255}, {7, 11, 0}};
    for (auto [m, s, k] : cases)
        EXPECT_EQ(DisplayKind(m, s), k) << m << " " << s;
}

TEST(ResultFiles, ResultFileIsByteExactAndReadsBack)
{
    ResultFolder f;
    f.store.Hits = {hit(1, 7203, 1, 1, "7203"), hit(2, 1302, 3, 9, "130A"), hit(3, 1301, 2, 5, "1301")};
    ASSERT_TRUE(f.store.WriteResultFile(7, header()));
    const QByteArray rsl = f.file(QStringLiteral("QVRSL007.RSL"));
    // A 192-byte header is followed by fixed 224-byte records, so record n (from 0) starts at 192
    // + 224 * n.
    ASSERT_EQ(rsl.size(), 192 + 3 * 224);
    // Header.
    EXPECT_EQ(rsl.left(7), QByteArray::fromHex("eed63401"
                                               "0300"
                                               "09"));
    EXPECT_EQ(uint8_t(rsl[7]), 1);
    EXPECT_EQ(uint8_t(rsl[31]), 25);
    // The column order takes bytes 7 to 31 and the two-byte widths 32 to 81. The last width, 40 +
    // 24 = 64, is therefore the 40 00 at byte 80, just before sort column, direction and date
    // index.
    EXPECT_EQ(rsl.mid(32, 2), QByteArray::fromHex("2800"));
    EXPECT_EQ(rsl.mid(80, 6), QByteArray::fromHex("4000"
                                                  "06"
                                                  "02"
                                                  "0100"));
    EXPECT_EQ(uint8_t(rsl[86 + 3]), 7);
    EXPECT_EQ(uint8_t(rsl[104 + 4]), 1);
    EXPECT_EQ(le::f64(rsl.constData(), 124), 45301.5);
    EXPECT_EQ(rsl.mid(132, 28), QByteArray(28, '\xff'));
    // These 32 bytes are zero on a first write. The layout rewrite test expects them to be ff
    // afterwards.
    EXPECT_EQ(rsl.mid(160, 32), QByteArray(32, '\0'));
    // Second record (market 9, alphabetic code).
    const char* r = rsl.constData() + 192 + 224;
    const QByteArray rec(r, 224);
    // The field order differs from the 154-byte record: the time moves from the front to after the
    // loan and group bytes, and the display kind is not stored at all.
    EXPECT_EQ(rec.left(13), QByteArray::fromHex("0200"
                                                "1605"
                                                "03"
                                                "09"
                                                "0b"
                                                "01"
                                                "01"
                                                "ffff0000"));
    char hb[kHitRecordSize];
    f.store.Hits[1].serialise(hb);
    // The 32 bytes come straight from offset 12 of the 154-byte record. They run past the 13 name
    // bytes into the loan and group bytes and the first 17 bytes of the values, and a byte-exact
    // file has to repeat that.
    EXPECT_EQ(rec.mid(13, 32), QByteArray(hb + 12, 32));
    EXPECT_EQ(rec.mid(45, 120), QByteArray(hb + 27, 120));
    EXPECT_EQ(rec.mid(165, 3), QByteArray::fromHex("030101"));
    EXPECT_EQ(rec.mid(168), QByteArray(56, '\xff'));
    // The code list: date and title, then code text + market slot (market 9 under its slot 3).
    EXPECT_EQ(f.file(QStringLiteral("QVRES007.COD")),
              "20240110" + toSjis(QStringLiteral("ゴールデンクロス")) + "\r\n72031130A313012");

    TResultFileHeader back;
    ASSERT_TRUE(f.store.LoadResultFile(7, back));
    TResultFileHeader want = header();
    // header() sets no count, so the 3 can only come from the number of hits at the time of
    // writing.
    want.Count = 3;
    EXPECT_EQ(back, want);
    ASSERT_EQ(f.store.Hits.size(), 3u);
    EXPECT_EQ(f.store.Hits[0], hit(1, 7203, 1, 1, "7203"));
    // Display kind and code text are not part of the 224-byte record, so loading has to supply
    // both for this comparison to hold. 130A shows that the text is not just the number 1302
    // printed.
    EXPECT_EQ(f.store.Hits[1], hit(2, 1302, 3, 9, "130A"));
    EXPECT_EQ(f.store.Hits[2], hit(3, 1301, 2, 5, "1301"));
    // On an older date than the newest daily bar the limit mark is not taken.
    f.data.Dates.at(1, 1) = 20240111;
    ASSERT_TRUE(f.store.LoadResultFile(7, back));
    EXPECT_EQ(f.store.Hits[0].LimitMark, 0);
    TTargetList targets;
    ASSERT_TRUE(f.store.LoadTargetsFromResultFile(7, targets));
    EXPECT_EQ(targets, (TTargetList{{7203, 1, 1}, {1302, 3, 9}, {1301, 2, 5}}));
}

TEST(ResultFiles, EmptyResultNamesAndShortFiles)
{
    ResultFolder f;
    // A search without hits still writes both files: a bare header, and a code list with nothing
    // after its title line.
    ASSERT_TRUE(f.store.WriteResultFile(0, header()));
    EXPECT_EQ(f.file(QStringLiteral("QVRSL000.RSL")).size(), 192);
    EXPECT_EQ(f.file(QStringLiteral("QVRES000.COD")), "20240110" + toSjis(QStringLiteral("ゴールデンクロス")) + "\r\n");
    // File names carry three digits, so numbers outside 0 to 999 are refused before a file
    // appears.
    EXPECT_FALSE(f.store.WriteResultFile(1000, header()));
    EXPECT_FALSE(f.store.WriteResultFile(-1, header()));
    EXPECT_FALSE(QFileInfo::exists(f.data.path(QStringLiteral("QVRSL1000.RSL"))));

    // A header that claims more records than the file holds: the records present.
    f.store.Hits = {hit(1, 7203, 1, 1, "7203"), hit(2, 1301, 1, 1, "1301")};
    ASSERT_TRUE(f.store.WriteResultFile(3, header()));
    QByteArray b = f.file(QStringLiteral("QVRSL003.RSL"));
    // Bytes 4 and 5 hold the record count. After the cut, the second record has only 124 of its
    // 224 bytes and must not be loaded.
    le::put<uint16_t>(b.data(), 4, 500);
    b.chop(100); // the second record cut short as well
    writeBytes(f.data.path(QStringLiteral("QVRSL003.RSL")), b);
    TResultFileHeader h;
    ASSERT_TRUE(f.store.LoadResultFile(3, h));
    // The header keeps the count it claims, 500, although one hit was loaded. Code that walks the
    // records has to use the size of Hits.
    EXPECT_EQ(h.Count, 500);
    ASSERT_EQ(f.store.Hits.size(), 1u);
    EXPECT_EQ(f.store.Hits[0].Code, 7203);

    // A missing file: the marks of no header.
    EXPECT_FALSE(f.store.ReadResultHeader(99, h));
    // The header still held values from the previous load, so a failed read must overwrite them.
    // Date, count and format each get the largest value of their type.
    EXPECT_EQ(h.Date, 2147483647);
    EXPECT_EQ(h.Count, 65535);
    EXPECT_EQ(h.Format, 255);
    EXPECT_FALSE(f.store.LoadResultFile(99, h));
    EXPECT_EQ(f.sink.boxes.last().line1,
              f.data.path(QStringLiteral("QVRSL099.RSL")) + QStringLiteral("の読み込みモードオープンに失敗しました"));
}

TEST(ResultFiles, HeaderOfOlderFormats)
{
    ResultFolder f;
    TResultFileHeader old = header();
    old.Format = 2;
    old.Options[3] = 1;
    old.Options[4] = 5;
    old.BarDateTime = -3;
    QByteArray b(192, 0);
    old.serialise(b.data());
    writeBytes(f.data.path(QStringLiteral("QVRSL004.RSL")), b);
    TResultFileHeader h;
    ASSERT_TRUE(f.store.ReadResultHeader(4, h));
    // In a format 2 file the value in option 4 belongs in option 3. Reading moves the 5 down over
    // the old 1 and leaves 0 behind, and the negative bar time becomes 0.
    EXPECT_EQ(h.Options[3], 5);
    EXPECT_EQ(h.Options[4], 0);
    EXPECT_EQ(h.BarDateTime, 0);
    old.Format = 9;
    old.BarDateTime = std::nan("");
    old.serialise(b.data());
    writeBytes(f.data.path(QStringLiteral("QVRSL004.RSL")), b);
    ASSERT_TRUE(f.store.ReadResultHeader(4, h));
    // NaN compares false with everything, so a plain test for negative values would let it
    // through. It has to read as 0 as well.
    EXPECT_EQ(h.BarDateTime, 0);
    // Format 9 already has the present option places, so the 5 stays in option 4.
    EXPECT_EQ(h.Options[4], 5);
}

TEST(ResultFiles, CodeListDigitsForMarkets)
{
    ResultFolder f;
    f.store.Hits = {hit(1, 7203, 1, 1, "7203"), hit(2, 1302, 3, 9, "130A"), hit(3, 1301, 2, 5, "1301"),
                    hit(4, 1301, 3, 3, "1301")};
    ASSERT_TRUE(f.store.WriteResultCodeList(12, {}));
    const QByteArray head = "20240110" + toSjis(QStringLiteral("ゴールデンクロス")) + "\r\n";
    // Here the digit follows the market, not the slot as in the list written with the result file:
    // market 9 gives 4, market 5 gives 5, and market 3 gives 3.
    EXPECT_EQ(f.file(QStringLiteral("QVRES012.COD")), head +
                                                          "72031130A4130151301"
                                                          "3");
    // Marks are zero-based positions in Hits, so 1 and 2 pick the second and third hit.
    ASSERT_TRUE(f.store.WriteResultCodeList(12, {1, 2}));
    EXPECT_EQ(f.file(QStringLiteral("QVRES012.COD")), head + "130A413015");
    // A single marked row counts as no selection. All four hits are written, at five characters
    // each, which makes the 20 expected below.
    ASSERT_TRUE(f.store.WriteResultCodeList(12, {2}));
    EXPECT_EQ(f.file(QStringLiteral("QVRES012.COD")).size(), head.size() + 20) << "one marked row: every hit";
    f.store.Hits.resize(1);
    // With only one hit the code list is refused and no file is created, unlike the list that goes
    // with a result file.
    EXPECT_FALSE(f.store.WriteResultCodeList(13, {}));
    EXPECT_FALSE(QFileInfo::exists(f.data.path(QStringLiteral("QVRES013.COD"))));
}

TEST(ResultFiles, LayoutRewriteReplacesInOneStepOrKeepsTheFile)
{
    ResultFolder f;
    f.store.Hits = {hit(1, 7203, 1, 1, "7203")};
    ASSERT_TRUE(f.store.WriteResultFile(5, header()));
    const QByteArray before = f.file(QStringLiteral("QVRSL005.RSL"));
    std::array<uint8_t, kResultColumns> order{};
    std::array<uint16_t, kResultColumns> widths{};
    std::array<uint8_t, kConditionColumns> hl{};
    // The order is reversed and the second column hidden, so the new layout differs visibly from
    // the one header() wrote.
    for (int c = 0; c < kResultColumns; ++c) {
        order[size_t(c)] = uint8_t(kResultColumns - c);
        widths[size_t(c)] = uint16_t(c == 1 ? 0 : 60);
    }
    hl[0] = 1;
    ASSERT_TRUE(f.store.UpdateResultFileLayout(5, order, widths, hl));
    const QByteArray after = f.file(QStringLiteral("QVRSL005.RSL"));
    ASSERT_EQ(after.size(), before.size());
    // The first seven bytes, date, count and format, must survive. Byte 7 begins the new order,
    // and byte 34 is the width of the second column, at 32 + 2 * 1.
    EXPECT_EQ(after.left(7), before.left(7));
    EXPECT_EQ(uint8_t(after[7]), 25);
    EXPECT_EQ(after.mid(34, 2), QByteArray::fromHex("0000"));
    // The 22 bytes between widths and highlights hold sort column, direction, date index and the
    // 18 options. A layout rewrite leaves them alone.
    EXPECT_EQ(after.mid(82, 22), before.mid(82, 22));
    EXPECT_EQ(uint8_t(after[104]), 1);
    EXPECT_EQ(after.mid(132, 60), QByteArray(60, '\xff'));
    EXPECT_EQ(after.mid(192), before.mid(192));
    EXPECT_FALSE(QFileInfo::exists(f.data.path(QStringLiteral("QVRSL005.DMY"))));

    // The rewrite fails at each step of its write: the .RSL stays as it was and the step's error
    // shows.
    const struct {
        WriteStep step;
        QString text;
    } failures[] = {
        {WriteStep::Create, QStringLiteral("の書き込みモードオープンに失敗しました")},
        {WriteStep::Write, QStringLiteral("の書き込みに失敗しました(Body)")},
        {WriteStep::Sync, QStringLiteral("の書き込みに失敗しました(Body)")},
        {WriteStep::Rename, QStringLiteral("の名前変更に失敗しました")},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(int(c.step));
        f.sink.boxes.clear();
        // The hook answers false at exactly the step under test, so the earlier steps really run
        // and may leave a temporary file to clean up.
        setWriteFaultHook([&](const QString&, WriteStep step) { return step != c.step; });
        // The layout passed here is the original one, which differs from what the file now holds.
        // A rewrite that went through in spite of the error would change the bytes.
        EXPECT_FALSE(f.store.UpdateResultFileLayout(5, header().ColumnOrder, header().Widths, header().Highlight));
        // The hook is not tied to the store and refers to the loop variable, so it has to be
        // cleared before anything else writes.
        setWriteFaultHook({});
        EXPECT_EQ(f.file(QStringLiteral("QVRSL005.RSL")), after);
        ASSERT_FALSE(f.sink.boxes.isEmpty());
        EXPECT_EQ(f.sink.boxes.last().title, QStringLiteral("ＩＯエラー"));
        EXPECT_EQ(f.sink.boxes.last().line1, f.data.path(QStringLiteral("QVRSL005.DMY")) + c.text);
        // Hidden files are listed too, so a leftover temporary file fails the test whatever its
        // name.
        EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{"QVRES005.COD", "QVRSL005.RSL"}));
    }
}

TEST(ResultFiles, SwapFilesRoundTrip)
{
    ResultFolder f;
    f.store.CurrentCondition = 12;
    EXPECT_FALSE(f.store.SaveResultSwapFile(1, 12)) << "no hits";
    f.store.Hits = {hit(1, 7203, 1, 1, "7203"), hit(2, 1302, 3, 9, "130A")};
    // Hits alone are not enough: a negative condition number also refuses the save, and neither
    // attempt may create a file.
    EXPECT_FALSE(f.store.SaveResultSwapFile(1, -1));
    EXPECT_FALSE(QFileInfo::exists(f.data.path(QStringLiteral("QVSSWAPF1.SWP"))));
    f.store.Search.Saved = 1;
    f.store.Search.SortColumn = 7;
    f.store.Search.IndicatorIds[0] = 21;
    f.store.Search.Averages[0] = kNotComputable48;
    f.store.Search.BarKind = 2;
    f.store.Search.BarDateTime = 45301.25;
    ASSERT_TRUE(f.store.SaveResultSwapFile(3, 15));
    const QByteArray b = f.file(QStringLiteral("QVSSWAPF3.SWP"));
    // The swap header takes 312 bytes and is followed by the plain 154-byte hit records.
    ASSERT_EQ(b.size(), 312 + 2 * 154);
    EXPECT_EQ(b.left(5), QByteArray::fromHex("0f00"
                                             "01"
                                             "07"
                                             "01"));
    EXPECT_EQ(b.mid(81, 2), QByteArray::fromHex("0200"));
    EXPECT_EQ(b.mid(83, 4), QByteArray::fromHex("eed63401"));
    // The title is stored like a name: length byte 16, then eight two-byte characters.
    EXPECT_EQ(b.mid(89, 17), "\x10" + toSjis(QStringLiteral("ゴールデンクロス")));
    EXPECT_EQ(uint8_t(b[122]), 21);
    EXPECT_EQ(b.mid(162, 6), QByteArray::fromHex("a8ff0fa5d468"));
    EXPECT_EQ(uint8_t(b[310]), 2);
    // The copy is taken after the save, so any header field that saving fills in is part of the
    // comparison.
    const TSearchHeader saved = f.store.Search;
    const auto hits = f.store.Hits;

    f.store.Hits.clear();
    // Clearing the store first makes sure that what is compared next came from the file.
    f.store.Search = {};
    ASSERT_TRUE(f.store.LoadResultSwapFile(3));
    EXPECT_EQ(f.store.Search, saved);
    EXPECT_EQ(f.store.Hits, hits);
    // 15 is the number passed to the save, not the 12 set at the start.
    EXPECT_EQ(f.store.CurrentCondition, 15);
    // A missing swap file leaves the cleared state without a message.
    EXPECT_FALSE(f.store.LoadResultSwapFile(4));
    EXPECT_TRUE(f.store.Hits.empty());
    EXPECT_EQ(f.store.Search.HitCount, 0);
    EXPECT_TRUE(f.sink.boxes.isEmpty());
    f.store.DeleteAllSwapFiles();
    EXPECT_FALSE(QFileInfo::exists(f.data.path(QStringLiteral("QVSSWAPF3.SWP"))));
}

TEST(ResultFiles, GridCsv)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("result.csv"));
    const std::vector<QStringList> rows = {{"No", "時刻", "コード", "銘柄", "x"},
                                           {" 1 ", "*", "*7203", "トヨタ", "1.5"},
                                           {"", "", "", "", ""},
                                           {"", "", "", "", "hidden"}};
    ASSERT_TRUE(SaveResultGridCsv(path, rows, {30, 40, 40, 80, 0}, 2, nullptr));
    // Blanks around a cell and the leading star of the code are removed, and a lone star becomes
    // an empty field. The zero-width column loses its text but keeps its comma. Neither the blank
    // row nor the one whose only text is in the hidden column appears.
    EXPECT_EQ(readBytes(path), toSjis(QStringLiteral("No,時刻,コード,銘柄,\r\n1,,7203,トヨタ,\r\n")));
    RecordingSink sink;
    // The folder does not exist, so opening fails, and the sink must receive exactly one message
    // with the full path.
    EXPECT_FALSE(SaveResultGridCsv(dir.filePath(QStringLiteral("no/such/dir.csv")), rows, {1, 1, 1, 1, 1}, 2, &sink));
    ASSERT_EQ(sink.boxes.size(), 1);
    EXPECT_EQ(sink.boxes[0].line1,
              dir.filePath(QStringLiteral("no/such/dir.csv")) + QStringLiteral("の保存に失敗しました"));
}

TEST(ResultFiles, SaveSearchResultWritesOrRewritesTheLayout)
{
    ResultFolder f;
    std::array<uint16_t, kResultColumns> widths;
    widths.fill(50);
    std::array<uint8_t, 18> options{};
    options[0] = 1;
    EXPECT_FALSE(f.store.SaveSearchResult(2, widths, options)) << "no hits";
    f.store.Hits = {hit(1, 7203, 1, 1, "7203")};
    // A date index other than 1 makes the saved file hide the time column, although the caller
    // passes width 50 for it.
    f.store.Search.DateIndex = 3;
    f.store.Search.SortColumn = 4;
    ASSERT_TRUE(f.store.SaveSearchResult(2, widths, options));
    TResultFileHeader h;
    ASSERT_TRUE(f.store.ReadResultHeader(2, h));
    EXPECT_EQ(h.Widths[0], 50);
    EXPECT_EQ(h.Widths[1], 0) << "an older date has no time column";
    EXPECT_EQ(h.DateIndex, 3);
    EXPECT_EQ(h.SortColumn, 4);
    EXPECT_EQ(h.Options[0], 1);
    EXPECT_FALSE(h.Rewritten);
    // Shown from its file: only the layout is rewritten, the records stay.
    f.store.Search.Saved = 1;
    f.store.Hits.clear();
    // The hit in memory now differs from the one on disk. If the save wrote the records again,
    // 1301 would come back instead of 7203.
    f.store.Hits.push_back(hit(9, 1301, 1, 1, "1301"));
    widths.fill(70);
    ASSERT_TRUE(f.store.SaveSearchResult(2, widths, options));
    ASSERT_TRUE(f.store.LoadResultFile(2, h));
    EXPECT_TRUE(h.Rewritten);
    EXPECT_EQ(h.Widths[0], 70);
    ASSERT_EQ(f.store.Hits.size(), 1u);
    EXPECT_EQ(f.store.Hits[0].Code, 7203);
}
