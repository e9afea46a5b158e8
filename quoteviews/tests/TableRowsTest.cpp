// The table views' headless rules: the 304-byte row record and its swap files, the column
// catalogue, colours and font arithmetic, the status texts, the list texts, sorting, CSV lines and
// the board maintenance plans.
#include "quoteviews/engine/BoardPopupRules.h"
#include "quoteviews/engine/IndexStore.h"
#include "quoteviews/engine/QuoteStatus.h"
#include "quoteviews/engine/RankRules.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/engine/TableCsv.h"
#include "quoteviews/engine/TableRows.h"
#include "quoteviews/engine/TableSwap.h"

#include "core/settings/RegInfo.h"
#include "core/settings/TableLayouts.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace qv {
namespace {

// Calls the table views' functions directly with small fixtures and compares bytes, texts and
// orders with fixed expectations. Rows go from TTableRow to 304-byte records and on to one swap
// file per view, and the reading side has to undo exactly that. The remaining tests take the
// catalogue, the sort, the CSV writer and the maintenance plans one at a time. Most tests keep
// their state local, but the file size limit with its signal handler and the RegInfo session mode
// belong to the whole process, so the tests that change them put the saved values back.
TTableRow SampleRow()
{
    TTableRow r;
    r.Market = 1;
    r.CodeNo = 7203;
    r.FillPosition = -2;
    r.Lending = 1;
    r.HighLow1 = 3;
    r.High = 2500;
    r.Low = -1;
    r.Current = 2499;
    r.NoData = 1;
    r.HighLow2 = 2;
    r.Field26 = 9;
    r.Name = u"トヨタ自動車"_qs;
    r.HomePage = u"https://example.jp/"_qs;
    r.Field296 = 7;
    r.CodeText = u"7203"_qs;
    return r;
}

TEST(TableRowRecord, BytesAtTheirOffsets)
{
    const QByteArray b = SerialiseTableRow(SampleRow());
    ASSERT_EQ(b.size(), 304);
    const char* p = b.constData();
    EXPECT_EQ(uint8_t(p[0]), 1);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(le::i16(p, 2), 7203);
    EXPECT_EQ(le::i32(p, 4), -2) << "fill position is the signed four-byte field";
    EXPECT_EQ(p[8], 1);
    EXPECT_EQ(p[9], 3);
    EXPECT_EQ(le::i16(p, 10), 0);
    EXPECT_EQ(le::i32(p, 12), 2500);
    EXPECT_EQ(le::i32(p, 16), -1);
    EXPECT_EQ(le::i32(p, 20), 2499);
    EXPECT_EQ(p[24], 1);
    EXPECT_EQ(p[25], 2);
    EXPECT_EQ(p[26], 9);
    // Each text is a length byte followed by a fixed field: the name has 12 bytes from 28, the
    // home page the 255 bytes from 41 to 295, and the code text 4 bytes from 298. The fields
    // behind a text therefore do not move with its length.
    EXPECT_EQ(uint8_t(p[27]), 12) << "six full-width characters are 12 Shift-JIS bytes";
    EXPECT_EQ(QByteArray(p + 28, 12), toSjis(u"トヨタ自動車"));
    EXPECT_EQ(uint8_t(p[40]), 19);
    EXPECT_EQ(QByteArray(p + 41, 19), QByteArray("https://example.jp/"));
    EXPECT_EQ(p[296], 7);
    EXPECT_EQ(p[297], 4);
    EXPECT_EQ(QByteArray(p + 298, 4), QByteArray("7203"));
    EXPECT_EQ(le::i16(p, 302), 0);

    // Serialising the parsed row again and comparing the bytes covers the fields that are not
    // checked by name.
    const TTableRow back = ParseTableRow(p);
    EXPECT_EQ(SerialiseTableRow(back), b);
    EXPECT_EQ(back.Name, u"トヨタ自動車"_qs);
    EXPECT_EQ(back.FillPosition, -2);
}

TEST(TableRowRecord, EmptyRowAndOverlongTexts)
{
    // The empty row is not made of zeros: market 255, code -1 and fill position 2147483647 tell it
    // from real values.
    const TTableRow e;
    EXPECT_TRUE(e.IsEmpty());
    const QByteArray b = SerialiseTableRow(e);
    EXPECT_EQ(uint8_t(b[0]), 255);
    EXPECT_EQ(le::i16(b.constData(), 2), -1);
    EXPECT_EQ(le::i32(b.constData(), 4), 2147483647);

    TTableRow r;
    r.Name = u"あいうえおかきくけこ"_qs; // 20 bytes: cut at a whole character to 12
    r.CodeText = u"123456"_qs;
    const TTableRow back = ParseTableRow(SerialiseTableRow(r).constData());
    EXPECT_EQ(back.Name, u"あいうえおか"_qs);
    EXPECT_EQ(back.CodeText, u"1234"_qs);

    // A damaged length byte reads no further than its field.
    QByteArray d = SerialiseTableRow(SampleRow());
    // Both lengths exceed their fields, 200 against 12 bytes and 250 against 4. Parsing has to
    // clamp them, or the name would run into the home page and the code text past the end of the
    // record.
    d[27] = char(200);
    d[297] = char(250);
    const TTableRow cut = ParseTableRow(d.constData());
    EXPECT_EQ(sjisLength(cut.Name), 12);
    EXPECT_EQ(cut.CodeText.size(), 4);
}

TEST(TableRowRecord, SwapAndRenumberAfterDelete)
{
    TTableRows rows;
    for (int i = 0; i < 5; ++i) {
        // Fill positions and slot numbers count from 1, the array from 0.
        rows[size_t(i)].FillPosition = i + 1;
        rows[size_t(i)].CodeNo = int16_t(1000 + i);
    }
    // Slots 1 and 2 are rows[0] and rows[1]. The same swap further down restores the order, so the
    // expected codes also show that the call with slot 0 changed nothing.
    SwapTableRows(rows, 1, 2);
    EXPECT_EQ(rows[0].CodeNo, 1001);
    SwapTableRows(rows, 0, 2); // outside: nothing
    SwapTableRows(rows, 1, 2);
    // Slot 3 deleted: its row goes, slots 4 and 5 become 3 and 4, the freed row is empty.
    RenumberListRowsAfterDelete(rows, 5, 3);
    // After the deletion code 1002 is gone, 1003 and 1004 have moved up and taken positions 3 and
    // 4, and the fifth row holds the empty row's values.
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < 5; ++i)
        got.push_back({rows[size_t(i)].FillPosition, rows[size_t(i)].CodeNo});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 1000}, {2, 1001}, {3, 1003}, {4, 1004}, {2147483647, -1}}));
}

