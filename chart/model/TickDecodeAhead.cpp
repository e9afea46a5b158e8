#include "chart/model/TickDecodeAhead.h"

#include "platform/text/LittleEndian.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace qv {

struct TTickDecodeAhead::Arrays {
    TArray1<TTickRecord, kMaxTicks> Records;
    TArray1<int32_t, kMaxTicks> Time;
    TArray1<int32_t, kMaxTicks> Volume;
};

namespace {

constexpr int64_t kFirstRecord = kFrameHeadSize + kChartHeadSize;
// Ticks a follower decodes between two looks at the reply's state (a few microseconds).
constexpr int kChunk = 1024;
// Ticks per piece once the reply is whole: each piece's volumes start from the last cumulative
// volume before it, so that the threads can decode pieces at once.
constexpr int kPiece = 1024;
// The main thread follows at most this long, and leaves sooner when no byte comes for a while:
// a slow reply never holds it.
constexpr auto kMainFollowsFor = std::chrono::microseconds(2000);
constexpr auto kMainStallFor = std::chrono::microseconds(200);

// Arrays kept between replies: after an exchange a decoder holds an engine's former arrays,
// which serve the next reply without allocating and clearing 2.6 MB again.
struct ArrayPool {
    static constexpr size_t kKept = 2;
    std::mutex lock;
    std::vector<std::unique_ptr<TTickDecodeAhead::Arrays>> free;

    std::unique_ptr<TTickDecodeAhead::Arrays> take()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            if (!free.empty()) {
                auto a = std::move(free.back());
                free.pop_back();
                return a;
            }
        }
        return std::make_unique<TTickDecodeAhead::Arrays>();
    }
    bool holdsAny()
    {
        std::lock_guard<std::mutex> g(lock);
        return !free.empty();
    }
    void give(std::unique_ptr<TTickDecodeAhead::Arrays> a)
    {
        std::lock_guard<std::mutex> g(lock);
        if (a && free.size() < kKept)
            free.push_back(std::move(a));
    }
};

ArrayPool& arrayPool()
{
    static ArrayPool* pool = new ArrayPool; // receive threads may still end while the program exits
    return *pool;
}

std::unique_ptr<TTickDecodeAhead::Arrays> takeArrays()
{
    try {
        return arrayPool().take();
    } catch (const std::bad_alloc&) {
        return nullptr; // the store then decodes the reply itself
    }
}

// Whole records among the first size bytes of the frame. The frame's last bytes are its tail,
// so only what lies before the tail's length from the end can be a record.
int wholeRecords(int64_t size)
{
    if (size < kFirstRecord + kFrameTailSize)
        return 0;
    return static_cast<int>(std::min<int64_t>((size - kFrameTailSize - kFirstRecord) / kTickRecSize, kMaxTicks));
}

} // namespace

struct TTickDecodeAhead::State {
    enum Phase { Streaming, Whole, Stopped };

    explicit State(bool rangeIndex) : RangeIndex(rangeIndex) {}

    const bool RangeIndex;
    // Published by the receive thread after each read; the bytes before Size do not change.
    std::atomic<const uint8_t*> Frame{nullptr};
    std::atomic<int64_t> Size{0};
    std::atomic<int> Phase{Streaming};
    std::atomic<bool> Begun{false};     // followers were asked for
    std::atomic<bool> MainAsked{false}; // the second follower was asked for
    // The reading thread decodes between its reads (Help): it wakes the followers after it took
    // its own chunk, so that a follower woken on its core does not take every tick before it.
    std::atomic<std::thread::id> Helper{};

    std::mutex Lock; // the fields below up to Next, and the wake-ups
    std::condition_variable Wake;
    int Asked = 0;               // followers' jobs queued that have not started
    int Started = 0;             // followers that started
    bool Closed = false;         // no follower starts any more
    std::atomic<int> Running{0}; // followers that may still touch the frame or the arrays
    std::atomic<int> Sleeping{0};
    std::unique_ptr<Arrays> Decoded;
    bool Failed = false;
    bool Planned = false;
    uint8_t WrapBits = 0;
    int Total = 0; // wire records 0..Total-1 are ticks 1..Total once every piece is
    int64_t FrameSize = 0;
    int PieceFrom = 1;
    int Pieces = 0;
    std::atomic<int> Next{0};
    // Ticks 1..Claimed are the followers', taken in order; Followed of them are decoded.
    std::atomic<int> Claimed{0};
    std::atomic<int> Followed{0};

