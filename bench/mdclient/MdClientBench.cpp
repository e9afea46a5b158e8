// The market-data client over loopback against qvtestserver:
//  - one 65,000-tick reply, from the request to the data-ready message;
//  - 100 replies of 3,000 ticks into an engine that already holds 65,000 (the oldest drop out);
//    the counters first10_ms and last10_ms show that the time per reply stays flat.
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "core/protocol/ChartReplyLayout.h"
#include "core/protocol/QVSockChart.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "platform/ipc/Messages.h"
#include "platform/sys/TickCount.h"
#include "platform/threads/MainThread.h"
#include "testserver/harness/TestServer.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

using namespace qv;

// An instance that already exists is handed back, as Qt allows one application object per process.
// The new one is left undeleted and serves the benchmarks that run later; argc and argv are static
// because QCoreApplication keeps referring to them for its whole life.
QCoreApplication* app()
{
    if (auto* a = QCoreApplication::instance())
        return a;
    static int argc = 1;
    static char name[] = "qv_bench_mdclient";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
}

// Turns the data-ready message into something the benchmark can wait on: results grows by one per
// message, and last keeps its lp, which the benchmarks take as success when it is 0.
class Window : public QObject, public MessageTarget {
public:
    int results = 0;
    int last = -1;
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t, std::intptr_t lp) override
    {
        if (msg == WM_QV_DATAREADY) {
            ++results;
            last = static_cast<int>(lp);
        }
        return 0;
    }
};

// The order of the members matters: target is bound to *engine, so engine has to be constructed
// first and destroyed last.
struct EngineTarget {
    std::unique_ptr<TRirarDraw> engine = std::make_unique<TRirarDraw>();
    ChartEngineTarget<TRirarDraw> target{*engine};
};

// Gives the same engine for every window handle, so each reply ends up where the benchmark reads
// its count.
class Host : public MarketDataHost {
public:
    EngineTarget target;
    ChartReplyTarget* ChartTarget(WindowHandle) override { return &target.target; }
};

// The request code works on globals, so the constructor resets them, points them at this server's
// port and only then registers host and window. The destructor body runs before the members go, so
// the global host pointer is cleared while host still exists.
struct Fixture {
    test::TestServer server;
    Host host;
    Window window;
    WindowHandle handle = 0;

    Fixture()
    {
        if (!server.isRunning())
            throw std::runtime_error(server.errorText().toStdString());
        ResetReplyTables(ReplyTables());
        ResetRequestState();
        ReceptNo = QStringLiteral("123456");
        ReceiveServerAddress = QStringLiteral("127.0.0.1");
        DataServerPort = server.dataPort();
        RegInfo.SocketTimeOut[2] = 10000;
        SetMarketDataHost(&host);
        handle = WindowHandles::registerWindow(&window);
    }
    ~Fixture() { SetMarketDataHost(nullptr); }

    // One tick request answered with `ticks` records; returns its result.
    int requestTicks()
    {
        LastLiveTick = LastAttestTick = GetTickCount(); // no keep-alive, no address refresh
        // Read before the request goes out, so that a message arriving during the call still ends
        // the wait below. The count is compared and not the result, because two replies in a row
        // can both bring 0.
        const int before = window.results;
        RequestServerData(TRecvMode::QuoteTicks, 0, 1, 0, QStringLiteral("7203"), handle);
        while (window.results == before)
            PumpEventsFor(0);
        return window.last;
    }

    // For 3,000 ticks the size asked is 500 + 87,000 + 19 = 87,519 bytes. The 19 bytes after the
    // records are fewer than the 29 of one record, so they cannot add a tick.
    void answerWith(int ticks)
    {
        server.clearFaults();
        // The reply padded to a header and exactly `ticks` records.
        server.fault(QStringLiteral("data mode=110 oversize=%1").arg(500 + 29 * ticks + 20 - 1));
    }
};

