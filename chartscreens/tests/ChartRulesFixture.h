/*
 * Builds the engine and the records the chart tests run on, so that a test sets just the fields it
 * is about. StockEngine writes a whole header; SetSplitRatio, SetLive and SetDays then replace
 * parts of it or the raw day block, and TakeRecords applies a reply to the result. The header is a
 * byte block addressed by fixed offsets, so StockEngine and the setters must agree on them.
 */
#pragma once
// An engine with a chart record of a stock: code 7203 on Tokyo, no decimals, volumes in shares.

#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chartscreens/engine/ChartArrival.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"

#include <cstring>
#include <memory>

namespace qv::test {

inline void SetSplitRatio(TRirarDraw& e, double ratio)
{
    const auto r = doubleToReal48(ratio);
    std::memcpy(EngineState(e).ChartHeader().data() + 78, r->data(), 6);
}

inline std::unique_ptr<TRirarDraw> StockEngine(int chartMode, int32_t date = 20240110)
{
    auto e = std::make_unique<TRirarDraw>();
    uint8_t* h = EngineState(*e).ChartHeader().data();
    // Zeroing comes first, as it would wipe the fields set below. It also leaves zeros behind the
    // nine bytes of the name in its 12-byte field.
    EngineState(*e).ChartHeader().fill(0);
    le::put<int32_t>(h, 0, date);
    h[5] = 1;
    le::put<uint16_t>(h, 6, 7203);
    // The live fields, like the session fields from 346, start empty and not 0, so an engine
    // without SetLive stands for a day before its first trade.
    for (int o : {17, 21, 25, 29, 41, 89})
        le::put<int32_t>(h, size_t(o), kEmpty);
    le::put<int32_t>(h, 54, 2000);
    le::put<int32_t>(h, 58, 1500000);
    const QByteArray name = toSjis(u"ﾄﾖﾀ自動車");
    std::memcpy(h + 62, name.constData(), size_t(std::min<qsizetype>(name.size(), 12)));
    h[76] = 11;
    SetSplitRatio(*e, 1.0);
    le::put<uint16_t>(h, 125, 100);
    for (int k = 0; k < 6; ++k)
        le::put<int32_t>(h, size_t(346 + 4 * k), kEmpty);
    h[374] = 4;
    std::memcpy(h + 450, "7203", 4);
    EngineState(*e).ChartMode() = chartMode;
    return e;
}

inline void SetLive(TRirarDraw& e, int32_t open, int32_t high, int32_t low, int32_t close, int32_t volume,
                    int32_t turnover)
{
    uint8_t* h = EngineState(e).ChartHeader().data();
    le::put<int32_t>(h, 17, open);
    le::put<int32_t>(h, 21, high);
    le::put<int32_t>(h, 25, low);
    le::put<int32_t>(h, 29, close);
    le::put<int32_t>(h, 41, volume);
    le::put<int32_t>(h, 89, turnover);
}

// Day records newest first into the raw block (as a day reply leaves them).
inline void SetDays(TRirarDraw& e, const std::vector<TDayBar>& bars)
{
    // Clears what an earlier call left, as a shorter set would otherwise keep old bars behind it.
    // Element 0 is not used.
    for (int j = 1; j <= kMaxDayBars; ++j)
        EngineState(e).DayBars()[j] = TDayBar{};
    for (size_t k = 0; k < bars.size(); ++k)
        EngineState(e).DayBars()[int(k) + 1] = bars[k];
    EngineState(e).DayCount() = int(bars.size());
}

// Factor 100000 means no split. Count is the volume in thousands, cut off: 5000 gives 5 and 300
// gives 0.
inline TDayBar Day(int32_t date, int32_t o, int32_t h, int32_t l, int32_t c, int32_t v, int32_t factor = 100000)
{
    TDayBar b;
    b.Date = date;
    b.Open = o;
    b.High = h;
    b.Low = l;
    b.Close = c;
    b.Volume = v;
    b.Count = v / 1000;
    b.SplitFactor = factor;
    return b;
}

// A day-record reply taken by the chart screens' rules; the records held (0: none left).
inline int TakeRecords(TRirarDraw& e, TRecvMode mode, const TChartRecordContext& ctx, TCurrentBarCarry& carry)
{
    // The change is new for each reply, while carry belongs to the caller and is passed again when
    // a later reply updates the same bars.
    TChartChange c;
    AddChartRecords(c, e, mode, ctx, carry);
    return e.Prepare(c);
}

} // namespace qv::test