    void wakeSleeper()
    {
        if (Sleeping.load() > 0) {
            {
                std::lock_guard<std::mutex> g(Lock);
            }
            Wake.notify_all();
        }
    }

    // Ticks first..last of the frame; the volumes count from the last cumulative volume before
    // first, as a decode from the first tick reaches them.
    void decode(const uint8_t* frame, int first, int last, uint8_t wrapBits)
    {
        TTickColumnFill fill;
        fill.Flags = wrapBits;
        const uint8_t* rec = frame + kFirstRecord;
        for (int j = first - 1; j >= 1; --j) {
            const int32_t cum = le::i32(rec + static_cast<size_t>(j - 1) * kTickRecSize, 16);
            if (cum != kEmpty) {
                fill.Base = cum;
                break;
            }
        }
        decodeWith(frame, first, last, fill);
    }
    void decodeWith(const uint8_t* frame, int first, int last, TTickColumnFill& fill)
    {
        Arrays& a = *Decoded;
        DecodeTickRecords(frame + kFirstRecord + static_cast<size_t>(first - 1) * kTickRecSize, first, last,
                          a.Records.data(), a.Time.data(), a.Volume.data(), fill);
    }

    // Claims the ticks after claimed, a chunk of them up to ready, and decodes them (not for a
    // range index, which goes in order). False when another thread claimed first.
    // claimedFirst runs once the chunk is this thread's, before it is decoded.
    template <typename Then = void (*)()>
    bool decodeNextChunk(
        const uint8_t* frame, int ready, int claimed, Then claimedFirst = [] {})
    {
        const int to = std::min(ready, claimed + kChunk);
        if (!Claimed.compare_exchange_strong(claimed, to))
            return false;
        if (to < ready)
            claimedFirst();
        decode(frame, claimed + 1, to, frame[kFrameHeadSize + ChartHeadAt::WrapBits]);
        Followed.fetch_add(to - claimed, std::memory_order_release);
        return true;
    }

    // Once the frame is whole (or the exchange ended): what is left goes into pieces. Planned
    // once, by whichever thread comes first.
    void plan()
    {
        std::lock_guard<std::mutex> g(Lock);
        if (Planned)
            return;
        Planned = true;
        Closed = true;
        const uint8_t* frame = Frame.load(std::memory_order_relaxed);
        const int64_t size = Size.load(std::memory_order_acquire);
        if (Failed || !frame || size < kFirstRecord)
            return; // the header decides how the times are read
        if (!Decoded)
            Decoded = takeArrays();
        if (!Decoded) {
            Failed = true;
            return;
        }
        WrapBits = frame[kFrameHeadSize + ChartHeadAt::WrapBits];
        FrameSize = size;
        Total = wholeRecords(size);
        const bool followed = Started > 0;
        if (RangeIndex) {
            // A range index finds its wrap past midnight from all the times before: the follower
            // goes on to the end, or one piece decodes everything in order.
            PieceFrom = 1;
            Pieces = !followed && Total > 0 ? 1 : 0;
            return;
        }
        const int claimed = Claimed.exchange(Total); // the follower stops at its current chunk
        PieceFrom = claimed + 1;
        Pieces = (Total - claimed + kPiece - 1) / kPiece;
    }

    void work()
    {
        plan();
        for (;;) {
            const int k = Next.fetch_add(1, std::memory_order_relaxed);
            if (k >= Pieces)
                return;
            const uint8_t* frame = Frame.load(std::memory_order_relaxed);
            const int first = PieceFrom + k * kPiece;
            if (RangeIndex) {
                TTickColumnFill fill;
                fill.RangeIndex = true;
                decodeWith(frame, first, Total, fill);
            } else {
                decode(frame, first, std::min(Total, first + kPiece - 1), WrapBits);
            }
        }
    }

    // Queues a follower, and `more` after it, each asked by the one before: the receive thread
    // pays for one wake-up.
    static void ask(const std::shared_ptr<State>& self, int more)
    {
        {
            std::lock_guard<std::mutex> g(self->Lock);
            if (self->Closed)
                return;
            ++self->Asked;
        }
        if (!WorkerPool::Run([self, more] { self->follow(self, more); })) {
            std::lock_guard<std::mutex> g(self->Lock);
            --self->Asked;
        }
    }

