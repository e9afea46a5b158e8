// The FTP client and the transfer calls on it against the test service's real file server
// (pyftpdlib started by the harness).

#include "platform/ftp/FtpClient.h"
#include "platform/ftp/QVFTP.h"
#include "platform/testsupport/FullDisk.h"
#include "testserver/harness/TestServer.h"
#include "platform/testsupport/CoreApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QCoreApplication* app() { return testsupport::coreApp("qv_platform_net_tests"); }

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Values run over
// the whole byte range, CR and LF included, which makes a transfer that converts line ends show up
// as a difference.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, 0);
    for (char& c : b)
        c = char(g.bounded(256));
    return b;
}

// Gives each test a server object of its own, with a large V01TEST.EXE and a small list in
// autoupdate, and an empty local folder to fetch into. googletest builds a new fixture for each
// test, so nothing fetched by one is found by the next.
class FtpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        test::TestServer::Options o;
        o.ftp = true;
        server = std::make_unique<test::TestServer>(o);
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the
        // server and its port without asking again.
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_NE(server->ftpPort(), 0) << server->errorText().toStdString();
        content = randomBytes(300000, 7);
        put(QStringLiteral("V01TEST.EXE"), content);
        // QFile creates no folders, so autoupdate must exist before the list is put into it.
        QDir().mkpath(server->filesDir() + QStringLiteral("/autoupdate"));
        put(QStringLiteral("autoupdate/QVSUPDATE.TXT"), "00001 0 1 x A.DAT 3\r\n");
        ASSERT_TRUE(local.isValid());
    }
    // Places a file where the server serves it. The file is closed, and so flushed, when f goes
    // out of scope. A failed ASSERT here leaves only this method: the test is marked as failed,
    // but its caller goes on.
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile f(QDir(server->filesDir()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    FtpSettings settings(const QString& password = {}) const
    {
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server->ftpPort();
        s.user = QStringLiteral("qvsuser");
        // An empty password stands for the server's right one, so a test cannot ask for a login
        // with an empty password through this method.
        s.password = password.isEmpty() ? server->ftpPassword() : password;
        s.connectTimeoutMs = 5000;
        return s;
    }
    QString localPath(const QString& name) const { return local.filePath(name); }
    // A file that cannot be opened reads as empty. Comparing with content that is not empty
    // therefore also proves that the file exists.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<test::TestServer> server;
    QByteArray content;
    QTemporaryDir local;
};

} // namespace

TEST_F(FtpFixture, FetchesFilesOverOneSessionAndNeverLogsThePassword)
{
    FtpClient c;
    QStringList protocol;
    // Starting at -1 tells a callback that never came from one that reported zero.
    qint64 lastDone = -1, lastTotal = -1;
    // Set before open so that the login commands are recorded too.
    c.onProtocol = [&](const QString& line, bool) { protocol << line; };
    c.onProgress = [&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
    };
    ASSERT_TRUE(c.open(settings())) << c.errorText().toStdString();
    ASSERT_TRUE(c.get(QStringLiteral("/V01TEST.EXE"), localPath(QStringLiteral("a.tmp"))))
        << c.errorText().toStdString();
    EXPECT_EQ(readAll(localPath(QStringLiteral("a.tmp"))), content);
    // The last report must reach the full size. It is checked before the second get, which would
    // overwrite both values.
    EXPECT_EQ(lastDone, content.size());
    EXPECT_EQ(lastTotal, content.size());
    ASSERT_TRUE(c.get(QStringLiteral("/autoupdate/QVSUPDATE.TXT"), localPath(QStringLiteral("u.txt"))));
    EXPECT_EQ(readAll(localPath(QStringLiteral("u.txt"))), QByteArray("00001 0 1 x A.DAT 3\r\n"));
    c.close();

    EXPECT_TRUE(protocol.contains(QStringLiteral("USER qvsuser")));
    EXPECT_TRUE(protocol.contains(QStringLiteral("PASS ****")));
    // Searching the joined lines finds the password anywhere in the protocol, not just in the PASS
    // command.
    EXPECT_FALSE(protocol.join(u'\n').contains(server->ftpPassword()));
    // Passive mode, binary.
    EXPECT_TRUE(protocol.filter(QRegularExpression(QStringLiteral("^(EPSV|PASV)"))).size() >= 2);
    EXPECT_TRUE(protocol.contains(QStringLiteral("TYPE I")));
    // The whole log is compared, so a repeated or additional transfer would fail here as well.
    EXPECT_EQ(server->ftpLog(),
              (QStringList{QStringLiteral("RETR /V01TEST.EXE"), QStringLiteral("RETR /autoupdate/QVSUPDATE.TXT")}));
}

