// Price and volume ranges of the loaded data.
#include <algorithm>
#include <cmath>

#include "chart/model/RirarDraw.h"

namespace qv {

namespace {

// Widens mn and mx by a tenth of their distance to the opposite data extreme. lo and hi are the
// extremes of the data, while mn and mx may already take in a further price. Data from 1000 to
// 1200 give 980 to 1220.
void applyMargins(int32_t& mn, int32_t& mx, double lo, double hi)
{
    // Both callers put 0 to 1 in place of a range without data; the test for 0 leaves that
    // substitute as it is.
    if (mn == 0 || mx == kEmpty)
        return;
    if (std::fabs(hi) == kEmpty || hi == 0)
        return;
    const double dmn = mn, dmx = mx;
    mn = RoundI(dmn - (hi - dmn) * 0.1);
    mx = RoundI(dmx + (dmx - lo) * 0.1);
    // A range without height could not be scaled, so a flat price of 500 is opened to 488 to 512.
    if (mn == mx) {
        mx += 12;
        mn -= 12;
    }
    // In a narrow range the tenth can round away: 100 to 103 gives a margin of 0.3. One extra unit
    // then keeps the extreme off the edge.
    if (mn == lo)
        mn -= 1;
    if (mx == hi)
        mx += 1;
}

} // namespace

void TRirarDraw::CalcPriceRange()
{
    // The minima start at kEmpty so that the first real price replaces it through std::min.
    TickMinAll_ = kEmpty;
    TickMaxAll_ = 0;
    TradeMin_ = kEmpty;
    TradeMax_ = 0;
    PriceMin_[4] = kEmpty;
    PriceMax_[4] = -kEmpty;
    int32_t rmin = kEmpty, rmax = 0;
    int64_t c = 0;
    // Low and high are tested separately, so a bar that has just one of them still counts.
    auto candidate = [&](int32_t lo, int32_t hi) {
        if (lo != kEmpty) {
            TickMinAll_ = std::min(TickMinAll_, lo);
            TradeMin_ = std::min(TradeMin_, lo);
            rmin = std::min(rmin, lo);
        }
        if (hi != kEmpty) {
            TickMaxAll_ = std::max(TickMaxAll_, hi);
            TradeMax_ = std::max(TradeMax_, hi);
            rmax = std::max(rmax, hi);
        }
    };

    if (ChartMode_ == TChartMode::Tick) {
        const int n = std::clamp(TickCount_, 0, std::clamp(TickRecordCount_, 0, kMaxTicks));
        bool started = false;
        for (int i = 1; i <= n; ++i) {
            const int t = TickTime_[i];
            if (RangeIndexChart_ && t != kEmpty && t > kWrapTimeLimit)
                break;
            // Ticks before the first one at 9900 or later are skipped. After that one the time is
            // no longer compared with 9900, so later ticks with a smaller or empty time still
            // count.
            if (!started) {
                if (t == kEmpty || t < 9900)
                    continue;
                started = true;
            }
            const TTickRecord& r = TickRecords_[i];
            candidate(r.Price, r.Price);
            // Quotes widen the TickMinAll_ and TickMaxAll_ pair but not the traded range, which is
            // why slots 0 and 1 can differ.
            for (int32_t q : {r.Quote1, r.Quote2})
                if (q != kEmpty) {
                    TickMinAll_ = std::min(TickMinAll_, q);
                    TickMaxAll_ = std::max(TickMaxAll_, q);
                }
        }
    } else if (ChartMode_ == TChartMode::Minute) {
        const int days = std::clamp(MinuteDayCount_, 0, kMaxMinuteDays);
        const int n = std::clamp(TickCount_, 0, days * std::clamp(BarsPerDay_, 0, kMinutesPerDayMax));
        bool found = false;
        for (int i = 1; i <= n; ++i) {
            int m, d;
            SplitSlot(i, days, m, d, 0);
            const TMinuteDay& day = MinuteDays_[d];
            if (day.isEmpty())
                continue;
            int32_t hi = day.Bars[static_cast<size_t>(m)].High;
            int32_t lo = day.Bars[static_cast<size_t>(m)].Low;
            if (i == n && (hi == kEmpty || lo == kEmpty) && days < kMaxMinuteDays && !found) {
                // Nothing traded yet: look back for the latest minute that did.
                for (int dd = d; dd <= kMaxMinuteDays && (hi == kEmpty || lo == kEmpty); ++dd) {
                    const TMinuteDay& od = MinuteDays_[dd];
                    if (od.isEmpty())
                        continue;
                    // Day numbers grow into the past. The search starts at minute m of the current
                    // day and at the last slot of an older one, and the high and the low may come
                    // from different minutes.
                    const int from = dd == d ? m : std::clamp(BarsPerDay_, 0, kMinutesPerDayMax);
                    for (int j = from; j >= 1; --j) {
                        if (hi == kEmpty && od.Bars[static_cast<size_t>(j)].High != kEmpty)
                            hi = od.Bars[static_cast<size_t>(j)].High;
                        if (lo == kEmpty && od.Bars[static_cast<size_t>(j)].Low != kEmpty)
                            lo = od.Bars[static_cast<size_t>(j)].Low;
                        if (hi != kEmpty && lo != kEmpty)
                            break;
                    }
                }
            }
            if (hi != kEmpty || lo != kEmpty)
                found = true;
            candidate(lo, hi);
        }
    } else {
        const int half = RightsOffAdjusted_ == 1 ? kDayBarHalf : 0;
        const int n = std::clamp(TickCount_, 0, std::clamp(DayCount_, 0, kDayBarHalf));
        int32_t prevLow = kEmpty;
        for (int i = 1; i <= n; ++i) {
            const TDayBar& b = DayBars_[half + i];
            // A low of 0 takes the low of the bar before, and a run of zeros carries it on. At the
            // first bar there is nothing to carry, so prevLow is still kEmpty and candidate skips
            // it.
            int32_t lo = b.Low == 0 ? prevLow : b.Low;
            prevLow = lo;
            candidate(lo, b.High);
            if (b.Volume != kEmpty)
                c = std::max<int64_t>(c, b.Volume);
        }
    }

    for (int s = 0; s <= 3; ++s) {
        PriceMin_[s] = rmin;
        PriceMax_[s] = rmax;
    }
    if (ChartMode_ == TChartMode::Tick) {
        PriceMin_[1] = TickMinAll_;
        PriceMax_[1] = TickMaxAll_;
        // The previous close joins the slots that PriceRangeSlot picks when its line is shown, so
        // the line falls inside the range.
        const int32_t P = HeaderPrevClose();
        if (P != kEmpty) {
            PriceMin_[2] = std::min(rmin, P);
            PriceMax_[2] = std::max(rmax, P);
            PriceMin_[3] = std::min(TickMinAll_, P);
            PriceMax_[3] = std::max(TickMaxAll_, P);
        }
    }
    for (int s = 0; s <= 3; ++s)
        if (PriceMin_[s] == kEmpty) {
            PriceMin_[s] = 0;
            PriceMax_[s] = 1;
        }
    // The margins are measured from the data, not from the added close. Trades from 1000 to 1100
    // with a close of 900 give slot 2 a range of 880 to 1110.
    for (int s = 0; s <= 3; ++s) {
        const double lo = s == 1 ? TickMinAll_ : rmin;
        const double hi = s == 1 ? TickMaxAll_ : rmax;
        applyMargins(PriceMin_[s], PriceMax_[s], lo, hi);
    }

    if (ChartMode_ == TChartMode::Tick) {
        c = 0;
        const int n = std::clamp(TickRecordCount_, 0, kMaxTicks);
        // The tick chart scales to the cumulative volume, so the newest tick that carries one
        // decides, not the largest single step.
        for (int i = std::min(n, std::max(TickCount_, 0)); i >= 1; --i)
            if (TickRecords_[i].CumVolume != kEmpty) {
                c = TickRecords_[i].CumVolume;
                break;
            }
        // The limit of 9 keeps the product of a 32-bit volume and the power of ten within 64 bits.
        const int e = std::clamp(HeaderVolumeExponent(), 0, 9);
        for (int j = 0; j < e; ++j)
            c *= 10;
    } else if (ChartMode_ == TChartMode::Minute) {
        // Minute charts leave here with VolumeMax_ as it was.
        return;
    }
    // Leaves 15 percent of headroom, so 1000 gives 1150; without volume the maximum is 12, not 0.
    VolumeMax_ = std::max<int64_t>(RoundI64(static_cast<double>(c) * 1.15), 12);
}

// Counterpart of CalcPriceRange for the bars in ChartBars_. Slots 0 to 3 receive the same range,
// so the choice made by PriceRangeSlot among them makes no difference.
void TRirarDraw::CalcBarRange()
{
    DayCount_ = ViewCount_;
    PriceMin_[4] = kEmpty;
    PriceMax_[4] = -kEmpty;
    // The maximum starts at -kEmpty rather than 0, so bars whose highs are all negative still give
    // their true maximum.
    int32_t mn = kEmpty, mx = -kEmpty;
    int64_t c = 0;
    int32_t prevLow = kEmpty;
    const int n = std::clamp(std::min(ViewCount_, BarCount_), 0, kMaxChartBars);
    for (int j = 1; j <= n; ++j) {
        const TChartBar& b = ChartBars_[j];
        const int32_t lo = b.Low == 0 ? prevLow : b.Low;
        prevLow = lo;
        if (b.High != kEmpty)
            mx = std::max(mx, b.High);
        if (lo != kEmpty)
            mn = std::min(mn, lo);
        c = std::max<int64_t>(c, b.Volume);
    }
    if (mn == kEmpty || mx == -kEmpty) {
        mn = 0;
        mx = 1;
    }
    for (int s = 0; s <= 3; ++s) {
        PriceMin_[s] = mn;
        PriceMax_[s] = mx;
        applyMargins(PriceMin_[s], PriceMax_[s], mn, mx);
    }
    if (ChartMode_ != TChartMode::Minute)
        VolumeMax_ = std::max<int64_t>(RoundI64(static_cast<double>(c) * 1.15), 12);
}

} // namespace qv
