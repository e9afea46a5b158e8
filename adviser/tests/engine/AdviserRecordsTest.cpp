// The adviser's records and files: Index2.dat, FocusCode.dat, the extraction history, condition
// files and advice quotes, the cell texts, changes and targets, the sort, the CSV text and the
// refresh arithmetic; byte fixtures built here from the layouts.
#include "platform/testsupport/FullDisk.h"

#include <gtest/gtest.h>

#include <ctime>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "adviser/engine/AdviserFiles.h"
#include "adviser/engine/AdviserPages.h"
#include "adviser/engine/AdviserSchedule.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"

using namespace qv;
using namespace qv::adv;

namespace {

QByteArray indexRecord(int no, const QString& name, const QString& file, int pageKind, int target = 0, int dir = 0)
{
    // The name has to fit 33 bytes in Shift-JIS and the file name 30. leftJustified does not cut,
    // so a longer text would lengthen the record and shift the fields behind it.
    QByteArray r(640, '\0');
    le::put<uint16_t>(r.data(), 1, uint16_t(no));
    const QByteArray n = toSjis(name).leftJustified(33, ' ');
    r.replace(4, 33, n);
    r.replace(539, 30, toSjis(file).leftJustified(30, ' '));
    r[599] = char(pageKind);
    r[600] = char(target);
    r[601] = char(dir);
    return r;
}

QByteArray hitRecord(int codeNo, const QString& code, int market, int price, bool isNew, int state = 0)
{
    // The code must be four characters, or replace would change the record's length. The name made
    // from it, such as "銘柄7203", takes 8 of its 12 Shift-JIS bytes.
    QByteArray r(40, '\0');
    le::put<uint16_t>(r.data(), 0, uint16_t(codeNo));
    r.replace(2, 12, toSjis(QStringLiteral("銘柄%1").arg(code)).leftJustified(12, ' '));
    r[14] = char(market);
    r[15] = 11;
    r[16] = char(state);
    le::put<int32_t>(r.data(), 17, price);
    r[21] = isNew ? 1 : 0;
    r.replace(22, 4, code.toLatin1());
    return r;
}

QByteArray conditionFile(double dataTime, int next, const QList<QByteArray>& hits)
{
    // The 16-byte head holds the data time as a day number with a fraction and the next update as
    // hhmm, so 1040 means 10:40. The hit records follow without a gap.
    QByteArray head(16, '\0');
    le::put<double>(head.data(), 0, dataTime);
    le::put<uint16_t>(head.data(), 8, uint16_t(next));
    for (const QByteArray& h : hits)
        head += h;
    return head;
}

QByteArray adviceRecord(const QString& code, int market, int prev, int current, double ratio = 1.0)
{
    QByteArray r(100, '\0');
    le::put<int32_t>(r.data(), 0, 1);
    le::put<uint16_t>(r.data(), 4, 7);
    r[6] = char(market);
    r.replace(7, 12, toSjis(QStringLiteral("名") + code).leftJustified(12, ' '));
    // The ratio is stored as a six-byte real. The result is dereferenced unchecked, so ratio must
    // be a value that format can hold.
    const auto real = doubleToReal48(ratio);
    r.replace(24, 6, QByteArray(reinterpret_cast<const char*>(real->data()), 6));
    le::put<int32_t>(r.data(), 32, prev);
    // Five prices from offset 52 on; the fourth, at 64, is the current price. The others get 1000
    // to 1004, so a reader that takes the wrong field shows a wrong number.
    for (int i = 0; i < 5; ++i)
        le::put<int32_t>(r.data(), 52 + 4 * size_t(i), i == 3 ? current : 1000 + i);
    // 2147483647 is the mark for a missing value.
    le::put<int32_t>(r.data(), 72, 2147483647);
    le::put<int32_t>(r.data(), 76, 2147483647);
    le::put<int32_t>(r.data(), 80, 2147483647);
    r.replace(92, 4, code.toLatin1());
    return r;
}

} // namespace

