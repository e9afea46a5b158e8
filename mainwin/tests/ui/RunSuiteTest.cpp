// The run command's programs with stand-ins for the server and the programs: it says what it is
// doing, QVAdviser joins the main program's session once the user has logged in (one login per
// run), and the server keeps running until the last program has ended.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace {

void writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/bash\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Waits for cond while the run goes on, reading its output; false after ms.
bool waitFor(QProcess& p, QByteArray& out, const std::function<bool()>& cond, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        p.waitForReadyRead(50);
        out += p.readAll();
        if (cond())
            return true;
    }
    return false;
}

// A run in folders of its own: the stand-ins' folder, the run's state, and the marks by which the
// test and the stand-ins tell each other what happened.
class RunSuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(state) && QDir().mkpath(marks));
    }
    void mark(const char* name)
    {
        QFile f(marks + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bool exists(const char* name) const { return QFile::exists(marks + u'/' + QLatin1String(name)); }
    void startRun()
    {
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/run-suite.sh"), bin, state});
        ASSERT_TRUE(run.waitForStarted(10000));
    }

    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin")), state = dir.filePath(QStringLiteral("state"));
    const QString marks = dir.filePath(QStringLiteral("marks"));
    const QByteArray m = QFile::encodeName(marks);
    QProcess run;
};

} // namespace

