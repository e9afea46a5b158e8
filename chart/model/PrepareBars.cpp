// Bar preparation: ticks into time bars, 1-minute bars into the chosen interval aligned to
// the market's sessions, day/week/month bars copied; then the finishing passes.
#include <algorithm>
#include <cmath>

#include "chart/model/RirarDraw.h"
#include "core/codes/StockCodes.h"

namespace qv {

namespace {

// A slot's "HH:MM" label as the number HHMM (0 for an empty label), without building its text.
int labelTime(const TMinuteSlotLabels& labels, int slot)
{
    // The range test comes before the table access; a slot outside it gives 0, the same result as
    // an empty label.
    if (slot < 1 || slot > kMinutesPerDayMax)
        return 0;
    int v = 0;
    // Digits accumulate and the colon is skipped, so "09:05" runs through 0, 9, 90 and ends as
    // 905.
    for (const char c : labels.Text[static_cast<size_t>(slot)]) {
        if (c == '\0')
            break;
        if (c == ':')
            continue;
        if (c < '0' || c > '9') // not a label the table writes: read as text
            return labels.label(slot).remove(QLatin1Char(':')).toInt();
        v = v * 10 + (c - '0');
    }
    return v;
}

// Collects one bar's prices and volume. High starts at -kEmpty and low at kEmpty, so the first
// real price wins both max and min without a special case. A bar that saw no price still has high
// == -kEmpty, which must be turned into kEmpty before it is stored.
struct Working {
    int32_t open = kEmpty, high = -kEmpty, low = kEmpty, close = kEmpty;
    int64_t volume = 0;
    void clear() { *this = Working{}; }
    // Must be called in time order: the first price stays as the open and the latest one
    // overwrites the close. Empty prices are skipped so the sentinel never enters max or min.
    void addPrice(int32_t p)
    {
        if (p == kEmpty)
            return;
        if (open == kEmpty)
            open = p;
        high = std::max(high, p);
        low = std::min(low, p);
        close = p;
    }
};

// Volumes are summed in 64 bits and narrowed only here. A negative sum becomes 0 and a huge one
// stops at 2147483646, one below the int32 maximum.
int32_t clampVolume(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 2147483646)); }

// Saturates a pixel position at the int16 limits, because a plain cast would wrap a far-right
// position round to the left.
int16_t px(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

bool kindIn(int k, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), k) != set.end(); }

// Market kinds whose minute grid restarts at dayEnd() and whose last bars before it get widths of
// their own in prepareMinuteBars.
bool lateKind(int k) { return k == 3 || (k >= 7 && k <= 10) || k == 12; }

// Fills empty fields from the oldest bar on, carrying the last close (split-adjusted). The oldest
// bar has no earlier close, so its empty high and low become its own close. bar1[0] is bar 1.
void FillGapsFromOldest(TChartBar* bar1, int count, bool fillVolume)
{
    // The close carried from older to newer bars; it stays kEmpty until a bar with a close is met.
    int32_t C = kEmpty;
    for (int j = count; j >= 1; --j) {
        TChartBar& b = bar1[j - 1];
        // A split bar's prices are on the new scale, so the carried close is converted before it
        // fills anything: 1000 with factor 200000 becomes 500. The product needs 64 bits, and an
        // empty carry must not be scaled, or it would pass for a price.
        if (b.SplitFactor != 100000 && b.SplitFactor > 0 && C != kEmpty)
            C = static_cast<int32_t>(static_cast<int64_t>(C) * 100000 / b.SplitFactor);
        if (b.Open == kEmpty)
            b.Open = C;
        if (b.High == kEmpty)
            b.High = C;
        if (b.Low == kEmpty)
            b.Low = C;
        if (b.Close == kEmpty)
            b.Close = C;
        if (fillVolume && b.Volume == kEmpty)
            b.Volume = 0;
        // Keeps the close inside the high-low range, also after a fill has mixed a carried price
        // with the bar's own. The high is tested for kEmpty separately because the sentinel is
        // larger than a price and would pass the comparison.
        if (b.Close != kEmpty) {
            if (b.High == kEmpty || b.High < b.Close)
                b.High = b.Close;
            if (b.Low == kEmpty || b.Low > b.Close)
                b.Low = b.Close;
        }
        // Taken after the fill, so a run of empty bars hands the same close on to the next one.
        C = b.Close;
    }
}

} // namespace

// Last slot of the morning by market kind. prepareMinuteBars treats slots up to and including it
// as phase 1, and for some kinds restarts its bar grid right after it.
int TRirarDraw::morningEnd() const
{
    const int k = MarketKind();
    if (k == 4 || k == 5 || k == 13)
        return 151;
    if (k == 8 || k == 11 || k == 12)
        return 136;
    return 121;
}

