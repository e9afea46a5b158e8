// The tick list at its largest: 65,000 rows x 11 columns filled into the string grid, then
// scrolled (a jump to the end and page-by-page steps), each step repainted on screen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <QApplication>

#include "platform/grid/StringGrid.h"

namespace {

constexpr int kRows = 65000;
constexpr int kCols = 11;

// The cast refuses a plain QCoreApplication, which cannot carry widgets. The platform is set
// before the application is constructed, since Qt reads it then, and the 0 keeps a value already
// in the environment.
QApplication* app()
{
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return a;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qv_bench_platform_grid";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// All 715,000 strings are built once, row by row, so that formatting stays out of the fill. Cell
// (2, 3) is at index 2 * 11 + 3 = 25 and holds 26 + 21 = 47, padded to nine characters.
const std::vector<QString>& texts()
{
    static const std::vector<QString> t = [] {
        std::vector<QString> v;
        v.reserve(size_t(kRows) * kCols);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                v.push_back(QString::asprintf("%9d", r * 13 + c * 7));
        return v;
    }();
    return t;
}

// The grid gets its size and is shown before the events are processed, so that later repaints and
// the visible row count work on a window that is really laid out.
void setUp(qv::TStringGrid& g)
{
    g.SetColCount(kCols);
    g.SetFixedCols(0);
    g.SetFixedRows(0);
    g.SetDefaultColWidth(70);
    g.SetDefaultRowHeight(16);
    g.SetOptions(qv::goRowSelect | qv::goThumbTracking);
    g.resize(800, 600);
    g.show();
    QApplication::processEvents();
}

void fill(qv::TStringGrid& g)
{
    const auto& t = texts();
    g.SetRowCount(kRows);
    for (int r = 0; r < kRows; ++r) {
        // One update bracket per row, not one around the whole fill, so its cost is paid 65,000
        // times and is part of the figure.
        g.BeginUpdate();
        for (int c = 0; c < kCols; ++c)
            g.SetCell(c, r, t[size_t(r) * kCols + size_t(c)]);
        g.EndUpdate();
    }
}

void BM_GridFill65000x11(benchmark::State& state)
{
    app();
    // Builds the strings ahead of the loop; otherwise the first pass would pay for them.
    texts();
    for (auto _ : state) {
        // A new grid each pass, so cells are always filled for the first time and never
        // overwritten; its construction, showing and destruction are timed too.
        qv::TStringGrid g;
        setUp(g);
        fill(g);
        g.viewport()->repaint();
        benchmark::DoNotOptimize(g.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_GridFill65000x11)->Unit(benchmark::kMillisecond);

void BM_GridJumpToEnd(benchmark::State& state)
{
    app();
    qv::TStringGrid g;
    setUp(g);
    fill(g);
    bool end = false;
    for (auto _ : state) {
        // Alternates between the last row and row 0, so every pass moves the selection across the
        // whole list.
        g.SetRow(end ? 0 : kRows - 1);
        end = !end;
        g.viewport()->repaint();
    }
}
BENCHMARK(BM_GridJumpToEnd)->Unit(benchmark::kMicrosecond);

// One page step with its repaint; a full pass from top to end is about 2,000 of them.
void BM_GridPageStep(benchmark::State& state)
{
    app();
    qv::TStringGrid g;
    setUp(g);
    fill(g);
    const int page = g.VisibleRowCount();
    for (auto _ : state) {
        int top = g.TopRow() + page;
        // Goes back to the top before the last page is reached. With 30 rows a page, 64,950 is the
        // last top used: the next, 64,980, is past 64,970 and becomes 0.
        if (top >= kRows - page)
            top = 0;
        g.SetTopRow(top);
        g.viewport()->repaint();
    }
    state.counters["rows_per_page"] = page;
}
BENCHMARK(BM_GridPageStep)->Unit(benchmark::kMicrosecond);

} // namespace
