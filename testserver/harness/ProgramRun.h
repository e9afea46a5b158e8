#pragma once
// Runs a program built beside the tests as its own process against a TestServer: the demo
// user's login as a launcher makes it (a reception number), the main program's settings store
// with every address at the server, and the process, ended when the test ends (also when it
// fails early). Header only: its users link the core library.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include "core/system/SysHelpers.h"
#include "platform/sys/Process.h"
#include "testserver/harness/TestServer.h"

#include <functional>
#include <memory>

#include <fcntl.h>

namespace qv::test {

// Logs the demo user in as a launcher would; returns the reception number (empty on failure).
inline QString LoginReceptNo(const TestServer& server)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), server.loginPort());
    if (!s.waitForConnected(5000))
        return {};
    s.write(QByteArray("\x02I11") + server.demoLoginText().toLatin1() + "475000000\x03");
    QByteArray answer;
    while (!answer.contains('\x03') && s.waitForReadyRead(5000))
        answer += s.readAll();
    return answer.startsWith("\x02OK") ? QString::fromLatin1(answer.mid(3, 6)) : QString();
}

// Writes the main program's settings store into the folder: every address at the server, the
// demo user's login stored as an older version kept it (scrambled) so the session can be kept
// alive, the data folder and patient socket time-outs.
inline bool WriteMainProgramSettings(const QString& folder, const TestServer& server, const QString& dataFolder)
{
    QFile f(folder + QStringLiteral("/registry.reg"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray t = "; Quorvel settings store\n\n[SOFTWARE\\DWL\\QUORVEL2]\n";
    auto str = [&](const char* n, const QString& v) { t += QByteArray("\"") + n + "\"=\"" + v.toUtf8() + "\"\n"; };
    auto dw = [&](const char* n, int v) {
        t += QByteArray("\"") + n + "\"=dword:" + QByteArray::number(v, 16).rightJustified(8, '0') + "\n";
    };
    str("SL_Address", QStringLiteral("127.0.0.1"));
    for (const char* n : {"QV_Address0", "QV_Address1", "QV_Address2", "QV_Address3", "XK_Address0"})
        str(n, QStringLiteral("127.0.0.1"));
    str("UserId", ScrambleCredentials(server.demoLoginText().trimmed()));
    str("INSTALLDATADIR", dataFolder);
    dw("QVcomLoginPort", server.loginPort());
    dw("QVcomBalancerPort", server.balancerPort());
    dw("QVDataPort", server.dataPort());
    str("QVcomEchoHost", QStringLiteral("127.0.0.1"));
    dw("QVcomEchoPort", server.httpPort());
    for (const char* n : {"SocketTimeOut0", "SocketTimeOut1", "SocketTimeOut2"})
        dw(n, kPatientSocketTimeOutMs);
    return f.write(t) == t.size();
}

// The program of that name from the tests' own folder.
inline QString ProgramBesideTests(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// One program in its own process with its own settings folder (and the test's message folder);
// killed when it is still running at the end.
class ProgramRun {
public:
    ProgramRun() = default;
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Starts it; true once it runs. A login is handed to it as its starter hands it to a program
    // joining its session (SessionLogin.h); `handed` then tells how that handing ended.
    bool start(const QString& program, const QStringList& args, const QString& settingsFolder,
               const QString& login = {})
    {
        if (!login.isEmpty())
            handed = std::make_unique<HandOverSocket>(login.toLatin1());
        const bool started = handed ? launch(program, args, settingsFolder, handed->Variable().second,
                                             [socket = handed.get()] { socket->KeepAcrossExec(); })
                                    : launch(program, args, settingsFolder, {}, {});
        if (started && handed)
            handed->AnswerAskOf(process.processId());
        return started;
    }
    // Starts it with programEnd as the end its starter handed it; the caller holds the starter's
    // end (and answers the ask as it likes, or never).
    bool startHandedEnd(const QString& program, const QStringList& args, const QString& settingsFolder, int programEnd)
    {
        return launch(program, args, settingsFolder, QString::number(programEnd),
                      [programEnd] { ::fcntl(programEnd, F_SETFD, 0); });
    }
    // Whether the program asked for the login handed to it and got it.
    bool tookLogin() const { return handed && handed->Result() == HandOverSocket::Outcome::Answered; }

    QProcess process;
    std::unique_ptr<HandOverSocket> handed;

private:
    // With handedEnd named by the handing's variable and let through the exec by keep.
    bool launch(const QString& program, const QStringList& args, const QString& settingsFolder,
                const QString& handedEnd, const std::function<void()>& keep)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_SETTINGS_DIR"), settingsFolder);
        if (!handedEnd.isEmpty()) {
            env.insert(QLatin1String(HandOverSocket::kVariable), handedEnd);
            std::function<void()> before = process.childProcessModifier();
            process.setChildProcessModifier([keep, before] {
                if (before)
                    before();
                keep();
            });
        }
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, args);
        return process.waitForStarted(10000);
    }
};

} // namespace qv::test
