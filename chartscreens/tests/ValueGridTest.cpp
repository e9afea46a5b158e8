/*
 * Fills text grids from hand-made chart engines and compares the cells, covering both the value
 * grid and the indicator (trend) grid. A test picks a chart mode (0 ticks, 1 minutes, 2 days, 3
 * weeks, 4 months), writes records and their counts, then runs a fill or one of its helpers.
 * Records are indexed from 1 and grid rows from 0. Bars are stored newest first but shown oldest
 * first, so bar b of n lands in row n - b; ticks are stored oldest first, so tick i lands in row i
 * - 1. The memo tests refill one grid repeatedly and compare it with a fresh one.
 */
#include "chartscreens/engine/ValueGrid.h"
#include "chart/model/EngineState.h"

#include "chartscreens/engine/ChartCsv.h"
#include "platform/text/Format.h"

#include "ChartRulesFixture.h"
#include "platform/text/Sjis.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv {
namespace {

using test::Day;

// The column set depends on the chart mode, so the same column index can mean different things:
// the change column is titled for the week in mode 3 and for the month in mode 4.
TEST(ValueGrid, ColumnTableByChartMode)
{
    EXPECT_EQ(ValueGridColumnCount(0), 11);
    EXPECT_EQ(ValueGridColumnCount(1), 9);
    EXPECT_EQ(ValueGridColumnCount(4), 10);
    EXPECT_EQ(QString::fromUtf16(ValueGridColumn(3, 5).Title), QStringLiteral("前週比"));
    EXPECT_EQ(QString::fromUtf16(ValueGridColumn(4, 7).Title), QStringLiteral("前月比"));
    EXPECT_EQ(ValueGridColumn(0, 4).Width, 10);
    // Hours run on past midnight, so 29:55 is 05:55 the next morning. Index 12 is the last one
    // with a label; the next gives an empty string.
    EXPECT_EQ(SessionEndLabel(12), QStringLiteral("29:55"));
    EXPECT_EQ(SessionEndLabel(13), QString());
}

TEST(ValueGrid, DayRowsRightAlignedWithChangeSplitAndDashes)
{
    auto e = test::StockEngine(2);
    // Days go in newest first, with the close as the fifth value and the volume as the sixth. The
    // 150000 on the newest day is its split ratio, 1.5.
    test::SetDays(*e, {Day(20240110, 1000, 1100, 900, 1050, 5000, 150000), Day(20240109, 990, 1010, 980, 1000, 4000),
                       Day(20240108, 900, 1000, 890, 990, -1), Day(20240105, 900, 910, 880, 900, 10)});
    EngineState(*e).BarCount() = 4;
    TTextTable grid(10);
    ASSERT_EQ(FillValueGrid(*e, grid, {}), 4);
    ASSERT_EQ(grid.RowCount(), 4);
    // Rows run from the oldest record (row 0) to the newest.
    EXPECT_EQ(grid.Cell(0, 3), QStringLiteral("2024.01.10"));
    // Value cells here are padded on the left to nine characters: five blanks and the four digits
    // of 1050.
    EXPECT_EQ(grid.Cell(4, 3), QStringLiteral("     1050"));
    // Change against the preceding close with the record's split ratio 1.5 (1000 / 1.5 = 666.67).
    EXPECT_EQ(grid.Cell(5, 3), QStringLiteral("     +383"));
    // The ratio is written out for the day that carries one. The day before it was given none, so
    // its cell is nine blanks rather than dashes.
    EXPECT_EQ(grid.Cell(9, 3), QStringLiteral("   1:1.50"));
    EXPECT_EQ(grid.Cell(9, 2), QStringLiteral("         "));
    // A negative volume hides the prices of a stock; the change to it is hidden too.
    EXPECT_EQ(grid.Cell(1, 1), QStringLiteral("     ----"));
    // Row 2 has a valid volume and close of its own, but its change would need the close of row 1,
    // whose prices are hidden.
    EXPECT_EQ(grid.Cell(5, 2), QStringLiteral("     ----"));
    // The oldest row has no change.
    EXPECT_EQ(grid.Cell(5, 0), QStringLiteral("     ----"));
    EXPECT_EQ(grid.Cell(7, 0), QStringLiteral("     ----"));
    // The width is counted in Shift-JIS bytes, where a full-width character takes two, so a count
    // of QString characters could differ.
    EXPECT_EQ(sjisLength(grid.Cell(6, 3)), 10);
}

// The volumes differ by 2000000001 - 1 = 2000000000, which is eleven characters with its sign. The
// text must shrink to nine, keep the sign and not end in a bare decimal point.
TEST(ValueGrid, VolumeChangeIsCutToNineCharacters)
{
    auto e = test::StockEngine(2);
    EngineState(*e).DayReplyBytes()[0] = 0;
    le::put<uint16_t>(EngineState(*e).ChartHeader().data(), 125, 0);
    test::SetDays(*e, {Day(20240110, 1, 1, 1, 1, 2000000001), Day(20240109, 1, 1, 1, 1, 1)});
    EngineState(*e).BarCount() = 2;
    // Row 1 of 2 is the newer day, the one with a preceding day to compare against.
    const QStringList row = DayRowTexts(*e, 1, 2);
    EXPECT_LE(row[7].trimmed().size(), 9);
    EXPECT_TRUE(row[7].trimmed().startsWith(QLatin1Char('+')));
    EXPECT_FALSE(row[7].trimmed().endsWith(QLatin1Char('.')));
}

// A first full fill of 1000 ticks is followed by an update to 1100. The update must visit just the
// tail of the list, and its cost is measured by the grid's own write counter.
TEST(ValueGrid, TickUpdateWritesOnlyTheNewRows)
{
    auto e = test::StockEngine(0);
    // Writes ticks 1 to n from formulas of i alone, so a second call with a larger n leaves the
    // earlier ticks as they were and only adds new ones. The separate time and volume arrays are
    // kept in step with the records.
    auto fillTicks = [&](int n) {
        for (int i = 1; i <= n; ++i) {
            TTickRecord& t = EngineState(*e).TickRecords()[i];
            // The stored time is in seconds counted from 06:00: 10801 is 3:00:01, shown as
            // 09:00:01 in the first row.
            t.Time = uint16_t(10800 + i);
            t.Seq = int16_t(i);
            t.Price = 2000 + i % 5;
            t.CumVolume = i * 100;
            t.Quote1 = 2010;
            t.Quote2 = 1990;
            t.AskQty = 300;
            t.BidQty = 400;
            EngineState(*e).TickTime()[i] = 10800 + i;
            EngineState(*e).TickVolume()[i] = 100;
        }
        EngineState(*e).TickRecordCount() = n;
    };
    fillTicks(1000);
    TTextTable grid(11);
    TValueGridFill fill;
    fill.FullRefill = true;
    ASSERT_EQ(FillValueGrid(*e, grid, fill), 1000);
    EXPECT_EQ(grid.Cell(0, 0), QStringLiteral("09:00:01"));
    EXPECT_EQ(grid.Cell(2, 0), QStringLiteral("       +1"));
    // The sequence number is filled with zeros to three digits after a blank; a four-digit one
    // such as 1100 is written in full.
    EXPECT_EQ(grid.Cell(10, 0), QStringLiteral(" 001"));
    EXPECT_EQ(grid.Cell(6, 0), QStringLiteral("     2010"));
    // The counter runs on over the grid's life, so the update's share is the difference from this
    // value.
    const long long before = grid.Writes;
    fillTicks(1100);
    fill.FullRefill = false;
    // 100 new rows, and the 100 rows before them rechecked.
    EXPECT_EQ(FillValueGrid(*e, grid, fill), 200);
    EXPECT_EQ(grid.RowCount(), 1100);
    // The update visits 200 rows of 11 cells, 2200 in all, but may write at most 1100. Rechecked
    // cells whose text is unchanged must therefore not count as writes.
    EXPECT_LE(grid.Writes - before, 100 * 11);
    EXPECT_EQ(grid.Cell(10, 1099), QStringLiteral(" 1100"));
}

// The mark is 1 for a price at the day's high, -1 at the low and 0 otherwise. Row r reads tick r +
// 1, so row 1 (2050) is the high and row 2 (1950) the low.
TEST(ValueGrid, TickPriceAtTheDaysHighOrLowTakesTheRiseOrFallColour)
{
    auto e = test::StockEngine(0);
    const int32_t prices[5] = {2000, 2050, 1950, kEmpty, 2010};
    for (int i = 1; i <= 5; ++i)
        EngineState(*e).TickRecords()[i].Price = prices[i - 1];
    EngineState(*e).TickRecordCount() = 4; // the fifth is beyond the count
    test::SetLive(*e, 2000, 2050, 1950, 2000, 100, 0);
    // Besides the high and the low, the cases cover an ordinary price, an empty price, a row past
    // the tick count and a negative row; all of these give 0.
    const struct {
        int row, mark;
    } cases[] = {{0, 0}, {1, 1}, {2, -1}, {3, 0}, {4, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TickPriceMark(*e, c.row), c.mark) << c.row;
    // An empty high or low marks nothing.
    test::SetLive(*e, 2000, kEmpty, kEmpty, 2000, 100, 0);
    EXPECT_EQ(TickPriceMark(*e, 1), 0);
    // Price and low are now both kEmpty. A plain comparison would find them equal and mark the
    // row, so emptiness has to be ruled out first.
    EngineState(*e).TickRecords()[3].Price = kEmpty;
    EXPECT_EQ(TickPriceMark(*e, 2), 0);
}

// With no bars the fill returns 0 but keeps one blank row. The text placed in row 4 beforehand
// shows that rows of an earlier fill are dropped.
TEST(ValueGrid, MinuteChartWithoutBarsLeavesOneEmptyRow)
{
    auto e = test::StockEngine(1);
    EngineState(*e).BarCount() = 0;
    TTextTable grid(11);
    grid.SetRowCount(5);
    grid.SetCell(3, 4, QStringLiteral("x"));
    EXPECT_EQ(FillValueGrid(*e, grid, {}), 0);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.Cell(3, 0), QString());
}

TEST(ValueGrid, RangeFillOfAMinuteChartTakesEachBarsDayFromTheBar)
{
    auto e = test::StockEngine(1);
    EngineState(*e).IntervalKind() = 0;
    EngineState(*e).MinuteDayCount() = 5;
    // The bars per day come from the same function the engine's market and interval use, so the
    // day boundary below follows it instead of a fixed number.
    const int d = IntervalBarsPerDay(e->MarketKind(), 0);
    const int n = 2 * d;
    for (int g = 1; g <= n; ++g) {
        EngineState(*e).ChartBars()[g] = TChartBar{};
        // The bars share one key, so the key cannot tell the two days apart here; the expected
        // boundary lies after d bars.
        EngineState(*e).ChartBars()[g].Key = 100900;
        EngineState(*e).ChartBars()[g].Open = EngineState(*e).ChartBars()[g].High = EngineState(*e).ChartBars()[g].Low =
            EngineState(*e).ChartBars()[g].Close = 1000;
        EngineState(*e).ChartBars()[g].Volume = 100;
        EngineState(*e).ChartBars()[g].CumVolume = 100 * g;
    }
    EngineState(*e).BarCount() = n;
    for (int k = 1; k <= kMaxMinuteDays; ++k)
        EngineState(*e).MinuteDays()[k].Byte28804 = 127; // no volume that day
    // Day 2 is the only day with volumes. The cases take the first and last bar of each day, so a
    // boundary off by one bar would fail.
    EngineState(*e).MinuteDays()[2].Byte28804 = 0;
    TTextTable grid(9);
    EXPECT_EQ(FillValueGridRange(*e, grid, {}), n);
    // Bar g sits in row n - g; bars d+1..2d belong to day 2, which has volumes.
    struct C {
        int bar;
        bool volume;
    } cases[] = {{1, false}, {d, false}, {d + 1, true}, {n, true}};
    for (const C& c : cases)
        EXPECT_EQ(grid.Cell(7, n - c.bar).trimmed() != QStringLiteral("----"), c.volume) << "bar " << c.bar;
}

// A narrowed minute chart lists the bars of every held day. The newest day is partly filled, so
// counting whole days of bars from the newest one puts the older bars in the wrong day: each bar's
// day comes from the bar, for the day's volume digits in the grid and for the date in the CSV.
TEST(ValueGrid, NarrowedMinuteRowsTakeTheDayOfTheirOwnBars)
{
    auto e = test::StockEngine(1);
    EngineState(*e).IntervalKind() = 0;
    EngineState(*e).MinuteDayCount() = 5;
    const int d = IntervalBarsPerDay(e->MarketKind(), 0);
    // Three held days (the 8th was a holiday); the newest has 8 bars so far.
    const int32_t dates[] = {20240110, 20240109, 20240105};
    // Bars 1 to 8 belong to day 1, 9 to 8 + d to day 2 and the rest to day 3, which makes n = 8 +
    // 2d.
    const int filled[] = {8, d, d};
    int n = 0;
    for (int day = 1; day <= 3; ++day) {
        EngineState(*e).MinuteDays()[day].Date = dates[day - 1];
        // Hiding the volumes of the middle day makes a shift visible at both of its edges.
        EngineState(*e).MinuteDays()[day].Byte28804 = day == 2 ? 127 : 0; // the 9th has no volumes
        for (int k = filled[day - 1]; k >= 1; --k) {
            TChartBar& b = EngineState(*e).ChartBars()[++n];
            b = TChartBar{};
            // The key holds the day of the month and then the time: bar 8 of the 10th gives 10 *
            // 10000 + 900 + 8 = 100908. It has no month or year, so the full date must come from
            // the day's own record.
            b.Key = (dates[day - 1] % 100) * 10000 + 900 + k; // newest bar first
            b.Open = b.High = b.Low = b.Close = 1000;
            b.Volume = 100;
            b.CumVolume = 100 * k;
        }
    }
    EngineState(*e).BarCount() = n;
    const std::vector<int> days = MinuteBarDays(*e);
    // The list is indexed by bar number from 1, hence the extra element at index 0.
    ASSERT_EQ(int(days.size()), n + 1);
    TTextTable grid(9);
    ASSERT_EQ(FillValueGridRange(*e, grid, {}), n);
    // Grid row r shows bar n - r.
    struct C {
        int bar, day;
    } cases[] = {{1, 1}, {8, 1}, {9, 2}, {8 + d, 2}, {9 + d, 3}, {n, 3}};
    for (const C& c : cases) {
        SCOPED_TRACE(c.bar);
        EXPECT_EQ(days[size_t(c.bar)], c.day);
        const int row = n - c.bar;
        EXPECT_EQ(grid.Cell(7, row).trimmed() == QStringLiteral("----"), c.day == 2);
        EXPECT_EQ(MinuteRowDate(*e, row, n, days), dates[c.day - 1]);
        const QString line = ChartCsvLines(*e, grid, 9, false, {}).value(row + 1);
        EXPECT_TRUE(line.startsWith(Format(
            "%.4d/%.2d/%.2d,", {dates[c.day - 1] / 10000, dates[c.day - 1] / 100 % 100, dates[c.day - 1] % 100})))
            << line.toStdString();
    }
}

// The fill calls Pump as it goes and asks Closing whether to give up. With three pumps allowed it
// stops at 300 of 1000 rows, one pump per 100 rows, and returns the rows done so far.
TEST(ValueGrid, FillStopsWhenTheMainWindowCloses)
{
    auto e = test::StockEngine(0);
    for (int i = 1; i <= 1000; ++i) {
        EngineState(*e).TickRecords()[i].Price = 100;
        EngineState(*e).TickRecords()[i].CumVolume = i;
    }
    EngineState(*e).TickRecordCount() = 1000;
    TTextTable grid(11);
    TValueGridFill fill;
    fill.FullRefill = true;
    int pumps = 0;
    fill.Pump = [&] { ++pumps; };
    fill.Closing = [&] { return pumps >= 3; };
    EXPECT_EQ(FillValueGrid(*e, grid, fill), 300);
}

// The kind equals the number of decimals here, and the text is padded on the left to ten
// characters, one more than the value grid's price cells.
TEST(ValueGrid, Price10ByDecimalKind)
{
    EXPECT_EQ(FormatPrice10(2, 1.5), QStringLiteral("      1.50"));
    EXPECT_EQ(FormatPrice10(3, 1.5), QStringLiteral("     1.500"));
    EXPECT_EQ(FormatPrice10(4, 1.5), QStringLiteral("    1.5000"));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Both the kind and the number of bars a series is drawn ahead are read from its display name, so
// a change to the wording or spacing of a name can change how its column is handled. A shift of -1
// means the series is not moved forward.
TEST(TrendGrid, SeriesKindsAndForwardShiftsFromTheirNames)
{
    struct Case {
        const char* name;
        int kind;
        int shift;
    };
    // Each case gives name, kind and shift. The lead may be the name's own number (26 in the
    // first), a number after '>' (5 or 12), or a value fixed by the series (26 although the name
    // says 62). A '<' gives no forward shift.
    const Case cases[] = {
        {"-目先１ 26", 255, 26},  {"-目先２ 52", 255, 9},  {"-目基準 26", 255, -1}, {"篠原C主 62", 255, 26},
        {"篠原C副 40", 255, 17},  {"篠原C副 10", 255, 5},  {"篠原C当日", 255, -1},  {"平25 > 5 C", 255, 5},
        {"平25 >12^ 3", 255, 12}, {"平25 < 5 C", 255, -1}, {"  終値", 1, -1},       {" 出来高", 2, -1},
        {"出平均 25", 3, -1},     {"売り残", 20, -1},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(TrendSeriesKind(name), c.kind) << c.name;
        // The 9 stands for the shift found before this series. The second case returns it
        // unchanged, while the others ignore it.
        EXPECT_EQ(ForwardShiftOfSeries(name, 9), c.shift) << c.name;
    }
    // The second leading span names its period, not its lead: it takes the shift before it.
    EXPECT_EQ(ForwardShiftOfSeries(QStringLiteral("-目先２ 52"), 0), 0);
}

// Series c fills column c, with the time in column 0. Series 1 has no lead and series 2 leads by
// 5, so the two columns place the same index in different rows.
TEST(TrendGrid, TimeColumnValuesAndLeadingSpanRows)
{
    auto e = test::StockEngine(2);
    const int bars = 40;
    for (int i = 1; i <= bars; ++i) {
        EngineState(*e).ChartBars()[i] = TChartBar{};
        EngineState(*e).ChartBars()[i].Key = 20240110 - i + 1;
        EngineState(*e).ChartBars()[i].Close = 1000 + i;
    }
    EngineState(*e).BarCount() = bars;
    EngineState(*e).InfoSeriesCount() = 2;
    EngineState(*e).InfoSeries()[1].Name = sjisPadLeft(QStringLiteral("-目基準 26"), 10);
    EngineState(*e).InfoSeries()[1].PriceScaled = 1;
    EngineState(*e).InfoSeries()[1].DecimalFlag = 0;
    EngineState(*e).InfoSeries()[2].Name = sjisPadLeft(QStringLiteral("-目先１  5"), 10);
    EngineState(*e).InfoSeries()[2].PriceScaled = 1;
    EngineState(*e).InfoSeries()[2].DecimalFlag = 0;
    // Every index is written, with kEmpty outside the series' range, so no value left in the
    // arrays can reach the grid. The leading span has 5 values more than there are bars.
    for (int i = 0; i <= kMaxChartBars; ++i) {
        e->InfoSeries()[1].Values[size_t(i)] = i >= 1 && i <= bars ? 1000.0 + i : double(kEmpty);
        e->InfoSeries()[2].Values[size_t(i)] = i >= 1 && i <= bars + 5 ? 2000.0 + i : double(kEmpty);
    }
    TTextTable grid(3);
    TTrendGridFill fill;
    // Room for five bars to the right of the newest one; without it the leading span has no rows
    // to run into.
    fill.ExtraBars = 5;
    const int rows = FillTrendGrid(*e, grid, fill);
    // Bar 1 is the newest, in the last row of the bars; the leading span runs 4 rows further.
    EXPECT_EQ(rows, bars + 4);
    EXPECT_EQ(grid.Cell(0, bars - 1), QStringLiteral("2024.01.10"));
    EXPECT_EQ(grid.Cell(1, bars - 1), QStringLiteral("   1001.00"));
    // Rows beyond the newest bar have no bar behind them, so their time cell stays empty while the
    // leading span still shows values.
    EXPECT_EQ(grid.Cell(0, bars), QString());
    // A lead of 5 moves the column 4 rows on, so row r shows index 44 - r: index 44 in row 0 and
    // index 1 in row 43. Index 45 falls off the top.
    EXPECT_EQ(grid.Cell(2, 0), QStringLiteral("   2044.00"));
    EXPECT_EQ(grid.Cell(2, bars + 3), QStringLiteral("   2001.00"));
}

// The count is shift back + bars - first + 1, held between 0 and the number of bars. Shift -10
// with first 1 gives 10 + 40 - 1 + 1 = 50, cut to 40; shift -5 with first 60 gives -14, raised to
// 0. In the cases where the rule does not apply, the full 40 is returned.
TEST(TrendGrid, MovedBackAverageListsOnlyTheBarsItCovers)
{
    struct C {
        const char* what;
        int mode, code, first, shift, techCount, column, want;
    } cases[] = {
        {"code 24 moved back 5 over 25", 2, 24, 25, -5, 1, 1, 5 + 40 - 25 + 1},
        {"weekly too", 3, 24, 25, -5, 1, 1, 21},
        {"at most the bars", 2, 24, 1, -10, 1, 1, 40},
        {"never below none", 2, 24, 60, -5, 1, 1, 0},
        {"moved forward", 2, 24, 25, 5, 1, 1, 40},
        {"empty shift", 2, 24, 25, kEmpty, 1, 1, 40},
        {"another code", 2, 23, 25, -5, 1, 1, 40},
        {"minute mode", 1, 24, 25, -5, 1, 1, 40},
        {"column without an entry", 2, 24, 25, -5, 0, 1, 40},
        {"time column", 2, 24, 25, -5, 1, 0, 40},
    };
    for (const C& c : cases) {
        auto e = test::StockEngine(c.mode);
        EngineState(*e).BarCount() = 40;
        // The entry below is filled even when the count is 0, so that case shows that the count
        // decides whether a column has an entry.
        EngineState(*e).TechCount() = c.techCount;
        EngineState(*e).TechList()[1].TechCode = c.code;
        EngineState(*e).TechList()[1].Params[1] = c.first;
        EngineState(*e).TechList()[1].Params[2] = c.shift;
        EXPECT_EQ(TrendSeriesCount(*e, c.column, 40), c.want) << c.what;
    }
    // The grid leaves the rows before the first covered bar empty.
    auto e = test::StockEngine(2);
    EngineState(*e).BarCount() = 40;
    for (int i = 1; i <= 40; ++i)
        EngineState(*e).ChartBars()[i].Key = 20240110 - i + 1;
    EngineState(*e).TechCount() = 1;
    EngineState(*e).TechList()[1].TechCode = 24;
    EngineState(*e).TechList()[1].Params[1] = 25;
    EngineState(*e).TechList()[1].Params[2] = -5;
    EngineState(*e).InfoSeriesCount() = 1;
    EngineState(*e).InfoSeries()[1].Name = sjisPadLeft(QStringLiteral("移動平均"), 10);
    EngineState(*e).InfoSeries()[1].PriceScaled = 1;
    EngineState(*e).InfoSeries()[1].DecimalFlag = 0;
    // All 40 bars get a value, so a blank cell can come only from the covered count of 21, not
    // from missing data.
    for (int i = 0; i <= kMaxChartBars; ++i)
        e->InfoSeries()[1].Values[size_t(i)] = i >= 1 && i <= 40 ? 1000.0 + i : double(kEmpty);
    TTextTable grid(2);
    FillTrendGrid(*e, grid, TTrendGridFill{});
    // Bar 21 is the oldest one covered and sits in row 19. Bar 22 in row 18 has the value 1022 but
    // must stay blank.
    EXPECT_EQ(grid.Cell(1, 40 - 21), QStringLiteral("   1021.00"));
    EXPECT_EQ(grid.Cell(1, 40 - 22), QString());
    EXPECT_EQ(grid.Cell(1, 39), QStringLiteral("   1001.00"));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Compares the first cols columns and describes the first difference in where, which is left
// untouched when the tables match. Row counts are compared first, so the cell loop does not read
// past the shorter table.
bool sameTexts(const TTextTable& a, const TTextTable& b, int cols, std::string& where)
{
    if (a.RowCount() != b.RowCount()) {
        where = "row count " + std::to_string(a.RowCount()) + " vs " + std::to_string(b.RowCount());
        return false;
    }
    for (int r = 0; r < a.RowCount(); ++r)
        for (int c = 0; c < cols; ++c)
            if (a.Cell(c, r) != b.Cell(c, r)) {
                where = "cell " + std::to_string(c) + "," + std::to_string(r) + ": '" + a.Cell(c, r).toStdString() +
                        "' vs '" + b.Cell(c, r).toStdString() + "'";
                return false;
            }
    return true;
}

// A fill that reuses its memo leaves exactly the texts of a fill into a new grid, whatever
// changed in between: bars, the newest shown bar, the day bytes, the record's decimals, or a
// cell written behind the memo's back.
TEST(ValueGridMemo, RefillsMatchFreshFillsAfterEachChange)
{
    auto e = test::StockEngine(1);
    EngineState(*e).IntervalKind() = 0;
    EngineState(*e).MinuteDayCount() = 5;
    EngineState(*e).ViewStart() = 1;
    const int n = 300;
    for (int g = 1; g <= n; ++g) {
        TChartBar& b = EngineState(*e).ChartBars()[g];
        b = TChartBar{};
        b.Key = 100900 + g % 60;
        b.Open = b.High = b.Low = b.Close = 1000 + g % 7;
        // Every fifth bar has no volume, so the rows mix both kinds of volume text.
        b.Volume = g % 5 == 0 ? 0 : 100;
        b.CumVolume = 100 * g;
        b.RefPrice = 990;
    }
    EngineState(*e).BarCount() = n;
    // The steps build on each other: a changed close or day byte stays in force for the steps
    // after it. Their order is therefore part of the test, for instance dropping the 50 newest
    // bars before bringing them back.
    struct Step {
        const char* what;
        std::function<void(TRirarDraw&, TTextTable&)> change;
    } steps[] = {
        {"nothing", [](TRirarDraw&, TTextTable&) {}},
        {"one close", [](TRirarDraw& x, TTextTable&) { EngineState(x).ChartBars()[17].Close = 1234; }},
        {"newest bars dropped", [](TRirarDraw& x, TTextTable&) { EngineState(x).BarCount() = 250; }},
        {"newest bars back", [](TRirarDraw& x, TTextTable&) { EngineState(x).BarCount() = 300; }},
        {"a day without volume", [](TRirarDraw& x, TTextTable&) { EngineState(x).MinuteDays()[1].Byte28804 = 127; }},
        {"decimals", [](TRirarDraw& x, TTextTable&) { EngineState(x).ChartHeader()[427] = 1; }},
        {"a cell written by another", [](TRirarDraw&, TTextTable& g) { g.SetCell(2, 5, QStringLiteral("x")); }},
        {"no bars", [](TRirarDraw& x, TTextTable&) { EngineState(x).BarCount() = 0; }},
        {"bars again", [](TRirarDraw& x, TTextTable&) { EngineState(x).BarCount() = 300; }},
    };
    TTextTable grid(11);
    TValueGridMemo memo;
    TValueGridFill fill;
    fill.Memo = &memo;
    // Fills grid and memo once before the first step, so that even the step that changes nothing
    // is a true refill.
    FillValueGridRange(*e, grid, fill);
    for (const Step& s : steps) {
        s.change(*e, grid);
        const int got = FillValueGridRange(*e, grid, fill);
        TTextTable fresh(11);
        // The fresh grid is filled without a memo from the same engine state, which makes it the
        // reference for both the count and the texts.
        EXPECT_EQ(got, FillValueGridRange(*e, fresh, {})) << s.what;
        std::string where;
        EXPECT_TRUE(sameTexts(grid, fresh, 11, where)) << s.what << ": " << where;
    }
    // Day charts: the shown range moves by one bar and then widens.
    auto d = test::StockEngine(2);
    std::vector<TDayBar> days;
    for (int k = 0; k < 60; ++k)
        days.push_back(test::Day(20240301 - k, 1000 + k, 1010 + k, 990, 1000 + k % 9, 5000 + k));
    test::SetDays(*d, days);
    EngineState(*d).ViewStart() = 1;
    EngineState(*d).ViewCount() = 30;
    TTextTable dayGrid(11);
    TValueGridMemo dayMemo;
    TValueGridFill dayFill;
    dayFill.Memo = &dayMemo;
    // The third range widens the second. The fourth would reach bar 20 + 45 - 1 = 64 of only 60,
    // so it runs past the oldest bar. The last returns to the first range after the memo has held
    // others. Spelling out std::pair in the first element sets the type for the rest.
    for (auto [start, count] : {std::pair{1, 30}, {2, 30}, {2, 45}, {20, 45}, {1, 30}}) {
        EngineState(*d).ViewStart() = start;
        EngineState(*d).ViewCount() = count;
        const int got = FillValueGridRange(*d, dayGrid, dayFill);
        TTextTable fresh(11);
        EXPECT_EQ(got, FillValueGridRange(*d, fresh, {}));
        std::string where;
        EXPECT_TRUE(sameTexts(dayGrid, fresh, 11, where)) << start << "/" << count << ": " << where;
    }
}

TEST(TrendGridMemo, RefillsMatchFreshFillsAfterEachChange)
{
    auto e = test::StockEngine(1);
    const int bars = 200;
    for (int i = 1; i <= bars; ++i) {
        EngineState(*e).ChartBars()[i] = TChartBar{};
        EngineState(*e).ChartBars()[i].Key = 100900 + i % 60;
    }
    EngineState(*e).BarCount() = bars;
    EngineState(*e).InfoSeriesCount() = 3;
    // The three names give an unshifted series, one leading by 5 and one leading by 26.
    const char* names[] = {"移動平均", "-目先１  5", "篠原C主 62"};
    for (int c = 1; c <= 3; ++c) {
        TInfoSeries& s = EngineState(*e).InfoSeries()[size_t(c)];
        s.Name = sjisPadLeft(QString::fromUtf8(names[c - 1]), 10);
        s.PriceScaled = 1;
        s.DecimalFlag = 0;
        // Values run 5 past the last bar, so the leading series have something to show once a step
        // opens room on the right. The factor c makes the columns differ, so mixed-up series would
        // be noticed.
        for (int i = 0; i <= kMaxChartBars; ++i)
            s.Values[size_t(i)] = i >= 1 && i <= bars + 5 ? 1000.0 + (i * c) % 13 : double(kEmpty);
    }
    struct Step {
        const char* what;
        // A step also receives the fill, because the room right of the bars is set there and not
        // in the engine.
        std::function<void(TRirarDraw&, TTextTable&, TTrendGridFill&)> change;
    } steps[] = {
        {"nothing", [](TRirarDraw&, TTextTable&, TTrendGridFill&) {}},
        {"one value", [](TRirarDraw& x, TTextTable&, TTrendGridFill&) { x.InfoSeries()[1].Values[40] = 7.5; }},
        {"an empty value", [](TRirarDraw& x, TTextTable&, TTrendGridFill&) { x.InfoSeries()[1].Values[41] = kEmpty; }},
        {"fewer bars", [](TRirarDraw& x, TTextTable&, TTrendGridFill&) { EngineState(x).BarCount() = 150; }},
        {"room right of the bars", [](TRirarDraw&, TTextTable&, TTrendGridFill& f) { f.ExtraBars = 5; }},
        {"a renamed series",
         [](TRirarDraw& x, TTextTable&, TTrendGridFill&) {
             EngineState(x).InfoSeries()[1].Name = sjisPadLeft(QStringLiteral("出平均 25"), 10);
         }},
        {"not price scaled",
         [](TRirarDraw& x, TTextTable&, TTrendGridFill&) { EngineState(x).InfoSeries()[3].PriceScaled = 0; }},
        {"a series less", [](TRirarDraw& x, TTextTable&, TTrendGridFill&) { EngineState(x).InfoSeriesCount() = 2; }},
        {"a cell written by another",
         [](TRirarDraw&, TTextTable& g, TTrendGridFill&) { g.SetCell(1, 3, QStringLiteral("x")); }},
        {"day mode", [](TRirarDraw& x, TTextTable&, TTrendGridFill&) { EngineState(x).ChartMode() = 2; }},
        {"all bars back", [](TRirarDraw& x, TTextTable&, TTrendGridFill&) { EngineState(x).BarCount() = 200; }},
    };
    TTextTable grid(5);
    TTrendGridMemo memo;
    TTrendGridFill fill;
    fill.Memo = &memo;
    FillTrendGrid(*e, grid, fill);
    for (const Step& s : steps) {
        s.change(*e, grid, fill);
        const int got = FillTrendGrid(*e, grid, fill);
        TTextTable fresh(5);
        // Copying the fill carries over the ExtraBars a step may have set; only the memo is
        // removed.
        TTrendGridFill plain = fill;
        plain.Memo = nullptr;
        EXPECT_EQ(got, FillTrendGrid(*e, fresh, plain)) << s.what;
        std::string where;
        // Compares the time column and the current series only. Once a step has removed a series,
        // whatever its old column still holds is not checked.
        EXPECT_TRUE(sameTexts(grid, fresh, e->InfoSeriesCount() + 1, where)) << s.what << ": " << where;
    }
}

} // namespace
} // namespace qv
