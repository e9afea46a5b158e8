#pragma once
// The login of a session, handed from the program that holds it (the main program) to a companion
// it starts. The companion gets the session's reception number on its command line but not the
// password, which lives only in the starter's memory (or the desktop keyring); without it the
// companion cannot keep the session alive. So the starter hands the login over a socket pair whose
// one end only that companion inherits (never on a command line, in the environment, a log or a
// file): the companion asks for it on that socket once its memory is private, the starter answers
// that process only (HandOverSocket), and the companion keeps it in memory only.
//
// Nothing else gets the login: a question on the message bus could only prove the asker's user,
// which every other process of the user shares. A companion started otherwise (by hand, with a
// reception number) joins the session without its login.

#include "platform/sys/Process.h"

#include <QString>
#include <QStringList>

namespace qv {

// Starts a program detached with args (argument 1 the reception number). When argument 1 is this
// program's session and it holds the session's whole login, the login is handed along.
bool StartJoiningProgram(const QString& program, const QStringList& args, const ProcessVariables& variables = {},
                         qint64* pid = nullptr);

// The login this program hands to a program joining its session receptNo; empty when it has none
// to hand (another session, no session, no password).
QString SessionLoginToHand(const QString& receptNo);

// A companion's start with a reception number: takes the login its starter handed it, keeps it for
// the session's calls (SetSessionLogin) and masks it in the trace. True when one was handed over.
bool JoinSessionLogin(const QString& receptNo);

} // namespace qv
