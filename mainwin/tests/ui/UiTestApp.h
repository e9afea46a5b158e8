#pragma once
// The offscreen application of the dialog tests (ctest runs every case as its own program, so
// each case asks for it; a Qt warning fails the running case) and a plain event pump.
#include "platform/testsupport/OffscreenApp.h"

#include <QElapsedTimer>

namespace qv::uitest {

inline void ensureApp() { testsupport::ensureOffscreenApp("qv_mainwin_tests"); }

inline void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace qv::uitest