TEST_F(FtpFixture, FailuresAreToldApartAndLeaveNoFile)
{
    struct Case {
        const char* what;
        QString password;
        QString fault;
        // The last two rows must be refused as bad names: one climbs above the root, and in the
        // other the CR LF would end the command line and make the rest a command of its own.
        QString remote;
        int port; // 0 the server's
        FtpClient::Error error;
    };
    // A port nobody listens on: one the file server had, now closed.
    const Case cases[] = {
        {"wrong password",
         QStringLiteral("wrong"),
         {},
         QStringLiteral("/V01TEST.EXE"),
         0,
         FtpClient::Error::LoginDenied},
        {"missing file", {}, {}, QStringLiteral("/V01NONE.EXE"), 0, FtpClient::Error::FileNotFound},
        {"missing folder", {}, {}, QStringLiteral("/nofolder/x.txt"), 0, FtpClient::Error::FileNotFound},
        {"data connection dropped",
         {},
         QStringLiteral("drop=100000"),
         QStringLiteral("/V01TEST.EXE"),
         0,
         FtpClient::Error::Transfer},
        {"path out of the root", {}, {}, QStringLiteral("/../etc/passwd"), 0, FtpClient::Error::BadName},
        {"control characters", {}, {}, QStringLiteral("/a\r\nDELE x"), 0, FtpClient::Error::BadName},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Set for each row, also when empty, so that a fault from an earlier row does not carry
        // over.
        server->ftpFault(k.fault);
        const QString out = localPath(QStringLiteral("out.tmp"));
        FtpClient c;
        FtpSettings s = settings(k.password);
        // The wrong password must fail in open, the other rows in get. Whichever call fails first
        // leaves the error that is compared below.
        bool ok = c.open(s);
        if (ok)
            ok = c.get(k.remote, out);
        EXPECT_FALSE(ok);
        EXPECT_EQ(c.error(), k.error) << c.errorText().toStdString();
        // Also holds for the dropped connection, where part of the file may already have arrived.
        EXPECT_FALSE(QFile::exists(out));
    }
    server->ftpFault(QString());
    FtpClient refused;
    FtpSettings s = settings();
    s.port = 1; // nothing listens there
    EXPECT_FALSE(refused.open(s));
    EXPECT_EQ(refused.error(), FtpClient::Error::ConnectFailed);
}

