// The judgement of one stock: the row loop with fuzzy groups and cancelling, the shared routines,
// and every criterion family on small hand-checked series.
#include "screening/engine/StockJudge.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using namespace qv::scr;

namespace {


// One bar as whole-number open, high, low and close, plus volume. The prices are unscaled: the
// decimals passed to series() decide what they stand for, so 99999 with two decimals is 999.99.
struct B {
    int32_t o, h, l, c;
    double v = 1000;
};

// One table shared by every series built here. Only row 1 is filled, the rest stays kNoDate.
// series() keeps a pointer to it, so a test needing other dates must copy the table or supply its
// own; writing into this one would change the dates of the other tests.
TDateTable& dayDates()
{
    static TDateTable t = [] {
        TDateTable x;
        for (auto& row : x.Row)
            row.fill(kNoDate);
        // Bar 1 is 20241231 and each older bar is one calendar day earlier, weekends included, so
        // bar 19 is 20241213.
        for (int k = 1; k <= kMaxBars; ++k)
            x.at(1, k) = QDate(2024, 12, 31).addDays(1 - k).toString("yyyyMMdd").toInt();
        return x;
    }();
    return t;
}

// Bars newest first.
TStockSeries series(const std::vector<B>& bars, int decimals = 0)
{
    TStockSeries s;
    s.Count = int(bars.size());
    // The divisor follows from the decimals: 0 gives 1 and 2 gives 100.
    s.Divisor = uint32_t(std::pow(10, decimals));
    s.Decimals = uint8_t(decimals);
    s.ShownDecimals = uint8_t(decimals);
    s.BarKind = 1;
    // Points at the static table, so the series stays valid when it is returned by value.
    s.Dates = &dayDates();
    // The vector and Bars count from 0 while the date table counts from 1, hence the + 1. Raw gets
    // the same prices as Bars, so no case here depends on a difference between the two.
    for (size_t k = 0; k < bars.size(); ++k) {
        s.Bars[k] = {dayDates().at(1, int(k) + 1), bars[k].o, bars[k].h, bars[k].l, bars[k].c, bars[k].v};
        s.Raw[k] = s.Bars[k];
    }
    // Called last so that it works on the finished bars, count and divisor.
    s.PrepareKernelBars();
    return s;
}

// Every bar has a single price, so it has neither body nor shadow. Criteria that look at candle
// shapes need series() with full bars instead.
TStockSeries closes(const std::vector<int32_t>& c, int decimals = 0)
{
    std::vector<B> b;
    for (int32_t x : c)
        b.push_back({x, x, x, x});
    return series(b, decimals);
}

// Filled by position in the tables below, so the order of the fields matters: {1, 17, -10, -10,
// {}, 4, 1, 1} is indicator 1, criterion 17, both bounds -10, no bar counts and periods 4, 1, 1.
// New fields belong at the end, with a default.
struct RowSpec {
    int ind, crit;
    double lo, hi;
    std::vector<int> bars = {};
    int p1 = 1, p2 = 2, p3 = 1;
    int m1 = 4, m2 = 4;
    int group = 255;
};

// Turns the short form into a condition row. The evaluation period is not given separately: it is
// copied from whichever of the three periods the criterion's spec names, so the periods must be
// set first.
TConditionRow makeRow(const RowSpec& r)
{
    TConditionRow row;
    row.IndicatorId = uint8_t(r.ind);
    row.CriterionId = uint8_t(r.crit);
    row.Period1 = uint16_t(r.p1);
    row.Period2 = uint16_t(r.p2);
    row.Period3 = uint16_t(r.p3);
    // The row loop test also uses criterion ids that may have no spec. Those, and specs that name
    // no period, get 0xFFFF as evaluation period.
    const TCriterionSpec* spec = CriterionSpec(r.ind, r.crit);
    const int field = spec ? spec->evalPeriodField() : 0;
    row.EvalPeriod = field == 1 ? row.Period1 : field == 2 ? row.Period2 : field == 3 ? row.Period3 : 0xFFFF;
    for (size_t k = 0; k < r.bars.size(); ++k)
        row.BarCount[k] = uint16_t(r.bars[k]);
    row.Mode1 = uint16_t(r.m1);
    row.Mode2 = uint16_t(r.m2);
    row.setLower(r.lo);
    row.setUpper(r.hi);
    row.FuzzyGroup = uint8_t(r.group);
    return row;
}

// The verdict together with the value of each row, so a test can also see what a failing row
// computed.
struct Outcome {
    bool hit;
    std::array<double, kConditionRows> values;
};

// Judges one series against a fresh record holding the given rows, with an initial index record
// and fixed code 1301. No state is carried from one call to the next.
Outcome judge(const TStockSeries& s, const std::vector<RowSpec>& rows, int d = 1, bool fuzzy = false,
              const std::atomic<bool>* cancel = nullptr)
{
    TConditionRecord c;
    c.RowCount = uint8_t(rows.size());
    for (size_t k = 0; k < rows.size(); ++k)
        c.Rows[k] = makeRow(rows[k]);
    Outcome o;
    // Filled beforehand so that a row the loop does not reach reads kNotComputable. By its value
    // alone such a row looks the same as one that could not be computed.
    o.values.fill(kNotComputable);
    TJudgeOptions opt;
    opt.FuzzyMode = fuzzy;
    opt.SearchCancelled = cancel;
    const TStockIndexRecord index = InitStockIndexRecord();
    // JudgeStock returns 0 for a hit; any other result counts as a miss.
    o.hit = JudgeStock(d, c, s, o.values, index, 1301, 1, opt) == 0;
    return o;
}

// The verdict and the value are expected separately, since a failing row can still report a value:
// a close of 1105 against bounds 1200 to 1300 fails and yields 1105.
struct Case {
    const char* name;
    TStockSeries s;
    RowSpec row;
    bool pass;
    double value;
    int d = 1;
};

// Judges each case as a single-row condition, so the verdict is that row's alone.
void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const Outcome o = judge(c.s, {c.row}, c.d);
        EXPECT_EQ(o.hit, c.pass) << c.name;
        // Marker values must match exactly; -1 is what the cross and turn criteria report when
        // they hold. Computed values get a relative tolerance with a floor of 1e-9, about
        // 0.0000011 for 1105.
        if (c.value == kNotComputable || c.value == kOverflow || c.value == -1)
            EXPECT_EQ(o.values[0], c.value) << c.name;
        else
            EXPECT_NEAR(o.values[0], c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << c.name;
    }
}

