/*
 * Serves a synthetic market on loopback ports: login and balancer, data, web pages with news, and
 * a token-guarded control line. start() prepares the state folder and opens the listeners; each
 * accepted socket then goes to the handler of its kind, which collects bytes in a buffer of its
 * own, logs the request, takes a matching fault, asks a service for the answer and passes the
 * bytes to send(). There the fault shapes the bytes into timed segments, or holds them until a
 * control command releases them. Control commands change the clock, faults, files and notices that
 * later requests see. Screening archives are built on another thread, so their control answer
 * comes later while the listeners keep serving.
 */
#include "testserver/server/Server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

#include <sys/socket.h>

#include "platform/files/CheckedWriter.h"
#include "platform/text/Sjis.h"
#include "testserver/records/Records.h"
#include "testserver/screening/ScreeningArchives.h"

namespace qv::ts {

namespace {

// The most a handler buffers while waiting for the end of a request. Past it the data listener
// answers "Error!" and closes, the HTTP and control listeners abort the connection, and the login
// listener empties its buffer and stays connected.
constexpr int kMaxRequest = 64 * 1024;
// Ten minutes in milliseconds, counted from the last bytes received: listen() restarts the timer
// on readyRead, so sending to a client does not extend it.
constexpr int kIdleMs = 10 * 60 * 1000;

// The length is given because the bytes are not plain text: four leading bytes, the seven letters
// and the closing byte make 12, which leaves out the literal's terminating zero.
QByteArray garbage() { return QByteArray("\x01\x7f\xfe\x10garbage\x05", 12); }

// What the data listener sends for a fault's answer in place of the reply; nothing for a silent
// server.
std::optional<QByteArray> dataFaultText(Fault::Answer answer)
{
    // An empty optional is different from an empty text: on nullopt onData returns without sending
    // or closing, and the client is left waiting on an open connection. Answer kinds that have no
    // text here, such as those of the login protocol, fall to the garbage bytes.
    switch (answer) {
    case Fault::Answer::Silent:
        return std::nullopt;
    case Fault::Answer::NoData:
        return QByteArray("NoData");
    case Fault::Answer::Error:
        return QByteArray("Error!");
    case Fault::Answer::ErrorNoData:
        return QByteArray("Error!NoData");
    default:
        return garbage();
    }
}

// Writes an answer in segments with a pause between them; lives as a child of its socket. At the
// end the connection is closed (closeAfter), reset, or left as it is.
class SegmentSender : public QObject {
public:
    SegmentSender(QTcpSocket* s, QList<QByteArray> segments, int gapMs, bool closeAfter, Fault::End end)
        : QObject(s), socket_(s), segments_(std::move(segments)), gapMs_(gapMs), close_(closeAfter), end_(end)
    {
    }

    // Each call writes at most one segment and then either schedules itself again or carries out
    // the ending. With three segments and a gap of 50 ms, the writes come at 0, 50 and 100 ms, and
    // the ending follows the last write with no further gap.
    void next()
    {
        // The client may leave during a gap or a delay; the rest of the answer is then dropped.
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            deleteLater();
            return;
        }
        if (index_ < segments_.size()) {
            socket_->write(segments_[index_++]);
            // Flushing hands the segment to the system now. Left in the socket's buffer, it could
            // be joined with the next one and the split would not be seen by the client.
            socket_->flush();
        }
        if (index_ < segments_.size()) {
            QTimer::singleShot(gapMs_, this, [this] { next(); });
            return;
        }
        if (end_ == Fault::End::Reset) {
            // Only once every byte is with the system: a reset drops what it still holds.
            if (socket_->bytesToWrite() > 0) {
                // The repeated call finds index_ at the end of the list, so it writes nothing more
                // and comes straight back to this check.
                QTimer::singleShot(1, this, [this] { next(); });
                return;
            }
            // Lingering switched on with a time of zero makes the close send a reset instead of an
            // orderly end. The option must be set before abort(), which closes the descriptor.
            const struct linger hard {
                1, 0
            };
            ::setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            socket_->abort();
        } else if (end_ == Fault::End::Usual && close_) {
            // Unlike abort(), this lets the bytes still in the socket's buffer go out before the
            // connection closes.
            socket_->disconnectFromHost();
        }
        // Deferred, because this call may be running inside one of the object's own timer
        // callbacks. The socket may live on: a login connection gets a new sender for its next
        // answer.
        deleteLater();
    }

private:
    QTcpSocket* socket_;
    QList<QByteArray> segments_;
    // The next segment to write; equal to the list's size once everything has been handed to the
    // socket.
    int index_ = 0;
    int gapMs_;
    bool close_;
    Fault::End end_;
};

// An HTTP head without its Content-Length line (and its blank line).
QByteArray withoutLength(const QByteArray& head)
{
    // Splitting at the line feed leaves the carriage return on each line, so adding "\n" restores
    // the original ending. The empty piece after the last line feed is skipped, and the comparison
    // is in lower case because header names have no fixed case.
    QByteArray out;
    for (const QByteArray& line : head.split('\n'))
        if (!line.isEmpty() && !line.toLower().startsWith("content-length:"))
            out += line + "\n";
    return out;
}

// An HTTP answer as a fault shapes it: its body in chunks, cut short of what its head announces,
// or announced by no length at all.
QByteArray shapeHttpAnswer(const QByteArray& answer, const Fault& f)
{
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    // An answer without a complete head, or a fault that asks for none of these shapes, passes
    // through unchanged.
    if (headEnd < 0 || (f.cut < 0 && f.chunked == Fault::Chunked::No && !f.noLength))
        return answer;
    // Two bytes past the match keep the line ending of the last header and leave the blank line
    // out, so that headers can still be added or removed. The body starts after all four bytes.
    QByteArray head = answer.left(headEnd + 2);
    QByteArray body = answer.mid(headEnd + 4);
    qsizetype keep = body.size();
    // The cut is counted in one of three ways. For a body of 1000 bytes and a cut of 30, percent
    // keeps 300, "short by" keeps 970 and a plain count keeps 30. The Content-Length already in
    // the head is not adjusted, which is what makes the answer fall short of it.
    if (f.cut >= 0 && f.cutUnit == Fault::CutUnit::Percent)
        keep = body.size() * f.cut / 100;
    else if (f.cut >= 0 && f.cutUnit == Fault::CutUnit::ShortBy)
        keep = std::max<qsizetype>(body.size() - f.cut, 0);
    else if (f.cut >= 0)
        keep = std::min<qsizetype>(f.cut, body.size());
    if (f.chunked == Fault::Chunked::No)
        return (f.noLength ? withoutLength(head) : head) + "\r\n" + body.left(keep);
    // HTTP/1.1 with the length in the chunks instead of the head.
    QByteArray out = withoutLength(head);
    // Chunked transfer belongs to HTTP/1.1, and the answers built by httpAnswer() say 1.0. Both
    // version texts are eight characters long.
    if (out.startsWith("HTTP/1.0"))
        out.replace(0, 8, "HTTP/1.1");
    out += "Transfer-Encoding: chunked\r\n\r\n";
    constexpr qsizetype kChunk = 256;
    for (qsizetype at = 0; at < body.size(); at += kChunk) {
        const QByteArray chunk = body.mid(at, kChunk);
        // A chunk announces its full size even when fewer of its bytes follow. With a body of 600
        // bytes and 300 to keep, the first chunk says 100 (hexadecimal for 256) and is complete;
        // the second also says 100 but carries 44 bytes, and the answer ends there.
        const qsizetype sent = std::clamp<qsizetype>(keep - at, 0, chunk.size());
        if (sent == 0)
            break;
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk.left(sent);
        if (sent < chunk.size())
            return out; // cut inside a chunk
        out += "\r\n";
    }
    // The zero-length chunk marks a complete body, so it is added just when nothing was cut and
    // the fault asks for a whole chunked answer. A cut that falls on a chunk boundary thus ends
    // after a complete chunk without this mark.
    if (keep == body.size() && f.chunked == Fault::Chunked::Whole)
        out += "0\r\n\r\n";
    return out;
}

} // namespace

// Tries the form with seconds first, then the one without. Text that fits neither gives an invalid
// QDateTime, which setClock() turns into a refusal.
QDateTime parseClockText(const QString& text)
{
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        QDateTime t = QDateTime::fromString(text.trimmed(), QString::fromLatin1(f));
        if (t.isValid())
            return t;
    }
    return {};
}

