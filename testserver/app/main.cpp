// qvtestserver: the local stand-in for the service's login server, balancers, data servers and
// web pages, serving a synthetic market on 127.0.0.1.

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "testserver/server/Server.h"

namespace {

// This text follows the program description in the --help output. The clock, the fault rules and
// the control commands it explains are not parsed here: main hands the clock and the rules to the
// server as plain text, so a change to their syntax has to be repeated in this string by hand.
const char* const kHelp = R"(
Listeners (all on 127.0.0.1; a port of 0 picks a free one). When the login and balancer
ports are equal, one listener serves both. Once every listener is up the server prints
  READY login=<p> balancer=<p> data=<p> http=<p> control=<p>
on standard output (and writes the same line to --ports-file).

State folder (--state-dir): users.txt (one "id password" per line; created with a demo user
and a random password, mode 0600, when missing), server.log (no passwords), control.token.

Clock: "live" (Japan time now), "session" (the latest trading day from 09:05, running), or
"YYYY-MM-DD HH:MM[:SS]" (fixed; with --clock-runs it runs on from there). --clock-rate N makes a
running clock go N times as fast (a whole trading day in minutes).

Faults (--fault RULE, repeatable, or "fault RULE" on the control socket):
  <listener> [mode=N] [kind=I1|L1|E1|B4] [match=TEXT] [answer=A] [delay=MS] [hold]
             [split=N,N,...,rest] [gap=MS] [drop=N] [cut=N] [oversize[=BYTES]] [tailsplit=N,N,...] [times=N]
             [stage=handshake [ready=exact|padded|joined|late]]
  <listener> refuse
  listener: data, login, balancer, http
  answer:   normal NoData Error! Error!NoData silent garbage NG MT noetx S0E S1E
  delay waits before the first byte; hold keeps the answer back until the control line
  "release"; split sends the answer in segments of those sizes with
  gap ms between them; tailsplit sends a data frame's last bytes in segments of those sizes
  after the others (tailsplit=1: the byte after the tail's END alone); drop closes the
  connection after N bytes; cut closes it N bytes before a data frame's end; oversize pads a
  data frame to one byte more than the client's buffer for the mode (or BYTES); times limits
  the uses.
  The newest matching rule wins. refuse closes the listener until "clear". stage=handshake
  (data only) applies the rule to the answer to "Ready?" instead of the request; there ready=padded
  sends "Ready!" and five blanks, ready=joined "Ready!" and a reply head in one segment,
  ready=late "Ready!" alone and its five blanks at the front of the answer to the request.

Control socket (one command per line, one reply line "OK ..." or "ERR ..."):
  auth <token>            first line; the token is in <state-dir>/control.token
  fault <rule>            add a fault rule
  clear                   remove every fault rule (refused listeners listen again)
  clear log               empty the request logs
  release                 "OK <n>": send every answer a hold rule keeps back (n: clients still waiting)
  log <listener>          "OK <n> <base64> ..." the exact request bytes received, in order
                          (data: request texts; login: STX..ETX messages; balancer: B4 queries;
                          http: request heads)
  clock [<clock>|run <time>]  show or set the clock
  notice <no> <text>|off  the balancer's notice (printable ASCII)
  ipchange <block>|off    the address-change block of keep-alive answers
  file <name> <base64>    a named file for "-DATA2-mode87\fname<name>/-END-"; file clear
  ranking <date|session> <seq>  the date (yyyymmdd, or the session day) and update sequence
                          of the signal-ranking files SMRKDATE.DAT and SMRKGIDX.DAT
  address <ip>            the data-server address the balancer hands out
  screening <1|3|5> [<kind> <damage>]
                          the screening archives of the data dates for that bar count (kinds
                          1-5 and 9, named as the date reply says) with CMLST.DAT and
                          QVSKRDATE.txt into the files folder; with a kind 1-5 and a damage
                          (truncated, kind13, code10000, bars501, splits21, none) that archive only;
                          the reply comes once the files are written, and the server serves
                          on while they are built
  screening hold|release  builds wait before they write their files and reply, until released
  ports                   the listener ports
  quit                    stop the server
)";

} // namespace

