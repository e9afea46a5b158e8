/*
 * Reads and writes fixed 50-byte quote records, and turns a day's minute quotes into five-minute
 * bars. The five-minute path has three stages: StoreReplyRecord copies reply minutes into a table
 * per code and market, BuildFiveMinuteTables folds those tables into slots, and
 * MergeFiveMinuteBars writes the slots into one stock's bars. The folding has to run after the
 * last reply is stored, because the merge looks only at Slots. FromMinute, NextMinute and LastSlot
 * are read here but not changed, so the caller must set them.
 */
#include "screening/engine/QVSLatest.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "core/vocabulary/MarketDigit.h"

#include <algorithm>

namespace qv::scr {

// Minutes 1-150 fill slots 1-30, minute 151 is slot 31 alone, 152-301 fill slots 32-61, and
// 302-312 share slot 62. Minute 7 gives slot (7 + 4) / 5 = 2, covering minutes 6 to 10. A minute
// outside 1-312 gives 1 whatever the mode.
int MinuteToSlot(int minute, int mode)
{
    if (minute < 1 || minute > kDayMinutes)
        return 1;
    int slot, first, last;
    if (minute <= 150) {
        slot = (minute + 4) / 5;
        first = slot * 5 - 4;
        last = slot * 5;
    } else if (minute == 151) {
        slot = 31;
        first = last = 151;
    } else if (minute <= 301) {
        slot = 32 + (minute - 152) / 5;
        first = 152 + (slot - 32) * 5;
        last = first + 4;
    } else {
        slot = 62;
        first = 302;
        last = 312;
    }
    return mode == 5 ? slot : mode == 1 ? first : last;
}

int MarketToFiveMinuteIndex(int market)
{
    if (market == TMarketDigit::Jasdaq)
        return 4;
    if (market == TMarketDigit::Hercules)
        return 2;
    return market >= TMarketDigit::Tokyo && market <= TMarketDigit::JasdaqHandOff ? market : 1;
}

// The caller must supply 50 readable bytes; no length is checked. Fields are packed without
// padding (Code starts at offset 1), so they are read by offset and not through a struct cast.
TLatestRecord TLatestRecord::parse(const char* p)
{
    TLatestRecord r;
    r.Market = uint8_t(p[0]);
    r.Code = le::u16(p, 1);
    r.VolumeExp = uint8_t(p[3]);
    r.Open = le::u32(p, 4);
    r.High = le::u32(p, 8);
    r.Low = le::u32(p, 12);
    r.Close = le::u32(p, 16);
    r.Volume = le::i32(p, 20);
    r.Class = uint8_t(p[24]);
    r.Time = le::u16(p, 25);
    r.Section = uint8_t(p[27]);
    r.SplitRatio = real48ToDouble(p + 28);
    r.Loan = uint8_t(p[34]);
    r.Type = uint8_t(p[35]);
    r.Group = uint8_t(p[36]);
    r.Class1 = uint8_t(p[37]);
    r.Class2 = uint8_t(p[38]);
    r.Dividend = le::i32(p, 39);
    r.Decimals = uint8_t(p[43]);
    r.ShownDecimals = uint8_t(p[44]);
    r.Extra = le::i32(p, 45);
    r.ExtraByte = uint8_t(p[49]);
    return r;
}

void TLatestRecord::serialise(char* p) const
{
    std::fill(p, p + kLatestRecordSize, 0);
    p[0] = char(Market);
    le::put<uint16_t>(p, 1, Code);
    p[3] = char(VolumeExp);
    le::put<uint32_t>(p, 4, Open);
    le::put<uint32_t>(p, 8, High);
    le::put<uint32_t>(p, 12, Low);
    le::put<uint32_t>(p, 16, Close);
    le::put<int32_t>(p, 20, Volume);
    p[24] = char(Class);
    le::put<uint16_t>(p, 25, Time);
    p[27] = char(Section);
    // If the ratio cannot be converted, its six bytes keep the zeros of the fill above.
    if (auto r = doubleToReal48(SplitRatio))
        std::copy(r->begin(), r->end(), reinterpret_cast<uint8_t*>(p + 28));
    p[34] = char(Loan);
    p[35] = char(Type);
    p[36] = char(Group);
    p[37] = char(Class1);
    p[38] = char(Class2);
    le::put<int32_t>(p, 39, Dividend);
    p[43] = char(Decimals);
    p[44] = char(ShownDecimals);
    le::put<int32_t>(p, 45, Extra);
    p[49] = char(ExtraByte);
}

namespace {
constexpr TFiveValues kNone{kNoValue, kNoValue, kNoValue, kNoValue, kNoValue};
// The market index 1-4 fits in the low three bits, so code and index never overlap: code 7203 with
// index 1 gives 7203 * 8 + 1 = 57625.
uint32_t key(int code, int marketIndex) { return uint32_t(code) << 3 | uint32_t(marketIndex & 7); }
} // namespace

TMinuteTable::TMinuteTable() { Minute.fill(kNone); }
TFiveMinuteTable::TFiveMinuteTable() { Slot.fill(kNone); }

void TFiveMinuteState::Clear()
{
    Minutes.clear();
    Slots.clear();
    minuteAt_.clear();
    slotAt_.clear();
}

bool TFiveMinuteState::StoreReplyRecord(const char* p)
{
    // Record layout: code at 0, market at 2, then from offset 5 twenty minutes of five 4-byte
    // values, 400 bytes in all.
    const uint16_t code = le::u16(p, 0);
    const int index = MarketToFiveMinuteIndex(uint8_t(p[2]));
    auto found = minuteAt_.find(key(code, index));
    TMinuteTable* it = nullptr;
    if (found == minuteAt_.end()) {
        if (int(Minutes.size()) >= kMaxMinuteTables)
            return false;
        Minutes.emplace_back();
        it = &Minutes.back();
        it->Code = code;
        it->MarketIndex = uint8_t(index);
        // Positions are kept instead of pointers because growing the vector moves its tables.
        minuteAt_[key(code, index)] = Minutes.size() - 1;
    } else {
        it = &Minutes[found->second];
    }
    // NextMinute must be at least 1. It is not advanced here, so records of one market land on the
    // same twenty minutes until the caller moves it. From 301, only the first twelve entries
    // (301-312) are stored.
    const int next = NextMinute[size_t(index - 1)];
    for (int k = 0; k < 20; ++k) {
        const int minute = next + k;
        if (minute > kDayMinutes)
            break;
        TFiveValues& v = it->Minute[size_t(minute - 1)];
        for (int f = 0; f < 5; ++f)
            v[size_t(f)] = le::i32(p, size_t(5 + k * 20 + f * 4));
    }
    return true;
}

void TFiveMinuteState::BuildFiveMinuteTables()
{
    Slots.clear();
    slotAt_.clear();
    Slots.reserve(Minutes.size());
    for (const TMinuteTable& m : Minutes) {
        TFiveMinuteTable t;
        t.Code = m.Code;
        t.MarketIndex = m.MarketIndex;
        TFiveValues run{};
        // Zero marks an open not yet seen and is a neutral start for the maximum; the low starts
        // at kNoValue, the largest int32, so that the first real low wins the minimum.
        auto restart = [&] { run = {0, 0, kNoValue, 0, 0}; };
        restart();
        const int from = std::clamp(FromMinute[size_t(m.MarketIndex - 1)], 1, kDayMinutes);
        for (int minute = from; minute <= kDayMinutes; ++minute) {
            const TFiveValues& v = m.Minute[size_t(minute - 1)];
            // Minute 151 is a slot of its own and is copied unfolded. The run was restarted at
            // minute 150, so nothing is pending here.
            if (minute == 151) {
                t.Slot[30] = v;
                continue;
            }
            if (v[0] != kNoValue && run[0] == 0)
                run[0] = v[0];
            if (v[1] != kNoValue)
                run[1] = std::max(run[1], v[1]);
            if (v[2] != kNoValue)
                run[2] = std::min(run[2], v[2]);
            if (v[3] != kNoValue)
                run[3] = v[3];
            if (v[4] != kNoValue)
                run[4] = v[4];
            // Mode 0 returns the slot's last minute, so this holds exactly when a slot is
            // complete, for example at minute 10 for slot 2.
            if (minute <= 301 && MinuteToSlot(minute, 0) == minute) {
                TFiveValues s = run;
                for (int32_t& x : s)
                    if (x == 0)
                        x = kNoValue;
                if (s[3] == kNoValue)
                    s[4] = kNoValue;
                t.Slot[size_t(MinuteToSlot(minute, 5) - 1)] = s;
                restart();
            } else if (minute == kDayMinutes) {
                // The last slot keeps its raw zeros; the merge skips zero prices just as it skips
                // kNoValue.
                t.Slot[kDaySlots - 1] = run;
            }
        }
        slotAt_[key(t.Code, t.MarketIndex)] = Slots.size();
        Slots.push_back(t);
    }
}

const TFiveMinuteTable* TFiveMinuteState::FindSlots(int code, int marketIndex) const
{
    const auto it = slotAt_.find(key(code, marketIndex));
    return it == slotAt_.end() ? nullptr : &Slots[it->second];
}

void TFiveMinuteState::MergeFiveMinuteBars(int code, int market, bool lastSlotOnly, std::vector<TStoredBar>& bars) const
{
    if (bars.size() < size_t(kMaxBars))
        bars.resize(size_t(kMaxBars));
    const int mi = MarketToFiveMinuteIndex(market);
    const TFiveMinuteTable* t = FindSlots(code, mi);
    const int D = std::clamp(LastSlot, 1, kDaySlots);
    const int nextSlot = MinuteToSlot(NextMinute[size_t(mi - 1)], 5);
    const int first = lastSlotOnly ? D : std::max(1, MinuteToSlot(FromMinute[size_t(mi - 1)], 5));
    const int last = lastSlotOnly ? D : std::min(nextSlot, D);
    auto bar = [&](int d) -> TStoredBar& { return bars[size_t(d - 1)]; };
    // Bars run newest first while slots run oldest first: with D = 40, slot 32 is bar 9. Going
    // upward through the slots matters, because each bar takes its default prices from the close
    // of bar d + 1, the slot before it.
    for (int s = first; s <= last; ++s) {
        const int d = D - s + 1;
        const uint32_t prevClose = bar(d + 1).Close;
        TStoredBar b{prevClose, prevClose, prevClose, prevClose, 0};
        if (t) {
            const TFiveValues& v = t->Slot[size_t(s - 1)];
            auto price = [&](int32_t x, uint32_t& out) {
                if (x != 0 && x != kNoValue)
                    out = x < 0 ? uint32_t(kNoValue) : uint32_t(x);
            };
            price(v[0], b.Open);
            price(v[1], b.High);
            price(v[2], b.Low);
            price(v[3], b.Close);
            int64_t volume = 0;
            if (v[4] != kNoValue) {
                if (s == 1) {
                    volume = v[4];
                } else {
                    // Slot volumes are cumulative, so the bar gets the difference from the slot
                    // before. If that one has no volume, the volumes already in today's older bars
                    // are subtracted instead: 900 cumulative less 300 and 200 leaves 400.
                    const int32_t before = t->Slot[size_t(s - 2)][4];
                    if (before != kNoValue) {
                        volume = int64_t(v[4]) - before;
                    } else {
                        int64_t sum = 0;
                        for (int e = d + 1; e <= D; ++e)
                            sum += bar(e).Volume;
                        volume = int64_t(v[4]) - sum;
                    }
                }
            }
            // A cumulative volume that falls would give a negative difference, which becomes 0
            // before the unsigned cast.
            b.Volume = uint32_t(std::clamp<int64_t>(volume, 0, 0xFFFFFFFFLL));
        }
        bar(d) = b;
    }
    for (int s = nextSlot + 1; s <= D; ++s) {
        const int d = D - s + 1;
        const uint32_t c = bar(d + 1).Close;
        bar(d) = {c, c, c, c, 0};
    }
}

} // namespace qv::scr
