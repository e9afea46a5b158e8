// The signal-ranking files against the local test server (fetch when missing or stale, the
// damaged profile) and the files built from them: the list with its row-to-record index, the
// result list and board files of the hand-off and the grid CSV.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "platform/settings/Registry.h"
#include "platform/tests/core/TestApp.h"
#include "platform/text/Sjis.h"
#include "simulation/engine/SignalRankingFile.h"
#include "simulation/tests/ServerDownload.h"
#include "testserver/harness/ServerSuite.h"
#include "viewer/engine/DownloadDataFile.h"

using namespace qv;
using namespace qv::sim;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// with expected bytes fails instead of crashing.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// gtest builds a new fixture for each test, so each one starts with an empty folder and the first
// fetch is always of a missing file.
class RankingFiles : public test::OwnSettingsServerSuite<test::app> {
protected:
    void SetUp() override
    {
        // A failed base set-up ends this one here, before server is dereferenced below.
        ASSERT_NO_FATAL_FAILURE(OwnSettingsServerSuite::SetUp());
        sim::testdownload::PointClientAtServer(*server);
        sim::testdownload::SetUpServerDownload(c, *server, folder.path());
        c.TimeOut.fill(60000); // the server builds a ranking file on its first request
    }
    // The name is logged before the download runs, so asked also holds requests that failed. A
    // result of 0 is success.
    int download(const QString& name)
    {
        asked << name;
        return viewer::DownloadDataFile(c, name);
    }
    // Goes through download(), so SMRKDATE.DAT lands in asked too; a test that checks asked has to
    // clear it after this call. The checks are EXPECT because ASSERT needs a function returning
    // void.
    RankingDateRecord dateOnServer()
    {
        EXPECT_EQ(download(QStringLiteral("SMRKDATE.DAT")), 0);
        RankingDateRecord d;
        EXPECT_TRUE(ReadRankingDate(folder.path(), d));
        return d;
    }
    QTemporaryDir folder;
    viewer::TDownloadConnection c;
    QStringList asked;
};

} // namespace

TEST_F(RankingFiles, FetchedWhenMissingOrStaleAndReadWhole)
{
    // EnsureRankingFile gets its downloader as an argument, so asked shows exactly which files it
    // requested.
    const auto dl = [this](const QString& n) { return download(n); };
    ASSERT_EQ(server->control(QStringLiteral("ranking 20240105 3")), QStringLiteral("OK"));
    RankingDateRecord date = dateOnServer();
    asked.clear();
    EXPECT_EQ(EnsureRankingFile(folder.path(), 3, date, dl), TRankingFetch::Fetched);
    EXPECT_EQ(asked, QStringList{QStringLiteral("SIMRK003.DAT")});
    const QString path = QDir(folder.path()).filePath(RankingFileName(3));
    SignalRankingHeader head;
    std::vector<SignalRankingRecord> records;
    ASSERT_EQ(ReadRankingRecords(path, head, records), TRankingRead::Ok);
    EXPECT_EQ(head.Date, 20240105);
    EXPECT_EQ(head.Sequence, 3);
    EXPECT_EQ(head.TradingMode, 1); // a sell kind
    ASSERT_GT(head.Count, 0);
    EXPECT_EQ(static_cast<int>(records.size()), head.Count);
    for (const SignalRankingRecord& r : records) {
        EXPECT_GE(r.Result().Technical, 1);
        EXPECT_LE(r.Result().Technical, 16);
        EXPECT_GT(r.Result().TradeCount, 0);
        EXPECT_EQ(r.CodeText().trimmed().size(), 4);
        EXPECT_EQ(r.Signal(), 1);
    }
    // Offset 44 is the float that record() below fills from winRate; the file arrives in
    // descending order, equal values allowed.
    for (size_t k = 1; k < records.size(); ++k)
        EXPECT_GE(records[k - 1].f32(44), records[k].f32(44));
    TSortMarks marks;
    // Starting from 1 everywhere shows that the marks of the other columns are reset to 0, not
    // just left alone.
    marks.fill(1);
    SetRankingSortMarks(head, marks);
    EXPECT_EQ(marks[7], 2);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 0), kSortMarkColumns - 1);

    // Current: not fetched again; a new sequence fetches it again.
    asked.clear();
    EXPECT_EQ(EnsureRankingFile(folder.path(), 3, date, dl), TRankingFetch::Present);
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_EQ(server->control(QStringLiteral("ranking 20240105 4")), QStringLiteral("OK"));
    // Read again so that date carries sequence 4 while the ranking file in the folder still has 3.
    date = dateOnServer();
    asked.clear();
    EXPECT_EQ(EnsureRankingFile(folder.path(), 3, date, dl), TRankingFetch::Fetched);
    // Sequence 4 in the header shows that the stale file on disk was replaced.
    ASSERT_TRUE(ReadRankingHeader(path, head));
    EXPECT_EQ(head.Sequence, 4);
    // A waiting kind marks no stock as signalled today.
    ASSERT_EQ(EnsureRankingFile(folder.path(), 5, date, dl), TRankingFetch::Fetched);
    ASSERT_EQ(ReadRankingRecords(QDir(folder.path()).filePath(RankingFileName(5)), head, records), TRankingRead::Ok);
    EXPECT_EQ(head.TradingMode, 0);
    ASSERT_FALSE(records.empty());
    EXPECT_NE(records[0].Signal(), 1);
}

