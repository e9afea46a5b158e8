/*
 * Turns a received chart reply into the bars or ticks that the chart draws. For day, week and
 * month charts, LoadChartRecords closes gaps, makes room for the current period, lets
 * ComposeCurrentBar fill it from the live values in the chart header, and then derives the
 * split-adjusted copy. Raw and adjusted bars share DayBars and the same slot numbers, newest first
 * from slot 1. The carry belongs to the caller and must survive between replies, because an update
 * subtracts what the previous one added. Tick charts take a separate path through BuildTickList.
 */
#include "chartscreens/rules/ChartArrival.h"

#include "chart/model/RirarDraw.h"
#include "core/NumberText.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// A factor is the split ratio times 100000, so this value is a ratio of 1. A factor of 200000 is a
// ratio of 2 and multiplies older prices by 0.5.
constexpr int kNoSplit = 100000;

// Empty and zero mean different things: on loading, a zero open marks an untraded day that can be
// carried, while an empty open drops the record.
bool empty(int32_t v) { return v == kEmpty; }

// Stops at 10^18, the largest power of ten that fits 64 bits; zero or a negative n gives 1.
int64_t pow10(int n)
{
    int64_t p = 1;
    for (int k = 0; k < n && k < 18; ++k)
        p *= 10;
    return p;
}

// Stays one inside both 32-bit limits, so an overflowing result cannot turn into 2147483647, which
// also stands for an unknown date.
int32_t clampI32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX - 1)); }

// Multiplies a price by a ratio, truncated; empty and zero prices stay as they are.
int32_t scaled(int32_t price, double r)
{
    if (empty(price) || price == 0)
        return price;
    // Cuts off the fraction: 1001 at a ratio of 0.5 becomes 500.
    return clampI32(Trunc(double(price) * r));
}

// The first half of DayBars holds the raw records, the half starting after kDayBarHalf the
// adjusted ones, so one slot number finds both versions of a bar.
TDayBar& raw(TRirarDraw& e, int slot) { return e.DayBars[slot]; }
TDayBar& adjusted(TRirarDraw& e, int slot) { return e.DayBars[kDayBarHalf + slot]; }
// The flag is stored low byte first in the first two tail bytes; setSplitFlag must keep the same
// order.
uint16_t splitFlag(const TDayBar& b) { return uint16_t(b.Tail[0] | (b.Tail[1] << 8)); }
void setSplitFlag(TDayBar& b, uint16_t f)
{
    b.Tail[0] = uint8_t(f & 0xFF);
    b.Tail[1] = uint8_t(f >> 8);
}

// The six live values: open, high, low, close, volume, turnover.
struct TLive {
    int32_t v[6];
};

// Slot 2 reads the second set of values, six adjacent integers from byte 346; any other slot reads
// the main set, whose fields are scattered over the header.
TLive liveValues(const TRirarDraw& e, int slot)
{
    const uint8_t* h = e.ChartHeader.data();
    TLive l{};
    if (slot == 2) {
        for (int k = 0; k < 6; ++k)
            l.v[k] = le::i32(h, 346 + 4 * size_t(k));
    } else {
        l.v[0] = le::i32(h, 17);
        l.v[1] = le::i32(h, 21);
        l.v[2] = le::i32(h, 25);
        l.v[3] = le::i32(h, 29);
        l.v[4] = le::i32(h, 41);
        l.v[5] = le::i32(h, 89);
    }
    return l;
}

// A missing price, empty or zero, takes no part in the comparison. When both are missing the
// result is b.
int32_t maxOf(int32_t a, int32_t b)
{
    if (empty(a) || a == 0)
        return b;
    if (empty(b) || b == 0)
        return a;
    return std::max(a, b);
}
// Zero has to be skipped here or it would win every comparison: minOf(0, 500) gives 500.
int32_t minOf(int32_t a, int32_t b)
{
    if (empty(a) || a == 0)
        return b;
    if (empty(b) || b == 0)
        return a;
    return std::min(a, b);
}

