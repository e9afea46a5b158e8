// The market-data client against the local test server over loopback: request texts, stored
// tables, trace lines, data-ready results and every scripted fault.
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "platform/ipc/Messages.h"
#include "platform/sys/TickCount.h"
#include "platform/tests/core/TestApp.h"
#include "platform/testsupport/CaughtWarnings.h"
#include "platform/threads/MainThread.h"
#include "testserver/harness/ClientAtServer.h"
#include "testserver/harness/ExchangeShapes.h"
#include "testserver/harness/ServerSuite.h"

#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace qv {
namespace {

class ReadyWindow : public QObject, public MessageTarget {
public:
    std::vector<std::pair<int, int>> got;
    std::function<void(int, int)> onReady;
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wp, std::intptr_t lp) override
    {
        if (msg == WM_QV_DATAREADY) {
            got.emplace_back(static_cast<int>(wp), static_cast<int>(lp));
            if (onReady)
                onReady(static_cast<int>(wp), static_cast<int>(lp));
        }
        return 0;
    }
};

// What the receive thread tells the work on a chart reply as the reply arrives, in order, with
// the store's view of it.
struct AheadLog {
    std::mutex lock;
    QStringList events;
    std::vector<int64_t> sizes;
    void add(const QString& e)
    {
        std::lock_guard<std::mutex> g(lock);
        if (e != QLatin1String("arrived") || events.isEmpty() || events.back() != e)
            events << e;
    }
};

class LoggedAhead : public TReplyAhead {
public:
    explicit LoggedAhead(std::shared_ptr<AheadLog> log) : log_(std::move(log)) {}
    void Arrived(const char* frame, int64_t size) override
    {
        // The bytes so far are readable up to size.
        if (size > 0)
            last_ = frame[size - 1];
        {
            std::lock_guard<std::mutex> g(log_->lock);
            log_->sizes.push_back(size);
        }
        log_->add(QStringLiteral("arrived"));
    }
    void Finish() override { log_->add(QStringLiteral("finish")); }
    void Stop() override { log_->add(QStringLiteral("stop")); }

private:
    std::shared_ptr<AheadLog> log_;
    char last_ = 0;
};

class RecordingChart : public ChartReplyTarget {
public:
    std::shared_ptr<AheadLog> aheadLog; // set: each reply is worked on as it arrives
    std::vector<bool> askedFromFirst;   // what each request told about its position
    std::unique_ptr<TReplyAhead> MakeReplyAhead(TRecvMode, bool fromFirst) override
    {
        askedFromFirst.push_back(fromFirst);
        if (!aheadLog)
            return nullptr;
        return std::make_unique<LoggedAhead>(aheadLog);
    }
    int stored = 0;
    int lastMode = 0;
    int ticks = 0;
    int executions = 0;
    int dayBars = 0;
    int64_t storedFrameSize = 0;
    bool mainChart = false;
    bool throwOnStore = false;
    bool StoreChartReply(const TParsedReply& r, bool main) override
    {
        if (throwOnStore)
            throw std::runtime_error("chart lost");
        if (aheadLog) {
            aheadLog->add(r.Ahead ? QStringLiteral("store") : QStringLiteral("store without"));
            std::lock_guard<std::mutex> g(aheadLog->lock);
            storedFrameSize = kFrameHeadSize + r.Payload.size() + kFrameTailSize;
        }
        ++stored;
        lastMode = ModeNumber(r.ReceiveMode);
        ticks = lastMode == 110 || lastMode == 111 ? r.Count : 0;
        executions = r.ExecutionCount;
        dayBars = r.DayBarCount;
        mainChart = main;
        return true;
    }
};

class TestHost : public MarketDataHost {
public:
    bool closing = false;
    int view = 5;
    std::map<WindowHandle, int> chartWindows;
    RecordingChart mainChart, windowChart;
    QStringList messages;
    bool MainWindowClosing() override { return closing; }
    int CurrentView() override { return view; }
    int ChartWindowSlot(WindowHandle h) override { return chartWindows.count(h) ? chartWindows[h] : 0; }
    ChartReplyTarget* ChartTarget(WindowHandle h) override
    {
        return ChartWindowSlot(h) > 0 ? &windowChart : &mainChart;
    }
    void ShowMessage(const QString& title, const QString& l1, const QString& l2, int) override
    {
        messages << title + QLatin1Char('|') + l1 + QLatin1Char('|') + l2;
    }
};

