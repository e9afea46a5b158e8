// A header-click sort of a full table grid: 1000 rows x 29 columns, 10 % placeholder cells, on a
// decimal, a whole-number and a text column (target: under 50 ms a sort).
#include "quoteviews/rules/TableRows.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

std::vector<qv::TSortRow> MakeRows()
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-500000, 500000);
    std::vector<qv::TSortRow> rows(1000);
    for (int r = 0; r < 1000; ++r) {
        qv::TSortRow& row = rows[size_t(r)];
        row.Record.FillPosition = r + 1;
        for (int c = 0; c < 29; ++c) {
            if (rng() % 10 == 0)
                row.Cells << QStringLiteral("    ----");
            else if (c == 1)
                row.Cells << QStringLiteral("銘柄%1").arg(value(rng));
            else if (c % 2)
                row.Cells << QString::number(value(rng)).rightJustified(8);
            else
                row.Cells << QString::number(value(rng) / 100.0, 'f', 2).rightJustified(8);
        }
    }
    return rows;
}

void TableSort(benchmark::State& state)
{
    const auto rows = MakeRows();
    const int column = int(state.range(0));
    const auto kind = column == 1 ? qv::TSortKind::Text : column % 2 ? qv::TSortKind::Whole : qv::TSortKind::Decimal;
    int direction = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = rows;
        state.ResumeTiming();
        qv::SortTableRows(copy, column, direction, kind);
        benchmark::DoNotOptimize(copy.data());
        direction = 3 - direction;
    }
}
BENCHMARK(TableSort)->Arg(1)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace
