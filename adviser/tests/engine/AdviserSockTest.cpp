// The adviser's receive client against the local test server: the request texts, the scripted
// day's files and advice records, and the receive results of every answer the server can give.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <map>
#include <stdexcept>
#include <string>

#include "adviser/engine/AdviserFiles.h"
#include "adviser/engine/AdviserPages.h"
#include "adviser/engine/QVASock.h"
#include "adviser/tests/engine/AdviserClientAtServer.h"
#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/login/QVcomLink.h"
#include "platform/settings/Registry.h"
#include "core/settings/RegInfo.h"
#include "platform/ipc/Messages.h"
#include "platform/tests/core/TestApp.h"
#include "platform/testsupport/CaughtWarnings.h"
#include "platform/text/LittleEndian.h"
#include "platform/threads/ReceiveThread.h"
#include "testserver/harness/ExchangeShapes.h"
#include "testserver/harness/TestServer.h"

using namespace qv;
using namespace qv::adv;

namespace {

class Window : public QObject, public MessageTarget {
public:
    std::vector<std::pair<int, int>> got;
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wp, std::intptr_t lp) override
    {
        if (msg == WM_QV_DATAREADY)
            got.emplace_back(int(wp), int(lp));
        return 0;
    }
};

class Host : public AdviserHost {
public:
    std::map<int, QByteArray> payloads;
    QStringList messages;
    int closeAsked = 0;
    void ShowMessage(const QString& title, const QStringList& lines) override
    {
        messages << title + u':' + lines.join(u'/');
    }
    void CloseMainWindow() override { ++closeAsked; }
    int refuse = 0; // a mode whose replies are not taken
    int fail = 0;   // a mode whose store throws
    int StoreReply(int mode, int value, const QByteArray& payload, QString& successTrace) override
    {
        if (mode == refuse)
            return -1;
        if (mode == fail)
            throw std::runtime_error("grid lost");
        payloads[mode] = payload;
        successTrace = QStringLiteral("ok %1").arg(value);
        return 0;
    }
};

class AdviserSock : public AdviserServerSuite<&test::app> {
protected:
    void SetUp() override
    {
        AdviserServerSuite::SetUp();
        if (HasFatalFailure())
            return;
        handle = WindowHandles::registerWindow(&window);
        SetAdviserHost(&host);
    }
    void TearDown() override
    {
        SetAdviserHost(nullptr);
        WindowHandles::unregisterWindow(handle);
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    }
    // Runs one request and waits for its data-ready result.
    int run(int mode, int value, const QString& body)
    {
        const size_t before = window.got.size();
        if (!RequestAdviserData(mode, value, body, handle))
            return window.got.size() > before ? window.got.back().second : -1;
        QElapsedTimer t;
        t.start();
        while (window.got.size() == before && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(AnyAdviserBusy());
        return window.got.size() > before ? window.got.back().second : -2;
    }

    Window window;
    Host host;
    WindowHandle handle = 0;
};

} // namespace

TEST_F(AdviserSock, RequestTextsOfTheModes)
{
    EXPECT_EQ(BuildAdviserRequestText(amIndexFile, QStringLiteral("Index2.dat")),
              QByteArray("-DATA7-mode20\\[ftm]Result/Index2.dat*-END-"));
    EXPECT_EQ(BuildAdviserRequestText(amTickerBasic, QStringLiteral("00000 ")),
              QByteArray("-DATA7-mode102\\code00000 /next2+radio=-END-"));
    EXPECT_EQ(BuildAdviserRequestText(amAdviceData, QStringLiteral("72031 ")),
              QByteArray("-DATA7-mode75\\code72031 /-END-"));
    EXPECT_EQ(BuildAdviserRequestText(amCodeNames, QString()), QByteArray("-DATA7-mode105\\-END-"));
    EXPECT_EQ(CodeListEntry(QStringLiteral("72"), 4, true), QStringLiteral("00723 "));
    EXPECT_EQ(CodeListEntry(QStringLiteral("7203"), 5, true), QStringLiteral("72032 "));
    EXPECT_EQ(CodeListEntry(QStringLiteral("7203"), 5, false), QStringLiteral("72035 "));
    EXPECT_EQ(GetAdviserModeName(187), QStringLiteral("アドバイザーデータ取得"));
    EXPECT_EQ(GetAdviserModeName(23), QStringLiteral("不明"));
}

