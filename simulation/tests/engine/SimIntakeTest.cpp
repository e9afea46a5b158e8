// The optimiser's chart-data intake against the local test server: the real receive client
// stores the replies of modes 186-188 and 112 into the simulation's engine, the data-ready checks
// decide, and the prepared bars feed a sweep.
#include <gtest/gtest.h>

#include <QObject>

#include "chart/model/RirarDraw.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "platform/ipc/Messages.h"
#include "platform/sys/TickCount.h"
#include "platform/tests/core/TestApp.h"
#include "platform/threads/MainThread.h"
#include "simulation/engine/Optimiser.h"
#include "simulation/engine/SimChartData.h"
#include "testserver/harness/ClientAtServer.h"
#include "testserver/harness/ServerSuite.h"

namespace qv::sim {
namespace {

class ReadyWindow : public QObject, public MessageTarget {
public:
    std::vector<std::pair<int, int>> got;
    std::intptr_t handleMessage(uint32_t msg, std::intptr_t wp, std::intptr_t lp) override
    {
        if (msg == WM_QV_DATAREADY)
            got.emplace_back(static_cast<int>(wp), static_cast<int>(lp));
        return 0;
    }
};

class Host : public MarketDataHost {
public:
    TSimChartData* data = nullptr;
    ChartReplyTarget* ChartTarget(WindowHandle) override { return data; }
};

class SimIntake : public test::ServerSuite<test::app> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerSuite::SetUp());
        test::PatientSettingsRecord();
        test::PointClientAt(*server);
        host.data = &data;
        SetMarketDataHost(&host);
        window = std::make_unique<ReadyWindow>();
        handle = WindowHandles::registerWindow(window.get());
    }
    void TearDown() override
    {
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
        SetMarketDataHost(nullptr);
    }
    // Requests the bars of a kind and waits for the data-ready result (-1 when none came).
    int request(TBarKind kind, const QString& code, int market)
    {
        data.prepareRequest(kind);
        const TRecvMode mode = IsIntraday(kind)         ? TRecvMode::MinuteBars
                               : kind == TBarKind::Day  ? TRecvMode::DayBars
                               : kind == TBarKind::Week ? TRecvMode::WeekBars
                                                        : TRecvMode::MonthBars;
        const size_t before = window->got.size();
        RequestServerData(mode, code.toInt(), market, 15000, code, handle);
        const uint32_t start = GetTickCount();
        while (window->got.size() == before && !TickPassed(start, 30000))
            PumpEventsFor(5);
        return window->got.size() == before ? -1 : window->got.back().second;
    }

    TSimChartData data;
    Host host;
    std::unique_ptr<ReadyWindow> window;
    WindowHandle handle = 0;
};

TEST_F(SimIntake, EveryBarKindFeedsASweep)
{
    struct Case {
        TBarKind kind;
        int period;
    };
    const Case cases[] = {{TBarKind::Day, 250}, {TBarKind::Week, 120}, {TBarKind::Month, 60}, {TBarKind::Min5, 500}};
    for (const Case& c : cases) {
        const int code = request(c.kind, QStringLiteral("7203"), 0);
        ASSERT_EQ(code, 0) << int(c.kind);
        const int mode = IsIntraday(c.kind) ? 112 : 186 + (int(c.kind) - int(TBarKind::Day));
        ASSERT_EQ(data.onArrival(mode, code, 0, 0, 1, 3), TArrival::Run) << int(c.kind);
        TSimBars bars;
        const int count = data.fillBars(bars);
        ASSERT_GT(count, 30) << int(c.kind);
        EXPECT_EQ(bars.n, count);
        for (int k = 1; k < std::min(count, 50); ++k)
            EXPECT_GT(bars.Bars[static_cast<size_t>(k)].Key, bars.Bars[static_cast<size_t>(k + 1)].Key) << k;
        TOptimiser opt;
        TOptimiserInput in;
        in.Bars = &bars;
        in.PeriodBars = c.period;
        in.AvailableBars = count;
        in.Kind = c.kind;
        in.Unit = data.tradeUnit();
        EXPECT_EQ(opt.RunOptimalDiagnosis(in), TRunStatus::Done) << int(c.kind);
        EXPECT_GT(opt.resultCount(), 0);
        EXPECT_EQ(opt.resultList()[1].Rank, 1);
    }
}

TEST_F(SimIntake, MissingAndOtherMarketStocksHaveNoData)
{
    // A code the market does not hold.
    const int missing = request(TBarKind::Day, QStringLiteral("1000"), 0);
    EXPECT_EQ(data.onArrival(186, missing, 0, 0, 1, 3), TArrival::NoData) << missing;
    // Asked on 名証 (3): the reply names another market.
    const int other = request(TBarKind::Day, QStringLiteral("7203"), 3);
    EXPECT_EQ(data.onArrival(186, other, 3, 0, 1, 3), TArrival::NoData) << other;
    // The same stock asked as 優先 runs; a failed communication is told apart.
    const int ok = request(TBarKind::Day, QStringLiteral("7203"), 0);
    EXPECT_EQ(data.onArrival(186, ok, 0, 0, 1, 3), TArrival::Run);
    EXPECT_EQ(data.onArrival(112, 10061, 0, 0, 1, 3), TArrival::CommFailure);
}

TEST(SimReceiveErrors, CountedUpToTheIntervalLimit)
{
    TReceiveErrorCounter c;
    // Interval 4: ten chart failures count silently, the eleventh shows the box and restarts.
    for (int k = 1; k <= 10; ++k)
        EXPECT_FALSE(c.onResult(186, 101, 4)) << k;
    EXPECT_EQ(c.count(), 10);
    EXPECT_TRUE(c.onResult(23, 101, 4)); // a date failure shows it while the count stands at the limit
    EXPECT_EQ(c.count(), 10);
    EXPECT_TRUE(c.onResult(112, 10061, 4));
    EXPECT_EQ(c.count(), 0);
    for (int k = 1; k <= 10; ++k)
        EXPECT_FALSE(c.onResult(187, 104, 4)) << k;
    EXPECT_TRUE(c.onResult(188, 104, 4));
    // 107 and 108 never count; success does not reset.
    for (int code : {0, 107, 108})
        EXPECT_FALSE(c.onResult(186, code, 4));
    EXPECT_EQ(c.count(), 0);
    EXPECT_FALSE(c.onResult(105, 101, 4));
    TReceiveErrorCounter one;
    for (int k = 1; k <= 40; ++k)
        EXPECT_FALSE(one.onResult(112, 101, 1));
    EXPECT_TRUE(one.onResult(112, 101, 1));
}

} // namespace
} // namespace qv::sim