// One listening port and the names it answers to. The record outlives a closed port:
// applyRefusals() closes the server inside it and later opens it again through listen().
struct Server::Listener {
    enum class Kind { Login, Data, Http, Control } kind;
    QStringList names; // listener names it serves ("login", "balancer" share one when ports match)
    // The port from the options; 0 lets the system choose one. The port really in use is kept in
    // the next field, and stays there while the listener is closed.
    int requested = 0;
    quint16 port = 0;
    QTcpServer* server = nullptr;
};

// The market and the archive builder get the same seed and stock count, because the builder draws
// from a market of its own on its own thread and its archives must agree with what the other
// listeners serve. No port is open until start().
Server::Server(const ServerOptions& options, QObject* parent) : QObject(parent), options_(options)
{
    MarketOptions mo;
    mo.seed = options.seed;
    mo.stocks = options.stocks;
    market_ = std::make_unique<Market>(mo);
    data_ = std::make_unique<DataService>(*market_);
    // The file server reads which files are still being made from the state folder.
    archives_ = std::make_unique<ArchiveBuilder>(
        mo,
        options.stateDir.isEmpty() ? QString() : QDir(options.stateDir).filePath(QStringLiteral("files-being-made")));
}

Server::~Server()
{
    // The build under way ends before the listeners whose answers it might still owe.
    archives_.reset();
    // This frees the records alone. The QTcpServer objects inside them are children of this object
    // and go with it afterwards.
    qDeleteAll(listeners_);
}

// Takes "live", "session" or a date and time. The runs flag counts for a given time alone: "live"
// returns before looking at it and "session" sets it. Bad text returns false with the market's
// clock left as it was.
bool Server::setClock(const QString& text, bool runs)
{
    if (text == QLatin1String("live")) {
        market_->clock().setLive();
        return true;
    }
    QDateTime t;
    if (text == QLatin1String("session")) {
        // The latest trading day's opening, so that a demo always shows a moving market.
        Clock live;
        // A clock of its own tells today's date, so the market's clock is not touched before the
        // new time is known to be valid. The loop then steps back a day at a time: asked on a
        // Sunday after a trading Friday, with no trading at the weekend, it ends at that Friday,
        // 9:05.
        live.setLive();
        QDate d = live.now().date();
        while (!Market::isTradingDay(d))
            d = d.addDays(-1);
        t = QDateTime(d, QTime(9, 5));
        runs = true;
    } else {
        t = parseClockText(text);
    }
    if (!t.isValid())
        return false;
    // A running clock starts at the given time and moves at the rate from the options; a fixed one
    // stands still until the next change.
    if (runs)
        market_->clock().setRunning(t, options_.clockRate);
    else
        market_->clock().setFixed(t);
    return true;
}

// Brings the server up in an order that matters: state folder before the files in it, listeners
// before anything that needs a real port number, and the ready line after all else. On failure it
// returns false with a reason and leaves what was already set up in place.
bool Server::start(QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!setClock(options_.clock, options_.clockRuns))
        return fail(QStringLiteral("bad clock: ") + options_.clock);
    QDir dir(options_.stateDir);
    if (!dir.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("cannot create the state folder ") + options_.stateDir);
    // Done before the user file, the token and the log are written, so that they are created in a
    // folder closed to other accounts.
    QFile::setPermissions(options_.stateDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString why;
    if (!users_.loadOrCreate(dir.filePath(QStringLiteral("users.txt")), &why))
        return fail(why);
    // The same seed gives the same number. For a seed that is not negative the result lies between
    // 100001 and 900000, so it has six digits: a seed of 800005 leaves 5 and gives 100006.
    login_ = std::make_unique<LoginService>(users_, 100001 + int(options_.seed % 800000));
    login_->setLiveInterval(options_.liveInterval);
    login_->setBalancerInterval(options_.balancerInterval);
    login_->setDataAddress(options_.dataAddress);
    // One rule that cannot be parsed stops the start, with the rule and the reason in the message,
    // so a mistyped fault does not pass unnoticed as a normal run.
    for (const QString& rule : options_.faults) {
        auto f = parseFault(rule, &why);
        if (!f)
            return fail(QStringLiteral("bad fault \"%1\": %2").arg(rule, why));
        faults_.add(*f);
    }
    traceFile_.setFileName(dir.filePath(QStringLiteral("server.log")));
    // Appending keeps the lines of earlier runs in the same state folder. trace() drops its lines
    // until this file is open.
    if (!traceFile_.open(QIODevice::Append | QIODevice::Text))
        return fail(QStringLiteral("cannot open ") + traceFile_.fileName());
    traceFile_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The control token keeps other local users off the control socket and its request log.
    token_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
             QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    {
        // The token is new at each start, so a control client has to read the file again after a
        // restart. The newline belongs to the file alone: controlLines() trims what it receives
        // and compares it with token_ itself.
        if (const WriteResult w = writeFileChecked(dir.filePath(QStringLiteral("control.token")), token_ + "\n",
                                                   WriteOptions{.mode = 0600});
            !w)
            return fail(w.message);
    }

    // The news service's access-token prefix: 11 characters, kept in the state folder for the
    // programs' deployment file; generated once.
    {
        QFile pf(dir.filePath(QStringLiteral("news.prefix")));
        if (pf.open(QIODevice::ReadOnly))
            newsPrefix_ = pf.readAll().trimmed().left(11);
        // A kept prefix is used again so that access tokens worked out from it stay good across
        // restarts. An absent or too short one is replaced; a longer one was cut to its first 11
        // characters above.
        if (newsPrefix_.size() != 11) {
            // I, O, l, 0 and 1 are left out, as they are easily confused when read. The size of
            // the array counts its terminating zero, so one is taken off, and bounded() excludes
            // its upper limit: the last character that can be drawn is the 9.
            static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
            newsPrefix_.clear();
            for (int i = 0; i < 11; ++i)
                newsPrefix_ += alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)];
            if (const WriteResult w = writeFileChecked(dir.filePath(QStringLiteral("news.prefix")), newsPrefix_ + "\n",
                                                       WriteOptions{.mode = 0600});
                !w)
                return fail(w.message);
        }
    }

    auto add = [this](Listener::Kind k, QStringList names, int port) {
        auto* l = new Listener{k, names, port, 0, nullptr};
        listeners_.push_back(l);
    };
    // Equal port numbers mean one listener that answers both protocols. Two zeros are not a shared
    // port: each asks the system for a free one, so two listeners are made.
    if (options_.loginPort == options_.balancerPort && options_.loginPort != 0)
        add(Listener::Kind::Login, {QStringLiteral("login"), QStringLiteral("balancer")}, options_.loginPort);
    else {
        add(Listener::Kind::Login, {QStringLiteral("login")}, options_.loginPort);
        add(Listener::Kind::Login, {QStringLiteral("balancer")}, options_.balancerPort);
    }
    add(Listener::Kind::Data, {QStringLiteral("data")}, options_.dataPort);
    add(Listener::Kind::Http, {QStringLiteral("http")}, options_.httpPort);
    add(Listener::Kind::Control, {QStringLiteral("control")}, options_.controlPort);
    // All ports are opened here, before the data service is told the HTTP port, since a port
    // requested as 0 gets its number just by listening.
    for (Listener* l : listeners_)
        if (!listen(*l, &why))
            return fail(why);
    data_->setHttpPort(port(QStringLiteral("http")));
    data_->setFilesDir(options_.filesDir.isEmpty() ? dir.filePath(QStringLiteral("files")) : options_.filesDir);
    // These files are drawn from the server's own market on this thread, so start() does not
    // return before they are written. Later archives come from the builder's thread instead.
    if (!options_.installDir.isEmpty()) {
        // The screening program's installation files of this market.
        ScreeningArchives archives(*market_);
        QDir().mkpath(options_.installDir);
        for (const auto& [name, bytes] : {std::pair{QStringLiteral("CMLST.DAT"), archives.cmlst()},
                                          std::pair{QStringLiteral("QVSKRDATE.txt"), archives.krDates()}}) {
            if (const WriteResult w = writeFileChecked(QDir(options_.installDir).filePath(name), bytes); !w)
                return fail(w.message);
        }
    }
    // Refusing listeners are closed after all have been opened once. Each thus has a real port
    // number, which the ready line reports and the listener takes again when the refusal is
    // lifted.
    applyRefusals();

    const QString line = readyLine();
    if (!options_.portsFile.isEmpty()) {
        // Written after the listeners and the installation files are in place, so a program that
        // waits for this file can connect as soon as it appears, except where a fault refuses.
        if (const WriteResult w = writeFileChecked(options_.portsFile, line.toLatin1() + "\n"); !w)
            return fail(w.message);
    }
    trace(QStringLiteral("start ") + line);
    return true;
}

