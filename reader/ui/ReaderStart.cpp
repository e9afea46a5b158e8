#include "reader/ui/ReaderStart.h"

#include "core/login/AttestLogin.h"
#include "core/settings/Deployment.h"
#include "core/protocol/QVSockRequest.h"
#include "core/login/QVcomLink.h"
#include "core/settings/RegInfo.h"
#include "platform/ipc/Bus.h"
#include "platform/net/HostLookup.h"
#include "platform/settings/Registry.h"
#include "platform/sys/Process.h"
#include "reader/ui/QVRInfo.h"
#include "reader/ui/QVRMain.h"
#include "reader/ui/QVRTrace.h"
#include "platform/files/CheckedWriter.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <memory>

namespace qv::reader {

TLoginProfile ReaderLoginProfile()
{
    return {.LoginKind = '1',
            .ProgramNo = 100,
            .SettingsKey = QString::fromLatin1(kReaderKey),
            .VersionText = QStringLiteral("QUORVEL  News Reader Version 1.25"),
            .AskServerDate = false};
}

bool ReaderLogin(TQVNMainForm& f)
{
    const bool done = RunLoginDialog(0, [&f] { TReaderTrace::instance().Open(f.Settings.NonThreadMode); });
    if (done) {
        f.ReceptNo = ReceptNo;
        f.Client.LoginText = SplitLoginText(RegInfo.UserId).id;
    }
    return done;
}

namespace {

class TReaderRun : public TCompanionRun {
public:
    TReaderRun(const QStringList& args, const QString& programFolder)
    {
        // The window keeps a reference to the settings: they live as long as the run.
        TReaderSettings& settings = settings_;
        LoadReaderSettings(settings, Registry::currentUser());
        QString folder = settings.DataFolder;
        if (folder.isEmpty())
            folder = DefaultReaderDataFolder(programFolder);
        QDir().mkpath(folder);
        // What writes of a killed run left half done goes; files written now stay.
        SweepLeftoverWrites(folder);

        // The login server of the suite, resolved once.
        QString loginHost = kDefaultLoginHost;
        if (const auto v =
                Registry::currentUser().readString(QString::fromLatin1(kQuorvelKey), QStringLiteral("SL_Address")))
            if (!v->trimmed().isEmpty())
                loginHost = v->trimmed();
        const QString resolved = ResolveHostAddress(loginHost);
        LoginServerAddress = resolved.isEmpty() ? loginHost : resolved;
        int32_t pass = 1;
        RegReadInteger(RegKey::openCurrentUser(LoginProfile().SettingsKey), QStringLiteral("PassFlag"), pass);
        RegInfo.PassFlag = pass;

        TNewsServiceConfig service;
        service.NewsServer = settings.NewsServer;
        service.ReplaceServers[0] = settings.ReplaceServer1;
        service.ReplaceServers[1] = settings.ReplaceServer2;
        service.TokenPrefix = ReadDeploymentValue(QStringLiteral("NewsTokenPrefix"));
        service.DataFolder = folder;
        service.DebugMode = settings.DebugMode;

        // A link that finds no browser says so in the reader's own message box.
        SetUrlOpenFailureHandler([](const QUrl& url) {
            ShowReaderMessage(QStringLiteral("ブラウザ起動エラー"),
                              QStringLiteral("ブラウザを起動できませんでした.\n") + url.toString(), 3, false);
        });
        form_ = std::make_unique<TQVNMainForm>(settings, service, args.value(0), args.value(1));
        SetReaderMainWindow(form_.get());
        form_->Client.LoginText = ReadStoredLogin().id;
        form_->LoginDialog = [f = form_.get()] { return ReaderLogin(*f); };
        application_.OnActivate = [f = QPointer<TQVNMainForm>(form_.get())] {
            BringToFront(f && f->isVisible() ? static_cast<QWidget*>(f.data()) : QApplication::activeModalWidget());
        };
        application_.Register();
        window_ = std::make_unique<BusEndpoint>(form_.get(), QStringLiteral("TQVNMainForm"));
        window_->OnMessage = [f = form_.get()](uint32_t msg, int64_t w, int64_t l) {
            return f->OnBusMessage(msg, w, l);
        };
        window_->Register();

        // With no place kept, the window is left unplaced: the desktop's placement centres it in the
        // work area of the starter's monitor (the primary one when started alone).
    }
    ~TReaderRun() override { SetReaderMainWindow(nullptr); }

    QWidget* MainWindow() override { return form_.get(); }

private:
    TReaderSettings settings_;
    std::unique_ptr<TQVNMainForm> form_;
    BusEndpoint application_{nullptr, QStringLiteral("TApplication"), QString::fromUtf8(kReaderTitle)};
    std::unique_ptr<BusEndpoint> window_;
};

} // namespace

int RunQVReader(const QStringList& args, const TCompanionStartOptions& options)
{
    // The login dialog comes before the first list request, not at the start.
    return RunCompanion<TReaderRun>({.Name = "qvreader",
                                     .LockName = QStringLiteral("QVNewsReader"),
                                     .Title = QString::fromUtf8(kReaderTitle),
                                     .OwnKey = QString::fromLatin1(kReaderKey),
                                     .Login = ReaderLoginProfile(),
                                     .LoginAtStart = false},
                                    args, options);
}

} // namespace qv::reader
