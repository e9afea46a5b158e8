#include "chart/model/RirarDraw.h"

#include "core/protocol/ChartReplyLayout.h"

#include <climits>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

void decodeOne(const uint8_t* p, TTickRecord& t, int32_t& time, int32_t& volume, TTickColumnFill& fill)
{
    t = TTickRecord::fromBytes(p);
    fill.Take(t, time, volume);
}

#if defined(__SSE2__)
// A record's first 28 bytes and its flags byte lie on the wire as in TTickRecord on this
// (little-endian) processor, so a record is two 16-byte copies with the padding cleared.
static_assert(offsetof(TTickRecord, Time) == 0 && offsetof(TTickRecord, Seq) == 2 &&
              offsetof(TTickRecord, Price) == 4 && offsetof(TTickRecord, Quote1) == 8 &&
              offsetof(TTickRecord, Quote2) == 12 && offsetof(TTickRecord, CumVolume) == 16 &&
              offsetof(TTickRecord, AskQty) == 20 && offsetof(TTickRecord, BidQty) == 24 &&
              offsetof(TTickRecord, Flags) == 28 && sizeof(TTickRecord) == 32);

// Four ticks at a time while a fifth record follows them (the last copy reads 3 bytes of it);
// returns the first tick left. A four whose volumes need the clamp or hold an empty field takes
// them one by one.
int decodeFours(const uint8_t* rec, int first, int last, TTickRecord* records, int32_t* time, int32_t* volume,
                TTickColumnFill& fill)
{
    constexpr int R = kTickRecSize;
    const __m128i keep = _mm_setr_epi32(-1, -1, -1, 0xFF);
    const __m128i none = _mm_set1_epi32(65535);
    const __m128i wrapBelow = _mm_set1_epi32(kWrapTimeLimit);
    const __m128i empty = _mm_set1_epi32(kEmpty);
    const __m128i top = _mm_set1_epi32(INT32_MAX);
    const __m128i bottom = _mm_set1_epi32(INT32_MIN);
    const __m128i wrapAdd = (fill.Flags & 1) != 0 ? _mm_set1_epi32(kMidnightInternalTime) : _mm_setzero_si128();
    int i = first;
    for (; i + 4 <= last; i += 4) {
        const uint8_t* p = rec + static_cast<size_t>(i - first) * R;
        for (int k = 0; k < 4; ++k) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * R));
            const __m128i hi = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * R + 16)), keep);
            auto* to = reinterpret_cast<__m128i*>(&records[i + k]);
            _mm_storeu_si128(to, lo);
            _mm_storeu_si128(to + 1, hi);
        }
        const __m128i t = _mm_setr_epi32(le::u16(p, 0), le::u16(p, R), le::u16(p, 2 * R), le::u16(p, 3 * R));
        const __m128i noTime = _mm_cmpeq_epi32(t, none);
        const __m128i wrapped = _mm_add_epi32(t, _mm_and_si128(_mm_cmplt_epi32(t, wrapBelow), wrapAdd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&time[i]),
                         _mm_or_si128(_mm_and_si128(noTime, empty), _mm_andnot_si128(noTime, wrapped)));
        const __m128i cum =
            _mm_setr_epi32(le::i32(p, 16), le::i32(p, R + 16), le::i32(p, 2 * R + 16), le::i32(p, 3 * R + 16));
        const bool baseFits = fill.Base >= INT32_MIN && fill.Base <= INT32_MAX;
        const __m128i prev = _mm_or_si128(_mm_slli_si128(cum, 4), _mm_cvtsi32_si128(static_cast<int32_t>(fill.Base)));
        const __m128i step = _mm_sub_epi32(cum, prev);
        // The 32-bit difference wrapped where the operands' signs differ and the result's sign is
        // not the minuend's; it is clamped where it is either end of the range.
        const __m128i wrappedStep = _mm_and_si128(_mm_xor_si128(cum, prev), _mm_xor_si128(cum, step));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(cum, empty), _mm_cmpeq_epi32(step, bottom)),
                                             _mm_or_si128(_mm_cmpeq_epi32(step, top), wrappedStep));
        if (!baseFits || _mm_movemask_ps(_mm_castsi128_ps(special)) != 0) {
            for (int k = 0; k < 4; ++k)
                volume[i + k] = TickVolumeStep(le::i32(p, k * R + 16), fill.Base);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&volume[i]), step);
            fill.Base = le::i32(p, 3 * R + 16);
        }
    }
    return i;
}
#endif

} // namespace

void DecodeTickRecords(const uint8_t* rec, int first, int last, TTickRecord* records, int32_t* time, int32_t* volume,
                       TTickColumnFill& fill)
{
    int i = first;
#if defined(__SSE2__)
    // A range index finds its wrap from the times one by one.
    if (!fill.RangeIndex)
        i = decodeFours(rec, first, last, records, time, volume, fill);
#endif
    for (; i <= last; ++i)
        decodeOne(rec + static_cast<size_t>(i - first) * kTickRecSize, records[i], time[i], volume[i], fill);
}

} // namespace qv