// Opens a listener for the first time or again after a refusal. The QTcpServer and its connection
// handler are made once and kept; connecting the handler again on a reopening would run it more
// than once per signal.
bool Server::listen(Listener& l, QString* error)
{
    if (!l.server) {
        l.server = new QTcpServer(this);
        Listener* lp = &l;
        connect(l.server, &QTcpServer::newConnection, this, [this, lp] {
            // One newConnection signal may stand for several waiting clients, so the queue is
            // emptied each time.
            while (QTcpSocket* s = lp->server->nextPendingConnection()) {
                // Deleting the socket also ends what hangs on it: its idle timer, a SegmentSender
                // still at work and the buffers its handlers share.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                // A connection idle for long is closed, so forgotten clients do not pile up.
                auto* idle = new QTimer(s);
                idle->setSingleShot(true);
                connect(idle, &QTimer::timeout, s, &QTcpSocket::abort);
                // The form of start() without an argument keeps the interval set by the first
                // start, so each arrival of bytes begins a new full idle period.
                connect(s, &QTcpSocket::readyRead, idle, qOverload<>(&QTimer::start));
                idle->start(kIdleMs);
                switch (lp->kind) {
                case Listener::Kind::Login: {
                    // On separate ports each listener speaks only its own messages.
                    onLogin(s, lp->names.contains(QStringLiteral("login")),
                            lp->names.contains(QStringLiteral("balancer")));
                    break;
                }
                case Listener::Kind::Data:
                    onData(s);
                    break;
                case Listener::Kind::Http:
                    onHttp(s);
                    break;
                case Listener::Kind::Control:
                    onControl(s);
                    break;
                }
            }
        });
    }
    // A port once given is asked for again. With a requested port of 0, asking for 0 a second time
    // could yield another number, and clients holding the one from the ready line would no longer
    // find the listener.
    quint16 want = l.port ? l.port : quint16(l.requested);
    if (!l.server->listen(QHostAddress::LocalHost, want)) {
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1 (%2): %3")
                         .arg(want)
                         .arg(l.names.join(QLatin1Char('/')), l.server->errorString());
        return false;
    }
    l.port = l.server->serverPort();
    return true;
}

// When login and balancer share a listener both names give the same port. An unknown name gives 0,
// as does a listener that has not been opened yet.
quint16 Server::port(const QString& listener) const
{
    for (const Listener* l : listeners_)
        if (l->names.contains(listener))
            return l->port;
    return 0;
}

QString Server::readyLine() const
{
    return QStringLiteral("READY login=%1 balancer=%2 data=%3 http=%4 control=%5")
        .arg(port(QStringLiteral("login")))
        .arg(port(QStringLiteral("balancer")))
        .arg(port(QStringLiteral("data")))
        .arg(port(QStringLiteral("http")))
        .arg(port(QStringLiteral("control")));
}

// Brings each listener in line with the current faults and does nothing where they already agree,
// so it can be called after any change of faults. Closing stops new connections alone; those
// already accepted carry on.
void Server::applyRefusals()
{
    for (Listener* l : listeners_) {
        // The control listener stays open whatever the faults say, because it is the way to clear
        // them again.
        if (l->kind == Listener::Kind::Control)
            continue;
        // A listener shared by two names is closed if either of them is refused.
        bool refuse =
            std::any_of(l->names.begin(), l->names.end(), [this](const QString& n) { return faults_.refuses(n); });
        if (refuse && l->server->isListening())
            l->server->close();
        else if (!refuse && !l->server->isListening()) {
            QString why;
            // A failure to reopen is logged without stopping the server. The listener is still
            // seen as closed, so the next change of faults tries again.
            if (!listen(*l, &why))
                trace(why);
        }
    }
}

