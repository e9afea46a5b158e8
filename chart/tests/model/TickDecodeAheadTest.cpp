// Tick replies decoded while they arrive must leave an engine exactly as the decode at the store
// does, and must be taken only where they can be: a reply that replaces every held tick, whole,
// under the engine's settings of the request.
#include <gtest/gtest.h>
#include "chart/model/EngineState.h"

#include "chart/model/TickDecodeAhead.h"
#include "chart/tests/model/ChartFixtures.h"
#include "core/protocol/QVSockRequest.h"
#include "testserver/harness/TestServer.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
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
    ASSERT_EQ(got.TickRecordCount(), want.TickRecordCount()) << what;
    ASSERT_EQ(got.TickCount(), want.TickCount()) << what;
    for (int i = 1; i <= want.TickRecordCount(); ++i) {
        const TTickRecord& a = want.TickRecords()[i];
        const TTickRecord& b = got.TickRecords()[i];
        ASSERT_TRUE(a.Time == b.Time && a.Seq == b.Seq && a.Price == b.Price && a.Quote1 == b.Quote1 &&
                    a.Quote2 == b.Quote2 && a.CumVolume == b.CumVolume && a.AskQty == b.AskQty &&
                    a.BidQty == b.BidQty && a.Flags == b.Flags)
            << what << " tick " << i;
        ASSERT_EQ(got.TickTime()[i], want.TickTime()[i]) << what << " time " << i;
        ASSERT_EQ(got.TickVolume()[i], want.TickVolume()[i]) << what << " volume " << i;
    }
}

// Polls until done() or a generous deadline; false on the deadline.
template <typename F>
bool waitFor(F done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Whole tick records among the first size bytes of a frame (its last 10 bytes are the tail).
int ticksIn(int64_t size)
{
    const int64_t records = (size - kFrameHeadSize - kFrameTailSize - kChartHeadSize) / kTickRecSize;
    return static_cast<int>(std::clamp<int64_t>(records, 0, kMaxTicks));
}

// Stores the frame's payload once with the decoder's work and once by the store's own decode.
void expectStoredAlike(TTickDecodeAhead& made, const QByteArray& frame, bool rangeIndex, bool taken,
                       const std::string& what)
{
    auto want = test::makeEngine();
    auto got = test::makeEngine();
    EngineState(*want).RangeIndexChart() = EngineState(*got).RangeIndexChart() = rangeIndex;
    const QByteArray payload = frame.mid(kFrameHeadSize, frame.size() - kFrameHeadSize - kFrameTailSize);
    ASSERT_TRUE(want->StoreTickReply(payload)) << what;
    TParsedReply reply;
    ASSERT_EQ(ParseReplyInPlace(TRecvMode::QuoteTicks, frame, TReplyContext{}, reply), StOk) << what;
    reply.Ahead = &made;
    const TTickRecord* before = got->TickRecords().data();
    ASSERT_TRUE(got->StoreReply(reply)) << what;
    EXPECT_EQ(got->TickRecords().data() != before, taken) << what;
    expectSameTicks(*want, *got, what);
}

// Forwards to the decoder and notes how much has arrived.
class SeenAhead : public TReplyAhead {
public:
    explicit SeenAhead(TReplyAhead& inner) : inner_(inner) {}
    std::atomic<int64_t> seen{0};
    void Begin() override { inner_.Begin(); }
    void Arrived(const char* frame, int64_t size) override
    {
        inner_.Arrived(frame, size);
        seen = size;
    }
    void Finish() override { inner_.Finish(); }
    void Stop() override { inner_.Stop(); }
    void Share() override { inner_.Share(); }

private:
    TReplyAhead& inner_;
};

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
            EngineState(*e).RangeIndexChart() = c.rangeIndex;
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
            EngineState(*want).RangeIndexChart() = EngineState(*got).RangeIndexChart() = !c.rangeIndex;
        }
        ASSERT_TRUE(want->StoreTickReply(payload)) << c.name;
        TParsedReply reply;
        ASSERT_EQ(ParseReplyInPlace(TRecvMode::QuoteTicks, frame, TReplyContext{}, reply), StOk) << c.name;
        reply.Ahead = made.get();
        const TTickRecord* before = got->TickRecords().data();
        ASSERT_TRUE(got->StoreReply(reply)) << c.name;
        EXPECT_EQ(got->TickRecords().data() != before, c.taken) << c.name;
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
    const TTickRecord* before = got->TickRecords().data();
    ASSERT_TRUE(got->StoreReply(reply));
    EXPECT_EQ(got->TickRecords().data(), before);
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

