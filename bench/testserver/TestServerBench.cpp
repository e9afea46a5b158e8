// qvtestserver start-up (until READY) and the time to serve its largest replies over loopback.

#include <benchmark/benchmark.h>

#include <memory>

#include "testserver/harness/TestServer.h"
#include "testserver/tests/Clients.h"

namespace {

// Times a test server through Google Benchmark, covering its start, its data replies and its
// control commands. The start and archive cases build a new server for each pass, while the reply
// and ranking cases build one before the loop and send it the same request on every pass, so their
// figures leave the start out. Here the server is local to the loop body, so its destruction is
// timed along with its start.
void StartUntilReady(benchmark::State& state)
{
    for (auto _ : state) {
        qv::test::TestServer server;
        if (!server.isRunning())
            state.SkipWithError(server.errorText().toStdString().c_str());
        benchmark::DoNotOptimize(server.dataPort());
    }
}
// A fixed count keeps the library from choosing its own number of passes, each of which starts a
// server.
BENCHMARK(StartUntilReady)->Unit(benchmark::kMillisecond)->Iterations(5);

void Reply(benchmark::State& state, const char* request, const char* clock)
{
    qv::test::TestServer::Options o;
    o.clock = QString::fromLatin1(clock);
    qv::test::TestServer server(o);
    if (!server.isRunning()) {
        state.SkipWithError(server.errorText().toStdString().c_str());
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        auto r = tsclient::dataRequest(server.dataPort(), request);
        // Summed over all passes, because the library divides the total by the elapsed time: 3
        // passes of 1,000 bytes must report 3,000.
        bytes += r.bytes.size();
    }
    state.SetBytesProcessed(bytes);
}

void TickReply65000(benchmark::State& state)
{
    Reply(state, "-DATA7-mode110\\code7203/sijyou1*honsuu0+-END-", "2024-01-10 15:30");
}
BENCHMARK(TickReply65000)->Unit(benchmark::kMillisecond);

void MinuteReply20Days(benchmark::State& state)
{
    Reply(state, "-DATA7-mode112\\code72031/count20+honsuu00000=-END-", "2024-01-10 15:30");
}
BENCHMARK(MinuteReply20Days)->Unit(benchmark::kMillisecond);

void FullMarketRanking(benchmark::State& state)
{
    qv::test::TestServer::Options o;
    o.clock = QStringLiteral("2024-01-10 15:30");
    o.stocks = 4000;
    qv::test::TestServer server(o);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            tsclient::dataRequest(server.dataPort(), "-DATA7-mode26\\Rkbn19/Rmode3*Kensu100+-END-"));
}
BENCHMARK(FullMarketRanking)->Unit(benchmark::kMillisecond);

// The screening archives the run command asks for (100, 300 and 500 bars, in that order) on a
// fresh server at the latest trading day: the seconds after which the screening program's download
// finds them all.
void ScreeningArchivesOfTheRun(benchmark::State& state)
{
    qv::test::TestServer::Options o;
    o.clock = QStringLiteral("session");
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that reset() can destroy it while the timer is paused; a plain local
        // would be destroyed after the timer resumes.
        auto server = std::make_unique<qv::test::TestServer>(o);
        if (!server->isRunning()) {
            state.SkipWithError(server->errorText().toStdString().c_str());
            break;
        }
        state.ResumeTiming();
        // The requests go one after another on the same server, so a pass measures the sum of the
        // three.
        for (const char* bars : {"screening 1", "screening 3", "screening 5"})
            if (!server->control(QString::fromLatin1(bars)).startsWith(QLatin1String("OK")))
                state.SkipWithError(bars);
        state.PauseTiming();
        server.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(ScreeningArchivesOfTheRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