constexpr double kBigBound = 999999999999.0;
// Real48 keeps 40 significant bits and the whole part takes 30 of them, so the nearest value
// differs from the plain double. The overflow cases use it where the bounds must count as the full
// range.
const double kCents = Real48Nearest(999999999.99);

} // namespace

// Both rows compute 110 from the same series and differ only in their bounds, so each verdict
// depends on grouping, row order and cancelling alone. A record without rows is a hit.
TEST(StockJudge, RowLoopFuzzyGroupsAndCancelling)
{
    const TStockSeries s = closes({110, 100, 90});
    const RowSpec passRow{1, 1, 100, 120};
    const RowSpec failRow{1, 1, 0, 50};
    auto grouped = [](RowSpec r, int g) {
        r.group = g;
        return r;
    };
    EXPECT_TRUE(judge(s, {}).hit);
    {
        // The failing first row is rescued by the later member of its group and its value reads
        // kNotComputable. With fuzzy mode off, the same failing row keeps its 110.
        const Outcome o = judge(s, {grouped(failRow, 1), grouped(passRow, 1), passRow}, 1, true);
        EXPECT_TRUE(o.hit);
        EXPECT_EQ(o.values[0], kNotComputable);
        EXPECT_EQ(o.values[1], 110);
        EXPECT_EQ(o.values[2], 110);
    }
    // Once a member has passed, a later failure in the same group does no harm. If all members
    // fail, the stock fails.
    EXPECT_TRUE(judge(s, {grouped(passRow, 1), grouped(failRow, 1)}, 1, true).hit);
    EXPECT_FALSE(judge(s, {grouped(failRow, 1), grouped(failRow, 1)}, 1, true).hit);
    // A later member of another group does not rescue.
    EXPECT_FALSE(judge(s, {grouped(failRow, 1), grouped(passRow, 2)}, 1, true).hit);
    {
        // Fuzzy mode off: the group byte is ignored and the first failing row ends the judgement.
        const Outcome o = judge(s, {grouped(failRow, 1), grouped(passRow, 1)}, 1, false);
        EXPECT_FALSE(o.hit);
        EXPECT_EQ(o.values[0], 110);
        EXPECT_EQ(o.values[1], kNotComputable);
    }
    // Criterion ids without a routine pass their row and leave its value uncomputed; the next row
    // still decides.
    for (int id : {44, 200, 226, 255}) {
        const Outcome o = judge(s, {{1, id, 0, 1000}, passRow});
        EXPECT_TRUE(o.hit) << id;
        EXPECT_EQ(o.values[0], kNotComputable) << id;
        EXPECT_FALSE(judge(s, {{1, id, 0, 1000}, failRow}).hit) << id;
    }
    // A flag that is already raised turns a passing row into a miss, so a miss from a cancelled
    // search says nothing about the stock.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(judge(s, {passRow}, 1, false, &cancel).hit);
}

