#pragma once
// Messages between the suite's programs of one user.
//
// Every top-level window that takes messages from other programs registers on a per-user bus:
// a folder only the user can open, holding one local socket per registered window and a small
// description file (window class, caption, process id) beside it. Senders list the windows by
// class and caption, then send a message and wait for the handler's result, or post it.
// Both ends check that the other side belongs to the same user.
#include "platform/sys/BusInfo.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QLocalSocket;
class QSocketNotifier;
class QTimer;
class QWidget;

namespace qv {

// The bus folder: $QV_BUS_DIR when set, else $XDG_RUNTIME_DIR/quorvel-bus, else /tmp/quorvel-<uid>.
// Created with mode 0700 when missing. Returns an empty text (and the reason, naming the folder)
// when the folder cannot be created or is not safe to use.
QString BusDir(QString* error = nullptr);

// A folder is trusted when it is a real directory (not a link) owned by uid with mode 0700.
bool CheckBusFolder(const QString& path, uid_t uid, QString* why = nullptr);
// A socket (or description file) is trusted when it is not a link and owned by uid.
bool CheckBusSocket(const QString& path, uid_t uid, QString* why = nullptr);
// The uid of the process at the other end of a connected local socket, or -1.
long PeerUid(int socketDescriptor);

// The process at the other end of a connection (uid -1 and pid 0 when unknown).
struct BusPeer {
    long uid = -1;
    qint64 pid = 0;
};
BusPeer PeerOf(int socketDescriptor);

// Windows whose class equals className (any class when empty) and whose caption contains
// captionPart (case-sensitive; any caption when empty). Entries of ended processes are removed.
QList<BusWindow> FindWindows(const QString& className, const QString& captionPart = {});

struct BusResult {
    bool ok = false;    // delivered and answered
    int64_t result = 0; // the handler's result
    QString error;
};

// Sends a message and waits (up to timeoutMs; -1: until the window answers or its program ends)
// until the receiving window's handler returned.
// The caller blocks without handling its own events meanwhile, so a handler must not send back
// to its sender synchronously (post instead). A window of this same program gets the message
// straight through its handler (on the window's thread).
BusResult SendBusMessage(const BusWindow& to, uint32_t msg, int64_t wParam, int64_t lParam, int timeoutMs = 30000);
// Sends to every window of the class whose caption contains captionPart, one after another;
// returns how many answered.
int SendToWindows(const QString& className, const QString& captionPart, uint32_t msg, int64_t wParam, int64_t lParam,
                  int timeoutMs = 30000);
// Delivers a message without waiting for its handling.
bool PostBusMessage(const BusWindow& to, uint32_t msg, int64_t wParam, int64_t lParam, QString* error = nullptr);
// Asks the window to come to the front; restore also un-minimises it.
bool BringWindowToFront(const BusWindow& to, bool restore = true, QString* error = nullptr);
// Asks the window a question whose answer is a short text. Empty when the window refused to
// answer or could not be asked (then error says why). The argument is at most
// BusEndpoint::kMaxQueryArgument bytes. The window answers only after the asker confirmed the
// question with a one-time value it sent back: the confirmation must come from the process
// that opened the connection, still running. Nothing about the asker is looked up beyond its
// user and process id: the suite's programs are private (PrivateMemory.h), so their program
// files are hidden from their peers, and no question hands out a secret.
std::optional<QByteArray> QueryBusWindow(const BusWindow& to, uint32_t what, const QByteArray& argument,
                                         int timeoutMs = 5000, QString* error = nullptr);

// Where another program's window's client area lies on the screen; empty when it is hidden,
// minimised or does not answer within timeoutMs.
std::optional<QRect> WindowPlaceOf(const BusWindow& w, int timeoutMs = 500);

// A registered window. Lives as long as the window takes messages; unregisters when destroyed.
// It holds at most kMaxConnections connections (a new one pushes out the longest-quiet one),
// drops a connection that stays quiet for kIdleMs, and listens again when its socket stops
// working (refused accepts, the socket file gone).
class BusEndpoint : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<int64_t(uint32_t msg, int64_t wParam, int64_t lParam)>;

    // Answers a question (QueryBusWindow) from the asking process; nullopt refuses.
    using QueryHandler =
        std::function<std::optional<QByteArray>(uint32_t what, const QByteArray& argument, const BusPeer& asker)>;

