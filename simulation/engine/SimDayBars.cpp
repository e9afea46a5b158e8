#include "simulation/engine/SimDayBars.h"

#include <algorithm>
#include <cmath>

#include "chart/model/RirarDraw.h"
#include "core/NumberText.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"

namespace qv::sim {

namespace {

constexpr int32_t kNoSplit = 100000;

bool filled(int64_t v) { return v != kEmpty; }
bool validDate(int32_t d) { return d != 0 && d != kEmpty; }

int64_t pow10(int n)
{
    int64_t p = 1;
    for (int k = 0; k < n && k < 18; ++k)
        p *= 10;
    return p;
}

int32_t clampI32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX - 1)); }

// A price times a ratio, toward zero; empty and zero prices stay.
int32_t scaled(int32_t price, double r)
{
    if (price == kEmpty || price == 0)
        return price;
    return clampI32(static_cast<int64_t>(std::trunc(static_cast<double>(price) * r)));
}

// Highest / lowest, a side that is empty or 0 counting as none.
int32_t highest(int32_t a, int32_t b)
{
    if (a == kEmpty || a == 0)
        return b;
    if (b == kEmpty || b == 0)
        return a;
    return std::max(a, b);
}
int32_t lowest(int32_t a, int32_t b)
{
    if (a == kEmpty || a == 0)
        return b;
    if (b == kEmpty || b == 0)
        return a;
    return std::min(a, b);
}

TDayBar& raw(TRirarDraw& e, int j) { return e.DayBars[j]; }
TDayBar& copy(TRirarDraw& e, int j) { return e.DayBars[kDayBarHalf + j]; }
uint8_t splitFlag(const TDayBar& b) { return b.Tail[0]; }

int32_t headI32(const TRirarDraw& e, int offset) { return le::i32(e.ChartHeader.data(), static_cast<size_t>(offset)); }

} // namespace

int32_t HeaderSplitFactor100k(const TRirarDraw& e)
{
    const double ratio = real48ToDouble(static_cast<const void*>(e.ChartHeader.data() + ChartHeadAt::SplitRatio));
    if (!std::isfinite(ratio) || ratio <= 0 || ratio > 20000.0)
        return kNoSplit;
    return static_cast<int32_t>(std::trunc(ratio * kNoSplit));
}

