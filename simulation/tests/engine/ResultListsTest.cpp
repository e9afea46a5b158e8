// The ordering and texts of the optimiser's result lists and of the signal-ranking list, on made
// records: key tables, compaction, ranks within a technical, row texts, header sorts with their
// tie passes, the ranking filter, row texts and sorts.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "chart/model/RirarDraw.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "simulation/engine/Optimiser.h"
#include "simulation/engine/ResultLists.h"
#include "simulation/engine/RuleChartTexts.h"

using namespace qv;
using namespace qv::sim;
using namespace Qt::StringLiterals;

namespace {

// Makes a record with 4 trades, 3 of them lost, which agrees with the default single win. Profit
// and win rate are narrowed to the record's single-precision fields, so tests compare them as
// floats.
RuleResult make(int t, int p, double profit, double winRate = 50, int wins = 1)
{
    RuleResult r;
    r.Technical = static_cast<uint16_t>(t);
    r.Parameter = static_cast<uint16_t>(p);
    r.RealisedProfit = static_cast<float>(profit);
    r.WinRate = static_cast<float>(winRate);
    r.WinCount = static_cast<uint16_t>(wins);
    r.TradeCount = 4;
    r.LossCount = 3;
    r.PayoffRatio = 1.5f;
    return r;
}

// The result arrays count from 1, so the vector is one longer than size and element 0 stays
// unused. Slots after the given records keep the default record, which the lists treat as empty.
// used must not hold more than size records.
std::vector<RuleResult> filled(std::initializer_list<RuleResult> used, size_t size = 20)
{
    std::vector<RuleResult> v(size + 1);
    size_t k = 1;
    for (const RuleResult& r : used)
        v[k++] = r;
    return v;
}

// Reads elements 1 to count, so count must be below v.size(). Empty slots come out as {0, 0}.
std::vector<std::pair<int, int>> order(const std::vector<RuleResult>& v, int count)
{
    std::vector<std::pair<int, int>> out;
    for (int k = 1; k <= count; ++k)
        out.emplace_back(v[static_cast<size_t>(k)].Technical, v[static_cast<size_t>(k)].Parameter);
    return out;
}

} // namespace

TEST(SimResultTexts, YenAmountsParametersAndPercentages)
{
    // held is the number of decimals the amount carries and shown the number printed: 123456 with
    // 2 and 2 gives 1,234.56, while -123456 with 2 and 0 gives ▲1,234, cut and not rounded to
    // 1,235.
    struct Yen {
        int held, shown;
        double v;
        const char* text;
    };
    for (const Yen& c :
         {Yen{0, 0, -1234567, "▲1,234,567"}, Yen{0, 0, 999, "999"}, Yen{0, 0, -999, "▲999"}, Yen{0, 0, -1000, "▲1,000"},
          Yen{2, 2, 123456, "1,234.56"}, Yen{2, 0, -123456, "▲1,234"}, Yen{0, 0, 0, "0"}})
        EXPECT_EQ(FormatYenAmount(c.held, c.shown, c.v), QString::fromUtf8(c.text)) << c.v;
    // Technical 8 turns parameter 10 into 2.00 percent, negative in mode 0 and positive in mode 1,
    // and technical 12 turns 3 into 0.020. The list and best texts differ in padding, and in the
    // best text the minus stands at the far left.
    struct Param {
        int t, p, mode;
        const char* list;
        const char* best;
    };
    for (const Param& c : {Param{8, 10, 0, "  -2.00％", "-   2.00％"}, Param{8, 10, 1, "   2.00％", "   2.00％"},
                           Param{11, 5, 0, "      5本", "    5本"}, Param{12, 3, 0, "  0.020", "  0.020"},
                           Param{15, 7, 0, "      7％", "    7％"}, Param{1, 25, 1, "     25", "   25"}}) {
        EXPECT_EQ(ParameterText(c.t, c.p, c.mode), QString::fromUtf8(c.list)) << c.t;
        EXPECT_EQ(BestParameterText(c.t, c.p, c.mode), QString::fromUtf8(c.best)) << c.t;
    }
    // The share is wins over wins plus losses, so 1 and 3 give 25%. Losses without a win print as
    // -100%, and no trades at all as 0%.
    EXPECT_EQ(BestWinPercentText(0, 3), QStringLiteral(" -100%"));
    EXPECT_EQ(BestWinPercentText(2, 0), QStringLiteral("  100%"));
    EXPECT_EQ(BestWinPercentText(1, 3), QStringLiteral("   25%"));
    EXPECT_EQ(BestWinPercentText(0, 0), QStringLiteral("    0%"));
    // The row count is one more than the results shown: tag 2 stops at 50 results and tag 0 at 10,
    // while tag 3 shows all 70. An empty list still has 2 rows.
    for (auto [tag, results, rows] : {std::tuple{2, 70, 51}, {3, 70, 71}, {4, 3, 4}, {0, 0, 2}, {0, 12, 11}})
        EXPECT_EQ(ResultListRowCount(tag, results), rows) << tag << " " << results;
}

