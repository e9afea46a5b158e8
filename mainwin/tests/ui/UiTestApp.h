#pragma once
// The offscreen application of the dialog tests (ctest runs every case as its own program, so
// each case asks for it) and a plain event pump.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>

namespace qv::uitest {

inline void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qv_mainwin_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

inline void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace qv::uitest
