// The test server's archives of a seeded market, unpacked and expanded, against the server's own
// values; damaged archives and containers.
#include "screening/engine/ArchiveReader.h"
#include "screening/engine/QVSMainte.h"
#include "screening/engine/tests/ScreenTestSupport.h"

#include "platform/testsupport/FullDisk.h"
#include "testserver/market/Market.h"
#include "testserver/screening/ScreeningArchives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::scr;
using qv::ts::ArchiveDamage;

namespace {

// One private data folder with a database, the expander working on it, and the test server's
// archives to feed it. Members are initialised in declaration order, and later ones use earlier
// ones: data takes the path of dir, mainte takes data, archives and dates take market. The market
// is held by reference, so it must outlive the struct. Its dates are read once at construction, so
// a test sets the market clock before it creates an Expansion.
struct Expansion {
    QTemporaryDir dir;
    RecordingSink sink;
    TScreenData data{dir.path() + u'/', &sink};
    TDataMainte mainte{data, &sink};
    ts::Market& market;
    ts::ScreeningArchives archives{market};
    ts::ScreeningDates dates = ts::screeningDatesOf(market);

    explicit Expansion(ts::Market& m) : market(m)
    {
        // The order is index date, stock date, week-end flag, margin date, week-start flag.
        // expectDatabaseEquals reads the first three and the last again to work out the volume
        // base of the running week or month.
        mainte.Dates = {dates.session.toString(QStringLiteral("yyyyMMdd")), dates.stockDataDate(),
                        dates.weekEnd ? 1 : 0, dates.marginDataDate(), dates.weekStart ? 1 : 0};
    }