TEST_F(RankingFiles, DamagedFileKeepsTheWholeRecordsRead)
{
    ASSERT_EQ(server->control(QStringLiteral("rankingfile 2 damaged")), QStringLiteral("OK"));
    const auto dl = [this](const QString& n) { return download(n); };
    ASSERT_EQ(EnsureRankingFile(folder.path(), 2, dateOnServer(), dl), TRankingFetch::Fetched);
    // This changes only what the server hands out; the copy already in the folder stays damaged,
    // as the read below shows.
    ASSERT_EQ(server->control(QStringLiteral("rankingfile 2 whole")), QStringLiteral("OK"));
    SignalRankingHeader head;
    // Three entries are put in beforehand to show that reading replaces the contents: appending
    // would give Count + 2 instead of Count - 1.
    std::vector<SignalRankingRecord> records(3);
    const QString path = QDir(folder.path()).filePath(RankingFileName(2));
    ASSERT_EQ(ReadRankingRecords(path, head, records), TRankingRead::Damaged);
    // The header still states the full count; only the one incomplete record is left out.
    EXPECT_EQ(static_cast<int>(records.size()), head.Count - 1);
    EXPECT_EQ(ReadRankingRecords(path + QStringLiteral("x"), head, records), TRankingRead::Missing);
    EXPECT_EQ(server->control(QStringLiteral("rankingfile 9 damaged")).left(3), QStringLiteral("ERR"));
}

namespace {

// Writes fields at their raw byte offsets. The rule result starts at byte 12, hence 12 + 2 for its
// technical and 12 + 4 for its parameter.
SignalRankingRecord record(int number, const char* code, int market, float winRate, uint8_t highlight = 0)
{
    SignalRankingRecord r;
    r.setI32(4, number);
    r.setI32(8, market);
    r.setU16(12 + 2, 3); // technical
    r.setU16(12 + 4, 10);
    r.setF32(44, winRate);
    // Copies exactly four bytes without a terminator, so code must have at least four characters.
    std::copy_n(code, 4, r.Bytes.begin() + 128);
    r.Bytes[126] = highlight;
    return r;
}

} // namespace

TEST(RankingLists, SortMarksByHeadKey)
{
    struct Case {
        // Direction 0 gives mark 2 and direction 1 gives mark 1. Key 99 ends up on column 7, and
        // the pair 13, 255 marks no column, shown here as -1.
        int key, direction, column, mark;
    } cases[] = {{0, 0, 1, 2}, {1, 1, 0, 1}, {22, 0, 14, 2}, {15, 1, 8, 1}, {99, 0, 7, 2}, {13, 255, -1, 0}};
    for (const Case& k : cases) {
        SignalRankingHeader h;
        h.SortKey = static_cast<uint8_t>(k.key);
        h.SortDirection = static_cast<uint8_t>(k.direction);
        TSortMarks marks;
        marks.fill(1);
        SetRankingSortMarks(h, marks);
        EXPECT_EQ(std::count(marks.begin(), marks.end(), 0), kSortMarkColumns - (k.column >= 0 ? 1 : 0)) << k.key;
        if (k.column >= 0) {
            EXPECT_EQ(marks[static_cast<size_t>(k.column)], k.mark) << k.key;
        }
    }
}

