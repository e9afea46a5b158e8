// Whole-market searches, warm: RunSearch over a local database built from the test server's
// archives (500 day bars, margin balances and the financial side files), on one judging thread and
// on several. Targets (the program's own, not timed tests):
//   empty condition (every stock hits: I/O, series, hit records, result files)  under 0.3 s
//   a typical 5-row condition                                                   under 0.5 s
//   20 range rows over 500-bar windows (slow stochastic, DMI, MACD)             under 10 s
//
// Usage: qv_bench_screensearch [--full-market | --stocks N] [--db DIR] [--keep-db]
//                              [benchmark options]
// The database is built once into DIR (default: $QV_BENCH_CACHE/screen-db-<N>, that is
// ~/.cache/quorvel/bench-ref/screen-db-<N>) and reused by later runs; bench/screening/
// search_reference.py computes the typical condition's hits (and with --worst the worst case's
// hits and values) from the same files with numpy.
#include "screening/engine/SearchDriver.h"
#include "screening/engine/StockJudge.h"
#include "screening/engine/tests/ConditionRows.h"
#include "screening/engine/tests/ScreenDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace qv;
using namespace qv::scr;

namespace {

int gStocks = 4000;
QString gFolder;

struct NullSink : TSearchSink {
    int TextWidth(const QString& t) override { return 7 * int(t.size()); }
    void HeaderReady(const TSearchHeader&, const TSearchLabels&) override {}
    void HitsAdded(int, int) override {}
    void GaugePosition(int, int) override {}
    void SearchEnded(const TSearchOutcome&) override {}
};

void writeCondition(TScreenData& data, int number, const std::vector<TConditionRow>& rows)
{
    TConditionRecord c;
    c.BarKind = 1;
    c.setTitle(QStringLiteral("bench"));
    c.RowCount = uint8_t(rows.size());
    for (size_t k = 0; k < rows.size(); ++k)
        c.Rows[k] = rows[k];
    WriteConditionFile(data, c, number);
}

constexpr double kBig = 999999999999.0;

// 901 empty; 902 typical: golden cross of the 5- and 25-bar averages, RSI 14 within 30-70, the
// close's change rate within -3 to 3 per cent, volume over its 25-bar average 0.5 to 5 times, the
// close's position in its 60-bar range 0-100; 903 the worst case.
void writeConditions(TScreenData& data)
{
    writeCondition(data, 901, {});
    writeCondition(data, 902,
                   {ConditionRow(9, 6, 0, 0, {5, 25}), ConditionRow(27, 1, 30, 70, {14}), ConditionRow(1, 2, -3, 3),
                    ConditionRow(8, 1, 0.5, 5, {25}), ConditionRow(1, 14, 0, 100, {}, 60, 1, 1)});
    std::vector<TConditionRow> worst;
    const int crits[] = {14, 16, 24, 17, 25, 20, 28};
    int c = 0;
    for (int n : {5, 9, 14, 20, 26, 30, 40})
        worst.push_back(ConditionRow(37, crits[c++ % 7], -kBig, kBig, {n}, 500, 1, 1));
    for (int n : {7, 10, 14})
        worst.push_back(ConditionRow(21, crits[c++ % 7], -kBig, kBig, {n}, 500, 1, 1, 4, 2));
    for (int n : {9, 14})
        worst.push_back(ConditionRow(22, crits[c++ % 7], -kBig, kBig, {n}, 500, 1, 1, 4, 1));
    for (int n : {9, 14})
        worst.push_back(ConditionRow(23, crits[c++ % 7], -kBig, kBig, {n, 9}, 500, 1, 1, 1, 2));
    for (auto [a, b] : {std::pair{12, 26}, {5, 20}, {8, 17}, {10, 30}, {6, 35}, {3, 10}})
        worst.push_back(ConditionRow(24, crits[c++ % 7], -kBig, kBig, {a, b}, 500, 1, 1));
    // Full bounds of each pair: every row is evaluated for every stock.
    for (TConditionRow& r : worst) {
        const TBoundRange b = GetBoundRange(r);
        r.setLower(b.Lowest);
        r.setUpper(b.Highest);
    }
    writeCondition(data, 903, worst);
}

void BM_Search(benchmark::State& state)
{
    TScreenData data(gFolder);
    TResultStore results(data);
    TSearchDriver driver(data, results);
    NullSink sink;
    TSearchRequest r;
    r.Condition = int(state.range(0));
    r.Threads = int(state.range(1));
    for (int b : {1, 2, 3, 5, 6})
        r.Targets.Flags[size_t(b - 1)] = 1;
    TSearchOutcome o = driver.RunSearch(r, &sink); // warms the page cache
    for (auto _ : state) {
        o = driver.RunSearch(r, &sink);
        if (!o.Completed)
            state.SkipWithError("search did not complete");
    }
    state.counters["targets"] = o.Targets;
    state.counters["hits"] = o.Hits;
}

void args(benchmark::internal::Benchmark* b)
{
    const int many = int(std::min(8u, std::max(2u, std::thread::hardware_concurrency())));
    // The screening window judges on at most four threads.
    const int window = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    for (int condition : {901, 902, 903}) {
        b->Args({condition, 1});
        if (window > 1 && window != many)
            b->Args({condition, window});
        b->Args({condition, many});
    }
    b->ArgNames({"condition", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Search)->Apply(args);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char*> rest = {argv[0]};
    QString db;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--full-market") == 0)
            gStocks = 4000;
        else if (std::strcmp(argv[k], "--stocks") == 0 && k + 1 < argc)
            gStocks = std::atoi(argv[++k]);
        else if (std::strcmp(argv[k], "--db") == 0 && k + 1 < argc)
            db = QString::fromLocal8Bit(argv[++k]);
        else
            rest.push_back(argv[k]);
    }
    if (db.isEmpty()) {
        QString cache = qEnvironmentVariable("QV_BENCH_CACHE");
        if (cache.isEmpty())
            cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                    QStringLiteral("/quorvel/bench-ref");
        db = cache + QStringLiteral("/screen-db-%1").arg(gStocks);
    }
    gFolder = QDir(db).absolutePath() + u'/';
    if (!QFile::exists(gFolder + QStringLiteral("SCGIDX.DAT"))) {
        std::fprintf(stderr, "building the database of %d stocks in %s ...\n", gStocks, qPrintable(gFolder));
        QDir().mkpath(gFolder);
        ts::MarketOptions o;
        o.seed = 1;
        o.stocks = gStocks;
        ts::Market market(o);
        market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
        QString why;
        if (!BuildScreenDatabase(market, gFolder, 5, &why)) {
            std::fprintf(stderr, "database: %s\n", qPrintable(why));
            return 1;
        }
    }
    TScreenData data(gFolder);
    writeConditions(data);
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