TEST(AdviserIndex, ReadsRecordsAndClampsTheCountToTheBytes)
{
    // The first byte is the promised number of records. Three are promised here, while only two
    // whole ones and 100 stray bytes follow.
    QByteArray bytes(1, char(3));
    bytes += indexRecord(7, QStringLiteral("寄付き後急騰"), QStringLiteral("ADV007.RSL"), 0, 3, 0);
    bytes += indexRecord(9, QStringLiteral("デッドクロス"), QStringLiteral("ADV009.RSL"), 1, 3, 1);
    // A third record is promised but the file is short: only two are read, and traced.
    bytes += QByteArray(100, '\0');
    QStringList trace;
    TIndex2 index;
    ParseIndex2(bytes, index, [&](const QString& s) { trace << s; });
    // Items counts from 1, so the first record is Items[1] and FindIndexItem can return 0 for a
    // number it does not find.
    ASSERT_EQ(index.Count, 2);
    EXPECT_EQ(index.Items[1].ConditionNo, 7);
    EXPECT_EQ(index.Items[1].Name, QStringLiteral("寄付き後急騰"));
    EXPECT_EQ(index.Items[1].FileName, QStringLiteral("ADV007.RSL"));
    EXPECT_EQ(index.Items[2].PageKind, 1);
    EXPECT_EQ(index.Items[2].Direction, 1);
    EXPECT_EQ(index.FindIndexItem(9), 2);
    EXPECT_EQ(index.FindIndexItem(8), 0);
    EXPECT_EQ(trace.size(), 1);
    EXPECT_TRUE(index.Items[3].empty());

    TIndex2 empty;
    ParseIndex2(QByteArray(1, '\0'), empty);
    EXPECT_EQ(empty.Count, 0);
    // No bytes at all, not even a count, must also read as an empty index.
    ParseIndex2(QByteArray(), empty);
    EXPECT_EQ(empty.Count, 0);
}

TEST(AdviserIndex, MarketGridsTakeTheMarketEntriesInOrder)
{
    QByteArray bytes(1, char(6));
    // Conditions 1 and 2 get page kind 0 and 3 to 6 get kind 1, so four market entries stand at
    // items 3 to 6.
    for (int c = 1; c <= 6; ++c)
        bytes += indexRecord(c, QStringLiteral("C%1").arg(c), QStringLiteral("F%1").arg(c), c <= 2 ? 0 : 1);
    TIndex2 index;
    ParseIndex2(bytes, index);
    // The first page's grids 1 to 4 take those entries in order: grid 1 gives item 3 and grid 4
    // gives item 6.
    EXPECT_EQ(index.ItemOfMarketGrid(1, 1), 3);
    EXPECT_EQ(index.ItemOfMarketGrid(1, 4), 6);
    // Fewer market entries than page C needs: the last one.
    EXPECT_EQ(index.ItemOfMarketGrid(2, 1), 6);
}

