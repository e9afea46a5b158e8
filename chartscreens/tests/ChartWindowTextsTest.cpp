// Texts of the separate chart windows: title, no-data notice, trend header, value strips and the
// quote panel, from engines whose chart record is built byte by byte.
#include "chartscreens/engine/ChartWindowTexts.h"
#include "chart/model/EngineState.h"

#include "chartscreens/tests/ChartRulesFixture.h"
#include "platform/text/Format.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Day;
using test::SetDays;
using test::StockEngine;

TEST(ChartWindowTitle, MarketSectionLendingMembershipAndKind)
{
    // The fixture's argument is the chart mode: 2 gives a daily chart, which the label spells out
    // as 日足.
    auto e = StockEngine(2);
    uint8_t* h = EngineState(*e).ChartHeader().data();
    // Offsets into the raw chart header. With both bytes set, the title gains the star before the
    // market, the [225] tag and the Lending flag. The caption shows the star but neither the
    // section nor the tag.
    h[128] = 1;
    h[194] = 1;
    TChartWindowTitle t = ChartWindowTitle(*e);
    EXPECT_EQ(t.Caption, QStringLiteral("7203 ﾄﾖﾀ自動車    [*東証]"));
    EXPECT_EQ(t.Label, QStringLiteral("7203 ﾄﾖﾀ自動車    [*東証ﾌﾟﾗｲﾑ][225]    日足"));
    EXPECT_TRUE(t.Lending);
    struct Case {
        int market, section, mode;
        const char16_t* label;
    };
    // Market byte, section byte and chart mode each vary. Section 16 replaces the whole bracket
    // text, market 5 has no name and gives dashes, and the index market puts six spaces before the
    // chart kind where the others have four.
    const Case cases[] = {
        {3, 12, 0, u"7203 ﾄﾖﾀ自動車    [名証ﾒｲﾝ]    ティック"},
        {0, 0, 1, u"7203 ﾄﾖﾀ自動車    [指数]      分足"},
        {5, 11, 4, u"7203 ﾄﾖﾀ自動車    [----]    月足"},
        {2, 16, 3, u"7203 ﾄﾖﾀ自動車    [大証オプション]    週足"},
    };
    // Cleared before the loop because all cases share this engine; a flag left over would put a
    // star or [225] into their labels and set Lending.
    h[128] = 0;
    h[194] = 0;
    for (const Case& c : cases) {
        h[5] = uint8_t(c.market);
        h[76] = uint8_t(c.section);
        EngineState(*e).ChartMode() = c.mode;
        t = ChartWindowTitle(*e);
        EXPECT_EQ(t.Label, QString::fromUtf16(c.label));
        EXPECT_FALSE(t.Lending);
    }
}

