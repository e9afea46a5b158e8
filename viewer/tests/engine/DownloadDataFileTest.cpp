// The download client against the local test server: the balancer query ("B4") before each
// attempt, the mode-87 request, the file written under its own name, the retry, the failure
// count, the server's faults and the local-copy mode.
#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/system/SysHelpers.h"
#include "platform/settings/Registry.h"
#include "platform/tests/core/TestApp.h"
#include "screening/engine/QVSSockData.h"
#include "testserver/harness/ExchangeShapes.h"
#include "testserver/harness/ServerSuite.h"
#include "viewer/engine/DownloadDataFile.h"

using namespace qv;
using namespace qv::viewer;

namespace {

class Download : public test::OwnSettingsServerSuite<test::app> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OwnSettingsServerSuite::SetUp());
        server->control(QStringLiteral("clear log"));
        server->control(QStringLiteral("file clear"));
        c.Balancers = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("127.0.0.1")};
        c.BalancerPort = server->balancerPort();
        c.DataPort = server->dataPort();
        c.UserId = server->demoLoginText();
        c.ReceptNo = QStringLiteral("123456");
        c.DataFolder = folder.path();
        c.Wait = [this](int ms) { waits << ms; };
        c.Trace = [this](const QString& line) { trace << line; };
        c.Report = [this](int code, const QString& text) { reports << QStringLiteral("%1 ").arg(code) + text; };
        c.ShowError = [this](const QString& title, const QString& text) { errors << title + u'|' + text; };
    }
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
    int dataRequests(const QByteArray& name)
    {
        int n = 0;
        for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
            n += r.contains("-DATA2-mode87\\fname" + name + "/-END-") ? 1 : 0;
        return n;
    }
    QTemporaryDir folder;
    TDownloadConnection c;
    QStringList trace, reports, errors;
    QList<int> waits;
};

} // namespace

TEST_F(Download, AsksTheBalancerThenWritesTheFileUnderItsOwnName)
{
    ASSERT_EQ(server->control(QStringLiteral("ranking 20240105 3")), QStringLiteral("OK"));
    ASSERT_EQ(DownloadDataFile(c, QStringLiteral("SMRKDATE.DAT")), 0);
    QFile f(path(QStringLiteral("SMRKDATE.DAT")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 8);
    EXPECT_EQ(uint8_t(bytes[4]), 3);
    EXPECT_TRUE(trace.contains(QStringLiteral("Transmit [B4]")));
    EXPECT_TRUE(trace.contains(QStringLiteral("XKVFILE : SMRKDATE.DAT")));
    EXPECT_TRUE(trace.contains(QStringLiteral("[87]∥Socket GetData")));
    EXPECT_EQ(dataRequests("SMRKDATE.DAT"), 1);
    // The query joins the fields as held: the login text, the ReceptNo, the current server.
    const auto b4 = server->requestLog(QStringLiteral("balancer"));
    ASSERT_FALSE(b4.isEmpty());
    EXPECT_TRUE(b4.last().startsWith("B4        " + c.UserId.toLatin1() + "123456"));
    EXPECT_TRUE(reports.contains(QStringLiteral("102 Receiver Address [127.0.0.1]")));
    EXPECT_TRUE(reports.contains(QStringLiteral("103 Request Number [123456]")));
    EXPECT_EQ(c.History.ReceiveServers, QStringList{QStringLiteral("127.0.0.1")});
}

TEST_F(Download, TheFifthFailureInARowAndOnlyItIsReported)
{
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(DownloadDataFile(c, QStringLiteral("NOSUCH.DAT")), 13) << k;
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("NOSUCH.DAT")), 13);
    EXPECT_EQ(errors, QStringList{QStringLiteral("エラー|") + scr::SocketErrorText(13)});
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("NOSUCH.DAT")), 13);
    EXPECT_EQ(errors.size(), 1) << "the sixth failure shows nothing";
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("NOSUCH.DAT"))));
    // "NoData" is retried once, 1000 ms later.
    EXPECT_EQ(dataRequests("NOSUCH.DAT"), 12);
    EXPECT_EQ(waits.count(1000), 6);
    // A success starts the count again.
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("SMRKGIDX.DAT")), 0);
    EXPECT_EQ(c.FailureCount, 0);
}

TEST_F(Download, NamesWithAPathAreNeverAskedFor)
{
    for (const char* name : {"../users.txt", ".hidden", "a/b.dat", "", "x\\y.dat"})
        EXPECT_EQ(DownloadDataFile(c, QString::fromLatin1(name)), 255) << name;
    EXPECT_TRUE(server->requestLog(QStringLiteral("data")).isEmpty());
}