TEST_F(AdviserSock, FetchesTheScriptedDaysFilesAndAdvice)
{
    ASSERT_EQ(run(amIndexFile, 0, QStringLiteral("Index2.dat")), 0);
    TIndex2 index;
    ParseIndex2(host.payloads[amIndexFile], index);
    ASSERT_EQ(index.Count, 12);
    EXPECT_EQ(index.Items[1].PageKind, 0);
    EXPECT_EQ(index.Items[5].PageKind, 1);
    EXPECT_EQ(index.Items[1].FileName, QStringLiteral("ADV001.RSL"));

    // The server's clock is 10:30: the file of the 10:30 update, next one 10:40.
    ASSERT_EQ(run(amConditionFile, 2, index.Items[1].FileName), 0);
    TAdviserPage page;
    int hhmm = 0;
    ASSERT_TRUE(StoreConditionHits(page, 2, host.payloads[amConditionFile], &hhmm));
    EXPECT_EQ(hhmm, 1030);
    EXPECT_EQ(page.Schedule[0], 1040);
    ASSERT_GT(page.grid(2).Count, 0);

    QString body;
    page.RequestList.clear();
    for (int i = 0; i < page.grid(2).Count; ++i) {
        page.RequestList.push_back({page.grid(2).Rows[size_t(i)].Code, page.grid(2).Rows[size_t(i)].Market, 2});
        body += CodeListEntry(page.grid(2).Rows[size_t(i)].Code, page.grid(2).Rows[size_t(i)].Market, false);
    }
    ASSERT_EQ(run(amAdviceData, int(page.RequestList.size()), body), 0);
    ApplyAdviceQuotes(page, host.payloads[amAdviceData], {}, nullptr);
    EXPECT_NE(page.grid(2).Rows[0].Current, kEmpty);
    EXPECT_NE(page.grid(2).Rows[0].PrevClose, kEmpty);

    ASSERT_EQ(run(amHistoryFile, 0, QStringLiteral("XKB0000000000ADV2.TIM")), 0);
    ExtractHistoryTable history;
    StoreExtractHistory(host.payloads[amHistoryFile], history, false);
    EXPECT_GT(history.records, 0);

    // Before the first update of the day there is no condition file.
    server->control(QStringLiteral("clock 2024-01-10 08:50"));
    EXPECT_EQ(run(amConditionFile, 1, index.Items[1].FileName), 107);
    server->control(QStringLiteral("clock 2024-01-10 10:30"));
}

TEST_F(AdviserSock, ResultsOfTheServersAnswers)
{
    struct Case {
        const char* fault;
        int result;
    };
    const Case cases[] = {
        {"data mode=20 answer=NoData", 107},
        {"data mode=20 answer=Error!", 105},
        // "Error!NoData" in two pieces is one answer: no data.
        {"data mode=20 answer=Error!NoData split=6,rest gap=10", 107},
        {"data mode=20 answer=Error!NoData split=7,rest gap=10", 107},
        // "Error!" with the connection held open is the server's error, not the time-out (101).
        {"data mode=20 answer=Error! end=stall", 105},
        {"data mode=20 answer=Error!NoData split=6,rest gap=10 end=stall", 107},
        {"data mode=20 answer=noend", 101}, // "ANS" without "END" waits for more data
        {"data mode=20 oversize", 110},
        {"data mode=20 split=5,30,rest gap=30", 0},
        {"data mode=20 drop=15", 104},
    };
    for (const Case& c : cases) {
        server->clearFaults();
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.fault))) << c.fault;
        EXPECT_EQ(run(amIndexFile, 0, QStringLiteral("Index2.dat")), c.result) << c.fault;
    }
    server->clearFaults();
    // A reply the window does not take ends by the deadline.
    host.refuse = amConditionFile;
    EXPECT_EQ(run(amConditionFile, 7, QStringLiteral("ADV001.RSL")), 101);
    // A closed data server.
    DataServerPort = 1;
    EXPECT_EQ(run(amIndexFile, 0, QStringLiteral("Index2.dat")), 100);
}

