// The engine's intake of received records: day records after a reply and the tick list.

#include "chart/model/DayIntake.h"

#include "chart/model/RirarDraw.h"
#include "core/protocol/ChartReplyLayout.h"
#include "core/numbers/NumberText.h"
#include "platform/text/Format.h"
#include "platform/text/Real48.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

constexpr int32_t kNoSplit = 100000;

bool filled(int64_t v) { return v != kEmpty; }
bool validDate(int32_t d) { return d != 0 && d != kEmpty; }

// Stops at 10^18, the largest power of ten an int64_t holds; 0 or a negative n gives 1, so callers
// need no test of their own.
int64_t pow10(int n)
{
    int64_t p = 1;
    for (int k = 0; k < n && k < 18; ++k)
        p *= 10;
    return p;
}

// Stays one off both ends of the range, so a clamped result cannot turn into 2147483647, the value
// TDayIntake uses for a missing date.
int32_t clampI32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX - 1)); }

// A price times a ratio, toward zero; empty and zero prices stay.
int32_t scaled(int32_t price, double r)
{
    if (price == kEmpty || price == 0)
        return price;
    return clampI32(Trunc(static_cast<double>(price) * r));
}

void scalePrices(TDayBar& b, double r)
{
    b.Open = scaled(b.Open, r);
    b.High = scaled(b.High, r);
    b.Low = scaled(b.Low, r);
    b.Close = scaled(b.Close, r);
}

// Highest / lowest, a side that is empty or 0 counting as none.
int64_t highest(int64_t a, int64_t b)
{
    if (a == kEmpty || a == 0)
        return b;
    if (b == kEmpty || b == 0)
        return a;
    return std::max(a, b);
}
int64_t lowest(int64_t a, int64_t b)
{
    if (a == kEmpty || a == 0)
        return b;
    if (b == kEmpty || b == 0)
        return a;
    return std::min(a, b);
}

// Live volume and turnover in the unit of the day records; empty counts as 0.
int64_t dayVolume(const TRirarDraw& e, const TDayIntakeRules& rules, int64_t v)
{
    if (!filled(v))
        return 0;
    const int exp = e.HeaderVolumeExponent();
    // The exponent is a signed byte of the head: a large one would carry the volume past 64 bits,
    // and a record holds 32 bits of it anyway.
    int64_t scaled = v;
    if (exp > 0 && __builtin_mul_overflow(v, pow10(exp), &scaled))
        return v < 0 ? INT32_MIN + 1 : INT32_MAX - 1;
    v = scaled;
    if (exp < 0 && rules.NegativeExponentDivides)
        v /= pow10(-exp);
    // The first reply byte is the power of ten that live volume is divided by: 250 with exponent 2
    // and byte 3 is 25000 / 1000 = 25.
    return clampI32(v / pow10(e.DayReplyBytes()[0]));
}
int64_t dayTurnover(const TRirarDraw& e, int64_t t)
{
    if (!filled(t))
        return 0;
    const int digits = e.DayReplyBytes()[1];
    return digits > 2 ? t / pow10(digits - 2) : t;
}

bool isSplit(int32_t f) { return EffectiveSplitFactor(f) != kNoSplit; }

int splitMark(const TDayIntakeRules& rules, const TDayBar& b)
{
    return rules.SplitMarkWord ? (b.Tail[0] | (b.Tail[1] << 8)) : b.Tail[0];
}

double splitRatio(const TDayIntakeRules& rules, int32_t f)
{
    // f must not be 0; callers test isSplit first. A factor of 200000 gives 0.5 either way, but
    // the two forms can differ in the last bit of the double, and since scaled truncates, that can
    // move a price by one unit.
    return rules.RatioOfFactor ? 1.0 / (static_cast<double>(f) / kNoSplit) : kNoSplit / static_cast<double>(f);
}

