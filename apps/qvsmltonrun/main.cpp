// qvsmlton-run: the optimiser without a display. Runs the sweep of every technical and parameter
// over a bar file and prints the ordered results and every trade list.
//
//   qvsmlton-run BARFILE KIND PERIOD MODE [--unit U] [--updown K] [--detail TECH PARAM]
//     KIND   1m 3m 5m 10m 15m 30m day week month
//     PERIOD bars diagnosed (N before the bars available limit it)
//     MODE   buy (buy then sell) or sell (sell then buy)
//
// Output lines (reals as %.9g of their single value):
//   run <status> N <N> Pmax <Pmax> n <n> results <count>
//   R <rank> <tech> <param> <profit> <winrate> <wins> <losses> <trades> <grossprofit> <grossloss>
//     <avgrise> <avgfall> <avgchange> <largestgain> <largestloss> <avggain> <avgloss> <payoff>
//     <holdwins> <holdlosses> <endstate>
//   T <tech> <param> <entrykey> <entryamount> <exitkey> <exitamount>   (every trade, every list)
#include <cstdio>
#include <cstring>
#include <string>

#include <QCoreApplication>

#include "simulation/engine/BarFile.h"
#include "simulation/engine/Optimiser.h"

using namespace qv::sim;

namespace {

const char* statusText(TRunStatus s)
{
    switch (s) {
    case TRunStatus::Done:
        return "done";
    case TRunStatus::TooShort:
        return "too-short";
    case TRunStatus::NoBars:
        return "no-bars";
    case TRunStatus::Stopped:
        return "stopped";
    case TRunStatus::NoResult:
        return "no-result";
    }
    return "?";
}

bool kindOf(const std::string& s, TBarKind& k)
{
    static const char* names[] = {"1m", "3m", "5m", "10m", "15m", "30m", "day", "week", "month"};
    for (int i = 0; i < 9; ++i)
        if (s == names[i]) {
            k = static_cast<TBarKind>(i);
            return true;
        }
    return false;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: qvsmlton-run BARFILE KIND(1m..30m|day|week|month) PERIOD MODE(buy|sell) "
                 "[--unit U] [--updown K] [--detail TECH PARAM]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return usage();
    TBarKind kind;
    if (!kindOf(argv[2], kind))
        return usage();
    const int period = std::atoi(argv[3]);
    const std::string modeText = argv[4];
    if (period < 1 || (modeText != "buy" && modeText != "sell"))
        return usage();
    const TTradeMode mode = modeText == "buy" ? TTradeMode::BuyFirst : TTradeMode::SellFirst;
    int unit = 1, updown = 10, detailTech = 0, detailParam = 0;
    for (int i = 5; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--unit") && i + 1 < argc)
            unit = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--updown") && i + 1 < argc)
            updown = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--detail") && i + 2 < argc) {
            detailTech = std::atoi(argv[++i]);
            detailParam = std::atoi(argv[++i]);
        } else
            return usage();
    }
    if (unit < 1 || updown < 1)
        return usage();

    static TSimBars bars;
    QString error;
    if (!ReadBarFile(QString::fromLocal8Bit(argv[1]), bars, error)) {
        std::fprintf(stderr, "qvsmlton-run: %s\n", qPrintable(error));
        return 1;
    }
    static TOptimiser opt;
    TRunStatus status;
    if (detailTech > 0) {
        status = opt.RunRankingDetailDiagnosis(bars, detailTech, detailParam, mode, updown, unit);
    } else {
        TOptimiserInput in;
        in.Bars = &bars;
        in.PeriodBars = period;
        in.AvailableBars = bars.n;
        in.Kind = kind;
        in.Mode = mode;
        in.UpDownPos = updown;
        in.Unit = unit;
        status = opt.RunOptimalDiagnosis(in);
    }
    std::printf("run %s N %d Pmax %d n %d results %d\n", statusText(status), opt.N(), opt.Pmax(), bars.n,
                opt.resultCount());
    const auto& list = opt.resultList();
    for (size_t k = 1; k < list.size(); ++k) {
        const RuleResult& r = list[k];
        if (r.empty())
            continue;
        std::printf("R %u %u %u %.9g %.9g %u %u %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d %d %u\n",
                    r.Rank, r.Technical, r.Parameter, double(r.RealisedProfit), double(r.WinRate), r.WinCount,
                    r.LossCount, r.TradeCount, double(r.GrossProfit), double(r.GrossLoss), double(r.AvgRise),
                    double(r.AvgFall), double(r.AvgChange), double(r.LargestGain), double(r.LargestLoss),
                    double(r.AvgGain), double(r.AvgLoss), double(r.PayoffRatio), r.AvgHoldWins, r.AvgHoldLosses,
                    r.EndState);
    }
    for (int t = 1; t <= kTechnicals; ++t)
        for (int p = 1; p <= kMaxParameter; ++p) {
            const TradeList& l = opt.trades(t, p);
            for (const TradeEntry& e : l.Trades)
                std::printf("T %d %d %d %d %d %d\n", t, p, e.EntryKey, e.EntryAmount, e.ExitKey, e.ExitAmount);
        }
    return status == TRunStatus::Done || status == TRunStatus::NoResult ? 0 : 1;
}
