// A split inside a week and a month, from the local test server through the data-server exchange
// into the chart engine with the split adjustment (権利落ち修正) on: the week's and the month's bars
// are those of their adjusted days.
#include "chart/model/RirarDraw.h"
#include "chartscreens/engine/ChartArrival.h"
#include "core/protocol/QVSockChart.h"
#include "core/protocol/QVSockRequest.h"
#include "testserver/harness/TestServer.h"

#include "ChartRulesFixture.h"

#include <QDate>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace qv {
namespace {

constexpr int32_t kSession = 20260708;

struct Chart {
    std::unique_ptr<TRirarDraw> engine = std::make_unique<TRirarDraw>();
    std::vector<TChartBar> bars; // as drawn, oldest first
};

// The chart of 6758 on Tokyo of one kind, as the chart screen loads it after the close.
Chart LoadChart(const test::TestServer& server, TRecvMode mode, int chartMode)
{
    Chart c;
    QByteArray frame;
    TDataExchange x;
    x.Address = QStringLiteral("127.0.0.1");
    x.Port = server.dataPort();
    x.TimeOut = test::kPatientSocketTimeOutMs;
    x.BufferSize = RecvBufferSizeOf(mode, false);
    x.Request = BuildRequestText(mode, QStringLiteral("67581"), QStringLiteral("500"));
    x.Store = [&frame](const QByteArray& f, const std::function<void()>&) {
        frame = QByteArray(f.constData(), f.size());
        return true;
    };
    EXPECT_EQ(RunDataExchange(x), StOk);
    TParsedReply reply;
    EXPECT_EQ(ParseReply(mode, frame, TReplyContext{}, reply), StOk);
    TRirarDraw& e = *c.engine;
    e.SetChartMode(chartMode);
    ChartEngineTarget<TRirarDraw> target(e);
    EXPECT_TRUE(target.StoreChartReply(reply, true));
    TCurrentBarCarry carry;
    EXPECT_GT(test::TakeRecords(e, mode, {kSession, 2, 4}, carry), 0);
    e.SetRightsOffAdjusted(1);
    e.SetBarInterval();
    e.LayoutSlots(1200);
    EXPECT_TRUE(e.PrepareBars());
    for (int j = e.BarCount(); j >= 1; --j)
        c.bars.push_back(e.ChartBars()[j]);
    return c;
}

QDate DateOf(int32_t key) { return QDate(key / 10000, key / 100 % 100, key % 100); }

TEST(SplitPeriods, WeekAndMonthOfASplitAreTheBarsOfTheirAdjustedDays)
{
    test::TestServer::Options o;
    o.clock = QStringLiteral("2026-07-08 15:30");
    test::TestServer server(o);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();

    const Chart days = LoadChart(server, TRecvMode::DayBars, 2);
    // The split day: the newest raw day record with a split factor, in a week before the session's.
    int32_t splitDay = 0;
    for (int j = 1; j <= days.engine->DayCount() && !splitDay; ++j) {
        const TDayBar& d = days.engine->DayBars()[j];
        if (d.SplitFactor != 100000 && DateOf(d.Date).addDays(7) <= DateOf(kSession))
            splitDay = d.Date;
    }
    ASSERT_NE(splitDay, 0) << "6758 has a split in the run command's market";

    struct Case {
        const char* kind;
        TRecvMode mode;
        int chartMode;
        std::function<bool(const QDate&, const QDate&)> samePeriod;
    } cases[] = {
        {"week", TRecvMode::WeekBars, 3,
         [](const QDate& a, const QDate& b) {
             int ya = 0, yb = 0;
             return a.weekNumber(&ya) == b.weekNumber(&yb) && ya == yb;
         }},
        {"month", TRecvMode::MonthBars, 4,
         [](const QDate& a, const QDate& b) { return a.year() == b.year() && a.month() == b.month(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The period's bar from its adjusted days.
        TChartBar want;
        int dayCount = 0;
        for (const TChartBar& d : days.bars) {
            if (!c.samePeriod(DateOf(d.Key), DateOf(splitDay)))
                continue;
            if (dayCount++ == 0) {
                want = d;
                continue;
            }
            want.Key = d.Key;
            want.High = std::max(want.High, d.High);
            want.Low = std::min(want.Low, d.Low);
            want.Close = d.Close;
        }
        ASSERT_GT(dayCount, 1);
        const Chart period = LoadChart(server, c.mode, c.chartMode);
        const auto it =
            std::find_if(period.bars.begin(), period.bars.end(), [&](const TChartBar& b) { return b.Key == want.Key; });
        ASSERT_NE(it, period.bars.end()) << want.Key;
        EXPECT_EQ(it->Open, want.Open);
        EXPECT_EQ(it->High, want.High);
        EXPECT_EQ(it->Low, want.Low);
        EXPECT_EQ(it->Close, want.Close);
    }
}

} // namespace
} // namespace qv
