#pragma once
// QVAdviser's program entry: one copy per user, argument 1 the reception number (empty: its own
// login dialog), its settings, the main window, the trace window and the message loop.

#include <QStringList>

namespace qv::adv {

struct TAdviserStartOptions {
    QString programFolder; // where QVcom is loaded from (the program's folder when empty)
    bool runLoop = true;
};

inline constexpr const char* kAdviserCaption = "Quorvel アドバイザー Version 1.06";

int RunQVAdviser(const QStringList& args, const TAdviserStartOptions& options = {});

} // namespace qv::adv