TEST(AdviserIndex, WritesTheReplyWholeAndKeepsTheOldFileWhenItCannot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Index2.dat"));
    ASSERT_TRUE(SaveIndex2Reply(path, QByteArray("abc")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("abc"));
    f.close();
    // The trace names the step that failed: a file that cannot be made, or one a full disk
    // cannot take.
    testsupport::FullFolder full;
    const struct {
        const char* what;
        QString path;
        bool fullDisk;
        QString said;
    } cases[] = {
        {"no folder", dir.filePath(QStringLiteral("missing/Index2.dat")), false,
         QStringLiteral("【エラー】ファイルのオープンに失敗しました")},
        {"full disk", full.filePath(QStringLiteral("Index2.dat")), true,
         QStringLiteral("【エラー】ファイルの書き込みに失敗しました")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Trace and failure text are joined into one string because full.run hands back a single
        // QString. A save that wrongly succeeds returns "saved", which matches neither expected
        // text.
        const auto save = [&] {
            QStringList trace;
            QString failure;
            const bool saved = SaveIndex2Reply(
                c.path, QByteArray(64 * 1024, 'x'), [&](const QString& s) { trace << s; }, &failure);
            return saved ? QStringLiteral("saved") : trace.join(u'|') + u'|' + failure;
        };
        // The full-disk case goes through the folder's own run, the other case is called directly.
        // An empty result means the save gave no answer, so it is asserted before being
        // dereferenced.
        const std::optional<QString> said = c.fullDisk ? full.run(save) : std::optional<QString>(save());
        ASSERT_TRUE(said.has_value());
        // Two trace lines are expected, the message and then the path, followed by the failure
        // text, which repeats the message.
        EXPECT_EQ(*said, c.said + u'|' + c.path + u'|' + c.said);
    }
    TIndex2 index;
    // An index file that does not exist is reported as false.
    EXPECT_FALSE(LoadIndex2(dir.filePath(QStringLiteral("none.dat")), index));
}

TEST(AdviserFocus, ReadsFiveCharacterEntriesAndWritesThemBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FocusCode.dat"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // "13011" is code 1301 with market 1. The remaining "7203" lacks its market digit and is
        // left out without making the load fail.
        f.write("130117203"); // one entry, then four characters that are not one
    }
    std::vector<TFocusCode> codes;
    ASSERT_TRUE(LoadFocusCodes(path, codes));
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].Code, QStringLiteral("1301"));
    EXPECT_EQ(codes[0].Market, 1);

    // An entry has room for one market digit, so 12 cannot be written as it stands.
    codes = {{QStringLiteral("7203"), 1}, {QStringLiteral("6758"), 12}};
    ASSERT_TRUE(SaveFocusCodes(path, codes));
    std::vector<TFocusCode> back;
    ASSERT_TRUE(LoadFocusCodes(path, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].Market, 0); // a digit above 9 is written as 0

    // A code that read shorter than four characters is written back in its five, so the entries
    // after it stay whole.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Two entries: " 13 1" reads as code 13 with market 1, and "72032" as 7203 with market 2.
        // Written back without its blanks, the first would pull characters from the second.
        f.write(" 13 172032");
    }
    ASSERT_TRUE(LoadFocusCodes(path, codes));
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].Code, QStringLiteral("13"));
    ASSERT_TRUE(SaveFocusCodes(path, codes));
    ASSERT_TRUE(LoadFocusCodes(path, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Code, QStringLiteral("13"));
    EXPECT_EQ(back[0].Market, 1);
    EXPECT_EQ(back[1].Code, QStringLiteral("7203"));
    EXPECT_EQ(back[1].Market, 2);
    // Saving an empty list removes the file instead of leaving an empty one.
    ASSERT_TRUE(SaveFocusCodes(path, {}));
    EXPECT_FALSE(QFile::exists(path));

    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The second entry has four blanks for a code, which makes the load fail, unlike the short
        // tail tested above.
        f.write("72031    1");
    }
    QStringList trace;
    EXPECT_FALSE(LoadFocusCodes(path, back, [&](const QString& s) { trace << s; }));
    EXPECT_EQ(back.size(), 1u); // what was read before the bad entry stays
    EXPECT_TRUE(trace.value(0).startsWith(QStringLiteral("注目ファイルコードがおかしい")));
}

