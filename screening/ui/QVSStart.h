#pragma once
// QVScreen's program entry: one copy per user, argument 1 the reception number of the running
// session (empty: the communication window asks for a login), the settings, the main window and
// the message loop.

#include <QStringList>

namespace qv::scr {

struct TScreenStartOptions {
    QString programFolder; // where the login library and the ini file are (the program's folder when empty)
    bool runLoop = true;
};

int RunQVScreen(const QStringList& args, const TScreenStartOptions& options = {});

} // namespace qv::scr
