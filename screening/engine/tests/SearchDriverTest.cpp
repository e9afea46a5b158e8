// Whole searches over a database built from the test server's archives: the hits and their values
// against the literal judgement of every target, the result files, cancelling, a search without
// hits, the saved layout, stocks without a trade on the newest day, damaged records, and the
// sorts of the hit table.
#include "screening/engine/ResultSort.h"
#include "screening/engine/SearchDriver.h"
#include "screening/engine/StockJudge.h"
#include "screening/engine/tests/KernelReference.h"
#include "screening/engine/tests/ConditionRows.h"
#include "screening/engine/tests/ScreenDatabase.h"
#include "screening/engine/tests/ScreenTestSupport.h"
#include "platform/testsupport/CoreApp.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::scr;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Address-sanitised builds run much slower, so they search a smaller market. Expectations on the
// number of targets must scale with kStocks or with the hits found to hold at both sizes.
constexpr int kStocks = 40;
#else
constexpr int kStocks = 200;
#endif

void ensureApp() { testsupport::coreApp("qv_screen_engine_tests"); }

// One database per run, copied per test so each test may damage its own.
const QString& sourceDatabase()
{
    // Both statics are set up on the first call and last until the process ends, when the
    // directory is deleted. The fixed clock places the newest day in January 2024, which the date
    // label test relies on. The lambda returns a value, so it reports with ADD_FAILURE, as ASSERT
    // macros need a void function; the folder is returned even when the build failed.
    static QTemporaryDir dir;
    static const QString folder = [] {
        ts::MarketOptions o;
        o.seed = 3;
        o.stocks = kStocks;
        ts::Market market(o);
        market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
        QString why;
        const QString f = dir.path() + u'/';
        if (!BuildScreenDatabase(market, f, 5, &why))
            ADD_FAILURE() << why.toStdString();
        return f;
    }();
    return folder;
}

// Receives the driver's callbacks and checks them as they arrive; the tests read the counters once
// RunSearch has returned.
struct Sink : TSearchSink {
    TResultStore* store = nullptr;
    TSearchDriver* driver = nullptr;
    int cancelAfterHits = -1;
    bool onMainThread = true;
    int started = 0, ended = 0, added = 0, gauge = 0;
    TSearchLabels labels;
    TSearchOutcome outcome;
    // A fixed 7 per character makes column widths predictable without a font: a six-character text
    // measures 42.
    int TextWidth(const QString& t) override { return 7 * int(t.size()); }
    void SearchStarted() override
    {
        ++started;
        // Reset per search, because one Search object runs several and hit positions start again
        // at 1.
        added = 0;
    }
    void HeaderReady(const TSearchHeader&, const TSearchLabels& l) override { labels = l; }
    void HitsAdded(int first, int count) override
    {
        // Stays false once a single call has come from another thread, so a later good call can't
        // hide it.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        // Batches must join without gap or overlap, counted from 1: after a batch of three, the
        // next one has to start at 4.
        EXPECT_EQ(first, added + 1);
        added += count;
        // Cancels from inside the callback, while RunSearch is still working. A negative limit
        // turns this off.
        if (cancelAfterHits >= 0 && added >= cancelAfterHits)
            driver->Cancel();
    }
    void GaugePosition(int p, int) override { gauge = p; }
    void SearchEnded(const TSearchOutcome& o) override
    {
        ++ended;
        outcome = o;
    }
};

// A private copy of the database with all that a search needs. The member order matters: data
// takes its path from dir, and results and driver are built on data. Destruction runs backwards,
// so the directory is removed last.
struct Search {
    QTemporaryDir dir;
    RecordingSink messages;
    TScreenData data{dir.path() + u'/', &messages};
    TResultStore results{data};
    TSearchDriver driver{data, results};
    Sink sink;

