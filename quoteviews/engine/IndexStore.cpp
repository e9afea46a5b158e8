/*
 * Turns a binary index reply into daily bars and derives indicator values and display texts from
 * them. ResetIndexPriceStore fills the main or the sector group and sets DayCounts, the number of
 * usable days of each record. The indicator functions read the bars within that count and change
 * nothing, and IndexCellTexts calls them to build the texts of one row. Two markers run through
 * the code: kNoIndexValue for a missing integer and kIndexEmpty for an indicator that cannot be
 * computed.
 */
#include "quoteviews/engine/IndexStore.h"

#include "chart/model/RirarDraw.h"
#include "core/numbers/NumberText.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "quoteviews/engine/TableRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qv {

namespace {

// Both sizes cover a 30-byte head, 250 days and a tail: 30 + 250 * 16 = 4030 leaves 36 bytes for a
// main record, 30 + 250 * 20 = 5030 leaves 46 for a sector record.
constexpr int kMainRecSize = 4066;
constexpr int kSectorRecSize = 5076;

// Copies the bytes instead of casting the pointer, because fields lie at offsets that need not be
// multiples of four, such as 14. The bytes are taken in the host's own order.
int32_t i32(const uint8_t* p, int o)
{
    int32_t v;
    std::memcpy(&v, p + o, 4);
    return v;
}
uint16_t u16(const uint8_t* p, int o)
{
    uint16_t v;
    std::memcpy(&v, p + o, 2);
    return v;
}
QString name12(const uint8_t* p, int o)
{
    const char* s = reinterpret_cast<const char*>(p + o);
    return fromSjisZ(s, 12);
}

bool hasIndexValue(int32_t v) { return v != kNoIndexValue; }
bool isEmpty(double v) { return v == kIndexEmpty; }

// Multiplies the mantissa by ten exp times, so 1234 with exponent 2 gives 123400. A missing
// mantissa counts as 0. The exponent is cut to 9, which keeps the largest 32-bit mantissa (about
// 2.1 * 10^18 after scaling) inside 64 bits.
int64_t scaledVolume(int32_t mantissa, uint8_t exp)
{
    if (!hasIndexValue(mantissa))
        return 0;
    int64_t v = mantissa;
    for (int i = 0; i < std::min<int>(exp, 9); ++i)
        v *= 10;
    return v;
}

// c(d), h(d), l(d) with d = 1 the newest.
const TIndexDay& day(const TIndexGroup& g, int k, int d) { return g.Recs[size_t(k)].Days[size_t(d - 1)]; }

} // namespace

void ClearIndexGroup(TIndexGroup& g)
{
    g.Count = 0;
    g.DayCounts.fill(0);
    for (TIndexStoreRec& r : g.Recs) {
        r = TIndexStoreRec{};
        r.Days.fill(TIndexDay{});
    }
    // A default group has zeros here, and a zero would pass as a date. The marker makes
    // ResetIndexPriceStore skip days for which the header brings no date.
    g.Dates.fill(kNoIndexValue);
}

void ClearIndexPriceStore(TIndexPriceStore& s)
{
    for (TIndexGroup& g : s.Groups)
        ClearIndexGroup(g);
    s.CurrentGroup = 0;
}

