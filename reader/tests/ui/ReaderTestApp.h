#pragma once
// One offscreen application per test program, with its own settings store and no keyring.
#include <QTemporaryDir>

#include "platform/testsupport/OffscreenApp.h"

namespace qv::reader {

inline void readerTestApp()
{
    testsupport::ensureOffscreenApp("qv_reader_ui_tests", [] {
        static QTemporaryDir settings;
        qputenv("QV_SETTINGS_DIR", settings.path().toLocal8Bit());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The tests' bus folder, apart from any running suite.
        static QTemporaryDir bus;
        qputenv("QV_BUS_DIR", (bus.path() + QStringLiteral("/bus")).toLocal8Bit());
    });
}

} // namespace qv::reader
