#pragma once
// One offscreen application per test program, with its own settings store and message folder.
#include <QTemporaryDir>

#include "platform/testsupport/OffscreenApp.h"

namespace qv::adv {

inline void adviserTestApp()
{
    testsupport::ensureOffscreenApp("qv_adv_ui_tests", [] {
        static QTemporaryDir settings;
        static QTemporaryDir bus;
        qputenv("QV_SETTINGS_DIR", settings.path().toLocal8Bit());
        qputenv("QV_BUS_DIR", (bus.path() + QStringLiteral("/bus")).toLocal8Bit());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // never the user's keyring
    });
}

} // namespace qv::adv