void ResetIndexPriceStore(TIndexPriceStore& s, bool sector, std::span<const uint8_t> header,
                          std::span<const uint8_t> records, int count)
{
    TIndexGroup& g = s.Groups[sector ? 1 : 0];
    ClearIndexGroup(g);
    const int size = sector ? kSectorRecSize : kMainRecSize;
    count = std::clamp(count, 0, kIndexRecords);
    // Only whole records count: 10000 bytes of main records give 10000 / 4066 = 2, whatever count
    // says. The copy loop relies on this to stay inside records.
    count = std::min<int>(count, int(records.size() / size_t(size)));
    // A header shorter than 250 dates fills only the first entries; the rest keep the marker set
    // by ClearIndexGroup.
    for (int d = 0; d < kIndexDays && size_t(d * 4 + 4) <= header.size(); ++d)
        g.Dates[size_t(d)] = i32(header.data(), d * 4);

    // Copy.
    const int dayBytes = sector ? 20 : 16;
    // First byte after the days: 4030 in a main record, 5030 in a sector record.
    const int tail = 30 + kIndexDays * dayBytes;
    for (int k = 0; k < count; ++k) {
        const uint8_t* p = records.data() + size_t(k) * size_t(size);
        TIndexStoreRec& r = g.Recs[size_t(k)];
        r.CodeNo = int16_t(u16(p, 0));
        r.Name = name12(p, 2);
        r.Word1 = i32(p, 14);
        r.YearHigh = i32(p, 18);
        r.Word2 = i32(p, 22);
        r.YearLow = i32(p, 26);
        for (int d = 0; d < kIndexDays; ++d) {
            const uint8_t* q = p + 30 + d * dayBytes;
            TIndexDay& day = r.Days[size_t(d)];
            day.Open = i32(q, 0);
            day.High = i32(q, 4);
            day.Low = i32(q, 8);
            day.Close = i32(q, 12);
            day.Volume = sector ? i32(q, 16) : 0;
        }
        r.LatestDate = i32(p, tail);
        r.Time = u16(p, tail + 4);
        r.Open = i32(p, tail + 6);
        r.High = i32(p, tail + 10);
        r.Low = i32(p, tail + 14);
        r.Current = i32(p, tail + 18);
        // The sector tail carries a volume and its exponent, five bytes in all, before the
        // previous close, which moves that from tail + 22 to tail + 27. Its bytes tail + 31 to 35
        // are not read.
        if (sector) {
            r.Volume = i32(p, tail + 22);
            r.VolumeExp = p[tail + 26];
            r.PrevClose = i32(p, tail + 27);
            r.Held = p[tail + 36];
            r.Shown = p[tail + 37];
        } else {
            r.PrevClose = i32(p, tail + 22);
            r.Held = p[tail + 26];
            r.Shown = p[tail + 27];
        }
    }
    g.Count = count;

    // Days without trade take the last close before them; only the usable days count.
    for (int k = 0; k < count; ++k) {
        TIndexStoreRec& r = g.Recs[size_t(k)];
        bool carried = false;
        int32_t close = 0;
        int usable = 0;
        // Runs from the oldest day to the newest, since a close can only be carried forward in
        // time. With opens of 0, 100 and 0 from newest to oldest, the oldest has nothing to carry
        // and is not counted, the middle one trades, the newest takes its close, and usable ends
        // at 2.
        for (int d = kIndexDays - 1; d >= 0; --d) {
            if (!hasIndexValue(g.Dates[size_t(d)]))
                continue;
            TIndexDay& day = r.Days[size_t(d)];
            // An open that is neither 0 nor missing marks a day with trade. An open of 0 marks a
            // day without.
            if (day.Open != 0 && hasIndexValue(day.Open)) {
                close = day.Close;
                carried = true;
                ++usable;
            } else if (day.Open == 0 && carried) {
                day.Open = day.High = day.Low = day.Close = close;
                if (sector)
                    day.Volume = 0;
                ++usable;
            }
            if (sector && day.Volume == kNoIndexValue)
                day.Volume = 0;
        }
        // The indicator functions use this count as their limit on how far back they may read; the
        // entries past it are blanked.
        g.DayCounts[size_t(k)] = usable;
        for (int d = usable; d < kIndexDays; ++d)
            r.Days[size_t(d)] = TIndexDay{};
    }

    // Today, when the latest date is newer than the newest stored date.
    const int32_t latest = count > 0 ? g.Recs[0].LatestDate : kNoIndexValue;
    if (hasIndexValue(latest) && hasIndexValue(g.Dates[0]) && latest > g.Dates[0]) {
        // The source and target ranges overlap with the target one place higher, so the copy has
        // to start from the back. The oldest entry drops out.
        std::move_backward(g.Dates.begin(), g.Dates.end() - 1, g.Dates.end());
        g.Dates[0] = latest;
        for (int k = 0; k < count; ++k) {
            TIndexStoreRec& r = g.Recs[size_t(k)];
            std::move_backward(r.Days.begin(), r.Days.end() - 1, r.Days.end());
            // These values go in as received. If the current value is missing, day 1 has the
            // marker as its close, which the indicators test before they compute.
            r.Days[0] = {r.Open, r.High, r.Low, r.Current, sector ? scaledVolume(r.Volume, r.VolumeExp) : 0};
        }
    }
    s.CurrentGroup = sector ? 1 : 0;
}

