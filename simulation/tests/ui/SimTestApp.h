#pragma once
// One offscreen application per test program, with its own settings store and message bus.
#include <QFile>
#include <QTemporaryDir>

#include "platform/testsupport/OffscreenApp.h"

namespace qv::sim {

inline void simTestApp()
{
    testsupport::ensureOffscreenApp("qv_sim_ui_tests", [] {
        static QTemporaryDir settings;
        qputenv("QV_SETTINGS_DIR", settings.path().toLocal8Bit());
        // A message bus of this test program's own: the main program a test starts is the only one.
        static QTemporaryDir bus;
        QFile::setPermissions(bus.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("QV_BUS_DIR", bus.path().toLocal8Bit());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // never the user's keyring
    });
}

} // namespace qv::sim