// Live volume in the unit of the day records, and turnover likewise.
int64_t scaledVolume(const TRirarDraw& e, int32_t v)
{
    if (empty(v))
        return 0;
    int64_t x = v;
    // The exponent is applied before the digits: 450 with exponent 2 and 3 digits becomes 45000
    // and then 45. Divisions drop the remainder.
    const int exp = e.HeaderVolumeExponent();
    if (exp > 0)
        x *= pow10(exp);
    else if (exp < 0)
        x /= pow10(-exp);
    const int digits = e.DayReplyBytes[0];
    if (digits > 0)
        x /= pow10(digits);
    return x;
}
int64_t scaledTurnover(const TRirarDraw& e, int32_t t)
{
    if (empty(t))
        return 0;
    int64_t x = t;
    // Only digits beyond the second are divided away, so 5 digits divide by 1000 and 2 or fewer
    // change nothing.
    const int digits = e.DayReplyBytes[1];
    if (digits > 2)
        x /= pow10(digits - 2);
    return x;
}

bool validDate(int32_t d) { return d != 0 && !empty(d); }

} // namespace

int32_t EffectiveSplitFactor(int32_t factor) { return (factor <= 0 || empty(factor)) ? kNoSplit : factor; }

int32_t HeaderSplitFactor(const TRirarDraw& e)
{
    const double ratio = real48ToDouble(static_cast<const void*>(e.ChartHeader.data() + 78));
    // The upper limit also keeps the product within 32 bits: 20000 times 100000 is 2,000,000,000.
    if (!std::isfinite(ratio) || ratio <= 0 || ratio > 20000.0)
        return kNoSplit;
    return int32_t(std::llround(ratio * kNoSplit));
}

void ComposeCurrentBar(TRirarDraw& e, bool newBar, bool mergeSession, TRecvMode mode, int slot, int32_t date,
                       TCurrentBarCarry& carry)
{
    slot = std::clamp(slot, 1, 2);
    TLive l = liveValues(e, slot);
    const bool weekOrMonth = e.ChartMode == TChartMode::Week || e.ChartMode == TChartMode::Month;
    // In a night session the week or month bar must cover both sessions, so the values of slot 2
    // are folded into those of slot 1 before anything is written.
    if (slot == 1 && weekOrMonth && !mergeSession && e.NightCounter > 0) {
        const TLive s = liveValues(e, 2);
        for (int k = 0; k < 4; ++k)
            if (empty(l.v[k]))
                l.v[k] = s.v[k];
        // An empty volume or turnover starts from 0 here, otherwise the sum below would add to the
        // empty marker.
        for (int k = 4; k < 6; ++k)
            if (empty(l.v[k]) && !empty(s.v[k]))
                l.v[k] = 0;
        // The open comes from slot 2's session and the close stays with slot 1's, while high and
        // low span both.
        if (!empty(s.v[0]))
            l.v[0] = s.v[0];
        l.v[1] = maxOf(l.v[1], s.v[1]);
        l.v[2] = minOf(l.v[2], s.v[2]);
        for (int k = 4; k < 6; ++k)
            if (!empty(s.v[k]))
                l.v[k] = clampI32(int64_t(l.v[k]) + s.v[k]);
    }
    const int64_t vol = scaledVolume(e, l.v[4]);
    const int64_t turnover = scaledTurnover(e, l.v[5]);
    TDayBar& b = raw(e, slot);
    if (newBar) {
        // The next slot holds the older neighbour, whose close stands in for live prices that are
        // still empty.
        const int32_t prevClose = slot < kDayBarHalf ? raw(e, slot + 1).Close : kEmpty;
        // Must be read before the date is overwritten, or the slot would look like the same day
        // each time and DayCount would not grow.
        const bool sameDay = b.Date == date;
        b.Date = date;
        int32_t* prices[4] = {&b.Open, &b.High, &b.Low, &b.Close};
        for (int k = 0; k < 4; ++k)
            *prices[k] = empty(l.v[k]) ? prevClose : l.v[k];
        b.Volume = clampI32(vol);
        b.Count = clampI32(turnover);
        if (IsBarsMode(mode) && !sameDay)
            e.DayCount = std::min(e.DayCount + 1, kDayBarHalf);
    } else {
        b.Date = date;
        // An empty live close keeps the bar's own close, which then also bounds the high and low
        // below.
        if (!empty(l.v[3]))
            b.Close = l.v[3];
        b.High = maxOf(maxOf(b.High, b.Close), l.v[1]);
        b.Low = minOf(minOf(b.Low, b.Close), l.v[2]);
        int64_t v = empty(b.Volume) ? 0 : b.Volume;
        int64_t t = empty(b.Count) ? 0 : b.Count;
        // Live volume is a running total, so the part added last time comes off first: a bar of
        // 1000 that includes 300 becomes 1050 when the total reaches 350.
        if (mode == TRecvMode::LatestBars) {
            v -= carry.Volume;
            t -= carry.Turnover;
        }
        b.Volume = clampI32(v + vol);
        b.Count = clampI32(t + turnover);
        // A header without a split never erases a factor the bar already has. Flag 2 later makes
        // LoadChartRecords scale this bar's own open and one extreme on week and month charts.
        const int32_t f = HeaderSplitFactor(e);
        if (f != kNoSplit && f != b.SplitFactor) {
            b.SplitFactor = f;
            setSplitFlag(b, 2);
        }
    }
    // Kept for new bars too, since the next update has to know what this call put in.
    carry.Volume = vol;
    carry.Turnover = turnover;
}

