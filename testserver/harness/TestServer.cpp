/*
 * Runs the local test server as a child process in a temporary folder and lets a test steer it.
 * Starting it waits for the ports file, takes the port numbers from its READY line, then reads the
 * control token and the demo user from the state folder; an optional file server is started last,
 * in the same way. After that, faults, logs and releases travel as text commands over short
 * control connections, each opened with the token, while the file server is steered through files
 * in the shared state folder. A failed start leaves its reason in error_ and no process behind, so
 * a test checks isRunning() first.
 */
#include "testserver/harness/TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace qv::test {

namespace {

// Starts a helper process that ends with its parent (a test that crashes must not leave it
// running) and reads the line of its ports file, which appears whole once every listener is up.
// The limit only catches a helper that never comes up: a sanitizer build on a loaded two-core
// machine starts slowly. False, with the reason in `error`, when it does not start or ends first.
bool startAndReadPorts(QProcess& process, const QString& program, const QStringList& args, const QString& portsFile,
                       const QString& name, QByteArray& line, QString& error)
{
    // The port line is taken from the file, so standard output is thrown away; errors are
    // forwarded and show up among the test's own output.
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // This runs in the child between fork and exec, and the setting survives the exec. Linux ties
    // the signal to the thread that started the child, so a server started from a short-lived
    // thread ends with that thread.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    process.start();
    if (!process.waitForStarted(5000)) {
        error = name + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    // When the minute runs out, the function still returns true, with an empty line. The callers
    // must therefore check the line for READY, and they report that failure themselves.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QFile f(portsFile);
        if (f.open(QIODevice::ReadOnly)) {
            line = f.readAll().trimmed();
            break;
        }
        // This wait is also the pause between two looks at the file: it returns false after 10 ms
        // while the process lives, and true at once when it has ended, so an early exit does not
        // cost the full minute.
        if (process.waitForFinished(10)) {
            error = name + QStringLiteral(" ended at start (exit code %1)").arg(process.exitCode());
            return false;
        }
    }
    return true;
}

} // namespace

#ifndef QV_TESTSERVER_DEFAULT_BIN_DIR
// A build that defines this macro itself sets the folder used when QV_BIN_DIR is not in the
// environment.
#define QV_TESTSERVER_DEFAULT_BIN_DIR ""
#endif

