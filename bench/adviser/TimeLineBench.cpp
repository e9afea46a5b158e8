// The time line's build: the worst-case history (224 codes with 100 events each, every condition
// shown), which is over the line limit and only counted, and a history just under the limit,
// whose lines are built, sorted and grouped. Each run reports the lines and the peak resident
// memory of the process (targets: under 0.2 s and under 2 s, linear in the lines).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "adviser/engine/TimeLine.h"

using namespace qv::adv;

namespace {

// codes x events per code, every event qualifying.
std::unique_ptr<ExtractHistoryTable> history(int codes, int events)
{
    auto t = std::make_unique<ExtractHistoryTable>();
    int seq = 1;
    for (int e = 0; e < events; ++e)
        for (int c = 0; c < codes; ++c) {
            THistorySlot& s = t->slot(1301 + c * 37);
            s.Code = QString::number(1301 + c * 37);
            THistoryEntry& x = s.Entries[size_t(s.Count++)];
            x.Seq = seq++;
            x.Kind = uint8_t(e % 3 == 2 ? 2 : 1);
            x.Time = uint16_t(900 + (e / 6) * 10 % 60 + (e / 36) * 100);
            x.ConditionNo = uint16_t(1 + (e + c) % 12);
            x.Market = 1;
            x.Section = 11;
        }
    return t;
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void run(benchmark::State& state, int codes, int events)
{
    const auto h = history(codes, events);
    const TTimeLineFilter f;
    const auto name = [](const QString& code) { return QStringLiteral("銘柄%1").arg(code); };
    const auto cond = [](int no) { return QStringLiteral("条件%1銘柄・抽出条件").arg(no); };
    int64_t lines = 0;
    for (auto _ : state) {
        TTimeLine tl;
        const TTimeLineResult r = BuildTimeLine(*h, f, name, cond, tl);
        lines = r.Lines;
        benchmark::DoNotOptimize(tl.Lines.data());
    }
    state.counters["lines"] = double(lines);
    state.counters["peak_kb"] = double(peakKb());
}

// 224 x 100: 1,131,200 lines, over the limit: counted only.
void BM_TimeLineWorstCaseCounted(benchmark::State& s) { run(s, 224, 100); }
// 119 x 70: 295,715 lines, built and sorted.
void BM_TimeLineJustUnderTheLimit(benchmark::State& s) { run(s, 119, 70); }
// Half of that, to see the growth with the lines.
void BM_TimeLineHalf(benchmark::State& s) { run(s, 84, 70); }

} // namespace

BENCHMARK(BM_TimeLineWorstCaseCounted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeLineHalf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TimeLineJustUnderTheLimit)->Unit(benchmark::kMillisecond)->Iterations(3);
