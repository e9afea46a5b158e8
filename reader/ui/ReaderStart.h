#pragma once
// QVReader's program entry: one copy per user (a second start brings the running reader to the
// front), argument 1 the reception number (empty or not a number: the login dialog before the
// first list request), argument 2 the reader command, its settings, the window and the loop.

#include <QStringList>

namespace qv::reader {

struct TReaderStartOptions {
    QString programFolder; // where QVcom is loaded from (the program's folder when empty)
    bool runLoop = true;
};

int RunQVReader(const QStringList& args, const TReaderStartOptions& options = {});

class TQVNMainForm;
// The reader's login: kind "1", program 100, its own settings key and version line.
void UseReaderLoginProfile();
// The login dialog before the first list request; true when it closed logged in (the form then
// holds the reception number).
bool ReaderLogin(TQVNMainForm& form);

} // namespace qv::reader
