#pragma once
// Starting other programs. Arguments always travel as a list straight to the program:
// no shell ever parses them, so blanks, quotes and ';' reach the child unchanged.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <utility>

namespace qv {

// Variables set in a started program's environment over this program's own.
using ProcessVariables = QList<std::pair<QString, QString>>;

// Starts program detached with args in workDir (empty: the current folder).
// True when the program was started; pid receives its process id when given.
bool StartProcess(const QString& program, const QStringList& args, const QString& workDir = {}, qint64* pid = nullptr,
                  const ProcessVariables& variables = {});

// Hands an http or https URL to the desktop's browser (xdg-open). Any other scheme
// (file:, javascript:, relative or empty text) is refused. True when the opener was started;
// when a web URL finds no opener, no browser or the opener does not start, the failure handler
// is told.
bool OpenUrl(const QUrl& url);

// Told when a web URL could not be handed to a browser (the program says so to the user).
// Returns the handler set before.
using UrlOpenFailureHandler = std::function<void(const QUrl& url)>;
UrlOpenFailureHandler SetUrlOpenFailureHandler(UrlOpenFailureHandler handler);

// Whether the desktop names a program for the type, as xdg-mime reports it: a MIME type such as
// "application/pdf" or a link scheme's "x-scheme-handler/https".
bool HasDesktopHandler(const QString& type);

// Whether the desktop has a web browser the opener can start: $BROWSER, the system's
// x-www-browser or www-browser, or the desktop's handler of https links.
bool HasWebBrowser();

// True for an absolute http/https URL with a host: the only kind OpenUrl passes on.
bool IsWebUrl(const QUrl& url);

} // namespace qv