TEST(StockJudge, SharedRoutines)
{
    // Period 3 becomes the evaluation period, and the shift counts the start bar as the first: 1 +
    // 3 - 1 = 3.
    TConditionRow r = makeRow({1, 1, 0, 1, {}, 3});
    EXPECT_EQ(ShiftToEvalBar(r, 1), 3);
    r.EvalPeriod = 5;
    // 499 + 5 - 1 would be 503, so the result is held at bar 500.
    EXPECT_EQ(ShiftToEvalBar(r, 499), 500);
    r.EvalPeriod = 0xFFFF;
    // With 0xFFFF the result is one bar newer than the start, 4 giving 3, but not below bar 1.
    EXPECT_EQ(ShiftToEvalBar(r, 4), 3);
    EXPECT_EQ(ShiftToEvalBar(r, 1), 1);
    // Indicator 201 ignores the evaluation period and stays on bar 4, while 237 shifts as usual: 4
    // + 3 - 1 = 6.
    r.IndicatorId = 201;
    r.EvalPeriod = 3;
    EXPECT_EQ(ShiftToEvalBar(r, 4), 4);
    r.IndicatorId = 237;
    EXPECT_EQ(ShiftToEvalBar(r, 4), 6);
    const TBoundRange b = GetBoundRange(makeRow({5, 1, 0, 1}));
    EXPECT_EQ(b.Lowest, 0);
    EXPECT_EQ(b.Highest, 9999999999.0);
    EXPECT_EQ(GetBoundRange(makeRow({9, 6, 0, 1})).Highest, kBigBound);

    // Margin records by their dates: weekly records on Fridays against daily bars.
    TStockSeries s = closes(std::vector<int32_t>(30, 100));
    // A copy, so the margin dates do not reach the shared table. It must outlive the use of the
    // series, which only points to it.
    TDateTable dates = dayDates();
    // The four records are dated 12-27, 12-20, 12-13 and 12-06, which are bars 5, 12, 19 and 26 of
    // the daily table.
    for (int k = 1; k <= 4; ++k)
        dates.at(kMarginSlot, k) = QDate(2024, 12, 27).addDays(-7 * (k - 1)).toString("yyyyMMdd").toInt();
    s.Dates = &dates;
    s.MarginCount = 4;
    // Position p names record p + 2: record 3 is dated 12-13, bar 19.
    EXPECT_EQ(FindMarginBar(s, 1, 1), 19);
    // Position 3 would name record 5, past the four records present.
    EXPECT_EQ(FindMarginBar(s, 3, 1), kNoHit);
    EXPECT_EQ(FindMarginRecord(s, 19, 1), 2);
    EXPECT_EQ(FindMarginRecord(s, 1, 1), 1); // after the newest record: none matches
}