// The adjusted half is rebuilt on each call, so raw bars must be final before that copy; a later
// change has to be written to both halves, as the last block does.
int LoadChartRecords(TRirarDraw& e, TRecvMode mode, const TChartRecordContext& ctx, TCurrentBarCarry& carry)
{
    const uint8_t* h = e.ChartHeader.data();
    const int kind = e.ChartMode; // 2 daily, 3 weekly, 4 monthly
    const bool daily = kind == 2, weekly = kind == 3, monthly = kind == 4;
    const bool newChart = IsBarsMode(mode);
    const int s = ctx.SessionKind;
    // The counter stops at 2. Its value 1 gates the steps meant for the first night reply, such as
    // composing slot 2.
    const bool night = (s == 3 || s == 8) && (h[76] == 22 || h[76] == 23);
    if (night && e.NightCounter < 2)
        ++e.NightCounter;
    const int32_t today = validDate(ctx.ServerDate) ? ctx.ServerDate : le::i32(h, 0);

    // Gaps of a new load: empty dates dropped, untraded days carried at the last close.
    if (newChart) {
        int last = 0;
        for (int j = 1; j <= kDayBarHalf; ++j)
            if (validDate(raw(e, j).Date))
                last = j;
        std::vector<TDayBar> kept;
        kept.reserve(size_t(last));
        int32_t c = kEmpty;
        // Runs from oldest to newest so that c holds the last close before a gap. After a close of
        // 500, a record with open 0 gets 500 in all four prices and no volume.
        for (int j = last; j >= 1; --j) {
            TDayBar b = raw(e, j);
            if (!validDate(b.Date))
                continue;
            if (b.Open != 0 && !empty(b.Open)) {
                c = b.Close;
            } else if (b.Open == 0 && !empty(c)) {
                b.Open = b.High = b.Low = b.Close = c;
                b.Volume = 0;
                b.Count = 0;
            } else {
                // Dropped: an empty open, or a zero open before any close is known.
                continue;
            }
            if (empty(b.Volume))
                b.Volume = 0;
            if (empty(b.Count))
                b.Count = 0;
            b.SplitFactor = EffectiveSplitFactor(b.SplitFactor);
            kept.push_back(b);
        }
        const int n = int(kept.size());
        // The kept bars are oldest first, so the last one goes to slot 1.
        for (int j = 1; j <= n; ++j)
            raw(e, j) = kept[size_t(n - j)];
        // Clears the slots beyond the kept bars, so dropped records do not linger there.
        for (int j = n + 1; j <= kDayBarHalf; ++j) {
            TDayBar z;
            z.Date = 0;
            z.Open = z.High = z.Low = z.Close = 0;
            raw(e, j) = z;
        }
        e.DayCount = n;
        // The newest record may already be today's: its live values are then those of the
        // header, so an update replaces them instead of adding them a second time.
        carry = {};
        if (n > 0 && raw(e, 1).Date == today && !night) {
            carry.Volume = scaledVolume(e, le::i32(h, 41));
            carry.Turnover = scaledTurnover(e, le::i32(h, 89));
        }
    }
    int count = std::clamp(e.DayCount, 0, kDayBarHalf);
    for (int j = 1; j <= count; ++j)
        raw(e, j).SplitFactor = EffectiveSplitFactor(raw(e, j).SplitFactor);

    const int32_t newest = raw(e, 1).Date;
    bool newPeriod = validDate(today) && today >= newest;
    // On top of the date test, a week starts only in market state 0 or 3, and a month only when
    // year and month differ, as 202401 and 202402 do.
    if (weekly)
        newPeriod = newPeriod && (ctx.MarketState == 0 || ctx.MarketState == 3);
    if (monthly)
        newPeriod = newPeriod && (today / 100 != newest / 100);
    bool closeMerge =
        night && (daily || (weekly && ctx.MarketState == 2) || (monthly && IsLastTradingDayOfMonth(today)));
    if (night && weekly && (ctx.MarketState == 2 || ctx.MarketState == 3))
        closeMerge = true;

    // Room for the current period (never a second record of the same day).
    const bool sameDay = validDate(newest) && newest == today;
    // Slots are shifted either for a new chart or for an update in which the night counter is 1;
    // both need a date the records do not hold yet.
    const bool room = (newChart && (newPeriod || closeMerge) && !sameDay) ||
                      (mode == TRecvMode::LatestBars && e.NightCounter == 1 &&
                       (daily || ((weekly || monthly) && closeMerge)) && !sameDay);
    if (room) {
        // A day chart loaded at night needs two free slots, one per session.
        const int k = (mode == TRecvMode::DayBars && night) ? 2 : 1;
        // Moves from the oldest slot down, so no bar is overwritten before it has been copied.
        for (int j = kDayBarHalf; j > k; --j)
            raw(e, j) = raw(e, j - k);
        for (int j = 1; j <= k; ++j) {
            TDayBar z;
            z.Date = 0;
            raw(e, j) = z;
        }
        if (mode == TRecvMode::LatestBars)
            e.DayCount = std::min(e.DayCount + k, kDayBarHalf);
    }
    // The day session goes to its own record only when the records do not hold today yet; a
    // record of today already holds it, and the one before it is the previous day's.
    if (night && e.NightCounter == 1 && !sameDay) {
        // Slot 2 comes before slot 1, because a new bar in slot 1 takes its missing prices from
        // the close of slot 2.
        if (daily)
            ComposeCurrentBar(e, newPeriod, false, mode, 2, today, carry);
        else if (closeMerge)
            ComposeCurrentBar(e, false, false, TRecvMode::KeepAlive, 2, today, carry); // no reply's own rules
    }
    // From here slot 1 is written afresh instead of merged into the bar it holds.
    if ((weekly || monthly) && closeMerge)
        newPeriod = true;
    // A day chart whose date is older than its newest record composes nothing in slot 1.
    if (newPeriod)
        ComposeCurrentBar(e, true, closeMerge, mode, 1, today, carry);
    else if (weekly || monthly)
        ComposeCurrentBar(e, false, false, mode, 1, today, carry);
    count = std::clamp(e.DayCount, 0, kDayBarHalf);

    // The split-adjusted copy.
    if (newPeriod)
        raw(e, 1).SplitFactor = HeaderSplitFactor(e);
    for (int j = 1; j <= kDayBarHalf; ++j)
        adjusted(e, j) = raw(e, j);
    // Each split scales the bars older than itself, so several splits compound: two ratios of 2
    // leave a quarter of the oldest prices. The last record has nothing older to scale.
    for (int i = 1; i < count; ++i) {
        const int32_t f = EffectiveSplitFactor(raw(e, i).SplitFactor);
        if (f == kNoSplit)
            continue;
        const double r = 1.0 / (double(f) / kNoSplit);
        TDayBar& a = adjusted(e, i);
        // A flagged week or month bar contains the split itself, so its open is still at the old
        // price level. With r = 2 the low is the old-level extreme, with r = 0.5 the high.
        if ((weekly || monthly) && (splitFlag(a) == 1 || splitFlag(a) == 2)) {
            a.Open = scaled(a.Open, r);
            if (Trunc(r) > 1)
                a.Low = scaled(a.Low, r);
            else
                a.High = scaled(a.High, r);
        }
        for (int j = i + 1; j <= count; ++j) {
            TDayBar& o = adjusted(e, j);
            o.Open = scaled(o.Open, r);
            o.High = scaled(o.High, r);
            o.Low = scaled(o.Low, r);
            o.Close = scaled(o.Close, r);
        }
        // Only the copy is marked as done; the raw record keeps its factor for the next rebuild.
        a.SplitFactor = kNoSplit;
        // Scaling single prices can leave the open or close outside the range, so high and low are
        // widened again.
        a.High = maxOf(maxOf(a.High, a.Open), a.Close);
        a.Low = minOf(minOf(a.Low, a.Open), a.Close);
    }
    // A split day before its first trade: the carried prices are brought to the new shares.
    if (count > 0 && EffectiveSplitFactor(raw(e, 1).SplitFactor) != kNoSplit && raw(e, 1).Volume == 0) {
        raw(e, 1).SplitFactor = HeaderSplitFactor(e);
        // Looks for the newest untraded record with a split. Without a match n stays at the oldest
        // record, which is why both conditions are tested again below.
        int n = count;
        for (int j = 1; j <= count; ++j)
            if (raw(e, j).Volume == 0 && EffectiveSplitFactor(raw(e, j).SplitFactor) != kNoSplit) {
                n = j;
                break;
            }
        const int32_t f = EffectiveSplitFactor(raw(e, n).SplitFactor);
        if (raw(e, n).Volume == 0 && f != kNoSplit) {
            const double r = 1.0 / (double(f) / kNoSplit);
            // These bars only carry an older close, so they are scaled themselves: at factor
            // 200000 a carried 1000 becomes 500 in both halves.
            for (int j = n; j >= 1; --j) {
                TDayBar& b = raw(e, j);
                b.Open = scaled(b.Open, r);
                b.High = scaled(b.High, r);
                b.Low = scaled(b.Low, r);
                b.Close = scaled(b.Close, r);
                adjusted(e, j) = b;
            }
        }
    }
    return count;
}

