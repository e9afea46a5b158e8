// A header-click sort of a full table grid: 1000 rows x 29 columns, 10 % placeholder cells, on a
// decimal, a whole-number and a text column (target: under 50 ms a sort); and the cell texts of a
// full 1000-row refill (target: under 30 ms a refill).
#include "core/numbers/NumberText.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/engine/TableRows.h"
#include "quoteviews/engine/TableRowsList.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times two table operations over made-up data. The sort half builds one grid of cell texts from a
// fixed seed, so runs compare like with like, and sorts a fresh copy of it in each pass. The
// refill half fills a set of board rows once and then, in the timed loop, asks for the cell texts
// of one row after another through a single reused input.
std::vector<qv::TSortRow> MakeRows()
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-500000, 500000);
    std::vector<qv::TSortRow> rows(1000);
    for (int r = 0; r < 1000; ++r) {
        qv::TSortRow& row = rows[size_t(r)];
        row.Record.FillPosition = r + 1;
        for (int c = 0; c < 29; ++c) {
            // The placeholder draw comes first, so about one cell in ten is a placeholder in the
            // text column too. The branches below fix each column's type: 1 is text, other odd
            // columns are whole numbers, even ones decimals.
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
    // Must agree with the column types in MakeRows. Column 1 is tested first because it is odd
    // too: 1 gives Text, 7 gives Whole, 8 gives Decimal.
    const auto kind = column == 1 ? qv::TSortKind::Text : column % 2 ? qv::TSortKind::Whole : qv::TSortKind::Decimal;
    int direction = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // Copied with the clock stopped, so each sort starts from the same unsorted order and not
        // from the last result.
        auto copy = rows;
        state.ResumeTiming();
        qv::SortTableRows(copy, column, direction, kind);
        benchmark::DoNotOptimize(copy.data());
        // Alternates between 1 and 2, so both sort directions share the measured time.
        direction = 3 - direction;
    }
}
BENCHMARK(TableSort)->Arg(1)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond);

void TableRefillTexts(benchmark::State& state)
{
    std::vector<qv::TBoardRow> rows(1000);
    for (int i = 0; i < 1000; ++i) {
        qv::TBoardRow& b = rows[size_t(i)];
        b.CodeNo = uint16_t(1301 + i);
        b.CodeText = QString::number(1301 + i);
        b.Name = QStringLiteral("銘柄%1").arg(i);
        b.ReplyMarket = 1;
        b.Kind = 11;
        b.Time = 16200 + i;
        b.SecondTime = 101;
        b.Prices[0] = 1000 + i;
        b.Prices[1] = 1100 + i;
        b.Prices[2] = 900 + i;
        // Rows 0, 10, 20 and so on get the empty value, 100 of the 1000.
        b.Prices[3] = i % 10 ? 1050 + i : qv::kEmptyValue;
        b.PrevClose = 1000;
        b.FirstReal = 1.0;
        b.Volume = 100000 + i;
        b.PrevVolume = 90000;
        b.Value89 = 120;
        b.Amount = 300;
        b.SecondReal = 1049.5;
        b.FourValues[0] = 1051;
        b.FourValues[1] = 300;
        b.FourValues[2] = 1049;
        b.FourValues[3] = 500;
        b.PER = 1500;
        b.PBR = 120;
        b.ROE = 800;
        b.DividendYield = 250;
        b.Shares = 100000;
        b.VolumePower = 3;
    }
    qv::TListCellInput in;
    in.HasStock = true;
    for (int id = 0; id < 29; ++id)
        in.Chars[size_t(id)] = qv::TableColumnChars(0, id);
    for (auto _ : state)
        for (const qv::TBoardRow& b : rows) {
            in.Board = &b;
            benchmark::DoNotOptimize(qv::ListCellTexts(in));
        }
}
BENCHMARK(TableRefillTexts)->Unit(benchmark::kMillisecond);

} // namespace