TEST(ChartWindowNoData, TextsAndWhenTheyShow)
{
    using M = TRecvMode;
    // The spaces at the end belong to the expected text: the notices close with one full-width
    // space, but the quote tick notice closes with two ASCII spaces.
    EXPECT_EQ(ChartWindowNoDataText(QStringLiteral("7203"), 1, 0, M::TradeTicks, 11),
              QStringLiteral("7203[東証] 指定  ティックデータはありません　"));
    // A code shorter than four digits is filled with zeros on the left, so 123 reads 0123.
    EXPECT_EQ(ChartWindowNoDataText(QStringLiteral("123"), 3, 0, M::DayBars, 11),
              QStringLiteral("0123[名証] 指定  日足データはありません　"));
    // Market 3 is 名証 in the case above, yet here the notice names 優先 and adds the night wording,
    // so the market number alone does not decide the text.
    EXPECT_EQ(ChartWindowNoDataText(QStringLiteral("1570"), 3, 3, M::TradeTicks, 22),
              QStringLiteral("1570[優先] 指定  夜間のティックデータはありません　"));
    EXPECT_EQ(ChartWindowNoDataText(QStringLiteral("0001"), 0, 0, M::QuoteTicks, 0),
              QStringLiteral("0001[優先] 指定  表示データはありません  "));
    EXPECT_EQ(ChartWindowNoDataText(QStringLiteral("7203"), 8, 0, M::MinuteBars, 0),
              QStringLiteral("7203[札証] 指定  分足データはありません　"));
    struct Case {
        M mode;
        int result, ticks, replyMarket, market, session;
        bool none;
    };
    // Tick modes go by the tick count alone: five ticks suppress the notice even with result 107.
    // Day bars show it on result 107, or when the reply's market differs from the requested one (1
    // against 3), unless the requested market is 255 or the session is 7.
    const Case cases[] = {
        {M::TradeTicks, 0, 0, 1, 1, 0, true},    {M::TradeTicks, 0, 5, 1, 1, 0, false},
        {M::DayBars, 107, 0, 1, 1, 0, true},     {M::DayBars, 0, 0, 1, 3, 0, true},
        {M::DayBars, 0, 0, 1, 255, 0, false},    {M::DayBars, 0, 0, 1, 3, 7, false},
        {M::TradeTicks, 107, 5, 1, 1, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChartWindowShowsNoData(c.mode, c.result, c.ticks, c.replyMarket, c.market, c.session), c.none)
            << int(c.mode) << " " << c.result;
    EXPECT_TRUE(ChartWindowKeepsAutoUpdate(M::TradeTicks, 3, 0));
    EXPECT_FALSE(ChartWindowKeepsAutoUpdate(M::DayBars, 3, 0));
    EXPECT_TRUE(ChartWindowKeepsAutoUpdate(M::DayBars, 0, 15));
}

TEST(ChartWindowStrips, TrendHeaderCells)
{
    auto e = StockEngine(0);
    auto cells = TrendHeaderCells(*e, tcPriceTrend);
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells[0].W, 66);
    // Cells are laid out from left to right, so the second one starts where the first one's 66
    // pixels end.
    EXPECT_EQ(cells[1].X, 66);
    EXPECT_EQ(cells[7].Text, QStringLiteral("数量"));
    EngineState(*e).ChartMode() = 1;
    cells = TrendHeaderCells(*e, tcPriceTrend);
    ASSERT_EQ(cells.size(), 8u);
    // Minute charts split the time into a day cell and a clock cell, 34 and 44 wide. The weekly
    // chart below has a single date cell of 82 and therefore one column fewer.
    EXPECT_EQ(cells[0].W, 34);
    EXPECT_EQ(cells[1].W, 44);
    EXPECT_EQ(cells[2].Text, QStringLiteral("始値"));
    EXPECT_EQ(cells[7].Text, QStringLiteral("出来高累計"));
    EngineState(*e).ChartMode() = 3;
    cells = TrendHeaderCells(*e, tcPriceTrend);
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[0].W, 82);
    EXPECT_EQ(cells[6].Text, QStringLiteral("売買代金"));
    EngineState(*e).ChartMode() = 1;
    // Series are counted from 1, so cell n of the header belongs to series n and cell 0 is left
    // for the date. Names are stored with leading spaces, which the header drops. Even in minute
    // mode this header has one date cell, giving 1 + 2 = 3 cells.
    EngineState(*e).InfoSeriesCount() = 2;
    EngineState(*e).InfoSeries()[1].Name = QStringLiteral("   終値");
    EngineState(*e).InfoSeries()[1].Color = 7;
    EngineState(*e).InfoSeries()[2].Name = QStringLiteral("  出来高");
    cells = TrendHeaderCells(*e, tcIndicatorTrend);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].W, 74);
    EXPECT_EQ(cells[0].Text, QStringLiteral("日付"));
    EXPECT_EQ(cells[1].Text, QStringLiteral("終値"));
    EXPECT_EQ(cells[1].LineColor, 7);
}

TEST(ChartWindowStrips, LineHeaderValues)
{
    auto e = StockEngine(0);
    uint8_t* h = EngineState(*e).ChartHeader().data();
    le::put<int32_t>(h, 89, 607);
    le::put<int32_t>(h, 395, 120);
    le::put<int32_t>(h, 399, 30);
    TLineHeaderTexts t = LineHeaderTexts(*e);
    EXPECT_EQ(t.Turnover, QStringLiteral("     607"));
    EXPECT_EQ(t.Vwap, QStringLiteral("          ----")) << "no VWAP in the record";
    EXPECT_EQ(t.Count, QStringLiteral("  120")) << "a stock counts execution count B alone";
    // The two fields mark absence differently: turnover uses kEmpty, while the count turns to
    // dashes at zero. Both keep their column width, 8 and 5 characters.
    le::put<int32_t>(h, 89, kEmpty);
    le::put<int32_t>(h, 395, 0);
    le::put<int32_t>(h, 399, 0);
    t = LineHeaderTexts(*e);
    EXPECT_EQ(t.Turnover, QStringLiteral("    ----"));
    EXPECT_EQ(t.Count, QStringLiteral("  ---"));
}

