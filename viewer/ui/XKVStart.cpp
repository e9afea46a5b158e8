#include "viewer/ui/XKVStart.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "platform/ipc/Bus.h"
#include "platform/settings/IniFile.h"
#include "viewer/engine/DownloadDataFile.h"
#include "viewer/ui/XKVMain.h"
#include "viewer/ui/XKVTrace.h"
#include "platform/files/CheckedWriter.h"

namespace qv::viewer {

namespace {

class TViewerRun : public TCompanionRun {
public:
    TViewerRun(const QStringList& args, const QString& programFolder)
    {
        LoadConnectionSettings(connection_);
        connection_.ReceptNo = args.value(0);
        LoadViewerSettings(settings_);
        QString folder = settings_.DataFolder;
        if (folder.isEmpty())
            folder = QDir(programFolder).filePath(QStringLiteral("Data"));
        QDir().mkpath(folder);
        // What writes of a killed run left half done goes; files written now stay.
        SweepLeftoverWrites(folder);
        connection_.DataFolder = folder;
        // The ini file beside the program may name a folder to copy the files from.
        const QString ini = QDir(programFolder).filePath(QStringLiteral("xkviewer.ini"));
        if (QFileInfo::exists(ini))
            connection_.LocalFolder =
                IniFile(ini).ReadString(QStringLiteral("path"), QStringLiteral("loacalf"), QString()).trimmed();

        frame_ = std::make_unique<TForm1>(settings_, connection_, folder);
        window_ =
            std::make_unique<BusEndpoint>(frame_.get(), QStringLiteral("TForm1"), QString::fromUtf8(kViewerTitle));
        window_->Register();
    }

    QWidget* MainWindow() override { return frame_.get(); }
    QRect KeptPlace() const override
    {
        const QRect& m = settings_.MainForm;
        return m.x() != -1 && m.width() > 0 && m.height() > 0 ? m : QRect();
    }
    void ShowTrace() override { frame_->ShowTrace(); }
    void BeforeLogin() override
    {
        // The login library reaches the login server of the viewer's connection settings.
        LoginServerAddress = connection_.LoginServer;
        for (int i = 0; i < 4; ++i)
            BalancerAddresses[i] = connection_.Balancers[size_t(i)];
        RegInfo.PassFlag = connection_.PassFlag ? 1 : 0;
        RegInfo.AutoAttest = connection_.AutoAttest;
    }
    void LoggedIn() override
    {
        connection_.ReceptNo = ReceptNo;
        connection_.UserId = RegInfo.UserId;
    }

private:
    TDownloadConnection connection_;
    TRegInfo settings_;
    std::unique_ptr<TForm1> frame_;
    std::unique_ptr<BusEndpoint> window_;
};

} // namespace

int RunXKViewer(const QStringList& args, const TCompanionStartOptions& options)
{
    // The login is the viewer's own: kind 2, program 130, the suite's main key; the login host is
    // resolved before each try and nothing is asked of the data server afterwards.
    return RunCompanion<TViewerRun>({.Name = "xkviewer",
                                     .LockName = QStringLiteral("XKViewer"),
                                     .Title = QString::fromUtf8(kViewerTitle),
                                     .OwnKey = QString::fromLatin1(kViewerKey),
                                     .Login = TLoginProfile{.LoginKind = '2',
                                                            .ProgramNo = 130,
                                                            .VersionText = QStringLiteral("Version 1.31"),
                                                            .AskServerDate = false,
                                                            .ProductLabel = QStringLiteral("Screening Viewer"),
                                                            .ResolveLoginHost = true}},
                                    args, options);
}

} // namespace qv::viewer
