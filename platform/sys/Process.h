#pragma once
// Starting other programs. Arguments always travel as a list straight to the program:
// no shell ever parses them, so blanks, quotes and ';' reach the child unchanged.

#include <QByteArray>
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

// A few bytes handed to one program this process starts, through a pipe only that program
// inherits: never on its command line or in its environment, which other processes of the user
// can read while it runs. The started program takes them with TakeHandedBytes().
class HandedPipe {
public:
    static constexpr int kMaxBytes = 512;
    static constexpr const char* kVariable = "QV_HANDED_FD";

    // The pipe holding the bytes (at most kMaxBytes), already written and closed for writing.
    explicit HandedPipe(const QByteArray& bytes);
    ~HandedPipe();
    HandedPipe(const HandedPipe&) = delete;
    HandedPipe& operator=(const HandedPipe&) = delete;

    bool IsValid() const { return fd_ >= 0; }
    // The variable that tells the started program where to read (the number is no secret).
    std::pair<QString, QString> Variable() const;
    // In the started program's process between its fork and its exec (only calls safe there):
    // lets the pipe through the exec, which closes it in every other program.
    void KeepAcrossExec() const;
    // Bytes the started program has not read yet.
    int Unread() const;

private:
    int fd_ = -1;
};

// StartProcess with bytes handed through a pipe. False when the pipe cannot be made or the
// program does not start.
bool StartProcessHanding(const QString& program, const QStringList& args, const QByteArray& handed,
                         qint64* pid = nullptr, const ProcessVariables& variables = {});

// What the program that started this one handed it: read once (the pipe is closed and its
// variable removed); empty when nothing was handed, or what is there is not a whole handing.
QByteArray TakeHandedBytes();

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
