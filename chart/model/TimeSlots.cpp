// Session tables, the tick slot grid, slot layout and the time routines of the engine.
#include <algorithm>
#include <cmath>

#include "chart/model/RirarDraw.h"

namespace qv {

namespace {
// Bars a day of the intervals after the 1-minute one (whose bars are the minute slots).
constexpr int kLongerBarsPerDay[kMarketKinds][5] = {
    {92, 56, 29, 20, 11},    {95, 58, 30, 20, 11},    {124, 75, 38, 25, 13},   {264, 159, 81, 54, 28},
    {102, 62, 32, 22, 12},   {105, 64, 33, 22, 12},   {480, 288, 144, 96, 48}, {344, 201, 102, 68, 34},
    {388, 234, 117, 78, 40}, {383, 231, 116, 77, 39}, {173, 105, 53, 35, 18},  {129, 78, 40, 26, 13},
    {398, 228, 121, 80, 41}, {112, 68, 35, 24, 13},
};
} // namespace

// Index 1 to 5 picks a column of the table; 0 and every index outside that range give the 1-minute
// count, so the table is never read past a row's end. Kind 0 with index 5 gives 11 bars.
int IntervalBarsPerDay(int marketKind, int intervalIndex)
{
    const int k = ClampMarketKind(marketKind);
    if (intervalIndex < 1 || intervalIndex > 5)
        return MinuteSlotsPerDay(k);
    return kLongerBarsPerDay[k][intervalIndex - 1];
}

// Percent of the client width left free at the right, indexed by the kind that marginPercent has
// mapped into 0 to 4.
const int RightMarginTable[5] = {0, 7, 20, 17, 26};


// NaN and infinities become 0. From 9.2e18 on, just inside the 64-bit limit of about 9.223e18, the
// result saturates, because casting a double that does not fit is undefined.
int64_t RoundI64(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = NearestEven(v);
    if (r >= 9.2e18)
        return INT64_MAX;
    if (r <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

// The empty value is tested first, as the arithmetic below would turn it into a false clock time.
// For 31500 the minute part is 31500 % 3600 / 60 = 45.
QString FormatInternalTime(int t, bool withSeconds)
{
    if (t == kEmpty)
        return withSeconds ? QStringLiteral("--:--:--") : QStringLiteral("--:--");
    const int h = HourOfInternalTime(t);
    const int m = (t % 3600) / 60;
    const int s = t % 60;
    return withSeconds ? QString::asprintf("%.2d:%.2d:%.2d", h, m, s) : QString::asprintf("%.2d:%.2d", h, m);
}

// Phase 2 ignores the market kind. Otherwise the kind picks the row and the interval in minutes
// the column, so kind 12 with interval 10 gives "2950". A kind or interval without an entry gives
// a null string, which callers must expect.
QString SessionCloseKey(int phase, int k, int barInterval)
{
    if (phase == 2)
        return barInterval == 3 ? QStringLiteral("1509") : QStringLiteral("1500");
    static const char* const table[6][5] = {
        {"2324", "2325", "2320", "2315", "2300"}, {"2957", "2955", "2950", "2945", "2930"},
        {"2654", "2655", "2650", "2645", "2630"}, {"2924", "2925", "2920", "2915", "2900"},
        {"1854", "1855", "1850", "1845", "1830"}, {"2954", "2955", "2950", "2945", "2930"},
    };
    int row;
    switch (k) {
    case 3:
        row = 0;
        break;
    case 6:
        row = 1;
        break;
    case 7:
        row = 2;
        break;
    case 8:
    case 9:
        row = 3;
        break;
    case 10:
        row = 4;
        break;
    case 12:
        row = 5;
        break;
    default:
        return {};
    }
    int col;
    switch (barInterval) {
    case 3:
        col = 0;
        break;
    case 5:
        col = 1;
        break;
    case 10:
        col = 2;
        break;
    case 15:
        col = 3;
        break;
    case 30:
        col = 4;
        break;
    default:
        return {};
    }
    return QString::fromLatin1(table[row][col]);
}

// Slots count from 1. The check is against the capacity and not against Count, so a slot above
// Count returns whatever its text holds.
QString TMinuteSlotLabels::label(int slot) const
{
    if (slot < 1 || slot > kMinutesPerDayMax)
        return {};
    return QString::fromLatin1(Text[static_cast<size_t>(slot)].data());
}

// Writes the labels of slots 1 to n by counting minutes forward and correcting the count where a
// session breaks. With n of 0 or less the table stays untouched; a larger n is cut to the
// capacity.
void MakeMinuteTimeTable(TMinuteSlotLabels& table, int n, int k)
{
    if (n <= 0)
        return;
    n = std::min(n, kMinutesPerDayMax);
    const bool known = k >= 0 && k <= 13;
    // The clock starts one minute before the first label because the loop advances it before
    // writing: 8:59 here makes slot 1 read 09:00.
    int hour = k == 6 ? 5 : 8;
    int minute = (k == 8 || k == 11 || k == 12) ? 44 : 59;
    // The slot at which the morning ends: 09:00 plus 150 minutes is 11:30 at slot 151, 08:45 plus
    // 135 is 11:00 at slot 136, and 09:00 plus 120 is 11:00 at slot 121.
    const int e = (k == 4 || k == 5 || k == 13) ? 151 : (k == 8 || k == 11 || k == 12) ? 136 : 121;
    // The clamps keep both numbers at two digits, so the text and its terminator fill exactly the
    // 6 bytes.
    auto put = [&](int slot, int h, int m) {
        std::snprintf(table.Text[static_cast<size_t>(slot)].data(), 6, "%.2d:%.2d", std::clamp(h, 0, 99),
                      std::clamp(m, 0, 59));
    };
    for (int slot = 1; slot <= n; ++slot) {
        // These kinds carry on with a night session in the same table. Its first slot follows the
        // day's slots, whose number is taken from kind 2 or 11; setting 16:29 makes that slot read
        // 16:30.
        if (((k == 3 || k == 7 || k == 9 || k == 10) && slot == MinuteSlotsPerDay(2) + 1) ||
            ((k == 8 || k == 12) && slot == MinuteSlotsPerDay(11) + 1)) {
            hour = 16;
            minute = 29;
        }
        // The hour is not wrapped at 24, so minutes after midnight read 24:00 and onward, in step
        // with closing labels such as 26:55.
        if (++minute == 60) {
            minute = 0;
            ++hour;
        }
        if (slot == e && k != 6) {
            const bool late = k == 4 || k == 5 || k == 13;
            hour = 11;
            minute = late ? 30 : 0;
            put(slot, hour, minute);
            // Kinds with a midday break resume at 12:30 in the next slot; the others count on from
            // the morning's last label.
            if (k == 0 || k == 1 || k == 4 || k == 5 || k == 13) {
                hour = 12;
                minute = 29;
            }
            continue;
        }
        // The last slot shows the kind's closing time instead of the counted minute. An unknown
        // kind gets an empty label, since there is no closing time to look up.
        if (slot == n) {
            static const char* const close[14] = {"15:00", "15:10", "15:10", "23:25", "15:00", "15:10", "05:59",
                                                  "26:55", "29:25", "29:25", "18:55", "15:10", "29:55", "15:30"};
            if (known)
                std::snprintf(table.Text[static_cast<size_t>(slot)].data(), 6, "%s", close[k]);
            else
                table.Text[static_cast<size_t>(slot)][0] = 0;
            continue;
        }
        put(slot, hour, minute);
    }
    // Count never shrinks: a later call with a smaller n leaves the labels above n in place and
    // counted.
    table.Count = std::max(table.Count, n);
}

// Fills the tick grid with one slot every 10 seconds from the session's first time. MarketKind and
// NightSession choose start, length and break, so the grid must be rebuilt when either changes,
// before FindTimeSlot or a tick layout uses it.
void TRirarDraw::BuildTickSlots()
{
    const int k = MarketKind();
    const bool night = NightSession();
    int count = 2071, first = 31500, skipFrom = 0;
    switch (k) {
    case 0:
    case 1:
        count = 2071;
        skipFrom = 40500;
        break;
    case 2:
    case 6:
        count = 2520;
        break;
    case 3:
        if (night) {
            count = 2880;
            first = 57600;
        } else
            count = 2520;
        break;
    case 4:
    case 5:
        count = 2160;
        skipFrom = 42300;
        break;
    case 7:
        if (night) {
            count = 4140;
            first = 57600;
        } else
            count = 2520;
        break;
    case 8:
        if (night) {
            count = 5040;
            first = 57600;
        } else {
            count = 2610;
            first = 31200;
        }
        break;
    case 11:
        count = 2610;
        first = 31200;
        break;
    case 9:
        if (night) {
            count = 5040;
            first = 57600;
        } else
            count = 2610;
        break;
    case 10:
        if (night) {
            count = 1260;
            first = 57600;
        } else
            count = 2520;
        break;
    case 12:
        if (night) {
            // The last slot here is 57600 + 5219 * 10 = 109790. Slot times run past 86400 instead
            // of wrapping, which keeps the grid rising for the binary search.
            count = 5220;
            first = 57600;
        } else {
            count = 2610;
            first = 31200;
        }
        break;
    case 13:
        count = 2340;
        skipFrom = 42300;
        break;
    default:
        break;
    }
    int t = first;
    for (int i = 1; i <= count; ++i) {
        // The midday break takes no slots. For kind 0, slot 900 is 40490 and slot 901 is 44100, so
        // the two lie side by side on the chart.
        if (skipFrom != 0 && t >= skipFrom && t < 44100)
            t = 44100;
        TickSlots_[i] = t;
        t += 10;
    }
    TickSlotCount_ = count;
}

// A time before the first slot gives slot 1, as does an empty grid; one after the end gives the
// last slot. A time within a break belongs to the slot before it: 42000 gives slot 900 for kind 0.
int TRirarDraw::FindTimeSlot(int clockSeconds) const
{
    // Slots rise monotonically: binary search for the last slot not after the time.
    int lo = 1, hi = TickSlotCount_, found = 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (TickSlots_[mid] <= clockSeconds) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

// Slots count from the oldest day, while day 1 is the newest. With 11 bars a day and 3 days, slot
// 12 is bar 1 of day 2, and slot 11 is bar 11 of day 3.
void TRirarDraw::SplitSlot(int slot, int days, int& barInDay, int& day, int intervalIndex) const
{
    if (intervalIndex < 0 || intervalIndex > 5)
        intervalIndex = 0;
    const int d = IntervalBarsPerDay(MarketKind(), intervalIndex);
    const int q = slot > 0 ? (slot + d - 1) / d : 0;
    day = std::clamp(days + 1 - q, 1, kMaxMinuteDays);
    // A remainder of 0 means the day's last bar. A slot of 0 or less also ends up in range, as its
    // day was clamped above.
    barInDay = slot % d;
    if (barInDay <= 0)
        barInDay = d;
}

// In tick mode the automatic kind 0 coarsens by one step for each 5000 ticks, up to 9, so 12345
// ticks give 3; the other kinds are in seconds. Minute mode is in minutes. The remaining mode
// leaves BarInterval_ as it is.
void TRirarDraw::SetBarInterval()
{
    if (ChartMode_ == TChartMode::Tick) {
        if (IntervalKind_ == 0) {
            const int n = TickCount_;
            BarInterval_ = n <= 4999    ? 1
                           : n <= 9999  ? 2
                           : n <= 14999 ? 3
                           : n <= 19999 ? 4
                           : n <= 24999 ? 5
                           : n <= 29999 ? 6
                           : n <= 34999 ? 7
                           : n <= 39999 ? 8
                                        : 9;
        } else {
            static const int secs[6] = {0, 60, 180, 300, 600, 900};
            BarInterval_ = (IntervalKind_ >= 1 && IntervalKind_ <= 5) ? secs[IntervalKind_] : 1800;
        }
    } else if (ChartMode_ == TChartMode::Minute) {
        static const int mins[5] = {1, 3, 5, 10, 15};
        BarInterval_ = (IntervalKind_ >= 0 && IntervalKind_ <= 4) ? mins[IntervalKind_] : 30;
        // For the unzoomed view TickCount_ becomes the number of bars: earlier days count as full
        // and the newest, MinuteDays_[1], with its filled bars. Five days of 300 bars with 40
        // filled give 1240.
        if (ViewStart_ == 0) {
            const int days = std::clamp(MinuteDayCount_, 0, kMaxMinuteDays);
            const int filled = days >= 1 ? std::min<int>(MinuteDays_[1].FilledCount, BarsPerDay_) : 0;
            TickCount_ = days >= 1 ? (days - 1) * BarsPerDay_ + filled : 0;
        }
    }
}

// Kinds -3 to -1 share the 7 percent of kind 1; anything lower gives 0 percent and anything above
// 4 gives 26.
static int marginPercent(int kind)
{
    if (kind >= -3 && kind <= -1)
        kind = 1;
    return RightMarginTable[std::clamp(kind, 0, 4)];
}

// Saturates before narrowing, so that a far-off position stays at the edge of the 16-bit range
// instead of wrapping to the other side.
static int16_t px16(double v)
{
    const int32_t r = RoundI(v);
    return static_cast<int16_t>(std::clamp<int32_t>(r, -32768, 32767));
}

// SlotX_ changes its meaning with the mode: in minute mode the row is the day and the column the
// bar; otherwise rows 1, 2 and 3 hold a slot's left, middle and right x. The stamp advances even
// when nothing can be laid out.
void TRirarDraw::LayoutSlots(int clientWidth)
{
    ++LayoutStamp_;
    const double W = clientWidth - 1;
    const double R = W - std::trunc(clientWidth * static_cast<double>(marginPercent(RightMarginKind_)) / 100.0);
    double w = 0;
    // The highest slot ends at R. With x = 100 and w = 5 a slot gets left 95, middle 97 and right
    // 99, and the next one ends at 95.
    auto layRightToLeft = [&](int count) {
        double x = R;
        for (int i = count; i >= 1; --i) {
            SlotX_[1][static_cast<size_t>(i)] = px16(x - w);
            SlotX_[2][static_cast<size_t>(i)] = px16(x - 1 - (w - 1) / 2);
            SlotX_[3][static_cast<size_t>(i)] = px16(x - 1);
            x -= w;
        }
    };
    const int k = MarketKind();
    if (ChartMode_ == TChartMode::Tick) {
        if (TickSlotCount_ < 1)
            return;
        const bool nightKind = NightSession() && (k == 3 || (k >= 7 && k <= 10) || k == 12);
        if (!nightKind)
            w = R / TickSlotCount_;
        else if (k == 10)
            w = (R + 50) / TickSlotCount_;
        else
            w = (R - 10) / TickSlotCount_;
        layRightToLeft(TickSlotCount_);
    } else if (ChartMode_ == TChartMode::Minute) {
        const int bpd = std::clamp(BarsPerDay_, 0, kMinutesPerDayMax);
        const int days = std::clamp(MinuteDayCount_, 0, kMaxMinuteDays);
        if (bpd < 1 || days < 1)
            return;
        if (ViewStart_ <= 0) {
            // Each day takes its bars plus a gap two slots wide, hence bpd + 2. The oldest day is
            // laid first, at the left.
            w = (R - 16) / (static_cast<double>(bpd + 2) * days);
            double x = 9.0;
            for (int d = days; d >= 1; --d) {
                for (int m = 1; m <= bpd; ++m) {
                    SlotX_[static_cast<size_t>(d)][static_cast<size_t>(m)] = px16(x);
                    x += w;
                }
                x += 2 * w;
            }
        } else {
            const int total = bpd * kMaxMinuteDays;
            // ViewStart_ and ViewCount_ both count back from the newest slot, inclusive. With a
            // total of 1000, a start of 101 and a count of 300 give slots 701 to 900.
            const int F = total - ViewCount_ + 1;
            const int last = total + 1 - ViewStart_;
            if (F <= 0 || last > total || last < F)
                return;
            int m, d, prevDay = 0, dayCount = 0;
            // The days in view are counted in a pass of their own because the slot width depends
            // on the number of gaps.
            for (int s = F; s <= last; ++s) {
                SplitSlot(s, kMaxMinuteDays, m, d, 0);
                if (d != prevDay) {
                    ++dayCount;
                    prevDay = d;
                }
            }
            const double denom = ViewCount_ + 2.0 * dayCount - ViewStart_ + 1;
            if (denom <= 0)
                return;
            w = (R - 16) / denom;
            double x = 9.0;
            prevDay = 0;
            for (int s = F; s <= last; ++s) {
                SplitSlot(s, kMaxMinuteDays, m, d, 0);
                if (prevDay != 0 && d != prevDay)
                    x += 2 * w;
                prevDay = d;
                SlotX_[static_cast<size_t>(d)][static_cast<size_t>(m)] = px16(x);
                x += w;
            }
        }
    } else {
        // Cleared before the count is checked, so that positions from an earlier layout do not
        // linger when there are fewer bars or none.
        for (int row = 1; row <= 3; ++row)
            for (int i = 1; i <= kDayBarHalf; ++i)
                SlotX_[static_cast<size_t>(row)][static_cast<size_t>(i)] = 0;
        const int n = std::clamp(TickCount_, 0, kMaxTickSlots);
        if (n < 1)
            return;
        w = R / n;
        // Slot 1 (the newest bar) is the rightmost.
        double x = R;
        for (int i = 1; i <= n; ++i) {
            SlotX_[1][static_cast<size_t>(i)] = px16(x - w);
            SlotX_[2][static_cast<size_t>(i)] = px16(x - 1 - (w - 1) / 2);
            SlotX_[3][static_cast<size_t>(i)] = px16(x - 1);
            x -= w;
        }
    }
    // Reached only when a layout was made; the early returns keep the previous width.
    PixelsPerSlot_ = w;
}

// Converts the raw times of the tick list or the tick records, slot 1 onward. A range index
// ignores the header's wrap bit and finds the wrap itself, so its records must be read in order.
void TRirarDraw::FillTimeColumns(bool listFlag, uint8_t headerFlags, int count)
{
    const uint8_t mask = listFlag ? 2 : 1;
    uint8_t flags = RangeIndexChart_ ? 0 : headerFlags;
    const int cap = listFlag ? kMaxTickList : kMaxTicks;
    count = std::clamp(count, 0, cap);
    int prev = -1;
    for (int i = 1; i <= count; ++i) {
        const uint16_t t = listFlag ? TickList_[i].Time : TickRecords_[i].Time;
        // A time of 65535 is empty and must not be remembered: in 500, 65535, 501 the last would
        // otherwise look like a wrap. In 500, 400 the bit is set before 400 is converted and stays
        // set for the rest.
        if (RangeIndexChart_ && t != 65535) {
            if (prev >= 0 && t < prev)
                flags |= mask;
            prev = t;
        }
        const int v = WrappedTimeToInternal(t, flags, mask);
        if (listFlag)
            TickListTime_[i] = v;
        else
            TickTime_[i] = v;
    }
}

} // namespace qv
