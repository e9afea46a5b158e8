#include "testserver/simulation/SignalRankingFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "simulation/engine/RuleBacktest.h"
#include "testserver/market/Market.h"

namespace qv::ts {

namespace {

constexpr int kHead = 256, kRecord = 256, kListed = 30, kDiagnosed = 500, kCandidates = 45;

struct Ranked {
    QByteArray bytes;
    float winRate = 0;
};

} // namespace

QByteArray SignalRankingFile(Market& market, int kind, int32_t date, uint8_t sequence, bool damaged)
{
    const bool sell = kind == 3 || kind == 4 || kind == 6 || kind == 8;
    const bool waiting = kind >= 5;
    std::vector<Ranked> ranked;
    // A window of the stocks per kind keeps the file quick to build; kinds overlap in part.
    std::vector<const Instrument*> stocks;
    for (const Instrument& inst : market.instruments())
        if (inst.isStock())
            stocks.push_back(&inst);
    const size_t first = stocks.empty() ? 0 : static_cast<size_t>(kind * 11) % stocks.size();
    for (size_t n = 0; n < std::min<size_t>(kCandidates, stocks.size()); ++n) {
        const Instrument& inst = *stocks[(first + n) % stocks.size()];
        const std::vector<DayBar> days = market.dayBars(inst, kDiagnosed);
        if (days.size() < 60)
            continue;
        auto bars = std::make_unique<sim::TSimBars>();
        int count = 0;
        for (auto it = days.rbegin(); it != days.rend(); ++it) {
            const int32_t key = it->date.year() * 10000 + it->date.month() * 100 + it->date.day();
            bars->Bars[static_cast<size_t>(++count)] =
                TCalcBar{key,     it->open,  it->high,
                         it->low, it->close, static_cast<int32_t>(std::min<int64_t>(it->volume, INT32_MAX)),
                         NoSplit, 0,         0};
        }
        bars->finish(count);
        // Each kind and stock its own technical and parameter, so the lists differ.
        const int technical = 1 + (inst.number + kind * 5) % sim::kTechnicals;
        const int parameter = 5 + (inst.number + kind) % 20;
        sim::TBacktestSetup setup;
        setup.Bars = bars.get();
        setup.N = std::min(kDiagnosed, bars->n);
        setup.Mode = sell ? sim::TTradeMode::SellFirst : sim::TTradeMode::BuyFirst;
        setup.MinTrades = 1;
        setup.Unit = std::max(1, inst.lot);
        setup.Kind = sim::TBarKind::Day;
        setup.DetailRun = true;
        setup.Enabled[static_cast<size_t>(technical)] = true;
        sim::TRuleBacktest backtest(setup);
        backtest.series().resetDi();
        sim::RuleResult result;
        sim::TradeList trades;
        if (!backtest.run(technical, parameter, result, trades))
            continue;
        QByteArray rec(kRecord, '\0');
        char* p = rec.data();
        le::put<int32_t>(p, 4, inst.number);
        le::put<int32_t>(p, 8, inst.market == 1 ? 1 : inst.market == 3 ? 3 : 9);
        result.toBytes(reinterpret_cast<uint8_t*>(p + 12));
        p[95] = waiting ? 0 : 1;
        le::put<float>(p, 96, 2147483647.0f);
        const DayBar& last = days.back();
        const DayBar& prev = days[days.size() - 2];
        const double scale = inst.decimals == 0 ? 1.0 : std::pow(10.0, inst.decimals);
        le::put<float>(p, 100, static_cast<float>(last.close / scale));
        le::put<float>(p, 104, static_cast<float>((last.close - prev.close) / scale));
        le::put<float>(p, 108, static_cast<float>(last.volume));
        le::put<uint16_t>(p, 112, static_cast<uint16_t>(std::clamp(inst.lot, 0, 65535)));
        QByteArray name = toSjis(inst.name).left(12);
        name = name.leftJustified(12, ' ');
        std::memcpy(p + 114, name.constData(), 12);
        p[126] = inst.number % 5 == 0 ? 1 : 0;
        p[127] = static_cast<char>(inst.shownDecimals);
        const QByteArray code = inst.code.toLatin1().leftJustified(4, ' ').left(4);
        std::memcpy(p + 128, code.constData(), 4);
        ranked.push_back({rec, result.WinRate});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.winRate > b.winRate; });
    if (ranked.size() > kListed)
        ranked.resize(kListed);
    QByteArray out(kHead, '\0');
    const int held = static_cast<int>(ranked.size());
    le::put<int32_t>(out.data(), 0, damaged ? held + 1 : held);
    le::put<int32_t>(out.data(), 4, date);
    out[8] = static_cast<char>(sequence);
    out[9] = sell ? 1 : 0;
    out[10] = 13; // win rate
    out[11] = 0;  // descending
    for (const Ranked& r : ranked)
        out += r.bytes;
    return out;
}

} // namespace qv::ts
