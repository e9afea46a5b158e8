#pragma once
// The one offscreen QApplication of a widget test program, and an event pump. ctest runs every
// case as its own program, so each case asks for the application; it lives until the program ends.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <functional>

namespace qv::testsupport {

// before: runs once, just before the application is made (environment that must be set first).
inline void ensureOffscreenApp(const char* programName, const std::function<void()>& before = {})
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    if (before)
        before();
    static int argc = 1;
    static char name[64];
    qstrncpy(name, programName, sizeof name);
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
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
