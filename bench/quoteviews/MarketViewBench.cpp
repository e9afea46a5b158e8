// The market view's heavy paths (targets under 50 ms each):
// - a market-status fill of 1000 new-high/low records with "すべて" (two passes, the seen set, the
//   row records and cells of the real grid) and the user's sort applied after it;
// - a full redraw of the multi-chart view: 50 sector cells at 250 bars with volumes (1 ms a cell).
#include "bench/quoteviews/OffscreenApp.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "platform/grid/StringGrid.h"
#include "quoteviews/engine/IndexStore.h"
#include "quoteviews/engine/RankRules.h"
#include "quoteviews/ui/MarketView.h"
#include "quoteviews/ui/MultiChartView.h"
#include "quoteviews/ui/TableGridView.h"

#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void ensureApp() { qv::bench::EnsureOffscreenApp("qv_bench_marketview"); }

std::vector<qv::TRankRec> listRecords()
{
    using namespace qv;
    std::vector<TRankRec> recs(1000);
    for (int i = 0; i < 1000; ++i) {
        TRankRec& r = recs[size_t(i)];
        r.setI32(0, 20240110);
        r.b[5] = uint8_t(1 + i % 3);
        r.setU16(6, uint16_t(1301 + i * 7));
        const QByteArray code = QByteArray::number(1301 + i * 7).left(4);
        std::copy(code.begin(), code.end(), r.b.begin() + 9);
        r.setU16(13, uint16_t(16200 + i));
        const int32_t price = 1000 + i * 3;
        for (int o : {17, 21, 25, 29, 33, 37, 54})
            r.setI32(o, price + (o - 29));
        for (int o : {41, 45, 49, 58, 89, 119})
            r.setI32(o, 10000 + i);
        const QByteArray name = "SAMPLE" + QByteArray::number(i);
        std::copy(name.begin(), name.end(), r.b.begin() + 62);
        r.b[76] = 11;
        r.b[78] = 129; // a split ratio of 1.0
        r.setU16(125, 100);
        r.b[145] = uint8_t(1 + i % 3); // highs, lows and both
    }
    return recs;
}

void MarketStatusFillAndSort(benchmark::State& state)
{
    ensureApp();
    using namespace qv;
    QWidget parent;
    TTableGridView t(&parent, 3, RankFieldSlots(3));
    t.Setup();
    const std::vector<TRankRec> recs = listRecords();
    // The user sorted by the current price (ascending).
    t.SortDirections[7] = 1;
    for (auto _ : state) {
        const int n = FillMarketListGrid(t, 3, recs, 0, 0, 2);
        benchmark::DoNotOptimize(n);
    }
    state.counters["rows"] = t.Grid->RowCount() - 1;
}
BENCHMARK(MarketStatusFillAndSort)->Unit(benchmark::kMillisecond);

void MultiChartFullRedraw(benchmark::State& state)
{
    ensureApp();
    using namespace qv;
    static TIndexGroup group;
    ClearIndexGroup(group);
    group.Count = kIndexRecords;
    for (int k = 0; k < kIndexRecords; ++k) {
        TIndexStoreRec& r = group.Recs[size_t(k)];
        r.CodeNo = int16_t(201 + k);
        r.Name = QStringLiteral("業種%1").arg(k);
        r.Current = 100000 + k;
        r.PrevClose = 99000;
        r.Time = 16200;
        r.Held = r.Shown = 2;
        for (int d = 0; d < kIndexDays; ++d) {
            const int32_t c = 100000 + ((d * 37 + k * 11) % 400) * 10;
            r.Days[size_t(d)] = {c - 50, c + 300, c - 300, c + ((d % 2) ? 120 : -120), 100000 + d * 10};
        }
        group.DayCounts[size_t(k)] = kIndexDays;
    }
    RegInfo.MultiChart.KikanNo = 4; // 250 bars
    RegInfo.MultiChart.Size = 1;
    RegInfo.MultiChart.ColLine = 5;
    QWidget parent;
    TMultiChartView view(&parent, [] {
        TMultiChartView::TSource s;
        s.Group = &group;
        s.Sector = true;
        for (int k = 1; k <= kIndexRecords; ++k)
            s.Indices.push_back(k);
        return s;
    });
    view.RedrawMultiChart(true);
    for (auto _ : state)
        view.RedrawMultiChart(false);
    state.counters["cells"] = double(view.Layout.Cells.size());
}
BENCHMARK(MultiChartFullRedraw)->Unit(benchmark::kMillisecond);

} // namespace
