#pragma once
// The login of a session, handed from the main program to a companion it started. The companion
// gets the session's reception number on its command line but not the password, which lives only
// in the main program's memory (or the desktop keyring); without it the companion cannot keep the
// session alive. So the companion asks the running main program over the user's message bus and
// keeps the answer in memory only (never on a command line, in the environment, a log or a file).
//
// The main program answers only a process of the same user that asks over a connection it opened
// itself (not one it inherited or was handed), that runs one of the suite's programs from the main
// program's own folder, and that names the session's reception number.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qv {

class BusEndpoint;

// The question's number on the bus.
inline constexpr uint32_t kSessionLoginQuestion = 0x4C315651; // "QV1L"

// Makes the main window's bus entry answer the question. programFolder is where the companions'
// program files are; programNames are their file names there.
void ServeSessionLogin(BusEndpoint& mainWindow, const QString& programFolder, const QStringList& programNames);

// The main program's answer for one asker: the login text, or empty when the asker gets nothing.
// askerProgram is the asker's program file (as the system names it).
QString SessionLoginFor(const QString& askerProgram, const QString& askedReceptNo, const QString& programFolder,
                        const QStringList& programNames);

// Asks the running main program for the login of the session receptNo; empty when no main
// program gives one (none runs, it refused, or its answer is no login text).
QString AskSessionLogin(const QString& receptNo, int timeoutMs = 5000);

// A companion's start with a reception number: asks for the session's login and keeps it for the
// session's calls (SetSessionLogin) and masks it in the trace. True when one was handed over.
bool JoinSessionLogin(const QString& receptNo);

} // namespace qv
