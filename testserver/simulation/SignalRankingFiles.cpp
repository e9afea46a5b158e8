#include "testserver/simulation/SignalRankingFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "testserver/market/Market.h"
#include "testserver/records/Records.h"

namespace qv::ts {

namespace {

constexpr int kHead = 256, kRecord = 256, kListed = 30, kDiagnosed = 500, kCandidates = 45;
// The rule every row is ranked by (technical 2): a buy when the p-day relative strength falls to
// 30 and its sale when it reaches 80; a sell-first trade the other way round.
constexpr int kTechnical = 2;
// Bars after an entry whose high, low and close give the rise, fall and change.
constexpr int kExcursionBars = 10;
constexpr double kNoLossRatio = 2147483648.0;
constexpr double kNoValue = 999999999999.0;

struct Ranked {
    QByteArray bytes;
    float winRate = 0;
};

// Sums as the ranking's single-precision fields hold them: formed wide, then rounded.
float addF(float acc, double x) { return static_cast<float>(static_cast<double>(acc) + x); }

// The figures of one backtest, in the order of the record's 83-byte result block.
struct BacktestFigures {
    uint16_t parameter = 0;
    uint16_t trades = 0, wins = 0, losses = 0;
    float grossGain = 0, grossLoss = 0, returnSum = 0, riseSum = 0, fallSum = 0, endSum = 0;
    float largestGain = 0, largestLoss = 0;
    int32_t holdWins = 0, holdLosses = 0;
    uint8_t endState = 2;
};

// One stock's bars, 1 the newest, and their relative strength over p moves.
class Backtest {
public:
    Backtest(const std::vector<DayBar>& days, int p, bool sell, int64_t unit)
        : p_(p), sell_(sell), unit_(unit), n_(static_cast<int>(days.size()))
    {
        bars_.resize(static_cast<size_t>(n_) + 2);
        for (int i = 1; i <= n_; ++i)
            bars_[static_cast<size_t>(i)] = days[static_cast<size_t>(n_ - i)];
        // The strength of bar t over the p moves of closes t .. t + p; where the window lies
        // too far back for the program's rule it stays without a value.
        const int count = n_ - 2 * p + 1;
        rsi_.assign(static_cast<size_t>(n_) + 2, kNoValue);
        for (int t = 1; t <= count; ++t) {
            int64_t up = 0, down = 0;
            for (int m = t; m < t + p; ++m) {
                const int64_t move = close(m) - close(m + 1);
                (move > 0 ? up : down) += move > 0 ? move : -move;
            }
            rsi_[static_cast<size_t>(t)] =
                up + down == 0 ? 50.0 : static_cast<double>(up) * 100.0 / static_cast<double>(up + down);
        }
    }

    // The trades from the oldest diagnosed bar on: an entry on the strength turning into the
    // trade's direction, the exit on its other end, both carried out at the next bar's open; a
    // trade still open at the newest bar is valued at its close and not counted.
    BacktestFigures run()
    {
        BacktestFigures f;
        f.parameter = static_cast<uint16_t>(p_);
        const int N = std::min(kDiagnosed, n_);
        for (int i = N - 1; i >= 1; --i) {
            if (!entering(i))
                continue;
            const int k0 = i > 1 ? 1 : 0;
            const double price = k0 ? open(i - 1) : close(i);
            double hm = 0, lm = 2147483647, ce = 0;
            for (int j = i - k0; j >= 1 && j > i - k0 - kExcursionBars; --j) {
                hm = std::max(hm, static_cast<double>(bar(j).high));
                lm = std::min(lm, static_cast<double>(bar(j).low));
                ce = close(j);
            }
            if (price > 0) {
                f.riseSum = addF(f.riseSum, (hm - price) / price);
                f.fallSum = addF(f.fallSum, (lm - price) / price);
                f.endSum = addF(f.endSum, (ce - price) / price);
            }
            int e = i - 1;
            while (e >= 1 && !leaving(e))
                --e;
            if (e < 1) {
                f.endState = 0;
                const int64_t last = close(1) * unit_;
                book(f, true, i, 0, i > 1 ? open(i - 1) * unit_ : last, last);
                break;
            }
            const int64_t entry = (i == 1 ? close(1) : open(i - 1)) * unit_;
            const int64_t exit = (e == 1 ? close(1) : open(e - 1)) * unit_;
            const bool counted = i > 1 && e > 1;
            book(f, !counted, i, e, entry, exit);
            if (counted)
                ++f.trades;
            if (e == 1)
                f.endState = 1;
            i = e;
        }
        return f;
    }

private:
    const DayBar& bar(int i) const { return bars_[static_cast<size_t>(i)]; }
    int64_t close(int i) const { return bar(i).close; }
    int64_t open(int i) const { return bar(i).open; }

