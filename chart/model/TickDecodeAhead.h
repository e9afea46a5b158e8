#pragma once
// The ticks of a tick reply decoded on the receive thread once the reply is there: the records
// with their time and volume columns, in arrays of the engine's own shape. A reply that takes the
// place of every held tick is then stored by exchanging these arrays with the engine's
// (TRirarDraw::storeTicks), and the main thread's hand-over decodes nothing. (A helper thread
// decoding beside the reads was slower: its wake-ups cost more than the decode.)

#include "chart/model/RirarDraw.h"

#include <memory>

namespace qv {

class TTickDecodeAhead : public TReplyAhead {
public:
    // rangeIndex: the engine's RangeIndexChart when the request was made.
    explicit TTickDecodeAhead(bool rangeIndex);
    ~TTickDecodeAhead() override;
    TTickDecodeAhead(const TTickDecodeAhead&) = delete;
    TTickDecodeAhead& operator=(const TTickDecodeAhead&) = delete;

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
    void decodeUpTo(const uint8_t* frame, int64_t size);

    const bool m_rangeIndex;
    std::unique_ptr<Arrays> m_arrays; // taken at the first record
    TTickColumnFill m_fill;
    bool m_failed = false;
    bool m_finished = false;
    uint8_t m_wrapBits = 0;
    int m_decoded = 0; // wire records 0..m_decoded-1 are ticks 1..m_decoded
    int64_t m_frameSize = 0;
    const uint8_t* m_frame = nullptr;
    int64_t m_arrived = 0;
};

} // namespace qv
