#include <gtest/gtest.h>

#include "simulation/engine/Optimiser.h"
#include "simulation/engine/SimMath.h"
#include "platform/text/Sjis.h"

using namespace qv;
using namespace qv::sim;

namespace {

// Bars from closes, newest first; opens are close + 1 unless given.
TSimBars barsOf(const std::vector<int>& closes, const std::vector<int>& opens = {})
{
    TSimBars b;
    for (size_t k = 0; k < closes.size(); ++k) {
        const int c = closes[k];
        const int o = k < opens.size() && opens[k] ? opens[k] : c + 1;
        b.Bars[k + 1] = TCalcBar{20260100 + static_cast<int>(closes.size() - k),
                                 o,
                                 std::max(o, c) + 2,
                                 std::min(o, c) - 2,
                                 c,
                                 1000,
                                 NoSplit,
                                 0,
                                 0};
    }
    b.finish(static_cast<int>(closes.size()));
    return b;
}

} // namespace

TEST(SimFloat, ComparisonsCountTinyDifferencesAsEqual)
{
    struct Case {
        double a, b;
        bool eq, ge, le;
    };
    const Case cases[] = {
        {1.0, 1.0, true, true, true},
        {1.0, 1.0 + 5e-10, true, true, true},
        {1.0, 1.0 + 2e-9, false, false, true},
        {2.0, 1.0, false, true, false},
        {-100.0, -100.0000000001, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::FloatEq(c.a, c.b), c.eq) << c.a << " " << c.b;
        EXPECT_EQ(FloatGE(c.a, c.b), c.ge) << c.a << " " << c.b;
        EXPECT_EQ(sim::FloatLE(c.a, c.b), c.le) << c.a << " " << c.b;
    }
    EXPECT_TRUE(sim::FloatIsZero(1e-10));
    EXPECT_FALSE(sim::FloatIsZero(1e-8));
}

TEST(SimNames, FourteenBytesAndFoundByName)
{
    for (int r = 1; r <= 16; ++r) {
        EXPECT_EQ(sjisLength(TechnicalName(r)), 14) << r;
        EXPECT_EQ(FindRuleByName(TechnicalName(r)), r) << r;
    }
    EXPECT_EQ(FindRuleByName(QStringLiteral(" ＲＳＩ ")), 2);
    EXPECT_EQ(FindRuleByName(QStringLiteral("ボリンジャ")), 7);
    EXPECT_EQ(FindRuleByName(QStringLiteral("MACD")), kNoRule);
    EXPECT_EQ(FindRuleByName(QStringLiteral("  ")), kNoRule);
    EXPECT_EQ(TechnicalListText(10), QStringLiteral("⑩ボリュームレシオ"));
}

TEST(SimRecords, RuleResultKeepsItsByteLayout)
{
    RuleResult r;
    r.Rank = 3;
    r.Technical = 12;
    r.Parameter = 660;
    r.RealisedProfit = -1234.5f;
    r.TradeCount = 9;
    r.WinRate = 55.5f;
    r.PayoffRatio = 2147483648.0f;
    r.AvgHoldLosses = -7;
    r.EndState = 2;
    uint8_t bytes[kRuleResultSize] = {};
    r.toBytes(bytes);
    EXPECT_EQ(bytes[2], 12);
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 660);
    EXPECT_EQ(bytes[26], 9);
    EXPECT_EQ(bytes[82], 2);
    float f;
    std::memcpy(&f, bytes + 10, 4);
    EXPECT_EQ(f, -1234.5f);
    std::memcpy(&f, bytes + 70, 4);
    EXPECT_EQ(f, 2147483648.0f);
    const RuleResult back = RuleResult::fromBytes(bytes);
    uint8_t again[kRuleResultSize] = {};
    back.toBytes(again);
    EXPECT_EQ(0, std::memcmp(bytes, again, kRuleResultSize));
    // Clearing keeps the investment, the rank within the technical and the end state.
    RuleResult c = back;
    c.AvgInvestment = 5;
    c.TechRank = 4;
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.AvgInvestment, 5);
    EXPECT_EQ(c.TechRank, 4);
    EXPECT_EQ(c.EndState, 2);
    EXPECT_EQ(c.RealisedProfit, 0);
}

