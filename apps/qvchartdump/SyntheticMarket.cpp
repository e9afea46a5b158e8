/*
 * Makes chart replies from a seeded random walk. Each maker fills its records, takes the common
 * head from header() and has the matching Build function pack both. The walk starts at 2500 and
 * its price is held at 100 or more. Every draw from the generator shifts all later ones, so
 * adding, removing or reordering a draw changes the bytes for a given seed.
 */
#include "apps/qvchartdump/SyntheticMarket.h"

#include <random>

#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "core/vocabulary/MarketDigit.h"
#include "platform/text/LittleEndian.h"

namespace qv::chartdump {

namespace {

// Fields not set here stay zero. The average price goes in as a six-byte real, 0.4 % above the
// previous close: 2500 gives 2510.
std::array<uint8_t, kChartHeadSize> header(int kind, int prevClose)
{
    std::array<uint8_t, kChartHeadSize> h{};
    le::put<uint16_t>(h.data(), ChartHeadAt::CodeNumber, 7203);
    le::put<int32_t>(h.data(), ChartHeadAt::PrevClose, prevClose);
    le::put<int32_t>(h.data(), ChartHeadAt::PrevVolume, 5000000);
    h[ChartHeadAt::SessionCode] = 15;
    h[ChartHeadAt::Market] = MarketNumber(TMarketDigit::Tokyo);
    h[ChartHeadAt::MarketKind] = static_cast<uint8_t>(kind);
    doubleToReal48(prevClose * 1.004, h.data() + ChartHeadAt::Vwap);
    return h;
}

} // namespace

QByteArray makeTickReply(int kind, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0.0, 1.2);
    std::vector<TTickRecord> ticks(static_cast<size_t>(n));
    double price = 2500;
    int64_t cum = 0;
    // Morning 09:00-11:30 and afternoon 12:30-15:00, spread evenly.
    const double span = 9000.0 + 9000.0;
    for (int i = 0; i < n; ++i) {
        const double pos = span * i / std::max(1, n);
        // Positions from 9000 on skip the lunch break. Of 3000 ticks, number 1499 is at 8994, so
        // 11:29:54, and number 1500 at 9000, so 12:30:00.
        const int clock = pos < 9000 ? 32400 + static_cast<int>(pos) : 45000 + static_cast<int>(pos - 9000);
        price = std::max(100.0, price + step(rng));
        cum += 100 * (1 + static_cast<int>(rng() % 20));
        TTickRecord& t = ticks[static_cast<size_t>(i)];
        // Counted from 06:00 so that the time fits 16 bits: 09:00 is 10800, and the last possible
        // second, 14:59:59, is 32399.
        t.Time = static_cast<uint16_t>(clock - 21600);
        t.Price = static_cast<int32_t>(price);
        t.Quote1 = t.Price + 1;
        t.Quote2 = t.Price - 1;
        // Summed in 64 bits and capped below the 32-bit limit.
        t.CumVolume = static_cast<int32_t>(std::min<int64_t>(cum, 2000000000));
    }
    return BuildTickReply(header(kind, 2500), ticks);
}

QByteArray makeMinuteReply(int kind, int days, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0.0, 2.0);
    const int S = MinuteSlotsPerDay(kind);
    // The reply has 20 day entries whatever was asked for; those beyond the wanted days keep their
    // initial values.
    std::vector<TMinuteDay> list(20);
    double price = 2500;
    int date = 20261201;
    // Oldest day first in time; day 1 is the newest.
    for (int d = std::min(days, 20); d >= 1; --d, ++date) {
        TMinuteDay& day = list[static_cast<size_t>(d - 1)];
        day.Date = date;
        day.RefPrice = static_cast<int32_t>(price);
        doubleToReal48(1.0, day.SplitRatioRaw.data());
        int64_t cum = 0;
        for (int m = 1; m <= S; ++m) {
            if (m == 387 && (kind == 8 || kind == 12))
                cum = 0; // the evening session counts its volume again from zero
            const double o = price;
            price = std::max(100.0, price + step(rng));
            const double hi = std::max(o, price) + std::abs(step(rng));
            const double lo = std::min(o, price) - std::abs(step(rng));
            cum += 1000 * (1 + static_cast<int>(rng() % 30));
            day.Bars[static_cast<size_t>(m)] = {static_cast<int32_t>(o), static_cast<int32_t>(hi),
                                                static_cast<int32_t>(lo), static_cast<int32_t>(price),
                                                static_cast<int32_t>(cum)};
        }
        day.FilledCount = static_cast<uint16_t>(S);
    }
    return BuildMinuteReply(header(kind, 2500), list);
}

// Needs at least one bar, since the head takes its close from the newest; more than 500 are cut to
// 500.
QByteArray makeDayReply(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0.0, 25.0);
    n = std::min(n, 500);
    std::vector<TDayBar> bars(static_cast<size_t>(n));
    double price = 2500;
    int y = 2026, mo = 12, dd = 1;
    // Generate oldest last: fill from the newest backwards in time.
    std::vector<TDayBar> rev;
    for (int i = 0; i < n; ++i) {
        TDayBar b;
        b.Date = y * 10000 + mo * 100 + dd;
        const double o = price;
        price = std::max(100.0, price + step(rng));
        b.Open = static_cast<int32_t>(o);
        b.Close = static_cast<int32_t>(price);
        b.High = static_cast<int32_t>(std::max(o, price) + std::abs(step(rng)));
        b.Low = static_cast<int32_t>(std::min(o, price) - std::abs(step(rng)));
        b.Volume = 100000 + static_cast<int32_t>(rng() % 900000);
        rev.push_back(b);
        // Steps one day back, with 28 days to each month so that every date exists: 20261201 is
        // followed by 20261128.
        if (--dd == 0) {
            dd = 28;
            if (--mo == 0) {
                mo = 12;
                --y;
            }
        }
    }
    return BuildDayReply(header(0, rev.front().Close), rev);
}

} // namespace qv::chartdump
