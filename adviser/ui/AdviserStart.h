#pragma once
// QVAdviser's program entry: one copy per user, argument 1 the reception number (empty: its own
// login dialog), its settings, the main window, the trace window and the message loop.

#include "core/ui/CompanionStart.h"

namespace qv::adv {

inline constexpr const char* kAdviserCaption = "Quorvel アドバイザー Version 1.06";

int RunQVAdviser(const QStringList& args, const TCompanionStartOptions& options = {});

} // namespace qv::adv
