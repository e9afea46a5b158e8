// The communication run's database work on a full market:
// - the latest-values update of the day slot with a new bar (about 4,000 stocks, 500 bars),
//   target under 2 s;
// - the five-minute loop's storing of 16 full passes of replies (6,000 stocks x 20 minutes),
//   the five-minute tables and the merge into every stock's bars, target under 1 s.
#include "screening/engine/QVSLatest.h"
#include "screening/engine/QVSMainte.h"

#include "platform/text/LittleEndian.h"
#include "testserver/market/Market.h"
#include "testserver/screening/ScreeningArchives.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace qv::scr;

// Measures two database jobs on generated stocks. FullMarket writes an archive, expands it into
// the local files, derives one latest-values record per stock and keeps a copy of the expanded
// files. The update benchmark puts that copy back before each run, while the five-minute benchmark
// works in memory on reply records it builds itself.
struct FullMarket {
    QTemporaryDir dir;
    QString folder;
    QByteArray latest;
    // saved is filled in this same order, and restore pairs the two lists by index.
    std::vector<QString> files{QStringLiteral("SCGIDX.DAT"), QStringLiteral("SCGDATE.DAT"), DataFileName(1)};
    std::vector<QByteArray> saved;
    // Stays false when the constructor returns early; the benchmark then skips instead of timing a
    // partly built folder.
    bool ok = false;

    FullMarket()
    {
        folder = dir.path() + u'/';
        qv::ts::MarketOptions o;
        o.seed = 1;
        o.stocks = 4000;
        qv::ts::Market market(o);
        market.clock().setFixed(QDateTime(QDate(2024, 1, 10), QTime(15, 30)));
        qv::ts::ScreeningArchives archives(market);
        const qv::ts::ArchiveContent content = archives.content(1, 5);
        {
            // The inner scope closes the file, which flushes its buffered bytes to disk before the
            // expansion below needs them.
            QFile f(folder + QStringLiteral("V01REALDAY.CMP"));
            if (!f.open(QIODevice::WriteOnly))
                return;
            f.write(qv::ts::ScreeningArchives::encode(content));
        }
        TScreenData data(folder);
        TDataMainte mainte(data, nullptr);
        mainte.BarHundreds = 5;
        if (!mainte.ExpandCompressedData(1))
            return;
        // The next day's latest values of every stock in the archive.
        for (const auto& s : content.stocks) {
            TLatestRecord r;
            r.Market = s.market == 9 ? 9 : s.market;
            r.Code = s.code;
            const auto& last = s.items.front();
            r.Open = last.close;
            r.High = last.close + 10;
            // Keeps the low from going negative: a close of 11 gives 1, a close of 10 or less
            // gives 0.
            r.Low = last.close > 10 ? last.close - 10 : 0;
            r.Close = last.close + 5;
            r.Volume = 123456;
            r.Time = 1500;
            r.Dividend = 500;
            QByteArray b(kLatestRecordSize, 0);
            r.serialise(b.data());
            latest += b;
        }
        // Read only after the expansion, so the copies hold the state before any update.
        for (const QString& n : files) {
            QFile f(folder + n);
            if (!f.open(QIODevice::ReadOnly))
                return;
            saved.push_back(f.readAll());
        }
        ok = true;
    }
    // Brings the files back to their expanded state. Without it, each update would start from the
    // result of the one before.
    void restore()
    {
        for (size_t i = 0; i < files.size(); ++i) {
            QFile f(folder + files[i]);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(saved[i]);
        }
    }
};

void BM_LatestValuesUpdateFullMarketNewBar(benchmark::State& state)
{
    // Static, so the costly build happens on the first call only, and the temporary folder lasts
    // until the program ends.
    static FullMarket m;
    if (!m.ok) {
        state.SkipWithError("the full market could not be built");
        return;
    }
    TReceivedData received;
    received.Latest = m.latest;
    for (auto _ : state) {
        state.PauseTiming();
        // Runs before TScreenData is constructed, so the new object starts on restored files, and
        // with the clock stopped, so the rewriting is not measured.
        m.restore();
        TScreenData data(m.folder);
        TDataMainte mainte(data, nullptr);
        mainte.BarHundreds = 5;
        mainte.Received = &received;
        mainte.Dates = {QStringLiteral("20240111"), QStringLiteral("202401100"), 1, QStringLiteral("202401050"), 0};
        state.ResumeTiming();
        if (!mainte.UpdateLocalDatabase(1))
            state.SkipWithError("update failed");
    }
    state.counters["stocks"] = double(received.LatestCount());
}
BENCHMARK(BM_LatestValuesUpdateFullMarketNewBar)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FiveMinuteSixteenPassesParseAndMerge(benchmark::State& state)
{
    constexpr int kStocks = 6000;
    // One pass of replies: 405-byte records of 20 minutes each.
    QByteArray pass;
    for (int i = 0; i < kStocks; ++i) {
        QByteArray r(kFiveMinuteRecordSize, 0);
        // The five-value groups start at byte 5, 20 bytes apart. The last value, k = 19 and f = 4,
        // lies at 5 + 380 + 16 = 401 and ends at 405, the record size.
        qv::le::put<uint16_t>(r.data(), 0, uint16_t(1301 + i));
        // Cycles through 1, 2 and 3; the merge call below uses the same formula, so each code is
        // looked up with the market it was stored under.
        r[2] = char(1 + i % 3);
        for (int k = 0; k < 20; ++k)
            for (int f = 0; f < 5; ++f)
                qv::le::put<int32_t>(r.data(), size_t(5 + k * 20 + f * 4), f == 4 ? 1000 * (k + 1) : 500 + k);
        pass += r;
    }
    std::vector<TStoredBar> bars(size_t(kMaxBars), TStoredBar{500, 510, 490, 505, 1000});
    for (auto _ : state) {
        // Made anew in each iteration, so no run begins with minutes already stored.
        TFiveMinuteState f;
        for (int p = 0; p < 16; ++p) {
            for (int i = 0; i < kStocks; ++i)
                f.StoreReplyRecord(pass.constData() + qsizetype(i) * kFiveMinuteRecordSize);
            // Moves on only after the whole pass is stored. Sixteen passes add 320 minutes, unless
            // kDayMinutes stops the count earlier.
            for (int& n : f.NextMinute)
                n = std::min(n + 20, kDayMinutes);
        }
        // Taken after the last pass, when the minute counter has its final value, and set before
        // the tables are built.
        f.LastSlot = MinuteToSlot(f.NextMinute[0], 5);
        f.BuildFiveMinuteTables();
        for (int i = 0; i < kStocks; ++i)
            f.MergeFiveMinuteBars(1301 + i, 1 + i % 3, false, bars);
        benchmark::DoNotOptimize(bars.data());
    }
}
BENCHMARK(BM_FiveMinuteSixteenPassesParseAndMerge)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
