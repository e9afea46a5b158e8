#include "simulation/ui/SimStart.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <cstdio>
#include <memory>

#include "core/AttestLogin.h"
#include "core/QVSockRequest.h"
#include "core/QVSockTrace.h"
#include "core/QVcomLink.h"
#include "core/RegInfo.h"
#include "core/ui/AttestForm.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVTrace.h"
#include "core/ui/WindowHelpers.h"
#include "platform/fonts/FontTable.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/Registry.h"
#include "simulation/ui/QVMainFrame.h"
#include "viewer/engine/DownloadDataFile.h"

namespace qv::sim {

void ApplyClientSettings(const TSimSettings& s)
{
    for (int i = 0; i < 3; ++i)
        RegInfo.SocketTimeOut[i] = s.SocketTimeOut[static_cast<size_t>(i)];
    RegInfo.QVAccessInterval = s.QVAccessInterval;
    RegInfo.SLAccessInterval = s.SLAccessInterval;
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

int RunQVSmlton(const QStringList& args, const TSimStartOptions& options)
{
    std::unique_ptr<SingleInstance> instance;
    QString busError;
    switch (CheckSingleInstance(instance, &busError, QStringLiteral("QVSimulation"),
                                QString::fromUtf8(kSimApplicationTitle))) {
    case TInstanceCheck::OnlyCopy:
        break;
    case TInstanceCheck::OtherCopyRuns:
        return 0;
    case TInstanceCheck::BusUnusable:
        std::fprintf(stderr, "qvsmlton: cannot use the message folder: %s\n", qPrintable(busError));
        return 2;
    }
    QApplication::setFont(DialogFont());
    QApplication::setApplicationDisplayName(QString());
    int code = 0;
    try {
        // The login is QVSmlton's own: program 121, its key, its version line.
        TLoginProfile& profile = LoginProfile();
        profile.ProgramNo = 121;
        profile.SettingsKey = QString::fromLatin1(kSimulationKey);
        profile.VersionText = QStringLiteral("Version 1.21");
        TSimSettings settings;
        LoadSimulationSettings(settings, Registry::currentUser());
        ApplyClientSettings(settings);
        if (const auto port =
                Registry::currentUser().readDword(QString::fromLatin1(kMainProgramKey), QStringLiteral("QVDataPort"));
            port && *port > 0 && *port < 65536)
            DataServerPort = uint16_t(*port);
        ReceptNo = args.value(0);
        QString folder = settings.DataFolder;
        if (folder.isEmpty())
            folder =
                QDir(options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder)
                    .filePath(QStringLiteral("Data"));
        QDir().mkpath(folder);

        auto frame = std::make_unique<TQVMainFrame>(settings, folder);
        viewer::TDownloadConnection download;
        download.DataFolder = folder;
        download.HistoryKey = QString::fromLatin1(kSimulationKey);
        viewer::LoadConnectionSettings(download);
        download.Trace = [](const QString& line) { TraceLog(line); };
        download.ShowError = [](const QString& title, const QString& text) {
            ShowInfoMessage(title, text, QString(), QString(), 3, true);
        };
        frame->Download = [&download](const QString& name) {
            // The session's reception number and login as they are now (after a login too).
            download.ReceptNo = ReceptNo;
            download.UserId = RegInfo.UserId;
            for (int i = 0; i < 4; ++i)
                if (!BalancerAddresses[i].trimmed().isEmpty())
                    download.Balancers[size_t(i)] = BalancerAddresses[i].trimmed();
            return viewer::DownloadDataFile(download, name);
        };

        BusEndpoint application(nullptr, QStringLiteral("TApplication"), QString::fromUtf8(kSimApplicationTitle));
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
        BusEndpoint window(frame.get(), QStringLiteral("TQVMainFrame"));
        window.Register();
        InstallQVcomLink(options.programFolder);
        auto trace = std::make_unique<TTraceForm>();
        SetTraceSink(trace.get());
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
        if (options.runLoop) {
            QApplication::setQuitOnLastWindowClosed(true);
            code = QApplication::exec();
        }
        SetTraceSink(nullptr);
        ReceiveThread::WaitForAll(10000);
    } catch (...) {
        code = 1;
    }
    return code;
}

} // namespace qv::sim
