#pragma once
// QVAdviser's program entry: one copy per user, argument 1 the reception number (empty: its own
// login dialog), its settings, the main window, the trace window and the message loop.

#include <QStringList>

#include <functional>

namespace qv::adv {

class TMainForm;

struct TAdviserStartOptions {
    QString programFolder; // where QVcom is loaded from (the program's folder when empty)
    bool runLoop = true;
    // Runs once the main window is shown (tests look at it there).
    std::function<void(TMainForm*)> OnShown;
};

inline constexpr const char* kAdviserCaption = "Quorvel アドバイザー Version 1.06";

int RunQVAdviser(const QStringList& args, const TAdviserStartOptions& options = {});

} // namespace qv::adv