class MarketDataClient : public test::ServerSuite<test::app> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerSuite::SetUp());
        test::PatientSettingsRecord();
        ResetReplyTables(ReplyTables());
        ReplyTables().TickerCodes.clear();
        ReplyTables().BoardCodes.clear();
        ReplyTables().Board225Codes.clear();
        for (auto& h : ServerHistory)
            h.clear();
        ServerHistoryCount = 0;
        test::PointClientAt(*server);
        SetTraceSink(&sink);
        SetMarketDataHost(&host);
        SetHomepageFolder(dir.path());
        window = std::make_unique<ReadyWindow>();
        handle = WindowHandles::registerWindow(window.get());
        logStart = server->requestLog(QStringLiteral("data")).size();
    }

    void TearDown() override
    {
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
        SetTraceSink(nullptr);
        SetMarketDataHost(nullptr);
        SetHomepageFolder(QString());
        CloseHomepageFile();
    }

    // Requests and waits for the data-ready message; returns its result (-1 when none came).
    int request(TRecvMode mode, int p2, int p3, int p4, const QString& code, uint32_t waitMs = 15000)
    {
        const size_t before = window->got.size();
        RequestServerData(mode, p2, p3, p4, code, handle);
        const uint32_t start = GetTickCount();
        while (window->got.size() == before && !TickPassed(start, waitMs))
            PumpEventsFor(5);
        if (window->got.size() == before)
            return -1;
        return window->got.back().second;
    }

    QList<QByteArray> requests() { return server->requestLog(QStringLiteral("data")).mid(logStart); }

    // An exchange with the test server whose trace lines go to lines and whose store takes any frame.
    TDataExchange exchange(QStringList& lines) const
    {
        TDataExchange x;
        x.Address = QStringLiteral("127.0.0.1");
        x.Port = server->dataPort();
        x.TimeOut = 10000;
        x.BufferSize = 1 << 16;
        x.Trace = [&lines](const QString& line) { lines << line; };
        x.Store = [](const QByteArray& frame, const std::function<void()>&) { return frame.startsWith("ANS"); };
        return x;
    }
    // The lines of an exchange that went well.
    static QStringList exchangeLines()
    {
        return {QStringLiteral("∥Socket Create"), QStringLiteral("∥Socket Open"), QStringLiteral("∥Socket GetData"),
                QStringLiteral("∥Socket Close"), QStringLiteral("∥Socket Free")};
    }

    bool traced(const QString& line) const { return sink.lines.contains(line); }

    QTemporaryDir dir;
    test::TraceLines sink;
    TestHost host;
    std::unique_ptr<ReadyWindow> window;
    WindowHandle handle = 0;
    qsizetype logStart = 0;
};

