#pragma once
// Starting other programs. Arguments always travel as a list straight to the program:
// no shell ever parses them, so blanks, quotes and ';' reach the child unchanged.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace qv {

// Starts program detached with args in workDir (empty: the current folder).
// True when the program was started; pid receives its process id when given.
bool StartProcess(const QString& program, const QStringList& args, const QString& workDir = {}, qint64* pid = nullptr);

// Hands an http or https URL to the desktop's browser (xdg-open). Any other scheme
// (file:, javascript:, relative or empty text) is refused. True when the opener was started.
bool OpenUrl(const QUrl& url);

// True for an absolute http/https URL with a host: the only kind OpenUrl passes on.
bool IsWebUrl(const QUrl& url);

} // namespace qv