    // Buy first: the strength falls to 30 at bar i; sell first: it reaches 80.
    bool entering(int i) const
    {
        const double s0 = rsi_[static_cast<size_t>(i)], s1 = rsi_[static_cast<size_t>(i + 1)];
        if (s1 == kNoValue)
            return false;
        return sell_ ? s0 >= 80 && s1 < 80 : s0 <= 30 && s1 > 30;
    }
    bool leaving(int e) const
    {
        const double s0 = rsi_[static_cast<size_t>(e)];
        return sell_ ? s0 <= 30 : s0 >= 80;
    }

    // A trade from amount a to amount b (held long); one beyond the 32-bit range books nothing.
    static void book(BacktestFigures& f, bool provisional, int i, int e, int64_t a, int64_t b)
    {
        const auto outside = [](int64_t v) { return v <= -2147483647 || v >= 2147483647; };
        if (outside(a) || outside(b) || a == 0)
            return;
        f.returnSum = addF(f.returnSum, static_cast<double>(b - a) / static_cast<double>(a));
        if (b > a) {
            const double gain = static_cast<double>(b - a);
            f.grossGain = addF(f.grossGain, gain);
            f.wins += provisional ? 0 : 1;
            f.largestGain = std::max(f.largestGain, static_cast<float>(gain));
            f.holdWins += std::max(0, i - e);
        } else if (b < a) {
            const double loss = static_cast<double>(a - b);
            f.grossLoss = addF(f.grossLoss, loss);
            f.losses += provisional ? 0 : 1;
            f.largestLoss = std::max(f.largestLoss, static_cast<float>(loss));
            f.holdLosses += std::max(0, i - e);
        }
    }

