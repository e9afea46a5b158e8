// The rule chart's paint on the chart engine: twenty minute days held, the newest 5,440 bars
// shown, price with each technical's indicator at p = 660 (the one-minute sweep's largest period).
// The profit curve's pane is claimed by the window's own drawer, so here it is left empty.
#include <benchmark/benchmark.h>
#include "chart/model/EngineState.h"

#include "bench/chart/ChartBench.h"
#include "simulation/engine/RuleChartTexts.h"

using namespace qv;
using namespace qv::bench;
using namespace qv::sim;

namespace {

void BM_PaintRuleChartMinute5440(benchmark::State& state)
{
    app();
    const int technical = static_cast<int>(state.range(0));
    Images img;
    auto e = minuteEngine(img, 3);
    EngineState(*e).MinuteDayCount() = 20;
    EngineState(*e).ViewStart() = 1;
    EngineState(*e).ViewCount() = 5440;
    e->CalcPriceRange();
    const auto entries =
        SetupRuleChartIndicators(technical, technical == 8 ? 5 : 660, technical == 8, e->ChartMode(), false, {});
    EngineState(*e).TechCount() = 0;
    for (const TTechEntry& t : entries)
        EngineState(*e).TechList()[++EngineState(*e).TechCount()] = t;
    EngineState(*e).ExtraDrawer() = [](const TTechCall& call) { return call.StoredCode == kProfitCurveCode; };
    for (auto _ : state)
        e->PaintChart(0);
    state.counters["entries"] = e->TechCount();
}
BENCHMARK(BM_PaintRuleChartMinute5440)->DenseRange(1, 16)->Unit(benchmark::kMillisecond);

} // namespace