// Last slot before the evening phase. Kinds 3, 7, 9 and 10 borrow the slot count of kind 2, so
// their own slots beyond that count form phase 3. Kinds without a case here end with their full
// slot count.
int TRirarDraw::dayEnd() const
{
    const int k = MarketKind();
    if (k == 3 || k == 7 || k == 9 || k == 10)
        return MinuteSlotsPerDay(2);
    if (k == 6)
        return MinuteSlotsPerDay(2) - 10;
    if (k == 8 || k == 11 || k == 12)
        return MinuteSlotsPerDay(11);
    return MinuteSlotsPerDay(k);
}

// Gives the first window as clock seconds, start included and end excluded. A positive slot
// replaces the start chosen from the interval and session, but the width chosen along the way is
// kept.
void TRirarDraw::FirstTickWindow(int& start, int& end, int slot) const
{
    int width = BarInterval_;
    const int k = MarketKind();
    int s = 1;
    if (IntervalKind_ == 4)
        s = FindTimeSlot(31800);
    else if (IntervalKind_ == 5 || IntervalKind_ == 6)
        s = FindTimeSlot(32400);
    // Runs after the general choice because it overrides that start; for interval kind 4 it also
    // fixes the width at 300 seconds whatever BarInterval_ says.
    if ((k == 8 || k == 11 || k == 12) && (SessionCode() == 15 || SessionCode() == 16)) {
        s = FindTimeSlot(31500);
        if (IntervalKind_ == 4)
            width = 300;
    }
    // The caller's slot is capped at the last filled slot, and at 1 when the table is empty,
    // before it indexes TickSlots_.
    if (slot > 0)
        s = std::min(slot, std::max(TickSlotCount_, 1));
    start = TickSlots_[s];
    end = start + width;
}

// Tick mode: windows of BarInterval seconds over the tick records.
void TRirarDraw::prepareTickBars(bool store, TChartBar* out, int& count, int cap)
{
    // Writes bars oldest first into out[1..count]; finishBars or BuildSecondSeries reverses them.
    // With store false the x positions, the volume maximum and SlotTotal_ are left alone, so a
    // second buffer can be built beside the drawn chart.
    count = 0;
    if (store)
        MaxBarVolume_[0] = 0;
    // The tick count is bounded by the records held and by the array size, so the loops below may
    // index up to n.
    const int n = std::clamp(TickCount_, 0, std::clamp(TickRecordCount_, 0, kMaxTicks));
    if (n < 1 || BarInterval_ < 1 || TickSlotCount_ < 1)
        return;
    const int k = MarketKind();
    const int sk = CodeSessionKind();
    const int sc = SessionCode();
    int startSlot;
    if ((sk == 3 && NightSession()) || (sk == 8 && sc == 23))
        startSlot = FindTimeSlot(59400);
    else if (k == 8 || k == 11 || k == 12)
        startSlot = FindTimeSlot(31500);
    else
        startSlot = FindTimeSlot(32400);
    int S, E;
    FirstTickWindow(S, E, startSlot);

    // For these sessions no window that ends after the slot of 57600 seconds (16:00) becomes a
    // bar.
    const bool stopAt16 = (sk < 3 && sc != 24) || (sk == 3 && (sc == 15 || sc == 16));
    const int slot16 = TickSlots_[FindTimeSlot(57600)];
    auto slotStart = [&](int t) { return TickSlots_[FindTimeSlot(t)]; };
    int breakFrom = 0, breakTo = 0, breakTo600 = 0;
    if (k == 0 || k == 1) {
        breakFrom = 40500;
        breakTo = 44100;
        breakTo600 = 44400;
    } else if (k == 4 || k == 5 || k == 13) {
        breakFrom = 41400;
        breakTo = 44100;
        breakTo600 = 44400;
    } else if (k == 6) {
        breakFrom = 41400;
        breakTo = 42300;
        breakTo600 = 42600;
    }
    // For kind 10 at night, nextWindow moves the window to the first tick after the slot of 68400
    // seconds instead of stepping through the gap.
    const bool jumpNight = k == 10 && NightSession();
    const int slot68400 = TickSlots_[FindTimeSlot(68400)];

    Working w;
    // Ends the current window. A window without ticks is stored too, with empty prices and volume
    // 0; finishBars later fills it with the previous close.
    auto closeWindow = [&]() {
        // Updated before the early return, so interval kind 0, which writes no bars, and windows
        // beyond cap still count towards the volume scale.
        if (store)
            MaxBarVolume_[0] = std::max(MaxBarVolume_[0], clampVolume(w.volume));
        if (IntervalKind_ == 0 || count >= cap)
            return;
        TChartBar& b = out[++count];
        b = TChartBar{};
        // Window times run 21600 seconds ahead of the stored tick times. Subtracting that puts the
        // key back on the tick scale: a window starting at 32400 gets key 10800.
        b.Key = S - 21600;
        b.Open = w.open;
        b.High = w.high == -kEmpty ? kEmpty : w.high;
        b.Low = w.low;
        b.Close = w.close;
        b.Volume = clampVolume(w.volume);
        b.SplitFactor = 100000;
        if (store) {
            const int left = SlotX_[1][static_cast<size_t>(FindTimeSlot(S))];
            // The right edge is where the next window begins, so one pixel is given up to keep
            // neighbours apart unless the bar is already one pixel wide or less.
            int right = SlotX_[3][static_cast<size_t>(FindTimeSlot(E))];
            if (right > left)
                right -= 1;
            BarLeft_[count] = px(left);
            BarRight_[count] = px(right);
            BarCentre_[count] = px((left + right) / 2);
        }
    };
    // Moves to the adjoining window and clears the collected prices, so closeWindow must have run
    // first.
    auto nextWindow = [&](int tickClock) {
        S = E;
        E = S + BarInterval_;
        // A window reaching into the midday break is stretched to the break's end, so no empty
        // bars are drawn for it. With kind 0, 300-second bars and slots at exactly these times,
        // the window from 40500 would end at 40800 and is extended to 44100.
        if (breakFrom != 0 && slotStart(breakFrom) < E && slotStart(breakTo) >= E)
            E = slotStart(BarInterval_ == 600 ? breakTo600 : breakTo);
        // The start never moves back, and the new end lies beyond the tick, so the loop over
        // windows without ticks has nothing left to do after such a jump.
        if (jumpNight && slot68400 < tickClock) {
            // Night windows of this market restart at the tick after the evening gap.
            S = std::max(S, tickClock);
            E = S + BarInterval_;
        }
        w.clear();
    };

    int i = 1;
    // Skips ticks older than the first window. The sum is made in 64 bits so that a large stored
    // time cannot overflow.
    while (i < n && TickTime_[i] != kEmpty && static_cast<int64_t>(TickTime_[i]) + 21600 < S)
        ++i;
    // The skip also stops at the last tick or at an empty time, so the tick it stopped on is
    // tested once more before any is used.
    if (TickTime_[i] == kEmpty || static_cast<int64_t>(TickTime_[i]) + 21600 < S)
        i = n + 1; // no tick at or after the first window
    while (i <= n) {
        // Tested before a tick is added, so a window ending past the limit is abandoned without
        // being stored.
        if (stopAt16 && slot16 < E)
            break;
        const int t = TickTime_[i] == kEmpty ? kEmpty : TickTime_[i] + 21600;
        // A tick without a time counts into the window that is open, since it cannot be placed by
        // itself.
        if (t < E || TickTime_[i] == kEmpty) {
            const TTickRecord& r = TickRecords_[i];
            w.addPrice(r.Price);
            if (TickVolume_[i] != kEmpty)
                w.volume += TickVolume_[i];
            ++i;
            // No later tick will arrive to close the last window, so it is closed here, even
            // though it may be only partly elapsed.
            if (i > n) {
                closeWindow();
                break;
            }
            continue;
        }
        closeWindow();
        nextWindow(t);
        // Windows without ticks up to the one that holds this tick.
        int guard = 0;
        // The tick itself is not consumed here; once its window is reached the outer loop adds it.
        // The guard bounds the work when a tick time lies absurdly far ahead.
        while (E <= t && guard++ < 200000) {
            if (stopAt16 && slot16 < E)
                break;
            closeWindow();
            nextWindow(t);
        }
    }
    if (store)
        SlotTotal_ = count;
}

