#pragma once
// One QApplication (offscreen) for the drawing and printing tests; never destroyed.
#include "platform/testsupport/OffscreenApp.h"

namespace qv::canvastest {

inline void ensureApp() { testsupport::ensureOffscreenApp("qv_platform_ui_tests"); }

} // namespace qv::canvastest
