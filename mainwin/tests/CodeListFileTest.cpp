/*
 * Exercises the code list files: registered stocks with alarm limits, the shorter 225 lists,
 * loading into a board, importing codes from other text, and marking a fired alarm in place. Tests
 * that need a file make it in a temporary directory, while the parsers, the importer and the
 * marker are also fed lines or bytes directly. Several results are written back and compared byte
 * for byte or read again, so reader and writer must agree on every column. The date is passed in,
 * which keeps firing results independent of the day of the run.
 */
#include "mainwin/engine/CodeListFile.h"

#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/tests/core/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace qv;

namespace {

using test::readAll;
constexpr auto writeRaw = test::writeBytes;

// Sets only code and market. Limits, item, date and state keep the record's defaults, which must
// equal what a line with blank fields reads as.
TRegStockRec stock(const QString& code, uint8_t market)
{
    TRegStockRec s;
    s.Code = code;
    s.CodeNo = static_cast<uint16_t>(code.toInt());
    s.Market = market;
    return s;
}

// The columns are fixed: code and market 5, two limits of 11, item 1, date 8 and state 1, which
// with five commas makes 42.
const QString kNoLimits = QStringLiteral("72031,           ,           , ,        , ");

} // namespace

TEST(RegCodeListFile, StockWithoutLimitsIsTitleAndOne42ByteLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(CodeListFileName(7));
    EXPECT_TRUE(path.endsWith("QVLIST07.COD"));
    ASSERT_EQ(WriteRegCodeList(path, QStringLiteral("テスト"), {stock("7203", 1)}), ListWrite::Written);

    EXPECT_EQ(kNoLimits.size(), 42);
    // Comparing raw bytes fixes the Shift-JIS title and the CR LF ends, which reading the file
    // back would not reveal.
    EXPECT_EQ(readAll(path), toSjis(u"テスト") + "\r\n" + kNoLimits.toLatin1() + "\r\n");

    TRegCodeList list;
    ASSERT_EQ(ReadRegCodeList(path, 20261213, list), ListFileStatus::Ok);
    EXPECT_EQ(list.Title, QStringLiteral("テスト"));
    ASSERT_EQ(list.Stocks.size(), 1u);
    EXPECT_EQ(list.Stocks[0], stock("7203", 1)); // item 255, limits and date none, state 255
    EXPECT_EQ(ReadCodeListTitle(path), QStringLiteral("テスト"));
}

TEST(RegCodeListFile, FiringCountsOnlyOnItsOwnDay)
{
    // The last two fields are the firing date and the state, here upper limit reached on 20261212.
    const QStringList lines{QStringLiteral("72030,       1500,       1200,0,20261212,1")};
    const auto sameDay = ParseStockLines(lines, 20261212);
    ASSERT_EQ(sameDay.size(), 1u);
    EXPECT_EQ(sameDay[0].FiredState, 1);
    EXPECT_EQ(sameDay[0].Upper, 1500);
    EXPECT_EQ(sameDay[0].Lower, 1200);
    EXPECT_EQ(sameDay[0].AlarmItem, 0);
    EXPECT_EQ(FormatStockLine(sameDay[0]), lines[0]);

    // The state is dropped but the date stays, so the line written back carries 255 beside the old
    // date.
    const auto nextDay = ParseStockLines(lines, 20261213);
    EXPECT_EQ(nextDay[0].FiredState, 255);
    EXPECT_EQ(nextDay[0].FiredDate, 20261212);
    EXPECT_EQ(FormatStockLine(nextDay[0]), QStringLiteral("72030,       1500,       1200,0,20261212,255"));
    // Read again the next day, "255" still counts as no firing (column 42 alone is looked at).
    EXPECT_EQ(ParseStockLines({FormatStockLine(nextDay[0])}, 20261214)[0].FiredState, 255);

    // Today's date without a state is no firing at all: written back it must not come back as
    // "255", whose column 42 would read as a lower limit reached today.
    for (const QString& state : {QStringLiteral(" "), QStringLiteral("'")}) {
        SCOPED_TRACE(state.toStdString());
        const auto noState =
            ParseStockLines({QStringLiteral("72030,       1500,       1200,0,20261212,") + state}, 20261212);
        EXPECT_EQ(noState[0].FiredState, 255);
        // Dropping the date as well leaves that field blank when written, so the second read has
        // no date that could match today.
        EXPECT_EQ(noState[0].FiredDate, kEmptyValue);
        const auto again = ParseStockLines({FormatStockLine(noState[0])}, 20261212);
        EXPECT_EQ(again[0], noState[0]);
    }
}

