// A companion's hand-off of a stock to the main chart against qvtestserver, side by side with the
// main program's own daily chart request: each from its start until the main chart shows the
// stock's bars. "companion_ms" is how long the companion's window waits (its double-click or menu
// item blocks it that long: the list file and the message); "ratio" compares the whole hand-off
// with the main program's own request (1.0: the hand-off adds nothing to the chart's own time).
#include "chartscreens/ui/ChartView.h"
#include "core/CodeFiles.h"
#include "core/QVSockRequest.h"
#include "core/QVSockTables.h"
#include "core/RegInfo.h"
#include "core/ui/HandOff.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/threads/ReceiveThread.h"
#include "testserver/harness/ClientAtServer.h"

#include "bench/MainWindowBenchApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using namespace qv;

void app() { bench::EnsureApp("qv_bench_handoff"); }
using bench::PumpUntil;

struct Fixture {
    test::TestServer server;
    std::unique_ptr<TQVMainFrame> frame;
    TChartView* chart = nullptr;

    Fixture()
    {
        frame = bench::MainWindowAt(server);
        chart = InstallChartView(*frame);
        frame->show();
        QString error;
        if (!frame->RegisterOnBus(&error))
            throw std::runtime_error(error.toStdString());
        // The names and the first chart, so every measured request finds the view ready.
        if (!PumpUntil([&] { return !ChartBusy && frame->QVSearch4->isEnabled(); }, 30000))
            throw std::runtime_error("the main window did not settle");
    }
    ~Fixture()
    {
        frame->Closing = true;
        ReceiveThread::WaitForAll(15000);
        frame.reset();
    }
    // Waits for the main chart to show the stock: its request made and answered.
    bool shown(int code)
    {
        return PumpUntil([&] { return !ChartBusy && frame->ChartCodeNo == code && frame->QVSearch4->isEnabled(); },
                         30000);
    }
};

constexpr int kCodes[] = {7203, 6758};

// Each pass hands one stock to the main chart as a companion does and then asks for the other
// stock's daily chart the main program's own way, so both see the same machine at the same time.
void BM_HandOffBesideOwnRequest(benchmark::State& state)
{
    app();
    Fixture f;
    const QString data = QDir(bench::Home().path() + QStringLiteral("/data")).path() + u'/';
    double companion = 0, handoff = 0, own = 0;
    int n = 0;
    for (auto _ : state) {
        const int code = kCodes[n % 2], other = kCodes[(n + 1) % 2];
        TListHandOff h{
            data,  5, DatedListHeader(20240110, QStringLiteral("bench")), {{QString::number(code), 1}}, code, 1,
            false, 1};
        QElapsedTimer t;
        t.start();
        if (HandOffChart(h, 2, {}) != 1) // the daily chart
            state.SkipWithError("the main window was not reached");
        const double blocked = double(t.nsecsElapsed()) / 1e6;
        if (!f.shown(code))
            state.SkipWithError("the handed-off chart did not show");
        const double handed = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        f.frame->ChartCodeNo = other;
        f.frame->ChartCodeText = QString::number(other);
        f.frame->ChartMarket = 1;
        f.frame->ChartKind = 2;
        f.chart->Search();
        if (!f.shown(other))
            state.SkipWithError("the chart did not show");
        const double asked = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(handed / 1000.0);
        companion += blocked;
        handoff += handed;
        own += asked;
        ++n;
    }
    state.counters["companion_ms"] = n ? companion / n : 0;
    state.counters["handoff_ms"] = n ? handoff / n : 0;
    state.counters["own_ms"] = n ? own / n : 0;
    state.counters["ratio"] = own > 0 ? handoff / own : 0;
}

BENCHMARK(BM_HandOffBesideOwnRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
