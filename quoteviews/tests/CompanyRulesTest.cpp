// The company page's rules on byte-built records: results grids with their changes, news rows,
// graph arithmetic and the summary values, including damaged and missing figures.
#include "quoteviews/engine/CompanyRules.h"

#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv {
namespace {

constexpr int32_t kM = 2147483647;

int16_t pack(int y, int m, int d) { return int16_t((((y - 2000) * 13 + m) << 5) | d); }

TResults res(int y, int m, int32_t sales, int32_t op = 10, int32_t ord = 10, int32_t net = 10, bool actual = true)
{
    TResults r;
    r.UpdateDate = pack(y, m, 15);
    r.Period = pack(y, m, 28);
    r.Actual = actual ? 1 : 0;
    r.Sales = sales;
    r.Operating = op;
    r.Ordinary = ord;
    r.Net = net;
    r.Eps = 1234;
    r.DividendPerShare = 0;
    return r;
}

void putResults(TCompanyRecord& c, int o, const TResults& r)
{
    c.setI16(o, r.UpdateDate);
    c.setI16(o + 2, r.Period);
    c.b[size_t(o + 4)] = r.Actual;
    c.setI32(o + 5, r.Sales);
    c.setI32(o + 9, r.Operating);
    c.setI32(o + 13, r.Ordinary);
    c.setI32(o + 17, r.Net);
    c.setI32(o + 21, r.Eps);
    c.setI32(o + 25, r.DividendPerShare);
}

TCompanyRecord emptyRecord()
{
    TCompanyRecord c;
    for (int i = 0; i < 30; ++i)
        putResults(c, i < 20 ? 106 + i * 33 : 766 + (i - 20) * 33, TResults{});
    for (int o = 38; o < 106; o += 4)
        c.setI32(o, kM);
    c.setI32(1112, kM);
    c.setI32(20, kM);
    c.setI32(6149, kM);
    return c;
}

// Newest first, as the record holds them.
std::vector<TResults> newestFirst(std::vector<TResults> oldestFirst)
{
    return {oldestFirst.rbegin(), oldestFirst.rend()};
}

TEST(CompanyResultsGrid, ChangesAcrossRegularAndIrregularPeriods)
{
    // Oldest first: annual, annual, 9-month transition, half year, half year, forecast.
    const auto rows =
        ResultsGridRows(newestFirst({res(2019, 3, 1000, -100), res(2020, 3, 1100, -50), res(2020, 12, 900),
                                     res(2021, 6, 600), res(2021, 12, 600), res(2022, 12, 0, 0, 0, 0, false)}));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0][0], QStringLiteral("19.03  "));
    EXPECT_EQ(rows[0][1], QStringLiteral("19.03.15"));
    EXPECT_EQ(rows[0][2], QStringLiteral("    1000"));
    EXPECT_EQ(rows[0][3], QStringLiteral("     0.0")); // the top row
    EXPECT_EQ(rows[1][3], QStringLiteral("    10.0")); // 1100 over 1000
    EXPECT_EQ(rows[1][5], QStringLiteral("    50.0")); // -100 to -50: a rise
    EXPECT_EQ(rows[2][3], QStringLiteral("     9.1")); // 900 div 9 x 12 = 1200 over 1100
    EXPECT_EQ(rows[3][3], QStringLiteral("    33.3")); // a half year after 9 months: 600 div 6 x 12 = 1200 over 900
    EXPECT_EQ(rows[4][3], QStringLiteral("     0.0")); // the second half year is compared unscaled
    EXPECT_EQ(rows[5][0], QStringLiteral("22.12予"));
    EXPECT_EQ(rows[5][10], QStringLiteral("    12.3"));
    EXPECT_EQ(rows[5][11], QStringLiteral("     0.0"));
}

TEST(CompanyResultsGrid, MissingAndEmpty)
{
    TResults missing = res(2021, 3, kM, kM);
    missing.Eps = kM;
    missing.DividendPerShare = kM;
    TResults noPeriod = res(2022, 3, 100);
    noPeriod.Period = -1;
    const auto rows = ResultsGridRows(newestFirst({TResults{}, res(2020, 3, 0), missing, noPeriod}));
    EXPECT_EQ(rows[0], QStringList(QList<QString>(12)));
    EXPECT_EQ(rows[1][3], QStringLiteral("     0.0")); // the row above is empty
    EXPECT_EQ(rows[2][2], QStringLiteral("      －"));
    EXPECT_EQ(rows[2][3], QStringLiteral("     0.0"));
    EXPECT_EQ(rows[2][10], QStringLiteral("      －"));
    EXPECT_EQ(rows[2][11], QStringLiteral("      －"));
    EXPECT_EQ(rows[3][0], QStringLiteral("--.--　"));
    // A previous amount of 0 stays 0.0.
    EXPECT_EQ(ResultsChangeText(50, 0, 12, false), QStringLiteral("     0.0"));
}