// The exit code tells a launching script what happened: 2 for an option value rejected here, 1
// when the server could not start, otherwise the result of the event loop. Each early return
// prints its reason on standard error, which leaves standard output to the READY line.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvtestserver"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Local test server for the Quorvel suite: login server, balancer, "
                                               "data server and web pages over a synthetic market.") +
                                QString::fromLatin1(kHelp));
    p.addHelpOption();
    // Registers an option that takes a value and returns it, so that the later p.value(...) calls
    // use the same object instead of repeating the name as a string.
    auto opt = [&p](const char* name, const char* desc, const char* value, const char* def = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(desc), QString::fromLatin1(value));
        // An option without a default reads as an empty string when it is not given; the state
        // folder's fallback further down relies on this.
        if (def)
            o.setDefaultValue(QString::fromLatin1(def));
        p.addOption(o);
        return o;
    };
    // The login and balancer defaults are equal on purpose: with equal ports one listener serves
    // both. Changing only one of them on the command line splits them into two listeners.
    auto loginPort = opt("login-port", "Login server port.", "port", "9999");
    auto balancerPort = opt("balancer-port", "Balancer port.", "port", "9999");
    auto dataPort = opt("data-port", "Data server port.", "port", "9200");
    auto httpPort = opt("http-port", "Web pages and news port.", "port", "7000");
    // With the default of 0 the system picks the control port, so a client learns it only from the
    // READY line or the ports file.
    auto controlPort = opt("control-port", "Control socket port.", "port", "0");
    auto stateDir = opt("state-dir", "State folder (users, log, control token).", "dir");
    auto portsFile = opt("ports-file", "Write the READY line to this file.", "file");
    auto filesDir =
        opt("files-dir", "Folder of the named files served to \"-DATA2-mode87\" (default <state-dir>/files).", "dir");
    auto installDir =
        opt("install-files", "Write the screening program's CMLST.DAT and QVSKRDATE.txt into this folder.", "dir");
    auto seed = opt("seed", "Seed of the synthetic market.", "n", "1");
    auto stocks = opt("stocks", "Number of stocks.", "n", "300");
    // This one is built directly because the opt helper makes options that expect a value, while a
    // plain switch is only asked for with isSet.
    QCommandLineOption full(QStringLiteral("full-market"), QStringLiteral("A full market of about 4,000 stocks."));
    p.addOption(full);
    auto clock = opt("clock", "Clock: live, session or \"YYYY-MM-DD HH:MM[:SS]\".", "clock", "live");
    QCommandLineOption runs(QStringLiteral("clock-runs"), QStringLiteral("A fixed clock runs on in real time."));
    p.addOption(runs);
    auto rate = opt("clock-rate", "A running clock goes this many times as fast as real time.", "n", "1");
    auto fault = opt("fault", "Add a fault rule (repeatable).", "rule");
    auto address = opt("data-address", "Data-server address in balancer answers.", "ip", "127.0.0.1");
    auto live = opt("live-interval", "Keep-alive interval in login answers (seconds).", "s", "40");
    auto bal = opt("balancer-interval", "Interval in balancer answers (seconds).", "s", "4");
    // For --help or an unknown option this call prints its text and ends the process itself, so
    // nothing below runs in those cases.
    p.process(app);

    // Reads a port and writes it to out only when it is valid; text such as "abc" fails the
    // conversion and 70000 fails the range. 0 passes, since it asks for a free port.
    auto port = [&p](const QCommandLineOption& o, int* out) {
        bool ok = false;
        int v = p.value(o).toInt(&ok);
        if (!ok || v < 0 || v > 65535)
            return false;
        *out = v;
        return true;
    };
    qv::ts::ServerOptions o;
    // The checks stop at the first bad port, and the one message covers all five options without
    // naming which was wrong.
    if (!port(loginPort, &o.loginPort) || !port(balancerPort, &o.balancerPort) || !port(dataPort, &o.dataPort) ||
        !port(httpPort, &o.httpPort) || !port(controlPort, &o.controlPort)) {
        std::fprintf(stderr, "qvtestserver: a port must be 0-65535\n");
        return 2;
    }
    o.stateDir = p.value(stateDir);
    // The generic data location does not contain the application's name, so the subfolder is added
    // by hand. The fallback keeps users, log and token in the same place from one run to the next.
    if (o.stateDir.isEmpty())
        o.stateDir =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/qvtestserver");
    o.portsFile = p.value(portsFile);
    o.filesDir = p.value(filesDir);
    o.installDir = p.value(installDir);
    o.seed = p.value(seed).toULongLong();
    // The full market wins over --stocks, whose text is then not even looked at. Otherwise toInt
    // gives 0 for text that is no number, so the check below catches "abc" as well as 0 and -5.
    o.stocks = p.isSet(full) ? 4000 : p.value(stocks).toInt();
    if (o.stocks <= 0) {
        std::fprintf(stderr, "qvtestserver: --stocks must be a positive number\n");
        return 2;
    }
    o.clock = p.value(clock);
    o.clockRuns = p.isSet(runs);
    // As with the stocks, unreadable text becomes 0 and fails the lower bound. At the upper bound
    // of 3600 an hour of the server's clock passes in each real second.
    o.clockRate = p.value(rate).toInt();
    if (o.clockRate < 1 || o.clockRate > 3600) {
        std::fprintf(stderr, "qvtestserver: --clock-rate must be 1-3600\n");
        return 2;
    }
    // values() returns every --fault in command-line order, where value() would give just the
    // last. The order matters because the newest matching rule wins.
    o.faults = p.values(fault);
    o.dataAddress = p.value(address);
    o.liveInterval = p.value(live).toInt();
    o.balancerInterval = p.value(bal).toInt();

    // The options must be complete by now, as they are handed over in the constructor. The server
    // is declared after app and so is destroyed before it.
    qv::ts::Server server(o);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "qvtestserver: %s\n", qPrintable(error));
        return 1;
    }
    // The queued connection lets the code that emits the signal finish before the loop ends. A
    // request made before exec() also stays in the queue and takes effect once the loop runs,
    // while a direct quit() at that moment would be lost.
    QObject::connect(&server, &qv::ts::Server::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Printed only after start() succeeded, so whoever reads this line can connect to the ports at
    // once.
    std::printf("%s\n", qPrintable(server.readyLine()));
    // Standard output is buffered in blocks when it goes to a pipe or a file; without the flush a
    // launcher waiting for the line would not see it while the server runs.
    std::fflush(stdout);
    return app.exec();
}