int32_t normalSplit(const TDayIntakeRules& rules, int32_t f)
{
    if (f == kEmpty || f == 0 || (rules.NegativeSplitIsNone && f < 0))
        return kNoSplit;
    return f;
}

} // namespace

int32_t EffectiveSplitFactor(int32_t factor) { return (factor <= 0 || factor == kEmpty) ? kNoSplit : factor; }

std::array<int32_t, 6> TRirarDraw::HeadLiveValues(int slot) const
{
    std::array<int32_t, 6> v{};
    // The day session's six values lie in a row, four bytes each, in the order open, high, low,
    // close, volume, turnover; any other slot gets the latest values, gathered from their own
    // offsets into the same order.
    if (slot == 2) {
        for (int k = 0; k < 6; ++k)
            v[size_t(k)] = HeadI32(ChartHeadAt::DaySession + 4 * k);
        return v;
    }
    const int at[6] = {ChartHeadAt::LatestOpen,  ChartHeadAt::DayHigh,      ChartHeadAt::DayLow,
                       ChartHeadAt::LatestClose, ChartHeadAt::LatestVolume, ChartHeadAt::LatestTurnover};
    for (int k = 0; k < 6; ++k)
        v[size_t(k)] = HeadI32(at[k]);
    return v;
}

int32_t TRirarDraw::HeadSplitFactor(bool roundNearest) const
{
    const double ratio = real48ToDouble(static_cast<const void*>(HeadAt(ChartHeadAt::SplitRatio)));
    // The limit keeps the factor inside 32 bits: 20000 x 100000 = 2,000,000,000. A zero, negative
    // or non-finite ratio counts as no split.
    if (!std::isfinite(ratio) || ratio <= 0 || ratio > 20000.0)
        return kNoSplit;
    if (roundNearest)
        return static_cast<int32_t>(std::llround(ratio * kNoSplit));
    return static_cast<int32_t>(std::trunc(ratio * kNoSplit));
}