// Minute mode: 1-minute slots of 20 days into bars of BarInterval minutes.
void TRirarDraw::prepareMinuteBars(bool store, TChartBar* out, int& count, int cap, bool view)
{
    // Walks the slots from oldest to newest and writes bars oldest first. With store set,
    // TickCount_ is read as a count of slots and left as a count of bars, so a second run needs
    // the slot count restored first.
    count = 0;
    if (store)
        MaxBarVolume_[1] = 0;
    const int k = MarketKind();
    const int bpd = std::clamp(BarsPerDay_, 0, kMinutesPerDayMax);
    const int BI = std::max(1, BarInterval_);
    if (bpd < 1)
        return;
    const int ME = morningEnd();
    const int DE = dayEnd();
    const int sk = CodeSessionKind();
    const int total = bpd * kMaxMinuteDays;
    int F = 1, lastSlot = std::clamp(MinuteLastSlot_, 0, total);
    if (view) {
        // A view ends ViewStart_ - 1 slots before the newest one. With 6000 slots in all,
        // ViewCount_ 300 and ViewStart_ 11, F is 5701 and lastSlot is 5990. Slots before F are
        // still processed, but their bars do not count as in view.
        F = total - ViewCount_ + 1;
        lastSlot = std::clamp(ViewCount_ + F - ViewStart_, 0, total);
    }
    const int days = std::clamp(MinuteDayCount_, 0, kMaxMinuteDays);
    // The days held fill the end of the slot range. With 300 slots a day and 2 of 20 days held, a
    // TickCount_ of 450 points at slot 18 * 300 + 450 = 5850.
    const int lastDataSlot = (kMaxMinuteDays - days) * bpd + TickCount_;
    const int limit = std::min(cap, view ? std::min(SlotTotal_, kMaxChartBars) : kMaxChartBars);

    // A tail is the closing bar of a phase. With tail length N it takes slots K - N to K, where K
    // is the phase's last slot, instead of following the regular grid; 0 means no tail.
    int afternoonTail = 0, eveningTail = 0;
    if (kindIn(k, {1, 2, 3, 5, 7, 8, 9, 10, 11, 12}))
        afternoonTail = BI == 3 ? 1 : (BI == 15 || BI == 30) ? 10 : 0;
    if (kindIn(k, {3, 6, 7, 8, 9, 10, 12})) {
        if (BI == 3)
            eveningTail = k == 6 ? 3 : 1;
        else if (BI == 10)
            eveningTail = 5;
        else if (BI == 15)
            eveningTail = 10;
        else if (BI == 30)
            eveningTail = 25;
    }

    // Split factor in 100000ths, set at a day's first slot and handed to the first bar that gets a
    // key afterwards; writeBar then resets it so that one bar alone carries the split.
    int32_t nextSplit = 100000;
    int phase = 1, K = DE;
    Working w;
    bool open = false;    // a regular bar is being collected
    bool special = false; // the bar is a tail or opening bar
    bool justStarted = false;
    int cur = 0; // index of the bar being written
    int startLeft = 0, startWidth = 0, startSlot = 0;
    int rememberedIndex = 0, inView = 0;

    // Key DDHHMM from the day's date and an HHMM time (hours past midnight written as hour - 24).
    auto minuteLabelKey = [&](int dayDate, int v) -> int32_t {
        const int dd = (dayDate % 100);
        int hh = v / 100, mm = v % 100;
        // Only the hour wraps, the day number stays: day 15 with time 2530 gives 150130.
        if (hh >= 24)
            hh -= 24;
        return dd * 10000 + hh * 100 + mm;
    };
    auto refPrice = [&](int D) -> int32_t {
        // For session kind 3 the evening is measured against the next newer day's reference price.
        // The newest day, D == 1, has no newer one and uses the header's previous close.
        if (sk == 3 && phase == 3)
            return D == 1 ? HeaderPrevClose() : MinuteDays_[D - 1].RefPrice;
        return MinuteDays_[D].RefPrice;
    };
    // Takes the latest known running total at or before minute m, since quiet minutes may hold
    // none, and kEmpty if there is none. For session kind 3 the day's evening volume is added
    // during phases 1 and 2.
    auto cumVolume = [&](int D, int m) -> int32_t {
        const TMinuteDay& day = MinuteDays_[D];
        int32_t v = kEmpty;
        for (int j = m; j >= 1; --j)
            if (day.Bars[static_cast<size_t>(j)].CumVolume != kEmpty) {
                v = day.Bars[static_cast<size_t>(j)].CumVolume;
                break;
            }
        if (v != kEmpty && sk == 3 && phase <= 2 && day.EveningVolume != kEmpty)
            v = clampVolume(static_cast<int64_t>(v) + day.EveningVolume);
        return v;
    };
    auto startBar = [&](int D, int m) {
        const TMinuteBar& b = MinuteDays_[D].Bars[static_cast<size_t>(m)];
        w.clear();
        w.open = b.Open;
        // An empty high is stored as -kEmpty so that the max in addMinute works; the low needs no
        // change because kEmpty already loses every min.
        w.high = b.High == kEmpty ? -kEmpty : b.High;
        w.low = b.Low;
        w.close = b.Close;
        const int32_t v = MinuteVolume_[static_cast<size_t>(D)][static_cast<size_t>(m)];
        w.volume = v == kEmpty ? 0 : v;
    };
    auto addMinute = [&](int D, int m) {
        const TMinuteBar& b = MinuteDays_[D].Bars[static_cast<size_t>(m)];
        // The open is still empty if the bar began on a minute without trades, so the first later
        // minute that has one supplies it.
        if (w.open == kEmpty)
            w.open = b.Open;
        if (b.High != kEmpty)
            w.high = std::max(w.high, b.High);
        if (b.Low != kEmpty)
            w.low = std::min(w.low, b.Low);
        if (b.Close != kEmpty)
            w.close = b.Close;
        const int32_t v = MinuteVolume_[static_cast<size_t>(D)][static_cast<size_t>(m)];
        if (v != kEmpty)
            w.volume += v;
    };
    // Called repeatedly while a regular bar grows, each time refreshing prices and volume. Key,
    // split factor, reference price and x position are set only when withKey is true, so later
    // minutes leave them as they were.
    auto writeBar = [&](int D, int m, bool withKey, int keyTime, int left, int width) {
        if (cur < 1 || cur > limit)
            return;
        TChartBar& b = out[cur];
        b.Open = w.open;
        b.High = w.high == -kEmpty ? kEmpty : w.high;
        b.Low = w.low;
        b.Close = w.close;
        b.Volume = clampVolume(w.volume);
        b.CumVolume = cumVolume(D, m);
        if (withKey) {
            b.Key = minuteLabelKey(MinuteDays_[D].Date, keyTime);
            b.SplitFactor = nextSplit;
            nextSplit = 100000;
            b.RefPrice = refPrice(D);
            if (store) {
                const int right = left + width - 1;
                BarLeft_[cur] = px(left);
                BarRight_[cur] = px(right);
                BarCentre_[cur] = px((static_cast<int64_t>(left) + right) / 2);
            }
        }
    };
    auto newBarIndex = [&](int s) {
        if (count < limit) {
            ++count;
            out[count] = TChartBar{};
            cur = count;
        } else {
            // An index past the limit makes writeBar return early, so minutes of a bar without
            // room cannot spill into the last stored one.
            cur = limit + 1; // beyond the room: not written
        }
        if (s >= F)
            ++inView;
    };
    const double pps = PixelsPerSlot_;
    // At least one pixel, so bars stay visible when several slots share a pixel.
    auto slotW = [&](double n) { return std::max(1, RoundI(n * pps)); };
    auto sx = [&](int D, int m) -> int {
        if (m < 0 || m > kMaxTickSlots)
            return 0;
        return SlotX_[static_cast<size_t>(D)][static_cast<size_t>(m)];
    };

    int filledDay1 = MinuteDays_[1].FilledCount;
    for (int s = 1; s <= lastSlot; ++s) {
        int m, D;
        SplitSlot(s, kMaxMinuteDays, m, D, 0);
        if (MinuteDays_[D].isEmpty())
            continue;
        // Days held beyond the days shown have no place in the layout of the whole period.
        if (store && !view && D > days)
            continue;
        // The phase restarts with each morning and otherwise only moves forward; K follows it as
        // the last slot of the current phase, which places the tail.
        if (m <= ME) {
            phase = 1;
            K = DE;
        } else if (phase < 3 && m > DE) {
            phase = 3;
            K = MinuteSlotsPerDay(k);
        } else if (phase == 1 && m > ME) {
            phase = 2;
            K = DE;
        }
        const int N = phase == 2 ? afternoonTail : phase == 3 ? eveningTail : 0;
        if (m == 1) {
            // A ratio of 2.0 becomes 200000. Ratios that are not finite, not positive or
            // practically 1 count as no split, and the clamp runs before the cast so that the
            // value fits 32 bits.
            const double r = MinuteDays_[D].splitRatio();
            nextSplit = (!std::isfinite(r) || r <= 0 || std::fabs(r - 1.0) <= 1e-9)
                            ? 100000
                            : static_cast<int32_t>(std::clamp(std::trunc(r * 100000.0), 1.0, 2e9));
        }
        const bool inTail =
            k != 0 && k != 4 && N >= 1 && (phase == 2 || phase == 3) && m >= K - N && !(k == 6 && phase == 2);
        // The short first bar of these markets: slots 1 to 5 for 10-minute bars, 1 to 15 for
        // 30-minute bars. The regular grid takes over at slot 6 or 16.
        const bool opening = (k == 8 || k == 11 || k == 12) && ((BI == 10 && m < 6) || (BI == 30 && m <= 15));
        const TMinuteBar& mb = MinuteDays_[D].Bars[static_cast<size_t>(m)];
        const int32_t mv = MinuteVolume_[static_cast<size_t>(D)][static_cast<size_t>(m)];

        if (inTail || opening) {
            // An opening bar takes its index at once. A tail only remembers its first slot and
            // takes an index when it is finished, so a tail that never completes leaves no bar.
            if ((inTail && m == K - N) || (opening && m == 1)) {
                startBar(D, m);
                special = true;
                open = false;
                startSlot = s;
                if (opening) {
                    newBarIndex(s);
                }
            } else if (special && mb.Close != kEmpty && mv != kEmpty && mv > 0) {
                addMinute(D, m);
            }
            if (!special)
                continue;
            // The newest day may stop before the bar's planned end; its last filled slot then
            // closes the bar instead.
            const bool day1End = D == 1 && m >= filledDay1 && filledDay1 > 0;
            if (opening && (m == (BI == 10 ? 5 : 15) || day1End)) {
                const int left = sx(D, 1);
                writeBar(D, m, true, 845, left, slotW(BI / 2.0));
                special = false;
            } else if (inTail && (m == K || (D == 1 && !view && day1End))) {
                newBarIndex(startSlot);
                int left = sx(D, K - N);
                int width = slotW(N);
                if (!lateKind(k) && m == DE && (BI == 15 || BI == 30))
                    width = slotW(10);
                if (lateKind(k) && m == K && K == DE)
                    width = BI == 10 ? slotW(1) : BI == 3 ? slotW(2) : slotW(10);
                int right = left + width - 1;
                int nextLeft = -1;
                if (lateKind(k) && phase == 2)
                    nextLeft = sx(D, K + 1);
                else if (D >= 2)
                    nextLeft = sx(D - 1, 1);
                // If the next bar starts inside this one, the bar is moved left with its width
                // kept. Left 100 and width 20 end at 119; with the next bar at 115 it becomes 95
                // to 114. The value -1 means there is no next bar to respect.
                if (nextLeft >= 0 && nextLeft <= right) {
                    right = std::max(1, nextLeft - 1);
                    left = std::max(0, right - width + 1);
                    width = right - left + 1;
                }
                writeBar(D, m, true, SessionCloseKey(phase, k, BI).toInt(), left, width);
                special = false;
            }
            if (store && s == lastDataSlot)
                rememberedIndex = cur;
            continue;
        }
        special = false;

        bool isNew;
        if (BI == 1) {
            isNew = true;
        } else {
            // Y is the minute's place on the grid that bars are cut from. By default it restarts
            // after the morning; the listed kinds count on from the day's start, and late kinds
            // restart at dayEnd().
            int Y = m <= ME ? m : m - ME;
            if (m >= DE && lateKind(k))
                Y = m - DE;
            else if (m >= ME && kindIn(k, {2, 3, 6, 7, 8, 9, 10, 11, 12}))
                Y = m;
            // Shifts the grid to follow the opening bar: for 10-minute bars slot 6 gives Y = 11,
            // which starts a new bar.
            if (m < DE && (k == 8 || k == 11 || k == 12) && (BI == 10 || BI == 30))
                Y = m + (BI == 10 ? 5 : 15);
            // Bars start at Y = 1, 1 + BI, 1 + 2 * BI and so on. Y can be 0 at a session's end;
            // adding BI before the second remainder keeps that case from going negative, so the
            // minute joins the bar already open.
            isNew = ((Y - 1) % BI + BI) % BI == 0;
        }
        // After an opening or tail bar no regular bar is open, so the next minute must start one
        // even off the grid.
        if (isNew || !open) {
            newBarIndex(s);
            startBar(D, m);
            open = true;
            justStarted = true;
            // A regular bar spans BI slots, but one that begins on a session's last slot has less
            // room and gets a narrower width.
            int width = slotW(BI);
            if (m == ME && BI > 1 && kindIn(k, {0, 1, 4, 5}))
                width = slotW(2);
            else if (m == DE && lateKind(k) && (BI == 3))
                width = slotW(2);
            else if (m == DE && lateKind(k) && (BI == 5 || BI == 10))
                width = slotW(1) + 1;
            else if (m == bpd && BI == 30)
                width = slotW(15);
            else if (m == bpd && BI > 3)
                width = slotW(4);
            startLeft = sx(D, m);
            startWidth = width;
        } else {
            addMinute(D, m);
            justStarted = false;
        }
        // Only a bar's first minute names it: the others need no label.
        writeBar(D, m, justStarted, justStarted ? labelTime(MinuteSlotLabels_, m) : 0, startLeft, startWidth);
        if (justStarted && cur >= 1 && cur <= limit)
            justStarted = false;
        if (store && s == lastDataSlot)
            rememberedIndex = cur;
    }
    // Trailing bars without a key are dropped (down to one bar).
    while (count > 1 && out[count].Key == kEmpty)
        --count;
    // A view counts the bars that began inside it; otherwise the count is the bar reached at the
    // last slot with data. Both are still oldest-first figures, which finishBars adjusts if it
    // drops bars.
    if (store)
        TickCount_ = view ? inView : rememberedIndex;
}