TEST_F(MarketDataClient, TableModes)
{
    struct Case {
        int mode, p2, p3, p4;
        const char* code;
        const char* request;
        std::function<void()> check;
    } cases[] = {
        {23, 0, 0, 0, "", "-DATA7-mode23\\-END-",
         [] { EXPECT_EQ(ReplyTables().ServerDate, QStringLiteral("20240110")); }},
        {26, 1, 1, 50, "", "-DATA7-mode26\\Rkbn1/Rmode1*Kensu50+-END-",
         [] {
             EXPECT_GT(ReplyTables().RankCount, 0);
             EXPECT_EQ(ReplyTables().RankTime, QStringLiteral("1030"));
         }},
        {62, 1, 0, 0, "", "-DATA7-mode62\\market1-END-", [] { EXPECT_GE(ReplyTables().RankCount, 0); }},
        {71, 0, 0, 0, "", "-DATA7-mode71\\-END-",
         [] {
             EXPECT_GT(ReplyTables().MainIndexCount, 0);
             EXPECT_LE(ReplyTables().MainIndexCount, 50);
         }},
        {89, 0, 1, 0, "7203", "-DATA7-mode89\\code7203/sijyou1*-END-",
         [] { EXPECT_NE(ReplyTables().CompanyInfo[0] | ReplyTables().CompanyInfo[1], 0); }},
        {105, 0, 0, 0, "", "-DATA7-mode105\\-END-",
         [] {
             EXPECT_GT(ReplyTables().CodeNameCount, 250);
             uint8_t m = 1;
             EXPECT_FALSE(GetCodeName(ReplyTables(), QStringLiteral("7203"), m).isEmpty());
         }},
        {115, 0, 0, 0, "", "-DATA7-mode115\\-END-",
         [] {
             EXPECT_GT(ReplyTables().AlphaCodeCount, 0);
             EXPECT_NE(ReplyTables().AlphaCodeTable[0].CodeNo, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const qsizetype before = requests().size();
        EXPECT_EQ(request(RecvModeOf(c.mode), c.p2, c.p3, c.p4, QString::fromLatin1(c.code)), 0);
        ASSERT_EQ(requests().size(), before + 1);
        EXPECT_EQ(requests().back(), QByteArray(c.request));
        c.check();
    }
    const QStringList steps = sink.lines.filter(QRegularExpression(QStringLiteral("^\\[23\\]")));
    EXPECT_EQ(steps, QStringList({QStringLiteral("[23]∥BufSize [276]"), QStringLiteral("[23]∥Socket Create"),
                                  QStringLiteral("[23]∥Socket Open"), QStringLiteral("[23]∥Socket GetData"),
                                  QStringLiteral("[23]∥Socket Close"), QStringLiteral("[23]∥Socket Free"),
                                  QStringLiteral("[23]∥ServerDate [20240110]")}));
    EXPECT_TRUE(traced(QStringLiteral("[105]∥All Codes [%1]").arg(ReplyTables().CodeNameCount)));
    EXPECT_FALSE(AnyRecvBusy());
}

TEST_F(MarketDataClient, BoardTickerAnd225Requests)
{
    ReplyTables().TickerCodes = {{"7203", 1}};
    ReplyTables().BoardCodes = {{"7203", 1}, {"9984", 1}};
    // The board request carries the ticker: 183 goes out as 107, with the basic records as 109.
    EXPECT_EQ(request(TRecvMode::BoardUpdate, 0, 0, 0, QString()), 0);
    EXPECT_EQ(requests().back(), QByteArray("-DATA7-mode107\\code72031 72031 99841/class001:002*-END-"));
    EXPECT_EQ(window->got.back().first, 107);
    EXPECT_EQ(ReplyTables().TickerCount, 1);
    EXPECT_EQ(ReplyTables().BoardCount, 2);
    EXPECT_TRUE(traced(QStringLiteral("[107]∥ReceiveDataCount [1][2]")));
    MergeTickerUpdates(ReplyTables(), TRecvMode::TickerBasicBoardUpdate);
    BuildTickerRows(ReplyTables());
    EXPECT_EQ(ReplyTables().TickerRows[0].CodeText, QStringLiteral("7203"));
    EXPECT_EQ(ReplyTables().BoardUpdates[1].u16(1), 9984);

    ReplyTables().TickerBasicLoaded = true;
    EXPECT_EQ(request(TRecvMode::BoardUpdate, 0, 0, 0, QString()), 0);
    EXPECT_TRUE(requests().back().startsWith("-DATA7-mode109\\"));
    EXPECT_EQ(request(TRecvMode::BoardBasic, 0, 0, 0, QString()), 0);
    EXPECT_TRUE(requests().back().startsWith("-DATA7-mode108\\"));
    MergeTickerUpdates(ReplyTables(), TRecvMode::TickerUpdateBoardBasic);
    BuildBoardRows(ReplyTables());
    EXPECT_EQ(ReplyTables().BoardRows[0].CodeNo, 7203);
    EXPECT_EQ(ReplyTables().BoardRows[1].CodeText, QStringLiteral("9984"));
    EXPECT_NE(ReplyTables().BoardRows[1].Prices[3], kEmptyField);
    EXPECT_EQ(ReplyTables().BoardRowCount, 2);

    // The ticker alone while the board is not shown.
    EXPECT_EQ(request(TRecvMode::TickerBasic, 0, 0, 0, QString()), 0);
    EXPECT_EQ(requests().back(), QByteArray("-DATA7-mode102\\code72031 /next2+radio=-END-"));
    EXPECT_EQ(ReplyTables().TickerCount, 1);
    EXPECT_EQ(request(TRecvMode::TickerUpdate, 0, 0, 0, QString()), 0);
    EXPECT_EQ(requests().back(), QByteArray("-DATA7-mode106\\code72031 /next2+radio=-END-"));

    // Skipped without a message while the board view shows the ticker codes.
    host.view = 0;
    const size_t n = window->got.size();
    RequestServerData(TRecvMode::TickerBasic, 0, 0, 0, QString(), handle);
    PumpEventsFor(50);
    EXPECT_EQ(window->got.size(), n);

    ReplyTables().TickerCodes.clear();
    EXPECT_EQ(request(TRecvMode::BoardBasic, 0, 0, 0, QString()), 0);
    EXPECT_EQ(requests().back(), QByteArray("-DATA7-mode101\\code72031 99841 /next2+radio=-END-"));
    EXPECT_TRUE(traced(QStringLiteral("[182]∥ReceiveDataCount [2]")));
    EXPECT_EQ(request(TRecvMode::BoardUpdate, 0, 0, 0, QString()), 0);
    EXPECT_EQ(requests().back(), QByteArray("-DATA7-mode103\\code72031 99841 /next2+radio=-END-"));
    EXPECT_EQ(ReplyTables().BoardCount, 2);

    // The built-in 225 list.
    Board225ListNo = 0;
    EXPECT_EQ(request(TRecvMode::Board225Basic, 0, 0, 0, QString()), 0);
    EXPECT_EQ(requests().back(), QByteArray("-DATA7-mode102\\codeN2251 /next2+radio=-END-"));
    EXPECT_GT(ReplyTables().Board225Count, 1);
    EXPECT_EQ(request(TRecvMode::Board225Update, 0, 0, 0, QString()), 0);
    EXPECT_TRUE(requests().back().startsWith("-DATA7-mode106\\codeN2251 "));

    // Nothing to ask for: 106 and nothing sent.
    ReplyTables().BoardCodes.clear();
    const qsizetype sent = requests().size();
    EXPECT_EQ(request(TRecvMode::BoardBasic, 0, 0, 0, QString()), 106);
    EXPECT_EQ(requests().size(), sent);
    EXPECT_FALSE(AnyRecvBusy());
}

TEST_F(MarketDataClient, ChartModes)
{
    struct Case {
        int mode, p3, p4;
        const char* request;
    } cases[] = {
        {110, 1, 0, "-DATA7-mode110\\code7203/sijyou1*honsuu0+-END-"},
        {82, 1, 0, "-DATA7-mode82\\code72031/count20+honsuu00000=-END-"},
        {112, 1, 0, "-DATA7-mode112\\code72031/count20+honsuu00000=-END-"},
        {186, 1, 300, "-DATA7-mode113\\code7203/sijyou1*ashi1+honsuu300=-END-"},
        {187, 1, 100, "-DATA7-mode113\\code7203/sijyou1*ashi2+honsuu100=-END-"},
        {188, 1, 60, "-DATA7-mode113\\code7203/sijyou1*ashi3+honsuu60=-END-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(request(RecvModeOf(c.mode), 0, c.p3, c.p4, QStringLiteral("7203")), 0);
        EXPECT_EQ(requests().back(), QByteArray(c.request));
        EXPECT_EQ(host.mainChart.lastMode, c.mode);
        EXPECT_TRUE(host.mainChart.mainChart);
        EXPECT_TRUE(traced(QStringLiteral("[%1]∥Code[7203] Market[1]").arg(c.mode)));
    }
    EXPECT_GT(host.mainChart.dayBars, 0);
    EXPECT_FALSE(AnyRecvBusy());
    // A chart window's request marks no family busy and goes to its own engine.
    host.chartWindows[handle] = 2;
    ChartBusy = false;
    RequestServerData(TRecvMode::QuoteTicks, 0, 1, 0, QStringLiteral("7203"), handle);
    EXPECT_FALSE(ChartBusy);
    const uint32_t start = GetTickCount();
    while (host.windowChart.stored == 0 && !TickPassed(start, 10000))
        PumpEventsFor(5);
    EXPECT_EQ(host.windowChart.lastMode, 110);
    EXPECT_FALSE(host.windowChart.mainChart);
    EXPECT_GT(host.windowChart.ticks, 0);
    EXPECT_NE(ReplyTables().ReceiptTicks[RcChartWindow1 + 1].load(), 0u);
    // Shortly after a receipt the tick request asks with the small buffer.
    EXPECT_EQ(GetRecvBufferSize(handle, TRecvMode::QuoteTicks, 0, 1), 87520);
    EXPECT_EQ(GetRecvBufferSize(handle, TRecvMode::QuoteTicks, 0, 0), 1885520);
}

TEST_F(MarketDataClient, HomepageFiles)
{
    EXPECT_EQ(request(TRecvMode::HomepageCheck, 0, 0, 0, QString()), 0);
    EXPECT_TRUE(ReplyTables().HomepageUpdatePending);
    EXPECT_EQ(RegInfo.HomepageUpDate, 20240110);
    EXPECT_TRUE(traced(QStringLiteral("[190]∥File [Homepage.inf]")));
    EXPECT_EQ(request(TRecvMode::HomepageFile, 0, 0, 0, QString()), 0);
    EXPECT_TRUE(GetCompanyHomepage(QStringLiteral("7203")).contains(QStringLiteral("/company/7203")));
    EXPECT_TRUE(traced(QStringLiteral("[191]∥File [HOMEPAGE.DAT]")));
}

TEST_F(MarketDataClient, Faults)
{
    struct Case {
        const char* rule;
        int mode;
        int timeOut;
        int result;
        const char* traceText;
    } cases[] = {
        {"data mode=23 answer=Error!", 23, 30000, 105, "SocketError [ServerError]"},
        {"data mode=23 answer=NoData", 23, 30000, 107, "[No Demand Data]"},
        {"data mode=23 answer=Error!NoData", 23, 30000, 107, "[No Demand Data]"},
        // A server that says "Error!" and keeps the connection open: its error, not the time-out;
        // "NoData" behind it within the moment still wins.
        {"data mode=23 answer=Error! end=stall", 23, 60000, 105, "SocketError [ServerError]"},
        {"data mode=23 answer=Error!NoData split=6,rest gap=10 end=stall", 23, 60000, 107, "[No Demand Data]"},
        {"data mode=23 answer=silent", 23, 300, 101, "SocketError [SocketTimeOut]"},
        {"data mode=23 oversize", 23, 30000, 110, "SocketError [BuffOverflow]"},
        {"data mode=115 oversize", 115, 30000, 110, "SocketError [BuffOverflow]"},
        {"data mode=23 drop=15", 23, 30000, 104, "SocketError [eeDisconnect]"},
        // The 37-byte date frame closed after its "END" without the tail's last byte, or before
        // its "END": a broken reply either way.
        {"data mode=23 drop=36", 23, 30000, 104, "SocketError [eeDisconnect]"},
        {"data mode=23 drop=35", 23, 30000, 104, "SocketError [eeDisconnect]"},
        {"data mode=23 answer=garbage", 23, 30000, 104, "SocketError [eeDisconnect]"},
        {"data refuse", 23, 30000, 100, "SocketError [eeConnect]"},
        {"data mode=23 truncate=3", 23, 30000, 105, "SocketError [BadReply]"},
        // "Ready!" late, or in parts: the dispatcher leaves it to the receive thread, which goes on.
        {"data stage=handshake delay=30", 23, 30000, 0, nullptr},
        {"data stage=handshake split=3,rest gap=30", 23, 30000, 0, nullptr},
        // Slow segments: each read re-arms the deadline, so the whole reply takes longer than it.
        // Each gap stays well inside the deadline so a loaded machine's scheduling delay does not count.
        {"data mode=105 split=1000,1000,1000,rest gap=500", 105, 1400, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        server->clearFaults();
        ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule)));
        ReplyTables().ServerDate.clear();
        RegInfo.SocketTimeOut[0] = RegInfo.SocketTimeOut[1] = c.timeOut;
        sink.lines.clear();
        EXPECT_EQ(request(RecvModeOf(c.mode), 0, 0, 0, QString()), c.result);
        if (c.traceText) {
            EXPECT_TRUE(traced(QStringLiteral("[%1]").arg(c.mode) + QString::fromUtf8(c.traceText)))
                << sink.lines.join('\n').toStdString();
        }
        if (c.result != 0 && c.mode == 23) {
            EXPECT_TRUE(ReplyTables().ServerDate.isEmpty());
        }
    }
    EXPECT_GT(ReplyTables().CodeNameCount, 250);
    EXPECT_FALSE(AnyRecvBusy());
}

// Over every shape of the exchange a data server may use (test::kExchangeShapes). Whatever comes
// with the Ready answer goes with it, however quickly it comes, so every shape stores what the
// plain one does, gives the same result and writes the same closing line. A frame the server
// closed before its end is a broken reply: the tables keep what they held.
TEST_F(MarketDataClient, EveryShapeOfTheExchangeStoresTheSameReply)
{
    const auto indexBytes = [] {
        QByteArray b(reinterpret_cast<const char*>(ReplyTables().MainIndexHeader.data()), kIndexHeadSize);
        for (int i = 0; i < ReplyTables().MainIndexCount; ++i)
            b.append(reinterpret_cast<const char*>(ReplyTables().MainIndexTable[size_t(i)].b.data()),
                     kMainIndexRecSize);
        return b;
    };
    const auto boardBytes = [] {
        QByteArray b;
        for (int i = 0; i < ReplyTables().BoardCount; ++i)
            b.append(reinterpret_cast<const char*>(ReplyTables().BoardUpdates[size_t(i)].b.data()),
                     kBoardUpdateRecSize);
        return b;
    };
    struct Case {
        const char* name;
        TRecvMode mode;
        const char* rule; // the reply's rule, "data mode=<server mode>" and more
        int result;
        const char* closing;                // the closing trace line
        std::function<QByteArray()> stored; // what the tables hold afterwards
    } cases[] = {
        {"server date", TRecvMode::ServerDate, "data mode=23", 0, "[23]∥ServerDate [20240110]",
         [] { return ReplyTables().ServerDate.toLatin1() + char('0' + ReplyTables().MarketState); }},
        {"error and no data", TRecvMode::ServerDate, "data mode=23 answer=Error!NoData", 107, "[23][No Demand Data]",
         [] { return ReplyTables().ServerDate.toLatin1(); }},
        {"error, connection held open", TRecvMode::ServerDate, "data mode=23 answer=Error! end=stall", 105,
         "[23]SocketError [ServerError]", [] { return ReplyTables().ServerDate.toLatin1(); }},
        {"frame of the buffer's size", TRecvMode::BoardUpdate, "data mode=103 oversize=7999", 0,
         "[183]∥ReceiveDataCount [2]", boardBytes},
        {"index head and records", TRecvMode::MainIndices, "data mode=71", 0, nullptr, indexBytes},
    };
    ReplyTables().BoardCodes = {{"7203", 1}, {"9984", 1}};
    std::map<std::string, QByteArray> plain; // what each case stores after the plain exchange
    for (const test::ExchangeShape& shape : test::kExchangeShapes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(shape.name) + ": " + c.name);
            ASSERT_TRUE(test::UseExchangeShape(*server, shape, c.rule));
            const bool broken = shape.cut && c.result == 0;
            if (!broken)
                ResetReplyTables(ReplyTables());
            const QByteArray before = c.stored();
            sink.lines.clear();
            EXPECT_EQ(request(c.mode, 0, 0, 0, QString()), broken ? 104 : c.result);
            const QString prefix = QStringLiteral("[%1]").arg(ModeNumber(c.mode));
            if (c.closing || broken) {
                const QStringList lines = sink.lines.filter(prefix);
                EXPECT_EQ(lines.value(lines.size() - 1), broken ? prefix + QStringLiteral("SocketError [eeDisconnect]")
                                                                : QString::fromUtf8(c.closing));
            }
            const QByteArray stored = c.stored();
            if (broken) {
                EXPECT_EQ(stored, before);
                continue;
            }
            if (!plain.count(c.name))
                plain[c.name] = stored;
            EXPECT_EQ(stored, plain[c.name]);
        }
    }
    EXPECT_EQ(plain["server date"].left(8), QByteArray("20240110"));
    EXPECT_GT(plain["index head and records"].size(), kIndexHeadSize);
    EXPECT_EQ(plain["frame of the buffer's size"].size(), 2 * kBoardUpdateRecSize);
    EXPECT_FALSE(AnyRecvBusy());
}

