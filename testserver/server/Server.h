#pragma once
// qvtestserver's listeners on 127.0.0.1: login, balancer, data, HTTP and the control socket.
// Everything runs on the thread of the event loop that owns the Server, except the screening
// archives' builds (ArchiveBuilder), which work on a market of their own.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "testserver/market/Market.h"
#include "testserver/protocol/DataService.h"
#include "testserver/protocol/Faults.h"
#include "testserver/protocol/LoginService.h"
#include "testserver/server/ArchiveBuilder.h"

class QTcpServer;
class QUrlQuery;
class QTcpSocket;

namespace qv::ts {

struct ServerOptions {
    int loginPort = 9999;
    int balancerPort = 9999; // the same port as the login server shares one listener
    int dataPort = 9200;
    int httpPort = 7000;
    int controlPort = 0;
    QString stateDir;
    QString portsFile;
    QString filesDir;   // named files of mode 87 (default <stateDir>/files)
    QString installDir; // when set: CMLST.DAT and QVSKRDATE.txt of the market are written there at start
    uint64_t seed = 1;
    int stocks = 300;
    QString clock = QStringLiteral("live"); // "live", "session" or "YYYY-MM-DD HH:MM[:SS]"
    bool clockRuns = false;
    int clockRate = 1; // a running clock's seconds per real second
    QStringList faults;
    QString dataAddress = QStringLiteral("127.0.0.1");
    int liveInterval = 40;
    int balancerInterval = 4;
};

// Parses a clock text ("YYYY-MM-DD HH:MM" or with seconds); invalid when it is not one.
QDateTime parseClockText(const QString& text);

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(const ServerOptions& options, QObject* parent = nullptr);
    ~Server() override;

    bool start(QString* error);
    QString readyLine() const;
    // One control command; *quit is set for "quit". A command whose work takes a while (the
    // screening archives) returns no text and hands its answer to `later` once done.
    QString control(const QString& line, bool* quit, std::function<void(const QString&)> later);

    Market& market() { return *market_; }
    quint16 port(const QString& listener) const;

signals:
    void quitRequested();

private:
    struct Listener;
    bool listen(Listener& l, QString* error);
    void onData(QTcpSocket* s);
    void onLogin(QTcpSocket* s, bool login, bool balancer);
    void onHttp(QTcpSocket* s);
    void onControl(QTcpSocket* s);
    struct ControlPeer;
    // Answers the peer's whole lines in order; a line waits while the answer before it is due.
    void controlLines(QTcpSocket* s, const std::shared_ptr<ControlPeer>& peer);
    // frame: the bytes end with a data frame, whose last bytes the rule's tailsplit cuts.
    void send(QTcpSocket* s, QByteArray bytes, const std::optional<Fault>& f, bool closeAfter, bool frame = false);
    void logRequest(const QString& listener, const QByteArray& bytes);
    void trace(const QString& line);
    QByteArray httpAnswer(const QByteArray& request);
    // The news service's answer; *status is the HTTP status (403 for a wrong access token).
    QByteArray newsAnswer(const QUrlQuery& query, int* status);
    QByteArray newsBody(const QString& file);
    // The access token of the news service for the session day: MD5 of the prefix and the day.
    QString newsToken() const;
    void applyRefusals();
    bool setClock(const QString& text, bool runs);

    ServerOptions options_;
    std::unique_ptr<Market> market_;
    std::unique_ptr<DataService> data_;
    std::unique_ptr<ArchiveBuilder> archives_;
    UserTable users_;
    std::unique_ptr<LoginService> login_;
    FaultTable faults_;
    // Answers kept back by a hold rule; each sends its answer when called (false: its client left).
    QList<std::function<bool()>> held_;
    QList<Listener*> listeners_;
    QMap<QString, QList<QByteArray>> log_;
    QFile traceFile_;
    QByteArray token_;
    QByteArray newsPrefix_; // the access token's prefix (<state>/news.prefix, mode 0600)
    int newsRep_ = 1;       // the list header's Rep
    bool newsMax0_ = false; // list answers carry Max 0
};

} // namespace qv::ts
