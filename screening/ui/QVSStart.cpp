#include "screening/ui/QVSStart.h"

#include "screening/ui/QVSEditorHooks.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/QVSMain.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSSock.h"

#include "core/ui/WindowHelpers.h"
#include "platform/fonts/FontTable.h"
#include "platform/ipc/Bus.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <cstdio>
#include <memory>

namespace qv::scr {

int RunQVScreen(const QStringList& args, const TScreenStartOptions& options)
{
    std::unique_ptr<SingleInstance> instance;
    QString busError;
    switch (CheckSingleInstance(instance, &busError, QStringLiteral("QVScreening"),
                                QString::fromUtf8(kScreenApplicationTitle))) {
    case TInstanceCheck::OnlyCopy:
        break;
    case TInstanceCheck::OtherCopyRuns:
        return 0;
    case TInstanceCheck::BusUnusable:
        std::fprintf(stderr, "qvscreen: cannot use the message folder: %s\n", qPrintable(busError));
        return 2;
    }
    QApplication::setFont(DialogFont());
    QApplication::setApplicationDisplayName(QString());
    UseScreeningInfoForm();
    int code = 0;
    try {
        CommModuleState().ReceptNo = args.value(0);
        TScreenSettings& s = ScreenSettings();
        s = TScreenSettings{};
        QScreen* screen = QGuiApplication::primaryScreen();
        LoadStartupSettings(s, screen ? screen->geometry().size() : QSize(1024, 768));
        const QString program =
            options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder;
        const QString folder =
            s.DataFolder.isEmpty() ? QDir(program).filePath(QStringLiteral("Data")) + u'/' : s.DataFolder;
        InstallEditorHooks();
        auto frame = std::make_unique<TMainFrame>(folder, program);
        BusEndpoint application(nullptr, QStringLiteral("TApplication"), QString::fromUtf8(kScreenApplicationTitle));
        application.OnActivate = [f = QPointer<TMainFrame>(frame.get())] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                w = f.data();
            if (!w)
                return;
            if (w->windowState() & Qt::WindowMinimized)
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->raise();
            w->activateWindow();
        };
        application.Register();
        BusEndpoint window(frame.get(), QStringLiteral("TMainFrame"));
        window.Register();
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

} // namespace qv::scr
