/*
 * Pairs each indicator code with its drawing function and feeds the pairs into the technical
 * dispatch table. At compile time the pairs are checked against the indicator table, so a row
 * added, removed or moved on one side alone stops the build. At run time InstallTechDrawers walks
 * the same pairs and registers those whose slot is still free.
 */
#include "chart/indicators/TechDrawers.h"

#include "chart/calc/IndicatorTable.h"

namespace qv {

namespace {

struct TDrawerRow {
    int code;
    TTechDrawer draw;
};

// In the order of the indicator table's rows, one drawer each.
constexpr TDrawerRow kDrawers[] = {
    {1, DrawPriceChart},
    {2, DrawVolumeChart},
    {3, DrawMovingAverage},
    {4, DrawPriceDeviation},
    {5, DrawRci},
    {6, DrawStochasticK},
    {7, DrawStochasticD},
    {8, DrawSlowStochastic},
    {9, DrawBollingerBands},
    {10, DrawCloudChart},
    {11, DrawDirectionalMovement},
    {12, DrawMacd},
    {13, DrawVolumeRatio},
    {14, DrawRsi},
    {15, DrawVolumeByPrice},
    {16, DrawVector},
    {17, DrawParabolic},
    {18, DrawKagiPercent},
    {19, DrawPsychological},
    {20, DrawMarginBalance},
    {21, DrawLineBreak},
    {22, DrawRatioLines},
    {23, DrawAverageBoxes},
    {24, DrawShiftedAverage},
    {25, DrawMomentum},
    {26, DrawSlowStochasticK},
    {27, DrawSlowStochasticD},
    {28, DrawVolumeAverage},
    {29, DrawVolumeDeviation},
    {30, DrawWindowedObv},
    {31, DrawPricePsychology},
    {32, DrawShinoharaAB},
    {33, DrawShinoharaC},
    {34, DrawVolumeRsi},
    {35, DrawHlcBars},
    {36, DrawReverseWatch},
    {37, DrawPointAndFigure},
    {38, DrawWakoVolumeRatio},
    {39, DrawTwoLineDeviation},
    {40, DrawCoppock},
    {41, DrawKagi},
    {42, DrawRegression},
    {43, DrawPivots},
    {44, DrawEma},
    {45, DrawVwma},
    {46, DrawHighLowBand},
    {47, DrawPriceMarks},
    {48, DrawArrowBars},
    {49, DrawOhlcBars},
    {50, DrawHeikinAshi},
    {51, DrawAverageCandles},
    {52, DrawRoc},
    {53, DrawInvertedCandles},
    {54, DrawScaledAverage},
    {55, DrawFibonacciLevels},
};

// Only the codes are compared: the null-pointer checks of the sanitizer build keep a function's
// address from being a constant here, and every row names its drawer anyway.
constexpr bool drawsEveryRow()
{
    // The lengths must agree before the loop runs, because it indexes kDrawers by the length of
    // TechTable.
    if (std::size(kDrawers) != TechTable.size())
        return false;
    for (size_t i = 0; i < TechTable.size(); ++i)
        if (kDrawers[i].code != TechTable[i].code)
            return false;
    return true;
}
static_assert(drawsEveryRow(), "one drawer per row of the indicator table, in row order");

} // namespace

void InstallTechDrawers()
{
    // The slot is tested code by code, so one drawer set beforehand leaves the other 54 to be
    // filled here, and a second call finds the slots taken and replaces nothing.
    for (const TDrawerRow& d : kDrawers)
        if (!GetTechDrawer(d.code))
            SetTechDrawer(d.code, d.draw);
}

} // namespace qv
