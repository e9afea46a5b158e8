#pragma once
// The bars a chart draws under an x pixel, for tests that move the pointer over a chart.
#include "chart/model/RirarDraw.h"

#include <algorithm>
#include <vector>

namespace qv::test {

// Bars shown on the chart (1 = newest).
inline int ShownBars(const TRirarDraw& e) { return std::min({e.BarCount(), e.TickCount(), kMaxChartBars}); }

// Every shown bar whose drawn span holds x (narrow bars may share a pixel).
inline std::vector<int> BarsDrawnAt(const TRirarDraw& e, int x)
{
    std::vector<int> bars;
    for (int k = 1; k <= ShownBars(e); ++k)
        if (e.BarLeft()[k] <= x && x <= e.BarRight()[k])
            bars.push_back(k);
    return bars;
}

// About `samples` shown bars spread from the oldest to the newest, each with the x of its middle.
struct TBarAt {
    int Bar = 0, X = 0;
};
inline std::vector<TBarAt> BarsAcross(const TRirarDraw& e, int samples)
{
    std::vector<TBarAt> out;
    const int n = ShownBars(e);
    if (n < 1)
        return out;
    const int step = std::max(1, n / std::max(samples, 1));
    for (int k = n; k >= 1; k -= step)
        out.push_back({k, (e.BarLeft()[k] + e.BarRight()[k]) / 2});
    if (out.empty() || out.back().Bar != 1)
        out.push_back({1, (e.BarLeft()[1] + e.BarRight()[1]) / 2});
    return out;
}

} // namespace qv::test
