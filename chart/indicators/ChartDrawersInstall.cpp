/*
 * Connects technical codes 20 to 55 with their drawers by walking a fixed table and registering an
 * entry for each code that has none yet.
 */
#include "chart/indicators/ChartDrawers.h"

#include <iterator>

namespace qv {

void InstallChartDrawers()
{
    // Position is the only link to a code: entry i serves code 20 + i, so an insertion in the
    // middle shifts every later drawer.
    static const TTechDrawer drawers[] = {
        DrawMarginBalance,   DrawLineBreak,        DrawRatioLines,       DrawAverageBoxes,    DrawShiftedAverage,
        DrawMomentum,        DrawSlowStochasticK,  DrawSlowStochasticD,  DrawVolumeAverage,   DrawVolumeDeviation,
        DrawWindowedObv,     DrawPricePsychology,  DrawShinoharaAB,      DrawShinoharaC,      DrawVolumeRsi,
        DrawHlcBars,         DrawReverseWatch,     DrawPointAndFigure,   DrawWakoVolumeRatio, DrawTwoLineDeviation,
        DrawCoppock,         DrawKagi,             DrawRegression,       DrawPivots,          DrawEma,
        DrawVwma,            DrawHighLowBand,      DrawPriceMarks,       DrawArrowBars,       DrawOhlcBars,
        DrawHeikinAshi,      DrawAverageCandles,   DrawRoc,              DrawInvertedCandles, DrawScaledAverage,
        DrawFibonacciLevels};
    // The loop reads indices 0 to 35; a shorter table would be read past its end. This checks the
    // count, not the order.
    static_assert(std::size(drawers) == 36);
    // Only empty slots are filled, so a drawer installed by the caller stays.
    for (int code = 20; code <= 55; ++code)
        if (!GetTechDrawer(code)) SetTechDrawer(code, drawers[code - 20]);
}

} // namespace qv