TEST(CompanyNews, DatesContinuationsAndTwoRowHeadlines)
{
    auto w = [](const QString& s) { return sjisLength(s) * 6; }; // a fixed-pitch font of 6 px
    const QString longText = QStringLiteral("長い見出し") + QString(100, u'x') + QStringLiteral("続き");
    const std::vector<TCompanyNews> news = {
        {20240105, 0, QStringLiteral("決算発表")},
        {kM, 0, QStringLiteral("skipped")},
        {20240105, 2, QStringLiteral("続報A")},
        {20240105, 2, QStringLiteral("続報B")},
        {20240106, 2, longText},
    };
    const auto rows = NewsRows(news, true, w, 60 * 6);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].Date, QStringLiteral("24.01.05"));
    EXPECT_EQ(rows[1].Date, QStringLiteral("24.01.05")); // kind 2, but the entry before is kind 0
    EXPECT_EQ(rows[2].Date, QString());                  // continues the entry before
    EXPECT_EQ(rows[3].Date, QStringLiteral("24.01.06"));
    // 59 bytes fit before the width reaches 60 columns; less 4 gives 55, taken in whole characters.
    EXPECT_EQ(sjisLength(rows[3].Headline), 55);
    EXPECT_EQ(rows[3].Headline + rows[4].Headline, longText);
    EXPECT_TRUE(NewsRows(news, false, w, 360).empty());

    // A double-byte character is never split: the count is reached or passed.
    const QString kanji(40, QChar(u'株'));
    const auto k = NewsRows({{20240105, 0, kanji}}, true, w, 21 * 6);
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(sjisLength(k[0].Headline), 16); // 20 bytes fit, 16 after the margin
    EXPECT_EQ(k[0].Headline + k[1].Headline, kanji);
}

TEST(CompanyGraph, AccountsMonthsAndGraphedRecords)
{
    TCompanyRecord c = emptyRecord();
    c.b[34] = 2;
    EXPECT_EQ(GraphAccounts(c), -1);
    putResults(c, 106, res(2024, 3, 100));
    EXPECT_EQ(GraphAccounts(c), 0);
    putResults(c, 766, res(2024, 3, 100));
    EXPECT_EQ(GraphAccounts(c), 1);
    c.b[34] = 0;
    EXPECT_EQ(GraphAccounts(c), 0);

    // Ten annual periods: 109 months; all within 60 months? No: only the newest 60 months.
    std::vector<TResults> recs(20);
    for (int i = 0; i < 10; ++i)
        recs[size_t(i)] = res(2024 - i, 3, 100);
    auto months = GraphMonthList(recs, 10);
    ASSERT_EQ(months.size(), 109u);
    EXPECT_EQ(months[0], 20240300);
    EXPECT_EQ(months[3], 20231200);
    EXPECT_EQ(months[108], 20150300);
    auto g = GraphedRecords(recs, 10, months);
    EXPECT_EQ(g, (std::vector<int>{0, 1, 2, 3, 4})); // 2024..2020: inside the newest 60 months

    // All inside the 60 months and the array full: the oldest is left out.
    for (int i = 0; i < 10; ++i)
        recs[size_t(i)] = res(2024, 3 + 0, 100), recs[size_t(i)].Period = pack(2024 - (i / 4), 3, 28);
    recs.resize(10);
    months = GraphMonthList(recs, 10);
    g = GraphedRecords(recs, 10, months);
    EXPECT_EQ(g.size(), 9u);

    // A corrupt period far in the past is clamped to the 500-month list.
    std::vector<TResults> bad = {res(2024, 3, 100), res(2024, 3, 100)};
    bad[1].Period = int16_t(0x0021); // year 2000 month 1 ... far back is still inside 500
    bad[1].Period = int16_t(uint16_t(((99 - 50 + 50) * 13 + 1) << 5 | 1)); // year 1999
    bad.push_back(res(2024, 3, 100));
    bad[2].Period = int16_t(uint16_t(((51) * 13 + 1) << 5 | 1)); // year 1951: beyond 500 months
    EXPECT_EQ(GraphMonthList(bad, 3).size(), size_t(kMonthListSize));
    // The newest record without a period: no months.
    std::vector<TResults> none = {TResults{}};
    EXPECT_TRUE(GraphMonthList(none, 1).empty());
}

