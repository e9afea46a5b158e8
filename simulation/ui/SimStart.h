#pragma once
// QVSmlton's program entry: one copy per user, argument 1 the reception number of a session that
// is logged in (empty: its own login dialog), its settings, the receive client set up from them,
// the main window and the message loop.

#include "core/ui/CompanionStart.h"

namespace qv::sim {

int RunQVSmlton(const QStringList& args, const TCompanionStartOptions& options = {});

struct TSimSettings;
// The receive client's settings (addresses, intervals, time-outs, login) from QVSmlton's own.
void ApplyClientSettings(const TSimSettings& s);

} // namespace qv::sim
