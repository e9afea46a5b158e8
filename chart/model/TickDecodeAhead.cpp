#include "chart/model/TickDecodeAhead.h"

#include <mutex>
#include <new>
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

TTickDecodeAhead::~TTickDecodeAhead()
{
    Stop();
    arrayPool().give(std::move(m_arrays));
}

void TTickDecodeAhead::Arrived(const char* frame, int64_t size)
{
    if (m_finished)
        return;
    m_frame = reinterpret_cast<const uint8_t*>(frame);
    m_arrived = size;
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

void TTickDecodeAhead::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_frame)
        decodeUpTo(m_frame, m_arrived);
}

void TTickDecodeAhead::Stop()
{
    if (m_finished)
        return;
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
