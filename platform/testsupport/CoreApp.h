#pragma once
// The one QCoreApplication of a headless test program, made on first use on the main thread (the
// hand-over and event-pumping code needs one). Deliberately never destroyed.
#include <QCoreApplication>

namespace qv::testsupport {

inline QCoreApplication* coreApp(const char* programName)
{
    if (auto* existing = QCoreApplication::instance())
        return existing;
    static int argc = 1;
    static char name[64];
    qstrncpy(name, programName, sizeof name);
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
}

} // namespace qv::testsupport