int BuildTickList(TRirarDraw& e, const std::function<void()>& pump)
{
    const int n = std::clamp(e.TickRecordCount, 0, kMaxTicks);
    const bool index = e.RangeIndexChart;
    // The newest 15,000 executions: taken in order, the oldest overwritten in a ring.
    static thread_local std::vector<TTickListEntry> ring;
    ring.resize(kMaxTickList);
    int taken = 0;
    int64_t lastCum = 0;
    bool first = true;
    for (int i = 1; i <= n; ++i) {
        if (pump && i % 100 == 0)
            pump();
        TTickRecord& t = e.TickRecords[i];
        int32_t vol = 0;
        // Index charts list each record with volume 0. Elsewhere a record counts only if the
        // running volume rose: totals 100, 100, 250 give two entries of 100 and 150.
        if (index) {
            t.CumVolume = 0;
        } else {
            if (empty(t.CumVolume) || t.CumVolume <= lastCum)
                continue;
            vol = first ? t.CumVolume : clampI32(int64_t(t.CumVolume) - lastCum);
            lastCum = t.CumVolume;
        }
        first = false;
        TTickListEntry& x = ring[size_t(taken % kMaxTickList)];
        x.Time = t.Time;
        x.Price = t.Price;
        x.Volume = vol;
        x.Flags = t.Flags;
        ++taken;
    }
    const int count = std::min(taken, kMaxTickList);
    // Finds the oldest surviving entry: after 15,010 entries in a ring of 15,000 it is 10, and the
    // list is read from there around the end of the ring.
    const int start = taken - count;
    for (int k = 0; k < count; ++k)
        e.TickList[k + 1] = ring[size_t((start + k) % kMaxTickList)];
    e.TickListCount = count;
    e.FillTimeColumns(true, uint8_t(e.WrapBits()), count);
    return count;
}

} // namespace qv
