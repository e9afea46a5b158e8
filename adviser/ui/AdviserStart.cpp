/*
 * Sets up the adviser's run object and hands its class to the shared companion start code, which
 * drives it through the overridden methods. The constructor loads the settings, prepares the data
 * folder, then creates the main form, its bus endpoint and the trace window, in an order that
 * gives the endpoint and the global hooks objects that already exist. Login progress and trace
 * output go through those hooks until the destructor takes them away. The settings are written
 * back once the message loop has ended.
 */
#include "adviser/ui/AdviserStart.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <memory>

#include "adviser/engine/AdviserSettings.h"
#include "adviser/ui/QVAMainUnit.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/ui/QVTrace.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/Registry.h"
#include "platform/files/CheckedWriter.h"

namespace qv::adv {

namespace {

// The login library's progress reaches the trace window as the main program's does; the important
// notice (901) is the main program's to show, not the adviser's.
void AdviserCommCallback(int code, const char* text)
{
    if (code != 901)
        CommCallback(code, text);
}

class TAdviserRun : public TCompanionRun {
public:
    TAdviserRun(const QStringList& args, const QString& programFolder)
    {
        // Loading comes first, since the client set-up, the user id and the folder below are all
        // read from settings_ and store_.
        LoadAdviserSettings(settings_, store_, Registry::currentUser());
        ApplyToClient(settings_);
        RegInfo.UserId = CompleteLoginText(settings_.UserId);
        UseDataServerPortSetting(QString::fromLatin1(kMainDataKey));
        // Without an argument value(0) yields an empty string instead of failing.
        ReceptNo = args.value(0);
        QString folder = store_.DataFolder;
        if (folder.isEmpty())
            folder = QDir(programFolder).filePath(QStringLiteral("Data"));
        QDir().mkpath(folder);
        // What writes of a killed run left half done goes; files written now stay.
        SweepLeftoverWrites(folder);

        frame_ = std::make_unique<TMainForm>(settings_, store_, folder);
        window_ = std::make_unique<BusEndpoint>(frame_.get(), QStringLiteral("TMainForm"));
        // The QPointer turns null once the form is destroyed, so a late activation carries no
        // dangling address.
        window_->OnActivate = [f = QPointer<TMainForm>(frame_.get())] { BringToFront(f.data()); };
        window_->Register();
        trace_ = std::make_unique<TTraceForm>();
        trace_->setWindowTitle(QStringLiteral("Tracer"));
        trace_->SaveHeading = QStringLiteral("# Quorvel Version 1.06");
        trace_->MaskReceptionNumber = true;
        trace_->SaveFileName = QStringLiteral("QVATraceMassage.txt");
        SetTraceSink(trace_.get());
        UseCommCallback(AdviserCommCallback);
        frame_->OnShowTrace = [t = trace_.get()] {
            t->show();
            t->raise();
        };
    }
    // The body runs before the members are destroyed, so the hooks are cleared while trace_ still
    // exists. Members then go in reverse order of declaration, which ends the endpoint before the
    // form it was given.
    ~TAdviserRun() override
    {
        UseCommCallback(nullptr);
        SetTraceSink(nullptr);
    }

    QWidget* MainWindow() override { return frame_.get(); }
    // A left of -1 marks a place that was not kept, as does a width or height of zero or less, and
    // the result is then a null QRect. Left 100, top 50, width 800 and height 600 give just that
    // rectangle.
    QRect KeptPlace() const override
    {
        return settings_.FormLeft != -1 && settings_.FormWidth > 0 && settings_.FormHeight > 0
                   ? QRect(settings_.FormLeft, settings_.FormTop, settings_.FormWidth, settings_.FormHeight)
                   : QRect();
    }
    WindowHandle LoginOwner() override { return frame_->Handle(); }
    void ShowTrace() override { trace_->show(); }
    void LoopEnded() override
    {
        if (SaveAdviserSettings(settings_, store_, Registry::currentUser()))
            return;
        // The old store stays whole; the user learns before the program ends that this
        // session's settings are not in it.
        const TSettingsWriteFailure f = SettingsWriteFailure(Registry::currentUser());
        TraceLog(f.TraceLine);
        frame_->ShowMessage(f.Title, {f.Line}, true);
    }

private:
    TRegInfo settings_;
    TAdviserStore store_;
    std::unique_ptr<TMainForm> frame_;
    std::unique_ptr<BusEndpoint> window_;
    std::unique_ptr<TTraceForm> trace_;
};

} // namespace

int RunQVAdviser(const QStringList& args, const TCompanionStartOptions& options)
{
    // The adviser's own login: kind "2", program 106, the main program's key for the login.
    return RunCompanion<TAdviserRun>({.Name = "qvadviser",
                                      .LockName = QStringLiteral("QVAdviser"),
                                      .Title = QString::fromUtf8(kAdviserCaption),
                                      .OwnKey = QString::fromLatin1(kAdviserKey),
                                      .Login = TLoginProfile{.LoginKind = '2',
                                                             .ProgramNo = 106,
                                                             .SettingsKey = QString::fromLatin1(kMainDataKey),
                                                             .VersionText = QStringLiteral("Version 1.06")}},
                                     args, options);
}

} // namespace qv::adv