TEST(RankingLists, HandOffsTakeTheRecordsOfTheRowsShown)
{
    // Win rates are 90, 40, 80 and 85: only 40 falls to the filter, and the 80 shows that the
    // limit itself passes. 7203 appears twice, on markets 1 and 3.
    std::vector<SignalRankingRecord> records{record(7203, "7203", 1, 90, 1), record(6758, "6758", 9, 40),
                                             record(9984, "9984", 1, 80), record(7203, "7203", 3, 85)};
    // 勝率８０％以上 (item 4) hides record 1: row 1 is record 2.
    TRankingList list = FillRankingList(records, 10, 1, 4, 0, [](int) { return QString(); });
    ASSERT_EQ(list.RecordOf, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(list.Rows[1][1].trimmed(), QStringLiteral("9984"));
    // The key is the code times ten plus the market: 7203 on market 1 gives 72031.
    EXPECT_EQ(list.Highlight[72031], 1);
    // Fewer than two checked: every listed row; two or more: those.
    EXPECT_EQ(HandOffRecords(list, {0, 1, 0}), (std::vector<int>{0, 2, 3}));
    // Checked rows 1 and 2 are translated through RecordOf to records 2 and 3.
    EXPECT_EQ(HandOffRecords(list, {0, 1, 1}), (std::vector<int>{2, 3}));

    // QVRES001.COD as the suite's code-file writer builds it from the ranking's header and stocks.
    EXPECT_EQ(ResultListBytes(RankingListHeader(1, 20240105), RankingHandOffStocks(records, {1, 2})),
              "V0104 20240105" + toSjis(QStringLiteral("本日の買いサイン銘柄")) + "\r\n6758499841");

    // The board: a code number written once, market 9 as 4, at most 30 candidates.
    EXPECT_EQ(BoardCodeBytes(RankingBoardStocks(records, {0, 1, 3, 2})), "72031\r\n67584\r\n99841\r\n");
    std::vector<int> many(40, 1);
    // Index 31 is the 32nd candidate. The limit of 30 counts candidates before repeats are
    // dropped, so 9984 is not written although the output holds a single line.
    many[31] = 2;
    EXPECT_EQ(BoardCodeBytes(RankingBoardStocks(records, many)), "67584\r\n");
}

TEST(RankingLists, GridCsvQuotesEveryCellAndSkipsColumns)
{
    QTemporaryDir d;
    const QString path = d.filePath(QStringLiteral("out.csv"));
    const std::vector<QStringList> rows{{QStringLiteral("市場"), QStringLiteral("ﾁｬｰﾄ"), QStringLiteral("名")},
                                        {QStringLiteral("東証"), QString(), QStringLiteral("a\"b")}};
    ASSERT_TRUE(WriteGridCsv(rows, {1}, path));
    // Column 1 is skipped in the heading and the data row alike. Each cell, the last included, is
    // followed by a comma, and a quote inside a cell is doubled.
    EXPECT_EQ(readAll(path), toSjis(QStringLiteral("\"市場\",\"名\",\r\n\"東証\",\"a\"\"b\",\r\n")));
    ASSERT_TRUE(WriteGridCsv(rows, {}, path));
    // With nothing skipped, the empty cell is still written as a pair of quotes, which keeps the
    // columns aligned.
    EXPECT_EQ(readAll(path), toSjis(QStringLiteral("\"市場\",\"ﾁｬｰﾄ\",\"名\",\r\n\"東証\",\"\",\"a\"\"b\",\r\n")));
    // The subfolder does not exist, so the file cannot be created and the writer reports false.
    EXPECT_FALSE(WriteGridCsv(rows, {}, d.filePath(QStringLiteral("missing/out.csv"))));
}
