// Tick replies decoded while they arrive must leave an engine exactly as the decode at the store
// does, and must be taken only where they can be: a reply that replaces every held tick, whole,
// under the engine's settings of the request.
#include <gtest/gtest.h>

#include "chart/model/TickDecodeAhead.h"
#include "chart/tests/model/ChartFixtures.h"

#include <thread>

using namespace qv;

namespace {

// The reply as the receive thread holds it: the frame's head, the payload and the tail.
QByteArray frameOf(const QByteArray& payload)
{
    return QByteArray("ANS") + QByteArray(7, ' ') + payload + QByteArray("END") + QByteArray(7, ' ');
}

std::vector<TTickRecord> ticksFrom(int count, int from)
{
    std::vector<TTickRecord> ticks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TTickRecord& t = ticks[static_cast<size_t>(i)];
        const int k = from + i;
        // Seconds since 06:00 run past midnight (64,800) and start again from 0.
        t.Time = static_cast<uint16_t>((50000 + k) % 64800);
        t.Seq = static_cast<int16_t>(k % 300);
        t.Price = 100 + k % 7;
        t.Quote1 = k % 13 == 0 ? kEmpty : 101 + k % 5;
        t.Quote2 = 99 - k % 3;
        t.CumVolume = 1000 + 3 * k - (k % 11 == 5 ? 50 : 0);
        t.AskQty = k % 1000;
        t.BidQty = 7 * k;
        t.Flags = static_cast<uint8_t>(k % 4);
        if (k % 97 == 3)
            t.Time = 65535;
        if (k % 89 == 4)
            t.CumVolume = kEmpty;
    }
    return ticks;
}

void expectSameTicks(const TRirarDraw& want, const TRirarDraw& got, const std::string& what)
{
    ASSERT_EQ(got.TickRecordCount, want.TickRecordCount) << what;
    ASSERT_EQ(got.TickCount, want.TickCount) << what;
    for (int i = 1; i <= want.TickRecordCount; ++i) {
        const TTickRecord& a = want.TickRecords[i];
        const TTickRecord& b = got.TickRecords[i];
        ASSERT_TRUE(a.Time == b.Time && a.Seq == b.Seq && a.Price == b.Price && a.Quote1 == b.Quote1 &&
                    a.Quote2 == b.Quote2 && a.CumVolume == b.CumVolume && a.AskQty == b.AskQty &&
                    a.BidQty == b.BidQty && a.Flags == b.Flags)
            << what << " tick " << i;
        ASSERT_EQ(got.TickTime[i], want.TickTime[i]) << what << " time " << i;
        ASSERT_EQ(got.TickVolume[i], want.TickVolume[i]) << what << " volume " << i;
    }
}

} // namespace

