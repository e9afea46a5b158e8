#include "testserver/harness/TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace qv::test {

#ifndef QV_TESTSERVER_DEFAULT_BIN_DIR
#define QV_TESTSERVER_DEFAULT_BIN_DIR ""
#endif

QString TestServer::programPath()
{
    QString dir = qEnvironmentVariable("QV_BIN_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(QV_TESTSERVER_DEFAULT_BIN_DIR);
    return QDir(dir).filePath(QStringLiteral("qvtestserver"));
}

TestServer::TestServer() : TestServer(Options{}) {}

TestServer::TestServer(const Options& options)
{
    if (!start(options))
        stop();
}

TestServer::~TestServer() { stop(); }

bool TestServer::isRunning() const { return process_ && process_->state() == QProcess::Running; }

QString TestServer::stateDir() const { return dir_ ? dir_->filePath(QStringLiteral("state")) : QString(); }

QString TestServer::demoLoginText() const
{
    QString t = userId_;
    if (!t.isEmpty() && !t.at(0).isDigit())
        t += QLatin1Char(':');
    t += password_;
    return t.left(16).leftJustified(16, QLatin1Char(' '));
}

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
    args += o.extraArguments;
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program);
    process_->setArguments(args);
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A test that crashes must not leave its server running: the child ends with its parent.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    process_->start();
    if (!process_->waitForStarted(5000)) {
        error_ = QStringLiteral("qvtestserver did not start: ") + process_->errorString();
        return false;
    }
    // The ports file appears (atomically) once every listener is up.
    QDeadlineTimer deadline(15000);
    QByteArray line;
    while (!deadline.hasExpired()) {
        QFile f(portsFile);
        if (f.open(QIODevice::ReadOnly)) {
            line = f.readAll().trimmed();
            break;
        }
        if (process_->waitForFinished(10)) {
            error_ = QStringLiteral("qvtestserver ended at start (exit code %1)").arg(process_->exitCode());
            return false;
        }
    }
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
    return true;
}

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
}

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
    QDeadlineTimer deadline(30000);
    // Two reply lines: the one to "auth" and the one to the command.
    while (got.count('\n') < 2 && !deadline.hasExpired()) {
        if (!s.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        got += s.readAll();
    }
    QList<QByteArray> lines = got.split('\n');
    if (lines.size() < 2 || lines[0] != "OK")
        return {};
    return QString::fromUtf8(lines[1]);
}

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

bool TestServer::fault(const QString& rule) { return control(QStringLiteral("fault ") + rule) == QLatin1String("OK"); }

bool TestServer::clearFaults() { return control(QStringLiteral("clear")) == QLatin1String("OK"); }

} // namespace qv::test