TEST(CompanyGraph, ScaleStepsAxesAndMargins)
{
    struct Case {
        double range;
        int step;
    };
    const Case cases[] = {{5.5, 1}, {6, 2}, {11.5, 5}, {300 * 1.1, 100}, {1e9, 100000000}, {2750001, 1000000}};
    for (const Case& c : cases)
        EXPECT_EQ(NiceScaleStep(c.range, 0), c.step) << c.range;

    // Only positive amounts: the bottom is 0 less 5% of the range.
    TAxis a = WidenRange(1000, 200, 5);
    EXPECT_DOUBLE_EQ(a.Top, 1050);
    EXPECT_DOUBLE_EQ(a.Bottom, -52.5);
    // An empty range of margins: +-0.5, widened, step 1.
    TAxis m = WidenRange(0, 0, 0.5);
    EXPECT_DOUBLE_EQ(m.Top, 0.55);
    EXPECT_DOUBLE_EQ(m.Bottom, -0.5 - 1.05 * 0.05);
    EXPECT_EQ(m.Step, 1);
    // One zero line: the profits' top follows the sales' steps.
    TAxis s{1050, -52.5, 250}, p{105, -30, 25};
    AlignZeroLines(s, p);
    EXPECT_DOUBLE_EQ(p.Top, 25 * 4.2);
    EXPECT_DOUBLE_EQ(s.Bottom, -250 * 1.2);
    EXPECT_EQ(FirstTick(-50, 25), -50);
    EXPECT_EQ(FirstTick(-52.5, 25), -75);
    EXPECT_EQ(FirstTick(12, 25), 25);

    const auto r = MarginRatios(res(2024, 3, 1000, 100, 50, 0));
    EXPECT_DOUBLE_EQ(r[0], 100);
    EXPECT_DOUBLE_EQ(r[1], 50);
    EXPECT_DOUBLE_EQ(r[2], 0);
    for (int32_t sales : {0, -5, kM})
        EXPECT_EQ(MarginRatios(res(2024, 3, sales, 100)), (std::array<double, 3>{0, 0, 0})) << sales;
}

TEST(CompanySummary, DashesAndMarketValue)
{
    EXPECT_EQ(FormatIntOrDash(kM, 8), QStringLiteral("       -"));
    EXPECT_EQ(FormatIntOrDash(-12, 8), QStringLiteral("     -12"));
    EXPECT_EQ(FormatRealOrDash(6, 2, kMissingReal), QStringLiteral("   -.-"));
    EXPECT_EQ(FormatRealOrDash(6, 2, 12.345), QStringLiteral(" 12.35"));
    EXPECT_EQ(SummaryValueText(kInfiniteReal), QStringLiteral("       ∞"));

    struct Case {
        int32_t shares, price;
        int decimals;
        const char* number;
        const char* unit;
    };
    const Case cases[] = {
        {1234, 5000, 0, "   61.70", "億円"},             // 10 digits
        {1, 5, 0, "    5000", "円"},                     // 4 digits
        {10, 5, 0, "    5.00", "万円"},                  // 5 digits
        {2000000, 600000, 0, "12000000", "億円"},        // 16 digits: the first 8 digits
        {200000, 60000, 0, "120000.0", "億円"},          // 14 digits: one decimal
        {2147483646, 2147483646, 0, "  461168", "京円"}, // 22 digits, computed in 64 bits
        {1234, 50000, 1, "   61.70", "億円"},            // the decimals divide first
        {0, 5000, 0, "       -", ""},
        {1234, kM, 0, "       -", ""},
    };
    for (const Case& c : cases) {
        const TMarketValue v = MarketValueText(c.shares, c.price, c.decimals);
        EXPECT_EQ(v.Number, QString::fromUtf8(c.number)) << c.shares << " " << c.price;
        EXPECT_EQ(v.Unit, QString::fromUtf8(c.unit)) << c.shares << " " << c.price;
    }
}