// A chart engine may work on a reply while it arrives: it is told of every read from the first
// byte of the frame, finishes before the store gets the whole frame, and is stopped whenever the
// exchange ends, so that it never reads the reply buffer afterwards.
TEST_F(MarketDataClient, ChartReplyIsWorkedOnAsItArrives)
{
    struct Case {
        const char* rule;
        int result;
        const char* events;
        int minArrivals;
    } cases[] = {
        {nullptr, 0, "arrived finish store stop", 1},
        {"data mode=110 split=600,1000,2000,rest gap=20", 0, "arrived finish store stop", 4},
        {"data mode=110 drop=5000", 104, "arrived stop", 1},
        // Closed right after the tail's "END", or inside it: the ticks are not stored one short.
        {"data mode=110 cut=1", 104, "arrived stop", 1},
        {"data mode=110 cut=2", 104, "arrived stop", 1},
        {"data mode=110 answer=Error!", 105, "stop", 0},
        // An "Error!" that may go on as "Error!NoData" is no frame either.
        {"data mode=110 answer=Error!NoData split=6,rest gap=10", 107, "stop", 0},
        {"data mode=110 oversize", 110, "arrived stop", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule ? c.rule : "whole reply");
        server->clearFaults();
        if (c.rule) {
            ASSERT_TRUE(server->fault(QString::fromLatin1(c.rule)));
        }
        host.mainChart.aheadLog = std::make_shared<AheadLog>();
        host.mainChart.storedFrameSize = 0;
        EXPECT_EQ(request(TRecvMode::QuoteTicks, 0, 1, 0, QStringLiteral("7203")), c.result);
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
        const AheadLog& log = *host.mainChart.aheadLog;
        EXPECT_EQ(log.events.join(QLatin1Char(' ')), QLatin1String(c.events));
        EXPECT_GE(static_cast<int>(log.sizes.size()), c.minArrivals);
        EXPECT_TRUE(std::is_sorted(log.sizes.begin(), log.sizes.end()));
        if (c.result == 0) {
            ASSERT_FALSE(log.sizes.empty());
            EXPECT_EQ(log.sizes.back(), host.mainChart.storedFrameSize);
        }
    }
    host.mainChart.aheadLog.reset();
}