// Places the newest close between the lowest low and highest high of the usable days, as a
// percentage: with 100 to 200 and a close of 150 the result is 50. A flat range gives 0, no usable
// day gives kIndexEmpty.
double RangePosition(const TIndexGroup& g, int k)
{
    const int days = g.DayCounts[size_t(k)];
    int32_t hi = kNoIndexValue, lo = kNoIndexValue;
    for (int d = 1; d <= days; ++d) {
        const TIndexDay& x = day(g, k, d);
        // The marker is the largest 32-bit integer, so it must be ruled out before comparing;
        // otherwise a missing high would win, and hi could never leave its starting value.
        if (hasIndexValue(x.High) && (hi == kNoIndexValue || x.High > hi))
            hi = x.High;
        if (hasIndexValue(x.Low) && (lo == kNoIndexValue || x.Low < lo))
            lo = x.Low;
    }
    if (hi == kNoIndexValue || lo == kNoIndexValue || days == 0)
        return kIndexEmpty;
    if (hi == lo)
        return 0;
    const int32_t c = day(g, k, 1).Close;
    if (!hasIndexValue(c))
        return kIndexEmpty;
    // The subtraction and the product are done in 64 bits because the price times 100 can exceed
    // 32 bits.
    return double((int64_t(c) - lo) * 100) / double(int64_t(hi) - lo);
}

// Mean of the n closes from day b back to day b + n - 1, so b = 1 and n = 25 need 25 usable days.
// The range tests come before the read of day b, which depends on b being at least 1.
double IndexCloseAverage(const TIndexGroup& g, int k, int b, int n)
{
    if (n <= 0 || b < 1 || g.DayCounts[size_t(k)] < b + n - 1 || b + n - 1 > kIndexDays ||
        !hasIndexValue(day(g, k, b).Close))
        return kIndexEmpty;
    double sum = 0;
    for (int d = b; d <= b + n - 1; ++d)
        sum += day(g, k, d).Close;
    return sum / n;
}

// Distance of the close of day 1 from the average that starts at day b, in percent of that
// average: 110 against 100 gives 10. An average of zero gives kIndexEmpty, as it cannot be divided
// by.
double AverageDeviation(const TIndexGroup& g, int k, int b, int n)
{
    const double a = IndexCloseAverage(g, k, b, n);
    const int32_t c = day(g, k, 1).Close;
    if (isEmpty(a) || FloatIsZero(a) || !hasIndexValue(c))
        return kIndexEmpty;
    return (c - a) / a * 100.0;
}

// Share of the n days that closed above the day before. Each day needs its predecessor, so n = 12
// takes 13 usable days; 6 rises out of 12 give 50, and an unchanged close is not a rise.
double PsychologicalLine(const TIndexGroup& g, int k, int b, int n)
{
    if (n <= 0 || g.DayCounts[size_t(k)] < b + n || b + n > kIndexDays || !hasIndexValue(day(g, k, b).Close))
        return kIndexEmpty;
    int up = 0;
    for (int d = b; d <= b + n - 1; ++d)
        if (day(g, k, d).Close > day(g, k, d + 1).Close)
            ++up;
    return double(up) / n * 100.0;
}

// Rises as a percentage of all movement over n changes, which takes n + 1 closes. Plain sums
// serve, since dividing both by n would cancel out. Rises of 30 and falls of 10 give 75; no
// movement at all gives the neutral 50.
double IndexRsi(const TIndexGroup& g, int k, int b, int n)
{
    if (n <= 0 || g.DayCounts[size_t(k)] < b + n || b + n > kIndexDays || !hasIndexValue(day(g, k, b).Close))
        return kIndexEmpty;
    double up = 0, down = 0;
    for (int d = b; d <= b + n - 1; ++d) {
        const double change = double(day(g, k, d).Close) - day(g, k, d + 1).Close;
        if (change > 0)
            up += change;
        else if (change < 0)
            down -= change;
    }
    if (up == 0 && down == 0)
        return 50;
    return up / (up + down) * 100.0;
}

// Position of day b's close within the high-low range of the n days from b back: a close of 150
// between 100 and 200 gives 50. A flat range gives kIndexEmpty, whereas SlowStochasticD answers
// 50.
double StochasticK(const TIndexGroup& g, int k, int b, int n)
{
    if (n <= 0 || g.DayCounts[size_t(k)] < b + n - 1 || b + n - 1 > kIndexDays || !hasIndexValue(day(g, k, b).Close))
        return kIndexEmpty;
    int32_t hi = day(g, k, b).High, lo = day(g, k, b).Low;
    for (int d = b; d <= b + n - 1; ++d) {
        hi = std::max(hi, day(g, k, d).High);
        lo = std::min(lo, day(g, k, d).Low);
    }
    if (hi == lo)
        return kIndexEmpty;
    return (double(day(g, k, b).Close) - lo) / (double(hi) - lo) * 100.0;
}

