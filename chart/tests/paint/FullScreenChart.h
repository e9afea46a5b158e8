#pragma once
// An engine drawing a 1920x1080 chart, its time axis and price scale, with the price chart as its
// first entry; the paint tests build their cases on it.
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chart/tests/model/ChartFixtures.h"
#include "chart/tests/paint/GuiApp.h"
#include "platform/canvas/Canvas.h"

#include <memory>

namespace qv::test {

struct FullScreenChart {
    std::unique_ptr<TRirarDraw> e = makeEngine();
    TCanvas chart{1920, 1080}, time{1920, 20}, scale{90, 1080};

    FullScreenChart()
    {
        ensureGuiApp();
        EngineState(*e).ChartImage() = &chart;
        EngineState(*e).TimeImage() = &time;
        EngineState(*e).ScaleImage() = &scale;
        EngineState(*e).TechCount() = 1;
        EngineState(*e).TechList()[1] = TTechEntry{1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}};
    }
};

} // namespace qv::test