// QV_BIN_DIR wins over the folder built in. startFtp looks for its script beside this path, so
// both programs move together.
QString TestServer::programPath()
{
    QString dir = qEnvironmentVariable("QV_BIN_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(QV_TESTSERVER_DEFAULT_BIN_DIR);
    return QDir(dir).filePath(QStringLiteral("qvtestserver"));
}

TestServer::TestServer() : TestServer(Options{}) {}

// A constructor cannot return the failure, so the object is left without a process and isRunning()
// is false; stop() also clears away a server that came up before a later step failed.
TestServer::TestServer(const Options& options)
{
    if (!start(options))
        stop();
}

TestServer::~TestServer() { stop(); }

bool TestServer::isRunning() const { return process_ && process_->state() == QProcess::Running; }

QString TestServer::stateDir() const { return dir_ ? dir_->filePath(QStringLiteral("state")) : QString(); }

// Builds the fixed 16-character login field. An id that does not begin with a digit is parted from
// the password by a colon: "demo" and "abc123" give "demo:abc123" and five blanks, while "1234"
// and "abc123" give "1234abc123" and six. Anything longer is cut at 16.
QString TestServer::demoLoginText() const
{
    QString t = userId_;
    if (!t.isEmpty() && !t.at(0).isDigit())
        t += QLatin1Char(':');
    t += password_;
    return t.left(16).leftJustified(16, QLatin1Char(' '));
}

// Each step needs the one before it: the folder for the paths, the ports file for the port
// numbers, and the running server for the token and user files. It returns at the first failure
// without cleaning up, which is left to the constructor.
bool TestServer::start(const Options& o)
{
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        error_ = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    const QString program = programPath();
    if (!QFile::exists(program)) {
        error_ = QStringLiteral("qvtestserver not found at ") + program;
        return false;
    }
    const QString portsFile = dir_->filePath(QStringLiteral("ports"));
    QStringList args = {QStringLiteral("--state-dir"),     stateDir(),
                        QStringLiteral("--ports-file"),    portsFile,
                        QStringLiteral("--seed"),          QString::number(o.seed),
                        QStringLiteral("--stocks"),        QString::number(o.stocks),
                        QStringLiteral("--clock"),         o.clock,
                        QStringLiteral("--login-port"),    QString::number(o.loginPort),
                        QStringLiteral("--balancer-port"), QString::number(o.balancerPort),
                        QStringLiteral("--data-port"),     QString::number(o.dataPort),
                        QStringLiteral("--http-port"),     QString::number(o.httpPort),
                        QStringLiteral("--control-port"),  QStringLiteral("0")};
    // Extra arguments come last, so a single-valued option repeated here replaces the one above,
    // because the server's parser takes the last value. Repeated --fault options add up instead.
    args += o.extraArguments;
    process_ = std::make_unique<QProcess>();
    QByteArray line;
    if (!startAndReadPorts(*process_, program, args, portsFile, QStringLiteral("qvtestserver"), line, error_))
        return false;
    // The pattern is anchored at both ends, so an empty line left by a timeout or a line with
    // other fields counts as a failure rather than giving wrong ports.
    static const QRegularExpression re(
        QStringLiteral("^READY login=(\\d+) balancer=(\\d+) data=(\\d+) http=(\\d+) control=(\\d+)$"));
    auto m = re.match(QString::fromLatin1(line));
    if (!m.hasMatch()) {
        error_ = QStringLiteral("qvtestserver gave no READY line");
        return false;
    }
    login_ = quint16(m.captured(1).toUInt());
    balancer_ = quint16(m.captured(2).toUInt());
    data_ = quint16(m.captured(3).toUInt());
    http_ = quint16(m.captured(4).toUInt());
    control_ = quint16(m.captured(5).toUInt());

    QFile tf(QDir(stateDir()).filePath(QStringLiteral("control.token")));
    if (!tf.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("no control token");
        return false;
    }
    token_ = tf.readAll().trimmed();
    // The first line with exactly two fields becomes the demo user; blank lines and those starting
    // with # are passed over. A missing file does not fail the start, but leaves the id and
    // password unset.
    QFile uf(QDir(stateDir()).filePath(QStringLiteral("users.txt")));
    if (uf.open(QIODevice::ReadOnly)) {
        while (!uf.atEnd()) {
            QString l = QString::fromUtf8(uf.readLine()).trimmed();
            if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
                continue;
            QStringList parts = l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() == 2) {
                userId_ = parts[0];
                password_ = parts[1];
                break;
            }
        }
    }
    if (o.ftp && !startFtp(o.ftpPort))
        return false;
    return true;
}

QString TestServer::filesDir() const { return dir_ ? QDir(stateDir()).filePath(QStringLiteral("files")) : QString(); }

bool TestServer::startFtp(int port)
{
    const QString script = QFileInfo(programPath()).dir().filePath(QStringLiteral("qvftpserver.py"));
    if (!QFile::exists(script)) {
        error_ = QStringLiteral("qvftpserver.py not found at ") + script;
        return false;
    }
    // The name differs from the main server's ports file in the same folder; with a shared name
    // the wait would end at once on the other server's line.
    const QString portsFile = dir_->filePath(QStringLiteral("ftp-ports"));
    // The folder is handed over as the file server's root, so it is made first; mkpath also
    // succeeds when it already exists.
    QDir().mkpath(filesDir());
    ftpProcess_ = std::make_unique<QProcess>();
    // Debian's python3 sees the pyftpdlib package; another python3 on PATH may not.
    QByteArray line;
    if (!startAndReadPorts(*ftpProcess_, QStringLiteral("/usr/bin/python3"),
                           {script, QStringLiteral("--root"), filesDir(), QStringLiteral("--state-dir"), stateDir(),
                            QStringLiteral("--port"), QString::number(port), QStringLiteral("--ports-file"), portsFile},
                           portsFile, QStringLiteral("the file server"), line, error_))
        return false;
    if (!line.startsWith("READY ftp=")) {
        error_ = QStringLiteral("the file server gave no READY line");
        return false;
    }
    // "READY ftp=" is 10 characters long, so "READY ftp=2121" gives 2121.
    ftp_ = quint16(line.mid(10).toUInt());
    QFile pf(QDir(stateDir()).filePath(QStringLiteral("ftp.password")));
    if (!pf.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("no file server password");
        return false;
    }
    ftpPassword_ = QString::fromLatin1(pf.readAll().trimmed());
    return true;
}

