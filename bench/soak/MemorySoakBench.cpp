// Memory soak of the main program's timed updates without new market data: the main window on its
// chart view (7203's minute chart with indicator set 1: price, volume, moving average, Bollinger
// bands, MACD, RSI, DMI) and a chart window on 9984's minute chart, tickers shown, logged in
// through the login library, against qvtestserver with its clock held (no new executions). The
// update timers run at their shortest interval. After a warm-up the resident size and the heap in
// use (malloc's, after a trim) are sampled every half second; the report gives their slopes in
// kB/min with the standard error of the regression, the slopes of the first and second half (their
// difference is the noise), the growth per update request and at the program's pace, and the
// live QObjects, threads and open files.
// Flat: the second half's slope of each (the first half still holds the allocator's settling and
// one-off steps) within three standard errors of zero or under kFlatBytesPerRequest a request.
//
// Environment: QV_SOAK_MINUTES (measured minutes, default 1.5; 30 for a long soak),
// QV_SOAK_WARMUP_SECONDS (default 30), QV_SOAK_INTERVAL (seconds between timed updates, default 1),
// QV_SOAK_TICKERS=0 (tickers hidden), QV_SOAK_TRACE=1 (the hidden trace window logs as in the
// program: its log pane grows to 1000 lines and is then cleared, a saw tooth of several minutes
// that only a long soak measures through), QV_SOAK_SERIES=<file> (the samples: minutes, RSS kB,
// heap kB, requests).
#include "chartscreens/engine/TechSetFile.h"
#include "chartscreens/ui/ChartWindowScreen.h"
#include "core/login/AttestLogin.h"
#include "core/login/QVcomLink.h"
#include "core/ui/QVTrace.h"
#include "mainwin/ui/ChartWindows.h"
#include "platform/forms/Timer.h"
#include "platform/settings/Registry.h"

#include "bench/MainWindowBenchApp.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QRadioButton>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>

// Qt's hook table (exported by QtCore for debugging tools): the QObject constructor and destructor
// call entries 3 and 4 when set.
extern "C" quintptr qtHookData[];

