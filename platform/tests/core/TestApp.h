#pragma once
// One QCoreApplication for the whole test program, made on first use on the main thread
// (the hand-over and event-pumping code needs one). Deliberately never destroyed.

#include <QCoreApplication>

namespace qv::test {

inline QCoreApplication* app()
{
    if (auto* existing = QCoreApplication::instance())
        return existing;
    static int argc = 1;
    static char name[] = "qv_platform_tests";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
}

} // namespace qv::test