    // onMain: the main thread, in a hand-over; it never sleeps and leaves after its time.
    void follow(const std::shared_ptr<State>& self, int more, bool onMain = false)
    {
        {
            std::lock_guard<std::mutex> g(Lock);
            if (!onMain)
                --Asked;
            if (Closed)
                return; // too late: the rest is planned, or the exchange ended
            if (!Decoded)
                Decoded = takeArrays();
            if (!Decoded)
                return;
            ++Started;
            ++Running;
        }
        if (more > 0)
            ask(self, more - 1);
        followReads(onMain);
        {
            std::lock_guard<std::mutex> g(Lock);
            --Running;
        }
        Wake.notify_all();
    }

    void followReads(bool onMain)
    {
        TTickColumnFill rangeFill; // a range index carries its wrap from tick to tick
        rangeFill.RangeIndex = true;
        const auto start = std::chrono::steady_clock::now();
        auto lastNews = start;
        int64_t seen = -1;
        for (;;) {
            const int phase = Phase.load(std::memory_order_acquire);
            if (phase == Stopped)
                return;
            if (phase == Whole && !RangeIndex) {
                work(); // takes the rest from this thread's claim
                return;
            }
            const int64_t size = Size.load(std::memory_order_acquire);
            const uint8_t* frame = Frame.load(std::memory_order_relaxed);
            const int ready = wholeRecords(size);
            int claimed = Claimed.load(std::memory_order_relaxed);
            if (ready > claimed) {
                if (onMain && std::chrono::steady_clock::now() - start > kMainFollowsFor)
                    return;
                if (RangeIndex) {
                    const int to = std::min(ready, claimed + kChunk);
                    Claimed.store(to, std::memory_order_relaxed);
                    decodeWith(frame, claimed + 1, to, rangeFill);
                    Followed.fetch_add(to - claimed, std::memory_order_release);
                } else if (!decodeNextChunk(frame, ready, claimed)) {
                    continue; // another thread took it, or the rest was planned
                }
                continue;
            }
            if (phase == Whole)
                return; // a range index's last tick is in
            if (size != seen) {
                seen = size;
                lastNews = std::chrono::steady_clock::now();
            }
            // Nothing to decode: sleep until the next read or the end (Arrived wakes sleepers).
            std::unique_lock<std::mutex> g(Lock);
            ++Sleeping;
            const auto news = [&] { return Size.load() != size || Phase.load() != phase; };
            if (onMain) {
                // The main thread leaves after its time, or when no byte came for a while.
                const auto until = std::min(start + kMainFollowsFor, lastNews + kMainStallFor);
                const bool woken = Wake.wait_until(g, until, news);
                --Sleeping;
                if (!woken)
                    return;
            } else {
                Wake.wait(g, news);
                --Sleeping;
            }
        }
    }

    // Waits until the follower can no longer touch the frame or the arrays.
    void awaitFollower()
    {
        const auto idle = [this] { return Running.load() == 0; };
        std::unique_lock<std::mutex> g(Lock);
        Wake.wait(g, idle);
    }
};

TTickDecodeAhead::TTickDecodeAhead(bool rangeIndex) : m_state(std::make_shared<State>(rangeIndex)) {}

TTickDecodeAhead::~TTickDecodeAhead()
{
    Stop();
    arrayPool().give(std::move(m_state->Decoded));
}

void TTickDecodeAhead::Begin()
{
    State& s = *m_state;
    {
        std::lock_guard<std::mutex> g(s.Lock);
        if (s.Phase.load() != State::Streaming || s.Closed || s.Asked > 0 || s.Started > 0)
            return;
    }
    s.Begun.store(true, std::memory_order_relaxed);
    State::ask(m_state, 0); // the main thread follows too, once the reply streams
}

