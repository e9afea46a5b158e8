/*
 * Converts the chart's wire records between their structs and packed little-endian bytes, and the
 * 6-byte real to and from double. Where a record is both read and written, the two methods repeat
 * the same offsets, so a layout change must be made in both; the readers of the two tick records
 * are inline in the header. No method is given a buffer length, so the caller must supply room for
 * the whole record.
 */
#include "chart/model/ChartRecords.h"

#include <algorithm>
#include <cmath>

#include "platform/text/LittleEndian.h"
#include "chart/calc/IndicatorTable.h"

namespace qv {

static_assert(TechDayBarsHeld == kDayBarReplyCapacity, "the indicator table counts the day records a chart holds");

void TTickRecord::toBytes(uint8_t* p) const
{
    le::put(p, 0, Time);
    le::put(p, 2, Seq);
    le::put(p, 4, Price);
    le::put(p, 8, Quote1);
    le::put(p, 12, Quote2);
    le::put(p, 16, CumVolume);
    le::put(p, 20, AskQty);
    le::put(p, 24, BidQty);
    p[28] = Flags;
}

void TTickListEntry::toBytes(uint8_t* p) const
{
    le::put(p, 0, Time);
    le::put(p, 2, Price);
    le::put(p, 6, Volume);
    p[10] = Flags;
}

// The ratio is stored as its raw six bytes and decoded on request, so reading a day and writing it
// back keeps those bytes exact.
double TMinuteDay::splitRatio() const { return real48ToDouble(SplitRatioRaw.data()); }

void TMinuteDay::fromBytes(const uint8_t* p, TMinuteDay& d, int slotCount)
{
    // The clamp keeps m within Bars, whose last index is 1440.
    slotCount = std::clamp(slotCount, 0, kMinutesPerDayMax);
    d.Date = le::i32(p, 0);
    for (int m = 1; m <= slotCount; ++m) {
        // Slots count from 1, so slot 1 lies directly behind the date and Bars[0] is not touched.
        const uint8_t* b = p + kMinuteDateSize + (m - 1) * kMinuteBarRecSize;
        d.Bars[static_cast<size_t>(m)] = {le::i32(b, 0), le::i32(b, 4), le::i32(b, 8), le::i32(b, 12), le::i32(b, 16)};
    }
    // The trailer follows the last slot present, so its place moves with slotCount; with all 1440
    // slots it starts at byte 28804. Reading with a different count than was written would take
    // bar data for the trailer.
    const uint8_t* t = p + kMinuteDateSize + slotCount * kMinuteBarRecSize;
    d.Byte28804 = t[0];
    d.RefPrice = le::i32(t, 1);
    d.EveningVolume = le::i32(t, 5);
    d.Byte28813 = t[9];
    std::memcpy(d.SplitRatioRaw.data(), t + 10, 6);
    d.FilledCount = le::u16(t, 16);
}

void TMinuteDay::toBytes(uint8_t* p, int slotCount) const
{
    slotCount = std::clamp(slotCount, 0, kMinutesPerDayMax);
    le::put(p, 0, Date);
    for (int m = 1; m <= slotCount; ++m) {
        uint8_t* b = p + kMinuteDateSize + (m - 1) * kMinuteBarRecSize;
        const TMinuteBar& x = Bars[static_cast<size_t>(m)];
        le::put(b, 0, x.Open);
        le::put(b, 4, x.High);
        le::put(b, 8, x.Low);
        le::put(b, 12, x.Close);
        le::put(b, 16, x.CumVolume);
    }
    uint8_t* t = p + kMinuteDateSize + slotCount * kMinuteBarRecSize;
    t[0] = Byte28804;
    le::put(t, 1, RefPrice);
    le::put(t, 5, EveningVolume);
    t[9] = Byte28813;
    std::memcpy(t + 10, SplitRatioRaw.data(), 6);
    le::put(t, 16, FilledCount);
}

TDayBar TDayBar::fromBytes(const uint8_t* p)
{
    TDayBar b;
    b.Date = le::i32(p, 0);
    b.Open = le::i32(p, 4);
    b.High = le::i32(p, 8);
    b.Low = le::i32(p, 12);
    b.Close = le::i32(p, 16);
    b.Volume = le::i32(p, 20);
    b.Count = le::i32(p, 24);
    b.SplitFactor = le::i32(p, 28);
    b.Tail = {p[32], p[33]};
    return b;
}

void TDayBar::toBytes(uint8_t* p) const
{
    le::put(p, 0, Date);
    le::put(p, 4, Open);
    le::put(p, 8, High);
    le::put(p, 12, Low);
    le::put(p, 16, Close);
    le::put(p, 20, Volume);
    le::put(p, 24, Count);
    le::put(p, 28, SplitFactor);
    p[32] = Tail[0];
    p[33] = Tail[1];
}

TMarginBalance TMarginBalance::fromBytes(const uint8_t* p) { return {le::i32(p, 0), le::i32(p, 4), le::i32(p, 8)}; }

void TMarginBalance::toBytes(uint8_t* p) const
{
    le::put(p, 0, Date);
    le::put(p, 4, SellBalance);
    le::put(p, 8, BuyBalance);
}

// Example: -2.5 is -1.25 * 2^1, so the exponent byte is 130, the fraction is 0.25 * 2^39 and the
// last byte is 0xA0, sign bit included.
double real48ToDouble(const uint8_t* p)
{
    const int e = p[0];
    if (e == 0)
        return 0.0;
    uint64_t f = 0;
    // Runs from the last byte down, which puts p[5] on top and the sign at bit 39.
    for (int i = 5; i >= 1; --i)
        f = (f << 8) | p[i];
    const bool neg = (f >> 39) & 1;
    f &= (uint64_t(1) << 39) - 1;
    const double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(f), -39), e - 129);
    return neg ? -v : v;
}

void doubleToReal48(double v, uint8_t* p)
{
    // Clearing first means that each early return leaves the encoding of 0.0: for zero, NaN,
    // infinity and magnitudes outside the exponent range.
    std::memset(p, 0, 6);
    if (v == 0.0 || !std::isfinite(v))
        return;
    const bool neg = v < 0;
    int exp2 = 0;
    const double m = std::frexp(std::fabs(v), &exp2); // m in [0.5, 1)
    // For 2.5 frexp gives m = 0.625 and exp2 = 2, hence e = 130 and a fraction of 2m - 1 = 0.25.
    const int e = exp2 - 1 + 129;                     // value = 2m * 2^(exp2-1)
    if (e <= 0 || e > 255)
        return;
    int e2 = e;
    uint64_t f = static_cast<uint64_t>(std::llround(std::ldexp(2.0 * m - 1.0, 39)));
    // A fraction just below 1 can round up to 2^39, which would land on the sign bit; the value is
    // then the next power of two.
    if (f >> 39) { // rounding carried into the hidden bit
        f = 0;
        ++e2;
    }
    if (e2 > 255)
        return;
    if (neg)
        f |= uint64_t(1) << 39;
    p[0] = static_cast<uint8_t>(e2);
    for (int i = 1; i <= 5; ++i) {
        p[i] = static_cast<uint8_t>(f & 0xFF);
        f >>= 8;
    }
}

} // namespace qv
