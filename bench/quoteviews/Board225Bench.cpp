// One 225-board reply drawn in full: every cell's three lines on the board's image, in the
// board's font, with flashing. Reported per cell (target: under 100 microseconds a cell); the
// cells' smoothed font beside the same font drawn hard-edged, whose pixels the canvas keeps.
#include "quoteviews/ui/QuoteViews.h"

#include "bench/quoteviews/OffscreenApp.h"
#include "core/protocol/QVSockTables.h"
#include "platform/canvas/Canvas.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void ensureApp() { qv::bench::EnsureOffscreenApp("qv_bench_quoteviews"); }

void Board225Reply(benchmark::State& state, bool smooth)
{
    ensureApp();
    using namespace qv;
    TBoardColorScheme scheme{};
    SetBoardColors(scheme, 0);
    const TCellMetrics m = Board225Metrics(3, 1, false);
    const TBoardLayout layout = Layout225(m, 7);
    QImage image(layout.PanelWidth, layout.PanelHeight, QImage::Format_RGB32);
    TCanvas c(&image);
    SetCellFont(c, m.FontHeight, 1);
    if (!smooth)
        c.Font.Quality = fqNonAntialiased;
    const int L = c.TextHeight(QStringLiteral("0")) + 1, cw = c.TextWidth(QStringLiteral("0"));
    std::vector<TTickerRow> rows(225);
    std::vector<TTickerPrev> prev(225);
    for (int i = 0; i < 225; ++i) {
        TTickerRow& r = rows[size_t(i)];
        r.CodeText = QString::number(1301 + i * 37);
        r.Name = QStringLiteral("日本ｻﾝﾌﾟﾙ工業");
        r.Price = 1000 + i * 13;
        r.BasePrice = 1000 + i * 11;
        r.SplitRatio = 1;
        r.Time = 3 * 3600 + i;
        prev[size_t(i)].Time = r.Time;
        prev[size_t(i)].Price = i % 3 == 0 ? r.Price : r.Price - 1; // two cells in three flash
    }
    for (auto _ : state)
        for (int i = 0; i < 225; ++i)
            Paint225Cell(c, scheme, layout.Cells[size_t(i)], L, cw, rows[size_t(i)], prev[size_t(i)], false);
    state.SetItemsProcessed(state.iterations() * 225);
    state.counters["us_per_cell"] =
        benchmark::Counter(double(state.iterations()) * 225, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}
BENCHMARK_CAPTURE(Board225Reply, cell_font, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Board225Reply, hard_edged, false)->Unit(benchmark::kMillisecond);

} // namespace
