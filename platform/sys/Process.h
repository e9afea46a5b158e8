#pragma once
// Starting other programs. Arguments always travel as a list straight to the program:
// no shell ever parses them, so blanks, quotes and ';' reach the child unchanged.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace qv {

// Variables set in a started program's environment over this program's own.
using ProcessVariables = QList<std::pair<QString, QString>>;

// Starts program detached with args in workDir (empty: the current folder).
// True when the program was started; pid receives its process id when given.
bool StartProcess(const QString& program, const QStringList& args, const QString& workDir = {}, qint64* pid = nullptr,
                  const ProcessVariables& variables = {});

// A few bytes handed to one program this process starts, over a Unix socket pair: the program
// inherits one end (the variable kVariable names its number, which is no secret), this process
// keeps the other. Nothing waits in the channel while the program starts: the bytes go out only
// when the program asks for them (TakeHandedBytes, once its memory is private), and only to the
// process this one started, as the kernel vouches for the asker's process id. Another process of
// the user cannot reopen a socket through /proc/<pid>/fd, and the bytes are never on a command
// line or in an environment. Unasked within the bound, the handing ends with nothing sent.
// The answer is one size whatever the bytes (their length inside, the rest padding): what waits in
// a socket's queue is visible to any process (sock_diag), its size must tell nothing.
class HandOverSocket {
public:
    static constexpr int kMaxBytes = 512;
    // The answer: the length (2 bytes, high byte first), then kMaxBytes of room.
    static constexpr int kAnswerBytes = 2 + kMaxBytes;
    static constexpr const char* kVariable = "QV_HANDED_FD";
    // How long the starter waits for the ask (the program may start slowly).
    static constexpr int kAskBoundMs = 30000;
    // How long the program waits for the answer after its ask: a live starter answers at once, a
    // stopped one must not hold the program's start.
    static constexpr int kAnswerBoundMs = 4000;
    // What the program sends as its ask.
    static constexpr char kAsk = '?';
    enum class Outcome { Waiting, Answered, Refused, Unasked };

    // The pair, holding the bytes (at most kMaxBytes) until the ask.
    explicit HandOverSocket(const QByteArray& bytes, int askBoundMs = kAskBoundMs);
    ~HandOverSocket();
    HandOverSocket(const HandOverSocket&) = delete;
    HandOverSocket& operator=(const HandOverSocket&) = delete;

    // Whether the pair was made and holds the bytes.
    bool IsValid() const;
    // The variable that tells the started program where its end is.
    std::pair<QString, QString> Variable() const;
    // In the started program's process between its fork and its exec (only calls safe there):
    // lets the program's end through the exec, which closes both ends in every other program.
    void KeepAcrossExec() const;
    // Once the program runs as process pid: this process's copy of the program's end closes, and
    // a thread of the handing's own waits (at most the bound) for that process's ask, answers it
    // with the bytes and closes; an ask from any other process, or none in time, closes it with
    // nothing sent. Returns at once; the handing goes on when this object is gone.
    void AnswerAskOf(qint64 pid);
    // How the handing ended so far.
    Outcome Result() const;

private:
    struct Handing;
    std::shared_ptr<Handing> handing_;
    int programEnd_ = -1;
};

// StartProcess with bytes handed over a HandOverSocket. False when the bytes cannot be handed
// (too many) or the program does not start.
bool StartProcessHanding(const QString& program, const QStringList& args, const QByteArray& handed,
                         qint64* pid = nullptr, const ProcessVariables& variables = {});

// What the program that started this one handed it: asked for once (the variable is removed and
// the socket closed whatever comes); empty when nothing was handed, the starter is gone or refuses,
// no whole answer came within kAnswerBoundMs of the ask, or the answer is not one of its size with
// a length a handing can have.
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