TEST(AdviserHistory, KeepsEntriesPerCodeAndSkipsCodesOutsideTheRange)
{
    // Builds one 16-byte event: code number at 0, kind at 2, time at 3, condition at 5, market and
    // section at 7 and 8, code text at 9.
    auto rec = [](int code, int kind, int time, int cond) {
        QByteArray r(16, '\0');
        le::put<uint16_t>(r.data(), 0, uint16_t(code));
        r[2] = char(kind);
        le::put<uint16_t>(r.data(), 3, uint16_t(time));
        le::put<uint16_t>(r.data(), 5, uint16_t(cond));
        r[7] = 1;
        r[8] = 11;
        // right(4) holds the text to four bytes even for 10000, which becomes "0000", so the
        // record keeps its length.
        r.replace(9, 4, QByteArray::number(code).rightJustified(4, '0').right(4));
        return r;
    };
    // A 16-byte head comes before the events. Codes 1300 and 10000 lie just outside the range kept
    // in the table.
    QByteArray payload(16, '\0');
    payload += rec(7203, 1, 910, 1);
    payload += rec(1300, 1, 910, 1);
    payload += rec(7203, 2, 930, 1);
    payload += rec(10000, 1, 930, 2);
    payload += rec(7203, 1, 1000, 3);
    payload += QByteArray(7, '\0'); // a partial record is not read
    ExtractHistoryTable table;
    StoreExtractHistory(payload, table, false);
    const THistorySlot& s = table.slot(7203);
    ASSERT_EQ(s.Count, 3);
    // Seq is the event's place in the whole reply, counting skipped codes too: 7203 stands at
    // places 1, 3 and 5.
    EXPECT_EQ(s.Entries[0].Seq, 1);
    EXPECT_EQ(s.Entries[1].Seq, 3);
    EXPECT_EQ(s.Entries[1].Kind, 2);
    EXPECT_EQ(s.Entries[2].Seq, 5);
    EXPECT_EQ(s.Entries[2].Time, 1000);
    EXPECT_EQ(s.Code, QStringLiteral("7203"));
    EXPECT_EQ(table.records, 5);
    // A slot holds 100 entries; the surplus is traced once.
    QByteArray many(16, '\0');
    // Three more than a slot can hold; the trace must still have a single line, not one for each
    // lost event.
    for (int i = 0; i < 103; ++i)
        many += rec(6758, 1, 900, 1);
    QStringList trace;
    // Empties the slots of the first reply, which is why 7203 has no entries at the end.
    table.ClearCounts();
    StoreExtractHistory(many, table, false, [&](const QString& l) { trace << l; });
    EXPECT_EQ(table.slot(6758).Count, 100);
    EXPECT_EQ(trace.size(), 1);
    EXPECT_EQ(table.slot(7203).Count, 0);
}

// A column width of 0 means hidden. Cells are trimmed, so " 7203 " comes out as 7203, and each
// line ends with CR LF.
TEST(AdviserCsv, SkipsHiddenColumnsAndEndsWithACommaWhenTheLastIsHidden)
{
    const std::vector<QStringList> rows = {{QStringLiteral("No"), QStringLiteral("ｺｰﾄﾞ"), QStringLiteral("x")},
                                           {QStringLiteral("01"), QStringLiteral(" 7203 "), QStringLiteral("y")}};
    EXPECT_EQ(fromSjis(GridCsvText(rows, {10, 20, 30})), QStringLiteral("No,ｺｰﾄﾞ,x\r\n01,7203,y\r\n"));
    // The comma after the second column stays although nothing follows it, while a hidden middle
    // column leaves no extra comma.
    EXPECT_EQ(fromSjis(GridCsvText(rows, {10, 20, 0})), QStringLiteral("No,ｺｰﾄﾞ,\r\n01,7203,\r\n"));
    EXPECT_EQ(fromSjis(GridCsvText(rows, {10, 0, 30})), QStringLiteral("No,x\r\n01,y\r\n"));
}