TEST(RegCodeListFile, StockLineReadingRules)
{
    struct Case {
        const char* name;
        QStringList lines;
        // Number of records expected; only the first is compared in detail, so this count alone
        // shows whether a second line was kept.
        size_t count;
        QString code;
        uint8_t market;
        // One unreadable limit clears both: "1x00" also discards the valid 100, while the alarm
        // item 1 survives.
        int32_t upper, lower, item;
    };
    const int32_t none = kEmptyValue;
    const Case cases[] = {
        {"blank line is 0000 market 0", {QString()}, 1, "0000", 0, none, none, 255},
        {"short code padded", {QStringLiteral("  11 ")}, 1, "0011", 0, none, none, 255},
        {"duplicate skipped", {kNoLimits, kNoLimits}, 1, "7203", 1, none, none, 255},
        {"same code other market kept", {kNoLimits, QStringLiteral("72030")}, 2, "7203", 1, none, none, 255},
        {"comma in code gives empty code", {QStringLiteral("7,030")}, 1, "", 0, none, none, 255},
        {"bad limit drops limits",
         {QStringLiteral("72031,       1x00,        100,1,        , ")},
         1,
         "7203",
         1,
         none,
         none,
         1},
        {"volume limit only",
         {QStringLiteral("99840,      50000,           ,1,        , ")},
         1,
         "9984",
         0,
         50000,
         none,
         1},
        {"negative change limit",
         {QStringLiteral("99840,        -20,        -50,2,        , ")},
         1,
         "9984",
         0,
         -20,
         -50,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = ParseStockLines(c.lines, 20261213);
        ASSERT_EQ(got.size(), c.count);
        EXPECT_EQ(got[0].Code, c.code);
        EXPECT_EQ(got[0].Market, c.market);
        EXPECT_EQ(got[0].Upper, c.upper);
        EXPECT_EQ(got[0].Lower, c.lower);
        EXPECT_EQ(got[0].AlarmItem, c.item);
    }
    // Forty different codes, so it is the limit of 30 and not the duplicate rule that shortens the
    // list.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("%1").arg(1301 + i) + "0";
    EXPECT_EQ(ParseStockLines(many, 0).size(), 30u);
}

TEST(RegCodeListFile, EmptyListDeletesFileAndEmptyCodesAreLeftOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(CodeListFileName(1));
    ASSERT_EQ(WriteRegCodeList(path, "t", {stock("7203", 1), stock("", 0), stock("6758", 1)}), ListWrite::Written);
    // The title and two stocks make three line ends; the stock without a code leaves no blank
    // line.
    EXPECT_EQ(readAll(path).count("\r\n"), 3);
    // An empty list removes the file, title included, so the readers below must cope with its
    // absence.
    EXPECT_EQ(WriteRegCodeList(path, "t", {}), ListWrite::Deleted);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ReadCodeListTitle(path), QString());
    TRegCodeList list;
    EXPECT_EQ(ReadRegCodeList(path, 0, list), ListFileStatus::NotFound);
}

TEST(BoardCodeList, LoadsDistinctCodesUpToCapacityWithTodaysFirings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(CodeListFileName(3));
    QStringList lines{QStringLiteral("板")};
    // The market is corrected before duplicates are compared: 72034 becomes 7203 on market 0, and
    // the next line then repeats it.
    lines << QStringLiteral("72034,           ,           , ,        , ") // market 4 reads as 0
          << QStringLiteral("72030")                                      // duplicate of the first after that
          << QStringLiteral("67581,       3000,       2000,0,20261213,3")
          << QStringLiteral("99841,       3000,       2000,0,20261212,3");
    // Filler beyond the capacity of 10. Three stocks come before it, so the last slot, index 9,
    // holds the seventh filler code, 1307.
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("%10").arg(1301 + i);
    ASSERT_TRUE(writeSjisLines(path, lines).ok());

    TBoardListLoad load;
    ASSERT_TRUE(ReadBoardCodeList(path, 10, "20261213", load));
    EXPECT_EQ(load.Title, QStringLiteral("板"));
    ASSERT_EQ(load.Codes.size(), 10u);
    EXPECT_EQ(load.Codes[0].Code, "7203");
    EXPECT_EQ(load.Codes[0].Market, 0);
    EXPECT_EQ(load.Codes[1].Code, "6758");
    // State 3 combines upper 1 and lower 2, and counts because its date is the one passed in. The
    // next stock has the same state with yesterday's date and shows neither.
    EXPECT_TRUE(load.Codes[1].UpperFiredToday && load.Codes[1].LowerFiredToday);
    EXPECT_FALSE(load.Codes[2].UpperFiredToday || load.Codes[2].LowerFiredToday);
    EXPECT_EQ(load.Codes[2].Upper, 3000);
    EXPECT_TRUE(load.AlarmActive);
    EXPECT_EQ(load.Codes[9].Code, "1307");

    TBoardListLoad missing;
    EXPECT_FALSE(ReadBoardCodeList(dir.filePath("QVLIST09.COD"), 30, "20261213", missing));
}