// Writes the head's live values into record 1 or 2. With newBar the record is built afresh and an
// empty price takes the close of the next older record; otherwise the values are merged into what
// the record holds. mergeSession means the day session belongs to record 2, so it is not folded
// into record 1.
void TRirarDraw::composeCurrentBar(const TDayIntakeRules& rules, bool newBar, bool mergeSession, TRecvMode mode,
                                   int slot, int32_t date, TDayIntakeCarry& carry)
{
    slot = std::clamp(slot, 1, 2);
    const std::array<int32_t, 6> live = HeadLiveValues(slot);
    // Open, high, low, close, volume, turnover.
    int64_t w[6];
    std::copy(live.begin(), live.end(), w);
    // Read before the fold below, which can put 0 or the day session's turnover into w[5];
    // TurnoverNeedsLatest asks about the latest value alone.
    const bool latestTurnover = filled(w[5]);
    const bool weekOrMonth = ChartMode_ == TChartMode::Week || ChartMode_ == TChartMode::Month;
    if (slot == 1 && weekOrMonth && !mergeSession && NightCounter_ > 0) {
        // The day session's values are folded into the week or month.
        const std::array<int32_t, 6> s = HeadLiveValues(2);
        for (int k = 0; k < 4; ++k)
            if (!filled(w[k]))
                w[k] = s[size_t(k)];
        // An empty latest volume or turnover becomes 0 when the day session has one, so the sum
        // below starts from a number and not from the empty mark.
        for (int k = 4; k < 6; ++k)
            if (!filled(w[k]) && filled(s[size_t(k)]))
                w[k] = 0;
        if (filled(s[0]))
            w[0] = s[0];
        if (rules.ZeroIsNoPrice) {
            w[1] = highest(w[1], s[1]);
            w[2] = lowest(w[2], s[2]);
        } else {
            if (filled(s[1]))
                w[1] = std::max<int64_t>(w[1], s[1]);
            if (filled(s[2]))
                w[2] = std::min<int64_t>(w[2], s[2]);
        }
        for (int k = 4; k < 6; ++k)
            if (filled(s[size_t(k)])) {
                w[k] += s[size_t(k)];
                if (rules.Int32LiveValues)
                    w[k] = clampI32(w[k]);
            }
    }
    const int64_t vol = dayVolume(*this, rules, w[4]);
    const int64_t turnover = dayTurnover(*this, w[5]);
    auto price = [&](int64_t v) { return rules.Int32LiveValues ? static_cast<int32_t>(v) : clampI32(v); };
    TDayBar& b = DayBars_[slot];
    if (newBar) {
        const int32_t older = slot < kDayBarHalf ? DayBars_[slot + 1].Close : kEmpty;
        // Taken before Date is overwritten: it tells a record rewritten in place, which must not
        // raise the count again under OneRecordADay.
        const bool sameDay = b.Date == date;
        b.Date = date;
        int32_t* prices[4] = {&b.Open, &b.High, &b.Low, &b.Close};
        for (int k = 0; k < 4; ++k)
            *prices[k] = filled(w[k]) ? price(w[k]) : older;
        b.Volume = clampI32(vol);
        b.Count = rules.TurnoverNeedsLatest && !latestTurnover ? 0 : clampI32(turnover);
        if (IsBarsMode(mode) && !(rules.OneRecordADay && sameDay))
            DayCount_ = std::min(DayCount_ + 1, kDayBarHalf);
        if (rules.LiveShareReplaced) {
            carry.AddedVolume = vol;
            carry.AddedTurnover = turnover;
        }
        return;
    }
    b.Date = date;
    if (filled(w[3]))
        b.Close = price(w[3]);
    b.High = static_cast<int32_t>(highest(highest(b.High, b.Close), filled(w[1]) ? price(w[1]) : kEmpty));
    b.Low = static_cast<int32_t>(lowest(lowest(b.Low, b.Close), filled(w[2]) ? price(w[2]) : kEmpty));
    const bool add = rules.LiveShareReplaced || (filled(w[4]) && w[4] != 0 && filled(w[5]) && w[5] != 0);
    if (add) {
        int64_t v = b.Volume == kEmpty ? 0 : b.Volume;
        int64_t t = b.Count == kEmpty ? 0 : b.Count;
        // An update brings the whole live volume again, so the share added last time comes out
        // first: a record of 5000 that includes 1200 becomes 5000 - 1200 + 1500 = 5300 when the
        // live volume is 1500.
        if (mode == TRecvMode::LatestBars) {
            v -= carry.AddedVolume;
            t -= carry.AddedTurnover;
        }
        b.Volume = clampI32(v + vol);
        b.Count = clampI32(t + turnover);
    }
    carry.AddedVolume = add ? vol : 0;
    carry.AddedTurnover = add ? turnover : 0;
    const int32_t f = HeadSplitFactor(rules.RoundSplitRatio);
    if (f != kNoSplit && f != b.SplitFactor) {
        b.SplitFactor = f;
        // Mark 2 makes the weekly and monthly adjustment in TakeDayRecords scale this record's own
        // open and its high or low, because the split fell inside the period.
        b.Tail[0] = 2;
        if (rules.SplitMarkWord)
            b.Tail[1] = 0;
    }
}

