#pragma once
// The ticks of a tick reply decoded while the reply arrives: the records with their time and
// volume columns, in arrays of the engine's own shape. A kept pool thread follows the reads from
// the request on, and the main thread joins it from the reply's first bytes (one alone decodes
// slower than loopback delivers; a range index, decoded in order, has the pool thread alone).
// They decode every whole record as it lands, so that only the last read's records are left when
// the frame is whole; those are then split between them and the receive thread. The main thread
// is then awake already, and the store's hand-over, queued right behind its part, runs without
// a wake-up. Where there is no application to follow, a second pool thread does; a reply read on
// the main thread itself has the reader decode between its reads (Help). A reply that takes the
// place of every held tick is stored by exchanging these arrays with the engine's
// (TRirarDraw::storeTicks).
//
// A follower that has decoded all that came sleeps until the next read wakes it (Arrived wakes
// only a thread that sleeps), so no core is kept busy while the network is slower than the
// decode. The main thread leaves after 2 ms at most, or 200 us without a byte.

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

    // Wakes the follower; without it everything is decoded when the reply is whole.
    void Begin() override;
    void Arrived(const char* frame, int64_t size) override;
    void Finish() override;
    // Ends the follower before it returns: the frame's bytes are not read afterwards.
    void Stop() override;
    // The main thread decodes pieces of the reply beside Finish.
    void Share() override;
    // The reading thread (the one that calls Arrived and Stop) decodes a chunk of the ticks that
    // came, as a follower does.
    bool Help() override;

    // True when the decoded ticks are exactly the count ticks of the whole reply as an engine
    // with this range-index setting and these wrap bits (from the stored header) fills them from
    // its first tick.
    bool Covers(int count, bool rangeIndex, uint8_t wrapBits) const;
    // Exchanges the decoded arrays with the engine's (after Covers).
    void SwapInto(TArray1<TTickRecord, kMaxTicks>& records, TArray1<int32_t, kMaxTicks>& time,
                  TArray1<int32_t, kMaxTicks>& volume);
    // Ticks the follower has decoded while the reply arrived (from the first).
    int FollowedTicks() const;
    // Makes one set of arrays ready for the next reply unless one is kept already, so that the
    // first tick reply after the start does not allocate and clear 2.6 MB. Any thread.
    static void PrepareArrays();

    struct Arrays;
    struct State;

private:
    // Shared with the follower, which may still hold it for a moment after it let go of the
    // frame and the arrays.
    std::shared_ptr<State> m_state;
};

} // namespace qv