double SlowStochasticD(const TIndexGroup& g, int k, int b, int n)
{
    if (n <= 0 || g.DayCounts[size_t(k)] < b + n + 1 || b + n + 1 > kIndexDays || !hasIndexValue(day(g, k, b).Close))
        return kIndexEmpty;
    double num = 0, den = 0;
    // Three windows of n days start at b, b + 1 and b + 2, so the last day read is b + n + 1; n =
    // 25 from day 1 needs 27 days. Numerators and ranges are summed apart and divided once: 50, 20
    // and 30 over 100, 100 and 50 give 40.
    for (int j = b; j <= b + 2; ++j) {
        int32_t hh = day(g, k, j).High, ll = day(g, k, j).Low;
        for (int d = j; d <= j + n - 1; ++d) {
            hh = std::max(hh, day(g, k, d).High);
            ll = std::min(ll, day(g, k, d).Low);
        }
        num += double(day(g, k, j).Close) - ll;
        den += double(hh) - ll;
    }
    if (den == 0)
        return 50;
    return num / den * 100.0;
}

// Counts the lines of the current run in a line break chart: positive when rising, negative when
// falling, 0 when there is no line or fewer than n days. empty is set only when b is out of range
// or its close is missing.
int LineBreakCount(const TIndexGroup& g, int k, int b, int n, bool& empty)
{
    empty = false;
    const int days = g.DayCounts[size_t(k)];
    if (b < 1 || b > kIndexDays || !hasIndexValue(day(g, k, b).Close)) {
        empty = true;
        return 0;
    }
    if (n <= 0 || days < n)
        return 0;
    // The closes from the oldest to the newest.
    std::vector<double> closes;
    for (int d = days; d >= b; --d)
        closes.push_back(day(g, k, d).Close);
    // The first line needs a direction, so closes equal to the oldest one are passed over. If none
    // differs, no line exists.
    size_t i = 1;
    const double base = closes[0];
    while (i < closes.size() && FloatEq(closes[i], base))
        ++i;
    if (i >= closes.size())
        return 0;
    std::vector<double> lines{base, closes[i]};
    bool up = closes[i] > base;
    int ups = up ? 1 : 0, downs = up ? 0 : 1;
    for (++i; i < closes.size(); ++i) {
        const double v = closes[i];
        // lines holds the turning levels of at most n lines, oldest first. A close beyond the back
        // extends the run, one beyond the front reverses it, and one between changes nothing. With
        // n = 3, closes 100, 110, 120, 130, 140 leave 110 to 140 and a count of 4; then 115 is
        // ignored, but 105 breaks 110 and turns the count to -1.
        const double l0 = lines.front(), lc = lines.back();
        const bool extend = up ? v > lc : v < lc;
        const bool reverse = up ? v < l0 : v > l0;
        if (extend) {
            if (int(lines.size()) - 1 >= n)
                lines.erase(lines.begin());
            lines.push_back(v);
            (up ? ups : downs) += 1;
        } else if (reverse) {
            // The old extreme becomes the level that would reverse the new run. It is followed by
            // the level before it, where the new line starts, and by the new close. With n = 1 a
            // single line is kept, so the old front stays the reversal level.
            if (n == 1)
                lines = {l0, v};
            else
                lines = {lc, lines[lines.size() - 2], v};
            up = !up;
            ups = up ? 1 : 0;
            downs = up ? 0 : 1;
        }
    }
    // A reversal resets the counter of the side it leaves, so only one of the two is above zero
    // here.
    if (ups != 0)
        return ups;
    return -downs;
}

std::array<uint8_t, kFieldSlots> IndexFieldSlots(bool sector)
{
    return TableFieldSlots(sector ? TblCliIdx : TblMshIdx);
}

