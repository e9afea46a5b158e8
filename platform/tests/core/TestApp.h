#pragma once
// One QCoreApplication for the whole test program.

#include "platform/testsupport/CoreApp.h"

namespace qv::test {

inline QCoreApplication* app() { return testsupport::coreApp("qv_platform_tests"); }

} // namespace qv::test