TEST(Code225ListFile, ReadsLenientlyAndWritesFiveCharacterLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Code225ListFileName(5));
    EXPECT_TRUE(path.endsWith("QV225B05.COD"));
    // A blank or absent market digit reads as 0, "!!!!1" is dropped as no code, and the second
    // 72031 is a duplicate.
    writeRaw(path, QByteArray("225\r\n7203 \r\n72031\r\n!!!!1\r\n6758\r\n72031\r\n"));
    T225CodeList list;
    ASSERT_EQ(Read225CodeList(path, list), ListFileStatus::Ok);
    EXPECT_EQ(list.Title, "225");
    const std::vector<T225Code> want{{"7203", 0}, {"7203", 1}, {"6758", 0}};
    EXPECT_EQ(list.Codes, want);

    ASSERT_EQ(Write225CodeList(path, "225", list.Codes), ListWrite::Written);
    // The writer adds the market digit even where the input had none, so 6758 comes back as 67580.
    EXPECT_EQ(readAll(path), QByteArray("225\r\n72030\r\n72031\r\n67580\r\n"));
    EXPECT_EQ(ReadCodeListTitle(path), "225");
    EXPECT_EQ(Write225CodeList(path, "225", {}), ListWrite::Deleted);
    EXPECT_FALSE(QFile::exists(path));
}

// The importer first votes on which column holds codes, then reads that column. Columns count from
// 0. In a separated file, codes found only in the last column give NoCodes, while a file without
// separators is read as one column.
TEST(ImportCodes, ColumnVoteAndReading)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        ImportStatus status;
        int column;
        QStringList codes; // code + market digit
    };
    const Case cases[] = {
        {"second column wins",
         "A,72031,x\r\nB,67580,y\r\nC,9984,z\r\n",
         ImportStatus::Ok,
         1,
         {"72031", "67580", "99840"}},
        {"codes only in the last column", "A,72031\r\nB,6758\r\n", ImportStatus::NoCodes, 0, {}},
        {"one column without separators", "7203\n6758\n'9984'\n\n", ImportStatus::Ok, 0, {"72030", "67580", "99840"}},
        {"tab separated, quotes dropped", "\"7203\"\tトヨタ\n1301\t極洋\n", ImportStatus::Ok, 0, {"72030", "13010"}},
        {"market digit above 5 ignored", "72039,a\n", ImportStatus::Ok, 0, {"72030"}},
        {"empty file", "", ImportStatus::EmptyFile, 0, {}},
        {"binary file", QByteArray("7203,\x01\x02", 7), ImportStatus::NotText, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TImportResult r = ImportCodesFromBytes(c.bytes);
        EXPECT_EQ(r.Status, c.status);
        // A failed import is judged by its status alone; column and codes are not compared.
        if (r.Status != ImportStatus::Ok)
            continue;
        EXPECT_EQ(r.Column, c.column);
        QStringList got;
        // Joining the market digit shows the default too: 9984 without a digit appears as 99840.
        for (const TImportCode& ic : r.Codes)
            got << ic.Code + QString::number(ic.Market);
        EXPECT_EQ(got, c.codes);
    }
}

TEST(ImportCodes, VotesOnFirst1000LinesReadsAllUpTo225)
{
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += "x,y\n"; // no codes in the voting lines
    bytes += "7203,a\n";
    EXPECT_EQ(ImportCodesFromBytes(bytes).Status, ImportStatus::NoCodes);

    QByteArray many;
    // Here the vote succeeds and 300 codes are offered, so the cut to 225 comes from the limit on
    // results.
    for (int i = 0; i < 300; ++i)
        many += QByteArray::number(1301 + i) + ",n\n";
    const TImportResult r = ImportCodesFromBytes(many);
    ASSERT_EQ(r.Status, ImportStatus::Ok);
    EXPECT_EQ(r.Codes.size(), 225u);
}