TEST(StockJudge, ValueAndChangeCriteria)
{
    const TStockSeries rise = closes({1105, 1000, 900});
    // With two decimals this is 999.99 after 1000.00, a change of -0.001 per cent, which is
    // expected to round to 0.
    const TStockSeries cents = closes({99999, 100000, 90000}, 2);
    // The close before is 0, so no rate exists. The result is kOverflow, which passes only when
    // the bounds span the full range.
    const TStockSeries zero = closes({1105, 0, 900});
    std::vector<B> noOpen = {{500, 510, 490, 505}, {0, 10, 0, 5}, {100, 100, 100, 100}};
    // The tolerance case has a lower bound 0.000009 above the value and still passes. The ADX case
    // fails even with the widest bounds, because a value that cannot be computed fails its row.
    runCases({
        {"value of the close", rise, {1, 1, 1000, 1200}, true, 1105},
        {"value below the bounds", rise, {1, 1, 1200, 1300}, false, 1105},
        {"value at the lower bound within the tolerance", rise, {1, 1, 1105.000009, 1200}, true, 1105},
        {"evaluation period 2 reads the bar before", rise, {1, 1, 999, 1001, {}, 2}, true, 1000},
        {"change rate 1000 to 1105", rise, {1, 2, 10, 11}, true, 10.5},
        {"change rate rounds toward zero after half a step", cents, {1, 2, -0.001, 0.001}, true, 0},
        {"change rate over zero: full range only", zero, {1, 2, -kCents, kCents}, true, kOverflow},
        {"change rate over zero: other bounds fail", zero, {1, 2, -100, 100}, false, kOverflow},
        {"change width", rise, {1, 3, 100, 110}, true, 105},
        {"ADX change with mode 3 is never computable",
         closes(std::vector<int32_t>(40, 100)),
         {23, 3, -kBigBound, kBigBound, {5, 3}, 1, 2, 1, 3},
         false,
         kNotComputable},
        {"open ratio over an open of 0", series(noOpen), {1, 15, -kCents, kCents}, true, kOverflow},
        {"close ratio: close over the close before", rise, {2, 32, 10, 11}, true, 10.5},
    });
    // Volume per trading unit: a unit stored as 0 reads 1, so the ratio is the volume.
    TStockSeries v = series({{100, 100, 100, 100, 5000}, {100, 100, 100, 100, 3000}});
    v.HasSideData = 1;
    v.Zaimu.Items[5] = {0, 100};
    runCases({{"volume per unit", v, {5, 43, 0, 10000}, true, 5000}});
    // The stored items stay in place; clearing the flag alone makes the criterion not computable.
    v.HasSideData = 0;
    runCases({{"volume per unit without side data", v, {5, 43, 0, 10000}, false, kNotComputable}});
}

// Annual entries run newest first. Sales of 110, 100 and 80 grow by 10 and 25 per cent, which
// gives the average of 17.5, the rate of 10 between periods 1 and 2, and two rising periods.
TEST(StockJudge, FinancialCriteria)
{
    TStockSeries s = closes(std::vector<int32_t>(10, 1000));
    s.HasSideData = 1;
    s.Kessan.Marker = 0;
    const int32_t sales[3] = {110, 100, 80};
    for (int k = 0; k < 3; ++k) {
        TSettlementEntry& e = s.Kessan.Annual[size_t(k)];
        // Dates are packed into 16 bits: the low five hold the day, the rest is year * 13 + month
        // with the year counted from 2000. For k = 0, 24 * 13 + 5 = 317 with day 15 reads back as
        // 20240515.
        e.Update = uint16_t((((24 - k) * 13 + 5) << 5) | 15);
        e.Period = uint16_t((((24 - k) * 13 + 3) << 5) | 31);
        e.Flag = 0;
        e.Sales = sales[k];
    }
    // The settlement month is reported as 202403 yet must lie within bounds written as full dates.
    // An item that indicator 236 does not offer counts as 0 rising periods, which can pass,
    // whereas its update date is not computable and fails.
    runCases({
        {"growth average", s, {201, 208, 17, 18, {}, 1, 3}, true, 17.5},
        {"update date", s, {201, 209, 20240515, 20240515}, true, 20240515},
        {"update date of a turnover rate", s, {236, 209, 0, kBigBound}, false, kNotComputable},
        {"settlement month against yyyymmdd bounds", s, {230, 201, 20240101, 20241231}, true, 202403},
        {"settlement month outside the year", s, {230, 201, 20230101, 20231231}, false, 202403},
        {"rate between periods", s, {201, 202, 9, 11, {}, 1, 2}, true, 10},
        {"periods rising: two", s, {201, 204, 2, 2}, true, 2},
        {"unoffered item counts 0", s, {236, 204, 0, 0}, true, 0},
    });
}

