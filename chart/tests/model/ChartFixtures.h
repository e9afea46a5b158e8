#pragma once
// Small reply fixtures built from the record layouts.
#include <algorithm>
#include <memory>
#include <vector>

#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "platform/text/LittleEndian.h"

namespace qv::test {

inline std::array<uint8_t, kChartHeadSize> makeHeader(int marketKind, int sessionCode = 15, int prevClose = kEmpty,
                                                      int code = 7203)
{
    std::array<uint8_t, kChartHeadSize> h{};
    le::put<uint16_t>(h.data(), 6, static_cast<uint16_t>(code));
    le::put<int32_t>(h.data(), 54, prevClose);
    le::put<int32_t>(h.data(), 58, kEmpty);
    h[76] = static_cast<uint8_t>(sessionCode);
    h[194] = 1;
    h[374] = static_cast<uint8_t>(marketKind);
    return h;
}

// A minute day whose minutes 1..filled trade at base + m % 7 with 100 shares each.
inline TMinuteDay makeMinuteDay(int date, int slotCount, int filled, int base, double splitRatio = 1.0)
{
    TMinuteDay d;
    d.Date = date;
    int64_t cum = 0;
    for (int m = 1; m <= filled && m <= slotCount; ++m) {
        const int p = base + m % 7;
        cum += 100;
        d.Bars[static_cast<size_t>(m)] = {p, p + 2, p - 2, p + 1, static_cast<int32_t>(cum)};
    }
    d.RefPrice = base;
    doubleToReal48(splitRatio, d.SplitRatioRaw.data());
    d.FilledCount = static_cast<uint16_t>(filled);
    return d;
}

// count ticks one a minute from 09:00, the price moving by step from firstPrice, 100 shares each.
inline std::vector<TTickRecord> makeMinuteTicks(int count, int firstPrice, int step)
{
    std::vector<TTickRecord> ticks;
    for (int i = 0; i < count; ++i) {
        TTickRecord t;
        t.Time = static_cast<uint16_t>(10800 + 60 * i);
        t.Price = firstPrice + step * i;
        t.CumVolume = 100 * (i + 1);
        ticks.push_back(t);
    }
    return ticks;
}

// count day bars, newest first, back from 2026-12-28 in 28-day months, on a walk from 1000.
inline std::vector<TDayBar> makeDayBars(int count)
{
    std::vector<TDayBar> bars;
    int price = 1000;
    for (int j = 0; j < count; ++j) {
        TDayBar b;
        b.Date = 20261200 + 28 - j % 28 - (j / 28) * 100;
        b.Open = price;
        price += (j * 37 % 11) - 5;
        b.Close = price;
        b.High = std::max(b.Open, b.Close) + 4;
        b.Low = std::min(b.Open, b.Close) - 4;
        b.Volume = 10000 + (j * 7919 % 5000);
        bars.push_back(b);
    }
    return bars;
}

inline std::unique_ptr<TRirarDraw> makeEngine() { return std::make_unique<TRirarDraw>(); }

} // namespace qv::test
