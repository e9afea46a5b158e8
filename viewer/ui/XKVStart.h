#pragma once
// XKViewer's program entry: one copy per user, argument 1 the reception number of a running
// session (empty: its own login dialog, program 130), its settings, the main window and the
// message loop.

#include "core/ui/CompanionStart.h"

namespace qv::viewer {

// options.programFolder is also where the ini file is looked for.
int RunXKViewer(const QStringList& args, const TCompanionStartOptions& options = {});

} // namespace qv::viewer