TEST(StockJudge, RunAndTurnCriteria)
{
    // Newest first: 103 to 105 is a rise, 103 to 103 is flat, 101 to 103 is a rise, and 102 to 101
    // ends the run. Indicator 1 steps over the flat pair without counting it and gets 2; indicator
    // 9 stops there and gets 1.
    const TStockSeries c = closes({105, 103, 103, 101, 102});
    // Turns are yes or no: they report -1 and pass although the bounds are 0 to 0. In the turn up,
    // 9 to 8 falls, 8 to 8 is stepped over and 8 to 10 rises. A doji at the judged bar fails
    // outright, even though its count of 0 lies within the bounds 0 to 5.
    runCases({
        {"run of closes: equal steps extend", c, {1, 4, 2, 2}, true, 2},
        {"run of a one-bar average: equal steps end", c, {9, 4, 1, 1, {1}}, true, 1},
        {"run of 0 when the close fell", closes({99, 100, 98}), {1, 4, 0, 0}, true, 0},
        {"flat step not counted", closes({100, 100, 99, 99}), {1, 4, 0, 0}, false, 1},
        {"turn up over a flat step", closes({10, 8, 8, 9, 9, 9}), {9, 10, 0, 0, {1}}, true, -1},
        {"no turn while falling", closes({8, 9, 10, 11, 12, 13}), {9, 10, 0, 0, {1}}, false, kNotComputable},
        {"turn down", closes({8, 10, 9, 9, 9, 9}), {9, 11, 0, 0, {1}}, true, -1},
        {"white candles", series({{100, 110, 95, 105}, {90, 100, 85, 95}, {100, 100, 90, 95}}), {1, 12, 2, 2}, true, 2},
        {"a doji at the bar fails", series({{100, 110, 95, 100}, {90, 100, 85, 95}}), {1, 12, 0, 5}, false, 0},
        {"rising values", closes({5, 4, 3, 3, 2}), {9, 12, 2, 2, {1}}, true, 2},
    });
}

TEST(StockJudge, CandlePatternCriteria)
{
    // Three gaps up ending at bar 1: lows above the next older highs.
    const TStockSeries gaps = series(
        {{130, 135, 128, 132}, {120, 125, 118, 122}, {110, 115, 108, 112}, {100, 105, 98, 102}, {100, 106, 97, 101}});
    // Four crosses in a row, closed off by a single-price bar. With bounds 1 to 2 the reported
    // count is 2, not 4, since counting stops at the upper bound.
    std::vector<B> cross(4, {100, 110, 90, 100});
    cross.push_back({100, 100, 100, 100});
    // Five single-price bars in front of a cross. Open equals close in all of them, but without
    // shadows they are not crosses, so the cross count at bar 1 is 0.
    std::vector<B> single(5, {100, 100, 100, 100});
    single.push_back({100, 110, 90, 100});
    // The gap count compares each low with the next older high: 128 over 125, 118 over 115 and 108
    // over 105 count, and 98 against 106 ends it at 3. A series of one bar has nothing to compare
    // and counts 0.
    runCases({
        {"three gaps, bounds 2-3", gaps, {1, 33, 2, 3}, true, 3},
        {"three gaps, bounds 1-2", gaps, {1, 33, 1, 2}, false, 3},
        {"one bar: no gap", closes({100}), {1, 33, 0, 0}, true, 0},
        {"gap down none", gaps, {1, 34, 0, 0}, true, 0},
        {"crosses counted up to the upper bound", series(cross), {1, 35, 1, 2}, true, 2},
        {"a single-price bar is no cross", series(single), {1, 35, 1, 5}, false, 0},
        {"single price run, bounds 1-1", series(single), {1, 36, 1, 1}, true, -1},
        {"lower shadow",
         series({{100, 100, 90, 100}, {100, 100, 95, 100}, {100, 101, 95, 100}}),
         {1, 37, 2, 2},
         true,
         -1},
        {"upper shadow none", series({{100, 100, 90, 100}}), {1, 38, 1, 1}, false, kNotComputable},
    });
}

// A cross needs the shorter line above at the judged bar and not above before it. The 2-bar and
// 4-bar averages are sorted by length, so giving them as {4, 2} changes nothing. At bar 6 the
// 4-bar average would need bars 6 to 9 of only seven, so nothing is computed. In the touch case
// both lines are 100 at bar 2, and bar 3 has 100 against 105, which still counts as a cross.
TEST(StockJudge, TwoLineCriteria)
{
    // Closes: a 2-bar average above the 4-bar one at bar 1, below it at bar 2.
    const TStockSeries s = closes({130, 100, 90, 100, 110, 120, 130});
    // MA2(1) = 115, MA4(1) = 105; MA2(2) = 95, MA4(2) = 100.
    runCases({
        {"golden cross", s, {9, 6, 0, 0, {2, 4}}, true, -1},
        {"shorter length is always line A", s, {9, 6, 0, 0, {4, 2}}, true, -1},
        {"no dead cross", s, {9, 7, 0, 0, {2, 4}}, false, kNotComputable},
        {"gap in per cent", s, {9, 8, 9, 10, {2, 4}}, true, (115.0 - 105) / 105 * 100},
        {"gap width", s, {9, 9, 10, 10, {2, 4}}, true, 10},
        {"DMI with mode 4 has no line B", s, {21, 6, 0, 0, {2}, 1, 2, 1, 4, 2}, false, kNotComputable},
        {"zero longer average", closes({0, 0, 0, 0, 0}), {9, 8, -kCents, kCents, {2, 4}}, true, kOverflow},
        {"cross on the oldest bars", s, {9, 6, 0, 0, {2, 4}, 6}, false, kNotComputable},
    });
    // Touching at bar 2, below at bar 3.
    runCases({{"cross after a touch", closes({130, 100, 100, 110, 120, 130}), {9, 6, 0, 0, {1, 2}}, true, -1}});
}