// Over every shape of the exchange a data server may use (test::kExchangeShapes). Whatever comes
// with the Ready answer goes with it, so every shape stores what the plain one does. A frame the
// server closed before its end is a broken reply: nothing is stored.
TEST_F(AdviserSock, EveryShapeOfTheExchangeStoresTheSameReply)
{
    struct Case {
        const char* what;
        const char* rule;
        int mode;
        const char* body;
        int result;
    };
    const Case cases[] = {
        {"index file", "data mode=20", amIndexFile, "Index2.dat", 0},
        {"code names", "data mode=105", amCodeNames, "", 0},
        {"error and no data", "data mode=20 answer=Error!NoData", amHistoryFile, "XKB0000000000ADV2.TIM", 107},
        {"error, connection held open", "data mode=20 answer=Error! end=stall", amHistoryFile, "XKB0000000000ADV2.TIM",
         105},
    };
    std::map<int, QByteArray> plain; // what each mode stored in the plain exchange
    for (const test::ExchangeShape& shape : test::kExchangeShapes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(shape.name) + ": " + c.what);
            ASSERT_TRUE(test::UseExchangeShape(*server, shape, c.rule));
            const bool broken = shape.cut && c.result == 0;
            host.payloads.erase(c.mode);
            EXPECT_EQ(run(c.mode, 0, QString::fromLatin1(c.body)), broken ? RecvStatusResult(StDisconnect) : c.result);
            const QByteArray got = host.payloads.count(c.mode) ? host.payloads[c.mode] : QByteArray("(none)");
            if (broken) {
                EXPECT_EQ(got, QByteArray("(none)"));
                continue;
            }
            if (!plain.count(c.mode))
                plain[c.mode] = got;
            EXPECT_EQ(got, plain[c.mode]);
        }
    }
    TIndex2 index;
    ParseIndex2(plain[amIndexFile], index);
    EXPECT_EQ(index.Count, 12);
    EXPECT_GT(plain[amCodeNames].size(), 0);
    EXPECT_EQ(plain[amHistoryFile], QByteArray("(none)"));
}

// What leaves the receive thread's body does not pass unseen, and the request still ends once,
// with its flag down: a closing trace line that cannot be written ends it as a failure.
TEST_F(AdviserSock, AClosingLineThatCannotBeWrittenEndsTheRequestAsAFailure)
{
    struct FailingSink : RecordingSink {
        bool failed = false;
        void AppendLog(const QString& line, bool applyLimit) override
        {
            if (!failed && line.contains(QLatin1String("No Demand Data"))) {
                failed = true;
                throw std::runtime_error("log lost");
            }
            RecordingSink::AppendLog(line, applyLimit);
        }
    };
    testsupport::CaughtWarnings caught;
    FailingSink sink;
    SetTraceSink(&sink);
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=20 answer=NoData")));
    EXPECT_EQ(run(amIndexFile, 0, QStringLiteral("Index2.dat")), RecvStatusResult(StException));
    ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    SetTraceSink(nullptr);
    EXPECT_TRUE(sink.failed);
    EXPECT_EQ(window.got.size(), 1u);
    const QStringList reported = caught.taken().filter(QStringLiteral("receive thread"));
    ASSERT_EQ(reported.size(), 1) << reported.join(u'\n').toStdString();
    EXPECT_TRUE(reported[0].contains(QLatin1String("log lost"))) << reported[0].toStdString();
    EXPECT_TRUE(sink.lines.last().endsWith(RecvStatusText(StException))) << sink.lines.join(u'\n').toStdString();
}