    Search()
    {
        // HitsAdded dereferences QCoreApplication::instance(), so the application must exist
        // before the first search.
        ensureApp();
        for (const QString& name : QDir(sourceDatabase()).entryList(QDir::Files))
            QFile::copy(sourceDatabase() + name, data.path(name));
        sink.store = &results;
        sink.driver = &driver;
    }
    // Stores the rows as condition file number, which run then names in its request. The list must
    // not be longer than the record's Rows array.
    void condition(int number, std::vector<TConditionRow> rows, int kind = 1)
    {
        TConditionRecord c;
        c.BarKind = uint8_t(kind);
        c.setTitle(QStringLiteral("テスト条件"));
        c.RowCount = uint8_t(rows.size());
        for (size_t k = 0; k < rows.size(); ++k)
            c.Rows[k] = rows[k];
        ASSERT_TRUE(WriteConditionFile(data, c, number));
    }
    // Searches synchronously. The defaults are the newest date, one thread and the cache. Numbers
    // 1, 2, 3, 5 and 6 become indexes 0, 1, 2, 4 and 5 of Flags; index 3 keeps its default.
    TSearchOutcome run(int number, int dateIndex = 1, int threads = 1, bool cache = true)
    {
        TSearchRequest r;
        r.Condition = number;
        r.DateIndex = dateIndex;
        for (int b : {1, 2, 3, 5, 6})
            r.Targets.Flags[size_t(b - 1)] = 1;
        r.Threads = threads;
        r.UseCache = cache;
        return driver.RunSearch(r, &sink);
    }
};

// As an end of a row's value range it is wide enough to act as no limit.
constexpr double kBig = 999999999999.0;

// The literal judgement of every target (no cache, one thread), as the oracle of a search.
std::vector<std::pair<int, std::array<Real48Bytes, 20>>> oracle(Search& s, int number, int dateIndex)
{
    // Reading the condition back from its file makes the oracle judge the same stored rows as the
    // search.
    TConditionRecord c;
    EXPECT_TRUE(ReadConditionFile(s.data, c, number));
    s.data.OpenStockIndexFile();
    s.data.OpenBarFiles(BarKindToFileSlot(c.BarKind));
    s.data.ReadDateTable();
    s.data.ReadKrDateFile();
    TSideData side(s.data);
    side.OpenSideDataFiles();
    bool fuzzy = false, margin = false;
    // Goes through the whole Rows array and not just RowCount, so unused rows must keep a neutral
    // group and indicator. A group other than 0 and 255 turns on fuzzy judging for the whole
    // condition; indicators 32 to 34 make the series load with the margin flag set.
    for (const TConditionRow& r : c.Rows) {
        fuzzy = fuzzy || (r.FuzzyGroup != 0 && r.FuzzyGroup != 255);
        margin = margin || (r.IndicatorId >= 32 && r.IndicatorId <= 34);
    }
    std::vector<std::pair<int, std::array<Real48Bytes, 20>>> out;
    TStockSeries series;
    TStockIndexRecord index;
    // The targets come from the driver, so a search must have run first on the same object. They
    // are taken in the driver's order and not sorted here, while hitsOf sorts by key; the two
    // lists can match only if that order rises by key.
    for (const TSearchTarget& t : s.driver.Targets()) {
        if (!ReadStockSeries(s.data, &side, t.Code, t.MarketSlot, c.BarKind, dateIndex, margin, true, true, series,
                             &index))
            continue;
        // Repeats the rule for the newest date: a stock that did not trade is no hit there for
        // kinds 1 to 3, but an older date index keeps it.
        if (c.BarKind <= 3 && dateIndex == 1 && !series.Traded)
            continue;
        std::array<double, 20> v;
        // Columns that the judgement leaves untouched then count as not computable.
        v.fill(kNotComputable);
        TJudgeOptions o;
        o.FuzzyMode = fuzzy;
        // Zero means that the stock meets the condition.
        if (JudgeStock(dateIndex, c, series, v, index, t.Code, t.MarketSlot, o) != 0)
            continue;
        // Hits store six-byte reals, which hold fewer digits than a double. Converting here allows
        // an exact comparison of bytes; a value that doesn't convert becomes the not-computable
        // pattern.
        std::array<Real48Bytes, 20> b;
        for (int k = 0; k < 20; ++k)
            b[size_t(k)] = doubleToReal48(v[size_t(k)]).value_or(kNotComputable48);
        // Code and market slot share one number: 1301 in slot 1 gives 13011. Dividing by 10 and
        // taking the remainder recovers both, as long as the slot has one digit.
        out.push_back({t.Code * 10 + t.MarketSlot, b});
    }
    s.data.CloseStockIndexFile();
    s.data.CloseBarFiles(BarKindToFileSlot(c.BarKind));
    return out;
}