void TTickDecodeAhead::Arrived(const char* frame, int64_t size)
{
    State& s = *m_state;
    if (s.Phase.load(std::memory_order_relaxed) != State::Streaming)
        return;
    s.Frame.store(reinterpret_cast<const uint8_t*>(frame), std::memory_order_relaxed);
    s.Size.store(size); // seen by a follower that is about to sleep, or it sees the sleep
    // The reader wakes the followers from Help, unless more came than its next chunks.
    if (s.Helper.load(std::memory_order_relaxed) != std::this_thread::get_id() ||
        wholeRecords(size) - s.Claimed.load(std::memory_order_relaxed) > 4 * kChunk)
        s.wakeSleeper();
    // The reply streams: the main thread wakes now, beside the reads, and follows them. It is
    // then awake when the frame is whole, and the store's hand-over, queued right behind this
    // one, runs without another wake-up. Without the main thread, a second pool thread follows.
    // Read on the main thread itself, the reply has the reader's help between reads (Help).
    if (s.Begun.load(std::memory_order_relaxed) && !s.RangeIndex &&
        !s.MainAsked.exchange(true, std::memory_order_relaxed) && !IsMainThread()) {
        if (!PostToMainThread([state = m_state] { state->follow(state, 0, true); }))
            State::ask(m_state, 0);
    }
}

void TTickDecodeAhead::Finish()
{
    State& s = *m_state;
    int streaming = State::Streaming;
    if (!s.Phase.compare_exchange_strong(streaming, State::Whole))
        return;
    s.wakeSleeper();
    s.work();
    s.awaitFollower();
}

void TTickDecodeAhead::Share()
{
    if (m_state->Phase.load() != State::Stopped)
        m_state->work();
}

bool TTickDecodeAhead::Help()
{
    State& s = *m_state;
    // A range index decodes in order, on the follower alone.
    if (s.RangeIndex || s.Phase.load(std::memory_order_acquire) != State::Streaming)
        return false;
    s.Helper.store(std::this_thread::get_id(), std::memory_order_relaxed);
    const uint8_t* frame = s.Frame.load(std::memory_order_relaxed);
    const int ready = wholeRecords(s.Size.load(std::memory_order_acquire));
    int claimed = s.Claimed.load(std::memory_order_relaxed);
    if (ready <= claimed)
        return false;
    {
        std::lock_guard<std::mutex> g(s.Lock);
        if (s.Closed)
            return false;
        if (!s.Decoded)
            s.Decoded = takeArrays();
        if (!s.Decoded)
            return false;
    }
    const bool took = s.decodeNextChunk(frame, ready, claimed, [&s] { s.wakeSleeper(); });
    if (!took)
        s.wakeSleeper(); // a follower is at work: the others may take what is left
    return true;
}

void TTickDecodeAhead::Stop()
{
    State& s = *m_state;
    int streaming = State::Streaming;
    if (!s.Phase.compare_exchange_strong(streaming, State::Stopped))
        return; // finished, or stopped before
    {
        std::lock_guard<std::mutex> g(s.Lock);
        s.Failed = true; // left unfinished: never stored
        s.Closed = true;
    }
    s.wakeSleeper();
    s.awaitFollower();
}

void TTickDecodeAhead::PrepareArrays()
{
    ArrayPool& pool = arrayPool();
    if (pool.holdsAny())
        return;
    try {
        pool.give(std::make_unique<Arrays>());
    } catch (const std::bad_alloc&) {
        // the first reply then allocates its own, as it would without this
    }
}

int TTickDecodeAhead::FollowedTicks() const { return m_state->Followed.load(std::memory_order_acquire); }

bool TTickDecodeAhead::Covers(int count, bool rangeIndex, uint8_t wrapBits) const
{
    State& s = *m_state;
    std::lock_guard<std::mutex> g(s.Lock);
    const int64_t payload = s.FrameSize - kFrameHeadSize - kFrameTailSize;
    if (s.Failed || !s.Planned || !s.Decoded || payload < kChartHeadSize ||
        s.Next.load(std::memory_order_relaxed) < s.Pieces || s.Running.load() > 0)
        return false;
    // Every record of the frame was kept (none dropped for the capacity) and decoded.
    const int64_t wire = (payload - kChartHeadSize) / kTickRecSize;
    return wire == count && count <= s.Total && rangeIndex == s.RangeIndex && wrapBits == s.WrapBits;
}

void TTickDecodeAhead::SwapInto(TArray1<TTickRecord, kMaxTicks>& records, TArray1<int32_t, kMaxTicks>& time,
                                TArray1<int32_t, kMaxTicks>& volume)
{
    Arrays& a = *m_state->Decoded;
    records.swap(a.Records);
    time.swap(a.Time);
    volume.swap(a.Volume);
}

} // namespace qv