void MergeLatestValues(TRirarDraw& e, TSimDayState& st, bool newBar, bool eveningClose, TRecvMode mode, int target,
                       int32_t date)
{
    target = std::clamp(target, 1, 2);
    const bool weekOrMonth = e.ChartMode == TChartMode::Week || e.ChartMode == TChartMode::Month;
    // Working values: open, high, low, close, volume, turnover.
    int64_t w[6];
    const int base = target == 1 ? -1 : ChartHeadAt::DaySession;
    if (target == 1) {
        w[0] = headI32(e, ChartHeadAt::LatestOpen);
        w[1] = headI32(e, ChartHeadAt::LatestOpen + 4);
        w[2] = headI32(e, ChartHeadAt::LatestOpen + 8);
        w[3] = headI32(e, ChartHeadAt::LatestOpen + 12);
        w[4] = headI32(e, ChartHeadAt::LatestVolume);
        w[5] = headI32(e, ChartHeadAt::LatestTurnover);
    } else {
        for (int k = 0; k < 6; ++k)
            w[k] = headI32(e, base + 4 * k);
    }
    const bool latestTurnoverEmpty = !filled(w[5]);
    if (target == 1 && weekOrMonth && !eveningClose && e.NightCounter != 0) {
        // The day session's values are folded into the week or month.
        for (int k = 0; k < 6; ++k) {
            const int64_t v = headI32(e, ChartHeadAt::DaySession + 4 * k);
            if (!filled(v))
                continue;
            if (!filled(w[k]))
                w[k] = k >= 4 ? 0 : v;
            switch (k) {
            case 0:
                w[0] = v;
                break;
            case 1:
                w[1] = std::max(w[1], v);
                break;
            case 2:
                w[2] = std::min(w[2], v);
                break;
            case 3:
                break;
            default:
                w[k] += v;
            }
        }
    }
    const auto scaleVolume = [&](int64_t v) {
        const int exp = e.HeaderVolumeExponent();
        if (exp > 0)
            v *= pow10(exp);
        return v / pow10(e.DayReplyBytes[0]);
    };
    const auto scaleTurnover = [&](int64_t t) {
        const int shift = e.DayReplyBytes[1];
        return shift > 2 ? t / pow10(shift - 2) : t;
    };
    TDayBar& b = raw(e, target);
    if (newBar) {
        const int32_t older = target < kDayBarHalf ? raw(e, target + 1).Close : kEmpty;
        b.Date = date;
        int32_t* prices[4] = {&b.Open, &b.High, &b.Low, &b.Close};
        for (int k = 0; k < 4; ++k)
            *prices[k] = filled(w[k]) ? clampI32(w[k]) : older;
        b.Volume = filled(w[4]) ? clampI32(scaleVolume(w[4])) : 0;
        b.Count = latestTurnoverEmpty || !filled(w[5]) ? 0 : clampI32(scaleTurnover(w[5]));
        if (IsBarsMode(mode) && e.DayCount < kDayBarHalf)
            ++e.DayCount;
        return;
    }
    b.Date = date;
    if (filled(w[3]))
        b.Close = clampI32(w[3]);
    b.High = highest(highest(b.High, b.Close), filled(w[1]) ? clampI32(w[1]) : kEmpty);
    b.Low = lowest(lowest(b.Low, b.Close), filled(w[2]) ? clampI32(w[2]) : kEmpty);
    st.AddedVolume = 0;
    st.AddedTurnover = 0;
    if (filled(w[4]) && w[4] != 0 && filled(w[5]) && w[5] != 0) {
        st.AddedVolume = scaleVolume(w[4]);
        st.AddedTurnover = scaleTurnover(w[5]);
        b.Volume = clampI32(int64_t(b.Volume == kEmpty ? 0 : b.Volume) + st.AddedVolume);
        b.Count = clampI32(int64_t(b.Count == kEmpty ? 0 : b.Count) + st.AddedTurnover);
    }
    const int32_t f = HeaderSplitFactor100k(e);
    if (f != kNoSplit && f != b.SplitFactor) {
        b.SplitFactor = f;
        b.Tail[0] = 2;
    }
}

