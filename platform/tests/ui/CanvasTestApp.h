#pragma once
// One QApplication (offscreen) for the drawing and printing tests; never destroyed.
#include <QApplication>

#include <cstdlib>

namespace qv::canvastest {

inline void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "qv_platform_ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace qv::canvastest
