#pragma once
// What the chart painting benchmarks share: the application object text drawing needs, a reply
// header, the three canvases at 1920x1080, twenty full minute days and five hundred day bars.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <QGuiApplication>

#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "platform/canvas/Canvas.h"
#include "platform/text/LittleEndian.h"

namespace qv::bench {

inline QGuiApplication* app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    return a;
}

inline std::array<uint8_t, kChartHeadSize> header(int kind)
{
    std::array<uint8_t, kChartHeadSize> h{};
    le::put<uint16_t>(h.data(), ChartHeadAt::CodeNumber, 7203);
    le::put<int32_t>(h.data(), ChartHeadAt::PrevClose, 2500);
    h[ChartHeadAt::SessionCode] = 15;
    h[ChartHeadAt::Market] = 1;
    h[ChartHeadAt::MarketKind] = static_cast<uint8_t>(kind);
    return h;
}

struct Images {
    TCanvas chart{1920, 1080}, time{1920, 20}, scale{90, 1080};
    void bind(TRirarDraw& e)
    {
        EngineState(e).ChartImage() = &chart;
        EngineState(e).TimeImage() = &time;
        EngineState(e).ScaleImage() = &scale;
    }
};

// 20 days x 1440 minutes around 2500, newest first; hourRise lifts each hour's prices.
inline std::vector<TMinuteDay> twentyMinuteDays(int hourRise)
{
    std::vector<TMinuteDay> days(20);
    for (int d = 0; d < 20; ++d) {
        TMinuteDay& day = days[static_cast<size_t>(d)];
        day.Date = 20261220 - d;
        doubleToReal48(1.0, day.SplitRatioRaw.data());
        for (int m = 1; m <= 1440; ++m) {
            const int p = 2500 + (m * 37 + d * 11) % 40 + (m / 60) * hourRise;
            day.Bars[static_cast<size_t>(m)] = {p, p + 3, p - 3, p + 1, m * 100};
        }
        day.FilledCount = 1440;
    }
    return days;
}

// 500 day bars around 2500 in 28-day months, newest first.
inline std::vector<TDayBar> fiveHundredDays()
{
    std::vector<TDayBar> bars;
    int price = 2500;
    for (int j = 0; j < 500; ++j) {
        TDayBar b;
        const int day = 500 - j;
        b.Date = 20240000 + (day / 336) * 10000 + (day / 28 % 12 + 1) * 100 + day % 28 + 1;
        b.Open = price;
        price += (j * 37 % 11) - 5;
        b.Close = price;
        b.High = std::max(b.Open, b.Close) + 6;
        b.Low = std::min(b.Open, b.Close) - 6;
        b.Volume = 10000 + (j * 7919 % 5000);
        b.Count = 1;
        bars.push_back(b);
    }
    return bars;
}

// An engine holding twenty full one-minute days, drawing on img (which must outlive it).
inline std::unique_ptr<TRirarDraw> minuteEngine(Images& img, int hourRise)
{
    auto e = std::make_unique<TRirarDraw>();
    e->StoreMinuteReply(BuildMinuteReply(header(6), twentyMinuteDays(hourRise)), 20);
    img.bind(*e);
    EngineState(*e).ChartMode() = 1;
    EngineState(*e).IntervalKind() = 0;
    return e;
}

// About twenty indicator entries covering every family. Stored codes of the day catalogue;
// intraday sets name codes from 20 on one lower. only > 0 keeps the price and entry number
// only of the set.
inline void indicatorSet(TRirarDraw& e, bool intraday, int only = 0)
{
    const int s = intraday ? 1 : 0;
    const TTechEntry set[] = {
        {1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}},          // price (peak labels on)
        {2, 2, 0, {0, 1, 0, 0, 0, 0}, {0, 2}},                      // volume
        {9, 1, 1, {0, 25, 20, 2, 0, 0}, {0, 6, 3}},                 // Bollinger
        {10, 1, 1, {0, 26, 9, 26, 52, 26}, {0, 1, 2, 3, 4, 6}},     // cloud
        {11, 3, 0, {0, 14, 9, 9, 1, 1}, {0, 1, 2, 3, 6}},           // DMI
        {12, 4, 0, {0, 12, 26, 9, 1, 1}, {0, 1, 2, 3, 5, 6}},       // MACD with frames
        {5, 5, 0, {0, 9, 0, 0, 0, 0}, {0, 3}},                      // RCI
        {8, 6, 0, {0, 9, 3, 3, 0, 0}, {0, 3}},                      // slow stochastics
        {16, 7, 0, {0, 10, 5, 1, 0, 0}, {0, 1, 2, 5, 6}},           // vector
        {17, 1, 1, {0, 20, 20, 0, 0, 0}, {0, 3, 6}},                // SAR
        {55 - s, 1, 1, {0, 22, 12, 0, 0, 0}, {0, 3, 6}},            // Fibonacci
        {24 - s, 1, 1, {0, 25, 5, -51, 4, 0}, {0, 3}},              // shifted average
        {33 - s, 8, 0, {0, 52, 26, 26, 13, 1}, {0, 1, 2, 3, 4, 5}}, // Shinohara C
        {30 - s, 8, 1, {0, 20, 1, 0, 0, 0}, {0, 6}},                // windowed OBV
        {42 - s, 1, 1, {0, 60, 2, 0, 0, 0}, {0, 3}},                // regression bands
        {43 - s, 1, 1, {0, 1, 1, 1, 0, 0}, {0, 3, 6, 2, 4}},        // pivots
        {46 - s, 1, 1, {0, 20, 0, 0, 0, 0}, {0, 3, 6, 2}},          // high-low band
        {50 - s, 1, 1, {0, 1, 0, 0, 0, 0}, {0, 3, 6, 2, 4, 5}},     // heikin-ashi
        {22 - s, 8, 1, {0, 14, 3, 0, 0, 0}, {0, 3, 6}},             // O/R ratios
        {41 - s, 8, 1, {0, 1, 1, 0, 0, 0}, {0, 3, 6}},              // kagi
    };
    EngineState(e).TechCount() = 0;
    int k = 0;
    for (const TTechEntry& t : set)
        if (++k == 1 || only == 0 || k == only)
            EngineState(e).TechList()[++EngineState(e).TechCount()] = t;
    EngineState(e).TrendColsCount() = 27; // every series in the data window
    EngineState(e).ShowHighLowValues() = true;
    EngineState(e).ShowLatestValues() = true;
    EngineState(e).Hatching() = true;
}

} // namespace qv::bench