// Gives each test its own temporary folder, removed together with the fixture. folder() ends in a
// slash because file names are appended to it directly.
class TableSwapFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.path() + u'/'; }
};

TEST_F(TableSwapFiles, WriteAndReadBack)
{
    TTableRows rows;
    rows[0] = SampleRow();
    // The last row is filled as well, so the test covers the full file: 1000 records of 304 bytes
    // are 304000 bytes.
    rows[999].CodeNo = 9984;
    rows[999].FillPosition = 1000;
    ASSERT_TRUE(SaveTableGridInfo(folder(), 1, rows));
    const QString name = folder() + u"TableGridInfo01.Swp"_qs;
    EXPECT_EQ(TableSwapFileName(folder(), 1), name);
    EXPECT_EQ(QFileInfo(name).size(), 304000);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"TableGridInfo01.Swp"_qs})
        << "no temporary file left";

    TTableRows back;
    // Left over on purpose: loading has to clear rows that are empty in the file, not just fill
    // the others.
    back[5].CodeNo = 42; // reset before reading
    LoadTableGridInfo(folder(), 1, back);
    EXPECT_EQ(SerialiseTableRow(back[0]), SerialiseTableRow(rows[0]));
    EXPECT_EQ(back[999].CodeNo, 9984);
    EXPECT_TRUE(back[5].IsEmpty());

    // 255 is the market of an empty row and here stands for no view. The call reports success, so
    // a caller cannot take true as proof that a file exists.
    EXPECT_TRUE(SaveTableGridInfo(folder(), 255, rows)) << "no table view: nothing written";
    EXPECT_FALSE(QFile::exists(folder() + u"TableGridInfo255.Swp"_qs));
}

TEST_F(TableSwapFiles, MissingShortOrLongFileGivesEmptyRows)
{
    TTableRows rows;
    rows[0] = SampleRow();
    ASSERT_TRUE(SaveTableGridInfo(folder(), 2, rows));
    const QString name = TableSwapFileName(folder(), 2);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    f.close();
    // The sizes are an empty file, a single record, one byte too few and one byte too many. Only
    // the exact 304000 bytes count as a swap file; even whole records at the start of a short file
    // are not used.
    for (qsizetype size : {qsizetype(0), qsizetype(304), qsizetype(303999), qsizetype(304001)}) {
        QByteArray bytes = whole.left(size);
        if (size > whole.size())
            bytes = whole + QByteArray(size - whole.size(), 'x');
        QFile w(name);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(bytes);
        w.close();
        TTableRows back;
        // A stale value, so that an untouched array cannot pass for an emptied one.
        back[0].CodeNo = 1;
        LoadTableGridInfo(folder(), 2, back);
        for (const TTableRow& r : back)
            ASSERT_TRUE(r.IsEmpty()) << size;
    }
    TTableRows back;
    back[3].CodeNo = 1;
    // View 6 was not saved in this folder, and a missing file empties the rows just as a damaged
    // one does.
    LoadTableGridInfo(folder(), 6, back);
    EXPECT_TRUE(back[3].IsEmpty()) << "missing file";
}