TEST_F(RunSuite, OneLoginAndTheServerStaysUntilTheLastProgramEnds)
{
    // The server: its ports and its user, then it waits to be stopped.
    writeScript(bin + QStringLiteral("/qvtestserver"),
                "while [ $# -gt 0 ]; do case $1 in --state-dir) s=$2;; --ports-file) p=$2;; esac; shift; done\n"
                "echo 'demo secret' >\"$s/users.txt\"\n"
                "echo 'READY login=9999 balancer=9998 data=9200 http=9201 control=9202' >\"$p\"\n"
                "trap 'echo stopped >" +
                    m +
                    "/server; exit 0' TERM\n"
                    "while :; do sleep 0.05; done\n");
    // The main program: logged in when told, the session's number in the store; ends when told.
    writeScript(bin + QStringLiteral("/quorvel"),
                "until [ -e " + m +
                    "/login ]; do sleep 0.05; done\n"
                    "printf '[SOFTWARE\\\\DWL\\\\QUORVEL2]\\n\"ReceptNo\"=dword:0001e240\\n' "
                    ">>\"$QV_SETTINGS_DIR/registry.reg\"\n"
                    "until [ -e " +
                    m + "/quit-main ]; do sleep 0.05; done\n");
    // The adviser: what it was given, the mark whole once it is there (renamed into place, as a
    // file being written can be seen empty); ends when told.
    writeScript(bin + QStringLiteral("/qvadviser"), "echo \"$#:$*\" >" + m + "/adviser-args.part && mv " + m +
                                                        "/adviser-args.part " + m +
                                                        "/adviser-args\n"
                                                        "until [ -e " +
                                                        m + "/quit-adviser ]; do sleep 0.05; done\n");
    // A store from an earlier run still holds that run's number.
    QDir().mkpath(state + QStringLiteral("/settings"));
    {
        QFile f(state + QStringLiteral("/settings/registry.reg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; Quorvel settings store\n\n[SOFTWARE\\DWL\\QUORVEL2]\n\"ReceptNo\"=dword:00000007\n");
    }

    ASSERT_NO_FATAL_FAILURE(startRun());
    QByteArray out;
    // It says what it is doing, and the adviser waits for the login.
    ASSERT_TRUE(waitFor(run, out, [&] { return out.contains("Starting " + QFile::encodeName(bin) + "/quorvel"); }))
        << out.constData();
    EXPECT_TRUE(out.contains("run: starting the local test server")) << out.constData();
    EXPECT_FALSE(exists("adviser-args")) << "no adviser (and no second login dialog) before the login";
    mark("login");
    ASSERT_TRUE(waitFor(run, out, [&] { return exists("adviser-args"); })) << out.constData();
    QFile args(marks + QStringLiteral("/adviser-args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll().trimmed(), QByteArray("1:123456")) << "the session's reception number";
    // The main program ends; the adviser still runs, so the server stays.
    mark("quit-main");
    ASSERT_TRUE(waitFor(run, out, [&] { return out.contains("the server keeps running"); })) << out.constData();
    EXPECT_EQ(run.state(), QProcess::Running);
    EXPECT_FALSE(exists("server"));
    mark("quit-adviser");
    ASSERT_TRUE(waitFor(run, out, [&] { return run.state() == QProcess::NotRunning; })) << out.constData();
    EXPECT_TRUE(out.contains("every program has ended")) << out.constData();
    EXPECT_TRUE(waitFor(
        run, out, [&] { return exists("server"); }, 5000))
        << "the server was stopped at the end";
}

// The screening archives take the server a while to build and only the screening program's
// download needs them: the programs start while they are still being built, and the end of the
// run stops the request.
TEST_F(RunSuite, TheProgramsStartWhileTheArchivesAreStillComing)
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")}) != 0)
        GTEST_SKIP() << "python3-pyftpdlib is missing: the run prepares no archives";
    // The server: its ports, user and control token; it takes the archive requests and, still
    // building, never answers them.
    writeScript(bin + QStringLiteral("/qvtestserver"),
                "exec /usr/bin/python3 - \"$@\" <<'PY'\n"
                "import os, signal, socket, sys\n"
                "marks = '" +
                    m +
                    "'\n"
                    "a = dict(zip(sys.argv[1::2], sys.argv[2::2]))\n"
                    "s = a['--state-dir']\n"
                    "open(s + '/users.txt', 'w').write('demo secret\\n')\n"
                    "open(s + '/control.token', 'w').write('t0ken\\n')\n"
                    "def stop(*_):\n"
                    "    open(marks + '/server', 'w').close()\n"
                    "    os._exit(0)\n"
                    "signal.signal(signal.SIGTERM, stop)\n"
                    "l = socket.socket()\n"
                    "l.bind(('127.0.0.1', 0))\n"
                    "l.listen(4)\n"
                    "open(a['--ports-file'], 'w').write('READY login=9999 "
                    "balancer=9998 data=9200 http=9201 control=%d\\n' % "
                    "l.getsockname()[1])\n"
                    "got = b''\n"
                    "conns = []\n"
                    "while got.count(b'screening') < 3:\n"
                    "    c, _ = l.accept()\n"
                    "    conns.append(c)\n"
                    "    mine = b''\n"
                    "    while mine.count(b'\\n') < 2:\n"
                    "        chunk = c.recv(4096)\n"
                    "        if not chunk:\n"
                    "            break\n"
                    "        mine += chunk\n"
                    "    c.sendall(b'OK\\n')\n"
                    "    got += mine\n"
                    "open(marks + '/asked.part', 'wb').write(got)\n"
                    "os.rename(marks + '/asked.part', marks + '/asked')\n"
                    "while True:\n"
                    "    signal.pause()\n"
                    "PY\n");
    // The file server: its port, then it waits to be stopped.
    writeScript(bin + QStringLiteral("/qvftpserver.py"),
                "import signal, sys\n"
                "a = dict(zip(sys.argv[1::2], sys.argv[2::2]))\n"
                "open(a['--ports-file'], 'w').write('READY ftp=9221\\n')\n"
                "while True:\n"
                "    signal.pause()\n");
    // The main program: started, then ends when told.
    writeScript(bin + QStringLiteral("/quorvel"),
                "touch " + m + "/main-started\nuntil [ -e " + m + "/quit-main ]; do sleep 0.05; done\n");

    ASSERT_NO_FATAL_FAILURE(startRun());
    QByteArray out;
    ASSERT_TRUE(waitFor(run, out, [&] { return exists("main-started") && exists("asked"); }))
        << "the main program waits for the archives: " << out.constData();
    QFile asked(marks + QStringLiteral("/asked"));
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    // Each on a connection of its own, so the server takes them all at once; the screening
    // program's default of 500 bars first.
    EXPECT_EQ(asked.readAll(),
              QByteArray("auth t0ken\nscreening 5\nauth t0ken\nscreening 3\nauth t0ken\nscreening 1\n"));
    // The run ends with the program; the request still waiting for its answer ends with it.
    mark("quit-main");
    ASSERT_TRUE(waitFor(run, out, [&] { return run.state() == QProcess::NotRunning; })) << out.constData();
    EXPECT_TRUE(exists("server")) << "the server was stopped at the end";
    const QByteArray tokenFile = QFile::encodeName(state) + "/testserver/control.token";
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(cmdline.readAll().contains(tokenFile))
                << "the archive request still runs as " << pid.toStdString();
        }
    }
}