TEST(AdviserPagesTest, StoresAConditionFileAndCarriesTrailsByStock)
{
    // 45296 is the day and 0.4375 of 24 hours is 10.5, hence 10:30.
    TAdviserPage page;
    // 45296.4375 is 2024-01-05 10:30.
    QByteArray file = conditionFile(45296.4375, 1040,
                                    {hitRecord(7203, QStringLiteral("7203"), 1, 2500, true),
                                     hitRecord(6758, QStringLiteral("6758"), 1, 1200, false, 1)});
    int hhmm = 0;
    ASSERT_TRUE(StoreConditionHits(page, 2, file, &hhmm));
    EXPECT_EQ(hhmm, 1030);
    // Schedule[0] takes the next update and Schedule[1] the data time. A grid's own stamp stands
    // one place after its number, so grid 2 uses Schedule[3].
    EXPECT_EQ(page.Schedule[0], 1040);
    EXPECT_EQ(page.Schedule[1], 1030);
    EXPECT_EQ(page.Schedule[3], 1030);
    const TGridRows& g = page.grid(2);
    ASSERT_EQ(g.Count, 2);
    EXPECT_EQ(g.Rows[0].Code, QStringLiteral("7203"));
    EXPECT_EQ(g.Rows[0].New, 1);
    EXPECT_EQ(g.Rows[1].State, 1);
    EXPECT_EQ(g.Rows[1].RowNo, 2);
    // Grid 5 is refused, and so is a file of 10 bytes, which is shorter than the 16-byte head.
    EXPECT_FALSE(StoreConditionHits(page, 5, file));
    EXPECT_FALSE(StoreConditionHits(page, 1, QByteArray(10, '\0')));

    // The advice data fills the rows; a market digit that differs leaves the row alone.
    page.RequestList = {{QStringLiteral("7203"), 1, 2}, {QStringLiteral("6758"), 3, 2}, {QStringLiteral("0000"), 0, 0}};
    QByteArray advice = adviceRecord(QStringLiteral("7203"), 1, 2400, 2520) +
                        adviceRecord(QStringLiteral("6758"), 3, 1100, 1150) +
                        adviceRecord(QStringLiteral("0000"), 0, 3, 4);
    std::vector<TAdviceQuoteRec> ticker;
    ApplyAdviceQuotes(page, advice, {}, &ticker);
    EXPECT_EQ(page.grid(2).Rows[0].Current, 2520);
    // 1150 arrived for 6758 but must not be stored, because the market digits differ.
    EXPECT_EQ(page.grid(2).Rows[1].Current, kEmpty);
    ASSERT_EQ(ticker.size(), 1u);
    EXPECT_EQ(ticker[0].Code, QStringLiteral("0000"));
    // Taking a current price starts the stock's trail, which the next file has to carry along.
    EXPECT_FALSE(page.grid(2).Trail[0].empty());

    // A new file with the stocks in another order keeps each trail with its stock.
    file = conditionFile(45296.44444, 1050,
                         {hitRecord(6758, QStringLiteral("6758"), 1, 1200, false),
                          hitRecord(7203, QStringLiteral("7203"), 1, 2500, false)});
    ASSERT_TRUE(StoreConditionHits(page, 2, file));
    // 6758 is now in the first row. It never received a quote, so its trail is empty and 7203's
    // has moved to the second row.
    EXPECT_TRUE(page.grid(2).Trail[0].empty());
    EXPECT_EQ(page.grid(2).Trail[1].Code, QStringLiteral("7203"));

    // More than 100 records: the first 100, traced.
    QList<QByteArray> many;
    // 101 different codes, 1301 to 1401, one more than a grid holds. The file is still accepted,
    // and the surplus costs one trace line.
    for (int i = 0; i < 101; ++i)
        many << hitRecord(1301 + i, QString::number(1301 + i), 1, 100, false);
    QStringList trace;
    ASSERT_TRUE(StoreConditionHits(page, 1, conditionFile(45296.5, 1210, many), nullptr,
                                   [&](const QString& s) { trace << s; }));
    EXPECT_EQ(page.grid(1).Count, 100);
    EXPECT_EQ(trace.size(), 1);
}

TEST(AdviserPagesTest, DataTimesRoundToTheSecond)
{
    EXPECT_EQ(DataTimeHhmm(45296.4375), 1030);
    EXPECT_EQ(DataTimeHhmm(45296.4375 - 0.2 / 86400), 1030); // 10:29:59.8 rounds up
    EXPECT_EQ(DataTimeHhmm(45296.0), 0);
    EXPECT_EQ(DataTimeHhmm(std::nan("")), 0);
}

