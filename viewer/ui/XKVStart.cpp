#include "viewer/ui/XKVStart.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cstdio>
#include <memory>

#include "core/AttestLogin.h"
#include "core/QVSockRequest.h"
#include "core/QVcomLink.h"
#include "core/RegInfo.h"
#include "core/ui/AttestForm.h"
#include "core/ui/WindowHelpers.h"
#include "platform/fonts/FontTable.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/IniFile.h"
#include "viewer/ui/XKVMain.h"
#include "viewer/ui/XKVTrace.h"

namespace qv::viewer {

int RunXKViewer(const QStringList& args, const TXKVStartOptions& options)
{
    std::unique_ptr<SingleInstance> instance;
    QString busError;
    switch (CheckSingleInstance(instance, &busError, QStringLiteral("XKViewer"), QString::fromUtf8(kViewerTitle))) {
    case TInstanceCheck::OnlyCopy:
        break;
    case TInstanceCheck::OtherCopyRuns:
        return 0;
    case TInstanceCheck::BusUnusable:
        std::fprintf(stderr, "xkviewer: cannot use the message folder: %s\n", qPrintable(busError));
        return 2;
    }
    QApplication::setFont(DialogFont());
    int code = 0;
    try {
        // The login is the viewer's own: kind 2, program 130, the suite's main key.
        TLoginProfile& profile = LoginProfile();
        profile.LoginKind = '2';
        profile.ProgramNo = 130;
        profile.VersionText = QStringLiteral("Version 1.31");
        const QString programFolder =
            options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder;

        TDownloadConnection connection;
        LoadConnectionSettings(connection);
        connection.ReceptNo = args.value(0);
        TRegInfo settings;
        LoadViewerSettings(settings);
        QString folder = settings.DataFolder;
        if (folder.isEmpty())
            folder = QDir(programFolder).filePath(QStringLiteral("Data"));
        QDir().mkpath(folder);
        connection.DataFolder = folder;
        // The ini file beside the program may name a folder to copy the files from.
        const QString ini = QDir(programFolder).filePath(QStringLiteral("xkviewer.ini"));
        if (QFileInfo::exists(ini))
            connection.LocalFolder =
                IniFile(ini).ReadString(QStringLiteral("path"), QStringLiteral("loacalf"), QString()).trimmed();

        auto frame = std::make_unique<TForm1>(settings, connection, folder);
        BusEndpoint window(frame.get(), QStringLiteral("TForm1"), QString::fromUtf8(kViewerTitle));
        window.Register();
        InstallQVcomLink(options.programFolder);
        if (connection.ReceptNo.isEmpty()) {
            // The login library reaches the login server of the viewer's connection settings.
            LoginServerAddress = connection.LoginServer;
            for (int i = 0; i < 4; ++i)
                BalancerAddresses[i] = connection.Balancers[size_t(i)];
            RegInfo.PassFlag = connection.PassFlag ? 1 : 0;
            RegInfo.AutoAttest = connection.AutoAttest;
            QPointer<TAttestForm> dialog = new TAttestForm(0);
            dialog->OnShowTraceWindow = [&frame] { frame->ShowTrace(); };
            bool done = false;
            try {
                dialog->exec();
                done = dialog && dialog->LoginDone();
            } catch (...) {
                done = false;
            }
            delete dialog.data();
            if (!done)
                return 0;
            connection.ReceptNo = ReceptNo;
            connection.UserId = RegInfo.UserId;
        }
        frame->show();
        if (options.runLoop) {
            QApplication::setQuitOnLastWindowClosed(true);
            code = QApplication::exec();
        }
    } catch (...) {
        code = 1;
    }
    return code;
}

} // namespace qv::viewer