// A download that does not arrive whole, or does not fit on the disk, keeps the file it would
// have replaced and says why.
TEST_F(FtpFixture, AFailedDownloadKeepsTheOldFile)
{
    struct Case {
        const char* what;
        QString fault;
        // With 0 the first byte finds no room. With 65536 the 300000 bytes of the download run out
        // of room on the way.
        qint64 room; // -1: the disk has room
        FtpClient::Error error;
    };
    const Case cases[] = {
        {"full disk", {}, 0, FtpClient::Error::LocalFile},
        {"disk fills midway", {}, 65536, FtpClient::Error::LocalFile},
        {"data connection dropped", QStringLiteral("drop=100000"), -1, FtpClient::Error::Transfer},
    };
    const QByteArray old(300, 'o');
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        server->ftpFault(k.fault);
        testsupport::FullFolder folder;
        const QString out = folder.filePath(QStringLiteral("V01TEST.EXE"));
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The old file is written and closed before the room is limited, so the limit meets the
        // download alone.
        ASSERT_EQ(f.write(old), old.size());
        f.close();
        // Reports by its return value instead of by checks: the error number, a space and the
        // text. The two other outcomes, "not connected: " and "fetched", do not begin with a
        // number and so fail the comparison below.
        const auto step = [&] {
            FtpClient c;
            if (!c.open(settings()))
                return QStringLiteral("not connected: ") + c.errorText();
            if (c.get(QStringLiteral("/V01TEST.EXE"), out))
                return QStringLiteral("fetched");
            return QString::number(int(c.error())) + u' ' + c.errorText();
        };
        // The direct call is wrapped in an optional to match what run returns; an empty one stops
        // the test before it is dereferenced.
        const std::optional<QString> said = k.room < 0 ? std::optional<QString>(step()) : folder.run(step, k.room);
        ASSERT_TRUE(said.has_value());
        // The space after the number keeps one error from matching another whose number merely
        // begins with the same digits.
        EXPECT_TRUE(said->startsWith(QString::number(int(k.error)) + u' ')) << said->toStdString();
        if (k.error == FtpClient::Error::LocalFile) {
            EXPECT_TRUE(said->contains(QStringLiteral("cannot write ") + out)) << said->toStdString();
        }
        EXPECT_EQ(readAll(out), old);
        // The old file must be the only entry, so a partial download left under another name fails
        // too.
        EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("V01TEST.EXE")});
    }
}

TEST_F(FtpFixture, AbortEndsAThrottledTransferAndTheSessionGoesOn)
{
    // Slows the transfer so that the abort comes while bytes are still on their way.
    server->ftpFault(QStringLiteral("throttle=40000"));
    FtpClient c;
    ASSERT_TRUE(c.open(settings()));
    qint64 seen = 0;
    c.onProgress = [&](qint64 done, qint64) { seen = done; };
    // Aborts only once progress has been reported, so it hits a running transfer and not its
    // preparation. Both callbacks run while get has not yet returned, and they share seen.
    c.onIdle = [&] {
        if (seen > 0)
            c.abort();
    };
    const QString out = localPath(QStringLiteral("slow.tmp"));
    EXPECT_FALSE(c.get(QStringLiteral("/V01TEST.EXE"), out));
    EXPECT_EQ(c.error(), FtpClient::Error::Aborted);
    EXPECT_LT(seen, content.size());
    EXPECT_FALSE(QFile::exists(out));

    // The same client fetches again without a new open. The idle callback must go first: seen is
    // still above zero from the first transfer, so it would abort this one as well.
    server->ftpFault(QString());
    c.onIdle = nullptr;
    ASSERT_TRUE(c.get(QStringLiteral("/V01TEST.EXE"), out)) << c.errorText().toStdString();
    EXPECT_EQ(readAll(out), content);
}

