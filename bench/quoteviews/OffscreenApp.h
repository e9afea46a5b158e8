#pragma once
// The one offscreen application of a quote view benchmark, at the tests' 96 DPI.
#include <QApplication>

#include <cstdlib>

namespace qv::bench {

inline void EnsureOffscreenApp(const char* programName)
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    new QApplication(argc, argv);
}

} // namespace qv::bench