// Record 1 is the newest. The order matters: a new load has its gaps closed, the start of a new
// period is decided, records shift to make room, live values are written, and only then is the
// adjusted copy made from the result. Returns the number of records in use, at most kDayBarHalf,
// since the copy lies above that.
int TRirarDraw::TakeDayRecords(const TDayIntakeRules& rules, const TDayIntake& in, TDayIntakeCarry& carry)
{
    const TRecvMode mode = in.Mode;
    const bool daily = in.Kind == TChartMode::Day, weekly = in.Kind == TChartMode::Week,
               monthly = in.Kind == TChartMode::Month;
    auto raw = [this](int j) -> TDayBar& { return DayBars_[j]; };
    auto adjusted = [this](int j) -> TDayBar& { return DayBars_[kDayBarHalf + j]; };
    const bool newChart = IsBarsMode(mode);
    const int s = in.SessionKind;
    const bool night = (s == 3 || (rules.EveningKind8 && s == 8)) && NightSession();
    // 1 marks the first evening reply and 2 the ones after it; an update makes room, and the day
    // session gets its own record, only at 1, so neither happens twice.
    if (night && NightCounter_ < 2)
        ++NightCounter_;
    const int32_t today = validDate(in.ServerDate) ? in.ServerDate : HeadI32(ChartHeadAt::LatestDate);

    // Gaps of a new load: untraded days carried at the last close.
    if (newChart) {
        int last = 0;
        if (rules.DropGaps) {
            for (int j = 1; j <= kDayBarHalf; ++j)
                if (validDate(raw(j).Date))
                    last = j;
        } else {
            int dated = 0;
            while (dated < kDayBarHalf && validDate(raw(dated + 1).Date) && raw(dated + 1).Open != kEmpty)
                ++dated;
            for (int j = dated; j >= 1 && last == 0; --j)
                if (raw(j).Open != 0)
                    last = j;
        }
        std::vector<TDayBar> kept;
        kept.reserve(size_t(last));
        int32_t c = kEmpty;
        // Oldest to newest, so c is the last close before each day: after a close of 820 an
        // untraded day gets 820 in all four prices, with volume and turnover 0.
        for (int j = last; j >= 1; --j) {
            TDayBar b = raw(j);
            if (!validDate(b.Date))
                continue;
            if (b.Open != 0 && b.Open != kEmpty) {
                c = b.Close;
            } else if (b.Open == 0 && c != kEmpty) {
                b.Open = b.High = b.Low = b.Close = c;
                b.Volume = 0;
                b.Count = 0;
            } else if (rules.DropGaps) {
                continue;
            } else {
                c = b.Close;
            }
            if (b.Volume == kEmpty)
                b.Volume = 0;
            if (b.Count == kEmpty)
                b.Count = 0;
            b.SplitFactor = normalSplit(rules, b.SplitFactor);
            kept.push_back(b);
        }
        const int n = int(kept.size());
        for (int j = 1; j <= n; ++j)
            raw(j) = kept[size_t(n - j)];
        for (int j = n + 1; j <= kDayBarHalf; ++j) {
            TDayBar& b = raw(j);
            if (rules.ResetEmptied)
                b = TDayBar{};
            b.Open = b.High = b.Low = b.Close = 0;
            b.Volume = 0;
            b.Count = 0;
            b.SplitFactor = kNoSplit;
        }
        DayCount_ = n;
        // The newest record may already be today's: its live values are then those of the
        // head, so an update replaces them instead of adding them a second time.
        if (rules.LiveShareReplaced) {
            carry.AddedVolume = 0;
            carry.AddedTurnover = 0;
            if (n > 0 && raw(1).Date == today && !night) {
                carry.AddedVolume = dayVolume(*this, rules, HeadI32(ChartHeadAt::LatestVolume));
                carry.AddedTurnover = dayTurnover(*this, HeadI32(ChartHeadAt::LatestTurnover));
            }
        }
    }
    int count = std::clamp(DayCount_, 0, kDayBarHalf);
    for (int j = 1; j <= count; ++j)
        raw(j).SplitFactor = normalSplit(rules, raw(j).SplitFactor);

    const int32_t newest = raw(1).Date;
    bool newPeriod = validDate(today) && (today > newest || (rules.SameDateReopens && today == newest));
    // A later date alone is no new week: composeCurrentBar dates the weekly record with the
    // current day, so the next day is later too. The market state decides.
    if (weekly)
        newPeriod = newPeriod && (in.MarketState == 0 || (rules.WeekTurnsAtState3 && in.MarketState == 3));
    // With newest 20240115 and today 20250115, 202401 differs from 202501, but the month numbers
    // alone are both 1 and open nothing.
    if (monthly)
        newPeriod = newPeriod &&
                    (rules.MonthWithYear ? today / 100 != newest / 100 : (today / 100) % 100 != (newest / 100) % 100);
    const bool weekClose = in.MarketState == 2 || (rules.WeekTurnsAtState3 && in.MarketState == 3);
    // True when the evening belongs to the next period: on any evening for daily records, at the
    // week's close for weekly ones, on the last trading day for monthly ones. Record 2 is then
    // meant for the day session and record 1 for the evening.
    const bool closeMerge = night && (daily || (weekly && weekClose) || (monthly && IsLastTradingDayOfMonth(today)));

    // Room for the current period.
    const bool sameDay = rules.OneRecordADay && validDate(newest) && newest == today;
    const bool room = (newChart && (newPeriod || closeMerge) && !sameDay) ||
                      (mode == TRecvMode::LatestBars && NightCounter_ == 1 &&
                       (daily || ((weekly || monthly) && closeMerge)) && !sameDay);
    if (room) {
        // A full load in the evening needs two places, record 2 for the day session and record 1
        // for the evening.
        const int k = (mode == TRecvMode::DayBars && night) ? 2 : 1;
        // From the old end down, so each source is read before it is overwritten; the k oldest
        // records fall off.
        for (int j = kDayBarHalf; j > k; --j)
            raw(j) = raw(j - k);
        for (int j = 1; j <= k; ++j) {
            TDayBar z;
            z.Date = 0;
            if (!rules.ResetEmptied)
                z.Open = z.High = z.Low = z.Close = 0;
            raw(j) = z;
        }
        if (mode == TRecvMode::LatestBars)
            DayCount_ = std::min(DayCount_ + k, kDayBarHalf);
        if (rules.EveningCloseAddsRecord && closeMerge && DayCount_ < kDayBarHalf && DayCount_ < in.BarsToShow)
            ++DayCount_;
    }
    // The day session goes to its own record only when the records do not hold today yet; a
    // record of today already holds it, and the one before it is the previous day's.
    if (night && NightCounter_ == 1 && !sameDay) {
        if (daily)
            composeCurrentBar(rules, newPeriod, false, mode, 2, today, carry);
        else if (closeMerge)
            composeCurrentBar(rules, false, false, TRecvMode::KeepAlive, 2, today, carry); // no reply's own rules
    }
    if ((weekly || monthly) && closeMerge)
        newPeriod = true;
    if (newPeriod)
        composeCurrentBar(rules, true, closeMerge, mode, 1, today, carry);
    else if (weekly || monthly)
        composeCurrentBar(rules, false, false, mode, 1, today, carry);
    count = std::clamp(DayCount_, 0, kDayBarHalf);

    // The split factor of the new period.
    int32_t& held = rules.NewRecordTakesSplit ? raw(1).SplitFactor : carry.KeptSplitFactor;
    if (newPeriod)
        held = HeadSplitFactor(rules.RoundSplitRatio);

    // The split-adjusted copy.
    for (int j = 1; j <= kDayBarHalf; ++j)
        adjusted(j) = raw(j);
    bool anyAdjusted = false;
    // Each split scales every older record, so several splits multiply up: a factor of 200000 on
    // record 3 halves the prices from record 4 on, 1000 to 500. The oldest record is skipped, as
    // nothing lies before it.
    for (int i = 1; i < count; ++i) {
        const int32_t f = raw(i).SplitFactor;
        if (!isSplit(f))
            continue;
        anyAdjusted = true;
        const double r = splitRatio(rules, f);
        TDayBar& a = adjusted(i);
        const int mark = splitMark(rules, raw(i));
        // The split fell inside this week or month, so its open and one extreme are still in old
        // shares. With r = 0.5 an open of 1000 and a high of 1040 become 500 and 520; from r = 2
        // up the low is scaled instead.
        if ((weekly || monthly) && (mark == 1 || mark == 2)) {
            a.Open = scaled(a.Open, r);
            if (r >= 2)
                a.Low = scaled(a.Low, r);
            else
                a.High = scaled(a.High, r);
        }
        for (int j = i + 1; j <= count; ++j)
            scalePrices(adjusted(j), r);
        a.SplitFactor = kNoSplit;
        if (rules.ZeroIsNoPrice) {
            // Scaling the open and one extreme can leave them crossed, so high and low are widened
            // to take in open and close.
            a.High = static_cast<int32_t>(highest(highest(a.High, a.Open), a.Close));
            a.Low = static_cast<int32_t>(lowest(lowest(a.Low, a.Open), a.Close));
        } else {
            a.High = std::max({a.High, a.Open, a.Close});
            a.Low = std::min({a.Low, a.Open, a.Close});
        }
    }
    // A split day before its first trade: the carried prices are brought to the new shares.
    const bool heldSplit = (rules.NewRecordTakesSplit ? EffectiveSplitFactor(held) : held) != kNoSplit;
    if (count > 0 && heldSplit && raw(1).Volume == 0) {
        held = HeadSplitFactor(rules.RoundSplitRatio);
        if (anyAdjusted || !rules.SplitDayAfterAdjustment)
            for (int k = 1; k <= count; ++k) {
                const int32_t f = raw(k).SplitFactor;
                if (raw(k).Volume != 0 || !isSplit(f))
                    continue;
                const double r = splitRatio(rules, f);
                // Record k and the newer ones still stand at prices from before the split, so the
                // plain records are scaled too: 1000 becomes 500 at a factor of 200000. The search
                // then ends, so only the newest such split is handled.
                for (int j = k; j >= 1; --j) {
                    TDayBar& b = raw(j);
                    scalePrices(b, r);
                    if (rules.SplitDayAfterAdjustment) {
                        TDayBar& a = adjusted(j);
                        a.Open = b.Open;
                        a.High = b.High;
                        a.Low = b.Low;
                        a.Close = b.Close;
                    } else {
                        adjusted(j) = b;
                    }
                }
                break;
            }
    }
    return count;
}