// Woken when the request goes out, a pool thread decodes the records as the reads land, each read
// cut anywhere in a record, and the ticks come out as one decode from the first tick gives them.
TEST(TickDecodeAhead, FollowsTheReadsAndStoresWhatOnePassDecodes)
{
    struct Case {
        const char* name;
        int count;
        int from;
        bool rangeIndex;
        uint8_t wrapBits;
        int piece;   // bytes per read
        bool paced;  // each read is decoded before the next arrives
        bool beside; // the main thread takes its share at the end
    } cases[] = {
        {"small reads cut inside records", 5000, 0, false, 1, 997, true, false},
        {"small reads, range index wrap", 20000, 0, true, 0, 4099, true, false},
        {"reads faster than the decode", 65000, 3, false, 1, 1001, false, true},
        {"range index, reads faster than the decode", 65000, 7, true, 1, 30011, false, true},
        {"one read", 65000, 0, false, 0, 0, false, true},
        {"a read ends where the tail starts", 300, 0, false, 1, 510 + 29 * 150, true, false},
        {"no ticks", 0, 0, false, 0, 7, true, true},
    };
    for (const Case& c : cases) {
        auto header = test::makeHeader(0);
        header[ChartHeadAt::WrapBits] = c.wrapBits;
        const QByteArray frame = frameOf(BuildTickReply(header, ticksFrom(c.count, c.from)));
        TTickDecodeAhead made(c.rangeIndex);
        made.Begin();
        const int64_t step = c.piece > 0 ? c.piece : frame.size();
        for (int64_t at = std::min<int64_t>(step, frame.size());; at = std::min<int64_t>(at + step, frame.size())) {
            made.Arrived(frame.constData(), at);
            if (c.paced && at < frame.size()) {
                const int ready = ticksIn(at);
                ASSERT_TRUE(waitFor([&] { return made.FollowedTicks() >= ready; })) << c.name << " at " << at;
                EXPECT_EQ(made.FollowedTicks(), ready) << c.name << " decoded past what arrived, at " << at;
            }
            if (at == frame.size())
                break;
        }
        if (c.beside) {
            std::thread receiver([&made] { made.FinishBeside(); });
            made.AwaitFinish();
            receiver.join();
        } else {
            made.Finish();
        }
        made.Stop(); // as the exchange ends: nothing left to stop
        expectStoredAlike(made, frame, c.rangeIndex, true, c.name);
    }
}

