#include "core/ui/CompanionStart.h"

#include "core/protocol/QVSockRequest.h"
#include "core/login/QVcomLink.h"
#include "core/ui/AttestForm.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/SessionLogin.h"
#include "core/ui/WindowHelpers.h"
#include "platform/ipc/Bus.h"
#include "platform/fonts/FontTable.h"
#include "platform/settings/Registry.h"
#include "platform/sys/PrivateMemory.h"
#include "platform/threads/ReceiveThread.h"
#include "platform/files/CheckedWriter.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>

namespace qv {

std::optional<int> EndUnlessOnlyCopy(std::unique_ptr<SingleInstance>& holder, const char* name, const QString& lockName,
                                     const QString& caption)
{
    QString busError;
    switch (CheckSingleInstance(holder, &busError, lockName, caption)) {
    case TInstanceCheck::OnlyCopy:
        return std::nullopt;
    case TInstanceCheck::OtherCopyRuns:
        return 0;
    case TInstanceCheck::BusUnusable:
        // Not another copy: the folder of the lock and the message bus is not safe to use.
        std::fprintf(stderr, "%s: cannot use the message folder: %s\n", name, qPrintable(busError));
        return 2;
    }
    return 2;
}

bool RunLoginDialog(WindowHandle mainWindow, const std::function<void()>& showTrace)
{
    QPointer<TAttestForm> dialog = new TAttestForm(mainWindow);
    dialog->OnShowTraceWindow = showTrace;
    bool done = false;
    try {
        dialog->exec();
        done = dialog && dialog->LoginDone();
    } catch (...) {
        done = false;
    }
    delete dialog.data();
    return done;
}

void UseDataServerPortSetting(const QString& key)
{
    if (const auto port = Registry::currentUser().readDword(key, QStringLiteral("QVDataPort"));
        port && *port > 0 && *port < 65536)
        DataServerPort = uint16_t(*port);
}

void BringToFront(QWidget* w)
{
    if (!w)
        return;
    if (w->windowState() & Qt::WindowMinimized)
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
}

int RunCompanion(const TCompanionStart& program, const QStringList& args, const TCompanionStartOptions& options)
{
    std::unique_ptr<SingleInstance> instance;
    if (const auto end = EndUnlessOnlyCopy(instance, program.Name, program.LockName, program.Title))
        return *end;
    // The login this program holds (its own or the session's it joins) stays out of core dumps:
    // private from the program's start already (apps/LockAtStart.cpp), and here for a run inside
    // another program.
    KeepMemoryPrivate();
    // The windows are laid out for the Japanese dialog font; captions are the windows' own.
    QApplication::setFont(DialogFont());
    QApplication::setApplicationDisplayName(QString());
    int code = 0;
    try {
        if (program.Login)
            LoginProfile() = *program.Login;
        // An older version's password leaves every key this program reads a login from (a
        // program without a login of its own yet offers the main program's).
        for (const QString& key : {LoginProfile().SettingsKey, program.OwnKey, kMainKey})
            if (!key.isEmpty())
                MoveOldStoredLogin(key);
        // The settings every program shares: what a killed run's write left half done goes.
        SweepLeftoverWrites(UserSettingsFolder());
        const QString folder =
            options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder;
        // Joining the starter's session: its login, handed at the start, proves the session to the
        // servers. Without it (started by hand) the session's keep-alive stays its starter's.
        const bool joining = !args.value(0).isEmpty();
        KeepAliveLeftToStarter = joining && !JoinSessionLogin(args.value(0));
        std::unique_ptr<TCompanionRun> run = program.Create(args, folder);
        if (program.LoadsLoginLibrary)
            InstallQVcomLink(options.programFolder);
        if (program.LoginAtStart && args.value(0).isEmpty()) {
            if (const QRect kept = run->KeptPlace(); kept.isValid())
                SetHomePlace(kept);
            run->BeforeLogin();
            if (!RunLoginDialog(run->LoginOwner(), [r = run.get()] { r->ShowTrace(); }))
                return 0;
            run->LoggedIn();
        }
        QWidget* window = run->MainWindow();
        window->show();
        // Its later windows, and its boxes without an owner, follow its own main window from now
        // on (started from the main program's window, that opened on the starter's monitor).
        SetHomeWindow(window);
        if (options.OnShown)
            options.OnShown(window);
        if (options.runLoop) {
            QApplication::setQuitOnLastWindowClosed(true);
            code = QApplication::exec();
            run->LoopEnded();
        }
        // Receive threads still running report to windows of this run.
        ReceiveThread::WaitForAll(10000);
    } catch (...) {
        code = 1;
    }
    return code;
}

} // namespace qv
