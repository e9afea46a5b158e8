#include "mainwin/ui/QuorvelStart.h"

#include "core/QVSockRequest.h"
#include "core/QVSockTrace.h"
#include "core/QVcomLink.h"
#include "core/RegInfo.h"
#include "core/ui/AttestForm.h"
#include "core/ui/QVTrace.h"
#include "core/ui/WindowHelpers.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/fonts/FontTable.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/Registry.h"

#include <QApplication>
#include <QPointer>

#include <cstdio>
#include <memory>

namespace qv {

int RunQuorvel(const QStringList& args, const TQuorvelStartHooks& hooks)
{
    std::unique_ptr<SingleInstance> instance;
    QString busError;
    switch (CheckSingleInstance(instance, &busError)) {
    case TInstanceCheck::OnlyCopy:
        break;
    case TInstanceCheck::OtherCopyRuns:
        return 0; // the running copy came to the front
    case TInstanceCheck::BusUnusable:
        // Not another copy: the folder of the lock and the message bus is not safe to use.
        std::fprintf(stderr, "quorvel: cannot use the message folder: %s\n", qPrintable(busError));
        return 2;
    }
    int code = 0;
    // The windows are laid out for the Japanese dialog font.
    QApplication::setFont(DialogFont());
    try {
        LoadSettings();
        // The data servers' port is a setting so that a local server can stand in.
        if (const auto port = Registry::currentUser().readDword(kMainKey, QStringLiteral("QVDataPort"));
            port && *port > 0 && *port < 65536)
            DataServerPort = uint16_t(*port);
        ReceptNo = args.value(0);
        const QString startRequest = args.value(1);

        auto frame = std::make_unique<TQVMainFrame>(hooks.programFolder);
        frame->StartRequest = startRequest;
        QString why;
        if (!frame->RegisterOnBus(&why))
            qWarning("quorvel: message bus unavailable: %s", qPrintable(why));
        // A second start looks for the program by its application title, not the main window's
        // caption: this entry answers it and brings forward whatever the user should see.
        BusEndpoint application(nullptr, QStringLiteral("TApplication"), QLatin1String(kMainWindowCaption));
        application.OnActivate = [f = QPointer<TQVMainFrame>(frame.get())] {
            QWidget* w = f && f->isVisible() ? static_cast<QWidget*>(f.data()) : QApplication::activeModalWidget();
            if (!w)
                return;
            if (w->windowState() & Qt::WindowMinimized)
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->raise();
            w->activateWindow();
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
            QPointer<TAttestForm> dialog = new TAttestForm(frame->Handle());
            dialog->OnShowTraceWindow = [&trace] { trace->show(); };
            bool done = false;
            try {
                dialog->exec();
                done = dialog && dialog->LoginDone();
            } catch (...) {
                done = false;
            }
            delete dialog.data();
            frame->Closing = !done;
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
