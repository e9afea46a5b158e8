#pragma once
// QVScreen's program entry: one copy per user, argument 1 the reception number of the running
// session (empty: the communication window asks for a login), the settings, the main window and
// the message loop.

#include "core/ui/CompanionStart.h"

namespace qv::scr {

// options.programFolder is where the login library and the ini file are.
int RunQVScreen(const QStringList& args, const TCompanionStartOptions& options = {});

} // namespace qv::scr