// Builds the texts of record k; chars gives the width each slot is padded to. A record bearing the
// no-match name still gets its code, name and time, but dashes for prices and indicators.
TIndexCells IndexCellTexts(const TIndexGroup& g, int k, bool sector, const std::array<int, kFieldSlots>& chars)
{
    TIndexCells c;
    const TIndexStoreRec& r = g.Recs[size_t(k)];
    auto n = [&](int slot) { return chars[size_t(slot)]; };
    auto set = [&](int slot, const QString& t) {
        c.Text[size_t(slot)] = t;
        c.Has.set(size_t(slot));
    };
    auto pad = [&](int slot, const QString& t) { return sjisPadLeft(t, n(slot)); };
    auto price = [&](int32_t v) { return FormatScaledPrice(r.Held, r.Shown, v); };
    const bool none = r.Name == u"該当無し";
    c.NoData = NoDataName(r.Name);

    set(SlotCode, sjisPadLeft(QString::number(r.CodeNo).rightJustified(4, u'0'), 4));
    set(SlotName, r.Name);
    set(SlotTime, r.Time == 65535
                      ? QStringLiteral("--:--")
                      : QString::asprintf("%.2d:%.2d ", HourOfInternalTime(r.Time), (int(r.Time) % 3600) / 60));
    if (hasIndexValue(r.Current) && hasIndexValue(r.PrevClose) && !none) {
        int64_t change = 0;
        double percent = 0;
        // The ratio 1.0 leaves the previous close unadjusted; the stock lists pass a split ratio
        // here instead.
        CalcChange(r.Current, r.PrevClose, 1.0, change, percent);
        QString t = price(change);
        if (change >= 1)
            t.prepend(u'+');
        set(SlotChange, t);
        QString p = change != 0 ? Format("%3.2f", {percent}) : QStringLiteral("   0.00");
        if (percent > 0)
            p.prepend(u'+');
        set(SlotChangeRate, pad(SlotChangeRate, p));
    } else {
        set(SlotChange, pad(SlotChange, QStringLiteral("----")));
        set(SlotChangeRate, pad(SlotChangeRate, QStringLiteral("-.--")));
    }
    auto priceCell = [&](int slot, int32_t v) {
        set(slot, pad(slot, hasIndexValue(v) && !none ? price(v) : QStringLiteral("----")));
    };
    priceCell(SlotYearHigh, r.YearHigh);
    priceCell(SlotYearLow, r.YearLow);
    priceCell(SlotOpen, r.Open);
    priceCell(SlotHigh, r.High);
    priceCell(SlotLow, r.Low);
    priceCell(SlotCurrent, r.Current);
    // Values within 1e-9 of zero take a fixed text, so rounding noise cannot print as a negative
    // zero.
    auto real = [&](int slot, double v) {
        if (none || isEmpty(v))
            set(slot, pad(slot, QStringLiteral("----")));
        else
            set(slot, pad(slot, std::fabs(v) < 1e-9 ? QStringLiteral("   0.00") : Format("%3.2f", {v})));
    };
    real(SlotRangePosition, RangePosition(g, k));
    real(SlotDeviation25, AverageDeviation(g, k, 1, 25));
    real(SlotDeviation75, AverageDeviation(g, k, 1, 75));
    real(SlotDeviation200, AverageDeviation(g, k, 1, 200));
    real(SlotPsychological, PsychologicalLine(g, k, 1, 12));
    real(SlotRsi, IndexRsi(g, k, 1, 14));
    real(SlotStochasticK, StochasticK(g, k, 1, 9));
    real(SlotStochasticD, SlowStochasticD(g, k, 1, 25));
    bool empty = false;
    // Only the sign of the count is shown, as a turn up or a turn down; 0 gives dashes.
    const int lb = LineBreakCount(g, k, 1, 3, empty);
    set(SlotNewPriceBars,
        pad(SlotNewPriceBars, none || empty || lb == 0 ? QStringLiteral("----")
                                                       : (lb > 0 ? QStringLiteral("陽転") : QStringLiteral("陰転"))));
    if (sector) {
        // The text comes from day 1, where a prepended today already has its exponent applied,
        // while r.Volume, the bare mantissa, only decides whether there is anything to show.
        const int64_t v = r.Days[0].Volume;
        set(SlotVolume, pad(SlotVolume, hasIndexValue(r.Volume) && !none ? FormatFixed10(0, 1000, v).trimmed()
                                                                         : QStringLiteral("----")));
    }
    priceCell(SlotPrevClose, r.PrevClose);
    return c;
}

} // namespace qv
