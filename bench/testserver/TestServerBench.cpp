// qvtestserver start-up (until READY) and the time to serve its largest replies over loopback.

#include <benchmark/benchmark.h>

#include "testserver/harness/TestServer.h"
#include "testserver/tests/Clients.h"

namespace {

void StartUntilReady(benchmark::State& state)
{
    for (auto _ : state) {
        qv::test::TestServer server;
        if (!server.isRunning())
            state.SkipWithError(server.errorText().toStdString().c_str());
        benchmark::DoNotOptimize(server.dataPort());
    }
}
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

} // namespace
