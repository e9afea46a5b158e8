#include "chart/model/TickDecodeAhead.h"

#include <new>
#include <system_error>
#include <vector>

namespace qv {

struct TTickDecodeAhead::Arrays {
    TArray1<TTickRecord, kMaxTicks> Records;
    TArray1<int32_t, kMaxTicks> Time;
    TArray1<int32_t, kMaxTicks> Volume;
};

namespace {

constexpr int64_t kFirstRecord = kFrameHeadSize + kChartHeadSize;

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

} // namespace

TTickDecodeAhead::TTickDecodeAhead(bool rangeIndex) : m_rangeIndex(rangeIndex) {}

void TTickDecodeAhead::Begin()
{
    // Started while the socket connects, so that it is ready by the time the first bytes come.
    if (m_helper.joinable() || m_finished)
        return;
    try {
        m_helper = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Without a helper Finish decodes everything on the receive thread.
    }
}

TTickDecodeAhead::~TTickDecodeAhead()
{
    Stop();
    arrayPool().give(std::move(m_arrays));
}

void TTickDecodeAhead::Arrived(const char* frame, int64_t size)
{
    if (m_finished)
        return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_frame = reinterpret_cast<const uint8_t*>(frame);
        m_arrived = size;
    }
    m_wake.notify_one();
}

void TTickDecodeAhead::run()
{
    std::unique_lock<std::mutex> g(m_lock);
    for (;;) {
        m_wake.wait(g, [&] { return m_stop || m_finish || m_arrived > m_frameSize; });
        if (m_stop)
            return;
        const uint8_t* frame = m_frame;
        const int64_t size = m_arrived;
        const bool last = m_finish;
        g.unlock();
        decodeUpTo(frame, size);
        g.lock();
        if (last && m_arrived == size)
            return;
    }
}

void TTickDecodeAhead::decodeUpTo(const uint8_t* frame, int64_t size)
{
    if (m_failed || size < kFirstRecord)
        return; // the header decides how the times are read
    if (!m_arrays) {
        try {
            m_arrays = arrayPool().take();
        } catch (const std::bad_alloc&) {
            m_failed = true; // the store then decodes the reply itself
            return;
        }
        m_wrapBits = frame[kFrameHeadSize + ChartHeadAt::WrapBits];
        m_fill.RangeIndex = m_rangeIndex;
        m_fill.Flags = m_rangeIndex ? 0 : m_wrapBits;
    }
    m_frameSize = size;
    const int whole = static_cast<int>(std::min<int64_t>((size - kFirstRecord) / kTickRecSize, kMaxTicks));
    const uint8_t* rec = frame + kFirstRecord;
    Arrays& a = *m_arrays;
    for (int i = m_decoded + 1; i <= whole; ++i) {
        TTickRecord& t = a.Records[i];
        t = TTickRecord::fromBytes(rec + static_cast<size_t>(i - 1) * kTickRecSize);
        m_fill.Take(t, a.Time[i], a.Volume[i]);
    }
    m_decoded = std::max(m_decoded, whole);
}

void TTickDecodeAhead::endHelper(bool finish)
{
    if (m_helper.joinable()) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            (finish ? m_finish : m_stop) = true;
        }
        m_wake.notify_one();
        m_helper.join();
    }
}

void TTickDecodeAhead::Finish()
{
    if (m_finished)
        return;
    endHelper(true);
    m_finished = true;
    if (m_frameSize < m_arrived)
        decodeUpTo(m_frame, m_arrived); // no helper ran
}

void TTickDecodeAhead::Stop()
{
    if (m_finished)
        return;
    endHelper(false);
    m_finished = true;
    m_failed = true; // left unfinished: never stored
}

bool TTickDecodeAhead::Covers(int count, bool rangeIndex, uint8_t wrapBits) const
{
    const int64_t payload = m_frameSize - kFrameHeadSize - kFrameTailSize;
    if (m_failed || !m_arrays || payload < kChartHeadSize)
        return false;
    // Every record of the frame was kept (none dropped for the capacity) and decoded.
    const int64_t wire = (payload - kChartHeadSize) / kTickRecSize;
    return wire == count && count <= m_decoded && rangeIndex == m_rangeIndex && wrapBits == m_wrapBits;
}

void TTickDecodeAhead::SwapInto(TArray1<TTickRecord, kMaxTicks>& records, TArray1<int32_t, kMaxTicks>& time,
                                TArray1<int32_t, kMaxTicks>& volume)
{
    records.swap(m_arrays->Records);
    time.swap(m_arrays->Time);
    volume.swap(m_arrays->Volume);
}

} // namespace qv
