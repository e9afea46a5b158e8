#include "mainwin/ui/QuorvelStart.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/login/QVcomLink.h"
#include "core/settings/RegInfo.h"
#include "core/ui/AttestForm.h"
#include "core/ui/CompanionStart.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/QVTrace.h"
#include "core/ui/WindowHelpers.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/fonts/FontTable.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/Registry.h"
#include "platform/sys/PrivateMemory.h"

#include <QApplication>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <exception>
#include <memory>

namespace qv {

namespace {

// Runs a function once, in the first pass of the event loop after the login dialog's first
// paint: what the dialog does not need is made while it is already on the screen.
class AfterLoginDialogPaint : public QObject {
public:
    explicit AfterLoginDialogPaint(std::function<void(TAttestForm&)> fn) : fn_(std::move(fn))
    {
        qApp->installEventFilter(this);
    }
    ~AfterLoginDialogPaint() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && fn_) {
            if (auto* dialog = qobject_cast<TAttestForm*>(static_cast<QWidget*>(watched)->window())) {
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, dialog, [dialog, fn = std::move(fn_)] { fn(*dialog); });
                fn_ = nullptr;
            }
        }
        return false;
    }

private:
    std::function<void(TAttestForm&)> fn_;
};

} // namespace

int RunQuorvel(const QStringList& args, const TQuorvelStartHooks& hooks)
{
    std::unique_ptr<SingleInstance> instance;
    if (const auto end =
            EndUnlessOnlyCopy(instance, "quorvel", QLatin1String(kInstanceLockName), QLatin1String(kMainWindowCaption)))
        return *end; // 0: the running copy came to the front
    // The login this program holds for its session stays out of core dumps: private from the
    // program's start already (apps/LockAtStart.cpp), and here for a run inside another program.
    KeepMemoryPrivate();
    int code = 0;
    // The windows are laid out for the Japanese dialog font.
    QApplication::setFont(DialogFont());
    try {
        UseStoredGrids(hooks.tableGrids ? *hooks.tableGrids : TStoredGrids{});
        LoadSettings();
        // The login dialog opens where the main window is going to show.
        if (RegInfo.MainFormLeft != -1 && RegInfo.MainFormWidth > 0 && RegInfo.MainFormHeight > 0)
            SetHomePlace(
                QRect(RegInfo.MainFormLeft, RegInfo.MainFormTop, RegInfo.MainFormWidth, RegInfo.MainFormHeight));
        // The data servers' port is a setting so that a local server can stand in.
        UseDataServerPortSetting(kMainKey);
        ReceptNo = args.value(0);
        const QString startRequest = args.value(1);

        std::unique_ptr<TQVMainFrame> frame;
        std::unique_ptr<TTraceForm> trace;
        // A second start looks for the program by its application title, not the main window's
        // caption: this entry answers it and brings forward whatever the user should see. Until
        // it is registered, a second start finds a copy still starting and just ends.
        QPointer<TQVMainFrame> shown;
        BusEndpoint application(nullptr, QStringLiteral("TApplication"), QLatin1String(kMainWindowCaption));
        application.OnActivate = [&shown] {
            BringToFront(shown && shown->isVisible() ? static_cast<QWidget*>(shown.data())
                                                     : QApplication::activeModalWidget());
        };
        // The application's entry, the login library, the trace window and the main window; without
        // a reception number they are made once the login dialog is on the screen (or when it ends
        // first), before any login can finish.
        const auto makeWindows = [&] {
            if (frame)
                return;
            application.Register();
            InstallQVcomLink(hooks.programFolder);
            trace = std::make_unique<TTraceForm>();
            TraceForm = trace.get();
            SetTraceSink(trace.get());
            trace->SetTraceLogging(true);
            frame = std::make_unique<TQVMainFrame>(hooks.programFolder);
            shown = frame.get();
            frame->StartRequest = startRequest;
            frame->HoldHandOffsUntilReady();
            QString why;
            if (!frame->RegisterOnBus(&why))
                qWarning("quorvel: message bus unavailable: %s", qPrintable(why));
            if (hooks.created)
                hooks.created(*frame);
        };
        const auto endTrace = [&] {
            SetTraceSink(nullptr);
            TraceForm = nullptr;
        };

        if (ReceptNo.isEmpty()) {
            // Inside the dialog's event loop a failure must not pass through Qt: it ends the
            // dialog and is thrown again once the dialog has returned.
            std::exception_ptr failed;
            const auto makeInDialog = [&](QWidget* dialog) {
                try {
                    makeWindows();
                    return true;
                } catch (...) {
                    failed = std::current_exception();
                    if (dialog)
                        dialog->close();
                    return false;
                }
            };
            AfterLoginDialogPaint afterPaint([&](TAttestForm& dialog) {
                if (makeInDialog(&dialog))
                    dialog.SetMainWindow(frame->Handle());
            });
            const bool loggedIn = RunLoginDialog(0, [&] {
                if (makeInDialog(QApplication::activeModalWidget()))
                    trace->show();
            });
            if (failed)
                std::rethrow_exception(failed);
            makeWindows();
            frame->SetClosing(!loggedIn);
            if (frame->Closing()) {
                // The main window is never shown; its shutdown still runs.
                frame->close();
                endTrace();
                return 0;
            }
        }
        makeWindows();
        if (hooks.screens)
            hooks.screens(*frame);
        frame->show();
        if (hooks.shown)
            hooks.shown(*frame);
        if (hooks.runLoop) {
            QApplication::setQuitOnLastWindowClosed(false);
            frame->OnClosed = [&trace] {
                trace->hide();
                QCoreApplication::quit();
            };
            code = QApplication::exec();
        }
        endTrace();
        SetMarketDataHost(nullptr);
        ReceiveThread::WaitForAll(10000);
    } catch (...) {
        code = 1;
    }
    return code;
}

} // namespace qv
