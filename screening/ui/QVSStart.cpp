/*
 * Brings up the screening program: RunQVScreen passes TScreenRun as a type to RunCompanion,
 * together with the names, title and key the program runs under. The constructor of TScreenRun
 * does the set-up in order: shared run state and settings first, then the data folder, then the
 * main window, and last the bus endpoints. MainWindow hands out a plain pointer; the run object
 * keeps owning the frame.
 */
#include "screening/ui/QVSStart.h"

#include "screening/ui/QVSEditorHooks.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/QVSMain.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSSock.h"

#include "platform/ipc/Bus.h"
#include "platform/files/CheckedWriter.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <memory>

namespace qv::scr {

namespace {

class TScreenRun : public TCompanionRun {
public:
    TScreenRun(const QStringList& args, const QString& programFolder)
    {
        UseScreeningInfoForm();
        // value(0) yields an empty string when the program was started without arguments.
        CommModuleState().ReceptNo = args.value(0);
        // The settings object is shared, so it goes back to its defaults before the load and
        // nothing set earlier carries over.
        TScreenSettings& s = ScreenSettings();
        s = TScreenSettings{};
        QScreen* screen = QGuiApplication::primaryScreen();
        LoadStartupSettings(s, screen ? screen->geometry().size() : QSize(1024, 768));
        const QString folder =
            s.DataFolder.isEmpty() ? QDir(programFolder).filePath(QStringLiteral("Data")) + u'/' : s.DataFolder;
        InstallEditorHooks();
        // The price database and the downloads live there: what writes of a killed run left half
        // done goes; files written now stay.
        SweepLeftoverWrites(folder);
        frame_ = std::make_unique<TMainFrame>(folder, programFolder);
        // The QPointer turns null once the frame is destroyed, so the callback holds no dangling
        // pointer. An open modal dialog comes first because it is the window that takes input.
        application_.OnActivate = [f = QPointer<TMainFrame>(frame_.get())] {
            QWidget* w = QApplication::activeModalWidget();
            BringToFront(w ? w : f.data());
        };
        application_.Register();
        window_ = std::make_unique<BusEndpoint>(frame_.get(), QStringLiteral("TMainFrame"));
        window_->Register();
    }

    QWidget* MainWindow() override { return frame_.get(); }

private:
    // Declared first so that it is destroyed last: both endpoints go before the frame that window_
    // was given.
    std::unique_ptr<TMainFrame> frame_;
    BusEndpoint application_{nullptr, QStringLiteral("TApplication"), QString::fromUtf8(kScreenApplicationTitle)};
    std::unique_ptr<BusEndpoint> window_;
};

} // namespace

int RunQVScreen(const QStringList& args, const TCompanionStartOptions& options)
{
    // The communication window logs in (its own login, program 240) when argument 1 is empty.
    return RunCompanion<TScreenRun>({.Name = "qvscreen",
                                     .LockName = QStringLiteral("QVScreening"),
                                     .Title = QString::fromUtf8(kScreenApplicationTitle),
                                     .OwnKey = kScreeningKey,
                                     .LoginAtStart = false,
                                     .LoadsLoginLibrary = false},
                                    args, options);
}

} // namespace qv::scr