std::vector<std::pair<int, std::array<Real48Bytes, 20>>> hitsOf(const TResultStore& r)
{
    std::vector<std::pair<int, std::array<Real48Bytes, 20>>> out;
    for (const THitRecord& h : r.Hits)
        out.push_back({h.Code * 10 + h.MarketSlot, h.Values});
    // The table may be in another order, for instance by a saved sort, so the hits are put in key
    // order before comparing.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
}

} // namespace

// A condition without rows rejects nothing, so the hits show which targets reach the judgement at
// all.
TEST(SearchDriver, EmptyConditionHitsEveryTradedTargetAndWritesTheResult)
{
    Search s;
    s.condition(1, {});
    const TSearchOutcome o = s.run(1);
    ASSERT_TRUE(o.Completed) << o.Error.toStdString();
    EXPECT_GT(o.Targets, kStocks / 2);
    EXPECT_EQ(o.Hits, int(s.results.Hits.size()));
    EXPECT_GT(o.Hits, 0);
    EXPECT_EQ(s.sink.started, 1);
    EXPECT_EQ(s.sink.ended, 1);
    EXPECT_EQ(s.sink.added, o.Hits);
    EXPECT_TRUE(s.sink.onMainThread);
    EXPECT_EQ(s.sink.gauge, o.Targets);
    EXPECT_EQ(s.sink.labels.TitleText, QStringLiteral("[001]テスト条件"));
    EXPECT_TRUE(s.sink.labels.DateText.startsWith(QStringLiteral("2024年 1月")));
    // Code order, hit numbers from the search order.
    for (size_t k = 1; k < s.results.Hits.size(); ++k)
        EXPECT_LE(QByteArray(s.results.Hits[k - 1].CodeText.data(), 4),
                  QByteArray(s.results.Hits[k].CodeText.data(), 4));
    // The result is stored under the condition's own number and also under 0, which holds the
    // latest search.
    for (int n : {1, 0}) {
        TResultFileHeader h;
        TResultStore back(s.data);
        ASSERT_TRUE(back.LoadResultFile(n, h)) << n;
        EXPECT_EQ(h.Count, o.Hits);
        EXPECT_EQ(h.DateIndex, 1);
        EXPECT_EQ(back.Hits.size(), s.results.Hits.size());
    }
    EXPECT_TRUE(QFile::exists(s.data.path(QStringLiteral("QVRES001.COD"))));
}