    // Unpacks the archive of the kind as the communication run does, then expands it.
    bool run(int kind, int hundreds, ArchiveDamage damage = ArchiveDamage::None, ArchiveResult* unpacked = nullptr)
    {
        // Must agree with the hundreds the archive is built with, since the expansion is not given
        // the count as an argument.
        mainte.BarHundreds = hundreds;
        const QString exe = data.path(archives.archiveName(kind, hundreds));
        writeBytes(exe, archives.archive(kind, hundreds, damage));
        ArchiveResult r = ExtractArchiveFiles(exe, dir.path(), ArchiveFileList(kind));
        // The container goes before the result is looked at, so a failed run leaves none behind
        // either; the damage test counts on this when it expects an empty folder.
        QFile::remove(exe);
        if (unpacked)
            *unpacked = r;
        // The ok flag alone does not show that the listed files were there: a readable container
        // without them also gives ok, with fewer names in extracted. Returning here keeps the
        // expander from starting, so the database is not touched.
        if (!r.ok || r.extracted.size() != ArchiveFileList(kind).size())
            return false;
        return mainte.ExpandCompressedData(kind);
    }
};

// Every stock of the content against the database.
void expectDatabaseEquals(Expansion& e, const ts::ArchiveContent& c)
{
    // The kind serves as the row of the date table, the entry within a stock's index record and
    // the choice of data file.
    const int k = c.kind;
    TDateTable dates = TDateTable::parse(readBytes(e.data.path(QStringLiteral("SCGDATE.DAT"))).constData());
    // The loop runs to kMaxBars, not to the number of dates, so positions past the archive's last
    // date must hold kNoDate and not something left over.
    for (int i = 1; i <= kMaxBars; ++i)
        ASSERT_EQ(dates.at(k, i), i <= int(c.dates.size()) ? c.dates[size_t(i - 1)] : kNoDate) << "date " << i;
    const QByteArray index = readBytes(e.data.path(QStringLiteral("SCGIDX.DAT")));
    // The index has a place for each possible code whether or not the archive has that stock, so
    // its size is fixed. The data file below holds records just for the stocks in the archive.
    ASSERT_EQ(index.size(), kCodeCount * kIndexRecordSize);
    const QByteArray file = readBytes(e.data.path(DataFileName(k)));
    const int recSize = k == kMarginSlot ? kMarginRecordSize : kBarRecordSize;
    ASSERT_EQ(file.size(), qsizetype(c.stocks.size()) * recSize);
    const QByteArray base =
        readBytes(e.data.path(k == 2 ? QStringLiteral("SCVWEK.DAT") : QStringLiteral("SCVMON.DAT")));
    // Whether the newest week or month bar is finished, so that the next update starts a new one.
    // With index date 20240110 and stock date 202401090 the first 8 digits differ, so the flags
    // decide for the week, and for the month the newest bar's yyyyMM against 202401. After the
    // close both dates are 20240110 and the bar counts as still running.
    const bool closed = k == 2 ? e.mainte.Dates.indexDate != e.mainte.Dates.stockDate.left(8) &&
                                     (e.mainte.Dates.weekEndFlag == 0 ||
                                      (e.mainte.Dates.weekEndFlag == 2 && e.mainte.Dates.weekStartFlag == 1))
                               : e.mainte.Dates.indexDate != e.mainte.Dates.stockDate.left(8) &&
                                     QString::number(c.dates[0]).left(6) != e.mainte.Dates.indexDate.left(6);
    for (size_t s = 0; s < c.stocks.size(); ++s) {
        const ts::ArchiveStock& st = c.stocks[s];
        SCOPED_TRACE(testing::Message() << "code " << st.code << " market " << int(st.market));
        // Index records are found by code, not by position in the archive: the offset is the
        // code's distance from kFirstCode times the record size.
        const TStockIndexRecord rec =
            TStockIndexRecord::parse(index.constData() + qsizetype(st.code - kFirstCode) * kIndexRecordSize);
        const TStockIndexEntry& en = rec.at(MarketToSlot(st.market), k);
        ASSERT_EQ(en.Market, st.market);
        // Data records lie in archive order without gaps, so the record number is the stock's
        // position in the content, counted from 0.
        ASSERT_EQ(en.RecordNo, s);
        ASSERT_EQ(en.Count, int(st.items.size()));
        ASSERT_EQ(en.VolumeExp, st.volumeExp);
        // Margin items carry their two values in the open and high fields. Splits and volume bases
        // do not apply to this kind, hence the continue.
        if (k == kMarginSlot) {
            auto m = ParseMarginRecord(file.constData() + qsizetype(s) * recSize);
            // Points past the stock's last item must equal an empty point, so the whole record is
            // compared and not just the counted part.
            for (size_t i = 0; i < kMaxBars; ++i) {
                const TStoredMargin want = i < st.items.size()
                                               ? TStoredMargin{int32_t(st.items[i].open), int32_t(st.items[i].high)}
                                               : TStoredMargin{};
                ASSERT_EQ(m[i], want) << "point " << i + 1;
            }
            continue;
        }
        auto bars = ParseBarRecord(file.constData() + qsizetype(s) * recSize);
        for (size_t i = 0; i < kMaxBars; ++i) {
            // As with the margin points, bars beyond the stock's count are compared with a default
            // item.
            const ts::ArchiveItem w = i < st.items.size() ? st.items[i] : ts::ArchiveItem{};
            ASSERT_EQ(bars[i], (TStoredBar{w.open, w.high, w.low, w.close, w.volume})) << "bar " << i + 1;
        }
        // The split table belongs to the whole index record, not to one market and kind, so after
        // each kind that carries splits it must match that kind's archive. Unused places must be
        // empty entries.
        for (int sp = 0; sp < kMaxSplits; ++sp) {
            const TSplitEntry want = sp < int(st.splits.size())
                                         ? TSplitEntry{st.splits[size_t(sp)].date, st.splits[size_t(sp)].ratio, 0}
                                         : TSplitEntry{};
            ASSERT_EQ(rec.Split[sp], want) << "split " << sp + 1;
        }
        if (k == 2 || k == 3) {
            // The size is checked first because the next line reads four bytes at offset s * 4
            // directly from the buffer.
            ASSERT_GE(base.size(), qsizetype(s + 1) * 4);
            // The base is the volume that later updates add the day's volume to. A running bar
            // keeps the volume of the newest item, while a finished one gives 0 because the next
            // bar starts from nothing.
            ASSERT_EQ(le::u32(base.constData(), s * 4), closed ? 0u : st.items.front().volume);
        }
    }
}

// Under the sanitizers the market's history is built many times slower: fewer stocks there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerDivisor = 10;
#else
// Also read by FullMarketRoundTrips, which skips itself when this is above 1.
constexpr int kSanitizerDivisor = 1;
#endif

ts::MarketOptions options(int stocks)
{
    // The seed is fixed, so the markets of these tests differ in their number of stocks and in
    // what each test sets afterwards.
    ts::MarketOptions o;
    o.seed = 1;
    o.stocks = stocks;
    return o;
}

} // namespace

