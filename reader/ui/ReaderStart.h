#pragma once
// QVReader's program entry: one copy per user (a second start brings the running reader to the
// front), argument 1 the reception number (empty or not a number: the login dialog before the
// first list request), argument 2 the reader command, its settings, the window and the loop.

#include "core/ui/CompanionStart.h"

namespace qv::reader {

int RunQVReader(const QStringList& args, const TCompanionStartOptions& options = {});

class TQVNMainForm;
// The reader's login: kind "1", program 100, its own settings key and version line.
TLoginProfile ReaderLoginProfile();
// The login dialog before the first list request; true when it closed logged in (the form then
// holds the reception number).
bool ReaderLogin(TQVNMainForm& form);

} // namespace qv::reader
