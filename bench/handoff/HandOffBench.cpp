// A companion's hand-off of a stock to the main chart against qvtestserver, side by side with the
// main program's own daily chart request: each from its start until the main chart shows the
// stock's bars. The companion is a second process (this program started with --companion) that
// hands a stock on for every code it reads from its input, as QVScreen's and XKViewer's
// double-click and menu item do: the list file, the message over the user's bus and the
// bring-to-front. "companion_ms" is how long the companion waits (its window is blocked that
// long); "ratio" compares the whole hand-off with the main program's own request (1.0: the
// hand-off adds nothing to the chart's own time). Every figure is the median of the passes.
#include "core/codes/CodeFiles.h"
#include "core/ui/HandOff.h"

#include "bench/MainWindowBenchApp.h"

#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using namespace qv;

// Three stocks in turn, so the stock handed on is never the one the chart shows already.
constexpr int kCodes[] = {7203, 6758, 9984};

// The companion: for each code on its input, the hand-off of the daily chart; answers with the
// time it was blocked and the number of main windows reached.
int runCompanion(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString data = QString::fromLocal8Bit(argv[2]);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        const int code = std::atoi(line.c_str());
        TListHandOff h{
            data,  5, DatedListHeader(20240110, QStringLiteral("bench")), {{QString::number(code), 1}}, code, 1,
            false, 1};
        QElapsedTimer t;
        t.start();
        const int reached = HandOffChart(h, 2, {});
        std::printf("%.3f %d\n", double(t.nsecsElapsed()) / 1e6, reached);
        std::fflush(stdout);
    }
    return 0;
}

void BM_HandOffBesideOwnRequest(benchmark::State& state)
{
    bench::EnsureApp("qv_bench_handoff");
    bench::MainChartFixture f;
    const QString data = QDir(bench::Home().path() + QStringLiteral("/data")).path() + u'/';
    QProcess companion;
    companion.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    companion.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--companion"), data});
    auto readLine = [&]() -> QByteArray {
        if (!bench::PumpUntil([&] { return companion.canReadLine(); }, 30000))
            return {};
        return companion.readLine().trimmed();
    };
    if (!companion.waitForStarted(10000) || readLine() != "ready") {
        state.SkipWithError("the companion did not start");
        return;
    }
    std::vector<double> blockedMs, handoffMs, ownMs;
    int n = 0;
    for (auto _ : state) {
        const int code = kCodes[(2 * n) % 3], other = kCodes[(2 * n + 1) % 3];
        QElapsedTimer t;
        t.start();
        companion.write(QByteArray::number(code) + '\n');
        // The main window takes the message while it pumps here, as its own event loop would.
        if (!f.shows(code)) {
            state.SkipWithError("the handed-off chart did not show");
            break;
        }
        const double handed = double(t.nsecsElapsed()) / 1e6;
        const QList<QByteArray> answer = readLine().split(' ');
        if (answer.size() != 2 || answer[1].toInt() != 1) {
            state.SkipWithError("the main window was not reached");
            break;
        }
        t.restart();
        f.ask(other, 2);
        if (!f.shows(other)) {
            state.SkipWithError("the chart did not show");
            break;
        }
        const double asked = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(handed / 1000.0);
        blockedMs.push_back(answer[0].toDouble());
        handoffMs.push_back(handed);
        ownMs.push_back(asked);
        ++n;
    }
    companion.closeWriteChannel();
    if (!companion.waitForFinished(10000))
        companion.kill();
    const double h = bench::Median(handoffMs), o = bench::Median(ownMs);
    state.counters["companion_ms"] = bench::Median(blockedMs);
    state.counters["handoff_ms"] = h;
    state.counters["own_ms"] = o;
    state.counters["ratio"] = o > 0 ? h / o : 0;
}

BENCHMARK(BM_HandOffBesideOwnRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--companion") == 0)
        return runCompanion(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