TEST(ChartWindowStrips, DailyPriceTrendHidesPricesOfADayWithoutTrades)
{
    auto e = StockEngine(2);
    // Newest day first. The last figure of the first day, 1500000, is expected below in thousands
    // as 1500. The second day has real prices but a zero there, and that alone must turn them into
    // dashes.
    SetDays(*e, {Day(20240110, 2000, 2050, 1990, 2030, 1500000), Day(20240109, 1990, 2010, 1980, 2000, 0)});
    EngineState(*e).DayCount() = 2;
    QStringList s = PriceTrendTexts(*e, 1);
    ASSERT_EQ(s.size(), 7);
    EXPECT_EQ(s[0], QStringLiteral("2024.01.10"));
    EXPECT_EQ(s[1], QStringLiteral("      2000"));
    EXPECT_EQ(s[6], Format("%10d", {1500}));
    s = PriceTrendTexts(*e, 2);
    EXPECT_EQ(s[1], QStringLiteral("      ----"));
    EXPECT_EQ(s[5], QStringLiteral("      ----"));
    // Rows run from 1 to DayCount; a row outside that range gives an empty list rather than a row
    // of dashes.
    EXPECT_TRUE(PriceTrendTexts(*e, 3).isEmpty());
    EXPECT_TRUE(PriceTrendTexts(*e, 0).isEmpty());
}

TEST(ChartWindowStrips, MinuteBarsWithoutTradesShowDashesExceptAtTheBreaks)
{
    auto e = StockEngine(1);
    EngineState(*e).BarsPerDay() = 272;
    EngineState(*e).MinuteDayCount() = 1;
    EngineState(*e).MinuteDays()[1].Date = 20240110;
    EngineState(*e).BarCount() = 2;
    EngineState(*e).TickCount() = 2;
    TChartBar eleven;
    // The key packs day, hour and minute: 101100 is the 10th at 11:00. The other bar is a copy
    // with another key, so any difference between the two rows comes from the time alone.
    eleven.Key = 101100, eleven.Open = eleven.High = eleven.Low = eleven.Close = 2000, eleven.Volume = 0;
    TChartBar before = eleven;
    before.Key = 101059;
    EngineState(*e).ChartBars()[1] = eleven;
    EngineState(*e).ChartBars()[2] = before;
    QStringList s = PriceTrendTexts(*e, 1);
    ASSERT_EQ(s.size(), 8);
    EXPECT_EQ(s[0], QStringLiteral("10日"));
    EXPECT_EQ(s[1], QStringLiteral("11:00"));
    // The 11:00 bar keeps its prices despite zero volume and dashes only the volume; the 10:59 bar
    // loses its prices too.
    EXPECT_EQ(s[2], QStringLiteral("      2000"));
    EXPECT_EQ(s[6], QStringLiteral("      ----"));
    s = PriceTrendTexts(*e, 2);
    EXPECT_EQ(s[1], QStringLiteral("10:59"));
    EXPECT_EQ(s[2], QStringLiteral("      ----"));
}

