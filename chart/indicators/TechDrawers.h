#pragma once
// The drawer of every technical code: one table keyed by the rows of the indicator table.
#include "chart/indicators/ChartDrawers.h"
#include "chart/indicators/IndicatorDrawers.h"
#include "chart/model/RirarDraw.h"

namespace qv {

// Installs the drawers of codes 1..55 into the empty slots of the technical dispatch table, so
// a drawer installed by the caller stays.
void InstallTechDrawers();

// Codes 1 (price) and 2 (volume), drawn by the engine's price and volume panes.
void DrawPriceChart(TRirarDraw& e, const TTechCall& call);
void DrawVolumeChart(TRirarDraw& e, const TTechCall& call);

} // namespace qv