TEST_F(FtpFixture, TransferCallsReportThroughTheirCallbackKinds)
{
    using namespace qv::qvftp;
    struct Seen {
        QStringList trace;
        qint64 maximum = -1, position = -1;
        QStringList errors;
    } seen;
    // Sorts each report by its kind: position and maximum carry a number, trace and error a text.
    // It holds seen by reference, so assigning an empty value to seen between the steps clears the
    // lists and puts both numbers back to -1.
    auto cb = [&](int kind, qint64 value, const QString& text) {
        if (kind == kTrace)
            seen.trace << text;
        else if (kind == kPosition)
            seen.position = value;
        else if (kind == kMaximum)
            seen.maximum = value;
        else if (kind == kError)
            seen.errors << text;
    };
    const QString host = QStringLiteral("127.0.0.1");
    const QString user = QStringLiteral("qvsuser");
    const uint16_t port = server->ftpPort();
    ASSERT_TRUE(FTPGetFile(cb, host, user, server->ftpPassword(), QStringLiteral("/"), QStringLiteral("V01TEST.EXE"),
                           localPath(QStringLiteral("V01TEST.tmp")), port));
    EXPECT_EQ(seen.maximum, content.size());
    EXPECT_EQ(seen.position, content.size());
    // The folder is passed apart from the name, and RETR carries the bare name.
    EXPECT_TRUE(seen.trace.contains(QStringLiteral("RETR V01TEST.EXE")));
    EXPECT_TRUE(seen.errors.isEmpty());

    // The error texts the callers rewrite.
    seen = {};
    EXPECT_FALSE(FTPGetFile(cb, host, user, QStringLiteral("bad"), QStringLiteral("/"), QStringLiteral("V01TEST.EXE"),
                            localPath(QStringLiteral("x.tmp")), port));
    // Comparing the whole list also proves that the failure is reported exactly once.
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("User qvsuser cannot log in.")});
    seen = {};
    EXPECT_FALSE(FTPGetFile(cb, host, user, server->ftpPassword(), QStringLiteral("/"), QStringLiteral("V01NONE.EXE"),
                            localPath(QStringLiteral("x.tmp")), port));
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("V01NONE.EXE: The system cannot find the file specified.")});
    seen = {};
    server->ftpFault(QStringLiteral("throttle=40000"));
    // Records the report first and then aborts from inside the callback, at the first position
    // above zero. FTPAbort takes no argument, so it has to find the running transfer by itself.
    auto aborting = [&](int kind, qint64 value, const QString& text) {
        cb(kind, value, text);
        if (kind == kPosition && value > 0)
            FTPAbort();
    };
    EXPECT_FALSE(FTPGetFile(aborting, host, user, server->ftpPassword(), QStringLiteral("/"),
                            QStringLiteral("V01TEST.EXE"), localPath(QStringLiteral("y.tmp")), port));
    // An abort arrives as an error with this fixed text, which is how a caller can tell it from
    // other failures.
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("FTPAbort")});
    server->ftpFault(QString());

    // The session form: the list from its folder, then a file from the same folder.
    put(QStringLiteral("autoupdate/A.DAT"), "abc");
    seen = {};
    // The later calls name neither host nor session: they work on the one opened here, so nothing
    // after this makes sense if it fails.
    ASSERT_TRUE(FTPOpen(cb, host, user, server->ftpPassword(), port));
    EXPECT_TRUE(FTPGet(cb, QStringLiteral("/autoupdate/"), QStringLiteral("QVSUPDATE.TXT"),
                       localPath(QStringLiteral("QVSUPDATE.TXT"))));
    // An empty folder stays in the one the previous call went to. A.DAT was put only into
    // autoupdate, so finding it proves that.
    EXPECT_TRUE(FTPGet(cb, QString(), QStringLiteral("A.DAT"), localPath(QStringLiteral("A.DAT.tmp"))));
    FTPClose(cb);
    EXPECT_EQ(readAll(localPath(QStringLiteral("A.DAT.tmp"))), QByteArray("abc"));
    // The same request that worked before FTPClose must now fail, as no session is open.
    EXPECT_FALSE(FTPGet(cb, QString(), QStringLiteral("A.DAT"), localPath(QStringLiteral("B.tmp"))));
}

TEST(FtpNames, PlainFileNamesOnly)
{
    for (const char* good : {"QVSUPDATE.TXT", "V01240110501.EXE", "a_b-c.dat"})
        EXPECT_TRUE(IsPlainFileName(QString::fromLatin1(good))) << good;
    // Refused are the empty name, names that begin with a dot, both kinds of path separator,
    // spaces and control characters. A dot further on is fine, as the names above show.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", ".hidden", "a b", "x\ny"})
        EXPECT_FALSE(IsPlainFileName(QString::fromLatin1(bad))) << bad;
}
