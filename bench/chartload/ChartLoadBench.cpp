// Chart loads against qvtestserver as a user starts them, each side by side with the main chart's
// own daily request in the same pass:
//  - the main chart's tick chart of 7203 (the busiest stock), clicked from its daily chart;
//  - a new chart window of 7203 (tick or daily, the argument): "appear_ms" until its first paint,
//    "load_ms" until its chart is drawn.
// Every time runs from the click until the chart is painted. "server_ms" is the same request
// bytes sent over a plain socket and the whole reply read (the test server's and the loopback's
// share); "program_ms" is what is left of the load for the program.
#include "chartscreens/ui/ChartView.h"
#include "chartscreens/ui/ChartWindowScreen.h"
#include "mainwin/ui/ChartWindows.h"

#include "bench/MainWindowBenchApp.h"

#include <QEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace qv;

void app() { bench::EnsureApp("qv_bench_chartload"); }

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The request as the server received it, sent again over a plain socket: the time until the
// whole reply has arrived.
double plainSocketMs(quint16 port, const QByteArray& request)
{
    QTcpSocket s;
    QElapsedTimer t;
    t.start();
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(10000))
        return -1;
    s.write("Ready?");
    QByteArray got;
    while (!got.contains("Ready!")) {
        if (!s.waitForReadyRead(10000))
            return -1;
        got += s.readAll();
    }
    got.clear();
    s.write(request);
    for (;;) {
        if (got.startsWith("NoData") || got.startsWith("Error!") ||
            (got.startsWith("ANS") && got.size() >= 20 && got.endsWith("END ")))
            break;
        if (!s.waitForReadyRead(10000))
            return -1;
        got += s.readAll();
    }
    return msSince(t);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Counts paint events of a window and its children.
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

struct Fixture : bench::MainWindowFixture {
    TChartView* chart = nullptr;

    Fixture()
    {
        chart = InstallChartView(*frame);
        InstallChartWindowScreens(*frame);
        frame->show();
        QString error;
        if (!frame->RegisterOnBus(&error))
            throw std::runtime_error(error.toStdString());
        if (!bench::PumpUntil([&] { return !ChartBusy && frame->QVSearch4->isEnabled(); }, 30000))
            throw std::runtime_error("the main window did not settle");
        frame->ChartCodeNo = 7203;
        frame->ChartCodeText = QStringLiteral("7203");
        frame->ChartMarket = 1;
        frame->ChartKind = 2;
        chart->Search();
        if (!chartDone())
            throw std::runtime_error("the first chart did not show");
    }
    bool chartDone()
    {
        const bool done =
            bench::PumpUntil([&] { return !ChartBusy && frame->QVSearch4->isEnabled(); }, 30000);
        QApplication::sendPostedEvents(); // the repaint the reply asked for
        QApplication::processEvents();
        return done;
    }
    // Clicks the kind radio (0 tick, 2 daily) and waits for the chart: its time in ms.
    double clickKind(int kind)
    {
        QElapsedTimer t;
        t.start();
        chart->RadioButton6Click(kind);
        if (!chartDone())
            return -1;
        return msSince(t);
    }
    double lastRequestPlainMs()
    {
        const QList<QByteArray> log = server.requestLog(QStringLiteral("data"));
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->startsWith("-DATA"))
                return plainSocketMs(server.dataPort(), *it);
        return -1;
    }
};

void BM_TickChartBesideDaily(benchmark::State& state)
{
    app();
    Fixture f;
    std::vector<double> tick, daily, plain;
    for (auto _ : state) {
        const double t = f.clickKind(0);
        const double p = f.lastRequestPlainMs();
        const double d = f.clickKind(2);
        if (t < 0 || d < 0 || p < 0) {
            state.SkipWithError("a chart did not show");
            break;
        }
        state.SetIterationTime(t / 1000.0);
        tick.push_back(t);
        daily.push_back(d);
        plain.push_back(p);
    }
    const double tm = median(tick), dm = median(daily), pm = median(plain);
    state.counters["tick_ms"] = tm;
    state.counters["server_ms"] = pm;
    state.counters["program_ms"] = tm - pm;
    state.counters["daily_ms"] = dm;
    state.counters["ratio"] = dm > 0 ? tm / dm : 0;
}
BENCHMARK(BM_TickChartBesideDaily)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_ChartWindowBesideDaily(benchmark::State& state)
{
    app();
    const int kind = int(state.range(0));
    Fixture f;
    TChartWindows& table = *f.frame->ChartWindows;
    std::vector<double> appear, load, daily, plain;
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
        const double p = f.lastRequestPlainMs();
        if (w)
            w->close();
        bench::PumpUntil([&] { return table.Count() == 0 && !w; }, 10000);
        const double d = f.clickKind(0) >= 0 ? f.clickKind(2) : -1; // a full daily load after the tick chart
        if (!loaded || d < 0 || p < 0) {
            state.SkipWithError("a chart did not show");
            break;
        }
        state.SetIterationTime(l / 1000.0);
        appear.push_back(shown);
        load.push_back(l);
        daily.push_back(d);
        plain.push_back(p);
    }
    const double lm = median(load), dm = median(daily), pm = median(plain);
    state.counters["appear_ms"] = median(appear);
    state.counters["load_ms"] = lm;
    state.counters["server_ms"] = pm;
    state.counters["program_ms"] = lm - pm;
    state.counters["daily_ms"] = dm;
    state.counters["ratio"] = dm > 0 ? lm / dm : 0;
}
BENCHMARK(BM_ChartWindowBesideDaily)
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

} // namespace