TEST(SearchDriver, FamiliesMatchTheLiteralJudgementWithAndWithoutCacheAndThreads)
{
    Search s;
    // One row per family and a fuzzy group: averages crossing, RSI in a band, the change rate,
    // the volume-average multiple, the close's place in its 60-bar range, a run, a two-line gap,
    // a turn of the closing-line trend, gaps, and the earnings per share.
    const std::vector<std::vector<TConditionRow>> conditions = {
        {ConditionRow(9, 6, 0, 0, {5, 25}, 1, 2, 1, 4, 4, 3), ConditionRow(9, 7, 0, 0, {5, 25}, 1, 2, 1, 4, 4, 3),
         ConditionRow(9, 8, -10, 10, {5, 25}, 1, 2, 1, 4, 4, 3), ConditionRow(9, 9, -kBig, kBig, {25, 75})},
        {ConditionRow(27, 1, 20, 80, {14}), ConditionRow(1, 2, -5, 5), ConditionRow(8, 1, 0.5, 3, {25}),
         ConditionRow(1, 14, 0, 100, {}, 60, 1, 1)},
        {ConditionRow(1, 4, 1, 10, {}, 1), ConditionRow(11, 8, -kBig, kBig, {9, 26})},
        {ConditionRow(12, 16, -100, 0, {9}, 20, 1, 1, 4, 4, 1), ConditionRow(37, 25, 0, 100, {9}, 20, 1, 1, 4, 4, 1),
         ConditionRow(23, 1, 0, 100, {14, 9}, 1, 2, 1, 1, 2)},
        {ConditionRow(43, 10, 0, 0, {5}, 1, 2, 1, 4, 4, 2), ConditionRow(24, 7, 0, 0, {12, 26, 9, 6}, 1, 2, 1, 2, 4, 2),
         ConditionRow(42, 5, 0, 3, {10, 5}, 1, 2, 1, 4, 4, 2)},
        {ConditionRow(1, 33, 0, 5), ConditionRow(206, 201, -kBig, kBig)},
        {ConditionRow(32, 1, 0, kBig), ConditionRow(29, 28, 0, kBig, {20, 20}, 30, 1, 1)},
    };
    int number = 10;
    for (const auto& rows : conditions) {
        SCOPED_TRACE(number);
        s.condition(number, rows);
        // The plain run comes first because it fills the target list that the oracle walks. The
        // cached and the threaded run must then give the same bytes as that one oracle.
        const TSearchOutcome o = s.run(number, 1, 1, false);
        ASSERT_TRUE(o.Completed);
        const auto want = oracle(s, number, 1);
        // Without this, two empty lists would compare equal and the condition would prove nothing.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(hitsOf(s.results), want);
        s.run(number, 1, 1, true);
        EXPECT_EQ(hitsOf(s.results), want) << "cache";
        s.run(number, 1, 4, true);
        EXPECT_EQ(hitsOf(s.results), want) << "four threads";
        ++number;
    }
}

TEST(SearchDriver, UntradedNewestBarIsSkippedOnlyOnTheNewestDate)
{
    Search s;
    // The first target's newest bar becomes a bar without a trade.
    s.condition(1, {});
    // This search only serves to fill the target list.
    s.run(1);
    ASSERT_FALSE(s.driver.Targets().empty());
    const TSearchTarget t = s.driver.Targets().front();
    TStockIndexRecord rec;
    s.data.OpenStockIndexFile();
    ASSERT_TRUE(s.data.ReadStockIndexRecord(rec, t.Code));
    s.data.CloseStockIndexFile();
    const int recordNo = rec.at(t.MarketSlot, 1).RecordNo;
    QFile day(s.data.path(QStringLiteral("SCGDAY.DAT")));
    ASSERT_TRUE(day.open(QIODevice::ReadWrite));
    day.seek(qint64(recordNo) * kBarRecordSize);
    // The first field is copied over the next three and the fifth is cleared: 500, 510, 495, 505
    // and 12000 become four times 500 and 0.
    QByteArray bar = day.read(20);
    std::memcpy(bar.data() + 4, bar.constData(), 4);
    std::memcpy(bar.data() + 8, bar.constData(), 4);
    std::memcpy(bar.data() + 12, bar.constData(), 4);
    std::memset(bar.data() + 16, 0, 4);
    // Reading moved the position 20 bytes on, so it has to go back or the next record would be
    // overwritten.
    day.seek(qint64(recordNo) * kBarRecordSize);
    day.write(bar);
    // Closing flushes the change, so the next search reads it from disk.
    day.close();
    // Looks at the current results through a reference, so it answers for whichever run came last.
    auto hasTarget = [&] {
        for (const THitRecord& h : s.results.Hits)
            if (h.Code == t.Code && h.MarketSlot == t.MarketSlot)
                return true;
        return false;
    };
    s.run(1, 1);
    EXPECT_FALSE(hasTarget());
    s.run(1, 2);
    EXPECT_TRUE(hasTarget());
    // On an older date the hits carry this filler as their time, and the second column gets width
    // 0.
    EXPECT_EQ(s.results.Hits.front().Time, 0x7FFFFFFFu);
    EXPECT_EQ(s.results.Search.Widths[1], 0);
}