TEST(AdviserPagesTest, ChangesMarksAndTargets)
{
    // A ratio of 0.5 doubles the base.
    TChange c = CalcAdjustedChange(2100, 1000, 0.5);
    EXPECT_FALSE(c.empty);
    EXPECT_EQ(c.change, 100);
    // A missing current price gives an empty change, which differs from the real change of 0
    // below.
    EXPECT_TRUE(CalcAdjustedChange(kEmpty, 1000, 1.0).empty);
    EXPECT_DOUBLE_EQ(CalcAdjustedChange(1000, 1000, 1.0).percent, 0.0);

    struct MarkCase {
        int current;
        const char* mark;
    };
    // Against a previous close of 1000, the limits are tested on both sides: +5 % gives 2, +1 %
    // gives 1, -4.9 % is still -1 and -5 % gives -2.
    const MarkCase marks[] = {{1050, "2"}, {1010, "1"}, {1000, "0"}, {990, "-1"}, {951, "-1"}, {950, "-2"}};
    TCellContext ctx;
    for (const MarkCase& m : marks) {
        TAdviserStockDataRec r;
        r.PrevClose = 1000;
        r.Current = m.current;
        r.Ratio = 1.0;
        r.DecimalsHeld = r.DecimalsShown = 0;
        EXPECT_EQ(CellText(r, 4, ctx, 1).trimmed(), QString::fromLatin1(m.mark)) << m.current;
    }

    FileGroupRec item;
    item.TargetPct = 8;
    item.Direction = 0;
    // Direction 0 waits for a rise: 1080 is exactly +8 % and counts, 1079 is +7.9 % and does not.
    EXPECT_TRUE(IsTargetReached(item, 1080, 1000));
    EXPECT_FALSE(IsTargetReached(item, 1079, 1000));
    // Direction 1 waits for a fall, and 920 is exactly -8 %. With direction 2 the same fall
    // reaches nothing.
    item.Direction = 1;
    EXPECT_TRUE(IsTargetReached(item, 920, 1000));
    item.Direction = 2;
    EXPECT_FALSE(IsTargetReached(item, 920, 1000));
    item.TargetPct = 0;
    EXPECT_FALSE(IsTargetReached(item, 2000, 1000));

    TAdviserStockDataRec r;
    r.Name = QStringLiteral("協和建設");
    // The stock is both new and at its target (1080 against 1000 is +8 %), so the texts below show
    // which note wins: the target first, New when target notes are off, the bare name when both
    // are off.
    r.New = 1;
    r.Current = 1080;
    r.ExtractPrice = 1000;
    item = FileGroupRec{};
    item.TargetPct = 8;
    item.Direction = 0;
    ctx.item = &item;
    EXPECT_EQ(CellText(r, 3, ctx, 1), QStringLiteral("協和建設 (達成!)"));
    ctx.tasseiFlag = false;
    EXPECT_EQ(CellText(r, 3, ctx, 1), QStringLiteral("協和建設 (New!)"));
    ctx.newFlag = false;
    EXPECT_EQ(CellText(r, 3, ctx, 1), QStringLiteral("協和建設"));
}

TEST(AdviserPagesTest, CellTextsOfTheColumnKinds)
{
    TAdviserStockDataRec r;
    r.Code = QStringLiteral("7203");
    r.Market = 1;
    r.Section = 17;
    r.Open = 1000;
    r.Current = 1020;
    r.PrevClose = 1000;
    r.MorningClose = 1010;
    r.Volume = 12345;
    r.Ratio = 1.0;
    r.DecimalsHeld = r.DecimalsShown = 0;
    TCellContext ctx;
    // The last argument is the row number, shown with two digits.
    EXPECT_EQ(CellText(r, 0, ctx, 3), QStringLiteral("03"));
    EXPECT_EQ(CellText(r, 1, ctx, 1), QStringLiteral("東Ｇ"));
    EXPECT_EQ(CellText(r, 5, ctx, 1), QStringLiteral("    1000"));
    // Column 6 is the change from the previous close, 1020 - 1000 = 20.
    EXPECT_EQ(CellText(r, 6, ctx, 1).trimmed(), QStringLiteral("20"));
    EXPECT_EQ(CellText(r, 7, ctx, 1), QStringLiteral("--")); // before 12:30
    // Column 7 compares with the morning close and stays blank until the afternoon flag is set;
    // then it shows 1020 - 1010 = 10.
    ctx.afternoon = true;
    EXPECT_EQ(CellText(r, 7, ctx, 1).trimmed(), QStringLiteral("10"));
    EXPECT_EQ(CellText(r, 8, ctx, 1), QStringLiteral("--"));
    // Variant 1 turns column 6 from a difference into a percentage: 20 / 1000 gives +2.00, with a
    // plus sign for a rise and no sign for zero.
    ctx.variants[6] = 1;
    EXPECT_EQ(CellText(r, 6, ctx, 1), QStringLiteral("+2.00"));
    r.Current = 1000;
    EXPECT_EQ(CellText(r, 6, ctx, 1), QStringLiteral("0.00"));
    EXPECT_EQ(CellText(r, 11, ctx, 1), QStringLiteral("    12345"));
    EXPECT_EQ(MarketLabel(3, 12), QStringLiteral("名Ｍ"));
    EXPECT_EQ(MarketLabel(0, 0), QStringLiteral("指数"));
    EXPECT_EQ(MarketLabel(6, 11), QStringLiteral("----"));
    // With these settings column 6 carries the percentage title, so its blanks are trimmed and it
    // is found, while the plain difference title belongs to no column and gives -1.
    const auto v = TitleVariants({1, 0, 1, 0});
    EXPECT_EQ(KindOfTitle(QStringLiteral(" 前日比率 "), v), 6);
    EXPECT_EQ(KindOfTitle(QStringLiteral("前日比"), v), -1);
    EXPECT_EQ(KindOfTitle(QStringLiteral("5分比率"), v), 9);
}

