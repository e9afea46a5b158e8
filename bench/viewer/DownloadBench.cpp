// The viewer's downloads over loopback against the test server, each well inside the 10 s
// time-out: a result file of 6,000 hits (1.3 MB) downloaded and read, and a file that fills the
// 10,000,000-byte reply buffer. Beside them a plain socket fetching the same 10 MB reply (the
// measuring stick: the client's own cost is the difference).
#include "viewer/engine/DownloadDataFile.h"
#include "viewer/engine/XKVFio.h"

#include "platform/tests/core/TestApp.h"
#include "testserver/harness/TestServer.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

using namespace qv;
using namespace qv::viewer;

constexpr qsizetype kBigPayload = kReplyBufferBytes - 20;

// One per run of a benchmark, so that the server stops while the program's network state is
// still there (a static one stopped it at exit, after that state was gone).
struct Fixture {
    QTemporaryDir settings, data;
    std::unique_ptr<test::TestServer> server;
    TDownloadConnection c;
    bool ok = false;

    Fixture()
    {
        qputenv("QV_SETTINGS_DIR", settings.path().toLocal8Bit());
        test::app();
        server = std::make_unique<test::TestServer>();
        if (!server->isRunning())
            return;
        QDir().mkpath(server->filesDir());
        // 6,000 hits: the largest result the viewer reads.
        TServerResultHeader h;
        h.Date = 20240110;
        h.Format = 9;
        h.Count = 6000;
        h.IndicatorIds.fill(255);
        h.IndicatorIds[0] = 1;
        QByteArray rsl(kServerHeaderSize, '\0');
        h.serialise(rsl.data());
        for (int i = 0; i < 6000; ++i) {
            scr::THitRecord hit;
            hit.HitNo = uint16_t(i + 1);
            hit.Code = uint16_t(1301 + i % 8000);
            hit.Market = 1;
            hit.MarketSlot = 1;
            hit.Section = 11;
            std::memcpy(hit.CodeText.data(), "1301", 4);
            rsl += SerialiseServerRecord(hit);
        }
        QFile r(QDir(server->filesDir()).filePath(ServerResultFileName(9999, 0)));
        QFile big(QDir(server->filesDir()).filePath(QStringLiteral("BIG10MB.DAT")));
        if (!r.open(QIODevice::WriteOnly) || r.write(rsl) != rsl.size() || !big.open(QIODevice::WriteOnly) ||
            big.write(QByteArray(kBigPayload, 'x')) != kBigPayload)
            return;
        r.close();
        big.close();
        c.BalancerPort = server->balancerPort();
        c.DataPort = server->dataPort();
        c.UserId = server->demoLoginText();
        c.ReceptNo = QStringLiteral("123456");
        c.DataFolder = data.path();
        ok = true;
    }
};

void BM_ResultFile6000Hits(benchmark::State& state)
{
    Fixture f;
    if (!f.ok) {
        state.SkipWithError("test server not running");
        return;
    }
    for (auto _ : state) {
        if (DownloadDataFile(f.c, ServerResultFileName(9999, 0)) != 0) {
            state.SkipWithError("download failed");
            return;
        }
        TViewerResult result;
        ReadResultFile(f.data.path(), 9999, 0, true, 2, 20240110, result, {});
        benchmark::DoNotOptimize(result.Hits.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kServerHeaderSize + 6000 * kServerRecordSize));
}
BENCHMARK(BM_ResultFile6000Hits)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenMegabyteFile(benchmark::State& state)
{
    Fixture f;
    if (!f.ok) {
        state.SkipWithError("test server not running");
        return;
    }
    for (auto _ : state)
        if (DownloadDataFile(f.c, QStringLiteral("BIG10MB.DAT")) != 0) {
            state.SkipWithError("download failed");
            return;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigPayload);
}
BENCHMARK(BM_TenMegabyteFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reply read by a bare socket: no balancer query, no checks, no file.
void BM_TenMegabytePlainSocket(benchmark::State& state)
{
    Fixture f;
    if (!f.ok) {
        state.SkipWithError("test server not running");
        return;
    }
    for (auto _ : state) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), f.server->dataPort());
        s.waitForConnected(10000);
        s.write("Ready?");
        s.waitForReadyRead(10000);
        s.readAll();
        s.write("-DATA2-mode87\\fnameBIG10MB.DAT/-END-");
        qint64 got = 0;
        while (got < kBigPayload + 20 && s.waitForReadyRead(10000))
            got += s.readAll().size();
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigPayload);
}
BENCHMARK(BM_TenMegabytePlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