TEST(SearchDriver, CancelAfterTheFirstHitAndSearchWithoutHits)
{
    Search s;
    s.condition(2, {});
    s.sink.cancelAfterHits = 1;
    const TSearchOutcome o = s.run(2);
    EXPECT_TRUE(o.Cancelled);
    // With one thread the cancel takes effect before a second hit is added. The hit found so far
    // is still written to the result file, as the reload shows.
    EXPECT_EQ(o.Hits, 1);
    TResultFileHeader h;
    TResultStore back(s.data);
    ASSERT_TRUE(back.LoadResultFile(2, h));
    EXPECT_EQ(h.Count, 1);
    EXPECT_EQ(back.Hits.size(), 1u);

    s.sink.cancelAfterHits = -1;
    s.condition(3, {ConditionRow(1, 1, -5, -1)});
    const TSearchOutcome none = s.run(3);
    EXPECT_TRUE(none.Completed);
    EXPECT_EQ(none.Hits, 0);
    ASSERT_TRUE(back.LoadResultFile(3, h));
    EXPECT_EQ(h.Count, 0);
    // File 0 follows the newest search even when that found nothing, so the hit of the cancelled
    // run must be gone from it.
    ASSERT_TRUE(back.LoadResultFile(0, h));
    EXPECT_EQ(h.Count, 0);
}

TEST(SearchDriver, SavedLayoutIsTakenOverByTheNextSearch)
{
    Search s;
    s.condition(4, {ConditionRow(1, 1, 0, kBig), ConditionRow(5, 1, 0, kBig)});
    s.run(4);
    const size_t hits = s.results.Hits.size();
    ASSERT_GT(hits, 2u);
    // Six characters at 7 each plus 16 of padding, 58 in all.
    EXPECT_EQ(s.results.Search.Widths[0], 7 * 6 + 16);
    std::array<uint8_t, kResultColumns> order;
    // Column numbers start at 1, so this is the full order reversed, from kResultColumns down to
    // 1.
    for (int k = 0; k < kResultColumns; ++k)
        order[size_t(k)] = uint8_t(kResultColumns - k);
    std::array<uint16_t, kResultColumns> widths;
    widths.fill(33);
    ASSERT_TRUE(s.results.UpdateResultFileLayout(4, order, widths, s.results.Search.Highlight));
    // A saved sort on the volume column, descending.
    TResultFileHeader h;
    // Loading first fills both the store and the header, so the rewrite changes the sort fields
    // and keeps the hits and the layout just saved.
    ASSERT_TRUE(s.results.LoadResultFile(4, h));
    h.SortColumn = 7;
    h.SortDirection = 2;
    ASSERT_TRUE(s.results.WriteResultFile(4, h));
    s.run(4);
    EXPECT_EQ(s.results.Search.ColumnOrder, order);
    EXPECT_EQ(s.results.Search.Widths[3], 33);
    EXPECT_EQ(s.results.Search.SortColumn, 7);
    // Column 7 shows Values[1], the second row's value; direction 2 means that it may not rise
    // from one hit to the next.
    for (size_t k = 1; k < s.results.Hits.size(); ++k)
        EXPECT_GE(real48ToDouble(s.results.Hits[k - 1].Values[1]), real48ToDouble(s.results.Hits[k].Values[1]));
    EXPECT_EQ(s.results.Search.Highlight[0], 1);
    EXPECT_EQ(s.results.Search.Highlight[1], 255);
}

