// The main chart's first tick chart after the program started against the ones after it, in one
// run: the first chart asked for is 7203's tick chart ("first_ms"), then its daily and tick
// charts take turns ("later_ms", the median of the later tick charts).
// "ratio" is first over later: what the first one pays for that the later ones do not. The test
// server makes a stock's day of ticks when it is first asked for it, so the same request goes to
// it over a plain socket before the program starts asking ("server_first_ms" is that answer's time):
// the figures are the program's.
#include "bench/MainWindowBenchApp.h"
#include "bench/chartload/PlainSocket.h"


#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace qv;

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }


test::TestServer::Options atHalfPastTen()
{
    test::TestServer::Options o;
    o.clock = QStringLiteral("2024-01-10 10:30");
    return o;
}

void BM_FirstTickChartAgainstLaterOnes(benchmark::State& state)
{
    bench::EnsureApp("qv_bench_firsttickchart");
    bench::MainChartFixture f(atHalfPastTen());
    // What the program does at idle after its start.
    bench::PumpUntil([] { return false; }, int(state.range(0)));
    const auto clickKind = [&](int kind) {
        QElapsedTimer t;
        t.start();
        f.chart->RadioButton6Click(kind);
        return f.shows(7203) ? msSince(t) : -1.0;
    };
    const double serverFirst =
        bench::PlainSocketMs(f.server.dataPort(), "-DATA7-mode110\\code7203/sijyou1*honsuu0+-END-");
    // The first chart after the start is the tick chart, asked for as a typed code asks.
    QElapsedTimer t;
    t.start();
    f.ask(7203, 0);
    if (!f.shows(7203)) {
        state.SkipWithError("the tick chart did not show");
        return;
    }
    const double first = msSince(t);
    std::vector<double> later;
    for (auto _ : state) {
        if (clickKind(2) < 0) {
            state.SkipWithError("the daily chart did not show");
            break;
        }
        const double ms = clickKind(0);
        if (ms < 0) {
            state.SkipWithError("the tick chart did not show");
            break;
        }
        later.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    const double l = bench::Median(later);
    state.counters["server_first_ms"] = serverFirst;
    state.counters["first_ms"] = first;
    state.counters["later_ms"] = l;
    state.counters["ratio"] = l > 0 ? first / l : 0;
}
// The argument: milliseconds of idle between the start and the first chart.
BENCHMARK(BM_FirstTickChartAgainstLaterOnes)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
