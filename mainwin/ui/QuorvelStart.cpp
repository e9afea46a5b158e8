#include "mainwin/ui/QuorvelStart.h"

#include "core/QVSockRequest.h"
#include "core/QVSockTrace.h"
#include "core/QVcomLink.h"
#include "core/RegInfo.h"
#include "core/ui/CompanionStart.h"
#include "core/ui/SessionLogin.h"
#include "core/ui/QVTrace.h"
#include "core/ui/WindowHelpers.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/fonts/FontTable.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/Registry.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace qv {

int RunQuorvel(const QStringList& args, const TQuorvelStartHooks& hooks)
{
    std::unique_ptr<SingleInstance> instance;
    if (const auto end =
            EndUnlessOnlyCopy(instance, "quorvel", QLatin1String(kInstanceLockName), QLatin1String(kMainWindowCaption)))
        return *end; // 0: the running copy came to the front
    int code = 0;
    // The windows are laid out for the Japanese dialog font.
    QApplication::setFont(DialogFont());
    try {
        LoadSettings();
        // The data servers' port is a setting so that a local server can stand in.
        UseDataServerPortSetting(kMainKey);
        ReceptNo = args.value(0);
        const QString startRequest = args.value(1);

        auto frame = std::make_unique<TQVMainFrame>(hooks.programFolder);
        frame->StartRequest = startRequest;
        QString why;
        if (!frame->RegisterOnBus(&why))
            qWarning("quorvel: message bus unavailable: %s", qPrintable(why));
        // The companions it starts ask it for the session's login.
        QStringList companions;
        for (const TCompanionProgram& c : kCompanionPrograms)
            companions << QLatin1String(c.fileName);
        ServeSessionLogin(*frame->Bus(), frame->ProgramFolderPath, companions);
        // A second start looks for the program by its application title, not the main window's
        // caption: this entry answers it and brings forward whatever the user should see.
        BusEndpoint application(nullptr, QStringLiteral("TApplication"), QLatin1String(kMainWindowCaption));
        application.OnActivate = [f = QPointer<TQVMainFrame>(frame.get())] {
            BringToFront(f && f->isVisible() ? static_cast<QWidget*>(f.data()) : QApplication::activeModalWidget());
        };
        application.Register();
        InstallQVcomLink(hooks.programFolder);
        auto trace = std::make_unique<TTraceForm>();
        TraceForm = trace.get();
        SetTraceSink(trace.get());
        trace->SetTraceLogging(true);
        if (hooks.created)
            hooks.created(*frame);

        if (ReceptNo.isEmpty()) {
            frame->Closing = !RunLoginDialog(frame->Handle(), [&trace] { trace->show(); });
            if (frame->Closing) {
                // The main window is never shown; its shutdown still runs.
                frame->close();
                SetTraceSink(nullptr);
                TraceForm = nullptr;
                return 0;
            }
        }
        if (hooks.screens)
            hooks.screens(*frame);
        frame->show();
        if (hooks.runLoop) {
            QApplication::setQuitOnLastWindowClosed(false);
            frame->OnClosed = [&trace] {
                trace->hide();
                QCoreApplication::quit();
            };
            code = QApplication::exec();
        }
        SetTraceSink(nullptr);
        TraceForm = nullptr;
        SetMarketDataHost(nullptr);
        ReceiveThread::WaitForAll(10000);
    } catch (...) {
        code = 1;
    }
    return code;
}

} // namespace qv