TEST(SimResultTexts, RowTextsMarkMissingFiguresWithDashes)
{
    RuleResult r = make(2, 14, 12345);
    r.Rank = 3;
    r.TechRank = 2;
    r.GrossProfit = 20000;
    r.GrossLoss = 7655;
    r.AvgInvestment = 1234.6f;
    // Both markers give dashes. 2147483647 has no exact single-precision form and rounds to
    // 2147483648, so in these float fields the two markers are the same value.
    r.PayoffRatio = 2147483648.0f;
    r.LargestGain = 2147483647.0f;
    r.AvgGain = 2147483648.0f;
    r.LargestLoss = 500;
    r.AvgHoldWins = 4;
    const TListTextContext ctx{0, 0, 0, TBarKind::Week};
    const QStringList all = ResultRowTexts(r, true, 12.34, ctx);
    ASSERT_EQ(all.size(), 25);
    EXPECT_EQ(all[0], QStringLiteral("   3"));
    EXPECT_EQ(all[1], TechnicalName(2));
    EXPECT_EQ(all[2], QStringLiteral("     14"));
    EXPECT_EQ(all[4], sjisPadLeft(QStringLiteral("1,235円"), 13));
    EXPECT_EQ(all[5], sjisPadLeft(QStringLiteral("12,345円"), 14));
    EXPECT_EQ(all[7], sjisPadLeft(QStringLiteral("▲7,655円"), 13));
    EXPECT_EQ(all[8], QStringLiteral(" 12.3%"));
    EXPECT_EQ(all[13], QStringLiteral("50.00"));
    EXPECT_EQ(all[14], QStringLiteral("   2"));
    EXPECT_EQ(all[18], QStringLiteral("   ----------"));
    EXPECT_EQ(all[19], sjisPadLeft(QStringLiteral("500円"), 13));
    EXPECT_EQ(all[20], QStringLiteral("   ----------"));
    EXPECT_EQ(all[22], QStringLiteral("  ----"));
    EXPECT_EQ(all[23], QStringLiteral("     4週"));
    r.GrossLoss = 0;
    // With false the row has one column less, so figures after the missing one move up: the loss
    // goes from 7 to 6 and the win rate from 13 to 12, where it has one decimal instead of two.
    const QStringList one = ResultRowTexts(r, false, 0, ctx);
    ASSERT_EQ(one.size(), 24);
    EXPECT_EQ(one[6], sjisPadLeft(QStringLiteral("0円"), 13)); // no "▲" for a zero loss
    EXPECT_EQ(one[12], QStringLiteral(" 50.0"));
}

TEST(SimResultLists, CompactionRanksWithinATechnicalAndTheFill)
{
    // Technical 3 with profits 100, 100, 50, 10: ranks 1, 1, 3, 4; technical 5 alone.
    std::vector<RuleResult> work =
        filled({make(3, 4, 50), RuleResult{}, make(3, 5, 100), make(5, 9, -20), make(3, 6, 100), make(3, 7, 10)});
    TResultViewState st;
    // The table is indexed by technical and then by parameter, so a rank is found without
    // searching the list. Equal profits share a rank and the next one skips: after two ranks of 1
    // comes 3.
    ComputeTechnicalRanks(work, st.TechRanks);
    EXPECT_EQ(st.TechRanks[3][5], 1);
    EXPECT_EQ(st.TechRanks[3][6], 1);
    EXPECT_EQ(st.TechRanks[3][4], 3);
    EXPECT_EQ(st.TechRanks[3][7], 4);
    EXPECT_EQ(st.TechRanks[5][9], 1);

    std::vector<RuleResult> list = filled({RuleResult{}, make(3, 5, 100), RuleResult{}, make(5, 9, -20)});
    // The used records move to the front in their old order, the slots behind them become empty,
    // and the count of used records is returned.
    EXPECT_EQ(CompactResults(list), 2);
    EXPECT_EQ(order(list, 3), (std::vector<std::pair<int, int>>{{3, 5}, {5, 9}, {0, 0}}));
    TradeList trades;
    // Each trade is entry key, entry price, exit key and exit price. The average investment is
    // (1000 + 3000) / 2 = 2000, and the record's profit of 100 on it is a rate of 5 percent.
    trades.Trades = {{1, 1000, 2, 1100}, {3, 3000, 4, 2900}};
    const TradeList none;
    // The lookup returns a reference, as its declared return type says, so trades and none have to
    // outlive every call made through it.
    const TTradeLookup lookup = [&](int t, int p) -> const TradeList& { return t == 3 && p == 5 ? trades : none; };
    PrepareResultList(list, work, lookup, st);
    EXPECT_EQ(st.ResultRows, 2);
    EXPECT_FLOAT_EQ(list[1].AvgInvestment, 2000);
    EXPECT_FLOAT_EQ(list[1].ProfitRate, 5);
    EXPECT_EQ(list[1].TechRank, 1);
    EXPECT_FLOAT_EQ(list[2].AvgInvestment, 0); // no trades: A = R = 0
    // The average investment must also reach the matching record of the working array, because the
    // by-technical list is selected from that array. The record is searched for, since ranking may
    // have moved it.
    const auto it = std::find_if(work.begin() + 1, work.end(),
                                 [](const RuleResult& r) { return r.Technical == 3 && r.Parameter == 5; });
    ASSERT_NE(it, work.end());
    EXPECT_FLOAT_EQ(it->AvgInvestment, 2000);
    EXPECT_EQ(st.TechnicalResultCounts[3], 4);
    EXPECT_EQ(st.TechnicalResultCounts[5], 1);
    EXPECT_EQ(st.TechnicalResultCounts[1], 0);

    // The by-technical list: ranks within the technical, initial order, overall rank at offset 36.
    list[1].Rank = 1;
    list[2].Rank = 2;
    // The three calls depend on each other: the selection fills the list, the ordering sorts it
    // and breaks equal profits by parameter, and the preparation adds the ranks. The overall ranks
    // in list therefore have to be set before the last call.
    SelectTechnicalResults(work, 3, st.TechnicalList);
    OrderTechnicalResults(3, st);
    PrepareTechnicalList(list, lookup, st);
    EXPECT_EQ(st.TechnicalRows, 4);
    EXPECT_EQ(order(st.TechnicalList, 4), (std::vector<std::pair<int, int>>{{3, 5}, {3, 6}, {3, 4}, {3, 7}}));
    EXPECT_EQ(st.TechnicalList[1].TechRank, 1); // its overall rank in the result list
    EXPECT_EQ(st.TechnicalList[3].Rank, 3);
}