// The steps depend on their order: the gap fill expects the oldest bar last, and the view's
// leading bars must go before it, or they would be filled and no longer recognised as empty.
void TRirarDraw::finishBars(TChartBar* bars, int& count, bool storeX)
{
    // 1. Bar 1 becomes the newest.
    std::reverse(bars + 1, bars + 1 + count);
    // The pixel arrays are turned with the bars, so one index keeps meaning the same bar in all of
    // them.
    if (storeX) {
        std::reverse(BarLeft_.data() + 1, BarLeft_.data() + 1 + count);
        std::reverse(BarCentre_.data() + 1, BarCentre_.data() + 1 + count);
        std::reverse(BarRight_.data() + 1, BarRight_.data() + 1 + count);
    }
    // 2. A view of a minute chart starts at its newest bar with a close.
    if (storeX && ChartMode_ == TChartMode::Minute && ViewStart_ > 0) {
        int j = 1;
        while (j <= count && bars[j].Close == kEmpty)
            ++j;
        // No bar has a close; the trim in step 3 then empties the list.
        if (j > count) {
            TickCount_ = 0;
        } else if (j > 1) {
            const int shift = j - 1;
            // If the first bar kept touches or overlaps the dropped bar beside it on screen, one
            // more bar is taken off TickCount_. With j = 3, a count of 40 becomes 38, or 37 with
            // an overlap.
            const bool overlaps = BarLeft_[j] >= BarLeft_[j - 1] || BarRight_[j] >= BarLeft_[j - 1];
            // The ranges overlap, which is allowed because the values move towards lower indexes.
            std::move(bars + j, bars + 1 + count, bars + 1);
            std::move(BarLeft_.data() + j, BarLeft_.data() + 1 + count, BarLeft_.data() + 1);
            std::move(BarCentre_.data() + j, BarCentre_.data() + 1 + count, BarCentre_.data() + 1);
            std::move(BarRight_.data() + j, BarRight_.data() + 1 + count, BarRight_.data() + 1);
            count -= shift;
            TickCount_ = std::max(0, TickCount_ - shift - (overlaps ? 1 : 0));
        }
    }
    // 3. Fill gaps from the oldest bar, carrying the last close.
    while (count > 0 && bars[count].Close == kEmpty)
        --count;
    // The trim above leaves a close in the oldest bar, so the fill has a price to carry from the
    // start. With count 0 it does nothing.
    FillGapsFromOldest(bars + 1, count, true);
}