TEST_F(Download, ServerFaults)
{
    struct Case {
        const char* rule;
        int result;
        int requests; // mode-87 requests seen by the server
        qsizetype buffer = kReplyBufferBytes;
    };
    const Case cases[] = {
        {"data mode=87 answer=Error! times=1", 0, 2}, // retried once, then whole
        {"data mode=87 answer=Error!", 9, 2},         // both attempts
        // "Error!NoData" in two pieces is still "no data", not a server error.
        {"data mode=87 answer=Error!NoData split=6,rest gap=10", 13, 2},
        {"data mode=87 answer=Error!NoData split=7,rest gap=10", 13, 2},
        // "Error!" with the connection held open is the server's error on both tries, not the
        // time-out; "NoData" behind it within the moment still wins.
        {"data mode=87 answer=Error! end=stall", 9, 2},
        {"data mode=87 answer=Error!NoData split=6,rest gap=10 end=stall", 13, 2},
        {"data mode=87 answer=silent", 8, 2},         // time-out, not renewed
        {"data mode=87 oversize=1000", 105, 2, 1000}, // beyond the buffer: nothing written
        {"data mode=87 truncate=0 drop=15", 105, 2},  // closed before the tail
    };
    for (const Case& k : cases) {
        // Only the time-out case waits for it; no other may end as one.
        c.TimeOut[0] = k.result == 8 ? 700 : 60000;
        c.MaxReply = k.buffer;
        server->clearFaults();
        server->control(QStringLiteral("clear log"));
        QFile::remove(path(QStringLiteral("SMRKGIDX.DAT")));
        ASSERT_TRUE(server->fault(QString::fromLatin1(k.rule))) << k.rule;
        EXPECT_EQ(DownloadDataFile(c, QStringLiteral("SMRKGIDX.DAT")), k.result) << k.rule;
        EXPECT_EQ(dataRequests("SMRKGIDX.DAT"), k.requests) << k.rule;
        EXPECT_EQ(QFile::exists(path(QStringLiteral("SMRKGIDX.DAT"))), k.result == 0) << k.rule;
    }
    EXPECT_TRUE(trace.contains(QStringLiteral("SocketError#6 : se_TimeOut")));
    EXPECT_TRUE(trace.contains(QStringLiteral("SocketError#4 : se_ServerError")));
}

// Over every shape of the exchange a data server may use (test::kExchangeShapes). Whatever comes
// with the Ready answer goes with it, so every shape writes what the plain one does. A frame the
// server closed before its end did not come correctly: the file there stays as it was.
TEST_F(Download, EveryShapeOfTheExchangeWritesTheSameFile)
{
    struct Case {
        const char* what;
        const char* rule;
        const char* file;
        int result;
    };
    const Case cases[] = {
        {"named file", "data mode=87", "SMRKGIDX.DAT", 0},
        {"error and no data", "data mode=87 answer=Error!NoData", "SMRKDATE.DAT", 13},
        {"error, connection held open", "data mode=87 answer=Error! end=stall", "SMRKDATE.DAT", 9},
    };
    std::map<std::string, QByteArray> plain; // what each case wrote in the plain exchange
    for (const test::ExchangeShape& shape : test::kExchangeShapes) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(shape.name) + ": " + k.what);
            ASSERT_TRUE(test::UseExchangeShape(*server, shape, k.rule));
            const QString name = QString::fromLatin1(k.file);
            const bool broken = shape.cut && k.result == 0;
            QFile::remove(path(name));
            const QByteArray old("the file that was there");
            if (broken) {
                QFile was(path(name));
                ASSERT_TRUE(was.open(QIODevice::WriteOnly));
                ASSERT_EQ(was.write(old), old.size());
            }
            EXPECT_EQ(DownloadDataFile(c, name), broken ? 105 : k.result) << trace.join(u'\n').toStdString();
            QFile f(path(name));
            const QByteArray got = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
            if (broken) {
                EXPECT_EQ(got, old);
                continue;
            }
            if (!plain.count(k.what))
                plain[k.what] = got;
            EXPECT_EQ(got, plain[k.what]);
        }
    }
    EXPECT_EQ(plain["named file"].size(), 9 * 512);
    EXPECT_EQ(plain["error and no data"], QByteArray("(none)"));
}

