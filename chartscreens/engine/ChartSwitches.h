#pragma once
// The chart engine's display switches from the chart settings, the same for the main chart
// (TChartRegInfo) and the separate chart windows (TRirarRegInfo), whose fields share the names.

#include "chart/model/RirarDraw.h"

namespace qv {

template <class TSettings>
void ApplyDisplaySwitches(TRirarDraw& e, const TSettings& s)
{
    using S = TRirarDraw::TSwitch;
    e.SetShowQuotes(s.KehaiDrawMode);
    e.SetSwitch(S::HighLowLines, s.HiLowLineMode != 0);
    e.SetSwitch(S::PrevCloseLine, s.BValueMode != 0);
    e.SetSwitch(S::TickVwap, s.VWapLineMode != 0);
    e.SetSwitch(S::MinuteVwap, s.VWapLineMode2 != 0);
    e.SetSwitch(S::HighLowValues, s.KoyamaMode != 0);
    e.SetSwitch(S::CumulativeVolume, s.VTotalLineMode != 0);
    e.SetSwitch(S::Hatching, s.AmikakeMode != 0);
    e.SetRightsOffAdjusted(s.Kenriochi);
}

} // namespace qv
