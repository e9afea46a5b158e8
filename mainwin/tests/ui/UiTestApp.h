#pragma once
// The offscreen application of the dialog tests (ctest runs every case as its own program, so
// each case asks for it; a Qt warning fails the running case) and a plain event pump.
#include "platform/testsupport/OffscreenApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

namespace qv::uitest {

inline void ensureApp() { testsupport::ensureOffscreenApp("qv_mainwin_tests"); }

// A key press alone (no release) sent straight to a widget.
inline void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

inline void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace qv::uitest