// A server on this machine answers while the request is made, and its reply may be read whole
// right there; it is still stored and its window told only from the event loop, never inside the
// caller's call.
TEST_F(MarketDataClient, AReplyReachesItsWindowOnlyFromTheEventLoop)
{
    struct Case {
        TRecvMode mode;
        int p2, p3, p4;
    } cases[] = {
        {TRecvMode::QuoteTicks, 0, 1, 0},
        {TRecvMode::DayBars, 7203, 0, 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ModeNumber(c.mode));
        const size_t before = window->got.size();
        const int stored = host.mainChart.stored;
        RequestServerData(c.mode, c.p2, c.p3, c.p4, QStringLiteral("7203"), handle);
        EXPECT_EQ(window->got.size(), before);
        EXPECT_EQ(host.mainChart.stored, stored);
        const uint32_t start = GetTickCount();
        while (window->got.size() == before && !TickPassed(start, 15000))
            PumpEventsFor(1);
        ASSERT_EQ(window->got.size(), before + 1);
        EXPECT_EQ(window->got.back().second, 0);
        EXPECT_EQ(host.mainChart.stored, stored + 1);
    }
}

// Only a whole new set of ticks can be taken from the receive thread's work; an update's reply
// is added to the held ticks by the store, so the engine is told which one is coming.
TEST_F(MarketDataClient, ATickRequestTellsWhetherItAsksFromTheFirstTick)
{
    struct Case {
        TRecvMode mode;
        int position;
        bool fromFirst;
    } cases[] = {
        {TRecvMode::QuoteTicks, 0, true},
        {TRecvMode::QuoteTicks, 300, false},
        {TRecvMode::TradeTicks, 0, true},
        {TRecvMode::TradeTicks, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        host.mainChart.askedFromFirst.clear();
        // (An update asks with the small buffer, which a whole day's ticks outgrow.)
        EXPECT_NE(request(c.mode, 0, 1, c.position, QStringLiteral("7203")), -1);
        EXPECT_EQ(host.mainChart.askedFromFirst, std::vector<bool>{c.fromFirst});
    }
}

TEST_F(MarketDataClient, ChartReplyShorterThanItsHeadIsAReplyWithoutData)
{
    for (int bytes : {0, 200, 505}) {
        SCOPED_TRACE(bytes);
        server->clearFaults();
        ASSERT_TRUE(server->fault(QStringLiteral("data mode=113 truncate=%1").arg(bytes)));
        EXPECT_EQ(request(TRecvMode::DayBars, 7203, 0, 99999, QStringLiteral("7203")), 107);
    }
    server->clearFaults();
    EXPECT_EQ(request(TRecvMode::DayBars, 7203, 0, 99999, QStringLiteral("7203")), 0);
    EXPECT_FALSE(AnyRecvBusy());
}

// A store that fails ends its request as a failure the window hears of, once, and the log says
// what failed; the next request goes through.
TEST_F(MarketDataClient, AStoreThatFailsEndsTheRequestAsAFailureAndIsLogged)
{
    testsupport::CaughtWarnings caught;
    host.mainChart.throwOnStore = true;
    window->got.clear();
    EXPECT_EQ(request(TRecvMode::DayBars, 7203, 0, 99999, QStringLiteral("7203")), RecvStatusResult(StException));
    host.mainChart.throwOnStore = false;
    EXPECT_EQ(window->got.size(), 1u);
    const QStringList reported = caught.taken().filter(QStringLiteral("storing a reply"));
    ASSERT_EQ(reported.size(), 1) << reported.join('\n').toStdString();
    EXPECT_TRUE(reported[0].contains(QLatin1String("chart lost"))) << reported[0].toStdString();
    EXPECT_TRUE(traced(QStringLiteral("[%1]").arg(ModeNumber(TRecvMode::DayBars)) + RecvStatusText(StException)));
    EXPECT_FALSE(AnyRecvBusy());
    EXPECT_EQ(request(TRecvMode::DayBars, 7203, 0, 99999, QStringLiteral("7203")), 0);
}

TEST_F(MarketDataClient, AlphabeticCodesEndAtTheFirstEntryWithoutACode)
{
    ASSERT_EQ(request(TRecvMode::AlphaCodes, 0, 0, 0, QString()), 0);
    const int count = ReplyTables().AlphaCodeCount;
    ASSERT_GT(count, 0);
    ASSERT_LT(count, 100);
    // The same list padded with zero bytes to a 1,000-byte payload: the padding adds nothing.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=115 oversize=1019")));
    ReplyTables().AlphaCodeCount = 0;
    ASSERT_EQ(request(TRecvMode::AlphaCodes, 0, 0, 0, QString()), 0);
    EXPECT_EQ(ReplyTables().AlphaCodeCount, count);
    EXPECT_TRUE(traced(QStringLiteral("[115]∥Alphabet Codes [%1]").arg(count)));
    EXPECT_NE(ReplyTables().AlphaCodeTable[count - 1].CodeNo, 0);
}

TEST_F(MarketDataClient, ClosingEndsTheRequestWithForcedEnd)
{
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=23 answer=silent")));
    // The main window closes while the request waits.
    RequestServerData(TRecvMode::ServerDate, 0, 0, 0, QString(), handle);
    PumpEventsFor(100);
    host.closing = true;
    const uint32_t start = GetTickCount();
    while (window->got.empty() && !TickPassed(start, 10000))
        PumpEventsFor(5);
    ASSERT_FALSE(window->got.empty());
    EXPECT_EQ(window->got.back().second, 108);
    EXPECT_TRUE(traced(QStringLiteral("[23][ForcedTermination]")));

    // The requesting window itself goes away: the request ends at once, nothing is delivered.
    host.closing = false;
    sink.lines.clear();
    RequestServerData(TRecvMode::ServerDate, 0, 0, 0, QString(), handle);
    PumpEventsFor(100);
    WindowHandles::unregisterWindow(handle);
    const uint32_t start2 = GetTickCount();
    while (!traced(QStringLiteral("[23][ForcedTermination]")) && !TickPassed(start2, 10000))
        PumpEventsFor(5);
    EXPECT_TRUE(traced(QStringLiteral("[23][ForcedTermination]")));
    EXPECT_LT(TickElapsed(start2, GetTickCount()), 10000u) << "cut short, long before the 30 s time-out";
}

// What leaves the receive thread's body does not pass unseen, and the request still ends once,
// with its flags down: a data-ready handler that throws (the end went out already), and a closing
// trace line that cannot be written (the end is made again, as a failure).
TEST_F(MarketDataClient, AFailureLeavingTheReceiveThreadIsReportedAndTheRequestEnds)
{
    struct FailingSink : test::TraceLines {
        QString failOn; // this line, once
        void AppendLog(const QString& line, bool applyLimit) override
        {
            if (!failOn.isEmpty() && line == failOn) {
                failOn.clear();
                throw std::runtime_error("log lost");
            }
            TraceLines::AppendLog(line, applyLimit);
        }
    };
    const QString refused = QStringLiteral("[23]SocketError [eeConnect]");
    struct Case {
        const char* name;
        bool handlerThrows;
        QString traceFails;
        int result;
        const char* reported;
        QString ended; // the request's closing line
    } cases[] = {
        {"data-ready handler throws", true, QString(), 100, "view lost", refused},
        {"closing line cannot be written", false, refused, RecvStatusResult(StException), "log lost",
         QStringLiteral("[23]") + RecvStatusText(StException)},
    };
    ASSERT_TRUE(server->fault(QStringLiteral("data refuse")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CaughtWarnings caught;
        FailingSink failing;
        failing.failOn = c.traceFails;
        SetTraceSink(&failing);
        window->got.clear();
        window->onReady = [&c](int, int) {
            if (c.handlerThrows)
                throw std::runtime_error("view lost");
        };
        EXPECT_EQ(request(TRecvMode::ServerDate, 0, 0, 0, QString(), 10000), c.result);
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
        window->onReady = nullptr;
        SetTraceSink(&sink);
        const QStringList reported = caught.taken().filter(QStringLiteral("receive thread"));
        ASSERT_EQ(reported.size(), 1) << reported.join('\n').toStdString();
        EXPECT_TRUE(reported[0].contains(QLatin1String(c.reported))) << reported[0].toStdString();
        EXPECT_EQ(window->got.size(), 1u);
        const QStringList lines = failing.lines.filter(QStringLiteral("[23]"));
        EXPECT_EQ(lines.value(lines.size() - 1), c.ended);
        EXPECT_FALSE(AnyRecvBusy());
    }
}

TEST_F(MarketDataClient, StartFailuresAndAddressRefresh)
{
    // A mode outside the table.
    EXPECT_EQ(request(RecvModeOf(99), 0, 0, 0, QString(), 200), -1);
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_EQ(host.messages.back(), QStringLiteral("スレッド実行エラー|受信要求モードが不正です。|モード[99]"));
    // Keep-alive only: no thread, no message; the refresh put the server into the history.
    const size_t n = window->got.size();
    LastAttestTick = 0;
    RequestServerData(TRecvMode::KeepAlive, 0, 0, 0, QString(), handle);
    PumpEventsFor(20);
    EXPECT_EQ(window->got.size(), n);
    EXPECT_EQ(ReceiveServerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ServerHistory[0], QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(traced(QStringLiteral("[GetAddressInfo]")));
}

TEST_F(MarketDataClient, DeadlineAcrossTheTickWrap)
{
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=23 answer=silent")));
    RegInfo.SocketTimeOut[0] = 400;
    // The 32-bit tick count wraps 100 ms into the wait.
    const uint32_t offset = tickCountOffset();
    setTickCountOffset(offset + (0xFFFFFFFFu - GetTickCount()) - 100u);
    const auto t0 = std::chrono::steady_clock::now();
    const int result = request(TRecvMode::ServerDate, 0, 0, 0, QString(), 5000);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    setTickCountOffset(offset);
    EXPECT_EQ(result, 101);
    EXPECT_GE(ms, 380);
    EXPECT_LT(ms, 3000);
}

// Stands in for the login library until it is bound: scripted results of the session calls.
class ScriptedLink : public QVcomLink {
public:
    int liveResult = 0;
    int attestResult = 0;
    int liveCalls = 0;
    int SendLiveMessage(AttestCallback, char, const char*, const char*, char* recept, int32_t*, uint32_t*, uint8_t*,
                        char*) override
    {
        ++liveCalls;
        std::memcpy(recept, "654321", 6);
        return liveResult;
    }
    int WinSockAttestConnection(AttestCallback cb, uint8_t* record) override
    {
        QVcomLink::WinSockAttestConnection(cb, record);
        return attestResult;
    }
};

TEST_F(MarketDataClient, SessionFailuresStopTheRequest)
{
    class ClosingHost : public TestHost {
    public:
        int closes = 0;
        int timerStops = 0;
        void CloseMainWindow() override { ++closes; }
        void StopDataTimers() override { ++timerStops; }
    } closingHost;
    SetMarketDataHost(&closingHost);
    ScriptedLink link;
    SetQVcomLink(&link);
    struct Case {
        int live, attest;
        int result; // data-ready result, -1 none
        const char* message;
        int closes, stops;
    } cases[] = {
        {0, 0, 0, nullptr, 0, 0},
        {109, 0, -1, "お知らせ|ただいまメンテナンス中です.しばらくお待ちください.|", 1, 1},
        {102, 0, -1, "認証エラー|認証に失敗しました. [102]|", 1, 0},
        {10061, 0, -1, "エラー|接続が拒否されました [10061]|", 1, 0},
        {0, 103, 103, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.live * 1000 + c.attest);
        closingHost.messages.clear();
        closingHost.closes = closingHost.timerStops = 0;
        link.liveResult = c.live;
        link.attestResult = c.attest;
        LastLiveTick = 0;
        LastAttestTick = 0;
        ReceptNo = QStringLiteral("123456");
        EXPECT_EQ(request(TRecvMode::ServerDate, 0, 0, 0, QString(), c.result < 0 ? 100 : 10000), c.result);
        EXPECT_EQ(closingHost.closes, c.closes);
        EXPECT_EQ(closingHost.timerStops, c.stops);
        if (c.message) {
            EXPECT_EQ(closingHost.messages.value(0), QString::fromUtf8(c.message));
        }
        EXPECT_FALSE(AnyRecvBusy());
    }
    EXPECT_EQ(ReceptNo, QStringLiteral("654321"));
    // A live message within SLAccessInterval is not sent again.
    const int calls = link.liveCalls;
    link.attestResult = 0;
    EXPECT_EQ(request(TRecvMode::ServerDate, 0, 0, 0, QString()), 0);
    EXPECT_EQ(link.liveCalls, calls);
    SetQVcomLink(nullptr);
    SetMarketDataHost(&host);
}

// The dispatcher begins the connection and starts the receive thread, which waits until the
// dispatcher is done with it. Requests that fail at once and requests that go through, many times
// over, each end as they should, and none touches a thread that has gone (under the sanitizer).
TEST_F(MarketDataClient, TheReceiveThreadWaitsForTheConnectionItsDispatcherBegins)
{
    uint16_t closed = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), len), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
        closed = ntohs(sa.sin_port);
        ::close(fd); // nobody listens there
    }
    const uint16_t served = DataServerPort;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        DataServerPort = closed;
        EXPECT_EQ(request(TRecvMode::ServerDate, 0, 0, 0, QString()), 100);
        DataServerPort = served;
        ReplyTables().ServerDate.clear();
        EXPECT_EQ(request(TRecvMode::ServerDate, 0, 0, 0, QString()), 0);
        EXPECT_FALSE(ReplyTables().ServerDate.isEmpty());
    }
    EXPECT_FALSE(AnyRecvBusy());
}

