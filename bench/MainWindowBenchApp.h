#pragma once
// The surroundings of a benchmark that runs the main window in process: one offscreen
// application, a private settings store, message-bus folder (owner only) and data folder, the
// main window's client pointed at a test server, and pumping events until a condition holds.
#include "chartscreens/ui/ChartView.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/threads/ReceiveThread.h"
#include "testserver/harness/ClientAtServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qv::bench {

inline QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

inline void EnsureApp(const char* programName)
{
    if (QApplication::instance())
        return;
    const QString h = Home().path();
    for (const char* d : {"/settings", "/bus", "/data"})
        QDir().mkpath(h + QLatin1String(d));
    QFile::setPermissions(h + QStringLiteral("/bus"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("QV_SETTINGS_DIR", qPrintable(h + QStringLiteral("/settings")), 1);
    setenv("QV_BUS_DIR", qPrintable(h + QStringLiteral("/bus")), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    new QApplication(argc, argv);
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline bool PumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A main window whose requests go to the server, with a session, the server's date and no
// tickers; the settings record is fresh except for what `adjust` changes before the window is made.
inline std::unique_ptr<TQVMainFrame> MainWindowAt(const test::TestServer& server,
                                                  const std::function<void()>& adjust = {})
{
    if (!server.isRunning())
        throw std::runtime_error(server.errorText().toStdString());
    test::PatientSettingsRecord();
    RegInfo.INSTALLDATADIR = Home().path() + QStringLiteral("/data");
    RegInfo.TickerImageVisible01 = 0;
    RegInfo.TickerImageVisible02 = 0;
    if (adjust)
        adjust();
    ResetReplyTables(ReplyTables());
    test::PointClientAt(server, QStringLiteral("100001"));
    LoginServerAddress = QStringLiteral("127.0.0.1");
    ReplyTables().ServerDate = QStringLiteral("20240110");
    auto frame = std::make_unique<TQVMainFrame>();
    frame->OnReport = [](const QString&, const QString&, const QString&, int) {};
    return frame;
}

// The main window at its own test server for one benchmark; on the way out it waits for the
// window's receive threads before the window goes.
struct MainWindowFixture {
    test::TestServer server;
    std::unique_ptr<TQVMainFrame> frame;

    explicit MainWindowFixture(const std::function<void()>& adjust = {}, const test::TestServer::Options& options = {})
        : server(options), frame(MainWindowAt(server, adjust))
    {
    }
    ~MainWindowFixture()
    {
        frame->SetClosing(true);
        ReceiveThread::WaitForAll(15000);
        frame.reset();
    }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;
};

// The main window shown with its chart view and on the message bus, its first requests answered.
struct MainChartFixture : MainWindowFixture {
    TChartView* chart = nullptr;

    explicit MainChartFixture(const test::TestServer::Options& options = {}) : MainWindowFixture({}, options)
    {
        chart = InstallChartView(*frame);
        frame->show();
        QString error;
        if (!frame->RegisterOnBus(&error))
            throw std::runtime_error(error.toStdString());
        // The names and the first chart, so every measured request finds the view ready.
        if (!PumpUntil([&] { return !ChartBusy && frame->QVSearch4->isEnabled(); }, 30000))
            throw std::runtime_error("the main window did not settle");
    }
    // Waits until the main chart shows the stock (its request made and answered) and the repaint
    // the reply asked for has run.
    bool shows(int code)
    {
        const bool done = PumpUntil(
            [&] { return !ChartBusy && frame->ChartCode().CodeNo == code && frame->QVSearch4->isEnabled(); }, 30000);
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        return done;
    }
    // Asks for a chart of the stock the main program's own way (its timer's path).
    void ask(int code, int kind)
    {
        frame->SetChartCode({code, 1, kind, QString::number(code)});
        chart->Search();
    }
};

} // namespace qv::bench