// Each bar count expands into its own folder; the bar counts share one market, whose history
// (drawn minute by minute) is most of the cost.
TEST(ArchiveExpansion, SeededMarketRoundTripsEveryKindAtEachBarCount)
{
    ts::Market market(options(300 / kSanitizerDivisor));
    // Half past three is after the close, so the archives already contain 10 January. The time is
    // set before any Expansion reads the market's dates.
    market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
    for (int hundreds : {1, 3, 5}) {
        SCOPED_TRACE(testing::Message() << "hundreds " << hundreds);
        // A failed bar count ends only its own round trip.
        [&] {
            Expansion e(market);
            // The kinds go into the same folder one after another and share SCGIDX.DAT and
            // SCGDATE.DAT, so each expansion has to fit into a database that already holds the
            // earlier kinds.
            for (int kind : {1, 2, 3, 4, 5}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind);
                ASSERT_TRUE(e.run(kind, hundreds)) << e.sink.text().toStdString();
                EXPECT_TRUE(e.sink.boxes.isEmpty()) << e.sink.text().toStdString();
                // The expansion uses up the unpacked file; one left behind would mean the kind was
                // not finished.
                EXPECT_FALSE(QFile::exists(e.data.path(CompressedFileName(kind))));
                expectDatabaseEquals(e, e.archives.content(kind, hundreds));
                EXPECT_EQ(e.sink.progress.last(), KindName(kind) + QStringLiteral("データ更新完了"));
            }
        }();
    }
}

TEST(ArchiveExpansion, SessionDayBeforeTheCloseArchivesThePreviousDay)
{
    ts::Market market(options(60 / kSanitizerDivisor));
    // During the session the index date is 10 January but the stock data end on the 9th. The two
    // dates differ here, so the week and month conditions of expectDatabaseEquals come into play;
    // in the tests set to 15:30 the equal dates settle the matter at once.
    market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(10, 30)));
    Expansion e(market);
    for (int kind : {1, 2, 3}) {
        ASSERT_TRUE(e.run(kind, 1)) << e.sink.text().toStdString();
        const ts::ArchiveContent c = e.archives.content(kind, 1);
        expectDatabaseEquals(e, c);
    }
    EXPECT_EQ(e.archives.content(1, 1).dates.front(), 20240109);
}

// Damaged archives from the test server: the Part's texts, then the received data are reset; a
// good archive afterwards restores the database.
TEST(ArchiveExpansion, DamagedArchivesResetAndAGoodOneRestores)
{
    ts::Market market(options(40));
    market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
    const struct {
        ArchiveDamage damage;
        QString title;
        QString line1;
    } cases[] = {
        {ArchiveDamage::ReservedKind, QStringLiteral("エラー"),
         QStringLiteral("予備データ構成フラグが使用されています")},
        {ArchiveDamage::CodeAbove9999, QStringLiteral("エラー"),
         QStringLiteral("日足[10000] コード・市場フラグの読み込みに失敗しました")},
        {ArchiveDamage::Bars501, QStringLiteral("例外エラー発生(範囲チェック)"),
         QStringLiteral("データが壊れている可能性があります")},
        {ArchiveDamage::Splits21, QStringLiteral("例外エラー発生(範囲チェック)"),
         QStringLiteral("データが壊れている可能性があります")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line1.toStdString());
        Expansion e(market);
        // Two kinds are expanded before the damage, so the empty folder expected below shows that
        // the reset takes the week's data too, not just those of the damaged day kind.
        ASSERT_TRUE(e.run(1, 1));
        ASSERT_TRUE(e.run(2, 1));
        ASSERT_FALSE(e.run(1, 1, c.damage));
        ASSERT_FALSE(e.sink.boxes.isEmpty());
        EXPECT_EQ(e.sink.boxes[0].title, c.title);
        EXPECT_EQ(e.sink.boxes[0].line1, c.line1);
        EXPECT_EQ(QDir(e.dir.path()).entryList(QDir::Files), QStringList()) << "every received file is gone";
        e.sink.boxes.clear();
        // After a reset nothing is left to build on, so this run has to create the index and date
        // files anew.
        ASSERT_TRUE(e.run(1, 1));
        expectDatabaseEquals(e, e.archives.content(1, 1));
    }
}

