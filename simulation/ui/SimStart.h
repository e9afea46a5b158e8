#pragma once
// QVSmlton's program entry: one copy per user, argument 1 the reception number of a session that
// is logged in (empty: its own login dialog), its settings, the receive client set up from them,
// the main window and the message loop.

#include <QStringList>

namespace qv::sim {

struct TSimStartOptions {
    QString programFolder; // where QVcom is loaded from (the program's folder when empty)
    bool runLoop = true;
};

int RunQVSmlton(const QStringList& args, const TSimStartOptions& options = {});

struct TSimSettings;
// The receive client's settings (addresses, intervals, time-outs, login) from QVSmlton's own.
void ApplyClientSettings(const TSimSettings& s);

} // namespace qv::sim