TEST(SearchDriver, DamagedIndexRecordAndShortPriceFileSkipOnlyThoseStocks)
{
    Search s;
    s.condition(5, {});
    s.run(5);
    const auto all = hitsOf(s.results);
    ASSERT_GT(all.size(), 3u);
    // The price file ends inside the record of the hit stored last in it; another hit's index
    // entry points beyond the file.
    QFile idx(s.data.path(QStringLiteral("SCGIDX.DAT")));
    ASSERT_TRUE(idx.open(QIODevice::ReadWrite));
    // Index records lie in code order from kFirstCode. Key 13011 leads to the record of code 1301
    // and there to the newest entry of slot 1.
    auto recordOf = [&](int key) {
        idx.seek(qint64(key / 10 - kFirstCode) * kIndexRecordSize);
        return int(TStockIndexRecord::parse(idx.read(kIndexRecordSize).constData()).at(key % 10, 1).RecordNo);
    };
    int last = all[0].first;
    for (const auto& h : all)
        if (recordOf(h.first) > recordOf(last))
            last = h.first;
    QFile day(s.data.path(QStringLiteral("SCGDAY.DAT")));
    // Cutting in the middle of the highest newest record among the hits leaves the newest records
    // of the others whole.
    ASSERT_TRUE(day.resize(qint64(recordOf(last)) * kBarRecordSize + kBarRecordSize / 2));
    // The victim must not be the stock already hit by the cut, or only one hit would vanish
    // instead of two.
    const int victimKey = (all[0].first == last ? all[1] : all[0]).first;
    const int victim = victimKey / 10;
    idx.seek(qint64(victim - kFirstCode) * kIndexRecordSize);
    QByteArray rec = idx.read(kIndexRecordSize);
    TStockIndexRecord r = TStockIndexRecord::parse(rec.constData());
    r.at(victimKey % 10, 1).RecordNo = 60000;
    r.serialise(rec.data());
    idx.seek(qint64(victim - kFirstCode) * kIndexRecordSize);
    idx.write(rec);
    idx.close();
    const TSearchOutcome o = s.run(5);
    EXPECT_TRUE(o.Completed);
    const auto after = hitsOf(s.results);
    EXPECT_EQ(after.size(), all.size() - 2);
    for (const auto& h : after) {
        EXPECT_NE(h.first / 10, victim);
        EXPECT_NE(h.first, last);
    }
}

TEST(ResultSort, QuicksortsRunsAndUncomputableLast)
{
    auto hit = [](int no, const char* code, double v) {
        THitRecord h;
        h.HitNo = uint16_t(no);
        std::memcpy(h.CodeText.data(), code, 4);
        // The dereference needs a value that fits a six-byte real, which holds for the ones used
        // here.
        h.Values[0] = *doubleToReal48(v);
        return h;
    };
    std::vector<THitRecord> hits = {hit(1, "1301", 5), hit(2, "1305", kNotComputable), hit(3, "1302", 5),
                                    hit(4, "1303", 2), hit(5, "1304", 7)};
    // Ranges are 1-based and include both ends. Descending by value gives 7, 5, 5, 2; the next
    // call puts the uncomputable hit 2 last, and only then are equal values ordered by code, 1301
    // before 1302. The hit numbers end as 5, 1, 3, 4, 2.
    SortHitsByValue(hits, 1, 5, 1, true);
    MoveUncomputableLast(hits, 1);
    SortEqualRunsByCode(hits, 1, 5, 6);
    std::vector<int> order;
    for (const THitRecord& h : hits)
        order.push_back(h.HitNo);
    EXPECT_EQ(order, (std::vector<int>{5, 1, 3, 4, 2}));
    ExchangeHitRange(hits, 1, 5);
    EXPECT_EQ(hits.front().HitNo, 2);
    SortHitsByKey(hits, 1, 5, 3, false);
    EXPECT_EQ(QByteArray(hits.back().CodeText.data(), 4), "1305");
    // The uncomputable hit adds nothing to the sum but still counts in the divisor: 19 / 5 = 3.8,
    // not 19 / 4.
    EXPECT_EQ(ComputeColumnAverages(hits,
                                    [] {
                                        TConditionRecord c;
                                        c.RowCount = 1;
                                        c.Rows[0].CriterionId = 1;
                                        return c;
                                    }())[0],
              (5 + 5 + 2 + 7) / 5.0);
    // The fifth value decides: equal to the 90 before it, it gives mark 2; equal to the 110, it
    // gives mark 1.
    EXPECT_EQ(CloseAtLimitMark(21, {0, 100, 110, 90, 90, 0}), 1 * 0 + 2);
    EXPECT_EQ(CloseAtLimitMark(13, {0, 100, 110, 90, 110, 0}), 1);
}