// A container that ends early, or that lacks a listed file, writes nothing: the database stays.
TEST(ArchiveExpansion, TruncatedContainerOrMissingFileLeavesTheDatabase)
{
    ts::Market market(options(40));
    market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
    Expansion e(market);
    ASSERT_TRUE(e.run(1, 1));
    // The bytes are kept from before the failures, because comparing with the archive's content
    // would not reveal a file that was rewritten with equal stocks but different filler.
    const QByteArray day = readBytes(e.data.path(QStringLiteral("SCGDAY.DAT")));
    const QByteArray idx = readBytes(e.data.path(QStringLiteral("SCGIDX.DAT")));
    ArchiveResult r;
    // run() stops after the unpacking here, and r shows that the failure came from the container
    // and not from the expansion.
    EXPECT_FALSE(e.run(1, 1, ArchiveDamage::Truncated, &r));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.extracted.isEmpty());
    EXPECT_FALSE(QFile::exists(e.data.path(QStringLiteral("V01REALDAY.CMP"))));
    // An archive of other files only: the listed one is missing.
    const QString exe = e.data.path(e.archives.archiveName(1, 1));
    // A sound container whose second member is a genuine archive file name, but one that the list
    // for kind 1 does not ask for.
    writeBytes(exe, ts::ScreeningArchives::selfExtractingZip(
                        {{QStringLiteral("README.TXT"), "x"}, {QStringLiteral("V01REALWEK.CMP"), "y"}}));
    // Called directly because run() would overwrite the container with one of its own.
    r = ExtractArchiveFiles(exe, e.dir.path(), ArchiveFileList(1));
    // An absent member is not an error to the reader; a caller has to compare the number of
    // extracted names with its list, as run() does.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.extracted.isEmpty());
    EXPECT_FALSE(QFile::exists(e.data.path(QStringLiteral("README.TXT"))));
    EXPECT_FALSE(QFile::exists(e.data.path(QStringLiteral("V01REALWEK.CMP"))));
    EXPECT_EQ(readBytes(e.data.path(QStringLiteral("SCGDAY.DAT"))), day);
    EXPECT_EQ(readBytes(e.data.path(QStringLiteral("SCGIDX.DAT"))), idx);
    EXPECT_TRUE(e.sink.boxes.isEmpty());
}

// Paths inside the archive never place a file: the base name decides, in the given folder only.
TEST(ArchiveReader, TakesListedBaseNamesOnly)
{
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("V01240110009.EXE"));
    // Two listed names sit behind folder paths, one is plain, one differs from a listed name just
    // in case, and one is not listed. Three files are therefore expected, and the text "lower"
    // must not replace "gsidx".
    writeBytes(exe, ts::ScreeningArchives::selfExtractingZip({{QStringLiteral("../../evil/V01SCGZAIMU.DAT"), "zaimu"},
                                                              {QStringLiteral("sub/V01SCGKESSAN.DAT"), "kessan"},
                                                              {QStringLiteral("V01SCG_GSIDX.DAT"), "gsidx"},
                                                              {QStringLiteral("v01scg_gsidx.dat"), "lower"},
                                                              {QStringLiteral("run.bat"), "no"}}));
    const ArchiveResult r = ExtractArchiveFiles(exe, dir.path(), ArchiveFileList(9));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.extracted.size(), 3);
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("V01SCGZAIMU.DAT"))), QByteArray("zaimu"));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("V01SCGKESSAN.DAT"))), QByteArray("kessan"));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("V01SCG_GSIDX.DAT"))), QByteArray("gsidx"));
    // Folders are listed as well, so a "sub" folder created from a member's path would show up.
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    files.sort();
    // The sort goes by character code: the digit in V012 comes before the S, and Z comes before
    // the underscore, which puts V01SCG_GSIDX.DAT last.
    EXPECT_EQ(files, (QStringList{"V01240110009.EXE", "V01SCGKESSAN.DAT", "V01SCGZAIMU.DAT", "V01SCG_GSIDX.DAT"}));
    // Not an archive at all, and a missing file.
    writeBytes(exe, QByteArray(4096, 'M'));
    EXPECT_FALSE(ExtractArchiveFiles(exe, dir.path(), ArchiveFileList(9)).ok);
    EXPECT_FALSE(ExtractArchiveFiles(dir.filePath(QStringLiteral("none.EXE")), dir.path(), ArchiveFileList(9)).ok);
}