TEST(TickDecodeAhead, StoresWhatTheStoreDecodesAndIsTakenOnlyForAWholeNewSet)
{
    struct Case {
        const char* name;
        int held;  // ticks the engine holds before the reply
        int count; // ticks of the reply
        int from;  // first tick number of the reply
        bool rangeIndex;
        uint8_t wrapBits;
        int piece;   // bytes per arrival (0: the whole frame at once)
        bool flip;   // the engine's range-index setting changes between request and reply
        bool taken;  // the decoded arrays go into the engine
        bool beside; // finished on another thread while this one takes its share
    } cases[] = {
        {"first reply", 0, 300, 0, false, 1, 997, false, true, false},
        {"whole frame at once", 0, 300, 0, false, 0, 0, false, true, false},
        {"range index wrap", 0, 20000, 0, true, 0, 4096, false, true, false},
        {"range index wrap, shared", 0, 20000, 0, true, 0, 4096, false, true, true},
        {"full set", 0, 65000, 0, false, 1, 65536, false, true, false},
        {"full set, shared", 0, 65000, 0, false, 1, 65536, false, true, true},
        {"full set, first volume empty", 0, 65000, 4, false, 0, 100003, false, true, false},
        // An empty volume right before the 4,097th tick: each part of a shared decode finds
        // the volume to count from before it.
        {"empty volume before a part, shared", 0, 65000, 3, false, 1, 262144, false, true, true},
        {"full set replaces held ticks", 40000, 65000, 7, true, 1, 262144, false, true, false},
        {"appended to held ticks", 300, 40, 300, false, 1, 100, false, false, false},
        {"appended, oldest dropped", 40000, 40000, 40000, false, 0, 262144, false, false, false},
        {"more than the capacity", 0, 65010, 0, false, 0, 262144, false, false, true},
        {"setting changed", 0, 300, 0, false, 1, 997, true, false, false},
        {"no ticks", 0, 0, 0, false, 0, 0, false, true, true},
    };
    for (const Case& c : cases) {
        auto header = test::makeHeader(0);
        header[ChartHeadAt::WrapBits] = c.wrapBits;
        const QByteArray heldPayload = BuildTickReply(header, ticksFrom(c.held, 0));
        const QByteArray payload = BuildTickReply(header, ticksFrom(c.count, c.from));
        auto want = test::makeEngine();
        auto got = test::makeEngine();
        for (TRirarDraw* e : {want.get(), got.get()}) {
            e->RangeIndexChart = c.rangeIndex;
            if (c.held > 0) {
                ASSERT_TRUE(e->StoreTickReply(heldPayload)) << c.name;
            }
        }

        auto made = got->MakeReplyAhead(TRecvMode::QuoteTicks, true);
        ASSERT_NE(made, nullptr) << c.name;
        const QByteArray frame = frameOf(payload);
        const int64_t step = c.piece > 0 ? c.piece : frame.size();
        for (int64_t at = std::min<int64_t>(step, frame.size());; at = std::min<int64_t>(at + step, frame.size())) {
            made->Arrived(frame.constData(), at);
            if (at == frame.size())
                break;
        }
        if (c.beside) {
            std::thread receiver([&made] { made->FinishBeside(); });
            made->AwaitFinish();
            receiver.join();
        } else {
            made->Finish();
        }
        if (c.flip) {
            want->RangeIndexChart = got->RangeIndexChart = !c.rangeIndex;
        }
        ASSERT_TRUE(want->StoreTickReply(payload)) << c.name;
        TParsedReply reply;
        ASSERT_EQ(ParseReplyInPlace(TRecvMode::QuoteTicks, frame, TReplyContext{}, reply), StOk) << c.name;
        reply.Ahead = made.get();
        const TTickRecord* before = got->TickRecords.data();
        ASSERT_TRUE(got->StoreReply(reply)) << c.name;
        EXPECT_EQ(got->TickRecords.data() != before, c.taken) << c.name;
        expectSameTicks(*want, *got, c.name);
    }
}

TEST(TickDecodeAhead, AReplyThatStoppedShortIsDecodedByTheStore)
{
    const QByteArray payload = BuildTickReply(test::makeHeader(0), ticksFrom(5000, 0));
    const QByteArray frame = frameOf(payload);
    auto want = test::makeEngine();
    auto got = test::makeEngine();
    auto made = got->MakeReplyAhead(TRecvMode::TradeTicks, true);
    made->Arrived(frame.constData(), frame.size() / 2);
    made->Stop(); // the exchange failed: the bytes may be gone
    made->Finish();
    ASSERT_TRUE(want->StoreTickReply(payload));
    TParsedReply reply;
    ASSERT_EQ(ParseReplyInPlace(TRecvMode::QuoteTicks, frame, TReplyContext{}, reply), StOk);
    reply.Ahead = made.get();
    const TTickRecord* before = got->TickRecords.data();
    ASSERT_TRUE(got->StoreReply(reply));
    EXPECT_EQ(got->TickRecords.data(), before);
    expectSameTicks(*want, *got, "stopped");
}

TEST(TickDecodeAhead, OnlyTickRepliesAskedFromTheFirstTickAreDecodedAhead)
{
    // An update's ticks are added to the held ones by the store: decoding them ahead would be
    // thrown away. A decoder never started ends cleanly.
    struct Case {
        TRecvMode mode;
        bool fromFirst;
        bool made;
    } cases[] = {
        {TRecvMode::QuoteTicks, true, true},   {TRecvMode::TradeTicks, true, true},
        {TRecvMode::QuoteTicks, false, false}, {TRecvMode::TradeTicks, false, false},
        {TRecvMode::MinuteBars, true, false},  {TRecvMode::DayBars, true, false},
    };
    auto engine = test::makeEngine();
    for (const Case& c : cases)
        EXPECT_EQ(engine->MakeReplyAhead(c.mode, c.fromFirst) != nullptr, c.made)
            << ModeNumber(c.mode) << (c.fromFirst ? " from the first tick" : " update");
}
