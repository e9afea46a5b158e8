#pragma once
// What the chart painting benchmarks share: the application object text drawing needs, a reply
// header, the three canvases at 1920x1080 and twenty full minute days.
#include <array>
#include <vector>

#include <QGuiApplication>

#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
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
    void bind(TRirarDraw& e) { e.ChartImage = &chart; e.TimeImage = &time; e.ScaleImage = &scale; }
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

} // namespace qv::bench
