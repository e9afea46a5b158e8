/*
 * Keeps the chart modes' names in one table and reads them through one range-checked lookup.
 */
#include "core/vocabulary/ChartMode.h"

namespace qv {

namespace {

using M = TChartMode;

// A row's position must equal its mode number, because FindChartMode indexes with it: mode 2 reads
// the third row, Day. The assertion below checks the row count, not the order.
constexpr TChartModeInfo kModes[] = {
    {M::Tick, "ティック", "テｨｯク", ""}, {M::Minute, "分足", "分足", ""},  {M::Day, "日足", "日足", "日"},
    {M::Week, "週足", "週足", "週"},     {M::Month, "月足", "月足", "月"},
};
static_assert(std::size(kModes) == kChartModes);

} // namespace

std::span<const TChartModeInfo> ChartModes() { return kModes; }

const TChartModeInfo* FindChartMode(int mode) { return mode >= 0 && mode < kChartModes ? &kModes[mode] : nullptr; }

QString ChartModeName(int mode)
{
    const TChartModeInfo* m = FindChartMode(mode);
    return m ? QString::fromUtf8(m->Name) : QString();
}

QString ChartModeBoxName(int mode)
{
    const TChartModeInfo* m = FindChartMode(mode);
    return m ? QString::fromUtf8(m->BoxName) : QString();
}

QString ChartModeUnit(int mode)
{
    const TChartModeInfo* m = FindChartMode(mode);
    return m ? QString::fromUtf8(m->Unit) : QString();
}

} // namespace qv
