#pragma once
// Helpers shared by the drawers of codes 20-55.
#include <algorithm>
#include <cmath>
#include "chart/model/EngineState.h"

#include "chart/calc/QVCalc2.h"
#include "chart/indicators/DrawerSupport.h"
#include "platform/canvas/Canvas.h"

namespace qv::drawers {

// Visible count: all bars in tick mode, else no more than the tick count.
inline int visibleCount(const TRirarDraw& e) { return capShown(e, std::min(e.BarCount(), kMaxChartBars)); }

// Selects the entry's pane on the current range and scales it.
inline void selectScaled(TRirarDraw& e, int pane)
{
    EngineState(e).CurrentPane() = pane;
    e.SelectChartPane(pane);
    e.SetPaneScale();
}

// The price pane's range (slot chosen by the chart mode), scaled, with the price scale when asked.
inline void selectPriceRange(TRirarDraw& e, const TTechCall& call, int32_t scaleColour)
{
    EngineState(e).CurrentMax() = priceMax(e);
    EngineState(e).CurrentMin() = priceMin(e);
    selectScaled(e, call.Pane);
    if (evenFlag(call.ScaleFlag))
        e.DrawAxisLabels(scaleColour, true);
}

inline int barX(const TRirarDraw& e, int k) { return e.BarCentre()[std::clamp(k, 1, kMaxChartBars)]; }

inline void penLine(TCanvas* c, int x0, int y0, int x1, int y1)
{
    c->MoveTo(x0, y0);
    c->LineTo(x1, y1);
}

} // namespace qv::drawers
