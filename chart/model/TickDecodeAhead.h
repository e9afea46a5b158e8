#pragma once
// The ticks of a tick reply decoded once the reply is there: the records with their time and
// volume columns, in arrays of the engine's own shape. The receive thread decodes while the main
// thread wakes for the store's hand-over, and the main thread decodes the pieces still left. A
// reply that takes the place of every held tick is then stored by exchanging these arrays with
// the engine's (TRirarDraw::storeTicks). (Decoding beside the reads was slower, on a helper
// thread or between the reads: the wake-ups, or the reads' own pace, cost more than it saved.)

#include "chart/model/RirarDraw.h"

#include <atomic>
#include <memory>
#include <mutex>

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
    // The main thread decodes pieces of the reply beside Finish.
    void Share() override;

    // True when the decoded ticks are exactly the count ticks of the whole reply as an engine
    // with this range-index setting and these wrap bits (from the stored header) fills them from
    // its first tick.
    bool Covers(int count, bool rangeIndex, uint8_t wrapBits) const;
    // Exchanges the decoded arrays with the engine's (after Covers).
    void SwapInto(TArray1<TTickRecord, kMaxTicks>& records, TArray1<int32_t, kMaxTicks>& time,
                  TArray1<int32_t, kMaxTicks>& volume);

    struct Arrays;

private:
    // Ticks per piece: each piece's volumes start from the last cumulative volume before it, so
    // that two threads can decode pieces at once.
    static constexpr int kPiece = 4096;

    void plan();
    void work();
    void decodePiece(int k);

    const bool m_rangeIndex;
    std::unique_ptr<Arrays> m_arrays; // taken when the reply is whole
    bool m_failed = false;
    bool m_finished = false;
    bool m_stopped = false;
    uint8_t m_wrapBits = 0;
    int m_decoded = 0; // wire records 0..m_decoded-1 are ticks 1..m_decoded once every piece is
    int64_t m_frameSize = 0;
    const uint8_t* m_frame = nullptr;
    int64_t m_arrived = 0;
    // The pieces, planned once by whichever thread comes first and then taken in turn.
    std::mutex m_planLock;
    bool m_planned = false;
    int m_pieces = 0;
    std::atomic<int> m_next{0};
};

} // namespace qv
