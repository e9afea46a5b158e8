#include "reader/ui/ReaderStart.h"

#include "core/AttestLogin.h"
#include "core/Deployment.h"
#include "core/QVSockRequest.h"
#include "core/QVcomLink.h"
#include "core/RegInfo.h"
#include "core/ui/AttestForm.h"
#include "core/ui/WindowHelpers.h"
#include "platform/fonts/FontTable.h"
#include "platform/ipc/Bus.h"
#include "platform/net/HostLookup.h"
#include "platform/settings/Registry.h"
#include "reader/ui/QVRInfo.h"
#include "reader/ui/QVRMain.h"
#include "reader/ui/QVRTrace.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <cstdio>
#include <memory>

namespace qv::reader {

void UseReaderLoginProfile()
{
    TLoginProfile& profile = LoginProfile();
    profile.LoginKind = '1';
    profile.ProgramNo = 100;
    profile.SettingsKey = QString::fromLatin1(kReaderKey);
    profile.VersionText = QStringLiteral("QUORVEL  News Reader Version 1.25");
    profile.AskServerDate = false;
}

bool ReaderLogin(TQVNMainForm& f)
{
    QPointer<TAttestForm> dialog = new TAttestForm(0);
    dialog->OnShowTraceWindow = [&f] { TReaderTrace::instance().Open(f.Settings.NonThreadMode); };
    dialog->exec();
    const bool done = dialog && dialog->LoginDone();
    delete dialog.data();
    if (done) {
        f.ReceptNo = ReceptNo;
        f.Client.LoginText = SplitLoginText(RegInfo.UserId).id;
    }
    return done;
}

int RunQVReader(const QStringList& args, const TReaderStartOptions& options)
{
    std::unique_ptr<SingleInstance> instance;
    QString busError;
    switch (CheckSingleInstance(instance, &busError, QStringLiteral("QVNewsReader"), QString::fromUtf8(kReaderTitle))) {
    case TInstanceCheck::OnlyCopy:
        break;
    case TInstanceCheck::OtherCopyRuns:
        return 0;
    case TInstanceCheck::BusUnusable:
        std::fprintf(stderr, "qvreader: cannot use the message folder: %s\n", qPrintable(busError));
        return 2;
    }
    QApplication::setFont(DialogFont());
    QApplication::setApplicationDisplayName(QString());
    int code = 0;
    UseReaderLoginProfile();
    const TLoginProfile& profile = LoginProfile();

    TReaderSettings settings;
    LoadReaderSettings(settings, Registry::currentUser());
    const QString programFolder =
        options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder;
    QString folder = settings.DataFolder;
    if (folder.isEmpty())
        folder = QDir(programFolder).filePath(QStringLiteral("data")) + u'/';
    QDir().mkpath(folder);

    // The login server of the suite, resolved once.
    QString loginHost = kDefaultLoginHost;
    if (const auto v =
            Registry::currentUser().readString(QString::fromLatin1(kQuorvelKey), QStringLiteral("SL_Address")))
        if (!v->trimmed().isEmpty())
            loginHost = v->trimmed();
    const QString resolved = ResolveHostAddress(loginHost);
    LoginServerAddress = resolved.isEmpty() ? loginHost : resolved;
    RegInfo.PassFlag = 1;
    {
        int32_t pass = 1;
        RegReadInteger(RegKey::openCurrentUser(profile.SettingsKey), QStringLiteral("PassFlag"), pass);
        RegInfo.PassFlag = pass;
    }

    TNewsServiceConfig service;
    service.NewsServer = settings.NewsServer;
    service.ReplaceServers[0] = settings.ReplaceServer1;
    service.ReplaceServers[1] = settings.ReplaceServer2;
    service.TokenPrefix = ReadDeploymentValue(QStringLiteral("NewsTokenPrefix"));
    service.DataFolder = folder;
    service.DebugMode = settings.DebugMode;

    auto form = std::make_unique<TQVNMainForm>(settings, service, args.value(0), args.value(1));
    SetReaderMainWindow(form.get());
    form->Client.LoginText = ReadStoredLogin().id;
    InstallQVcomLink(options.programFolder);
    form->LoginDialog = [f = form.get()] { return ReaderLogin(*f); };
    BusEndpoint application(nullptr, QStringLiteral("TApplication"), QString::fromUtf8(kReaderTitle));
    application.OnActivate = [f = QPointer<TQVNMainForm>(form.get())] {
        QWidget* w = f && f->isVisible() ? static_cast<QWidget*>(f.data()) : QApplication::activeModalWidget();
        if (!w)
            return;
        if (w->windowState() & Qt::WindowMinimized)
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
    };
    application.Register();
    BusEndpoint window(form.get(), QStringLiteral("TQVNMainForm"));
    window.OnMessage = [f = form.get()](uint32_t msg, int64_t w, int64_t l) { return f->OnBusMessage(msg, w, l); };
    window.Register();

    // Centred in the work area when no place was kept.
    if (settings.Top == -1 && settings.Left == -1) {
        const WorkArea a = GetWorkArea();
        const int right = a.left + a.width, bottom = a.top + a.height;
        int left = right / 2 - form->width() / 2, top = bottom / 2 - form->height() / 2;
        if (left + form->width() > right) {
            left = 0;
            form->resize(a.width, form->height());
        }
        if (top + form->height() > bottom) {
            top = 0;
            form->resize(form->width(), a.height);
        }
        form->move(std::max(0, left), std::max(0, top));
    }
    form->show();
    if (options.runLoop) {
        QApplication::setQuitOnLastWindowClosed(true);
        code = QApplication::exec();
    }
    SetReaderMainWindow(nullptr);
    return code;
}

} // namespace qv::reader