QString TestServer::backupDir() const { return dir_ ? QDir(stateDir()).filePath(QStringLiteral("backup")) : QString(); }

// Appending keeps the names added by earlier calls, one per line.
bool TestServer::addBackupUser(const QString& name)
{
    QFile f(QDir(stateDir()).filePath(QStringLiteral("backup-users")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    f.write(name.toUtf8() + '\n');
    return true;
}

// The given rules replace the whole earlier set. QSaveFile puts the new file in place only at
// commit(), so a reader finds either the old rules or the new ones, not a half-written file.
bool TestServer::ftpFault(const QString& rules)
{
    QSaveFile f(QDir(stateDir()).filePath(QStringLiteral("ftp-faults")));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(rules.toUtf8() + '\n');
    return f.commit();
}

QStringList TestServer::ftpLog() const
{
    QFile f(QDir(stateDir()).filePath(QStringLiteral("ftp.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString TestServer::newsTokenPrefix() const
{
    QFile f(QDir(stateDir()).filePath(QStringLiteral("news.prefix")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll().trimmed());
}

// Merges this server's secrets into the settings folder's deployment.conf and keeps the lines with
// other keys. With neither a file server password nor a news prefix it returns false and leaves
// the folder untouched.
bool TestServer::writeDeploymentFile(const QString& settingsFolder) const
{
    const QString prefix = newsTokenPrefix();
    if (ftpPassword_.isEmpty() && prefix.isEmpty())
        return false;
    QDir().mkpath(settingsFolder);
    const QString path = QDir(settingsFolder).filePath(QStringLiteral("deployment.conf"));
    // The backup areas' accounts, as the file server generated them.
    QStringList ours;
    if (!ftpPassword_.isEmpty())
        ours << QStringLiteral("ScreeningFtpPassword=") + ftpPassword_;
    if (!prefix.isEmpty())
        ours << QStringLiteral("NewsTokenPrefix=") + prefix;
    {
        QFile accounts(QDir(stateDir()).filePath(QStringLiteral("backup-accounts")));
        if (accounts.open(QIODevice::ReadOnly))
            for (const QString& l : QString::fromUtf8(accounts.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                ours << l.trimmed();
    }
    // Compares only the key before the first "=", so an old "NewsTokenPrefix=x" is dropped in
    // favour of the new value. Without this, a second call would leave two lines for the same key.
    auto isOurs = [&](const QString& line) {
        for (const QString& o : ours)
            if (line.section(QLatin1Char('='), 0, 0) == o.section(QLatin1Char('='), 0, 0))
                return true;
        return false;
    };
    QStringList lines;
    {
        QFile old(path);
        if (old.open(QIODevice::ReadOnly))
            for (const QString& l : QString::fromUtf8(old.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (!isOurs(l))
                    lines << l;
    }
    lines << ours;
    // The secret is written only after the temporary file is the owner's alone.
    const QString tmp = path + QStringLiteral(".tmp");
    // NewOnly refuses an existing file, so a leftover from an interrupted run has to go first.
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    f.close();
    // The C function replaces an existing target in one step, while QFile::rename refuses when the
    // target exists.
    return ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0;
}

// Asks first and kills only after three seconds. The control port is 0 when the start failed
// before the READY line, and then there is nobody to ask. The temporary folder is not removed
// here. Calling it again is harmless, as both process pointers are empty by then.
void TestServer::stop()
{
    if (process_ && process_->state() != QProcess::NotRunning) {
        if (control_ != 0)
            control(QStringLiteral("quit"));
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
    if (ftpProcess_ && ftpProcess_->state() != QProcess::NotRunning) {
        ftpProcess_->terminate();
        if (!ftpProcess_->waitForFinished(3000)) {
            ftpProcess_->kill();
            ftpProcess_->waitForFinished(3000);
        }
    }
    ftpProcess_.reset();
}

// Sends one command on a connection of its own and returns its reply line, or an empty string for
// any failure, so callers test for "OK" and need no separate error path. It blocks until the reply
// comes.
QString TestServer::control(const QString& line)
{
    if (control_ == 0)
        return {};
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), control_);
    if (!s.waitForConnected(3000))
        return {};
    s.write("auth " + token_ + "\n" + line.toUtf8() + "\n");
    if (!s.waitForBytesWritten(3000))
        return {};
    QByteArray got;
    // Generous: some commands build archives, which under the sanitizers on a loaded machine
    // takes tens of seconds; a reply ends the wait as soon as it comes.
    QDeadlineTimer deadline(120000);
    // Two reply lines: the one to "auth" and the one to the command.
    while (got.count('\n') < 2 && !deadline.hasExpired()) {
        // At least 1 ms is passed, as the time can run out between the loop's check and this call.
        if (!s.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        got += s.readAll();
    }
    // "OK\nOK 5\n" splits into "OK", "OK 5" and an empty rest, so the command's reply is the
    // second piece. A refused token shows in the first piece and gives an empty result.
    QList<QByteArray> lines = got.split('\n');
    if (lines.size() < 2 || lines[0] != "OK")
        return {};
    return QString::fromUtf8(lines[1]);
}

// For tests that must keep a connection open or send several commands on it. The write is only
// queued here and goes out when the caller waits on the socket or runs an event loop.
std::unique_ptr<QTcpSocket> TestServer::openControl(const QByteArray& lines)
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QStringLiteral("127.0.0.1"), control_);
    if (control_ == 0 || !s->waitForConnected(10000))
        return nullptr;
    s->write("auth " + token_ + "\n" + lines);
    return s;
}

// The count covers all line ends in got, including the reply to "auth" and whatever earlier calls
// collected: one command after openControl needs 2, and a second one on the same connection needs
// 3.
bool TestServer::readControlAnswers(QTcpSocket& s, QByteArray& got, int count, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (got.count('\n') < count && !deadline.hasExpired() &&
           s.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
        got += s.readAll();
    return got.count('\n') >= count;
}

// The reply is "OK", a count and one base64 word for each request, so "OK 2 YQ== Yg==" gives "a"
// and "b". A failed command gives an empty list, just like an empty log.
QList<QByteArray> TestServer::requestLog(const QString& listener)
{
    QList<QByteArray> out;
    QString reply = control(QStringLiteral("log ") + listener);
    QStringList parts = reply.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts[0] != QLatin1String("OK"))
        return out;
    for (int i = 2; i < parts.size(); ++i)
        out << QByteArray::fromBase64(parts[i].toLatin1());
    return out;
}

// Only the bare "OK" counts, so both an "ERR ..." reply and a failed connection give false.
bool TestServer::fault(const QString& rule) { return control(QStringLiteral("fault ") + rule) == QLatin1String("OK"); }

bool TestServer::clearFaults() { return control(QStringLiteral("clear")) == QLatin1String("OK"); }

// 0 means that no client was waiting, which is a valid answer; -1 marks a failed command or a
// reply without a number.
int TestServer::release()
{
    const QString answer = control(QStringLiteral("release"));
    bool ok = false;
    const int sent = answer.startsWith(QLatin1String("OK ")) ? answer.mid(3).toInt(&ok) : -1;
    return ok ? sent : -1;
}

} // namespace qv::test