TEST(SimResultLists, RanksOfEveryTechnicalMatchOneSelectionPerTechnical)
{
    // A sweep's worth of records with many equal profits (and empty slots among them): the ranks
    // and the order the working array is left in are those of selecting each technical in turn.
    for (const int size : {40, 3000}) {
        std::vector<RuleResult> work(size_t(size) + 1);
        uint32_t seed = 7;
        for (int k = 1; k <= size; ++k) {
            // A fixed seed and unsigned 32-bit wrap-around give the same records on every run, so
            // a failure can be repeated. Slots whose seed divides by 11 stay empty.
            seed = seed * 1103515245u + 12345u;
            if (seed % 11 == 0)
                continue;
            // Profits take only nine values, from -1000 to 1000 in steps of 250, and win rates
            // only three, so ties are frequent in both. The shifts keep the numbers non-negative
            // before the remainder is taken.
            work[size_t(k)] = make(1 + int(seed >> 8) % kTechnicals, 1 + k % kMaxParameter,
                                   double(int(seed >> 16) % 9) * 250 - 1000, double(seed % 3));
            work[size_t(k)].TradeCount = uint16_t(k); // tells ties apart
        }
        std::vector<RuleResult> expectWork = work;
        TTechnicalRankTable expect{};
        std::vector<RuleResult> tech(expectWork.size());
        for (int t = 1; t <= kTechnicals; ++t) {
            // The selection also reorders expectWork. That is why it works on a copy and why the
            // technicals have to be taken in ascending order to give the final order compared
            // below.
            const int n = SelectTechnicalResults(expectWork, t, tech);
            // Starts below any profit used here, so the first record never counts as a tie.
            double previous = -2147483647.0;
            int rank = 0, run = 1;
            for (int k = 1; k <= n; ++k) {
                const RuleResult& r = tech[size_t(k)];
                if (FloatEq(r.RealisedProfit, previous)) {
                    ++run;
                } else {
                    // The rank advances by the length of the run just ended. For profits 100, 100,
                    // 50 it goes 0 + 1 = 1, stays 1 while the run grows to 2, and then becomes 1 +
                    // 2 = 3.
                    rank += run;
                    run = 1;
                }
                previous = r.RealisedProfit;
                expect[size_t(t)][r.Parameter] = uint16_t(rank);
            }
        }
        TTechnicalRankTable ranks{};
        ComputeTechnicalRanks(work, ranks);
        EXPECT_EQ(ranks, expect) << size;
        // Each filled slot has its own number as trade count, so comparing the counts also shows
        // when two records with equal profit have changed places.
        std::vector<int> got, want;
        for (int k = 1; k <= size; ++k) {
            got.push_back(work[size_t(k)].TradeCount);
            want.push_back(expectWork[size_t(k)].TradeCount);
        }
        EXPECT_EQ(got, want) << size;
    }
}

TEST(SimResultLists, HeaderSortsWithTheirTiePasses)
{
    std::vector<RuleResult> base = filled({make(4, 10, 100), make(2, 8, 100), make(2, 3, 300), make(4, 5, 100)});
    // The two records of technical 4 get the marker, while the others have real ratios: 1.5 from
    // make for parameter 8 and 0.5 for parameter 3. A plain descending sort would put the markers
    // first.
    base[1].PayoffRatio = 2147483648.0f;
    base[3].PayoffRatio = 0.5f;
    base[4].PayoffRatio = 2147483647.0f;
    using Order = std::vector<std::pair<int, int>>;
    // The tie order does not turn round with the direction: the three profits of 100 stand as {2,
    // 8}, {4, 5}, {4, 10} both descending and ascending, and only the 300 moves from the front to
    // the end.
    struct Case {
        int column;
        bool descending;
        Order expected;
    };
    const Case cases[] = {
        // Technical: runs of one technical by parameter.
        {1, false, {{2, 3}, {2, 8}, {4, 5}, {4, 10}}},
        // Realised profit ties: by technical, then parameter.
        {5, true, {{2, 3}, {2, 8}, {4, 5}, {4, 10}}},
        {5, false, {{2, 8}, {4, 5}, {4, 10}, {2, 3}}},
        // Payoff markers last in both directions.
        {22, true, {{2, 8}, {2, 3}, {4, 5}, {4, 10}}},
        {22, false, {{2, 3}, {2, 8}, {4, 5}, {4, 10}}},
    };
    for (const Case& c : cases) {
        // Each case sorts a fresh copy, so the order left by one case cannot influence the ties of
        // the next.
        std::vector<RuleResult> v = base;
        SortResultListByColumn(v, 4, c.column, c.descending);
        EXPECT_EQ(order(v, 4), c.expected) << c.column << " " << c.descending;
    }
    // The by-technical grid's ratio column (21) also puts the markers last.
    std::vector<RuleResult> one = base;
    SortTechnicalListByColumn(one, 4, 21, false);
    EXPECT_FLOAT_EQ(one[1].PayoffRatio, 0.5f);
    EXPECT_GE(one[3].PayoffRatio, 2147483647.0f);
    EXPECT_GE(one[4].PayoffRatio, 2147483647.0f);
    // Keys 3 and 9 of the result list order by realised profit.
    std::vector<RuleResult> v = base;
    SortResultList(v, 1, 4, 9, true);
    EXPECT_FLOAT_EQ(v[1].RealisedProfit, 300);
    // The header check and the sort are separate: columns 3 and 9 do not react to a click,
    // although SortResultList accepts 9 as a key. The by-technical grid has one column less, so
    // there the columns that do not sort are 2 and 8.
    EXPECT_TRUE(ResultListColumnSorts(0) && !ResultListColumnSorts(3) && !ResultListColumnSorts(9));
    EXPECT_TRUE(TechnicalListColumnSorts(1) && !TechnicalListColumnSorts(2) && !TechnicalListColumnSorts(8));
}

namespace {

// Builds a ranking record at fixed byte offsets: code at 4, market at 8, the rule result from 12,
// a 12-byte name at 114 and the code's digits at 128. Fields of the result are therefore reached
// at 12 plus their own offset, which the tests use to change single values.
SignalRankingRecord ranking(int code, int market, double winRate, double rise, double fall)
{
    SignalRankingRecord r;
    r.setI32(4, code);
    r.setI32(8, market);
    RuleResult rr = make(1, 25, 1000, winRate);
    rr.AvgRise = static_cast<float>(rise);
    rr.AvgFall = static_cast<float>(fall);
    rr.toBytes(r.Bytes.data() + 12);
    // Padding to four digits makes sure that four characters exist to copy: code 1 gives 0001. Of
    // a five-digit code only the first four go into the text, while the number at offset 4 stays
    // whole.
    const QByteArray text = QString::number(code).rightJustified(4, u'0').toLatin1();
    std::copy(text.begin(), text.begin() + 4, r.Bytes.begin() + 128);
    std::fill(r.Bytes.begin() + 114, r.Bytes.begin() + 126, uint8_t{' '});
    return r;
}

} // namespace