// Turns the received ticks into executions. An entry's volume is the step in the running total, so
// totals of 100, 100 and 250 give entries of 100 and 150, and the repeat is dropped. Entries past
// the returned count keep what they held.
int TRirarDraw::BuildTickList(const std::function<void()>& pump)
{
    const int n = std::clamp(TickRecordCount_, 0, kMaxTicks);
    const bool index = RangeIndexChart_;
    // The newest 15,000 executions: taken in order, the oldest overwritten in a ring.
    static thread_local std::vector<TTickListEntry> ring;
    ring.resize(kMaxTickList);
    int taken = 0;
    int64_t lastCum = 0;
    bool first = true;
    for (int i = 1; i <= n; ++i) {
        if (pump && i % 100 == 0)
            pump();
        TTickRecord& t = TickRecords_[i];
        int32_t vol = 0;
        if (index) {
            // For an index chart every record is taken, with volume 0, and the zero is also
            // written back to the tick record.
            t.CumVolume = 0;
        } else {
            if (t.CumVolume == kEmpty || t.CumVolume <= lastCum)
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
    // With 15,003 taken, start is 3: slots 3 to 14,999 come first, then 0 to 2, which hold the
    // newest.
    const int start = taken - count;
    for (int k = 0; k < count; ++k)
        TickList_[k + 1] = ring[size_t((start + k) % kMaxTickList)];
    TickListCount_ = count;
    FillTimeColumns(true, uint8_t(WrapBits()), count);
    return count;
}

} // namespace qv
