// The chart replies' layout, byte by byte: payloads written at the offsets of the wire layout go
// through the one check the client and the chart engine share.
#include "core/protocol/ChartReplyLayout.h"
#include "core/protocol/QVSockProtocol.h"
#include "platform/text/LittleEndian.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ChartReplyLayout, MinuteSlotsByMarketKind)
{
    const int perKind[14] = {272, 282, 371, 787, 302, 312, 1440, 997, 1162, 1147, 517, 386, 1192, 332};
    for (int k = 0; k < 14; ++k) {
        EXPECT_EQ(MinuteSlotsPerDay(k), perKind[k]) << k;
        EXPECT_EQ(MinuteDayBytes(perKind[k]), 4 + perKind[k] * 20 + 18) << k;
    }
    for (int k : {-1, 14, 255})
        EXPECT_EQ(MinuteSlotsPerDay(k), 272) << k;
}

TEST(ChartReplyLayout, MinuteReplyDaysFollowTheHeadsMarketKind)
{
    // Twenty days of market kind 3 (787 perKind), then three executions and a broken one.
    QByteArray p(500, '\0');
    p[374] = 3;
    const int day = 4 + 787 * 20 + 18;
    p += QByteArray(20 * day, '\x01') + QByteArray(3 * 11 + 7, '\x02');
    TParsedReply r;
    ASSERT_EQ(ParseChartPayload(TRecvMode::MinuteBars, p, r), StOk);
    EXPECT_EQ(r.MinuteDays, 20);
    EXPECT_EQ(r.SlotsPerDay, 787);
    EXPECT_EQ(r.ExecutionCount, 3);
    EXPECT_EQ(r.Payload.size(), 500 + 20 * day + 3 * 11);

    // Reply 82 carries one day; a day cut short is no reply.
    ASSERT_EQ(ParseChartPayload(TRecvMode::MinuteUpdate, p.left(500 + day), r), StOk);
    EXPECT_EQ(r.MinuteDays, 1);
    EXPECT_EQ(r.ExecutionCount, 0);
    EXPECT_EQ(ParseChartPayload(TRecvMode::MinuteUpdate, p.left(500 + day - 1), r), StBadReply);
    // Kind 20 counts as kind 0: 272 perKind a day.
    p[374] = 20;
    ASSERT_EQ(ParseChartPayload(TRecvMode::MinuteUpdate, p.left(500 + 4 + 272 * 20 + 18), r), StOk);
    EXPECT_EQ(r.SlotsPerDay, 272);
}

TEST(ChartReplyLayout, DayReplyCountsBlockAndRecords)
{
    QByteArray p(510, '\0');
    le::put<uint16_t>(p.data(), 500, 2); // day bars
    le::put<uint16_t>(p.data(), 502, 1); // margins
    le::put<uint16_t>(p.data(), 504, 2); // executions
    p[506] = 7;
    p[507] = 8;
    p[508] = 9;
    p += QByteArray(2 * 34, 'd') + QByteArray(12, 'm') + QByteArray(2 * 11, 'e');
    TParsedReply r;
    ASSERT_EQ(ParseChartPayload(TRecvMode::DayBars, p, r), StOk);
    EXPECT_EQ(r.DayBarCount, 2);
    EXPECT_EQ(r.MarginCount, 1);
    EXPECT_EQ(r.ExecutionCount, 2);
    EXPECT_EQ(r.Payload, p);

    // The last execution missing: the counts block is rewritten to what is held.
    ASSERT_EQ(ParseChartPayload(TRecvMode::WeekBars, p.left(p.size() - 1), r), StOk);
    EXPECT_EQ(r.ExecutionCount, 1);
    EXPECT_EQ(le::u16(r.Payload.constData(), 504), 1);
    EXPECT_EQ(r.Payload.mid(506, 3), QByteArray("\x07\x08\x09"));
    EXPECT_EQ(r.Payload.size(), 510 + 2 * 34 + 12 + 11);

    // Ticks: the head and whole 29-byte records.
    QByteArray t(500 + 2 * 29 + 28, '\0');
    ASSERT_EQ(ParseChartPayload(TRecvMode::TradeTicks, t, r), StOk);
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(r.Payload.size(), 500 + 2 * 29);
    EXPECT_EQ(ParseChartPayload(TRecvMode::QuoteTicks, t.left(499), r), StBadReply);
    EXPECT_EQ(ParseChartPayload(TRecvMode::ServerDate, t, r), StBadReply) << "not a chart mode";
}

} // namespace
} // namespace qv
