// The stock-list editor's selection list refilled over a whole market with every group ticked and
// 4,000 stocks registered (target 0.2 s), and deleting 3,000 marked hits of 6,000 (target 0.1 s).
#include "screening/engine/ResultMenus.h"
#include "screening/engine/StockListRules.h"
#include "screening/engine/tests/StockIndexFixture.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qv::scr;

namespace {

void BM_SelectionListAllGroups4000Registered(benchmark::State& state)
{
    QTemporaryDir dir;
    std::vector<test::TListing> listings;
    QStringList registered;
    for (int code = kFirstCode; code < kFirstCode + 6000; ++code) {
        // The code modulo 4 spreads the listings over four kinds: remainder 3 gets 3 in both
        // fields after the code, the others 1, and remainders 0 and 1 get 11 and 12 where 2 and 3
        // share 17.
        const int k = code % 4;
        listings.push_back({code, k == 3 ? 3 : 1, k == 3 ? 3 : 1, k == 0 ? 11 : k == 1 ? 12 : 17, k != 2, k == 0});
        // The first 4,000 codes are registered and the last 2,000 are not, so the list meets both
        // cases.
        if (registered.size() < 4000)
            registered << StockRowText(k == 3 ? 3 : 1, QString::number(code), QStringLiteral("テスト      "));
    }
    // The index has to be on disk before OpenStockIndexFile is called on the same folder.
    test::WriteStockIndex(dir.path(), listings);
    TScreenData data(dir.path());
    data.OpenStockIndexFile();
    TRegisteredSet set;
    set.Rebuild(registered);
    std::array<bool, kMarketGroups> groups{};
    groups.fill(true);
    size_t rows = 0;
    for (auto _ : state) {
        rows = SelectionRows(data, 1, false, groups, set).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SelectionListAllGroups4000Registered)->Unit(benchmark::kMillisecond);

void BM_DeleteHalfOfTheHits(benchmark::State& state)
{
    std::vector<THitRecord> hits(6000);
    for (size_t i = 0; i < hits.size(); ++i)
        hits[i].Code = uint16_t(kFirstCode + i);
    for (auto _ : state) {
        state.PauseTiming();
        // Deleting changes the vector, so each iteration works on a fresh copy, made while the
        // clock is stopped.
        std::vector<THitRecord> h = hits;
        std::vector<uint8_t> marks(h.size());
        // Marks every second hit, starting with the first: 3,000 of 6,000, spread evenly so that
        // survivors lie between the deleted ones.
        for (size_t i = 0; i < marks.size(); i += 2)
            marks[i] = 1;
        TSearchHeader header;
        state.ResumeTiming();
        benchmark::DoNotOptimize(DeleteMarkedHits(h, marks, header));
    }
}
BENCHMARK(BM_DeleteHalfOfTheHits)->Unit(benchmark::kMillisecond);

} // namespace