bool TRirarDraw::PrepareBars()
{
    ++LayoutStamp_;
    BarCount_ = 0;
    // Clears keys over the whole array, so bars left from a longer earlier chart cannot be taken
    // for current ones.
    for (int i = 1; i <= kMaxChartBars; ++i)
        ChartBars_[i].Key = kEmpty;
    if (ChartMode_ == TChartMode::Tick) {
        int count = 0;
        prepareTickBars(true, ChartBars_.data(), count, kMaxChartBars);
        BarCount_ = count;
        // Interval kind 0 produces no bars; having ticks at all is what counts as success.
        if (IntervalKind_ == 0)
            return TickCount_ >= 1;
        finishBars(ChartBars_.data(), BarCount_, true);
        return BarCount_ >= 1;
    }
    if (ChartMode_ == TChartMode::Minute) {
        int count = 0;
        prepareMinuteBars(true, ChartBars_.data(), count, kMaxChartBars, ViewStart_ >= 1);
        BarCount_ = count;
        finishBars(ChartBars_.data(), BarCount_, true);
        // finishBars may have trimmed bars, so the count is brought back within the list before
        // the price range loop uses it.
        TickCount_ = std::clamp(TickCount_, 0, BarCount_);
        // Rights-off adjustment: older prices follow each split.
        if (RightsOffAdjusted_ == 1) {
            // Runs after the gap fill, which still needs the factors. Each split rescales every
            // older bar, so several splits compound: behind two factors of 200000 a price of 1000
            // ends as 250. Volumes are not changed.
            for (int j = 1; j <= BarCount_; ++j) {
                const int32_t f = ChartBars_[j].SplitFactor;
                if (f == 100000 || f <= 0)
                    continue;
                for (int o = j + 1; o <= BarCount_; ++o) {
                    TChartBar& b = ChartBars_[o];
                    auto adj = [f](int32_t& v) {
                        if (v != kEmpty)
                            v = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(v) * 100000 / f,
                                                                         INT32_MIN + 1, INT32_MAX - 1));
                    };
                    adj(b.Open);
                    adj(b.High);
                    adj(b.Low);
                    adj(b.Close);
                    adj(b.RefPrice);
                }
                // The prices now include this split; a remaining factor would have it applied
                // again by later users of the bar.
                ChartBars_[j].SplitFactor = 100000;
            }
        }
        // Price range of the bars with trades.
        const bool anyBar = IsSpecialIndexCode(HeaderCodeNumber(), MarketFlags() == 1 ? 1 : 0) || RangeIndexChart_;
        int32_t lo = kEmpty, hi = -kEmpty;
        int64_t maxVol = 0;
        for (int j = 1; j <= TickCount_; ++j) {
            const TChartBar& b = ChartBars_[j];
            // The volume maximum is taken before the filter, so it covers bars that the price
            // range leaves out.
            maxVol = std::max<int64_t>(maxVol, b.Volume);
            if (!anyBar && (b.CumVolume == kEmpty || b.Volume < 1))
                continue;
            if (b.High != kEmpty)
                hi = std::max(hi, b.High);
            if (b.Low != kEmpty)
                lo = std::min(lo, b.Low);
        }
        double mn, mx;
        // Without a usable bar the previous range is kept, or 0 to 1 if that is empty or negative.
        if (lo == kEmpty || hi == -kEmpty) {
            mn = PriceMin_[0];
            mx = PriceMax_[0];
            if (PriceMin_[0] == kEmpty || PriceMin_[0] < 0) {
                mn = 0;
                mx = 1;
            }
        } else {
            mn = lo;
            mx = hi;
        }
        // Adds a tenth of the span on both sides: 1000 to 1200 becomes 980 to 1220. A flat price
        // of 100 has no span and gets 88 to 112 below.
        int32_t nmin = RoundI(mn - 0.1 * (mx - mn));
        int32_t nmax = RoundI(mx + 0.1 * (mx - mn));
        if (nmin == nmax) {
            nmax += 12;
            nmin -= 12;
        }
        // With a small span the margin can round away: 100 to 103 gives 100 and 103 again, so each
        // side is moved by one, to 99 and 104.
        if (nmin == RoundI(mn))
            nmin -= 1;
        if (nmax == RoundI(mx))
            nmax += 1;
        PriceMin_[0] = nmin;
        PriceMax_[0] = nmax;
        MaxBarVolume_[1] = clampVolume(maxVol);
        return BarCount_ >= 1;
    }
    // Day, week and month bars as received.
    const int half = RightsOffAdjusted_ == 1 ? kDayBarHalf : 0;
    // The day records lie in two halves of kDayBarHalf entries, and the rights-off setting selects
    // the second. The clamp keeps the loop inside one half.
    const int n = std::clamp(DayCount_, 0, kDayBarHalf);
    const int from = ViewStart_ >= 1 ? ViewStart_ : 1;
    for (int j = from; j <= n; ++j) {
        const TDayBar& d = DayBars_[half + j];
        TChartBar& b = ChartBars_[++BarCount_];
        b = TChartBar{};
        b.Key = d.Date;
        b.Open = d.Open;
        b.High = d.High;
        b.Low = d.Low;
        b.Close = d.Close;
        b.Volume = d.Volume;
        b.SplitFactor = d.SplitFactor;
        // Positions count from the first bar shown, not from the newest record: with ViewStart_
        // 11, record 11 is drawn at slot 1.
        const int x = ViewStart_ >= 1 ? BarCount_ : j;
        BarLeft_[BarCount_] = SlotX_[1][static_cast<size_t>(x)];
        BarCentre_[BarCount_] = SlotX_[2][static_cast<size_t>(x)];
        BarRight_[BarCount_] = SlotX_[3][static_cast<size_t>(x)];
    }
    SlotTotal_ = BarCount_;
    return BarCount_ >= 1;
}