TEST(AdviserPagesTest, SortsAscendingDescendingAndBackWithNonNumbersLast)
{
    TGridRows g;
    // The second stock, 1302, has no price and must stay last in both directions, not act as the
    // largest or smallest number.
    const int prices[] = {1200, kEmpty, 900, 1500};
    for (int i = 0; i < 4; ++i) {
        g.Rows[size_t(i)].Code = QString::number(1301 + i);
        g.Rows[size_t(i)].Current = prices[i];
        g.Rows[size_t(i)].DecimalsHeld = g.Rows[size_t(i)].DecimalsShown = 0;
        // RowNo remembers the original place; sort mode 0 uses it to bring the first order back.
        g.Rows[size_t(i)].RowNo = i + 1;
        g.Trail[size_t(i)].Code = g.Rows[size_t(i)].Code;
    }
    g.Count = 4;
    TCellContext ctx;
    auto codes = [&g] {
        QStringList out;
        for (int i = 0; i < g.Count; ++i)
            out << g.Rows[size_t(i)].Code;
        return out.join(u',');
    };
    // Mode 1 is ascending by price: 900, 1200, 1500, then the stock without one. Mode 2 below
    // turns the three prices round.
    SortRows(g, 10, 1, ctx);
    EXPECT_EQ(codes(), QStringLiteral("1303,1301,1304,1302"));
    EXPECT_EQ(g.Trail[0].Code, QStringLiteral("1303")); // the trail moves with its row
    SortRows(g, 10, 2, ctx);
    EXPECT_EQ(codes(), QStringLiteral("1304,1301,1303,1302"));
    SortRows(g, 10, 0, ctx);
    EXPECT_EQ(codes(), QStringLiteral("1301,1302,1303,1304"));
    // Column 2 sorts by code, where each row has a value, so the order is fully reversed.
    SortRows(g, 2, 2, ctx);
    EXPECT_EQ(codes(), QStringLiteral("1304,1303,1302,1301"));
}

TEST(AdviserScheduleTest, NextFileCheckByTheStamps)
{
    struct Case {
        int next, data;
        QTime now;
        int period;
        bool over;
    };
    // The wait is the time to the next stamp plus 10 s: from 10:29:55 to 10:30 is 5 s, giving
    // 15000, and from 10:50 to 12:00 is 4200 s, giving 4210000. The rows with 60000 are those
    // where the stamp gives no usable wait.
    const Case cases[] = {
        {1030, 1020, QTime(10, 29, 55), 15000, false},
        {1030, 1020, QTime(10, 30, 5), 11000, false},   // past in the same hour: at least 1 s
        {1100, 1050, QTime(10, 55, 0), 310000, false},  // next hour
        {1300, 1250, QTime(10, 50, 0), 60000, true},    // more than two hours ahead
        {1200, 1300, QTime(10, 50, 0), 4210000, false}, // two hours on, before the data time
        {1500, 1500, QTime(15, 1, 0), 60000, true},     // the day's last file
        {900, 850, QTime(10, 0, 0), 60000, false},      // an earlier hour
    };
    for (const Case& c : cases) {
        TUpdateScheduleRec rec{};
        rec[0] = uint16_t(c.next);
        rec[1] = uint16_t(c.data);
        const TFileSchedule s = ScheduleNextFileCheck(rec, false, {}, c.now);
        EXPECT_EQ(s.periodMs, c.period) << c.next << " " << c.now.toString().toStdString();
        EXPECT_EQ(s.updatesOver, c.over) << c.next;
    }
    TUpdateScheduleRec unknown{};
    // 65535 stands for an unknown next update, and the schedule is then left unchanged.
    unknown[0] = 65535;
    EXPECT_FALSE(ScheduleNextFileCheck(unknown, false, {}, QTime(10, 0)).changed);
    // At the end of a cycle a checked grid still on an older file asks again in 10 s.
    TUpdateScheduleRec rec = {1030, 1020, 1020, 1010, 1020, 1020};
    EXPECT_EQ(ScheduleNextFileCheck(
                  rec, true, [](int g) { return g == 2; }, QTime(10, 25))
                  .periodMs,
              10000);
    EXPECT_EQ(ScheduleNextFileCheck(
                  rec, true, [](int) { return false; }, QTime(10, 25))
                  .periodMs,
              310000);
}