TEST(SimRankingList, FilterRowTextsAndLabels)
{
    // Kind 5 goes by the rise, where 96 passes and 10 does not. Kind 1 goes by the win rate: item
    // 0 takes even 0, item 5 takes 80 but not 74. Kind 6 passes on a win rate of 96 or on a fall
    // of -96, so the size of the fall counts. Kinds 0 and 9 list nothing, even at 100.
    struct Case {
        int kind, item;
        double winRate, rise, fall;
        bool listed;
    };
    const Case cases[] = {
        {5, 1, 80, 96, 0, true},   {5, 1, 80, 10, 0, false}, {1, 0, 0, 0, 0, true},  {1, 5, 80, 0, 0, true},
        {1, 5, 74, 0, 0, false},   {0, 0, 100, 0, 0, false}, {6, 1, 96, 0, 0, true}, {6, 1, 80, 0, -96, true},
        {6, 1, 80, 0, -10, false}, {9, 0, 100, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RankingRecordListed(c.kind, c.item, ranking(7203, 1, c.winRate, c.rise, c.fall)), c.listed)
            << c.kind << " " << c.item << " " << c.winRate;

    SignalRankingRecord r = ranking(7203, 1, 62.5, 3.25, -1.5);
    r.Bytes[95] = 1;
    r.Bytes[127] = 1;
    r.setF32(100, 1234.5f);
    r.setF32(104, -12.3f);
    r.setF32(108, 45000);
    r.setU16(112, 100);
    r.setF32(96, 2147483647.0f);
    const QStringList t =
        RankingRowTexts(r, 0, [](int code) { return code == 7203 ? QStringLiteral("協和建設") : QString(); });
    ASSERT_EQ(t.size(), 22);
    EXPECT_EQ(t[0], QStringLiteral(" 東証"));
    EXPECT_EQ(t[1], QStringLiteral(" 7203"));
    EXPECT_EQ(t[2], QStringLiteral("     協和建設"));
    // Building the row also stores the shown name in the record, where the name sort finds it.
    // Five blanks and four double-byte characters make 13 bytes, of which the field takes the
    // first 12; the row text keeps the whole name.
    EXPECT_EQ(r.ShownName(), toSjis(QStringLiteral("     協和建設")).left(12));
    EXPECT_EQ(t[3], sjisPadLeft(TechnicalName(1), 15));
    EXPECT_EQ(t[6], QStringLiteral("   ●"));
    EXPECT_EQ(t[7], QStringLiteral("  62.50"));
    EXPECT_EQ(t[14], QStringLiteral(" 1.50"));
    EXPECT_EQ(t[15], QStringLiteral("   1234.5"));
    EXPECT_EQ(t[16], QStringLiteral(" -12.3"));
    EXPECT_EQ(t[17], QStringLiteral("    45000"));
    EXPECT_EQ(t[19], QStringLiteral(" ----"));
    EXPECT_EQ(t[20], QStringLiteral(" 株価が移動平均超える"));
    // A code without a name in the table shows the file's name without blanks.
    SignalRankingRecord unnamed = ranking(1301, 2, 50, 0, 0);
    const QByteArray name = toSjis(QStringLiteral("極洋 "));
    std::copy(name.begin(), name.end(), unnamed.Bytes.begin() + 114);
    // Offset 82 is the ratio shown in column 14: the first record has 1.50 there from make, and
    // the marker turns it into dashes.
    unnamed.setF32(82, 2147483648.0f);
    const QStringList u = RankingRowTexts(unnamed, 1, {});
    EXPECT_EQ(u[2].trimmed(), QStringLiteral("極洋"));
    EXPECT_EQ(u[6], QStringLiteral("待ち"));
    EXPECT_EQ(u[14], QStringLiteral(" ----"));
    // Technical 14 in the sell-first ranking has its own timing texts.
    SignalRankingRecord band = ranking(7203, 1, 50, 0, 0);
    // The first 14 is the byte offset of the technical number, the second the technical itself.
    band.setU16(14, 14);
    const QStringList b = RankingRowTexts(band, 1, {});
    EXPECT_EQ(b[20], QStringLiteral(" 株価が中間線越える  "));
    EXPECT_EQ(b[21], QStringLiteral(" 株価がLバンドを割込"));

    // The key is the code times ten plus the market: 7203 and 1 give 72031.
    EXPECT_EQ(RankingHighlightKey(ranking(7203, 1, 0, 0, 0)), 72031);
    EXPECT_EQ(RankingHighlightKey(ranking(12345, 1, 0, 0, 0)), -1); // five digits never highlight
    EXPECT_EQ(RankingCountLabel(20240110, 5), QStringLiteral("01月10日大引   5件"));
    EXPECT_EQ(RankingCountLabel(20240110, 0), QStringLiteral("01月10日大引   0件"));
}

TEST(SimRankingList, SortsWithTheWinRateTiePassesAndNames)
{
    std::vector<SignalRankingRecord> v = {ranking(1001, 1, 70, 0, 0), ranking(1002, 1, 80, 0, 0),
                                          ranking(1003, 1, 80, 0, 0), ranking(1004, 1, 60, 0, 0)};
    // Offset 38 is the trade count. With 9 trades against the 4 that make sets, code 1003 comes
    // before 1002 at the same win rate of 80.
    v[2].setU16(38, 9); // more trades wins the tie of equal win rates
    SortRankingByColumn(v, 7, true);
    std::vector<int> codes;
    for (const auto& r : v)
        codes.push_back(r.CodeNumber());
    EXPECT_EQ(codes, (std::vector<int>{1003, 1002, 1001, 1004}));
    SortRankingByColumn(v, 7, false);
    EXPECT_EQ(v.front().CodeNumber(), 1004);

    // Names: an empty shown name sorts as twelve hyphens (below digits and kana, above blanks).
    std::vector<SignalRankingRecord> n = {ranking(1, 1, 0, 0, 0), ranking(2, 1, 0, 0, 0), ranking(3, 1, 0, 0, 0)};
    n[0].setShownName(QStringLiteral("ｲ"));
    n[2].setShownName(QStringLiteral("       A"));
    // The first bytes decide: the blank 0x20 of code 3, then the hyphen 0x2D standing in for the
    // empty name of code 2, then the half-width kana 0xB2 of code 1.
    SortRankingByColumn(n, 2, false);
    EXPECT_EQ(n[0].CodeNumber(), 3);
    EXPECT_EQ(n[1].CodeNumber(), 2);
    EXPECT_EQ(n[2].CodeNumber(), 1);
    // -1 means that the column does not sort. Key and column number need not agree, as column 21
    // sorts by key 4.
    EXPECT_EQ(RankingColumnKey(4), -1);
    EXPECT_EQ(RankingColumnKey(19), -1);
    EXPECT_EQ(RankingColumnKey(21), 4);
}

TEST(SimRuleChart, SignExplanationsTitleAndPeriods)
{
    // The first argument is the side, 0 for buying first and 1 for selling first, and the second
    // the technical. For weekly bars the text names the period in weeks and says that the trade is
    // executed at the next week's opening price.
    const auto [entry, exit] = BuildSignExplanation(0, 8, TBarKind::Week, false, 0);
    EXPECT_EQ(entry, QStringLiteral("△買い：株価が５週移動平均線を割り込んだところ（買いは翌週始値）"));
    EXPECT_EQ(exit, QStringLiteral("▽売り：株価が５週移動平均線からプラスカイリ（売りは翌週始値）"));
    // Minute bars without the evening flag get no remark on when the trade is executed.
    const auto [sEntry, sExit] = BuildSignExplanation(1, 14, TBarKind::Min5, false, 0);
    EXPECT_EQ(sEntry, QStringLiteral("▽売り：株価がＬバンドを割り込む"));
    EXPECT_EQ(sExit, QStringLiteral("△買い：株価が中間線を超える"));
    // Here the evening flag is set and the last argument is 1: the entry is then a sale although
    // the first argument says buying first, and the next day's execution is named even for minute
    // bars.
    const auto [rEntry, rExit] = BuildSignExplanation(0, 1, TBarKind::Min5, true, 1);
    EXPECT_TRUE(rEntry.startsWith(QStringLiteral("▽売り：")) && rEntry.endsWith(QStringLiteral("（売りは翌日始値）")));
    EXPECT_TRUE(rExit.endsWith(QStringLiteral("（買いは翌日始値）")));
    const TSignLists lists = SignExplanationLists(1, TBarKind::Day);
    EXPECT_EQ(lists.BuyCaption, QStringLiteral("売りサイン（売りの実行は翌日始値）"));
    EXPECT_EQ(lists.K.size(), 16);
    // The lists count from 0, so technical 8 stands at index 7.
    EXPECT_EQ(lists.K[7], QStringLiteral("株価が５日移動平均線からプラスカイリ。"));
    EXPECT_EQ(lists.K[6], QStringLiteral("株価がボリンジャーバンドの-２σを割り込む。"));
    EXPECT_EQ(lists.U[0], QStringLiteral("株価が移動平均線をゴールデンクロス。"));
    EXPECT_EQ(lists.Side, QStringLiteral("売り"));

    EXPECT_EQ(RuleChartTitle(12, 3, 0, TBarKind::Day), QStringLiteral("パラボリック  ／加算値 0.020"));
    // The sign follows the side: the same parameter 10 is a deviation of -2.00 percent when buying
    // first and +2.00 percent when selling first.
    EXPECT_EQ(RuleChartTitle(8, 10, 0, TBarKind::Day), TechnicalName(8) + QStringLiteral("／ -2.00％"));
    EXPECT_EQ(RuleChartTitle(8, 10, 1, TBarKind::Day), TechnicalName(8) + QStringLiteral("／ +2.00％"));
    EXPECT_EQ(RuleChartTitle(1, 25, 0, TBarKind::Min3), TechnicalName(1) + QStringLiteral("／   25本"));
    EXPECT_EQ(MinuteChartDays(TBarKind::Min1, 0), 3);
    EXPECT_EQ(MinuteChartDays(TBarKind::Min30, 4), 20);
    // Daily bars are not a minute chart and give 0 days.
    EXPECT_EQ(MinuteChartDays(TBarKind::Day, 0), 0);
}

TEST(SimRuleChart, TradeHistorySummaryAndStatistics)
{
    // Bars count from 1 with the newest first, and element 0 is unused. Keys and closes have to
    // stay in step.
    TShownBars bars;
    bars.Keys = {0, 20240110, 20240109, 20240108, 20240105, 20240104};
    bars.Closes = {0, 1050, 1040, 1030, 1020, 1010};
    TradeList tl;
    // The trade prices are a hundred times the closes. The second trade is still open, which its
    // exit price of 0 shows although it has an exit key.
    tl.Trades = {{20240104, 101000, 20240108, 103000}, {20240109, 104000, 20240110, 0}};
    THistoryInput in{&tl, &bars, 0, TBarKind::Day, 0, 100, 0, 0};
    const TTradeHistory h = ShowTradeHistory(in);
    // Two rows stand before the trades, and each trade takes three: entry, exit and difference, so
    // 2 + 2 * 3 = 8.
    ASSERT_EQ(h.Rows.size(), 8u);
    EXPECT_EQ(h.Rows[2][1], QStringLiteral("○"));
    EXPECT_EQ(h.Rows[2][4], QStringLiteral("24/01/05")); // executed on the next bar
    EXPECT_EQ(h.Rows[3][3], QStringLiteral("売り"));
    EXPECT_EQ(h.Rows[4][3], QStringLiteral("差額"));
    EXPECT_EQ(h.Rows[4][5], QStringLiteral("    2000"));
    EXPECT_EQ(h.Rows[5][1], QStringLiteral("　")); // open trade
    EXPECT_EQ(h.Rows[6][3], QStringLiteral("現値"));
    // An open trade is valued at the newest close times the factor 100 from the input: 1050 * 100
    // = 105000. Less the entry at 104000 this leaves the 1000 of the next row.
    EXPECT_EQ(h.Rows[6][5], QStringLiteral("  105000"));
    EXPECT_EQ(h.Rows[7][5], QStringLiteral("    1000"));
    EXPECT_EQ(h.Rows[5][0].trimmed(), QStringLiteral("1"));
    EXPECT_TRUE(h.OpenLast);

    TShownResult sr;
    sr.Values = make(1, 25, 2000);
    sr.Rank = 2, sr.RankCount = 40;
    auto lines = TradeSummaryLines(sr, h, 0, false, 0, &tl, 0, 0);
    EXPECT_EQ(lines[2][4], QStringLiteral("     買い"));
    EXPECT_EQ(lines[3][1], QStringLiteral("        2/40"));
    EXPECT_TRUE(lines[3][4].isEmpty()); // no rank within the technical
    sr.Values.RealisedProfit = 0;
    sr.Rank = 0;
    // An empty history has no open position, so the position text reads as none. The true argument
    // is the ranking detail, which leaves the rank line empty.
    lines = TradeSummaryLines(sr, TTradeHistory{}, 0, true, 0, &tl, 0, 0);
    EXPECT_EQ(lines[0][1], QStringLiteral("           0"));
    EXPECT_EQ(lines[2][4], QStringLiteral("     なし"));
    EXPECT_TRUE(lines[3][0].isEmpty()); // ranking detail: no rank line

    // Daily bars: a last entry sign on the newest bar is not listed.
    tl.Trades[1].EntryKey = 20240110;
    // The input holds a pointer to tl, so the new entry key takes effect without building it
    // again. The second trade's three rows drop out, and 8 rows become 5.
    in.EndState = 2;
    EXPECT_EQ(ShowTradeHistory(in).Rows.size(), 5u);

    TSimulationResult rec;
    // The marker in the ratio prints as dashes, as in the result lists.
    rec.Ratio = 2147483647.0;
    const QStringList stats = ResultStatisticsTexts(rec, 1234.6, 0, 0, 0);
    ASSERT_EQ(stats.size(), 16);
    EXPECT_EQ(stats[3], QStringLiteral("          1235"));
    EXPECT_EQ(stats[13], QStringLiteral("          ----"));
    EXPECT_EQ(sjisLength(ResultStatisticsLabels()[0]), 14);
}

TEST(SimRuleChart, ProfitCurveMarksSignsAndIndicators)
{
    const std::vector<int32_t> keys = {0, 20240110, 20240109, 20240108, 20240105, 20240104};
    TradeList tl;
    EXPECT_EQ(ProfitCurve(tl, keys, 5, 0, false)[1], 2147483647.0); // no trades: no line
    tl.Trades = {{20240104, 1000, 20240108, 1300}};
    // The curve is indexed by bar, newest first. It has no value until the first exit, so bars 5
    // and 4 hold the marker and the 300 of the trade appears on bar 3, the bar of its exit.
    const std::vector<double> one = ProfitCurve(tl, keys, 5, 0, false);
    EXPECT_EQ(one[5], 2147483647.0);
    EXPECT_EQ(one[4], 2147483647.0);
    EXPECT_EQ(one[3], 300);
    EXPECT_EQ(one[1], 300); // flat to the newest bar
    tl.Trades.push_back({20240109, 1400, 20240110, 1350});
    // The second trade loses 50, so the total falls from 300 to 250. With side 1 the same trades
    // count with the opposite sign, -300 + 50 = -250.
    EXPECT_EQ(ProfitCurve(tl, keys, 5, 0, false)[1], 250);
    EXPECT_EQ(ProfitCurve(tl, keys, 5, 1, false)[1], -250);

    const auto marks = TradeMarks(tl, keys, 5, 0, 0);
    ASSERT_EQ(marks.size(), 3u); // the open last trade has no exit mark
    EXPECT_TRUE(marks[0].Buy);
    EXPECT_EQ(marks[0].Bar, 5);
    EXPECT_FALSE(marks[1].Buy);
    // Side 1 here, with the last argument 1 instead of 0: the exit of the last trade is now marked
    // as well, so two trades give four marks.
    EXPECT_EQ(TradeMarks(tl, keys, 5, 1, 1).size(), 4u);

    // Value grid: rows oldest first; an exit first in view marks the rows above with "○".
    TradeList held;
    // The entry lies before the first row, so no row shows it. The first row carries the entry
    // sign with a circle, the second the exit sign, and the third nothing, as the position is
    // closed by then.
    held.Trades = {{20231201, 900, 20240105, 1000}};
    const std::vector<int32_t> rows = {20240104, 20240105, 20240108};
    const TValueSigns signs = TradeSignSuffixes(held, rows, 0, {true, true, true});
    EXPECT_EQ(signs.Close[0], QStringLiteral(" △○"));
    EXPECT_EQ(signs.Close[1], QStringLiteral(" ▽"));
    EXPECT_TRUE(signs.Close[2].isEmpty());
    EXPECT_EQ(ValueGridDateText(false, 20240105), QStringLiteral("2024.01.05"));
    // A minute key is read as day, hour and minute: 51030 is day 5, 10:30.
    EXPECT_EQ(ValueGridDateText(true, 51030), QStringLiteral(" 5日10:30"));

    // The catalogue: fixed columns; the margin-balance line left out of minute charts.
    QTemporaryDir dir;
    // Writes one catalogue line with the fixed columns the reader expects: a name of 10, pane and
    // scale of 4 each, 25 parameters of 4, a blank and the colour digits. The name is padded by
    // its Shift-JIS width, since a character count would shift the columns after a double-byte
    // name.
    const auto line = [](const QString& name, int pane, int scale, int p1, const QString& colours) {
        QString l = sjisPadRight(name, 10) + QString::asprintf("%4d%4d", pane, scale);
        for (int k = 0; k < 25; ++k)
            l += k % 5 == 0 ? QString::asprintf("%4d", p1) : QStringLiteral("   -");
        return l + u' ' + colours;
    };
    QStringList lines;
    for (int id = 1; id <= 21; ++id)
        lines << line(id == 20 ? QStringLiteral("信  用  残") : QStringLiteral("指標%1").arg(id), id == 17 ? 1 : 2,
                      id == 14 ? 1 : 0, id, QStringLiteral("12-45"));
    ASSERT_TRUE(writeSjisLines(dir.path() + QStringLiteral("/QVTECH.DAT"), lines));
    std::vector<TCatalogueRecord> cat;
    // true stands for a minute chart, so the margin-balance line, the twentieth, is dropped and 20
    // of the 21 lines remain.
    ASSERT_TRUE(ReadIndicatorCatalogue(dir.path(), true, cat));
    EXPECT_EQ(cat.size(), 20u);
    ASSERT_TRUE(ReadIndicatorCatalogue(dir.path(), false, cat));
    ASSERT_EQ(cat.size(), 21u);
    EXPECT_EQ(cat[13].Pane, 2);
    EXPECT_EQ(cat[13].Scale, 1);
    EXPECT_EQ(cat[13].Params[10], 14);
    EXPECT_EQ(cat[13].Params[11], 2147483647);
    EXPECT_EQ(cat[13].Colors[2], 2147483647);
    EXPECT_EQ(cat[13].Colors[4], 5);
    EXPECT_FALSE(ReadIndicatorCatalogue(dir.path() + QStringLiteral("/none"), false, cat));

    // Read again because the failed call above was given the same vector, and the setups below
    // need the full catalogue.
    ASSERT_TRUE(ReadIndicatorCatalogue(dir.path(), false, cat));
    // The first two entries are the price line and the profit curve; the technical's own indicator
    // follows from index 2. Here it is number 17, in the upper pane.
    const auto sar = SetupRuleChartIndicators(12, 3, false, 2, false, cat);
    ASSERT_EQ(sar.size(), 3u);
    EXPECT_EQ(sar[0].TechCode, 1);
    EXPECT_EQ(sar[1].TechCode, kProfitCurveCode);
    EXPECT_EQ(sar[1].Pane, 2);
    EXPECT_EQ(sar[2].TechCode, 17);
    EXPECT_EQ(sar[2].Pane, 1);
    // The parameter goes over in thousandths: 3 stands for 0.020, so 20 is set.
    EXPECT_EQ(sar[2].Params[1], 20);
    EXPECT_EQ(sar[2].Params[2], 20);
    const auto rsi = SetupRuleChartIndicators(2, 14, false, 2, false, cat);
    EXPECT_EQ(rsi[2].TechCode, 14);
    EXPECT_EQ(rsi[2].Params[1], 14);
    EXPECT_EQ(rsi[1].ScaleFlag, 1); // the profit curve shares the lower pane
    // With the third argument true technical 8 gets two indicators of its own, so the list has
    // four entries instead of three.
    const auto dev = SetupRuleChartIndicators(8, 5, true, 2, false, cat);
    ASSERT_EQ(dev.size(), 4u);
    EXPECT_EQ(dev[2].TechCode, 4);
    EXPECT_EQ(dev[2].Params[1], 5);
    EXPECT_EQ(dev[3].TechCode, 3);
    // With parameter 0 technical 1 adds nothing of its own, and only the first two entries remain.
    EXPECT_EQ(SetupRuleChartIndicators(1, 0, false, 2, false, cat).size(), 2u);
}

TEST(SimRuleChart, EveningLastTradeMarksHeldRowsAndTitle)
{
    // Bars 1 (newest) to 5; the last trade enters on bar 2 and exits on bar 1.
    const std::vector<int32_t> keys = {0, 20240110, 20240109, 20240108, 20240105, 20240104};
    TradeList tl;
    tl.Trades = {{20240104, 1000, 20240108, 1300}, {20240109, 1400, 20240110, 1350}};
    const auto barsOf = [](const std::vector<TTradeMark>& m) {
        std::vector<int> b;
        for (const TTradeMark& x : m)
            b.push_back(x.Bar);
        return b;
    };
    // Rows oldest first for the value grid.
    const std::vector<int32_t> rows = {20240104, 20240105, 20240108, 20240109, 20240110};
    // One rule is given to both the chart marks and the value grid, and they have to agree: where
    // bar 1 is missing from marks, row4 is empty, and where bar 2 is missing, row3 is. A default
    // rule holds nothing back.
    struct Case {
        TNewestMarkRule rule;
        std::vector<int> marks; // bars marked, oldest first
        QString row3, row4;     // close-column suffixes of bars 2 and 1
    } cases[] = {
        {{}, {5, 3, 2, 1}, QStringLiteral(" △"), QStringLiteral(" ▽")},
        // Flags 0: nothing of the last trade on the newest bar; its entry on bar 2 stays.
        {{true, 0, 0}, {5, 3, 2}, QStringLiteral(" △"), QString()},
        // Flags 1: nothing on the second newest bar; the exit on bar 1 stays.
        {{true, 1, 1}, {5, 3, 1}, QString(), QStringLiteral(" ▽")},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(barsOf(TradeMarks(tl, keys, 5, 0, 1, k.rule)), k.marks);
        // The rows run oldest first and the bars newest first, so row 3 is bar 2 and row 4 is bar
        // 1.
        const TValueSigns s = TradeSignSuffixes(tl, rows, 0, std::vector<bool>(5, true), k.rule);
        EXPECT_EQ(s.Close[3], k.row3);
        EXPECT_EQ(s.Close[4], k.row4);
        EXPECT_EQ(s.Close[0], QStringLiteral(" △")); // the first trade is never held back
    }

    // Column 6 gets the sign of a traded row in place of two blanks; the held rows carry the entry sign.
    std::vector<QString> close = {QStringLiteral("100 △○"), QStringLiteral("101 ▽"), QStringLiteral("102"),
                                  QStringLiteral("103 △"),  QStringLiteral("104"),   QStringLiteral("105"),
                                  QStringLiteral("106 ▽"),  QStringLiteral("107")};
    std::vector<QString> col6(8, QStringLiteral("  50"));
    // The entry sign on row 3 is carried down to rows 4 and 5 and stops at the exit on row 6, so
    // row 7 gets none. Only rows with a trade of their own change column 6: the carried rows do
    // not, and neither does row 0, whose circle marks a position held from before.
    MarkHeldPositionRows(close, col6, 0);
    const QStringList wantClose = {u"100 △○"_s, u"101 ▽"_s, u"102"_s,   u"103 △"_s,
                                   u"104 △"_s,  u"105 △"_s, u"106 ▽"_s, u"107"_s};
    const QStringList want6 = {u"  50"_s, u"▽50"_s, u"  50"_s, u"△50"_s, u"  50"_s, u"  50"_s, u"▽50"_s, u"  50"_s};
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(close[static_cast<size_t>(r)], wantClose[r]) << r;
        EXPECT_EQ(col6[static_cast<size_t>(r)], want6[r]) << r;
    }
    // Sell first: "▽" is the entry that is carried down.
    std::vector<QString> sellClose = {QStringLiteral("9 ▽"), QStringLiteral("8")}, sell6 = {u" 7"_s, u" 6"_s};
    MarkHeldPositionRows(sellClose, sell6, 1);
    EXPECT_EQ(sell6[0], QStringLiteral("▽ 7")); // no two blanks to give up
    EXPECT_EQ(sellClose[1], QStringLiteral("8 ▽"));
    // A cell with two signs counts by its last one.
    EXPECT_EQ(ValueCellSign(QStringLiteral("1 ▽ △")), QStringLiteral("△"));

    // The section is read together with the market: 16 adds nothing on market 1 but means options
    // on market 2, and 17 has a different name on markets 1 and 3. Market 0 is an index whatever
    // the section, and an unknown market gives hyphens. Mark 1 puts an asterisk before the
    // exchange name.
    struct Title {
        int mark, market, section;
        QString text;
    } titles[] = {
        {0, 1, 11, u"7203 ﾄﾖﾀ自動車     [東証ﾌﾟﾗｲﾑ]"_s}, {1, 1, 17, u"7203 ﾄﾖﾀ自動車     [*東証ｸﾞﾛｰｽ]"_s},
        {0, 1, 16, u"7203 ﾄﾖﾀ自動車     [東証]"_s},      {0, 2, 16, u"7203 ﾄﾖﾀ自動車     [大証ｵﾌﾟｼｮﾝ]"_s},
        {0, 3, 17, u"7203 ﾄﾖﾀ自動車     [名証ﾈｸｽﾄ]"_s},  {0, 3, 18, u"7203 ﾄﾖﾀ自動車     [名証]"_s},
        {0, 0, 11, u"7203 ﾄﾖﾀ自動車     [指数]"_s},      {0, 6, 11, u"7203 ﾄﾖﾀ自動車     [----]"_s},
    };
    for (const Title& t : titles)
        EXPECT_EQ(
            SimChartTitleText(QStringLiteral("7203"), QStringLiteral("ﾄﾖﾀ自動車    "), t.mark, t.market, t.section),
            t.text);
}