// A link already in the data folder under a member's name is replaced by the member, never
// written through: the file it points at stays as it was.
TEST(ArchiveReader, NeverWritesThroughALinkInTheFolder)
{
    QTemporaryDir dir, outside;
    const QString victim = outside.filePath(QStringLiteral("victim.dat"));
    writeBytes(victim, "keep me");
    const QString member = dir.filePath(QStringLiteral("V01SCGZAIMU.DAT"));
    ASSERT_TRUE(QFile::link(victim, member));
    const QString dangling = dir.filePath(QStringLiteral("V01SCGKESSAN.DAT"));
    // The target does not exist, and QFile::exists reports false for such a link, so a check for
    // an existing file would overlook it. Writing through it would create absent.dat in the other
    // folder.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("absent.dat")), dangling));
    const QString exe = dir.filePath(QStringLiteral("V01240110009.EXE"));
    writeBytes(exe, ts::ScreeningArchives::selfExtractingZip({{QStringLiteral("V01SCGZAIMU.DAT"), "zaimu"},
                                                              {QStringLiteral("V01SCGKESSAN.DAT"), "kessan"}}));
    const ArchiveResult r = ExtractArchiveFiles(exe, dir.path(), ArchiveFileList(9));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Two of the listed names are in the container, and both must arrive although their places
    // were taken by links.
    EXPECT_EQ(r.extracted.size(), 2);
    // Tested apart from the contents, since reading through a link would return the new bytes as
    // well.
    for (const QString& path : {member, dangling})
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << path.toStdString();
    EXPECT_EQ(readBytes(member), QByteArray("zaimu"));
    EXPECT_EQ(readBytes(dangling), QByteArray("kessan"));
    EXPECT_EQ(readBytes(victim), QByteArray("keep me"));
    // The listing would also show an absent.dat created through the dangling link.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"victim.dat"});
}

// A full disk in the middle of unpacking keeps every file the archive would replace.
TEST(ArchiveReader, AFullDiskKeepsTheOldFilesAndSaysWhy)
{
    testsupport::FullFolder folder;
    const QString exe = folder.filePath(QStringLiteral("V01240110009.EXE"));
    QByteArray big(200000, 'z');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7919 % 251); // does not compress to nothing
    // The small member comes first and the large one fails after it. The small one's old file must
    // survive too, so nothing may be replaced before all members have been written.
    writeBytes(exe, ts::ScreeningArchives::selfExtractingZip(
                        {{QStringLiteral("V01SCGZAIMU.DAT"), "zaimu"}, {QStringLiteral("V01SCGKESSAN.DAT"), big}}));
    const QStringList names{"V01SCGZAIMU.DAT", "V01SCGKESSAN.DAT"};
    for (const QString& n : names)
        writeBytes(folder.filePath(n), "old " + n.toLatin1());
    // The outcome comes back as text, "ok" or the reader's error, so that it can be checked after
    // the folder's run has ended.
    const std::optional<QString> said = folder.run(
        [&] {
            const ArchiveResult r = ExtractArchiveFiles(exe, folder.path(), ArchiveFileList(9));
            return r.ok ? QStringLiteral("ok") : r.error;
        },
        8192);
    ASSERT_TRUE(said.has_value());
    // Just the beginning is compared, because the system's own reason follows the path.
    EXPECT_TRUE(said->startsWith(QStringLiteral("cannot write ") + folder.filePath("V01SCGKESSAN.DAT")))
        << said->toStdString();
    for (const QString& n : names)
        EXPECT_EQ(readBytes(folder.filePath(n)), "old " + n.toLatin1());
    QStringList left = folder.entries();
    left.sort();
    // The container and the two old files remain; a partly written temporary file would appear
    // here as an extra name.
    EXPECT_EQ(left, (QStringList{"V01240110009.EXE", "V01SCGKESSAN.DAT", "V01SCGZAIMU.DAT"}));
}