void PrepareDayBars(TRirarDraw& e, TSimDayState& st, TRecvMode mode, int sessionKind, int marketState, int barsToShow)
{
    const bool daily = mode == TRecvMode::DayBars, weekly = mode == TRecvMode::WeekBars;
    const bool monthly = mode == TRecvMode::MonthBars;
    const int section = e.ChartHeader[static_cast<size_t>(ChartHeadAt::SessionCode)];
    const bool evening = sessionKind == 3 && (section == 22 || section == 23);
    if (evening && e.NightCounter < 2)
        ++e.NightCounter;
    const int32_t latest = headI32(e, ChartHeadAt::LatestDate);
    const int32_t newest = raw(e, 1).Date;
    // A latest date equal to bar 1's is that bar already (a second record of one day would be a
    // duplicate bar): only a newer date makes a new bar.
    bool newBar = validDate(latest) && latest > newest;
    if (weekly)
        newBar = newBar && marketState == 0;
    if (monthly)
        newBar = newBar && (latest / 100) % 100 != (newest / 100) % 100;
    const bool eveningClose =
        evening && (daily || (weekly && marketState == 2) || (monthly && IsLastTradingDayOfMonth(latest)));

    // Cleaning: bars with a date and an open, counted up to the oldest traded one.
    int dated = 0;
    while (dated < kDayBarHalf && validDate(raw(e, dated + 1).Date) && raw(e, dated + 1).Open != kEmpty)
        ++dated;
    int count = 0;
    for (int j = dated; j >= 1; --j)
        if (raw(e, j).Open != 0) {
            count = j;
            break;
        }
    int32_t lastClose = kEmpty;
    for (int j = count; j >= 1; --j) {
        TDayBar& b = raw(e, j);
        if (b.Open == 0 && lastClose != kEmpty) {
            b.Open = b.High = b.Low = b.Close = lastClose;
            b.Volume = 0;
            b.Count = 0;
        } else {
            lastClose = b.Close;
        }
        if (b.Volume == kEmpty)
            b.Volume = 0;
        if (b.Count == kEmpty)
            b.Count = 0;
        if (b.SplitFactor == kEmpty || b.SplitFactor == 0)
            b.SplitFactor = kNoSplit;
    }
    for (int j = count + 1; j <= kDayBarHalf; ++j) {
        TDayBar& b = raw(e, j);
        b.Open = b.High = b.Low = b.Close = 0;
        b.Volume = 0;
        b.Count = 0;
        b.SplitFactor = kNoSplit;
    }
    e.DayCount = count;

    if (newBar || eveningClose) {
        const int shift = daily && evening ? 2 : 1;
        for (int j = kDayBarHalf; j > shift; --j)
            raw(e, j) = raw(e, j - shift);
        for (int j = 1; j <= shift; ++j) {
            TDayBar z;
            z.Date = 0;
            z.Open = z.High = z.Low = z.Close = 0;
            raw(e, j) = z;
        }
        if (eveningClose && e.DayCount < kDayBarHalf && e.DayCount < barsToShow)
            ++e.DayCount;
    }

    if (evening && e.NightCounter == 1) {
        if (daily)
            MergeLatestValues(e, st, newBar, eveningClose, mode, 2, latest);
        else if (eveningClose)
            MergeLatestValues(e, st, false, eveningClose, mode, 2, latest);
    }
    if (newBar || ((weekly || monthly) && eveningClose))
        MergeLatestValues(e, st, true, eveningClose, mode, 1, latest);
    else if (weekly || monthly)
        MergeLatestValues(e, st, false, eveningClose, mode, 1, latest);

    if (newBar || ((weekly || monthly) && eveningClose)) {
        const int32_t f = HeaderSplitFactor100k(e);
        if (f != st.KeptSplitFactor)
            st.KeptSplitFactor = f;
    }

    // The adjusted copy, rebuilt from the received bars.
    count = std::clamp(e.DayCount, 0, kDayBarHalf);
    for (int j = 1; j <= kDayBarHalf; ++j)
        copy(e, j) = raw(e, j);
    bool adjusted = false;
    for (int k = 1; k < count; ++k) {
        const int32_t f = raw(e, k).SplitFactor;
        if (f == kNoSplit || f <= 0 || f == kEmpty)
            continue;
        adjusted = true;
        const double r = 100000.0 / f;
        TDayBar& a = copy(e, k);
        if ((weekly || monthly) && (splitFlag(raw(e, k)) == 1 || splitFlag(raw(e, k)) == 2)) {
            a.Open = scaled(a.Open, r);
            if (r < 2)
                a.High = scaled(a.High, r);
            else
                a.Low = scaled(a.Low, r);
        }
        for (int j = k + 1; j <= count; ++j) {
            TDayBar& o = copy(e, j);
            o.Open = scaled(o.Open, r);
            o.High = scaled(o.High, r);
            o.Low = scaled(o.Low, r);
            o.Close = scaled(o.Close, r);
        }
        a.SplitFactor = kNoSplit;
        a.High = std::max({a.High, a.Open, a.Close});
        a.Low = std::min({a.Low, a.Open, a.Close});
    }
    // A split on the newest bars before their first trade: their prices follow the new shares.
    if (st.KeptSplitFactor != kNoSplit && count > 0 && raw(e, 1).Volume == 0) {
        st.KeptSplitFactor = HeaderSplitFactor100k(e);
        if (adjusted)
            for (int k = 1; k <= count; ++k) {
                const int32_t f = raw(e, k).SplitFactor;
                if (raw(e, k).Volume != 0 || f == kNoSplit || f <= 0 || f == kEmpty)
                    continue;
                const double r = 100000.0 / f;
                for (int j = k; j >= 1; --j) {
                    TDayBar& b = raw(e, j);
                    b.Open = scaled(b.Open, r);
                    b.High = scaled(b.High, r);
                    b.Low = scaled(b.Low, r);
                    b.Close = scaled(b.Close, r);
                    TDayBar& a = copy(e, j);
                    a.Open = b.Open;
                    a.High = b.High;
                    a.Low = b.Low;
                    a.Close = b.Close;
                }
                break;
            }
    }
}

} // namespace qv::sim