// The dispatcher begins the connection, greets the server when it is up at once, and sends the
// request when "Ready!" follows at once, before the receive thread runs; the exchange then goes on
// on that connection. The server sees one "Ready?" and one request after it (a second greeting
// would reach it as part of the request, a missing one as a bad handshake), and the trace is the
// same as on a connection of the exchange's own.
TEST_F(MarketDataClient, ExchangeGoesOnOnTheConnectionItsCallerBegan)
{
    const QByteArray text = BuildRequestText(TRecvMode::ServerDate, QString(), QString());
    enum Stage { Begun, Greeted, Requested };
    for (const Stage stage : {Begun, Greeted, Requested}) {
        SCOPED_TRACE(stage == Begun ? "begun" : stage == Greeted ? "greeted" : "requested");
        TcpClient begun;
        ASSERT_TRUE(begun.beginConnect(QStringLiteral("127.0.0.1"), server->dataPort()));
        const qsizetype before = requests().size();
        if (stage != Begun) {
            const uint32_t start = GetTickCount();
            while (!begun.connectedNow() && !TickPassed(start, 5000))
                std::this_thread::yield();
            ASSERT_TRUE(begun.isConnected());
            ASSERT_TRUE(begun.sendAll("Ready?", 6, 0));
        }
        if (stage == Requested) {
            const uint32_t start = GetTickCount();
            while (!begun.takeIfThere("Ready!", 6))
                ASSERT_FALSE(TickPassed(start, 5000));
            ASSERT_TRUE(begun.sendAll(text, 0));
        }
        QStringList lines;
        TDataExchange x = exchange(lines);
        x.Begun = &begun;
        x.Greeted = stage != Begun;
        x.Requested = stage == Requested;
        x.Request = stage == Requested ? QByteArray("not sent again") : text;
        EXPECT_EQ(RunDataExchange(x), StOk);
        EXPECT_EQ(lines, exchangeLines());
        ASSERT_EQ(requests().size(), before + 1);
        EXPECT_EQ(requests().back(), text);
        EXPECT_FALSE(begun.isConnected()); // closed by the exchange
    }
}

} // namespace
// The request text is made while the server answers "Ready?": the text the server gets is the
// made one, and a text that cannot be made ends the exchange as before it began, without a line.
TEST_F(MarketDataClient, RequestTextMadeWhileTheServerAnswers)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "cannot be made" : "made");
        QStringList lines;
        TDataExchange x = exchange(lines);
        x.MakeRequest = [fails] {
            if (fails)
                throw std::bad_alloc();
            return BuildRequestText(TRecvMode::ServerDate, QString(), QString());
        };
        const int before = int(requests().size());
        EXPECT_EQ(RunDataExchange(x), fails ? StException : StOk);
        if (fails) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('|')).toStdString();
            continue;
        }
        EXPECT_EQ(lines, exchangeLines());
        ASSERT_EQ(int(requests().size()), before + 1);
        EXPECT_EQ(requests().back(), BuildRequestText(TRecvMode::ServerDate, QString(), QString()));
    }
}

} // namespace qv