TEST(StockJudge, RangeCriteria)
{
    // Over the four bars the highest high is 120 and the lowest low 90, so the close of 110 stands
    // at 20 of 30, or 66.7 per cent.
    std::vector<B> bars = {{100, 112, 100, 110}, {100, 120, 95, 100}, {100, 105, 90, 95}, {100, 101, 99, 100}};
    const TStockSeries s = series(bars);
    const TStockSeries c = closes({110, 90, 120, 100});
    // Closes 110, 90, 120, 100: criterion 17 gives the plain difference 110 - 120 = -10, while
    // criterion 24 is a percentage of the lowest close, 20 / 90. Bar positions count from 1, so
    // the highest is at 3. A constant average has no spread to divide by: it reports 0 and passes
    // even with bounds 10 to 20.
    runCases({
        {"position within highs and lows", s, {1, 14, 0, 100, {}, 4, 1, 1}, true, (110.0 - 90) * 100 / 30},
        {"below the highest close", c, {1, 17, -10, -10, {}, 4, 1, 1}, true, -10},
        {"above the lowest close", c, {1, 24, 0, 100, {}, 4, 1, 1}, true, 20.0 * 100 / 90},
        {"bars to the highest", c, {1, 18, 3, 3, {}, 4, 1, 1}, true, 3},
        {"highest close", c, {1, 20, 120, 120, {}, 4, 1, 1}, true, 120},
        {"date of the lowest", c, {1, 27, 0, kBigBound, {}, 4, 1, 1}, true, double(dayDates().at(1, 2))},
        {"swing before the high, high at the oldest", closes({100, 110, 120}), {1, 21, 0, 0, {}, 3, 1, 1}, true, 0},
        {"constant average: position 0 whatever the bounds",
         closes(std::vector<int32_t>(10, 50)),
         {9, 14, 10, 20, {2}, 5, 1, 1},
         true,
         0},
    });
    // Two equal highs: the newer one counts.
    runCases({{"equal highs", closes({100, 120, 110, 120}), {1, 18, 0, 10, {}, 4, 1, 1}, true, 2}});
    // A financial id paired with a price range criterion (only a hand-edited file holds one).
    TStockSeries f = closes({110, 90, 120, 100});
    // Side data is marked present and the bounds are the widest, so only the mismatch of indicator
    // and criterion is left to make these rows fail.
    f.HasSideData = 1;
    for (int t : {14, 16, 18, 20, 22, 24, 26, 28, 30})
        runCases({{"financial id, price range criterion",
                   f,
                   {201, t, -kBigBound, kBigBound, {}, 4, 1, 1},
                   false,
                   kNotComputable}});
}

TEST(StockJudge, DateOfTheHighestOnFiveMinuteBars)
{
    TStockSeries s = closes({120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10});
    static TDateTable minutes = [] {
        TDateTable x;
        for (auto& r : x.Row)
            r.fill(kNoDate);
        // Bars of one day share the same date and carry no time, so the time has to come from a
        // bar's place within its day. Ten bars bear the newest date; at five minutes each from
        // 09:00 the tenth is 09:45, giving 20241231.0945.
        for (int k = 1; k <= kMaxBars; ++k)
            x.at(5, k) = k <= 10 ? 20241231 : 20241230;
        return x;
    }();
    // Replaces the daily table and bar kind set by series(). The minute dates are in row 5 of the
    // table, the only row filled.
    s.Dates = &minutes;
    s.BarKind = 4;
    // Ten bars in the newest day: the newest is the 09:45 bar.
    runCases({{"yyyymmdd.hhmm", s, {1, 19, 0, kBigBound, {}, 12, 1, 1}, true, 20241231 + 945 / 10000.0}});
}
