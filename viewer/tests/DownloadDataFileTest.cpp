// The named-file download against the local test server: the balancer's address, the mode-87
// request and the file written under its own name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/QVSockRequest.h"
#include "core/RegInfo.h"
#include "platform/settings/Registry.h"
#include "platform/tests/core/TestApp.h"
#include "screening/engine/QVSSockData.h"
#include "testserver/harness/TestServer.h"
#include "viewer/engine/DownloadDataFile.h"

using namespace qv;
using namespace qv::viewer;

namespace {

// One settings folder and one server serve all tests of the suite, while the download folder,
// connection and recorded lines are members and so start fresh with each test.
class Download : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        settings = new QTemporaryDir;
        // Set before the application and server are created, so settings they read from then on
        // can come from the temporary folder.
        qputenv("QV_SETTINGS_DIR", settings->path().toLocal8Bit());
        test::app();
        server = new test::TestServer;
    }
    static void TearDownTestSuite()
    {
        // The server goes first, because deleting the QTemporaryDir removes the folder from disk.
        delete server;
        delete settings;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        Registry::currentUser().writeDword(QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\"),
                                           QStringLiteral("QVcomBalancerPort"), server->balancerPort());
        // These request settings are globals that outlive a test, so each one is put back to a
        // known value. The addresses, port and ReceptNo follow the reset so that it cannot undo
        // them.
        RegInfo = TRegInfo{};
        RegInfo.UserId = server->demoLoginText();
        ResetRequestState();
        for (auto& b : BalancerAddresses)
            b = QStringLiteral("127.0.0.1");
        for (auto& a : ReceiveServerAddresses)
            a = QStringLiteral("127.0.0.1");
        DataServerPort = server->dataPort();
        ReceptNo = QStringLiteral("123456");
        c.DataFolder = folder.path();
        // Waiting does nothing here, so pauses requested through this hook cost the tests no time.
        c.Wait = [](int) {};
        c.Trace = [this](const QString& line) { trace << line; };
        c.ShowError = [this](const QString& title, const QString& text) { errors << title + u'|' + text; };
    }
    static QTemporaryDir* settings;
    static test::TestServer* server;
    QTemporaryDir folder;
    TDownloadConnection c;
    QStringList trace, errors;
};
QTemporaryDir* Download::settings = nullptr;
test::TestServer* Download::server = nullptr;

} // namespace

TEST_F(Download, WritesTheFileUnderItsOwnName)
{
    // The last argument, 3, is the value expected back in byte 4 of the downloaded file.
    ASSERT_EQ(server->control(QStringLiteral("ranking 20240105 3")), QStringLiteral("OK"));
    ASSERT_EQ(DownloadDataFile(c, QStringLiteral("SMRKDATE.DAT")), 0);
    QFile f(QDir(folder.path()).filePath(QStringLiteral("SMRKDATE.DAT")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 8);
    EXPECT_EQ(uint8_t(bytes[4]), 3);
    // Compares the whole list, so one extra trace line would fail the test too.
    EXPECT_EQ(trace, QStringList{QStringLiteral("XKVFILE : SMRKDATE.DAT")});
    EXPECT_TRUE(server->requestLog(QStringLiteral("data")).contains("-DATA2-mode87\\fnameSMRKDATE.DAT/-END-"));
}

TEST_F(Download, TheFifthFailureInARowIsReported)
{
    // The count lives in the connection and carries over from call to call, so these failures must
    // share c. Four stay silent; the fifth adds exactly one error.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(DownloadDataFile(c, QStringLiteral("NOSUCH.DAT")), 13) << k;
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("NOSUCH.DAT")), 13);
    EXPECT_EQ(errors, QStringList{QStringLiteral("エラー|") + scr::SocketErrorText(13)});
    // A failed download must not leave even an empty file behind.
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("NOSUCH.DAT"))));
    // A success starts the count again.
    EXPECT_EQ(DownloadDataFile(c, QStringLiteral("SMRKGIDX.DAT")), 0);
    EXPECT_EQ(c.FailureCount, 0);
    // Names with a path are never asked for.
    EXPECT_NE(DownloadDataFile(c, QStringLiteral("../users.txt")), 0);
    EXPECT_NE(DownloadDataFile(c, QStringLiteral(".hidden")), 0);
}