namespace {

using namespace qv;

std::atomic<long> g_liveObjects{0};
void objectAdded(QObject*) { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
void objectRemoved(QObject*) { g_liveObjects.fetch_sub(1, std::memory_order_relaxed); }

double envNumber(const char* name, double fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

double rssKb()
{
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Threads and open files of the process (a thread or connection kept per request shows here).
int countEntries(const char* folder)
{
    return int(QDir(QLatin1String(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

double heapKb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1024.0;
}

// What the allocator's settling and caches that fill slowly still add per request in the first
// minutes (bytes; it falls to a few tens within ten minutes); the style sheets set again at every
// update kept about 1,000 for as long as the program ran.
constexpr double kFlatBytesPerRequest = 500;

struct Fit {
    double slope = 0, stderr_ = 0; // per minute
};

// Least squares of y over t (minutes) with the standard error of the slope.
Fit fit(const std::vector<double>& t, const std::vector<double>& y, size_t from, size_t to)
{
    Fit r;
    const double n = double(to - from);
    if (n < 3)
        return r;
    double mt = 0, my = 0;
    for (size_t i = from; i < to; ++i)
        mt += t[i], my += y[i];
    mt /= n, my /= n;
    double stt = 0, sty = 0;
    for (size_t i = from; i < to; ++i)
        stt += (t[i] - mt) * (t[i] - mt), sty += (t[i] - mt) * (y[i] - my);
    if (stt <= 0)
        return r;
    r.slope = sty / stt;
    double sse = 0;
    for (size_t i = from; i < to; ++i) {
        const double e = y[i] - my - r.slope * (t[i] - mt);
        sse += e * e;
    }
    r.stderr_ = std::sqrt(sse / (n - 2) / stt);
    return r;
}

void click(QWidget* w)
{
    const QPoint at(6, w->height() / 2);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// Indicator set 1 of the minute chart: price, volume, moving average, Bollinger bands, MACD, RSI
// and DMI with the catalogue's parameters and colours, each lower indicator in a pane of its own.
bool writeIndicatorSet(const QString& folder)
{
    std::vector<TTechCatalogEntry> catalogue;
    if (!LoadTechCatalog(QCoreApplication::applicationDirPath() + QStringLiteral("/Data/"), 1, catalogue))
        return false;
    const std::pair<int, int> codes[] = {{1, 1}, {2, 2}, {3, 1}, {9, 1}, {12, 3}, {14, 4}, {11, 5}};
    std::vector<TTechEntry> set;
    for (const auto& [code, pane] : codes) {
        if (code > int(catalogue.size()))
            return false;
        const TTechCatalogEntry& c = catalogue[size_t(code - 1)];
        TTechEntry e;
        e.TechCode = code;
        e.Pane = pane;
        for (int i = 1; i <= 5; ++i) {
            e.Params[size_t(i)] = c.Params[1][size_t(i - 1)];
            e.Colors[size_t(i)] = c.Colors[size_t(i - 1)];
        }
        set.push_back(e);
    }
    return WriteTechSet(folder, 1, 1, QStringLiteral("soak"), set);
}

int run()
{
    const double minutes = envNumber("QV_SOAK_MINUTES", 1.5);
    const double warmup = envNumber("QV_SOAK_WARMUP_SECONDS", 30);
    const int interval = std::max(1, int(envNumber("QV_SOAK_INTERVAL", 1)));

    bench::EnsureApp("qv_bench_memory_soak");
    qtHookData[3] = reinterpret_cast<quintptr>(&objectAdded);
    qtHookData[4] = reinterpret_cast<quintptr>(&objectRemoved);

    test::TestServer server; // the clock held at 2024-01-10 10:30
    auto frame = bench::MainWindowAt(server, [&] {
        RegInfo.Interval = interval;
        RegInfo.Chart.Interval = interval;
        RegInfo.Chart.AshiNo = 1;
        RegInfo.Chart.DrawJknNo[1] = 1;
        RegInfo.Rirar.AutoUpDate = 1;
        // The tickers as the program shows them by default.
        RegInfo.TickerImageVisible01 = RegInfo.TickerImageVisible02 = uint8_t(envNumber("QV_SOAK_TICKERS", 1) != 0);
    });
    // The session through the login library, as the program has it: keep-alives and address
    // refreshes go to the server's login listener and balancer.
    Registry& reg = Registry::currentUser();
    reg.writeDword(kMainKey, "QVcomLoginPort", server.loginPort());
    reg.writeDword(kMainKey, "QVcomBalancerPort", server.balancerPort());
    reg.writeString(kMainKey, "QVcomEchoHost", "127.0.0.1");
    reg.writeDword(kMainKey, "QVcomEchoPort", server.httpPort());
    for (auto& b : BalancerAddresses)
        b = QStringLiteral("127.0.0.1");
    if (!InstallQVcomLink(QCoreApplication::applicationDirPath())) {
        std::fprintf(stderr, "the login library did not load: %s\n", qPrintable(TQVcomLibrary::instance().ErrorText()));
        return 1;
    }
    if (LoginToServer(server.demoLoginText()) != 0 || ReceptNo.isEmpty()) {
        std::fprintf(stderr, "the login failed\n");
        return 1;
    }
    RegInfo.UserId = server.demoLoginText().trimmed();
    // The program's trace window: made hidden, logging on.
    TTraceForm trace;
    TraceForm = &trace;
    SetTraceSink(&trace);
    trace.SetTraceLogging(envNumber("QV_SOAK_TRACE", 0) != 0);

    if (!writeIndicatorSet(TechSetFolder(RegInfo.INSTALLDATADIR, QString())))
        return std::fprintf(stderr, "the indicator set was not written\n"), 1;
    TChartView* chart = InstallChartView(*frame);
    InstallChartWindowScreens(*frame);
    frame->resize(1280, 900);
    frame->show();
    QString error;
    if (!frame->RegisterOnBus(&error)) {
        std::fprintf(stderr, "message bus: %s\n", qPrintable(error));
        return 1;
    }
    const auto idle = [&] { return !ChartBusy && frame->QVSearch4->isEnabled(); };
    if (!bench::PumpUntil(idle, 30000))
        return std::fprintf(stderr, "the main window did not settle\n"), 1;
    click(frame->ViewButtons[2]);
    frame->SetChartCode({7203, 1, 1, QStringLiteral("7203")});
    chart->Search();
    if (!bench::PumpUntil([&] { return idle() && frame->ChartCode().CodeNo == 7203; }, 30000) ||
        frame->CurrentViewNo() != 2)
        return std::fprintf(stderr, "the minute chart did not show\n"), 1;
    TRirarForm* window = frame->OpenChartWindow(9984, 1, 1, QStringLiteral("9984"));
    if (!window || !bench::PumpUntil([&] { return window->QVSearch->isEnabled(); }, 30000))
        return std::fprintf(stderr, "the chart window did not load\n"), 1;
    std::printf("main chart: 7203 kind %d, set %d with %d indicators; chart window: 9984 minute chart\n",
                frame->ChartCode().Kind, chart->CurrentTechSet, int(frame->MainChart->TechCount()));
    std::printf("timed updates every %d s, trace log %s; warm-up %.0f s, then %.1f min measured\n", interval,
                trace.TraceLogging() ? "on" : "off", warmup, minutes);
    std::fflush(stdout);

    const auto requests = [&] { return server.requestLog("data").size(); };
    QElapsedTimer clock;
    clock.start();
    bench::PumpUntil([] { return false; }, int(warmup * 1000));
    const qsizetype firstRequests = requests();
    const long firstObjects = g_liveObjects.load();
    const int firstThreads = countEntries("/proc/self/task"), firstFiles = countEntries("/proc/self/fd");
    FILE* series = std::getenv("QV_SOAK_SERIES") ? std::fopen(std::getenv("QV_SOAK_SERIES"), "w") : nullptr;
    std::vector<double> t, rss, heap;
    const double start = double(clock.elapsed());
    const double end = start + minutes * 60000.0;
    while (double(clock.elapsed()) < end) {
        bench::PumpUntil([] { return false; }, 500);
        malloc_trim(0);
        t.push_back((double(clock.elapsed()) - start) / 60000.0);
        rss.push_back(rssKb());
        heap.push_back(heapKb());
        if (series)
            std::fprintf(series, "%.4f %.0f %.0f %lld\n", t.back(), rss.back(), heap.back(),
                         static_cast<long long>(requests() - firstRequests));
    }
    if (series)
        std::fclose(series);
    const qsizetype made = requests() - firstRequests;
    const long objects = g_liveObjects.load();
    const double measured = t.empty() ? 0 : t.back();

    const size_t n = t.size(), half = n / 2;
    const auto report = [&](const char* name, const std::vector<double>& y) {
        const Fit all = fit(t, y, 0, n), a = fit(t, y, 0, half), b = fit(t, y, half, n);
        const double perMinute = measured > 0 ? double(made) / measured : 0;
        const double perRequest = perMinute > 0 ? all.slope * 1024.0 / perMinute : 0;
        const double secondPerRequest = perMinute > 0 ? b.slope * 1024.0 / perMinute : 0;
        std::printf(
            "%-5s %9.0f -> %9.0f kB  slope %+8.2f kB/min +- %.2f (1st half %+.2f, 2nd half %+.2f)  "
            "%+.0f bytes/request (2nd half %+.0f)\n",
            name, y.front(), y.back(), all.slope, all.stderr_, a.slope, b.slope, perRequest, secondPerRequest);
        return std::pair(b, secondPerRequest);
    };
    std::printf("%lld data requests in %.2f min (%.0f a minute)\n", static_cast<long long>(made), measured,
                measured > 0 ? double(made) / measured : 0.0);
    const auto [rssFit, rssPer] = report("rss", rss);
    const auto [heapFit, heapPer] = report("heap", heap);
    std::printf("live QObjects %ld -> %ld (%+ld), threads %d -> %d, open files %d -> %d\n", firstObjects, objects,
                objects - firstObjects, firstThreads, countEntries("/proc/self/task"), firstFiles,
                countEntries("/proc/self/fd"));
    // At the program's own pace (37 requests a minute) the growth per hour of the second half.
    std::printf("at 37 requests a minute (2nd half): heap %+.0f kB/h, rss %+.0f kB/h\n", heapPer * 37 * 60 / 1024.0,
                rssPer * 37 * 60 / 1024.0);
    const auto flat = [](const Fit& f, double per) {
        return std::abs(f.slope) <= 3 * f.stderr_ || std::abs(per) < kFlatBytesPerRequest;
    };
    const bool ok = flat(heapFit, heapPer) && flat(rssFit, rssPer);
    std::printf("flat within noise: %s\n", ok ? "yes" : "NO");

    // Ends here with everything still held, so a heap profiler lists what the run kept as leaked.
    if (envNumber("QV_SOAK_QUICK_EXIT", 0) != 0) {
        std::fflush(stdout);
        _exit(ok ? 0 : 2);
    }
    frame->SetClosing(true);
    ReceiveThread::WaitForAll(15000);
    frame.reset();
    SetTraceSink(nullptr);
    TraceForm = nullptr;
    qtHookData[3] = qtHookData[4] = 0;
    return ok ? 0 : 2;
}

} // namespace

int main()
{
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
