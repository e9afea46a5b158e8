#include "chart/model/TickDecodeAhead.h"

#include "platform/text/LittleEndian.h"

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

void TTickDecodeAhead::plan()
{
    std::lock_guard<std::mutex> g(m_planLock);
    if (m_planned)
        return;
    m_planned = true;
    if (m_failed || !m_frame || m_arrived < kFirstRecord)
        return; // the header decides how the times are read
    try {
        m_arrays = arrayPool().take();
    } catch (const std::bad_alloc&) {
        m_failed = true; // the store then decodes the reply itself
        return;
    }
    m_wrapBits = m_frame[kFrameHeadSize + ChartHeadAt::WrapBits];
    m_frameSize = m_arrived;
    m_decoded = static_cast<int>(std::min<int64_t>((m_arrived - kFirstRecord) / kTickRecSize, kMaxTicks));
    // A range index finds its wrap past midnight from all the times before: one piece in order.
    m_pieces = m_rangeIndex ? (m_decoded > 0 ? 1 : 0) : (m_decoded + kPiece - 1) / kPiece;
}

void TTickDecodeAhead::work()
{
    plan();
    for (;;) {
        const int k = m_next.fetch_add(1, std::memory_order_relaxed);
        if (k >= m_pieces)
            return;
        decodePiece(k);
    }
}

void TTickDecodeAhead::decodePiece(int k)
{
    const int first = m_rangeIndex ? 1 : k * kPiece + 1;
    const int last = m_rangeIndex ? m_decoded : std::min(m_decoded, (k + 1) * kPiece);
    const uint8_t* rec = m_frame + kFirstRecord;
    const auto wire = [rec](int tick) { return rec + static_cast<size_t>(tick - 1) * kTickRecSize; };
    TTickColumnFill fill;
    fill.RangeIndex = m_rangeIndex;
    fill.Flags = m_rangeIndex ? 0 : m_wrapBits;
    // Each volume counts from the last cumulative volume before it, also across pieces.
    for (int j = first - 1; j >= 1; --j) {
        const int32_t cum = le::i32(wire(j), 16);
        if (cum != kEmpty) {
            fill.Base = cum;
            break;
        }
    }
    Arrays& a = *m_arrays;
    for (int i = first; i <= last; ++i) {
        TTickRecord& t = a.Records[i];
        t = TTickRecord::fromBytes(wire(i));
        fill.Take(t, a.Time[i], a.Volume[i]);
    }
}

void TTickDecodeAhead::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    work();
}

void TTickDecodeAhead::Share()
{
    if (!m_stopped)
        work();
}

void TTickDecodeAhead::Stop()
{
    if (m_finished)
        return;
    m_finished = true;
    m_stopped = true;
    m_failed = true; // left unfinished: never stored
}

bool TTickDecodeAhead::Covers(int count, bool rangeIndex, uint8_t wrapBits) const
{
    const int64_t payload = m_frameSize - kFrameHeadSize - kFrameTailSize;
    if (m_failed || !m_arrays || payload < kChartHeadSize || m_next.load(std::memory_order_relaxed) < m_pieces)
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
