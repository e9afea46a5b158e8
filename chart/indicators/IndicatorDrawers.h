#pragma once
// Drawers of technical codes 3-19: each computes its series through QVCalc, plots them in its
// pane, writes the latest values as legends and registers the series for the data window.
#include "chart/model/RirarDraw.h"

namespace qv {

void DrawMovingAverage(TRirarDraw& e, const TTechCall& call);       // 3
void DrawPriceDeviation(TRirarDraw& e, const TTechCall& call);      // 4
void DrawRci(TRirarDraw& e, const TTechCall& call);                 // 5
void DrawStochasticK(TRirarDraw& e, const TTechCall& call);         // 6
void DrawStochasticD(TRirarDraw& e, const TTechCall& call);         // 7
void DrawSlowStochastic(TRirarDraw& e, const TTechCall& call);      // 8
void DrawBollingerBands(TRirarDraw& e, const TTechCall& call);      // 9
void DrawCloudChart(TRirarDraw& e, const TTechCall& call);          // 10
void DrawDirectionalMovement(TRirarDraw& e, const TTechCall& call); // 11
void DrawMacd(TRirarDraw& e, const TTechCall& call);                // 12
void DrawVolumeRatio(TRirarDraw& e, const TTechCall& call);         // 13
void DrawRsi(TRirarDraw& e, const TTechCall& call);                 // 14
void DrawVolumeByPrice(TRirarDraw& e, const TTechCall& call);       // 15
void DrawVector(TRirarDraw& e, const TTechCall& call);              // 16
void DrawParabolic(TRirarDraw& e, const TTechCall& call);           // 17
void DrawKagiPercent(TRirarDraw& e, const TTechCall& call);         // 18
void DrawPsychological(TRirarDraw& e, const TTechCall& call);       // 19

// Half-width of the parabolic's single-bar mark for a bar body of the given width (0: a pixel).
int ParabolicMarkHalfWidth(int bodyWidth);

// Draws elements of a series moved shift bars to the right (into the empty area right of
// bar 1) or, for a negative shift, to the left. A colour of 0 or less picks that probe colour.
void PlotShiftedLine(TRirarDraw& e, int n, int start, int shift, const double* series, int colour, bool& drawn,
                     int& lastX, int& lastBar);

} // namespace qv