TEST(CompanySummary, PerShareValuesWithZeroAndMissingFigures)
{
    TCompanyRecord c = emptyRecord();
    c.setI32(20, 2000);   // price
    c.setI32(42, 1000);   // shares (thousands)
    c.setI32(46, 500000); // total assets
    c.setI32(50, 100000); // equity
    c.setI32(6149, 5000); // dividend 50 yen
    c.b[34] = 1;
    putResults(c, 766, res(2024, 3, 10000, 1000, 900, 500));
    putResults(c, 106, res(2023, 9, 5000, 500, 450, 250));
    TPerShare v = PerShareValues(c);
    EXPECT_DOUBLE_EQ(v.EquityRatio, 20);
    EXPECT_DOUBLE_EQ(v.EquityPerShare, 100000);
    EXPECT_DOUBLE_EQ(v.Yield, 2.5);
    EXPECT_NEAR(v.Payout, 50.0 / 12.34 * 100, 1e-9);
    EXPECT_TRUE(v.ConsolidatedMark);
    EXPECT_NEAR(v.PER, 2000 / 12.34, 1e-9);
    EXPECT_DOUBLE_EQ(v.PBR, 0.02);
    EXPECT_DOUBLE_EQ(v.ROE, 0.5);
    EXPECT_DOUBLE_EQ(v.OperatingMargin, 10);

    // A newer single period is used for PER and ROE, without the mark.
    putResults(c, 106, res(2024, 9, 5000, 500, 450, 250));
    EXPECT_FALSE(PerShareValues(c).ConsolidatedMark);

    // Zero equity, assets, sales and EPS.
    c.setI32(50, 0);
    c.setI32(46, 0);
    TResults zero = res(2024, 3, 0, 10, 10, 10);
    zero.Eps = 0;
    putResults(c, 766, zero);
    putResults(c, 106, TResults{});
    v = PerShareValues(c);
    EXPECT_EQ(v.EquityRatio, 0.0);
    EXPECT_EQ(v.EquityPerShare, kInfiniteReal);
    EXPECT_EQ(v.PBR, kInfiniteReal);
    EXPECT_EQ(v.ROE, kInfiniteReal);
    EXPECT_EQ(v.PER, kInfiniteReal);
    EXPECT_EQ(v.Payout, kInfiniteReal);
    EXPECT_EQ(v.OperatingMargin, kMissingReal); // sales 0: missing, never a division
    EXPECT_EQ(SummaryValueText(v.OperatingMargin), QStringLiteral("      -.-"));

    // Everything missing.
    TCompanyRecord e = emptyRecord();
    v = PerShareValues(e);
    for (double x : {v.EquityRatio, v.EquityPerShare, v.Yield, v.Payout, v.PER, v.PBR, v.ROE, v.OperatingMargin})
        EXPECT_EQ(x, kMissingReal);
}

TEST(CompanySummary, MarketMismatchClearsThePriceData)
{
    TCompanyRecord c = emptyRecord();
    c.setI16(0, 7203);
    c.b[2] = 3;
    c.b[16] = 1;
    c.setI32(20, 2500);
    c.setI16(24, 600);
    c.setI32(1100, 3000);
    c.setI32(1096, 20240101);
    c.setI32(1112, 20240105);
    EXPECT_FALSE(CompanyMarketCheck(c, 3));
    EXPECT_EQ(c.Price(), 2500);
    EXPECT_TRUE(CompanyMarketCheck(c, 1));
    EXPECT_EQ(c.Price(), kM);
    EXPECT_EQ(c.PriceTime(), 0);
    EXPECT_EQ(c.Market(), 255);
    EXPECT_EQ(c.LoanFlag(), 0);
    EXPECT_EQ(c.YearHigh(), kM);
    EXPECT_EQ(c.YearHighDate(), 0);
    EXPECT_EQ(c.MarginDate(), kM);
    EXPECT_EQ(LongShortRatio(c), kMissingReal);
    EXPECT_EQ(CompanyDateText(c.YearHighDate()), QStringLiteral("--.--.--"));

    // A derivative's balances are eight bytes for code number 0.
    TCompanyRecord d = emptyRecord();
    d.setI16(0, 0);
    d.setI32(1112, 20240105);
    le::put<int64_t>(d.b.data(), 1117, 5000000000LL);
    le::put<int64_t>(d.b.data(), 1125, 10000000000LL);
    EXPECT_DOUBLE_EQ(LongShortRatio(d), 2.0);
    d.setI16(0, 1301);
    EXPECT_EQ(d.MarginSell(), int64_t(int32_t(5000000000LL & 0xFFFFFFFF)));
}

} // namespace
} // namespace qv