TEST_F(TableSwapFiles, FailedWriteRemovesTheOlderFile)
{
    TTableRows rows;
    rows[0] = SampleRow();
    ASSERT_TRUE(SaveTableGridInfo(folder(), 3, rows));
    // The new file cannot be written whole (file size limit, as a full disk): the older file must
    // not survive to give another moment's stocks.
    const QString name = TableSwapFileName(folder(), 3);
    rows[0].CodeNo = 9984;
    {
        // By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, it
        // lets the write fail with an error that SaveTableGridInfo can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Copies both limits and lowers the soft one alone. An unprivileged process can raise the
        // soft limit back up to the hard limit, but could not raise a lowered hard limit.
        rlimit small = saved;
        small.rlim_cur = 1000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked after the limit and the handler are back. A fatal
        // assertion at this point would leave the test early and keep the limit for the tests that
        // follow.
        const bool written = SaveTableGridInfo(folder(), 3, rows);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(written);
    }
    EXPECT_FALSE(QFile::exists(name));
    TTableRows back;
    LoadTableGridInfo(folder(), 3, back);
    EXPECT_TRUE(back[0].IsEmpty());

    // Into a missing folder: false, nothing crashes.
    EXPECT_FALSE(SaveTableGridInfo(folder() + u"missing/"_qs, 0, rows));
}

