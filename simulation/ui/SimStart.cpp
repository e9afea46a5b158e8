/*
 * Sets up the simulation program around its main window: settings are loaded, copied into the
 * receive client's globals, and then used for the data folder, the window, the download connection
 * and the bus endpoints. RunQVSmlton passes the names, keys and login profile to RunCompanion
 * together with the run type, whose constructor does this work in a fixed order. Downloads started
 * from the window read the login globals at the time of the call, not the values from start-up.
 */
#include "simulation/ui/SimStart.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <memory>

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVTrace.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/Registry.h"
#include "simulation/ui/QVMainFrame.h"
#include "viewer/engine/DownloadDataFile.h"
#include "platform/files/CheckedWriter.h"

namespace qv::sim {

// Overwrites process-wide globals, so it has to run before code that reads them. Each loop bound
// must fit both the array in TSimSettings and the global array it fills.
void ApplyClientSettings(const TSimSettings& s)
{
    for (int i = 0; i < 3; ++i)
        RegInfo.SocketTimeOut[i] = s.SocketTimeOut[static_cast<size_t>(i)];
    RegInfo.QVAccessInterval = s.QVAccessInterval;
    RegInfo.SLAccessInterval = s.SLAccessInterval;
    // Follows the SL interval, so a change to SLAccessInterval moves both.
    RegInfo.PSLAccessInterval = s.SLAccessInterval;
    RegInfo.Interval = s.Interval;
    RegInfo.MessageNo = s.MessageNo;
    RegInfo.PassFlag = s.PassFlag;
    RegInfo.UserId = CompleteLoginText(s.LoginText);
    RegInfo.EveningSessionMode = s.EveningSessionMode ? 1 : 0;
    LoginServerAddress = s.LoginServer;
    for (int i = 0; i < 4; ++i)
        BalancerAddresses[i] = s.Balancers[static_cast<size_t>(i)];
    ServerHistoryCount = s.ServerHistoryCount;
    for (int i = 0; i < 9; ++i)
        ServerHistory[i] = s.ServerHistory[static_cast<size_t>(i)];
    for (int i = 0; i < 25; ++i)
        ReceiveServerAddresses[i] = s.ReceiveServers[static_cast<size_t>(i)];
}

namespace {

class TSimRun : public TCompanionRun {
public:
    TSimRun(const QStringList& args, const QString& programFolder)
    {
        LoadSimulationSettings(settings_, Registry::currentUser());
        ApplyClientSettings(settings_);
        // The port setting is looked up under the main program's key, while the other keys used
        // here are kSimulationKey.
        UseDataServerPortSetting(QString::fromLatin1(kMainProgramKey));
        // value(0) gives an empty string when there is no argument, instead of failing on the
        // index.
        ReceptNo = args.value(0);
        QString folder = settings_.DataFolder;
        // With no folder set and a program folder of "qv", the data goes to "qv/Data".
        if (folder.isEmpty())
            folder = QDir(programFolder).filePath(QStringLiteral("Data"));
        QDir().mkpath(folder);
        // What writes of a killed run left half done goes; files written now stay.
        SweepLeftoverWrites(folder);

        frame_ = std::make_unique<TQVMainFrame>(settings_, folder);
        download_.DataFolder = folder;
        download_.HistoryKey = QString::fromLatin1(kSimulationKey);
        viewer::LoadConnectionSettings(download_);
        download_.Trace = [](const QString& line) { TraceLog(line); };
        download_.ShowError = [](const QString& title, const QString& text) {
            ShowInfoMessage(title, text, QString(), QString(), 3, true);
        };
        // The callback captures this, which holds because frame_ is owned by the run object and
        // dies with it.
        frame_->Download = [this](const QString& name) {
            // The session's reception number and login as they are now (after a login too).
            download_.ReceptNo = ReceptNo;
            download_.UserId = RegInfo.UserId;
            // A blank balancer leaves the slot in download_ as it was; " a " is stored as "a".
            for (int i = 0; i < 4; ++i)
                if (!BalancerAddresses[i].trimmed().isEmpty())
                    download_.Balancers[size_t(i)] = BalancerAddresses[i].trimmed();
            return viewer::DownloadDataFile(download_, name);
        };

        // QPointer turns null once the frame is gone. While the frame is hidden, an activation
        // goes to the open modal dialog instead.
        application_.OnActivate = [f = QPointer<TQVMainFrame>(frame_.get())] {
            BringToFront(f && f->isVisible() ? static_cast<QWidget*>(f.data()) : QApplication::activeModalWidget());
        };
        application_.Register();
        window_ = std::make_unique<BusEndpoint>(frame_.get(), QStringLiteral("TQVMainFrame"));
        window_->Register();
        SetTraceSink(&trace_);
    }
    // The destructor body runs before the members are destroyed, so the sink is cleared while
    // trace_ still exists.
    ~TSimRun() override { SetTraceSink(nullptr); }

    QWidget* MainWindow() override { return frame_.get(); }
    // A left edge of -1 or a size that is not positive means no kept place, and a null rectangle
    // is returned: 100, 50, 800, 600 is used as it is, but a width of 0 is not.
    QRect KeptPlace() const override
    {
        const TSimSettings& s = settings_;
        return s.MainFormLeft != -1 && s.MainFormWidth > 0 && s.MainFormHeight > 0
                   ? QRect(s.MainFormLeft, s.MainFormTop, s.MainFormWidth, s.MainFormHeight)
                   : QRect();
    }
    WindowHandle LoginOwner() override { return frame_->Handle(); }
    void ShowTrace() override { trace_.show(); }

private:
    TSimSettings settings_;
    std::unique_ptr<TQVMainFrame> frame_;
    viewer::TDownloadConnection download_;
    BusEndpoint application_{nullptr, QStringLiteral("TApplication"), QString::fromUtf8(kSimApplicationTitle)};
    // Declared after frame_ so that it is destroyed first, as it was given the frame's pointer.
    std::unique_ptr<BusEndpoint> window_;
    TTraceForm trace_;
};

} // namespace

int RunQVSmlton(const QStringList& args, const TCompanionStartOptions& options)
{
    // The login is QVSmlton's own: program 121, its key, its version line.
    return RunCompanion<TSimRun>({.Name = "qvsmlton",
                                  .LockName = QStringLiteral("QVSimulation"),
                                  .Title = QString::fromUtf8(kSimApplicationTitle),
                                  .OwnKey = QString::fromLatin1(kSimulationKey),
                                  .Login = TLoginProfile{.ProgramNo = 121,
                                                         .SettingsKey = QString::fromLatin1(kSimulationKey),
                                                         .VersionText = QStringLiteral("Version 1.21")}},
                                 args, options);
}

} // namespace qv::sim
