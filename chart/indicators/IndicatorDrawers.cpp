/*
 * Connects technical codes 3 to 19 with their drawing functions by registering each one in the
 * drawer table, where a later lookup by code finds it.
 */
#include "chart/indicators/IndicatorDrawers.h"

namespace qv {

void InstallIndicatorDrawers()
{
    // Only empty slots are filled, so a drawer installed by the caller stays.
    const auto SetTechDrawer = [](int code, TTechDrawer d) {
        // The qv:: prefix is needed because the lambda hides the function of the same name.
        if (!GetTechDrawer(code)) qv::SetTechDrawer(code, d);
    };
    SetTechDrawer(3, DrawMovingAverage);
    SetTechDrawer(4, DrawPriceDeviation);
    SetTechDrawer(5, DrawRci);
    SetTechDrawer(6, DrawStochasticK);
    SetTechDrawer(7, DrawStochasticD);
    SetTechDrawer(8, DrawSlowStochastic);
    SetTechDrawer(9, DrawBollingerBands);
    SetTechDrawer(10, DrawCloudChart);
    SetTechDrawer(11, DrawDirectionalMovement);
    SetTechDrawer(12, DrawMacd);
    SetTechDrawer(13, DrawVolumeRatio);
    SetTechDrawer(14, DrawRsi);
    SetTechDrawer(15, DrawVolumeByPrice);
    SetTechDrawer(16, DrawVector);
    SetTechDrawer(17, DrawParabolic);
    SetTechDrawer(18, DrawKagiPercent);
    SetTechDrawer(19, DrawPsychological);
}

} // namespace qv
