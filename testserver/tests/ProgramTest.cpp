// The program itself: its help text, refused arguments and the state folder kept across runs.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "testserver/harness/TestServer.h"

namespace {

// The defaults double as the result of a run that did not finish: -1 matches none of the exit
// codes the tests expect.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out, err;
};

ProgramRun runProgram(const QStringList& args)
{
    QProcess p;
    p.start(qv::test::TestServer::programPath(), args);
    ProgramRun r;
    // False comes back after ten seconds, and also when the program could not be started. Either
    // way the caller's exit code check fails and the test does not hang.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Starts the program on free ports with the state folder, waits for READY, stops it.
QByteArray usersAfterOneRun(const QString& stateDir)
{
    QProcess p;
    const QString ports = stateDir + QStringLiteral(".ports");
    // A file left by an earlier run with the same folder would end the wait below at once, and the
    // program could be killed before its users were written.
    QFile::remove(ports);
    p.start(qv::test::TestServer::programPath(), {"--state-dir", stateDir, "--ports-file", ports, "--login-port", "0",
                                                  "--balancer-port", "0", "--data-port", "0", "--http-port", "0"});
    QDeadlineTimer deadline(10000);
    // Readiness is judged by the ports file, not by the program's output.
    while (!QFile::exists(ports) && !deadline.hasExpired())
        p.waitForFinished(20);
    p.kill(); // the process this test started
    p.waitForFinished();
    QFile f(QDir(stateDir).filePath("users.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Program, HelpDocumentsListenersFaultsAndControl)
{
    ProgramRun r = runProgram({"--help"});
    ASSERT_EQ(r.exitCode, 0);
    for (const char* word : {"--state-dir", "--ports-file", "--clock", "--clock-rate", "--fault", "READY",
                             "answer:", "oversize", "refuse", "auth <token>", "log <listener>", "users.txt"})
        EXPECT_TRUE(r.out.contains(word)) << word;
}

TEST(Program, RefusesBadArguments)
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Port 70000 is above the highest possible one, 65535. Clock text and fault rules that cannot
    // be read end with 1, the other refusals here with 2.
    const Case cases[] = {
        {{"--data-port", "70000"}, 2, "port"},         {{"--stocks", "0"}, 2, "--stocks"},
        {{"--clock", "yesterday"}, 1, "bad clock"},    {{"--clock-rate", "0"}, 2, "--clock-rate"},
        {{"--clock-rate", "fast"}, 2, "--clock-rate"}, {{"--fault", "data answer=perhaps"}, 1, "bad fault"},
    };
    for (const auto& c : cases) {
        QStringList args{"--state-dir", state, "--login-port", "0", "--balancer-port", "0",
                         "--data-port", "0",   "--http-port",  "0"};
        // The case's arguments come last, so --data-port 70000 follows --data-port 0. A program
        // that accepted them and kept running would show up as -1.
        ProgramRun r = runProgram(args + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
}

TEST(Program, StateFolderKeepsItsUsers)
{
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    QByteArray first = usersAfterOneRun(state);
    // A missing users.txt reads as empty, and two empty results would compare equal, so the first
    // must hold a user.
    ASSERT_TRUE(first.contains("\ndemo "));
    EXPECT_EQ(usersAfterOneRun(state), first) << "created once, then reused";
    EXPECT_EQ(QFile(state).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

// A running clock with a rate goes that many times as fast as real time (a whole trading day in
// minutes for the walks); the control line's "clock run" keeps the rate.
TEST(Program, ClockRateRunsTheClockThatManyTimesAsFast)
{
    qv::test::TestServer::Options o;
    o.clock = QStringLiteral("2024-01-10 09:00");
    o.extraArguments = {"--clock-runs", "--clock-rate", "600"};
    qv::test::TestServer server(o);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    // Skips three characters, the length of "OK ", before the date. Text that does not parse gives
    // an invalid time.
    auto clockAt = [&] {
        const QString reply = server.control(QStringLiteral("clock"));
        return QDateTime::fromString(reply.mid(3), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // The empty entry checks the rate given at the start. The second sets the clock back to 09:00,
    // so the ten minutes must be gained again.
    for (const char* restart : {"", "clock run 2024-01-10 09:00"}) {
        if (*restart) {
            ASSERT_EQ(server.control(QString::fromLatin1(restart)), QStringLiteral("OK"));
        }
        const QDateTime start(QDate(2024, 1, 10), QTime(9, 0));
        // Past 09:10 once a second of real time went by (ten minutes at 600 times).
        QElapsedTimer real;
        real.start();
        ASSERT_TRUE(clockAt().isValid());
        // 1100 ms at 600 times is 660 s, so the clock should show about 09:11, a minute past the
        // limit checked below.
        while (real.elapsed() < 1100)
            QThread::msleep(10);
        const QDateTime t = clockAt();
        EXPECT_GE(start.secsTo(t), 600) << restart << " " << t.toString().toStdString();
    }
}

} // namespace
