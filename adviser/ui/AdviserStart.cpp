#include "adviser/ui/AdviserStart.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <cstdio>
#include <memory>

#include "adviser/engine/AdviserSettings.h"
#include "adviser/ui/QVAMainUnit.h"
#include "core/AttestLogin.h"
#include "core/QVSockRequest.h"
#include "core/QVSockTrace.h"
#include "core/QVcomLink.h"
#include "core/RegInfo.h"
#include "core/ui/AttestForm.h"
#include "core/ui/QVTrace.h"
#include "core/ui/WindowHelpers.h"
#include "platform/fonts/FontTable.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/Registry.h"

namespace qv::adv {

int RunQVAdviser(const QStringList& args, const TAdviserStartOptions& options)
{
    std::unique_ptr<SingleInstance> instance;
    QString busError;
    switch (CheckSingleInstance(instance, &busError, QStringLiteral("QVAdviser"), QString::fromUtf8(kAdviserCaption))) {
    case TInstanceCheck::OnlyCopy:
        break;
    case TInstanceCheck::OtherCopyRuns:
        return 0;
    case TInstanceCheck::BusUnusable:
        std::fprintf(stderr, "qvadviser: cannot use the message folder: %s\n", qPrintable(busError));
        return 2;
    }
    QApplication::setFont(DialogFont());
    QApplication::setApplicationDisplayName(QString());
    int code = 0;
    try {
        // The adviser's own login: kind "2", program 106, the main program's key for the login.
        TLoginProfile& profile = LoginProfile();
        profile.LoginKind = '2';
        profile.ProgramNo = 106;
        profile.SettingsKey = QString::fromLatin1(kMainDataKey);
        profile.VersionText = QStringLiteral("Version 1.06");
        TRegInfo settings;
        TAdviserStore store;
        LoadAdviserSettings(settings, store, Registry::currentUser());
        ApplyToClient(settings);
        RegInfo.UserId = CompleteLoginText(settings.UserId);
        if (const auto port =
                Registry::currentUser().readDword(QString::fromLatin1(kMainDataKey), QStringLiteral("QVDataPort"));
            port && *port > 0 && *port < 65536)
            DataServerPort = uint16_t(*port);
        ReceptNo = args.value(0);
        QString folder = store.DataFolder;
        if (folder.isEmpty())
            folder =
                QDir(options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder)
                    .filePath(QStringLiteral("Data"));
        QDir().mkpath(folder);

        auto frame = std::make_unique<TMainForm>(settings, store, folder);
        BusEndpoint window(frame.get(), QStringLiteral("TMainForm"));
        window.OnActivate = [f = QPointer<TMainForm>(frame.get())] {
            if (!f)
                return;
            if (f->windowState() & Qt::WindowMinimized)
                f->setWindowState(f->windowState() & ~Qt::WindowMinimized);
            f->raise();
            f->activateWindow();
        };
        window.Register();
        InstallQVcomLink(options.programFolder);
        auto trace = std::make_unique<TTraceForm>();
        trace->setWindowTitle(QStringLiteral("Tracer"));
        trace->SaveHeading = QStringLiteral("# Quorvel Version 1.06");
        trace->MaskReceptionNumber = true;
        SetTraceSink(trace.get());
        frame->OnShowTrace = [&trace] {
            trace->show();
            trace->raise();
        };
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
            if (!done) {
                SetTraceSink(nullptr);
                return 0;
            }
        }
        frame->show();
        if (options.OnShown)
            options.OnShown(frame.get());
        if (options.runLoop) {
            QApplication::setQuitOnLastWindowClosed(true);
            code = QApplication::exec();
            SaveAdviserSettings(settings, store, Registry::currentUser());
        }
        SetTraceSink(nullptr);
        ReceiveThread::WaitForAll(10000);
    } catch (...) {
        code = 1;
    }
    return code;
}

} // namespace qv::adv