// The whole market (about 4,000 stocks) for the day, margin and five-minute kinds at each bar
// count (the week and month kinds need the whole history of every stock: the default market has them).
// Building the market's history is slow under the sanitizers, so that build leaves it out.
TEST(ArchiveExpansion, FullMarketRoundTrips)
{
    if (kSanitizerDivisor > 1)
        GTEST_SKIP() << "the seeded full market is too slow to build under the sanitizers";
    ts::Market market(options(4000));
    market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
    for (int hundreds : {1, 3, 5}) {
        // A new folder for each bar count, so the expected values are not mixed with bars of
        // another count.
        Expansion e(market);
        for (int kind : {1, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " hundreds " << hundreds);
            ASSERT_TRUE(e.run(kind, hundreds)) << e.sink.text().toStdString();
            expectDatabaseEquals(e, e.archives.content(kind, hundreds));
        }
    }
}

// qvscreendump prints what the expansion stored: the entry, the split table and each bar.
TEST(ArchiveExpansion, ScreenDumpPrintsTheStock)
{
    ts::Market market(options(20));
    market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
    // The split is entered before the archive is built, so it travels through the archive into the
    // index record that the dump prints.
    ASSERT_TRUE(market.setSplit(QStringLiteral("7203"), QDate(2024, 1, 5), 2.0));
    Expansion e(market);
    ASSERT_TRUE(e.run(1, 1)) << e.sink.text().toStdString();
    const ts::ArchiveContent c = e.archives.content(1, 1);
    // Points into c.stocks, so c has to stay alive and unchanged while it is used.
    const ts::ArchiveStock* toyota = nullptr;
    for (const auto& s : c.stocks)
        if (s.code == 7203)
            toyota = &s;
    ASSERT_NE(toyota, nullptr);
    QProcess p;
    // The environment variable QV_BIN_DIR takes precedence over the folder fixed at build time, so
    // the test can run against programs placed elsewhere.
    p.start(qEnvironmentVariable("QV_BIN_DIR", QStringLiteral(QV_BINARY_DIR "/bin")) + QStringLiteral("/qvscreendump"),
            {e.dir.path(), QStringLiteral("stock"), QStringLiteral("7203"), QStringLiteral("1")});
    // This also fails when the program could not be started, which is why the message gives its
    // path.
    ASSERT_TRUE(p.waitForFinished(30000)) << p.errorString().toStdString() << " " << p.program().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The ratio is stored as a whole number in units of 1/100000, so a split of 2.0 reads 200000.
    EXPECT_TRUE(text.contains(QStringLiteral("split 1: 20240105 ratio 200000 weekend 0"))) << text.toStdString();
    // Item 0 is the newest bar, printed as bar 1; the clock stands after the close, so its date is
    // 10 January.
    const ts::ArchiveItem& b = toyota->items[0];
    EXPECT_TRUE(text.contains(QStringLiteral("    1 20240110 %1 %2 %3 %4 %5\n")
                                  .arg(b.open)
                                  .arg(b.high)
                                  .arg(b.low)
                                  .arg(b.close)
                                  .arg(b.volume)))
        << text.toStdString();
    // The space after the number keeps a longer count from matching, as 10 would within 100.
    EXPECT_TRUE(text.contains(QStringLiteral("count %1 ").arg(toyota->items.size())));
}