TEST(SimRuleChart, ChartPictureSchemesAndPanesAreTheEngines)
{
    // The rule chart's colour slots by scheme (0x00BBGGRR).
    constexpr int32_t black = 0x000000, white = 0xFFFFFF, blue = 0xFF0000, lime = 0x00FF00, green = 0x008000,
                      red = 0x0000FF, yellow = 0x00FFFF, olive = 0x008080, fuchsia = 0xFF00FF, purple = 0x800080,
                      aqua = 0xFFFF00;
    // Groups the slots that share a pair of colours, dark for scheme 0 and light for scheme 1.
    struct Slot {
        std::vector<int> at;
        int32_t dark, light;
    } table[] = {{{0}, black, white},        {{1, 2, 4}, blue, blue}, {{3, 5, 6, 7, 10}, white, black},
                 {{8, 15, 16}, lime, green}, {{9, 13, 35}, red, red}, {{11, 17, 19, 20, 21}, yellow, olive},
                 {{12}, fuchsia, purple},    {{14}, aqua, purple},    {{18}, lime, black},
                 {{34}, aqua, aqua},         {{51}, 35071, 35071},    {{52}, 15632384, 15632384}};
    for (uint8_t scheme : {0, 1}) {
        TChartColors c;
        SetChartColorScheme(scheme, c);
        for (const Slot& s : table)
            for (int k : s.at)
                EXPECT_EQ(c[k], scheme == 0 ? s.dark : s.light) << int(scheme) << " slot " << k;
    }
    TChartColors other;
    // Any value that neither scheme uses for slot 0 will do here: it shows that the slot is left
    // alone.
    other[0] = 0x123456;
    SetChartColorScheme(2, other); // any other scheme: slots 51 and 52 only
    EXPECT_EQ(other[0], 0x123456);
    EXPECT_EQ(other[51], 35071);
    // Price in the upper two thirds, the profit curve in the lower third: h = (height - 1) div 3.
    for (int height : {300, 301, 302}) {
        // The three heights cover each remainder of the division. For 300, 299 gives h = 99 and
        // remainder 2: the upper pane is 1 to 198 and the lower 199 to 299.
        const int h = (height - 1) / 3;
        int top = 0, bottom = 0, base = 0;
        PaneRect(1, height, top, bottom, base);
        EXPECT_EQ(top, 1);
        EXPECT_EQ(bottom, 2 * h);
        EXPECT_EQ(base, 2 * h);
        PaneRect(2, height, top, bottom, base);
        EXPECT_EQ(top, 2 * h + 1);
        EXPECT_EQ(bottom, height - 1);
        // For the lower pane base is its number of pixel rows, which includes the remainder: with
        // height 300 it is 99 + 2 = 101, just the rows from 199 to 299.
        EXPECT_EQ(base, h + (height - 1) % 3);
    }
}