// The service stamps its files in Japan's time: on a machine in another zone the next update ten
// minutes away is still ten minutes away (it used to read as hours off, ending the day's updates).
TEST(AdviserScheduleTest, TheClockIsJapansWhateverTheMachinesZone)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // The C library reads TZ again only on tzset, so it is called after the change and again after
    // the restoring.
    tzset();
    const QDateTime now = AdviserNow();
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // A null value means TZ was not set at all, which is not the same as set but empty, so it is
    // removed again. The zone is restored before the checks.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    // Japan is nine hours ahead of UTC all year, without summer time.
    const QDateTime japan = utc.addSecs(9 * 3600);
    // Both clock readings are rebuilt as UTC so that secsTo compares the digits alone, with no
    // zone shift. Two seconds allow for the time between the two readings.
    const QDateTime asJapan(now.date(), now.time(), Qt::UTC);
    EXPECT_LE(std::abs(asJapan.secsTo(QDateTime(japan.date(), japan.time(), Qt::UTC))), 2)
        << now.toString(Qt::ISODate).toStdString();
    // addSecs wraps at midnight, so a result that is not later means the ten minutes run into the
    // next day.
    const QTime in10 = japan.time().addSecs(600);
    if (in10 > japan.time()) { // not across midnight
        TUpdateScheduleRec rec{};
        rec[0] = uint16_t(in10.hour() * 100 + in10.minute());
        rec[1] = uint16_t(japan.time().hour() * 100 + japan.time().minute());
        const TFileSchedule s = ScheduleNextFileCheck(rec, false, {}, now.time());
        EXPECT_FALSE(s.updatesOver);
        // The stamp has no seconds: at 10:00:59 the wait to 10:10 is 541 s plus 10 s, at 10:00:00
        // it is 600 s plus 10 s. The bounds take in both.
        EXPECT_GT(s.periodMs, 500000);
        EXPECT_LE(s.periodMs, 611000);
    }
}

// The limit falls as the interval number grows, and 9 shares the limit of 4. Failures below the
// limit only count up; the one that reaches it returns true and sets the count back to 0, so a new
// series can start.
TEST(AdviserScheduleTest, ErrorLimitsByInterval)
{
    struct Case {
        int interval, limit;
    };
    for (const Case c : {Case{1, 40}, Case{2, 20}, Case{3, 15}, Case{4, 10}, Case{9, 10}}) {
        TErrorCount e;
        for (int k = 1; k < c.limit; ++k) {
            ASSERT_FALSE(e.fail(c.interval)) << c.interval << " " << k;
            EXPECT_EQ(e.count, k);
        }
        EXPECT_TRUE(e.fail(c.interval)) << c.interval;
        EXPECT_EQ(e.count, 0);
    }
    // Results 107 and 108 do not add to the error count, while 101 does.
    EXPECT_FALSE(IsCountedFailure(107));
    EXPECT_FALSE(IsCountedFailure(108));
    EXPECT_TRUE(IsCountedFailure(101));
}