// Builds the whole period's bars into a separate buffer, newest first from index 1, without a
// view's limits. Entry 0 is unused, hence the extra element.
bool TRirarDraw::BuildSecondSeries(std::vector<TChartBar>& buffer, int& count)
{
    buffer.assign(kMaxChartBars + 1, TChartBar{});
    count = 0;
    if (ChartMode_ == TChartMode::Tick) {
        const int savedTotal = SlotTotal_;
        const int32_t savedMax = MaxBarVolume_[0];
        prepareTickBars(false, buffer.data(), count, kMaxChartBars);
        MaxBarVolume_[0] = savedMax;
        SlotTotal_ = count;
        (void)savedTotal;
        if (IntervalKind_ == 0)
            return TickCount_ >= 1;
    } else if (ChartMode_ == TChartMode::Minute) {
        prepareMinuteBars(false, buffer.data(), count, kMaxChartBars, false);
    } else {
        const int half = RightsOffAdjusted_ == 1 ? kDayBarHalf : 0;
        const int n = std::clamp(DayCount_, 0, kDayBarHalf);
        for (int j = 1; j <= n; ++j) {
            const TDayBar& d = DayBars_[half + j];
            TChartBar& b = buffer[static_cast<size_t>(++count)];
            b.Key = d.Date;
            b.Open = d.Open;
            b.High = d.High;
            b.Low = d.Low;
            b.Close = d.Close;
            b.Volume = d.Volume;
            b.SplitFactor = d.SplitFactor;
        }
        // Day records are already newest first and are taken without gap filling, so the steps
        // below are skipped.
        return count >= 1;
    }
    // Second series: no x positions and no price range.
    std::reverse(buffer.begin() + 1, buffer.begin() + 1 + count);
    while (count > 0 && buffer[static_cast<size_t>(count)].Close == kEmpty)
        --count;
    // Unlike finishBars, this leaves empty volumes empty.
    FillGapsFromOldest(buffer.data() + 1, count, false);
    return count >= 1;
}