TEST(ChartWindowStrips, IndicatorTrendShiftsAndPlainSeries)
{
    auto e = StockEngine(2);
    EngineState(*e).BarCount() = 40;
    // Capping the day at 28 keeps each key a real January date.
    for (int i = 1; i <= 60; ++i)
        EngineState(*e).ChartBars()[i].Key = 20240100 + std::min(i, 28);
    EngineState(*e).InfoSeriesCount() = 2;
    EngineState(*e).InfoSeries()[1].Name = QStringLiteral("  平均5");
    EngineState(*e).InfoSeries()[1].DecimalFlag = 1;
    EngineState(*e).InfoSeries()[2].Name = QStringLiteral("   RSI");
    EngineState(*e).InfoSeries()[2].DecimalFlag = 0;
    for (int i = 1; i <= 60; ++i) {
        // Each value carries its own bar index, so the expected texts reveal which bar was read:
        // 1003 is bar 3 of the first series. DecimalFlag 1 prints two decimals, 0 prints none.
        e->InfoSeries()[1].Values[size_t(i)] = 1000 + i;
        e->InfoSeries()[2].Values[size_t(i)] = i;
    }
    // No shifted series: every series at the cursor's bar.
    QStringList s = IndicatorTrendTexts(*e, 3);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0], QStringLiteral("2024.01.03"));
    EXPECT_EQ(s[1], QStringLiteral("   1003.00"));
    EXPECT_EQ(s[2], QStringLiteral("         3"));
    // A series moved 5 bars later and the Shinohara line (26 whatever its period).
    EXPECT_EQ(WindowSeriesShift(QStringLiteral("  平均5>5"), 0), 5);
    EXPECT_EQ(WindowSeriesShift(QStringLiteral("篠原C主 40"), 0), 26);
    // A series without a shift returns -1, not 0.
    EXPECT_EQ(WindowSeriesShift(QStringLiteral("   RSI"), 0), -1);
    EngineState(*e).InfoSeries()[1].Name = QStringLiteral("  平均5>5");
    s = IndicatorTrendTexts(*e, 10);
    // S = 5: the time and plain series come from bar 10 - 5 + 1 = 6; the shifted one at 10.
    EXPECT_EQ(s[0], QStringLiteral("2024.01.06"));
    EXPECT_EQ(s[1], QStringLiteral("   1010.00"));
    EXPECT_EQ(s[2], QStringLiteral("         6"));
    // Within the first S - 1 bars the plain series and the time are blank.
    s = IndicatorTrendTexts(*e, 3);
    // Bar 3 - 5 + 1 = -1 does not exist. The time becomes an empty string, but a plain series
    // keeps its ten-character width in blanks.
    EXPECT_EQ(s[0], QString());
    EXPECT_EQ(s[2], QString(10, QLatin1Char(' ')));
}

TEST(ChartWindowStrips, QuotePanel)
{
    auto e = StockEngine(2);
    SetDays(*e, {Day(20240110, 2000, 2050, 1990, 2030, 0)});
    std::vector<TQuotePart> parts = QuotePanelParts(*e, 0);
    // One date or time part, then five pairs of a label and a value.
    ASSERT_EQ(parts.size(), 11u);
    EXPECT_EQ(parts[0].Text, QStringLiteral("2024.01.10   "));
    EXPECT_EQ(parts[1].Text, QStringLiteral("O."));
    EXPECT_EQ(parts[1].LineColor, 6);
    EXPECT_EQ(parts[2].Text, QStringLiteral(" ------  ")) << "a stock's day without trades";
    EXPECT_EQ(parts[7].Text, QStringLiteral("C."));
    EXPECT_EQ(parts[10].Text, QStringLiteral(" ------"));

    EngineState(*e).ChartMode() = 0;
    // The low has three digits on purpose, to show the alignment with the four-digit prices.
    test::SetLive(*e, 2000, 2050, 990, 2030, 1500, 0);
    uint8_t* h = EngineState(*e).ChartHeader().data();
    // 65535 stands for no time and prints as dashes.
    le::put<uint16_t>(h, 13, 65535);
    le::put<int16_t>(h, 15, 100); // market 1, first digit 1: closing price
    parts = QuotePanelParts(*e, 0);
    EXPECT_EQ(parts[0].Text, QStringLiteral("--:--"));
    EXPECT_EQ(parts[2].Text, QStringLiteral("2000     "));
    EXPECT_EQ(parts[6].Text, QStringLiteral(" 990     ")) << "padded to the longest price";
    EXPECT_EQ(parts[7].Text, QStringLiteral("C."));
    EXPECT_EQ(parts[10].Text, QStringLiteral("1500"));
    le::put<int16_t>(h, 15, 300);
    // Times are seconds counted from 06:00: 16200 is 4.5 hours, hence 10:30.
    le::put<uint16_t>(h, 13, 16200);
    parts = QuotePanelParts(*e, 16200);
    EXPECT_EQ(parts[0].Text, QStringLiteral("10:30"));
    EXPECT_EQ(parts[7].Text, QStringLiteral("P."));
    // The status is still 300, so changing the market byte alone turns the P. label into C.
    h[5] = 0;
    EXPECT_EQ(QuotePanelParts(*e, 16200)[7].Text, QStringLiteral("C.")) << "market 0 closes on 3-6";
}

} // namespace
} // namespace qv