TEST(SimLimits, ParameterConditions)
{
    struct Case {
        int r, p, n;
        bool holds;
    };
    const Case cases[] = {
        {1, 9, 10, true},     {1, 10, 10, false},   {2, 4, 10, true},    {2, 5, 10, false},     {5, 8, 10, true},
        {5, 9, 10, false},    {13, 5, 10, true},    {13, 6, 10, false},  {8, 200, 10, true},    {8, 201, 900, false},
        {11, 20, 9, true},    {11, 21, 900, false}, {12, 102, 5, true},  {12, 103, 900, false}, {15, 30, 9, true},
        {15, 31, 900, false}, {9, 600, 10, true},   {14, 600, 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParameterHolds(c.r, c.p, c.n), c.holds) << c.r << " p " << c.p << " n " << c.n;
}

TEST(SimStates, NewPriceBarsTurnAfterBreakingTheOldestLine)
{
    TNewPriceState s;
    s.start(3, 100);
    struct Step {
        double x;
        int event;
    };
    // Up: 101 turns up, new highs add lines (the oldest dropped beyond 3 lines, so 101 is the
    // oldest after 104), a dip not below the oldest line is nothing, below it a turn down; the
    // turn keeps the two newest lines (104, 103) and the next turn up needs a close above 104.
    const Step steps[] = {{100, 0},   {101, 1}, {102, 0},  {103, 0},   {104, 0},  {102.5, 0},
                          {101.5, 0}, {101, 0}, {100, -1}, {103.5, 0}, {104.5, 1}};
    for (const Step& st : steps)
        EXPECT_EQ(s.step(st.x), st.event) << st.x;
    // p = 1 keeps a single line after a turn.
    TNewPriceState one;
    one.start(1, 100);
    EXPECT_EQ(one.step(105), 1);
    EXPECT_EQ(one.step(106), 0);
    EXPECT_EQ(one.Count, 1);
    EXPECT_EQ(one.step(104), -1);
    EXPECT_EQ(one.Count, 1);
}

TEST(SimStates, KagiTurnsOnBreakouts)
{
    // Oldest close 100 (bar 6); 3 % up sets the direction up.
    const TSimBars b = barsOf({95, 110, 98, 105, 103, 100});
    TKagiState k;
    ASSERT_TRUE(k.start(b, 3));
    EXPECT_EQ(k.Direction, 1);
    EXPECT_EQ(k.step(103), 0); // up leg
    EXPECT_EQ(k.step(105), 0); // higher, already up
    EXPECT_EQ(k.step(98), -1); // 3 % down from 105 turns, below P2 = 100: yin
    EXPECT_EQ(k.step(110), 1); // 3 % up from 98, above P2 = 100... the previous high 105: yang
    // Closes that never move p percent give no start direction.
    const TSimBars flat = barsOf({101, 100, 102, 100});
    EXPECT_FALSE(k.start(flat, 3));
    EXPECT_FALSE(k.start(b, 31));
}

namespace {

struct Booked {
    ResultAccumulator acc;
    TradeList trades;
};

// Technical 8 with p = 10 (2 %): a buy-first entry where the close falls 2 % or more below its
// 5-bar average, the exit where it comes back to the average.
Booked scan(const TSimBars& bars, int N, TBarKind kind, TTradeMode mode, bool detail = false)
{
    TBacktestSetup s;
    s.Bars = &bars;
    s.N = N;
    s.Mode = mode;
    s.Unit = 100;
    s.Kind = kind;
    s.DetailRun = detail;
    s.Enabled.fill(true);
    TRuleBacktest bt(s);
    bt.series().reset(N + 1);
    EXPECT_TRUE(PrepareTechnical(bt.series(), bars, 8, 10, N));
    Booked out;
    bt.EvaluateRuleSignals(8, 10, out.acc, out.trades);
    bt.EvaluateRuleSignals(8 + 16, 10, out.acc, out.trades);
    return out;
}

std::vector<int> closesWithDip(std::vector<int> newest)
{
    std::vector<int> c = newest;
    while (c.size() < 14)
        c.push_back(100);
    return c;
}

} // namespace

TEST(SimBacktest, ExecutionRulesAndProvisionalTrades)
{
    // Bars 1..5 newest first; the dip at bar 5 is the buy signal.
    std::vector<int> opens(14, 0);
    opens[3] = 91;  // O(4)
    opens[0] = 105; // O(1)
    struct Case {
        const char* name;
        std::vector<int> closes;
        TBarKind kind;
        int entryAmount, exitAmount, counted, wins;
        uint8_t endState;
        int holdWins;
    };
    const Case cases[] = {
        // daily: next open; exit signal on bar 2 executes at O(1)
        {"daily exit on 2", closesWithDip({100, 110, 90, 90, 90}), TBarKind::Day, 9100, 10500, 1, 1, 2, 3},
        // intraday: the signal bars' closes, counted
        {"intraday exit on 2", closesWithDip({100, 110, 90, 90, 90}), TBarKind::Min5, 9000, 11000, 1, 1, 2, 3},
        // daily exit on bar 1: provisional at C(1), end state 1
        {"daily exit on 1", closesWithDip({110, 90, 90, 90, 90}), TBarKind::Day, 9100, 11000, 0, 0, 1, 4},
        // intraday exit on bar 1 is counted
        {"intraday exit on 1", closesWithDip({110, 90, 90, 90, 90}), TBarKind::Min5, 9000, 11000, 1, 1, 2, 4},
        // no exit: the open position valued at C(1), provisional, end state 0
        {"open at the end", closesWithDip({80, 90, 90, 90, 90}), TBarKind::Day, 9100, 8000, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TSimBars bars = barsOf(c.closes, opens);
        const Booked b = scan(bars, 10, c.kind, TTradeMode::BuyFirst);
        ASSERT_EQ(b.trades.count(), 1) << c.name;
        EXPECT_EQ(b.trades.Trades[0].EntryAmount, c.entryAmount) << c.name;
        EXPECT_EQ(b.trades.Trades[0].ExitAmount, c.exitAmount) << c.name;
        EXPECT_EQ(b.trades.Trades[0].EntryKey, bars.Bars[5].Key) << c.name;
        EXPECT_EQ(b.acc.TradeCount, c.counted) << c.name;
        EXPECT_EQ(b.acc.WinCount, c.wins) << c.name;
        EXPECT_EQ(b.acc.EndState, c.endState) << c.name;
        EXPECT_EQ(b.acc.HoldWins, c.holdWins) << c.name;
    }
}

TEST(SimBacktest, SellFirstMirrorsTheLongFigures)
{
    // A spike 2 % above the average at bar 5 sells short at O(4) = 1000; the close back at the
    // average buys back at O(1) = 900.
    std::vector<int> opens(14, 0);
    opens[3] = 1000;
    opens[0] = 900;
    const TSimBars bars = barsOf(closesWithDip({100, 90, 110, 110, 110}), opens);
    const Booked b = scan(bars, 10, TBarKind::Day, TTradeMode::SellFirst);
    ASSERT_EQ(b.trades.count(), 1);
    EXPECT_EQ(b.acc.LossCount, 1); // a long loss in the accumulator
    EXPECT_EQ(b.acc.GrossLoss, 10000.0f);
    RuleResult r;
    FillRuleResult(8, 10, TTradeMode::SellFirst, b.acc, r);
    EXPECT_EQ(r.RealisedProfit, 10000.0f);
    EXPECT_EQ(r.WinCount, 1);
    EXPECT_EQ(r.LossCount, 0);
    EXPECT_EQ(r.GrossProfit, 10000.0f);
    EXPECT_EQ(r.AvgReturn, 0.0f);
    EXPECT_EQ(r.PayoffRatio, 2147483648.0f);
    EXPECT_EQ(r.WinRate, 100.0f);
}

TEST(SimBacktest, EqualAmountsAndThePayoffRules)
{
    struct Case {
        float gain, loss;
        uint16_t trades, wins, losses;
        float payoff, winRate;
    };
    const Case cases[] = {
        {300, 100, 4, 1, 1, 3.0f, 50.0f},         // plain ratio
        {300, 0, 4, 2, 0, 2147483648.0f, 100.0f}, // no losses
        {0, 300, 4, 0, 3, 0.0f, 0.0f},            // no wins: zero gain over a loss
        {0, 0, 4, 0, 0, 2147483648.0f, 0.0f},     // all broke even: no denominator
    };
    for (const Case& c : cases) {
        ResultAccumulator a;
        a.TradeCount = c.trades;
        a.GrossGain = c.gain;
        a.GrossLoss = c.loss;
        a.WinCount = c.wins;
        a.LossCount = c.losses;
        RuleResult r;
        FillRuleResult(1, 5, TTradeMode::BuyFirst, a, r);
        EXPECT_EQ(r.PayoffRatio, c.payoff) << c.gain << " " << c.loss;
        EXPECT_EQ(r.WinRate, c.winRate) << c.gain << " " << c.loss;
    }
}

TEST(SimBacktest, ResultOnlyWithMoreCountedTradesThanTheMinimum)
{
    // Four dips, each bought and sold back: four counted trades.
    std::vector<int> c;
    for (int k = 0; k < 4; ++k)
        for (int v : {100, 100, 110, 90, 100})
            c.push_back(v);
    c.insert(c.begin(), 100);
    while (c.size() < 40)
        c.push_back(100);
    const TSimBars bars = barsOf(c);
    for (int minimum : {3, 4}) {
        TBacktestSetup s;
        s.Bars = &bars;
        s.N = 30;
        s.MinTrades = minimum;
        s.Kind = TBarKind::Day;
        s.Enabled.fill(true);
        TRuleBacktest bt(s);
        RuleResult r;
        TradeList t;
        const bool written = bt.run(8, 10, r, t);
        EXPECT_EQ(written, minimum == 3) << minimum;
        EXPECT_GE(t.count(), 4);
        EXPECT_EQ(r.empty(), minimum != 3);
    }
}

TEST(SimOrdering, TopGroupRefinedRanksSkipSharedPlaces)
{
    std::vector<RuleResult> res(9);
    const auto set = [&](int k, float profit, float winRate, int wins, int p) {
        res[static_cast<size_t>(k)].Technical = 1;
        res[static_cast<size_t>(k)].Parameter = static_cast<uint16_t>(p);
        res[static_cast<size_t>(k)].RealisedProfit = profit;
        res[static_cast<size_t>(k)].WinRate = winRate;
        res[static_cast<size_t>(k)].WinCount = static_cast<uint16_t>(wins);
    };
    set(1, 500, 50, 3, 9);
    set(2, 900, 60, 4, 12);
    set(3, 900, 60, 4, 5);
    set(4, 900, 60, 2, 30);
    set(5, -50, 10, 1, 7);
    set(6, 900, 60, 4, 40);
    set(7, 500, 40, 1, 3);
    // slot 8 empty (profit 0)
    OrderRuleResults(res);
    RankRuleResults(res);
    const int params[] = {5, 12, 40, 30};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(res[static_cast<size_t>(k + 1)].Parameter, params[k]) << k;
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(res[static_cast<size_t>(k)].Rank, 1);
    EXPECT_EQ(res[5].Rank, 5);
    EXPECT_EQ(res[6].Rank, 5);
    EXPECT_TRUE(res[7].empty()); // an empty slot (profit 0) sorts above the losses
    EXPECT_EQ(res[7].Rank, 0);
    EXPECT_EQ(res[8].Parameter, 7);
    EXPECT_EQ(res[8].Rank, 7);
}

TEST(SimOptimiser, PeriodTextsParametersAndShortHistory)
{
    EXPECT_EQ(DiagnosisPeriodText(TBarKind::Day, 20050106, 20050331),
              QStringLiteral("（05年 01月 06日～05年 03月 31日）"));
    EXPECT_EQ(DiagnosisPeriodText(TBarKind::Min5, 60930, 121500), QStringLiteral("（06日09時30分～12日15時00分）"));
    struct P {
        int tech;
        const char* text;
        int p;
    };
    const P params[] = {{8, "2.0％", 10},  {8, "-40％", 200}, {11, "12本", 12}, {12, "0.14", 9}, {12, "0.06", 5},
                        {12, "2.00", 102}, {15, "5％", 5},    {1, "25", 25},    {1, "0", 0},     {2, "x", 0}};
    for (const P& c : params)
        EXPECT_EQ(ParseRankingParameter(c.tech, QString::fromUtf8(c.text)), c.p) << c.tech << " " << c.text;

    // 9 daily bars: Pmax = trunc(9 x 0.33) = 2, too short; 30 bars: Pmax 9.
    for (int count : {9, 30}) {
        std::vector<int> c;
        for (int k = 0; k < count; ++k)
            c.push_back(100 + (k * 7) % 11);
        const TSimBars bars = barsOf(c);
        TOptimiser opt;
        TOptimiserInput in;
        in.Bars = &bars;
        in.PeriodBars = 500;
        in.AvailableBars = bars.n;
        const TRunStatus st = opt.RunOptimalDiagnosis(in);
        if (count == 9)
            EXPECT_EQ(st, TRunStatus::TooShort);
        else {
            EXPECT_EQ(opt.Pmax(), 9);
            EXPECT_EQ(opt.slotCount(), 16 * 7);
        }
    }
}

TEST(SimOptimiser, StopEndsTheSweepWithinOneBacktest)
{
    std::vector<int> c;
    for (int k = 0; k < 300; ++k)
        c.push_back(1000 + (k * 37) % 101);
    const TSimBars bars = barsOf(c);
    TOptimiser opt;
    int pumped = 0, stopAt = 0;
    opt.Pump = [&] {
        if (++pumped == 40) {
            opt.requestStop();
            stopAt = opt.slotCount();
        }
    };
    TOptimiserInput in;
    in.Bars = &bars;
    in.PeriodBars = 250;
    in.AvailableBars = bars.n;
    EXPECT_EQ(opt.RunOptimalDiagnosis(in), TRunStatus::Stopped);
    EXPECT_EQ(pumped, 40);
    EXPECT_EQ(opt.slotCount(), stopAt);
    EXPECT_TRUE(opt.working()[static_cast<size_t>(stopAt)].empty());
}

TEST(SimOptimiser, YenAmounts)
{
    const std::pair<double, const char*> cases[] = {
        {-999, "▲999"}, {-1000, "▲1,000"}, {0, "0"}, {1234567, "1,234,567"}, {-12.7, "▲12"}};
    for (const auto& [v, text] : cases)
        EXPECT_EQ(FormatYenAmount(v), QString::fromUtf8(text)) << v;
}

TEST(SimOptimiser, DetailRunBacktestsOneRuleWithOneTradeEnough)
{
    // One dip bought and sold back at the next opens: a single counted trade does not exceed the
    // minimum of one, so no result.
    std::vector<int> opens(14, 0);
    opens[3] = 91;
    opens[0] = 105;
    const TSimBars bars = barsOf(closesWithDip({100, 110, 90, 90, 90}), opens);
    TOptimiser opt;
    ASSERT_EQ(opt.RunRankingDetailDiagnosis(bars, 8, 10, TTradeMode::BuyFirst, 10, 100), TRunStatus::NoResult);
    // A second dip makes two counted trades: more than the minimum of one.
    std::vector<int> c = closesWithDip({100, 110, 90, 90, 90});
    c.insert(c.begin() + 5, {100, 100, 110, 90, 100});
    std::vector<int> o(c.size(), 0);
    const TSimBars twice = barsOf(c, o);
    ASSERT_EQ(opt.RunRankingDetailDiagnosis(twice, 8, 10, TTradeMode::BuyFirst, 10, 100), TRunStatus::Done);
    const RuleResult& r = opt.resultList()[1];
    EXPECT_EQ(r.Technical, 8);
    EXPECT_EQ(r.Parameter, 10);
    EXPECT_EQ(r.TradeCount, 2);
    EXPECT_EQ(opt.N(), std::min(500, twice.n));
    EXPECT_EQ(opt.trades(8, 10).count(), 2);
    // A technical outside 1-16 does nothing.
    EXPECT_EQ(opt.RunRankingDetailDiagnosis(twice, 17, 10, TTradeMode::BuyFirst, 10, 100), TRunStatus::NoResult);
}