// qvscreendump prints an indicator's value at a bar of a stock of the database.
TEST(SearchDriver, ScreenDumpPrintsAnIndicator)
{
    Search s;
    s.condition(1, {});
    s.run(1);
    ASSERT_FALSE(s.driver.Targets().empty());
    const TSearchTarget t = s.driver.Targets().front();
    s.data.OpenStockIndexFile();
    s.data.OpenBarFiles(1);
    TStockSeries series;
    ASSERT_TRUE(ReadStockSeries(s.data, nullptr, t.Code, t.MarketSlot, 1, 1, false, false, false, series));
    s.data.CloseStockIndexFile();
    s.data.CloseBarFiles(1);
    TConditionRow r = ConditionRow(27, 1, 0, 100, {14});
    for (int bar : {1, 7, series.Count}) {
        QProcess p;
        // QV_BIN_DIR in the environment takes precedence over the directory fixed at build time.
        p.start(
            qEnvironmentVariable("QV_BIN_DIR", QStringLiteral(QV_BINARY_DIR "/bin")) + QStringLiteral("/qvscreendump"),
            {s.dir.path(), QStringLiteral("indicator"), QString::number(t.Code), QStringLiteral("27"),
             QStringLiteral("slot=%1").arg(t.MarketSlot), QStringLiteral("p=14"), QStringLiteral("bar=%1").arg(bar)});
        ASSERT_TRUE(p.waitForFinished(30000)) << p.errorString().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // Collapsing the white space leaves three words, of which the last is the value; an
        // uncomputable one is printed as eight dashes.
        const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).simplified().split(u' ');
        ASSERT_EQ(parts.size(), 3) << bar;
        // The tolerance is relative above 1 and absolute below: 5e-8 for a value of 50, 1e-9 for
        // 0.2.
        const double want = ComputeIndicator(bar, r, series);
        if (scr::FloatEq(want, kNotComputable))
            EXPECT_EQ(parts[2], QStringLiteral("--------")) << bar;
        else
            EXPECT_NEAR(parts[2].toDouble(), want, 1e-9 * std::max(1.0, std::fabs(want))) << bar;
    }
}

// The kernels on the test server's stocks against the references written from the formulas.
TEST(SearchDriver, KernelsOnMarketStocksMatchTheFormulas)
{
    Search s;
    s.condition(1, {});
    s.run(1);
    // Fewer than four targets would make the loop's step 0 and check the same stock again and
    // again.
    ASSERT_GE(s.driver.Targets().size(), 4u);
    s.data.OpenStockIndexFile();
    s.data.OpenBarFiles(1);
    s.data.ReadDateTable();
    TStockSeries series;
    int checked = 0;
    // Spreads four samples over the list: ten targets give step 2 and indexes 0, 2, 4 and 6, where
    // the count stops the loop.
    for (size_t k = 0; k < s.driver.Targets().size() && checked < 4; k += s.driver.Targets().size() / 4) {
        const TSearchTarget& t = s.driver.Targets()[k];
        ASSERT_TRUE(ReadStockSeries(s.data, nullptr, t.Code, t.MarketSlot, 1, 1, false, false, false, series));
        // Series bars count from 1 but this vector from 0, so bar 1 lands at index 0.
        std::vector<scr::test::Bar> bars;
        for (int b = 1; b <= series.Count; ++b) {
            const TPriceBar& p = series.bar(b);
            bars.push_back({p.Open, p.High, p.Low, p.Close, p.Volume});
        }
        const scr::test::Ref r{bars, double(series.Divisor), series.ShownDecimals == 0};
        // The positions run one past the last bar, so kernel and reference must also agree just
        // outside the series.
        for (const scr::test::RefCase& c : scr::test::referenceCases(r))
            for (int i = 1; i <= series.Count + 1; ++i)
                scr::test::expectSame(
                    ComputeIndicator(i, c.row, series), c.want(i),
                    std::string(c.name) + " code " + std::to_string(t.Code) + " bar " + std::to_string(i));
        ++checked;
    }
    s.data.CloseStockIndexFile();
    s.data.CloseBarFiles(1);
}
