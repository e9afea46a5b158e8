// The optimiser as a user meets it: QVSmlton's window against the test server, a real click on
// "実行" with 2,000 one-minute bars chosen, until the result list shows, beside the engine's own
// sweep over the very bars the window received (the measuring stick). Each run reports the
// window's median, the engine's and the ratio window / engine.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/protocol/QVSockTables.h"
#include "platform/grid/StringGrid.h"
#include "platform/settings/Registry.h"
#include "platform/threads/ReceiveThread.h"
#include "simulation/ui/QVMainFrame.h"
#include "simulation/ui/SimStart.h"
#include "testserver/harness/ClientAtServer.h"
#include "testserver/harness/TestServer.h"

using namespace qv;
using namespace qv::sim;

namespace {

// Creates the application once and returns at once if there is one. The two variables are set
// first, since Qt reads them at start-up, and the final 0 keeps values the user has already set.
// argc and argv are static because QApplication keeps referring to them for its whole life.
void app()
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    static int argc = 1;
    static char name[] = "qv_bench_simwindow";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Tests the condition before the first event turn, so a condition that already holds returns true
// without handling events. The time limit is checked between turns only, so one long handler can
// overrun it.
bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Picks an entry by key presses, as a user would: Home goes to the first entry, then one Down for
// each step. Index 0 needs no Down.
void choose(QComboBox* box, int index)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int k = 0; k < index; ++k)
        QTest::keyClick(box, Qt::Key_Down);
}

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper of
// the two middle values: 1, 2, 3, 4 gives 3. No samples give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One per benchmark run: the server stops while the program's network state is still there.
struct Fixture {
    // Declared first, so the folders are removed only after the server and the window are gone.
    QTemporaryDir settingsDir, data;
    std::unique_ptr<test::TestServer> server;
    TSimSettings settings;
    std::unique_ptr<TQVMainFrame> frame;
    bool ok = false;

    Fixture()
    {
        // Set before the first use of the registry below, so that settings go to the temporary
        // folder.
        qputenv("QV_SETTINGS_DIR", settingsDir.path().toLocal8Bit());
        app();
        server = std::make_unique<test::TestServer>();
        if (!server->isRunning())
            return;
        Registry::currentUser().writeDword(QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\"),
                                           QStringLiteral("QVcomBalancerPort"), server->balancerPort());
        test::PatientSettingsRecord();
        RegInfo.UserId = server->demoLoginText();
        test::PointClientAt(*server);
        // Cleared because the wait below takes a code name count above 0 as the sign that data has
        // arrived. A count left from an earlier window would end it too soon.
        ReplyTables().ServerDate.clear();
        ReplyTables().CodeNameCount = 0;
        // Loading comes first, so the values set below replace the loaded ones, and
        // ApplyClientSettings then receives the final set.
        LoadSimulationSettings(settings, Registry::currentUser());
        settings.LastJobNo = 0;
        settings.SocketTimeOut.fill(test::kPatientSocketTimeOutMs);
        settings.Balancers.fill(QStringLiteral("127.0.0.1"));
        settings.ReceiveServers.fill(QString());
        settings.ReceiveServers[0] = QStringLiteral("127.0.0.1");
        ApplyClientSettings(settings);
        DataServerPort = server->dataPort();
        frame = std::make_unique<TQVMainFrame>(settings, data.path());
        // Messages go to an empty handler, so a failed run shows up as a timeout or as a missing
        // result.
        frame->OnMessage = [](const QString&, const QStringList&, int) {};
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get()) ||
            !pumpUntil(
                [this] { return !frame->DateImage->accessibleName().isEmpty() && ReplyTables().CodeNameCount > 0; },
                30000))
            return;
        choose(frame->AshiCB, 0);    // １分足
        choose(frame->ComboBox1, 0); // 2000本
        frame->ParaCodeEdit->setFocus();
        // Select all and delete, so the typed code replaces whatever the field held.
        QTest::keyClick(frame->ParaCodeEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(frame->ParaCodeEdit, Qt::Key_Delete);
        QTest::keyClicks(frame->ParaCodeEdit, QStringLiteral("7203"));
        // Reached only when the server runs and the window has its date and code names. Each early
        // return leaves ok false, and the benchmark then skips.
        ok = true;
    }
    ~Fixture()
    {
        // The window goes first, then up to ten seconds are allowed for the receive threads to
        // end. The server member is destroyed only after this body, so it is still there for them.
        frame.reset();
        ReceiveThread::WaitForAll(10000);
    }
    // 実行 clicked to the result list shown; milliseconds, or a negative number on failure.
    double runOnce()
    {
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(frame->CanBtn, Qt::LeftButton, {}, frame->CanBtn->rect().center());
        // The condition is tested straight after the click, so it relies on the click itself
        // having disabled the button or shown the panel.
        if (!pumpUntil([this] { return frame->CanBtn->isEnabled() && !frame->MsgPanel->isVisible(); }, 120000))
            return -1;
        // Read before the grid is checked, so the check is not part of the time.
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        return frame->IdxListGrid->Cell(0, 1).trimmed() == QLatin1String("1") ? ms : -1;
    }
};

void BM_WindowSweepMinute2000(benchmark::State& state)
{
    // One window serves all iterations, so start-up and login are outside the measured runs.
    Fixture f;
    if (!f.ok) {
        state.SkipWithError("the window did not start against the test server");
        return;
    }
    std::vector<double> window, engine;
    for (auto _ : state) {
        const double w = f.runOnce();
        if (w < 0) {
            state.SkipWithError("the run did not show its result");
            return;
        }
        window.push_back(w);
        // The engine's sweep over the bars and period the window used.
        const TOptimiser& shown = f.frame->optimiser();
        // A new optimiser each time, with no Pump set, so it is the bare sweep that is measured.
        TOptimiser opt;
        TOptimiserInput in;
        // Points at the window's own bars, so both sides sweep the same data.
        in.Bars = &f.frame->sweptBars();
        in.PeriodBars = 2000;
        in.AvailableBars = f.frame->sweptBars().n;
        in.Kind = TBarKind::Min1;
        in.Unit = 100;
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(opt.RunOptimalDiagnosis(in));
        engine.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        // The two times are comparable only if both sweeps covered the same parameters and bars,
        // so a different Pmax or N ends the benchmark with an error.
        if (opt.Pmax() != shown.Pmax() || opt.N() != shown.N()) {
            state.SkipWithError("the engine's sweep differs from the window's");
            return;
        }
    }
    // The benchmark's own time covers the window's run and the engine's together, so the counters
    // carry the separate figures. With three iterations the median is the middle run.
    const double w = median(window), e = median(engine);
    state.counters["window_ms"] = w;
    state.counters["engine_ms"] = e;
    state.counters["window_per_engine"] = e > 0 ? w / e : 0;
    state.counters["N"] = f.frame->optimiser().N();
    state.counters["Pmax"] = f.frame->optimiser().Pmax();
}
BENCHMARK(BM_WindowSweepMinute2000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
