// One automatic-update pass over four chart windows of one group against qvtestserver, the
// server holding every reply d ms (the argument). Each window asks and waits for its reply, then
// the pass pumps 200 ms before the next one, so the pass should take about 4 x (200 + d) ms; the
// counters report the pass time, its bound 4 x (200 + d) + 10 % and whether it stayed within, and
// how many timer ticks that fired during a pass started a second one (none may).
#include "chartscreens/ui/ChartWindowScreen.h"
#include "mainwin/ui/ChartWindows.h"
#include "platform/forms/Timer.h"

#include "bench/MainWindowBenchApp.h"

#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>

namespace {

using namespace qv;

void app() { bench::EnsureApp("qv_bench_chartwindows"); }
using bench::PumpUntil;

struct Fixture : bench::MainWindowFixture {
    std::array<TRirarForm*, 4> windows{};

    Fixture()
        : MainWindowFixture([] {
              RegInfo.Interval = 2;
              RegInfo.Rirar.AutoUpDate = 1;
          })
    {
        InstallChartWindowScreens(*frame);
        for (int i = 0; i < 4; ++i) {
            windows[size_t(i)] = frame->OpenChartWindow(7203, 1, 2, QStringLiteral("7203"));
            if (!windows[size_t(i)] || !PumpUntil([&] { return windows[size_t(i)]->QVSearch->isEnabled(); }, 15000))
                throw std::runtime_error("a chart window did not load");
        }
        frame->RirarTimer->SetEnabled(false);
    }
};

void BM_GroupAutoUpdatePass(benchmark::State& state)
{
    app();
    const int d = int(state.range(0));
    Fixture f;
    f.server.fault(QStringLiteral("data mode=114 delay=%1").arg(d));
    TChartWindows& table = *f.frame->ChartWindows;
    // Timer ticks during a pass: the pass keeps a second one out.
    int ticks = 0, overlaps = 0;
    bool inPass = false;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!inPass)
            return;
        ++ticks;
        if (!table.GroupBusy)
            ++overlaps;
        table.RirarTimerTimer();
    });
    tick.start();
    table.RirarTimerTimer(); // the first updates after the full loads
    double worst = 0, total = 0;
    int passes = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        inPass = true;
        t.start();
        table.RirarTimerTimer();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        inPass = false;
        state.SetIterationTime(ms / 1000.0);
        worst = std::max(worst, ms);
        total += ms;
        ++passes;
    }
    const double bound = 4.0 * (200 + d) * 1.1;
    state.counters["pass_ms"] = passes ? total / passes : 0;
    state.counters["worst_ms"] = worst;
    state.counters["bound_ms"] = bound;
    state.counters["within"] = worst <= bound ? 1 : 0;
    state.counters["ticks_in_pass"] = ticks;
    state.counters["overlaps"] = overlaps;
}
BENCHMARK(BM_GroupAutoUpdatePass)
    ->Arg(0)
    ->Arg(100)
    ->Arg(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
