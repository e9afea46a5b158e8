#pragma once
// XKViewer's program entry: one copy per user, argument 1 the reception number of a running
// session (empty: its own login dialog, program 130), its settings, the main window and the
// message loop.

#include <QStringList>

namespace qv::viewer {

struct TXKVStartOptions {
    QString programFolder; // where QVcom and the ini file are looked for (the program's folder when empty)
    bool runLoop = true;
};

int RunXKViewer(const QStringList& args, const TXKVStartOptions& options = {});

} // namespace qv::viewer