// A reply read on the main thread has the reader's help between its reads: a chunk at a time,
// never past what arrived, alone or beside the follower, and none for a range index (decoded in
// order by the follower) or once the work is stopped.
TEST(TickDecodeAhead, TheReaderHelpsBetweenItsReads)
{
    struct Case {
        const char* name;
        bool follower;
        bool rangeIndex;
        int piece; // bytes per read
    } cases[] = {
        {"the reader alone, reads cut inside records", false, false, 20011},
        {"beside the follower", true, false, 65537},
        {"range index: the follower alone", true, true, 65537},
    };
    for (const Case& c : cases) {
        auto header = test::makeHeader(0);
        header[ChartHeadAt::WrapBits] = 1;
        const QByteArray frame = frameOf(BuildTickReply(header, ticksFrom(30000, 5)));
        TTickDecodeAhead made(c.rangeIndex);
        if (c.follower)
            made.Begin();
        int helped = 0;
        for (int64_t at = c.piece; at < frame.size(); at += c.piece) {
            made.Arrived(frame.constData(), at);
            while (made.Help())
                ++helped;
            if (!c.follower) {
                EXPECT_EQ(made.FollowedTicks(), ticksIn(at)) << c.name << " at " << at;
            }
        }
        EXPECT_EQ(helped > 0, !c.rangeIndex) << c.name;
        made.Arrived(frame.constData(), frame.size());
        made.Finish();
        EXPECT_FALSE(made.Help()) << c.name;
        expectStoredAlike(made, frame, c.rangeIndex, true, c.name);
    }
    TTickDecodeAhead stopped(false);
    const QByteArray frame = frameOf(BuildTickReply(test::makeHeader(0), ticksFrom(3000, 0)));
    stopped.Arrived(frame.constData(), frame.size() / 2);
    stopped.Stop();
    EXPECT_FALSE(stopped.Help());
    EXPECT_EQ(stopped.FollowedTicks(), 0);
}

// A reply that ends before its frame is whole ends the follower before the bytes go, wherever it
// is; the store then decodes the reply itself.
TEST(TickDecodeAhead, AStopEndsTheFollowerBeforeTheBytesGo)
{
    const QByteArray frame = frameOf(BuildTickReply(test::makeHeader(0), ticksFrom(65000, 0)));
    for (const bool destroyed : {false, true}) {
        for (const qsizetype upTo : {qsizetype(200), qsizetype(2000), frame.size() / 2, frame.size() - 1}) {
            // A copy the test frees right after the stop: a read of it afterwards is caught.
            auto bytes = std::make_unique<char[]>(static_cast<size_t>(frame.size()));
            std::memcpy(bytes.get(), frame.constData(), static_cast<size_t>(frame.size()));
            auto made = std::make_unique<TTickDecodeAhead>(false);
            made->Begin();
            made->Arrived(bytes.get(), upTo);
            if (ticksIn(upTo) > 0) { // stopped while it decodes
                ASSERT_TRUE(waitFor([&] { return made->FollowedTicks() > 0; }));
            }
            if (destroyed) {
                made.reset(); // the receive thread went without a stop
            } else {
                made->Stop();
                made->Finish(); // too late: nothing is decoded any more
            }
            bytes.reset();
            if (!destroyed)
                expectStoredAlike(*made, frame, false, false, "stopped at " + std::to_string(upTo));
        }
    }
}

// A reply read on another thread is followed by the main thread too, in a hand-over it runs from
// its events. A stall sends it back to its events before the frame is whole, the ticks still come
// out as one decode gives them, and a stop while it follows ends it before the bytes go.
TEST(TickDecodeAhead, TheMainThreadFollowsAReplyReadOnAnotherThread)
{
    int argc = 1;
    char name[] = "qv_chart_model_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QByteArray frame = frameOf(BuildTickReply(test::makeHeader(0), ticksFrom(65000, 0)));
    const qsizetype half = frame.size() / 2 + 13;
    for (int round = 0; round < 9; ++round) {
        const bool stop = round > 0;
        SCOPED_TRACE(stop ? "stopped" : "stalled, then whole");
        // A copy the test frees right after the stop: a read of it afterwards is caught.
        auto bytes = std::make_unique<char[]>(static_cast<size_t>(frame.size()));
        std::memcpy(bytes.get(), frame.constData(), static_cast<size_t>(frame.size()));
        TTickDecodeAhead made(false);
        std::atomic<bool> mainIn{false};
        std::thread receiver([&] {
            made.Begin();
            made.Arrived(bytes.get(), 2000); // the first bytes ask for the main thread
            if (stop) {
                // The reply streams while the main thread comes in; then half of it lands at
                // once, and the stop comes while the followers decode it.
                waitFor([&] { return mainIn.load(); });
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100 * round);
                for (qsizetype at = 2000; std::chrono::steady_clock::now() < until; at = std::min(at + 29, half))
                    made.Arrived(bytes.get(), at);
                made.Arrived(bytes.get(), half);
                made.Stop();
                bytes.reset();
            } else {
                made.Arrived(bytes.get(), half);
            }
        });
        ASSERT_TRUE(waitFor([&] { return made.FollowedTicks() > 0; }));
        mainIn = true;
        // The main thread follows until the reply stalls or stops; it is not held to the end.
        QCoreApplication::sendPostedEvents();
        receiver.join();
        QCoreApplication::sendPostedEvents();
        if (stop) {
            EXPECT_FALSE(made.Covers(65000, false, 0));
            continue;
        }
        EXPECT_FALSE(made.Covers(65000, false, 0)); // not whole yet
        ASSERT_TRUE(waitFor([&] { return made.FollowedTicks() >= ticksIn(half); }));
        made.Arrived(bytes.get(), frame.size());
        made.Finish();
        expectStoredAlike(made, frame, false, true, "stalled, then whole");
    }
}

