#pragma once
// The one offscreen QApplication of a widget test program, and an event pump. ctest runs every
// case as its own program, so each case asks for the application; it lives until the program ends.
// A Qt warning or critical message fails the running test: it is a fault of ours unless it is on
// the short list of the toolkit's own messages below.
#include "platform/forms/ButtonFocus.h"
#include "platform/forms/EnterAnswer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace qv::testsupport {

// Messages that are not ours to fix, with the reason.
inline bool foreignQtMessage(const QString& msg)
{
    // The offscreen platform the tests run on has no window manager to take size hints, to
    // raise a window or to hand a popup menu the keyboard; a desktop has one.
    return msg == QLatin1String("This plugin does not support propagateSizeHints()") ||
           msg == QLatin1String("This plugin does not support raise()") ||
           msg == QLatin1String("This plugin does not support grabbing the keyboard") ||
           // Without a system printer the page set-up dialog still sets up the PDF printer's page;
           // the toolkit warns all the same.
           msg == QLatin1String("QPageSetupDialog: Cannot be used on non-native printers");
}

inline QtMessageHandler& previousQtMessageHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

inline void failOnQtWarning(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (QtMessageHandler previous = previousQtMessageHandler())
        previous(type, context, msg);
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !foreignQtMessage(msg))
        ADD_FAILURE() << "Qt " << (type == QtWarningMsg ? "warning" : "critical message") << ": " << msg.toStdString();
}

// Screens of the offscreen platform in place of its one 800 x 600 screen, the first the primary
// one; called before the application is made (a case of its own, as ctest runs every case).
inline void UseOffscreenScreens(const QList<QRect>& screens)
{
    static QTemporaryDir dir;
    QJsonArray list;
    for (qsizetype k = 0; k < screens.size(); ++k) {
        const QRect& r = screens[k];
        list.append(QJsonObject{{"name", QStringLiteral("Screen%1").arg(k + 1)},
                                {"x", r.x()},
                                {"y", r.y()},
                                {"width", r.width()},
                                {"height", r.height()},
                                {"logicalDpi", 96},
                                {"logicalBaseDpi", 96},
                                {"dpr", 1}});
    }
    const QString path = dir.filePath(QStringLiteral("screens.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(QJsonObject{{"screens", list}}).toJson()) <= 0) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    f.close();
    setenv("QT_QPA_PLATFORM", qPrintable(QStringLiteral("offscreen:configfile=") + path), 1);
}

// The users' two monitors side by side, the smaller one primary, for UseOffscreenScreens.
inline QList<QRect> TwoMonitors() { return {QRect(0, 0, 1366, 768), QRect(1366, 0, 1920, 1080)}; }
// The same two monitors with the smaller one, primary, on the right: the primary's corner is not the
// desktop's (a place worked out from the primary's size alone lands on the other monitor).
inline QList<QRect> TwoMonitorsPrimaryOnTheRight() { return {QRect(1920, 0, 1366, 768), QRect(0, 0, 1920, 1080)}; }

// before: runs once, just before the application is made (environment that must be set first).
inline void ensureOffscreenApp(const char* programName, const std::function<void()>& before = {})
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    // A desktop session has a private runtime folder; on a machine without one Qt warns.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtime;
        if (runtime.isValid())
            setenv("XDG_RUNTIME_DIR", qPrintable(runtime.path()), 1);
    }
    // Each test program (and the programs it starts) gets a message bus of its own: on a shared
    // bus, a case that closes the companions would close other cases' windows, or a user's.
    if (qEnvironmentVariableIsEmpty("QV_BUS_DIR")) {
        static QTemporaryDir bus;
        if (bus.isValid())
            setenv("QV_BUS_DIR", qPrintable(bus.path()), 1);
    }
    if (before)
        before();
    previousQtMessageHandler() = qInstallMessageHandler(failOnQtWarning);
    static int argc = 1;
    static char name[64];
    qstrncpy(name, programName, sizeof name);
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // As every program's desktop set-up: the focus style, a window showing its focus from the
    // moment it opens, and Enter pressing a dialog's answer.
    InstallFocusStyle();
    EnterPressesAnswer();
}

// Pumps events until done() holds or ms pass; true when it held.
inline bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace qv::testsupport
