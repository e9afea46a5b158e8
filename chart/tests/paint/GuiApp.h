#pragma once
// Text drawing needs an application object; the tests share one.
#include <QGuiApplication>

namespace qv::test {

inline void ensureGuiApp()
{
    static int argc = 1;
    static char name[] = "qv_chart_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
}

} // namespace qv::test