// The same through a socket from the local test server: the reply in many reads cut inside
// records, with pauses the follower sleeps through; a reply cut short, dropped or cancelled half
// way.
TEST(TickDecodeAhead, FollowsAReplyFromTheServer)
{
    int argc = 1;
    char name[] = "qv_chart_model_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    test::TestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const int ticks = 20000;
    const QString padded = QStringLiteral("oversize=%1").arg(500 + 29 * ticks + 20 - 1);
    QStringList manySmall;
    for (int i = 0; i < 60; ++i)
        manySmall << QString::number(997 + 13 * (i % 5));
    struct Case {
        const char* name;
        QString rule;
        int status;
        bool cancel; // cancelled once a part of the reply is in
    } cases[] = {
        {"many small reads", QStringLiteral("split=%1,rest").arg(manySmall.join(QLatin1Char(','))), StOk, false},
        {"small reads with pauses",
         QStringLiteral("split=%1,rest gap=1").arg(manySmall.mid(0, 20).join(QLatin1Char(','))), StOk, false},
        {"pauses longer than the follower waits", QStringLiteral("split=70001,130003,rest gap=5"), StOk, false},
        {"payload cut inside a record", QStringLiteral("truncate=%1 split=4001,rest").arg(500 + 29 * 3000 + 11), StOk,
         false},
        {"dropped half way", QStringLiteral("drop=300007 split=100003,rest"), StDisconnect, false},
        {"cancelled half way", QStringLiteral("split=100003,rest gap=20000"), StForced, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.clearFaults());
        ASSERT_TRUE(server.fault(QStringLiteral("data mode=110 ") + padded + QLatin1Char(' ') + c.rule));
        TTickDecodeAhead made(false);
        SeenAhead seen(made);
        QByteArray frame;
        TDataExchange x;
        x.Address = QStringLiteral("127.0.0.1");
        x.Port = server.dataPort();
        x.TimeOut = 20000;
        x.BufferSize = 4 << 20;
        x.Request = BuildRequestText(TRecvMode::QuoteTicks, QStringLiteral("72031"), QStringLiteral("0"));
        x.Ahead = &seen;
        x.Cancel = [&] { return c.cancel && seen.seen > 0; };
        x.Store = [&](const QByteArray& f, const std::function<void()>&) {
            frame = QByteArray(f.constData(), f.size()); // the view goes with the exchange
            std::thread receiver([&seen] { seen.FinishBeside(); });
            seen.AwaitFinish();
            receiver.join();
            return true;
        };
        EXPECT_EQ(RunDataExchange(x), c.status);
        if (c.status != StOk) {
            EXPECT_TRUE(frame.isEmpty());
            EXPECT_FALSE(made.Covers(ticks, false, 0));
            continue;
        }
        ASSERT_TRUE(frame.startsWith("ANS"));
        expectStoredAlike(made, frame, false, true, c.name);
    }
}
