// Chart loads against qvtestserver as a user starts them, each side by side with the main chart's
// own daily chart in the same pass, every time from the click until the chart is painted:
//  - the main chart's tick chart of 7203 (the busiest stock) clicked from its daily chart, with the
//    server's clock at 10:30 and at the close (the argument, hhmm: a whole day of ticks);
//  - a new chart window of 7203 (tick or daily chart, the argument): "appear_ms" until its first
//    paint, "load_ms" until its chart is drawn ("first_..." the first window's).
// "server_ms" is the same request bytes sent over a plain socket and the whole reply read (the
// test server's and the loopback's share); "program_ms" is what is left of the load for the
// program; "ratio" compares the load with the daily chart's. Every figure is the median of the
// passes.
#include "chartscreens/ui/ChartWindowScreen.h"
#include "mainwin/ui/ChartWindows.h"

#include "bench/MainWindowBenchApp.h"
#include "bench/chartload/PlainSocket.h"

#include <QEvent>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace qv;
using bench::Median;

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }


// Counts the paint events of a window and its children.
struct PaintWatch : QObject {
    QPointer<QWidget> window;
    int paints = 0;
    PaintWatch() { QApplication::instance()->installEventFilter(this); }
    ~PaintWatch() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && window && o->isWidgetType() &&
            (o == window || window->isAncestorOf(static_cast<QWidget*>(o))))
            ++paints;
        return false;
    }
};

test::TestServer::Options at(int hhmm)
{
    test::TestServer::Options o;
    o.clock = QStringLiteral("2024-01-10 %1:%2")
                  .arg(hhmm / 100, 2, 10, QLatin1Char('0'))
                  .arg(hhmm % 100, 2, 10, QLatin1Char('0'));
    return o;
}

struct Fixture : bench::MainChartFixture {
    explicit Fixture(int hhmm = 1030) : MainChartFixture(at(hhmm))
    {
        InstallChartWindowScreens(*frame);
        ask(7203, 2);
        if (!shows(7203))
            throw std::runtime_error("the first chart did not show");
    }
    // Clicks the kind radio (0 tick, 2 daily) of the main chart: the time until it is painted.
    double clickKind(int kind)
    {
        QElapsedTimer t;
        t.start();
        chart->RadioButton6Click(kind);
        return shows(frame->ChartCode().CodeNo) ? msSince(t) : -1;
    }
    double lastRequestOverPlainSocket()
    {
        const QList<QByteArray> log = server.requestLog(QStringLiteral("data"));
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->startsWith("-DATA"))
                return bench::PlainSocketMs(server.dataPort(), *it);
        return -1;
    }
};

// Each pass's load, the same request again over a plain socket, then a new daily chart on the
// main chart, over the passes.
struct BesideDaily {
    std::vector<double> load, daily, plain;

    // After a load of `ms` (negative: its chart did not show); `offDaily` takes the main chart off
    // its daily chart first when the load left it there. False when the pass failed.
    template <class OffDaily>
    bool add(benchmark::State& state, Fixture& f, double ms, OffDaily offDaily)
    {
        const double p = f.lastRequestOverPlainSocket();
        const double d = offDaily() ? f.clickKind(2) : -1;
        if (ms < 0 || d < 0 || p < 0) {
            state.SkipWithError("a chart did not show");
            return false;
        }
        state.SetIterationTime(ms / 1000.0);
        load.push_back(ms);
        daily.push_back(d);
        plain.push_back(p);
        return true;
    }
    void report(benchmark::State& state, const char* loadName) const
    {
        const double lm = Median(load), dm = Median(daily), pm = Median(plain);
        state.counters[loadName] = lm;
        state.counters["server_ms"] = pm;
        state.counters["program_ms"] = lm - pm;
        state.counters["daily_ms"] = dm;
        state.counters["ratio"] = dm > 0 ? lm / dm : 0;
    }
};

void BM_TickChartBesideDaily(benchmark::State& state)
{
    bench::EnsureApp("qv_bench_chartload");
    Fixture f(int(state.range(0)));
    BesideDaily passes;
    int ticks = 0;
    for (auto _ : state) {
        const double t = f.clickKind(0);
        ticks = f.frame->MainChart->TickRecordCount();
        // A new daily chart: the tick chart had another key.
        if (!passes.add(state, f, t, [] { return true; }))
            break;
    }
    state.counters["ticks"] = ticks;
    passes.report(state, "tick_ms");
}
BENCHMARK(BM_TickChartBesideDaily)->Arg(1030)->Arg(1530)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_ChartWindowBesideDaily(benchmark::State& state)
{
    bench::EnsureApp("qv_bench_chartload");
    const int kind = int(state.range(0));
    Fixture f;
    TChartWindows& table = *f.frame->ChartWindows;
    BesideDaily passes;
    std::vector<double> appear;
    for (auto _ : state) {
        PaintWatch watch;
        QElapsedTimer t;
        t.start();
        QPointer<TRirarForm> w = f.frame->OpenChartWindow(7203, 1, kind, QStringLiteral("7203"));
        if (!w) {
            state.SkipWithError("no chart window");
            break;
        }
        watch.window = w.data();
        double shown = -1;
        const bool loaded = bench::PumpUntil(
            [&] {
                if (shown < 0 && watch.paints > 0)
                    shown = msSince(t);
                return w && w->QVSearch->isEnabled() && w->ChartWindowReady;
            },
            30000);
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        const double l = msSince(t);
        if (shown < 0 && watch.paints > 0)
            shown = l;
        const auto closeAndTick = [&] {
            if (w)
                w->close();
            bench::PumpUntil([&] { return table.Count() == 0 && !w; }, 10000);
            return f.clickKind(0) >= 0; // a new daily chart after the tick chart
        };
        if (!passes.add(state, f, loaded && shown >= 0 ? l : -1, closeAndTick))
            break;
        appear.push_back(shown);
    }
    // The first window of the window set (the first of the program for the first argument).
    state.counters["first_appear_ms"] = appear.empty() ? 0 : appear.front();
    state.counters["first_load_ms"] = passes.load.empty() ? 0 : passes.load.front();
    state.counters["appear_ms"] = Median(appear);
    passes.report(state, "load_ms");
}
BENCHMARK(BM_ChartWindowBesideDaily)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
