#pragma once
// Starts the built qvtestserver for a test: a child process on free loopback ports with a
// temporary state folder and a fixed seed and clock. Stops it in the destructor.
//
//   qv::test::TestServer server;              // fixed clock 2024-01-10 10:30, seed 1, 300 stocks
//   ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
//   server.control("fault data mode=110 split=10,20,rest gap=50");
//   ... connect to 127.0.0.1:server.dataPort() ...
//   QList<QByteArray> requests = server.requestLog("data");
//
// The program is found in the folder named by the environment variable QV_BIN_DIR (set by the
// test runner), else in the build's bin folder. The child ends when the thread that started it
// ends (or the test process dies), so create the server on a thread that outlives its use.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpSocket;

class QProcess;
class QTemporaryDir;

namespace qv::test {

// A socket time-out that a loaded machine or the sanitizer build still meets (the programs' 3.5 s
// default is too short there): what the tests' settings give the clients they point at a server.
inline constexpr int kPatientSocketTimeOutMs = 30000;

class TestServer {
public:
    struct Options {
        quint64 seed = 1;
        QString clock = QStringLiteral("2024-01-10 10:30"); // "live", "session" or a fixed time
        int stocks = 300;
        int loginPort = 0; // 0 = a free port; login and balancer get separate listeners
        int balancerPort = 0;
        int dataPort = 0;
        int httpPort = 0;
        QStringList extraArguments; // e.g. {"--fault", "login answer=MT"}
        bool ftp = false;           // also start the file server (pyftpdlib) over filesDir()
        int ftpPort = 0;
    };

    TestServer();
    explicit TestServer(const Options& options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool isRunning() const;
    QString errorText() const { return error_; }

    quint16 loginPort() const { return login_; }
    quint16 balancerPort() const { return balancer_; }
    quint16 dataPort() const { return data_; }
    quint16 httpPort() const { return http_; }
    quint16 controlPort() const { return control_; }

    // Sends one control line; returns the reply line ("OK ..." or "ERR ..."; empty on failure).
    QString control(const QString& line);
    // A control connection of its own for commands whose answers come later (a screening build):
    // sends the token and the lines; null when it cannot connect. The answers, the token's
    // first, come with readControlAnswers.
    std::unique_ptr<QTcpSocket> openControl(const QByteArray& lines);
    // Reads from the connection into got until it holds `count` answer lines or ms have passed;
    // true when it does.
    static bool readControlAnswers(QTcpSocket& s, QByteArray& got, int count, int ms);
    // Exact request bytes received by a listener ("data", "login", "balancer", "http"), in order.
    QList<QByteArray> requestLog(const QString& listener);
    // Shorthands: add a fault rule / remove every rule. True on "OK".
    bool fault(const QString& rule);
    bool clearFaults();
    // Sends every answer a hold rule keeps back; how many went to a client still waiting (-1: no "OK").
    int release();

    // The demo user of the state folder's users.txt.
    QString demoUserId() const { return userId_; }
    QString demoPassword() const { return password_; }
    // "id:password" blank padded to 16 characters, as the clients send it.
    QString demoLoginText() const;
    QString stateDir() const;
    // The program's path that was (or would be) started.
    static QString programPath();

    // The file server (Options::ftp): its port, the account's password (generated into the
    // state folder, mode 0600) and the folder it serves ("/" of the account).
    quint16 ftpPort() const { return ftp_; }
    QString ftpPassword() const { return ftpPassword_; }
    QString filesDir() const;
    // Fault rules of the file server, one a line ("throttle=20000", "drop=5000 match=EXE");
    // empty clears them. They apply from the next download.
    bool ftpFault(const QString& rules);
    // The file server's log lines: "RETR /path" per download, "LOGIN-FAILED user".
    QStringList ftpLog() const;
    // The news service's access-token prefix (<state>/news.prefix).
    QString newsTokenPrefix() const;
    // The backup areas (user/<name>, initial, sample) and a user allowed into area 1 (password:
    // the name with the lowest bit of each character inverted).
    QString backupDir() const;
    bool addBackupUser(const QString& name);
    // Writes the server's deployment values (the news token prefix and, with the file server, the
    // file accounts' passwords) into the deployment file of the settings folder, mode 0600,
    // keeping its other values.
    bool writeDeploymentFile(const QString& settingsFolder) const;

private:
    bool start(const Options& options);
    bool startFtp(int port);
    void stop();

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QProcess> ftpProcess_;
    quint16 ftp_ = 0;
    QString ftpPassword_;
    QString error_;
    QByteArray token_;
    quint16 login_ = 0, balancer_ = 0, data_ = 0, http_ = 0, control_ = 0;
    QString userId_, password_;
};

} // namespace qv::test