void Server::trace(const QString& line)
{
    if (!traceFile_.isOpen())
        return;
    traceFile_.write(QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' + line.toUtf8() + '\n');
    // Each line reaches the file at once, so it can be read while the server runs.
    traceFile_.flush();
}

void Server::logRequest(const QString& listener, const QByteArray& bytes)
{
    // A demo left running for days keeps only the latest requests.
    auto& entries = log_[listener];
    // Dropping half at a time keeps the costly shift of the list rare: after the 20000th entry the
    // next one removes the oldest 10000, and 10001 remain.
    if (entries.size() >= 20000)
        entries.remove(0, 10000);
    entries.push_back(bytes);
}

// Turns an answer and its fault into segments, then starts them at once, after a delay, or on
// release. Without a fault the bytes go out as one segment. It returns without waiting for the
// writes. The steps apply in order: shorten, set the tail apart, split the rest.
void Server::send(QTcpSocket* s, QByteArray bytes, const std::optional<Fault>& f, bool closeAfter, bool frame)
{
    bool drop = false;
    // A limit at or beyond the answer's length changes nothing. A shorter one also closes the
    // connection after the last segment, even where the caller wanted it kept open.
    if (f && f->dropAfter >= 0 && f->dropAfter < bytes.size()) {
        bytes.truncate(f->dropAfter);
        drop = true;
    }
    if (frame && f && f->cutEnd > 0) {
        bytes.chop(std::min<qsizetype>(f->cutEnd, bytes.size()));
        drop = true;
    }
    // A frame's last bytes go in segments of their own; split= cuts what comes before them.
    QList<QByteArray> tail;
    if (frame && f) {
        qsizetype end = bytes.size();
        // The lengths are taken from the back so that the last one ends at the frame's last byte.
        // With 100 bytes and lengths 4 and 6, the 6 takes bytes 94 to 99, the 4 takes 90 to 93,
        // and the 90 bytes in front are left for the split below.
        for (auto it = f->tailSplit.crbegin(); it != f->tailSplit.crend() && end > 0; ++it) {
            const qsizetype len = std::min<qsizetype>(*it, end);
            end -= len;
            tail.prepend(bytes.mid(end, len));
        }
        bytes.truncate(end);
    }
    QList<QByteArray> segments;
    if (f && !f->split.isEmpty()) {
        int pos = 0;
        // A negative length takes all that remains, and bytes beyond the listed lengths form a
        // last segment: 90 bytes split by 10 and 20 go as 10, 20 and 60. Lengths past the end of
        // the answer are ignored.
        for (int n : f->split) {
            if (pos >= bytes.size())
                break;
            int len = n < 0 ? int(bytes.size()) - pos : std::min<int>(n, int(bytes.size()) - pos);
            segments << bytes.mid(pos, len);
            pos += len;
        }
        if (pos < bytes.size())
            segments << bytes.mid(pos);
    } else if (!bytes.isEmpty() || tail.isEmpty()) {
        // Left out when the tail took every byte, so that no empty segment goes before it.
        segments << bytes;
    }
    segments += tail;
    auto* sender = new SegmentSender(s, segments, f ? f->gapMs : 0, closeAfter || drop, f ? f->end : Fault::End::Usual);
    const int delay = f ? f->delayMs : 0;
    auto start = [sender, delay] {
        // The sender is the timer's context: if the client leaves and the sender goes with its
        // socket, the pending call is dropped.
        if (delay > 0)
            QTimer::singleShot(delay, sender, [sender] { sender->next(); });
        else
            sender->next();
    };
    if (f && f->hold) {
        // The entry runs at the "release" command and reports whether the client was still there.
        // The guarded pointer is needed because the socket, and the sender with it, may be gone by
        // then. A delay set in the same fault begins at the release.
        held_ << [p = QPointer<SegmentSender>(sender), start] {
            if (!p)
                return false;
            start();
            return true;
        };
        return;
    }
    start();
}

// ---- data server ----

void Server::onData(QTcpSocket* s)
{
    // These values are shared with the read handler and live as long as its connection to this
    // socket. They carry the exchange through its stages, since the handshake and the request may
    // each arrive in pieces or together in one segment.
    auto buf = std::make_shared<QByteArray>();
    auto handshaken = std::make_shared<bool>(false);
    auto answered = std::make_shared<bool>(false);
    auto late = std::make_shared<QByteArray>(); // the blanks of "Ready!" that go before the answer
    connect(s, &QTcpSocket::readyRead, this, [this, s, buf, handshaken, answered, late] {
        buf->append(s->readAll());
        // One connection serves one request; what arrives after the answer has been decided is not
        // acted on.
        if (*answered)
            return;
        if (!*handshaken) {
            // "Ready?" is six bytes long; until they are all here the handshake cannot be judged.
            if (buf->size() < 6)
                return;
            if (!buf->startsWith("Ready?")) {
                logRequest(QStringLiteral("data"), *buf);
                trace(QStringLiteral("data bad handshake"));
                *answered = true;
                send(s, "Error!", std::nullopt, true);
                return;
            }
            // The request may follow the handshake in the same segment, so the handshake alone is
            // removed and the code goes on to look for the request in the same call.
            buf->remove(0, 6);
            *handshaken = true;
            // The server mode is given as -1 because no request has been read yet.
            auto fault = faults_.take(QStringLiteral("data"), -1, QString(), "Ready?", true);
            QByteArray out = "Ready!";
            // What a server may send within the protocol: blanks after the word, or more bytes in
            // the same segment, all of which the client drops with it. The blanks may also come
            // only at the front of the next segment, as TCP keeps no bounds.
            const QByteArray padding(5, ' ');
            if (fault && fault->ready == Fault::Ready::Padded)
                out += padding;
            else if (fault && fault->ready == Fault::Ready::Joined)
                out += "ANS" + QByteArray(7, ' ');
            else if (fault && fault->ready == Fault::Ready::Late)
                *late = padding;
            if (fault && fault->answer != Fault::Answer::Normal) {
                *answered = true;
                trace(QStringLiteral("data handshake [fault]"));
                const std::optional<QByteArray> text = dataFaultText(fault->answer);
                // A silent server sends nothing and leaves the connection open, until the client
                // leaves or the idle timer ends it. The request that may follow is ignored, as the
                // exchange is already marked as answered.
                if (!text)
                    return;
                send(s, *text, fault, true);
                return;
            }
            // The connection stays open here because the answer to the request still has to go
            // over it.
            send(s, out, fault, false);
        }
        int end = buf->indexOf("-END-");
        if (end < 0) {
            if (buf->size() > kMaxRequest) {
                logRequest(QStringLiteral("data"), *buf);
                *answered = true;
                send(s, *late + "Error!", std::nullopt, true);
            }
            return;
        }
        // Five is the length of "-END-", which belongs to the request that is logged and parsed.
        QByteArray request = buf->left(end + 5);
        buf->remove(0, end + 5);
        *answered = true;
        logRequest(QStringLiteral("data"), request);
        auto parsed = parseDataRequest(request);
        // A request that cannot be parsed has mode -1, and a fault is still looked for, so even
        // the reply to a malformed request can be changed by one.
        int mode = parsed ? parsed->serverMode : -1;
        auto fault = faults_.take(QStringLiteral("data"), mode, QString(), request);
        trace(QStringLiteral("data ") + QString::fromLatin1(request.left(200)) +
              (fault ? QStringLiteral(" [fault]") : QString()));
        QByteArray out;
        bool isFrame = false;
        if (fault && fault->answer == Fault::Answer::NoEnd) {
            // "ANS" and the payload, a tail without "END", and the connection held open.
            out = parsed ? data_->answer(*parsed).bytes : QByteArray("ANS       ");
            // A frame is ten bytes of head, the payload and ten bytes of tail, so 20 is the
            // shortest. The tail is overwritten with blanks, which keeps the length but takes away
            // the end mark the client waits for.
            if (out.startsWith("ANS") && out.size() >= 20)
                out = out.left(out.size() - 10) + QByteArray(10, ' ');
            send(s, *late + out, fault, false);
            return;
        }
        if (fault && fault->answer != Fault::Answer::Normal) {
            const std::optional<QByteArray> text = dataFaultText(fault->answer);
            if (!text)
                return;
            out = *text;
        } else if (!parsed) {
            out = "Error!";
        } else {
            DataAnswer a = data_->answer(*parsed);
            out = a.bytes;
            if (fault && fault->oversize >= 0 && a.kind == DataAnswer::Kind::Frame) {
                // A size of 0 in the fault means the buffer the client is expected to use for this
                // request. The payload is cut or filled with zero bytes so that the whole frame is
                // one byte larger: for a buffer of 1000 it becomes 981 bytes, and head and tail
                // bring the frame to 1001.
                int buffer = fault->oversize > 0 ? fault->oversize : clientBufferSize(*parsed);
                QByteArray payload = out.mid(10, out.size() - 20);
                payload = payload.left(buffer + 1 - 20).leftJustified(buffer + 1 - 20, '\0');
                std::optional<int32_t> count;
                if (mode == 71 || mode == 72)
                    count = a.records;
                out = frame(payload, count, out.right(10));
            }
            if (fault && fault->truncate >= 0 && a.kind == DataAnswer::Kind::Frame && out.size() >= 20) {
                // Head and tail stay as they are and the payload alone is shortened: a frame of
                // 100 bytes with a limit of 30 goes out as 10 + 30 + 10 = 50 bytes.
                out = out.left(10) + out.mid(10, out.size() - 20).left(fault->truncate) + out.right(10);
            }
            // Tells send() that the cut and the separate segments at a frame's end may apply;
            // texts such as "Error!" are not frames and are left out of them.
            isFrame = a.kind == DataAnswer::Kind::Frame;
        }
        send(s, *late + out, fault, true, isFrame);
    });
}

// ---- login server and balancer ----

void Server::onLogin(QTcpSocket* s, bool login, bool balancer)
{
    // A login connection can carry many messages, so unlike the data listener no answer here asks
    // for the connection to be closed; a fault may still do so.
    auto buf = std::make_shared<QByteArray>();
    auto quiet = new QTimer(s);
    quiet->setSingleShot(true);
    // Bytes left in the buffer after a read are offered to takeLoginMessage() once more when 30 ms
    // pass with nothing new. Each further read that leaves bytes starts the wait again.
    quiet->setInterval(30);
    auto process = [this, s, buf, login, balancer](bool isQuiet) {
        // One read may bring several messages. Each pass takes one from the buffer, and the loop
        // ends when no further message can be taken.
        for (;;) {
            QByteArray raw;
            auto m = takeLoginMessage(*buf, isQuiet, &raw);
            if (!m)
                return;
            bool b4 = m->kind == QLatin1String("B4");
            // A message meant for the other listener is treated as malformed by clearing its kind.
            // The reply then has to be in this listener's own form, so b4 is set from the listener
            // and not from the message; on a shared port malformed messages count as login ones.
            if ((b4 && !balancer) || (!b4 && !m->kind.isEmpty() && !login)) {
                m->kind.clear(); // not this listener's message
                b4 = !login;
            } else if (m->kind.isEmpty()) {
                b4 = !login;
            }
            const QString listener = b4 ? QStringLiteral("balancer") : QStringLiteral("login");
            logRequest(listener, raw);
            if (m->kind.isEmpty()) {
                trace(listener + QStringLiteral(" malformed message of %1 bytes").arg(raw.size()));
                send(s, b4 ? QByteArray("S1E") : QByteArray("\x02NG\x03"), std::nullopt, false);
                continue;
            }
            auto fault = faults_.take(listener, -1, m->kind, raw);
            // Runs before answer() is asked about the same message.
            if (b4)
                login_->resolveB4(*m);
            // The real answer is made even when a fault replaces or suppresses it, so the login
            // service handles the message as usual and the log line shows what it said before the
            // fault.
            QByteArray out = login_->answer(*m);
            const User* u = users_.match(m->loginText);
            // The login text carries the password: only the user id reaches the log.
            trace(QStringLiteral("%1 %2 user=%3 recept=%4 -> %5%6")
                      .arg(listener, m->kind, u ? u->id : QStringLiteral("(unknown)"), m->receptNo.left(6),
                           QString::fromLatin1(out.mid(b4 ? 0 : 1, 2)),
                           fault ? QStringLiteral(" [fault]") : QString()));
            if (fault) {
                switch (fault->answer) {
                case Fault::Answer::Normal:
                    break;
                case Fault::Answer::Silent:
                    // This continues the message loop, not the switch: nothing is sent for this
                    // message and the next one in the buffer is handled.
                    continue;
                case Fault::Answer::NG:
                    out = b4 ? QByteArray("NG") : QByteArray("\x02NG\x03");
                    break;
                case Fault::Answer::MT:
                    out = b4 ? QByteArray("MT") : QByteArray("\x02MT\x03");
                    break;
                case Fault::Answer::S0E:
                    out = "S0E";
                    break;
                case Fault::Answer::S1E:
                    out = "S1E";
                    break;
                case Fault::Answer::Garbage:
                    out = b4 ? garbage() : ('\x02' + garbage() + '\x03');
                    break;
                case Fault::Answer::NoEtx:
                    // The byte is removed where the answer really ends with it, so balancer
                    // answers without one keep their last character.
                    if (out.endsWith('\x03'))
                        out.chop(1);
                    break;
                default:
                    out = garbage();
                    break;
                }
            }
            if (!out.isEmpty())
                send(s, out, fault, false);
        }
    };
    connect(s, &QTcpSocket::readyRead, this, [s, buf, quiet, process] {
        buf->append(s->readAll());
        // The connection survives an overlong message: the bytes collected so far are dropped and
        // reading starts afresh.
        if (buf->size() > kMaxRequest)
            buf->clear();
        process(false);
        if (!buf->isEmpty())
            quiet->start();
    });
    connect(quiet, &QTimer::timeout, this, [process] { process(true); });
}

// ---- HTTP ----

void Server::onHttp(QTcpSocket* s)
{
    // A request is complete at the blank line after its head. The connection serves one request:
    // the buffer is then emptied, which drops whatever followed the head, and the answer closes
    // the connection.
    auto buf = std::make_shared<QByteArray>();
    connect(s, &QTcpSocket::readyRead, this, [this, s, buf] {
        buf->append(s->readAll());
        int end = buf->indexOf("\r\n\r\n");
        if (end < 0) {
            if (buf->size() > kMaxRequest)
                s->abort();
            return;
        }
        QByteArray request = buf->left(end + 4);
        buf->clear();
        logRequest(QStringLiteral("http"), request);
        trace(QStringLiteral("http ") + QString::fromLatin1(request.left(request.indexOf('\r'))));
        auto fault = faults_.take(QStringLiteral("http"), -1, QString(), request);
        if (fault && fault->answer == Fault::Answer::Silent)
            return;
        if (fault && fault->answer == Fault::Answer::Http500) {
            // This answer has its fixed length of 13 bytes and skips the reshaping of the body,
            // but the fault's delay, split and ending still apply in send().
            send(s,
                 "HTTP/1.0 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: 13\r\n"
                 "Connection: close\r\n\r\nserver error\n",
                 fault, true);
            return;
        }
        // The page is made first and reshaped as a whole afterwards, so httpAnswer() needs to know
        // nothing of faults.
        send(s, fault ? shapeHttpAnswer(httpAnswer(request), *fault) : httpAnswer(request), fault, true);
    });
}

// Finds the page for the first line of the request and returns the complete answer, head and body.
// The paths are tried from top to bottom and the first that fits answers; one that fits none gets
// a 404.
QByteArray Server::httpAnswer(const QByteArray& request)
{
    QList<QByteArray> first = request.left(request.indexOf('\r')).split(' ');
    auto reply = [](int code, const QByteArray& type, const QByteArray& body) {
        // Any code other than 200, 403 and 404 is reported as 405, so a new status needs a branch
        // of its own here.
        QByteArray status = code == 200   ? "200 OK"
                            : code == 403 ? "403 Forbidden"
                            : code == 404 ? "404 Not Found"
                                          : "405 Method Not Allowed";
        return "HTTP/1.0 " + status + "\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    if (first.size() < 2 || (first[0] != "GET" && first[0] != "HEAD"))
        return reply(405, "text/plain", "method not allowed\n");
    QUrl url(QString::fromLatin1(first[1]));
    const QString path = url.path();
    auto esc = [](const QString& t) { return t.toHtmlEscaped().toUtf8(); };
    // Tested before the plain start page, because both have the path "/" and differ in the query
    // alone.
    if (path == QLatin1String("/") && url.query() == QLatin1String("replist")) {
        // The code replacement list: alphabetic codes and the numbers standing for them.
        QByteArray body;
        // A code 130A with the number 5 gives the line "1,130A,5,,". A market with no such codes
        // answers with a sentence in place of an empty body.
        for (const Instrument* i : market_->alphaCodes())
            body += "1," + i->code.toLatin1() + "," + QByteArray::number(i->number) + ",,\r\n";
        return reply(200, "text/plain", body.isEmpty() ? QByteArray("not replace code\r\n") : body);
    }
    if (path == QLatin1String("/")) {
        QByteArray body =
            "<html><head><meta charset=\"utf-8\"><title>qvtestserver</title></head><body>"
            "<h1>qvtestserver</h1><p>Local market: " +
            QByteArray::number(int(market_->instruments().size())) + " instruments, session " +
            market_->sessionDate().toString(Qt::ISODate).toLatin1() + ".</p><ul>";
        for (const auto& i : market_->instruments())
            if (i.isStock())
                body += "<li><a href=\"/company/" + i.code.toLatin1() + "\">" + i.code.toLatin1() + " " + esc(i.name) +
                        "</a></li>";
        body += "</ul></body></html>\n";
        return reply(200, "text/html; charset=utf-8", body);
    }
    // The service's own pages under /quorvel/: the notices the information view shows, the help
    // pages, the login help and the adviser's "厳選銘柄" page.
    auto page = [&](const QString& title, const QString& body) {
        // The title is escaped here, but the body goes in as markup, so a caller that puts names
        // from the market into it has to escape them first, as the page of selected stocks does.
        return reply(200, "text/html; charset=utf-8",
                     "<html><head><meta charset=\"utf-8\"><title>" + esc(title) + "</title></head><body><h1>" +
                         esc(title) + "</h1>" + body.toUtf8() + "</body></html>\n");
    };
    if (path == QLatin1String("/quorvel/") || path == QLatin1String("/quorvel/index.html")) {
        const QString date = market_->sessionDate().toString(QStringLiteral("yyyy/MM/dd"));
        return page(QStringLiteral("お知らせ"),
                    QStringLiteral("<p>%1 ローカルのテストサーバーが合成市場を配信しています (%2 銘柄)。</p>"
                                   "<p><a href=\"qvhelp/help.html\">ヘルプ</a></p>")
                        .arg(date, QString::number(market_->instruments().size())));
    }
    // The result viewer's condition-list page with its "page:" links.
    if (path == QLatin1String("/quorvel/xkviewer/") || path == QLatin1String("/quorvel/xkviewer/index.html"))
        return reply(200, "text/html; charset=utf-8", data_->viewerFiles().listPage());
    if (path == QLatin1String("/quorvel/qvhelp/help.html"))
        return page(
            QStringLiteral("Quorvel ヘルプ"),
            QStringLiteral(
                "<p>このページはローカルのテストサーバーのヘルプです。</p><p><a href=\"../\">お知らせへ戻る</a></p>"));
    if (path == QLatin1String("/quorvel/advhelp/") || path == QLatin1String("/quorvel/advhelp/index.html"))
        return page(QStringLiteral("アドバイザー ヘルプ"),
                    QStringLiteral("<p>このページはローカルのテストサーバーのアドバイザーのヘルプです。</p>"));
    if (path == QLatin1String("/quorvel/advpick/") || path == QLatin1String("/quorvel/advpick/index.html")) {
        QString list;
        int n = 0;
        // The counter moves for stocks alone, because the second condition is not evaluated for
        // other instruments: the list holds the first five stocks, or fewer if the market has
        // fewer.
        for (const auto& i : market_->instruments())
            if (i.isStock() && n++ < 5)
                list += QStringLiteral("<li>") + i.code + u' ' + i.name.toHtmlEscaped() + QStringLiteral("</li>");
        return page(QStringLiteral("厳選銘柄"),
                    QStringLiteral("<p>テストサーバーの厳選銘柄です。</p><ul>") + list + QStringLiteral("</ul>"));
    }
    // QVSmlton's technical-explanation page with the anchors its links open.
    if (path == QLatin1String("/quorvel/qvpara/technical.html")) {
        QString sections;
        for (const char* a : {"rulelist", "20", "21", "22", "23", "24", "25", "rule", "26", "27"})
            sections += QStringLiteral("<h2 id=\"%1\">%1</h2><p>テストサーバーの解説です。</p>").arg(QLatin1String(a));
        return page(QStringLiteral("テクニカル指標の解説"), sections);
    }
    // The screening program's help and its condition help, one page per indicator and criterion.
    if (path == QLatin1String("/quorvel/screening/qvshelp/") ||
        path == QLatin1String("/quorvel/screening/qvshelp/index.html"))
        return page(QStringLiteral("スクリーニング ヘルプ"),
                    QStringLiteral("<p>スクリーニングのヘルプ (ローカルのテストサーバー)。</p>"));
    if (path.startsWith(QLatin1String("/quorvel/screening/jknhelp/QVHELP")) && path.endsWith(QLatin1String(".HTML"))) {
        // The part before the numbers is 33 characters long and ".HTML" takes 5, so
        // QVHELP12_7.HTML leaves "12_7": indicator 12 with criterion 7.
        const QString ids = path.mid(33, path.size() - 33 - 5);
        const QStringList parts = ids.split(u'_');
        bool okI = false, okC = false;
        const int i = parts.size() == 2 ? parts[0].toInt(&okI) : 0;
        const int c = parts.size() == 2 ? parts[1].toInt(&okC) : 0;
        // Both numbers must come from the same group. 12 with 7 and 205 with 210 have pages; 12
        // with 205 fits neither range and ends at the 404 below.
        const bool technical = i >= 1 && i <= 47 && c >= 1 && c <= 43;
        const bool financial = i >= 201 && i <= 239 && c >= 201 && c <= 224;
        if (okI && okC && (technical || financial))
            return page(QStringLiteral("指標 %1 判断基準 %2 の解説").arg(i).arg(c),
                        QStringLiteral("<p>指標 %1 と判断基準 %2 の組み合わせの解説です。</p>").arg(i).arg(c));
    }
    if (path == QLatin1String("/quorvel/support/login.html"))
        return page(QStringLiteral("認証に失敗する場合"),
                    QStringLiteral("<p>テストサーバーの利用者は state フォルダの users.txt にあります。</p>"));
    if (path.startsWith(QLatin1String("/company/"))) {
        // "/company/" is nine characters long; the four that follow are taken as the code and
        // anything after them is ignored.
        const Instrument* inst = market_->find(path.mid(9, 4));
        if (!inst)
            return reply(404, "text/plain", "no such company\n");
        Quote q = market_->quote(*inst);
        QByteArray body = "<html><head><meta charset=\"utf-8\"><title>" + esc(inst->name) +
                          "</title></head><body><h1>" + inst->code.toLatin1() + " " + esc(inst->name) + "</h1><p>" +
                          esc(QStringLiteral("現在値 %1 (前日終値 %2)").arg(q.last).arg(q.prevClose)) +
                          "</p></body></html>\n";
        return reply(200, "text/html; charset=utf-8", body);
    }
    if (path == QLatin1String("/newsget/") || path == QLatin1String("/newsget")) {
        int status = 200;
        // newsAnswer() changes the status when it refuses the access token and leaves the 200
        // otherwise.
        QByteArray body = newsAnswer(QUrlQuery(url), &status);
        return reply(status, "text/plain; charset=utf-8", body);
    }
    if (path.startsWith(QLatin1String("/pdf/"))) {
        // The documents under the conf answer's pdf_url: /pdf/<yyyymmdd>/<digits>.pdf.
        static const QRegularExpression name(QStringLiteral("^/pdf/(\\d{8})/(\\d{1,18})\\.pdf$"));
        // Any name of this form gets a small document made on the spot that carries the number; it
        // is not checked whether a news item has such a document.
        const auto m = name.match(path);
        if (!m.hasMatch())
            return reply(404, "text/plain", "not found\n");
        const QByteArray text = "qvtestserver document " + m.captured(2).toLatin1();
        return reply(
            200, "application/pdf",
            "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Count 0/Kids[]>>endobj\n% " +
                text + "\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    }
    return reply(404, "text/plain", "not found\n");
}

namespace {

// The service's file name of an item: "k" + date + number, what the reader makes of the news
// block's item number (kind 1, date, number) given on its command line.
QString newsFileName(const NewsItem& n) { return QStringLiteral("k") + n.date + n.number; }

// What the news service says of an item beyond the data server's news block, from its serial:
// the class letter, the raw category (every one the reader maps), the client number (most
// items none; a few of a client the conf answer does not list), the PDF name, importance and
// the results figure.
struct NewsLine {
    QString clas;
    int raw = 0;
    QString client;
    QString pdf;
    QString import;
    QString point;
};

// Everything follows from the item's serial and its disclosure flag, so the list and the body of
// an item agree without anything being stored. Serial 16 of an ordinary item gives class "n",
// category 3, a PDF, the results figure 16 % 7 - 3 = -1, client 3 and importance 1.
NewsLine newsLine(const NewsItem& n)
{
    static const int discRaw[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 17, 18, 19, 20, 21, 22};
    NewsLine l;
    const int s = n.serial;
    if (n.disclosure) {
        l.clas = QStringLiteral("d");
        l.raw = discRaw[s % int(std::size(discRaw))];
        l.pdf = n.date + n.number;
    } else {
        l.clas = s % 2 ? QStringLiteral("k") : QStringLiteral("n");
        l.raw = s % 13; // 0 and 11, 12 are "other"
        if (l.raw == 3) {
            l.pdf = n.date + n.number;
            // The figure runs from -3 to 3, so falls and an unchanged result occur as well as
            // rises.
            l.point = QString::number(s % 7 - 3);
        }
    }
    // The first test wins where both apply: serial 214 leaves 5 for 11 and 7 for 23, and gets
    // client 3.
    if (s % 11 == 5)
        l.client = QStringLiteral("3");
    else if (s % 23 == 7)
        l.client = QStringLiteral("99");
    l.import = QString::number(s % 5);
    return l;
}

} // namespace

// The token is the MD5 digest, in hexadecimal, of the prefix followed by the session date. A
// program that knows the prefix can work it out itself, and moving the clock to another session
// day makes earlier tokens invalid.
QString Server::newsToken() const
{
    const QByteArray text = newsPrefix_ + market_->sessionDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

// Builds the text of one item from its file name. The eight characters after the leading letter
// are the date, which tells the day to search; a name that matches no item of that day gives an
// empty body.
QByteArray Server::newsBody(const QString& file)
{
    // Points into the list of the day below, so that list has to stay alive until the text is
    // finished.
    const NewsItem* found = nullptr;
    std::vector<NewsItem> day = data_->news(QDate::fromString(file.mid(1, 8), QStringLiteral("yyyyMMdd")));
    for (const NewsItem& n : day)
        if (newsFileName(n) == file)
            found = &n;
    if (!found)
        return {};
    const NewsItem& n = *found;
    const NewsLine l = newsLine(n);
    // A flash item's body is one line break; every third disclosure has none (its PDF stands alone).
    if (!n.disclosure && l.raw == 7)
        return "\r\n";
    if (n.disclosure && n.serial % 3 == 0)
        return "\r\n";
    // Uses the port really listened on, so the links work when the system chose it.
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(port(QStringLiteral("http")));
    QString body = n.text + QStringLiteral("\r\n");
    body += QStringLiteral("%1 %2:%3 配信。 <%4> の株価は前日比 +12.5 円の 1,234 円、出来高は -3.2％ 減少。\r\n")
                .arg(n.date, n.time.left(2), n.time.mid(2, 2), n.code);
    body += QStringLiteral("寄り付きは 買い気配 、引けにかけて 売り気配 となった。比率は +1.5％ 、差引 -20 株。\r\n");
    // The two page names in this sentence come back in the link line at the end, which gives each
    // its address. They have to be spelled alike in both places.
    body += QStringLiteral("詳しくは 関連ページ と 銘柄ページ をご覧ください。\r\n");
    if (n.disclosure)
        body += QStringLiteral("<a href=\"%1.pdf\" target=\"pdf\">開示資料</a>\r\n").arg(l.pdf);
    body += QStringLiteral("<-DEZConversion->\r\n");
    body += QStringLiteral("<-DEZStyle->%1\t%2\r\n").arg(n.serial % 2).arg(n.serial % 5);
    body += QStringLiteral("<-DEZLink->関連ページ<%1/quorvel/>\t銘柄ページ</company/%2>\r\n").arg(site, n.code);
    return body.toUtf8();
}

// Answers the news reader's requests by their mode. "conf" is served to anyone who asks; the other
// modes need the token. The status is written on a refusal alone, so the caller has to set it to
// 200 beforehand.
QByteArray Server::newsAnswer(const QUrlQuery& q, int* status)
{
    const QString mode = q.queryItemValue(QStringLiteral("mode"));
    const std::vector<QDate> days = market_->tradingDays();
    const QDate session = market_->sessionDate();
    QByteArray out;
    if (mode == QLatin1String("conf")) {
        // The days run from oldest to newest and must not be empty. With 100 of them the oldest
        // offered is days[70], the thirtieth from the end; with 30 or fewer it is the first.
        QDate oldest = days.size() > 30 ? days[days.size() - 30] : days.front();
        out += "pdf_url\thttp://127.0.0.1:" + QByteArray::number(port(QStringLiteral("http"))) + "/pdf/\n";
        out += "news_date\t" + session.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "\t" +
               oldest.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "\n";
        out += "client_no\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n";
        return out;
    }
    // Every other request carries the access token of the session day.
    if (q.queryItemValue(QStringLiteral("ac")) != newsToken()) {
        *status = 403;
        return "bad access token\n";
    }
    if (mode == QLatin1String("code")) {
        for (const auto& i : market_->instruments()) {
            if (!i.isStock())
                continue;
            const char* m = i.market == 1 ? "t" : i.market == 3 ? "n" : i.market == 6 ? "f" : "s";
            const char* sec = i.section == 11 ? "p" : i.section == 12 ? "s" : "g";
            out += i.code.toUtf8() + '\t' + m + '\t' + sec + '\t' + i.name.toUtf8() + '\n';
        }
        return out;
    }
    if (mode == QLatin1String("body"))
        return newsBody(q.queryItemValue(QStringLiteral("file")));
    // Items of the view, newest first.
    std::vector<NewsItem> items;
    const QString code = q.queryItemValue(QStringLiteral("code"));
    const QString date = q.queryItemValue(QStringLiteral("date"));
    // A date takes precedence: its day's items are listed and the code is then not looked at.
    if (!date.isEmpty()) {
        items = data_->news(QDate::fromString(date, QStringLiteral("yyyyMMdd")));
    } else {
        // Without a date the last 5 trading days are gathered, or the last 20 when one code is
        // asked for, starting from the newest. A short code is filled with zeros in front before
        // comparing, so "12" finds the items of "0012".
        int span = code.isEmpty() ? 5 : 20;
        for (int k = 0; k < span && k < int(days.size()); ++k)
            for (NewsItem& n : data_->news(days[days.size() - 1 - size_t(k)]))
                if (code.isEmpty() || n.code == code.rightJustified(4, QLatin1Char('0')))
                    items.push_back(std::move(n));
    }
    // A mode that is none of the known ones gets an empty body, still with status 200.
    if (mode != QLatin1String("list"))
        return {};
    const QString after = q.queryItemValue(QStringLiteral("file"));
    int first = 0, count = int(items.size());
    if (!after.isEmpty()) {
        // An update: the items newer than the newest one the reader holds.
        auto it = std::find_if(items.begin(), items.end(), [&](const NewsItem& n) { return newsFileName(n) == after; });
        // As the newest items come first, the position of the known item is also the number of
        // newer ones: found at the front it gives 0. A name that is not in the list gives the
        // whole list.
        count = int(it - items.begin());
    } else {
        const int pageSize = 20;
        // The general view counts its pages in "new", the views of a date or code in "page". Text
        // that is no number becomes 0 and is raised to page 1.
        int page = std::max(1, (date.isEmpty() && code.isEmpty() ? q.queryItemValue(QStringLiteral("new"))
                                                                 : q.queryItemValue(QStringLiteral("page")))
                                   .toInt());
        first = (page - 1) * pageSize;
        // With 45 items, page 3 starts at 40 and holds 5, and the header says 41 to 45. A page
        // past the end has a count of 0 and so no lines.
        count = std::clamp(int(items.size()) - first, 0, pageSize);
    }
    // The "max0" switch changes the total in the header alone; the item lines still follow.
    const int total = newsMax0_ ? 0 : int(items.size());
    out += QByteArray::number(total) + "\t1\t" + QByteArray::number(first + 1) + "\t" +
           QByteArray::number(first + count) + "\t" + QByteArray::number(newsRep_) + "\n";
    for (int k = first; k < first + count; ++k) {
        const NewsItem& n = items[size_t(k)];
        const NewsLine l = newsLine(n);
        out += (n.date + n.time + QLatin1Char('\t') + l.clas + QLatin1Char('\t') + QString::number(l.raw) +
                QLatin1Char('\t') + newsFileName(n) + QLatin1Char('\t') + n.code + QLatin1Char('\t') + n.text +
                QLatin1Char('\t') + l.pdf + QLatin1Char('\t') + l.import + QLatin1Char('\t') + l.point +
                QLatin1Char('\t') + l.client + QLatin1Char('\n'))
                   .toUtf8();
    }
    return out;
}

// ---- control socket ----

struct Server::ControlPeer {
    // Bytes received but not yet handled, including complete lines that wait for a late answer.
    QByteArray buf;
    bool authed = false;
    bool answerDue = false; // a command's answer comes later; the lines after it wait
};

void Server::onControl(QTcpSocket* s)
{
    auto peer = std::make_shared<ControlPeer>();
    connect(s, &QTcpSocket::readyRead, this, [this, s, peer] {
        peer->buf.append(s->readAll());
        controlLines(s, peer);
    });
}

// Handles the complete lines in the peer's buffer. It runs when bytes arrive and again when a late
// answer has been sent, so commands sent in one go are answered one by one in their order.
void Server::controlLines(QTcpSocket* s, const std::shared_ptr<ControlPeer>& peer)
{
    for (int nl; !peer->answerDue && (nl = peer->buf.indexOf('\n')) >= 0;) {
        QString line = QString::fromUtf8(peer->buf.left(nl)).trimmed();
        peer->buf.remove(0, nl + 1);
        // The first line has to be the token; a wrong one closes the connection before any command
        // is looked at.
        if (!peer->authed) {
            if (line == QLatin1String("auth ") + QString::fromLatin1(token_)) {
                peer->authed = true;
                s->write("OK\n");
            } else {
                s->write("ERR auth\n");
                s->disconnectFromHost();
                return;
            }
            continue;
        }
        bool quit = false;
        // A build may finish after the client has left, so the callback holds a guarded pointer
        // and not the socket itself.
        const QPointer<QTcpSocket> socket(s);
        const QString reply = control(line, &quit, [this, socket, peer](const QString& later) {
            // A peer gone meanwhile gets nothing.
            if (!socket)
                return;
            socket->write(later.toUtf8() + '\n');
            socket->flush();
            peer->answerDue = false;
            // Commands that arrived during the wait sit in the buffer, and no new bytes need come
            // to wake them, so they are taken up here.
            controlLines(socket, peer);
        });
        if (reply.isEmpty()) {
            // An empty reply means the answer comes through the callback. The flag is set after
            // control() has returned, so the callback must not run inside that call; the archive
            // builder queues it on the event loop. Run at once, its reset would be overwritten
            // here and the peer would wait for good.
            peer->answerDue = true;
            break;
        }
        s->write(reply.toUtf8() + '\n');
        s->flush();
        if (quit) {
            // Whoever receives the quit signal may end the program, so the reply is given up to a
            // second to leave first.
            s->waitForBytesWritten(1000);
            emit quitRequested();
            return;
        }
    }
    // The limit also covers lines piling up while an answer is due.
    if (peer->buf.size() > kMaxRequest)
        s->abort();
}

// Carries out one command and returns its one-line reply, beginning with OK or ERR. An empty
// string means that `later` will deliver the reply, which the screening build alone makes use of.
QString Server::control(const QString& line, bool* quit, std::function<void(const QString&)> later)
{
    const QString cmd = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
    const QString ok = QStringLiteral("OK");
    if (cmd == QLatin1String("fault")) {
        QString why;
        auto f = parseFault(rest, &why);
        if (!f)
            return QStringLiteral("ERR ") + why;
        faults_.add(*f);
        // The new fault may be a refusal, which takes effect by closing a listener and not at the
        // next request.
        applyRefusals();
        return ok;
    }
    if (cmd == QLatin1String("release")) {
        // Every held answer goes out; the reply counts those whose client still waited.
        int sent = 0;
        // The list is emptied before its entries run, so each held answer is started once.
        for (const auto& go : std::exchange(held_, {}))
            sent += go() ? 1 : 0;
        return QStringLiteral("OK %1").arg(sent);
    }
    if (cmd == QLatin1String("clear")) {
        if (rest == QLatin1String("log")) {
            log_.clear();
            return ok;
        }
        // Faults are forgotten here, but answers already held by one stay held until "release".
        faults_.clear();
        applyRefusals();
        return ok;
    }
    if (cmd == QLatin1String("log")) {
        // A name with no requests gives a count of 0. The requests are sent in base64 because
        // their raw bytes may hold line feeds, which would break the one-line reply.
        const auto& entries = log_.value(rest);
        QString out = QStringLiteral("OK %1").arg(entries.size());
        for (const QByteArray& e : entries)
            out += QLatin1Char(' ') + QString::fromLatin1(e.toBase64());
        return out;
    }
    if (cmd == QLatin1String("textcuts")) {
        const TextCuts c = textCuts();
        return c.count == 0 ? QStringLiteral("OK 0") : QStringLiteral("OK %1 %2").arg(c.count).arg(c.first);
    }
    if (cmd == QLatin1String("clock")) {
        if (rest.isEmpty())
            return ok + QLatin1Char(' ') + market_->clock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // "run" before the time lets the clock move on from it; without it the time stands still.
        // "live" and "session" run either way.
        bool runs = rest.startsWith(QLatin1String("run "));
        if (!setClock(runs ? rest.mid(4) : rest, runs))
            return QStringLiteral("ERR bad clock");
        return ok;
    }
    if (cmd == QLatin1String("notice")) {
        if (rest == QLatin1String("off")) {
            login_->setNotice(0, QString());
            return ok;
        }
        bool num = false;
        int n = rest.section(QLatin1Char(' '), 0, 0).toInt(&num);
        QString text = rest.section(QLatin1Char(' '), 1);
        bool printable =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
        // An empty text passes these checks, since there is no character in it to fail them; the
        // number alone is required.
        if (!num || n <= 0 || n > 99999 || !printable || text.contains(QLatin1String("SE")))
            return QStringLiteral("ERR notice needs a number 1-99999 and printable ASCII text without \"SE\"");
        login_->setNotice(n, text);
        return ok;
    }
    if (cmd == QLatin1String("file")) {
        if (rest == QLatin1String("clear")) {
            data_->clearFiles();
            return ok;
        }
        // The first character may not be a dot and no slash is allowed, so the argument is a plain
        // file name of at most 64 characters and not a path.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}$"));
        const QString file = rest.section(QLatin1Char(' '), 0, 0);
        if (!name.match(file).hasMatch())
            return QStringLiteral("ERR file needs a plain name and base64 contents");
        data_->putFile(file, QByteArray::fromBase64(rest.section(QLatin1Char(' '), 1).toLatin1()));
        return ok;
    }
    if (cmd == QLatin1String("ranking")) {
        // ranking <yyyymmdd|session> <sequence 0-255>: what SMRKDATE.DAT and SMRKGIDX.DAT carry.
        const QString when = rest.section(QLatin1Char(' '), 0, 0);
        bool seqOk = false, dateOk = when == QLatin1String("session");
        const int seq = rest.section(QLatin1Char(' '), 1, 1).toInt(&seqOk);
        // "session" is passed on as date 0, which also lets it through the range check below. A
        // word that is no number clears dateOk.
        const int date = dateOk ? 0 : when.toInt(&dateOk);
        if (!dateOk || !seqOk || seq < 0 || seq > 255 || (date != 0 && (date < 19000101 || date > 29991231)))
            return QStringLiteral("ERR ranking needs a date yyyymmdd or \"session\" and a sequence 0-255");
        data_->setRankingDate(date, seq);
        return ok;
    }
    if (cmd == QLatin1String("rankingfile")) {
        // rankingfile <1-8> <damaged|whole>: the head of SIMRK<nnn>.DAT counts a record more than it holds.
        const int kind = rest.section(QLatin1Char(' '), 0, 0).toInt();
        const QString how = rest.section(QLatin1Char(' '), 1, 1);
        if (kind < 1 || kind > 8 || (how != QLatin1String("damaged") && how != QLatin1String("whole")))
            return QStringLiteral("ERR rankingfile needs a kind 1-8 and damaged or whole");
        data_->setRankingDamaged(kind, how == QLatin1String("damaged"));
        return ok;
    }
    if (cmd == QLatin1String("screening")) {
        // screening <1|3|5> [<kind> <damage>]: the archives of the data dates for that bar count
        // (kinds 1-5 and 9) and the installation files into the files folder; with a kind and a
        // damage name only that kind's archive, damaged. The answer comes when the files are
        // written; the server serves on meanwhile.
        if (rest == QLatin1String("hold") || rest == QLatin1String("release")) {
            // Affects builds that have not yet written their files: while held they wait before
            // each write, and they go on when released.
            archives_->setHeld(rest == QLatin1String("hold"));
            return ok;
        }
        const QStringList a = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int hundreds = a.value(0).toInt();
        bool damageOk = true;
        // Kind 0 stands for all files of the bar count. A kind given without a damage name makes
        // two arguments, which is refused below.
        const int kind = a.size() == 3 ? a[1].toInt() : 0;
        const ArchiveDamage damage = a.size() == 3 ? archiveDamageFromName(a[2], &damageOk) : ArchiveDamage::None;
        if ((hundreds != 1 && hundreds != 3 && hundreds != 5) || (a.size() != 1 && a.size() != 3) || !damageOk ||
            (a.size() == 3 && !(kind >= 1 && kind <= 5)))
            return QStringLiteral(
                "ERR screening needs 1, 3 or 5 [and a kind 1-5 with truncated, kind13, code10000, bars501, splits21 or "
                "none]");
        // Every file of one command is of the command's instant, also while the clock runs on.
        ArchiveBuilder::Request r;
        r.hundreds = hundreds;
        r.kind = kind;
        r.damage = damage;
        r.filesDir = data_->filesDir();
        r.at = market_->snapshot();
        QStringList names;
        // The names are worked out on this thread from the server's market, because the builder
        // announces the files as being made before the build itself has begun.
        for (const auto& [name, k] : ArchiveBuilder::deliveries(*market_, kind, hundreds))
            names << name;
        // build() lists those files before it returns, so a download asked for right after this
        // command can already wait for them.
        archives_->build(r, names, std::move(later));
        return {};
    }
    if (cmd == QLatin1String("split")) {
        // split <code> <ratio>: a split of the ratio on the session day of the code.
        bool num = false;
        const double ratio = rest.section(QLatin1Char(' '), 1, 1).toDouble(&num);
        // The split is set on the current session day; a code the market does not know or a ratio
        // outside its limits comes back as false.
        if (!num || !market_->setSplit(rest.section(QLatin1Char(' '), 0, 0), market_->sessionDate(), ratio))
            return QStringLiteral("ERR split needs a listed code and a ratio of 0.1-100");
        return ok;
    }
    if (cmd == QLatin1String("news")) {
        // news rep <n>: the list header's Rep; news max0 on|off: list answers with Max 0.
        const QString what = rest.section(QLatin1Char(' '), 0, 0), arg = rest.section(QLatin1Char(' '), 1, 1);
        bool num = false;
        const int n = arg.toInt(&num);
        if (what == QLatin1String("rep") && num && n >= 0) {
            newsRep_ = n;
            return ok;
        }
        if (what == QLatin1String("max0") && (arg == QLatin1String("on") || arg == QLatin1String("off"))) {
            newsMax0_ = arg == QLatin1String("on");
            return ok;
        }
        return QStringLiteral("ERR news needs rep <n> or max0 on|off");
    }
    if (cmd == QLatin1String("listedge")) {
        if (rest != QLatin1String("on") && rest != QLatin1String("off"))
            return QStringLiteral("ERR listedge needs on or off");
        data_->setEdgeLists(rest == QLatin1String("on"));
        return ok;
    }
    if (cmd == QLatin1String("ipchange")) {
        login_->setAddressChangeBlock(rest == QLatin1String("off") ? QString() : rest);
        return ok;
    }
    if (cmd == QLatin1String("address")) {
        // Fifteen characters are the longest a dotted IPv4 address can be. The address is not
        // checked further here.
        if (rest.isEmpty() || rest.size() > 15)
            return QStringLiteral("ERR bad address");
        login_->setDataAddress(rest);
        return ok;
    }
    // Drops the six characters of "READY " so that the ports follow the OK directly.
    if (cmd == QLatin1String("ports"))
        return ok + QLatin1Char(' ') + readyLine().mid(6);
    // Sets the flag and returns; controlLines() sends the OK first and signals the end afterwards.
    if (cmd == QLatin1String("quit")) {
        if (quit)
            *quit = true;
        return ok;
    }
    return QStringLiteral("ERR unknown command");
}

} // namespace qv::ts
