#pragma once
// One offscreen QApplication for the message, trace, status and printing window tests.
#include "platform/testsupport/OffscreenApp.h"

namespace qv::corewintest {

inline void ensureApp() { testsupport::ensureOffscreenApp("qv_core_ui_tests"); }

using testsupport::pumpUntil;

} // namespace qv::corewintest