// Appends the bars newer than the drawn bar 1 behind the drawn ones. With 100 bars drawn and bar 1
// found at entry 11 of the full series, entries 1 to 10 go to 101 to 110 and appended is 10.
// Returns true only if that bar was found, or if nothing needed appending.
bool TRirarDraw::PrepareSecondSeries(int& appended, int barCount)
{
    appended = 0;
    // Without a view a minute or day chart's second series is its drawn bars again, newest bar
    // first: nothing would be appended, so it is not built (a whole second pass over the bars).
    if (ChartMode_ >= TChartMode::Minute && ViewStart_ < 1 && barCount >= 1)
        return true;
    std::vector<TChartBar> buffer;
    int count = 0;
    // The minute preparation rewrites TickCount; the view's value is kept.
    const int savedTick = TickCount_;
    const bool ok = BuildSecondSeries(buffer, count);
    TickCount_ = savedTick;
    if (!ok)
        return false;
    const int32_t key = ChartBars_[1].Key;
    for (int j = 1; j <= count; ++j) {
        if (buffer[static_cast<size_t>(j)].Key == key)
            return true;
        const int target = barCount + 1 + appended;
        // Running out of room returns false, but the bars copied so far stay and are counted in
        // appended.
        if (target > kMaxChartBars)
            return false;
        ChartBars_[target] = buffer[static_cast<size_t>(j)];
        ++appended;
    }
    return false;
}

} // namespace qv