// A store that fails ends its request as a failure the window hears of, once, and the log says
// what failed.
TEST_F(AdviserSock, AStoreThatFailsEndsTheRequestAsAFailureAndIsLogged)
{
    testsupport::CaughtWarnings caught;
    host.fail = 182;
    EXPECT_EQ(run(amConditionFile, 3, QStringLiteral("ADV001.RSL")), RecvStatusResult(StException));
    ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    host.fail = 0;
    EXPECT_EQ(window.got.size(), 1u);
    const QStringList reported = caught.taken().filter(QStringLiteral("storing a reply"));
    ASSERT_EQ(reported.size(), 1) << reported.join(u'\n').toStdString();
    EXPECT_TRUE(reported[0].contains(QLatin1String("grid lost"))) << reported[0].toStdString();
    EXPECT_EQ(run(amConditionFile, 3, QStringLiteral("ADV001.RSL")), 0);
}

// The socket steps run through core's exchange; the adviser's trace has no "GetData" step and
// marks every line of a condition-file request with its grid.
TEST_F(AdviserSock, TraceLinesOfOneRequest)
{
    RecordingSink sink;
    SetTraceSink(&sink);
    ASSERT_EQ(run(amConditionFile, 3, QStringLiteral("ADV001.RSL")), 0);
    SetTraceSink(nullptr);
    const QString g = QStringLiteral("  Grid [3]");
    const QStringList want = {QStringLiteral("[182]∥BufSize [4036]"),  QStringLiteral("[182]∥Socket Create") + g,
                              QStringLiteral("[182]∥Socket Open") + g, QStringLiteral("[182]∥Socket Close") + g,
                              QStringLiteral("[182]∥Socket Free") + g, QStringLiteral("[182]ok 3") + g};
    QStringList got;
    for (const QString& line : sink.lines)
        if (line.startsWith(QLatin1String("[182]")))
            got << line;
    EXPECT_EQ(got, want) << sink.lines.join(u'\n').toStdString();
}

TEST_F(AdviserSock, WithoutASessionItLogsInAgainOrGivesUpCleanly)
{
    QTemporaryDir settingsDir;
    qputenv("QV_SETTINGS_DIR", settingsDir.path().toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    Registry& reg = Registry::currentUser();
    reg.writeDword(qv::kMainKey, QStringLiteral("QVcomLoginPort"), server->loginPort());
    reg.writeDword(qv::kMainKey, QStringLiteral("QVcomBalancerPort"), server->balancerPort());
    LoginServerAddress = QStringLiteral("127.0.0.1");
    LoginProfile().LoginKind = '2';
    LoginProfile().ProgramNo = 106;
    ASSERT_TRUE(TQVcomLibrary::instance().Load(QString::fromLocal8Bit(qgetenv("QV_BIN_DIR"))))
        << TQVcomLibrary::instance().ErrorText().toStdString();

    // A login the server refuses: the message, the window asked to close, no family left busy.
    RegInfo.UserId = QStringLiteral("nobody:wrong");
    ReceptNo = QStringLiteral("000000");
    EXPECT_FALSE(RequestAdviserData(amAdviceData, 1, QStringLiteral("72031 "), handle));
    EXPECT_FALSE(AnyAdviserBusy());
    EXPECT_EQ(host.closeAsked, 1);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith(QStringLiteral("受信エラー:")));
    EXPECT_TRUE(host.messages[0].endsWith(QStringLiteral("モード [アドバイザーデータ取得]")));

    // The stored login works: kind "2", program 106, and the request goes on.
    ResetAdviserClient();
    LoginDownTick = 0;
    RegInfo.UserId = server->demoLoginText();
    ReceptNo = QStringLiteral("000000");
    const qsizetype before = server->requestLog(QStringLiteral("login")).size();
    EXPECT_EQ(run(amIndexFile, 0, QStringLiteral("Index2.dat")), 0);
    EXPECT_NE(ReceptNo, QStringLiteral("000000"));
    bool adviserLogin = false;
    for (const QByteArray& m : server->requestLog(QStringLiteral("login")).mid(before))
        adviserLogin = adviserLogin || (m.mid(1, 2) == "I1" && m.mid(3, 1) == "2" && m.contains("106"));
    EXPECT_TRUE(adviserLogin);
    qunsetenv("QV_SETTINGS_DIR");
}
