// ExpandCompressedData on a full-market (about 4,000 stocks) 500-bar day file, warm: the folder
// already holds an index and a date table from the run before. Target: under 1 s.
//
// The compressed file is built once by the test server's encoder (that takes a while: the
// market's history is generated first) and copied in again before each run.
#include "screening/engine/QVSMainte.h"

#include "testserver/market/Market.h"
#include "testserver/screening/ScreeningArchives.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QByteArray& fullMarketDayFile()
{
    static const QByteArray bytes = [] {
        qv::ts::MarketOptions o;
        o.seed = 1;
        o.stocks = 4000;
        qv::ts::Market market(o);
        market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
        qv::ts::ScreeningArchives archives(market);
        return qv::ts::ScreeningArchives::encode(archives.content(1, 5));
    }();
    return bytes;
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

void BM_ExpandFullMarketDay500(benchmark::State& state)
{
    const QByteArray& cmp = fullMarketDayFile();
    QTemporaryDir dir;
    qv::scr::TScreenData data(dir.path() + u'/');
    qv::scr::TDataMainte mainte(data, nullptr);
    mainte.BarHundreds = 5;
    putFile(data.path(QStringLiteral("V01REALDAY.CMP")), cmp);
    if (!mainte.ExpandCompressedData(1))
        state.SkipWithError("expansion failed");
    for (auto _ : state) {
        state.PauseTiming();
        putFile(data.path(QStringLiteral("V01REALDAY.CMP")), cmp);
        state.ResumeTiming();
        if (!mainte.ExpandCompressedData(1))
            state.SkipWithError("expansion failed");
    }
    state.counters["bytes"] = double(cmp.size());
}
BENCHMARK(BM_ExpandFullMarketDay500)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