    static constexpr int kMaxConnections = 32;
    static constexpr int kIdleMs = 5000;
    static constexpr int kMaxQueryArgument = 64;
    static constexpr int kMaxQueryAnswer = 256;
    // A question every endpoint answers itself: where its window's client area lies on the
    // screen ("left top width height"); refused while the window is hidden or minimised.
    static constexpr uint32_t kQueryWindowPlace = 0x7FFF0001;
    // How long a question waits for the asker's confirmation; the window goes on meanwhile.
    static constexpr int kConfirmMs = 2000;
    // Questions waiting for their confirmation at once; one more is refused at once.
    static constexpr int kMaxPendingQuestions = 8;

    // window may be null (a program without a visible window); its title is the caption
    // unless a caption is given, and follows the title when it changes.
    BusEndpoint(QWidget* window, const QString& className, const QString& caption = {}, QObject* parent = nullptr);
    ~BusEndpoint() override;

    // Listens on the bus; false (with the reason) when the bus cannot be used.
    bool Register(QString* error = nullptr);
    void Unregister();
    bool IsRegistered() const;

    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    QString ClassName() const { return className_; }
    QString Id() const { return id_; }

    // Handler of sent and posted messages; runs on the main thread. Unset: result 0. The close
    // request (WM_CLOSE) to an endpoint with a window closes that window and does not come here.
    Handler OnMessage;
    // Runs after the window was brought to the front on request (e.g. to refresh).
    std::function<void()> OnActivate;
    // Answers questions; unset: every question is refused.
    QueryHandler OnQuery;

    // Runs the handler as for a sent message (what a message from this same program does); the
    // close request closes the window as its close button does.
    int64_t Deliver(uint32_t msg, int64_t wParam, int64_t lParam);
    // Runs the question handler (an answer longer than kMaxQueryAnswer counts as a refusal).
    std::optional<QByteArray> Answer(uint32_t what, const QByteArray& argument, const BusPeer& asker);
    // Brings the window to the front (restore: also out of the minimised state).
    void Activate(bool restore);

    // Connections held now (for tests).
    int ConnectionCount() const;
    // Questions waiting for their asker's confirmation now (for tests).
    int PendingQuestionCount() const { return int(questions_.size()); }

private:
    struct Connection {
        QPointer<QLocalSocket> socket;
        qint64 lastActive = 0; // ms of the endpoint's clock
    };

    bool listen(QString* error);
    void closeListener();
    void onAcceptable();
    void accepted(int fd);
    bool dropQuietest();
    void watch();
    void onReadyRead(QLocalSocket* s);
    // A question waiting for its confirmation: its connection, taken from the socket object so
    // that every piece of the confirmation is read with its sender's credentials.
    struct Question;
    // Sends the one-time value and waits (without blocking) for the confirmation; false when
    // the question cannot be taken (the connection is then the caller's to refuse).
    bool askConfirmation(QLocalSocket* s, uint32_t what, const QByteArray& argument);
    void onConfirmReadable(Question* q);
    // Answers (or refuses, with nullopt) and ends the question's connection.
    void endQuestion(Question* q, bool confirmed);
    void dropQuestions();
    bool writeInfo(QString* error);
    QString socketPath() const;

    QPointer<QWidget> window_;
    QString className_;
    QString caption_;
    bool followTitle_ = false;
    QString id_;
    QString dir_;
    bool registered_ = false;
    int listenFd_ = -1;
    quint64 listenIno_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* watch_ = nullptr;
    QElapsedTimer clock_;
    QList<Connection> connections_;
    std::vector<std::unique_ptr<Question>> questions_;
};

// What a start finds: the lock taken (the only copy), held by a running copy, or a bus folder
// that cannot be used (another user's, open to others, a link, not writable).
enum class InstanceLock { Acquired, Running, BusUnusable };

// One running copy per program and user: a lock in the bus folder. A second copy finds the
// running window by class and caption and asks it to come to the front.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Acquired when this is the only copy (the lock is held until destruction); otherwise the
    // reason, naming the folder when it cannot be used.
    InstanceLock TryLock(QString* error = nullptr);
    // For a second copy: brings the running copy's window (class and caption part) to the
    // front, restoring it. False when no such window is registered yet.
    bool ActivateRunning(const QString& className, const QString& captionPart);

private:
    struct Impl;
    Impl* d;
};

} // namespace qv