TEST_F(Download, AReplyOfTwentyBytesWritesAnEmptyFile)
{
    ASSERT_EQ(server->control(QStringLiteral("file EMPTY.DAT ")), QStringLiteral("OK"));
    QFile old(path(QStringLiteral("EMPTY.DAT")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    ASSERT_EQ(DownloadDataFile(c, QStringLiteral("EMPTY.DAT")), 0);
    EXPECT_EQ(QFileInfo(path(QStringLiteral("EMPTY.DAT"))).size(), 0);
}

TEST_F(Download, BalancerAnswers)
{
    // "S1E": the ReceptNo stays, a known server is taken, no error.
    c.History.Entries = {QStringLiteral("127.0.0.1*")};
    c.History.Rebuild();
    ASSERT_TRUE(server->fault(QStringLiteral("balancer kind=B4 answer=S1E")));
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("SMRKGIDX.DAT")), 0);
    EXPECT_EQ(c.ReceptNo, QStringLiteral("123456"));
    EXPECT_TRUE(trace.contains(QStringLiteral("Random Address!")));
    EXPECT_TRUE(reports.contains(QStringLiteral("102 Receiver Address (127.0.0.1)")));
    // "S0E": error 103 only in the trace; the download still runs on a known server.
    server->clearFaults();
    ASSERT_TRUE(server->fault(QStringLiteral("balancer kind=B4 answer=S0E")));
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("SMRKGIDX.DAT")), 0);
    EXPECT_TRUE(trace.contains(QStringLiteral("SocketErrorB4 [103]")));
    // No balancer at all: ReceptNo "000000" and a known server.
    server->clearFaults();
    c.BalancerPort = 1;
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("SMRKGIDX.DAT")), 0);
    EXPECT_EQ(c.ReceptNo, QStringLiteral("000000"));
    EXPECT_TRUE(trace.contains(QStringLiteral("Balancer Connection Failed 1")));
    // A temporary server replaces the balancer's choice while it is set.
    c.BalancerPort = server->balancerPort();
    c.TempServer = QStringLiteral("127.0.0.1");
    reports.clear();
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("SMRKGIDX.DAT")), 0);
    EXPECT_TRUE(reports.contains(QStringLiteral("102 Receiver Address [127.0.0.1]")));
}

TEST_F(Download, TheStopFlagEndsTheDownload)
{
    // The window sets the flag while the download runs (here: when the request is traced).
    c.Trace = [this](const QString& line) {
        if (line.startsWith(QStringLiteral("XKVFILE")))
            c.Stop = true;
    };
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("SMRKGIDX.DAT")), 65535);
    EXPECT_EQ(dataRequests("SMRKGIDX.DAT"), 0);
    // The next download starts with the flag cleared.
    c.Trace = nullptr;
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("SMRKGIDX.DAT")), 0);
}

TEST_F(Download, TheLocalFolderIsCopiedWithoutASocket)
{
    QTemporaryDir local;
    QFile src(QDir(local.path()).filePath(QStringLiteral("CPSTATE.DAT")));
    ASSERT_TRUE(src.open(QIODevice::WriteOnly));
    src.write("123456789");
    src.close();
    c.LocalFolder = local.path();
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("CPSTATE.DAT")), 0);
    EXPECT_EQ(QFileInfo(path(QStringLiteral("CPSTATE.DAT"))).size(), 9);
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("MISSING.DAT")), 0) << "the copy mode reports 0";
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MISSING.DAT"))));
    EXPECT_TRUE(server->requestLog(QStringLiteral("balancer")).isEmpty());
    EXPECT_TRUE(server->requestLog(QStringLiteral("data")).isEmpty());
}

TEST_F(Download, ReceiveServerHistory)
{
    const RegKey key = RegKey::openCurrentUser(QString::fromLatin1(kViewerKey));
    RegWriteString(key, QStringLiteral("St_Address0"), QStringLiteral("10.0.0.1"));
    RegWriteString(key, QStringLiteral("St_Address1"), QStringLiteral("not an address!"));
    RegWriteString(key, QStringLiteral("St_Address2"), QStringLiteral("10.0.0.2"));
    LoadReceiveServerHistory(c);
    EXPECT_EQ(c.History.Entries, (QStringList{QStringLiteral("10.0.0.1*"), QStringLiteral("10.0.0.2*")}));
    EXPECT_EQ(c.History.ReceiveServers, (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    // A balancer's answer replaces the loaded history.
    AddReceiveServerHistory(c, QStringLiteral("10.0.0.9"));
    AddReceiveServerHistory(c, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(c.History.ReceiveServers, QStringList{QStringLiteral("10.0.0.9")});
    SaveReceiveServerHistory(c);
    TDownloadConnection d;
    LoadReceiveServerHistory(d);
    EXPECT_EQ(d.History.ReceiveServers, QStringList{QStringLiteral("10.0.0.9")});
    // An empty history leaves the stored values.
    TDownloadConnection empty;
    SaveReceiveServerHistory(empty);
    LoadReceiveServerHistory(d);
    EXPECT_EQ(d.History.ReceiveServers, QStringList{QStringLiteral("10.0.0.9")});
}
