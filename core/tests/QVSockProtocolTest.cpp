// Request texts, reply collection and the per-mode reply checks, without sockets.
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockTrace.h"
#include "core/codes/StockCodes.h"
#include "platform/text/LittleEndian.h"

#include <QList>

#include <optional>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

QByteArray frameOf(const QByteArray& payload, std::optional<int32_t> count = {}, const QByteArray& tail = "      END ")
{
    QByteArray head("ANS       ", 10);
    if (count)
        le::put<int32_t>(head.data(), 3, *count);
    return head + payload + tail;
}

TEST(QVSockProtocol, RequestTexts)
{
    struct Case {
        int mode;
        QString t1, t2;
        const char* expected;
    } cases[] = {
        {23, {}, {}, "-DATA7-mode23\\-END-"},
        {26, "3,1", "50", "-DATA7-mode26\\Rkbn3/Rmode1*Kensu50+-END-"},
        {62, "11,0", "0", "-DATA7-mode62\\market11-END-"},
        {82, "72031", "3", "-DATA7-mode82\\code72031/count20+honsuu00003=-END-"},
        {89, "7203", "1", "-DATA7-mode89\\code7203/sijyou1*-END-"},
        {107, "72031 72031 99841 ", "001:002", "-DATA7-mode107\\code72031 72031 99841/class001:002*-END-"},
        {110, "72031", "0", "-DATA7-mode110\\code7203/sijyou1*honsuu0+-END-"},
        {114, "99841", "300", "-DATA7-mode114\\code9984/sijyou1*honsuu300=-END-"},
        {180, "72031 ", {}, "-DATA7-mode102\\code72031 /next2+radio=-END-"},
        {181, "72031 ", {}, "-DATA7-mode106\\code72031 /next2+radio=-END-"},
        {182, "72031 ", {}, "-DATA7-mode101\\code72031 /next2+radio=-END-"},
        {183, "72031 ", {}, "-DATA7-mode103\\code72031 /next2+radio=-END-"},
        {184, "N2251 ", {}, "-DATA7-mode102\\codeN2251 /next2+radio=-END-"},
        {185, "N2251 ", {}, "-DATA7-mode106\\codeN2251 /next2+radio=-END-"},
        {187, "72031", "100", "-DATA7-mode113\\code7203/sijyou1*ashi2+honsuu100=-END-"},
        {190, {}, {}, "-DATA7-mode20\\[ftm]QVFile/Homepage.inf*-END-"},
        {191, {}, {}, "-DATA7-mode20\\[ftm]QVFile/HOMEPAGE.DAT*-END-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildRequestText(RecvModeOf(c.mode), c.t1, c.t2), QByteArray(c.expected)) << c.mode;
}

TEST(QVSockProtocol, BufferSizesAndModes)
{
    EXPECT_EQ(RecvBufferSizeOf(TRecvMode::QuoteTicks, false), 1885520);
    EXPECT_EQ(RecvBufferSizeOf(TRecvMode::QuoteTicks, true), 87520);
    EXPECT_EQ(RecvBufferSizeOf(TRecvMode::DayBars, true), 188530);
    EXPECT_EQ(RecvBufferSizeOf(TRecvMode::AlphaCodes, false), 999 * 10 + 20);
    EXPECT_EQ(RecvBufferSizeOf(TRecvMode::KeepAlive, false), 0);
    EXPECT_EQ(RecvBufferSizeOf(RecvModeOf(99), false), 0);
    EXPECT_EQ(ServerModeOf(TRecvMode::MonthBars), 113);
    EXPECT_EQ(FindRecvMode(TRecvMode::HomepageCheck)->TimeOutClass, -1);
}

// A reply larger than the system's starting buffer asks for a window it fits in; a smaller one
// keeps the system's buffer, which a smaller ask would only shrink.
TEST(QVSockProtocol, ReceiveBufferFollowsTheReplySize)
{
    struct Case {
        int64_t replyBuffer;
        int asked;
    } const cases[] = {
        {0, 0},
        {999 * 10 + 20, 0},
        {128 * 1024, 0},
        {128 * 1024 + 1, 128 * 1024 + 1},
        {RecvBufferSizeOf(TRecvMode::QuoteTicks, false), 1885520},
        {int64_t{1} << 40, 64 << 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyReceiveBuffer(c.replyBuffer), c.asked) << c.replyBuffer;
}

TEST(QVSockProtocol, CollectorAnswers)
{
    struct Case {
        QList<QByteArray> reads;
        bool complete;
        int status;
        int phase;
        bool closed = false; // the peer closed after the reads
    } cases[] = {
        {{"Ready!"}, false, 0, ReplyCollector::ReadyReceived},
        // The read holding the Ready answer goes whole, whatever came with it.
        {{"Ready!     "}, false, 0, ReplyCollector::ReadyReceived},
        {{"Rea", "dy!ANS       "}, false, 0, ReplyCollector::ReadyReceived},
        {{"  Ready!"}, false, 0, ReplyCollector::ReadyReceived},
        // "Error!" may be the first piece of "Error!NoData": read at the close or with more.
        {{"Error!"}, false, 0, ReplyCollector::Start},
        {{"Error!"}, false, StServerError, ReplyCollector::ErrorAnswer, true},
        {{"Error!", "No"}, false, StServerError, ReplyCollector::ErrorAnswer, true},
        {{"Error!", "NoData"}, false, StNoData, ReplyCollector::ErrorAnswer},
        {{"Error! "}, false, StServerError, ReplyCollector::ErrorAnswer},
        {{"NoData"}, false, StNoData, ReplyCollector::ErrorAnswer},
        {{"Error!NoData"}, false, StNoData, ReplyCollector::ErrorAnswer},
        {{"ANS  ", "     abc", "      END "}, true, 0, ReplyCollector::Complete},
        {{"ANS       abc"}, false, 0, ReplyCollector::Start}, // tail not yet there
    };
    for (const auto& c : cases) {
        ReplyCollector col(64);
        bool done = false;
        for (const auto& r : c.reads)
            done = col.feed(r.constData(), r.size());
        if (c.closed)
            done = col.peerClosed();
        EXPECT_EQ(done, c.complete) << c.reads.join('|').constData();
        EXPECT_EQ(col.status(), c.status) << c.reads.join('|').constData();
        EXPECT_EQ(col.phase(), c.phase) << c.reads.join('|').constData();
        if (c.phase == ReplyCollector::ReadyReceived || c.phase == ReplyCollector::ErrorAnswer) {
            EXPECT_EQ(col.received(), 0) << c.reads.join('|').constData();
        }
    }
}

// A held "Error!" waits 50 ms for the rest of "Error!NoData" from the read that brought it; a
// server that keeps the connection open after "Error!" gives the server error then, not a time-out.
TEST(QVSockProtocol, AHeldErrorWaitsAMomentForTheRest)
{
    struct Step {
        const char* read; // nullptr: a read that found nothing
        uint32_t after;   // ms since the step before
    };
    struct Case {
        QList<Step> steps;
        int status;
        int phase;
    } const cases[] = {
        {{{"Error!", 0}, {nullptr, 50}}, StServerError, ReplyCollector::ErrorAnswer},
        {{{"Error!", 0}, {"No", 30}, {nullptr, 20}}, StServerError, ReplyCollector::ErrorAnswer}, // not renewed
        {{{"Error!", 0}, {"No", 30}, {"Data", 19}}, StNoData, ReplyCollector::ErrorAnswer},
        {{{"Error!", 0}, {"N", 10}, {"oData", 10}, {nullptr, 50}}, StNoData, ReplyCollector::ErrorAnswer},
        {{{"ANS       abc", 0}, {nullptr, 1000}}, 0, ReplyCollector::Start}, // a frame waits for its tail
    };
    const uint32_t offset = tickCountOffset();
    for (const Case& c : cases) {
        ReplyCollector col(64);
        QByteArray what;
        for (const Step& s : c.steps) {
            setTickCountOffset(tickCountOffset() + s.after);
            what += QByteArray(s.read ? s.read : "(none)") + '|';
            if (s.read)
                col.feed(s.read, static_cast<int64_t>(std::strlen(s.read)));
            else
                col.nothingCame();
        }
        setTickCountOffset(offset);
        EXPECT_EQ(col.status(), c.status) << what.constData();
        EXPECT_EQ(col.phase(), c.phase) << what.constData();
        EXPECT_FALSE(col.errorPending()) << what.constData();
    }

    // Until the 50 ms are up the reads wait no longer than what is left of them.
    AnswerRestWait rest;
    EXPECT_EQ(rest.readWait(20, 1000), 20);
    rest.heard(AnswerHead::ErrorPending, 1000);
    rest.heard(AnswerHead::ErrorPending, 1040);
    EXPECT_EQ(rest.readWait(20, 1040), 10);
    EXPECT_FALSE(rest.over(1049));
    EXPECT_TRUE(rest.over(1050));
    rest.heard(AnswerHead::NoData, 1049);
    EXPECT_FALSE(rest.over(1050));
    EXPECT_EQ(rest.readWait(20, 1050), 20);
}

// A frame is whole once its tail came to its last byte, wherever TCP ends the reads. At the
// peer's close nothing more comes, yet a tail the close cut short is no tail: its last payload
// byte would go for the tail's first. "END" out of its place counts only behind the tail's own
// fields in theirs.
TEST(QVSockProtocol, AFrameIsWholeOnlyWithItsTail)
{
    const QByteArray whole = frameOf("payload", {}, "  1500END ");
    const QByteArray blankTail = frameOf("payload ", {}, "      END ");
    struct Case {
        const char* what;
        QByteArray bytes;
        bool whole;
        bool wholeAtClose;
    } const cases[] = {
        {"whole", whole, true, true},
        {"whole, blanks for the time", blankTail, true, true},
        {"whole, binary where the blanks go", frameOf("payload", {}, QByteArray("\x05\x02    END ", 10)), true, true},
        {"cut right after END", whole.chopped(1), false, false},
        {"cut right after END, payload ending in a blank", blankTail.chopped(1), false, false},
        {"cut inside END", whole.chopped(2), false, false},
        {"cut before END", whole.chopped(4), false, false},
        {"END earlier in the last ten bytes", QByteArray("ANS       payloadENDxxxxx"), false, false},
        {"tail ending in END behind blanks", frameOf("payload", {}, "       END"), false, false},
        {"tail ending in END behind its fields", frameOf("payload", {}, "  1500 END"), false, true},
        {"the empty frame", frameOf(""), true, true},
        {"shorter than head and tail", QByteArray("ANS  END "), false, false},
        {"no head", QByteArray("XYZ") + whole.mid(3), false, false},
        {"blanks of Ready! in front", "     " + whole, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameWhole(c.bytes.constData(), c.bytes.size()), c.whole) << c.what;
        EXPECT_EQ(FrameWhole(c.bytes.constData(), c.bytes.size(), true), c.wholeAtClose) << c.what;
    }

    // The collector holds the frame until its last byte; a close before it leaves it unfinished.
    ReplyCollector col(64);
    EXPECT_FALSE(col.feed(whole.constData(), whole.size() - 1));
    EXPECT_TRUE(col.feed(whole.constData() + whole.size() - 1, 1));
    EXPECT_EQ(col.frame(), whole);
    for (int cut : {1, 2, 4}) {
        ReplyCollector closed(64);
        EXPECT_FALSE(closed.feed(whole.constData(), whole.size() - cut));
        EXPECT_FALSE(closed.peerClosed()) << cut;
        EXPECT_NE(closed.phase(), ReplyCollector::Complete) << cut;
    }
    ReplyCollector ownForm(64);
    const QByteArray other = frameOf("payload", {}, "  1500 END");
    EXPECT_FALSE(ownForm.feed(other.constData(), other.size()));
    EXPECT_TRUE(ownForm.peerClosed());
    EXPECT_EQ(ownForm.frame(), other);
}

TEST(QVSockProtocol, ReadyResetsCounterAndOverflowKeepsNothing)
{
    ReplyCollector col(25);
    col.feed("Ready!", 6);
    ASSERT_EQ(col.phase(), ReplyCollector::ReadyReceived);
    EXPECT_EQ(col.received(), 0);
    col.setPhase(ReplyCollector::RequestSent);
    const QByteArray f = frameOf("12345");
    EXPECT_TRUE(col.feed(f.constData(), f.size()));
    EXPECT_EQ(col.frame(), f);

    ReplyCollector small(24); // one byte short of the 25-byte frame
    EXPECT_FALSE(small.feed(f.constData(), 20));
    EXPECT_FALSE(small.feed(f.constData() + 20, 5));
    EXPECT_EQ(small.status(), StOverflow);
    EXPECT_EQ(small.received(), 0);
    EXPECT_EQ(RecvStatusResult(small.status()), 110);
}

TEST(QVSockProtocol, ReadingInPlaceTakesTheSameBytesAsFeeding)
{
    const QByteArray f = frameOf("12345");
    const auto readInPlace = [](ReplyCollector& col, const QByteArray& bytes) {
        const int64_t n = std::min<int64_t>(col.room(), bytes.size());
        std::memcpy(col.end(), bytes.constData(), static_cast<size_t>(n));
        return col.commit(n);
    };
    ReplyCollector col(25);
    EXPECT_FALSE(readInPlace(col, "Ready!"));
    EXPECT_EQ(col.phase(), ReplyCollector::ReadyReceived);
    col.setPhase(ReplyCollector::RequestSent);
    EXPECT_FALSE(readInPlace(col, f.left(7)));
    EXPECT_TRUE(readInPlace(col, f.mid(7)));
    EXPECT_EQ(col.frameView(), f);
    EXPECT_EQ(col.frameView().constData(), col.data()); // a view, not a copy

    // A reply one byte larger than the buffer fits the room and is dropped as the overflow.
    ReplyCollector small(24);
    ASSERT_EQ(small.room(), 25);
    EXPECT_FALSE(readInPlace(small, f));
    EXPECT_EQ(small.status(), StOverflow);
    EXPECT_EQ(small.received(), 0);

    // Buffers come back from the pool for later requests; what a buffer held before is never
    // part of a new frame.
    for (int i = 0; i < 3; ++i) {
        ReplyCollector again(64);
        EXPECT_EQ(again.received(), 0);
        EXPECT_FALSE(again.feed("ANS", 3));
        EXPECT_EQ(again.frame(), QByteArray("ANS"));
    }
}

TEST(QVSockProtocol, ShortFramesAndPayloadsAreNotReceivedCorrectly)
{
    const int modes[] = {23, 71, 72, 82, 89, 107, 108, 109, 110, 112, 114, 181, 185, 186};
    for (int m : modes) {
        TParsedReply r;
        EXPECT_EQ(ParseReply(RecvModeOf(m), QByteArray("ANS      END"), {}, r), StBadReply) << m;
        EXPECT_EQ(ParseReply(RecvModeOf(m), frameOf("1234567"), {}, r), StBadReply) << m;
    }
    TParsedReply r;
    EXPECT_EQ(ParseReply(TRecvMode::Ranking, frameOf(""), {}, r), StOk);
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(RecvStatusResult(StBadReply), 105);
}

TEST(QVSockProtocol, CountsAreClamped)
{
    TParsedReply r;
    // 71: the head announces 60 records, the payload holds 3.
    QByteArray idx(1000 + 3 * 4066, '\0');
    ASSERT_EQ(ParseReply(TRecvMode::MainIndices, frameOf(idx, 60), {}, r), StOk);
    EXPECT_EQ(r.Count, 3);
    // ... and 55 records held: at most 50.
    QByteArray big(1000 + 55 * 4066, '\0');
    ASSERT_EQ(ParseReply(TRecvMode::MainIndices, frameOf(big, 55), {}, r), StOk);
    EXPECT_EQ(r.Count, 50);
    ASSERT_EQ(ParseReply(TRecvMode::MainIndices, frameOf(big, -5), {}, r), StOk);
    EXPECT_EQ(r.Count, 0);

    // 107: requested 2 ticker and 3 board records, the payload holds 2 + 1.
    QByteArray combined(309 + 2 * 130 + 266 + 100, '\0');
    ASSERT_EQ(ParseReply(TRecvMode::TickerBasicBoardUpdate, frameOf(combined), {2, 3, -1}, r), StOk);
    EXPECT_EQ(r.TickerCount, 2);
    EXPECT_EQ(r.BoardCount, 1);
    EXPECT_EQ(r.BoardOffset, 309 + 260);

    // 182: more records than requested.
    ASSERT_EQ(ParseReply(TRecvMode::BoardBasic, frameOf(QByteArray(5 * 500, '\0')), {0, 0, 2}, r), StOk);
    EXPECT_EQ(r.Count, 2);

    // 114/186: counts above what the payload holds and above 500.
    QByteArray day(500 + 10, '\0');
    le::put<uint16_t>(day.data(), 500, 600);
    le::put<uint16_t>(day.data(), 502, 7);
    le::put<uint16_t>(day.data(), 504, 9);
    day += QByteArray(600 * 34 + 7 * 12 + 4 * 11, '\x01');
    ASSERT_EQ(ParseReply(TRecvMode::DayBars, frameOf(day), {}, r), StOk);
    EXPECT_EQ(r.DayBarCount, 500);
    EXPECT_EQ(r.MarginCount, 7);
    EXPECT_EQ(r.ExecutionCount, 4);
    EXPECT_EQ(r.Payload.size(), 510 + 500 * 34 + 7 * 12 + 4 * 11);
    EXPECT_EQ(le::u16(r.Payload.constData(), 500), 500);
    EXPECT_EQ(le::u16(r.Payload.constData(), 504), 4);

    // 82: one day of the header's market kind, then executions.
    QByteArray minute(500, '\0');
    minute[374] = 0;
    minute += QByteArray(272 * 20 + 22, '\0') + QByteArray(3 * 11 + 5, '\x02');
    ASSERT_EQ(ParseReply(TRecvMode::MinuteUpdate, frameOf(minute), {}, r), StOk);
    EXPECT_EQ(r.ExecutionCount, 3);
    EXPECT_EQ(r.ResultCount, minute.size());

    // 115: entries of code, blank and number.
    ASSERT_EQ(ParseReply(TRecvMode::AlphaCodes, frameOf("A001 1010 B002 xyz  "), {}, r), StOk);
    ASSERT_EQ(r.AlphaCodes.size(), 2u);
    EXPECT_EQ(r.AlphaCodes[0].first, "A001");
    EXPECT_EQ(r.AlphaCodes[0].second, 1010);
    EXPECT_EQ(r.AlphaCodes[1].second, 0);
}

// The receive thread parses its frame in place: the same result as a parse of a copy, the payload
// a view of the frame's bytes where nothing is dropped, and the frame never written.
TEST(QVSockProtocol, ParsingInPlaceGivesTheSameReplyWithoutCopying)
{
    QByteArray minute(500, '\0');
    minute[ChartHeadAt::MarketKind] = 0;
    minute += QByteArray(static_cast<qsizetype>(MinuteDayBytes(MinuteSlotsPerDay(0))), '\x03') +
              QByteArray(2 * 11 + 5, '\x02');
    QByteArray day(510, '\0');
    le::put<uint16_t>(day.data(), 500, 2);
    le::put<uint16_t>(day.data(), 504, 3);
    day += QByteArray(2 * 34 + 3 * 11 + 7, '\x01');
    struct Case {
        TRecvMode mode;
        QByteArray payload;
        bool view; // no records dropped: the payload stays in the frame
    } cases[] = {
        {TRecvMode::QuoteTicks, QByteArray(500 + 3 * 29 + 4, '\x05'), true},
        {TRecvMode::TradeTicks, QByteArray(500 + 65001 * 29, '\x06'), false},
        {TRecvMode::MinuteUpdate, minute, true},
        {TRecvMode::LatestBars, day, false},
        {TRecvMode::Ranking, QByteArray(3 * kRankRecSize, 'r'), true},
        {TRecvMode::CodeNames, QByteArray(2 * kCodeNameRecSize + 1, 'c'), true},
    };
    for (const Case& c : cases) {
        const QByteArray frame = frameOf(c.payload);
        const QByteArray before(frame.constData(), frame.size()); // a copy of its own
        TParsedReply copy, view;
        ASSERT_EQ(ParseReply(c.mode, frame, {}, copy), StOk) << ModeNumber(c.mode);
        ASSERT_EQ(ParseReplyInPlace(c.mode, frame, {}, view), StOk) << ModeNumber(c.mode);
        EXPECT_EQ(view.Payload, copy.Payload) << ModeNumber(c.mode);
        EXPECT_EQ(view.Tail, copy.Tail);
        EXPECT_EQ(view.Count, copy.Count);
        EXPECT_EQ(view.ResultCount, copy.ResultCount);
        EXPECT_EQ(view.MinuteDays, copy.MinuteDays);
        EXPECT_EQ(view.ExecutionCount, copy.ExecutionCount);
        EXPECT_EQ(view.DayBarCount, copy.DayBarCount);
        EXPECT_EQ(view.Payload.constData() == frame.constData() + 10, c.view) << ModeNumber(c.mode);
        // Writing into the parsed payload (as a chart window's store does) leaves the frame alone.
        view.Payload.data()[0] = '\x7f';
        EXPECT_EQ(frame, before) << ModeNumber(c.mode);
    }
}

TEST(QVSockProtocol, AlphabeticCodesEndAtTheFirstEntryWithoutACode)
{
    const QByteArray two("130A 0100 131B 0101 ");
    struct Case {
        const char* name;
        QByteArray payload;
        QStringList codes;
    };
    const Case cases[] = {
        {"zero padding after the entries", two + QByteArray(900, '\0'), {"130A", "131B"}},
        {"a blank code ends the list", two + "     0102 139C 0103 ", {"130A", "131B"}},
        {"a code starting with a zero byte", two + QByteArray("\0\0\0A 0104 ", 10), {"130A", "131B"}},
        {"zero bytes only", QByteArray(1000, '\0'), {}},
        {"a code cut short by a zero byte is kept", QByteArray("13\0\0 0105 ", 10), {QString::fromLatin1("13\0\0", 4)}},
        {"the full table", QByteArray(999 * 10, 'Z'), QList<QString>(999, "ZZZZ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParsedReply r;
        ASSERT_EQ(ParseReply(TRecvMode::AlphaCodes, frameOf(c.payload), {}, r), StOk);
        EXPECT_EQ(r.Count, c.codes.size());
        QStringList got;
        for (const auto& e : r.AlphaCodes)
            got << e.first;
        EXPECT_EQ(got.join(u','), c.codes.join(u',')) << got.join(u',').toStdString();
    }
}

TEST(QVSockProtocol, ServerDateAndHomepageCheck)
{
    struct Case {
        QByteArray text;
        QString date;
        int state;
    } cases[] = {
        {"20240110103000  1", "20240110", 1},
        {"20240110103000  11", "20240110", 3},
        {"20240110103000  2x", "20240110", 2},
        {"20240110103000  x", "20240110", 0},
    };
    for (const auto& c : cases) {
        TParsedReply r;
        ASSERT_EQ(ParseReply(TRecvMode::ServerDate, frameOf(c.text), {}, r), StOk);
        EXPECT_EQ(r.ServerDate, c.date);
        EXPECT_EQ(r.MarketState, c.state) << c.text.constData();
    }
    TParsedReply r;
    ASSERT_EQ(ParseReply(TRecvMode::HomepageCheck, frameOf("20240110 080000 12345\r\n"), {}, r), StOk);
    EXPECT_EQ(r.HomepageDate, 20240110);
    EXPECT_EQ(r.HomepageTime, 80000);
    EXPECT_EQ(r.HomepageSize, 12345);
}

TEST(QVSockTrace, ResultAndModeTexts)
{
    EXPECT_EQ(GetCommErrorText(10061), QStringLiteral("接続が拒否されました [10061]"));
    EXPECT_EQ(GetCommErrorText(12), QStringLiteral("ClientSocketError [12]"));
    EXPECT_EQ(GetCommErrorText(105), QStringLiteral("正常に受信できませんでした. [105]"));
    EXPECT_EQ(GetRecvModeName(TRecvMode::DayBars), QStringLiteral("チャートデータ取得"));
    EXPECT_EQ(GetRecvModeName(TRecvMode::KeepAlive), QStringLiteral("不明"));
}

} // namespace
} // namespace qv

#include "core/protocol/QVSockChart.h"

namespace qv {
namespace {

// Records what reaches the engine's store entry.
struct PayloadEngine {
    QByteArray last;
    int days = 0;
    int executions = -1;
    bool withBars = false;
    bool StoreReply(const TParsedReply& r)
    {
        last = r.Payload;
        days = r.MinuteDays;
        executions = r.ExecutionCount;
        withBars = r.ReceiveMode != TRecvMode::LatestBars;
        return true;
    }
};

TEST(QVSockChart, ChartWindowsKeepNoExecutions)
{
    PayloadEngine engine;
    ChartEngineTarget<PayloadEngine> target(engine);

    QByteArray minute(500, '\0');
    minute += QByteArray(272 * 20 + 22, '\0') + QByteArray(4 * 11, '\x02');
    TParsedReply r;
    ASSERT_EQ(ParseReply(TRecvMode::MinuteUpdate, frameOf(minute), {}, r), StOk);
    ASSERT_TRUE(target.StoreChartReply(r, true));
    EXPECT_EQ(engine.last.size(), minute.size());
    EXPECT_EQ(engine.executions, 4);
    ASSERT_TRUE(target.StoreChartReply(r, false));
    EXPECT_EQ(engine.last.size(), 500 + 272 * 20 + 22);
    EXPECT_EQ(engine.days, 1);
    EXPECT_EQ(engine.executions, 0);

    QByteArray day(510, '\0');
    le::put<uint16_t>(day.data(), 500, 2);
    le::put<uint16_t>(day.data(), 504, 3);
    day += QByteArray(2 * 34 + 3 * 11, '\x01');
    ASSERT_EQ(ParseReply(TRecvMode::LatestBars, frameOf(day), {}, r), StOk);
    ASSERT_TRUE(target.StoreChartReply(r, false));
    EXPECT_EQ(engine.last.size(), 510 + 2 * 34);
    EXPECT_EQ(le::u16(engine.last.constData(), 504), 0);
    EXPECT_EQ(engine.executions, 0);
    EXPECT_FALSE(engine.withBars);

    // A derivative's tick header takes its code number from the window's code text.
    QByteArray ticks(500, '\0');
    le::put<uint16_t>(ticks.data(), 6, 1);
    ticks[422] = 1;
    ticks += QByteArray(29, '\0');
    ASSERT_EQ(ParseReply(TRecvMode::QuoteTicks, frameOf(ticks), {}, r), StOk);
    target.CodeText = [] { return QStringLiteral("0950"); };
    ASSERT_TRUE(target.StoreChartReply(r, false));
    EXPECT_EQ(le::u16(engine.last.constData(), 6), IsDerivative(1, 0, 0, 1) ? 950 : 1);
}

} // namespace
} // namespace qv