    int p_;
    bool sell_;
    int64_t unit_;
    int n_;
    std::vector<DayBar> bars_;
    std::vector<double> rsi_;
};

// The 83-byte result block of a record; a sell-first run counts the falls as its wins.
void putResult(char* p, const BacktestFigures& f, bool sell)
{
    const float gross = sell ? f.grossLoss : f.grossGain, lost = sell ? f.grossGain : f.grossLoss;
    const int wins = sell ? f.losses : f.wins, losses = sell ? f.wins : f.losses;
    const int k = f.trades;
    const float avgGain = wins > 0 ? static_cast<float>(static_cast<double>(gross) / wins) : 0.0f;
    const float avgLoss = losses > 0 ? static_cast<float>(static_cast<double>(lost) / losses) : 0.0f;
    le::put<uint16_t>(p, 2, kTechnical);
    le::put<uint16_t>(p, 4, f.parameter);
    le::put<float>(p, 10, static_cast<float>(static_cast<double>(gross) - static_cast<double>(lost)));
    le::put<float>(p, 14, lost);
    le::put<float>(p, 18, gross);
    le::put<uint16_t>(p, 26, f.trades);
    le::put<uint16_t>(p, 28, static_cast<uint16_t>(wins));
    le::put<uint16_t>(p, 30, static_cast<uint16_t>(losses));
    le::put<float>(p, 32,
                   wins + losses > 0 ? static_cast<float>(static_cast<double>(wins) / (wins + losses) * 100) : 0);
    le::put<float>(p, 38, !sell && k > 0 ? static_cast<float>(static_cast<double>(f.returnSum) / k) : 0);
    le::put<float>(p, 42, static_cast<float>(static_cast<double>(f.riseSum) / k * 100));
    le::put<float>(p, 46, static_cast<float>(static_cast<double>(f.fallSum) / k * 100));
    le::put<float>(p, 50, static_cast<float>(static_cast<double>(f.endSum) / k * 100));
    le::put<float>(p, 54, sell ? f.largestLoss : f.largestGain);
    le::put<float>(p, 58, sell ? f.largestGain : f.largestLoss);
    le::put<float>(p, 62, avgGain);
    le::put<float>(p, 66, avgLoss);
    le::put<float>(p, 70,
                   avgLoss == 0 ? static_cast<float>(kNoLossRatio)
                                : static_cast<float>(static_cast<double>(avgGain) / static_cast<double>(avgLoss)));
    le::put<int32_t>(p, 74, wins > 0 ? (sell ? f.holdLosses : f.holdWins) / wins : 0);
    le::put<int32_t>(p, 78, losses > 0 ? (sell ? f.holdWins : f.holdLosses) / losses : 0);
    p[82] = static_cast<char>(f.endState);
}

} // namespace

QByteArray SignalRankingFile(Market& market, int kind, int32_t date, uint8_t sequence, bool damaged)
{
    const bool sell = kind == 3 || kind == 4 || kind == 6 || kind == 8;
    const bool waiting = kind >= 5;
    std::vector<Ranked> ranked;
    const QDate closedDay = market.lastClosedDay();
    // A window of the stocks per kind keeps the file quick to build; kinds overlap in part.
    std::vector<const Instrument*> stocks;
    for (const Instrument& inst : market.instruments())
        if (inst.isStock())
            stocks.push_back(&inst);
    const size_t first = stocks.empty() ? 0 : static_cast<size_t>(kind * 11) % stocks.size();
    for (size_t n = 0; n < std::min<size_t>(kCandidates, stocks.size()); ++n) {
        const Instrument& inst = *stocks[(first + n) % stocks.size()];
        std::vector<DayBar> days = market.dayBars(inst, kDiagnosed + 1);
        // Only closed days: a running session's partial bar is not ranked.
        if (!days.empty() && days.back().date > closedDay)
            days.pop_back();
        if (days.size() > size_t(kDiagnosed))
            days.erase(days.begin());
        if (days.size() < 60)
            continue;
        // Each kind and stock its own period, so the lists differ.
        const int parameter = 5 + (inst.number + kind) % 20;
        const BacktestFigures figures = Backtest(days, parameter, sell, std::max(1, inst.lot)).run();
        // A ranked rule has traded more than once.
        if (figures.trades <= 1)
            continue;
        QByteArray rec(kRecord, '\0');
        char* p = rec.data();
        le::put<int32_t>(p, 4, inst.number);
        le::put<int32_t>(p, 8, inst.market == 1 ? 1 : inst.market == 3 ? 3 : 9);
        putResult(p + 12, figures, sell);
        p[95] = waiting ? 0 : 1;
        le::put<float>(p, 96, 2147483647.0f);
        const DayBar& last = days.back();
        const DayBar& prev = days[days.size() - 2];
        const double scale = inst.decimals == 0 ? 1.0 : std::pow(10.0, inst.decimals);
        le::put<float>(p, 100, static_cast<float>(last.close / scale));
        le::put<float>(p, 104, static_cast<float>((last.close - prev.close) / scale));
        le::put<float>(p, 108, static_cast<float>(last.volume));
        le::put<uint16_t>(p, 112, static_cast<uint16_t>(std::clamp(inst.lot, 0, 65535)));
        const QByteArray name = sjisField(inst.name, 12);
        std::memcpy(p + 114, name.constData(), 12);
        p[126] = inst.number % 5 == 0 ? 1 : 0;
        p[127] = static_cast<char>(inst.shownDecimals);
        const QByteArray code = inst.code.toLatin1().leftJustified(4, ' ').left(4);
        std::memcpy(p + 128, code.constData(), 4);
        ranked.push_back({rec, le::get<float>(p, 12 + 32)});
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
