#pragma once
// One offscreen application per test program, with its own settings store.
#include <QTemporaryDir>

#include "platform/testsupport/OffscreenApp.h"

namespace qv::viewer {

inline void xkvTestApp()
{
    testsupport::ensureOffscreenApp("qv_viewer_ui_tests", [] {
        static QTemporaryDir settings;
        qputenv("QV_SETTINGS_DIR", settings.path().toLocal8Bit());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // never the user's keyring
    });
}

} // namespace qv::viewer
