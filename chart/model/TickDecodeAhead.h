#pragma once
// The ticks of a tick reply decoded while the reply arrives: the records with their time and
// volume columns, in arrays of the engine's own shape. A helper thread of the receive thread
// decodes what has arrived, so the decode runs beside the socket reads instead of after them. A
// reply that takes the place of every held tick is then stored by exchanging these arrays with
// the engine's (TRirarDraw::storeTicks), and the main thread's hand-over decodes nothing.

#include "chart/model/RirarDraw.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qv {

class TTickDecodeAhead : public TReplyAhead {
public:
    // rangeIndex: the engine's RangeIndexChart when the request was made.
    explicit TTickDecodeAhead(bool rangeIndex);
    ~TTickDecodeAhead() override;
    TTickDecodeAhead(const TTickDecodeAhead&) = delete;
    TTickDecodeAhead& operator=(const TTickDecodeAhead&) = delete;

    void Begin() override;
    void Arrived(const char* frame, int64_t size) override;
    void Finish() override;
    void Stop() override;

    // True when the decoded ticks are exactly the count ticks of the whole reply as an engine
    // with this range-index setting and these wrap bits (from the stored header) fills them from
    // its first tick.
    bool Covers(int count, bool rangeIndex, uint8_t wrapBits) const;
    // Exchanges the decoded arrays with the engine's (after Covers).
    void SwapInto(TArray1<TTickRecord, kMaxTicks>& records, TArray1<int32_t, kMaxTicks>& time,
                  TArray1<int32_t, kMaxTicks>& volume);

    struct Arrays;

private:
    void run();
    void decodeUpTo(const uint8_t* frame, int64_t size);
    void endHelper(bool finish);

    const bool m_rangeIndex;
    std::unique_ptr<Arrays> m_arrays; // taken at the first record
    TTickColumnFill m_fill;
    bool m_failed = false;
    bool m_finished = false;
    uint8_t m_wrapBits = 0;
    int m_decoded = 0; // wire records 0..m_decoded-1 are ticks 1..m_decoded
    int64_t m_frameSize = 0;

    // Between the receive thread and the helper.
    std::thread m_helper;
    std::mutex m_lock;
    std::condition_variable m_wake;
    const uint8_t* m_frame = nullptr;
    int64_t m_arrived = 0;
    bool m_finish = false, m_stop = false;
};

} // namespace qv