TEST_F(TableSwapFiles, DeleteRemovesBothNameForms)
{
    TTableRows rows;
    for (int v = 0; v <= 6; ++v)
        ASSERT_TRUE(SaveTableGridInfo(folder(), v, rows));
    // Covers names without the leading zero and view numbers past 6, next to the seven files just
    // saved. keep.txt shows that other files in the folder are left alone.
    for (const char* n : {"TableGridInfo7.Swp", "TableGridInfo8.Swp", "TableGridInfo08.Swp", "keep.txt"}) {
        QFile f(folder() + QString::fromLatin1(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    DeleteTableGridInfo(folder());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"keep.txt"_qs});
}

TEST(TableColumnCatalog, TitlesWidthsDefaultsAndOrder)
{
    struct Case {
        int view, id;
        const char16_t* title;
        int chars;
    };
    // Ids past a view's last column give an empty title and width 0, as does a view that does not
    // exist. View 1, for example, has the ids 0 to 25, so 26 is the first empty one.
    const Case cases[] = {
        {0, 0, u"ｺｰﾄﾞ", 4},
        {0, 17, u"項 番", 4},
        {0, 28, u"時価総額", 10},
        {1, 0, u"順", 3},
        {1, 25, u"市場", 4},
        {1, 26, u"", 0},
        {2, 3, u"時間", 6},
        {2, 21, u"前日終値", 8},
        {2, 22, u"", 0},
        {3, 11, u"前高値日付", 10},
        {4, 17, u"前日終値", 8},
        {4, 18, u"", 0},
        {5, 11, u"250日現在位置", 12},
        {5, 21, u"", 0},
        {6, 9, u"出来高", 9},
        {6, 21, u"前日終値", 8},
        {7, 0, u"", 0},
        {0, 29, u"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TableColumnTitle(c.view, c.id), QString::fromUtf16(c.title)) << c.view << " " << c.id;
        EXPECT_EQ(TableColumnChars(c.view, c.id), c.chars) << c.view << " " << c.id;
    }
    const int visible[] = {17, 19, 15, 17, 13, 20, 21};
    for (int v = 0; v < 7; ++v)
        EXPECT_EQ(DefaultVisibleColumns(v), visible[v]);
    // View 4 has 18 columns in their natural order; the slots from 18 on hold 127, the mark for
    // unused.
    const auto order = DefaultColumnOrder(4);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[17], 17);
    EXPECT_EQ(order[18], 127);
    EXPECT_EQ(order[28], 127);
}

TEST(TableColumnCatalog, ColumnOfFindsMovedColumnsByHeader)
{
    QStringList headers;
    for (int p = 0; p < 29; ++p)
        headers << TableColumnTitle(0, p);
    EXPECT_EQ(TableColumnOf(headers, 0, 7), 7);
    // Moving 7 to 2 shifts the headers in between one place to the right, so a column has to be
    // found by its title, not by its id. Column 0 lies before the move and keeps its place.
    headers.move(7, 2); // "現在値" dragged to position 2
    EXPECT_EQ(TableColumnOf(headers, 0, 7), 2);
    EXPECT_EQ(TableColumnOf(headers, 0, 0), 0);
    EXPECT_EQ(TableColumnOf(headers, 0, -1), -1);
    // Position 28 is never compared: an id shown only there, or nowhere, gives 28.
    EXPECT_EQ(TableColumnOf(headers, 0, 28), 28);
    // Now the title of column 28 is nowhere in the headers and the answer is still 28. A caller
    // cannot tell a column not found from one at the last position.
    headers[28] = u"x"_qs;
    EXPECT_EQ(TableColumnOf(headers, 0, 28), 28);
    EXPECT_EQ(TableColumnOf(QStringList{}, 0, 3), 28);
}

// The stored layouts load by the catalogue: each view's column count, its columns' widths, and the
// slots that take their own column back when stored empty (these decide the stored bytes); every
// list column's field fills that column.
TEST(TableColumnCatalog, MatchesTheStoredLayoutsAndTheFieldSlots)
{
    const int counts[kTableViewCount] = {29, 26, 22, 22, 18, 21, 22};
    // Column ids pinned in each view. Id 26 of view 1 lies past that view's 26 columns, so the
    // inner loop has to run over all slots and not stop at the column count.
    const std::vector<int> pinned[kTableViewCount] = {{27}, {24, 26}, {19, 20, 21}, {19, 20, 21}, {16, 17}, {20}, {21}};
    for (int v = 0; v < kTableViewCount; ++v) {
        const TStoredGrid& g = StoredTableGrids()[size_t(v)];
        EXPECT_EQ(g.Columns, counts[v]) << v;
        for (int id = 0; id < kTableSlots; ++id) {
            EXPECT_EQ(g.Widths[size_t(id)], TableColumnChars(v, id)) << v << "/" << id;
            EXPECT_EQ(g.Pinned[size_t(id)], std::find(pinned[v].begin(), pinned[v].end(), id) != pinned[v].end())
                << v << "/" << id;
        }
    }
    const auto fieldSlots = ListFieldSlots();
    for (const TListColumnDef& d : ListColumns()) {
        EXPECT_EQ(fieldSlots[d.Field], ColumnId(d.Column)) << int(d.Field);
        EXPECT_EQ(TableColumnTitle(0, ColumnId(d.Column)), QString::fromUtf16(d.Title));
    }
}

TEST(TableColumnCatalog, ListFieldSlots)
{
    // The index is the field and the value the column id that shows it. Since 0 is also the id of
    // a real column, a 0 in this map does not prove that the field has a column.
    const auto s = ListFieldSlots();
    EXPECT_EQ(s[0], 3);
    EXPECT_EQ(s[4], 7);
    EXPECT_EQ(s[24], 28);
    EXPECT_EQ(s[30], 17);
    EXPECT_EQ(s[31], 27);
    EXPECT_EQ(s[20], 0) << "unfilled slots name column id 0";
}

// Every view's columns are rows named by their field: the field-slot maps, the sort kinds and the
// tones all read them.
TEST(TableColumnCatalog, EveryViewsColumnsAreNamedByTheirField)
{
    for (int v = 0; v < kTableViewCount; ++v) {
        // Two maps in opposite directions, field to column and column to field, must undo each
        // other. The title lookup has to agree as well, which requires titles to be unique within
        // a view.
        const auto slotMap = TableFieldSlots(v);
        for (int id = 0; id < kTableColumns; ++id) {
            const TFieldSlot f = TableColumnField(v, id);
            // SlotNone must begin exactly at the stored column count: a column without a field
            // fails here, and so does a field past the last column.
            EXPECT_EQ(f == SlotNone, id >= StoredTableGrids()[size_t(v)].Columns) << v << "/" << id;
            if (f != SlotNone) {
                EXPECT_EQ(slotMap[f], id) << v << "/" << id;
                EXPECT_EQ(TableColumnOfField(v, f), id) << v << "/" << id;
                EXPECT_EQ(TableColumnTitled(v, TableColumnTitle(v, id)), id) << v << "/" << id;
            }
        }
    }
    struct Pair {
        int view;
        TFieldSlot field;
        int id;
    };
    // The last two entries ask for fields their views do not show and expect -1.
    const Pair pairs[] = {
        {1, SlotRank, 0},         {1, SlotAskRate, 13},      {1, SlotBidRate, 16},      {1, SlotMarket, 25},
        {2, SlotTime, 3},         {2, SlotBidSize, 7},       {2, SlotChangeRate, 20},   {3, SlotPrevHigh, 12},
        {3, SlotPrevLowDate, 13}, {4, SlotVolumeChange, 10}, {4, SlotPrevClose, 17},    {5, SlotYearHigh, 9},
        {5, SlotPrevClose, 20},   {6, SlotVolume, 9},        {6, SlotNewPriceBars, 20}, {6, SlotPrevClose, 21},
        {5, SlotVolume, -1},      {4, SlotAsk, -1},
    };
    for (const Pair& p : pairs)
        EXPECT_EQ(TableColumnOfField(p.view, p.field), p.id) << p.view << "/" << int(p.field);
    EXPECT_EQ(RankFieldSlots(3), TableFieldSlots(3));
    EXPECT_EQ(IndexFieldSlots(true), TableFieldSlots(6));
    // Outside its views the ranking map answers kNoColumn, unlike the list's map, where an
    // unfilled field reads 0.
    EXPECT_EQ(RankFieldSlots(5)[SlotCode], kNoColumn) << "the ranking's map has views 1-4 only";

    struct Kind {
        int view;
        const char16_t* header;
        TSortKind kind;
    };
    // The kind depends on the view as well as on the header: 売気配 sorts as Decimal in view 2 but as
    // Whole in view 4. An empty header falls back to Whole.
    const Kind kinds[] = {
        {3, u"前高値日付", TSortKind::Text}, {3, u"前最高値", TSortKind::Decimal}, {1, u"出来高率", TSortKind::Decimal},
        {1, u"順", TSortKind::Whole},        {2, u"時間", TSortKind::Text},        {2, u"売気配", TSortKind::Decimal},
        {6, u"新値足3日", TSortKind::Text},  {5, u"RSI14日", TSortKind::Decimal},  {6, u"出来高", TSortKind::Decimal},
        {4, u"売気配", TSortKind::Whole},    {0, u"", TSortKind::Whole},
    };
    for (const Kind& k : kinds)
        EXPECT_EQ(TableSortKind(k.view, QString::fromUtf16(k.header), false), k.kind)
            << k.view << " " << QString::fromUtf16(k.header).toStdString();
}

TEST(TableColors, SchemesPerView)
{
    TTableColors c{};
    // The marker colour shows which entries a call leaves alone: whatever still reads 0x123456
    // afterwards was not written. It is set again before the view changes, but not between two
    // schemes of the same view.
    c.fill(0x123456);
    FillTableColors(c, 0, 0);
    EXPECT_EQ(c[1], 0x363636);
    EXPECT_EQ(c[18], 0x3939A8);
    EXPECT_EQ(c[28], 0x123456) << "the list leaves colour 28";
    FillTableColors(c, 0, 1);
    EXPECT_EQ(c[0], 0xD0FFFF);
    EXPECT_EQ(c[9], 0x008000);
    EXPECT_EQ(c[19], 0xFFE8D0);

    c.fill(0x123456);
    // For view 1 the roles are reversed against the list: entry 28 is set and entry 18 keeps the
    // marker.
    FillTableColors(c, 1, 0);
    EXPECT_EQ(c[1], 0x152815);
    EXPECT_EQ(c[28], 0x00FF00);
    EXPECT_EQ(c[18], 0x123456);
    FillTableColors(c, 1, 1);
    EXPECT_EQ(c[28], 0x008000);
    EXPECT_EQ(c[9], 0xFF0000);

    c.fill(0x123456);
    FillTableColors(c, 4, 0);
    EXPECT_EQ(c[0], 0x060226);
    EXPECT_EQ(c[1], 0x3E2E09);
    EXPECT_EQ(c[28], 0x123456);
    // Runs over the colours of view 4 without a new marker, so entry 28 still holding it shows
    // that neither call wrote there.
    FillTableColors(c, 5, 1);
    EXPECT_EQ(c[28], 0x123456) << "light colour 28 only in the ranking";
    EXPECT_EQ(c[21], 0x3A7906);
    EXPECT_EQ(c[23], 0x3A7906);
}

TEST(QuoteStatus, DecodedTexts)
{
    struct Case {
        uint16_t code;
        uint8_t market;
        int16_t status;
        uint8_t section;
        const char16_t* text;
    };
    // For stocks the text joins one part per decimal digit. 547 gives システム停止 for the 5, 買い特別気配 for
    // the 4 and 買上がり for the 7, the same last part that status 7 has in market 1. Other markets
    // read other tables: 123 in market 4 gives a single blank. For indices the code matters too:
    // status 100 is 前場情報 for code 0 but 参考値 for code 10.
    const Case cases[] = {
        {7203, 1, 123, 11, u"ザラ場引け成行気配売り特別気配"},
        {7203, 2, 0, 11, u"始値約定／その他  "},
        {7203, 1, 7, 11, u" 買上がり"},
        {7203, 1, -5, 11, u" 最終気配値段"},
        {7203, 4, 123, 11, u" "},
        {7203, 0, 123, 11, u" "},
        {30, 1, 600, 0, u"大引け確報"},
        {30, 1, 0, 0, u"  "},
        {0, 0, 100, 0, u"前場情報"},
        {0, 0, 700, 0, u"  "},
        {10, 0, 100, 0, u"参考値"},
        {10, 0, 200, 0, u"最終指数が訂正"},
        {10, 0, 601, 0, u"終値段"},
        {10, 0, 0, 0, u"  "},
        {10, 0, 300, 0, u" "},
        {30, 1, 600, 16, u"終値段"},               // section 16: no index, market 1 tables
        {101, 5, 401, 0, u"一時停止連続約定気配"}, // 101 and 102 read as market 9
        {102, 2, 634, 0, u"終値段売り特別気配買い特別気配"},
        {7203, 3, 547, 12, u"システム停止買い特別気配買上がり"},
        {7203, 9, 211, 11, u"板寄せ／中断連続約定気配連続約定気配"},
        {7203, 2, 988, 11, u"ｻｰｷｯﾄﾌﾞﾚｰｶ引け"},
        {7203, 2, 177, 11, u"ザラ場約定 同値板寄せ約定成立予定値段板寄せ約定成立予定値段"},
        {7203, 2, 265, 11, u"ザラ場約定 同値でない引け後最良気配板寄せ最良気配"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteStatusText(c.code, c.market, c.status, c.section), QString::fromUtf16(c.text))
            << c.code << " " << int(c.market) << " " << c.status;
}

TEST(QuoteStatus, StatusCellRule)
{
    EXPECT_EQ(StatusCellText(7203, 1, 7, 11, 1), u"007"_qs);
    EXPECT_EQ(StatusCellText(7203, 1, 123, 11, 1), u"123"_qs);
    EXPECT_EQ(StatusCellText(7203, 1, 123, 11, 2), u"ザラ場引け成行気配売り特別気配"_qs);
    // The zeros are put in front of the finished text, not of the number, so the minus sign ends
    // up behind one: 0-5.
    EXPECT_EQ(StatusCellText(7203, 1, -5, 11, 1), u"0-5"_qs);
    // The limit is three characters, sign included. 1000 and -100 have four and leave the cell
    // empty, while -99 just fits. It holds for digits and decoded text alike.
    for (int method : {1, 2}) {
        EXPECT_EQ(StatusCellText(7203, 1, 1000, 11, method), QString()) << method;
        EXPECT_EQ(StatusCellText(7203, 1, -100, 11, method), QString()) << method;
        EXPECT_FALSE(StatusCellText(7203, 1, -99, 11, method).isEmpty()) << method;
    }
}

TEST(ListTexts, MarketAndPad)
{
    struct Case {
        int market, section;
        const char16_t* text;
    };
    // The section refines the market: market 1 reads 東証 for section 0 but 東Ｐ for 11. An unknown
    // market gives four blanks rather than an empty text, which keeps the column's width.
    const Case cases[] = {
        {0, 0, u"指数"},  {1, 0, u"東証"},  {1, 11, u"東Ｐ"}, {1, 12, u"東Ｓ"}, {1, 17, u"東Ｇ"},  {1, 18, u"東他"},
        {2, 0, u"大証"},  {2, 16, u"オプ"}, {2, 23, u"オプ"}, {3, 11, u"名Ｐ"}, {3, 12, u"名Ｍ"},  {3, 17, u"名Ｎ"},
        {3, 18, u"名証"}, {6, 11, u"福証"}, {8, 0, u"札証"},  {4, 0, u"    "},  {255, 0, u"    "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarketText(c.market, c.section), QString::fromUtf16(c.text)) << c.market << " " << c.section;
    EXPECT_EQ(PadText(8, u"----"_qs), u"    ----"_qs);
    // The text is trimmed before it is padded: the trailing blank goes and the result is
    // right-aligned in six places.
    EXPECT_EQ(PadText(6, u"  -.-- "_qs), u"  -.--"_qs);
    EXPECT_EQ(PadText(4, u"長い"_qs), u"長い"_qs) << "width counts Shift-JIS bytes";
    // A text wider than the field is returned whole, not cut.
    EXPECT_EQ(PadText(2, u"12345"_qs), u"12345"_qs);
    // Tabs, blanks and the carriage return are trimmed, but the full-width space in front counts
    // as text and stays.
    EXPECT_EQ(TrimText(u"\t 　全角 \r"_qs), u"　全角"_qs);
}

// Column 0 holds the row's original number and column 1 the value to sort. The fill position
// repeats the number, so a test can see both the new order and whether the record came along.
std::vector<TSortRow> SortFixture(const std::vector<QString>& cells)
{
    std::vector<TSortRow> rows;
    for (size_t i = 0; i < cells.size(); ++i) {
        TSortRow r;
        r.Cells = QStringList{QString::number(i + 1), cells[i]};
        r.Record.FillPosition = int(i + 1);
        rows.push_back(r);
    }
    return rows;
}

QStringList Column(const std::vector<TSortRow>& rows, int c)
{
    QStringList out;
    for (const TSortRow& r : rows)
        out << r.Cells[c];
    return out;
}

TEST(TableSort, PlaceholdersLastBothWaysAndFillOrderBack)
{
    // Ascending, the values are -3, 5.5, 7, 120 and 120, that is rows 5, 3, 7, 1, 6. The dashes of
    // row 2 and the empty cell of row 4 follow in their own order.
    const std::vector<QString> cells = {u"   120"_qs, u"  ----"_qs, u"  +5.5"_qs, u""_qs,
                                        u"  -3"_qs,   u"   120"_qs, u" 7"_qs};
    auto rows = SortFixture(cells);
    SortTableRows(rows, 1, 1, TSortKind::Decimal);
    EXPECT_EQ(Column(rows, 0), (QStringList{u"5"_qs, u"3"_qs, u"7"_qs, u"1"_qs, u"6"_qs, u"2"_qs, u"4"_qs}));
    // Sorts the already sorted rows downwards. Rows 1 and 6 are equal and stay in that order, so
    // descending is a stable sort of its own and not the ascending result reversed.
    SortTableRows(rows, 1, 2, TSortKind::Decimal);
    EXPECT_EQ(Column(rows, 0), (QStringList{u"1"_qs, u"6"_qs, u"7"_qs, u"3"_qs, u"5"_qs, u"2"_qs, u"4"_qs}))
        << "equal values keep their order, placeholders stay last";
    // Direction 0 goes by the fill position and ignores the column, which brings back the order
    // before the first sort.
    SortTableRows(rows, 1, 0, TSortKind::Decimal);
    EXPECT_EQ(Column(rows, 0), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs, u"7"_qs}));
    EXPECT_EQ(rows[2].Record.FillPosition, 3) << "records move with their cells";

    // Whole numbers: a decimal text is no whole number.
    auto whole = SortFixture({u"10"_qs, u"2.5"_qs, u"-4"_qs});
    // 2.5 does not parse as a whole number and is treated like a placeholder: -4 and 10 are
    // ordered and 2.5 comes last.
    SortTableRows(whole, 1, 1, TSortKind::Whole);
    EXPECT_EQ(Column(whole, 0), (QStringList{u"3"_qs, u"1"_qs, u"2"_qs}));

    // Texts by Shift-JIS bytes: full-width katakana (lead byte 0x83) before half-width (0xA1-0xDF).
    auto text = SortFixture({u"ｿﾆｰ"_qs, u"トヨタ"_qs, u"ABC"_qs});
    SortTableRows(text, 1, 1, TSortKind::Text);
    EXPECT_EQ(Column(text, 1), (QStringList{u"ABC"_qs, u"トヨタ"_qs, u"ｿﾆｰ"_qs}));
    SortTableRows(text, 1, 2, TSortKind::Text);
    EXPECT_EQ(Column(text, 1), (QStringList{u"ｿﾆｰ"_qs, u"トヨタ"_qs, u"ABC"_qs}));
}

TEST(TableSort, KindByHeader)
{
    struct Case {
        const char16_t* header;
        bool itemText;
        TSortKind kind;
    };
    // The flag matters for 項 番: its cells sort as numbers when they show status digits and as Text
    // when they show the decoded status.
    const Case cases[] = {
        {u"ｺｰﾄﾞ", false, TSortKind::Text},        {u"銘柄名", false, TSortKind::Text},
        {u"時刻", false, TSortKind::Text},        {u"現在値", false, TSortKind::Decimal},
        {u"前日比率", false, TSortKind::Decimal}, {u"PER", false, TSortKind::Decimal},
        {u"約定数", false, TSortKind::Whole},     {u"売買代金", false, TSortKind::Whole},
        {u"上限値", false, TSortKind::Whole},     {u"項 番", false, TSortKind::Whole},
        {u"項 番", true, TSortKind::Text},        {u"前日終値", false, TSortKind::Decimal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TableSortKind(0, QString::fromUtf16(c.header), c.itemText), c.kind)
            << QString::fromUtf16(c.header).toStdString();
}

TEST(TableCsv, LinesAndFile)
{
    // Width 0 marks a hidden column, whose cell is left out of the line.
    const std::vector<int> widths = {40, 0, 50, 30};
    EXPECT_EQ(TableCsvLine({u" ｺｰﾄﾞ "_qs, u"隠す"_qs, u"銘柄名"_qs, u"現在値"_qs}, widths), u"ｺｰﾄﾞ,銘柄名,現在値"_qs);
    EXPECT_EQ(TableCsvLine({u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}, {10, 10, 10, 0}), u"a,b,c,"_qs)
        << "a hidden last column leaves the trailing comma";
    // The comma forces quotes around the first cell, and the quotes inside the third are doubled.
    // The empty second cell is hidden and skipped, while the blank last one is trimmed to nothing
    // and leaves just its comma.
    EXPECT_EQ(TableCsvLine({u"1,234"_qs, u""_qs, u"say \"x\""_qs, u"  "_qs}, widths),
              u"\"1,234\",\"say \"\"x\"\"\","_qs);

    QTemporaryDir dir;
    const QString name = dir.path() + u"/一覧表示.csv"_qs;
    ASSERT_TRUE(WriteTableCsv(
        name, {{u"ｺｰﾄﾞ"_qs, u"x"_qs, u"銘柄名"_qs, u"現在値"_qs}, {u"7203"_qs, u"x"_qs, u"トヨタ"_qs, u"  2500"_qs}},
        widths));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is Shift-JIS, and every line ends in CR LF, the last one too. Cells are trimmed
    // here as well: two blanks before 2500 are gone.
    EXPECT_EQ(f.readAll(), toSjis(u"ｺｰﾄﾞ,銘柄名,現在値\r\n7203,トヨタ,2500\r\n"));
    EXPECT_FALSE(WriteTableCsv(dir.path() + u"/missing/x.csv"_qs, {}, widths));
    EXPECT_FALSE(QFile::exists(dir.path() + u"/missing/x.csv"_qs));
}

TEST(BoardMaintenance, ShiftSlotsDown)
{
    // A local type with several fields: equality over all of them shows that slots move as a
    // whole, with none of their settings left behind.
    struct Slot {
        int code;
        int mode;
        int alarm;
        bool operator==(const Slot&) const = default;
    };
    std::vector<Slot> v = {{1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {4, 1, 2}, {5, 0, 1}, {0, 0, 0}};
    // Slot 3 of 5 goes: slots 4 and 5 move down to 3 and 4, and the freed slot 5 takes the filler.
    // The sixth entry lies past the count of 5 and stays as it was.
    ShiftSlotsDown(v, 3, 5, Slot{-1, 9, 0});
    EXPECT_EQ(v, (std::vector<Slot>{{1, 0, 0}, {2, 1, 0}, {4, 1, 2}, {5, 0, 1}, {-1, 9, 0}, {0, 0, 0}}));
    // Slots count from 1 to the given count, so 0 and 6 are outside and leave the vector
    // unchanged.
    ShiftSlotsDown(v, 0, 5, Slot{});
    ShiftSlotsDown(v, 6, 5, Slot{});
    EXPECT_EQ(v[0].code, 1);
    std::vector<Slot> one = {{7, 0, 0}};
    // With a single slot nothing can move up, and the filler replaces it.
    ShiftSlotsDown(one, 1, 1, Slot{-1, 2, 0});
    EXPECT_EQ(one[0], (Slot{-1, 2, 0}));
}

TEST(BoardMaintenance, EveningSessionPlan)
{
    // RegInfo is shared by the whole process. The checks below are EXPECT ones, which do not leave
    // the test on failure, so the last line can restore the saved mode.
    const int saved = RegInfo.EveningSessionMode;
    // Three equal derivative codes of the day session and a stock: switching on keeps the first.
    const std::vector<TSessionCode> codes = {
        {u"0101"_qs, 101, 7}, {u"7203"_qs, 7203, 1}, {u"0101"_qs, 101, 7}, {u"0102"_qs, 102, 7}, {u"0101"_qs, 101, 7},
    };
    RegInfo.EveningSessionMode = 1;
    TEveningPlan on = PlanEveningSession(codes, true);
    // Code 0101 sits in slots 1, 3 and 5; the first stays. Deleting 5 before 3 matters, because
    // each deletion moves the later slots down and would make a following higher number point at
    // the wrong row.
    EXPECT_EQ(on.DeleteSlots, (std::vector<int>{5, 3})) << "highest first";
    // These slots use the numbering before the deletions: 0102 is in slot 4 here, though it would
    // be in slot 3 once slot 3 is deleted.
    EXPECT_EQ(on.ClearPrice, (std::vector<int>{1, 4}));
    EXPECT_TRUE(on.RequestDue);

    RegInfo.EveningSessionMode = 0;
    TEveningPlan off = PlanEveningSession(codes, false);
    EXPECT_TRUE(off.DeleteSlots.empty());
    // Switching off deletes nothing, so each of the four derivative slots has its price cleared.
    // Slot 2, the stock, is left out.
    EXPECT_EQ(off.ClearPrice, (std::vector<int>{1, 3, 4, 5}));
    EXPECT_TRUE(off.RequestDue);

    // Equal stock codes are no reason to delete: the rule applies to derivative codes, market 7 in
    // this test. With none of them present there is nothing to request either.
    TEveningPlan stocks = PlanEveningSession({{u"7203"_qs, 7203, 1}, {u"7203"_qs, 7203, 1}}, true);
    EXPECT_TRUE(stocks.DeleteSlots.empty());
    EXPECT_FALSE(stocks.RequestDue);
    RegInfo.EveningSessionMode = saved;
}

} // namespace
} // namespace qv
