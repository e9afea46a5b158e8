// The screening window's result table: filling 6000 hits in 25 columns, and the rebuild after each
// click of a sort cycle on hits already in code order (the normal order after a search).
#include "screening/engine/ConditionFile.h"
#include "screening/ui/ResultGrid.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace qv;
using namespace qv::scr;

namespace {

// The member order matters: data needs the folder's path, store needs data, and the grid is given
// both. Destruction runs in reverse, so the grid goes first and the folder last.
struct Table {
    QTemporaryDir dir;
    TScreenData data{dir.path() + u'/'};
    TResultStore store{data};
    std::unique_ptr<TResultGrid> grid;

    Table()
    {
        TConditionRecord c;
        c.BarKind = 1;
        c.setTitle(QStringLiteral("ベンチ"));
        c.RowCount = 20;
        for (int k = 0; k < 20; ++k) {
            c.Rows[size_t(k)].IndicatorId = uint8_t(k % 2 ? 27 : 1);
            c.Rows[size_t(k)].CriterionId = 1;
        }
        // Saves the condition under number 1, the number the hand-filled search header names
        // below. Row count and ids are the same in both.
        WriteConditionFile(data, c, 1);
        TSearchHeader& h = store.Search;
        h.Condition = 1;
        h.RowCount = 20;
        h.DateIndex = 1;
        h.Format = kResultFormat;
        h.BarKind = 1;
        for (int p = 0; p < kResultColumns; ++p) {
            // Column numbers count from 1, so position 0 shows column 1.
            h.ColumnOrder[size_t(p)] = uint8_t(p + 1);
            h.Widths[size_t(p)] = 80;
        }
        for (int k = 0; k < 20; ++k) {
            h.IndicatorIds[size_t(k)] = c.Rows[size_t(k)].IndicatorId;
            h.CriterionIds[size_t(k)] = 1;
        }
        for (int i = 0; i < kMaxHits; ++i) {
            THitRecord r;
            r.HitNo = uint16_t(i + 1);
            r.Code = uint16_t(1301 + i);
            r.Market = 1;
            r.Section = 11;
            // Runs from 10800 to 28740 in steps of 60 and starts again after 300 hits, so many
            // hits share a time.
            r.Time = uint32_t(3 * 3600 + (i % 300) * 60);
            r.setName(QStringLiteral("銘柄%1").arg(i));
            const QByteArray t = QByteArray::number(1301 + i);
            // Copies exactly four digits, which holds while 1301 + i stays below 10000.
            std::memcpy(r.CodeText.data(), t.constData(), 4);
            // Every seventh hit is not computable in all 20 values. Otherwise hit i = 1 gets 37.25
            // for k = 0 and 48.25 for k = 1, and hits 997 apart get equal values, which gives the
            // sort ties.
            for (int k = 0; k < 20; ++k)
                r.Values[size_t(k)] = ToReal48(i % 7 == 0 ? kNotComputable : double((i * 37 + k * 11) % 997) + 0.25);
            r.ShownDecimals = uint8_t(i % 3);
            store.Hits.push_back(r);
        }
        h.HitCount = uint16_t(store.Hits.size());
        grid = std::make_unique<TResultGrid>(store, data, 0);
        grid->resize(900, 600);
    }
};

void BM_FillResultTable(benchmark::State& state)
{
    Table t;
    for (auto _ : state) {
        // Emptying the table first makes each iteration fill it anew.
        t.grid->ShowEmpty();
        t.grid->BuildResultHeader();
    }
    state.counters["rows"] = t.grid->RowCount();
}
BENCHMARK(BM_FillResultTable)->Unit(benchmark::kMillisecond);

// One click of the cycle on a value column: sort, then rebuild the table.
void BM_SortCycleRebuild(benchmark::State& state)
{
    Table t;
    t.grid->BuildResultHeader();
    for (auto _ : state) {
        // Hits and header carry over between iterations, so successive clicks step through the
        // cycle and the time is an average over its steps.
        TitleClickSort(t.store.Hits, t.store.Search, 8);
        t.grid->BuildResultHeader();
    }
}
BENCHMARK(BM_SortCycleRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