TEST(ImportCodes, FailuresCarryTheirMessages)
{
    QTemporaryDir dir;
    EXPECT_EQ(ImportCodesFromText(dir.filePath("none.txt")).Status, ImportStatus::CannotOpen);
    struct Case {
        ImportStatus status;
        const char* title;
        const char* line1;
        // The icon follows the title: 2 for a warning, 0 for information and 3 for an error.
        int icon;
    };
    const Case cases[] = {
        {ImportStatus::CannotOpen, "警告", "ファイルは存在しないか、共有違反です.", 2},
        {ImportStatus::EmptyFile, "警告", "ファイルは０バイトです", 2},
        {ImportStatus::NotText, "警告", "テキストファイルではありません", 2},
        {ImportStatus::NoCodes, "情報", "銘柄コードと思われる数字は存在しませんでした", 0},
        {ImportStatus::Failed, "エラー", "例外エラーが発生しました", 3},
    };
    for (const Case& c : cases) {
        const TImportMessage m = ImportFailureMessage(c.status);
        EXPECT_EQ(m.Title, QString::fromUtf8(c.title));
        EXPECT_EQ(m.Line1, QString::fromUtf8(c.line1));
        EXPECT_EQ(m.Icon, c.icon);
    }
}

TEST(RegCodeListFile, AlarmMarkChangesOnlyTheLineTheBoardLoadedAndCopiesEveryOtherByte)
{
    // Odd lines: a CP932 title, yesterday's upper mark on another stock, a repeat of that stock
    // the readers skip (LF end), the alarm stock, a CP932 name after a CR end, and a last line
    // without a line end.
    const QByteArray mark8306 = "83061,           ,          1,0,20240109,1";
    const QByteArray alarm7203 = "72031,          1,           ,0,        , ";
    // Rows are counted as the board counts them: 8306 is row 1, its repeat takes no row, and 7203
    // is therefore row 2.
    const QByteArray file = toSjis(QStringLiteral("登録①～一覧\r\n")) + mark8306 + "\r\n" + "83061 again\n" +
                            alarm7203 + "\r\n" + toSjis(QStringLiteral("99841 ソフトバンク\r")) + "13011";
    ASSERT_TRUE(file.contains("\x87\x40") && file.contains("\x81\x60")); // ① and ～ as Windows writes them
    struct Case {
        const char* what;
        const char* code;
        // The state is 1 for the upper limit and 2 for the lower. It is added to a mark of the
        // same date, so 1 and 2 give 3, but replaces a mark of another day.
        int row, state;
        // The date fills a fixed field of 8, so an unknown one is passed as eight spaces and the
        // columns keep their places.
        const char* date;
        QByteArray line, marked; // the line that changes and what it becomes; empty: no change
    } cases[] = {
        {"upper fired", "7203", 2, 1, "20240110", alarm7203, "72031,          1,           ,0,20240110,1"},
        {"no server date yet", "7203", 2, 1, "        ", alarm7203, "72031,          1,           ,0,        ,1"},
        {"other side the same day", "8306", 1, 2, "20240109", mark8306, "83061,           ,          1,0,20240109,3"},
        {"other side another day", "8306", 1, 2, "20240110", mark8306, "83061,           ,          1,0,20240110,2"},
        {"same side again", "8306", 1, 1, "20240109", mark8306, mark8306},
        {"code not on that row", "8306", 2, 1, "20240110", {}, {}},
        {"row beyond the list", "7203", 9, 1, "20240110", {}, {}},
    };
    for (const Case& c : cases) {
        // Starting from the full file and replacing one line means the comparison covers every
        // other byte, including odd line ends and the repeated stock. A code that is not on the
        // given row must leave the bytes unchanged.
        QByteArray expected = file;
        if (!c.line.isEmpty())
            expected.replace(c.line, c.marked);
        EXPECT_EQ(MarkListAlarmBytes(file, QString::fromLatin1(c.code), c.row, c.state, QString::fromLatin1(c.date)),
                  expected)
            << c.what;
    }
}

TEST(IsFileFree, LockedByAnotherHolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("QVLIST01.COD");
    writeRaw(path, "t\r\n");
    EXPECT_TRUE(IsFileFree(path));
    // A flock lock belongs to the open file, not the process, so this second open acts as another
    // holder within the same test.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Even a shared lock must make the file count as in use.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_FALSE(IsFileFree(path));
    ::close(fd);
    // Closing the descriptor released the lock, so the file is free again with no explicit unlock.
    EXPECT_TRUE(IsFileFree(path));
    // A file that does not exist counts as free, so a caller may go on to create it.
    EXPECT_TRUE(IsFileFree(dir.filePath("missing.COD")));
}