void BM_Reply65000Ticks(benchmark::State& state)
{
    app();
    Fixture f;
    f.answerWith(65000);
    for (auto _ : state) {
        // Empties the engine so that each pass stores into the same state; otherwise every pass
        // after the first would also have to drop old ticks, which the next benchmark measures.
        EngineState(*f.host.target.engine).TickRecordCount() = 0;
        if (f.requestTicks() != 0)
            state.SkipWithError("request failed");
    }
    state.counters["ticks"] = f.host.target.engine->TickRecordCount();
    // Counts the header and the records, 1,885,500 bytes a reply, without the 19 bytes of padding.
    state.SetBytesProcessed(state.iterations() * (500 + 29 * 65000));
}
BENCHMARK(BM_Reply65000Ticks)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_3000TickRepliesIntoFullEngine(benchmark::State& state)
{
    app();
    Fixture f;
    f.answerWith(65000);
    // The engine must be exactly full before the timing, or the first replies would only append
    // and first10_ms would not compare with last10_ms.
    if (f.requestTicks() != 0 || f.host.target.engine->TickRecordCount() != 65000) {
        state.SkipWithError("could not fill the engine");
        return;
    }
    f.answerWith(3000);
    std::vector<double> ms;
    for (auto _ : state) {
        // Timed by hand as well, because the library reports one average for the loop and would
        // hide a slow rise from reply to reply.
        const auto t0 = std::chrono::steady_clock::now();
        if (f.requestTicks() != 0)
            state.SkipWithError("request failed");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // With at least 20 samples the first ten and the last ten cannot overlap; the 100 passes set
    // below compare 0 to 9 with 90 to 99.
    if (ms.size() >= 20) {
        state.counters["first10_ms"] = std::accumulate(ms.begin(), ms.begin() + 10, 0.0) / 10;
        state.counters["last10_ms"] = std::accumulate(ms.end() - 10, ms.end(), 0.0) / 10;
    }
    state.counters["ticks"] = f.host.target.engine->TickRecordCount();
}
BENCHMARK(BM_3000TickRepliesIntoFullEngine)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

// The decode of a 65,000-tick reply's records into the engine's arrays: arg 0 one record at a
// time (fromBytes and Take), arg 1 DecodeTickRecords. Compare the two lines of one run.
void BM_DecodeTicks65000(benchmark::State& state)
{
    constexpr int ticks = 65000;
    std::vector<uint8_t> wire(static_cast<size_t>(ticks) * kTickRecSize);
    for (int k = 0; k < ticks; ++k) {
        TTickRecord t;
        // Three ticks share each second; the last one, k = 64,999, gets 32400 + 21,666 = 54,066,
        // which still fits the 16 bits.
        t.Time = static_cast<uint16_t>(32400 + k / 3);
        t.Seq = static_cast<int16_t>(k % 300);
        t.Price = t.Quote1 = 2500 + k % 11;
        t.Quote2 = t.Price - 1;
        t.CumVolume = 100 * (k + 1);
        t.AskQty = t.BidQty = 100;
        t.toBytes(wire.data() + static_cast<size_t>(k) * kTickRecSize);
    }
    // One element more than there are ticks: both paths store from index 1 and leave index 0
    // alone.
    auto records = std::make_unique<TTickRecord[]>(ticks + 1);
    auto time = std::make_unique<int32_t[]>(ticks + 1);
    auto volume = std::make_unique<int32_t[]>(ticks + 1);
    for (auto _ : state) {
        // New for each pass, so that neither path starts from what an earlier pass left in it.
        TTickColumnFill fill;
        if (state.range(0) == 0) {
            for (int i = 1; i <= ticks; ++i) {
                // The wire counts from 0 and the arrays from 1: record 1 is read at offset 0,
                // record 2 at kTickRecSize.
                records[i] = TTickRecord::fromBytes(wire.data() + static_cast<size_t>(i - 1) * kTickRecSize);
                fill.Take(records[i], time[i], volume[i]);
            }
        } else {
            DecodeTickRecords(wire.data(), 1, ticks, records.get(), time.get(), volume.get(), fill);
        }
        // Together with the clobber this makes the compiler carry out the stores, which nothing
        // else reads.
        benchmark::DoNotOptimize(volume[ticks]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ticks);
}
BENCHMARK(BM_DecodeTicks65000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
